// The dataset's state machine, navigation, locate, bookmarks, filters, calculated
// fields and cached updates.
#include "platform/data/DataSet.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A dataset whose write hooks can be made to fail, recording what they were asked.
class TWritingDataSet : public TDataSet
{
public:
    // Hook calls that got past Check, in call order. Its size also feeds the key made up for new
    // rows, so clearing the list restarts those keys at 1001.
    QStringList writes;
    // Arms one failure: the next hook call throws and resets the flag, so a second attempt goes
    // through.
    bool failNext = false;

protected:
    // Works on the caller's values by reference, which is how a key filled in here gets back to
    // the dataset and into the stored row.
    void InternalInsertRow(TRecordValues& values) override
    {
        // Runs before the logging, so a refused write leaves no entry in writes and does not
        // advance the key counter.
        Check();
        // Logged before the key is computed, so the size already counts this call: the first write
        // after a clear yields 1001, the second 1002. Updates and deletes count too, so an update
        // followed by an insert also gives 1002.
        writes << QStringLiteral("insert %1").arg(values[1].toString());
        if (values[0].isNull())
            values[0] = 1000 + int(writes.size()); // the key the server assigns
    }
    void InternalUpdateRow(TRowId, const TRecordValues& oldValues, TRecordValues& values) override
    {
        Check();
        writes << QStringLiteral("update %1->%2").arg(oldValues[1].toString(), values[1].toString());
    }
    void InternalDeleteRow(TRowId, const TRecordValues& values) override
    {
        Check();
        writes << QStringLiteral("delete %1").arg(values[1].toString());
    }

private:
    // Clears the flag before throwing. Were it cleared afterwards, the throw would skip the reset
    // and a retry would fail as well.
    void Check()
    {
        if (failNext) {
            failNext = false;
            throw EDatabaseError(QStringLiteral("server says no"));
        }
    }
};

class DataSetTest : public ::testing::Test
{
protected:
    // Each test starts in browse state on Anna, the first of five rows. The names include "Anna"
    // and "anna" so that case-sensitive and case-insensitive matching give different answers, and
    // grp holds duplicates (10, 10, 20, 20, 30).
    void SetUp() override
    {
        ds.SetName(QStringLiteral("qry"));
        ds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("name"), ftString, 30);
        ds.FieldDefs().Add(QStringLiteral("grp"), ftInteger);
        ds.Open();
        ds.DisableControls();
        // The first element names std::tuple because the type of the braced list is deduced from
        // it; the plain braces after it could not supply one.
        for (auto [id, name, grp] : {std::tuple{1, "Anna", 10}, {2, "bernd", 10}, {3, "Carla", 20},
                                     {4, "anna", 20}, {5, "Emil", 30}})
            ds.AppendRecord({id, QString::fromLatin1(name), grp});
        ds.EnableControls();
        // The rows above went through the insert hook, so their entries are dropped and the tests
        // see just their own writes.
        ds.writes.clear();
        ds.First();
    }
    // Walks the rows in view order, so a filter in effect shapes the result. It moves the cursor
    // and then puts it back by bookmark, which lets tests check the current row after calling it.
    QStringList Names()
    {
        QStringList names;
        const TBookmark here = ds.GetBookmark();
        for (ds.First(); !ds.Eof(); ds.Next())
            names << ds.FieldByName(QStringLiteral("name"))->AsString();
        // Going to a bookmark whose row is gone raises, so in that case the cursor stays at the
        // end of the walk.
        if (ds.BookmarkValid(here))
            ds.GotoBookmark(here);
        return names;
    }
    // Replaces the handler with one that appends the name. The log is captured by reference and
    // has to outlive the use of the event.
    void Record(QStringList& log, const char* name, TDataSet::TDataSetNotifyEvent& event)
    {
        event = [&log, name](TDataSet&) { log << QString::fromLatin1(name); };
    }
    TWritingDataSet ds;
};

