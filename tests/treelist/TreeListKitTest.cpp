// The tree-list kit: the bound hierarchy (roots, orphans, circles, deep chains), traversal,
// visibility and the find filter, the focus both ways, dataset changes, unbound nodes and
// the stored arrangement.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/TreeList.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Nested text of a tree: "1(2(3),4),5".
QString Shape(const TTreeListNode* parent, TTreeList& tree)
{
    // A parent without children gives an empty string. The recursion goes one call deeper per tree
    // level, so this suits small trees; the tests on very deep chains walk the nodes in a loop
    // instead.
    QStringList parts;
    for (int i = 0; i < parent->Count(); ++i) {
        const TTreeListNode* n = parent->Item(i);
        QString text = n->Key().toString();
        // A node's children follow its key in brackets: node 1 holding 2 (with child 3) and 4
        // becomes "1" + "(" + "2(3),4" + ")".
        if (n->HasChildren())
            text += u'(' + Shape(n, tree) + u')';
        parts << text;
    }
    return parts.join(u',');
}

// Fixture with an in-memory dataset, the data source on it and a tree that a test binds itself, so
// rows or field names can be chosen first. The tree is declared after the source and the dataset
// and is therefore destroyed before them.
class BoundTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        // Deliberately or not, parent_id is a wider integer type than id, so parents are found
        // only if an ftLargeint 1 matches an ftInteger 1.
        cds.FieldDefs().Add(QStringLiteral("parent_id"), ftLargeint);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 40);
        cds.CreateDataSet();
        tree.setObjectName(QStringLiteral("tree"));
        // Each message becomes one list entry, which lets the tests count log lines as well as
        // read them.
        tree.OnLog = [this](const QString& text) { logs << text; };
        // The order of creation fixes the column numbers the tests use: 0 is the name, 1 the id.
        tree.CreateColumn(QStringLiteral("name"));
        tree.CreateColumn(QStringLiteral("id"));
        source.SetDataSet(&cds);
    }
    void Fill(const QList<QPair<int, QVariant>>& rows)
    {
        // The rows go in between a disable and an enable call, the usual bracket for bulk appends;
        // the two calls must stay paired. Each name is made from the id, for example "node 3", and
        // the find filter tests search for exactly that.
        cds.DisableControls();
        for (const auto& [id, parent] : rows)
            cds.AppendRecord({id, parent, QStringLiteral("node %1").arg(id)});
        cds.EnableControls();
    }
    void Bind()
    {
        // The field names are set before the source, so both are known when the data arrives and
        // the hierarchy can be built from them. After the source was taken away, calling this
        // again builds the tree anew.
        tree.SetKeyField(QStringLiteral("id"));
        tree.SetParentField(QStringLiteral("parent_id"));
        tree.SetDataSource(&source);
    }
    TClientDataSet cds;
    TDataSource source;
    TTreeList tree;
    QStringList logs;
};

TEST_F(BoundTree, BuildsHierarchyWithRootsOrphansAndCirclesLoggedOnce)
{
    // A default QVariant holds no value and stands for a NULL parent_id, which makes the record a
    // root.
    const QVariant null;
    struct Case
    {
        const char* what;
        QList<QPair<int, QVariant>> rows;
        const char* shape;
        int logLines;
    };
    // Nodes on a circle each become a root, while nodes that merely hang on it keep their parent.
    // In the three-node case 1, 2 and 3 point at each other and all turn into roots; 4 stays below
    // 2, giving "1,2(4),3,5".
    const Case cases[] = {
        {"plain tree, children in dataset order", {{1, null}, {2, 1}, {3, 2}, {4, 1}, {5, null}}, "1(2(3),4),5", 0},
        {"child listed before its parent", {{3, 2}, {2, 1}, {1, null}}, "1(2(3))", 0},
        {"missing parent makes a root", {{1, null}, {2, 99}, {3, 2}}, "1,2(3)", 0},
        {"self parent is a circle", {{1, 1}, {2, 1}}, "1(2)", 1},
        {"three-node circle with a child hanging on it", {{1, 3}, {2, 1}, {3, 2}, {4, 2}, {5, null}}, "1,2(4),3,5", 1},
        {"two separate circles log once", {{1, 2}, {2, 1}, {3, 4}, {4, 3}}, "1,2,3,4", 1},
        {"chain leading into a circle keeps its chain", {{1, 2}, {2, 1}, {3, 1}, {4, 3}}, "1(3(4)),2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree lets go of the data before the rows change, and the log is cleared after that,
        // so the messages counted below come from this case's own rows and build.
        tree.SetDataSource(nullptr);
        cds.EmptyDataSet();
        logs.clear();
        Fill(c.rows);
        Bind();
        EXPECT_EQ(Shape(tree.Root(), tree), QString::fromLatin1(c.shape));
        // No record may be lost or shown twice, however broken its parent links are.
        EXPECT_EQ(tree.AbsoluteCount(), c.rows.size());
        // The message is given once per build, not once per circle: two separate circles still
        // expect one line.
        EXPECT_EQ(logs.size(), c.logLines) << logs.join(u'\n').toStdString();
        if (c.logLines)
            EXPECT_TRUE(logs.first().contains(QStringLiteral("Kreis")));
    }
}

TEST_F(BoundTree, DeepChainAndLongCircleBuildWalkAndFreeWithoutRecursion)
{
    // With one nested call per level, 100000 levels could exhaust the stack, so building, walking
    // and freeing have to work without recursion.
    constexpr int depth = 100000;
    cds.DisableControls();
    // Record i names i - 1 as its parent and record 1 has none, which gives a single root with one
    // child on every level below it.
    for (int i = 1; i <= depth; ++i)
        cds.AppendRecord({i, i == 1 ? QVariant() : QVariant(i - 1), QStringLiteral("n")});
    cds.EnableControls();
    Bind();
    ASSERT_EQ(tree.Count(), 1);
    TTreeListNode* last = tree.LastNode();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Key().toInt(), depth);
    // Levels count from 0 at the roots, so the last of 100000 chained nodes is on level 99999.
    EXPECT_EQ(last->Level(), depth - 1);
    int walked = 0;
    for (TTreeListNode* n = tree.FirstNode(); n; n = n->GetNext())
        ++walked;
    EXPECT_EQ(walked, depth);
    EXPECT_FALSE(last->IsVisible()); // its parents are collapsed

    // Close the chain into one big circle: every node ends at the root, once logged.
    tree.SetDataSource(nullptr);
    // The first record is the chain's root, id 1. Giving it parent 100000 joins both ends: 1
    // points to 100000, that to 99999, and so on back to 1.
    cds.First();
    cds.Edit();
    cds.FieldByName(QStringLiteral("parent_id"))->SetValue(depth);
    cds.Post();
    Bind();
    // Count() gives the top-level nodes. Since every node now lies on the circle, all 100000 are
    // roots.
    EXPECT_EQ(tree.Count(), depth);
    // The log was not cleared in between, so this also shows that building the open chain logged
    // nothing.
    EXPECT_EQ(logs.size(), 1);
}

