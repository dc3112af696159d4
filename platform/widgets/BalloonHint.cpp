/*
 * Shows a title and a description in a frameless tooltip window and can hide it again after a
 * delay. ShowAt sizes the window, places it and lets KeepOnMonitor push it back on screen before
 * it becomes visible. The texts have to be set before ShowAt, which works out size and place from
 * them.
 */
#include "platform/widgets/BalloonHint.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The window is the timer's context object, so a pending hide is dropped if the window is
// destroyed first.
std::function<void(QWidget*, int, std::function<void()>)> TBalloonHintWindow::StartHideTimer =
    [](QWidget* window, int ms, std::function<void()> hide) { QTimer::singleShot(ms, window, std::move(hide)); };

TBalloonHintWindow::TBalloonHintWindow(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(255, 255, 225)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    m_title = new QLabel(this);
    m_description = new QLabel(this);
    // Hint texts come from data and callers: shown as they are, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_description->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
}

void TBalloonHintWindow::SetTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void TBalloonHintWindow::SetDescription(const QString& description)
{
    m_description->setText(description);
}

QString TBalloonHintWindow::Title() const
{
    return m_title->text();
}

QString TBalloonHintWindow::Description() const
{
    return m_description->text();
}

void TBalloonHintWindow::ShowAt(const QPoint& screenPoint, bool below)
{
    adjustSize();
    m_below = below;
    // Placing it above needs the final height, hence adjustSize first: point (100, 200) and height
    // 40 give a top left of (100, 160).
    move(below ? screenPoint : screenPoint - QPoint(0, height()));
    KeepOnMonitor();
    show();
}

void TBalloonHintWindow::KeepOnMonitor()
{
    const QRect g = frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(g.center());
    if (!screen) {
        // Off every monitor: the nearest one by distance to its rectangle.
        qint64 best = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect r = s->geometry();
            // An axis counts 0 while the centre lies within the monitor's span, otherwise the gap
            // to its edge: left 1920 and centre 1900 give 20.
            const qint64 dx = qMax(0, qMax(r.left() - g.center().x(), g.center().x() - r.right()));
            const qint64 dy = qMax(0, qMax(r.top() - g.center().y(), g.center().y() - r.bottom()));
            if (best < 0 || dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                screen = s;
            }
        }
    }
    if (!screen)
        return;
    const QRect m = screen->geometry();
    QPoint p = g.topLeft();
    if (p.x() < m.left())
        p.setX(m.left());
    if (p.y() < m.top())
        p.setY(m.top());
    // QRect::right() is the last pixel inside, hence the + 1: on a monitor from 0 to 1919, x 1800
    // with width 300 becomes 1620.
    if (p.x() + g.width() > m.right() + 1)
        p.setX(m.right() + 1 - g.width());
    if (p.y() + g.height() > m.bottom() + 1)
        p.setY(m.bottom() + 1 - g.height());
    move(p);
}

void TBalloonHintWindow::HideAfter(int ms)
{
    if (ms <= 0 || !StartHideTimer)
        return;
    // A replaced timer may fire after the window is gone; the QPointer is null by then.
    QPointer<TBalloonHintWindow> self(this);
    StartHideTimer(this, ms, [self] {
        if (self)
            self->hide();
    });
}
