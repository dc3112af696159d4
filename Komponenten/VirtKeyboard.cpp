/*
 * Runs the on-screen keyboard panel: it holds the keys and the layout settings, reads and writes
 * layout texts, tracks held modifiers, and leaves decisions to optional handlers. Setters compare
 * first, store the value and end in Changed, which repaints and notifies, or only notes the change
 * while an update bracket or loading is active. Longer operations set the load state to klsError
 * at the start and to the final state at the end, so an exception leaves the error visible. A
 * layout font is unloaded while the old name and file are still stored. Loaded completes the
 * start: layout, then font, then registered controls.
 */
#include "Komponenten/VirtKeyboard.h"

#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyboardScopes.h"
#include "platform/core/VirtualKeys.h"
#include "platform/ui/EventBoundary.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>

Hook<void(TVirtKeyboard*, const QString&)> TVirtKeyboard::FOnLogging;
Hook<bool(TVirtKeyboard*, int, TVirtShiftState)> TVirtKeyboard::FOnSysMapping;

namespace {

// Application fonts this process loaded from files, by absolute path.
QHash<QString, int>& LoadedFontFiles()
{
    // The value is the font id Qt returned, which is needed to remove the font again. The table is
    // shared by all panels of the process and has no lock.
    static QHash<QString, int> files;
    return files;
}

QString FileNotFound(const QString& fileName)
{
    return QStringLiteral("File not found\n") + fileName;
}

} // namespace

TVirtKeyboard::TVirtKeyboard(QWidget* parent)
    : QFrame(parent)
{
    DoLog(QStringLiteral("Create"));
    // The panel must neither take the focus nor activate its window, or the edit control being
    // typed into would lose the focus with the first click.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // An explicit hide keeps the panel hidden when its parent is shown; otherwise Qt would show it
    // together with the parent.
    hide();
    // Num Lock counts as on until another state is set.
    m_toggle[144] = true;

    // Repeat delay and speed as the system's keyboard settings 1 and 25 give them.
    m_repeatDelay = 250 * (1 + 1);
    // The delay is 500 ms. For the speed, 6 * 11.83 + 33.33 = 104.31, which rounded to tens gives
    // an interval of 100 ms.
    m_repeatSpeed = int(std::round(((31 - 25) * 11.83 + 33.33) / 10.0)) * 10;

    // Only the interval is set here. SetOptions starts the timer when koRealCodeToVirtual is set,
    // a bit that the default options (0xFF) do not contain.
    m_syncTimer.setInterval(200);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { EventBoundary::Run([this] { DoSyncTimer(); }); });
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] { EventBoundary::Run([this] { DoRepeatKey(); }); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { EventBoundary::Run([&] { DoAppStateChanged(state); }); });
    resize(600, 200);
}

TVirtKeyboard::~TVirtKeyboard()
{
    DoLog(QStringLiteral("Destroy"));
    m_repeatTimer.stop();
    m_syncTimer.stop();
    // The unloading needs the font name and file, and it may call the OnFontRequest handler, so it
    // runs while the panel is still complete.
    EventBoundary::Run([this] { UnloadLayoutFont(); });
    for (const QPointer<QWidget>& control : std::as_const(m_registered))
        if (control) {
            control->removeEventFilter(this);
            disconnect(control, nullptr, this, nullptr);
        }
    m_registered.clear();
    // The list is emptied before the keys are deleted, so KeyLeft no longer finds them and returns
    // at once. Deleting them here, not in the base class destructor, means the panel's members
    // still exist while the keys go.
    const QList<TVirtKeyButton*> keys = m_keys;
    m_keys.clear();
    m_loading = true; // keys leaving now need no bookkeeping
    qDeleteAll(keys);
}

// ---- change routine and update bracket -------------------------------------------------

void TVirtKeyboard::ChangeBool(bool& field, bool value, bool marks)
{
    // Assigning the present value neither marks the layout as edited nor notifies anyone.
    if (field == value)
        return;
    TimerGuard guard(this);
    if (marks)
        m_loadState = klsError;
    field = value;
    if (marks)
        m_loadState = klsEdited;
    Changed();
}

