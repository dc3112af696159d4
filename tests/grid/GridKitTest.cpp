// The grid kit's data controller over a client dataset: sorting, grouping with sums,
// focus, selection, grid mode, summaries and their number formats.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridDataController.h"
#include "platform/grid/GridExactSum.h"
#include "platform/grid/GridNumberFormat.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// The tests drive a grid data controller over a six-record client dataset and compare the rows,
// sums and selection it reports with lists worked out by hand. Data flows from the dataset through
// the data source into the controller, and edits made on the dataset must show up in the
// controller without reattaching anything. RowIds turns the current display order into a list of
// ids, which the sorting, grouping, filter and search checks compare. One test instead takes its
// expected order from a second, newly made controller on the same source. The last two tests need
// no dataset and exercise number formatting and exact summing alone.
TDecimal Dec(const char* text)
{
    // The parse result is dereferenced as it is, so text must be a valid decimal; "NaN" counts as
    // one for the format cases.
    return *TDecimal::Parse(std::string_view(text));
}

// The six records are chosen to collide: regions and cities differ only in letter case, id 4 has a
// null region, big and ratio, id 2 has a NaN ratio, and big holds neighbours around 2^53. Changing
// a value here shifts the expected orders and sums in most of the tests below.
class GridControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of the field definitions is the order in which AppendRecord takes its values,
        // so a new field must also be added in Add and in the direct AppendRecord calls further
        // down.
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("region"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("city"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftBCD);
        cds.FieldDefs().Add(QStringLiteral("big"), ftLargeint);
        cds.FieldDefs().Add(QStringLiteral("ratio"), ftFloat);
        cds.CreateDataSet();
        Add(1, "North", "berlin", "10.10", 9007199254740993LL, 1.5);
        Add(2, "south", "Munich", "0.20", 9007199254740992LL, std::nan(""));
        Add(3, "North", "Berlin", "5.05", -1, 0.0);
        Add(4, QVariant(), "Hamburg", "1.00", QVariant(), QVariant());
        Add(5, "South", "munich", "100.00", 7, -2.0);
        Add(6, "north", "Kiel", "0.01", 9007199254740993LL, 1.5);
        source.SetDataSet(&cds);
        controller.SetDataSource(&source);
        // The appends leave the cursor at the end; going back to the first record starts each test
        // on id 1.
        cds.First();
    }
    void Add(int id, QVariant region, const char* city, const char* amount, QVariant big, QVariant ratio)
    {
        if (region.typeId() == QMetaType::QByteArray || region.typeId() == QMetaType::Char)
            region = region.toString();
        // An invalid region is stored as null, not as empty text, so record 4 gets a group of its
        // own ahead of the others.
        cds.AppendRecord({id, region.isValid() ? QVariant(region.toString()) : QVariant(), QString::fromLatin1(city),
                          QVariant::fromValue(Dec(amount)), big, ratio});
    }
    // Lists the visible rows from top to bottom, with -1 for a group row. Records inside a
    // collapsed group are missing from the list, which is why grouped tests call FullExpand first.
    QList<int> RowIds()
    {
        QList<int> ids;
        for (int r = 0; r < controller.RowCount(); ++r) {
            const TGridRowInfo info = controller.RowInfo(r);
            ids << (info.IsGroup() ? -1 : controller.RecordValue(info.RecordIndex, QStringLiteral("id")).toInt());
        }
        return ids;
    }
    // Destruction runs in reverse order of declaration: the controller goes first, then the
    // source, then the dataset, so neither outlives what it was attached to.
    TClientDataSet cds;
    TDataSource source;
    TGridDataController controller;
};

