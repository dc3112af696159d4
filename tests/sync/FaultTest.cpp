// Transfers that break on the way: the central database on a cluster of its own that stops
// at once in the middle of a bulk download and comes back, and an upload whose local
// commit fails after the central one went through.
#include "tests/sync/SyncFixture.h"

#include "platform/db/PgConnection.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace USyncro;

namespace {

// A private cluster beside the test cluster, built from the same schema, that the test can
// stop at once and start again on the same port.
class SecondCluster
{
public:
    SecondCluster()
    {
        ok = run({QStringLiteral("start")}) && run({QStringLiteral("template"), QStringLiteral(QOR_SCHEMA_DIR), database});
        QFile env(m_state.filePath(QStringLiteral("env")));
        if (ok && env.open(QIODevice::ReadOnly))
            for (const QByteArray& line : env.readAll().split('\n'))
                if (line.startsWith("PGPORT="))
                    port = line.mid(7).toInt();
        ok = ok && port > 0;
    }
    ~SecondCluster() { run({QStringLiteral("destroy")}); }
    // Stops without a shutdown checkpoint: every backend goes away at once.
    bool Kill() { return run({QStringLiteral("kill")}); }
    bool Start() { return run({QStringLiteral("start")}, port); }

    TPgConnectParams Params() const
    {
        TPgConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        p.database = database;
        p.user = QStringLiteral("postgres");
        return p;
    }

    bool ok = false;
    int port = 0;
    const QString database = QStringLiteral("central_sync");

private:
    bool run(QStringList args, int fixedPort = 0)
    {
        args.insert(1, m_state.path());
        args.prepend(QStringLiteral(QOR_PGCLUSTER_SCRIPT));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (fixedPort > 0)
            env.insert(QStringLiteral("PGCLUSTER_PORT"), QString::number(fixedPort));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("sh"), args);
        p.waitForFinished(180000);
        const bool done = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!done)
            ADD_FAILURE() << "pgcluster " << args.join(u' ').toStdString() << ": " << p.readAllStandardOutput().toStdString()
                          << p.readAllStandardError().toStdString();
        return done;
    }

    QTemporaryDir m_state;
};

} // namespace

TEST_F(SyncTest, CentralClusterStoppedAtOnceInABulkDownloadAndStartedAgain)
{
    SecondCluster cluster;
    ASSERT_TRUE(cluster.ok);
    TPgConnection peer;
    peer.Open(cluster.Params());
    // The test clusters commit asynchronously: the rows set up here must be in the log before
    // the immediate stop, or the restarted cluster comes back without them.
    peer.ExecuteOrdered(QStringLiteral("SET synchronous_commit = on"), {});
    // Only the test's rows: the seeded texts of the two clusters carry different dates.
    peer.ExecuteOrdered(QStringLiteral("DELETE FROM text0"), {});
    local->exec("DELETE FROM text0");
    for (int nr = 1; nr <= 4; ++nr)
        peer.ExecuteOrdered(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0, t_feld1, t_modified) VALUES (:n, 'zentral', "
                                           "repeat('x', 5000), '2024-03-01')"),
                            {nr});
    // Row 2 is newer here: its question comes after row 1 went through.
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (2, 'lokal', '2024-04-01')");
    UImpExp::ImpExpClear(true, false);
    TQorConnection& s = dm->Syncro_SyncDB();
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = cluster.port;
    s.Database = cluster.database;
    s.Username = QStringLiteral("postgres");
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    ASSERT_EQ(sync->ServerQuery->RecordCount(), 4);

    // The cluster stops while the question of row 2 is up; the answer Yes finds it gone.
    bool killed = false;
    answers.whileShown = [&](const TShownDialog& d) {
        if (!killed && d.Text.contains("aktuellere Version"))
            killed = cluster.Kill();
    };
    answers.Then(mrYes).Then(mrIgnore);
    // The reload at the end cannot reach the central side: its error reaches the caller.
    EXPECT_THROW(sync->UpOrDownLoad(tkDownload), Exception);
    answers.whileShown = nullptr;
    ASSERT_TRUE(killed);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_TRUE(answers.shown[1].Text.startsWith("Die folgenden Fehler sind aufgetreten:\n")) << answers.shown[1].Text.toStdString();
    // Rows 2 to 4 are listed as lost (the three rows' errors may differ: lost, refused).
    EXPECT_FALSE(sync->Errors.isEmpty());
    // Row 1 arrived whole, row 2 is untouched, rows 3 and 4 did not arrive at all.
    EXPECT_EQ(local->text("SELECT string_agg(t_nr || ':' || t_feld0 || ':' || coalesce(length(t_feld1), 0), ',' ORDER BY t_nr) FROM text0"),
              "1:zentral:5000,2:lokal:0");

    // The central cluster comes back on the same address: the next load connects afresh
    // and shows what is left.
    ASSERT_TRUE(cluster.Start());
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    EXPECT_EQ(States(*sync->ServerQuery), (std::map<QString, QString>{{"2", "1"}, {"3", "2"}, {"4", "2"}}));
    EXPECT_EQ(States(*sync->LocalQuery), (std::map<QString, QString>{{"2", "1"}}));
    answers.Then(mrNo);
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(local->text("SELECT string_agg(t_nr::text, ',' ORDER BY t_nr) FROM text0 WHERE t_feld0 = 'zentral'"), "1,3,4");
    UImpExp::ImpExpClear(true, false);
}

