/*
 * Brings physical keys, touches and program presses onto one path: LoadControlStates settles which
 * modifiers and locks count, KeyEvent asks KeyAllowed and the hooks and picks the sending rule,
 * and SendKey types through m_sender. The source value travels along and decides which options
 * apply at each stage. The state has to be loaded before KeyEvent, because the text of a key is
 * chosen by m_shiftState and not by the state passed in. While m_sending is set the event filter
 * stands aside, so input the panel types reaches the control without coming back here.
 */
#include "Komponenten/VirtKeyboard.h"

#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyboardScopes.h"
#include "platform/core/VirtualKeys.h"
#include "platform/ui/EventBoundary.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>

#include <algorithm>

// The input side of the keyboard: registered controls, the key state, key events and
// sending, showing and hiding, program presses, touches and key repeat.

// ---- registered controls --------------------------------------------------------------

bool TVirtKeyboard::IsRegistered(QWidget* control) const
{
    // The null test matters: an entry whose control is gone is a null QPointer and would otherwise
    // match a null argument.
    return control && m_registered.contains(control);
}

QWidget* TVirtKeyboard::FocusedRegisteredControl() const
{
    QWidget* focus = QApplication::focusWidget();
    // The parent counts too, so a focused inner widget of a registered composite control is
    // accepted. The result is then the inner widget, not the registered one.
    if (focus && (IsRegistered(focus) || IsRegistered(focus->parentWidget())))
        return focus;
    return nullptr;
}

bool TVirtKeyboard::RegisteredControlIsActive() const
{
    return FocusedRegisteredControl() != nullptr;
}

// A second call for the same control adds no second entry or connection; it only puts the filter
// and the font in place again.
void TVirtKeyboard::RegisterControl(QWidget* control)
{
    if (!control)
        return;
    DoLog(QStringLiteral("RegisterControl"));
    StopRepeat();
    if (!IsRegistered(control)) {
        m_registered << control;
        // Qt clears QPointers before it emits destroyed(), so the entry is normally found by being
        // null and not by its address.
        connect(control, &QObject::destroyed, this, [this](QObject* gone) {
            // The free notification: a destroyed control leaves the list by itself.
            m_registered.removeIf([gone](const QPointer<QWidget>& p) { return !p || p.data() == gone; });
        });
    }
    // Taken off and put on again, the filter moves to the front, since Qt runs the filter
    // installed last first.
    control->removeEventFilter(this);
    control->installEventFilter(this);
    QFont f = control->font();
    // Only the family changes; the size and style of the control's font stay. Without a layout
    // font the panel's own family is used.
    f.setFamily(m_fontName.isEmpty() ? font().family() : m_fontName);
    control->setFont(f);
    if (FocusedRegisteredControl())
        DoControlEnter(control);
}

void TVirtKeyboard::UnregisterControl(QWidget* control)
{
    if (!control)
        return;
    DoLog(QStringLiteral("UnregisterControl"));
    StopRepeat();
    // The exit is run by hand, because no FocusOut will come through the filter once it has been
    // removed.
    if (control->hasFocus())
        DoControlExit(control);
    if (IsRegistered(control)) {
        control->removeEventFilter(this);
        // A connection left in place would be doubled by a later RegisterControl.
        disconnect(control, &QObject::destroyed, this, nullptr);
        m_registered.removeAll(control);
        // Only a control that still has the layout font is changed; a family set elsewhere in the
        // meantime is kept. The control gets the panel's family, as the one it had before
        // registering is not stored.
        if (!m_fontName.isEmpty() && control->font().family() == m_fontName) {
            QFont f = control->font();
            f.setFamily(font().family());
            control->setFont(f);
        }
    }
}

bool TVirtKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    // Input the panel sends itself passes untouched.
    if (m_sending)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !IsRegistered(control))
        return false;
    // Stays false unless a key handler says otherwise, so focus changes and other events are
    // passed on.
    bool swallow = false;
    switch (event->type()) {
    case QEvent::FocusIn:
        EventBoundary::Run([&] { DoControlEnter(control); });
        break;
    case QEvent::FocusOut:
        EventBoundary::Run([&] { DoControlExit(control); });
        break;
    case QEvent::KeyPress:
        EventBoundary::Run([&] { swallow = DoControlKeyDown(control, static_cast<QKeyEvent*>(event)); });
        break;
    case QEvent::KeyRelease:
        EventBoundary::Run([&] { swallow = DoControlKeyUp(control, static_cast<QKeyEvent*>(event)); });
        break;
    default:
        break;
    }
    return swallow;
}

