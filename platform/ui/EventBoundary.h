#pragma once
#include "QorPlatformUiExport.h"
// The event boundary: Qt is not exception-safe, so every event handler, virtual override
// and slot that can throw runs its body through EventBoundary::Run. An abort ends there
// quietly; any other exception goes to the application's exception handler (the
// exception dialog, installed by the form layer) or, while none is installed, to a
// log record. Nothing ever propagates into a Qt frame.
#include "platform/core/Exception.h"
#include "platform/core/Hook.h"
#include <QObject>
#include <exception>
#include <functional>
#include <utility>

class QORPLATFORMUI_EXPORT EventBoundary
{
public:
    // Receives every exception that reaches a boundary, except aborts. Empty until the
    // form layer installs the exception dialog.
    using Handler = Hook<void(const Exception&)>;
    static Handler OnException;

    // Runs body; true when it finished without an exception.
    template <class Body>
    static bool Run(Body&& body) noexcept
    {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (...) {
            HandleCurrent();
            return false;
        }
    }

    // Hands the exception being handled to the handler (inside a catch block only).
    static void HandleCurrent() noexcept;
    static void Handle(const std::exception_ptr& error) noexcept;

    // True for the silent cancel exceptions, which end without a message.
    static bool IsQuiet(const Exception& e);
};

namespace EventBoundaryDetail {
// Wraps a slot in the event boundary keeping its parameter list, so that Qt passes it
// exactly the arguments it takes.
template <class Slot, class Call>
struct Guarded;
template <class Slot, class R, class C, class... A>
struct Guarded<Slot, R (C::*)(A...) const>
{
    static auto Wrap(Slot slot)
    {
        return [slot = std::move(slot)](A... args) { EventBoundary::Run([&] { slot(std::forward<A>(args)...); }); };
    }
};
template <class Slot, class R, class C, class... A>
struct Guarded<Slot, R (C::*)(A...)>
{
    static auto Wrap(Slot slot)
    {
        return [slot = std::move(slot)](A... args) mutable { EventBoundary::Run([&] { slot(std::forward<A>(args)...); }); };
    }
};
} // namespace EventBoundaryDetail

// connect() whose slot (a lambda or function object) runs inside the event boundary.
template <class Sender, class Signal, class Slot>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, const QObject* context, Slot slot)
{
    return QObject::connect(sender, signal, context,
                            EventBoundaryDetail::Guarded<Slot, decltype(&Slot::operator())>::Wrap(std::move(slot)));
}
