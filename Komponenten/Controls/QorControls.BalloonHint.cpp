/*
 * Shows balloon hints for controls through one reusable window. The public methods translate a
 * control's size into an anchor point and a side, and show() fills, places and times the window.
 * That window is created at the first hint and deleted with this component.
 */
#include "Komponenten/Controls/QorControls.BalloonHint.h"

#include "platform/widgets/BalloonHint.h"

#include <QWidget>

TQorBalloonHint::TQorBalloonHint(QObject* owner)
    : TComponent(owner)
{
}

TQorBalloonHint::~TQorBalloonHint()
{
    delete m_window.data();
}

void TQorBalloonHint::show(QWidget* control, const QPoint& clientPoint, bool below, const QString& caption,
                           const QString& text, int duration)
{
    if (!control)
        return;
    // The QPointer is also null after the window was destroyed elsewhere, so a new one is then
    // created.
    if (!m_window)
        m_window = new TBalloonHintWindow();
    m_window->hide();
    m_window->SetTitle(caption);
    m_window->SetDescription(text + QStringLiteral("\r\n "));
    m_anchor = control->mapToGlobal(clientPoint);
    m_window->ShowAt(m_anchor, below);
    // The duration is given in seconds: 5 is passed on as 5000.
    m_window->HideAfter(duration * 1000);
}

void TQorBalloonHint::ShowHintBottomRight(QWidget* control, const QString& caption, const QString& text, int duration)
{
    // The check is needed here because width() and height() are read before show() tests the
    // control.
    if (control)
        show(control, QPoint(control->width(), control->height()), true, caption, text, duration);
}

void TQorBalloonHint::ShowHintTopLeft(QWidget* control, const QString& caption, const QString& text, int duration)
{
    show(control, QPoint(16, 0), true, caption, text, duration);
}

void TQorBalloonHint::ShowHintTopRight(QWidget* control, const QString& caption, const QString& text, int duration)
{
    if (control)
        show(control, QPoint(control->width(), 0), false, caption, text, duration);
}

void TQorBalloonHint::ShowHintTopCenter(QWidget* control, const QString& caption, const QString& text, int duration)
{
    if (control)
        show(control, QPoint(control->width() / 2, 0), false, caption, text, duration);
}
