/*
 * Works behind a virtual keyboard layout editor: it keeps a keyboard object and the layout text in
 * step, and supplies the lists, shortcut marks, pictures and font checks around them. An edit goes
 * through TKeyLayoutEditor, which loads the text into the keyboard, changes the keyboard and
 * writes it back to the caller's text only on success. FLayoutLoadet tells whether the keyboard
 * still matches the text; a failure clears it and the next edit loads again. NumDown selects which
 * half of a key, Num on or Num off, is read and written. The remaining functions keep no state of
 * their own and pass their results back to the caller or into the object they are given.
 */
#include "System/UEditKeyboard.Core.h"

#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyLayout.h"
#include "Komponenten/VirtKeyboard.h"
#include "outside/Fendril280/UKeyLayout.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

namespace UEditKeyboard {

// ---- lists --------------------------------------------------------------------------------

QList<QPair<int, QString>> KeyCodeRows()
{
    QList<QPair<int, QString>> rows;
    for (int vk = VirtualKeys::VK_BACK; vk <= VirtualKeys::VK_OEM_CLEAR; ++vk) {
        if (vk == VirtualKeys::VK_XBUTTON1 || vk == VirtualKeys::VK_XBUTTON2)
            continue;
        // 25 has two names; the list shows the one the key strings know.
        QString name = vk == VirtualKeys::VK_KANJI ? QStringLiteral("VK_KANJI") : VirtualKeys::VirtualKeyName(vk);
        if (name.isEmpty())
            continue; // unassigned
        // The first three characters, the "VK_" prefix, are dropped: "VK_KANJI" is listed as
        // "KANJI".
        rows.append({vk, name.mid(3)});
    }
    return rows;
}

QString KeyCodeSql()
{
    // Names come from our own table (letters, digits and "_" only), so they stand as literals.
    QStringList values;
    for (const auto& [code, name] : KeyCodeRows())
        values << QStringLiteral("('%1', %2)").arg(name).arg(code);
    // The first row is an empty choice. Its casts fix the column types as text and integer, and
    // NULLS FIRST keeps it at the top.
    return QStringLiteral("SELECT value, KeyCode FROM (VALUES (NULL::text, NULL::integer), ") + values.join(QStringLiteral(", "))
        + QStringLiteral(") AS k(value, KeyCode) ORDER BY KeyCode NULLS FIRST");
}

QString KeyStateSql()
{
    // The state column is a bit mask with Shift 1, Alt 2 and Ctrl 4, so Ctrl+Alt+Shift is 7. The
    // nr column only gives the display order, which is why the states do not ascend.
    return QStringLiteral(
        "SELECT * FROM (VALUES (0, 'None', 0), (1, 'Shift', 1), (2, 'Ctrl', 4), (3, 'Ctrl+Shift', 5), "
        "(4, 'Ctrl+Alt / Alt Gr', 6), (5, 'Ctrl+Alt+Shift', 7), (6, 'Alt', 2), (7, 'Alt+Shift', 3)) "
        "AS s(nr, value, state) ORDER BY 1");
}

TShortCutSqlParts ShortCutSqlParts(bool adminMode)
{
    TShortCutSqlParts parts;
    parts.Select = QStringLiteral("*");
    parts.From = QStringLiteral("Keyboard_ShortCuts");
    // In admin mode Where stays empty, so deleted rows and those of every kbsc_Kunde value appear.
    // IS NOT DISTINCT FROM also matches when both sides are NULL, where a plain "=" would drop the
    // row.
    if (!adminMode)
        parts.Where = QStringLiteral(
            "NOT kbsc_Deleted AND ((kbsc_Kunde IS NOT DISTINCT FROM TSystem.Settings__Get('KUNDE') OR kbsc_Kunde IS NULL "
            "OR IsDevelopSystem()))");
    // Within one key and state the row matching the own KUNDE setting comes first, because true
    // sorts before false under DESC. Rows without a kbsc_Kunde follow, then the others.
    parts.Order = QStringLiteral(
        "kbsc_KeyCode, kbsc_KeyState, kbsc_Kunde IS NOT DISTINCT FROM TSystem.Settings__Get('KUNDE') DESC, kbsc_Kunde NULLS FIRST");
    return parts;
}

// ---- edits and states -----------------------------------------------------------------------

int EditIndexForState(int state)
{
    // The reverse of StateForEditIndex, found by searching the same table. A state without an edit
    // throws instead of returning an index, so callers can use the result as an array index
    // unchecked.
    for (int i = 0; i < cVirtKeySlotCount; ++i)
        if (cEditStates[size_t(i)] == state)
            return i;
    throw Exception(QString::fromLatin1(SMaskErr));
}

int StateForEditIndex(int editIndex)
{
    // Checked before the cast to size_t, which would turn a negative index into a huge one.
    if (editIndex < 0 || editIndex >= cVirtKeySlotCount)
        throw Exception(QString::fromLatin1(SMaskErr));
    return cEditStates[size_t(editIndex)];
}

QString EditHintForState(int state)
{
    // The order must stay that of cEditStates, since the slot found there is the index here; "#"
    // stands for the key itself.
    static const char* const kHints[cVirtKeySlotCount] = {
        "#", "Shift + #", "Ctrl + #", "Ctrl + Shift + #", "Alt + #", "Alt + Shift + #",
        "Alt Gr + #   /   Ctrl + Alt + #", "Alt Gr + Shift + #   /   Ctrl + Alt + Shift + #"};
    return QString::fromUtf8(kHints[EditIndexForState(state)]);
}

// ---- the layout editor ---------------------------------------------------------------------

namespace {

// Text that is no integer counts as empty too: with a default of 40, both "" and "abc" give 40.
int EditInt(const QString& text, int empty)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : empty;
}

// The counterpart of EditInt: the default is shown as blank. A width of 40 becomes "", and
// EditInt("", 40) reads it as 40 again, so both must be called with the same default.
QString IntText(int value, int hidden)
{
    return value == hidden ? QString() : QString::number(value);
}

} // namespace