TEST_F(GridControllerTest, SortsByOneAndSeveralColumnsWithTiesNullsCaseAndExactValues)
{
    struct Case
    {
        QList<TGridSortItem> sorting;
        QList<int> ids;
    };
    // Ties keep the dataset's order in descending sorts too: by region descending, south gives 2,
    // 5 and North gives 1, 3, 6, with the null of id 4 now last. With city descending as second
    // key, Kiel (6) comes before the two Berlins (1, 3).
    const Case cases[] = {
        // Text without regard to case; null first; ties keep the dataset's order.
        {{{QStringLiteral("region"), false}}, {4, 1, 3, 6, 2, 5}},
        {{{QStringLiteral("region"), true}}, {2, 5, 1, 3, 6, 4}},
        {{{QStringLiteral("region"), false}, {QStringLiteral("city"), true}}, {4, 6, 1, 3, 2, 5}},
        // 64-bit integers as integers: 2^53+1 above 2^53, never equal through a double.
        {{{QStringLiteral("big"), false}}, {4, 3, 5, 2, 1, 6}},
        // NaN ordered after every number, null first.
        {{{QStringLiteral("ratio"), false}}, {4, 5, 3, 1, 6, 2}},
        // Exact decimals: 100.00 above 10.10 (no text order).
        {{{QStringLiteral("amount"), true}}, {5, 1, 3, 4, 2, 6}},
        {{}, {1, 2, 3, 4, 5, 6}},
    };
    // The cases share one controller, so each sorting must fully replace the one before; the
    // closing empty case shows that the dataset's order comes back.
    for (const Case& c : cases) {
        controller.SetSorting(c.sorting);
        EXPECT_EQ(RowIds(), c.ids) << (c.sorting.isEmpty() ? "none" : c.sorting[0].FieldName.toStdString());
    }
}

TEST_F(GridControllerTest, UnknownSortOrGroupFieldIsAnErrorAndChangesNothing)
{
    // A valid sorting is set first so that the failed calls have something to lose: after both
    // exceptions the city sorting must still be there and no grouping may have been taken over.
    controller.SetSorting({{QStringLiteral("city"), false}});
    EXPECT_THROW(controller.SetSorting({{QStringLiteral("nope"), false}}), EGridError);
    EXPECT_THROW(controller.SetGrouping({QStringLiteral("nope")}), EGridError);
    ASSERT_EQ(controller.Sorting().size(), 1);
    EXPECT_EQ(controller.Sorting()[0].FieldName, QStringLiteral("city"));
    EXPECT_TRUE(controller.Grouping().isEmpty());
}

TEST_F(GridControllerTest, TwoLevelGroupSumsMatchHandComputedValuesAfterInsertEditAndDelete)
{
    controller.SetGrouping({QStringLiteral("region"), QStringLiteral("city")});
    controller.GroupSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, {}, {}},
                                   {QStringLiteral("amount"), TGridSummaryKind::Count, {}, {}}};
    controller.FooterSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}}};
    // The summary lists were assigned directly, so the controller is told about them here before
    // any sum is read.
    controller.SummariesChanged();

    // Reads the groups afresh on each call, collapsed or not. Summary index 0 is the sum and 1 the
    // count, following the order in GroupSummaries. A group shows the spelling of its first
    // record: ids 1, 3 and 6 appear as "North" although 6 holds "north".
    auto sums = [&] {
        // "level:value=sum/count" for every group in display order.
        QStringList out;
        for (int g = 0; g < controller.GroupCount(); ++g)
            out << QStringLiteral("%1:%2=%3/%4")
                       .arg(controller.GroupLevel(g))
                       .arg(controller.GroupValue(g).toString(),
                            controller.GroupSummaryValue(g, 0).value<TDecimal>().ToString(),
                            controller.GroupSummaryValue(g, 1).toString());
        return out;
    };
    EXPECT_EQ(sums(), (QStringList{"0:=1.00/1", "1:Hamburg=1.00/1", "0:North=15.16/3", "1:berlin=15.15/2",
                                   "1:Kiel=0.01/1", "0:south=100.20/2", "1:Munich=100.20/2"}));
    // The separator comes from the controller's own settings, so it is swapped into the expected
    // text. The total is 1.00 + 15.16 + 100.20 = 116.36, too small to need a thousands separator.
    EXPECT_EQ(controller.FooterSummaryText(0), QString(QStringLiteral("116.36")).replace(u'.', controller.NumberFormat.DecimalSeparator));

    // Collapsed by default: only the top groups are rows; expanding shows the next level.
    EXPECT_EQ(controller.RowCount(), 3);
    controller.FullExpand();
    // Seven group rows and six records make 13 rows; each -1 pair is a region row followed by its
    // first city row.
    EXPECT_EQ(RowIds(), (QList<int>{-1, -1, 4, -1, -1, 1, 3, -1, 6, -1, -1, 2, 5}));

    // "NORTH" must join the existing North group despite its case: its sum grows from 15.16 to
    // 16.15 and its Kiel group from 0.01 to 1.00.
    cds.AppendRecord({7, QStringLiteral("NORTH"), QStringLiteral("Kiel"), QVariant::fromValue(Dec("0.99")), 1, 1.0});
    EXPECT_EQ(sums(), (QStringList{"0:=1.00/1", "1:Hamburg=1.00/1", "0:North=16.15/4", "1:berlin=15.15/2",
                                   "1:Kiel=1.00/2", "0:south=100.20/2", "1:Munich=100.20/2"}));

    // Lowering id 5 from 100.00 to 0.05 brings south to 0.25, and deleting id 3 takes 5.05 from
    // North, 16.15 to 11.10. The footer must follow: 1.00 + 11.10 + 0.25 = 12.35.
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 5));
    cds.Edit();
    cds.FieldByName(QStringLiteral("amount"))->SetAsDecimal(Dec("0.05"));
    cds.Post();
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    cds.Delete();
    EXPECT_EQ(sums(), (QStringList{"0:=1.00/1", "1:Hamburg=1.00/1", "0:North=11.10/3", "1:berlin=10.10/1",
                                   "1:Kiel=1.00/2", "0:south=0.25/2", "1:Munich=0.25/2"}));
    EXPECT_EQ(controller.FooterSummaryValue(0).value<TDecimal>(), Dec("12.35"));
}

