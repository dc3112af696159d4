// The client dataset: indexes, ranges, key search, group positions, aggregates per
// group, clone cursors and loading.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/ValueCompare.h"
#include "platform/data/DataSetExpr.h"
#include "platform/expr/ExprExpression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// The current record's index key as text (empty for NULL), to see FindKey landed on the value.
QString ValueCompareKey(TClientDataSet& cds)
{
    // NaN comes out as the text "nan", so two NaN keys compare equal here although the doubles
    // would not. QString::number keeps six significant digits by default, so callers must format
    // the value they expect in the same way.
    const QVariant v = cds.IndexField(0)->Value();
    return v.isNull() ? QString() : QString::number(v.toDouble());
}

// Six rows small enough to work out orders by hand. They hold one NULL grp (row 4), one NULL name
// (row 5), names that differ in case alone (beta/Beta, Alpha/alpha) and a different amount in each
// row, so an index on amount has no ties. Tests here name rows by id, and changing a row means
// recomputing the expected lists.
class ClientDataSetTest : public ::testing::Test
{
protected:
    // The rows are added with no index set, so arrival order is id order; the tests about ties
    // rely on that. The cursor is left on row 1, from where several tests start to edit.
    void SetUp() override
    {
        cds.SetName(QStringLiteral("cds"));
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("grp"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftFloat);
        cds.CreateDataSet();
        // id, grp, name, amount
        Add(1, 2, "beta", 10);
        Add(2, 1, "Alpha", 5);
        Add(3, 2, "alpha", 7);
        Add(4, QVariant(), "gamma", 1);
        Add(5, 1, QVariant(), 2.5);
        Add(6, 2, "Beta", 3);
        cds.First();
    }
    // Takes the rows whose name is NULL: a QVariant does not convert to const char*, so row 5
    // lands here, while a string literal matches the other overload better.
    void Add(QVariant id, QVariant grp, QVariant name, QVariant amount)
    {
        if (name.typeId() == QMetaType::Char || name.typeId() == QMetaType::QByteArray)
            name = name.toString();
        cds.AppendRecord({id, grp, name, amount});
    }
    // A null name pointer is stored as NULL and not as an empty text, which matters because the
    // two differ in index order and in Count(name).
    void Add(int id, QVariant grp, const char* name, double amount)
    {
        cds.AppendRecord({id, grp, name ? QVariant(QString::fromLatin1(name)) : QVariant(), amount});
    }
    // Walks the view from its first row to Eof, so the result shows the index, range and filter in
    // force. The walk moves the cursor, hence the bookmark: callers go on testing or editing the
    // record they were on.
    static QList<int> Ids(TDataSet& ds)
    {
        QList<int> ids;
        const TBookmark here = ds.GetBookmark();
        for (ds.First(); !ds.Eof(); ds.Next())
            ids << ds.FieldByName(QStringLiteral("id"))->AsInteger();
        // The bookmark is checked before use; when it is not valid, the cursor stays where the
        // walk ended.
        if (ds.BookmarkValid(here))
            ds.GotoBookmark(here);
        return ids;
    }
    int Id() { return cds.FieldByName(QStringLiteral("id"))->AsInteger(); }
    TClientDataSet cds;
};

TEST_F(ClientDataSetTest, IndexOrdersByFieldsKeepingArrivalOrderOnTies)
{
    EXPECT_EQ(Ids(cds), (QList<int>{1, 2, 3, 4, 5, 6}));
    cds.SetIndexFieldNames(QStringLiteral("grp"));
    EXPECT_EQ(Ids(cds), (QList<int>{4, 2, 5, 1, 3, 6})); // NULL first, ties in arrival order
    cds.SetIndexFieldNames(QStringLiteral("grp;name"));
    // Group 1 gives 5 then 2, since the NULL name comes before "Alpha". In group 2 the letter B
    // has code 66 and a has 97, so Beta (6) comes before alpha (3) and beta (1).
    EXPECT_EQ(Ids(cds), (QList<int>{4, 5, 2, 6, 3, 1})); // ordinal text order: upper case first
    cds.SetIndexFieldNames(QString());
    EXPECT_EQ(Ids(cds), (QList<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ClientDataSetTest, IndexDefsWithDescendingAndCaseInsensitiveFields)
{
    // The options go onto the returned definition before SetIndexName makes the index current, so
    // the sort already sees them.
    TIndexDef& def = cds.IndexDefs().Add(QStringLiteral("byGrpDescName"), QStringLiteral("grp;name"));
    def.DescFields = QStringLiteral("grp");
    def.CaseInsFields = QStringLiteral("name");
    cds.SetIndexName(QStringLiteral("byGrpDescName"));
    // grp 2 first (alpha, beta/Beta in arrival order), then 1 (NULL name first), NULL grp last
    EXPECT_EQ(Ids(cds), (QList<int>{3, 1, 6, 5, 2, 4}));
    cds.IndexDefs().Add(QStringLiteral("allDesc"), QStringLiteral("amount"), ixDescending);
    cds.SetIndexName(QStringLiteral("allDesc"));
    // The ixDescending option turns the order round without DescFields being set: amounts 10, 7,
    // 5, 3, 2.5, 1.
    EXPECT_EQ(Ids(cds), (QList<int>{1, 3, 2, 6, 5, 4}));
    EXPECT_THROW(cds.SetIndexName(QStringLiteral("missing")), EDatabaseError);
}

TEST_F(ClientDataSetTest, SwitchingTheIndexKeepsTheCurrentRecord)
{
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    cds.SetIndexFieldNames(QStringLiteral("amount"));
    EXPECT_EQ(Id(), 3);
    // RecNo counts from 1 in the new order. The amounts run 1, 2.5, 3, 5, 7, 10, so row 3 with
    // amount 7 moves from third to fifth place while staying current.
    EXPECT_EQ(cds.RecNo(), 5);
}

TEST_F(ClientDataSetTest, EditsMoveRecordsToTheirIndexPosition)
{
    cds.SetIndexFieldNames(QStringLiteral("amount"));
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 1));
    cds.Edit();
    // 0.5 is below the smallest amount, the 1 of row 4, so posting carries the row from the last
    // place to the first. The cursor must travel with it, which the two checks after the post
    // confirm.
    cds.FieldByName(QStringLiteral("amount"))->SetAsFloat(0.5);
    cds.Post();
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(cds.RecNo(), 1);
    // The order is now 0.5, 1, 2.5, 3, 5, 7, so 4.0 belongs between rows 6 and 2. The new row is
    // also the current one after the call.
    cds.AppendRecord({7, 1, QStringLiteral("x"), 4.0});
    EXPECT_EQ(cds.RecNo(), 5); // appended rows go to their index place
    EXPECT_EQ(Ids(cds), (QList<int>{1, 4, 5, 6, 7, 2, 3}));
}

