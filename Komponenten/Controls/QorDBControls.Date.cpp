/*
 * Implements the date and time edits: an unbound base with the controller's enter, exit and key
 * handling and remembered last values, and a layer that couples the edit to a data field. On focus
 * in, the current value is stored for the later comparison; on focus out, the kit's handling and
 * the controller's exit run in an order the derived class chooses. In the bound edits, data
 * changes flow through showField into the edit, and PostEditValue carries the value back. The
 * m_showing flag keeps these two directions from calling each other.
 */
#include "Komponenten/Controls/QorDBControls.Date.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/Timestamp.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QKeyEvent>

using namespace QorDBControls;

namespace {
// Both time edits and the date edits keep their values under ModulName~Name.
QString lastValueKey(QObject* edit)
{
    // The name the helper supplies has priority; the module and object name are joined only when
    // it returns nothing.
    QString key = Tavrin_LastValueName_Get(edit, false);
    if (key.isEmpty() && !edit->objectName().isEmpty())
        key = LastValueModulName(edit) + u'~' + edit->objectName();
    // An edit without an object name gets no key even if the helper supplied one, so both loading
    // and saving do nothing for it.
    return edit->objectName().isEmpty() ? QString() : key;
}
} // namespace

TQorCustomDateEdit::TQorCustomDateEdit(QWidget* parent, TKind kind)
    : TDateEdit(parent, kind)
    , m_link(this)
{
    setFont(QFont(QStringLiteral("Arial"), 9));
    setFixedHeight(21);
    resize(100, 21);
    // Qt emits textEdited for typing but not for setText, so text set by code does not reach
    // OnChange this way. The boundary keeps exceptions of a handler out of Qt's signal dispatch.
    connect(this, &QLineEdit::textEdited, this, [this] {
        EventBoundary::Run([this] {
            TavrinChange(this);
            if (OnChange)
                OnChange(this);
        });
    });
}

void TQorCustomDateEdit::SetFocus()
{
    GuardedSetFocus(this, ClassLabel());
}

bool TQorCustomDateEdit::isModifiedByUser()
{
    bool ok = true;
    // With the focus, the typed text may not have become the edit value yet, so it is parsed here;
    // without the focus, the committed value counts.
    const QVariant now = hasFocus() ? TextToValue(text(), ok) : EditValue();
    // Text that cannot be parsed counts as not modified. Comparing the null states as well tells a
    // cleared value from a filled one even where the variants compare equal.
    return ok && (now != m_valueAtEnter || now.isNull() != m_valueAtEnter.isNull());
}

void TQorCustomDateEdit::KeyDown(quint16& key, Qt::KeyboardModifiers)
{
    // 116 is F5. Edits that load on key-up leave here and do the same work in keyReleaseEvent, so
    // one key press does not load twice.
    if (key != 116 || F5OnKeyUp() || isReadOnly())
        return;
    LoadLastValue();
    setCursorPosition(int(text().size()));
    selectAll();
}