// The pointer is used without a null check, so the keyboard has to exist as long as the editor is
// used.
TKeyLayoutEditor::TKeyLayoutEditor(TVirtKeyboard* keyboard)
    : m_keyboard(keyboard)
{
}

TLayoutOptionTexts TKeyLayoutEditor::LoadKeyLayout(const QString& name, const QString& text)
{
    // Cleared before the load, so that an exception from it leaves the layout marked as not
    // loaded.
    FLayoutLoadet = false;
    m_keyboard->LoadKeyboardLayout(name, text, kloFontSettings | kloComment | kloShowExtKey_TrueIfNotExists);
    TLayoutOptionTexts o;
    o.FontName = m_keyboard->FontName();
    const int size = m_keyboard->FontSize();
    // Both 0 and the default of 9 come out blank, and SaveOptions turns a blank back into 9. The
    // small size works the same way with 7.
    o.FontSize = size == 0 ? QString() : IntText(size, 9);
    const int small = m_keyboard->FontSmall();
    o.FontSmallSize = small == 0 ? QString() : IntText(small, 7);
    o.FontFileName = m_keyboard->FontFile();
    o.Comment = m_keyboard->Comment();
    // The raw text is searched because the keyboard only knows on or off. The third state of the
    // box, partially checked, means that the text has no such entry, and the load options then
    // chosen keep to that on saving.
    if (text.contains(QLatin1String("@ShowExtKey"), Qt::CaseInsensitive)) {
        FLoadOptions = TVirtKeyLoadOptions::fromInt(cLoadOptionsWithExtKey);
        o.ShowExtKey = m_keyboard->ShowExtKey() ? Qt::Checked : Qt::Unchecked;
    } else {
        FLoadOptions = TVirtKeyLoadOptions::fromInt(cLoadOptionsWithoutExtKey);
        o.ShowExtKey = Qt::PartiallyChecked;
    }
    // Remembered for SaveKeyLayout, which takes the flag from the box and not from the keyboard.
    ShowExtKeyBox = o.ShowExtKey;
    FLayoutLoadet = m_keyboard->LoadState() != klsError;
    return o;
}

QStringList TKeyLayoutEditor::KeyList() const
{
    return m_keyboard->GetKeyList();
}

int TKeyLayoutEditor::KeyCount() const
{
    return m_keyboard->KeyCount();
}

int TKeyLayoutEditor::IndexOf(const QString& keyId) const
{
    const TVirtKeyButton* key = keyId.isEmpty() ? nullptr : m_keyboard->FindKey(keyId);
    return key ? key->Index() : -1;
}

// Loads only when needed, and then resets ShowExtKeyBox and the load options from the text. An
// empty selectedKeyId skips the check for the key.
void TKeyLayoutEditor::CheckLoadedKeyLayout(const QString& name, const QString& text, const QString& selectedKeyId)
{
    if (FLayoutLoadet)
        return;
    LoadKeyLayout(name, text);
    if (!selectedKeyId.isEmpty() && IndexOf(selectedKeyId) < 0) {
        // Without this the next call would return at once, although the expected key is missing.
        FLayoutLoadet = false;
        throw Exception(QString::fromLatin1(SKeyNotFound).arg(selectedKeyId));
    }
}