TEST_F(DataSetTest, NavigationSetsBofEofAndRecNo)
{
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.Next();
    EXPECT_FALSE(ds.Bof());
    // Returns the distance really moved: from record 2 of 5 there are 3 steps left, so 10 is cut
    // to 3 and Eof is set.
    EXPECT_EQ(ds.MoveBy(10), 3);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(ds.MoveBy(1), 0);
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 4);
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("bernd"));
    ds.Last();
    EXPECT_TRUE(ds.Eof());
}

TEST_F(DataSetTest, EmptyDataSetIsBofAndEofAndRefusesDelete)
{
    TDataSet empty;
    empty.FieldDefs().Add(QStringLiteral("x"), ftInteger);
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Bof() && empty.Eof());
    // RecNo counts from 1, so -1 cannot be mistaken for a position.
    EXPECT_EQ(empty.RecNo(), -1);
    EXPECT_TRUE(empty.FieldByName(QStringLiteral("x"))->IsNull());
    EXPECT_THROW(empty.Delete(), EDatabaseError);
    empty.Edit(); // editing an empty dataset inserts
    EXPECT_EQ(empty.State(), dsInsert);
}

TEST_F(DataSetTest, EventsRunInOrderAroundEachStep)
{
    QStringList log;
    Record(log, "BeforeInsert", ds.BeforeInsert);
    Record(log, "AfterInsert", ds.AfterInsert);
    Record(log, "BeforeScroll", ds.BeforeScroll);
    Record(log, "AfterScroll", ds.AfterScroll);
    Record(log, "OnNewRecord", ds.OnNewRecord);
    Record(log, "BeforePost", ds.BeforePost);
    Record(log, "AfterPost", ds.AfterPost);
    Record(log, "BeforeEdit", ds.BeforeEdit);
    Record(log, "AfterEdit", ds.AfterEdit);
    Record(log, "BeforeCancel", ds.BeforeCancel);
    Record(log, "AfterCancel", ds.AfterCancel);
    Record(log, "BeforeDelete", ds.BeforeDelete);
    Record(log, "AfterDelete", ds.AfterDelete);

    ds.Append();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Fritz"));
    ds.Post();
    ds.Edit();
    ds.Cancel();
    ds.Delete();
    // Append and Delete change the current row, so their scroll events are nested between their
    // own Before and After events, with AfterScroll coming last. Post, Edit and Cancel stay on the
    // row and raise no scroll events here. OnNewRecord comes before AfterInsert.
    EXPECT_EQ(log, (QStringList{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                                "BeforePost", "AfterPost", "BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel",
                                "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
}

TEST_F(DataSetTest, InsertPlacesBeforeCurrentAppendAtEnd)
{
    // Record 3 is Carla; the new row takes position 3 and pushes her to 4.
    ds.SetRecNo(3);
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Neu"));
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Append();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Ende"));
    ds.Post();
    // Names returns to the row just appended, which the id check below relies on.
    EXPECT_EQ(Names(), (QStringList{"Anna", "bernd", "Neu", "Carla", "anna", "Emil", "Ende"}));
    EXPECT_EQ(ds.writes, (QStringList{"insert Neu", "insert Ende"}));
    // the key the write hook assigned is what the store keeps
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1002);
}

TEST_F(DataSetTest, FailingWriteKeepsEditStateAndValues)
{
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Änne"));
    ds.failNext = true;
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Änne"));
    ds.Post(); // correcting nothing, the second try succeeds
    // The refused attempt was not logged, so one entry stands for two Post calls.
    EXPECT_EQ(ds.writes, QStringList{QStringLiteral("update Anna->Änne")});

    ds.Append();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("X"));
    ds.failNext = true;
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsInsert);
    // The row being inserted is not counted until its Post succeeds.
    EXPECT_EQ(ds.RecordCount(), 5);
    // Scrolling away from a modified row posts it, so the pending X has to be dropped before
    // moving on.
    ds.Cancel();

    ds.First();
    ds.failNext = true;
    // The write hook is asked before the row is removed, so a refusal leaves both the row and the
    // cursor in place.
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Änne"));
}

