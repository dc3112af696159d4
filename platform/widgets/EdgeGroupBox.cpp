/*
 * Paints a captioned box whose four frame edges can be switched on separately. The background
 * comes from the widget's automatic fill with the palette's Window colour, which SetColor changes,
 * so paintEvent adds only the shadow, the lines and the caption. CaptionRect supplies the
 * caption's place both to callers and to paintEvent, which keeps the gap in the top line and the
 * text together.
 */
#include "platform/widgets/EdgeGroupBox.h"

#include <QPainter>

namespace {
constexpr int ShadowSize = 3;
constexpr int CaptionIndent = 8;
} // namespace

TEdgeGroupBox::TEdgeGroupBox(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void TEdgeGroupBox::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TEdgeGroupBox::SetEdges(int edges)
{
    // Bits outside the four edges are dropped before the comparison, so 31 counts as 15 and causes
    // no repaint when all edges are already on.
    edges &= AllEdges;
    if (edges == m_edges)
        return;
    m_edges = edges;
    update();
}

void TEdgeGroupBox::SetEdge(TEdge edge, bool on)
{
    SetEdges(on ? (m_edges | edge) : (m_edges & ~edge));
}

void TEdgeGroupBox::SetBorder3D(bool on)
{
    m_border3D = on;
    update();
}

void TEdgeGroupBox::SetShadow(bool on)
{
    m_shadow = on;
    update();
}

QColor TEdgeGroupBox::Color() const
{
    return palette().color(QPalette::Window);
}

void TEdgeGroupBox::SetColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

QRect TEdgeGroupBox::CaptionRect() const
{
    // The null rectangle is what tells paintEvent to draw an unbroken top line and no text.
    if (m_caption.isEmpty())
        return {};
    const QFontMetrics fm(font());
    return QRect(CaptionIndent, 0, fm.horizontalAdvance(m_caption), fm.height());
}

void TEdgeGroupBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    if (m_shadow) {
        const QColor shade = palette().color(QPalette::Shadow);
        // In a box 100 wide, right() is 99 and the strip covers x 97 to 99. It starts 3 pixels
        // down, which makes the shadow look offset.
        p.fillRect(QRect(r.right() - ShadowSize + 1, ShadowSize, ShadowSize, r.height() - ShadowSize), shade);
        p.fillRect(QRect(ShadowSize, r.bottom() - ShadowSize + 1, r.width() - ShadowSize, ShadowSize), shade);
        // The frame shrinks by the shadow's size, so its right and bottom lines do not run over
        // the shadow.
        r.adjust(0, 0, -ShadowSize, -ShadowSize);
    }
    // The frame line runs through the middle of the caption.
    const QRect cap = CaptionRect();
    // The side lines start at this height too: a caption 16 high puts the top of the frame at 8.
    const int top = cap.isNull() ? r.top() : r.top() + cap.height() / 2;
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = m_border3D ? palette().color(QPalette::Light) : dark;
    if (m_edges & EdgeLeft) {
        p.setPen(light);
        p.drawLine(r.left(), top, r.left(), r.bottom());
    }
    if (m_edges & EdgeTop) {
        p.setPen(light);
        if (cap.isNull()) {
            p.drawLine(r.left(), top, r.right(), top);
        } else {
            // The gap leaves air around the text: a caption 50 wide covers x 8 to 57, so the line
            // stops at 6 and resumes at 60.
            p.drawLine(r.left(), top, cap.left() - 2, top);
            p.drawLine(cap.right() + 3, top, r.right(), top);
        }
    }
    // Right and bottom are drawn after left and top, so the dark line wins at the corners they
    // share.
    if (m_edges & EdgeRight) {
        p.setPen(dark);
        p.drawLine(r.right(), top, r.right(), r.bottom());
    }
    if (m_edges & EdgeBottom) {
        p.setPen(dark);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    if (!cap.isNull()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(cap, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
    }
}