TEST_F(BoundTree, PreOrderNextAndPreviousAreMirrorsAndStopAtTheEnds)
{
    // The shape is 1(2(3,4),5),6(7), numbered in pre-order, so a correct walk reads 1 to 7. From 4
    // the walk has to climb to 2 to reach 5, and from 5 it climbs to 1 to reach 6.
    Fill({{1, QVariant()}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, QVariant()}, {7, 6}});
    Bind();
    QList<int> forward, backward;
    for (TTreeListNode* n = tree.FirstNode(); n; n = n->GetNext())
        forward << n->Key().toInt();
    // Walking back from 6 must enter the subtree of 1 at its last node, 5, and from 5 go to 4, not
    // to 2. Prepending turns the result round so that it compares directly with the forward list.
    for (TTreeListNode* n = tree.LastNode(); n; n = n->GetPrev())
        backward.prepend(n->Key().toInt());
    EXPECT_EQ(forward, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(tree.FirstNode()->GetPrev(), nullptr);
    EXPECT_EQ(tree.LastNode()->GetNext(), nullptr);
    // Sibling steps stay under one parent: 4 is the last child of 2 and has no next sibling,
    // although the pre-order walk goes on to 5.
    EXPECT_EQ(tree.FindNodeByKey(4)->GetNextSibling(), nullptr);
    EXPECT_EQ(tree.FindNodeByKey(4)->GetPrevSibling(), tree.FindNodeByKey(3));
    // Any ancestor counts, not just the direct parent: 1 is the grandparent of 3.
    EXPECT_TRUE(tree.FindNodeByKey(3)->HasAsParent(tree.FindNodeByKey(1)));
    EXPECT_FALSE(tree.FindNodeByKey(7)->HasAsParent(tree.FindNodeByKey(1)));
}

TEST_F(BoundTree, VisibilityFollowsExpansionOwnFlagAndFindFilter)
{
    // The shape is 1(2(3)),4, so node 3 needs both 1 and 2 open before it can be visible.
    Fill({{1, QVariant()}, {2, 1}, {3, 2}, {4, QVariant()}});
    Bind();
    TTreeListNode* n1 = tree.FindNodeByKey(1);
    TTreeListNode* n3 = tree.FindNodeByKey(3);
    EXPECT_TRUE(n1->IsVisible());
    EXPECT_FALSE(n3->IsVisible());
    // The argument true opens the levels below as well; opening 1 alone would leave 3 hidden under
    // the closed node 2.
    n1->Expand(true);
    EXPECT_TRUE(n3->IsVisible());
    // The node's open state has to reach the Qt view too, where row 0 at the top is node 1.
    EXPECT_TRUE(tree.isExpanded(tree.model()->index(0, 0)));
    tree.FindNodeByKey(2)->SetVisible(false);
    EXPECT_FALSE(n3->IsVisible()); // a hidden parent hides its children
    tree.FindNodeByKey(2)->SetVisible(true);

    // The find filter keeps a match and the way to it, hides the rest.
    tree.ShowFindPanel();
    // The quotes are part of the filter text. Node 4 is filtered out even though its name also
    // contains the word "node".
    tree.ApplyFindFilterText(QStringLiteral("\"node 3\""));
    EXPECT_TRUE(n3->IsVisible());
    EXPECT_TRUE(n1->IsVisible());
    EXPECT_FALSE(tree.FindNodeByKey(4)->IsVisible());
    // Row 1 at the top level is node 4. The filter is checked on the node and on the view's row,
    // as the two must agree.
    EXPECT_TRUE(tree.isRowHidden(1, {}));
    // An empty text ends the filter and brings the hidden rows back.
    tree.ApplyFindFilterText({});
    EXPECT_TRUE(tree.FindNodeByKey(4)->IsVisible());
    EXPECT_FALSE(tree.isRowHidden(1, {}));
    EXPECT_EQ(tree.FindEdit()->text(), QString());
}