void TVirtKeyboard::DoControlEnter(QWidget* control)
{
    DoLog(QStringLiteral("DoControlEnter"));
    StopRepeat();
    // With no state and no key given, this only refreshes the panel's state before it is shown.
    LoadControlStates(ksEditControl);
    ShowKeyboard(ksEditControl, control, m_options.testFlag(koPositionAtControl));
}

void TVirtKeyboard::DoControlExit(QWidget*)
{
    DoLog(QStringLiteral("DoControlExit"));
    StopRepeat();
    HideKeyboard(ksEditControl);
}

// The checks run in a fixed order: show by shortcut, hide by Escape, show because of typing,
// replacement by the panel key, then OnConKeyPress. The first one that consumes the press returns
// true and the control does not see it. Showing because of typing does not consume the press.
bool TVirtKeyboard::DoControlKeyDown(QWidget* control, QKeyEvent* event)
{
    DoLog(QStringLiteral("DoControlKeyDown True"));
    const int key = VirtualKeys::VirtualKeyFromQtKey(event->key(), event->modifiers());
    const TVirtShiftState shift = VirtKeyStateFromModifiers(event->modifiers());
    // A press of the key that is already repeating leaves the timer running; a different key ends
    // the repeat.
    if (m_repeatKey && m_repeatKey->_AutoMapping() != key)
        StopRepeat();
    // Comes before LoadControlStates, which writes the lock states back to the panel and would
    // otherwise work with the old Caps Lock state.
    TakeCapsLockFrom(event, shift);
    LoadControlStates(ksRealKey, shift, true, key);

    // The shift state has to match exactly: a shortcut set with Ctrl does not answer to
    // Ctrl+Shift.
    if (isHidden() && m_shortCutKey != 0 && key == m_shortCutKey && shift == m_shortCutShift) {
        ShowKeyboard(ksShortCut, control, m_options.testFlag(koPositionAtControl));
        return true;
    }
    // Escape counts only without modifiers; with one held it is treated like any other key.
    if (!isHidden() && m_shortCutKey != 0 && key == VirtualKeys::VK_ESCAPE && !shift) {
        HideKeyboard(ksShortCut);
        return true;
    }
    // ShowKeyboard ties ksRealKey to koControlVisible, so with that option off typing does not
    // open the panel.
    if (isHidden() && FocusedRegisteredControl())
        ShowKeyboard(ksRealKey, control, m_options.testFlag(koPositionAtControl));
    if (KeyEvent(ksRealKey, FindKey(key, shift), key, shift, true))
        return true; // replaced by what the panel key types

    // The character part of the key: the control's key-press handler may change or drop it.
    if (OnConKeyPress && !event->text().isEmpty()) {
        // Only the first character of the event's text is offered to the handler.
        const QChar typed = event->text().at(0);
        QChar ch = typed;
        OnConKeyPress(control, ch);
        if (ch.isNull())
            return true;
        if (ch != typed) {
            // Lets the changed event pass eventFilter; without the flag it would come back to this
            // method and be offered to the handler again.
            m_sending = true;
            QKeyEvent changed(QEvent::KeyPress, event->key(), event->modifiers(), QString(ch), event->isAutoRepeat());
            QCoreApplication::sendEvent(control, &changed);
            m_sending = false;
            return true;
        }
    }
    return false;
}

void TVirtKeyboard::TakeCapsLockFrom(const QKeyEvent* event, TVirtShiftState shift)
{
    // Qt reports no lock states, but a typed letter shows the physical Caps Lock: upper
    // case without Shift, or lower case with it. The panel follows, so the letter its key
    // types in place of the physical one has the case the user sees on the keyboard.
    if (shift.testFlag(ssCtrl) || shift.testFlag(ssAlt) || event->text().size() != 1
        || !VirtKeyStrRules::IsCasedLetter(event->text().at(0)))
        return;
    // Typed "A" without Shift gives true != false, so Caps Lock is on. Typed "a" with Shift gives
    // false != true, also on. Typed "A" with Shift gives true != true, so it is off.
    const bool capsOn = event->text().at(0).isUpper() != shift.testFlag(ssShift);
    // Both places are set because LoadControlStates takes the lock bits from m_sender or from
    // m_toggle, depending on koRealControlCodeToVirtual.
    m_sender.SetLockOn(VirtualKeys::VK_CAPITAL, capsOn);
    ChangeToggle(VirtualKeys::VK_CAPITAL, capsOn);
}