TKeyEditTexts TKeyLayoutEditor::KeyTexts(int index) const
{
    TKeyEditTexts t;
    const TVirtKeyButton* key = m_keyboard->GetKey(index);
    t.KeyID = key->KeyID().trimmed();
    // Everything shown comes from the half chosen by NumDown; SaveKey has to run with the same
    // NumDown, or the texts land in the other half.
    t.Mapping = NumDown ? key->Mapping() : key->NumMapping();
    if (t.Mapping < 0)
        t.Mapping = 0;
    for (int slot = 0; slot < cVirtKeySlotCount; ++slot)
        t.Strings[size_t(slot)] = NumDown ? key->String(slot) : key->NumString(slot);
    t.PosX = IntText(key->PosX(), 0);
    t.PosY = IntText(key->PosY(), 0);
    t.Width = IntText(key->width(), 40);
    t.Height = IntText(key->height(), 40);
    return t;
}

std::array<QString, cVirtKeySlotCount> TKeyLayoutEditor::KeyTextHints(int index) const
{
    std::array<QString, cVirtKeySlotCount> hints;
    const TVirtKeyButton* key = m_keyboard->GetKey(index);
    // With Num off, a key that has no Num-off half of its own gets its normal strings as hints. In
    // all other cases the hints stay empty.
    if (!NumDown && !key->NumOffExists())
        for (int slot = 0; slot < cVirtKeySlotCount; ++slot)
            hints[size_t(slot)] = key->String(slot);
    return hints;
}

// Writes the keyboard into the text and tells whether the text changed. The keyboard's own
// ShowExtKey is swapped only for the duration of the write.
bool TKeyLayoutEditor::SaveKeyLayout(QString& text)
{
    const bool saved = m_keyboard->ShowExtKey();
    // Partially checked counts as on here; whether the entry is written at all is left to
    // FLoadOptions.
    m_keyboard->SetShowExtKey(ShowExtKeyBox != Qt::Unchecked);
    bool changed = false;
    try {
        changed = m_keyboard->SaveKeyboardLayout(text, FLoadOptions);
    } catch (...) {
        // The display flag must be put back on the failing path as well, before the exception
        // leaves.
        m_keyboard->SetShowExtKey(saved);
        throw;
    }
    m_keyboard->SetShowExtKey(saved);
    return changed;
}

// Runs a change on the keyboard and saves it into a copy of the text; only a change that
// went through entirely reaches `text`. Any failure loads the keyboard from the unchanged
// text again, so keyboard and text never drift apart.
template <typename F>
bool TKeyLayoutEditor::Guarded(const QString& name, QString& text, F&& change)
{
    // An earlier failure may have left the keyboard without a valid layout; the change must start
    // from the current text.
    CheckLoadedKeyLayout(name, text, {});
    QString work = text;
    bool changed = false;
    try {
        change();
        changed = SaveKeyLayout(work);
    } catch (...) {
        FLayoutLoadet = false;
        // LoadKeyLayout sets the box from the text, so the value held before the reload is kept
        // and put back afterwards.
        const Qt::CheckState box = ShowExtKeyBox;
        try {
            LoadKeyLayout(name, text);
        } catch (...) {
            // the stored text itself is broken: FLayoutLoadet stays false
        }
        ShowExtKeyBox = box;
        // The inner handler has ended by now, so this passes on the failure of the change itself
        // and not one from the reload.
        throw;
    }
    if (changed)
        text = work;
    return changed;
}

bool TKeyLayoutEditor::SaveKey(const QString& name, int index, const TKeyEditTexts& t, QString& text)
{
    if (!FLayoutLoadet) {
        // A reload may give the keys other positions, so the key is remembered by its id and
        // looked up again. An index out of range yields an empty id, and with it -1.
        const QString id = index >= 0 && index < m_keyboard->KeyCount() ? m_keyboard->GetKey(index)->KeyID() : QString();
        CheckLoadedKeyLayout(name, text, id);
        index = IndexOf(id);
    }
    return Guarded(name, text, [&] {
        TVirtKeyButton* key = m_keyboard->GetKey(index);
        const int width = EditInt(t.Width, 40);
        const int height = EditInt(t.Height, 40);
        // Blank fields have already become 40, so this refuses only entered values below 1. It
        // comes before the first setter, while the key is still untouched.
        if (width < 1 || height < 1)
            throw EVirtKeyError(QStringLiteral("Invalid key size %1 x %2").arg(width).arg(height));
        key->SetKeyID(t.KeyID.trimmed());
        // Only the half chosen by NumDown is written; the id, position and size below belong to
        // both.
        if (NumDown) {
            key->SetMapping(t.Mapping);
            for (int slot = 0; slot < cVirtKeySlotCount; ++slot)
                key->SetString(slot, t.Strings[size_t(slot)]);
        } else {
            key->SetNumMapping(t.Mapping);
            for (int slot = 0; slot < cVirtKeySlotCount; ++slot)
                key->SetNumString(slot, t.Strings[size_t(slot)]);
        }
        key->SetPosX(EditInt(t.PosX, 0));
        key->SetPosY(EditInt(t.PosY, 0));
        key->SetKeySize(width, height);
    });
}