TEST_F(ClientDataSetTest, RangesOnLeadingFieldsIncludeBothEnds)
{
    cds.SetIndexFieldNames(QStringLiteral("grp;name"));
    // One value against a two-field index limits grp alone, and the name still orders the rows
    // inside the range.
    cds.SetRange({2}, {2});
    EXPECT_EQ(Ids(cds), (QList<int>{6, 3, 1}));
    EXPECT_EQ(cds.RecordCount(), 3);
    // With both fields given, the bounds are compared as whole keys and not field by field. The
    // index order is 4, 5, 2, 6, 3, 1: row 5 (1, NULL) lies before the lower key and row 1 (2,
    // beta) after the upper one, which leaves 2, 6, 3.
    cds.SetRange({1, QStringLiteral("Alpha")}, {2, QStringLiteral("alpha")});
    EXPECT_EQ(Ids(cds), (QList<int>{2, 6, 3}));
    cds.SetRange({QVariant()}, {QVariant()}); // the NULL group
    EXPECT_EQ(Ids(cds), (QList<int>{4}));
    cds.SetRange({5}, {9});
    EXPECT_TRUE(cds.IsEmpty());
    cds.CancelRange();
    EXPECT_EQ(cds.RecordCount(), 6);
}

TEST_F(ClientDataSetTest, RowsLeavingOrEnteringTheRangeFollowEdits)
{
    cds.SetIndexFieldNames(QStringLiteral("grp"));
    cds.SetRange({1}, {1});
    EXPECT_EQ(Ids(cds), (QList<int>{2, 5}));
    // The edit works on row 2, the first of the range, because Ids returns the cursor to where it
    // was. Its new grp 3 lies outside the range, so the post removes it from the view though it
    // stays stored.
    cds.Edit();
    cds.FieldByName(QStringLiteral("grp"))->SetAsInteger(3);
    cds.Post();
    EXPECT_EQ(Ids(cds), QList<int>{5});
    cds.AppendRecord({8, 1, QStringLiteral("n"), 1.0});
    // Row 9 is stored, but its grp 7 lies outside the range, so it does not show up in the list
    // below.
    cds.AppendRecord({9, 7, QStringLiteral("n"), 1.0});
    EXPECT_EQ(Ids(cds), (QList<int>{5, 8}));
    // Range values are converted to the type of the index field; a text that is no number raises
    // for the integer grp.
    EXPECT_THROW(cds.SetRange({QStringLiteral("x")}, {1}), EConvertError);
}

TEST_F(ClientDataSetTest, RangeAndKeySearchNeedAnIndex)
{
    // Both calls compare keys along the current index. Without one there is no key to compare, and
    // they raise instead of searching row by row.
    EXPECT_THROW(cds.SetRange({1}, {1}), EDatabaseError);
    EXPECT_THROW(cds.FindKey({1}), EDatabaseError);
    cds.SetIndexFieldNames(QStringLiteral("grp"));
    EXPECT_THROW(cds.FindKey({1, 2}), EDatabaseError); // more keys than index fields
}

TEST_F(ClientDataSetTest, FindKeyFindsTheFirstOfEqualKeys)
{
    // The order to follow below is 4 (NULL, 1), 5 (1, 2.5), 2 (1, 5), 6 (2, 3), 3 (2, 7), 1 (2,
    // 10).
    cds.SetIndexFieldNames(QStringLiteral("grp;amount"));
    EXPECT_TRUE(cds.FindKey({2}));
    EXPECT_EQ(Id(), 6); // grp 2 with the smallest amount
    EXPECT_TRUE(cds.FindKey({1, 5}));
    EXPECT_EQ(Id(), 2);
    // NULL is a key value like the others here: it finds the row whose grp is NULL and does not
    // mean that the field is left out.
    EXPECT_TRUE(cds.FindKey({QVariant()}));
    EXPECT_EQ(Id(), 4);
    EXPECT_FALSE(cds.FindKey({3}));
    EXPECT_EQ(Id(), 4); // stays where it was
    // No row has the key (1, 3), so the search stops at the first one after it: row 5 with 2.5 is
    // too small, and row 2 with 5 is next.
    cds.FindNearest({1, 3});
    EXPECT_EQ(Id(), 2);
    cds.FindNearest({9});
    EXPECT_EQ(Id(), 1); // beyond the last key: the last record
    cds.SetRange({1}, {1});
    // Rows with grp 2 are stored, but a key search looks no further than the current range.
    EXPECT_FALSE(cds.FindKey({2})); // outside the range
}

TEST_F(ClientDataSetTest, FindKeyOnADescendingCaseInsensitiveIndex)
{
    TIndexDef& def = cds.IndexDefs().Add(QStringLiteral("names"), QStringLiteral("name"), ixCaseInsensitive);
    def.DescFields = QStringLiteral("name");
    cds.SetIndexName(QStringLiteral("names"));
    // Upper and lower case are equal, so beta (1) and Beta (6) keep their arrival order, as do
    // Alpha (2) and alpha (3). A descending field moves the NULL name of row 5 to the end.
    EXPECT_EQ(Ids(cds), (QList<int>{4, 1, 6, 2, 3, 5}));
    EXPECT_TRUE(cds.FindKey({QStringLiteral("BETA")}));
    EXPECT_EQ(Id(), 1);
    cds.FindNearest({QStringLiteral("b")}); // "b" sorts after every "b..." in descending order
    EXPECT_EQ(Id(), 2);
}

TEST_F(ClientDataSetTest, UniqueIndexRefusesDuplicateKeys)
{
    cds.IndexDefs().Add(QStringLiteral("pk"), QStringLiteral("id"), ixPrimary | ixUnique);
    cds.SetIndexName(QStringLiteral("pk"));
    cds.Append();
    cds.FieldByName(QStringLiteral("id"))->SetAsInteger(3);
    EXPECT_THROW(cds.Post(), EDatabaseError);
    // The refused post leaves the record open for entry, so the key alone has to be corrected.
    // Once 30 is accepted the six rows become seven.
    EXPECT_EQ(cds.State(), dsInsert);
    cds.FieldByName(QStringLiteral("id"))->SetAsInteger(30);
    cds.Post();
    cds.Edit(); // posting a row with its own unchanged key is fine
    cds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("z"));
    cds.Post();
    EXPECT_EQ(cds.RecordCount(), 7);
}

