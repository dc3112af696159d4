// The explorer bar of the widget kit: group and link layout, clicks, expansion, group drag
// and drop in edit mode, stacked header styles with their two colours, hints, and what
// freeing groups and items leaves behind.
#include "platform/widgets/ExplorerBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

void drag(QWidget* w, QPoint from, QPoint to)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

QStringList captions(const QList<TExplorerBarGroup*>& groups)
{
    QStringList out;
    for (const TExplorerBarGroup* g : groups)
        out << g->Caption();
    return out;
}

class ExplorerBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar.resize(240, 400);
        a = named(bar.AddGroup(), "A");
        c = named(bar.AddGroup(a), "C");
        b = named(bar.AddGroup(), "B");
        x = bar.AddItem();
        x->SetCaption(QStringLiteral("x"));
        y = bar.AddItem();
        y->SetCaption(QStringLiteral("y"));
        a->AddLink(x);
        a->AddLink(y);
        c->AddLink(x);
    }

    static TExplorerBarGroup* named(TExplorerBarGroup* g, const char* caption)
    {
        g->SetCaption(QLatin1String(caption));
        return g;
    }

    QPoint headerCenter(const TExplorerBarGroup* g) const { return bar.HeaderRect(g).center(); }

    TExplorerBar bar;
    TExplorerBarGroup* a = nullptr;
    TExplorerBarGroup* b = nullptr;
    TExplorerBarGroup* c = nullptr;
    TExplorerBarItem* x = nullptr;
    TExplorerBarItem* y = nullptr;
};

TEST_F(ExplorerBarTest, RowsFollowTheCollectionAndTheExpansion)
{
    EXPECT_EQ(captions(bar.RootGroups()), (QStringList{"A", "B"}));
    EXPECT_EQ(c->ParentGroup(), a);
    // Expanded A: its child C, then its links, then B, top to bottom.
    const int ya = bar.HeaderRect(a).top();
    const int yc = bar.HeaderRect(c).top();
    const int yx = bar.LinkRect(a, 0).top();
    const int yy = bar.LinkRect(a, 1).top();
    const int yb = bar.HeaderRect(b).top();
    EXPECT_LT(ya, yc);
    EXPECT_LT(yc, yx);
    EXPECT_LT(yx, yy);
    EXPECT_LT(yy, yb);
    EXPECT_GT(bar.HeaderRect(c).left(), bar.HeaderRect(a).left()); // indented

    bar.SetGroupSpacing(10);
    EXPECT_EQ(bar.HeaderRect(b).top() - bar.LinkRect(a, 1).bottom() - 1, 4 + 10);

    // A click on A folds it: child and links disappear, B moves up, A is the active group.
    QSignalSpy clicked(&bar, &TExplorerBar::GroupClicked);
    QSignalSpy activeChanged(&bar, &TExplorerBar::ActiveGroupChanged);
    click(&bar, headerCenter(a));
    EXPECT_FALSE(a->Expanded());
    EXPECT_FALSE(bar.IsGroupShown(c));
    EXPECT_TRUE(bar.LinkRect(a, 0).isNull());
    EXPECT_EQ(bar.ActiveGroup(), a);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_LT(bar.HeaderRect(b).top(), yy);

    // A second click unfolds it; the active group does not change again.
    click(&bar, headerCenter(a));
    EXPECT_TRUE(a->Expanded());
    EXPECT_TRUE(bar.IsGroupShown(c));
    EXPECT_EQ(activeChanged.count(), 1);

    // A press on one header and release on another is no click; a right click is none either.
    sendMouse(&bar, QEvent::MouseButtonPress, headerCenter(b), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&bar, QEvent::MouseButtonRelease, headerCenter(a), Qt::LeftButton, Qt::NoButton);
    click(&bar, headerCenter(b), Qt::RightButton);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(bar.ActiveGroup(), a);

    // A link click names group and item.
    QSignalSpy links(&bar, &TExplorerBar::LinkClicked);
    click(&bar, bar.LinkRect(a, 1).center());
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).value<TExplorerBarGroup*>(), a);
    EXPECT_EQ(links.at(0).at(1).value<TExplorerBarItem*>(), y);
}