bool TVirtKeyboard::DoControlKeyUp(QWidget*, QKeyEvent* event)
{
    DoLog(QStringLiteral("DoControlKeyUp True"));
    const int key = VirtualKeys::VirtualKeyFromQtKey(event->key(), event->modifiers());
    const TVirtShiftState shift = VirtKeyStateFromModifiers(event->modifiers());
    StopRepeat();
    LoadControlStates(ksRealKey, shift, false, key);
    // For a replaced key SendKey types nothing on the release, yet KeyEvent can still answer true,
    // so the control does not get a release whose press it never saw.
    return KeyEvent(ksRealKey, FindKey(key, shift), key, shift, false);
}

// ---- key state ------------------------------------------------------------------------

void TVirtKeyboard::LoadControlStates(TVirtKeySource source, TVirtShiftState state, bool down, int key)
{
    // The work is done on a map of 256 codes in which bit 0x80 means down and bit 1 means switched
    // on. It is filled from m_sender or from the panel, corrected by the event at hand, and then
    // written back to the shift state, the toggles and the keys.
    if (source != ksTimer)
        DoLog(QStringLiteral("LoadControlStates"));
    TimerGuard guard(this);

    std::array<quint8, 256> map{};
    if (m_options.testFlag(koRealControlCodeToVirtual)) {
        map = m_sender.KeyboardState();
    } else {
        // Rebuilds the map from the panel: codes 16 to 20, then a jump to 144 and on to 165. For
        // Shift, Ctrl and Alt KeyIsDown reads m_shiftState, so a held Shift fills 16, 160 and 161
        // alike.
        for (int code = 16; code <= 165; code = code == 20 ? 144 : code + 1)
            if (KeyIsDown(code))
                map[size_t(code)] = 0xFF;
        for (int code : cToggleKeysA)
            if (m_toggle[size_t(code)])
                map[size_t(code)] |= 1;
    }
    const auto isDown = [&map](int code) { return (map[size_t(code)] & 0x80) != 0; };
    const auto mark = [&map](std::initializer_list<int> codes) {
        for (int code : codes)
            map[size_t(code)] |= 0x80;
    };
    const auto clear = [&map](std::initializer_list<int> codes) {
        for (int code : codes)
            map[size_t(code)] &= 0x7F;
    };

    // Touches and physical keys bring the modifiers of their event, and these overrule the map; a
    // modifier missing from the event is cleared for left and right. Other sources keep what the
    // map holds.
    if (source == ksVirtualKey || source == ksRealKey) {
        if (state.testFlag(ssCtrl) && state.testFlag(ssAlt)) {
            mark({17, 18});
            // Ctrl and Alt together are taken as AltGr (165), except when left Ctrl and left Alt
            // are both down already and 165 is not.
            if (isDown(165) || !isDown(162) || !isDown(164))
                mark({165});
            else
                mark({162, 164});
        } else {
            if (state.testFlag(ssCtrl)) {
                mark({17});
                // The left code stands in for an unknown side, but not when the right one is
                // already down.
                if (!isDown(163))
                    mark({162});
            } else {
                clear({17, 162, 163});
            }
            if (state.testFlag(ssAlt)) {
                mark({18});
                if (!isDown(165))
                    mark({164});
            } else {
                clear({18, 164, 165});
            }
        }
        if (state.testFlag(ssShift)) {
            mark({16});
            if (!isDown(161))
                mark({160});
        } else {
            clear({16, 160, 161});
        }
    }

    // The key may itself be a modifier that its event does not report yet, so a press is entered
    // after the event's modifiers. Pressing 165 marks 17 and 18 too, which turns on both ssCtrl
    // and ssAlt below.
    if ((source == ksVirtualKey || source == ksRealKey || source == ksCode) && key > 0 && key < 256) {
        if (down) {
            mark({key});
            switch (key) {
            case 16: mark({160, 161}); break;
            case 17: mark({162, 163}); break;
            case 18:
                mark({164});
                // Alt pressed on top of a held Ctrl makes AltGr.
                if (isDown(17))
                    mark({165});
                break;
            case 160: case 161: mark({16}); break;
            case 162: case 163: mark({17}); break;
            case 164: mark({18}); break;
            case 165: mark({17, 18}); break;
            default: break;
            }
        } else {
            clear({key});
        }
    }

    {
        // Groups the shift state and the toggles into one update.
        VirtKeyUpdateBracket bracket(this);
        // A timer tick leaves modifiers and toggles as they are and goes straight on to the keys.
        if (source != ksTimer) {
            TVirtShiftState s;
            if (isDown(16) || isDown(160) || isDown(161))
                s |= ssShift;
            if (isDown(18) || isDown(164) || isDown(165))
                s |= ssAlt;
            if (isDown(17) || isDown(162) || isDown(163))
                s |= ssCtrl;
            SetShiftState(s);
            for (int code : cToggleKeysA)
                ChangeToggle(code, (map[size_t(code)] & 1) != 0);
        }
    }

    if (m_options & (koRealControlCodeToVirtual | koRealCodeToVirtual)) {
        for (TVirtKeyButton* k : std::as_const(m_keys)) {
            const int m = k->_AutoMapping();
            // A key without a code in 1 to 255 has no place in the map and keeps its state.
            if (m < 1 || m > 255)
                continue;
            // Modifier keys follow one option and the remaining keys the other, so either group
            // can mirror the map while the other is left alone.
            const TVirtKeyOption option = VirtKeyIsModifierCode(m) ? koRealControlCodeToVirtual : koRealCodeToVirtual;
            if (m_options.testFlag(option))
                k->SetDown(isDown(m));
        }
    }
}

