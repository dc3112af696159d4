// Uploading one script to the central sync database, which must be named "TAVRIN-18.08":
// the tests of this program share that database name (a CTest resource lock).
#include "tests/dbupdates/DbUpdatesFixture.h"

#include "Komponenten/UBrevantPackage.h"
#include "outside/Gorvath280/QorDB.h"

#include <libpq-fe.h>

namespace {

// Uploads scripts from the test database to a second database on the same server and checks what
// arrived. The fixture creates that database afresh from the template and points the data module's
// sync connection at it. The test then calls the upload handler for a locked and for an open
// script, and counts the rows through a libpq connection of its own.
const QString kSyncName = QStringLiteral("TAVRIN-18.08");

} // namespace

class DbUpdatesUpload : public DbUpdatesTest
{
protected:
    void SetUp() override
    {
        DbUpdatesTest::SetUp();
        // The runtime form's controls come with the package's class registry.
        UBrevantPackage::PackageInitialize();
        // A leftover of an aborted run would make the CREATE fail, and FORCE ends sessions still
        // connected to it. The name needs its double quotes because of the capitals, the hyphen
        // and the dot.
        Admin(QStringLiteral("DROP DATABASE IF EXISTS \"TAVRIN-18.08\" WITH (FORCE)"));
        Admin(QStringLiteral("CREATE DATABASE \"TAVRIN-18.08\" TEMPLATE %1").arg(QStringLiteral(QOR_TEST_TEMPLATE)));
        TQorConnection& sync = dm->Syncro_SyncDB();
        sync.Server = TestDatabase::host();
        sync.Port = TestDatabase::port();
        sync.Database = kSyncName;
        sync.Username = TestDatabase::user();
    }

    void TearDown() override
    {
        UImpExp::ImpExpClear(true, false);
        DbUpdatesTest::TearDown();
        UBrevantPackage::PackageFinalize();
        Admin(QStringLiteral("DROP DATABASE IF EXISTS \"TAVRIN-18.08\" WITH (FORCE)"));
    }

    // Connects to the postgres database because a database cannot be dropped from a session inside
    // it. The return type must be void for ASSERT_EQ, which on a failed connection leaves only
    // this function and not its caller.
    static void Admin(const QString& sql)
    {
        const QString conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=postgres")
                                     .arg(TestDatabase::host())
                                     .arg(TestDatabase::port())
                                     .arg(TestDatabase::user());
        PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK);
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }

    int OnServer(const QString& sql)
    {
        const QString conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                     .arg(TestDatabase::host())
                                     .arg(TestDatabase::port())
                                     .arg(TestDatabase::user(), kSyncName);
        PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        // A failed connection or query gives -1, so it cannot pass for an empty table, which gives
        // 0. The separate connection sees only what the upload has committed.
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
        PQclear(r);
        PQfinish(c);
        return n;
    }
};

TEST_F(DbUpdatesUpload, ALockedScriptStaysHomeAndAGoodOneArrivesWithTheServerState)
{
    AddScript("100", {}, "SELECT 1;", "upd_sperr = true");
    AddScript("200", {}, "SELECT 2;");
    OpenForm();

    form->TreeDBUpdates->SetFocusedNode(form->TreeDBUpdates->FindNodeByKey("100"));
    // The refused upload takes two answers: the first dialog comes before the refusal, which is
    // therefore shown[1].
    answers.Then(mrOk).Then(mrOk);
    EXPECT_THROW(form->miSyncroUploadClick(), EAbort);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_TRUE(answers.shown[1].Text.startsWith("Gesperrte DBUpdates dürfen nicht hochgeladen werden.")) << ShownTexts().toStdString();
    EXPECT_EQ(OnServer("SELECT * FROM dbupdates"), 0);
    // The form never carried a password.
    EXPECT_EQ(dm->Syncro_SyncDB().Password(), QString());

    form->TreeDBUpdates->SetFocusedNode(form->TreeDBUpdates->FindNodeByKey("200"));
    answers.Then(mrOk);
    form->miSyncroUploadClick();
    // The list of shown dialogs keeps growing, so 3 means that the second upload added just one
    // and no refusal.
    EXPECT_EQ(answers.shown.size(), 3) << ShownTexts().toStdString();
    EXPECT_EQ(OnServer("SELECT * FROM dbupdates WHERE upd_id = '200' AND upd_donedat IS NULL AND upd_sql = 'SELECT 2;'"), 1);
    EXPECT_EQ(OnServer("SELECT * FROM dbupdates"), 1);
    // The upload also leaves a trace at home: the local settings row now lists the script id in
    // the form "200=".
    EXPECT_TRUE(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'TFormSyncro.ServerState.dbupdates'").toString().contains("200="));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