TEST_F(DataSetTest, PostErrorEventCanRetry)
{
    int calls = 0;
    // The handler answers through the action reference. With daRetry, Post runs the write again;
    // the hook's flag is already reset, so the second try succeeds and Post returns without
    // throwing. That makes exactly one call.
    ds.OnPostError = [&](TDataSet&, const Exception& e, TDataAction& action) {
        ++calls;
        EXPECT_EQ(e.Message(), QStringLiteral("server says no"));
        action = daRetry;
    };
    ds.Edit();
    ds.FieldByName(QStringLiteral("grp"))->SetAsInteger(99);
    ds.failNext = true;
    ds.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, ScrollingPostsModifiedAndCancelsUntouchedRecords)
{
    ds.Edit();
    ds.FieldByName(QStringLiteral("grp"))->SetAsInteger(11);
    // The changed grp makes the record modified, so moving on posts it as if Post had been called.
    ds.Next();
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("grp"))->AsInteger(), 11);
    ds.Append();
    ds.Next(); // an untouched new record disappears
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(DataSetTest, PostOutsideEditModeRaises)
{
    EXPECT_THROW(ds.Post(), EDatabaseError);
    ds.Cancel(); // cancelling nothing is harmless
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, DeleteMovesToTheNextRecord)
{
    ds.SetRecNo(2);
    // Removing bernd at position 2 moves Carla up into that position, and she becomes current.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Carla"));
    ds.Last();
    // Emil is last and has no successor, so the cursor falls back to the row before him.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("anna"));
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSetTest, LocateCaseSensitiveAndNot)
{
    // Case decides here: Anna with id 1 comes earlier but does not match.
    EXPECT_TRUE(ds.Locate(QStringLiteral("name"), QStringLiteral("anna")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 4);
    // The current row, id 4, matches as well, yet id 1 is found: the search covers the view from
    // its start and not from the cursor.
    EXPECT_TRUE(ds.LocateIC(QStringLiteral("name"), QStringLiteral("ANNA")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1); // first in order
    EXPECT_FALSE(ds.Locate(QStringLiteral("name"), QStringLiteral("ANNA")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1); // stays when not found
    // Field names are separated by semicolons and the values follow in the same order. Anna
    // matches the name but has grp 10, so the second field decides for id 4.
    EXPECT_TRUE(ds.LocateIC(QStringLiteral("name;grp"), QVariantList{QStringLiteral("anna"), 20}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 4);
    EXPECT_TRUE(ds.Locate(QStringLiteral("grp"), QStringLiteral("30"))); // key converted to the field type
    // A key that cannot be converted to the field type counts as not found and raises nothing,
    // unlike a wrong number of values or an unknown field below.
    EXPECT_FALSE(ds.Locate(QStringLiteral("grp"), QStringLiteral("x")));
    // With loPartialKey the key needs to match just the start of the text, so "Car" finds Carla.
    EXPECT_TRUE(ds.Locate(QStringLiteral("name"), QStringLiteral("Car"), loPartialKey));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 3);
    EXPECT_THROW(ds.Locate(QStringLiteral("name;grp"), QStringLiteral("x")), EDatabaseError);
    EXPECT_THROW(ds.Locate(QStringLiteral("nope"), 1), EDatabaseError);
}

// A lookup structure kept between Locate calls must follow each change. The first Locate comes
// before the edits so that stale entries would show up: the old name still found, or the new one
// missed.
TEST_F(DataSetTest, LocateSeesEditsInsertsAndDeletesAfterTheIndexIsBuilt)
{
    ASSERT_TRUE(ds.Locate(QStringLiteral("name"), QStringLiteral("Emil")));
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Emilia"));
    ds.Post();
    EXPECT_FALSE(ds.Locate(QStringLiteral("name"), QStringLiteral("Emil")));
    EXPECT_TRUE(ds.Locate(QStringLiteral("name"), QStringLiteral("Emilia")));
    ds.AppendRecord({6, QStringLiteral("Emil"), 40});
    ds.First();
    EXPECT_TRUE(ds.Locate(QStringLiteral("name"), QStringLiteral("Emil")));
    // The former Emil is now Emilia, so the appended row is the sole exact match.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 6);
    ds.Delete();
    EXPECT_FALSE(ds.Locate(QStringLiteral("name"), QStringLiteral("Emil")));
    EXPECT_TRUE(ds.LocateIC(QStringLiteral("name"), QStringLiteral("EMILIA")));
}

TEST_F(DataSetTest, LocateMatchesNullOnlyWithNull)
{
    ds.AppendRecord({7, QVariant(), 50});
    ds.First();
    EXPECT_TRUE(ds.Locate(QStringLiteral("name"), QVariant()));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 7);
    // An empty string is a value and does not match the null name of row 7.
    EXPECT_FALSE(ds.Locate(QStringLiteral("name"), QStringLiteral("")));
    EXPECT_EQ(ds.Lookup(QStringLiteral("id"), 3, QStringLiteral("name")).toString(), QStringLiteral("Carla"));
    // A lookup without a match gives a null value and does not raise.
    EXPECT_TRUE(ds.Lookup(QStringLiteral("id"), 99, QStringLiteral("name")).isNull());
}

TEST_F(DataSetTest, BookmarksSurviveInsertsAndFailOnDeletedRows)
{
    ds.SetRecNo(3);
    const TBookmark carla = ds.GetBookmark();
    ds.First();
    const TBookmark anna = ds.GetBookmark();
    ds.Insert();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Aaron"));
    ds.Post();
    ds.GotoBookmark(carla);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Carla"));
    // A bookmark belongs to the row and not to its position: Aaron was inserted ahead of Anna, so
    // Carla moved from 3 to 4.
    EXPECT_EQ(ds.RecNo(), 4);
    // The sign gives the order of the two rows in the view, negative when the first argument comes
    // earlier.
    EXPECT_LT(ds.CompareBookmarks(anna, carla), 0);
    EXPECT_GT(ds.CompareBookmarks(carla, anna), 0);
    EXPECT_EQ(ds.CompareBookmarks(carla, carla), 0);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(carla));
    EXPECT_THROW(ds.GotoBookmark(carla), EDatabaseError);
    EXPECT_TRUE(ds.BookmarkValid(anna));
}

TEST_F(DataSetTest, FilterEventHidesRowsAndFollowsEdits)
{
    ds.OnFilterRecord = [](TDataSet& d, bool& accept) { accept = d.FieldByName(QStringLiteral("grp"))->AsInteger() >= 20; };
    ds.SetFiltered(true);
    EXPECT_EQ(Names(), (QStringList{"Carla", "anna", "Emil"}));
    // Locate searches the filtered view, and Anna with grp 10 is hidden.
    EXPECT_FALSE(ds.Locate(QStringLiteral("name"), QStringLiteral("Anna")));
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("grp"))->SetAsInteger(5);
    ds.Post(); // no longer passes: it leaves the view
    EXPECT_EQ(Names(), (QStringList{"anna", "Emil"}));
    // The row is stored although grp 1 fails the filter. RecordCount counts visible rows, so it
    // stays at 2 here and becomes 6 once the filter is off.
    ds.AppendRecord({8, QStringLiteral("Hidden"), 1});
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 6);
}

