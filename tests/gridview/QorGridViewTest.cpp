// The system's grid view over the grid kit: selection access, sorting text, date formats,
// summary formats, deletion after asking, record-value lists (quoted by the session's
// database), loops, filters and their change handlers, hiding empty columns, layouts and
// the indent-area painting of data rows.
#include "Komponenten/Controls/QorGridView.h"
#include "platform/widgets/KitControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace TavrinUtils;

namespace {

// Runs the view against a real client dataset of four records, bound through a data source, so the
// tests can compare what the grid shows with where the dataset cursor stands. The tests share
// nothing, since googletest builds a new fixture object for each one.
class QorGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDialogs();
        cds.FieldDefs().Add(QStringLiteral("ak_nr"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("ak_bez"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("ab_nr"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("price"), ftFloat);
        cds.FieldDefs().Add(QStringLiteral("day"), ftDateTime);
        cds.CreateDataSet();
        // The expected values below rest on these four rows. ak_nr is 1, 2, 2, null, which gives
        // one double and one null. ab_nr is 10, 20, 10, 30, which gives three groups for four
        // rows. Only the first row has a day, and the second has no price. Changing a value here
        // shifts results in several tests.
        cds.AppendRecord({1, QStringLiteral("A"), 10, 1.5, QDateTime(QDate(2024, 1, 2), QTime(3, 4))});
        cds.AppendRecord({2, QStringLiteral("O'B"), 20, QVariant(), QVariant()});
        cds.AppendRecord({2, QVariant(), 10, 2.25, QVariant()});
        cds.AppendRecord({QVariant(), QStringLiteral("A"), 30, 1.5, QVariant()});
        cds.First();
        source.SetDataSet(&cds);
        // The name is part of what later tests expect: it starts the column handler's name, the
        // text of the missing-column error and the key inside the layout data.
        view.SetName(QStringLiteral("tvList"));
        // A fixed size keeps the painting test repeatable, since that test samples single pixels
        // and counts on the four data rows being in view.
        view.resize(600, 300);
        view.SetDataSource(&source);
        // Needs the data source first, because the columns are made from the dataset's fields.
        view.CreateAllColumns();
        view.DataController().SetMultiSelect(true);
    }
    void TearDown() override
    {
        // Runs while the fixture's members still exist. The check after it fails a test whose
        // scripted answers were not used up, for example when a question was expected but never
        // asked.
        FinalizeDialogs();
        EXPECT_TRUE(answers.ScriptDone());
    }
    // Makes the selection exactly the given rows by clearing the old one first. The numbers are
    // row positions in the view, counted from 0 and including group rows once the view is grouped.
    // They match the dataset order only while nothing is sorted or grouped.
    void Select(std::initializer_list<int> rows)
    {
        view.DataController().ClearSelection();
        for (int r : rows)
            view.DataController().SelectRow(r, true);
    }
    // Members are destroyed in reverse order, so the view goes before the source and the dataset
    // it reads from. Keep this order when adding members.
    ScriptedAnswerer answers;
    TClientDataSet cds;
    TDataSource source;
    TQorGridView view;
};

TEST_F(QorGridViewTest, ColumnHandlerIsNamedAfterTheView)
{
    ASSERT_NE(view.ColumnHandler(), nullptr);
    EXPECT_EQ(view.ColumnHandler()->objectName(), QStringLiteral("tvListQorColumnHandler"));
    TQorGridView unnamed;
    EXPECT_TRUE(unnamed.ColumnHandler()->objectName().isEmpty());
}

TEST_F(QorGridViewTest, SelectedRowValuesAndTheirNullDefaults)
{
    Select({0});
    EXPECT_EQ(view.SelectedCount(), 1);
    // The first argument is a position within the selection. Row 0 reports 1, not 0, and a
    // position past the selection reports -1 instead of raising.
    EXPECT_EQ(view.SelectedRowRecordIndex(0), 1);
    EXPECT_EQ(view.SelectedRowRecordIndex(1), -1);
    EXPECT_EQ(view.SelectedRowValueByFieldName_String(0, QStringLiteral("ak_bez")), QStringLiteral("A"));
    // One past the last selected row, since positions start at 0. The getters must answer with
    // their defaults here: null, an empty text, false, 0 and 0.0. The date getter differs and
    // gives 1.0.
    const int n = view.SelectedCount();
    EXPECT_TRUE(view.SelectedRowValueByFieldName(n, QStringLiteral("ak_bez")).isNull());
    EXPECT_EQ(view.SelectedRowValueByFieldName_String(n, QStringLiteral("ak_bez")), QString());
    EXPECT_FALSE(view.SelectedRowValueByFieldName_Boolean(n, QStringLiteral("ak_bez")));
    EXPECT_EQ(view.SelectedRowValueByFieldName_Integer(n, QStringLiteral("ak_nr")), 0);
    EXPECT_EQ(view.SelectedRowValueByFieldName_Double(n, QStringLiteral("price")), 0.0);
    EXPECT_EQ(view.SelectedRowValueByFieldName_Date(n, QStringLiteral("day")), 1.0);
    // With nothing selected the position is invalid as well, yet the unknown field still raises. A
    // wrong field name is therefore not hidden behind the null that a missing row gives.
    view.DataController().ClearSelection();
    try {
        view.SelectedRowValueByFieldName(0, QStringLiteral("nope"));
        FAIL() << "no error for a field without column";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("tvList: Spalte \"nope\" im Grid nicht gefunden."))) << e.Message().toStdString();
    }
}

