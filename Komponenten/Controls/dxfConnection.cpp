/*
 * Draws a straight connector with optional arrow heads and a caption between two sibling widgets
 * that it finds by object name. The free functions at the top are pure geometry: they turn points,
 * styles and sizes into strokes and arrow shapes. Changes that affect the bounds go through
 * UpdatePosition, which looks the controls up, recomputes both end points in parent coordinates
 * and fits the widget around them. Painting then shifts those points into local coordinates and
 * draws strokes, arrows and caption. Connectors enter a shared list on construction and leave it
 * on destruction, and a control that dies turns its end into a free one.
 */
#include "Komponenten/Controls/dxfConnection.h"
#include "Komponenten/Controls/QorControls.Units.h"

#include "platform/core/Rounding.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <numbers>
#include <mutex>

namespace dxfConnection {

namespace {

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

int RoundInt(double value)
{
    return int(QorMath::Round(value));
}

// Direction in whole degrees (screen coordinates) of the vector dx, dy, without the
// half-turn that the arrow head adds for leftward lines.
int BaseAngle(int dx, int dy)
{
    // The arctangent gives -90 to 90, so a line and its reverse share one angle. The vertical case
    // must be split off before the division, and it returns 90 for both up and down.
    if (dx != 0)
        return RoundInt(std::atan(double(dy) / double(dx)) * 180.0 / std::numbers::pi);
    if (dy != 0)
        return 90;
    return 0;
}

// Screen y grows downwards, so growing degrees turn clockwise: 90 lies below the origin.
QPoint Polar(const QPoint& origin, double degrees, double radius)
{
    return {origin.x() + RoundInt(radius * std::cos(Radians(degrees))),
            origin.y() + RoundInt(radius * std::sin(Radians(degrees)))};
}

} // namespace

// Right and bottom are taken as x + width and y + height, one past QRect::right() and bottom().
// For a rectangle at 10,20 of size 40 x 30, cpRight gives 50,35. cpAuto has no edge point of its
// own and yields the centre, which GetPosition uses as a reference.
QPoint PointOf(const QRect& r, TdxfConnectPoint cp)
{
    const int l = r.x();
    const int t = r.y();
    const int w = r.width();
    const int h = r.height();
    switch (cp) {
    case cpLeftTop: return {l, t};
    case cpLeft: return {l, t + h / 2};
    case cpLeftBottom: return {l, t + h};
    case cpBottom: return {l + w / 2, t + h};
    case cpRightBottom: return {l + w, t + h};
    case cpRight: return {l + w, t + h / 2};
    case cpRightTop: return {l + w, t};
    case cpTop: return {l + w / 2, t};
    case cpAuto: break;
    }
    return {l + w / 2, t + h / 2};
}

QPoint NearestPoint(const QRect& r, const QPoint& reference)
{
    QPoint best;
    qint64 bestDistance = -1;
    for (int cp = cpLeftTop; cp <= cpTop; ++cp) {
        const QPoint p = PointOf(r, TdxfConnectPoint(cp));
        const double dx = p.x() - reference.x();
        const double dy = p.y() - reference.y();
        const qint64 distance = QorMath::Round(std::sqrt(dx * dx + dy * dy));
        // Distances are compared after rounding, so near points can tie; a later point replaces an
        // earlier one only when it is strictly nearer. The -1 start value lets the first point in.
        if (bestDistance < 0 || distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

// Positions along the line are counted in steps of its longer axis, L, not of its true length, so
// a slanted pattern is stretched. Coinciding end points give no strokes.
std::vector<Stroke> PatternStrokes(TdxfLineStyle style, const QPoint& a, const QPoint& b, int lineWidth)
{
    std::vector<Stroke> strokes;
    const int L = qMax(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    if (L <= 0)
        return strokes;
    if (style == lsSolid) {
        strokes.push_back({false, a, b});
        return strokes;
    }
    const int w = qMax(1, lineWidth);
    // Maps step t to a point by interpolation: t = 0 is a, t = L is b. L is above zero here, so
    // the division holds.
    auto q = [&](int t) {
        return QPoint(a.x() + RoundInt(double(b.x() - a.x()) * t / L), a.y() + RoundInt(double(b.y() - a.y()) * t / L));
    };
    auto line = [&](int from, int to) { strokes.push_back({false, q(from), q(to)}); };
    // The upper value is the last start allowed for a pattern unit, which keeps the unit from
    // running past b. With lsDash, w = 2 and L = 20, upper is 12 and period 8: dashes run from 0
    // to 4 and from 8 to 12, and the rest stays blank. A negative upper yields no strokes.
    int upper = 0;
    int period = 1;
    switch (style) {
    case lsRoundDot: upper = L - 2 * w; period = 2 * w; break;
    case lsSquareDot: upper = L - 3 * w; period = 3 * w; break;
    case lsDash: upper = L - 4 * w; period = 4 * w; break;
    case lsDashDot: upper = L - 6 * w; period = 7 * w; break;
    case lsLongDash: upper = L - 6 * w; period = 6 * w; break;
    case lsLongDashDot: upper = L - 8 * w; period = 9 * w; break;
    case lsLongDashDotDot: upper = L - 10 * w; period = 11 * w; break;
    case lsSolid: break;
    }
    // The side of a square dot grows only from a width of 12 on, where w / 4 reaches 3; below that
    // it is 2.
    const int side = (w / 4 > 1) ? w / 4 : 2;
    for (int t = 0; t <= upper; t += period) {
        switch (style) {
        case lsRoundDot: line(t, t + 1); break;
        case lsSquareDot: {
            const QPoint p = q(t);
            strokes.push_back({true, p, p + QPoint(side, side)});
            break;
        }
        case lsDash: line(t, t + 2 * w); break;
        case lsDashDot: line(t, t + 2 * w); line(t + 4 * w, t + 4 * w + 1); break;
        case lsLongDash: line(t, t + 4 * w); break;
        case lsLongDashDot: line(t, t + 4 * w); line(t + 6 * w, t + 6 * w + 1); break;
        case lsLongDashDotDot:
            line(t, t + 4 * w);
            line(t + 6 * w, t + 6 * w + 1);
            line(t + 8 * w, t + 8 * w + 1);
            break;
        case lsSolid: break;
        }
    }
    return strokes;
}

// The angle phi points from the tip back along the line, so the head opens towards the other end.
// BaseAngle knows no direction; a half turn is added when the tip lies right of the other end, or
// straight below it. With the tip at 100,50, the other end at 0,50 and size 10, phi is 180 and the
// wings land at 90,53 and 90,47.
ArrowShape ArrowOf(TdxfArrowStyle style, const QPoint& tip, const QPoint& other, int size)
{
    ArrowShape shape;
    const int dx = other.x() - tip.x();
    const int dy = other.y() - tip.y();
    int phi = BaseAngle(dx, dy);
    if (dx != 0 && tip.x() > other.x())
        phi += 180;
    else if (dx == 0 && dy != 0 && tip.y() > other.y())
        phi += 180;
    const QPoint w1 = Polar(tip, phi - 15, size);
    const QPoint w2 = Polar(tip, phi + 15, size);
    const QPoint inner = Polar(tip, phi, 2.0 * size / 3.0);
    switch (style) {
    case asNoArrow: break;
    case asArrow: shape.polygon << tip << w1 << w2; break;
    case asOpenArrow: shape.openLines << w1 << tip << w2; break;
    case asStealthArrow: shape.polygon << tip << w1 << inner << w2; break;
    case asDiamondArrow:
        // Side corners at 45 degrees and size / sqrt(2) lie half a size back and half a size out,
        // giving a square on its corner whose diagonal is the arrow size.
        shape.polygon << tip << Polar(tip, phi + 45, size / std::numbers::sqrt2) << Polar(tip, phi, size)
                      << Polar(tip, phi - 45, size / std::numbers::sqrt2);
        break;
    case asOvalArrow:
        // The centre lies half a size behind the tip, so the dot touches the end point instead of
        // covering it.
        shape.dotCentre = Polar(tip, phi, size / 2);
        shape.dotDiameter = size;
        break;
    }
    return shape;
}

// Returns the counter-clockwise text angle. As the base angle is the same for both directions,
// swapping a and b changes nothing and the text does not turn upside down. A line falling to the
// right at 45 degrees gives 315.
int CaptionAngle(const QPoint& a, const QPoint& b)
{
    int theta = 360 - BaseAngle(b.x() - a.x(), b.y() - a.y());
    while (theta < 0)
        theta += 360;
    return theta % 360;
}

TdxfConnections& Connections()
{
    static TdxfConnections connections;
    return connections;
}

} // namespace dxfConnection

// --- TdxfArrows -----------------------------------------------------------------------

TdxfArrows::TdxfArrows(TdxfConnector* connection)
    : QObject(connection), FConnection(connection)
{
}

// Arrow style and size enter the connector's margin, so a change must refit its bounds and not
// merely repaint.
void TdxfArrows::Changed()
{
    if (FConnection)
        FConnection->UpdatePosition();
}

void TdxfArrows::SetBeginStyle(TdxfArrowStyle value) { FBeginStyle = value; Changed(); }
void TdxfArrows::SetEndStyle(TdxfArrowStyle value) { FEndStyle = value; Changed(); }
void TdxfArrows::SetBeginSize(int value) { FBeginSize = value; Changed(); }
void TdxfArrows::SetEndSize(int value) { FEndSize = value; Changed(); }

// Writes the fields directly instead of through the setters, so the connector is placed once,
// after all values are in.
void TdxfArrows::Assign(const TdxfArrows& other)
{
    FBeginStyle = other.FBeginStyle;
    FEndStyle = other.FEndStyle;
    FBeginSize = other.FBeginSize;
    FEndSize = other.FEndSize;
    Changed();
}

// --- TdxfConnector --------------------------------------------------------------------

TdxfConnector::TdxfConnector(QObject* owner)
    : FArrows(new TdxfArrows(this))
{
    Components::SetOwner(this, owner);
    Components::SetGraphicControl(this);
    // A graphic control takes no mouse input and erases nothing: the parent shows through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    resize(100, 100);
    // Add does not test for duplicates, so the check is made here.
    if (!dxfConnection::Connections().Exists(this))
        dxfConnection::Connections().Add(this);
}

TdxfConnector::~TdxfConnector()
{
    // Set first, so that UpdatePosition and the notification callback do nothing to a connector
    // being torn down.
    FDestroying = true;
    dxfConnection::Connections().Delete(this);
}

void TdxfConnector::SetControl1(const QString& name)
{
    FControl1 = name;
    UpdatePosition();
}

void TdxfConnector::SetControl2(const QString& name)
{
    FControl2 = name;
    UpdatePosition();
}

// Colour has no effect on the bounds, so a repaint is enough; the width below enters both bounds
// and margin and needs a new placement.
void TdxfConnector::SetLineColor(TColor color)
{
    if (color == FLineColor)
        return;
    FLineColor = color;
    update();
}

void TdxfConnector::SetLineWidth(int width)
{
    if (width == FLineWidth)
        return;
    FLineWidth = width;
    UpdatePosition();
}

void TdxfConnector::SetLineStyle(TdxfLineStyle style)
{
    FLineStyle = style;
    update();
}

void TdxfConnector::SetConnectToControl1(TdxfConnectPoint cp)
{
    if (cp == FConnectToControl1)
        return;
    FConnectToControl1 = cp;
    UpdatePosition();
}

void TdxfConnector::SetConnectToControl2(TdxfConnectPoint cp)
{
    if (cp == FConnectToControl2)
        return;
    FConnectToControl2 = cp;
    UpdatePosition();
}

// Copies the values into the connector's own arrows object and does not keep the pointer passed
// in. Null and the own object are ignored.
void TdxfConnector::SetArrows(const TdxfArrows* arrows)
{
    if (arrows && arrows != FArrows)
        FArrows->Assign(*arrows);
}

void TdxfConnector::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    UpdatePosition();
}

// An end whose control could not be found when its name was set was put at 0,0; placing again
// after loading picks up siblings that exist by now.
void TdxfConnector::Loaded()
{
    UpdatePosition();
}

void TdxfConnector::Notification(const QString& removedName)
{
    // An empty name would match an end that is already free.
    if (removedName.isEmpty())
        return;
    if (removedName == FControl1)
        SetControl1(QString());
    if (removedName == FControl2)
        SetControl2(QString());
}

void TdxfConnector::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The font matters only through the caption height in Margin.
    if (event->type() == QEvent::FontChange && !FCaption.isEmpty())
        UpdatePosition();
    else if (event->type() == QEvent::ParentChange && parentWidget())
        lower(); // below the windowed siblings, as a control without a window of its own
}

// Room needed around the end points for what sticks out sideways. Diamond and oval heads reach
// half their size to each side, the pointed ones about a quarter, hence the divisors 2 and 3. The
// larger size of both ends is used: an arrow of 12 with an oval of 8 gives 6.
int TdxfConnector::Margin() const
{
    int m = 0;
    if (FArrows->BeginStyle() != asNoArrow && FArrows->BeginSize() > m)
        m = FArrows->BeginSize();
    if (FArrows->EndStyle() != asNoArrow && FArrows->EndSize() > m)
        m = FArrows->EndSize();
    auto round = [](TdxfArrowStyle s) { return s == asDiamondArrow || s == asOvalArrow; };
    if (round(FArrows->BeginStyle()) || round(FArrows->EndStyle()))
        m /= 2;
    else
        m /= 3;
    if (!FCaption.isEmpty()) {
        // Must stay the same sum as the caption offset in DrawCaption, or the text would be cut
        // off at the widget's edge.
        const int th = QFontMetrics(font()).height() + 2 + FLineWidth;
        if (th > m)
            m = th;
    }
    return m;
}

// Searches only direct children of the parent, by exact object name. Connectors and other graphic
// controls are passed over, as is a control being destroyed. Either result may stay null, and both
// may be the same widget.
void TdxfConnector::FindControls(QWidget*& c1, QWidget*& c2) const
{
    c1 = nullptr;
    c2 = nullptr;
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == this || child == FDying || Components::IsGraphicControl(w))
            continue;
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        if (name == FControl1)
            c1 = w; // the last match wins
        if (name == FControl2)
            c2 = w;
    }
}