bool TKeyLayoutEditor::SaveOptions(const QString& name, const TLayoutOptionTexts& o, QString& text)
{
    const Qt::CheckState box = o.ShowExtKey;
    const bool changed = Guarded(name, text, [&] {
        m_keyboard->SetFontName(o.FontName);
        m_keyboard->SetFontSize(EditInt(o.FontSize, 9));
        m_keyboard->SetFontSmall(EditInt(o.FontSmallSize, 7));
        m_keyboard->SetFontFile(o.FontFileName);
        m_keyboard->SetComment(o.Comment);
        FLoadOptions = TVirtKeyLoadOptions::fromInt(box == Qt::PartiallyChecked ? cLoadOptionsWithoutExtKey : cLoadOptionsWithExtKey);
        // Set inside the change for two reasons: the load at the start of Guarded would overwrite
        // an earlier value, and SaveKeyLayout reads the box right after the change.
        ShowExtKeyBox = box;
        m_keyboard->SetShowExtKey(box != Qt::Unchecked);
    });
    return changed;
}

// Returns the index of the new key, or -1 when the text did not change.
int TKeyLayoutEditor::AddKey(const QString& name, int index, bool atNewLine, QString& text)
{
    QString newId;
    // The id is noted and not the key pointer, because the reload below reads the keyboard anew
    // from the text.
    if (!Guarded(name, text, [&] { newId = m_keyboard->AddKey(index, atNewLine)->KeyID(); }))
        return -1;
    LoadKeyLayout(name, text);
    return IndexOf(newId);
}

int TKeyLayoutEditor::DeleteKey(const QString& name, int index, QString& text)
{
    if (!Guarded(name, text, [&] { m_keyboard->DeleteKey(index); }))
        return -1;
    LoadKeyLayout(name, text);
    // The index to select next: the key that moved up, or the new last one. Deleting index 9 of 10
    // keys gives min(9, 8) = 8; once no key is left the result is -1.
    return std::min(index, m_keyboard->KeyCount() - 1);
}

bool TKeyLayoutEditor::ImportLayout(const QString& name, const QString& otherText, QString& text)
{
    // Calls the keyboard directly and not LoadKeyLayout, so the box and the load options of the
    // current layout stay in force when the result is saved.
    const bool changed = Guarded(name, text, [&] { m_keyboard->LoadKeyboardLayout(name, otherText, {}); });
    LoadKeyLayout(name, text); // the keyboard shows the (merged) text again
    return changed;
}

// ---- arrow keys --------------------------------------------------------------------------------

TArrowMove ArrowMove(const TKeyEditTexts& t, int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool horizontal = qtKey == Qt::Key_Left || qtKey == Qt::Key_Right;
    const bool vertical = qtKey == Qt::Key_Up || qtKey == Qt::Key_Down;
    if ((!ctrl && !shift) || (!horizontal && !vertical))
        return {};
    // Counted in grid units of 4: one unit for a single modifier, ten for Ctrl and Shift together.
    int step = (qtKey == Qt::Key_Left || qtKey == Qt::Key_Up) ? -1 : 1;
    if (ctrl && shift)
        step *= 10;
    TArrowMove m;
    int old = 0, low = 0, high = 0;
    // Ctrl moves the key and Shift alone resizes it. With both held this branch wins, so the pair
    // is a move by 40.
    if (ctrl) {
        m.Target = horizontal ? TArrowTarget::PosX : TArrowTarget::PosY;
        old = EditInt(horizontal ? t.PosX : t.PosY, 0);
        high = horizontal ? 960 : 280;
    } else {
        m.Target = horizontal ? TArrowTarget::Width : TArrowTarget::Height;
        old = EditInt(horizontal ? t.Width : t.Height, 40);
        low = 20;
        high = horizontal ? 320 : 160;
    }
    // The integer division puts the value on the grid of 4 before the step: from 42, Ctrl+Right
    // gives (10 + 1) * 4 = 44 and Ctrl+Shift+Right gives (10 + 10) * 4 = 80. At a width of 20,
    // Shift+Left computes 16 and is held at 20.
    m.Value = std::clamp((old / 4 + step) * 4, low, high);
    return m;
}

