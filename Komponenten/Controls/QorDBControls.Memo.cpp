/*
 * Implements the field-bound memo and calculator edit, the look-up edit and its field-bound
 * variant. A change in the dataset arrives through the data link's OnDataChange and is displayed
 * by showField, while a user's change goes back through EditField, which must agree before the
 * field is written. In the calculator and bound look-up edits, m_showing is held in both
 * directions so that one cannot trigger the other. The memo itself is read-only and changes its
 * field only through the window opened by OpenMemoWindow. Focus events are turned into DoEnter and
 * DoExit calls, with m_inside keeping the two paired.
 */
#include "Komponenten/Controls/QorDBControls.Memo.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/Decimal.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QElapsedTimer>
#include <QKeyEvent>

using namespace QorDBControls;

namespace {
// True only while a record is being edited or inserted; a null dataset gives false.
bool editingState(const TDataSet* ds)
{
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}
} // namespace

// ---------------------------------------------------------------- TQorDBMemo

std::function<qint64()> TQorDBMemo::Clock = [] {
    // The timer starts at the first call, so readings are milliseconds since then and only
    // differences between them mean anything.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
};

TQorDBMemo::TQorDBMemo(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_link(this)
{
    setFont(QFont(QStringLiteral("Arial"), 8));
    // Typing never alters the text here; keyPressEvent uses the key to open the memo window
    // instead.
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus); // no tab stop
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = palette();
    p.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Base, DisabledQColor());
    setPalette(p);
    m_dataLink.OnDataChange = [this] { showField(); };
}