void TQorCustomDateEdit::DoEnter()
{
    try {
        TavrinEnter(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoEnter"));
    }
}

void TQorCustomDateEdit::DoExit()
{
    try {
        TavrinExit(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoExit"));
    }
}

void TQorCustomDateEdit::PutLoadedValue(const QString& value)
{
    // The text must be in place before PostEditValue, which takes the value from it; being
    // virtual, that call reaches the field in a bound edit.
    SetEditingText(value);
    SetModifiedAfterEnter(true);
    PostEditValue();
}

void TQorCustomDateEdit::LoadLastValue()
{
    const QString key = lastValueKey(this);
    if (key.isEmpty() || !TavrinCommon::ExistsLastVal(key))
        return;
    const QString value = TavrinCommon::LoadLastVal(key);
    // A stale remembered text that is no date is not loaded: the field keeps its value.
    bool ok = false;
    // Only the ok flag is of interest; the parsed result is dropped and the text itself is loaded.
    ParseText(value, Kind(), ok);
    if (!ok || value.trimmed().isEmpty())
        return;
    PutLoadedValue(value);
}

void TQorCustomDateEdit::SaveLastValue()
{
    const QString key = lastValueKey(this);
    if (!key.isEmpty() && IsEditingTextValid())
        TavrinCommon::SaveLastValIfNotEmpty(key, text());
}

void TQorCustomDateEdit::focusInEvent(QFocusEvent* e)
{
    // Taken before DoEnter, so a value that an enter handler puts in counts as a change.
    m_valueAtEnter = EditValue();
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
    TDateEdit::focusInEvent(e);
}

void TQorCustomDateEdit::focusOutEvent(QFocusEvent* e)
{
    // A focus loss without a matching focus in gets the kit's handling only, so the controller
    // sees one exit for one enter.
    if (!m_inside) {
        TDateEdit::focusOutEvent(e);
        return;
    }
    m_inside = false;
    if (KitExitFirst()) {
        TDateEdit::focusOutEvent(e);
        EventBoundary::Run([this] { DoExit(); });
    } else {
        EventBoundary::Run([this] { DoExit(); });
        TDateEdit::focusOutEvent(e);
    }
}

void TQorCustomDateEdit::keyPressEvent(QKeyEvent* e)
{
    // The kit handles the key first, so KeyDown already sees the text as this key left it.
    TDateEdit::keyPressEvent(e);
    RunKeyDown(e, [this](quint16& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); });
}

void TQorCustomDateEdit::keyReleaseEvent(QKeyEvent* e)
{
    TDateEdit::keyReleaseEvent(e);
    // A held key produces repeated release events; skipping them loads the value once, at the real
    // release.
    if (e->key() == Qt::Key_F5 && F5OnKeyUp() && !isReadOnly() && !e->isAutoRepeat())
        EventBoundary::Run([this] {
            LoadLastValue();
            setCursorPosition(int(text().size()));
            selectAll();
        });
}

// ---------------------------------------------------------------- TQorDateEdit

TQorDateEdit::TQorDateEdit(QWidget* parent)
    : TQorCustomDateEdit(parent, dkDate)
{
}

// ---------------------------------------------------------------- bound edits

TQorCustomDBDateEdit::TQorCustomDBDateEdit(QWidget* parent, TKind kind)
    : TQorCustomDateEdit(parent, kind)
{
    m_dataLink.OnDataChange = [this] { showField(); };
    m_dataLink.OnUpdateData = [this] { PostEditValue(); };
}

TQorCustomDBDateEdit::~TQorCustomDBDateEdit()
{
    // The callbacks capture this, so they go first: nothing that detaching the source sets off can
    // then call into an object being destroyed.
    m_dataLink.OnDataChange = nullptr;
    m_dataLink.OnUpdateData = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TQorCustomDBDateEdit::SetDataSource(TDataSource* source)
{
    m_dataLink.SetDataSource(source);
    showField();
}

void TQorCustomDBDateEdit::showField()
{
    // Set while a value is being shown or posted; a data change reported in that time must not
    // overwrite the edit.
    if (m_showing)
        return;
    m_showing = true;
    TField* f = m_dataLink.Field();
    QVariant v = f ? f->Value() : QVariant();
    // A date-only edit receives the date part of a timestamp field, so its edit value has the type
    // it works with.
    if (!v.isNull() && Kind() == dkDate && v.metaType() == QMetaType::fromType<TTimestamp>())
        v = v.value<TTimestamp>().ToDate();
    SetEditValue(v);
    m_showing = false;
}

bool TQorCustomDBDateEdit::PostEditValue()
{
    // The base turns the text into the edit value; if that fails, the field stays untouched.
    if (!TQorCustomDateEdit::PostEditValue())
        return false;
    TField* f = m_dataLink.Field();
    if (!f || m_showing)
        return true;
    const QVariant v = EditValue();
    // Compared as formatted text, so parts the format leaves out make no difference. Leaving a
    // date-only edit over a timestamp of 3 May, 14:20 therefore does not overwrite the time of
    // day.
    if (FormatValue(v, Kind(), ShowSeconds()) == FormatValue(f->Value(), Kind(), ShowSeconds()))
        return true;
    // Starting the edit state reports a data change; the posted value must survive it.
    m_showing = true;
    try {
        if (m_dataLink.EditField())
            f->SetValue(v);
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
    return true;
}

void TQorCustomDBDateEdit::PutLoadedValue(const QString& value)
{
    // Clearing the field first makes the comparison in PostEditValue see a difference, so the
    // loaded value is posted even if it equals the old one. The flag keeps showField from reacting
    // to the clearing. If the field cannot be edited, text and field both stay as they were.
    m_showing = true;
    const bool editing = m_dataLink.EditField();
    if (editing)
        m_dataLink.Field()->Clear();
    m_showing = false;
    if (!editing)
        return;
    TQorCustomDateEdit::PutLoadedValue(value);
    selectAll();
}

TQorDBDateEdit::TQorDBDateEdit(QWidget* parent)
    : TQorCustomDBDateEdit(parent, dkDate)
{
}

void TQorDBDateEdit::SetPasswordChar(const QString& value)
{
    // Only the first character is kept, and it serves as a switch: the echo mode hides the text
    // whatever the character is.
    m_passwordChar = value.left(1);
    CalendarBlocked = !m_passwordChar.isEmpty();
    setEchoMode(CalendarBlocked ? QLineEdit::Password : QLineEdit::Normal);
}

void TQorDBDateEdit::SetDisabled()
{
    TAVRIN_SetDisabled(this);
}

bool TQorDBDateEdit::GetDisabled()
{
    return TAVRIN_GetDisabled(this);
}

TQorDBTimeEdit::TQorDBTimeEdit(QWidget* parent)
    : TQorCustomDBDateEdit(parent, dkTime)
{
}
