// The package's icons, drawn here so that they are our own: one flat style (a rounded
// badge or a simple shape in a few strong colours with white marks). Indexes that other
// parts name keep their meaning (11 information, 28 OK, 69 abort, 92 link, the record
// states 292 to 298, 315, 327, 328 and 135, ...); the others carry a neutral numbered-tint
// badge so that every index shows something distinct.
#include "Komponenten/USysModule.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The shapes drawGlyph can paint. Its switch has no default, so a value added here without a case
// there leaves a fully transparent icon.
enum class G {
    Generic, Folder, FolderOpen, Check, Cross, Info, Question, Exclamation, Star, Link, LinkGrey, Document, Gear,
    Filter, Disk, Eye, ArrowUp, ArrowDown, ArrowRight, Plus, PlusDeleted, Equal, Pencil, Note, Compare, List,
    CircleEmpty, CircleHalf, Flag, Globe, Chain, Grey
};

const QColor kGreen(0x2E, 0x9E, 0x45);
const QColor kRed(0xD0, 0x3B, 0x2F);
const QColor kBlue(0x2B, 0x6C, 0xC4);
const QColor kOrange(0xE3, 0x8B, 0x1C);
const QColor kYellow(0xE8, 0xC2, 0x1A);
const QColor kGrey(0x8A, 0x8F, 0x96);
const QColor kBrown(0xB0, 0x7A, 0x3C);

// Shape and base colour of one icon; outlines and lighter areas are derived from that colour while
// drawing.
struct Spec
{
    G glyph;
    QColor color;
};

// Built on the first call and kept until the program ends. An index that is absent here is drawn
// as Generic by specOf, and an entry above 328 would not be drawn, because the hot list stops
// there.
const QHash<int, Spec>& named()
{
    static const QHash<int, Spec> table{
        {0, {G::Folder, kYellow}},       {1, {G::Check, kGreen}},          {3, {G::FolderOpen, kYellow}},
        {4, {G::Note, kYellow}},         {11, {G::Info, kBlue}},           {12, {G::Eye, kBlue}},
        {13, {G::Document, kBlue}},      {19, {G::Question, kBlue}},       {22, {G::Star, kOrange}},
        {28, {G::Check, kGreen}},        {32, {G::Gear, kGrey}},           {41, {G::Cross, kRed}},
        {46, {G::ArrowRight, kGreen}},   {54, {G::Document, kBrown}},      {69, {G::Cross, kRed}},
        {80, {G::Compare, kBlue}},       {88, {G::Cross, kGrey}},          {92, {G::Link, kBlue}},
        {108, {G::Grey, kGrey}},         {135, {G::Question, kGrey}},      {139, {G::Globe, kBlue}},
        {143, {G::ArrowDown, kBlue}},    {146, {G::List, kGrey}},          {150, {G::ArrowRight, kBlue}},
        {159, {G::Disk, kBlue}},         {178, {G::Check, kGreen}},        {209, {G::Gear, kBlue}},
        {236, {G::Filter, kBlue}},       {238, {G::Filter, kGreen}},       {239, {G::Folder, kBlue}},
        {240, {G::Disk, kGreen}},        {241, {G::Star, kYellow}},        {243, {G::Flag, kGreen}},
        {258, {G::CircleEmpty, kGrey}},  {259, {G::CircleHalf, kGrey}},    {286, {G::Pencil, kOrange}},
        {292, {G::Plus, kGreen}},        {293, {G::PlusDeleted, kGrey}},   {294, {G::Cross, kRed}},
        {295, {G::Equal, kBlue}},        {296, {G::ArrowUp, kGreen}},      {298, {G::ArrowDown, kOrange}},
        {301, {G::Link, kGreen}},        {302, {G::LinkGrey, kGrey}},      {315, {G::Chain, kBrown}},
        {327, {G::Pencil, kRed}},        {328, {G::Exclamation, kRed}},
    };
    return table;
}

// Fills the square with a rounded, outlined badge. At 16 pixels the outline is 1 pixel wide, so
// the inset of half a pixel keeps it wholly inside the pixmap. Pen and brush stay changed
// afterwards, which is why callers set their own before drawing the mark.
void badge(QPainter& p, const QRectF& r, const QColor& color)
{
    p.setPen(QPen(color.darker(130), r.width() / 16.0));
    p.setBrush(color);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.width() / 5.0, r.width() / 5.0);
}

