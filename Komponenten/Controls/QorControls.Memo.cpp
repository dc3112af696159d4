/*
 * Connects an unbound memo to the form controller: focus and text events of Qt are passed on as
 * enter, exit and change, and enter and exit errors gain a step naming the control. The rich-text
 * edit shares only the guarded focus.
 */
#include "Komponenten/Controls/QorControls.Memo.h"

#include "Komponenten/Controls/QorControls.Internal.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

using namespace QorControlsInternal;

namespace {

// Runs a forwarding step: the controller's silent abort passes as it is, anything else
// gains the control's call-path step.
template <class Step>
void forward(QObject* control, const char* what, Step step)
{
    try {
        step();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        // Has to be called inside the catch block, as it is given no exception and can work only
        // on the one being handled.
        TQorExceptionHelper::InsertStackInfo(StepName(control, QStringLiteral("TQorMemo")) + QLatin1String(what));
    }
}

} // namespace

TQorMemo::TQorMemo(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_link(this)
{
    setFrameShape(QFrame::StyledPanel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt sends textChanged for text set by code too, so DoChange does not prove that the user
    // typed.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { EventBoundary::Run([this] { DoChange(); }); });
}

TQorMemo::~TQorMemo() = default;

void TQorMemo::DoChange()
{
    QorDBControls::TavrinChange(this);
    if (OnChange)
        OnChange(this);
}

void TQorMemo::DoEnter()
{
    forward(this, ".DoEnter", [this] { QorDBControls::TavrinEnter(this); });
}

void TQorMemo::DoExit()
{
    forward(this, ".DoExit", [this] { QorDBControls::TavrinExit(this); });
}

void TQorMemo::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QStringLiteral("TQorMemo"));
}

void TQorMemo::focusInEvent(QFocusEvent* e)
{
    // Set before DoEnter, so that a focus loss during entering still runs DoExit.
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
    // Entering may have moved the focus elsewhere; the base class must then not act as if the memo
    // had it.
    if (hasFocus())
        QPlainTextEdit::focusInEvent(e);
}

void TQorMemo::focusOutEvent(QFocusEvent* e)
{
    if (m_inside) {
        // Cleared before DoExit, so a nested focus loss cannot run the exit twice.
        m_inside = false;
        EventBoundary::Run([this] { DoExit(); });
    }
    QPlainTextEdit::focusOutEvent(e);
}

TQorRichEdit::TQorRichEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

void TQorRichEdit::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QStringLiteral("TQorRichEdit"));
}