TEST_F(QorGridViewTest, SortingTextIsNormalisedAndReadBack)
{
    // Stray commas and repeated blanks are dropped, and the text read back has one blank before
    // DESC and a comma with a blank between fields.
    view.SetSorting(QStringLiteral(" ,ab_nr  DESC,, ak_bez ,"));
    EXPECT_EQ(view.GetSorting(), QStringLiteral("ab_nr DESC, ak_bez"));
    // Descending by ab_nr puts the fourth record, with 30, on the first row, so the text really
    // sorts the rows and is not merely stored.
    EXPECT_EQ(view.DataController().Value(0, QStringLiteral("ab_nr")).toInt(), 30);
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("ak_nr")), 0);
    // Taken after grouping, so that whatever grouping does to the sorting text is already part of
    // the comparison.
    const QString before = view.GetSorting();
    view.SetSorting(before); // the same text changes nothing, grouping included
    EXPECT_EQ(view.GetSorting(), before);
    EXPECT_EQ(view.GetGroupFieldNames(), QStringList{QStringLiteral("ak_nr")});
    view.UngroupColumn(*view.ColumnByFieldName(QStringLiteral("ak_nr")));
    // A field marked NONE does not sort even when DESC follows, and an unknown field is skipped
    // without an error. Of the three entries only price is left.
    view.SetSorting(QStringLiteral("ak_bez NONE DESC, nope, price"));
    EXPECT_EQ(view.GetSorting(), QStringLiteral("price"));
}