TEST_F(BoundTree, FocusFollowsTheCursorBothWaysAndCanBeRefused)
{
    Fill({{1, QVariant()}, {2, 1}, {3, 2}, {4, QVariant()}});
    Bind();
    // Moving the dataset's cursor is enough to move the focus; the tree is not called here. Node 3
    // starts out below two closed parents.
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    ASSERT_NE(tree.FocusedNode(), nullptr);
    EXPECT_EQ(tree.FocusedNode()->Key().toInt(), 3);
    EXPECT_TRUE(tree.FocusedNode()->IsVisible()); // parents opened to show it

    // The other direction: focusing a node moves the dataset to that node's record.
    ASSERT_TRUE(tree.SetFocusedNode(tree.FindNodeByKey(4)));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 4);

    // The callback refuses node 1. A refused change must leave both sides where they were, with
    // focus and cursor still on 4; otherwise the tree and the dataset would show different
    // records.
    tree.OnCanFocusNode = [](TTreeList&, TTreeListNode* node) { return node->Key().toInt() != 1; };
    EXPECT_FALSE(tree.SetFocusedNode(tree.FindNodeByKey(1)));
    EXPECT_EQ(tree.FocusedNode()->Key().toInt(), 4);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 4);
}

TEST_F(BoundTree, InsertsEditsAndDeletesReachTheTree)
{
    Fill({{1, QVariant()}, {2, 1}, {3, QVariant()}});
    Bind();
    // Opens node 1 alone, which gives the rebuild after the insert an open state to keep.
    tree.FindNodeByKey(1)->Expand(false);
    // Controls are enabled here, so the tree follows at once. Nodes are looked up again by key
    // after each change instead of keeping pointers across a rebuild.
    cds.AppendRecord({4, 2, QStringLiteral("new")});
    EXPECT_EQ(Shape(tree.Root(), tree), QStringLiteral("1(2(4)),3"));
    EXPECT_TRUE(tree.FindNodeByKey(1)->Expanded()); // a rebuild keeps what was open

    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    cds.Edit();
    cds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("renamed"));
    // The record has not been posted yet: the focused row shows the value in the edit buffer.
    EXPECT_EQ(tree.NodeText(tree.FindNodeByKey(3), 0), QStringLiteral("renamed")); // shown while typed
    cds.Post();
    EXPECT_EQ(tree.NodeText(tree.FindNodeByKey(3), 0), QStringLiteral("renamed"));

    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 4));
    cds.Edit();
    // Changing the parent field moves node 4 from 2 to 3 as soon as the record is posted.
    cds.FieldByName(QStringLiteral("parent_id"))->SetValue(3);
    cds.Post();
    EXPECT_EQ(Shape(tree.Root(), tree), QStringLiteral("1(2),3(4)"));

    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    cds.Delete(); // its child becomes an orphan and moves to the root
    // Record 4 still names 3 as its parent. With 3 gone that parent is missing, and the rule for
    // missing parents makes 4 a root.
    EXPECT_EQ(Shape(tree.Root(), tree), QStringLiteral("1(2),4"));
    EXPECT_EQ(tree.AbsoluteCount(), 3);
}

TEST_F(BoundTree, MissingKeyOrParentFieldIsReported)
{
    Fill({{1, QVariant()}});
    tree.SetKeyField(QStringLiteral("id"));
    tree.SetParentField(QStringLiteral("no_such_field"));
    // Assigning the source with a wrong field name does not throw; the tree stays empty and the
    // problem goes to the log. An explicit FullRefresh() reports the same problem as an exception.
    tree.SetDataSource(&source);
    EXPECT_EQ(tree.AbsoluteCount(), 0);
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_TRUE(logs.last().contains(QStringLiteral("no_such_field")));
    try {
        tree.FullRefresh();
        // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message itself is checked as well.
        FAIL() << "no error";
    } catch (const ETreeListError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Elternfeld \"no_such_field\"")));
    }
    // Nodes of a bound tree come from its records, so adding one by hand is refused.
    EXPECT_THROW(tree.Add(), ETreeListError);
}

