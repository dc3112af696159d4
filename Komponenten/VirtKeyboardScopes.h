#pragma once
#include "Brevant280Export.h"
// Scopes the keyboard's operations run in; used by its source files only.
#include "Komponenten/VirtKeyboard.h"

// Raises the timer-disable count for its lifetime, so timer ticks arriving meanwhile do nothing.
class BREVANT280_EXPORT TVirtKeyboard::TimerGuard
{
public:
    explicit TimerGuard(TVirtKeyboard* keyboard)
        : m_keyboard(keyboard)
    {
        ++m_keyboard->m_timerDisable;
    }
    ~TimerGuard() { --m_keyboard->m_timerDisable; }
    TimerGuard(const TimerGuard&) = delete;
    TimerGuard& operator=(const TimerGuard&) = delete;

private:
    TVirtKeyboard* m_keyboard;
};

// The update bracket as a scope.
class VirtKeyUpdateBracket
{
public:
    explicit VirtKeyUpdateBracket(TVirtKeyboard* keyboard)
        : m_keyboard(keyboard)
    {
        m_keyboard->BeginUpdate();
    }
    ~VirtKeyUpdateBracket() { m_keyboard->EndUpdate(); }
    VirtKeyUpdateBracket(const VirtKeyUpdateBracket&) = delete;
    VirtKeyUpdateBracket& operator=(const VirtKeyUpdateBracket&) = delete;

private:
    TVirtKeyboard* m_keyboard;
};

// The shift state of Qt modifiers.
inline TVirtShiftState VirtKeyStateFromModifiers(Qt::KeyboardModifiers modifiers)
{
    TVirtShiftState state;
    if (modifiers & Qt::ShiftModifier)
        state |= ssShift;
    if (modifiers & Qt::AltModifier)
        state |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ssCtrl;
    return state;
}
