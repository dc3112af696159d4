/*
 * One function-local state holds what the event filter records and what the query functions read.
 * Key events reach the filter before their receiver; it notes presses and releases, then decides
 * from the number of running captures whether the event goes on. Mark opens a new period by
 * clearing the pressed keys, so it has to come before the loop whose keys are to count.
 */
#include "platform/ui/KeyState.h"

#include <QApplication>
#include <QKeyEvent>
#include <QObject>

namespace KeyState {

namespace {

struct TState
{
    QSet<int> held;
    QSet<int> pressed;
    bool shiftEscPressed = false;
    int captures = 0;
};

TState& state()
{
    static TState s;
    return s;
}

bool recorded(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Space
        || (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z);
}

void down(int key, bool shift)
{
    TState& s = state();
    s.held.insert(key);
    s.pressed.insert(key);
    // The press is latched, so a Shift+Esc already released again still counts until Mark or
    // Reset. SetDown passes no modifier; there Shift must go down before Esc to set the latch.
    if (key == Qt::Key_Escape && (shift || s.held.contains(Qt::Key_Shift)))
        s.shiftEscPressed = true;
}

class TFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            // A key event passes the filter again for each parent it propagates to; the
            // sets make that harmless.
            if (!k->isAutoRepeat() && recorded(k->key())) {
                if (event->type() == QEvent::KeyPress)
                    down(k->key(), k->modifiers().testFlag(Qt::ShiftModifier));
                else
                    state().held.remove(k->key());
            }
            // A Shift release may have gone elsewhere; the modifiers of a later key event correct
            // the held set.
            if (!k->modifiers().testFlag(Qt::ShiftModifier))
                state().held.remove(Qt::Key_Shift);
            // Recording is done by now, so swallowing the key loses nothing for the queries.
            return state().captures > 0;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            // Other receivers, such as a QWindow, still get the event; just the delivery to
            // widgets stops.
            return state().captures > 0 && watched->isWidgetType();
        // Releases made while another application is active do not arrive here, so held keys would
        // otherwise stick.
        case QEvent::ApplicationDeactivate:
            state().held.clear();
            return false;
        default:
            return false;
        }
    }
};

} // namespace

void Install()
{
    static TFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new TFilter(qApp);
    qApp->installEventFilter(filter);
}

void Mark()
{
    state().pressed.clear();
    state().shiftEscPressed = false;
}

bool PressedSince(int key)
{
    return state().pressed.contains(key);
}

bool Held(int key)
{
    return state().held.contains(key);
}

bool ShiftEscDown()
{
    const TState& s = state();
    return (s.held.contains(Qt::Key_Shift) && s.held.contains(Qt::Key_Escape)) || s.shiftEscPressed;
}

void SetDown(int key, bool isDown)
{
    if (isDown)
        down(key, false);
    else
        state().held.remove(key);
}

void Reset()
{
    TState& s = state();
    s.held.clear();
    s.pressed.clear();
    s.shiftEscPressed = false;
}

TCapture::TCapture()
{
    Install();
    // A count lets captures nest: input flows again when the last one ends.
    ++state().captures;
}

TCapture::~TCapture()
{
    --state().captures;
}

} // namespace KeyState
