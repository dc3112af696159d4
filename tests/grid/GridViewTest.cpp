// The banded grid view: painting only the rows on screen, a rendered grouped grid with
// sums (indent and header pixels, saved as an artefact), sorting by header clicks, keyboard
// selection, best fit, in-place editing and the stored arrangement.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"
#include "platform/widgets/KitControls.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Cycles through seven amounts from 0.25 to 6.25; for example i = 13 gives 13 % 7 = 6, so 6.25,
// the greatest.
TDecimal Amount(int i)
{
    const QString text = QString::number(i % 7) + QStringLiteral(".25");
    return *TDecimal::Parse(QStringView(text));
}

// Takes the point in viewport coordinates. sendEvent delivers at once, so the view has handled
// press and release when this returns. The release reports no held button, as Qt does once the
// last one is up.
void Click(TGridBandedView& view, const QPoint& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
}

class GridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("region"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftBCD);
        cds.CreateDataSet();
        const char* regions[] = {"North", "South", "East"};
        // The region follows from i % 3, so id 1 is North, id 2 South and id 3 East, each region
        // with 100 records.
        for (int i = 0; i < 300; ++i)
            cds.AppendRecord({i + 1, QString::fromLatin1(regions[i % 3]),
                              QVariant::fromValue(Amount(i))});
        cds.First();
        source.SetDataSet(&cds);
        view.setObjectName(QStringLiteral("tvOrders"));
        view.resize(500, 300);
        view.SetDataSource(&source);
        view.CreateAllColumns();
    }
    TClientDataSet cds;
    TDataSource source;
    TGridBandedView view;
};

TEST_F(GridViewTest, PaintsOnlyTheRowsOnScreen)
{
    int cells = 0;
    // Counts calls and leaves the flag alone, so the view still draws its cells itself.
    view.OnCustomDrawCell = [&](TGridBandedView&, TGridCellDrawInfo&, bool&) { ++cells; };
    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The + 1 is for a row cut off at the bottom, and the check below grants one row more. With
    // heights of 20 pixels that is 280 / 20 + 1 = 15 rows, at most 16 * 3 = 48 cells, against 900
    // in the whole dataset.
    const int rowsOnScreen = (300 - view.LineHeight()) / view.RecordHeight() + 1;
    EXPECT_GT(cells, 0);
    EXPECT_LE(cells, (rowsOnScreen + 1) * view.ColumnCount());
}

TEST_F(GridViewTest, RenderedGroupedGridShowsIndentsHeadersAndSums)
{
    view.Options().ShowFooter = true;
    view.Options().ShowBandHeaders = false;
    view.Band(0).Caption = QStringLiteral("Orders");
    view.DataController().GroupSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}}};
    view.DataController().FooterSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}}};
    // The summary lists were replaced through references, so the controller is told separately.
    view.DataController().SummariesChanged();
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("region")), 0);
    view.DataController().FullExpand();
    view.OptionsChanged();

    std::vector<int> indentLevels;
    // Runs for group rows too. Returning without setting done leaves their indent to the grid; for
    // data rows done = true tells the grid that the area is already filled.
    view.OnCustomDrawIndentArea = [&](TGridBandedView&, QPainter& painter, const TGridIndentInfo& info, const QRect& rect, bool& done) {
        indentLevels.push_back(info.Level);
        if (info.RowInfo.IsGroup())
            return;
        painter.fillRect(rect, QColor(255, 0, 0)); // the handler paints, the grid keeps its lines
        done = true;
    };
    const QImage image = view.grab().toImage();
    const QString artefact = QDir(QStringLiteral(QOR_BIN_DIR)).filePath(QStringLiteral("../grid_grouped_view.png"));
    image.save(artefact);

    // all_of is true for an empty range, so the next check would pass without a single call. One
    // grouping column gives level 0.
    ASSERT_FALSE(indentLevels.empty());
    EXPECT_TRUE(std::all_of(indentLevels.begin(), indentLevels.end(), [](int l) { return l == 0; }));
    // The first data row (under the "East" group row) has its indent painted by the handler.
    const int header = view.LineHeight(); // one header row, no band header, no group-by box
    // Skips the header and the East group row, then goes half a record down; indentX is the middle
    // of the first indent, right of the indicator column. The middle keeps the sampled pixel away
    // from the grid lines.
    const int firstDataY = header + view.GroupRowHeight() + view.RecordHeight() / 2;
    const int indentX = view.Options().IndicatorWidth + view.Options().IndentWidth / 2;
    EXPECT_EQ(image.pixelColor(indentX, firstDataY), QColor(255, 0, 0));
    // The header row is painted in the button colour, the data area is not.
    const QColor headerColour = view.palette().color(QPalette::Button);
    EXPECT_EQ(image.pixelColor(view.DataLeft() + 40, header / 2 + 1).rgb(), headerColour.rgb());
    // Group sums are the hand-computed ones: East holds ids 3, 6, ..., 300 (i % 3 == 2).
    TDecimal east;
    for (int i = 2; i < 300; i += 3)
        east += Amount(i);
    // Group 0 is East although it was appended third, as groups come in ascending order of their
    // value. Decimals add up exactly, so the sums can be compared for equality.
    EXPECT_EQ(view.DataController().GroupSummaryValue(0, 0).value<TDecimal>(), east);
    EXPECT_EQ(view.DataController().GroupValue(0).toString(), QStringLiteral("East"));
}