TEST_F(QorGridViewTest, DateFormatsFollowTheLocaleByLetter)
{
    struct Case
    {
        const char* locale;
        const char* format;
        const char* expected;
    };
    // The locale decides the order of day and month and the separator between date parts, while
    // the format decides which parts appear and how many letters they have. For en_US, "dd.mm."
    // becomes "mm/dd.": the parts swap, the dot between them turns into a slash and the trailing
    // dot stays. Quoted text and the time part are copied unchanged.
    const Case cases[] = {
        {"de_DE", "dd.mm.yyyy", "dd.mm.yyyy"},
        {"en_GB", "dd.mm.yyyy hh:nn", "dd/mm/yyyy hh:nn"},
        {"en_US", "dd.mm.yyyy", "mm/dd/yyyy"},
        {"en_US", "dd.mm.", "mm/dd."},
        {"en_US", "\"dd.mm\" dd.mm.yy", "\"dd.mm\" mm/dd/yy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQorGridView::TranslateGermanDateFormatToSystemLocale(QString::fromLatin1(c.format), QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.expected))
            << c.locale << " " << c.format;
}

TEST_F(QorGridViewTest, SumsOfNumbersUseTheThousandsFormatUnlessFormattedOtherwise)
{
    TQorGridDBDataController& c = view.Controller();
    struct Case
    {
        TGridSummaryItem item;
        const char* expected;
    };
    // For a sum over a number field, a missing format and the plain "0.00" both give way to the
    // thousands format, while "0.000" counts as a deliberate choice and is kept. A count, or a sum
    // over a text field, does not get the thousands format.
    const Case cases[] = {
        {{QStringLiteral("price"), TGridSummaryKind::Sum, QString(), {}}, "#,##0.00"},
        {{QStringLiteral("price"), TGridSummaryKind::Sum, QStringLiteral("0.00"), {}}, "#,##0.00"},
        {{QStringLiteral("price"), TGridSummaryKind::Sum, QStringLiteral("0.000"), {}}, "0.000"},
        {{QStringLiteral("price"), TGridSummaryKind::Count, QString(), {}}, ""},
        {{QStringLiteral("ak_bez"), TGridSummaryKind::Sum, QString(), {}}, ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.SummaryValueFormat(k.item, true), QString::fromLatin1(k.expected));
}

TEST_F(QorGridViewTest, NoGroupRowStaysInAMultiSelection)
{
    // Grouping by ab_nr and expanding gives seven rows: three group rows and four data rows. Row 0
    // is the group row for 10 and row 1 is its first record.
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("ab_nr")), 0);
    view.DataController().FullExpand();
    view.DataController().SelectRow(0, true); // a group row alone may stay
    EXPECT_EQ(view.SelectedCount(), 1);
    // Adding a data row pushes the group row out of the selection, so the count stays at 1 instead
    // of rising to 2.
    view.DataController().SelectRow(1, true);
    ASSERT_EQ(view.SelectedCount(), 1);
    EXPECT_FALSE(view.DataController().RowInfo(view.DataController().SelectedRow(0)).IsGroup());
}

TEST_F(QorGridViewTest, DeleteSelectionAsksAndNoKeepsTheRecords)
{
    Select({0, 1, 2});
    // The answers are used in this order, one per question. The second call deletes without
    // selecting again, so answering No must leave the selection as it was along with the records.
    answers.Then(mrNo).Then(mrYes);
    view.DeleteSelection();
    EXPECT_EQ(cds.RecordCount(), 4);
    view.DeleteSelection();
    ASSERT_EQ(cds.RecordCount(), 1);
    // The survivor is the fourth record, the one with the null ak_nr, which was not selected.
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("ak_nr"))->IsNull());
    // Two calls gave two questions, so the question is asked once per deletion and not once per
    // record.
    ASSERT_EQ(answers.shown.size(), 2);
}

TEST_F(QorGridViewTest, TheNavigatorsDeleteAsksLikeTheViewAndTakesTheSelection)
{
    view.Options().ShowNavigator = true;
    // Options is written to directly, so the view has to be told about the change.
    view.OptionsChanged();
    // The view is never shown on screen. grab() renders it once, so the navigator bar is looked up
    // after the new option has been through a paint.
    view.grab();
    ASSERT_NE(view.NavigatorBar(), nullptr);
    Select({0, 1, 2});
    answers.Then(mrNo).Then(mrYes);
    // The button goes through the same question as DeleteSelection and removes the three selected
    // records, not just the one under the cursor.
    view.NavigatorBar()->Click(nbDelete);
    EXPECT_EQ(cds.RecordCount(), 4);
    view.NavigatorBar()->Click(nbDelete);
    EXPECT_EQ(cds.RecordCount(), 1);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Delete all selected records?"));
    EXPECT_EQ(view.NavigatorText(), QStringLiteral("1 / 1"));
}

