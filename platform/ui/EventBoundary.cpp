#include "platform/ui/EventBoundary.h"
#include <QtGlobal>

EventBoundary::Handler EventBoundary::OnException;

bool EventBoundary::IsQuiet(const Exception& e)
{
    // The runtime base's cancel exception is silent like the abort; it is known here by
    // its class name only, the platform cannot see the runtime base's classes.
    return e.InheritsFrom(QStringLiteral("EAbort")) || e.InheritsFrom(QStringLiteral("EQorCancel"));
}

void EventBoundary::HandleCurrent() noexcept
{
    Handle(std::current_exception());
}

void EventBoundary::Handle(const std::exception_ptr& error) noexcept
{
    try {
        std::unique_ptr<Exception> e = Exception::FromPointer(error);
        if (!e || IsQuiet(*e))
            return;
        if (const Handler::Snapshot handler = OnException.Get()) {
            try {
                (*handler)(*e);
                return;
            } catch (...) {
                std::unique_ptr<Exception> inner = Exception::FromCurrent();
                qCritical("Exception handler failed: %s", qUtf8Printable(inner ? inner->Message() : QString()));
            }
        }
        qCritical("Unhandled exception %s: %s", qUtf8Printable(e->ClassName()), qUtf8Printable(e->Message()));
    } catch (...) {
        qCritical("Unhandled exception (details lost)");
    }
}