void TdxfConnector::WatchControl(QWidget* control)
{
    if (!control)
        return;
    const QString name = control->objectName();
    // The name is captured now, as the callback must not query a control in destruction; the
    // guarded pointer covers a connector that is gone before its control.
    QPointer<TdxfConnector> self(this);
    Components::FreeNotification(control, this, [self, name](QObject* dying) {
        if (!self || self->FDestroying)
            return;
        // The control is half destroyed: it must not be found again while the ends are updated.
        self->FDying = dying;
        self->Notification(name);
        self->FDying = nullptr;
    });
}

// A fixed connect point is used as it stands. With cpAuto the edge point nearest to the other
// control's connect point is taken, or nearest to the old far end when there is no other control.
// For a at 0,0 and b at 100,0, both 40 x 20 and automatic, the reference is b's centre 120,10 and
// a connects at 40,10.
QPoint TdxfConnector::GetPosition(QWidget* a, TdxfConnectPoint cpA, QWidget* b, TdxfConnectPoint cpB,
                                  const QPoint& oldPoint) const
{
    if (!a)
        return {0, 0};
    if (cpA != cpAuto)
        return dxfConnection::PointOf(a->geometry(), cpA);
    const QPoint reference = b ? dxfConnection::PointOf(b->geometry(), cpB) : oldPoint;
    return dxfConnection::NearestPoint(a->geometry(), reference);
}