// ---- shortcuts ------------------------------------------------------------------------------

void TShortCutMarks::Rebuild(TDataSet& shortcuts)
{
    // Cleared before the check, so a closed dataset leaves no marks from earlier rows.
    m_pairs.clear();
    m_codes.clear();
    if (!shortcuts.Active())
        return;
    const TField* code = shortcuts.FieldByName(QStringLiteral("kbsc_keycode"));
    const TField* state = shortcuts.FieldByName(QStringLiteral("kbsc_keystate"));
    const int n = shortcuts.RecordCount();
    for (int i = 0; i < n; ++i) {
        const int c = shortcuts.RecordValue(i, *code).toInt();
        m_pairs.insert(Key(c, shortcuts.RecordValue(i, *state).toInt()));
        // The code is also kept without its state, for the questions that span all states;
        // duplicates fall together in the set.
        m_codes.insert(c);
    }
}

void MarkShortCutKeys(TVirtKeyboard& keyboard, const TShortCutMarks& marks, bool showAll, int state)
{
    keyboard.BeginUpdate();
    const int green = TVirtKeyboard::ColorDarken(0x00FF00);
    auto keys = keyboard.ReverseKeys();
    while (keys->MoveNext()) {
        TVirtKeyButton* key = keys->Current();
        const int map = key->AutoMapping();
        // With showAll the state is ignored and a shortcut in any state marks the key; otherwise
        // code and state must both match.
        const bool marked = showAll ? marks.HasCode(map) : marks.Has(map, state);
        if (marked)
            key->SetHighlightColor(green);
        else
            key->SetHighlight(false);
    }
    keyboard.EndUpdate();
}

bool IsShortCutModifier(int code)
{
    switch (code) {
    case 16: case 160: case 161: case 17: case 162: case 163: case 18: case 164: case 165: return true;
    default: return false;
    }
}

bool ShortCutKeyAllowed(int mapping, int autoMapping, int clickedState, bool inEdit, bool showAll, const TShortCutMarks& marks)
{
    // Modifiers are decided first. They serve to switch the state, which has no effect on the
    // marks while all states are shown.
    if (IsShortCutModifier(mapping))
        return !inEdit && !showAll;
    switch (mapping) {
    // Refused in each mode, also while editing, because this stands before the inEdit test.
    case 20: case 21: case 45: case 144: case 145: return false;
    default: break;
    }
    if (inEdit)
        return autoMapping > 0;
    // The mask keeps the Shift, Alt and Ctrl bits and drops higher ones. A code that has a
    // shortcut in some other state is accepted as well.
    return marks.Has(autoMapping, clickedState & 7) || marks.HasCode(autoMapping);
}

// ---- key-string dialog -----------------------------------------------------------------------

QString KeyStrDialogCaption(const QString& layoutName, const QString& keyId, int state)
{
    QString caption = layoutName + QStringLiteral(" -> ") + keyId;
    QString mods;
    if (state & ssCtrl)
        mods += QStringLiteral("Ctrl+");
    if (state & ssAlt)
        mods += QStringLiteral("Alt+");
    if (state & ssShift)
        mods += QStringLiteral("Shift+");
    if (!mods.isEmpty()) {
        // Removes the last "+": state 5 collects "Ctrl+Shift+" and is shown as "(Ctrl+Shift)".
        mods.chop(1);
        caption += QStringLiteral("   (") + mods + u')';
    }
    return caption;
}

