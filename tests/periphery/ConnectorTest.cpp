/*
 * Tests a connector widget that draws a line between two sibling widgets found by object name,
 * with optional arrow heads and a caption. Free functions for edge points, dash strokes, arrow
 * polygons and caption angles are checked on plain numbers. The widget itself is checked through
 * Scene, which sets up a parent, two named controls and a connector. Setting names, connect points
 * or arrow values moves the connector's end points and geometry, and the tests read these back
 * straight after the setter. The last test renders the parent and looks at single pixels.
 */
#include "Komponenten/Controls/dxfConnection.h"

#include "platform/ui/Component.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

using namespace dxfConnection;

namespace {

// The parent owns the other three widgets through Qt's child tree, so the raw pointers are valid
// only as long as it lives and nothing here deletes them one by one.
struct Scene
{
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    QWidget* a = nullptr;
    QWidget* b = nullptr;
    TdxfConnector* connector = nullptr;

    explicit Scene(QSize size = {400, 300})
    {
        parent->resize(size);
        a = new QWidget(parent.get());
        a->setObjectName(QStringLiteral("A"));
        a->setGeometry(10, 10, 40, 20);
        b = new QWidget(parent.get());
        b->setObjectName(QStringLiteral("B"));
        b->setGeometry(200, 100, 40, 20);
        connector = new TdxfConnector(parent.get());
        connector->setParent(parent.get());
    }
    // Kept out of the constructor so that a test can choose connect points, or leave an end
    // without a control, before the names are looked up.
    void Connect()
    {
        connector->SetControl1(QStringLiteral("A"));
        connector->SetControl2(QStringLiteral("B"));
    }
};

} // namespace