TEST_F(GridViewTest, HeaderClicksSortAndKeysMoveFocusAndSelection)
{
    view.show();
    TGridColumn& amount = *view.ColumnByFieldName(QStringLiteral("amount"));
    // The header stays where it is while the rows are sorted anew, so one rectangle serves both
    // clicks.
    const QRect header = view.HeaderRect(view.ColumnIndex(&amount));
    Click(view, header.center());
    EXPECT_EQ(amount.SortOrder, TGridSortOrder::Ascending);
    Click(view, header.center());
    EXPECT_EQ(amount.SortOrder, TGridSortOrder::Descending);
    EXPECT_EQ(view.DataController().Value(0, QStringLiteral("amount")).value<TDecimal>().ToString(), QStringLiteral("6.25"));

    view.DataController().SetMultiSelect(true);
    // Row 0 is the anchor of the selection. Two Shift+Down presses extend it to rows 0, 1 and 2:
    // three selected, with the focus on the last.
    view.SetFocusedRow(0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &down);
    QApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.FocusedRow(), 2);
    EXPECT_EQ(view.DataController().SelectedRowCount(), 3);
    // The cursor followed: the dataset stands on the focused row's record.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), view.DataController().Value(2, QStringLiteral("id")).toInt());
}

// Columns grouped and sorted while their dataset is closed (a form sets up its grid before
// the query runs): the grouping and order take effect when the dataset opens, and stay
// through a close and reopen.
TEST(GridViewBeforeOpenTest, GroupingAndSortingSetBeforeTheDatasetOpensAreApplied)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("region"), ftString, 20);
    TDataSource source;
    source.SetDataSet(&cds);
    TGridBandedView view;
    view.resize(400, 300);
    view.SetDataSource(&source);
    TGridColumn& id = view.CreateColumn(QStringLiteral("id"));
    TGridColumn& region = view.CreateColumn(QStringLiteral("region"));
    view.GroupByColumn(region, 0);
    // The sort order is written straight into the column, and ItemsChanged then makes the view
    // take it over.
    id.SortOrder = TGridSortOrder::Descending;
    view.ItemsChanged();

    // The second round opens the dataset again without setting up the view anew, so the grouping
    // and order it finds have outlived Close.
    for (int round = 0; round < 2; ++round) {
        cds.CreateDataSet();
        for (int i = 1; i <= 6; ++i)
            cds.AppendRecord({i, i % 2 ? QStringLiteral("Nord") : QStringLiteral("Süd")});
        TGridDataController& c = view.DataController();
        c.FullExpand();
        ASSERT_EQ(c.Grouping(), QStringList{QStringLiteral("region")}) << round;
        ASSERT_EQ(c.GroupCount(), 2) << round;
        EXPECT_EQ(c.GroupValue(0).toString(), QStringLiteral("Nord")) << round;
        QList<int> ids;
        // Maps each position to a record index before reading the value. Nord holds the odd ids
        // and Süd the even ones, each descending: 5, 3, 1, then 6, 4, 2.
        for (int p = 0; p < c.FilteredRecordCount(); ++p)
            ids << c.RecordValue(c.FilteredRecordIndex(p), QStringLiteral("id")).toInt();
        EXPECT_EQ(ids, (QList<int>{5, 3, 1, 6, 4, 2})) << round;
        cds.Close();
    }
}