// The level is the number of leading index fields that form a group: 0 takes the whole view as one
// group, 1 groups by grp, and 2 by grp and amount.
TEST_F(ClientDataSetTest, GroupStateMarksFirstMiddleAndLast)
{
    cds.SetIndexFieldNames(QStringLiteral("grp;amount"));
    // order: 4 | 5 2 | 6 3 1
    QList<TGroupPosInds> states;
    for (cds.First(); !cds.Eof(); cds.Next())
        states << cds.GetGroupState(1);
    // Row 4 is alone in the NULL group and is therefore first and last at once; row 3 stands
    // between 6 and 1 and is the one middle row.
    EXPECT_EQ(states, (QList<TGroupPosInds>{gbFirst | gbLast, gbFirst, gbLast, gbFirst, gbMiddle, gbLast}));
    cds.First();
    EXPECT_EQ(cds.GetGroupState(0), TGroupPosInds(gbFirst));
    cds.Last();
    EXPECT_EQ(cds.GetGroupState(0), TGroupPosInds(gbLast));
    // The cursor is on row 1 with the key (2, 10). No other row shares both values, so at level 2
    // it forms a group of its own.
    EXPECT_EQ(cds.GetGroupState(2), TGroupPosInds(gbFirst | gbLast));
}

// Adds an index grouped by grp and name, with aggregates bound to it, to the six rows. Four of
// them work per grp at level 1, two over the whole view at level 0. A level 1 value belongs to the
// group of the current record, so a test must place the cursor before reading it.
class AggregateTest : public ClientDataSetTest
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first, because the index and the expressions refer to fields that
        // it creates.
        ClientDataSetTest::SetUp();
        TIndexDef& def = cds.IndexDefs().Add(QStringLiteral("idxGrp"), QStringLiteral("grp;name"));
        def.GroupingLevel = 2;
        cds.SetIndexName(QStringLiteral("idxGrp"));
        sum = Agg("Sum(amount)", 1);
        count = Agg("Count(*)", 1);
        avg = Agg("Avg(amount)", 1);
        minmax = Agg("Max(amount) - Min(amount)", 1);
        total = Agg("Sum(amount)", 0);
        countNames = Agg("Count(name)", 0);
        cds.SetAggregatesActive(true);
    }
    // Returns the entry held in the dataset's collection. The fixture keeps these pointers while
    // adding further aggregates, so it relies on Add leaving earlier entries where they are.
    TAggregate* Agg(const char* expression, int level)
    {
        TAggregate* agg = cds.Aggregates().Add();
        // Two entries carry the name "Sum(amount)", one at level 1 and one at level 0; the tests
        // tell them apart by pointer and not by name.
        agg->AggregateName = QString::fromLatin1(expression);
        agg->SetExpression(QString::fromLatin1(expression));
        agg->GroupingLevel = level;
        // Ties the aggregate to this index by name. Under another index it is not in use and its
        // value is NULL.
        agg->IndexName = QStringLiteral("idxGrp");
        return agg;
    }
    // Values of the group of the first record with that grp.
    void ExpectGroup(QVariant grp, double expectedSum, int expectedCount, double expectedSpread)
    {
        // FindKey puts the cursor on the group's first row, and the reads below depend on it. A
        // failed ASSERT leaves this helper alone; the calling test runs on.
        ASSERT_TRUE(cds.FindKey({grp})) << grp.toString().toStdString();
        EXPECT_DOUBLE_EQ(sum->Value().toDouble(), expectedSum);
        EXPECT_EQ(count->Value().toInt(), expectedCount);
        // Sum divided by Count(*) equals Avg just because amount is set in the rows used here. A
        // NULL amount would be counted by Count(*) but not by Avg.
        EXPECT_DOUBLE_EQ(avg->Value().toDouble(), expectedSum / expectedCount);
        EXPECT_DOUBLE_EQ(minmax->Value().toDouble(), expectedSpread);
        cds.Next(); // every record of the group answers the same
        if (!cds.Eof() && cds.FieldByName(QStringLiteral("grp"))->Value() == grp)
            EXPECT_DOUBLE_EQ(sum->Value().toDouble(), expectedSum);
    }
    TAggregate *sum, *count, *avg, *minmax, *total, *countNames;
};

TEST_F(AggregateTest, ValuesPerGroupMatchHandComputedOnes)
{
    // Group 1 holds 5 and 2.5: sum 7.5, two rows, spread 2.5. Group 2 holds 10, 7 and 3: sum 20,
    // three rows, spread 7. The NULL group is a group too, with the single amount 1.
    ExpectGroup(1, 7.5, 2, 2.5);
    ExpectGroup(2, 20, 3, 7);
    ExpectGroup(QVariant(), 1, 1, 0);
    EXPECT_DOUBLE_EQ(total->Value().toDouble(), 28.5);
    EXPECT_EQ(countNames->Value().toInt(), 5); // the NULL name does not count
}

TEST_F(AggregateTest, ValuesFollowInsertEditAndDelete)
{
    cds.AppendRecord({7, 1, QStringLiteral("n"), 4.0});
    // Adding 4.0 raises the sum from 7.5 to 11.5; it lies between 2.5 and 5, so the spread stays
    // 2.5.
    ExpectGroup(1, 11.5, 3, 2.5);
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 1)); // 10 in group 2 moves to group 1
    cds.Edit();
    cds.FieldByName(QStringLiteral("grp"))->SetAsInteger(1);
    cds.Post();
    // One edit must change two groups. Group 1 gains the 10: 11.5 + 10 = 21.5, and its spread
    // becomes 10 - 2.5 = 7.5. Group 2 loses its maximum and keeps 7 and 3: sum 10, spread 4.
    ExpectGroup(1, 21.5, 4, 7.5);
    ExpectGroup(2, 10, 2, 4);
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 6));
    cds.Delete();
    ExpectGroup(2, 7, 1, 0);
    // 21.5 for group 1, 7 for group 2 and 1 for the NULL group.
    EXPECT_DOUBLE_EQ(total->Value().toDouble(), 29.5);
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    cds.Delete();
    // Deleting its last row ends the group, so its key is no longer found. The level 0 total can
    // still be read from whichever row is current: 29.5 - 7 = 22.5.
    EXPECT_FALSE(cds.FindKey({2}));
    EXPECT_DOUBLE_EQ(total->Value().toDouble(), 22.5);
}

