// Column headers of the banded view: a header's own style (background, text colour), widths
// changed by dragging a header's right edge with the mouse, and a view that shows no focused
// row while its dataset keeps the cursor.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"

#include <vector>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TCountingView : public TGridBandedView
{
public:
    QList<int> sized;

protected:
    void ColumnSizeChanged(int column) override { sized.append(column); }
};

class GridHeaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftInteger);
        cds.CreateDataSet();
        for (int i = 0; i < 5; ++i)
            cds.AppendRecord({i + 1, QStringLiteral("Name %1").arg(i), 10 * i});
        cds.First();
        source.SetDataSet(&cds);
        view.resize(600, 300);
        view.SetDataSource(&source);
        view.CreateAllColumns();
        view.show();
    }
    int Col(const char* field) { return view.ColumnIndex(view.ColumnByFieldName(QString::fromLatin1(field))); }
    // Pixels of the header of a column whose colour is close to `colour` (text strokes are
    // anti-aliased: only their core keeps the colour).
    int PixelsLike(int column, const QColor& colour)
    {
        const QImage image = view.viewport()->grab().toImage();
        const QRect r = view.HeaderRect(column);
        int n = 0;
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x = r.left() + 1; x < r.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (std::abs(p.red() - colour.red()) < 60 && std::abs(p.green() - colour.green()) < 60
                    && std::abs(p.blue() - colour.blue()) < 60)
                    ++n;
            }
        return n;
    }

    TClientDataSet cds;
    TDataSource source;
    TCountingView view;
};

TEST_F(GridHeaderTest, HeaderStyleColoursOnlyItsOwnHeader)
{
    view.Styles()[QStringLiteral("red")] = TGridStyle{QColor(), QColor(Qt::red), QFont(), false};
    view.Styles()[QStringLiteral("blueBack")] = TGridStyle{QColor(0, 0, 200), QColor(Qt::white), QFont(), false};
    view.Column(Col("id")).HeaderStyleName = QStringLiteral("red");
    view.Column(Col("name")).HeaderStyleName = QStringLiteral("blueBack");
    view.Column(Col("amount")).HeaderStyleName = QStringLiteral("nosuchstyle"); // unknown: plain header
    view.ItemsChanged();
    QApplication::processEvents();

    struct TCase
    {
        const char* column;
        QColor colour;
        bool expected;
    } cases[] = {
        {"id", Qt::red, true},
        {"name", Qt::red, false},
        {"amount", Qt::red, false},
        {"name", QColor(0, 0, 200), true},
        {"id", QColor(0, 0, 200), false},
        {"amount", QColor(0, 0, 200), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PixelsLike(Col(c.column), c.colour) > 0, c.expected) << c.column << ' ' << c.colour.name().toStdString();
    // The background fills the header (but for its frame); the cells below keep theirs.
    const QImage image = view.viewport()->grab().toImage();
    const QRect header = view.HeaderRect(Col("name"));
    EXPECT_EQ(image.pixelColor(header.left() + 2, header.top() + 2), QColor(0, 0, 200));
    const QRect cell = view.CellRect(0, Col("name"));
    EXPECT_NE(image.pixelColor(cell.right() - 2, cell.bottom() - 2), QColor(0, 0, 200));
}

TEST_F(GridHeaderTest, DraggingAHeaderEdgeSizesTheColumn)
{
    const int name = Col("name");
    const int amount = Col("amount");
    struct TCase
    {
        const char* what;
        int dx;
        bool sizing;
        int expectedWidth; // -1: unchanged
    } cases[] = {
        {"wider", 40, true, 140},
        {"narrower", -30, true, 70},
        {"never under the minimum", -95, true, 20},
        {"switched off", 40, false, -1},
    };
    for (const TCase& c : cases) {
        view.Column(name).Width = 100;
        view.Column(name).MinWidth = 20;
        view.Options().ColumnSizing = c.sizing;
        view.ItemsChanged();
        view.sized.clear();
        const QRect before = view.HeaderRect(name);
        const int nextLeft = view.HeaderRect(amount).left();
        const QPoint from(before.right(), before.center().y());
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view.viewport(), from + QPoint(c.dx / 2, 0));
        QTest::mouseMove(view.viewport(), from + QPoint(c.dx, 0));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(c.dx, 0));
        const int width = c.expectedWidth < 0 ? 100 : c.expectedWidth;
        EXPECT_EQ(view.Column(name).Width, width) << c.what;
        EXPECT_EQ(view.HeaderRect(name).width(), before.width() + width - 100) << c.what;
        if (c.sizing) // switched off, the press starts moving the column instead
            EXPECT_EQ(view.HeaderRect(amount).left(), nextLeft + width - 100) << c.what;
        // Compared as a standard vector: Qt's list comparison passes a null pointer to memcmp for
        // empty lists, which the sanitizer reports.
        const std::vector<int> sized(view.sized.begin(), view.sized.end());
        EXPECT_EQ(sized, c.expectedWidth < 0 ? std::vector<int>{} : std::vector<int>{name}) << c.what;
    }
    EXPECT_EQ(view.Column(name).SortOrder, TGridSortOrder::None); // an edge press is no sorting click
}