TEST_F(QorGridViewTest, RecordValueListsDropDoublesAndNullsAsAsked)
{
    Select({0, 1, 2});
    // Rows 0 to 2 hold 1, 2 and 2. By default a repeated value is listed once, and the option
    // brings the second 2 back.
    EXPECT_EQ(view.GetSelectedRecordValuesStr(QStringLiteral("ak_nr")), (QStringList{"1", "2"}));
    EXPECT_EQ(view.GetSelectedRecordValuesStr(QStringLiteral("ak_nr"), TQorGridView::rvoLeaveDoubles), (QStringList{"1", "2", "2"}));
    // These rows hold 2, 2 and null. Leaving nulls on its own still gives just 2. The null appears
    // only when doubles are left as well, and then as 0, because an integer list cannot hold a
    // null.
    Select({1, 2, 3});
    EXPECT_EQ(view.GetSelectedRecordValuesInt(QStringLiteral("ak_nr")), (QList<int>{2}));
    EXPECT_EQ(view.GetSelectedRecordValuesInt(QStringLiteral("ak_nr"), TQorGridView::rvoLeaveNulls), (QList<int>{2}));
    EXPECT_EQ(view.GetSelectedRecordValuesInt(QStringLiteral("ak_nr"), TQorGridView::rvoLeaveNulls | TQorGridView::rvoLeaveDoubles),
              (QList<int>{2, 2, 0}));
}

TEST_F(QorGridViewTest, SqlListsQuoteTextWriteNullAsNullAndNumbersWithAPoint)
{
    TestDatabase db;
    auto dm = ConnectTestSession(db);
    // A default-constructed QLocale copies the current default, which is kept here to be put back
    // at the end.
    const QLocale saved;
    // German writes 1.5 as "1,5", and that comma would split one number into two entries of the
    // list. The lists must therefore write numbers independently of the locale.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    Select({0, 1, 2});
    EXPECT_EQ(view.GetSelectedRecordValuesList(QStringLiteral("ak_bez"), TQorGridView::rvoLeaveNulls | TQorGridView::rvoLeaveDoubles),
              QStringLiteral("'A','O''B',NULL"));
    // This option drops both the surrounding quotes and the doubling of the inner one, so O'B
    // comes back as stored. The result is plain text and not an SQL literal list.
    EXPECT_EQ(view.GetSelectedRecordValuesList(QStringLiteral("ak_bez"), TQorGridView::rvoStringsWithoutEscape), QStringLiteral("A,O'B"));
    // Works on the filtered rows and ignores the selection. The prices 1.5, null, 2.25 and 1.5
    // shrink to two entries.
    EXPECT_EQ(view.GetFilteredRecordValuesList(QStringLiteral("price")), QStringLiteral("1.5,2.25"));
    // The default locale belongs to the whole process, so later tests would otherwise run with
    // German number formats.
    QLocale::setDefault(saved);
}

TEST_F(QorGridViewTest, LoopsVisitEveryDataRowOnceAndEndOnTheFirstRow)
{
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("ab_nr")), 0);
    // With the groups collapsed no data row is visible, yet the loop still has to reach the
    // records inside them.
    view.DataController().FullCollapse();
    QList<int> seen;
    // LoopStart comes first, then LoopCheckNext before each read: it moves on and reports whether
    // there is a row. The dataset cursor follows, so fields can be read straight from cds.
    view.LoopStart();
    while (view.LoopCheckNext())
        seen << cds.FieldByName(QStringLiteral("ab_nr"))->AsInteger();
    // The order is that of the groups, 10, 10, 20, 30, and not the dataset's 10, 20, 10, 30.
    EXPECT_EQ(seen, (QList<int>{10, 10, 20, 30}));
    EXPECT_EQ(view.FocusedRow(), 0);
}