TEST_F(GridViewTest, BestFitMeasuresARealWidthAndEditingWritesTheField)
{
    TGridColumn& region = *view.ColumnByFieldName(QStringLiteral("region"));
    // Starts too narrow for the region names, so the width seen afterwards has to come from the
    // measurement. The bound of 200 pixels catches a result far wider than the texts need.
    region.Width = 5;
    view.ApplyBestFit(&region);
    EXPECT_GE(region.Width, view.fontMetrics().horizontalAdvance(QStringLiteral("South")));
    EXPECT_LT(region.Width, 200);

    view.show();
    // Row 1 is the record with id 2 and region South, since regions[1] is South.
    view.SetFocusedRow(1);
    view.SetFocusedColumn(view.ColumnIndex(&region));
    ASSERT_TRUE(view.ShowEditor());
    auto* edit = qobject_cast<QLineEdit*>(view.Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("South"));
    // The quote and the angle brackets have to reach the field unchanged, neither escaped nor read
    // as markup.
    edit->setText(QStringLiteral("O'Brien <b>"));
    view.HideEditor(true);
    cds.Post();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("region"))->AsString(), QStringLiteral("O'Brien <b>"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 2);
}

TEST_F(GridViewTest, StoreRoundTripOnAFreshViewAndUnreadableBytesChangeNothing)
{
    view.SetStoreName(QStringLiteral("OrdersLayout"));
    // Band 0 exists already, so the new band has index 1, which amount then refers to.
    view.AddBand(QStringLiteral("Money"));
    TGridColumn& amount = *view.ColumnByFieldName(QStringLiteral("amount"));
    amount.BandIndex = 1;
    amount.Width = 123;
    view.ColumnByFieldName(QStringLiteral("id"))->Visible = false;
    view.SetColumnSortOrder(amount, TGridSortOrder::Descending);
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("region")), 0);
    view.DataController().FooterSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Average, QStringLiteral("0.000"), {}}};
    QByteArray stored = view.StoreToJson();

    TGridBandedView fresh;
    // No store name is set here, so the view writes its object name in that place, which is why
    // the expected text below has storeName replaced.
    fresh.setObjectName(QStringLiteral("tvOrders"));
    fresh.SetDataSource(&source);
    fresh.CreateColumn(QStringLiteral("id")); // one column exists, the others are added
    fresh.RestoreFromJson(stored);
    EXPECT_EQ(fresh.StoreToJson(), stored.replace("\"storeName\":\"OrdersLayout\"", "\"storeName\":\"tvOrders\""));
    EXPECT_EQ(fresh.ColumnCount(), 3);
    EXPECT_EQ(fresh.DataController().Grouping(), QStringList{QStringLiteral("region")});

    // A refused restore must change nothing, so the state after each bad input is compared with
    // this snapshot.
    const QByteArray before = fresh.StoreToJson();
    // The inputs fail at different depths: no JSON at all, a version of 9, a negative width, and
    // one byte past the size limit. In the fourth a good column comes before the unknown sort
    // order, so nothing may be applied until the whole text is checked.
    const QByteArray garbage[] = {
        QByteArray("\xff\x0aTPF0TcxGridDBBandedTableView", 29), // the original control kit's stream
        R"({"format":"qor.gridview","version":9,"columns":[]})",
        R"({"format":"qor.gridview","version":1,"columns":[{"name":"x","width":-5}]})",
        R"({"format":"qor.gridview","version":1,"columns":[{"field":"amount"},{"name":"y","sortOrder":"sideways"}]})",
        QByteArray(TGridBandedView::kMaxStoreBytes + 1, '{'),
    };
    for (const QByteArray& bytes : garbage) {
        EXPECT_THROW(fresh.RestoreFromJson(bytes), EGridStoreError);
        EXPECT_EQ(fresh.StoreToJson(), before);
    }
}

} // namespace