TEST_F(AggregateTest, AggregatesAreOnlyInUseOnTheirIndexAndWhenActive)
{
    EXPECT_TRUE(sum->InUse());
    // Ordering by a field list takes the place of the named index, so IndexName no longer matches.
    // The value becomes NULL rather than a number for the wrong groups.
    cds.SetIndexFieldNames(QStringLiteral("amount"));
    EXPECT_FALSE(sum->InUse());
    EXPECT_TRUE(sum->Value().isNull());
    cds.SetIndexName(QStringLiteral("idxGrp"));
    cds.SetAggregatesActive(false);
    EXPECT_TRUE(sum->Value().isNull());
    cds.SetAggregatesActive(true);
    // Switches off one aggregate while the dataset's own switch stays on, so count goes on
    // answering.
    sum->SetActive(false);
    EXPECT_TRUE(sum->Value().isNull());
    EXPECT_FALSE(count->Value().isNull());
}

TEST_F(AggregateTest, BadExpressionRaisesWhenRead)
{
    // Setting the expression does not raise, even with aggregates already active; the unknown
    // field is reported when the value is asked for.
    TAggregate* bad = Agg("Sum(nofield)", 1);
    EXPECT_ANY_THROW(bad->Value());
}

// The clone and cds work on one set of rows, while index, range and position belong to the cursor.
// The steps alternate between the two so that an edit, a delete, an append and an emptying each
// have to reach the other side.
TEST_F(ClientDataSetTest, ClonesShareRowsButKeepTheirOwnCursor)
{
    TClientDataSet clone;
    clone.CloneCursor(cds, true);
    clone.SetIndexFieldNames(QStringLiteral("amount"));
    cds.SetIndexFieldNames(QStringLiteral("grp"));
    cds.SetRange({1}, {1});
    EXPECT_EQ(clone.RecordCount(), 6);
    EXPECT_EQ(cds.RecordCount(), 2);

    ASSERT_TRUE(clone.Locate(QStringLiteral("id"), 3));
    clone.Edit();
    clone.FieldByName(QStringLiteral("grp"))->SetAsInteger(1);
    clone.Post();
    // Row 3 now has grp 1. It stands between 2 and 5 because ties follow arrival order, not the
    // time of the edit.
    EXPECT_EQ(Ids(cds), (QList<int>{2, 3, 5})); // the change enters the other cursor's range
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    cds.Delete();
    EXPECT_EQ(clone.RecordCount(), 5);
    EXPECT_FALSE(clone.Locate(QStringLiteral("id"), 3));
    // The same new row takes a different place in each cursor: last in the grp range of cds, as
    // the latest arrival, and first in the clone, where 0.0 is the smallest amount.
    clone.AppendRecord({10, 1, QStringLiteral("c"), 0.0});
    EXPECT_EQ(Ids(cds), (QList<int>{2, 5, 10}));
    EXPECT_EQ(Ids(clone).first(), 10);

    TClientDataSet copy; // not reset: takes index, range and position
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 5));
    copy.CloneCursor(cds, false);
    EXPECT_EQ(copy.IndexFieldNames(), QStringLiteral("grp"));
    // The range came along with the copy: three rows (2, 5, 10) and not all that are stored.
    EXPECT_EQ(copy.RecordCount(), 3);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("id"))->AsInteger(), 5);

    // Removes the shared rows, so the other cursors become empty as well.
    cds.EmptyDataSet();
    EXPECT_EQ(clone.RecordCount(), 0);
    EXPECT_EQ(copy.RecordCount(), 0);
}

TEST_F(ClientDataSetTest, SortingCursorSeesTheEditingCursorsChangesWhileWalking)
{
    // Number the groups in order of their smallest amount, with one cursor walking and one
    // editing, as the planning board numbers its entities.
    TClientDataSet walker, editor;
    walker.CloneCursor(cds, true);
    editor.CloneCursor(cds, true);
    walker.SetIndexFieldNames(QStringLiteral("amount"));
    editor.SetIndexFieldNames(QStringLiteral("grp"));
    // The rows outlive the cursor that created them: walker and editor go on using them after cds
    // is closed.
    cds.Close();
    walker.DisableControls();
    editor.DisableControls();
    int counter = 0;
    QList<int> visited;
    for (walker.First(); !walker.Eof(); walker.Next()) {
        // A row numbered through the editor in an earlier round already shows its "#" name here,
        // which is what keeps a group from being counted twice. The walk goes by amount and the
        // edits touch name alone, so no row changes place under the walker.
        if (walker.FieldByName(QStringLiteral("name"))->AsString().startsWith(u'#'))
            continue;
        visited << walker.FieldByName(QStringLiteral("id"))->AsInteger();
        const QVariant grp = walker.FieldByName(QStringLiteral("grp"))->Value();
        // For row 4 both bounds are NULL, which selects the NULL group, so it gets a number like
        // the others.
        editor.SetRange({grp}, {grp});
        for (editor.First(); !editor.Eof(); editor.Next()) {
            editor.Edit();
            editor.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("#%1").arg(counter));
            editor.Post();
        }
        ++counter;
    }
    EXPECT_EQ(visited, (QList<int>{4, 5, 6})); // smallest amounts of the NULL, 1 and 2 groups
    EXPECT_EQ(counter, 3);
    QStringList names;
    for (walker.First(); !walker.Eof(); walker.Next())
        names << walker.FieldByName(QStringLiteral("name"))->AsString();
    // By amount the rows are 4, 5, 6, 2, 3, 1. Row 2 shares #1 with row 5, and rows 3 and 1 share
    // #2 with row 6.
    EXPECT_EQ(names, (QStringList{"#0", "#1", "#2", "#1", "#2", "#2"}));
}

