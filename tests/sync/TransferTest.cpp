// Transferring rows after a compare: the per-row decision and its questions, the guards,
// the error list, the right to upload, and the row actions.
#include "tests/sync/SyncFixture.h"

#include "outside/Fendril280/UUserRights.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QRegularExpression>

using namespace USyncro;

namespace {


// A login that is no administrator.
class PlainUser
{
public:
    // PostgreSQL roles belong to the whole cluster, not to one database, so the name carries the
    // last twelve characters of the test database's name. Anything but letters, digits and
    // underscores is stripped because the name goes unquoted into CREATE ROLE and DROP ROLE.
    PlainUser(SyncSide& side, const QString& databaseName)
        : m_side(side)
        , m_name(QStringLiteral("sync_user_") + databaseName.right(12).remove(QRegularExpression("[^A-Za-z0-9_]")))
    {
        side.exec(QStringLiteral("CREATE ROLE %1").arg(m_name));
    }
    // Runs through the side handed in at construction, so that side must outlive this object. As a
    // local of the test body it is gone before the fixture's TearDown resets the connections.
    ~PlainUser() { m_side.exec(QStringLiteral("DROP ROLE %1").arg(m_name)); }
    const QString& name() const { return m_name; }

private:
    // Borrowed from the caller, not owned.
    SyncSide& m_side;
    QString m_name;
};

} // namespace

TEST_F(SyncTest, LockedScriptIsReportedInABulkDownloadAndCopiedAlone)
{
    // Only 'b' is locked, so the bulk run has an allowed row on each side of it and must carry on
    // past the refusal to reach 'c'.
    central->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_sperr) VALUES ('a', '1', false), ('b', '2', true), ('c', '3', false)");
    sync->LoadSyncroTableData(synctable_dbupdates, lmLoad);
    answers.Then(mrIgnore).Then(mrNo); // the error list; the question to run the scripts first
    sync->UpOrDownLoad(tkDownload);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, "Die folgenden Fehler sind aufgetreten:\nGesperrte DBUpdates nur einzeln synchronisierbar!\n\n(Stacktrace im Log)");
    EXPECT_TRUE(answers.shown[1].Text.startsWith("Neue DBUpdates wurden runtergeladen."));
    EXPECT_EQ(local->text("SELECT string_agg(upd_id, ',' ORDER BY upd_id) FROM dbupdates"), "a,c");

    // After the reload only the locked script is listed; "Download this" copies it.
    ASSERT_EQ(sync->ServerQuery->RecordCount(), 1);
    answers.Then(mrNo); // no refresh
    // With one row left in the list, the single-row mode can only mean 'b', and the lock that
    // stopped it in the bulk run no longer applies.
    sync->oneonly = true;
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(local->text("SELECT string_agg(upd_id, ',' ORDER BY upd_id) FROM dbupdates"), "a,b,c");
}

TEST_F(SyncTest, EqualErrorsAreCountedOnOneLine)
{
    // The parent report exists on the central side only. Each translation below refers to it
    // through rt_r_id, so its local lookup fails with the same message.
    central->exec("INSERT INTO reports (r_id, r_stamp, r_modulname) VALUES (900, 'rep', 'M')");
    for (int i = 1; i <= 5; ++i)
        central->exec(QStringLiteral("INSERT INTO report_translations (rt_r_id, rt_varname, rt_spco, rt_text) VALUES (900, 'v%1', 0, 't')").arg(i));
    sync->LoadSyncroTableData(synctable_report_translations, lmLoad);
    ASSERT_EQ(sync->ServerQuery->RecordCount(), 5);
    answers.Then(mrIgnore);
    sync->UpOrDownLoad(tkDownload);
    // Five failures give two entries: the message once, then its count. The one scripted answer is
    // enough because the errors are shown together in a single list.
    EXPECT_EQ(sync->Errors, (QStringList{"ImpExpTable:\r\nRTF not found (rt_r_id)", "[Anzahl=5]"}));
    EXPECT_EQ(local->text("SELECT count(*) FROM report_translations"), "0");
}