bool TVirtKeyboard::KeyIsDown(int key) const
{
    // Left and right codes give the same answer, because m_shiftState knows no sides. 165 needs
    // Ctrl and Alt together.
    switch (key) {
    case 16: case 160: case 161: return m_shiftState.testFlag(ssShift);
    case 17: case 162: case 163: return m_shiftState.testFlag(ssCtrl);
    case 18: case 164: return m_shiftState.testFlag(ssAlt);
    case 165: return m_shiftState.testFlag(ssCtrl) && m_shiftState.testFlag(ssAlt);
    case 144: return NumOn();
    default:
        // Several keys may carry the same code; one of them being down is enough.
        for (const TVirtKeyButton* k : m_keys)
            if (k->_AutoMapping() == key && k->Down())
                return true;
        return false;
    }
}

TVirtShiftState TVirtKeyboard::ShiftStateFromBool(bool ctrl, bool alt, bool shift)
{
    TVirtShiftState state;
    if (ctrl)
        state |= ssCtrl;
    if (alt)
        state |= ssAlt;
    if (shift)
        state |= ssShift;
    return state;
}

bool TVirtKeyboard::GlobalMappingExists(int mapping, TVirtShiftState state)
{
    // Special codes exist in any state. The rest is looked up by the exact combination of
    // modifiers: 67 is found with Ctrl alone, but not with Ctrl and Shift, where only 27 is
    // listed.
    if (VirtKeyIsSpecialCode(mapping))
        return true;
    const auto in = [mapping](std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), mapping) != codes.end(); };
    // Other bits of the state are masked out first, as they would lead a listed combination into
    // the default case.
    switch ((state & TVirtShiftState(ssShift | ssAlt | ssCtrl)).toInt()) {
    case 0: return in({9, 27, 32, 42, 91, 92, 93, 112, 121});
    case ssShift: return in({121});
    case ssAlt: return in({9, 32, 42, 115});
    case ssCtrl: return in({9, 65, 67, 86, 88, 90});
    case ssCtrl | ssShift: return in({27});
    case ssCtrl | ssAlt | ssShift: return in({46});
    default: return false;
    }
}

bool TVirtKeyboard::SystemMappingExists(int mapping, TVirtShiftState state)
{
    return GlobalMappingExists(mapping, state) || DoSysMapping(mapping, state & TVirtShiftState(ssShift | ssAlt | ssCtrl));
}

TVirtShiftState TVirtKeyboard::MouseState(Qt::KeyboardModifiers modifiers) const
{
    // A mouse message carries the keyboard's modifiers, those the panel holds included.
    return VirtKeyStateFromModifiers(modifiers) | m_sender.ShiftState();
}

// ---- key events and sending -----------------------------------------------------------

