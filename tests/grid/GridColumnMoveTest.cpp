// Moving columns of the banded view: by code (before or after a column, into its band and
// column row) and by dragging headers, onto other headers and onto the group-by box, and
// group-by box items back out of it. A click without a drag still sorts.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Each test starts from a fresh fixture, so no move or grouping carries over. Mouse positions come
// from the view's own rectangles, and the outcome is read back through ShownOrder, GroupedColumns
// or the column's fields.
class GridColumnMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("region"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftInteger);
        cds.CreateDataSet();
        // The regions alternate, so region has two distinct values of three records each and
        // grouping by it must give two groups.
        const char* regions[] = {"North", "South"};
        for (int i = 0; i < 6; ++i)
            cds.AppendRecord({i + 1, QString::fromLatin1(regions[i % 2]), 10 - i});
        source.SetDataSet(&cds);
        view.resize(600, 300);
        view.Options().ShowGroupByBox = true;
        view.SetDataSource(&source);
        view.CreateAllColumns();
        view.show();
    }
    // Field names of band 0's first row, left to right on screen.
    QStringList ShownOrder()
    {
        // Takes each column with a non-empty header rectangle, whatever its band. Pairs compare by
        // left edge first, so sorting gives the screen order, independent of column indexes.
        QList<std::pair<int, QString>> shown;
        for (int i = 0; i < view.ColumnCount(); ++i)
            if (!view.HeaderRect(i).isEmpty())
                shown.append({view.HeaderRect(i).left(), view.Column(i).FieldName});
        std::sort(shown.begin(), shown.end());
        QStringList names;
        for (const auto& s : shown)
            names.append(s.second);
        return names;
    }
    int Col(const char* field) { return view.ColumnIndex(view.ColumnByFieldName(QString::fromLatin1(field))); }
    void Mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
    {
        // The buttons argument is the state after the event: left for a press or move, none for
        // the release. sendEvent delivers at once, so the caller can check the result on its next
        // line.
        QMouseEvent e(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    void Drag(const QPoint& from, const QPoint& to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The first of two moves goes halfway and one pixel lower: a drag from (200, 40) to (100,
        // 40) passes (150, 41).
        Mouse(QEvent::MouseMove, (from + to) / 2 + QPoint(0, 1), Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // Members are destroyed in reverse order: the view goes before the source it reads from, and
    // the source before its dataset.
    TClientDataSet cds;
    TDataSource source;
    TGridBandedView view;
};

TEST_F(GridColumnMoveTest, MoveColumnPlacesBeforeOrAfterItsTarget)
{
    // The cases build on each other, since the view keeps its order between them. From id, region,
    // amount the first gives amount, id, region; the second starts there and puts amount back at
    // the end.
    struct TCase
    {
        const char* column;
        const char* target;
        bool after;
        QStringList order;
    } cases[] = {
        {"amount", "id", false, {"amount", "id", "region"}},
        {"amount", "region", true, {"id", "region", "amount"}},
        {"id", "amount", true, {"region", "amount", "id"}},
        {"region", "region", false, {"region", "amount", "id"}}, // onto itself: nothing moves
    };
    for (const TCase& c : cases) {
        view.MoveColumn(Col(c.column), Col(c.target), c.after);
        EXPECT_EQ(ShownOrder(), c.order) << c.column << " -> " << c.target;
    }
    // Into another band and column row: the column takes its target's place there.
    view.AddBand(QStringLiteral("Second"));
    view.Column(Col("region")).BandIndex = 1;
    view.Column(Col("region")).RowIndex = 0;
    // Band and row were assigned directly on the column, so the view is told before the next move
    // relies on them.
    view.ItemsChanged();
    view.MoveColumn(Col("id"), Col("region"));
    EXPECT_EQ(view.Column(Col("id")).BandIndex, 1);
    EXPECT_LT(view.HeaderRect(Col("id")).left(), view.HeaderRect(Col("region")).left());
    EXPECT_THROW(view.MoveColumn(Col("id"), 99), EGridError);
}

TEST_F(GridColumnMoveTest, DraggingAHeaderMovesItAndOnlyAClickSorts)
{
    const QRect id = view.HeaderRect(Col("id"));
    const QRect amount = view.HeaderRect(Col("amount"));
    // The drop lands three pixels inside id's left edge, which counts as before id.
    Drag(amount.center(), QPoint(id.left() + 3, id.center().y()));
    EXPECT_EQ(ShownOrder(), (QStringList{"amount", "id", "region"}));
    for (int i = 0; i < view.ColumnCount(); ++i)
        EXPECT_EQ(view.Column(i).SortOrder, TGridSortOrder::None) << i; // a drag does not sort

    // Read again, because the drag has shifted the headers. Press and release at one point, with
    // no move between, make a click.
    const QRect region = view.HeaderRect(Col("region"));
    Mouse(QEvent::MouseButtonPress, region.center(), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, region.center(), Qt::NoButton);
    EXPECT_EQ(view.Column(Col("region")).SortOrder, TGridSortOrder::Ascending);
    EXPECT_EQ(ShownOrder(), (QStringList{"amount", "id", "region"}));
}

TEST_F(GridColumnMoveTest, HeadersDroppedOnTheGroupByBoxGroupAndItemsDraggedOutUngroup)
{
    const int boxY = 4 + view.LineHeight() / 2;
    Drag(view.HeaderRect(Col("region")).center(), QPoint(40, boxY));
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(view.GroupedColumns().size(), 1);
    EXPECT_EQ(view.GroupedColumns()[0]->FieldName, QStringLiteral("region"));
    EXPECT_EQ(view.DataController().GroupCount(), 2);

    // Right of the region item: grouped second; left of it: first.
    QList<QRect> items = view.GroupByBoxItemRects();
    ASSERT_EQ(items.size(), 1);
    Drag(view.HeaderRect(Col("amount")).center(), QPoint(items[0].right() + 20, boxY));
    QStringList grouping;
    for (const TGridColumn* c : view.GroupedColumns())
        grouping.append(c->FieldName);
    EXPECT_EQ(grouping, (QStringList{"region", "amount"}));
    items = view.GroupByBoxItemRects();
    ASSERT_EQ(items.size(), 2);
    // The second item, amount, is dropped two pixels inside the left edge of the first, so region,
    // amount becomes amount, region.
    Drag(items[1].center(), QPoint(items[0].left() + 2, boxY));
    grouping.clear();
    for (const TGridColumn* c : view.GroupedColumns())
        grouping.append(c->FieldName);
    EXPECT_EQ(grouping, (QStringList{"amount", "region"}));

    // Out of the box: ungrouped.
    items = view.GroupByBoxItemRects();
    // Item 0 is amount by now; the drop point lies 20 pixels above the viewport's bottom, well
    // below the box, and region stays grouped.
    Drag(items[0].center(), QPoint(100, view.viewport()->height() - 20));
    ASSERT_EQ(view.GroupedColumns().size(), 1);
    EXPECT_EQ(view.GroupedColumns()[0]->FieldName, QStringLiteral("region"));

    // A column that may not group stays where it is.
    view.Column(Col("id")).Groupable = false;
    // The same kind of drop grouped amount above, so the unchanged count comes from Groupable
    // alone.
    Drag(view.HeaderRect(Col("id")).center(), QPoint(view.GroupByBoxItemRects()[0].right() + 20, boxY));
    EXPECT_EQ(view.GroupedColumns().size(), 1);
}

} // namespace