TEST(Connector, PointsOfARectangle)
{
    // The far edges are x + width and y + height, so 10 + 41 gives 51 and not the 50 of
    // QRect::right(). Middles use integer halves: 10 + 41 / 2 = 30 and 20 + 31 / 2 = 35.
    const QRect r(10, 20, 41, 31);
    const struct { TdxfConnectPoint cp; QPoint expected; } cases[] = {
        {cpLeftTop, {10, 20}}, {cpLeft, {10, 35}}, {cpLeftBottom, {10, 51}}, {cpBottom, {30, 51}},
        {cpRightBottom, {51, 51}}, {cpRight, {51, 35}}, {cpRightTop, {51, 20}}, {cpTop, {30, 20}}, {cpAuto, {30, 35}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointOf(r, c.cp), c.expected) << int(c.cp);
}

TEST(Connector, NearestPointTakesTheFirstOfEqualRoundedDistances)
{
    // Right-bottom, right and right-top all lie 90 away once rounded: the first in order wins.
    EXPECT_EQ(NearestPoint(QRect(0, 0, 10, 10), QPoint(100, 5)), QPoint(10, 10));
    // The bottom middle is 80 away and the bottom corners about 80.6, which rounds to 81. There is
    // no tie here, so the middle wins whatever the order.
    EXPECT_EQ(NearestPoint(QRect(0, 0, 20, 20), QPoint(10, 100)), QPoint(10, 20));
}

TEST(Connector, BoundsEncloseLineArrowsAndCaption)
{
    Scene s;
    s.Connect();
    EXPECT_EQ(s.connector->P1(), QPoint(50, 30));
    EXPECT_EQ(s.connector->P2(), QPoint(200, 100));
    // The line spans 150 by 70 from (50, 30), and a margin of 1 on each side gives 152 by 72 from
    // (49, 29).
    EXPECT_EQ(s.connector->geometry(), QRect(49, 29, 152, 72));

    // Arrow sizes count only while their style draws an arrow; round heads halve, others third.
    s.connector->Arrows()->SetEndSize(90);
    EXPECT_EQ(s.connector->geometry(), QRect(49, 29, 152, 72));
    s.connector->Arrows()->SetBeginStyle(asArrow);
    EXPECT_EQ(s.connector->geometry(), QRect(49 - 6, 29 - 6, 152 + 12, 72 + 12));
    s.connector->Arrows()->SetEndStyle(asOvalArrow);
    // The margin is the larger of the two heads, not their sum: 90 / 2 = 45 replaces the 6 of the
    // begin arrow.
    EXPECT_EQ(s.connector->geometry(), QRect(49 - 45, 29 - 45, 152 + 90, 72 + 90));

    // A caption taller than the arrow margin sets the margin instead.
    s.connector->Arrows()->SetEndStyle(asNoArrow);
    s.connector->Arrows()->SetBeginStyle(asNoArrow);
    s.connector->SetCaption(QStringLiteral("Fluss"));
    // Measured from the connector's own font, so the expected margin holds on machines with
    // different fonts.
    const int th = QFontMetrics(s.connector->font()).height() + 2 + 1;
    EXPECT_EQ(s.connector->geometry(), QRect(49 - th, 29 - th, 152 + 2 * th, 72 + 2 * th));
}

TEST(Connector, FixedConnectPointAndClampingToTheParent)
{
    // B reaches to (240, 120) and so past this small parent, which makes the connector's bounds
    // run over the right and bottom edges.
    Scene s(QSize(220, 110));
    s.connector->SetConnectToControl1(cpRightBottom);
    s.Connect();
    EXPECT_EQ(s.connector->P1(), QPoint(50, 30));
    s.a->setGeometry(20, 20, 40, 40);
    s.connector->SetConnectToControl1(cpTop);
    EXPECT_EQ(s.connector->P1(), QPoint(40, 20));
    // Right and bottom are cut to the client area; left and top are never moved.
    s.connector->Arrows()->SetEndStyle(asDiamondArrow);
    // The diamond counts half its size as margin, 30. Uncut, the right edge would be 200 + 1 + 30
    // = 231 and is held at 220, while the top goes to 20 - 1 - 30 = -11 and stays there.
    s.connector->Arrows()->SetEndSize(60);
    const QRect g = s.connector->geometry();
    EXPECT_EQ(g.left(), 40 - 1 - 30);
    EXPECT_EQ(g.top(), 20 - 1 - 30);
    EXPECT_EQ(g.x() + g.width(), 220);
    EXPECT_EQ(g.y() + g.height(), 110);
}

TEST(Connector, UnknownNamesAndNoParent)
{
    Scene s;
    s.connector->SetControl1(QStringLiteral("Nope"));
    EXPECT_EQ(s.connector->P1(), QPoint(0, 0)); // an unknown name puts the end at the origin
    TdxfConnector orphan;
    orphan.SetControl1(QStringLiteral("A"));
    orphan.SetControl2(QStringLiteral("B"));
    EXPECT_EQ(orphan.P1(), QPoint(0, 0));
    EXPECT_EQ(orphan.P2(), QPoint(0, 0));
}

TEST(Connector, GraphicSiblingsAreNeverMatchedAndTheLastNameWins)
{
    Scene s;
    auto* graphic = new QWidget(s.parent.get());
    graphic->setObjectName(QStringLiteral("C"));
    Components::SetGraphicControl(graphic);
    graphic->setGeometry(300, 200, 10, 10);
    s.connector->SetControl1(QStringLiteral("A"));
    s.connector->SetControl2(QStringLiteral("C"));
    // The name C exists, but its widget is marked as a graphic control, so the end falls back to
    // the origin just as for an unknown name.
    EXPECT_EQ(s.connector->P2(), QPoint(0, 0));

    auto* second = new QWidget(s.parent.get());
    second->setObjectName(QStringLiteral("A")); // same name, later in child order
    second->setGeometry(100, 150, 10, 10);
    // Set after the second A has its place, so the end is worked out with both in the child list.
    // The first A would give (10, 10).
    s.connector->SetConnectToControl1(cpLeftTop);
    EXPECT_EQ(s.connector->P1(), QPoint(100, 150));
}

TEST(Connector, RemovingAControlNamedAtBothEndsClearsBoth)
{
    Scene s;
    s.connector->SetControl1(QStringLiteral("A"));
    s.connector->SetControl2(QStringLiteral("A"));
    // Deleting a child also takes it out of the parent's list, so Scene does not free it again.
    // The connector must drop both names, not just the first that matches.
    delete s.a;
    EXPECT_TRUE(s.connector->Control1().isEmpty());
    EXPECT_TRUE(s.connector->Control2().isEmpty());
}

TEST(Connector, FreeEndsMoveInwards)
{
    Scene s;
    s.connector->setGeometry(10, 10, 100, 100);
    // The points are in the connector's own coordinates, so its offset of 10 in the parent does
    // not show up in them.
    const TdxfConnector::Geometry g = s.connector->PaintGeometry();
    // Right-middle to left-middle, each end moved by margin 0 plus line width 1; equal Y
    // moves both ends towards the middle.
    EXPECT_EQ(g.start, QPoint(99, 49));
    EXPECT_EQ(g.end, QPoint(1, 49));
}

// A stroke flagged true is a square given by two opposite corners, a quarter of the line width on
// each side in these cases, and its corners do not turn with the line. Other strokes run along the
// line. In the sloped case y is x / 4: 0.5 becomes 0 and 1.5 becomes 2. A line too short for its
// pattern gets no strokes at all, not a cut-off dash.
TEST(Connector, PatternStrokes)
{
    using S = Stroke;
    const QPoint o(0, 0);
    const struct
    {
        const char* label;
        TdxfLineStyle style;
        QPoint end;
        int width;
        std::vector<Stroke> expected;
    } cases[] = {
        {"solid", lsSolid, {30, 5}, 1, {S{false, o, {30, 5}}}},
        {"round dots at 0,2,4,6,8", lsRoundDot, {10, 0}, 1,
         {S{false, {0, 0}, {1, 0}}, S{false, {2, 0}, {3, 0}}, S{false, {4, 0}, {5, 0}}, S{false, {6, 0}, {7, 0}},
          S{false, {8, 0}, {9, 0}}}},
        {"width below 1 counts as 1", lsRoundDot, {4, 0}, 0, {S{false, {0, 0}, {1, 0}}, S{false, {2, 0}, {3, 0}}}},
        {"squares of side 2 at width 8", lsSquareDot, {0, 24}, 8, {S{true, {0, 0}, {2, 2}}}},
        {"squares of side 3 at width 12", lsSquareDot, {36, 0}, 12, {S{true, {0, 0}, {3, 3}}}},
        {"dash dot", lsDashDot, {20, 0}, 1,
         {S{false, {0, 0}, {2, 0}}, S{false, {4, 0}, {5, 0}}, S{false, {7, 0}, {9, 0}}, S{false, {11, 0}, {12, 0}},
          S{false, {14, 0}, {16, 0}}, S{false, {18, 0}, {19, 0}}}},
        {"long dash dot dot", lsLongDashDotDot, {0, 10}, 1,
         {S{false, {0, 0}, {0, 4}}, S{false, {0, 6}, {0, 7}}, S{false, {0, 8}, {0, 9}}}},
        {"too short for one period", lsLongDash, {5, 0}, 1, {}},
        {"zero length", lsDash, {0, 0}, 1, {}},
        {"half steps round to even", lsDash, {8, 2}, 1,
         {S{false, {0, 0}, {2, 0}}, S{false, {4, 1}, {6, 2}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternStrokes(c.style, o, c.end, c.width), c.expected) << c.label;
}

// The first point passed is the tip, and the head extends towards the second. Size 20 puts the
// arrow's back 19 along and 5 to each side; the stealth head of 30 has its notch 20 behind the
// tip. The diamond keeps its full length of 20 even on a line of 10. Caption angles count
// anticlockwise and come out the same for both directions of a line, so a caption is not turned
// upside down.
TEST(Connector, ArrowHeadsAndCaptionAngles)
{
    const ArrowShape arrow = ArrowOf(asArrow, {0, 0}, {100, 0}, 20);
    EXPECT_EQ(arrow.polygon, QPolygon({QPoint(0, 0), QPoint(19, -5), QPoint(19, 5)}));
    const ArrowShape back = ArrowOf(asStealthArrow, {100, 0}, {0, 0}, 30);
    EXPECT_EQ(back.polygon, QPolygon({QPoint(100, 0), QPoint(71, 8), QPoint(80, 0), QPoint(71, -8)}));
    const ArrowShape oval = ArrowOf(asOvalArrow, {0, 0}, {0, 50}, 20);
    EXPECT_EQ(oval.dotCentre, QPoint(0, 10));
    EXPECT_EQ(oval.dotDiameter, 20);
    EXPECT_EQ(ArrowOf(asDiamondArrow, {0, 0}, {10, 0}, 20).polygon,
              QPolygon({QPoint(0, 0), QPoint(10, 10), QPoint(20, 0), QPoint(10, -10)}));

    const struct { QPoint a, b; int angle; } angles[] = {
        {{0, 0}, {50, 0}, 0}, {{50, 0}, {0, 0}, 0}, {{0, 0}, {0, 50}, 270}, {{0, 50}, {0, 0}, 270},
        {{0, 0}, {10, 10}, 315}, {{0, 10}, {10, 0}, 45}, {{3, 3}, {3, 3}, 0},
    };
    for (const auto& c : angles)
        EXPECT_EQ(CaptionAngle(c.a, c.b), c.angle);
}

TEST(Connector, RegistryAndArrowAssignment)
{
    // Connectors alive elsewhere may already be registered, so counts and indexes are taken
    // relative to this one.
    const int before = Connections().Count();
    {
        Scene s;
        EXPECT_EQ(Connections().Count(), before + 1);
        EXPECT_EQ(Connections().Items(before), s.connector);
        // Asked before the second connector is created, since that one could take this index.
        EXPECT_EQ(Connections().Items(before + 1), nullptr);
        EXPECT_EQ(Connections().Items(-1), nullptr);
        TdxfConnector other;
        other.Arrows()->SetBeginStyle(asDiamondArrow);
        other.Arrows()->SetBeginSize(33);
        s.connector->SetArrows(other.Arrows());
        EXPECT_NE(s.connector->Arrows(), other.Arrows()); // values copied, the set stays its own
        EXPECT_EQ(s.connector->Arrows()->BeginStyle(), asDiamondArrow);
        EXPECT_EQ(s.connector->Arrows()->BeginSize(), 33);
    }
    // Both connectors are gone at the end of the block and must have left the registry.
    EXPECT_EQ(Connections().Count(), before);
}

// The line runs level at y 110 from x 50 to 300, so 175 is its middle. At x 280, 20 behind the
// tip, the head of size 30 is about 5 high on each side, so y 106 is inside it but off the line of
// width 2.
TEST(Connector, PaintsLineArrowAndCaption)
{
    Scene s;
    s.a->setGeometry(10, 100, 40, 20);
    s.b->setGeometry(300, 100, 40, 20);
    s.connector->SetLineColor(clBlue);
    s.connector->SetLineWidth(2);
    s.connector->Arrows()->SetEndStyle(asArrow);
    s.connector->Arrows()->SetEndSize(30);
    s.connector->SetCaption(QStringLiteral("Arbeitsgang"));
    s.connector->SetConnectToControl1(cpRight);
    s.connector->SetConnectToControl2(cpLeft);
    s.Connect();
    ASSERT_EQ(s.connector->P1(), QPoint(50, 110));
    ASSERT_EQ(s.connector->P2(), QPoint(300, 110));

    QImage image(s.parent->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    s.parent->render(&image);
    QDir().mkpath(QStringLiteral("artefacts"));
    image.save(QStringLiteral("artefacts/connector.png"));

    const QRgb blue = qRgb(0, 0, 255);
    EXPECT_EQ(image.pixel(175, 110), blue);   // the line
    EXPECT_EQ(image.pixel(280, 106), blue);   // inside the end arrow's head, off the line
    EXPECT_NE(image.pixel(175, 140), blue);   // below the line stays empty
    int captionPixels = 0; // the caption sits above the line (its glyphs are smoothed: count bluish pixels)
    // The window is centred on x 175 and ends above the line, so the line's own blue is not
    // counted. Grey and white have equal red and blue and do not count either.
    for (int y = 80; y < 107; ++y)
        for (int x = 120; x < 230; ++x) {
            const QRgb px = image.pixel(x, y);
            captionPixels += qBlue(px) > qRed(px) + 60;
        }
    EXPECT_GT(captionPixels, 20);
}
