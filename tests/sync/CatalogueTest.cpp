// The catalogue of synchronisation sets: the synchronisation columns each side adds, every
// set's statement on both fresh databases, and the filters of the window's edits.
#include "tests/sync/SyncFixture.h"

using namespace USyncro;

// SyncFieldsText builds the added column list, and the comparison is exact down to blanks and line
// breaks. The last date in the COALESCE depends on the side: a row without any date reads
// 02.01.2000 centrally and 01.01.2000 locally, so an undated pair never looks equal in time.
TEST_F(SyncTest, SyncFieldsOfTextMainMenuAndReportLinks)
{
    // The main menu has a second key, so sync_key2 follows sync_fulldiff; report_links has no
    // "Deleted" column. The dates rank as the set's own stamp, then modified_date, then
    // insert_date, then the fixed date.
    const struct
    {
        int set;
        bool server;
        QString expected;
    } cases[] = {
        {synctable_text0, true,
         "t_nr AS sync_id, NULL::VARCHAR(300) AS sync_fulldiff, NULL::VARCHAR(50) AS sync_users, NULL::INTEGER AS sync_state, "
         "NULL::VARCHAR(50) AS sync_depend, \n  COALESCE(modified_by, insert_by) AS sync_user, COALESCE(t_modified, modified_date, "
         "insert_date::TIMESTAMP, '02.01.2000'::TIMESTAMP) AS sync_modified, \n  t_feld0 = E'*DELETED*' AS \"Deleted\", dbrid, "
         "insert_date, insert_by, modified_date, modified_by, \n"},
        {synctable_text0, false,
         "t_nr AS sync_id, NULL::VARCHAR(300) AS sync_fulldiff, NULL::VARCHAR(50) AS sync_users, NULL::INTEGER AS sync_state, "
         "NULL::VARCHAR(50) AS sync_depend, \n  COALESCE(modified_by, insert_by) AS sync_user, COALESCE(t_modified, modified_date, "
         "insert_date::TIMESTAMP, '01.01.2000'::TIMESTAMP) AS sync_modified, \n  t_feld0 = E'*DELETED*' AS \"Deleted\", dbrid, "
         "insert_date, insert_by, modified_date, modified_by, \n"},
        {synctable_mainmenu, true,
         "mm_stamp AS sync_id, NULL::VARCHAR(300) AS sync_fulldiff, mm_id AS sync_key2, NULL::VARCHAR(50) AS sync_users, "
         "NULL::INTEGER AS sync_state, NULL::VARCHAR(50) AS sync_depend, \n  COALESCE(modified_by, insert_by) AS sync_user, "
         "COALESCE(mm_modified, modified_date, insert_date::TIMESTAMP, '02.01.2000'::TIMESTAMP) AS sync_modified, \n  "
         "mm_kunde = 'DELETED' AS \"Deleted\", dbrid, insert_date, insert_by, modified_date, modified_by, \n"},
        // A statement with a JOIN names the updating table before every column.
        {synctable_report_links, false,
         "report_links.rl_stamp AS sync_id, NULL::VARCHAR(300) AS sync_fulldiff, NULL::VARCHAR(50) AS sync_users, "
         "NULL::INTEGER AS sync_state, NULL::VARCHAR(50) AS sync_depend, \n  COALESCE(report_links.modified_by, "
         "report_links.insert_by) AS sync_user, COALESCE(report_links.rl_modified, report_links.modified_date, "
         "report_links.insert_date::TIMESTAMP, '01.01.2000'::TIMESTAMP) AS sync_modified, \n  report_links.dbrid, "
         "report_links.insert_date, report_links.insert_by, report_links.modified_date, report_links.modified_by, \n"},
    };
    for (const auto& c : cases) {
        const auto set = SyncroSetOf(c.set, QStringLiteral("'%'"));
        ASSERT_TRUE(set);
        // The prefix is chosen from the statement itself: with a JOIN, a column such as insert_by
        // could exist in more than one table, so the updating table's name goes in front. An empty
        // string leaves the names bare.
        const bool join = set->ViewStatement.contains(QStringLiteral("JOIN"), Qt::CaseInsensitive);
        EXPECT_EQ(SyncFieldsText(*set, c.server, join ? set->UpdatingTable : QString()), c.expected)
            << "set " << c.set << (c.server ? " central" : " local");
    }
}