namespace {

// The one code point a text consists of, -1 when it is not exactly one.
int SingleCodePoint(const QString& s)
{
    // A character above U+FFFF takes two QChars, so size 2 counts as one when it is a proper
    // surrogate pair. A lone surrogate is no character and gives -1.
    if (s.size() == 1 && !s.at(0).isSurrogate())
        return s.at(0).unicode();
    if (s.size() == 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
        return int(QChar::surrogateToUcs4(s.at(0), s.at(1)));
    return -1;
}

} // namespace

TKeyCodeLabels KeyCodeLabels(const QString& keyCode)
{
    TKeyCodeLabels l;
    const int cp = SingleCodePoint(keyCode);
    if (cp < 0)
        return l;
    l.Visible = true;
    l.Ord = QString::number(cp);
    // The width is a minimum: "A" gives "$41", "€" gives "$20AC", and U+1F600 keeps its five
    // digits.
    l.Hex = u'$' + QStringLiteral("%1").arg(cp, cp >= 256 ? 4 : 2, 16, QLatin1Char('0')).toUpper();
    return l;
}

QString CodeEntryProposal(const QString& keyCode)
{
    if (keyCode.isEmpty())
        return {};
    // Only the first character of a longer text is proposed, in the "$" form that
    // CharFromCodeEntry reads back: "A" gives "$0041".
    const int cp = keyCode.at(0).isHighSurrogate() && keyCode.size() > 1 && keyCode.at(1).isLowSurrogate()
        ? int(QChar::surrogateToUcs4(keyCode.at(0), keyCode.at(1)))
        : keyCode.at(0).unicode();
    return u'$' + QStringLiteral("%1").arg(cp, 4, 16, QLatin1Char('0'));
}

QString CharFromCodeEntry(const QString& entry)
{
    const QString s = entry.trimmed();
    bool ok = false;
    qlonglong v = 0;
    // A leading "$" means hexadecimal, anything else decimal, so "$41" and "65" both give "A".
    if (s.startsWith(u'$'))
        v = s.mid(1).toLongLong(&ok, 16);
    else
        v = s.toLongLong(&ok, 10);
    // toLongLong accepts a sign and "0x"; a code is digits only
    const QString digits = s.startsWith(u'$') ? s.mid(1) : s;
    const bool plain = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [hex = s.startsWith(u'$')](QChar c) {
               return c.isDigit() || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
           });
    // Zero, the surrogate range and values above 0x10FFFF are refused, since none of them is a
    // character that can be entered.
    if (!ok || !plain || v < 1 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        throw EConvertError(QStringLiteral("'%1' is not a valid character code").arg(entry));
    const char32_t cp = char32_t(v);
    return QString::fromUcs4(&cp, 1);
}

// ---- pictures -----------------------------------------------------------------------------------

TLayoutImages RenderLayoutImages(TVirtKeyboard& keyboard, bool withSecond)
{
    // Painting works by switching the live keyboard through its states, so its settings are noted
    // here and put back at the end.
    const bool savedExt = keyboard.ShowExtKey();
    const int savedHighlight = keyboard.Highlight();
    const bool savedNum = keyboard.NumOn();
    const TVirtShiftState savedState = keyboard.ShiftState();
    keyboard.BeginUpdate();

    // Which of the four groups (None, Ctrl, Alt, AltGr; each with its Shift state) have content.
    std::array<bool, 4> content{}, numOff{};
    auto keys = keyboard.GetEnumerator();
    while (keys->MoveNext()) {
        const TVirtKeyButton* key = keys->Current();
        for (int g = 0; g < 4; ++g) {
            bool has = false;
            // Group g owns the slots 2g and 2g + 1, without and with Shift: Ctrl is group 1 with
            // slots 2 and 3. A string in either Num half counts as content.
            for (int slot : {2 * g, 2 * g + 1})
                has = has || !TVirtKeyButton::GetKeyCodeFromKeyStr(key->String(slot)).isEmpty()
                    || !TVirtKeyButton::GetKeyCodeFromKeyStr(key->NumString(slot)).isEmpty();
            if (has) {
                content[size_t(g)] = true;
                if (key->NumOffExists())
                    numOff[size_t(g)] = true;
            }
        }
    }
    static constexpr int kGroupState[4] = {0, ssCtrl, ssAlt, ssCtrl | ssAlt};
    const int w = keyboard.width();
    const int h = keyboard.height();
    const bool anyNumOff = std::any_of(numOff.begin(), numOff.end(), [](bool b) { return b; });

    const auto paint = [&](QPainter& p, int state, bool numOn, int x, int y) {
        keyboard.SetNumOn(numOn);
        keyboard.SetShiftState(TVirtShiftState::fromInt(state));
        keyboard.render(&p, QPoint(x, y));
    };
    const auto blank = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };

