// Loading and comparing a set: the record states of both passes, hidden rows, natural-key
// conflicts, NULL against text, the content compares, and the cancel key.
#include "tests/sync/SyncFixture.h"

using namespace USyncro;

namespace {

// Seven text rows: equal in time (differing in one language), local newer, local older,
// central only, local only, deleted on both sides, deleted on the central side only.
void SeedTexts(SyncSide& central, SyncSide& local)
{
    // The databases bring texts of their own; they go first, so the state maps hold the numbers
    // seeded here and no others.
    central.exec("DELETE FROM text0");
    local.exec("DELETE FROM text0");
    const char* both = "INSERT INTO text0 (t_nr, t_feld0, t_feld1, t_feld3, t_modified, insert_date) VALUES ";
    // Row 1 has the same date on both sides but 'eins' against 'EINS', so only a content compare
    // can tell its copies apart. Rows 2 and 3 carry NULL against 'abc' and '' against NULL in
    // t_feld3 for the value checks.
    central.exec(QString::fromLatin1(both)
                 + "(1, 'gleich', 'eins', 'x', '2024-01-01 10:00', '2024-01-01'), "
                   "(2, 'neu lokal', NULL, NULL, '2024-01-01 10:00', '2024-01-01'), "
                   "(3, 'alt lokal', NULL, '', '2024-03-01 10:00', '2024-01-01'), "
                   "(4, 'nur zentral', NULL, NULL, '2024-01-01 10:00', '2024-01-01'), "
                   "(6, '*DELETED*', NULL, NULL, '2024-01-01 10:00', '2024-01-01'), "
                   "(7, '*DELETED*', NULL, NULL, '2024-01-01 10:00', '2024-01-01')");
    local.exec(QString::fromLatin1(both)
               + "(1, 'gleich', 'EINS', 'x', '2024-01-01 10:00', '2024-01-01'), "
                 "(2, 'neu lokal', NULL, 'abc', '2024-02-01 10:00', '2024-01-01'), "
                 "(3, 'alt lokal', NULL, NULL, '2024-01-01 10:00', '2024-01-01'), "
                 "(5, 'nur lokal', NULL, NULL, '2024-01-01 10:00', '2024-01-01'), "
                 "(6, '*DELETED*', NULL, NULL, '2024-01-01 10:00', '2024-01-01')");
}

using StateMap = std::map<QString, QString>;

} // namespace

TEST_F(SyncTest, TextFixtureStatesInEveryLoadMode)
{
    SeedTexts(*central, *local);
    // A plain load leaves out equal pairs and deleted rows, here 1, 6 and 7. lmLoadAll lists them
    // as 0, -8 (deleted on both sides) and -9 (deleted on one, absent on the other). The two
    // compare modes list row 1 as -2 and keep the deleted rows hidden.
    const struct
    {
        TLoadMode mode;
        StateMap server;
        StateMap local;
        int realModify;
    } cases[] = {
        {lmLoad, {{"2", "1"}, {"3", "-1"}, {"4", "2"}}, {{"2", "1"}, {"3", "-1"}, {"5", "2"}}, 0},
        {lmLoadAll,
         {{"1", "0"}, {"2", "1"}, {"3", "-1"}, {"4", "2"}, {"6", "-8"}, {"7", "-9"}},
         {{"1", "0"}, {"2", "1"}, {"3", "-1"}, {"5", "2"}, {"6", "-8"}},
         0},
        {lmSmallCompare, {{"1", "-2"}, {"2", "1"}, {"3", "-1"}, {"4", "2"}}, {{"1", "-2"}, {"2", "1"}, {"3", "-1"}, {"5", "2"}}, 1},
        {lmFullCompare, {{"1", "-2"}, {"2", "1"}, {"3", "-1"}, {"4", "2"}}, {{"1", "-2"}, {"2", "1"}, {"3", "-1"}, {"5", "2"}}, 1},
    };
    for (const auto& c : cases) {
        sync->LoadSyncroTableData(synctable_text0, c.mode);
        EXPECT_EQ(SyncTest::States(*sync->ServerQuery), c.server) << "mode " << c.mode;
        EXPECT_EQ(SyncTest::States(*sync->LocalQuery), c.local) << "mode " << c.mode;
        EXPECT_EQ(sync->RealModify, c.realModify) << "mode " << c.mode;
        EXPECT_EQ(sync->NewLocal, 1);
        EXPECT_EQ(sync->NewServer, 1);
        EXPECT_EQ(sync->LocalNewer, 1);
        // Row 3 counts as older in every mode; the compare modes add row 1, so the number goes
        // from 1 to 2.
        EXPECT_EQ(sync->LocalOlderOrModified, 1 + c.realModify);
        // NULL against a text shows "<NULL>"; NULL against '' keeps both values.
        EXPECT_EQ(ValueOf(*sync->ServerQuery, "2", "t_feld3").toString(), "<NULL>");
        EXPECT_EQ(ValueOf(*sync->LocalQuery, "2", "t_feld3").toString(), "abc");
        EXPECT_EQ(ValueOf(*sync->ServerQuery, "3", "t_feld3").toString(), "");
        // An empty text and a NULL both print as nothing, so isValid and isNull are what tells the
        // two sides apart.
        EXPECT_TRUE(ValueOf(*sync->ServerQuery, "3", "t_feld3").isValid());
        EXPECT_TRUE(ValueOf(*sync->LocalQuery, "3", "t_feld3").isNull());
        // Both copies of row 2 were written by the test login, so its name stands twice, joined by
        // a comma.
        EXPECT_EQ(ValueOf(*sync->LocalQuery, "2", "sync_users").toString(), TestDatabase::user() + u',' + TestDatabase::user());
    }
    // States live in the cache only: applying them is refused and nothing is written.
    const QString before = local->dump("text0");
    EXPECT_THROW(sync->LocalQuery->ApplyUpdates(), Exception);
    EXPECT_EQ(local->dump("text0"), before);
}