QPoint TdxfConnector::GetSelfPosition(TdxfConnectPoint cp, TdxfConnectPoint defaultPoint) const
{
    return dxfConnection::PointOf(geometry(), cp == cpAuto ? defaultPoint : cp);
}

// Recomputes the end points and fits the widget around them. With both names empty the geometry is
// left alone and only a repaint follows.
void TdxfConnector::UpdatePosition()
{
    if (!(FControl1.isEmpty() && FControl2.isEmpty()) && !FDestroying) {
        // Two points at 0,0 count as never placed. They need start values because a free end keeps
        // its stored point and serves as reference for the other.
        if (FP1.isNull() && FP2.isNull()) {
            // The first placement takes the width for both coordinates of the far end.
            FP1 = QPoint(x(), y());
            FP2 = QPoint(x() + width(), y() + width());
        }
        const int m = Margin();
        QWidget* c1 = nullptr;
        QWidget* c2 = nullptr;
        FindControls(c1, c2);
        WatchControl(c1);
        WatchControl(c2);
        if (!FControl1.isEmpty())
            FP1 = GetPosition(c1, FConnectToControl1, c2, FConnectToControl2, FP2);
        if (!FControl2.isEmpty())
            FP2 = GetPosition(c2, FConnectToControl2, c1, FConnectToControl1, FP1);
        // The box is widened by line width and margin on each side. Ends at 40,10 and 100,10 with
        // width 1 and margin 3 give left 36, top 6 and a size of 68 x 8.
        const int left = qMin(FP1.x(), FP2.x()) - FLineWidth - m;
        const int top = qMin(FP1.y(), FP2.y()) - FLineWidth - m;
        int w = std::abs(FP1.x() - FP2.x()) + 2 * FLineWidth + 2 * m;
        int h = std::abs(FP1.y() - FP2.y()) + 2 * FLineWidth + 2 * m;
        // Only the size is cut at the parent's edge; left and top stay, since PaintGeometry
        // subtracts them from the end points. A connector wholly beyond the edge ends up with size
        // zero.
        if (const QWidget* parent = parentWidget()) {
            if (left + w > parent->width())
                w = parent->width() - left;
            if (top + h > parent->height())
                h = parent->height() - top;
        }
        setGeometry(left, top, qMax(w, 0), qMax(h, 0));
    }
    update();
}