void TVirtKeyboard::ChangeInt(int& field, int value, bool, int low, int high)
{
    if (field == value)
        return;
    TimerGuard guard(this);
    m_loadState = klsError; // the integer routine always marks
    if (value < low || value > high)
        throw EVirtKeyError(QStringLiteral("Value must be between %1 and %2").arg(low).arg(high));
    field = value;
    m_loadState = klsEdited;
    Changed();
}

void TVirtKeyboard::ChangeString(QString& field, const QString& value, bool marks)
{
    if (field == value)
        return;
    TimerGuard guard(this);
    if (marks)
        m_loadState = klsError;
    field = value;
    if (marks)
        m_loadState = klsEdited;
    Changed();
}

// While a bracket is open or the panel is loading, any number of changes collapse into one pending
// flag, and the last EndUpdate turns it into one repaint and one OnChanged.
void TVirtKeyboard::Changed()
{
    if (FOnLogging)
        DoLog(QStringLiteral("Changed %1 (%2)").arg(m_updateCount == 0 ? QStringLiteral("True") : QStringLiteral("False")).arg(m_updateCount));
    if (m_updateCount > 0 || m_loading) {
        m_updatePending = true;
        return;
    }
    // Cleared before the handler runs, so that a change the handler makes inside a bracket of its
    // own is not wiped out afterwards.
    m_updatePending = false;
    update();
    for (TVirtKeyButton* key : std::as_const(m_keys))
        key->update();
    DoChanged();
}

// Only the outermost bracket reports. The count stops at zero, so a surplus call does not make it
// negative; if the panel is still loading, Changed keeps the change pending.
void TVirtKeyboard::EndUpdate()
{
    if (m_updateCount > 0)
        --m_updateCount;
    if (m_updateCount == 0 && m_updatePending)
        Changed();
}

// ---- keys -----------------------------------------------------------------------------

void TVirtKeyboard::KeyJoined(TVirtKeyButton* key)
{
    StopRepeat();
    m_keys.append(key);
    // Joining marks the layout as edited, so code that builds a layout has to set its final load
    // state after the last key.
    m_loadState = klsEdited;
    if (parentWidget())
        key->setToolTip(parentWidget()->toolTip());
    DoResize();
}

// A key that is not in the list is ignored, which makes a second call and the calls during
// destruction harmless.
void TVirtKeyboard::KeyLeft(TVirtKeyButton* key)
{
    if (!m_keys.contains(key))
        return;
    StopRepeat();
    m_keys.removeOne(key);
    m_loadState = klsEdited;
    DoResize();
}

// Inside a bracket the size is left alone, and EndUpdate does not make up for it. Code that
// changes keys in a bracket must therefore size the panel itself, as LoadKeyboardLayout and Clear
// do.
void TVirtKeyboard::DoResize()
{
    if (FOnLogging)
        DoLog(QStringLiteral("DoResize ") + (m_updateCount == 0 ? QStringLiteral("True") : QStringLiteral("False")));
    if (m_updateCount == 0)
        FitToKeys();
    Changed();
}

// The size follows the farthest right and bottom edges, at least 40 by 40. Keys of 40 x 40 at (0,
// 0) and 60 x 40 at (50, 10) give 110 x 50, plus the frame margins.
void TVirtKeyboard::FitToKeys()
{
    int w = 40;
    int h = 40;
    for (const TVirtKeyButton* key : std::as_const(m_keys)) {
        w = std::max(w, key->x() + key->width());
        h = std::max(h, key->y() + key->height());
    }
    const QMargins frame = contentsMargins();
    resize(w + frame.left() + frame.right(), h + frame.top() + frame.bottom());
}

TVirtKeyButton* TVirtKeyboard::GetKey(int index) const
{
    if (index < 0 || index >= m_keys.size())
        throw EVirtKeyError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_keys.at(index);
}