TEST_F(DataSetTest, FilterTextUsesTheExpressionEngine)
{
    ds.SetFilter(QStringLiteral("name like 'a%'"));
    ds.SetFiltered(true);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("anna")});
    // Takes effect at once while the filter is on, without setting the text again.
    ds.SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(Names(), (QStringList{"Anna", "anna"}));
    // Both bounds are exclusive, so the rows with 10 and 30 drop out and the two with 20 remain.
    ds.SetFilter(QStringLiteral("grp > 10 and grp < 30"));
    EXPECT_EQ(Names(), (QStringList{"Carla", "anna"}));
    EXPECT_ANY_THROW(ds.SetFilter(QStringLiteral("nofield = 1")));
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRecordAndEdits)
{
    TDataSet calc;
    calc.FieldDefs().Add(QStringLiteral("a"), ftInteger);
    calc.FieldDefs().Add(QStringLiteral("b"), ftInteger);
    // Created before Open, so this field belongs to the dataset permanently; Open adds fields for
    // a and b, giving 3, and Close removes those two again.
    auto* sum = calc.CreateField<TIntegerField>(QStringLiteral("sum"));
    sum->SetCalculated(true);
    int calls = 0;
    calc.OnCalcFields = [&](TDataSet& d) {
        ++calls;
        d.FieldByName(QStringLiteral("sum"))->SetAsInteger(d.FieldByName(QStringLiteral("a"))->AsInteger()
                                                           + d.FieldByName(QStringLiteral("b"))->AsInteger());
    };
    calc.Open();
    EXPECT_EQ(calc.FieldCount(), 3);
    calc.AppendRecord({1, 2});
    calc.AppendRecord({10, 20});
    EXPECT_EQ(sum->AsInteger(), 30);
    calc.First();
    EXPECT_EQ(sum->AsInteger(), 3);
    calc.Edit();
    calc.FieldByName(QStringLiteral("a"))->SetAsInteger(5);
    // Recalculated as soon as a changes, before any Post: 5 + 2. Cancel brings back a = 1 and with
    // it the sum 3.
    EXPECT_EQ(sum->AsInteger(), 7);
    calc.Cancel();
    EXPECT_EQ(sum->AsInteger(), 3);
    // The record index counts from 0, unlike RecNo, so 1 means the second row, 10 + 20. It is
    // computed for that row while the cursor stays on the first.
    EXPECT_EQ(calc.RecordValue(1, *sum).toInt(), 30);
    EXPECT_TRUE(calc.Locate(QStringLiteral("sum"), 30));
    EXPECT_EQ(calc.RecNo(), 2);
    // The same assignment works inside OnCalcFields but raises outside it.
    EXPECT_THROW(sum->SetAsInteger(1), EDatabaseError);
    // Checks just that the handler ran, leaving open how often the dataset recalculates.
    EXPECT_GT(calls, 0);
    calc.Close();
    EXPECT_EQ(calc.FieldCount(), 1); // only the persistent field stays
}

