/*
 * Gives a tool button and a push button captions that are resolved when they are painted, by one
 * shared rule. The push button also turns Qt's focus events into DoEnter and DoExit, with m_inside
 * pairing them. The tool button refuses the focus and so has no such path.
 */
#include "Komponenten/Controls/QorControls.BitButtons.h"
#include "Komponenten/Controls/QorControls.Internal.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/HotKeyText.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

using namespace QorDBControls;

namespace QorControlsButtons {

// The button's own text is both input and output, so a repeated call starts from the caption
// already resolved.
void LoadButtonCaption(QAbstractButton* button, int textNr)
{
    // Marlett draws symbols: its caption is no field name.
    if (textNr > 0 || button->font().family() != QLatin1String("Marlett"))
        button->setText(HotKeyText::ToMnemonic(QorControlsInternal::CaptionFor(textNr, button->text())));
}

} // namespace QorControlsButtons

// ---------------------------------------------------------------- TQorSpeedButton

TQorSpeedButton::TQorSpeedButton(QWidget* parent)
    : QToolButton(parent)
    , m_caption(this)
    , m_link(this)
{
    // Clicking the button leaves the focus in the control that has it.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TQorSpeedButton::paintEvent(QPaintEvent* e)
{
    // Runs before the base class paints, so that this very paint can show the resolved caption.
    m_caption.EnsureLoaded([this] { QorControlsButtons::LoadButtonCaption(this, m_caption.TextNr()); }, true);
    QToolButton::paintEvent(e);
}

// ---------------------------------------------------------------- TQorButton

TQorButton::TQorButton(QWidget* parent)
    : QPushButton(parent)
    , m_caption(this)
    , m_link(this)
{
}

void TQorButton::paintEvent(QPaintEvent* e)
{
    m_caption.EnsureLoaded([this] { QorControlsButtons::LoadButtonCaption(this, m_caption.TextNr()); }, true);
    QPushButton::paintEvent(e);
}

void TQorButton::DoEnter()
{
    TavrinEnter(this);
    if (hasFocus() && OnEnter)
        OnEnter(this);
}

void TQorButton::DoExit()
{
    if (OnExit)
        OnExit(this);
    TavrinExit(this);
}

void TQorButton::SetFocus()
{
    GuardedSetFocus(this, QStringLiteral("TQorButton"));
}

void TQorButton::focusInEvent(QFocusEvent* e)
{
    QPushButton::focusInEvent(e);
    // Set before DoEnter, which may move the focus on: the nested focusOutEvent must find the flag
    // set, or the exit would be lost.
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
}

void TQorButton::focusOutEvent(QFocusEvent* e)
{
    QPushButton::focusOutEvent(e);
    if (!m_inside)
        return;
    // Cleared before DoExit, so a further focus loss during the exit does not run it twice.
    m_inside = false;
    EventBoundary::Run([this] { DoExit(); });
}