TQorDBMemo::~TQorDBMemo()
{
    // The handler is removed before the source is detached, so that detaching cannot call
    // showField on an object under destruction.
    m_dataLink.OnDataChange = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TQorDBMemo::SetDataSource(TDataSource* source)
{
    m_dataLink.SetDataSource(source);
    showField();
}

void TQorDBMemo::showField()
{
    TField* f = m_dataLink.Field();
    setPlainText(f ? f->AsString() : QString());
}

void TQorDBMemo::applyBackground()
{
    QPalette p = palette();
    // The tooltip colour marks a memo whose window is read-only or does not open by itself; white
    // marks one that can be edited through its window.
    p.setColor(QPalette::Base, m_editWindowReadOnly || !m_autoMemoWindow ? palette().color(QPalette::ToolTipBase)
                                                                         : QColor(Qt::white));
    setPalette(p);
}

void TQorDBMemo::SetAutoMemoWindow(bool value)
{
    m_autoMemoWindow = value;
    if (!value && isReadOnly())
        applyBackground();
}

void TQorDBMemo::SetEditWindowReadOnly(bool value)
{
    m_editWindowReadOnly = value;
    applyBackground();
}

void TQorDBMemo::SetDisabled()
{
    if (isEnabled())
        setEnabled(false);
}

bool TQorDBMemo::GetDisabled()
{
    return palette().color(QPalette::Base) == DisabledQColor() && focusPolicy() == Qt::NoFocus && isReadOnly()
        && isEnabled();
}

// Edits copies of the field's text and writes them back only after the dialog is accepted, so a
// cancel leaves the record untouched. Does nothing without a field or an active dataset. addChar
// is the key that opened the window, or a null character when there was none.
void TQorDBMemo::OpenMemoWindow(QChar addChar)
{
    TField* f = m_dataLink.Field();
    TDataSet* ds = m_dataLink.DataSet();
    if (!f || !ds || !ds->Active())
        return;
    // Created at the first opening and kept for later ones, so the module suffix is appended only
    // once.
    if (!m_window) {
        m_window = CreateMemoForm(this);
        if (!_F2ModulName.isEmpty())
            m_window->AlternativeClassName
                = QString::fromLatin1(m_window->metaObject()->className()) + u'_' + _F2ModulName;
    }
    m_window->setWindowTitle(MemoCaption(f));
    QString text = f->AsString();
    // A formatted copy may sit in a companion field: for a field NOTE this looks for NOTE_rtf.
    // Without it, rtf stays empty and the dialog is told so by the rtfField argument.
    TField* rtfField = ds->FindField(f->FieldName() + QStringLiteral("_rtf"));
    QString rtf = rtfField ? rtfField->AsString() : QString();
    // A source without AutoEdit blocks editing only while the record is not already in edit or
    // insert state. With AutoEdit off, a record being merely viewed opens read-only, but one being
    // inserted can be edited.
    const bool readOnly = ds->ReadOnly() || (!DataSource()->AutoEdit() && !editingState(ds)) || f->ReadOnly()
        || m_editWindowReadOnly;
    const bool accepted = RtlDialog::EditText(f->FieldName(), text, rtf, readOnly, rtfField != nullptr, addChar, 99999, false);
    if (accepted) {
        // Plain and formatted text are written together, so the two fields do not drift apart.
        if (!ds->ReadOnly() && m_dataLink.EditField()) {
            f->SetAsString(text);
            if (rtfField)
                rtfField->SetAsString(rtf);
        }
        if (OnMemoWindowClose)
            OnMemoWindowClose(this);
    }
    // Taken after a cancel as well, because the focus returns to the memo either way and
    // focusInEvent measures from this moment.
    m_lastClose = Clock();
}

void TQorDBMemo::KeyDown(quint16& key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(key);
    Q_UNUSED(shift);
}

void TQorDBMemo::DoEnter()
{
    try {
        TavrinEnter(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoEnter"));
    }
}

void TQorDBMemo::DoExit()
{
    try {
        TavrinExit(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoExit"));
    }
}

void TQorDBMemo::focusInEvent(QFocusEvent* e)
{
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
    QPlainTextEdit::focusInEvent(e);
    // An empty field of a record being edited opens the window by itself, but not right
    // after the window was closed (the focus comes back from it).
    EventBoundary::Run([this] {
        TDataSet* ds = m_dataLink.DataSet();
        TField* f = m_dataLink.Field();
        // With the window closed at 5000, a focus at 5100 leaves it closed and one at 5201 may
        // open it. The field must be null; an empty but non-null text does not open the window.
        if (m_autoMemoWindow && Clock() - m_lastClose > 200 && qobject_cast<TQorClassQuery*>(ds) && editingState(ds)
            && f && f->IsNull())
            OpenMemoWindow();
    });
}

void TQorDBMemo::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    // A focus-out without a preceding focus-in must not run the exit handling.
    if (!m_inside)
        return;
    m_inside = false;
    EventBoundary::Run([this] { DoExit(); });
}

void TQorDBMemo::keyPressEvent(QKeyEvent* e)
{
    const int vk = VirtualKeys::VirtualKeyFromQtKey(e->key(), e->modifiers());
    const bool plain = !(e->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
    // Characters without a key code of their own (@, €, µ ...) open the window like letters.
    const bool character = vk == 0 && !e->text().isEmpty() && e->text()[0].isPrint();
    // The codes are virtual keys: 8 is Backspace, 32 is Space, and 48 to 105 covers the digits,
    // letters and numeric keypad digits. Combinations with Ctrl or Alt are left to the base class,
    // so copying still works.
    if (m_autoMemoWindow && plain && (character || vk == 8 || vk == 32 || (vk >= 48 && vk <= 105))) {
        const QString typed = e->text();
        QChar add;
        // Typing "a" hands "a" to the window; a space trims to nothing, so the window opens
        // without a character.
        if ((typed.size() == 1 || typed.size() == 2) && !typed.trimmed().isEmpty())
            add = typed[0];
        EventBoundary::Run([&] { OpenMemoWindow(add); });
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TQorDBMemo::mouseDoubleClickEvent(QMouseEvent* e)
{
    QPlainTextEdit::mouseDoubleClickEvent(e);
    if (m_autoMemoWindow)
        EventBoundary::Run([this] { OpenMemoWindow(); });
}

// ---------------------------------------------------------------- TQorDBCalcEdit

TQorDBCalcEdit::TQorDBCalcEdit(QWidget* parent)
    : TCalcEdit(parent)
    , m_link(this)
{
    setFont(QFont(QStringLiteral("Arial"), 9));
    setFixedHeight(21);
    m_dataLink.OnDataChange = [this] { showField(); };
    // The link asks for pending input this way, so typed text can reach the field before the
    // control loses focus.
    m_dataLink.OnUpdateData = [this] { PostEditValue(); };
    // textEdited is emitted for user input but not for setText, so displaying a field value is not
    // reported as a change.
    connect(this, &QLineEdit::textEdited, this, [this] { EventBoundary::Run([this] { TavrinChange(this); }); });
}

TQorDBCalcEdit::~TQorDBCalcEdit()
{
    m_dataLink.OnDataChange = nullptr;
    m_dataLink.OnUpdateData = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TQorDBCalcEdit::SetDataSource(TDataSource* source)
{
    m_dataLink.SetDataSource(source);
    showField();
}

void TQorDBCalcEdit::showField()
{
    // A write in PostEditValue can make the link report a change; without this check it would
    // reset the edit in the middle of posting.
    if (m_showing)
        return;
    m_showing = true;
    TField* f = m_dataLink.Field();
    // A null field is shown as an empty edit, not as zero.
    SetEditValue(f && !f->IsNull() ? QVariant::fromValue(f->AsDecimal()) : QVariant());
    m_showing = false;
}

// Returns false only when the base class cannot post the typed text; an unbound edit or an
// unchanged value counts as success.
bool TQorDBCalcEdit::PostEditValue()
{
    if (!TCalcEdit::PostEditValue())
        return false;
    TField* f = m_dataLink.Field();
    if (!f || m_showing)
        return true;
    const QVariant v = EditValue();
    const QString now = v.isNull() ? QString() : v.value<TDecimal>().ToString();
    // Equal values return before EditField, so merely passing through the control does not put the
    // record into edit state. Null compares as an empty string and therefore differs from zero.
    if (now == (f->IsNull() ? QString() : f->AsDecimal().ToString()))
        return true;
    m_showing = true;
    try {
        if (m_dataLink.EditField()) {
            if (v.isNull())
                f->Clear();
            else
                f->SetAsDecimal(v.value<TDecimal>());
        }
    } catch (...) {
        // Reset before rethrowing; if it stayed set, showField would ignore every later data
        // change.
        m_showing = false;
        throw;
    }
    m_showing = false;
    return true;
}

bool TQorDBCalcEdit::isModifiedByUser()
{
    // Compares values in their text form, with null checked separately. Text that cannot be read
    // as a value counts as not modified.
    bool ok = true;
    const QVariant now = TextToValue(text(), ok);
    return ok && (now.isNull() != m_valueAtEnter.isNull() || ValueToText(now, false) != ValueToText(m_valueAtEnter, false));
}

void TQorDBCalcEdit::LoadLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (key.isEmpty() || !TavrinCommon::ExistsLastVal(key))
        return;
    // The stored text takes the route of typed input: set as editing text, flagged as modified,
    // then posted to the field at once.
    SetEditingText(TavrinCommon::LoadLastVal(key));
    SetModifiedAfterEnter(true);
    PostEditValue();
}

void TQorDBCalcEdit::SaveLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (!key.isEmpty())
        TavrinCommon::SaveLastValIfNotEmpty(key, text());
}

void TQorDBCalcEdit::KeyDown(quint16& key, Qt::KeyboardModifiers)
{
    // Key 116 is F5. A read-only edit ignores it, since LoadLastValue would write to the field.
    if (key != 116 || isReadOnly())
        return;
    LoadLastValue();
    setCursorPosition(int(text().size()));
    selectAll();
}

void TQorDBCalcEdit::DoEnter()
{
    try {
        TavrinEnter(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoEnter"));
    }
}

void TQorDBCalcEdit::DoExit()
{
    try {
        TavrinExit(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoExit"));
    }
}

void TQorDBCalcEdit::focusInEvent(QFocusEvent* e)
{
    // Recorded before DoEnter, so a value changed by the enter handling also counts as modified in
    // isModifiedByUser.
    m_valueAtEnter = EditValue();
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
    TCalcEdit::focusInEvent(e);
}

void TQorDBCalcEdit::focusOutEvent(QFocusEvent* e)
{
    if (!m_inside) {
        TCalcEdit::focusOutEvent(e);
        return;
    }
    // Cleared before DoExit runs: a dialog opened there may cause another focus-out, which then
    // takes the early return instead of exiting twice.
    m_inside = false;
    EventBoundary::Run([this] { DoExit(); });
    TCalcEdit::focusOutEvent(e);
}

void TQorDBCalcEdit::keyPressEvent(QKeyEvent* e)
{
    // The base class goes first, so that the text and selection set by F5 are the final state.
    TCalcEdit::keyPressEvent(e);
    RunKeyDown(e, [this](quint16& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); });
}

// ---------------------------------------------------------------- look-up edits

TQorLookupEdit::TQorLookupEdit(QWidget* parent)
    : TLookupCombo(parent)
    , m_link(this)
{
    setFont(QFont(QStringLiteral("Arial"), 9));
    setFixedHeight(21);
    SetHeaderVisible(false);
    // Slots run in the order of connection. In TQorDBLookupEdit this one therefore runs before the
    // slot that writes the field, and OnChange handlers still find the old field value there.
    connect(this, &TLookupCombo::EditValueChanged, this, [this] {
        EventBoundary::Run([this] {
            TavrinChange(this);
            if (OnChange)
                OnChange(this);
        });
    });
}

void TQorLookupEdit::DoEnter()
{
    try {
        TavrinEnter(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoEnter"));
    }
}

void TQorLookupEdit::DoExit()
{
    try {
        TavrinExit(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoExit"));
    }
}

void TQorLookupEdit::focusInEvent(QFocusEvent* e)
{
    TLookupCombo::focusInEvent(e);
    if (m_inside)
        return;
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
}

void TQorLookupEdit::focusOutEvent(QFocusEvent* e)
{
    TLookupCombo::focusOutEvent(e);
    // A focus-out that leaves this widget holding the focus is no exit. m_inside then stays set,
    // and the next focus-in does not repeat DoEnter.
    if (!m_inside || hasFocus())
        return;
    m_inside = false;
    EventBoundary::Run([this] { DoExit(); });
}

TQorDBLookupEdit::TQorDBLookupEdit(QWidget* parent)
    : TQorLookupEdit(parent)
{
    // Sized at construction, before a stored width is read.
    if (width() < 100)
        DropDownWidth = 150;
    Sizeable = true;
    MouseWheelSelects = false;
    m_dataLink.OnDataChange = [this] { showField(); };
    // The chosen key is written at each change, without waiting for the control to be left.
    connect(this, &TLookupCombo::EditValueChanged, this, [this] {
        EventBoundary::Run([this] {
            TField* f = m_dataLink.Field();
            if (!f || m_showing)
                return;
            const QVariant key = EditValue();
            // Held during the write so that a data change caused by EditField or SetValue does not
            // make showField reload the old value.
            m_showing = true;
            try {
                if (m_dataLink.EditField())
                    f->SetValue(key);
            } catch (...) {
                m_showing = false;
                throw;
            }
            m_showing = false;
        });
    });
}

TQorDBLookupEdit::~TQorDBLookupEdit()
{
    m_dataLink.OnDataChange = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TQorDBLookupEdit::SetDataSource(TDataSource* source)
{
    m_dataLink.SetDataSource(source);
    showField();
}

void TQorDBLookupEdit::showField()
{
    if (m_showing)
        return;
    m_showing = true;
    TField* f = m_dataLink.Field();
    SetEditValue(f ? f->Value() : QVariant());
    m_showing = false;
}

// metaObject() is virtual, so the name passed on is that of the object's actual class, not
// necessarily the one implementing this method.
void TQorDBMemo::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QString::fromLatin1(metaObject()->className()));
}

void TQorDBCalcEdit::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QString::fromLatin1(metaObject()->className()));
}

void TQorLookupEdit::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QString::fromLatin1(metaObject()->className()));
}