TEST_F(GridHeaderTest, EdgePressWithoutMoveOrInsideHeaderChangesNoWidth)
{
    view.Options().ColumnSizing = true;
    const int name = Col("name");
    view.Column(name).Width = 100;
    view.ItemsChanged();
    const QRect r = view.HeaderRect(name);
    // Pressed on the edge and released there: no change, no event.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right(), r.center().y()));
    EXPECT_EQ(view.Column(name).Width, 100);
    EXPECT_TRUE(view.sized.isEmpty());
    EXPECT_EQ(view.Column(name).SortOrder, TGridSortOrder::None);
    // A click inside the header still sorts and sizes nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_EQ(view.Column(name).SortOrder, TGridSortOrder::Ascending);
    EXPECT_EQ(view.Column(name).Width, 100);
    EXPECT_TRUE(view.sized.isEmpty());
}

TEST_F(GridHeaderTest, NoFocusedRowUntilTheFocusMoves)
{
    QList<std::pair<int, bool>> focusedCells; // record index, focused, per painted cell
    view.OnCustomDrawCell = [&](TGridBandedView&, TGridCellDrawInfo& cell, bool&) {
        if (cell.Focused || cell.Selected)
            focusedCells.append({cell.RecordIndex, cell.Focused});
    };
    view.SetFocusedColumn(Col("name"));
    view.SetFocusedRow(2);
    ASSERT_EQ(view.FocusedRow(), 2);
    ASSERT_EQ(cds.RecNo(), 3);

    view.SetNoFocusedRow(true);
    EXPECT_TRUE(view.NoFocusedRow());
    EXPECT_EQ(view.FocusedRow(), -1);
    EXPECT_EQ(cds.RecNo(), 3); // the dataset keeps its cursor
    focusedCells.clear();
    (void)view.viewport()->grab(); // paints
    EXPECT_TRUE(focusedCells.isEmpty());

    // Ended by the view's own focus change, by the dataset moving, and by the call.
    const std::function<void()> ends[] = {
        [&] { view.SetFocusedRow(4); },
        [&] { cds.First(); },
        [&] { view.SetNoFocusedRow(false); },
    };
    for (const auto& end : ends) {
        view.SetNoFocusedRow(true);
        ASSERT_EQ(view.FocusedRow(), -1);
        end();
        EXPECT_FALSE(view.NoFocusedRow());
        EXPECT_EQ(view.FocusedRow(), cds.RecNo() - 1);
        focusedCells.clear();
        (void)view.viewport()->grab(); // paints
        EXPECT_TRUE(focusedCells.contains(std::pair<int, bool>{cds.RecNo() - 1, true}));
    }
}

} // namespace