TEST_F(SyncTest, BreakBetweenTheUploadsTwoCommitsLeavesOnlyTheReStampUndone)
{
    central->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'zentral', '2024-01-01')");
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'lokal', '2024-01-01')");
    // The local commit fails after the central one went through: a check that refuses every
    // change of text0 on the local side when it commits.
    local->exec("CREATE FUNCTION test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'lokaler Commit verweigert'; END $$");
    local->exec("CREATE CONSTRAINT TRIGGER test_refuse AFTER UPDATE ON text0 DEFERRABLE INITIALLY DEFERRED "
                "FOR EACH ROW EXECUTE FUNCTION test_refuse()");
    // Same date, other content: the upload re-stamps both sides one second later.
    sync->LoadSyncroTableData(synctable_text0, lmSmallCompare);
    ASSERT_EQ(sync->LocalQuery->RecordCount(), 1);
    answers.Then(mrYes).Then(mrIgnore);
    sync->UpOrDownLoad(tkUpload);
    ASSERT_EQ(answers.shown.size(), 2);
    ASSERT_EQ(sync->Errors.size(), 1);
    EXPECT_TRUE(sync->Errors[0].contains("lokaler Commit verweigert")) << sync->Errors[0].toStdString();
    // The central row has the content and the new stamp; the local row kept its stamp.
    EXPECT_EQ(central->text("SELECT t_feld0 || ' ' || t_modified FROM text0 WHERE t_nr = 1"), "lokal 2024-01-01 00:00:01");
    EXPECT_EQ(local->text("SELECT t_feld0 || ' ' || t_modified FROM text0 WHERE t_nr = 1"), "lokal 2024-01-01 00:00:00");
    // The reload shows the local row as older with equal content.
    EXPECT_EQ(States(*sync->LocalQuery), (std::map<QString, QString>{{"1", "-1"}}));
    EXPECT_EQ(ValueOf(*sync->LocalQuery, "1", "t_feld0"), ValueOf(*sync->ServerQuery, "1", "t_feld0"));

    // Recoverable: once the local side takes changes again, a download settles the pair.
    local->exec("DROP TRIGGER test_refuse ON text0");
    sync->UpOrDownLoad(tkDownload);
    EXPECT_EQ(local->text("SELECT t_feld0 || ' ' || t_modified FROM text0 WHERE t_nr = 1"), "lokal 2024-01-01 00:00:01");
    sync->LoadSyncroTableData(synctable_text0, lmLoad);
    EXPECT_EQ(sync->LocalQuery->RecordCount() + sync->ServerQuery->RecordCount(), 0);
}
