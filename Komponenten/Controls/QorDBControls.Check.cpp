/*
 * Implements check boxes that run change handlers, fetch their caption late and either remember
 * their last value or edit a data field. State changes arrive through the toggled signal in the
 * virtual Toggled, which runs the handlers unless m_detached is set. The data-bound box overrides
 * it to write the field first, and showField carries changes back from the field. Its m_showing
 * flag keeps these two directions from triggering each other.
 */
#include "Komponenten/Controls/QorDBControls.Check.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/HotKeyText.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/Field.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QKeyEvent>

using namespace QorDBControls;

TQorCustomCheckBox::TQorCustomCheckBox(QWidget* parent)
    : TCheckEdit(parent)
    , m_link(this)
{
    setFont(QFont(QStringLiteral("Arial"), 9));
    connect(this, &QCheckBox::toggled, this, [this] { EventBoundary::Run([this] { Toggled(); }); });
}

void TQorCustomCheckBox::Toggled()
{
    if (m_detached)
        return;
    // The order is fixed: OnClick, the shared change handling, then OnChange. An exception in one
    // step skips the rest.
    if (OnClick)
        OnClick(this);
    TavrinChange(this);
    if (OnChange)
        OnChange(this);
}

void TQorCustomCheckBox::SetTextNr(int value)
{
    m_textNr = value;
    // Zero or a negative number cancels a caption still waiting to be fetched, but leaves the
    // current text alone.
    m_captionPending = value > 0;
    update();
}

void TQorCustomCheckBox::paintEvent(QPaintEvent* e)
{
    // The flag is cleared before the fetch, so a failing fetch is not repeated at every repaint.
    // The repaint caused by setText does not fetch again either.
    if (m_captionPending) {
        // The caption is fetched at the first paint, so forms open without a query per box.
        m_captionPending = false;
        EventBoundary::Run([this] { setText(HotKeyText::ToMnemonic(TavrinCommon::makeText(m_textNr, QStringLiteral("*")))); });
    }
    TCheckEdit::paintEvent(e);
}

void TQorCustomCheckBox::KeyDown(quint16& key, Qt::KeyboardModifiers)
{
    if (key == 116)
        LoadLastValue();
}

void TQorCustomCheckBox::DoEnter()
{
    try {
        TavrinEnter(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoEnter"));
    }
}

void TQorCustomCheckBox::DoExit()
{
    try {
        TavrinExit(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoExit"));
    }
}

void TQorCustomCheckBox::focusInEvent(QFocusEvent* e)
{
    // Taken before DoEnter runs, so a handler that changes the box there does not alter the
    // remembered state.
    m_checkedAtEnter = isChecked();
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
    TCheckEdit::focusInEvent(e);
}

void TQorCustomCheckBox::focusOutEvent(QFocusEvent* e)
{
    TCheckEdit::focusOutEvent(e);
    // A focus loss without a matching focus gain runs no exit handling, so DoExit runs at most
    // once per DoEnter.
    if (!m_inside)
        return;
    m_inside = false;
    EventBoundary::Run([this] { DoExit(); });
}

void TQorCustomCheckBox::keyPressEvent(QKeyEvent* e)
{
    TCheckEdit::keyPressEvent(e);
    RunKeyDown(e, [this](quint16& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); });
}

// ---------------------------------------------------------------- TQorCheckBox

TQorCheckBox::TQorCheckBox(QWidget* parent)
    : TQorCustomCheckBox(parent)
{
}

void TQorCheckBox::SetCheckedNoClick(bool value)
{
    // setChecked emits toggled before it returns, so the flag has to cover the whole call. It is
    // cleared on the exception path too; otherwise the box would stay silent from then on.
    m_detached = true;
    try {
        setChecked(value);
    } catch (...) {
        m_detached = false;
        throw;
    }
    m_detached = false;
}

void TQorCheckBox::SetTextNr(int value)
{
    TQorCustomCheckBox::SetTextNr(value < 0 ? 0 : value);
}

void TQorCheckBox::LoadLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, true);
    // With nothing stored the box keeps its current state, unlike LoadLastValueDef, which then
    // sets the default. In both, setChecked runs the handlers if the state changes.
    if (!key.isEmpty() && TavrinCommon::ExistsLastVal(key))
        setChecked(TavrinCommon::LoadLastValBool(key, false));
}

void TQorCheckBox::LoadLastValueDef(bool defaultValue)
{
    const QString key = Tavrin_LastValueName_Get(this, true);
    setChecked(key.isEmpty() ? defaultValue : TavrinCommon::LoadLastValBool(key, defaultValue));
}

void TQorCheckBox::SaveLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (!key.isEmpty())
        TavrinCommon::SaveLastValBool(key, isChecked());
}

// ---------------------------------------------------------------- TQorDBCheckBox

QFont TQorDBCheckBox::DefaultFont()
{
    QFont f = QorLabelFont();
    f.setPointSize(f.pointSize() + 1);
    f.setBold(true);
    return f;
}

TQorDBCheckBox::TQorDBCheckBox(QWidget* parent)
    : TQorCustomCheckBox(parent)
{
    setFont(DefaultFont());
    m_dataLink.OnDataChange = [this] { showField(); };
}

TQorDBCheckBox::~TQorDBCheckBox()
{
    // The handler goes first, so that detaching the source cannot call showField on a box being
    // destroyed.
    m_dataLink.OnDataChange = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TQorDBCheckBox::SetDataSource(TDataSource* source)
{
    m_dataLink.SetDataSource(source);
    showField();
}

void TQorDBCheckBox::showField()
{
    if (m_showing)
        return;
    // Both flags are up while the value is set, so the resulting toggle neither writes back to the
    // field nor runs the handlers. Without a field the box receives an empty QVariant.
    m_showing = true;
    m_detached = true;
    TField* f = m_dataLink.Field();
    SetEditValue(f ? f->Value() : QVariant());
    m_detached = false;
    m_showing = false;
}

void TQorDBCheckBox::Toggled()
{
    if (m_showing)
        return;
    // Posted at once into the field; starting the edit state must not reset the box.
    if (TField* f = m_dataLink.Field()) {
        // The new state is copied before EditField, and m_showing makes showField return at once
        // if the data link reports a change during editing or writing.
        const QVariant value = EditValue();
        m_showing = true;
        try {
            if (m_dataLink.EditField())
                f->SetValue(value);
        } catch (...) {
            // The flag must drop before showField, which would otherwise return without restoring
            // the field's value. Rethrowing then skips the base Toggled, so OnClick and OnChange
            // do not run for a rejected change.
            m_showing = false;
            showField();
            throw;
        }
        m_showing = false;
    }
    // Runs after the write, so handlers that read the field see the new value once it has been
    // set. A box without a field comes straight here.
    TQorCustomCheckBox::Toggled();
}

void TQorCustomCheckBox::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QString::fromLatin1(metaObject()->className()));
}