TEST_F(BoundTree, SortingOrdersTheChildrenOfEveryNodeAndSurvivesRebuilds)
{
    const QVariant null;
    cds.DisableControls();
    // The names hold a NULL, differences in case and pairs that are equal once case is ignored (5
    // and 8, 6 and 7), to test where nulls go and how ties are settled.
    const QList<std::tuple<int, QVariant, QVariant>> rows = {
        {1, null, QStringLiteral("beta")}, {2, 1, QStringLiteral("Zeta")}, {3, 1, QStringLiteral("alpha")},
        {4, 1, null},                      {5, null, QStringLiteral("Alpha")}, {6, 5, QStringLiteral("b")},
        {7, 5, QStringLiteral("B")},       {8, null, QStringLiteral("alpha")},
    };
    for (const auto& [id, parent, name] : rows)
        cds.AppendRecord({id, parent, name});
    cds.EnableControls();
    Bind();
    struct Case
    {
        int column;
        Qt::SortOrder order;
        bool caseInsensitive;
        const char* shape;
    };
    // In the first case the roots are beta (1), Alpha (5) and alpha (8). Ignoring case, 5 and 8
    // tie and keep their order, giving 5,8,1. Descending gives 1,5,8: a tie is not turned round
    // with the direction.
    const Case cases[] = {
        {0, Qt::AscendingOrder, true, "5(6,7),8,1(4,3,2)"},    // nulls first, ties keep their order
        {0, Qt::DescendingOrder, true, "1(2,3,4),5(6,7),8"},
        {0, Qt::AscendingOrder, false, "5(7,6),8,1(4,2,3)"},   // case counts: upper before lower
        {1, Qt::DescendingOrder, true, "8,5(7,6),1(4,3,2)"},   // by the number column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        // The option is set before the sort call, which then compares with it.
        tree.Options().CaseInsensitive = c.caseInsensitive;
        tree.SetSortColumn(c.column, c.order);
        EXPECT_EQ(Shape(tree.Root(), tree), QString::fromLatin1(c.shape));
        for (TTreeListNode* n = tree.FirstNode(); n; n = n->GetNext())
            EXPECT_EQ(n->Parent()->Item(n->Index()), n); // sibling indexes follow the new order
    }
    // An insert rebuilds the tree in the same order.
    cds.AppendRecord({9, 1, QStringLiteral("0 first")});
    EXPECT_EQ(Shape(tree.Root(), tree), QStringLiteral("8,5(7,6),1(9,4,3,2)"));
    // A header click sorts by its column, a second one turns the order round.
    tree.Options().CaseInsensitive = true;
    // A point 5 pixels inside the first column's header. Until now the sort was by column 1, so
    // the first click on column 0 starts ascending.
    const int x = tree.header()->sectionViewportPosition(0) + 5;
    for (Qt::SortOrder expected : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        QWidget* target = tree.header()->viewport();
        const QPointF at(x, 5);
        // A header click takes a press and a release at the same spot, both sent to the header's
        // viewport, where a Qt item view receives its mouse events.
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        EXPECT_EQ(tree.SortColumn(), 0);
        EXPECT_EQ(tree.SortOrder(), expected);
    }
    // Ties keep the order the nodes had before the sort, not the dataset's order. The sort by id
    // had put 8 before 5 and 7 before 6, and both clicks preserve that, unlike the descending case
    // above, where 5 comes before 8.
    EXPECT_EQ(Shape(tree.Root(), tree), QStringLiteral("1(2,3,9,4),8,5(7,6)"));
}

TEST_F(BoundTree, FooterSummariesCoverEveryNodeInTheirNumberFormat)
{
    cds.AppendRecord({1, QVariant(), QStringLiteral("beta")});
    cds.AppendRecord({2, 1, QStringLiteral("alpha")});
    cds.AppendRecord({3, 2, QStringLiteral("Gamma")});
    // This record has no name, which separates counting a field's values (3) from counting nodes
    // (4).
    cds.AppendRecord({4, QVariant(), QVariant()});
    Bind();
    tree.FullCollapse(); // collapsed nodes count as well
    struct Case
    {
        const char* field;
        TGridSummaryKind kind;
        const char* format;
        const char* text;
    };
    // Over the ids 1 to 4 the sum is 10 and the average 2.5. The greatest name is Gamma because
    // case is ignored; by character code the lower-case beta would come after it.
    const Case cases[] = {
        {"id", TGridSummaryKind::Sum, "#,##0.00", "10.00"},
        {"id", TGridSummaryKind::Average, "0.00", "2.50"},
        {"id", TGridSummaryKind::Min, "", "1"},
        {"name", TGridSummaryKind::Count, "", "3"},   // the NULL name is not counted
        {"", TGridSummaryKind::Count, "", "4"},       // every node
        {"name", TGridSummaryKind::Max, "", "Gamma"}, // text as the sort orders it, case aside
        {"name", TGridSummaryKind::Sum, "", ""},      // no sum of texts
    };
    // Appending in case order makes the summary's index equal to the case's index, which the next
    // loop relies on.
    for (const Case& c : cases)
        tree.FooterSummaries().append({QLatin1String(c.field), c.kind, QLatin1String(c.format), QString()});
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(tree.FooterText(i), QLatin1String(cases[i].text)) << i;
    // Shown under the rows, also together with the find panel.
    tree.resize(400, 300);
    tree.Options().ShowFooter = true;
    // The option is a plain value; this call makes the tree act on the change.
    tree.OptionsChanged();
    // A child widget counts as visible in Qt only while its parents are shown, so the tree must be
    // on screen for the checks below.
    tree.show();
    for (const bool withFind : {false, true}) {
        if (withFind)
            tree.ShowFindPanel();
        ASSERT_NE(tree.Footer(), nullptr);
        EXPECT_TRUE(tree.Footer()->isVisible());
        // QRect::bottom() is the last row inside the rectangle, so bottom() + 1 puts the footer
        // directly below the viewport with no gap or overlap. The second pass checks the same with
        // the find panel taking up room.
        EXPECT_EQ(tree.Footer()->geometry().top(), tree.viewport()->geometry().bottom() + 1);
        EXPECT_GT(tree.Footer()->height(), 0);
    }
    // An edit reaches the footer.
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 4, {}));
    cds.Edit();
    cds.FieldByName(QStringLiteral("id"))->SetValue(40);
    cds.Post();
    // The id 4 became 40: 1 + 2 + 3 + 40 = 46, in the format of the first summary.
    EXPECT_EQ(tree.FooterText(0), QStringLiteral("46.00"));
    tree.Options().ShowFooter = false;
    tree.OptionsChanged();
    EXPECT_FALSE(tree.Footer()->isVisible());
}