TEST_F(SyncTest, NewerVersionsNoToAllAndYesToAll)
{
    // Makes each central row a month older than its local counterpart, so a download would replace
    // newer data three times. Both tables are emptied first because an earlier pass may have
    // overwritten local rows, and the reload brings the compared lists in line with the new rows.
    const auto seed = [&] {
        local->exec("DELETE FROM text0");
        central->exec("DELETE FROM text0");
        for (int nr = 1; nr <= 3; ++nr) {
            central->exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (%1, 'zentral', '2024-01-01')").arg(nr));
            local->exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (%1, 'lokal', '2024-02-01')").arg(nr));
        }
        sync->LoadSyncroTableData(synctable_text0, lmLoad);
    };
    // Counts the local rows that now hold the central text, which is the number of rows replaced.
    const auto downloaded = [&] { return local->text("SELECT count(*) FROM text0 WHERE t_feld0 = 'zentral'").toInt(); };

    // NoToAll: asked once, nothing replaced.
    seed();
    answers.Then(mrNoToAll);
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.startsWith("Achtung, Sie sind dabei eine aktuellere Version mit einer älteren zu ersetzen!!!"));
    EXPECT_EQ(downloaded(), 0);

    // YesToAll confirmed twice by an administrator: asked once, all replaced.
    seed();
    answers.shown.clear();
    // The choice for all rows is followed by two confirmations, which makes three dialogs for the
    // whole run rather than three per row.
    answers.Then(mrYesToAll).Then(mrYes).Then(mrYes);
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(downloaded(), 3);

    // A plain user's YesToAll counts for the row only: the next rows ask again.
    PlainUser user(*local, db.name());
    // Switches the current rights to the new role. They stay in force for the automatic pass at
    // the end as well.
    CurrentRights().LoadRights(user.name());
    ASSERT_FALSE(CurrentRights().AdminCheck(false));
    seed();
    answers.shown.clear();
    // Row one takes YesToAll and its two confirmations and is replaced; row two is asked again and
    // kept; row three aborts the run; Ignore closes the error list. That makes six dialogs and one
    // replaced row.
    answers.Then(mrYesToAll).Then(mrYes).Then(mrYes).Then(mrNo).Then(mrAbort).Then(mrIgnore);
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(answers.shown.size(), 6);
    EXPECT_EQ(sync->Errors, QStringList{"Abbruch durch Benutzer"});
    EXPECT_EQ(downloaded(), 1);

    // An automatic download answers No without asking.
    seed();
    answers.shown.clear();
    // No answer is scripted for this pass, as the run must not open a dialog.
    sync->autosync = true;
    sync->UpOrDownLoad(tkDownload);
    EXPECT_TRUE(answers.shown.isEmpty());
    EXPECT_EQ(downloaded(), 0);
}

TEST_F(SyncTest, LocallyModifiedLookUpsAreReportedOrSkipped)
{
    // The central row is the newer one, so the dates alone would allow the download. What holds it
    // back is the f2_localmodified flag on the local row.
    central->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, fastf2, f2_query, f2_modified) VALUES ('A', 'M', 'F', true, 'neu', '2024-02-01')");
    local->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, fastf2, f2_query, f2_modified, f2_localmodified) VALUES ('A', 'M', 'F', true, 'alt', '2024-01-01', true)");
    sync->LoadSyncroTableData(synctable_f2poss, lmLoad);
    answers.Then(mrIgnore);
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(sync->Errors, QStringList{"ignogiert, da LocalModified (einzeln runterladen)"});

    // The same row is passed over silently in this mode: no answer is scripted, and the error left
    // by the previous run is gone from the list.
    sync->UpOrDownLoad(tkDownloadAll);
    EXPECT_TRUE(sync->Errors.isEmpty());
    EXPECT_EQ(local->text("SELECT f2_query FROM f2poss WHERE f2_stamp = 'A'"), "alt");
}

TEST_F(SyncTest, UploadWithoutTheRightLeavesTheCentralTableUnchanged)
{
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'lokal', '2024-02-01')");
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    PlainUser user(*local, db.name());
    CurrentRights().LoadRights(user.name());
    // A dump of the whole table also reveals changed columns, which a row count would miss.
    const QString before = central->dump("text0");
    answers.Then(1); // the critical error
    // The refusal is first shown as a dialog and then leaves the call as EAbort, so code after the
    // upload does not run.
    EXPECT_THROW(sync->UpOrDownLoad(tkUpload), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "Nur berechtigte Administratoren dürfen auf diesen Server uploaden");
    EXPECT_EQ(central->dump("text0"), before);
}

TEST_F(SyncTest, UploadAndDownloadKeepTheLocalOnlyColumns)
{
    // Row 1 is on both sides and newer centrally, so it is the download case; row 2 exists only
    // locally and is the upload case. The differing t_kundtxt0 values show whose text survives.
    central->exec("INSERT INTO text0 (t_nr, t_feld0, t_kundtxt0, t_modified) VALUES (1, 'neu', 'zentral', '2024-02-01')");
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_kundtxt0, t_modified) VALUES (1, 'alt', 'meins', '2024-01-01'), "
                "(2, 'hoch', NULL, '2024-01-01')");
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(local->text("SELECT t_feld0 || '/' || t_kundtxt0 FROM text0 WHERE t_nr = 1"), "neu/meins");
    sync->UpOrDownLoad(tkUpload);
    EXPECT_EQ(central->text("SELECT t_feld0 FROM text0 WHERE t_nr = 2"), "hoch");
    // After the reload nothing is left to do.
    EXPECT_EQ(sync->ServerQuery->RecordCount() + sync->LocalQuery->RecordCount(), 0);
}