TEST_F(GridControllerTest, SummaryKindsKeepExactValues)
{
    controller.FooterSummaries() = {
        {QStringLiteral("amount"), TGridSummaryKind::Average, {}, {}},
        {QStringLiteral("big"), TGridSummaryKind::Sum, {}, {}},
        {QStringLiteral("big"), TGridSummaryKind::Max, {}, {}},
        {QStringLiteral("city"), TGridSummaryKind::Min, {}, {}},
        {QStringLiteral("ratio"), TGridSummaryKind::Max, {}, {}},
        {QString(), TGridSummaryKind::Count, {}, {}},
        {QStringLiteral("region"), TGridSummaryKind::Count, {}, {}},
    };
    controller.SummariesChanged();
    EXPECT_EQ(controller.FooterSummaryValue(0).value<TDecimal>(), Dec("19.393333333333")); // 116.36 / 6
    // 2^53+1 twice, 2^53, -1 and 7: every digit, no double on the way.
    EXPECT_EQ(controller.FooterSummaryValue(1).value<TDecimal>(), Dec("27021597764222984"));
    EXPECT_EQ(controller.FooterSummaryValue(2).toLongLong(), 9007199254740993LL);
    // "berlin" (id 1) and "Berlin" (id 3) tie when case is ignored, and the earlier record's
    // spelling is the one expected. A comparison by character code would give "Berlin".
    EXPECT_EQ(controller.FooterSummaryValue(3).toString(), QStringLiteral("berlin"));
    EXPECT_TRUE(std::isnan(controller.FooterSummaryValue(4).toDouble())); // NaN is the largest
    // A count without a field counts records, 6; a count on region leaves out the null of id 4 and
    // gives 5.
    EXPECT_EQ(controller.FooterSummaryValue(5).toLongLong(), 6);
    EXPECT_EQ(controller.FooterSummaryValue(6).toLongLong(), 5);
}

TEST_F(GridControllerTest, FocusFollowsTheCursorBothWaysAndExpandsItsGroups)
{
    controller.SetGrouping({QStringLiteral("region")});
    // The groups start collapsed, so the located record has no visible row until the controller
    // opens its group; otherwise the focused row could not show id 5. Group 2 is south, after the
    // null group and North.
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 5));
    const int row = controller.FocusedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(controller.Value(row, QStringLiteral("id")).toInt(), 5);
    EXPECT_TRUE(controller.RowInfo(controller.GroupRow(2)).Expanded); // "south" opened for the cursor

    // Focusing a row moves the cursor.
    controller.FullExpand();
    for (int r = 0; r < controller.RowCount(); ++r)
        if (!controller.RowInfo(r).IsGroup() && controller.Value(r, QStringLiteral("id")).toInt() == 6) {
            controller.SetFocusedRow(r);
            EXPECT_EQ(controller.FocusedRow(), r);
        }
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 6);

    // A group row takes the focus without moving the cursor.
    controller.SetFocusedRow(0);
    EXPECT_TRUE(controller.RowInfo(controller.FocusedRow()).IsGroup());
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 6);
}