TEST_F(DataSetTest, CachedUpdatesDeferTheWritesUntilApplied)
{
    ds.SetCachedUpdates(true);
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("A1"));
    ds.Post();
    // The null id leaves the key to the write hook, which does not run until ApplyUpdates.
    ds.AppendRecord({QVariant(), QStringLiteral("Neu"), 1});
    ds.First();
    ds.Next();
    ds.Delete();
    EXPECT_TRUE(ds.writes.isEmpty());
    EXPECT_TRUE(ds.UpdatesPending());
    ds.ApplyUpdates();
    // The writes go out in the order the changes were made. The insert is the second of them, so
    // its key is 1000 + 2.
    EXPECT_EQ(ds.writes, (QStringList{"update Anna->A1", "insert Neu", "delete bernd"}));
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_TRUE(ds.Locate(QStringLiteral("id"), 1002)); // the assigned key reached the store
}

TEST_F(DataSetTest, CancelUpdatesRestoresTheRows)
{
    ds.SetCachedUpdates(true);
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("A1"));
    ds.Post();
    ds.AppendRecord({9, QStringLiteral("Neu"), 1});
    ds.Locate(QStringLiteral("id"), 3);
    ds.Delete();
    ds.CancelUpdates();
    // The three kinds of change are undone together: the old name returns, the new row is gone,
    // and Carla is back in her former place between bernd and anna.
    EXPECT_EQ(Names(), (QStringList{"Anna", "bernd", "Carla", "anna", "Emil"}));
    EXPECT_TRUE(ds.writes.isEmpty());
}

TEST_F(DataSetTest, ClosedDataSetRefusesWork)
{
    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_THROW(ds.First(), EDatabaseError);
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    // Counting a closed dataset gives 0, while moving or editing raises.
    EXPECT_EQ(ds.RecordCount(), 0);
}