bool TVirtKeyboard::KeyAllowed(TVirtKeySource source, TVirtKeyButton* key, TVirtShiftState state, int mapping)
{
    // Works out a first verdict and leaves the final one to DoKeyAllowed. A null key or one that
    // cannot be clicked starts as refused. Special codes need nothing more; other keys need text
    // for the given state and at least one of the two sending options.
    DoLog(QStringLiteral("KeyAllowed"));
    TimerGuard guard(this);
    bool allowed = false;
    if (key && key->CanClick()) {
        if (VirtKeyIsSpecialCode(key->_AutoMapping()))
            allowed = true;
        else
            allowed = !key->KeyStrForState(state).isEmpty() && (m_options & (koVirtualToRealCode | koVirtualToRealChar));
    }
    return DoKeyAllowed(source, key, mapping, state, allowed);
}

bool TVirtKeyboard::KeyEvent(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state, bool down)
{
    // Returns true when the event has been dealt with, which for a physical key makes the event
    // filter swallow it. The key may be null; its text then counts as empty and mapping alone says
    // what was pressed.
    DoLog(QStringLiteral("KeyEvent"));
    TimerGuard guard(this);
    TVirtKeyAllowed allowed = KeyAllowed(source, key, state, mapping) ? 1 : 0;
    allowed = DoKeyEvent(source, key, mapping, state, down, allowed);

    const bool fromPanel = source == ksVirtualKey || source == ksCode;
    // A hook has done the work: for touches and program presses the panel key still shows the
    // press, but nothing is sent.
    if (allowed == cVirtKeyHandled) {
        if (fromPanel && key)
            key->SetDown(down);
        return true;
    }
    // For a physical key this leaves the event to OnConKeyPress and the control.
    if (!allowed)
        return false;

    bool result = false;
    if (fromPanel) {
        if (key && m_options.testFlag(koRealDoVirtualDown))
            key->SetDown(down);
        // Lock keys act on the press alone; the release just reports true.
        if (VirtKeyIsLockCode(mapping)) {
            if (down && (m_options & (koVirtualToRealControlCode | koVirtualToRealControlCodeSwitch))) {
                {
                    VirtKeyUpdateBracket bracket(this);
                    // Switched before sending, because SendKey takes the new state as its target.
                    // With Caps Lock off, m_toggle[20] becomes true, SendKey gets 1 and taps the
                    // key only if m_sender still has the lock off.
                    ChangeToggle(mapping, !m_toggle[size_t(mapping)]);
                    SendKey(mapping, QString(), m_toggle[size_t(mapping)] ? 1 : 0);
                }
                // Placed after the inner scope, so the bracket has ended before the change is
                // reported.
                Changed();
            }
            result = true;
        } else if (VirtKeyIsModifierCode(mapping)) {
            // Only touches switch. A program press comes as ksCode and takes the branch below,
            // where the modifier is held from press to release.
            if (m_options.testFlag(koVirtualToRealControlCodeSwitch) && source == ksVirtualKey) {
                // Each touch switches the modifier the application's keyboard holds.
                if (down)
                    SendKey(mapping, QString(), m_sender.IsDown(mapping) ? 0 : 1);
                result = true;
            } else if (m_options.testFlag(koVirtualToRealControlCode)) {
                SendKey(mapping, QString(), down ? 1 : 0);
                result = true;
            }
        } else {
            // Text with a character code depends on koVirtualToRealChar, text without one on
            // koVirtualToRealCode. If the option is off, the result stays false and nothing is
            // sent.
            const QString keyStr = key ? key->KeyStrForState(m_shiftState) : QString();
            if (TVirtKeyButton::HasKeyCode(keyStr)) {
                if (m_options.testFlag(koVirtualToRealChar)) {
                    SendKey(mapping, keyStr, down ? 1 : 0);
                    result = true;
                }
            } else if (m_options.testFlag(koVirtualToRealCode)) {
                SendKey(mapping, keyStr, down ? 1 : 0);
                result = true;
            }
        }
    } else if (source == ksRealKey) {
        if (key && m_options.testFlag(koRealDoVirtualDown))
            key->SetDown(down);
        // A physical key is replaced only if the panel key has a character to put in its place.
        // Otherwise the result stays false and the original event does the typing, so no character
        // appears twice.
        if (!VirtKeyIsSpecialCode(mapping)) {
            const QString keyStr = key ? key->KeyStrForState(m_shiftState) : QString();
            if (TVirtKeyButton::HasKeyCode(keyStr) && m_options.testFlag(koVirtualToRealChar)) {
                SendKey(mapping, keyStr, down ? 1 : 0);
                result = true;
            }
        }
    }
    return result;
}

