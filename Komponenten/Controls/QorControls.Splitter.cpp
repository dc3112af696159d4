/*
 * Keeps a splitter's position and closed state between sessions while m_savePosition is on.
 * LoadCompSettings restores the state and SaveCompSettings writes it, both under the two keys
 * built from the component name, and both need an assigned control. While the splitter is closed,
 * the stored position is the size to reopen to, not the current size. BeforeClose handles controls
 * with a minimum size, and ResetPosition clears both values and ends the remembering.
 */
#include "Komponenten/Controls/QorControls.Splitter.h"

#include "Komponenten/Controls/QorControls.Internal.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QContextMenuEvent>

using namespace QorControlsInternal;

TQorSplitter::TQorSplitter(QWidget* parent)
    : TKitSplitter(parent)
{
}

TQorSplitter::~TQorSplitter() = default;

QString TQorSplitter::ClosedKey() const
{
    return TavrinCommonVcl::GetComponentName(this, QStringLiteral("Closed"));
}

QString TQorSplitter::PositionKey() const
{
    return TavrinCommonVcl::GetComponentName(this, QStringLiteral("Position"));
}

void TQorSplitter::SetSavePosition(bool value)
{
    // Switching off keeps an existing menu; contextMenuEvent checks the flag as well, so the menu
    // stays out of reach until the flag is set again.
    m_savePosition = value;
    if (!value || m_resetMenu)
        return;
    m_resetMenu = new TQorPopupMenu(this);
    auto* item = new TQorMenuItem(m_resetMenu);
    item->SetTextNr(17860);
    item->OnClick = [this](QObject*) { ResetPosition(); };
    m_resetMenu->Items()->Add(item);
}

void TQorSplitter::contextMenuEvent(QContextMenuEvent* e)
{
    // Ignoring the event lets Qt pass it on to the parent widget, whose own context menu can then
    // appear.
    if (!m_resetMenu || !m_savePosition) {
        e->ignore();
        return;
    }
    e->accept();
    EventBoundary::Run([&] { m_resetMenu->Popup(e->globalPos().x(), e->globalPos().y()); });
}

void TQorSplitter::noControl(const QString& operation)
{
    TavrinUtils::RaiseInformation(TavrinCommonVcl::GetComponentName(this) + u'.' + operation
                                  + QStringLiteral("(Position): Nicht möglich, da kein Control zugewiesen wurde."));
}

void TQorSplitter::LoadCompSettings(QObject*)
{
    if (!m_savePosition)
        return;
    if (!Control()) {
        noControl(QStringLiteral("LoadCompSettings"));
        return;
    }
    try {
        // An empty stored position counts as a first start. SaveCompSettings writes a position in
        // both of its branches, so this applies until the first save or after ResetPosition.
        if (_CloseOnFirstStart && TavrinCommon::LoadLastVal(PositionKey()).isEmpty()) {
            CloseSplitter();
            return;
        }
        // The reopen size is set after closing and falls back to MinSize() when nothing was
        // stored.
        if (TavrinCommon::LoadLastValBool(ClosedKey(), false)) {
            CloseSplitter();
            SetPositionAfterOpen(TavrinCommon::LoadLastValInt(PositionKey(), MinSize()));
            return;
        }
        QWidget* control = Control();
        int size = TavrinCommon::LoadLastValInt(PositionKey(), ControlSize());
        if (QWidget* parent = control->parentWidget()) {
            // Example: with 500 pixels of room, a stored size of 800, a splitter 5 thick and
            // MinSize() 30, the result is 500 - 5 - 30 = 465. With only 50 pixels of room the sum
            // gives 15, so qMax raises it to 30.
            const int room = Horizontal() ? parent->width() : parent->height();
            const int thick = Horizontal() ? width() : height();
            // Never wider than the parent, and never a negative or sub-minimum size.
            if (room < size)
                size = qMax(MinSize(), room - thick - MinSize());
        }
        SetControlSize(size);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(StepName(this, QStringLiteral("TQorSplitter")) + QStringLiteral(".LoadCompSettings: "));
    }
}

void TQorSplitter::SaveCompSettings(QObject*)
{
    if (!m_savePosition)
        return;
    if (!Control()) {
        noControl(QStringLiteral("SaveCompSettings"));
        return;
    }
    // ControlSize() of a closed splitter would overwrite the useful position with the collapsed
    // size, so PositionAfterOpen() is stored instead.
    if (IsClosed()) {
        TavrinCommon::SaveLastValBool(ClosedKey(), true);
        TavrinCommon::SaveLastValInt(PositionKey(), PositionAfterOpen());
    } else {
        TavrinCommon::SaveLastValBool(ClosedKey(), false);
        TavrinCommon::SaveLastValInt(PositionKey(), ControlSize());
    }
}

void TQorSplitter::ResetPosition()
{
    TavrinCommon::SaveLastVal(ClosedKey(), QString());
    TavrinCommon::SaveLastVal(PositionKey(), QString());
    // Without switching off here, the next SaveCompSettings would write the current position
    // straight back over the cleared values.
    SetSavePosition(false);
    TavrinUtils::RaiseInformation(TavrinCommon::makeText(
        17861, QStringLiteral("Daten gelöscht.\nUrsprüngliche Position ist beim nächsten Öffnen des Moduls verfügbar.")));
}

bool TQorSplitter::BeforeClose()
{
    try {
        QWidget* control = Control();
        // A missing control counts as minimum 0 and so takes the ordinary close of the base class.
        const int minimum = !control ? 0 : Horizontal() ? control->minimumWidth() : control->minimumHeight();
        if (minimum == 0)
            return TKitSplitter::BeforeClose();
        // A control that must keep a size stays at it; the splitter only counts as closed.
        SetControlSize(minimum);
        MarkClosed(true);
        // The size to reopen to comes from the stored settings, not from the size the control had
        // just before closing.
        SetPositionAfterOpen(TavrinCommon::LoadLastValInt(PositionKey(), MinSize()));
        return false;
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(StepName(this, QStringLiteral("TQorSplitter")) + QStringLiteral(".BeforeClose"));
    }
}