TEST(UnboundTree, NodesValuesImagesAndDeletion)
{
    TTreeList tree;
    tree.CreateColumn();
    tree.CreateColumn();
    TTreeListNode* a = tree.Add();
    a->SetValue(0, QStringLiteral("A"));
    a->SetValue(1, 10);
    a->ImageIndex = 3;
    // Nodes created between BeginUpdate() and EndUpdate() can be used at once: b takes a value and
    // a child before the update ends.
    tree.BeginUpdate();
    TTreeListNode* b = a->AddChild();
    b->SetValue(0, QStringLiteral("B"));
    TTreeListNode* c = b->AddChild();
    c->SetValue(1, QStringLiteral("C1"));
    tree.EndUpdate();
    TTreeListNode* d = tree.Add();
    EXPECT_EQ(tree.AbsoluteCount(), 4);
    // The model counts rows per parent: a and d at the top, then b alone under a. The count of 4
    // above covers the levels together.
    EXPECT_EQ(tree.model()->rowCount({}), 2);
    EXPECT_EQ(tree.model()->rowCount(tree.model()->index(0, 0)), 1);
    EXPECT_EQ(c->Values(1).toString(), QStringLiteral("C1"));
    // Setting column 1 leaves column 0 of the same node null.
    EXPECT_TRUE(c->Values(0).isNull());
    EXPECT_EQ(a->Values(1).toInt(), 10);
    EXPECT_EQ(a->ImageIndex, 3);
    EXPECT_EQ(c->Level(), 2);
    EXPECT_EQ(tree.model()->index(0, 0).data().toString(), QStringLiteral("A"));
    EXPECT_THROW(a->SetValue(-1, 1), ETreeListError);
    // Deleting a takes b and c with it, so 4 nodes become 1 and the three pointers must not be
    // used afterwards. The remaining d moves from index 1 to 0.
    tree.DeleteNode(a);
    EXPECT_EQ(tree.AbsoluteCount(), 1);
    EXPECT_EQ(tree.FirstNode(), d);
    EXPECT_EQ(d->Index(), 0);
}

TEST(UnboundTree, SelectionIsReportedInTreeOrder)
{
    TTreeList tree;
    tree.CreateColumn();
    QList<TTreeListNode*> nodes;
    for (int i = 0; i < 4; ++i) {
        nodes << tree.Add();
        nodes.last()->SetValue(0, i);
    }
    // Selected in the order 3, 1 but returned as 1, 3. The second call adds to the selection
    // instead of replacing it.
    tree.SelectNode(nodes[3]);
    tree.SelectNode(nodes[1]);
    EXPECT_EQ(tree.GetSelections(), (QList<TTreeListNode*>{nodes[1], nodes[3]}));
    EXPECT_EQ(tree.SelectionCount(), 2);
    tree.ClearSelection();
    EXPECT_EQ(tree.SelectionCount(), 0);
}

// A tree that counts what it is told of its data and shows a picture in one header.
class TToldTree : public TTreeList
{
public:
    int sourceChanges = 0;
    int openings = 0;
    // A pixmap with a size is not null, which is all the header test needs; its content does not
    // matter.
    QPixmap glyph{8, 8};

protected:
    void DataSourceChanged() override { ++sourceChanges; }
    void DataSetOpened() override { ++openings; }
    // Hands out a pointer to the tree's own member, so it stays valid as long as the tree lives. A
    // null pointer means the column has no picture.
    const QPixmap* HeaderGlyph(int column) const override { return column == 1 ? &glyph : nullptr; }
};

