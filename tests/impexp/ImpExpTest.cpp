// Configuration rows moving between a local database and a central sync database, both
// real databases of the test cluster.
#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QList>
#include <QRegularExpression>

using namespace UImpExp;

namespace {

// A plain connection of the test's own, to set rows up and check them independently.
class Side
{
public:
    explicit Side(const QString& database)
    {
        TPgConnectParams p;
        p.host = TestDatabase::host();
        p.port = TestDatabase::port();
        p.database = database;
        p.user = TestDatabase::user();
        m_connection.Open(p);
    }
    void exec(const QString& sql, const QVariantList& values = {}) { m_connection.ExecuteOrdered(sql, values); }
    QVariant value(const QString& sql, const QVariantList& values = {})
    {
        const TPgResult r = m_connection.ExecuteOrdered(sql, values);
        return r.RowCount() > 0 ? r.Value(0, 0) : QVariant();
    }
    int count(const QString& sql) { return value(QStringLiteral("SELECT count(*) FROM (%1) x").arg(sql)).toInt(); }
    // Every row of the table as text, for "exactly as before" comparisons.
    QString dump(const QString& table)
    {
        return value(QStringLiteral("SELECT coalesce(string_agg(t::text, E'\\n' ORDER BY t::text), '') FROM %1 t").arg(table))
            .toString();
    }
    QByteArray largeObject(qint64 oid)
    {
        return m_connection.ExecuteOrdered(QStringLiteral("SELECT lo_get(:o)"), {oid}).Bytes(0, 0);
    }
    int largeObjectCount() { return value(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")).toInt(); }

private:
    TPgConnection m_connection;
};

class Answerer
{
public:
    Answerer()
    {
        UQorDialogAnswerer::Install([this](const TShownDialog& d) {
            shown.append(d);
            if (script.isEmpty()) {
                ADD_FAILURE() << "unexpected dialog: " << d.Text.toStdString();
                return TDialogAnswer{d.DefaultResult};
            }
            return TDialogAnswer{script.takeFirst()};
        });
    }
    ~Answerer() { UQorDialogAnswerer::Install({}); }
    QList<int> script;
    QList<TShownDialog> shown;
};

constexpr int mrCancel = 2;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

class ImpExpTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(TestDatabase::user());
        dm->Connect();
        TQorConnection& s = dm->Syncro_SyncDB();
        s.Server = TestDatabase::host();
        s.Port = TestDatabase::port();
        s.Database = syncName;
        s.Username = TestDatabase::user();
        local = std::make_unique<Side>(db.name());
        sync = std::make_unique<Side>(syncName);
    }
    void TearDown() override
    {
        ImpExpClear(true, false);
        ImpExp_DBUpdateDebugMode = false;
        ImpExp_ForceUpdate_Modified.clear();
        ImpExp_CustomerName = {};
        local.reset();
        sync.reset();
        ResetCurrentUser();
        dm.reset();
    }
    bool Import() const { return GetParam(); }
    Side& source() { return Import() ? *sync : *local; }
    Side& target() { return Import() ? *local : *sync; }
    // After each row, as the synchronisation form does.
    void next() { ImpExpClear(false, true); }

    TestDatabase db;
    QString syncName = db.createSibling(QStringLiteral("sync"));
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<Side> local;
    std::unique_ptr<Side> sync;
};

INSTANTIATE_TEST_SUITE_P(BothDirections, ImpExpTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("Download") : std::string("Upload"); });