TEST_F(QorGridViewTest, CollapsedGroupsAreReadThroughTheDatasetWhichIsRestoredAlsoWhenTheFilterRaises)
{
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("ab_nr")), 0);
    cds.SetRecNo(3);
    view.DataController().FullCollapse(); // the cursor opened its group
    // All groups collapsed: the values come from the dataset walk.
    QList<TSelectedRecordValue> values = view.GetRecordValues(QStringLiteral("ak_nr"), {}, TQorGridView::rvoLeaveDoubles);
    QList<int> numbers;
    for (const TSelectedRecordValue& v : values)
        numbers << v.AsInteger();
    // The fourth record's null is missing because leaving nulls was not asked for.
    EXPECT_EQ(numbers, (QList<int>{1, 2, 2}));
    // The walk moves the dataset cursor, so it must return to record 3 and switch the controls
    // back on. Otherwise the form would jump or stop updating.
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_FALSE(cds.ControlsDisabled());

    // The return type is written out because the body only throws. Without it the lambda would
    // return void and not fit a filter that answers with a bool.
    const auto raising = [](const TQorGridView&, QObject*, const TSelectedRecordValue&) -> bool {
        throw Exception(QStringLiteral("filter failed"));
    };
    // The exception leaves in the middle of the walk and reaches the caller, so the cursor and the
    // controls have to be restored on that path too.
    EXPECT_THROW(view.GetRecordValues(QStringLiteral("ak_nr"), {}, {}, raising), Exception);
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_FALSE(cds.ControlsDisabled());
}

TEST_F(QorGridViewTest, FilterHandlersRunInOrderAndAFailingOneDoesNotStopTheOthers)
{
    QStringList calls;
    // Only the addresses matter: they are the keys under which the handlers are registered.
    int keyA = 0, keyB = 0;
    view.RegisterFilterChangedEvent(&keyA, [&](QObject*) {
        calls << "a";
        throw Exception(QStringLiteral("handler failed"));
    });
    view.RegisterFilterChangedEvent(&keyB, [&](QObject*) { calls << "b"; });
    // A second registration under the same key does not replace or join the first, so "b-again"
    // never shows up among the calls.
    view.RegisterFilterChangedEvent(&keyB, [&](QObject*) { calls << "b-again"; });
    view.OldFilterChanged = [&](QObject*) { calls << "old"; };
    // Adding the filter runs the handlers before it returns. The error from the first one does not
    // come out of this call, and OldFilterChanged runs after the registered handlers.
    view.FilterAdd(*view.ColumnByFieldName(QStringLiteral("ab_nr")), TGridFilterOperator::Equal, 10);
    EXPECT_EQ(calls, (QStringList{"a", "b", "old"}));
    EXPECT_EQ(view.DataController().RowCount(), 2);
    EXPECT_FALSE(view.LocateRecordInFilteredData(QStringLiteral("ab_nr"), 20, true)); // hidden by the filter
    // Finding the row also moves the dataset cursor, here to the third record, whose ak_nr is 2.
    EXPECT_TRUE(view.LocateRecordInFilteredData(QStringLiteral("price"), 2.25, true));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("ak_nr"))->AsInteger(), 2);
}

TEST_F(QorGridViewTest, EmptyColumnsAndTheirBandsAreHidden)
{
    TGridColumn& day = *view.ColumnByFieldName(QStringLiteral("day"));
    view.AddBand(QStringLiteral("Dates"));
    // The new band has index 1 and day is its only column, so hiding the column leaves the band
    // with nothing to show.
    day.BandIndex = 1;
    EXPECT_FALSE(view.Column_Hide_IfNoValue(day, false, QString(), false, false));
    EXPECT_TRUE(day.Visible);
    // Only the rows passing the filter count. The one day value belongs to the record with ak_nr
    // 1, so the column becomes empty once just the two records with ak_nr 2 remain.
    view.FilterAdd(*view.ColumnByFieldName(QStringLiteral("ak_nr")), TGridFilterOperator::Equal, 2);
    EXPECT_TRUE(view.Column_Hide_IfNoValue(day, false, QString(), true, false));
    EXPECT_FALSE(day.Visible);
    EXPECT_FALSE(view.Band(1).Visible);

    TGridColumn& abNr = *view.ColumnByFieldName(QStringLiteral("ab_nr"));
    // The filter is still on. ab_nr holds 20 and 10 in the remaining rows, so it is neither all 0
    // nor equal to ak_nr, which is 2 in both.
    EXPECT_FALSE(view.Column_Hide_IfNoValue(abNr, false, QStringLiteral("0"), false, false));
    EXPECT_FALSE(view.Column_Hide_IfAllRowsEqualColumn(abNr, *view.ColumnByFieldName(QStringLiteral("ak_nr")), false, false));
}