TEST_F(SyncTest, CustomerGuardAndMinimumVersion)
{
    central->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_kunde) VALUES ('k', 'kunde', 'Fremd')");
    sync->LoadSyncroTableData(synctable_dbupdates, lmLoad);
    // Declining the question ends the run with nothing copied and no error list.
    answers.Then(mrNo);
    sync->UpOrDownLoad(tkDownload);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains("\nWirklich ALLE Kunden-Daten in ")) << answers.shown[0].Text.toStdString();
    EXPECT_EQ(local->text("SELECT count(*) FROM dbupdates WHERE upd_id = 'k'"), "0");

    central->exec("INSERT INTO reports (r_stamp, r_modulname, r_minver) VALUES ('r1', 'M', '30.01.00.00'), ('r2', 'M', '20.01.00.00')");
    sync->Filter.Version = QStringLiteral("26.01.00.00");
    sync->LoadSyncroTableData(synctable_reports, lmLoad);
    answers.shown.clear();
    answers.Then(mrIgnore);
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(sync->Errors, QStringList{"Mindestversionsanforderung Software für diese Liste nicht erfüllt (Listenversion: 30.01.00.00)"});
    EXPECT_EQ(local->text("SELECT string_agg(r_stamp, ',') FROM reports"), "r2");
}

TEST_F(SyncTest, DeleteMarkLocalDeleteAndCentralDelete)
{
    central->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, fastf2) VALUES ('S', 'M', 'F9', true)");
    local->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, fastf2) VALUES ('A', 'M', 'F1', true), ('B', 'M', 'F2', true)");
    sync->LoadSyncroTableData(synctable_f2poss, lmLoad);

    // The mark: the database keeps the row as deleted.
    ASSERT_TRUE(sync->LocalQuery->Locate("sync_id", "A"));
    // SetDeletedLocalRow takes no argument and works on the row the query stands on, so Locate has
    // to succeed first. The same holds for the two delete actions below.
    answers.Then(mrYes);
    sync->SetDeletedLocalRow();
    EXPECT_EQ(local->text("SELECT f2_deleted FROM f2poss WHERE f2_stamp = 'A'"), "true");

    // Deleting locally through the synchronisation connection removes it.
    ASSERT_TRUE(sync->LocalQuery->Locate("sync_id", "B"));
    answers.Then(mrYes);
    sync->DeleteLocalRow();
    EXPECT_TRUE(answers.shown.last().Text.contains("Da noch nichts hochgeladen war"));
    EXPECT_EQ(local->text("SELECT count(*) FROM f2poss WHERE f2_stamp = 'B'"), "0");
    // The test does not reload here; the action itself has to bring the local list up to date.
    EXPECT_FALSE(sync->LocalQuery->Locate("sync_id", "B"));

    // Deleting on the server needs the right, every time.
    ASSERT_TRUE(sync->ServerQuery->Locate("sync_id", "S"));
    answers.Then(mrYes);
    sync->DeleteServerRow();
    EXPECT_EQ(central->text("SELECT count(*) FROM f2poss"), "0");
}

TEST_F(SyncTest, CentralBackendKilledDuringABulkDownload)
{
    local->exec("DELETE FROM text0");
    central->exec("DELETE FROM text0");
    for (int nr = 1; nr <= 3; ++nr)
        central->exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (%1, 'zentral', '2024-01-01')").arg(nr));
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    // The list must be complete before the connection is cut. The statement that follows picks its
    // target by application name, which spares the test's own central connection that runs it.
    ASSERT_EQ(sync->ServerQuery->RecordCount(), 3);
    // The central backend of the synchronisation connection goes away before the first row.
    EXPECT_EQ(central->text(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                           "WHERE datname = '%1' AND application_name LIKE '%-SyncDB'").arg(centralName)),
              "1");
    answers.Then(mrIgnore);
    sync->UpOrDownLoad(tkDownload);
    // The loss is listed once; every other row arrived whole; the reload shows what is left.
    ASSERT_EQ(sync->Errors.size(), 1);
    // A repeated error would have added a count line, so a single entry means one failure. With
    // three rows and one lost, two arrive, which requires the synchronisation connection to work
    // again within the same run.
    const int arrived = local->text("SELECT count(*) FROM text0 WHERE t_feld0 = 'zentral'").toInt();
    EXPECT_EQ(arrived, 2);
    EXPECT_EQ(local->text("SELECT count(*) FROM text0").toInt(), arrived); // no half row
    EXPECT_EQ(sync->ServerQuery->RecordCount(), 3 - arrived);
    // One row is left, so the first map entry is the row that was lost with the connection.
    EXPECT_EQ(SyncTest::States(*sync->ServerQuery).begin()->second, "2");
}