TEST_F(SyncTest, EverySetOpensOnBothFreshDatabasesAndSeparatorsLoadNothing)
{
    int sets = 0;
    for (int i = 0; i < synctable_Count; ++i) {
        // Caption and table name must agree on what a separator is; an entry with only one of the
        // two marks would be neither a line nor a loadable set.
        const bool separator = QString::fromUtf8(cSyncroTableMenu[i].Caption) == u"--";
        EXPECT_EQ(separator, QString::fromLatin1(cSyncroTableMenu[i].TableName).isEmpty()) << i;
        // An exception is reported with its index and the loop goes on, so one broken statement
        // does not hide the state of the sets after it.
        try {
            sync->LoadSyncroTableData(i, lmLoadAll);
        } catch (const Exception& e) {
            ADD_FAILURE() << "set " << i << ": " << e.Message().toStdString();
            continue;
        }
        // Loading a separator has to leave the query closed, also when the entry before it had
        // opened one.
        if (separator) {
            EXPECT_FALSE(sync->ServerQuery->Active()) << i;
            continue;
        }
        ++sets;
        EXPECT_TRUE(sync->ServerQuery->Active() && sync->LocalQuery->Active()) << i;
        EXPECT_EQ(sync->Set.ItemIndex, i);
        for (const char* column : {"sync_id", "sync_state", "sync_modified", "sync_users", "sync_depend", "dbrid"})
            EXPECT_TRUE(sync->LocalQuery->FindField(QString::fromLatin1(column))) << i << " " << column;
    }
    // Pins the size of the catalogue: a set added or removed needs this number changed with it.
    EXPECT_EQ(sets, 26);

    try {
        sync->LoadSyncroTableData(40, lmLoad);
        ADD_FAILURE() << "index 40 loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "ListBoxSyncSelect: unbekannter Index 40\n\nTSyncroTableItems und cSyncroTableMenu überprüfen");
    }
}

TEST_F(SyncTest, CustomerAndVersionFiltersOfTheUpdateScripts)
{
    // u1 and u4 have no customer and so are listed for everyone; the versions span 20.01 to 90.01,
    // so a limit can cut between them.
    for (SyncSide* side : {central.get(), local.get()})
        side->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_minver, upd_kunde) VALUES "
                   "('u1', 'alle', '20.01.00.00', NULL), ('u2', 'obrien', '25.01.00.00', 'O''Brien'), "
                   "('u3', 'other', '25.01.00.00', 'Other'), ('u4', 'new', '90.01.00.00', NULL)");
    // Both sides differ in time, so every row is listed.
    central->exec("UPDATE dbupdates SET modified_date = '2024-01-01 10:00'");
    const struct
    {
        QString kunde;
        QString version;
        QStringList ids;
    } cases[] = {
        {"%", "", {"u1", "u2", "u3", "u4"}},
        {"O'Brien", "", {"u1", "u2", "u4"}},
        {"O'Brien' OR true OR '", "", {"u1", "u4"}}, // a quote cannot end the literal
        {"%", "88.88.88.88", {"u1", "u2", "u3"}},
        {"%", "21.00", {"u1"}},
    };
    for (const auto& c : cases) {
        sync->Filter.Kunde = c.kunde;
        sync->Filter.Version = c.version;
        sync->LoadSyncroTableData(synctable_dbupdates, lmLoad);
        QStringList ids;
        // States is sorted by sync_id, so the ids arrive in the order in which the expected lists
        // are written.
        for (const auto& [id, state] : States(*sync->LocalQuery))
            ids << id;
        EXPECT_EQ(ids, c.ids) << c.kunde.toStdString() << " / " << c.version.toStdString();
        EXPECT_EQ(States(*sync->ServerQuery).size(), size_t(c.ids.size()));
    }
}

TEST_F(SyncTest, GridLayoutSetListsNothingAndKeyboardSetsFilterByCustomer)
{
    for (SyncSide* side : {central.get(), local.get()}) {
        side->exec("INSERT INTO itemlist (il_type, il_group, il_item) VALUES ('F', 'TFormX', 'grid')");
        side->exec("INSERT INTO gridlayout (gl_item, gl_detailview, gl_layout) SELECT il_id, 'v', '\\x01' FROM itemlist WHERE il_group = 'TFormX'");
    }
    central->exec("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue, kbsc_kunde) VALUES "
                  "(112, 0, 'a', NULL), (113, 0, 'b', 'O''Brien'), (114, 0, 'c', 'Other')");
    sync->LoadSyncroTableData(synctable_gridlayout, lmLoadAll);
    EXPECT_EQ(sync->ServerQuery->RecordCount(), 0);
    EXPECT_EQ(sync->LocalQuery->RecordCount(), 0);

    sync->Filter.Kunde = QStringLiteral("O'Brien");
    sync->LoadSyncroTableData(synctable_Keyboard_ShortCuts, lmLoad);
    // The id is built from key code and key state, with the customer in capitals when there is
    // one: 113, 0 and O'Brien give 113_0_O'BRIEN. Row 114 belongs to another customer and is
    // missing; state 2 means the row exists on this side only.
    std::map<QString, QString> expected{{"112_0", "2"}, {"113_0_O'BRIEN", "2"}};
    EXPECT_EQ(States(*sync->ServerQuery), expected);
}
