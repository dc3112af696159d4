#pragma once
#include "QorRtlExport.h"
// The system's own exception classes and the call path an error collects while it
// travels up through event handlers.
//
// Every constructor that runs while another exception is being handled (inside a catch
// block) takes that exception's call path as its own first steps, so a chain of
// "catch, add a step, raise again" yields the whole road of the error. The wrapping
// routines of TQorExceptionHelper also keep the caught exception as inner exception.
#include "platform/core/Hook.h"
#include "platform/core/Exception.h"

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <type_traits>

// Turns "xtt<number>" markers into translated texts; set by whoever displays titles.
using TQorExceptionXTTExpandFunc = std::function<QString(const QString& text)>;

enum class TQorShowExceptionOption : quint16 {
    sxoNotice = 1 << 0,
    sxoNoDetails = 1 << 1,
    sxoNoMail = 1 << 2,
    sxoShowCancel = 1 << 3,
    sxoAbortAfter = 1 << 4,
    sxoRetryClose = 1 << 5,
    sxoCancelClose = 1 << 6,
    sxoYesCancel = 1 << 7,
    sxoNonModal = 1 << 8,
    sxoUnhandled = 1 << 9,
};
Q_DECLARE_FLAGS(TQorShowExceptionOptions, TQorShowExceptionOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQorShowExceptionOptions)

using TQorShowExceptionDialogFunc = std::function<bool(
    const Exception* e, const QString& msg, const QString& msg2, TQorShowExceptionOptions options)>;

class QORRTL_EXPORT EQorException : public Exception
{
    QOR_EXCEPTION(EQorException, Exception)

public:
    // Marks the constructor that leaves the call path empty (used for wrapped aborts).
    struct NoCallPath {};

    explicit EQorException(QString msg = {});
    EQorException(QString msg, QObject* sender, QObject* focusCtrl = nullptr);
    EQorException(QString userFriendlyMsg, QString msg, QObject* sender, QObject* focusCtrl);
    EQorException(NoCallPath, QString msg);

    static EQorException CreateContext(QString msg, QObject* contextObj, QString contextMsg);
    // The message is the translated text of the number; "xtt<number>" when the lookup fails.
    static EQorException CreateTxtNr(int msgTxtNr);

    const QString& UserFriendlyMsg() const { return m_userFriendlyMsg; }
    void SetUserFriendlyMsg(const QString& text) { m_userFriendlyMsg = text; }
    // The steps collected so far, the own step last ("<class>:" CR LF).
    QString CallStack() const;
    QObject* Sender() const { return m_sender; }
    QObject* ContextObj() const { return m_contextObj; }
    const QString& ContextMsg() const { return m_contextMsg; }
    QObject* FocusControl() const { return m_focusControl; }
    void SetSender(QObject* sender) { m_sender = sender; }
    void SetFocusControl(QObject* control) { m_focusControl = control; }

    // Title for dialogs; empty here, notices name their kind.
    virtual QString GetExceptionTitle() const { return {}; }

    // Makes the previous step of the call path from the given exception (instead of the
    // one being handled at construction time).
    void BuildCallPath(const Exception* previous);

    // Raises test exceptions of every kind for the system module's test form.
    static void TestExceptions(int threadedExcept, int nestedExceptions, int exceptionType);

    static void SetExpandAllXTT(TQorExceptionXTTExpandFunc func);
    static const TQorExceptionXTTExpandFunc& ExpandAllXTT();

    // The exception dialog of the form layer; empty until that layer is loaded.
    static Hook<TQorShowExceptionDialogFunc> FQorShowExceptionDialog;

private:
    void BuildCallPathFromCurrent();

    QString m_userFriendlyMsg;
    QString m_callPathPrefix;
    bool m_hasCallPath = false;
    QPointer<QObject> m_sender;
    QPointer<QObject> m_contextObj;
    QString m_contextMsg;
    QPointer<QObject> m_focusControl;
};

// A silent cancel, handled like the platform's abort.
class QORRTL_EXPORT EQorCancel : public EQorException
{
    QOR_EXCEPTION(EQorCancel, EQorException)
};