TEST_P(ImpExpTest, MainMenuEntryKeepsItsIdAndMovesTheSequenceForward)
{
    source().exec("INSERT INTO mainmenu (mm_id, mm_stamp, mm_text, mm_macro) VALUES (500, '2024-01-02 10:00:00', 'Neu', 'm')");
    target().exec("SELECT setval('mainmenu_mm_id_seq', 900)");
    ImpExpMainMenu("2024-01-02 10:00:00", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT mm_text FROM mainmenu WHERE mm_id = 500").toString(), "Neu");
    EXPECT_TRUE(target().value("SELECT mm_macro FROM mainmenu WHERE mm_id = 500").isNull()); // excluded
    EXPECT_EQ(target().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt(), 900); // never moved back

    source().exec("UPDATE mainmenu SET mm_text = 'Geändert' WHERE mm_id = 500");
    ImpExpMainMenu("2024-01-02 10:00:00", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT mm_text FROM mainmenu WHERE mm_id = 500").toString(), "Geändert");
    EXPECT_EQ(target().count("SELECT 1 FROM mainmenu"), 1);

    const QString before = target().dump("mainmenu");
    ImpExpMainMenu("2024-01-02 10:00:00", Import(), true); // unchanged row
    next();
    EXPECT_EQ(target().dump("mainmenu"), before);

    // An id beyond the sequence moves it forward on the target only.
    source().exec("INSERT INTO mainmenu (mm_id, mm_stamp, mm_text) VALUES (1500, '2024-01-03 10:00:00', 'Hoch')");
    const int sourceSeq = source().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt();
    ImpExpMainMenu("2024-01-03 10:00:00", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt(), 1500);
    EXPECT_EQ(source().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt(), sourceSeq);
}

TEST_P(ImpExpTest, OverwriteQuestionNoWritesNothingAndDebugModeLeavesNoTrace)
{
    source().exec("INSERT INTO sondfunc (sf_stamp, sf_caption) VALUES ('sf1', 'Quelle')");
    target().exec("INSERT INTO sondfunc (sf_stamp, sf_caption) VALUES ('sf1', 'Ziel')");
    {
        Answerer answers;
        answers.script = {mrNo};
        ImpExpSondFunc("sf1", Import(), false);
        next();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0].Text, "bestehende Sonderfunktion überschreiben?");
    }
    EXPECT_EQ(target().value("SELECT sf_caption FROM sondfunc").toString(), "Ziel");

    ImpExp_DBUpdateDebugMode = true;
    source().exec("INSERT INTO sondfunc (sf_stamp, sf_caption) VALUES ('sf2', 'Neu')");
    try {
        ImpExpSondFunc("sf2", Import(), true);
        FAIL() << "debug mode must stop the transfer";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DebugMode: Datensatz wäre übertragen worden");
    }
    ImpExpClear(false, false);
    EXPECT_EQ(target().count("SELECT 1 FROM sondfunc WHERE sf_stamp = 'sf2'"), 0);
    ImpExp_DBUpdateDebugMode = false;

    ImpExpSondFunc("sf2", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT sf_caption FROM sondfunc WHERE sf_stamp = 'sf2'").toString(), "Neu");
    ImpExpSondFunc("", Import(), true); // an empty identity does nothing
}

TEST_P(ImpExpTest, DocumentImageCarriesItsLargeObjectAndReplacesTheOldOne)
{
    const qint64 oid = source().value("SELECT lo_from_bytea(0, '\\x00010203ff'::bytea)").toLongLong();
    source().exec("INSERT INTO picndoku (pd_stamp, pd_txt, pd_blob, pd_cmmnt) VALUES ('img1', 'Stempel', :o, 'x')", {oid});
    ImpExpDokImages("img1", Import(), true);
    next();
    const qint64 targetOid = target().value("SELECT pd_blob FROM picndoku WHERE pd_stamp = 'img1'").toLongLong();
    EXPECT_EQ(target().largeObject(targetOid), QByteArray::fromHex("00010203ff"));
    EXPECT_TRUE(target().value("SELECT pd_cmmnt FROM picndoku").isNull());

    source().exec("SELECT lo_put(:o, 0, '\\xaabb'::bytea)", {oid});
    const int objects = target().largeObjectCount();
    ImpExpDokImages("img1", Import(), true);
    next();
    const qint64 newOid = target().value("SELECT pd_blob FROM picndoku WHERE pd_stamp = 'img1'").toLongLong();
    EXPECT_EQ(target().largeObject(newOid), QByteArray::fromHex("aabb0203ff"));
    EXPECT_EQ(target().largeObjectCount(), objects); // the replaced object is gone

    // A seal script points at the image by its id in each database.
    source().exec("INSERT INTO doksealsql (dss_stamp, dss_name, dss_pd_id) "
                  "SELECT 'seal1', 'Skript', pd_id FROM picndoku WHERE pd_stamp = 'img1'");
    ImpExpDokSealScript("seal1", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT dss_pd_id FROM doksealsql").toInt(),
              target().value("SELECT pd_id FROM picndoku WHERE pd_stamp = 'img1'").toInt());
}

TEST_P(ImpExpTest, SealScriptWithoutItsImageOnTheTargetFailsWithoutTrace)
{
    source().exec("INSERT INTO picndoku (pd_stamp, pd_txt) VALUES ('img2', 'x')");
    source().exec("INSERT INTO doksealsql (dss_stamp, dss_pd_id) SELECT 'seal2', pd_id FROM picndoku");
    try {
        ImpExpDokSealScript("seal2", Import(), true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Stempel für Script existiert auf dem Zielsystem nicht")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith("pd_stamp = img2"));
    }
    ImpExpClear(false, false);
    EXPECT_EQ(target().count("SELECT 1 FROM doksealsql"), 0);
}

TEST_P(ImpExpTest, StandardF2BringsItsRuntimeFormWithTheSameId)
{
    source().exec("INSERT INTO runtimeforms (rtf_id, rtf_stamp, rtf_text, rtf_localmodified) VALUES (40, 'rtf1', 'where x', true)");
    source().exec("INSERT INTO f2standard (f2s_stamp, f2s_name, wherescript) VALUES ('f2s1', 'Standard', 40)");
    ImpExpStandardF2("f2s1", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT wherescript FROM f2standard WHERE f2s_stamp = 'f2s1'").toInt(), 40);
    EXPECT_EQ(target().value("SELECT rtf_text FROM runtimeforms WHERE rtf_id = 40").toString(), "where x");
    EXPECT_FALSE(target().value("SELECT rtf_localmodified FROM runtimeforms").toBool());
    EXPECT_GE(target().value("SELECT last_value FROM runtimeforms_rtf_id_seq").toInt(), 40);
    // a test database is no master copy: the source keeps its flag
    EXPECT_TRUE(source().value("SELECT rtf_localmodified FROM runtimeforms").toBool());
    EXPECT_EQ(local->value("SELECT s_inha FROM settings WHERE s_vari = 'f2standardmofidied'").toString(), "F");
}

TEST_P(ImpExpTest, F2DefinitionReplacesItsRemarkCategories)
{
    source().exec("INSERT INTO runtimeforms (rtf_id, rtf_stamp, rtf_text) VALUES (7, 'rtf7', 'script')");
    source().exec("INSERT INTO f2poss (f2_id, f2_stamp, modulname, f2_sql, runtimeforms, f2_localmodified) "
                  "VALUES (30, 'f2a', 'Artikel', 'SELECT 1', 7, true)");
    source().exec("INSERT INTO f2rck (f2r_f2_id, f2r_category) VALUES (30, 'A'), (30, 'B')");
    target().exec("INSERT INTO f2poss (f2_stamp, modulname) VALUES ('other', 'X')"); // occupies id 1
    ImpExpF2("f2a", Import(), true);
    next();
    const int id = target().value("SELECT f2_id FROM f2poss WHERE f2_stamp = 'f2a'").toInt();
    EXPECT_EQ(target().value("SELECT f2_sql FROM f2poss WHERE f2_id = :i", {id}).toString(), "SELECT 1");
    EXPECT_EQ(target().value("SELECT runtimeforms FROM f2poss WHERE f2_id = :i", {id}).toInt(), 7);
    EXPECT_EQ(target().value("SELECT string_agg(f2r_category, ',' ORDER BY f2r_category) FROM f2rck WHERE f2r_f2_id = :i", {id})
                  .toString(),
              "A,B");

    source().exec("UPDATE f2poss SET f2_sql = 'SELECT 2'");
    ImpExpF2("f2a", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT f2_id FROM f2poss WHERE f2_stamp = 'f2a'").toInt(), id); // id kept
    EXPECT_EQ(target().value("SELECT f2_sql FROM f2poss WHERE f2_id = :i", {id}).toString(), "SELECT 2");
    EXPECT_EQ(target().count("SELECT 1 FROM f2rck"), 2); // replaced, not appended
    EXPECT_GE(target().value("SELECT last_value FROM f2rck_f2r_id_seq").toInt(),
              target().value("SELECT max(f2r_id) FROM f2rck").toInt());

    // Porting to another module asks, then adds a row with a new stamp.
    Answerer answers;
    answers.script = {mrYes};
    ImpExpF2("f2a", Import(), true, "Kunden");
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "bestehende f2poss neu portieren?");
    next();
    EXPECT_EQ(target().count("SELECT 1 FROM f2poss WHERE modulname = 'Kunden' AND f2_stamp <> 'f2a'"), 1);
}

TEST_P(ImpExpTest, ReportWithDatasetsLargeObjectAndFollowUpReports)
{
    const qint64 oid = source().value("SELECT lo_from_bytea(0, 'layout'::bytea)").toLongLong();
    source().exec("INSERT INTO reports (r_stamp, r_detail, r_blob, r_localmodified) VALUES ('rep1', 'Rechnung', :o, true)", {oid});
    source().exec("INSERT INTO reports (r_stamp, r_detail) VALUES ('rep2', 'Anhang')");
    source().exec("INSERT INTO report_datasets (rds_r_id, rds_name) SELECT r_id, n FROM reports, "
                  "(VALUES ('kopf'), ('pos')) v(n) WHERE r_stamp = 'rep1'");
    source().exec("INSERT INTO report_afterrep (rla_stamp, rla_r_stamp, rla_after_r_stamp) VALUES ('rla1', 'rep1', 'rep2')");

    ImpExpRepo("rep2", Import(), true);
    next();
    ImpExpRepo("rep1", Import(), true);
    next();
    const int id = target().value("SELECT r_id FROM reports WHERE r_stamp = 'rep1'").toInt();
    EXPECT_EQ(target().value("SELECT r_detail FROM reports WHERE r_id = :i", {id}).toString(), "Rechnung");
    EXPECT_EQ(target().largeObject(target().value("SELECT r_blob FROM reports WHERE r_id = :i", {id}).toLongLong()), "layout");
    EXPECT_EQ(target().value("SELECT string_agg(rds_name, ',' ORDER BY rds_name) FROM report_datasets WHERE rds_r_id = :i", {id})
                  .toString(),
              "kopf,pos");
    // downloads create follow-up links, uploads only update links the sync database has
    EXPECT_EQ(target().count("SELECT 1 FROM report_afterrep"), Import() ? 1 : 0);

    // Again: datasets replaced, the old layout object unlinked.
    const int objects = target().largeObjectCount();
    ImpExpRepo("rep1", Import(), true);
    next();
    EXPECT_EQ(target().count("SELECT 1 FROM report_datasets"), 2);
    EXPECT_EQ(target().largeObjectCount(), objects);
    EXPECT_TRUE(source().value("SELECT r_localmodified FROM reports WHERE r_stamp = 'rep1'").toBool());
}

TEST_P(ImpExpTest, TransferFailingHalfwayLeavesBothDatabasesAsBefore)
{
    // The follow-up report exists only in the source, so the transfer fails after the report,
    // its large object and its datasets were written.
    const qint64 oid = source().value("SELECT lo_from_bytea(0, 'layout'::bytea)").toLongLong();
    source().exec("INSERT INTO reports (r_stamp, r_detail, r_blob) VALUES ('rep1', 'Rechnung', :o)", {oid});
    source().exec("INSERT INTO reports (r_stamp, r_detail) VALUES ('rep2', 'Anhang')");
    source().exec("INSERT INTO report_datasets (rds_r_id, rds_name) SELECT r_id, 'kopf' FROM reports WHERE r_stamp = 'rep1'");
    source().exec("INSERT INTO report_afterrep (rla_stamp, rla_r_stamp, rla_after_r_stamp) VALUES ('rla1', 'rep1', 'rep2')");
    target().exec("INSERT INTO report_afterrep (rla_stamp, rla_r_stamp, rla_after_r_stamp) VALUES ('rla1', 'rep1', 'rep0')");
    target().exec("INSERT INTO reports (r_stamp, r_detail) VALUES ('rep0', 'Alt')");
    const QStringList tables{"reports", "report_datasets", "report_afterrep", "runtimeforms"};
    QStringList before[2];
    int objects[2];
    for (int i = 0; i < 2; ++i) {
        Side& s = i == 0 ? *local : *sync;
        for (const QString& t : tables)
            before[i] << s.dump(t);
        objects[i] = s.largeObjectCount();
    }
    try {
        ImpExpRepo("rep1", Import(), true);
        FAIL() << "the missing follow-up report must stop the transfer";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Ein angehangener Report existiert noch nicht auf dem Zielsystem"))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(dm->Syncro_LocalDB().InTransaction());
    EXPECT_FALSE(dm->Syncro_SyncDB().InTransaction());
    ImpExpClear(false, false);
    for (int i = 0; i < 2; ++i) {
        Side& s = i == 0 ? *local : *sync;
        QStringList after;
        for (const QString& t : tables)
            after << s.dump(t);
        EXPECT_EQ(after, before[i]) << (i == 0 ? "local" : "sync");
        EXPECT_EQ(s.largeObjectCount(), objects[i]);
    }
}

TEST_P(ImpExpTest, ColumnMissingOnTargetIsAskedOncePerDifference)
{
    source().exec("ALTER TABLE olapbisettings ADD COLUMN obi_extra text");
    source().exec("INSERT INTO olapbisettings (obi_stamp, obi_name, obi_extra) VALUES ('o1', 'Eins', 'x'), "
                  "('o2', 'Zwei', 'y'), ('o3', 'Drei', 'z'), ('o4', 'Vier', 'w')");
    Answerer answers;
    answers.script = {mrIgnore};
    ImpExpOLAPBISett("o1", Import(), true);
    next();
    ImpExpOLAPBISett("o2", Import(), true); // same difference: the stored answer applies
    next();
    ASSERT_EQ(answers.shown.size(), 1);
    const TShownDialog& d = answers.shown[0];
    EXPECT_TRUE(d.Text.startsWith("Source and Target have different Fields.\r\nFieldCount: source="));
    EXPECT_TRUE(d.Text.contains("Missing fields on target: (data is lost during synchronization)\r\nobi_extra\r\n"));
    EXPECT_TRUE(d.Text.contains("Ignored fields: (fields are never synchronized)\r\nobi_id\r\nobi_data\r\nobi_default\r\ndbrid\r\n"));
    QList<int> buttons;
    for (const TShownButton& b : d.Buttons)
        buttons << b.ModalResult;
    EXPECT_EQ(buttons, (QList<int>{mrNo, mrCancel, mrIgnore}));
    EXPECT_EQ(d.DefaultResult, mrNo);
    EXPECT_EQ(target().count("SELECT 1 FROM olapbisettings"), 2);

    // A new run asks again; Cancel stops silently, No with an error naming the columns.
    ImpExpClear(false, false);
    answers.script = {mrCancel};
    EXPECT_THROW(ImpExpOLAPBISett("o3", Import(), true), EAbort);
    ImpExpClear(false, false);
    answers.script = {mrNo};
    try {
        ImpExpOLAPBISett("o4", Import(), true);
        FAIL();
    } catch (const EAbort&) {
        FAIL() << "No is a plain error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Fields obi_extra,  not found on target");
    }
    ImpExpClear(false, false);
    EXPECT_EQ(target().count("SELECT 1 FROM olapbisettings"), 2);

    // A column only the target has transfers without a question.
    target().exec("ALTER TABLE sondfunc ADD COLUMN sf_only_target text");
    source().exec("INSERT INTO sondfunc (sf_stamp) VALUES ('s9')");
    ImpExpSondFunc("s9", Import(), true);
    EXPECT_EQ(answers.shown.size(), 3);
    EXPECT_TRUE(ImpExpTransferCols_LastError.isEmpty());
}

TEST_P(ImpExpTest, ForcedModificationDateMovesOneSecondOnUploadOnly)
{
    ImpExp_ForceUpdate_Modified = "modified_date";
    source().exec("INSERT INTO sondfunc (sf_stamp, modified_date) VALUES ('m1', '2024-01-02 10:00:00')");
    ImpExpSondFunc("m1", Import(), true);
    EXPECT_EQ(target().value("SELECT modified_date::text FROM sondfunc").toString(),
              Import() ? "2024-01-02 10:00:00" : "2024-01-02 10:00:01");
}

TEST_P(ImpExpTest, ItemListRowFindsOrCreatesItsItemOnTheTarget)
{
    source().exec("INSERT INTO component_options (co_item, co_name, co_value) "
                  "VALUES (itemlist_getitem('CompOption', 'TFormX', 'Grid1'), 'Spalten', 'a;b')");
    target().exec("SELECT itemlist_getitem('Other', 'G', 'I')"); // item ids differ between the databases
    const QString syncId = source().value("SELECT itemdata_syncid(co_item, co_name::varchar) FROM component_options").toString();
    ImpExpItemList(syncId, Import(), true, "component_options", "co_name", "co_item", "co_id");
    next();
    EXPECT_EQ(target().value("SELECT co_value FROM component_options JOIN itemlist ON il_id = co_item "
                             "WHERE il_type = 'CompOption' AND il_group = 'TFormX' AND il_item = 'Grid1'")
                  .toString(),
              "a;b");
    source().exec("UPDATE component_options SET co_value = 'c'");
    ImpExpItemList(syncId, Import(), true, "component_options", "co_name", "co_item", "co_id");
    next();
    EXPECT_EQ(target().value("SELECT string_agg(co_value, ',') FROM component_options").toString(), "c");
}

TEST_P(ImpExpTest, GenericTableNamesTheFailingRowAndRefusesUnknownColumns)
{
    source().exec("INSERT INTO sondfunc (sf_stamp, sf_caption, sf_id) VALUES ('g1', 'Eins', 77)");
    target().exec("INSERT INTO sondfunc (sf_stamp, sf_caption, sf_id) VALUES ('other', 'Belegt', 77)");
    const QString sql = "SELECT * FROM &UpdatingTable WHERE &IDQuery = :sync_id";
    try {
        ImpExpTable("g1", Import(), true, "sondfunc", sql, "sf_stamp", "sf_caption, sf_nix", "dbrid", {});
        FAIL() << "the id is taken on the target";
    } catch (const EQorException& e) {
        const QString text = e.Message();
        EXPECT_TRUE(text.startsWith("ImpExpTable:")) << text.toStdString();
        EXPECT_TRUE(text.contains("sondfunc_pkey")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("sf_caption=Eins  sf_nix=<field not found>")) << text.toStdString();
    }
    ImpExpClear(false, false);
    EXPECT_EQ(target().count("SELECT 1 FROM sondfunc"), 1);

    // The key expression must be a column of the table.
    EXPECT_THROW(ImpExpTable("g1", Import(), true, "sondfunc", sql, "sf_stamp OR true", "", "", {}), Exception);
    ImpExpClear(false, false);
    ImpExpTable("g1", Import(), true, "sondfunc", sql, "sf_stamp", "", "sf_id",
                [](TQorQuery2&, TQorQuery2& target, bool) { target.SetFieldValue("sf_caption", "Kopiert"); });
    next();
    EXPECT_EQ(target().value("SELECT sf_caption FROM sondfunc WHERE sf_stamp = 'g1'").toString(), "Kopiert");
}

TEST(ImpExpMasterDatabase, NamesOfMasterCopies)
{
    const struct {
        const char* name;
        bool master;
    } cases[] = {
        {"TAVRIN-18.08", true}, {"tavrin-20", true},      {"TAVRIN-SQL-Test", true}, {"TAVRIN-1", false},
        {"TAVRIN-X1", false},   {"test_tavrin-18", false}, {"TAVRIN-SQL", false},    {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImpExpIsMasterDatabase(c.name), c.master) << c.name;
}

class ImpExpSyncAdminTest : public ImpExpTest
{
protected:
    void SetUp() override
    {
        ImpExpTest::SetUp();
        ImpExpResetAccessCodeFailures();
        ImpExp_SuperAdminAccessCode = [] { return QStringLiteral("48213"); };
        RtlDialog::FAskPassword = [this](const QString& caption, const QString& sub) {
            asked << caption + u'|' + sub;
            return entered;
        };
        suffix = db.name().right(12).remove(QRegularExpression("[^A-Za-z0-9_]"));
        local->exec("DO $$ BEGIN CREATE ROLE \"SYS.Administratoren\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
        local->exec(QString("CREATE ROLE impexp_admin_%1 IN ROLE \"SYS.Administratoren\"").arg(suffix));
        local->exec(QString("CREATE ROLE impexp_user_%1").arg(suffix));
    }
    void TearDown() override
    {
        local->exec(QString("DROP ROLE impexp_admin_%1").arg(suffix));
        local->exec(QString("DROP ROLE impexp_user_%1").arg(suffix));
        RtlDialog::FAskPassword = {};
        ImpExp_SuperAdminAccessCode = [] { return qEnvironmentVariable("SuperAdminAccessCode"); };
        ImpExpTest::TearDown();
    }
    const TUserRights& rightsOf(const QString& kind)
    {
        rights.push_back(std::make_unique<TUserRights>());
        rights.back()->LoadRights(QString("impexp_%1_%2").arg(kind, suffix));
        return *rights.back();
    }
    std::vector<std::unique_ptr<TUserRights>> rights;
    QString suffix;
    QString entered;
    QStringList asked;
};

INSTANTIATE_TEST_SUITE_P(Once, ImpExpSyncAdminTest, ::testing::Values(true));

TEST_P(ImpExpSyncAdminTest, SuperAdministratorAdministratorAndAccessCode)
{
    if (!CurrentRights().GetSuperAdmin())
        GTEST_SKIP() << "test login is no superuser";
    bool remembered = false;
    EXPECT_TRUE(ImpExpCheckIsSyncAdmin("10.0.0.7", &remembered)); // super administrator, any host name
    EXPECT_TRUE(remembered);
    EXPECT_TRUE(asked.isEmpty());

    // An administrator who is no super administrator is refused without being asked.
    entered = "48213";
    bool adminRemembered = false;
    EXPECT_FALSE(ImpExpCheckIsSyncAdmin("tavrin-sync", &adminRemembered, rightsOf("admin")));
    EXPECT_FALSE(adminRemembered);
    EXPECT_TRUE(asked.isEmpty());

    // Any other user may upload with the access code, to a server of any name.
    bool userRemembered = false;
    EXPECT_TRUE(ImpExpCheckIsSyncAdmin("192.168.1.5", &userRemembered, rightsOf("user")));
    EXPECT_TRUE(userRemembered);
    EXPECT_EQ(asked, QStringList{"|SuperAdmin"});
    EXPECT_TRUE(ImpExpCheckIsSyncAdmin("192.168.1.5", &userRemembered, rightsOf("user"))); // not asked again
    EXPECT_EQ(asked.size(), 1);
}

TEST_P(ImpExpSyncAdminTest, WrongCodesAreRefusedAndLimited)
{
    const TUserRights& user = rightsOf("user");
    entered = "48214";
    EXPECT_FALSE(ImpExpCheckIsSyncAdmin("srv", nullptr, user));
    entered = "";
    EXPECT_FALSE(ImpExpCheckIsSyncAdmin("srv", nullptr, user)); // cancelled prompt
    entered = "4821";
    EXPECT_FALSE(ImpExpCheckIsSyncAdmin("srv", nullptr, user));
    EXPECT_EQ(asked.size(), 3);
    entered = "48213";
    EXPECT_FALSE(ImpExpCheckIsSyncAdmin("srv", nullptr, user)); // locked after three failures
    EXPECT_EQ(asked.size(), 3);

    ImpExpResetAccessCodeFailures();
    ImpExp_SuperAdminAccessCode = [] { return QString(); }; // no code configured
    entered = "";
    EXPECT_FALSE(ImpExpCheckIsSyncAdmin("srv", nullptr, user));
}

TEST_P(ImpExpTest, ServerStateOnlyForTheCentralSyncDatabase)
{
    local->exec("SELECT tsystem.settings__set('TFormSyncro.ServerState.mainmenu', 'alt')");
    EXPECT_FALSE(ImpExpStateUpdate("MainMenu", "mm_stamp", "mm_modified", "mm_hidden"));
    EXPECT_FALSE(ImpExpStateUpdate("sondfunc", "sf_stamp", "modified_date", ""));
    EXPECT_EQ(local->value("SELECT tsystem.settings__get('TFormSyncro.ServerState.mainmenu')").toString(), "alt");
}

} // namespace