void TVirtKeyboard::SendKey(int code, const QString& keyStr, int active)
{
    DoLog(QStringLiteral("SendKey"));
    // A nested call is refused before the flag is touched, so the outer call keeps its own flag.
    if (m_sending)
        throw EVirtKeyError(QStringLiteral("SendKey"));
    m_sending = true;
    // Clears the flag on every way out, the early returns below and exceptions included.
    const auto done = qScopeGuard([this] { m_sending = false; });

    if (VirtKeyIsSpecialCode(code) || !TVirtKeyButton::HasKeyCode(keyStr)) {
        const bool physicallyDown = m_sender.IsDown(code);
        if (VirtKeyIsLockCode(code)) {
            // Nothing to do if the lock is already as wanted. cVirtKeyHandled skips this
            // comparison, so the key is tapped in any case.
            if (active != cVirtKeyHandled && m_sender.IsLockOn(code) == (active != 0))
                return;
            // Tapped once; a key held down stays down.
            if (physicallyDown)
                m_sender.KeyUp(code);
            m_sender.KeyDown(code);
            if (!physicallyDown)
                m_sender.KeyUp(code);
        } else if (VirtKeyIsModifierCode(code)) {
            // A modifier that is already down is released first, so the press starts from the up
            // position.
            if (physicallyDown && active)
                m_sender.KeyUp(code);
            if (active)
                m_sender.KeyDown(code);
            else
                m_sender.KeyUp(code);
        } else if (active) {
            // The whole tap belongs to the press; a release sends nothing. A repeat can therefore
            // consist of presses alone.
            if (physicallyDown)
                m_sender.KeyUp(code);
            m_sender.KeyDown(code);
            m_sender.KeyUp(code);
        }
        return;
    }
    if (!active)
        return;
    // These four codes are sent as keys even when the panel key has a character text.
    if (code >= 37 && code <= 40) {
        m_sender.KeyDown(code);
        m_sender.KeyUp(code);
    } else {
        // Caps Lock works on the letters of the first two levels, as on a real keyboard:
        // not with Ctrl, Alt or AltGr held.
        QString chars = TVirtKeyButton::GetKeyCodeFromKeyStr(keyStr);
        if (CaptialOn() && !m_shiftState.testFlag(ssCtrl) && !m_shiftState.testFlag(ssAlt))
            chars = TVirtKeyButton::ApplyCapsLock(chars);
        m_sender.SendChars(chars);
    }
}

// ---- showing and hiding ---------------------------------------------------------------

void TVirtKeyboard::Show(QWidget* atControl, bool doRegister, bool updatePosition)
{
    DoLog(QStringLiteral("Show"));
    LoadControlStates(ksCode);
    if (doRegister && IsRegistered(atControl))
        RegisterControl(atControl);
    ShowKeyboard(ksCode, atControl, updatePosition);
}

void TVirtKeyboard::ShowKeyboard(TVirtKeySource source, QWidget* atControl, bool atPosition)
{
    // A visible panel is not moved and the hooks are not asked, even if atControl is a different
    // control.
    if (!isHidden())
        return;
    if (m_loading)
        throw EVirtKeyError(QStringLiteral("Assertion fehlgeschlagen"));
    DoLog(QStringLiteral("ShowKeyboard"));
    TimerGuard guard(this);
    bool allowed = true;
    // Sources not listed, such as ksShortCut and ksCode, need no option. ksSystem also needs a
    // registered control with the focus, so activating the application elsewhere does not open the
    // panel.
    switch (source) {
    case ksSystem: allowed = m_options.testFlag(koSystemVisible) && FocusedRegisteredControl(); break;
    case ksRealKey:
    case ksEditControl: allowed = m_options.testFlag(koControlVisible); break;
    default: break;
    }
    if (allowed)
        allowed = DoShow(source);
    if (!allowed)
        return;
    if (atPosition && atControl) {
        // The control's x() and y() are relative to its parent, so the panel needs the same parent
        // for them to fit. In Qt setParent leaves a widget hidden, which is why show() has to come
        // after it.
        if (parentWidget() != atControl->parentWidget())
            setParent(atControl->parentWidget());
        // Directly below the control with a gap of 2 pixels: a control at y 100 with height 24
        // puts the panel at y 126.
        move(atControl->x(), atControl->y() + atControl->height() + 2);
    }
    show();
    // Brings the panel in front of sibling widgets that would otherwise cover it.
    raise();
}