// modulname and feldname form the natural key beside the stamp. A and B hold M/F1 under different
// stamps, so each shows state 3 on its own side; G has no partner and stays 2. D is deleted on
// both sides and appears in lmLoadAll only, yet E, which uses its key M/F2, is a conflict in both
// modes.
TEST_F(SyncTest, NaturalKeyConflictsAndDeletedPairs)
{
    const char* ins = "INSERT INTO f2poss (f2_stamp, modulname, feldname, fastf2, f2_deleted, f2_modified) VALUES ";
    central->exec(QString::fromLatin1(ins)
                  + "('A', 'M', 'F1', false, false, '2024-01-01'), ('D', 'M', 'F2', false, true, '2024-01-01'), "
                    "('G', 'M', 'F3', false, false, '2024-01-01')");
    local->exec(QString::fromLatin1(ins)
                + "('B', 'M', 'F1', false, false, '2024-01-01'), ('D', 'M', 'F2', false, true, '2024-01-01'), "
                  "('E', 'M', 'F2', false, false, '2024-01-01')");
    sync->LoadSyncroTableData(synctable_f2poss, lmLoad);
    EXPECT_EQ(SyncTest::States(*sync->ServerQuery), (StateMap{{"A", "3"}, {"G", "2"}}));
    EXPECT_EQ(SyncTest::States(*sync->LocalQuery), (StateMap{{"B", "3"}, {"E", "3"}}));

    sync->LoadSyncroTableData(synctable_f2poss, lmLoadAll);
    EXPECT_EQ(SyncTest::States(*sync->ServerQuery), (StateMap{{"A", "3"}, {"D", "-8"}, {"G", "2"}}));
    // Listed, the deleted central row still holds the key.
    EXPECT_EQ(SyncTest::States(*sync->LocalQuery), (StateMap{{"B", "3"}, {"D", "-8"}, {"E", "3"}}));
}

TEST_F(SyncTest, DependencyOfLookUpsOnTheOtherSide)
{
    // STD1 exists on the central side only, so row A depends on a record the local side lacks; row
    // B names no standard and gets NULL.
    central->exec("INSERT INTO f2standard (f2s_stamp, f2s_name) VALUES ('s1', 'STD1')");
    central->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, fastf2, f2_standard) VALUES "
                  "('A', 'M', 'F1', true, 'STD1'), ('B', 'M', 'F2', true, NULL)");
    sync->LoadSyncroTableData(synctable_f2poss, lmLoad);
    EXPECT_EQ(ValueOf(*sync->ServerQuery, "A", "sync_depend").toString(), "SF2");
    EXPECT_TRUE(ValueOf(*sync->ServerQuery, "B", "sync_depend").isNull());
}