TEST(BoundTreeHooks, OpeningIsToldOnceAndNodesGiveEveryFieldOfTheirRecord)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("parent_id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("name"), ftString, 40);
    cds.FieldDefs().Add(QStringLiteral("note"), ftString, 40);
    TDataSource source;
    source.SetDataSet(&cds);
    TToldTree tree;
    tree.CreateColumn(QStringLiteral("name"));
    tree.CreateColumn(QStringLiteral("id"));
    tree.SetKeyField(QStringLiteral("id"));
    tree.SetParentField(QStringLiteral("parent_id"));
    // Taking a closed source is a change of source, not an opening.
    tree.SetDataSource(&source);
    EXPECT_EQ(tree.sourceChanges, 1);
    EXPECT_EQ(tree.openings, 0);
    // Creating the dataset opens it while the tree is already attached, which is the one event
    // counted as an opening. The appends that follow do not add to it.
    cds.CreateDataSet();
    EXPECT_EQ(tree.openings, 1);
    cds.AppendRecord({1, QVariant(), QStringLiteral("root"), QStringLiteral("first")});
    cds.AppendRecord({2, 1, QStringLiteral("child"), QStringLiteral("second")});
    EXPECT_EQ(tree.openings, 1);
    // Taking an open source is told as a change of source only.
    TDataSource other;
    // A second source on the same open dataset: the number of source changes goes up, the number
    // of openings stays at 1.
    other.SetDataSet(&cds);
    tree.SetDataSource(&other);
    EXPECT_EQ(tree.sourceChanges, 2);
    EXPECT_EQ(tree.openings, 1);

    // A field without a column, from the node's record; nothing for a foreign field.
    TTreeListNode* child = tree.FindNodeByKey(2);
    ASSERT_NE(child, nullptr);
    // The tree has no column for "note", so the value must come from the node's record rather than
    // from its cells.
    EXPECT_EQ(tree.NodeFieldValue(child, *cds.FieldByName(QStringLiteral("note"))).toString(), "second");
    EXPECT_EQ(tree.NodeFieldValue(child->Parent(), *cds.FieldByName(QStringLiteral("note"))).toString(), "first");
    TClientDataSet foreign;
    foreign.FieldDefs().Add(QStringLiteral("note"), ftString, 40);
    foreign.CreateDataSet();
    // The foreign dataset has a field of the same name. An invalid result shows that a field is
    // accepted by the dataset it belongs to, not by its name.
    EXPECT_FALSE(tree.NodeFieldValue(child, *foreign.FieldByName(QStringLiteral("note"))).isValid());
    EXPECT_FALSE(tree.NodeFieldValue(nullptr, *cds.FieldByName(QStringLiteral("note"))).isValid());

    // The header shows the picture of the column that has one.
    EXPECT_FALSE(tree.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
    EXPECT_FALSE(tree.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
}

TEST(TreeStore, RoundTripsWidthsVisibilityOrderAndRefusesForeignBytes)
{
    TTreeList tree;
    tree.setObjectName(QStringLiteral("t"));
    tree.resize(600, 300);
    TGridColumn& a = tree.CreateColumn(QStringLiteral("a"));
    TGridColumn& b = tree.CreateColumn(QStringLiteral("b"));
    TGridColumn& c = tree.CreateColumn(QStringLiteral("c"));
    a.Width = 120;
    b.Visible = false;
    // Width and Visible are plain members; this call passes the changed values on to the view.
    tree.ItemsChanged();
    // moveSection() takes visual positions: the column at place 2 goes to place 0, so the order
    // becomes c, a, b.
    tree.header()->moveSection(2, 0); // c first
    const QByteArray stored = tree.StoreToStream(QStringLiteral("TreeView"));

    // Width, visibility and order are all changed away from the stored state, so the restore has
    // to bring back each of them.
    a.Width = 50;
    b.Visible = true;
    tree.ItemsChanged();
    tree.header()->moveSection(0, 2);
    tree.RestoreFromStream(stored, QStringLiteral("TreeView"));
    EXPECT_EQ(a.Width, 120);
    EXPECT_FALSE(b.Visible);
    EXPECT_TRUE(c.Visible);
    // Logical column 2 is c, which stands first again.
    EXPECT_EQ(tree.header()->visualIndex(2), 0);
    // Storing the restored tree must give the same bytes, so nothing is lost or altered on the
    // way.
    EXPECT_EQ(tree.StoreToStream(QStringLiteral("TreeView")), stored);

    // In turn: bytes that are not JSON, another format name, version 99 and a negative width. The
    // last one has a valid frame and fails on a column's value, so checking the header alone is
    // not enough.
    const QByteArray bad[] = {QByteArray("\x01\x02garbage"), QByteArray(R"({"format":"QorGridStore","version":1})"),
                              QByteArray(R"({"format":"QorTreeListStore","section":"TreeView","version":99,"columns":[]})"),
                              QByteArray(R"({"format":"QorTreeListStore","section":"TreeView","version":1,"columns":[{"name":"ta","width":-5}]})")};
    for (const QByteArray& bytes : bad) {
        EXPECT_THROW(tree.RestoreFromStream(bytes, QStringLiteral("TreeView")), EGridStoreError);
        // A refused store must leave the arrangement as a whole untouched, with no part of it
        // applied before the error.
        EXPECT_EQ(tree.StoreToStream(QStringLiteral("TreeView")), stored); // nothing changed
    }
}

} // namespace

namespace {

// An open chain: sorting, a full refresh and the find filter give every open level back to
// the view in one walk (the view then opens at most kMaxShownDepth levels).
TEST_F(BoundTree, OpenChainsKeepTheirOpenStateThroughSortRefreshAndFind)
{
    for (const int depth : {20000, 40000, 100000}) {
        SCOPED_TRACE(depth);
        tree.SetDataSource(nullptr);
        cds.EmptyDataSet();
        cds.DisableControls();
        for (int i = 1; i <= depth; ++i)
            cds.AppendRecord({i, i == 1 ? QVariant() : QVariant(i - 1), QStringLiteral("node %1").arg(i)});
        cds.EnableControls();
        Bind();
        tree.FullExpand();
        // The view's open levels, counted down the chain.
        const auto openLevels = [&] {
            int open = 0;
            QModelIndex index = tree.model()->index(0, 0);
            while (index.isValid() && tree.isExpanded(index)) {
                ++open;
                index = tree.model()->index(0, 0, index);
            }
            return open;
        };
        // Every node is open, but the view shows at most kMaxShownDepth levels. The steps below
        // must come back to this same number.
        ASSERT_EQ(openLevels(), TTreeList::kMaxShownDepth);
        // Each node has at most one child, so sorting moves nothing; what is tested is that the
        // open state survives the sort.
        tree.SetSortColumn(0, Qt::DescendingOrder);
        EXPECT_EQ(openLevels(), TTreeList::kMaxShownDepth);
        tree.FullRefresh();
        EXPECT_EQ(openLevels(), TTreeList::kMaxShownDepth);
        // The deepest node matches: the whole chain stays; nothing matches: the chain goes.
        tree.FindEdit()->setText(QStringLiteral("node %1").arg(depth));
        EXPECT_FALSE(tree.isRowHidden(0, QModelIndex()));
        EXPECT_EQ(openLevels(), TTreeList::kMaxShownDepth);
        tree.FindEdit()->setText(QStringLiteral("zzz"));
        EXPECT_TRUE(tree.isRowHidden(0, QModelIndex()));
        tree.FindEdit()->clear();
        EXPECT_FALSE(tree.isRowHidden(0, QModelIndex()));
        EXPECT_TRUE(tree.LastNode()->Expanded() || !tree.LastNode()->HasChildren());
        // In a chain each GetNext() goes one level down, so 5000 steps from the root end at the
        // node on level 5000.
        TTreeListNode* n = tree.FirstNode();
        for (int level = 0; level < 5000; ++level)
            n = n->GetNext();
        EXPECT_TRUE(n->Expanded()); // below what the view opens, the nodes keep their state
    }
}

// The preview line: a chosen column's text as one plain, elided line under each node's cells,
// the column itself no longer shown, the rows one line taller, open and closed nodes alike.
TEST(TreePreview, LineUnderTheCellsFromAHiddenColumn)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("parent_id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("name"), ftString, 40);
    cds.FieldDefs().Add(QStringLiteral("descr"), ftMemo);
    cds.CreateDataSet();
    // 40 times 13 characters less the trimmed blank make 519 characters, far too wide for a tree
    // of 500 pixels, so this line has to be elided.
    const QString longText = QStringLiteral("Beschreibung ").repeated(40).trimmed();
    const QVariant null;
    // The preview puts this on one line with a blank for each of carriage return, line feed and
    // tab, which is why the expected text has two blanks after "erste Zeile".
    cds.AppendRecord({1, null, QStringLiteral("Eins"), QStringLiteral("erste Zeile\r\nzweite\tZeile")});
    cds.AppendRecord({2, 1, QStringLiteral("Zwei"), null});
    cds.AppendRecord({3, null, QStringLiteral("Drei"), longText});
    cds.AppendRecord({4, null, QStringLiteral("Vier"), QStringLiteral("<b>kein</b> &amp; Markup")});
    TDataSource source;
    source.SetDataSet(&cds);
    TTreeList tree;
    tree.setObjectName(QStringLiteral("tree"));
    TGridColumn& name = tree.CreateColumn(QStringLiteral("name"));
    TGridColumn& descr = tree.CreateColumn(QStringLiteral("descr"));
    tree.CreateColumn(QStringLiteral("id"));
    tree.SetKeyField(QStringLiteral("id"));
    tree.SetParentField(QStringLiteral("parent_id"));
    tree.SetDataSource(&source);
    tree.resize(500, 300);
    tree.show();
    // Pending layout work has to be finished before row heights and rectangles are measured; the
    // same holds after each change below.
    QApplication::processEvents();
    const int nameCol = tree.ColumnIndex(&name), descrCol = tree.ColumnIndex(&descr), idCol = 2;
    TTreeListNode* one = tree.FindNodeByKey(1);
    TTreeListNode* two = tree.FindNodeByKey(2);
    TTreeListNode* three = tree.FindNodeByKey(3);
    TTreeListNode* four = tree.FindNodeByKey(4);
    ASSERT_TRUE(one && two && three && four);

    // Kept for the end of the test, where switching the preview off must bring back this exact
    // height.
    const int plainHeight = tree.CellHeight(one);
    ASSERT_GT(plainHeight, 0);
    EXPECT_FALSE(tree.isColumnHidden(descrCol));
    EXPECT_TRUE(tree.PreviewRect(one).isNull()); // no line before one is chosen
    EXPECT_TRUE(tree.PreviewText(one).isEmpty());

    tree.SetPreviewColumn(&descr);
    QApplication::processEvents();
    EXPECT_EQ(tree.PreviewColumn(), &descr);
    EXPECT_TRUE(tree.isColumnHidden(descrCol));
    EXPECT_TRUE(descr.Visible); // the column's own flag (and so the stored arrangement) is untouched
    // The cells keep one line (the two-line text is no longer a cell); the line adds its own.
    const int cellHeight = tree.CellRect(one, nameCol).height();
    EXPECT_GE(cellHeight, tree.fontMetrics().height());
    EXPECT_LT(cellHeight, 2 * tree.fontMetrics().height());
    EXPECT_EQ(tree.CellHeight(one), cellHeight + tree.PreviewLineHeight());

    // Texts: one line, NULL empty, markup as it stands.
    const struct
    {
        TTreeListNode* node;
        QString text;
    } texts[] = {
        {one, QStringLiteral("erste Zeile  zweite Zeile")},
        {two, QString()},
        {three, longText},
        {four, QStringLiteral("<b>kein</b> &amp; Markup")},
    };
    // Node 2 needs its parent open, as a node without a row on screen has no preview rectangle.
    tree.FullExpand();
    QApplication::processEvents();
    for (const auto& t : texts)
        EXPECT_EQ(tree.PreviewText(t.node), t.text) << t.node->Key().toInt();

    // Geometry: under the node's cells, from its indent to the last column's end, and the
    // next row right below it.
    const QList<TTreeListNode*> order{one, two, three, four};
    for (int i = 0; i < order.size(); ++i) {
        TTreeListNode* n = order[i];
        const QRect line = tree.PreviewRect(n);
        const QRect cell = tree.CellRect(n, nameCol);
        ASSERT_TRUE(line.isValid()) << i;
        EXPECT_EQ(line.top(), cell.bottom() + 1) << i;
        EXPECT_EQ(line.height(), tree.PreviewLineHeight()) << i;
        EXPECT_EQ(line.left(), cell.left()) << i;
        // The id column is the last one, so the line ends where that cell ends.
        EXPECT_EQ(line.right(), tree.CellRect(n, idCol).right()) << i;
        if (i + 1 < order.size()) {
            EXPECT_EQ(tree.CellRect(order[i + 1], nameCol).top(), line.bottom() + 1) << i;
        }
    }
    EXPECT_EQ(tree.PreviewRect(two).left(), tree.PreviewRect(one).left() + tree.indentation());

    // Collapsed: the child's line goes with it and the next root follows the parent's line.
    one->Collapse(false);
    QApplication::processEvents();
    EXPECT_TRUE(tree.PreviewRect(two).isNull());
    EXPECT_TRUE(tree.PreviewShownText(two).isEmpty());
    // With node 2 gone from view, node 3 moves up to the row directly below the preview line of
    // node 1.
    EXPECT_EQ(tree.CellRect(three, nameCol).top(), tree.PreviewRect(one).bottom() + 1);
    one->Expand(false);
    QApplication::processEvents();
    EXPECT_EQ(tree.PreviewRect(two).top(), tree.CellRect(two, nameCol).bottom() + 1);

    // Elided to the line's width; all of it once there is room.
    const QString shortShown = tree.PreviewShownText(three);
    EXPECT_TRUE(shortShown.endsWith(QChar(0x2026))) << shortShown.toStdString();
    // Without the final ellipsis character, what is shown must be the beginning of the full text.
    EXPECT_TRUE(longText.startsWith(shortShown.chopped(1)));
    EXPECT_LE(tree.fontMetrics().horizontalAdvance(shortShown), tree.PreviewRect(three).width());
    // The line reaches to the end of the last column, so widening that column gives the line room
    // for the whole text.
    tree.setColumnWidth(idCol, tree.fontMetrics().horizontalAdvance(longText) + 50);
    QApplication::processEvents();
    EXPECT_EQ(tree.PreviewShownText(three), longText);

    // Painted: text in the line of a described node, nothing in the line of a NULL one.
    tree.setColumnWidth(idCol, 100);
    QApplication::processEvents();
    const QImage image = tree.viewport()->grab().toImage();
    // Counts the pixels that differ from the background. The background is sampled near the right
    // edge at half height, so the measured area must be free of text there. The border pixels are
    // left out, and columns beyond the image are not read.
    const auto inkIn = [&](const QRect& r) {
        const QColor base = image.pixelColor(r.right() - 1, r.center().y());
        int ink = 0;
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x = r.left() + 1; x < std::min(r.right(), image.width() - 1); ++x)
                ink += image.pixelColor(x, y) != base;
        return ink;
    };
    ASSERT_FALSE(tree.PreviewRect(one).isEmpty());
    EXPECT_GT(inkIn(tree.PreviewRect(one)), 0);
    EXPECT_EQ(inkIn(tree.PreviewRect(two)), 0);
    EXPECT_GT(inkIn(tree.CellRect(two, nameCol)), 0); // the NULL line's own cells are painted

    // The stored arrangement and best fit leave the hidden column's own width alone.
    const int descrWidth = descr.Width;
    ASSERT_GT(descrWidth, 0);
    // Both steps touch column widths, and the hidden column must come through them with its width
    // and its hidden state unchanged.
    tree.ApplyBestFit();
    tree.RestoreFromStream(tree.StoreToStream(QStringLiteral("t")), QStringLiteral("t"));
    EXPECT_EQ(descr.Width, descrWidth);
    EXPECT_TRUE(tree.isColumnHidden(descrCol));

    // Off again: the column is back, the rows shrink; a column of another tree is refused.
    TTreeList other;
    TGridColumn& foreign = other.CreateColumn(QStringLiteral("x"));
    EXPECT_THROW(tree.SetPreviewColumn(&foreign), ETreeListError);
    // The refused call leaves the preview column chosen before in place.
    EXPECT_EQ(tree.PreviewColumn(), &descr);
    tree.SetPreviewColumn(nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(tree.isColumnHidden(descrCol));
    // The view gets the width back from before the column was hidden.
    EXPECT_EQ(tree.columnWidth(descrCol), descrWidth);
    EXPECT_EQ(tree.CellHeight(one), plainHeight);
    EXPECT_TRUE(tree.PreviewRect(one).isNull());
}

} // namespace