TdxfConnector::Geometry TdxfConnector::PaintGeometry() const
{
    Geometry g;
    const QPoint origin(x(), y());
    // Bound ends use the stored points, free ends a point on the connector's own rectangle: by
    // default the start at the right and the end at the left.
    g.start = (FControl1.isEmpty() ? GetSelfPosition(FConnectToControl1, cpRight) : FP1) - origin;
    g.end = (FControl2.isEmpty() ? GetSelfPosition(FConnectToControl2, cpLeft) : FP2) - origin;
    g.margin = Margin();
    const bool freeStart = FControl1.isEmpty();
    const bool freeEnd = FControl2.isEmpty();
    // Bound ends already have the margin in the bounds from UpdatePosition, so only free ends,
    // which sit on the border, have to move inwards.
    if (!freeStart && !freeEnd)
        return g;
    const int shift = g.margin + FLineWidth;
    // Moves the free ends inwards along one axis; ends on a common coordinate move
    // together towards the connector's middle, which keeps them inside its bounds.
    auto moveAxis = [&](int& s, int& e, int extent) {
        if (e > s) {
            if (freeStart) s += shift;
            if (freeEnd) e -= shift;
        } else if (e < s) {
            if (freeStart) s -= shift;
            if (freeEnd) e += shift;
        } else {
            // Example with both ends free, size 100 x 100 and shift 5: start 100,50 and end 0,50
            // become 95,45 and 5,45. In y the ends are equal and not in the upper half, so both
            // move up.
            const int direction = (2 * s < extent) ? 1 : -1;
            if (freeStart) s += direction * shift;
            if (freeEnd) e += direction * shift;
        }
    };
    int sx = g.start.x(), ex = g.end.x(), sy = g.start.y(), ey = g.end.y();
    moveAxis(sx, ex, width());
    moveAxis(sy, ey, height());
    g.start = {sx, sy};
    g.end = {ex, ey};
    return g;
}