// The compare ignores the marker, the letter case and the outer blanks: 'Text [DBU-AUTO-DONE]' and
// ' text' count as equal and u1 is not listed. The dates agree in both pairs, so u2 can only be
// found by its content, which gives -2.
TEST_F(SyncTest, UpdateScriptTextDiffersOnlyByTheAutoMarker)
{
    // Both done, so the column that marks scripts not run outside the central database agrees.
    central->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_txt, modified_date, upd_donedat, insert_date) VALUES "
                  "('u1', 'a', 'Text [DBU-AUTO-DONE]', '2024-01-01', '2024-01-01', '2024-01-01'), "
                  "('u2', 'b', 'eins', '2024-01-01', '2024-01-01', '2024-01-01')");
    local->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_txt, modified_date, upd_donedat, insert_date) VALUES "
                "('u1', 'a', ' text', '2024-01-01', '2024-01-01', '2024-01-01'), "
                "('u2', 'b', 'zwei', '2024-01-01', '2024-01-01', '2024-01-01')");
    sync->LoadSyncroTableData(synctable_dbupdates, lmSmallCompare);
    EXPECT_EQ(SyncTest::States(*sync->LocalQuery), (StateMap{{"u2", "-2"}}));
}

TEST_F(SyncTest, FullCompareReadsLargeObjectsByTheirBytes)
{
    for (SyncSide* side : {central.get(), local.get()})
        side->exec("INSERT INTO picndoku (pd_stamp, pd_tablename, pd_path, pd_modified, pd_blob, insert_by, insert_date) VALUES "
                   "('same', 'dokseals', 'a', '2024-01-01', lo_from_bytea(0, '\\x0102'), 'TAVRIN', '2024-01-01'), "
                   "('diff', 'dokseals', 'b', '2024-01-01', lo_from_bytea(0, '\\x0102'), 'TAVRIN', '2024-01-01')");
    // lo_put overwrites the byte at offset 1, turning 0102 into 0109. pd_modified stays as it was,
    // so the difference shows only when the object itself is read.
    local->exec("SELECT lo_put(pd_blob, 1, '\\x09') FROM picndoku WHERE pd_stamp = 'diff'");
    // The same bytes under other object numbers are equal; one byte changed differs.
    sync->LoadSyncroTableData(synctable_picndoku, lmFullCompare);
    EXPECT_EQ(SyncTest::States(*sync->LocalQuery), (StateMap{{"diff", "-2"}}));
    // sync_fulldiff names the differing column and ends it with a line break.
    EXPECT_EQ(ValueOf(*sync->LocalQuery, "diff", "sync_fulldiff").toString(), "pd_blob\n");
}

TEST_F(SyncTest, FullCompareOfAVanishedRowNamesTheSide)
{
    SeedTexts(*central, *local);
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    // Both queries must stand on the same record, because IsFullEqual takes the pair from their
    // current rows.
    ASSERT_TRUE(sync->LocalQuery->Locate("sync_id", 2));
    ASSERT_TRUE(sync->ServerQuery->Locate("sync_id", 2));
    local->exec("DELETE FROM text0 WHERE t_nr = 2");
    try {
        sync->IsFullEqual(*sync->ServerQuery, *sync->LocalQuery, "text0", false);
        ADD_FAILURE() << "compared a row that is gone";
    } catch (const Exception& e) {
        // Five local rows were seeded and one was deleted, hence RecCount=4; the three rows cached
        // by lmLoad do not enter into it.
        EXPECT_EQ(e.Message(), "Local:  sync_id \"2\" not found RecCount=4");
    }
    sync->FreeFullCompare();
}

TEST_F(SyncTest, ShiftEscStopsTheLoadSilently)
{
    SeedTexts(*central, *local);
    // The key record is set as the event filter would after Shift and Esc went down.
    KeyState::SetDown(Qt::Key_Shift, true);
    // With both keys down the load ends in EAbort, the exception that by convention shows the user
    // no message.
    KeyState::SetDown(Qt::Key_Escape, true);
    EXPECT_THROW(sync->LoadSyncroTableData(synctable_text0, lmLoad), EAbort);
    // Keys left marked as down would stop the next load as well.
    KeyState::Reset();
    EXPECT_TRUE(answers.ScriptDone());
    // The next load runs in full.
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    EXPECT_EQ(SyncTest::States(*sync->LocalQuery).size(), 3u);
}
