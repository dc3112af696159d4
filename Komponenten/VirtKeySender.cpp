/*
 * Turns virtual-key strokes and typed characters into Qt key events for a target widget. KeyDown
 * and KeyUp first record the key in m_down, and a lock in m_lock, then call Deliver, which derives
 * modifiers and text from that state; the order of strokes therefore decides what each event
 * carries. SendChars goes past both tables and sends plain text. Events are sent synchronously, so
 * the widget's handlers run before the call returns.
 */
#include "Komponenten/VirtKeySender.h"

#include "platform/core/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

using namespace VirtualKeys;

TVirtKeySender::TVirtKeySender()
{
    m_lock[VK_NUMLOCK] = true; // as the keyboard starts: Num Lock on
    // Asked at each delivery, so input follows the focus; when no widget has it, the result is
    // null and nothing is sent.
    Target = [] { return QApplication::focusWidget(); };
}

bool TVirtKeySender::IsDown(int vk) const
{
    if (vk < 0 || vk > 255)
        return false;
    switch (vk) {
    case VK_SHIFT:
        return m_down[VK_SHIFT] || m_down[VK_LSHIFT] || m_down[VK_RSHIFT];
    case VK_CONTROL:
        // Right Alt acts as AltGr, which is Ctrl plus Alt: holding 165 alone makes both 17 and 18
        // count as held.
        return m_down[VK_CONTROL] || m_down[VK_LCONTROL] || m_down[VK_RCONTROL] || m_down[VK_RMENU];
    case VK_MENU:
        return m_down[VK_MENU] || m_down[VK_LMENU] || m_down[VK_RMENU];
    default:
        return m_down[vk];
    }
}

void TVirtKeySender::SetLockOn(int vk, bool on)
{
    if (vk >= 0 && vk < 256)
        m_lock[vk] = on;
}

TVirtShiftState TVirtKeySender::ShiftState() const
{
    TVirtShiftState state;
    if (IsDown(VK_SHIFT))
        state |= ssShift;
    if (IsDown(VK_MENU))
        state |= ssAlt;
    if (IsDown(VK_CONTROL))
        state |= ssCtrl;
    return state;
}

Qt::KeyboardModifiers TVirtKeySender::Modifiers() const
{
    Qt::KeyboardModifiers modifiers;
    if (IsDown(VK_SHIFT))
        modifiers |= Qt::ShiftModifier;
    if (IsDown(VK_CONTROL))
        modifiers |= Qt::ControlModifier;
    if (IsDown(VK_MENU))
        modifiers |= Qt::AltModifier;
    return modifiers;
}

std::array<quint8, 256> TVirtKeySender::KeyboardState() const
{
    std::array<quint8, 256> state{};
    // Going through IsDown fills in the generic codes as well: with only 160 held, entries 16 and
    // 160 both get 0x80.
    for (int vk = 0; vk < 256; ++vk)
        state[vk] = quint8((IsDown(vk) ? 0x80 : 0) | (m_lock[vk] ? 1 : 0));
    return state;
}

QString TVirtKeySender::StrokeText(int vk) const
{
    // Only what does not depend on the national layout: letters (Shift and Caps Lock),
    // digits without Shift, the numeric pad with Num Lock, blank and control keys.
    const bool shift = IsDown(VK_SHIFT);
    if (IsDown(VK_CONTROL) || IsDown(VK_MENU))
        return {};
    // Shift and Caps Lock cancel each other out: with both on, 65 becomes 65 - 65 + 97 = 97, an
    // 'a'; with just one of them it stays 'A'.
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar(shift != m_lock[VK_CAPITAL] ? vk : vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9')
        return shift ? QString() : QString(QChar(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return m_lock[VK_NUMLOCK] ? QString(QChar('0' + vk - VK_NUMPAD0)) : QString();
    switch (vk) {
    case VK_SPACE: return QStringLiteral(" ");
    case VK_RETURN: return QStringLiteral("\r");
    case VK_TAB: return QStringLiteral("\t");
    case VK_BACK: return QStringLiteral("\b");
    case VK_ESCAPE: return QStringLiteral("\x1b");
    case VK_MULTIPLY: return QStringLiteral("*");
    case VK_ADD: return QStringLiteral("+");
    case VK_SUBTRACT: return QStringLiteral("-");
    case VK_DIVIDE: return QStringLiteral("/");
    case VK_DECIMAL: return m_lock[VK_NUMLOCK] ? QStringLiteral(".") : QString();
    default: return {};
    }
}

void TVirtKeySender::KeyDown(int vk)
{
    if (vk < 0 || vk > 255)
        return;
    // Only the change from up to down toggles, so a repeated KeyDown without a KeyUp between
    // leaves the lock alone. The test must come before m_down is set.
    if (VirtKeyIsLockCode(vk) && !m_down[vk])
        m_lock[vk] = !m_lock[vk];
    m_down[vk] = true;
    Deliver(QEvent::KeyPress, vk);
}

void TVirtKeySender::KeyUp(int vk)
{
    if (vk < 0 || vk > 255)
        return;
    m_down[vk] = false;
    Deliver(QEvent::KeyRelease, vk);
}

void TVirtKeySender::Deliver(int type, int vk)
{
    const QtKeyStroke stroke = QtKeyFromVirtualKey(vk);
    const QString text = type == QEvent::KeyPress ? StrokeText(vk) : QString();
    // A stroke with neither a Qt key nor text sends nothing, but the state its caller has already
    // changed stays changed.
    if (stroke.key == 0 && text.isEmpty())
        return;
    QPointer<QWidget> target = Target ? Target() : nullptr;
    if (!target)
        return;
    QKeyEvent event(QEvent::Type(type), stroke.key ? stroke.key : int(Qt::Key_unknown), Modifiers() | stroke.modifiers, text);
    QCoreApplication::sendEvent(target, &event);
}

void TVirtKeySender::SendChars(const QString& chars)
{
    // Like a character message: the text alone, so held modifiers do not turn the
    // character into a shortcut.
    for (qsizetype i = 0; i < chars.size(); ++i) {
        QString ch(chars.at(i));
        // A surrogate pair goes out as one event, since half a pair is no character.
        if (chars.at(i).isHighSurrogate() && i + 1 < chars.size())
            ch += chars.at(++i);
        int key = Qt::Key_unknown;
        switch (ch.at(0).unicode()) {
        case '\r': key = Qt::Key_Return; break;
        case '\n': key = Qt::Key_Enter; break;
        case '\t': key = Qt::Key_Tab; break;
        case '\b': key = Qt::Key_Backspace; break;
        case 0x1b: key = Qt::Key_Escape; break;
        default:
            if (ch.size() == 1 && ch.at(0).unicode() >= 32 && ch.at(0).unicode() <= 0xFF)
                key = ch.at(0).toUpper().unicode(); // Qt's keys of Latin-1 characters are their upper-case codes
        }
        // Looked up again for each character, because the one before may have moved the focus, as
        // a Tab can.
        QPointer<QWidget> target = Target ? Target() : nullptr;
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(target, &press);
        // The press handler may have destroyed the widget; the QPointer is then null and no
        // release is sent.
        if (!target)
            return;
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(target, &release);
    }
}