TEST_F(GridControllerTest, SelectionSurvivesSortingAndGroupingAndIsReadInDisplayOrder)
{
    controller.SetMultiSelect(true);
    controller.SelectRow(1, true); // id 2
    controller.SelectRow(4, true); // id 5
    int notifications = 0;
    // Installed after the first two selections, so those are not counted. The total of 2 checked
    // below comes from selecting the group row and from the inversion; sorting, grouping and
    // expanding must raise none.
    controller.OnSelectionChanged = [&] { ++notifications; };
    controller.SetSorting({{QStringLiteral("id"), true}});
    ASSERT_EQ(controller.SelectedRowCount(), 2);
    EXPECT_EQ(controller.Value(controller.SelectedRow(0), QStringLiteral("id")).toInt(), 5);
    EXPECT_EQ(controller.Value(controller.SelectedRow(1), QStringLiteral("id")).toInt(), 2);
    // Asking past the last selected row gives -1.
    EXPECT_EQ(controller.SelectedRow(2), -1);

    controller.SetGrouping({QStringLiteral("region")});
    controller.FullExpand();
    controller.SelectRow(0, true); // the null group row
    ASSERT_EQ(controller.SelectedRowCount(), 3);
    EXPECT_TRUE(controller.RowInfo(controller.SelectedRow(0)).IsGroup());
    // The sorting by id descending still holds inside the groups, so south shows 5 before 2.
    // Record indexes follow the dataset, not the display: id 5 is at index 4, which is 6 - 2.
    EXPECT_EQ(controller.SelectedRecordIndex(1), cds.RecordCount() - 2); // id 5 shown first in "south"

    // Records 2 and 5 are dropped and 1, 3, 4 and 6 taken; with the group row, which stays
    // selected, that makes 5.
    controller.InvertSelection(); // group rows keep their state
    EXPECT_EQ(controller.SelectedRowCount(), 5);
    EXPECT_TRUE(controller.IsRowSelected(0));
    EXPECT_EQ(notifications, 2);
    controller.ClearSelection();
    EXPECT_EQ(controller.SelectedRowCount(), 0);
}

TEST_F(GridControllerTest, GridModeKeepsTheDatasetOrderAndFilterAndFindChooseRecords)
{
    // The sorting is set before grid mode is switched on, to show that grid mode overrides it.
    controller.SetSorting({{QStringLiteral("city"), false}});
    controller.SetGridMode(true);
    EXPECT_EQ(RowIds(), (QList<int>{1, 2, 3, 4, 5, 6}));
    controller.SetGridMode(false);

    controller.Filter().AddItem(QStringLiteral("big"), TGridFilterOperator::Equal, 9007199254740993LL);
    EXPECT_EQ(RowIds(), (QList<int>{1, 6})); // not 2^53: integers compare exactly
    controller.Filter().Clear();
    controller.Filter().AddItem(QStringLiteral("ratio"), TGridFilterOperator::Equal, 0); // the integer 0 equals 0.0
    // Only id 3 matches: neither the null ratio of id 4 nor the NaN of id 2 counts as equal to
    // zero.
    EXPECT_EQ(RowIds(), (QList<int>{3}));
    controller.Filter().Clear();
    controller.Filter().AddItem(QStringLiteral("ratio"), TGridFilterOperator::Equal, 0.0 + 1.5);
    EXPECT_EQ(RowIds(), (QList<int>{1, 6}));
    // The filter item is still in the list; switching the filter off is enough to show all six
    // records again.
    controller.Filter().SetActive(false);
    EXPECT_EQ(controller.RowCount(), 6);

    struct FindCase
    {
        const char* text;
        QList<int> ids;
    };
    // Words match without regard to case and inside longer words, as the quoted "unich" finding
    // Munich shows. "city:north" finds nothing because north occurs only in region values.
    const FindCase finds[] = {
        {"munich", {2, 5}},
        {"kiel hamburg", {4, 6}},                  // any word
        {"+north +BERLIN", {1, 3}},               // all words
        {"north -berlin", {6}},                   // without
        {"city:north", {}},                       // only in the named column
        {"Region:north -city:kiel", {1, 3}},
        {"\"unich\"", {2, 5}},
        {"", {3, 4, 6, 1, 2, 5}},
    };
    controller.SetFindFields({QStringLiteral("region"), QStringLiteral("city")}, {QStringLiteral("Region"), QStringLiteral("City")});
    for (const FindCase& f : finds) {
        controller.SetFindText(QString::fromUtf8(f.text));
        QList<int> ids = RowIds();
        // An empty search text must show all the records; only their number is compared.
        if (QByteArray(f.text).isEmpty()) {
            EXPECT_EQ(ids.size(), 6);
            continue;
        }
        // The table lists ids in ascending order, while the rows follow the sorting by city, so
        // the order is taken out of the comparison.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, f.ids) << f.text;
    }
}