    TLayoutImages result;
    keyboard.SetHighlight(-1);
    {
        keyboard.SetShowExtKey(true);
        // The plain state is always painted; Ctrl and Alt get a row only when some key has content
        // there.
        QList<int> rows{0};
        for (int g : {1, 2})
            if (content[size_t(g)] || numOff[size_t(g)])
                rows << kGroupState[g];
        // Margins and gaps are 3 pixels: one column needs 3 + w + 3, two need 3 + w + 3 + w + 3.
        // With h = 100, three rows give 106 + 2 * 103 = 312.
        QImage image = blank(anyNumOff ? 2 * w + 9 : w + 6, h + 6 + int(rows.size() - 1) * (h + 3));
        QPainter p(&image);
        for (int r = 0; r < rows.size(); ++r) {
            paint(p, rows[r], true, 3, 3 + r * (h + 3));
            if (anyNumOff)
                paint(p, rows[r], false, w + 6, 3 + r * (h + 3));
        }
        p.end();
        result.First = image.convertToFormat(QImage::Format_RGB888);
    }
    if (withSecond) {
        keyboard.SetShowExtKey(false);
        QList<QPair<int, bool>> rows; // state, NumOn
        // The first four passes are the groups with Num on, the last four the same groups with Num
        // off; i = 6 is Alt with Num off. Pass 0 is always present, so the picture has at least
        // one row.
        for (int i = 0; i < 8; ++i) {
            const int g = i % 4;
            const bool present = i == 0 || (i < 4 ? content[size_t(g)] : numOff[size_t(g)]);
            if (present)
                rows.append({kGroupState[g], i < 4});
        }
        QImage image = blank(2 * w + 9, h + 6 + int(rows.size() - 1) * (h + 3));
        QPainter p(&image);
        for (int r = 0; r < rows.size(); ++r) {
            paint(p, rows[r].first, rows[r].second, 3, 3 + r * (h + 3));
            // The right column repeats the row with Shift added, so this picture is always two
            // columns wide.
            paint(p, rows[r].first | ssShift, rows[r].second, w + 6, 3 + r * (h + 3));
        }
        p.end();
        result.Second = image.convertToFormat(QImage::Format_RGB888);
    }

    keyboard.SetShiftState(savedState);
    keyboard.SetNumOn(savedNum);
    keyboard.SetShowExtKey(savedExt);
    keyboard.SetHighlight(savedHighlight);
    keyboard.EndUpdate();
    return result;
}

QString ImageBaseName(const QString& chosenFile)
{
    const QFileInfo info(chosenFile);
    // Only the last suffix is removed. The trailing "_" is dropped next, so choosing "x/kb_.png"
    // or "x/kb.png" leads to the same base "x/kb" and the same pair of files.
    QString base = info.completeSuffix().isEmpty() ? chosenFile : info.path() + u'/' + info.completeBaseName();
    if (base.endsWith(u'_'))
        base.chop(1);
    return base;
}