// The stroke grows with the icon: about 2.3 pixels at size 16 and 3.4 at size 24.
QPen mark(qreal s, const QColor& c = Qt::white)
{
    return QPen(c, s / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Coordinates are written for a 16 x 16 grid and multiplied by u, so one set of numbers serves
// each size: at 24 pixels u is 1.5 and grid point 8 lands on pixel 12. The index matters only to
// Generic. The painter's state is not restored as a whole, so each icon needs a fresh painter.
void drawGlyph(QPainter& p, qreal s, G glyph, const QColor& color, int index)
{
    const QRectF r(0, 0, s, s);
    const qreal u = s / 16.0; // one unit of the 16 x 16 grid
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case G::Folder:
    case G::FolderOpen: {
        p.setPen(QPen(color.darker(140), u));
        p.setBrush(color);
        QPainterPath path;
        path.moveTo(1 * u, 3 * u);
        path.lineTo(6 * u, 3 * u);
        path.lineTo(7.5 * u, 5 * u);
        path.lineTo(15 * u, 5 * u);
        path.lineTo(15 * u, 13.5 * u);
        path.lineTo(1 * u, 13.5 * u);
        path.closeSubpath();
        p.drawPath(path);
        // The open folder is the closed one with a lighter front flap painted over it; the dark
        // outline pen is still set.
        if (glyph == G::FolderOpen) {
            p.setBrush(color.lighter(125));
            p.drawPolygon(QPolygonF({QPointF(3 * u, 7 * u), QPointF(15.5 * u, 7 * u), QPointF(13.5 * u, 13.5 * u),
                                     QPointF(1 * u, 13.5 * u)}));
        }
        break;
    }
    case G::Check:
        badge(p, r, color);
        p.setPen(mark(s));
        p.drawPolyline(QPolygonF({QPointF(4 * u, 8.5 * u), QPointF(7 * u, 11.5 * u), QPointF(12 * u, 5 * u)}));
        break;
    case G::Cross:
        badge(p, r, color);
        p.setPen(mark(s));
        p.drawLine(QPointF(5 * u, 5 * u), QPointF(11 * u, 11 * u));
        p.drawLine(QPointF(11 * u, 5 * u), QPointF(5 * u, 11 * u));
        break;
    case G::Info:
    case G::Question:
    case G::Exclamation: {
        p.setPen(QPen(color.darker(130), u));
        p.setBrush(color);
        p.drawEllipse(r.adjusted(u / 2, u / 2, -u / 2, -u / 2));
        QFont f(QStringLiteral("Sans"));
        f.setBold(true);
        // The pixel size is cut to a whole number: 11 at icon size 16, and 16 (from 16.5) at size
        // 24.
        f.setPixelSize(int(11 * u));
        p.setFont(f);
        p.setPen(Qt::white);
        const QString text = glyph == G::Info ? QStringLiteral("i") : glyph == G::Question ? QStringLiteral("?")
                                                                                             : QStringLiteral("!");
        p.drawText(r, Qt::AlignCenter, text);
        break;
    }
    case G::Star: {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between the outer radius 7.5 and the inner 3.2.
        // The start at minus 90 degrees puts the first tip at the top, at (8, 1). The centre sits
        // at 8.5 rather than 8 because the lower tips reach down only about 6.1 units.
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 ? 3.2 : 7.5) * u;
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(8 * u + radius * std::cos(angle), 8.5 * u + radius * std::sin(angle));
        }
        p.setPen(QPen(color.darker(140), u));
        p.setBrush(color);
        p.drawPolygon(star);
        break;
    }
    case G::Link:
    case G::LinkGrey:
    case G::Chain: {
        // Without a fill both rings stay visible where they overlap, between x = 7 and x = 9,
        // which makes them look interlocked.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawRoundedRect(QRectF(1.5 * u, 6 * u, 7.5 * u, 4.5 * u), 2 * u, 2 * u);
        p.drawRoundedRect(QRectF(7 * u, 5.5 * u, 7.5 * u, 4.5 * u), 2 * u, 2 * u);
        if (glyph == G::Chain) {
            p.setPen(QPen(color.darker(140), u));
            p.drawLine(QPointF(2 * u, 14 * u), QPointF(14 * u, 14 * u));
        }
        break;
    }
    case G::Document:
    case G::Note: {
        p.setPen(QPen(color.darker(140), u));
        // The two sheets differ only in their fill: tinted for Note, white for Document.
        p.setBrush(glyph == G::Note ? color.lighter(150) : QColor(Qt::white));
        QPainterPath path;
        path.moveTo(3 * u, 1 * u);
        path.lineTo(10 * u, 1 * u);
        path.lineTo(13.5 * u, 4.5 * u);
        path.lineTo(13.5 * u, 15 * u);
        path.lineTo(3 * u, 15 * u);
        path.closeSubpath();
        p.drawPath(path);
        p.setPen(QPen(color, u));
        // Three text lines, at heights 7, 9.5 and 12.
        for (int line = 0; line < 3; ++line)
            p.drawLine(QPointF(5 * u, (7 + 2.5 * line) * u), QPointF(11.5 * u, (7 + 2.5 * line) * u));
        break;
    }
    case G::Gear: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Each tooth is drawn at the top and turned by a multiple of 45 degrees about the centre.
        // Save and restore keep the turns from adding up. The disc drawn afterwards has radius 5
        // and covers the inner ends of the teeth, which begin 4.5 units from the centre.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(8 * u, 8 * u);
            p.rotate(i * 45);
            p.drawRect(QRectF(-1.2 * u, -7.5 * u, 2.4 * u, 3 * u));
            p.restore();
        }
        p.drawEllipse(QPointF(8 * u, 8 * u), 5 * u, 5 * u);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8 * u, 8 * u), 2 * u, 2 * u);
        break;
    }
    case G::Filter:
        p.setPen(QPen(color.darker(140), u));
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(1.5 * u, 2 * u), QPointF(14.5 * u, 2 * u), QPointF(9.5 * u, 8 * u),
                                 QPointF(9.5 * u, 14 * u), QPointF(6.5 * u, 12.5 * u), QPointF(6.5 * u, 8 * u)}));
        break;
    case G::Disk:
        badge(p, r, color);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4 * u, 2 * u, 8 * u, 5 * u));
        p.drawRect(QRectF(5 * u, 10 * u, 6 * u, 4 * u));
        break;
    case G::Eye:
        p.setPen(QPen(color, 1.5 * u));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1 * u, 4 * u, 14 * u, 8 * u));
        p.setBrush(color);
        p.drawEllipse(QPointF(8 * u, 8 * u), 2.5 * u, 2.5 * u);
        break;
    case G::ArrowUp:
    case G::ArrowDown:
    case G::ArrowRight: {
        badge(p, r, color);
        p.setPen(mark(s));
        p.save();
        p.translate(8 * u, 8 * u);
        // One arrow pointing up is drawn around the origin and turned clockwise: 90 degrees points
        // right, 180 down.
        p.rotate(glyph == G::ArrowUp ? 0 : glyph == G::ArrowDown ? 180 : 90);
        p.drawLine(QPointF(0, 4.5 * u), QPointF(0, -4.5 * u));
        p.drawPolyline(QPolygonF({QPointF(-3.5 * u, -1 * u), QPointF(0, -4.5 * u), QPointF(3.5 * u, -1 * u)}));
        p.restore();
        break;
    }
    case G::Plus:
    case G::PlusDeleted:
        badge(p, r, color);
        p.setPen(mark(s));
        p.drawLine(QPointF(8 * u, 4 * u), QPointF(8 * u, 12 * u));
        p.drawLine(QPointF(4 * u, 8 * u), QPointF(12 * u, 8 * u));
        // The red stroke comes last so that it crosses over the white plus.
        if (glyph == G::PlusDeleted) {
            p.setPen(mark(s, kRed));
            p.drawLine(QPointF(3 * u, 13 * u), QPointF(13 * u, 3 * u));
        }
        break;
    case G::Equal:
        badge(p, r, color);
        p.setPen(mark(s));
        p.drawLine(QPointF(4.5 * u, 6 * u), QPointF(11.5 * u, 6 * u));
        p.drawLine(QPointF(4.5 * u, 10 * u), QPointF(11.5 * u, 10 * u));
        break;
    case G::Pencil:
        // The pencil is drawn upright around the origin with its tip at (0, 7). The clockwise turn
        // by 45 degrees moves the tip to the lower left, near (3, 13). Restoring removes the shift
        // and the turn again.
        p.save();
        p.translate(8 * u, 8 * u);
        p.rotate(45);
        p.setPen(QPen(color.darker(140), u));
        p.setBrush(color);
        p.drawRect(QRectF(-2 * u, -7 * u, 4 * u, 10 * u));
        p.setBrush(QColor(0xF2, 0xD6, 0xA8));
        p.drawPolygon(QPolygonF({QPointF(-2 * u, 3 * u), QPointF(2 * u, 3 * u), QPointF(0, 7 * u)}));
        p.restore();
        break;
    case G::Compare:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRect(QRectF(2 * u, 2 * u, 5 * u, 12 * u));
        p.setBrush(color.lighter(150));
        p.drawRect(QRectF(9 * u, 2 * u, 5 * u, 12 * u));
        break;
    case G::List:
        p.setPen(QPen(color, 1.6 * u, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 4; ++line) {
            // With the round cap a single point becomes a bullet as thick as the line beside it.
            // The rows lie at 3, 6.3, 9.6 and 12.9.
            p.drawPoint(QPointF(2.5 * u, (3 + 3.3 * line) * u));
            p.drawLine(QPointF(5.5 * u, (3 + 3.3 * line) * u), QPointF(14 * u, (3 + 3.3 * line) * u));
        }
        break;
    case G::CircleEmpty:
    case G::CircleHalf:
        p.setPen(QPen(color, 1.5 * u));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(2 * u, 2 * u, -2 * u, -2 * u));
        if (glyph == G::CircleHalf) {
            p.setBrush(color);
            // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. Starting at 90 degrees and running 180 therefore fills the left half.
            p.drawPie(r.adjusted(2 * u, 2 * u, -2 * u, -2 * u), 90 * 16, 180 * 16);
        }
        break;
    case G::Flag:
        p.setPen(QPen(color.darker(150), 1.5 * u));
        p.drawLine(QPointF(3 * u, 1.5 * u), QPointF(3 * u, 15 * u));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(3.5 * u, 2 * u), QPointF(14 * u, 5 * u), QPointF(3.5 * u, 9 * u)}));
        break;
    case G::Globe:
        p.setPen(QPen(color, 1.2 * u));
        p.setBrush(color.lighter(170));
        p.drawEllipse(r.adjusted(u, u, -u, -u));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5 * u, 1 * u, 6 * u, 14 * u));
        p.drawLine(QPointF(1 * u, 8 * u), QPointF(15 * u, 8 * u));
        break;
    case G::Grey:
        badge(p, r, color.lighter(130));
        break;
    case G::Generic: {
        // A tinted badge with a small pattern: neighbours look different, all look alike in kind.
        static const QColor tints[] = {kBlue, kGreen, kOrange, kGrey, kBrown, kRed};
        // The tint changes after seven indexes and the lightness with each one. Index 16 gives 16
        // / 7 = 2, orange, lightened to 115 percent, with 1 + 2 = 3 dots. The index must not be
        // negative, since it selects an array element.
        const QColor tint = tints[(index / 7) % 6].lighter(100 + (index % 3) * 15);
        badge(p, r, tint);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const int dots = 1 + index % 7;
        // Dots run three to a row: dot 3 starts the second row at (4, 8), and the seventh stands
        // alone in the third.
        for (int d = 0; d < dots; ++d)
            p.drawEllipse(QPointF((4 + (d % 3) * 4) * u, (4 + (d / 3) * 4) * u), 1.2 * u, 1.2 * u);
        break;
    }
    }
}

