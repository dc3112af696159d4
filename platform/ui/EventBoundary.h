#pragma once
// The event boundary: Qt is not exception-safe, so every event handler, virtual override
// and slot that can throw runs its body through EventBoundary::Run. An abort ends there
// quietly; any other exception goes to the application's exception handler (the
// exception dialog, installed by the form layer) or, while none is installed, to a
// log record. Nothing ever propagates into a Qt frame.
#include "platform/core/Exception.h"
#include <QObject>
#include <exception>
#include <functional>
#include <utility>

class EventBoundary
{
public:
    // Receives every exception that reaches a boundary, except aborts. Empty until the
    // form layer installs the exception dialog.
    using Handler = std::function<void(const Exception&)>;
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

// connect() whose slot runs inside the event boundary.
template <class Sender, class Signal, class Slot>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, const QObject* context, Slot slot)
{
    return QObject::connect(sender, signal, context, [slot = std::move(slot)](auto&&... args) mutable {
        EventBoundary::Run([&] { slot(std::forward<decltype(args)>(args)...); });
    });
}
