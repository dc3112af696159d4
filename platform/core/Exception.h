#pragma once
#include "QorPlatformCoreExport.h"
// The exception base class of the run-time library, and the two errors every layer
// raises: the silent abort and the conversion error.
//
// An exception carries a message, an optional inner exception (the one that was
// being handled when this one was raised) and its class name as the system stores
// and compares it. Concrete classes declare themselves with QOR_EXCEPTION so that they
// can be copied across threads and raised again without slicing.
#include <QString>
#include <exception>
#include <memory>

class QORPLATFORMCORE_EXPORT Exception : public std::exception
{
public:
    explicit Exception(QString message = {});
    ~Exception() override;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    const QString& Message() const { return m_message; }
    void SetMessage(const QString& message);

    // The exception that was being handled when this one was raised, or nullptr.
    const Exception* InnerException() const { return m_inner.get(); }
    std::shared_ptr<const Exception> InnerShared() const { return m_inner; }
    void SetInnerException(std::shared_ptr<const Exception> inner) { m_inner = std::move(inner); }

    // The innermost exception of the chain (this one when there is no inner exception).
    const Exception& BaseException() const;

    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }
    [[noreturn]] virtual void Raise() const { throw *this; }

    // True when this object is of the class with the given name or derives from it.
    virtual bool InheritsFrom(const QString& className) const { return className == QLatin1String("Exception"); }

    const char* what() const noexcept override { return m_what.constData(); }

    // Copies any caught exception into an Exception; foreign standard exceptions keep their what().
    static std::unique_ptr<Exception> FromCurrent();
    static std::unique_ptr<Exception> FromPointer(const std::exception_ptr& error);

private:
    QString m_message;
    QByteArray m_what;
    std::shared_ptr<const Exception> m_inner;
};

// Declares the class name, copy and raise members of an exception class.
#define QOR_EXCEPTION(Class, Base)                                                              \
public:                                                                                          \
    using Base::Base;                                                                            \
    QString ClassName() const override { return QStringLiteral(#Class); }                        \
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<Class>(*this); } \
    [[noreturn]] void Raise() const override { throw *this; }                                    \
    bool InheritsFrom(const QString& className) const override                                   \
    {                                                                                            \
        return className == QLatin1String(#Class) || Base::InheritsFrom(className);             \
    }

// The silent abort: ends an operation without any message to the user.
class QORPLATFORMCORE_EXPORT EAbort : public Exception
{
    QOR_EXCEPTION(EAbort, Exception)
};

// A value could not be converted (text to number, date, ...).
class QORPLATFORMCORE_EXPORT EConvertError : public Exception
{
    QOR_EXCEPTION(EConvertError, Exception)
};

// Raises the silent abort.
[[noreturn]] QORPLATFORMCORE_EXPORT void Abort();