// Each case brings the dataset into a working state, makes one filter change that must fail, and
// then compares text, flag, options, visible rows and current row with what they were before.
TEST_F(DataSetTest, FailedFilterChangeLeavesTextFlagAndViewAsTheyWere)
{
    struct Case
    {
        const char* name;
        std::function<void(TDataSet&)> prepare; // runs first and must succeed
        std::function<void(TDataSet&)> change; // must fail
    };
    // Sets the text first and switches on second, so the filter is in effect when the failing
    // change arrives.
    auto filterOn = [](const char* text) {
        return [text](TDataSet& d) {
            d.SetFilter(QString::fromLatin1(text));
            d.SetFiltered(true);
        };
    };
    // While the filter is off, a text is accepted without being checked, so the error does not
    // appear until change switches it on.
    auto textWhileOff = [](const char* text) {
        return [text](TDataSet& d) {
            d.SetFiltered(false);
            d.SetFilter(QString::fromLatin1(text));
        };
    };
    // The cases cover both moments of failure, compiling the text and evaluating it on a row, each
    // with the filter already on and with it being switched on. The large constants are near
    // 9223372036854775807, the largest signed 64-bit integer: grp 10 added to 9223372036854775800
    // already exceeds it, though the text itself compiles.
    const Case cases[] = {
        {"text that does not compile", filterOn("grp > 10"),
         [](TDataSet& d) { d.SetFilter(QStringLiteral("nofield = 1")); }},
        {"text that fails on a row", filterOn("grp > 10"),
         [](TDataSet& d) { d.SetFilter(QStringLiteral("grp + 9223372036854775800 > 0")); }},
        {"a bad text under filter options",
         [](TDataSet& d) {
             d.SetFilter(QStringLiteral("name = 'anna'"));
             d.SetFiltered(true);
             // With this option both Anna and anna pass the filter, so losing it in the failed
             // change would also show in the list of names.
             d.SetFilterOptions(foCaseInsensitive);
         },
         [](TDataSet& d) { d.SetFilter(QStringLiteral("(")); }},
        {"switching on a text that does not compile", textWhileOff("name = "),
         [](TDataSet& d) { d.SetFiltered(true); }},
        {"switching on a text that fails on a row", textWhileOff("grp * 9223372036854775807 > 0"),
         [](TDataSet& d) { d.SetFiltered(true); }},
    };
    for (const Case& c : cases) {
        // Switched off first, so clearing the text and options is not applied to the rows with a
        // leftover filter.
        ds.SetFiltered(false);
        ds.SetFilter(QString());
        ds.SetFilterOptions({});
        c.prepare(ds);
        // This row passes the filters of all cases and is not the first one, so a cursor that was
        // reset to the start would be noticed.
        ASSERT_TRUE(ds.Locate(QStringLiteral("name"), QStringLiteral("anna"))) << c.name;
        const QString text = ds.Filter();
        const bool filtered = ds.Filtered();
        const TFilterOptions options = ds.FilterOptions();
        const QStringList names = Names();
        try {
            c.change(ds);
            ADD_FAILURE() << "no error: " << c.name;
        } catch (const Exception& e) {
            // The German text means "not applied"; it has to appear whether compiling or a row
            // caused the error.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("nicht angewendet"))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(ds.Filter(), text) << c.name;
        EXPECT_EQ(ds.Filtered(), filtered) << c.name;
        EXPECT_EQ(ds.FilterOptions(), options) << c.name;
        EXPECT_EQ(Names(), names) << c.name;
        EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("anna")) << c.name;
        // The filter in effect before still decides about rows added afterwards.
        ds.AppendRecord({99, QStringLiteral("Zoe"), 5});
        // Zoe, with grp 5, passes neither "grp > 10" nor "name = 'anna'", so she can be found just
        // in the cases that started with the filter off.
        const bool zoeVisible = !filtered;
        EXPECT_EQ(ds.Locate(QStringLiteral("id"), 99), zoeVisible) << c.name;
        // With the filter on she could not be located for deletion, and a row left behind would
        // change the names the next case compares.
        ds.SetFiltered(false); // remove the row again for the next case
        ASSERT_TRUE(ds.Locate(QStringLiteral("id"), 99));
        ds.Delete();
    }
}

} // namespace
