/*
 * Makes the time-span editor known to grid columns and filter dialogs and carries its settings
 * from a properties object to the edit. A setter on the properties stores the new layout or digit
 * count, rebuilds the mask and emits Changed; the edit answers by copying its settings over in one
 * pass. The form variant adds a remembered last value and tells user changes by comparing the text
 * with the one noted at focus entry.
 */
#include "Komponenten/Controls/QorTimeEdit.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/widgets/EditRepository.h"

namespace QorTimeEdit {

namespace {
QWidget* createEditor(QWidget* parent)
{
    return new TcxCustomTimeSpanEdit(parent);
}
} // namespace

void RegisterEditProperties()
{
    TEditRepository::Register({QStringLiteral("TQorTimeEditProperties"), PropertiesDescription, createEditor});
    // The filter dialogs' editor starts with the span 0.
    TEditRepository::RegisterFilterEditor(QStringLiteral("TQorTimeEditProperties"), [](QWidget* parent) -> QWidget* {
        auto* e = new TcxCustomTimeSpanEdit(parent);
        e->SetTimeSpan(0);
        return e;
    });
}

void UnregisterEditProperties()
{
    TEditRepository::UnregisterFilterEditor(QStringLiteral("TQorTimeEditProperties"));
    TEditRepository::Unregister(QStringLiteral("TQorTimeEditProperties"));
}

} // namespace QorTimeEdit

TcxCustomTimeSpanEditProperties::TcxCustomTimeSpanEditProperties(QObject* owner)
    : QObject(owner)
    , m_mask(TimeSpanText::GetEditMaskForFormat(m_format, m_digits))
{
}

void TcxCustomTimeSpanEditProperties::SetTimeFormat(TQorTimeEditTimeFormat value)
{
    if (value == m_format)
        return;
    m_format = value;
    m_mask = TimeSpanText::GetEditMaskForFormat(m_format, m_digits);
    Q_EMIT Changed();
}

void TcxCustomTimeSpanEditProperties::SetDigitsForHighestValue(int value)
{
    // Clamping comes before the comparison: 12 on properties already at 9 becomes 9, counts as no
    // change and emits nothing.
    value = TimeSpanText::ClampDigits(value);
    if (value == m_digits)
        return;
    m_digits = value;
    m_mask = TimeSpanText::GetEditMaskForFormat(m_format, m_digits);
    Q_EMIT Changed();
}

TcxCustomTimeSpanEdit::TcxCustomTimeSpanEdit(QWidget* parent)
    : TTimeSpanEdit(parent)
    , m_properties(new TQorTimeEditProperties(this))
{
    connect(m_properties, &TcxCustomTimeSpanEditProperties::Changed, this, [this] { applyProperties(); });
}

void TcxCustomTimeSpanEdit::applyProperties()
{
    SetTimeFormat(m_properties->TimeFormat());
    SetDigitsForHighestValue(m_properties->DigitsForHighestValue());
    Nullstring = m_properties->Nullstring;
    setReadOnly(m_properties->ReadOnly);
    // With the focus in the edit, the text is not refreshed here, since the user may be in the
    // middle of typing.
    if (!hasFocus())
        RefreshText();
    setCursorPosition(int(text().size()));
}

TQorTimeEdit::TQorTimeEdit(QWidget* parent)
    : TcxCustomTimeSpanEdit(parent)
    , m_link(this)
{
}

void TQorTimeEdit::focusInEvent(QFocusEvent* e)
{
    TcxCustomTimeSpanEdit::focusInEvent(e);
    // Noted after the base handler, so a text change made by that handler on entry does not count
    // as the user's.
    m_textAtEnter = text();
}

bool TQorTimeEdit::isModifiedByUser()
{
    return text() != m_textAtEnter;
}

void TQorTimeEdit::KeyDown(quint16&, Qt::KeyboardModifiers) {}

namespace {
// The key routine has no row for the span edit: it keeps its value under ModulName~Name.
QString timeEditKey(QObject* edit)
{
    // An edit without an object name has no key, and loading and saving then do nothing. With the
    // module name M and the edit name edtSpan the key is M~edtSpan.
    return edit->objectName().isEmpty() ? QString()
                                        : QorDBControls::LastValueModulName(edit) + u'~' + edit->objectName();
}
} // namespace

void TQorTimeEdit::LoadLastValue()
{
    const QString key = timeEditKey(this);
    if (key.isEmpty() || !TavrinCommon::ExistsLastVal(key))
        return;
    // The stored text takes the path of typed input: set as editing text, marked as modified, then
    // posted.
    SetEditingText(TavrinCommon::LoadLastVal(key));
    SetModifiedAfterEnter(true);
    PostEditValue();
}

void TQorTimeEdit::SaveLastValue()
{
    const QString key = timeEditKey(this);
    if (!key.isEmpty())
        TavrinCommon::SaveLastValIfNotEmpty(key, text());
}

void TQorTimeEdit::SetFocus()
{
    // The class name comes from the meta object, so a derived class with its own Q_OBJECT is
    // passed under its own name.
    QorDBControls::GuardedSetFocus(this, QString::fromLatin1(metaObject()->className()));
}
