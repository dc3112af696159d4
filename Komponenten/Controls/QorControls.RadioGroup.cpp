/*
 * Implements a radio group that translates its captions as soon as a text number is set and can
 * remember the chosen item. The constructor watches the application's focus changes and turns a
 * move out of the group into DoExit, which hands over to TavrinExit. Loaded brings a remembered
 * choice back, under a key name derived from the control.
 */
#include "Komponenten/Controls/QorControls.RadioGroup.h"

#include "Komponenten/Controls/QorControls.Internal.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>

using namespace QorControlsInternal;

namespace {

// The caption of a translated control: assigned only when it changes.
template <class Setter>
void applyCaption(int textNr, const QString& current, Setter set)
{
    const QString caption = CaptionFor(textNr, current);
    if (caption != current)
        set(caption);
}

bool contains(const QWidget* outer, const QWidget* w)
{
    return w && (w == outer || outer->isAncestorOf(w));
}

} // namespace

TQorRadioGroupItem::TQorRadioGroupItem(QWidget* parent)
    : TRadioGroupItem(parent)
{
}

void TQorRadioGroupItem::SetTextNr(int value)
{
    m_textNr = qMax(0, value);
    applyCaption(m_textNr, text(), [this](const QString& c) { setText(c); });
}

TQorRadioGroup::TQorRadioGroup(QWidget* parent)
    : TRadioGroupBox(parent)
    , m_link(this)
{
    // The group is left when the focus goes from one of its items to a widget outside it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Moving between two items keeps both widgets inside, so no exit runs. A null new widget,
        // as when the application loses the focus, counts as outside and does trigger it.
        if (contains(this, old) && !contains(this, now))
            EventBoundary::Run([this] { DoExit(); });
    });
}

// The connection would otherwise end only in the QObject destructor, after the members of this
// class are gone.
TQorRadioGroup::~TQorRadioGroup()
{
    // Items lose the focus while the group is torn down: no exit for a half-destroyed group.
    disconnect(m_focusWatch);
}

TRadioGroupItem* TQorRadioGroup::CreateItem()
{
    return new TQorRadioGroupItem(this);
}

void TQorRadioGroup::SetTextNr(int value)
{
    m_textNr = qMax(0, value);
    applyCaption(m_textNr, title(), [this](const QString& c) { setTitle(c); });
}

void TQorRadioGroup::Loaded()
{
    if (!IsDesigning(this) && _SaveLastValue)
        LoadLastValue();
}

void TQorRadioGroup::LoadLastValue()
{
    const QString key = QorDBControls::Tavrin_LastValueName_Get(this, true);
    // Without a stored value the selection stays as it is, instead of falling back to item 0.
    if (!key.isEmpty() && TavrinCommon::ExistsLastVal(key))
        SetItemIndex(TavrinCommon::LoadLastValInt(key, 0));
}

void TQorRadioGroup::SaveLastValue()
{
    const QString key = QorDBControls::Tavrin_LastValueName_Get(this, false);
    // An index of -1 means nothing is chosen; skipping it keeps the value saved before.
    if (!key.isEmpty() && ItemIndex() != -1)
        TavrinCommon::SaveLastValInt(key, ItemIndex());
}

void TQorRadioGroup::DoExit()
{
    try {
        QorDBControls::TavrinExit(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(StepName(this, QStringLiteral("TQorRadioGroup")) + QStringLiteral(".DoExit"));
    }
}