TEST_F(QorGridViewTest, LayoutDataUnderNewOldAndGridViewNamesAndGarbage)
{
    view.ColumnByFieldName(QStringLiteral("price"))->Width = 77;
    const QByteArray current = view.GetLayoutData();
    TQorGridView other;
    // The stored data carries the view's name in its key, so the second view needs the same name
    // to find its part.
    other.SetName(QStringLiteral("tvList"));
    other.SetDataSource(&source);
    EXPECT_FALSE(other.SetLayoutData(current)); // the new form: nothing to store again
    EXPECT_EQ(other.ColumnByFieldName(QStringLiteral("price"))->Width, 77);

    QByteArray old = current;
    // Data under the module's name, and below under the plain "GridView", is still read. The
    // result true tells the caller to store the layout again under the current key.
    old.replace("GridStoreName.tvList", (other.ModuleName() + QStringLiteral(".tvList")).toUtf8());
    EXPECT_TRUE(other.SetLayoutData(old));
    QByteArray plain = current;
    plain.replace("GridStoreName.tvList", "GridView");
    EXPECT_TRUE(other.SetLayoutData(plain));
    // False does not mean that a layout was applied, since unreadable data gives false as well.
    // The length 9 covers two control bytes and the seven letters.
    EXPECT_FALSE(other.SetLayoutData(QByteArray("\x01\x02garbage", 9)));
}

TEST_F(QorGridViewTest, IndentHandlerPaintsDataRowsAndTheLinesStay)
{
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("ab_nr")), 0);
    view.DataController().FullExpand();
    int calls = 0;
    view.SetOnCustomDrawIndentArea([&](QObject* sender, QPainter* painter, const TGridIndentInfo& row, int level, const QRect& rect, bool& done) {
        EXPECT_EQ(sender, &view);
        EXPECT_FALSE(row.RowInfo.IsGroup());
        EXPECT_EQ(level, 0);
        ++calls;
        painter->fillRect(rect, Qt::green);
        // Tells the view that the handler has filled the area itself.
        done = true;
    });
    view.GroupRowHeight = 25;
    const QImage image = view.viewport()->grab().toImage(); // viewport co-ordinates
    // One call per data row and none for the three group rows, so the handler never sees a group.
    EXPECT_EQ(calls, 4);
    const int header = 2 * view.LineHeight(); // band header and one column row
    // The middle of the first data row: below the header, past the 25 pixels of the first group
    // row and half a record further down.
    const int firstData = header + 25 + view.RecordHeight() / 2;
    // Starts right of the indicator column and is as wide as one indent level. QRect::right() is
    // the last pixel inside, left + width - 1, which is where the separator is expected.
    const QRect indent(view.Options().IndicatorWidth, firstData, view.Options().IndentWidth, 1);
    EXPECT_EQ(image.pixelColor(indent.left() + 5, firstData), QColor(Qt::green));
    // The level separator is drawn over the handler's paint.
    EXPECT_NE(image.pixelColor(indent.right(), firstData), QColor(Qt::green));


    view.GroupRowHeight = 0;
    EXPECT_EQ(view.RecordHeight() > 0, true);
    const QImage withBitmap = [&] {
        // The handler stays registered, so the unchanged call count after this second paint shows
        // that the bitmap takes precedence over it.
        view.Options().LevelIndentBackground = QImage(4, 4, QImage::Format_RGB32);
        view.Options().LevelIndentBackground.fill(Qt::blue);
        return view.viewport()->grab().toImage();
    }();
    EXPECT_EQ(calls, 4); // with a background bitmap the handler is not asked
    EXPECT_EQ(withBitmap.pixelColor(indent.left() + 5, header + 19 + view.RecordHeight() / 2), QColor(Qt::blue));
}

} // namespace