void TVirtKeyboard::HideKeyboard(TVirtKeySource source)
{
    if (isHidden())
        return;
    DoLog(QStringLiteral("HideKeyboard"));
    TimerGuard guard(this);
    // Done before the checks, so a held key stops repeating even if hiding is refused.
    StopRepeat();
    bool allowed = true;
    // With koControlVisible off, leaving a control does not close a panel that was opened by
    // shortcut or by the program.
    switch (source) {
    case ksRealKey:
    case ksEditControl: allowed = m_options.testFlag(koControlVisible); break;
    case ksSystem: allowed = m_options.testFlag(koSystemVisible) && FocusedRegisteredControl(); break;
    default: break;
    }
    if (allowed)
        allowed = DoHide(source);
    if (allowed)
        hide();
}

void TVirtKeyboard::DoAppStateChanged(Qt::ApplicationState state)
{
    // Each state other than active counts as leaving, inactive as well as hidden.
    if (state == Qt::ApplicationActive) {
        DoLog(QStringLiteral("DoAppActivate"));
        LoadControlStates(ksSystem);
        // No control is given, so the panel comes back at the place it had.
        ShowKeyboard(ksSystem, nullptr, false);
    } else {
        DoLog(state == Qt::ApplicationHidden ? QStringLiteral("DoAppMinimize") : QStringLiteral("DoAppDeactivate"));
        HideKeyboard(ksSystem);
    }
}

// ---- program presses, touches and repeat ----------------------------------------------

bool TVirtKeyboard::PressKey(TVirtKeyButton* key, bool bePressed)
{
    if (m_loading)
        throw EVirtKeyError(QStringLiteral("Assertion fehlgeschlagen"));
    DoLog(QStringLiteral("PressKey"));
    StopRepeat();
    LoadControlStates(ksCode);
    bool result = false;
    // With bePressed false, a key that is up gets a full click, press and release, while a key
    // already down is only released. With bePressed true the release is left out and the repeat
    // starts.
    if (bePressed || !key->Down()) {
        result = KeyEvent(ksCode, key, key->_AutoMapping(), m_shiftState, true);
        if (bePressed) {
            StartRepeat(key);
            return result;
        }
    }
    // KeyEvent stands left of the || so that the release is sent even when the press has already
    // succeeded.
    return KeyEvent(ksCode, key, key->_AutoMapping(), m_shiftState, false) || result;
}

bool TVirtKeyboard::PressKey(int code, bool bePressed)
{
    if (m_loading)
        throw EVirtKeyError(QStringLiteral("Assertion fehlgeschlagen"));
    DoLog(QStringLiteral("PressKey"));
    VirtKeyUpdateBracket bracket(this);
    StopRepeat();
    // Looked up with the shift state from before the press. It is null for a code without a panel
    // key; KeyEvent accepts that, and StartRepeat then starts no timer.
    TVirtKeyButton* key = FindKey(code, m_shiftState);
    bool result = false;
    if (bePressed || !(key && key->Down())) {
        // For ksCode only the code changes the map, not the state passed along. Pressing 16 turns
        // on Shift here, and the next line already reads the new m_shiftState.
        LoadControlStates(ksCode, m_shiftState, true, code);
        result = KeyEvent(ksCode, key, code, m_shiftState, true);
        if (bePressed) {
            StartRepeat(key);
            return result;
        }
    }
    LoadControlStates(ksCode, m_shiftState, false, code);
    return KeyEvent(ksCode, key, code, m_shiftState, false) || result;
}