// The failure of a thread, with the stack texts that were available.
class QORRTL_EXPORT EQorThreadException : public EQorException
{
    QOR_EXCEPTION(EQorThreadException, EQorException)

public:
    // Keeps the stack texts that are not blank, untrimmed and in order.
    EQorThreadException(QString userFriendlyMsg, QString msg, const QStringList& stacks);
    const QStringList& Stacks() const { return m_stacks; }

private:
    QStringList m_stacks;
};

// A notice for the user rather than an error.
class QORRTL_EXPORT EQorBaseUserNotify : public EQorException
{
    QOR_EXCEPTION(EQorBaseUserNotify, EQorException)

public:
    QString GetExceptionTitle() const override { return QStringLiteral("xtt2237"); }
};

class QORRTL_EXPORT EQorDBaseUserNotify : public EQorBaseUserNotify
{
    QOR_EXCEPTION(EQorDBaseUserNotify, EQorBaseUserNotify)

public:
    QString GetExceptionTitle() const override { return QStringLiteral("xtt1235 (xtt336)"); }
};

namespace UQorRtl::Exception {

// The runtime base's event log: a format with its arguments, an exception or nullptr, and
// a flag (true on a terminating path). Empty by default; the database layer installs it.
using TQorLogEventProc =
    std::function<void(const QString& fmt, const QVariantList& args, const ::Exception* e, bool flag)>;
extern TQorLogEventProc LogEventHook;

// Calls the log-event hook when it is set; never raises.
QORRTL_EXPORT void LogEvent(const QString& fmt, const QVariantList& args, const ::Exception* e, bool flag);

// The stack text of an exception: the stack trace of the innermost exception of its chain,
// or its own. Empty: no stack-trace provider is part of this system.
QORRTL_EXPORT QString QorGetCallStack(const ::Exception* e);

// Shows an error through the form layer's exception dialog, or a plain error message
// when that layer is not loaded. e nullptr means the exception being handled.
QORRTL_EXPORT bool QorShowExceptionDialog(const ::Exception* e, const QString& msg = {}, const QString& msg2 = {},
    TQorShowExceptionOptions options = {});

} // namespace UQorRtl::Exception

// Wraps a caught exception into a new one with an added call-path step.
class QORRTL_EXPORT TQorExceptionHelper
{
public:
    // Adds the step msg (and the detail msg2) to e, or to the exception being handled
    // when e is nullptr, and raises the wrapped exception.
    [[noreturn]] static void InsertStackInfo(const QString& msg, const Exception* e = nullptr);
    [[noreturn]] static void InsertStackInfo(const QString& msg, const QString& msg2, const Exception* e = nullptr);

    // Raises a new exception of class T (EQorCancel when e is an abort or a cancel) whose
    // inner exception is the one being handled (or e when none is).
    template <class T>
    [[noreturn]] static void MakeNestedException(const Exception* e, QObject* sender, QObject* focusCtrl,
        const QString& msg, const QString& userFriendlyMsg);

    // True when e is the platform's abort or an EQorCancel.
    static bool IsCancel(const Exception* e);

private:
    static QString NestedMessage(const QString& msg, const QString& userFriendlyMsg);
    static std::shared_ptr<const Exception> InnerFor(const Exception* e);
    static void FinishNested(EQorException& nested, const Exception* e, QObject* sender, QObject* focusCtrl,
        const QString& userFriendlyMsg);
};

template <class T>
void TQorExceptionHelper::MakeNestedException(const Exception* e, QObject* sender, QObject* focusCtrl,
    const QString& msg, const QString& userFriendlyMsg)
{
    static_assert(std::is_base_of_v<Exception, T>, "nested exceptions derive from Exception");
    const QString text = NestedMessage(msg, userFriendlyMsg);
    if (IsCancel(e)) {
        EQorCancel cancel(EQorException::NoCallPath{}, text);
        cancel.SetInnerException(InnerFor(e));
        throw cancel;
    }
    if constexpr (std::is_base_of_v<EQorException, T>) {
        T nested(EQorException::NoCallPath{}, text);
        FinishNested(nested, e, sender, focusCtrl, userFriendlyMsg);
        nested.SetInnerException(InnerFor(e));
        throw nested;
    } else {
        T nested(text);
        nested.SetInnerException(InnerFor(e));
        throw nested;
    }
}