namespace {

// The navigator's buttons and its position text follow the rows and the dataset's state.
TEST_F(GridViewTest, NavigatorButtonsMoveAndEditTheRowsAndFollowThemLive)
{
    view.Options().ShowNavigator = true;
    view.OptionsChanged();
    view.show();
    // The navigator is brought up to date when the view paints, so one paint comes before it is
    // used.
    view.grab();
    TNavigatorBar* bar = view.NavigatorBar();
    ASSERT_NE(bar, nullptr);
    // Gives one digit per button in the order of the list, 1 for enabled. "0011111001" is the
    // first row while browsing: First and Prior off, Post and Cancel off, the rest on.
    auto enabled = [&] {
        view.grab(); // painting keeps the navigator live
        QString flags;
        for (TNavigateBtn k : {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh})
            flags += bar->Button(k)->isEnabled() ? u'1' : u'0';
        return flags;
    };
    struct Step
    {
        TNavigateBtn click;
        const char* text;  // the position text after the click
        const char* flags; // First Prior Next Last Insert Delete Edit Post Cancel Refresh
        int recNo;         // the dataset's record number after the click (0: not checked)
        TDataSetState state;
    };
    // The steps build on each other, each starting where the last one ended. Edit turns Edit and
    // Refresh off and Post and Cancel on; Cancel reverses it. Delete on record 1 leaves 299 rows,
    // and the record with id 2 moves up to position 1.
    const Step steps[] = {
        {nbNext, "2 / 300", "1111111001", 2, dsBrowse},
        {nbLast, "300 / 300", "1100111001", 300, dsBrowse},
        {nbPrior, "299 / 300", "1111111001", 299, dsBrowse},
        {nbFirst, "1 / 300", "0011111001", 1, dsBrowse},
        {nbEdit, "1 / 300", "0011110110", 1, dsEdit},
        {nbCancel, "1 / 300", "0011111001", 1, dsBrowse},
        {nbDelete, "1 / 299", "0011111001", 1, dsBrowse},
    };
    EXPECT_EQ(view.NavigatorText(), QStringLiteral("1 / 300"));
    EXPECT_EQ(enabled(), QStringLiteral("0011111001"));
    for (const Step& s : steps) {
        SCOPED_TRACE(TNavigatorBar::KindName(s.click).toStdString());
        bar->Click(s.click);
        EXPECT_EQ(view.NavigatorText(), QLatin1String(s.text));
        EXPECT_EQ(enabled(), QLatin1String(s.flags));
        EXPECT_EQ(cds.RecNo(), s.recNo);
        EXPECT_EQ(cds.State(), s.state);
    }
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 2); // the first row went
    // Changes made elsewhere show at the next paint.
    cds.Edit();
    EXPECT_EQ(enabled(), QStringLiteral("0011110110"));
    cds.Post();
    cds.Last();
    EXPECT_EQ(enabled(), QStringLiteral("1100111001"));
    EXPECT_EQ(view.NavigatorText(), QStringLiteral("299 / 299"));
    // A view that does not edit offers no editing buttons.
    view.Options().Editing = false;
    // On the last row First and Prior stay on, the five editing buttons are off and Refresh
    // remains.
    EXPECT_EQ(enabled(), QStringLiteral("1100000001"));
}

} // namespace