// The new key starts at the place of key alignKeyIndex, or at (0, 0) if there is no such key, and
// is pushed on until it overlaps none. The index -2 skips the pushing and leaves it at (0, 0).
TVirtKeyButton* TVirtKeyboard::AddKey(int alignKeyIndex, bool atNewLine)
{
    // The stored id counts as well: a key renamed from "New1" keeps that name blocked as long as
    // its stored id is still "New1".
    const auto taken = [this](const QString& id) {
        for (const TVirtKeyButton* key : std::as_const(m_keys))
            if (key->KeyID().compare(id, Qt::CaseInsensitive) == 0 || key->StoredID().compare(id, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Takes the lowest free number: with "New1" and "New3" present the new key becomes "New2".
    int n = 1;
    while (taken(QStringLiteral("New%1").arg(n)))
        ++n;

    QRect r(0, 0, 40, 40);
    if (alignKeyIndex >= 0 && alignKeyIndex < m_keys.size())
        r.moveTo(m_keys.at(alignKeyIndex)->pos());
    if (alignKeyIndex != -2) {
        // Stepping off one key can land on another that was already checked, so the passes repeat
        // until one moves nothing. The search ends because y never decreases and x goes back to 0
        // only when y grows.
        bool moved = true;
        while (moved) {
            moved = false;
            for (qsizetype i = m_keys.size() - 1; i >= 0; --i) {
                const QRect other = m_keys.at(i)->geometry();
                // Next to a single 40 x 40 key at (0, 0) the rectangle stops at (40, 0), or at (0,
                // 40) with atNewLine.
                while (r.intersects(other)) {
                    // A key whose right edge reaches 1000 closes the row, so the search goes on at
                    // the left, one pixel lower.
                    if (atNewLine || other.x() + other.width() >= 1000)
                        r.moveTo(0, r.y() + 1);
                    else
                        r.translate(1, 0);
                    moved = true;
                }
            }
        }
    }
    auto* key = new TVirtKeyButton(this, QStringLiteral("New%1").arg(n));
    key->move(r.topLeft());
    // FitToKeys reads the key's position, so the panel has to be fitted after the move.
    DoResize();
    return key;
}

// Deleting is enough, as the key takes itself out of the list through KeyLeft. An invalid index
// throws before anything is deleted.
void TVirtKeyboard::DeleteKey(int index)
{
    delete GetKey(index);
}

void TVirtKeyboard::Clear()
{
    VirtKeyUpdateBracket bracket(this);
    m_loadState = klsError;
    // The field is changed directly because SetLayoutName would go on to request a layout.
    ChangeString(m_layoutName, QString(), false);
    SetComment(QString());
    StopRepeat();
    // The loop relies on each deleted key leaving m_keys through KeyLeft; without that it would
    // delete the same pointer again.
    while (!m_keys.isEmpty())
        delete m_keys.last();
    resize(120, 40);
    // Set after the deletions, since each leaving key sets klsEdited.
    m_loadState = klsEmpty;
    UnloadLayoutFont();
}

TVirtKeyButton* TVirtKeyboard::FindKey(const QString& keyId) const
{
    if (keyId.isEmpty())
        return nullptr;
    // Searching from the end means that the key added last wins if two share an id. An empty id
    // finds nothing.
    for (qsizetype i = m_keys.size() - 1; i >= 0; --i)
        if (m_keys.at(i)->KeyID().compare(keyId, Qt::CaseInsensitive) == 0)
            return m_keys.at(i);
    return nullptr;
}

// offset is both input and output: the index to start at and, after a hit, the one behind it, so
// repeated calls walk through all matches. With matches at 2 and 5 it goes 0, 3, 6, and the next
// call returns null and leaves it at 6. Without offset the first match is returned.
TVirtKeyButton* TVirtKeyboard::FindKey(int map, bool isDown, int* offset) const
{
    if (map <= 0)
        return nullptr;
    for (int i = offset ? *offset : 0; i < m_keys.size(); ++i) {
        TVirtKeyButton* key = m_keys.at(i);
        if (key->_AutoMapping() == map && (!isDown || key->Down())) {
            if (offset)
                *offset = i + 1;
            return key;
        }
    }
    return nullptr;
}

// Works like the search above, but accepts only keys that have a string for the given shift state.
TVirtKeyButton* TVirtKeyboard::FindKey(int map, TVirtShiftState state, int* offset) const
{
    if (map <= 0)
        return nullptr;
    for (int i = offset ? *offset : 0; i < m_keys.size(); ++i) {
        TVirtKeyButton* key = m_keys.at(i);
        if (key->_AutoMapping() == map && !key->KeyStrForState(state).isEmpty()) {
            if (offset)
                *offset = i + 1;
            return key;
        }
    }
    return nullptr;
}

QStringList TVirtKeyboard::GetKeyList() const
{
    QStringList names;
    for (const TVirtKeyButton* key : m_keys)
        names << key->KeyID();
    return names;
}

std::unique_ptr<TButtonEnumerator> TVirtKeyboard::GetEnumerator() const
{
    return std::make_unique<TButtonEnumerator>(this);
}

std::unique_ptr<TButtonEnumerator> TVirtKeyboard::ReverseKeys() const
{
    return std::make_unique<TReverseButtonEnumerator>(this);
}

// ---- layout text ----------------------------------------------------------------------

void TVirtKeyboard::LoadKeyboardLayout(const QString& layoutName, const QString& data, TVirtKeyLoadOptions loadOptions)
{
    DoLog(QStringLiteral("LoadKeyboardLayout"));
    // The whole text is read first: a text that cannot be read leaves the keys as they are.
    TVirtKeyLayoutData layout;
    try {
        layout = VirtKeyLayout::Read(data, loadOptions);
    } catch (const EVirtKeyLayoutError& error) {
        m_loadState = klsError;
        throw error.ForLayout(layoutName); // a text from a table of layouts: say which one
    } catch (...) {
        m_loadState = klsError;
        throw;
    }

    VirtKeyUpdateBracket bracket(this);
    // Stands until the layout is complete, so an exception while the keys are built is not
    // mistaken for a loaded layout.
    m_loadState = klsError;
    StopRepeat();
    while (!m_keys.isEmpty())
        delete m_keys.last();
    // Assigned directly: SetLayoutName would request the layout again and could end up back here.
    m_layoutName = layoutName;
    // Parts that the text lacks or the options exclude arrive empty, and the present setting
    // stays.
    if (layout.Comment)
        m_comment = *layout.Comment;
    if (layout.ShowExtKey)
        m_showExtKey = *layout.ShowExtKey;
    if (layout.FontSettings) {
        // The name comes before the file because SetFontFile may load the font at once, and that
        // step checks m_fontName to see whether it is available already.
        SetFontName(layout.FontSettings->Name);
        SetFontSize(layout.FontSettings->Size);
        SetFontSmall(layout.FontSettings->Small);
        SetFontFile(layout.FontSettings->File);
    }
    for (const TVirtKeyDef& def : layout.Keys) {
        auto* key = new TVirtKeyButton(this, def.KeyID);
        key->ApplyDef(def);
        key->SetStoredID(def.KeyID);
    }
    FitToKeys(); // the bracket holds resizing back, the loaded layout sizes the panel now
    // A text without keys whose font settings equal the presets (no name, sizes 9 and 7) counts as
    // empty. The state is set after the keys joined, as each of them set klsEdited.
    const bool content = !m_fontName.isEmpty() || m_fontSize != 9 || m_fontSmall != 7 || !m_keys.isEmpty();
    m_loadState = content ? klsLoadet : klsEmpty;
    // Makes the end of the bracket notify even if no setter found a difference.
    m_updatePending = true;
    DoLog(QStringLiteral("LoadKeyboardLayout-End"));
}

bool TVirtKeyboard::SaveKeyboardLayout(QString& data, TVirtKeyLoadOptions saveOptions)
{
    DoLog(QStringLiteral("SaveKeyboardLayout"));
    std::vector<TVirtKeySaveEntry> entries;
    // The entries must stay in the order of m_keys, because the stored ids are copied back by
    // index after writing.
    for (const TVirtKeyButton* key : std::as_const(m_keys))
        entries.push_back({key->Def(), key->StoredID()});
    TVirtKeySaveSettings settings;
    settings.Comment = m_comment;
    settings.ShowExtKey = m_showExtKey;
    settings.Font = {m_fontName, m_fontSize, m_fontSmall, m_fontFile};
    const bool changed = VirtKeyLayout::Write(data, settings, entries, saveOptions);
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_keys.at(i)->SetStoredID(entries[size_t(i)].StoredID);
    // Without kloResetLoadState a save leaves the state as it was, so an edited layout still
    // counts as edited.
    if (saveOptions & kloResetLoadState)
        m_loadState = data.isEmpty() ? klsEmpty : klsLoadet;
    return changed;
}

void TVirtKeyboard::RequestLayout()
{
    if (m_layoutName.isEmpty())
        return;
    DoLog(QStringLiteral("GetLayout"));
    TVirtKeyLoadOptions options = kloFontSettings | kloComment | kloShowExtKey_TrueIfNotExists;
    QString data;
    // The handler receives the options by reference and may change them before the load. If it
    // returns false, the present keys stay.
    if (DoGetLayout(m_layoutName, data, options))
        LoadKeyboardLayout(m_layoutName, data, options);
}

// ---- properties -----------------------------------------------------------------------

void TVirtKeyboard::SetLayoutName(const QString& value)
{
    // The request follows even if the name is unchanged, so assigning the same name loads the
    // layout anew and replaces edited keys. During loading it is left to Loaded.
    ChangeString(m_layoutName, value, false);
    if (!m_loading)
        RequestLayout();
}

// Renames the layout and keeps its keys, as nothing is requested.
void TVirtKeyboard::SetNewLayoutName(const QString& value)
{
    DoLog(QStringLiteral("SetNewLayoutName"));
    ChangeString(m_layoutName, value, false);
}

void TVirtKeyboard::SetComment(const QString& value)
{
    ChangeString(m_comment, value, true);
}

void TVirtKeyboard::SetFontName(const QString& value)
{
    if (value == m_fontName)
        return;
    // Must come before the new name is stored, since unloading looks for the font by the old one.
    UnloadLayoutFont();
    ChangeString(m_fontName, value, true);
    ApplyFontToControls();
}

void TVirtKeyboard::SetFontSize(int value)
{
    // Zero selects the preset 9, so this setter never stores 0; SetFontSmall does the same with 7.
    ChangeInt(m_fontSize, value == 0 ? 9 : value, true, -50, 50);
}

void TVirtKeyboard::SetFontSmall(int value)
{
    ChangeInt(m_fontSmall, value == 0 ? 7 : value, true, -50, 50);
}

void TVirtKeyboard::SetFontFile(const QString& value)
{
    if (value == m_fontFile)
        return;
    // The old file has to be released while m_fontFile still names it.
    UnloadLayoutFont();
    ChangeString(m_fontFile, value, true);
    if (!m_loading)
        LoadLayoutFont();
}

// Asks whether the family is available, not who loaded it: an installed font counts too, and the
// layout's font file is then not loaded.
bool TVirtKeyboard::FontLoadet() const
{
    return !m_fontName.isEmpty() && QFontDatabase::families().contains(m_fontName, Qt::CaseInsensitive);
}

void TVirtKeyboard::SetShowExtKeyNotify(bool value)
{
    if (value != m_showExtKey)
        DoLog(QStringLiteral("SetShowExtKey"));
    ChangeBool(m_showExtKey, value, false);
}

// Keeps the modifier keys on the panel in step with the state. With Ctrl+Alt the keys 162, 164 and
// 165 are all down; with Alt alone 164 is down and AltGr (165) is up.
void TVirtKeyboard::SetShiftState(TVirtShiftState value)
{
    value &= TVirtShiftState(ssShift | ssAlt | ssCtrl);
    if (value == m_shiftState)
        return;
    TimerGuard guard(this);
    m_shiftState = value;
    const bool shift = value.testFlag(ssShift);
    const bool ctrl = value.testFlag(ssCtrl);
    const bool alt = value.testFlag(ssAlt);
    for (TVirtKeyButton* key : std::as_const(m_keys)) {
        switch (key->_AutoMapping()) {
        case 16: case 160: case 161: key->SetDown(shift); break;
        case 17: case 162: case 163: key->SetDown(ctrl); break;
        case 18: case 164: key->SetDown(alt); break;
        case 165: key->SetDown(ctrl && alt); break;
        default: break;
        }
        // The mouse does not enter the key again when the state changes, so its cursor is
        // refreshed here.
        if (key->underMouse())
            UpdateKeyCursor(key);
    }
    Changed();
}

void TVirtKeyboard::SetCtrlDown(bool value)
{
    SetShiftState(value ? m_shiftState | ssCtrl : m_shiftState & ~TVirtShiftState(ssCtrl));
}

void TVirtKeyboard::SetAltDown(bool value)
{
    SetShiftState(value ? m_shiftState | ssAlt : m_shiftState & ~TVirtShiftState(ssAlt));
}

void TVirtKeyboard::SetShiftDown(bool value)
{
    SetShiftState(value ? m_shiftState | ssShift : m_shiftState & ~TVirtShiftState(ssShift));
}

// The code is used directly as an index into m_toggle, so callers must pass one within its size.
void TVirtKeyboard::ChangeToggle(int code, bool value)
{
    ChangeBool(m_toggle[size_t(code)], value, true);
}

int TVirtKeyboard::Highlight() const
{
    for (qsizetype i = m_keys.size() - 1; i >= 0; --i)
        if (m_keys.at(i)->Highlight())
            return int(i);
    return -1;
}

// At most one key stays highlighted; an index outside the list, such as -1, clears them all. The
// bracket joins the changes into one notification.
void TVirtKeyboard::SetHighlight(int index)
{
    VirtKeyUpdateBracket bracket(this);
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_keys.at(i)->SetHighlight(i == index);
}

void TVirtKeyboard::SetOptions(TVirtKeyOptions value)
{
    m_options = value;
    if (value.testFlag(koRealCodeToVirtual))
        m_syncTimer.start();
    else
        m_syncTimer.stop();
    LoadControlStates(ksCode);
}

void TVirtKeyboard::SetVisibleShortCut(int key, TVirtShiftState shift)
{
    m_shortCutKey = key;
    m_shortCutShift = shift;
}

// The slots are numbered from 1, and other numbers give null. A slot also turns null when its
// control is destroyed.
QWidget* TVirtKeyboard::RegisteredControl(int index) const
{
    return index == 1 || index == 2 ? m_regSlots[size_t(index - 1)].data() : nullptr;
}

void TVirtKeyboard::SetRegisteredControl(int index, QWidget* control)
{
    if (index != 1 && index != 2)
        return;
    DoLog(QStringLiteral("SetRegControl"));
    QPointer<QWidget>& slot = m_regSlots[size_t(index - 1)];
    if (slot == control)
        return;
    // The old control is released while the slot still points to it.
    UnregisterControl(slot);
    slot = control;
    RegisterControl(control);
}

// The index numbers are shared with SetBoolProp, so a new one has to be added to both. Unknown
// numbers read as false and are ignored when set.
bool TVirtKeyboard::GetBoolProp(int index) const
{
    switch (index) {
    case 17: return CtrlDown();
    case 18: return AltDown();
    case 19: return ShiftDown();
    case 20: return NumOn();
    case 21: return CaptialOn();
    case 22: return ScrollOn();
    case 26: return m_showExtKey;
    default: return false;
    }
}

int TVirtKeyboard::GetIntProp(int index) const
{
    switch (index) {
    case 13: return m_fontSize;
    case 14: return m_fontSmall;
    case 25: return Highlight();
    default: return 0;
    }
}

QString TVirtKeyboard::GetStrProp(int index) const
{
    switch (index) {
    case 10: return m_layoutName;
    case 11: return m_comment;
    case 12: return m_fontName;
    case 15: return m_fontFile;
    default: return {};
    }
}

void TVirtKeyboard::SetBoolProp(int index, bool value)
{
    switch (index) {
    case 17: SetCtrlDown(value); break;
    case 18: SetAltDown(value); break;
    case 19: SetShiftDown(value); break;
    case 20: SetNumOn(value); break;
    case 21: SetCaptialOn(value); break;
    case 22: SetScrollOn(value); break;
    case 26: SetShowExtKeyNotify(value); break;
    default: break;
    }
}

void TVirtKeyboard::SetIntProp(int index, int value)
{
    switch (index) {
    case 13: SetFontSize(value); break;
    case 14: SetFontSmall(value); break;
    case 25: SetHighlight(value); break;
    default: break;
    }
}

void TVirtKeyboard::SetStrProp(int index, const QString& value)
{
    switch (index) {
    case 10: SetLayoutName(value); break;
    case 11: SetComment(value); break;
    case 12: SetFontName(value); break;
    case 15: SetFontFile(value); break;
    default: break;
    }
}

// ---- layout fonts ---------------------------------------------------------------------

void TVirtKeyboard::LoadLayoutFont()
{
    // The flag is set only if this panel's own request succeeded, so UnloadLayoutFont does not
    // release a font that was available before.
    if (!m_fontFile.isEmpty() && !FontLoadet() && DoFontRequest(true, m_fontName, m_fontFile)) {
        m_fontLoadedHere = true;
        Changed();
    }
}

void TVirtKeyboard::UnloadLayoutFont()
{
    if (!m_fontLoadedHere || !FontLoadet())
        return;
    // Cleared before the request, so a failed unload is not tried again.
    m_fontLoadedHere = false;
    if (DoFontRequest(false, m_fontName, m_fontFile))
        Changed();
}

// The handler goes first, and its true ends the request. Otherwise the built-in file functions
// run, and their exceptions become the result false.
bool TVirtKeyboard::DoFontRequest(bool doLoad, const QString& fontName, const QString& fontFileName)
{
    if (OnFontRequest && OnFontRequest(this, doLoad, fontName, fontFileName))
        return true;
    try {
        DoLog(doLoad ? QStringLiteral("DoLoadFontFile") : QStringLiteral("DoUnloadFontFile"));
        if (doLoad)
            LoadFontFile(fontFileName, true);
        else
            UnloadFontFile(fontFileName, true);
        return true;
    } catch (const std::exception&) {
        return false; // the captions fall back to the panel's font; nothing to tell the user
    }
}

void TVirtKeyboard::LoadFontFile(const QString& fontFileName, bool)
{
    // The call belongs to no panel, so a log handler must accept a null keyboard.
    if (FOnLogging)
        FOnLogging(nullptr, QStringLiteral("LoadFontFile"));
    // Only regular files, and only for this process: nothing is installed for the system.
    const QFileInfo info(fontFileName);
    if (!info.exists() || !info.isFile())
        throw EVirtKeyError(FileNotFound(fontFileName));
    const QString path = info.absoluteFilePath();
    // Absolute paths make different spellings of one file count once. Uses are not counted:
    // loading again changes nothing, and one unload removes the font for the whole process.
    if (LoadedFontFiles().contains(path))
        return;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        throw EVirtKeyError(QStringLiteral("The font file could not be loaded\n") + fontFileName);
    LoadedFontFiles().insert(path, id);
}

void TVirtKeyboard::UnloadFontFile(const QString& fontFileName, bool)
{
    if (FOnLogging)
        FOnLogging(nullptr, QStringLiteral("UnloadFontFile"));
    const QFileInfo info(fontFileName);
    if (!info.exists() || !info.isFile())
        throw EVirtKeyError(FileNotFound(fontFileName));
    const auto it = LoadedFontFiles().constFind(info.absoluteFilePath());
    // The entry is erased only after Qt has removed the font, so a failure keeps the id. The file
    // itself must still exist, or the function throws earlier.
    if (it == LoadedFontFiles().cend() || !QFontDatabase::removeApplicationFont(*it))
        throw EVirtKeyError(QStringLiteral("The font file is not loaded\n") + fontFileName);
    LoadedFontFiles().erase(it);
}

// One shift halves all three channels, and the mask drops the bit each passes to its neighbour:
// 0xFF8040 becomes 0x7FC020 and then 0x7F4020.
int TVirtKeyboard::ColorDarken(int bgr)
{
    return (bgr >> 1) & 0x7F7F7F;
}

// The channels are doubled one by one so that none can carry into the next: 0x40 becomes 0x80,
// while 0x90 would be 0x120 and stops at 0xFF.
int TVirtKeyboard::ColorLighten(int bgr)
{
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        result |= std::min(255, ((bgr >> shift) & 0xFF) * 2) << shift;
    return result;
}

void TVirtKeyboard::DoLog(const QString& text)
{
    if (FOnLogging)
        FOnLogging(this, text);
}

// Only the family is replaced, so each control keeps its own size and style. Without a layout font
// the panel's own family is used.
void TVirtKeyboard::ApplyFontToControls()
{
    const QString family = m_fontName.isEmpty() ? font().family() : m_fontName;
    for (const QPointer<QWidget>& control : std::as_const(m_registered))
        if (control) {
            QFont f = control->font();
            f.setFamily(family);
            control->setFont(f);
        }
}

// ---- virtual operations ---------------------------------------------------------------

bool TVirtKeyboard::DoShow(TVirtKeySource source)
{
    // Showing is allowed unless the handler clears the flag, which it gets by reference; DoHide
    // works the same way.
    bool allowed = true;
    if (OnShow)
        OnShow(this, source, allowed);
    return allowed;
}

bool TVirtKeyboard::DoHide(TVirtKeySource source)
{
    bool allowed = true;
    if (OnHide)
        OnHide(this, source, allowed);
    return allowed;
}

bool TVirtKeyboard::DoKeyAllowed(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state, bool allowed)
{
    if (OnKeyAllowed)
        OnKeyAllowed(this, source, key, mapping, state, allowed);
    return allowed;
}

// The caller's answer stands unless the handler replaces it, for example with cVirtKeyHandled when
// it has dealt with the key itself.
TVirtKeyAllowed TVirtKeyboard::DoKeyEvent(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state,
                                          bool down, TVirtKeyAllowed allowed)
{
    if (OnKeyEvent)
        OnKeyEvent(this, source, key, mapping, state, down, allowed);
    return allowed;
}

void TVirtKeyboard::DoChanged()
{
    if (OnChanged)
        OnChanged(this);
}

bool TVirtKeyboard::DoGetLayout(const QString& layoutName, QString& layoutData, TVirtKeyLoadOptions& loadOptions)
{
    // Without a handler the answer is false, and RequestLayout leaves the keys as they are.
    return OnGetLayout ? OnGetLayout(this, layoutName, layoutData, loadOptions) : false;
}

bool TVirtKeyboard::DoSysMapping(int mapping, TVirtShiftState state)
{
    return FOnSysMapping ? FOnSysMapping(this, mapping, state) : false;
}

// ---- painting and life cycle ----------------------------------------------------------

void TVirtKeyboard::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // A panel without keys and frame would be invisible, so it gets an outline. The rectangle is
    // one pixel smaller because drawRect adds the pen width: 119 x 39 covers a panel of 120 x 40.
    if (m_keys.isEmpty() && frameShape() == QFrame::NoFrame) {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Inactive, QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TVirtKeyboard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() != QEvent::EnabledChange || m_loading)
        return;
    EventBoundary::Run([this] {
        DoLog(QStringLiteral("SetEnabled"));
        // The key states are read before the panel appears, and it appears only if a registered
        // control has the focus.
        if (isEnabled()) {
            LoadControlStates(ksCode);
            if (QWidget* control = FocusedRegisteredControl())
                ShowKeyboard(ksCode, control, false);
        } else {
            HideKeyboard(ksCode);
        }
    });
}

void TVirtKeyboard::Loaded()
{
    DoLog(QStringLiteral("Loaded"));
    {
        VirtKeyUpdateBracket bracket(this);
        // The layout comes first because it can set the font name and file that LoadLayoutFont
        // uses. That call is needed as SetFontFile does not load the font while the panel is
        // loading.
        RequestLayout();
        LoadLayoutFont();
        for (const QPointer<QWidget>& control : m_regSlots)
            RegisterControl(control);
        if (isEnabled()) {
            LoadControlStates(ksCode);
            if (isHidden())
                if (QWidget* control = FocusedRegisteredControl())
                    ShowKeyboard(ksCode, control, false);
        }
    }
    // Puts the panel above its sibling widgets, which would otherwise cover it if they were
    // created later.
    raise();
}
