/*
 * Keeps an exception's text both as a QString and as the UTF-8 bytes behind what(), and copies
 * whatever was caught into an Exception that outlives its catch block.
 */
#include "platform/core/Exception.h"

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message)
{
    m_message = message;
    // what() points into these bytes, so a pointer obtained before this call must not be used
    // after it.
    m_what = message.toUtf8();
}

const Exception& Exception::BaseException() const
{
    const Exception* e = this;
    while (e->InnerException())
        e = e->InnerException();
    return *e;
}

std::unique_ptr<Exception> Exception::FromPointer(const std::exception_ptr& error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        // This handler must precede std::exception, which would match too and keep only the text;
        // Clone is virtual, so an EConvertError stays one.
        return e.Clone();
    } catch (const std::exception& e) {
        return std::make_unique<Exception>(QString::fromUtf8(e.what()));
    } catch (...) {
        return std::make_unique<Exception>(QStringLiteral("Unbekannter Fehler"));
    }
}

std::unique_ptr<Exception> Exception::FromCurrent()
{
    return FromPointer(std::current_exception());
}

void Abort()
{
    throw EAbort(QStringLiteral("Vorgang abgebrochen"));
}