TEST_F(ClientDataSetTest, LoadFromDataSetCopiesStructureAndRows)
{
    cds.SetIndexFieldNames(QStringLiteral("amount"));
    // Switching the index kept row 1 current, so the unposted name belongs to row 1. The copy is
    // expected to hold the entered value and not the stored one.
    cds.Edit();
    cds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("pending"));
    TClientDataSet copy;
    copy.LoadFromDataSet(cds);
    EXPECT_EQ(copy.FieldCount(), 4);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("amount"))->DataType(), ftFloat);
    EXPECT_EQ(Ids(copy), (QList<int>{4, 5, 6, 2, 3, 1})); // in the source's order
    ASSERT_TRUE(copy.Locate(QStringLiteral("id"), 1));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("pending"));
    copy.Edit(); // a copy, not a clone
    copy.FieldByName(QStringLiteral("id"))->SetAsInteger(99);
    copy.Post();
    // Drops the pending name of the source before it is searched for the id 99, which was given to
    // the copy alone.
    cds.Cancel();
    EXPECT_FALSE(cds.Locate(QStringLiteral("id"), 99));

    TClientDataSet empty;
    // With true as the second argument the fields are taken over and the rows are not.
    empty.LoadFromDataSet(cds, true);
    EXPECT_EQ(empty.FieldCount(), 4);
    EXPECT_TRUE(empty.IsEmpty());

    TClientDataSet none;
    // A dataset with no field definitions and no rows loaded has nothing to open.
    EXPECT_THROW(none.Open(), EDatabaseError);
}

TEST_F(ClientDataSetTest, FilterExpressionsAndIndexesTogether)
{
    cds.SetIndexFieldNames(QStringLiteral("amount"));
    cds.SetFilter(QStringLiteral("grp = 2 or grp is null"));
    cds.SetFiltered(true);
    EXPECT_EQ(Ids(cds), (QList<int>{4, 6, 3, 1}));
    cds.AppendRecord({11, 2, QStringLiteral("f"), 5.0});
    // Row 12 has grp 1 and fails the filter, so it is stored but not listed. Row 11 passes and
    // takes its place by amount, 5.0 between the 3 of row 6 and the 7 of row 3.
    cds.AppendRecord({12, 1, QStringLiteral("g"), 5.0});
    EXPECT_EQ(Ids(cds), (QList<int>{4, 6, 11, 3, 1}));
}

TEST_F(ClientDataSetTest, DetailFollowsMasterThroughIndexFieldNames)
{
    TClientDataSet master;
    master.FieldDefs().Add(QStringLiteral("grp"), ftInteger);
    master.CreateDataSet();
    master.AppendRecord({1});
    master.AppendRecord({2});
    master.First();
    TDataSource source;
    source.SetDataSet(&master);
    // The leading index field is the one linked to the master; amount behind it orders the detail
    // rows within one master value.
    cds.SetIndexFieldNames(QStringLiteral("grp;amount"));
    cds.SetMasterFields(QStringLiteral("grp"));
    cds.SetMasterSource(&source);
    EXPECT_EQ(Ids(cds), (QList<int>{5, 2}));
    // Moving the master is enough: the detail changes from grp 1 to grp 2 with no call on cds.
    master.Next();
    EXPECT_EQ(Ids(cds), (QList<int>{6, 3, 1}));
}

TEST(ClientDataSetCalendarTest, CountsPerWeekAndDayIncludingARowAddedThroughAClone)
{
    // A calendar with one row per day, keyed by year, week and day of the year, plus a
    // leading row 0/0/0 copied from the first row through a clone.
    TClientDataSet calendar;
    calendar.FieldDefs().Add(QStringLiteral("_year"), ftInteger);
    calendar.FieldDefs().Add(QStringLiteral("_week"), ftInteger);
    calendar.FieldDefs().Add(QStringLiteral("_dayy"), ftInteger);
    calendar.FieldDefs().Add(QStringLiteral("_date"), ftDate);
    calendar.CreateDataSet();
    // The loop runs from 7 to 17 March: the 7th to the 10th fall in week 10, the 11th to the 17th
    // in week 11, which makes 11 rows under one year.
    const QDate start(2024, 3, 7); // a Thursday: week 10 has 4 days here, week 11 all 7
    for (int d = 0; d < 11; ++d) {
        const QDate date = start.addDays(d);
        calendar.AppendRecord({date.year(), date.weekNumber(), date.dayOfYear(), date});
    }
    TIndexDef& def = calendar.IndexDefs().Add(QStringLiteral("Idx_GrpInfo_Primary"),
                                              QStringLiteral("_year;_week;_dayy"), ixPrimary | ixUnique);
    def.GroupingLevel = 3;
    calendar.SetIndexName(QStringLiteral("Idx_GrpInfo_Primary"));
    calendar.First();
    TClientDataSet appender;
    // The clone starts without the calendar's index, yet its posts are held to that unique index,
    // as the last check of the test shows.
    appender.CloneCursor(calendar, true);
    appender.Append();
    // Copies field by field from the calendar's current row, the first day. Its key is already
    // taken, so the three key fields must be set to 0 before the post.
    for (int i = 0; i < appender.FieldCount(); ++i)
        appender.Fields()[i]->SetValue(calendar.Fields()[i]->Value());
    for (const char* name : {"_year", "_week", "_dayy"})
        appender.FieldByName(QString::fromLatin1(name))->SetAsInteger(0);
    appender.Post();
    EXPECT_EQ(calendar.RecordCount(), 12);
    // Levels 1 to 3 end up at positions 0 to 2 of the collection: per year, per week and per day.
    for (int level = 1; level <= 3; ++level) {
        TAggregate* count = calendar.Aggregates().Add();
        count->AggregateName = QStringLiteral("Agg_GrpInfo_DefaultGrouping%1").arg(level);
        count->SetExpression(QStringLiteral("Count(_dayy)"));
        count->GroupingLevel = level;
        count->IndexName = QStringLiteral("Idx_GrpInfo_Primary");
    }
    calendar.SetAggregatesActive(true);
    calendar.First();
    EXPECT_EQ(calendar.FieldByName(QStringLiteral("_year"))->AsInteger(), 0); // the leading row comes first
    EXPECT_EQ(calendar.Aggregates()[1]->Value().toInt(), 1);
    // Two of the three key fields are given, so the search lands on the first day of week 10. That
    // is why the group state below is "first" alone in a group of four.
    ASSERT_TRUE(calendar.FindKey({2024, 10}));
    EXPECT_EQ(calendar.Aggregates()[0]->Value().toInt(), 11);
    EXPECT_EQ(calendar.Aggregates()[1]->Value().toInt(), 4);
    EXPECT_EQ(calendar.Aggregates()[2]->Value().toInt(), 1);
    EXPECT_EQ(calendar.GetGroupState(2), TGroupPosInds(gbFirst));
    ASSERT_TRUE(calendar.FindKey({2024, 11}));
    EXPECT_EQ(calendar.Aggregates()[1]->Value().toInt(), 7);
    appender.Append(); // the unique index refuses a second leading row
    for (const char* name : {"_year", "_week", "_dayy"})
        appender.FieldByName(QString::fromLatin1(name))->SetAsInteger(0);
    EXPECT_THROW(appender.Post(), EDatabaseError);
}

