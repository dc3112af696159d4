/*
 * Runs short bursts of Qt event processing from inside a long main-thread operation, so that
 * windows repaint while user input is dropped, left queued or let through to one window. The
 * public functions differ in the filter and the flags they use, and all of them end in flush().
 * The filter lives on the stack around flush(), so input is swallowed only during that burst.
 */
#include "platform/ui/EventLoop.h"
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>

namespace {

// Eats user input during one flush, except input for the allowed window.
class InputSwallower : public QObject
{
public:
    InputSwallower(bool keyboardOnly, QWidget* allowed)
        : m_keyboardOnly(keyboardOnly)
        , m_allowed(allowed ? allowed->window() : nullptr)
    {
        qApp->installEventFilter(this);
    }
    ~InputSwallower() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!EventLoop::IsUserInput(event->type(), m_keyboardOnly))
            return false;
        // True stops the event here. The filter sits on the application object, so it sees an
        // event before its receiver does.
        return !isForAllowedWindow(watched);
    }

private:
    bool isForAllowedWindow(QObject* watched) const
    {
        // Also the result when the allowed window dies during the flush: the QPointer turns null
        // and input for every window is dropped.
        if (!m_allowed)
            return false;
        if (watched->isWidgetType())
            return static_cast<QWidget*>(watched)->window() == m_allowed;
        // Input reaches the QWindow first and is then turned into widget events, so the native
        // window must pass too or its widgets would get nothing.
        if (auto* window = qobject_cast<QWindow*>(watched))
            return window == m_allowed->windowHandle();
        return false;
    }

    bool m_keyboardOnly;
    QPointer<QWidget> m_allowed;
};

constexpr auto kNoTimersNoSockets = QEventLoop::ProcessEventsFlags(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);

void flush(QEventLoop::ProcessEventsFlags flags)
{
    if (!qApp)
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents(flags);
    // The second pass paints what handlers run by processEvents() have just invalidated.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

} // namespace

namespace EventLoop {

bool IsUserInput(QEvent::Type type, bool keyboardOnly)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
        // With keyboardOnly a MouseMove counts as no user input, so the filter lets it through to
        // its receiver.
        return !keyboardOnly;
    default:
        return false;
    }
}

void ProcessPaintEvents(bool discardUserInput)
{
    if (discardUserInput) {
        InputSwallower swallower(false, nullptr);
        flush(kNoTimersNoSockets);
    } else {
        flush(kNoTimersNoSockets | QEventLoop::ExcludeUserInputEvents);
    }
}

void DiscardUserInput(bool keyboardOnly)
{
    InputSwallower swallower(keyboardOnly, nullptr);
    flush(kNoTimersNoSockets);
}

void ProcessEventsFor(QWidget* inputWindow)
{
    InputSwallower swallower(false, inputWindow);
    flush(kNoTimersNoSockets);
}

} // namespace EventLoop