// Checks that after an edit or append the controller puts the one record in place without counting
// another build, and lands on the same order as a new controller that sorts everything from
// scratch.
TEST_F(GridControllerTest, AnEditedRecordMovesIntoPlaceAsTheWholeSortWouldPutIt)
{
    struct Case
    {
        QList<TGridSortItem> sorting;
        QStringList grouping;
        int id;
        const char* field;
        QVariant value;
    };
    const QVariant null;
    // The edits are never undone, so each case starts from the data left by those before it. Ties
    // are the delicate part: when id 3 gets ratio 1.5 it must land between ids 1 and 6, which hold
    // the same value, because that is its place in the dataset.
    const Case cases[] = {
        {{{QStringLiteral("city"), false}}, {}, 4, "city", QStringLiteral("Aachen")},
        {{{QStringLiteral("city"), false}}, {}, 1, "city", QStringLiteral("zzz")},
        {{{QStringLiteral("city"), false}}, {}, 2, "city", QStringLiteral("KIEL")}, // case-insensitive tie
        {{{QStringLiteral("amount"), true}}, {}, 6, "amount", QVariant::fromValue(Dec("50.00"))},
        {{{QStringLiteral("region"), false}, {QStringLiteral("id"), true}}, {}, 3, "region", null},
        {{{QStringLiteral("ratio"), false}}, {}, 3, "ratio", 1.5},                 // ties keep the dataset's order
        {{{QStringLiteral("ratio"), false}}, {}, 1, "ratio", std::nan("")},
        {{{QStringLiteral("big"), false}}, {}, 4, "big", 9007199254740992LL},
        {{{QStringLiteral("amount"), false}}, {QStringLiteral("region")}, 5, "region", QStringLiteral("North")},
        {{{QStringLiteral("amount"), false}}, {QStringLiteral("region")}, 2, "amount", QVariant::fromValue(Dec("999.99"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " of " + std::to_string(c.id));
        controller.SetSorting(c.sorting);
        controller.SetGrouping(c.grouping);
        controller.FullExpand();
        // Asking for the row count brings the rows up to date, so that a build due from the new
        // sorting and grouping is not blamed on the edit.
        controller.RowCount();
        const int builds = controller.BuildCount();
        ASSERT_TRUE(cds.Locate(QStringLiteral("id"), c.id, {}));
        cds.Edit();
        cds.FieldByName(QLatin1String(c.field))->SetValue(c.value);
        cds.Post();
        // An edit can put the record into a group that is not open; expanding again makes the rows
        // comparable with the fully expanded fresh controller.
        controller.FullExpand();
        const QList<int> moved = RowIds();
        EXPECT_EQ(controller.BuildCount(), builds); // moved, not rebuilt

        TGridDataController fresh;
        fresh.SetDataSource(&source);
        fresh.SetSorting(c.sorting);
        fresh.SetGrouping(c.grouping);
        fresh.FullExpand();
        QList<int> expected;
        for (int r = 0; r < fresh.RowCount(); ++r) {
            const TGridRowInfo info = fresh.RowInfo(r);
            expected << (info.IsGroup() ? -1 : fresh.RecordValue(info.RecordIndex, QStringLiteral("id")).toInt());
        }
        EXPECT_EQ(moved, expected);
        // The focus follows the moved record.
        EXPECT_EQ(controller.RecordValue(controller.FocusedRecordIndex(), QStringLiteral("id")).toInt(), c.id);
    }
    // Appended records are put in place as well; a filter builds the whole order.
    auto expectedIds = [&] {
        // A new controller on each call cannot inherit an order from earlier steps. It copies the
        // sorting and grouping now set, which are those of the last case: amount ascending within
        // region.
        TGridDataController fresh;
        fresh.SetDataSource(&source);
        fresh.SetSorting(controller.Sorting());
        fresh.SetGrouping(controller.Grouping());
        fresh.FullExpand();
        QList<int> ids;
        for (int r = 0; r < fresh.RowCount(); ++r) {
            const TGridRowInfo info = fresh.RowInfo(r);
            ids << (info.IsGroup() ? -1 : fresh.RecordValue(info.RecordIndex, QStringLiteral("id")).toInt());
        }
        return ids;
    };
    struct Appended
    {
        int id;
        const char* region;
        const char* amount;
    };
    // The records hit different places: "East" opens a new group before North, 0.00 goes to the
    // top of the existing North group, and "Zentral" opens a new group at the end.
    const Appended appended[] = {{7, "East", "2.00"}, {8, "North", "0.00"}, {9, "Zentral", "1000.00"}};
    for (const Appended& a : appended) {
        SCOPED_TRACE(a.id);
        const int builds = controller.BuildCount();
        cds.AppendRecord({a.id, QString::fromLatin1(a.region), QStringLiteral("Bonn"), QVariant::fromValue(Dec(a.amount)), 1, 1.0});
        controller.FullExpand();
        EXPECT_EQ(RowIds(), expectedIds());
        EXPECT_EQ(controller.BuildCount(), builds);
        EXPECT_EQ(controller.RecordValue(controller.FocusedRecordIndex(), QStringLiteral("id")).toInt(), a.id);
    }
    const int builds = controller.BuildCount();
    controller.SetFindText(QStringLiteral("Bonn"), false);
    // The rows are requested so that the build caused by the search text has run before the
    // counter is read.
    controller.RowCount();
    EXPECT_GT(controller.BuildCount(), builds);
}

TEST(GridNumberFormatTest, FormatsInTheOriginalSyntax)
{
    // The decimal separator comes first, the thousands separator second.
    const TGridNumberFormatSettings en{u'.', u','};
    const TGridNumberFormatSettings de{u',', u'.'};
    struct Case
    {
        const char* format;
        const char* value;
        const TGridNumberFormatSettings* settings;
        const char* expected;
    };
    // Sections separated by semicolons serve positive, negative and zero values. The negative
    // section brings its own marking, so -3 gives "(3.00)" without a minus. An empty format drops
    // trailing zeros, 2.50 to "2,5", but keeps all 23 digits of the long value and adds no
    // thousands separators.
    const Case cases[] = {
        {"#,##0.00", "1234567.891", &en, "1,234,567.89"},
        {"#,##0.00", "1234567.895", &de, "1.234.567,90"}, // half away from zero, exact
        {"#,##0.00", "-0.004", &en, "0.00"},              // rounds to zero: no sign
        {"#,##0.00", "-1234.5", &en, "-1,234.50"},
        {"0.000", "2.5", &de, "2,500"},
        {"0.##", "2.5", &en, "2.5"},
        {"#", "0", &en, ""},
        {"00000", "42", &en, "00042"},
        {"Sum: #,##0.00 EUR", "12345.6", &de, "Sum: 12.345,60 EUR"},
        {"0.00;(0.00);'nothing'", "-3", &en, "(3.00)"},
        {"0.00;(0.00);'nothing'", "0", &en, "nothing"},
        {"", "2.50", &de, "2,5"},
        {"", "12345678901234567890.123", &en, "12345678901234567890.123"},
        {"#,##0", "NaN", &en, "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridNumberFormat::Format(QString::fromUtf8(c.format), Dec(c.value), *c.settings), QString::fromUtf8(c.expected))
            << c.format << " " << c.value;
}

TEST(GridExactSumTest, AddsWithoutBinaryRounding)
{
    TGridExactSum sum;
    // Ten times 0.1 added as doubles gives 0.9999999999999999; here each 0.1 must count as the
    // decimal 0.1 and make exactly 1.
    for (int i = 0; i < 10; ++i)
        sum.Add(0.1);
    sum.Add(QVariant::fromValue(Dec("0.000000000000000000001"))); // beyond the fast path
    sum.Add(qlonglong(9007199254740993LL));
    sum.Add(QVariant());               // null: not counted
    sum.Add(QStringLiteral("x"));      // no number: not counted
    // 1 + 9007199254740993 gives the whole part and the tiny decimal survives at the 21st place.
    // The count is 10 + 1 + 1 = 12.
    EXPECT_EQ(sum.Sum(), Dec("9007199254740994.000000000000000000001"));
    EXPECT_EQ(sum.Count(), 12);

    // A single NaN makes the whole sum NaN; unlike null or text it is not skipped.
    TGridExactSum withNaN;
    withNaN.Add(1.0);
    withNaN.Add(std::nan(""));
    EXPECT_TRUE(withNaN.Sum().IsNaN());
}

} // namespace