// A new pixmap has undefined content, so it is made transparent before painting; otherwise the
// area around the shape would show leftovers.
QPixmap draw(int size, int index, const Spec& spec)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawGlyph(painter, size, spec.glyph, spec.color, index);
    // Painting must have ended before the pixmap is handed on.
    painter.end();
    return pixmap;
}

// The grey of the fallback is only a filler: Generic picks its tint from the index.
Spec specOf(int index)
{
    return named().value(index, Spec{G::Generic, kGrey});
}

} // namespace

namespace USysModule {

// An icon's index is its position in the order of adding, so clearing first keeps the numbers
// right when the lists are filled again. The hot list takes 0 to 328, up to the highest named
// index. Icons are square, sized by the width of each list.
void FillImageLists(TImageList& hot, TImageList& system, TImageList& list24)
{
    hot.Clear();
    for (int i = 0; i < 329; ++i)
        hot.Add(draw(hot.Width(), i, specOf(i)));
    system.Clear();
    // The system list repeats the first 41 icons of the hot list, 0 to 40, under the same indexes.
    for (int i = 0; i < 41; ++i)
        system.Add(draw(system.Width(), i, specOf(i)));
    list24.Clear();
    // This list is numbered on its own: information is 0 and the warning is 1. The 11 and 328
    // passed here do not affect the drawing, as neither shape reads the index. The warning is
    // orange here but red in the hot list.
    list24.Add(draw(list24.Width(), 11, {G::Info, kBlue}));
    list24.Add(draw(list24.Width(), 328, {G::Exclamation, kOrange}));
}

} // namespace USysModule