TEST(ClientDataSetValuesTest, NaNInAnIndexFieldSortsLastAndStaysReachable)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("x"), ftFloat);
    cds.CreateDataSet();
    const double nan = qQNaN();
    const QList<QVariant> values = {3.0, nan, -1.0, nan, 7.5, QVariant(), nan, 0.0, -1e300, 1e300};
    for (int i = 0; i < values.size(); ++i)
        cds.AppendRecord({i, values[i]});
    cds.SetIndexFieldNames(QStringLiteral("x"));
    auto ids = [&] {
        QList<int> result;
        for (cds.First(); !cds.Eof(); cds.Next())
            result << cds.FieldByName(QStringLiteral("id"))->AsInteger();
        return result;
    };
    // NULL first, then numbers, then NaN (equal to each other, so by arrival).
    EXPECT_EQ(ids(), (QList<int>{5, 8, 2, 7, 0, 4, 9, 1, 3, 6}));
    // NaN is not equal to itself in floating-point arithmetic. Key search works here because the
    // index comparison treats NaNs as equal and gives the earliest of them, row 1.
    ASSERT_TRUE(cds.FindKey({nan}));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 1);
    ASSERT_TRUE(cds.FindKey({1e300}));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 9);
    ASSERT_TRUE(cds.Locate(QStringLiteral("x"), nan));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 1);
    // A NaN row is edited to a number, another deleted; the order holds and every row is found.
    cds.Edit();
    cds.FieldByName(QStringLiteral("x"))->SetValue(5.0);
    cds.Post();
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 3));
    cds.Delete();
    ASSERT_TRUE(cds.Locate(QStringLiteral("id"), 7));
    cds.Edit();
    cds.FieldByName(QStringLiteral("x"))->SetValue(nan);
    cds.Post();
    // Row 1 now holds 5.0 and stands between 3.0 and 7.5, row 3 is gone, and row 7 has become NaN
    // and joins row 6 at the end.
    EXPECT_EQ(ids(), (QList<int>{5, 8, 2, 0, 1, 4, 9, 6, 7}));
    for (int id : {5, 8, 2, 0, 1, 4, 9, 6, 7}) {
        ASSERT_TRUE(cds.Locate(QStringLiteral("id"), id)) << id;
        const QVariant x = cds.FieldByName(QStringLiteral("x"))->Value();
        ASSERT_TRUE(cds.FindKey({x})) << id;
        // Compares keys and not ids, because FindKey stops at the first of equal keys: searching
        // for row 7's NaN lands on row 6.
        EXPECT_EQ(ValueCompareKey(cds), x.isNull() ? QString() : QString::number(x.toDouble())) << id;
    }
    cds.SetRange({nan}, {nan});
    EXPECT_EQ(ids(), (QList<int>{6, 7}));
}

TEST(ClientDataSetValuesTest, SixtyFourBitKeysCompareExactlyEverywhere)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("big"), ftLargeint);
    cds.CreateDataSet();
    // From 2^53 on a double no longer holds every integer: 2^53 + 1 would be rounded to 2^53. The
    // neighbouring values below therefore become equal wherever a comparison goes through a
    // double.
    const qlonglong two53 = 9007199254740992LL;
    const qlonglong values[] = {two53 + 1, two53, two53 + 2, two53 - 1, 9223372036854775807LL};
    for (int i = 0; i < 5; ++i)
        cds.AppendRecord({i, values[i]});
    // Switches the filter off again before returning, so the searches that follow see all five
    // rows.
    auto idsOf = [&](const QString& filter) {
        cds.SetFilter(filter);
        cds.SetFiltered(true);
        QList<int> result;
        for (cds.First(); !cds.Eof(); cds.Next())
            result << cds.FieldByName(QStringLiteral("id"))->AsInteger();
        cds.SetFiltered(false);
        return result;
    };
    // Compared as doubles, the literal would round to 2^53 and row 1 would match.
    EXPECT_EQ(idsOf(QStringLiteral("big = 9007199254740993")), QList<int>{0});
    EXPECT_EQ(idsOf(QStringLiteral("big > 9007199254740992")), (QList<int>{0, 2, 4}));
    EXPECT_EQ(idsOf(QStringLiteral("big - 1 = 9007199254740992")), QList<int>{0});
    ASSERT_TRUE(cds.Locate(QStringLiteral("big"), two53 + 1));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 0);
    EXPECT_FALSE(cds.Locate(QStringLiteral("big"), 4503599627370495.5)); // 2^52 - 0.5: no integer equals it
    ASSERT_TRUE(cds.Locate(QStringLiteral("big"), QStringLiteral("9007199254740994")));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 2);
    cds.SetIndexFieldNames(QStringLiteral("big"));
    QList<int> order;
    for (cds.First(); !cds.Eof(); cds.Next())
        order << cds.FieldByName(QStringLiteral("id"))->AsInteger();
    EXPECT_EQ(order, (QList<int>{3, 1, 0, 2, 4}));
    ASSERT_TRUE(cds.FindKey({two53 + 2}));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 2);

    TAggregate* sum = cds.Aggregates().Add();
    // Takes away the large common part of the four rows left by the filter, so an error of a
    // single unit shows in the small result.
    sum->SetExpression(QStringLiteral("Sum(big) - 4 * 9007199254740992"));
    TAggregate* max = cds.Aggregates().Add();
    max->SetExpression(QStringLiteral("Max(big)"));
    cds.SetAggregatesActive(true);
    // Leaves out the row with the largest 64-bit value before the first read: that value plus the
    // others does not fit into 64 bits.
    cds.SetFilter(QStringLiteral("big < 9223372036854775807"));
    cds.SetFiltered(true);
    cds.First();
    EXPECT_EQ(sum->Value(), QVariant(qlonglong(2))); // (+1) + 0 + (+2) + (-1)
    EXPECT_EQ(max->Value(), QVariant(two53 + 2));
    ASSERT_TRUE(cds.FindKey({two53 + 2}));
    cds.Edit();
    // 2^53 + 3 is odd and so no double either. Sum and maximum must both rise by exactly one.
    cds.FieldByName(QStringLiteral("big"))->SetValue(two53 + 3);
    cds.Post();
    EXPECT_EQ(sum->Value(), QVariant(qlonglong(3)));
    EXPECT_EQ(max->Value(), QVariant(two53 + 3));
}