QStringList SaveLayoutImages(const TLayoutImages& images, const QString& chosenFile,
                             const std::function<bool(const QString& existingFile)>& confirm)
{
    const QString base = ImageBaseName(chosenFile);
    QList<QPair<QString, const QImage*>> files{{base + QStringLiteral("_.png"), &images.First}};
    if (!images.Second.isNull())
        files.append({base + QStringLiteral(".png"), &images.Second});
    const QString chosen = QFileInfo(chosenFile).absoluteFilePath();
    for (const auto& [file, image] : files) {
        // Asks only about an existing file other than the one chosen. All questions come before
        // the first write, so a refusal leaves the disk unchanged; a missing confirm callback
        // counts as a refusal.
        if (QFileInfo(file).absoluteFilePath() != chosen && QFileInfo::exists(file)) {
            if (!confirm || !confirm(file))
                return {};
        }
    }
    QStringList written;
    for (const auto& [file, image] : files) {
        // QSaveFile replaces the target only in commit(), so a failed write keeps the old picture.
        // A first file already committed stays when the second one fails.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !image->save(&out, "PNG") || !out.commit())
            throw Exception(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1\n%2").arg(file, out.errorString()));
        written << file;
    }
    return written;
}

// ---- fonts ------------------------------------------------------------------------------------------

QString ResolveFontFile(const QString& appFolder, const QString& fileName)
{
    // Only builds the exception; each caller has to throw it.
    const auto refuse = [&](const QString& why) {
        return EVirtKeyError(QStringLiteral("Schriftdatei \"%1\" wird nicht geladen: %2").arg(fileName, why));
    };
    if (fileName.isEmpty())
        throw refuse(QStringLiteral("kein Dateiname"));
    // Refuses ".." anywhere in the name, so even "a..ttf" is turned down.
    if (fileName.contains(u'/') || fileName.contains(u'\\') || fileName.contains(QLatin1String(".."))
        || QDir::isAbsolutePath(fileName) || fileName.contains(QChar(0)))
        throw refuse(QStringLiteral("nur ein einfacher Dateiname im Programmordner ist erlaubt"));
    // Links in the folder path are resolved here, because the file's canonical path is compared
    // with it below. The result is empty when the folder does not exist.
    const QString folder = QFileInfo(appFolder).canonicalFilePath();
    if (folder.isEmpty())
        throw refuse(QStringLiteral("der Programmordner \"%1\" existiert nicht").arg(appFolder));
    const QFileInfo info(QDir(folder).filePath(fileName));
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        throw refuse(QStringLiteral("die Datei existiert nicht"));
    // A link inside the folder that points elsewhere passes the name check, but its canonical path
    // lies in another folder and it is refused here.
    if (QFileInfo(canonical).path() != folder)
        throw refuse(QStringLiteral("die Datei liegt nicht im Programmordner"));
    if (!QFileInfo(canonical).isFile())
        throw refuse(QStringLiteral("keine reguläre Datei"));
    return canonical;
}

bool FontInstalled(const QString& family)
{
    return !family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

TFontMenuState FontMenuState(const QVariant& fontFileName, bool inEdit, const QVariant& fontName)
{
    TFontMenuState s;
    if (fontFileName.isNull() || inEdit)
        return s;
    const bool installed = !fontName.isNull() && FontInstalled(fontName.toString());
    // Without a font name it cannot be told whether the font is installed, so both entries are
    // offered. With a name exactly one is: Unload when installed, Load when not.
    s.Load = fontName.isNull() || !installed;
    s.Unload = fontName.isNull() || installed;
    return s;
}

// ---- the layout dataset's columns ------------------------------------------------------------

void AddLayoutColumns(TKeyLayout& layouts)
{
    TDataSet* ds = layouts.DataSetOf();
    const auto add = [ds](std::unique_ptr<TField> f) {
        f->SetCalculated(true);
        ds->AddField(std::move(f));
    };
    for (const char* name : {"kblay_fontname", "kblay_fontfilename", "kblay_comment", "kblay_comment_first"})
        add(std::make_unique<TStringField>(QString::fromLatin1(name)));
    for (const char* name : {"kblay_fontsize", "kblay_fontsmallsize"})
        add(std::make_unique<TIntegerField>(QString::fromLatin1(name)));
    for (const char* name : {"kblay_fontloadet", "kblay_vorlage"})
        add(std::make_unique<TBooleanField>(QString::fromLatin1(name)));
    // The handler captures nothing and works only on the dataset passed in, so it stays usable
    // after this function has returned.
    ds->OnCalcFields = [](TDataSet& d) {
        const auto set = [&d](const char* name, const QVariant& v) { d.FieldByName(QString::fromLatin1(name))->SetValue(v); };
        // Set before the text is parsed, so a row with a broken text still gets this column.
        const QVariant kunde = d.FieldByName(QStringLiteral("kblay_kunde"))->Value();
        set("kblay_vorlage", !kunde.isNull() && kunde.toString().compare(QLatin1String("VORLAGE"), Qt::CaseInsensitive) == 0);
        TVirtKeyLayoutData data;
        try {
            data = VirtKeyLayout::Read(d.FieldByName(QStringLiteral("kblay_data"))->AsString(), kloFontSettings | kloComment);
        } catch (const std::exception&) {
            return; // a broken text shows no settings; loading it in the editor names the fault
        }
        // Without font settings in the text these columns are left alone. Empty names are stored
        // as NULL, which is what FontMenuState tests for.
        if (data.FontSettings) {
            set("kblay_fontname", data.FontSettings->Name.isEmpty() ? QVariant() : QVariant(data.FontSettings->Name));
            set("kblay_fontsize", data.FontSettings->Size);
            set("kblay_fontsmallsize", data.FontSettings->Small);
            set("kblay_fontfilename", data.FontSettings->File.isEmpty() ? QVariant() : QVariant(data.FontSettings->File));
            set("kblay_fontloadet", FontInstalled(data.FontSettings->Name));
        }
        // The first line is cut at the line feed and then at the carriage return, so "a\r\nb"
        // gives "a" without a trailing return.
        if (data.Comment && !data.Comment->isEmpty()) {
            set("kblay_comment", *data.Comment);
            set("kblay_comment_first", data.Comment->section(u'\n', 0, 0).section(u'\r', 0, 0));
        }
    };
}

// ---- logging ------------------------------------------------------------------------------------------

QString LogLine(int lineNo, const QTime& time, const QString& text)
{
    // Time and text are filled in by one arg call, so a "%1" inside the text is printed as it
    // stands.
    return QStringLiteral("%1 %2 %3").arg(lineNo).arg(time.toString(QStringLiteral("mm:ss")), text);
}

} // namespace UEditKeyboard