void TVirtKeyboard::UpdateKeyCursor(TVirtKeyButton* key)
{
    // Runs the same check as a real press, hooks included, so the hand cursor appears only on a
    // key that KeyAllowed passes.
    const bool allowed = KeyAllowed(ksVirtualKey, key, m_shiftState, key->_AutoMapping());
    key->setCursor(allowed ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TVirtKeyboard::DoButtonCanClick(TVirtKeyButton* key)
{
    DoLog(QStringLiteral("DoButtonCanClick"));
    TimerGuard guard(this);
    // ksVirtualKeyPrev applies neither event modifiers nor a key, so this check does not count as
    // a press.
    LoadControlStates(ksVirtualKeyPrev);
    UpdateKeyCursor(key);
}

void TVirtKeyboard::DoButtonDown(TVirtKeyButton* key, Qt::KeyboardModifiers modifiers)
{
    DoLog(QStringLiteral("DoButtonDown"));
    TimerGuard guard(this);
    StopRepeat();
    const TVirtShiftState state = MouseState(modifiers);
    // The touch is entered into the state first; for a Shift key this sets m_shiftState before
    // KeyEvent runs.
    LoadControlStates(ksVirtualKey, state, true, key->_AutoMapping());
    KeyEvent(ksVirtualKey, key, key->_AutoMapping(), state, true);
    // Comes last because it stores the m_shiftState that resulted from this press.
    StartRepeat(key);
}

void TVirtKeyboard::DoButtonUp(TVirtKeyButton* key, Qt::KeyboardModifiers modifiers)
{
    DoLog(QStringLiteral("DoButtonUp"));
    TimerGuard guard(this);
    StopRepeat();
    const TVirtShiftState state = MouseState(modifiers);
    LoadControlStates(ksVirtualKey, state, false, key->_AutoMapping());
    KeyEvent(ksVirtualKey, key, key->_AutoMapping(), state, false);
}

void TVirtKeyboard::DoButtonPress(TVirtKeyButton* key)
{
    if (!OnClick || !OnBtnKeyPress)
        return;
    DoLog(QStringLiteral("DoButtonPress"));
    TimerGuard guard(this);
    LoadControlStates(ksVirtualKeyPrev);
    OnClick(this);
    if (KeyAllowed(ksVirtualKey, key, m_shiftState, key->_AutoMapping()))
        OnBtnKeyPress(this, key);
}

void TVirtKeyboard::DoButtonDblClick(TVirtKeyButton* key)
{
    if (!OnDblClick)
        return;
    DoLog(QStringLiteral("DoButtonDblClick"));
    TimerGuard guard(this);
    LoadControlStates(ksVirtualKeyPrev);
    if (KeyAllowed(ksVirtualKey, key, m_shiftState, key->_AutoMapping()))
        OnDblClick(this);
}

void TVirtKeyboard::DoButtonMouseMove(TVirtKeyButton* key, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (!OnMouseMove)
        return;
    DoLog(QStringLiteral("DoButtonMouseMove"));
    // A move at 5,5 inside a key placed at 40,10 is reported as 45,15.
    OnMouseMove(this, modifiers, key->mapTo(this, pos));
}

void TVirtKeyboard::StartRepeat(TVirtKeyButton* key)
{
    // Back to the long delay, since DoRepeatKey leaves the short interval behind.
    m_repeatTimer.setInterval(m_repeatDelay);
    m_repeatKey = key;
    m_repeatShift = m_shiftState;
    // Special codes and koNoRepeatKey get no timer; the key is remembered all the same.
    if (key && !VirtKeyIsSpecialCode(key->_AutoMapping()) && !m_options.testFlag(koNoRepeatKey))
        m_repeatTimer.start();
    else
        m_repeatTimer.stop();
}

void TVirtKeyboard::StopRepeat()
{
    m_repeatTimer.stop();
    m_repeatKey = nullptr;
}

void TVirtKeyboard::DoRepeatKey()
{
    // A tick that falls into an update or a guarded scope is dropped, not made up for later.
    if (m_timerDisable > 0 || m_updateCount > 0 || !m_repeatKey)
        return;
    DoLog(QStringLiteral("DoRepeatKey"));
    // From the first repeat on the short interval applies; setting it on a running QTimer starts
    // the wait anew.
    m_repeatTimer.setInterval(m_repeatSpeed);
    // The source is ksVirtualKey even when the key was pressed through PressKey, so the rules for
    // touches apply to its repeats.
    KeyEvent(ksVirtualKey, m_repeatKey, m_repeatKey->_AutoMapping(), m_repeatShift, true);
}

void TVirtKeyboard::DoSyncTimer()
{
    if (m_timerDisable > 0 || m_updateCount > 0)
        return;
    // Has an effect only with koRealControlCodeToVirtual or koRealCodeToVirtual set, as ksTimer
    // does nothing but refresh the keys' down state.
    LoadControlStates(ksTimer);
}