// Integer keys on a floating-point field are compared by their exact value in every key
// search, as the filter compares them: 2^53 + 1 is no double, so nothing equals it.
TEST(ClientDataSetValuesTest, IntegerKeysOnAFloatFieldAgreeWithTheFilter)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("f"), ftFloat);
    cds.CreateDataSet();
    const qlonglong two53 = 9007199254740992LL;
    // id 1..4, all held exactly as doubles; stored out of order.
    cds.AppendRecord({1, double(two53)});
    cds.AppendRecord({2, -9007199254740994.0});
    cds.AppendRecord({3, double(two53 + 2)});
    cds.AppendRecord({4, double(two53 - 1)});
    auto id = [&] { return cds.FieldByName(QStringLiteral("id"))->AsInteger(); };
    auto walk = [&] {
        QList<int> ids;
        for (cds.First(); !cds.Eof(); cds.Next())
            ids << id();
        return ids;
    };
    // Turns the filter off before returning, so the key searches after it run over all four rows.
    auto filtered = [&](const QString& text) {
        cds.SetFilter(text);
        cds.SetFiltered(true);
        const QList<int> ids = walk();
        cds.SetFiltered(false);
        return ids;
    };
    // For the key 2^53 + 1 nothing is found and the nearest row is 3, which holds 2^53 + 2.
    // Rounding the key to 2^53 would find row 1 instead and also let it into the range. The last
    // key lies just above row 2's -(2^53 + 2), so row 4 is the next one.
    const struct
    {
        qlonglong key;
        int found;     // Locate and FindKey: the id found, 0 for none
        int nearest;   // FindNearest: the first row at or after the key
        QList<int> range; // SetRange(key .. key + 2), in index order
    } cases[] = {
        {two53 - 1, 4, 4, {4, 1}},
        {two53, 1, 1, {1, 3}},
        {two53 + 1, 0, 3, {3}},
        {two53 + 2, 3, 3, {3}},
        {-two53 - 1, 0, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString k = QString::number(c.key);
        // The filter, with the key as an integer literal, is the reference.
        const QList<int> equal = filtered(QStringLiteral("f = %1").arg(k));
        EXPECT_EQ(equal, c.found ? QList<int>{c.found} : QList<int>{});

        // Locate and Lookup are tried with no index first; the index on f is set afterwards for
        // FindKey, FindNearest and SetRange.
        cds.SetIndexFieldNames(QString());
        EXPECT_EQ(cds.Locate(QStringLiteral("f"), c.key), c.found != 0);
        if (c.found)
            EXPECT_EQ(id(), c.found);
        EXPECT_EQ(cds.Locate(QStringLiteral("f"), k), c.found != 0); // typed as text
        // A lookup without a match yields 0 through toInt, which is the table's mark for "none";
        // ids start at 1, so the two cannot be confused.
        EXPECT_EQ(cds.Lookup(QStringLiteral("f"), c.key, QStringLiteral("id")).toInt(), c.found);

        cds.SetIndexFieldNames(QStringLiteral("f"));
        ASSERT_EQ(walk(), (QList<int>{2, 4, 1, 3}));
        EXPECT_EQ(cds.FindKey({c.key}), c.found != 0);
        if (c.found)
            EXPECT_EQ(id(), c.found);
        cds.FindNearest({c.key});
        EXPECT_EQ(id(), c.nearest);
        const QList<int> atOrAfter = filtered(QStringLiteral("f >= %1").arg(k));
        ASSERT_FALSE(atOrAfter.isEmpty());
        // Rows come in index order, so the first row accepted by "f >= key" is the one FindNearest
        // has to reach.
        EXPECT_EQ(atOrAfter.front(), c.nearest);

        cds.SetRange({c.key}, {c.key + 2});
        EXPECT_EQ(walk(), c.range);
        // The range has to go before the filter runs, or the filter would see just the rows
        // already inside it.
        cds.CancelRange();
        EXPECT_EQ(filtered(QStringLiteral("f >= %1 AND f <= %2").arg(k, QString::number(c.key + 2))), c.range);
    }
}