void TdxfConnector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const Geometry g = PaintGeometry();
    // One segment: it carries the caption and both arrows.
    PaintLine(p, g.start, g.end, true, true, FCaption);
}

void TdxfConnector::PaintLine(QPainter& p, const QPoint& a, const QPoint& b, bool beginArrow, bool endArrow,
                              const QString& text)
{
    const QColor colour = Graphics::ToQColor(FLineColor);
    p.setPen(QPen(colour, qMax(1, FLineWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    const int length = qMax(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    for (const dxfConnection::Stroke& s : dxfConnection::PatternStrokes(FLineStyle, a, b, FLineWidth)) {
        if (s.square)
            p.fillRect(QRect(s.a, s.b - QPoint(1, 1)), colour);
        else
            p.drawLine(s.a, s.b);
    }
    if (beginArrow)
        DrawArrow(p, a, b, FArrows->BeginStyle(), FArrows->BeginSize(), length);
    if (endArrow)
        DrawArrow(p, b, a, FArrows->EndStyle(), FArrows->EndSize(), length);
    if (!text.isEmpty())
        DrawCaption(p, a, b, text);
    p.setPen(QPen(colour, 1));
}

void TdxfConnector::DrawArrow(QPainter& p, const QPoint& tip, const QPoint& other, TdxfArrowStyle style, int size,
                              int length)
{
    // Without length there is no direction for the head to point in.
    if (length <= 0 || style == asNoArrow)
        return;
    const QColor colour = Graphics::ToQColor(FLineColor);
    p.setBrush(QBrush(colour, Qt::SolidPattern));
    p.setPen(QPen(colour, 1));
    const dxfConnection::ArrowShape shape = dxfConnection::ArrowOf(style, tip, other, size);
    if (!shape.polygon.isEmpty())
        p.drawPolygon(shape.polygon);
    if (!shape.openLines.isEmpty()) {
        // An open head is drawn as thick as the line; filled heads keep a thin outline so that
        // they do not outgrow their size.
        p.setPen(QPen(colour, qMax(1, FLineWidth)));
        p.drawPolyline(shape.openLines);
        p.setPen(QPen(colour, 1));
    }
    if (shape.dotDiameter > 0) {
        p.setPen(Qt::NoPen);
        const double r = shape.dotDiameter / 2.0;
        p.drawEllipse(QPointF(shape.dotCentre), r, r);
        p.setPen(QPen(colour, 1));
    }
}

// Centres the text on the middle of the line and lifts it off by its height, measured at right
// angles to the text. For a level line with middle 100,50, text width 60 and h = 18, the text box
// starts at 70,32.
void TdxfConnector::DrawCaption(QPainter& p, const QPoint& a, const QPoint& b, const QString& text)
{
    const int theta = dxfConnection::CaptionAngle(a, b);
    const QFontMetrics fm(font());
    const int h = fm.height() + 2 + FLineWidth;
    const int w = fm.horizontalAdvance(text);
    const int mx = qMin(a.x(), b.x()) + std::abs(b.x() - a.x()) / 2;
    const int my = qMin(a.y(), b.y()) + std::abs(b.y() - a.y()) / 2;
    const double rad = theta * std::numbers::pi / 180.0;
    const int x = mx - int(QorMath::Round(std::cos(rad) * w / 2.0)) - int(QorMath::Round(std::sin(rad) * h));
    const int y = my + int(QorMath::Round(std::sin(rad) * w / 2.0)) - int(QorMath::Round(std::cos(rad) * h));
    p.save();
    p.setFont(font());
    p.setPen(Graphics::ToQColor(FLineColor));
    p.setBrush(Qt::NoBrush);
    p.translate(x, y);
    p.rotate(-theta); // the angle counts counter-clockwise, Qt's rotation clockwise
    // drawText expects the baseline, while the computed point is the top left corner of the text,
    // hence the ascent.
    p.drawText(QPoint(0, fm.ascent()), text);
    p.restore();
}

// --- TdxfConnections ------------------------------------------------------------------

void TdxfConnections::Add(TdxfConnector* c)
{
    FItems.append(c);
}

// Takes the pointer out without destroying the connector, whose destructor makes this call; an
// absent one changes nothing.
void TdxfConnections::Delete(TdxfConnector* c)
{
    FItems.removeOne(c);
}

bool TdxfConnections::Exists(const TdxfConnector* c) const
{
    return FItems.contains(const_cast<TdxfConnector*>(c));
}

// An index outside the list yields null, so callers have to test the result.
TdxfConnector* TdxfConnections::Items(int index) const
{
    return (index >= 0 && index < FItems.size()) ? FItems.at(index) : nullptr;
}

// Called by the package start-up; later calls change nothing.
void dxfConnection::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ClassRegistry::Register<TdxfConnector>();
    });
}
