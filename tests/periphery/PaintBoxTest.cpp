/*
 * Places boxes on a TQorPaintBox and checks what comes out in pixels. Boxes are given in cells,
 * and the cell size set beforehand turns them into rectangles, scroll ranges and parents. Border
 * boxes may land in one of two header panels that follow the scroll bars, so later tests scroll
 * and clear to see which widgets move, stay or go. A box built for design time has no top header,
 * which changes where border boxes end up.
 */
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/Controls/QorPaintBox.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <gtest/gtest.h>

TEST(PaintBox, BoxGeometryRoundsHalvesToEven)
{
    TQorPaintBox pb;
    pb.SetBoxWidth(12.5);
    pb.SetBoxHeight(20);
    // Left edge and width are rounded on their own. The second case shows it: cell 1 starts at
    // 12.5 and ends at 25, giving x 12 and width 12, not the 13 left over up to 25.
    const struct { int bx, by, bw, bh; QRect expected; } cases[] = {
        {3, 2, 4, 1, {38, 40, 50, 20}},  // 37.5 goes to the even 38
        {1, 0, 1, 1, {12, 0, 12, 20}},   // 12.5 goes to 12
        {5, 1, 3, 2, {62, 20, 38, 40}},  // 62.5 -> 62, 37.5 -> 38
    };
    for (const auto& c : cases) {
        TBoxPanel* box = pb.CreateBox(c.bx, c.by, c.bw, c.bh);
        EXPECT_EQ(box->geometry(), c.expected);
        EXPECT_EQ(box->parentWidget(), pb.Content());
        EXPECT_EQ(Components::Owner(box), &pb);
    }
}

TEST(PaintBox, RangesGrowWithBoxesAndFollowTheSetters)
{
    TQorPaintBox pb;
    pb.SetBoxWidth(12.5);
    pb.SetBoxHeight(20);
    pb.SetBoxesX(3); // 37.5 -> 38
    pb.SetBoxesY(4);
    EXPECT_EQ(pb.RangeX(), 38);
    EXPECT_EQ(pb.RangeY(), 80);
    pb.SetBoxesX(5); // 62.5 -> 62
    EXPECT_EQ(pb.RangeX(), 62);
    pb.CreateBox(10, 10, 2, 1); // right edge 150, bottom 220
    // The box ends at 12 * 12.5 = 150 and 11 * 20 = 220; the range keeps 10 pixels beyond it on
    // both axes.
    EXPECT_EQ(pb.RangeX(), 160);
    EXPECT_EQ(pb.RangeY(), 230);
    pb.CreateBox(0, 0, 1, 1); // inside: no change
    EXPECT_EQ(pb.RangeX(), 160);
    EXPECT_EQ(pb.RangeY(), 230);
}

TEST(PaintBox, BorderBoxesGoIntoTheHeaders)
{
    TQorPaintBox pb;
    pb.SetBoxWidth(10);
    pb.SetBoxHeight(10);
    // Column 0 is decided before row 0, so the corner cell goes to the left header.
    EXPECT_EQ(pb.CreateBorderBox(0, 0, 1, 1)->parentWidget(), pb.LeftHeader());
    EXPECT_EQ(pb.CreateBorderBox(0, 5, 1, 1)->parentWidget(), pb.LeftHeader());
    EXPECT_EQ(pb.CreateBorderBox(4, 0, 1, 1)->parentWidget(), pb.TopHeader());
    EXPECT_EQ(pb.CreateBorderBox(4, 5, 1, 1)->parentWidget(), pb.Content());
    EXPECT_EQ(pb.GetTopColor(), clInfoBk);
    // The top header grows to hold its boxes.
    pb.CreateBorderBox(30, 0, 2, 1);
    // The box ends at (30 + 2) * 10 = 320.
    EXPECT_GE(pb.TopHeader()->width(), 320);
}

TEST(PaintBox, HeadersStayAtTheVisibleEdges)
{
    TQorPaintBox pb;
    pb.resize(200, 150);
    pb.SetBoxWidth(10);
    pb.SetBoxHeight(10);
    pb.CreateBox(100, 100, 1, 1);
    pb.show(); // the scroll ranges follow the content once the box is on screen
    QCoreApplication::sendPostedEvents();
    pb.horizontalScrollBar()->setValue(300);
    pb.verticalScrollBar()->setValue(400);
    // Stops here if the range was too short and the value got clamped, as the positions below
    // would then mean nothing.
    ASSERT_EQ(pb.horizontalScrollBar()->value(), 300);
    EXPECT_EQ(pb.LeftHeader()->pos(), QPoint(300, 0));
    EXPECT_EQ(pb.TopHeader()->pos(), QPoint(0, 400));
}

TEST(PaintBox, ClearKeepsHeadersAndTaggedComponents)
{
    TQorPaintBox pb;
    pb.resize(200, 150);
    pb.SetBoxWidth(10);
    pb.SetBoxHeight(10);
    // A QPointer turns null when its object is destroyed, so it tells a deleted box from a hidden
    // one.
    QPointer<TBoxPanel> content = pb.CreateBox(50, 50, 1, 1);
    QPointer<TBoxPanel> header = pb.CreateBorderBox(0, 3, 1, 1);
    QPointer<TBoxPanel> kept = pb.CreateBox(1, 1, 1, 1);
    Components::SetTag(kept, TQorPaintBox::NotClear);
    const int before = Components::ComponentCount(&pb);
    pb.horizontalScrollBar()->setValue(100);
    pb.ClearPB();
    EXPECT_TRUE(content.isNull());
    EXPECT_TRUE(header.isNull());
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(Components::ComponentCount(&pb), before - 2);
    EXPECT_NE(pb.TopHeader(), nullptr);
    EXPECT_NE(pb.LeftHeader(), nullptr);
    EXPECT_EQ(pb.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(pb.verticalScrollBar()->value(), 0);
}

TEST(PaintBox, DesignTimeHasNoHeaders)
{
    TQorPaintBox pb(nullptr, true);
    EXPECT_EQ(pb.TopHeader(), nullptr);
    EXPECT_EQ(pb.GetTopColor(), clDefault);
    pb.Finish();
    pb.SetBoxWidth(10);
    pb.SetBoxHeight(10);
    // The same corner cell goes to the left header at run time.
    EXPECT_EQ(pb.CreateBorderBox(0, 0, 1, 1)->parentWidget(), pb.Content());
    // Registered by the package start-up, as its unit's registration does here.
    QorPaintBox::RegisterClasses();
    EXPECT_NE(ClassRegistry::FindClass("TBoxPanel"), nullptr);
    EXPECT_NE(ClassRegistry::FindClass("TQorPaintBox"), nullptr);
}
