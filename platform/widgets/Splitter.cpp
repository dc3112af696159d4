/*
 * Keeps a bar at one edge of a sibling widget and turns mouse drags into sizes for that widget.
 * SetControlSize writes the sibling's geometry and then has UpdatePosition move the bar after it;
 * the event filter leads to the same step when the sibling is moved or resized from elsewhere.
 * While the closed flag is set, a drag cannot start, but a click on the hot zone still opens the
 * bar.
 */
#include "platform/widgets/Splitter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

TKitSplitter::TKitSplitter(QWidget* parent)
    : QWidget(parent)
{
    resize(5, 5);
    setCursor(Qt::SizeHorCursor);
}

void TKitSplitter::SetAlignSplitter(TSplitterAlign align)
{
    m_align = align;
    setCursor(Horizontal() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    UpdatePosition();
}

void TKitSplitter::SetControl(QWidget* control)
{
    if (m_control)
        m_control->removeEventFilter(this);
    m_control = control;
    if (m_control)
        m_control->installEventFilter(this);
    UpdatePosition();
}

int TKitSplitter::ControlSize() const
{
    if (!m_control)
        return 0;
    return Horizontal() ? m_control->width() : m_control->height();
}

void TKitSplitter::SetControlSize(int size)
{
    if (!m_control)
        return;
    size = qMax(0, size);
    QRect g = m_control->geometry();
    switch (m_align) {
    case salLeft:
        g.setWidth(size);
        break;
    case salRight:
        // The right edge stays put and the left one moves. QRect::right() is left + width - 1,
        // hence the + 1: a control at x 100 with width 200 has right() 299, so size 150 gives left
        // 150.
        g.setLeft(g.right() + 1 - size);
        break;
    case salTop:
        g.setHeight(size);
        break;
    case salBottom:
        g.setTop(g.bottom() + 1 - size);
        break;
    }
    m_control->setGeometry(g);
    UpdatePosition();
}

void TKitSplitter::UpdatePosition()
{
    // Both geometries are relative to the parent, so they match only between siblings; otherwise
    // the splitter stays where it is.
    if (!m_control || m_control->parentWidget() != parentWidget())
        return;
    const QRect c = m_control->geometry();
    const int thick = Horizontal() ? width() : height();
    switch (m_align) {
    case salLeft:
        setGeometry(c.right() + 1, c.top(), thick, c.height());
        break;
    case salRight:
        setGeometry(c.left() - thick, c.top(), thick, c.height());
        break;
    case salTop:
        setGeometry(c.left(), c.bottom() + 1, c.width(), thick);
        break;
    case salBottom:
        setGeometry(c.left(), c.top() - thick, c.width(), thick);
        break;
    }
}

bool TKitSplitter::BeforeClose()
{
    return true;
}

void TKitSplitter::CloseSplitter()
{
    if (m_closed || !BeforeClose())
        return;
    // Read before the control shrinks, or the remembered size would be 0.
    m_positionAfterOpen = ControlSize();
    SetControlSize(0);
    m_closed = true;
    update();
}

void TKitSplitter::OpenSplitter()
{
    if (!m_closed)
        return;
    m_closed = false;
    SetControlSize(qMax(m_positionAfterOpen, m_minSize));
    update();
}

QRect TKitSplitter::HotZoneRect() const
{
    const int length = Horizontal() ? height() : width();
    // A length of 200 gives a zone of 60 starting at 70; at length 40 the whole splitter is hot
    // zone.
    const int zone = qMin(60, length);
    if (Horizontal())
        return QRect(0, (length - zone) / 2, width(), zone);
    return QRect((length - zone) / 2, 0, zone, height());
}

void TKitSplitter::HotZoneClick()
{
    if (m_closed)
        OpenSplitter();
    else
        CloseSplitter();
}

void TKitSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.fillRect(HotZoneRect().adjusted(1, 1, -1, -1), palette().mid());
}

void TKitSplitter::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    if (HotZoneRect().contains(e->position().toPoint())) {
        HotZoneClick();
        return;
    }
    if (m_closed)
        return;
    m_dragging = true;
    // Global coordinates, because the splitter moves during the drag and local ones would shift
    // with it.
    m_dragStart = e->globalPosition().toPoint();
    m_sizeAtDragStart = ControlSize();
}

void TKitSplitter::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const QPoint d = e->globalPosition().toPoint() - m_dragStart;
    int delta = Horizontal() ? d.x() : d.y();
    // A right or bottom control grows towards the left or top: from size 200, 30 pixels to the
    // left give 230.
    if (m_align == salRight || m_align == salBottom)
        delta = -delta;
    SetControlSize(qMax(m_minSize, m_sizeAtDragStart + delta));
}

void TKitSplitter::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}

bool TKitSplitter::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_control && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        UpdatePosition();
    return QWidget::eventFilter(watched, e);
}
