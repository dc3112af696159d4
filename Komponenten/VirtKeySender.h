#pragma once
#include "Brevant280Export.h"
// Key input that the on-screen keyboard produces, delivered as Qt key events to the
// focused widget of this application. It plays the part of the keyboard the operating
// system would otherwise synthesise input on: it remembers which keys it holds down
// (modifiers) and which locks it has switched on, so that later strokes carry the right
// modifiers and letters the right case. Nothing reaches other programs.
#include "Komponenten/VirtKeyTypes.h"

#include <QString>
#include <Qt>

#include <array>
#include <functional>

class QWidget;

class BREVANT280_EXPORT TVirtKeySender
{
public:
    TVirtKeySender();

    // The widget that receives the events; by default the application's focus widget.
    std::function<QWidget*()> Target;

    // One key-down or key-up stroke of a virtual key. A lock key toggles on its down stroke.
    void KeyDown(int vk);
    void KeyUp(int vk);
    // Characters as typed text, one press and release per character, no modifiers.
    void SendChars(const QString& chars);

    // Whether the key is held through this sender (a generic modifier counts as held when
    // either side is: 16 for 160/161, 17 for 162/163/165, 18 for 164/165).
    bool IsDown(int vk) const;
    bool IsLockOn(int vk) const { return vk >= 0 && vk < 256 && m_lock[vk]; }
    void SetLockOn(int vk, bool on);
    Qt::KeyboardModifiers Modifiers() const;
    TVirtShiftState ShiftState() const;

    // The keyboard state in the operating system's layout: high bit down, low bit lock on.
    std::array<quint8, 256> KeyboardState() const;

    // The text a stroke of vk types with the current modifiers and locks (empty for none).
    QString StrokeText(int vk) const;

private:
    void Deliver(int type, int vk);

    std::array<bool, 256> m_down{};
    std::array<bool, 256> m_lock{};
};