TEST_F(ExplorerBarTest, GroupsMoveByDragOnlyWithTheFlags)
{
    struct Case
    {
        const char* what;
        int flags;
        QStringList roots;
        int moved;
    } cases[] = {
        {"no flags: a drag is nothing", 0, {"A", "B"}, 0},
        {"drag without drop", TExplorerBar::fAllowDragGroup, {"A", "B"}, 0},
        {"drag and drop", TExplorerBar::fAllowDragGroup | TExplorerBar::fAllowDropGroup, {"B", "A"}, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        bar.MoveGroupBefore(a, b); // back to A, B
        bar.SetDragDropFlags(t.flags);
        QSignalSpy moved(&bar, &TExplorerBar::GroupMoved);
        QSignalSpy clicked(&bar, &TExplorerBar::GroupClicked);
        drag(&bar, headerCenter(b), headerCenter(a));
        EXPECT_EQ(captions(bar.RootGroups()), t.roots);
        EXPECT_EQ(moved.count(), t.moved);
        EXPECT_EQ(clicked.count(), 0);
    }
    EXPECT_LT(bar.IndexOfGroup(b), bar.IndexOfGroup(a)); // the collection follows

    // A child dragged onto a top-level header becomes top-level there; a group never
    // lands inside itself.
    drag(&bar, headerCenter(c), headerCenter(b));
    EXPECT_EQ(c->ParentGroup(), nullptr);
    EXPECT_EQ(a->ChildCount(), 0);
    EXPECT_EQ(captions(bar.RootGroups()), (QStringList{"C", "B", "A"}));
    bar.AddGroup(a)->SetCaption(QStringLiteral("D"));
    TExplorerBarGroup* d = a->Child(0);
    EXPECT_FALSE(bar.MoveGroupBefore(a, d));
    drag(&bar, headerCenter(a), headerCenter(d));
    EXPECT_EQ(d->ParentGroup(), a);
    EXPECT_EQ(captions(bar.RootGroups()), (QStringList{"C", "B", "A"}));
}

TEST_F(ExplorerBarTest, HeaderStylesStackAndPaintInTwoColours)
{
    TExplorerBarStyleRepository& repo = bar.StyleRepository();
    TExplorerBarStyle* header = repo.Add(QStringLiteral("Header"));
    header->SetColor(0x0000C0); // blue-green-red: red
    header->SetColor2(0xC00000); // blue
    header->SetFont(QStringLiteral("Sans"), 11, true);
    TExplorerBarStyle* active = repo.Add(QStringLiteral("Active"));
    active->SetColor2(0x00C000); // green
    TExplorerBarStyle* caption = repo.Add(QStringLiteral("Caption"));
    caption->SetFont(QStringLiteral("Sans"), 9, true);
    caption->SetTextColor(clBlue);
    EXPECT_EQ(repo.FindStyle(QStringLiteral("active")), active);

    bar.SetDefaultStyle(ExplorerBarStyles::DefaultHeader, header);
    bar.SetDefaultStyle(ExplorerBarStyles::DefaultHeaderActive, active);
    a->SetCustomStyle(ExplorerBarStyles::ActiveHeader, caption);
    b->SetCustomStyle(ExplorerBarStyles::ActiveHeader, caption);
    bar.SetActiveGroup(a);

    struct Case
    {
        TExplorerBarGroup* group;
        QColor color, color2, text;
        int pointSize;
    } cases[] = {
        // active: default header, active header on top, then its own active style
        {a, QColor(0xC0, 0, 0), QColor(0, 0xC0, 0), QColor(0, 0, 0xFF), 9},
        // not active: its active style does not apply
        {b, QColor(0xC0, 0, 0), QColor(0, 0, 0xC0), bar.palette().buttonText().color(), 11},
    };
    const QImage image = bar.grab().toImage();
    for (const Case& t : cases) {
        SCOPED_TRACE(t.group->Caption().toStdString());
        const TExplorerBar::THeaderLook look = bar.HeaderLook(t.group);
        EXPECT_EQ(look.color, t.color);
        EXPECT_EQ(look.color2, t.color2);
        EXPECT_EQ(look.textColor, t.text);
        EXPECT_EQ(look.font.pointSize(), t.pointSize);
        EXPECT_TRUE(look.font.bold());
        // Painted left to right from the first colour to the second.
        const QRect r = bar.HeaderRect(t.group);
        EXPECT_TRUE(near(image.pixelColor(r.left(), r.top() + 1), t.color));
        EXPECT_TRUE(near(image.pixelColor(r.right(), r.top() + 1), t.color2));
    }
    // The active caption is painted in its text colour somewhere inside A's header.
    bool blueText = false;
    const QRect ra = bar.HeaderRect(a);
    for (int px = ra.left(); px < ra.center().x() && !blueText; ++px)
        for (int py = ra.top(); py <= ra.bottom() && !blueText; ++py) {
            const QColor p = image.pixelColor(px, py);
            blueText = p.blue() > 200 && p.red() < 90 && p.green() < 90;
        }
    EXPECT_TRUE(blueText);

    // Cleared styles fall back to what lies below them.
    repo.Clear();
    EXPECT_EQ(bar.HeaderLook(a).color, bar.palette().button().color());
    EXPECT_EQ(bar.DefaultStyle(ExplorerBarStyles::DefaultHeader), nullptr);
    EXPECT_EQ(a->CustomStyle(ExplorerBarStyles::ActiveHeader), nullptr);
}

TEST_F(ExplorerBarTest, HintsFollowTheOptions)
{
    a->SetHint(QStringLiteral("<b>group</b>"));
    x->SetHint(QStringLiteral("item x"));
    struct Case
    {
        bool groupHints, linkHints;
        QString onGroup, onLink;
    } cases[] = {
        {false, false, {}, {}},
        {true, false, QStringLiteral("<b>group</b>"), {}},
        {true, true, QStringLiteral("<b>group</b>"), QStringLiteral("item x")},
    };
    for (const Case& t : cases) {
        bar.SetShowGroupHints(t.groupHints);
        bar.SetShowLinkHints(t.linkHints);
        EXPECT_EQ(bar.HintAt(headerCenter(a)), t.onGroup);
        EXPECT_EQ(bar.HintAt(bar.LinkRect(a, 0).center()), t.onLink);
        EXPECT_EQ(bar.HintAt(bar.LinkRect(a, 1).center()), QString()); // y has none
    }
}

TEST_F(ExplorerBarTest, FreeingItemsAndGroupsLeavesNoLinksOrChildren)
{
    bar.SetActiveGroup(a);
    bar.DeleteItem(x);
    EXPECT_EQ(bar.ItemCount(), 1);
    EXPECT_EQ(a->LinkCount(), 1);
    EXPECT_EQ(a->Link(0), y);
    EXPECT_EQ(c->LinkCount(), 0);
    EXPECT_FALSE(c->Expandable());

    QPointer<TExplorerBarGroup> child = c;
    bar.DeleteGroup(a);
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(bar.ActiveGroup(), nullptr);
    EXPECT_EQ(captions(bar.RootGroups()), (QStringList{"B"}));
    EXPECT_EQ(bar.ItemCount(), 1); // linked items stay

    // Nothing links to or nests groups of another bar, so freeing there leaves nothing here.
    {
        TExplorerBar other;
        TExplorerBarItem* foreignItem = other.AddItem();
        TExplorerBarGroup* foreignGroup = other.AddGroup();
        TExplorerBarGroup* own = bar.RootGroups().value(0);
        own->AddLink(foreignItem);
        own->AddChild(foreignGroup);
        foreignGroup->AddChild(own);
        EXPECT_EQ(own->LinkCount(), 0);
        EXPECT_EQ(own->ChildCount(), 0);
        EXPECT_EQ(own->ParentGroup(), nullptr);
    }
    bar.grab();

    bar.ClearGroups();
    bar.ClearItems();
    EXPECT_EQ(bar.GroupCount(), 0);
    EXPECT_EQ(bar.ItemCount(), 0);
    bar.grab(); // paints an empty bar
}

} // namespace