// Indexes over many rows take the fast sorts for integer keys; whatever sort runs, the
// order is the one the comparison gives: NULL first (last when descending), equal keys in
// order of arrival.
TEST(ClientDataSetValuesTest, LargeIndexesOrderAsTheComparisonDoes)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("a"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("b"), ftLargeint);
    cds.FieldDefs().Add(QStringLiteral("c"), ftFloat);
    cds.CreateDataSet();
    // A fixed seed gives the same rows in each run, so a failure can be repeated. Unsigned
    // arithmetic wraps around without undefined behaviour, and the shift by 8 drops the low bits,
    // which repeat quickly in such a generator.
    quint32 seed = 99;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(range));
    };
    const int rows = 5000;
    std::vector<TRecordValues> values;
    for (int i = 0; i < rows; ++i) {
        const QVariant a = next(13) == 0 ? QVariant() : QVariant(next(40) - 20);
        // b: a narrow range, except that every 1000th value is huge (no 64-bit packing then)
        const QVariant b = next(17) == 0 ? QVariant()
            : QVariant(i % 1000 == 999 ? qlonglong(next(3) - 1) * 4000000000000000000LL : qlonglong(next(5)));
        // Seven possible values over 5000 rows give many ties, which put the arrival order to the
        // test.
        const QVariant c = QVariant(double(next(7)) / 3);
        values.push_back({a, b, c});
        cds.AppendRecord(values.back());
    }
    const struct
    {
        const char* fields;
        const char* descending;
    } cases[] = {{"a", ""}, {"a", "a"}, {"a;b", ""}, {"b;a", "a"}, {"a;b", "b"}, {"b", "b"}, {"a;c", "a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " desc " + c.descending);
        const QStringList fields = QString::fromLatin1(c.fields).split(u';');
        const QStringList desc = QString::fromLatin1(c.descending).split(u';', Qt::SkipEmptyParts);
        std::vector<int> expected(rows);
        std::iota(expected.begin(), expected.end(), 0);
        // The reference order. A stable sort over row numbers keeps equal keys in arrival order,
        // and turning the sign for a descending field also moves its NULLs from the front to the
        // end.
        std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
            for (const QString& field : fields) {
                const int column = field == u"a" ? 0 : (field == u"b" ? 1 : 2);
                const TFieldType type = column == 0 ? ftInteger : (column == 1 ? ftLargeint : ftFloat);
                int order = ValueCompare::Compare(type, values[size_t(x)][column], values[size_t(y)][column]);
                if (desc.contains(field))
                    order = -order;
                if (order != 0)
                    return order < 0;
            }
            // Rows with equal keys must compare as "not less" both ways; std::stable_sort requires
            // that of its comparison.
            return false;
        });
        // The number of existing definitions grows with each case, so each one gets a new index
        // name.
        const QString name = QStringLiteral("ix%1").arg(cds.IndexDefs().Count());
        cds.IndexDefs().Add(name, QString::fromLatin1(c.fields)).DescFields = QString::fromLatin1(c.descending);
        cds.SetIndexName(name);
        std::vector<int> actual;
        // The stored row numbers can be compared with the expected positions because rows were
        // appended alone, none deleted, so they run from 0 to 4999 in arrival order.
        for (int pos = 0; pos < cds.RecordCount(); ++pos)
            actual.push_back(int(cds.RowAtPosition(pos)));
        EXPECT_EQ(actual, expected);
    }
}

// Filters of the common shape are tested on the stored values in place; they must accept
// exactly the rows the expression engine accepts, NULL, NaN and exact integers included.
TEST(ClientDataSetValuesTest, FiltersOnStoredValuesAgreeWithTheEngine)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("n"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("f"), ftFloat);
    cds.FieldDefs().Add(QStringLiteral("big"), ftLargeint);
    cds.CreateDataSet();
    const QVariant null;
    const QVariant rows[][3] = {
        {1, 0.1, qlonglong(1)}, {null, 0.5, null}, {3, qQNaN(), qlonglong(9007199254740993LL)},
        {-2, null, qlonglong(-5)}, {2, 9007199254740992.0, qlonglong(9007199254740992LL)},
        {3, 1.0, qlonglong(0)}, {0, -0.0, null}, {5, 2.5, qlonglong(2)},
    };
    int id = 0;
    for (const auto& row : rows)
        cds.AppendRecord({++id, row[0], row[1], row[2]});
    // "f = 9007199254740993" should match nothing: row 5 holds 2^53, which the literal would hit
    // if it were rounded to a double. "f = 0" has to accept the -0.0 of row 7, and "n = 2.5"
    // compares an integer field with a fraction.
    const char* const filters[] = {
        "f > 0.1", "n >= 3 AND f < 2", "NOT (n = 2)", "n IS NULL OR f <> 1", "f = 9007199254740993",
        "f = 9007199254740992", "0.5 < f", "f > 1 OR n < 0", "NOT f > 1", "big > 9007199254740992",
        "big = 9007199254740993 OR f IS NULL", "n IS NOT NULL AND NOT (f >= 0.5 OR big <= 1)", "f = 0",
        "n <> 3 AND n <> 1", "f >= 0.1 AND f <= 1.0", "n = 2.5", "big < 2.5",
    };
    for (const char* text : filters) {
        SCOPED_TRACE(text);
        ExprParseSettings settings;
        settings.parserOptions = ExprParserOption::ExtendedSyntax;
        // The engine gets the same text and judges row by row while no filter is set. The expected
        // rows are therefore computed and not written down, and the test holds the two ways to the
        // same answer.
        const ExprExpression engine =
            ExprExpression::Parse(QString::fromLatin1(text), DataSetExpr::TFieldResolver(cds), settings);
        QList<int> expected;
        for (cds.First(); !cds.Eof(); cds.Next())
            if (engine.Matches(DataSetExpr::TCurrentRecord(cds)))
                expected << cds.FieldByName(QStringLiteral("id"))->AsInteger();
        cds.SetFilter(QString::fromLatin1(text));
        cds.SetFiltered(true);
        QList<int> actual;
        for (cds.First(); !cds.Eof(); cds.Next())
            actual << cds.FieldByName(QStringLiteral("id"))->AsInteger();
        // The next round's reference walk must see all rows, so the filter may not stay on.
        cds.SetFiltered(false);
        EXPECT_EQ(actual, expected);
    }
}

} // namespace

// Sums and averages of a decimal field are exact, as the server would give them.
TEST(ClientDataSetDecimal, SumAndAverageOfDecimalFieldsAreExact)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("betrag"), ftFMTBCD);
    cds.CreateDataSet();
    // 0.10 + 0.20 - 0.30 is exactly zero, so the sum must equal the large amount to the last
    // digit. That amount has 22 digits, more than a double can hold.
    const char* const amounts[] = {"0.10", "0.20", "12345678901234567890.10", "-0.30"};
    for (const char* a : amounts) {
        cds.Append();
        // The amounts are entered as text, so no double stands between the literal and the decimal
        // field.
        cds.FieldByName(QStringLiteral("betrag"))->SetAsString(QString::fromLatin1(a));
        cds.Post();
    }
    cds.Append();
    cds.Post(); // NULL counts nowhere
    TAggregate* sum = cds.Aggregates().Add();
    sum->SetExpression(QStringLiteral("Sum(betrag)"));
    TAggregate* avg = cds.Aggregates().Add();
    avg->SetExpression(QStringLiteral("Avg(betrag)"));
    cds.SetAggregatesActive(true);
    cds.First();
    EXPECT_EQ(sum->Value().value<TDecimal>().ToString(), QStringLiteral("12345678901234567890.10"));
    // The sum divided by 4, the number of amounts that are not NULL, although there are five rows.
    // The result is written with 16 decimals, trailing zeros included.
    EXPECT_EQ(avg->Value().value<TDecimal>().ToString(), QStringLiteral("3086419725308641972.5250000000000000"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("betrag"))->AsString(), QStringLiteral("0.10"));
}
