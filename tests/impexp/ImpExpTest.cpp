// Configuration rows moving between a local database and a central sync database, both
// real databases of the test cluster.
#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/support/DatabaseSide.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>

using namespace UImpExp;

namespace {

using Side = TestDatabaseSide;

// Answers dialogs for as long as it lives: each one is recorded in shown and gets the next value
// of script. A dialog without a scripted answer fails the test but still receives its default
// result, so the code under test can go on. The installed handler keeps a pointer to this object,
// which therefore must not be copied or moved while in use.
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
    // The handler would otherwise point to a destroyed object. No earlier handler is restored, so
    // two answerers must not overlap.
    ~Answerer() { UQorDialogAnswerer::Install({}); }
    // Modal results, taken from the front in the order the dialogs appear.
    QList<int> script;
    QList<TShownDialog> shown;
};

// The values have to agree with the ModalResult of the shown buttons; the test for differing
// columns compares the two directly.
constexpr int mrCancel = 2;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// A session on a fresh local database, reached also through a plain connection of the
// test's own.
class Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current user's rights are shared by the whole process, and an earlier test may have
        // loaded another login's, so they are reset before and after each test.
        ResetCurrentUser();
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(TestDatabase::user());
        dm->Connect();
        // A connection separate from the session's own. It sees only what was committed, which is
        // what makes its checks of the transfers meaningful.
        local = std::make_unique<Side>(db.name());
    }
    void TearDown() override
    {
        // Clears the transfer state while the session still exists. The flags (true, false) are
        // used where connections end or change, (false, true) after a row that went well, and
        // (false, false) after a failure or to begin a new run.
        ImpExpClear(true, false);
        // This switch and the next two settings are globals; left set, they would change the
        // transfers of the following tests.
        ImpExp_DBUpdateDebugMode = false;
        ImpExp_ForceUpdate_Modified.clear();
        ImpExp_CustomerName = {};
        local.reset();
        sync.reset();
        ResetCurrentUser();
        dm.reset();
    }
    // Points the session's sync connection (and the test's own) at the database.
    void useSyncDatabase(const QString& name)
    {
        // State belonging to the previous sync database is cleared before the connection is
        // pointed elsewhere.
        ImpExpClear(true, false);
        // Taken by reference, so the assignments change the session's own connection and not a
        // copy.
        TQorConnection& s = dm->Syncro_SyncDB();
        s.Server = TestDatabase::host();
        s.Port = TestDatabase::port();
        s.Database = name;
        s.Username = TestDatabase::user();
        sync = std::make_unique<Side>(name);
    }
    // After each row, as the synchronisation form does.
    void next() { ImpExpClear(false, true); }

    // Declared first and therefore destroyed last, after the session and both side connections.
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<Side> local;
    std::unique_ptr<Side> sync;
};

// The session's synchronisation connections join the local and a central sync database.
class TwoDatabases : public Session
{
protected:
    void SetUp() override
    {
        Session::SetUp();
        useSyncDatabase(syncName);
    }
    // The initialiser uses the inherited db, which is already constructed at this point. The
    // sibling database thus exists before SetUp connects to it.
    QString syncName = db.createSibling(QStringLiteral("sync"));
};

// The same behaviour downloading (true) and uploading (false).
class ImpExpTest : public TwoDatabases, public ::testing::WithParamInterface<bool>
{
protected:
    // The cases compare whole catalogue tables: the runtime form the schema seeds (the
    // console's connect dialog) is taken out of both sides first.
    void SetUp() override
    {
        TwoDatabases::SetUp();
        local->exec("DELETE FROM runtimeforms WHERE rtf_id = 10010");
        sync->exec("DELETE FROM runtimeforms WHERE rtf_id = 10010");
    }
    // True means download, from the sync database into the local one. source() and target() follow
    // from it, so a test written once covers both directions.
    bool Import() const { return GetParam(); }
    Side& source() { return Import() ? *sync : *local; }
    Side& target() { return Import() ? *local : *sync; }
};

INSTANTIATE_TEST_SUITE_P(BothDirections, ImpExpTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("Download") : std::string("Upload"); });

// The row is looked up by its stamp, but its id travels along. The same row is sent new, changed
// and unchanged; a second row then checks the sequence.
TEST_P(ImpExpTest, MainMenuEntryKeepsItsIdAndMovesTheSequenceForward)
{
    source().exec("INSERT INTO mainmenu (mm_id, mm_stamp, mm_text, mm_macro) VALUES (500, '2024-01-02 10:00:00', 'Neu', 'm')");
    // 900 lies above the id 500 that is about to arrive. Setting the sequence to the id without
    // comparing would show as 500 below.
    target().exec("SELECT setval('mainmenu_mm_id_seq', 900)");
    ImpExpMainMenu("2024-01-02 10:00:00", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT mm_text FROM mainmenu WHERE mm_id = 500").toString(), "Neu");
    EXPECT_TRUE(target().value("SELECT mm_macro FROM mainmenu WHERE mm_id = 500").isNull()); // excluded
    EXPECT_EQ(target().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt(), 900); // never moved back

    // The stamp stays the same, so the second transfer has to find the existing row and update it,
    // leaving one row.
    source().exec("UPDATE mainmenu SET mm_text = 'Geändert' WHERE mm_id = 500");
    ImpExpMainMenu("2024-01-02 10:00:00", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT mm_text FROM mainmenu WHERE mm_id = 500").toString(), "Geändert");
    EXPECT_EQ(target().count("SELECT 1 FROM mainmenu"), 1);

    // Comparing the dump of the table also catches changes in columns this test does not name.
    const QString before = target().dump("mainmenu");
    ImpExpMainMenu("2024-01-02 10:00:00", Import(), true); // unchanged row
    next();
    EXPECT_EQ(target().dump("mainmenu"), before);

    // An id beyond the sequence moves it forward on the target only.
    source().exec("INSERT INTO mainmenu (mm_id, mm_stamp, mm_text) VALUES (1500, '2024-01-03 10:00:00', 'Hoch')");
    // Inserting an explicit id does not advance a PostgreSQL sequence. This value is therefore
    // what the source must still have after the transfer.
    const int sourceSeq = source().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt();
    ImpExpMainMenu("2024-01-03 10:00:00", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt(), 1500);
    EXPECT_EQ(source().value("SELECT last_value FROM mainmenu_mm_id_seq").toInt(), sourceSeq);
}

// The third argument decides about the question: with false an existing row is overwritten only
// after asking, with true without asking. Answering No has to leave "Ziel" in place.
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

    // In debug mode the transfer ends with an exception where the row would have been written.
    // Sending the same row again with the mode off shows that the stopped attempt left nothing in
    // the way.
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

// Each database numbers its large objects itself, so the number in pd_blob means nothing on the
// other side. The test reads the target's number and then the bytes behind it.
TEST_P(ImpExpTest, DocumentImageCarriesItsLargeObjectAndReplacesTheOldOne)
{
    // The bytes include 00 and ff, which a transfer treating the content as text would damage.
    const qint64 oid = source().value("SELECT lo_from_bytea(0, '\\x00010203ff'::bytea)").toLongLong();
    source().exec("INSERT INTO picndoku (pd_stamp, pd_txt, pd_blob, pd_cmmnt) VALUES ('img1', 'Stempel', :o, 'x')", {oid});
    ImpExpDokImages("img1", Import(), true);
    next();
    const qint64 targetOid = target().value("SELECT pd_blob FROM picndoku WHERE pd_stamp = 'img1'").toLongLong();
    EXPECT_EQ(target().largeObject(targetOid), QByteArray::fromHex("00010203ff"));
    EXPECT_TRUE(target().value("SELECT pd_cmmnt FROM picndoku").isNull());

    // Overwrites the first two bytes in place, so 00 01 02 03 ff becomes aa bb 02 03 ff. The row
    // still holds the same object number, so the change is visible only in the object's content.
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
    // The image is already on the target from the steps above; the next test covers a target
    // without it.
    ImpExpDokSealScript("seal1", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT dss_pd_id FROM doksealsql").toInt(),
              target().value("SELECT pd_id FROM picndoku WHERE pd_stamp = 'img1'").toInt());
}

// The script refers to its image by a local id, which has to be translated through the image's
// stamp. With no such image on the target there is nothing to point to, and the message names the
// stamp that was looked for.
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
    // Clears what the failed attempt left open before the target is read.
    ImpExpClear(false, false);
    EXPECT_EQ(target().count("SELECT 1 FROM doksealsql"), 0);
}

// Column wherescript holds the form's number, so the form has to arrive with its id 40 unchanged.
// The target's sequence must then be at least 40, or it would later hand out an id that is taken.
TEST_P(ImpExpTest, StandardF2BringsItsRuntimeFormWithTheSameId)
{
    source().exec("INSERT INTO runtimeforms (rtf_id, rtf_stamp, rtf_text, rtf_localmodified) VALUES (40, 'rtf1', 'where x', true)");
    source().exec("INSERT INTO f2standard (f2s_stamp, f2s_name, wherescript) VALUES ('f2s1', 'Standard', 40)");
    ImpExpStandardF2("f2s1", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT wherescript FROM f2standard WHERE f2s_stamp = 'f2s1'").toInt(), 40);
    EXPECT_EQ(target().value("SELECT rtf_text FROM runtimeforms WHERE rtf_id = 40").toString(), "where x");
    // The flag was true at the source; the copy counts as unmodified.
    EXPECT_FALSE(target().value("SELECT rtf_localmodified FROM runtimeforms").toBool());
    EXPECT_GE(target().value("SELECT last_value FROM runtimeforms_rtf_id_seq").toInt(), 40);
    // a test database is no master copy: the source keeps its flag
    EXPECT_TRUE(source().value("SELECT rtf_localmodified FROM runtimeforms").toBool());
    // Read from the local database in both directions, so an upload has to reset the mark there
    // too.
    EXPECT_EQ(local->value("SELECT s_inha FROM settings WHERE s_vari = 'f2standardmofidied'").toString(), "F");
}

// Unlike the runtime form, the definition need not keep its id 30. The test looks the id up on the
// target and reaches the categories through it.
TEST_P(ImpExpTest, F2DefinitionReplacesItsRemarkCategories)
{
    source().exec("INSERT INTO runtimeforms (rtf_id, rtf_stamp, rtf_text) VALUES (7, 'rtf7', 'script')");
    source().exec("INSERT INTO f2poss (f2_id, f2_stamp, modulname, f2_query, runtimeforms, f2_localmodified) "
                  "VALUES (30, 'f2a', 'Artikel', 'SELECT 1', 7, true)");
    source().exec("INSERT INTO f2rck (f2r_f2_id, f2r_category) VALUES (30, 'A'), (30, 'B')");
    target().exec("INSERT INTO f2poss (f2_stamp, modulname) VALUES ('other', 'X')"); // occupies id 1
    ImpExpF2("f2a", Import(), true);
    next();
    const int id = target().value("SELECT f2_id FROM f2poss WHERE f2_stamp = 'f2a'").toInt();
    EXPECT_EQ(target().value("SELECT f2_query FROM f2poss WHERE f2_id = :i", {id}).toString(), "SELECT 1");
    EXPECT_EQ(target().value("SELECT runtimeforms FROM f2poss WHERE f2_id = :i", {id}).toInt(), 7);
    // Filtering by the target's id proves that the categories hang on the target's row and not on
    // the source's number.
    EXPECT_EQ(target().value("SELECT string_agg(f2r_category, ',' ORDER BY f2r_category) FROM f2rck WHERE f2r_f2_id = :i", {id})
                  .toString(),
              "A,B");

    // The new query arrives under the same stamp, so the definition must keep its target id; other
    // rows may refer to it.
    source().exec("UPDATE f2poss SET f2_query = 'SELECT 2'");
    ImpExpF2("f2a", Import(), true);
    next();
    EXPECT_EQ(target().value("SELECT f2_id FROM f2poss WHERE f2_stamp = 'f2a'").toInt(), id); // id kept
    EXPECT_EQ(target().value("SELECT f2_query FROM f2poss WHERE f2_id = :i", {id}).toString(), "SELECT 2");
    EXPECT_EQ(target().count("SELECT 1 FROM f2rck"), 2); // replaced, not appended
    // If the sequence lagged behind the highest id, the next insert would draw a number already in
    // use.
    EXPECT_GE(target().value("SELECT last_value FROM f2rck_f2r_id_seq").toInt(),
              target().value("SELECT max(f2r_id) FROM f2rck").toInt());

    // Porting to another module asks, then adds a row with a new stamp.
    Answerer answers;
    answers.script = {mrYes};
    // The fourth argument names the module to port to. The question comes although overwriting is
    // switched on, and the row already present keeps the stamp "f2a".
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
    // Produces one dataset per name in the VALUES list, "kopf" and "pos", both under the id of
    // rep1.
    source().exec("INSERT INTO report_datasets (rds_r_id, rds_name) SELECT r_id, n FROM reports, "
                  "(VALUES ('kopf'), ('pos')) v(n) WHERE r_stamp = 'rep1'");
    source().exec("INSERT INTO report_afterrep (rla_stamp, rla_r_stamp, rla_after_r_stamp) VALUES ('rla1', 'rep1', 'rep2')");

    // The follow-up report goes first. The link of rep1 refers to it by stamp, and a transfer
    // stops when the report behind a link is missing on the target.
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
    // The layout is sent a second time, so an old object that was not removed would raise the
    // count above the one taken before.
    ImpExpRepo("rep1", Import(), true);
    next();
    EXPECT_EQ(target().count("SELECT 1 FROM report_datasets"), 2);
    EXPECT_EQ(target().largeObjectCount(), objects);
    // The source keeps its own mark after both transfers.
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
    // An upload only updates links the target already has. This link, pointing to rep0, makes the
    // upload reach the missing rep2 too, so both directions fail at the same place.
    target().exec("INSERT INTO report_afterrep (rla_stamp, rla_r_stamp, rla_after_r_stamp) VALUES ('rla1', 'rep1', 'rep0')");
    target().exec("INSERT INTO reports (r_stamp, r_detail) VALUES ('rep0', 'Alt')");
    const QStringList tables{"reports", "report_datasets", "report_afterrep", "runtimeforms"};
    // Index 0 holds the local database and index 1 the sync database, in both loops.
    QStringList before[2];
    int objects[2];
    for (int i = 0; i < 2; ++i) {
        Side& s = i == 0 ? *local : *sync;
        for (const QString& t : tables)
            before[i] << s.dump(t);
        // Large objects do not live in the dumped tables, so a forgotten one would show only in
        // this count.
        objects[i] = s.largeObjectCount();
    }
    try {
        ImpExpRepo("rep1", Import(), true);
        FAIL() << "the missing follow-up report must stop the transfer";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Ein angehangener Report existiert noch nicht auf dem Zielsystem"))
            << e.Message().toStdString();
    }
    // Checked before the clearing call: the failed transfer itself has to end both transactions,
    // not the clean-up after it.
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

// The extra source column makes the field lists differ. The stored answer survives next(), so o1
// and o2 share one question; ImpExpClear(false, false) discards it, so o3 and o4 are asked about
// again.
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
    // The buttons are compared in their order. No is also the default, the answer that ends the
    // transfer instead of dropping the column's data.
    EXPECT_EQ(buttons, (QList<int>{mrNo, mrCancel, mrIgnore}));
    EXPECT_EQ(d.DefaultResult, mrNo);
    EXPECT_EQ(target().count("SELECT 1 FROM olapbisettings"), 2);

    // A new run asks again; Cancel stops silently, No with an error naming the columns.
    ImpExpClear(false, false);
    answers.script = {mrCancel};
    // EAbort is the silent way out: the transfer stops and no error text is meant for the user.
    EXPECT_THROW(ImpExpOLAPBISett("o3", Import(), true), EAbort);
    ImpExpClear(false, false);
    answers.script = {mrNo};
    try {
        ImpExpOLAPBISett("o4", Import(), true);
        FAIL();
    } catch (const EAbort&) {
        // The handler for EAbort stands before the one for Exception, so a silent stop cannot pass
        // for the plain error expected here.
        FAIL() << "No is a plain error";
    } catch (const Exception& e) {
        // Every name in the list is followed by a comma and a blank, which gives the two blanks
        // before "not".
        EXPECT_EQ(e.Message(), "Fields obi_extra,  not found on target");
    }
    ImpExpClear(false, false);
    EXPECT_EQ(target().count("SELECT 1 FROM olapbisettings"), 2);

    // A column only the target has transfers without a question.
    target().exec("ALTER TABLE sondfunc ADD COLUMN sf_only_target text");
    source().exec("INSERT INTO sondfunc (sf_stamp) VALUES ('s9')");
    ImpExpSondFunc("s9", Import(), true);
    // Still the three dialogs answered with Ignore, Cancel and No; the column that only the target
    // has raised none.
    EXPECT_EQ(answers.shown.size(), 3);
    EXPECT_TRUE(ImpExpTransferCols_LastError.isEmpty());
}

// ImpExp_ForceUpdate_Modified names the column. An upload stores its value one second later,
// 10:00:01 for 10:00:00, while a download takes it over unchanged.
TEST_P(ImpExpTest, ForcedModificationDateMovesOneSecondOnUploadOnly)
{
    ImpExp_ForceUpdate_Modified = "modified_date";
    source().exec("INSERT INTO sondfunc (sf_stamp, modified_date) VALUES ('m1', '2024-01-02 10:00:00')");
    ImpExpSondFunc("m1", Import(), true);
    EXPECT_EQ(target().value("SELECT modified_date::text FROM sondfunc").toString(),
              Import() ? "2024-01-02 10:00:00" : "2024-01-02 10:00:01");
}

// co_item is a number from itemlist and differs between the databases. The row is therefore
// addressed by a text made of type, group, item and name, for example
// "CompOption*TFormX*Grid1*Spalten".
TEST_P(ImpExpTest, ItemListRowFindsOrCreatesItsItemOnTheTarget)
{
    source().exec("INSERT INTO component_options (co_item, co_name, co_value) "
                  "VALUES (itemlist_getitem('CompOption', 'TFormX', 'Grid1'), 'Spalten', 'a;b')");
    target().exec("SELECT itemlist_getitem('Other', 'G', 'I')"); // item ids differ between the databases
    const QString syncId = source().value("SELECT itemdata_syncid(co_item, co_name::varchar) FROM component_options").toString();
    // After the table come the column with the name part, the column with the item number, and the
    // columns that are not copied, here the local id.
    ImpExpItemList(syncId, Import(), true, "component_options", "co_name", "co_item", "co_id");
    next();
    EXPECT_EQ(target().value("SELECT co_value FROM component_options JOIN itemlist ON il_id = co_item "
                             "WHERE il_type = 'CompOption' AND il_group = 'TFormX' AND il_item = 'Grid1'")
                  .toString(),
              "a;b");
    source().exec("UPDATE component_options SET co_value = 'c'");
    ImpExpItemList(syncId, Import(), true, "component_options", "co_name", "co_item", "co_id");
    next();
    // The aggregate runs over all rows, so a plain "c" shows that the row was updated; an added
    // row would give two values.
    EXPECT_EQ(target().value("SELECT string_agg(co_value, ',') FROM component_options").toString(), "c");
}

// The same routine as for the component options, now with a binary column. The content is compared
// as hex, so its bytes need no text encoding.
TEST_P(ImpExpTest, GridLayoutRowTravelsWithItsItemAndKeepsTheTargetId)
{
    source().exec("INSERT INTO gridlayout (gl_id, gl_item, gl_detailview, gl_layout) "
                  "VALUES (40, itemlist_getitem('GridLayout', 'TFormX', 'tvMain'), 'tvDetail', '\\x7b7d'::bytea)");
    target().exec("SELECT itemlist_getitem('Other', 'G', 'I')");
    const QString syncId =
        source().value("SELECT itemdata_syncid(gl_item, gl_detailview::varchar) FROM gridlayout").toString();
    // The three il_ columns belong to itemlist and not to gridlayout; they are listed with the
    // local id as not to be copied.
    ImpExpItemList(syncId, Import(), true, "gridlayout", "gl_detailview", "gl_item", "gl_id,il_type,il_group,il_item");
    next();
    EXPECT_EQ(target().value("SELECT encode(gl_layout, 'hex') FROM gridlayout JOIN itemlist ON il_id = gl_item "
                             "WHERE il_type = 'GridLayout' AND il_group = 'TFormX' AND il_item = 'tvMain' "
                             "AND gl_detailview = 'tvDetail'")
                  .toString(),
              "7b7d");
    EXPECT_EQ(target().value("SELECT count(*) FROM gridlayout WHERE gl_id = 40").toInt(), 0); // local ids stay local
}

TEST_P(ImpExpTest, GenericTableNamesTheFailingRowAndRefusesUnknownColumns)
{
    source().exec("INSERT INTO sondfunc (sf_stamp, sf_caption, sf_id) VALUES ('g1', 'Eins', 77)");
    // Another row already holds id 77 on the target. The first call copies sf_id along, so the
    // insert breaks the primary key, and the row must be named in the error.
    target().exec("INSERT INTO sondfunc (sf_stamp, sf_caption, sf_id) VALUES ('other', 'Belegt', 77)");
    // &UpdatingTable and &IDQuery are filled with the table and the key column; :sync_id is bound
    // to the identity passed to the call.
    const QString sql = "SELECT * FROM &UpdatingTable WHERE &IDQuery = :sync_id";
    try {
        // The columns after the key are those the error text shows. sf_nix does not exist, and the
        // message has to come all the same, with a placeholder for its value.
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
    // With sf_id left out the row gets a free id on the target. The callback works on the target
    // record before it is stored, so "Kopiert" replaces "Eins".
    ImpExpTable("g1", Import(), true, "sondfunc", sql, "sf_stamp", "", "sf_id",
                [](TQorQuery2&, TQorQuery2& target, bool) { target.SetFieldValue("sf_caption", "Kopiert"); });
    next();
    EXPECT_EQ(target().value("SELECT sf_caption FROM sondfunc WHERE sf_stamp = 'g1'").toString(), "Kopiert");
}

TEST(ImpExpMasterDatabase, NamesOfMasterCopies)
{
    // The cases mark the borders of the rule: two digits after the prefix count in upper and lower
    // case, one digit does not, and neither does a name with something in front of the prefix.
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

// Logins of the test cluster: an administrator who is no super administrator and a plain
// user (roles are cluster-wide, so their names carry the test database's suffix).
class Logins
{
public:
    // The suffix is made of the last twelve characters of the database name without signs that
    // would need quoting. "run-4711-abcd" is cut to "un-4711-abcd" and becomes "un4711abcd".
    explicit Logins(Side& side, const QString& databaseName)
        : m_side(side)
        , m_suffix(databaseName.right(12).remove(QRegularExpression("[^A-Za-z0-9_]")))
    {
        // The group role is shared by the cluster and may already exist, so the duplicate is
        // ignored. The destructor leaves it in place and drops only the two logins.
        side.exec("DO $$ BEGIN CREATE ROLE \"SYS.Administratoren\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
        side.exec(QString("CREATE ROLE impexp_admin_%1 IN ROLE \"SYS.Administratoren\"").arg(m_suffix));
        side.exec(QString("CREATE ROLE impexp_user_%1").arg(m_suffix));
    }
    // Needs the connection passed to the constructor, so this object has to go before that
    // connection does.
    ~Logins()
    {
        m_side.exec(QString("DROP ROLE impexp_admin_%1").arg(m_suffix));
        m_side.exec(QString("DROP ROLE impexp_user_%1").arg(m_suffix));
    }
    // The kind is "admin" or "user", the two for which a role was created.
    QString name(const QString& kind) const { return QString("impexp_%1_%2").arg(kind, m_suffix); }

private:
    Side& m_side;
    QString m_suffix;
};

// The access-code prompt answered from the test, with a clock the test moves.
class AccessCode
{
public:
    // Replaces the configured code, the clock and the password prompt, all three global. The
    // lambdas read the members at the time of the call, so a test can change configured, entered
    // or now between two checks.
    AccessCode()
    {
        ImpExpResetAccessCodeFailures();
        ImpExp_SuperAdminAccessCode = [this] { return configured; };
        // The clock in force is kept for the destructor to put back.
        m_clock = ImpExp_AccessCodeClock;
        ImpExp_AccessCodeClock = [this] { return now; };
        // Each prompt adds one entry, caption and sub text joined by a bar, so the list gives the
        // number of prompts as well as their wording.
        RtlDialog::FAskPassword = [this](const QString& caption, const QString& sub) {
            asked << caption + u'|' + sub;
            return entered;
        };
    }
    // The installed lambdas point to this object and have to be replaced before it is gone. The
    // failure count is cleared too, so a lock does not reach the next test.
    ~AccessCode()
    {
        RtlDialog::FAskPassword = {};
        ImpExp_SuperAdminAccessCode = [] { return qEnvironmentVariable("SuperAdminAccessCode"); };
        ImpExp_AccessCodeClock = m_clock;
        ImpExpResetAccessCodeFailures();
    }
    QString configured = QStringLiteral("48213");
    QString entered;
    // In milliseconds: the tests move it by the lock time in seconds times 1000.
    qint64 now = 1000;
    QStringList asked;

private:
    std::function<qint64()> m_clock;
};

// Adds the two logins and the answered prompt to a local session. The code member is set up with
// the fixture, before SetUp runs, and restores the global hooks after TearDown.
class ImpExpSyncAdminTest : public Session
{
protected:
    void SetUp() override
    {
        Session::SetUp();
        logins = std::make_unique<Logins>(*local, db.name());
    }
    void TearDown() override
    {
        // Dropping the logins uses the local connection, which the base class closes, so this has
        // to come first.
        logins.reset();
        Session::TearDown();
    }
    // Loads the rights of one login into an object that the fixture keeps, so the returned
    // reference stays valid for the whole test. The vector holds pointers; when it grows, the
    // rights objects themselves do not move.
    const TUserRights& rightsOf(const QString& kind)
    {
        rights.push_back(std::make_unique<TUserRights>());
        rights.back()->LoadRights(logins->name(kind));
        return *rights.back();
    }
    std::unique_ptr<Logins> logins;
    std::vector<std::unique_ptr<TUserRights>> rights;
    AccessCode code;
};

TEST_F(ImpExpSyncAdminTest, SuperAdministratorAdministratorAndAccessCode)
{
    if (!CurrentRights().GetSuperAdmin())
        GTEST_SKIP() << "test login is no superuser";
    bool remembered = false;
    // Without a rights argument the current user's rights count, and that user is the superuser
    // the tests connect with.
    EXPECT_TRUE(ImpExpCheckIsSyncAdmin("10.0.0.7", &remembered)); // super administrator, any host name
    EXPECT_TRUE(remembered);
    EXPECT_TRUE(code.asked.isEmpty());

    // An administrator who is no super administrator is refused without being asked.
    code.entered = "48213";
    // The right code lies ready, yet it is never asked for: the role alone decides, and the flag
    // stays false.
    bool adminRemembered = false;
    EXPECT_FALSE(ImpExpCheckIsSyncAdmin("tavrin-sync", &adminRemembered, rightsOf("admin")));
    EXPECT_FALSE(adminRemembered);
    EXPECT_TRUE(code.asked.isEmpty());

    // Any other user may upload with the access code, to a server of any name.
    bool userRemembered = false;
    EXPECT_TRUE(ImpExpCheckIsSyncAdmin("192.168.1.5", &userRemembered, rightsOf("user")));
    EXPECT_TRUE(userRemembered);
    EXPECT_EQ(code.asked, QStringList{"|SuperAdmin"});
    // The flag set by the previous call is what saves the second prompt. rightsOf builds a new
    // object each time, and the lock test, which passes null for the flag, is asked again after a
    // success.
    EXPECT_TRUE(ImpExpCheckIsSyncAdmin("192.168.1.5", &userRemembered, rightsOf("user"))); // not asked again
    EXPECT_EQ(code.asked.size(), 1);
}

TEST_F(ImpExpSyncAdminTest, WrongCodesLockThePromptForASetTime)
{
    const TUserRights& user = rightsOf("user");
    Answerer answers;
    // Types one code and asks for the right without a place to remember it, so a success does not
    // spare the next prompt.
    const auto check = [&](const QString& entered) {
        code.entered = entered;
        return ImpExpCheckIsSyncAdmin("srv", nullptr, user);
    };
    // Two typos and a success: the count starts anew, so the next typo does not lock.
    EXPECT_FALSE(check("48214"));
    EXPECT_FALSE(check("")); // a cancelled prompt counts as a wrong code
    EXPECT_TRUE(check("48213"));
    // The third wrong code altogether but the first since a success. If the count had not started
    // anew, this one would lock the prompt.
    EXPECT_FALSE(check("4821"));
    EXPECT_TRUE(check("48213"));
    EXPECT_EQ(code.asked.size(), 5);
    EXPECT_TRUE(answers.shown.isEmpty());

    // Three typos in a row lock the prompt; the message says for how long and what resets.
    answers.script = {1, 1};
    EXPECT_FALSE(check("1"));
    EXPECT_FALSE(check("2"));
    EXPECT_FALSE(check("3"));
    // Five prompts from before plus three now: the one that locks was still asked.
    EXPECT_EQ(code.asked.size(), 8);
    ASSERT_EQ(answers.shown.size(), 1);
    const QString message = answers.shown[0].Text;
    EXPECT_TRUE(message.contains("3-mal falsch")) << message.toStdString();
    // Rounds up to whole minutes: 60 seconds give (60 + 59) / 60 = 1, and 61 seconds give 2.
    EXPECT_TRUE(message.contains(QString("%1 Minute").arg((ImpExp_AccessCodeLockSeconds + 59) / 60))) << message.toStdString();
    EXPECT_TRUE(message.contains("richtige Eingabe setzt die Zählung")) << message.toStdString();
    EXPECT_FALSE(message.contains("48213"));

    // While locked even the right code is refused without asking; then the prompt is back.
    code.now += qint64(ImpExp_AccessCodeLockSeconds) * 1000 - 1;
    // One millisecond before the lock ends. The number of prompts stays at eight, and a second
    // message takes the second scripted answer.
    EXPECT_FALSE(check("48213"));
    EXPECT_EQ(code.asked.size(), 8);
    EXPECT_EQ(answers.shown.size(), 2);
    // With this last millisecond the full lock time has passed, and the prompt has to be back at
    // exactly that point.
    code.now += 1;
    EXPECT_TRUE(check("48213"));
    EXPECT_EQ(code.asked.size(), 9);
}

// Blanks are removed from the configured code only. If nothing remains, the user is refused
// without a prompt, so the expected number of prompts is part of every case.
TEST_F(ImpExpSyncAdminTest, ConfiguredCodeIsTrimmedAndNoCodeAsksNobody)
{
    const TUserRights& user = rightsOf("user");
    const struct {
        const char* configured;
        const char* entered;
        bool allowed;
        int asked;
    } cases[] = {
        {" 48213\n", "48213", true, 1},  // blanks around the configured code are no part of it
        {"48213", " 48213", false, 1},   // the entered text is taken as typed
        {"", "", false, 0},              // no code configured: nothing to ask
        {"   ", "", false, 0},
        {"48213", "482130", false, 1},
    };
    for (const auto& c : cases) {
        // Wrong codes from earlier cases must not add up to a lock that would refuse a later case
        // for another reason.
        ImpExpResetAccessCodeFailures();
        code.asked.clear();
        code.configured = c.configured;
        code.entered = c.entered;
        EXPECT_EQ(ImpExpCheckIsSyncAdmin("srv", nullptr, user), c.allowed) << c.configured << "|" << c.entered;
        EXPECT_EQ(code.asked.size(), c.asked) << c.configured << "|" << c.entered;
    }
}

// Turns on every log, enters wrong codes and the right one, performs an upload and then gathers
// logs, events, dialogs and files. All entered codes contain "4821", so one search covers them
// all.
TEST_F(TwoDatabases, AccessCodeNeverReachesALogOrAWindow)
{
    Logins logins(*local, db.name());
    AccessCode code;
    const QString logDir = QDir::temp().filePath(QString("impexp-log-%1").arg(db.name()));
    QDir(logDir).removeRecursively();
    QDir().mkpath(logDir);
    const auto oldLevel = TTavrinLog::FCurrentLogLevel.load();
    TTavrinLog::FCurrentLogLevel = pllDebugVerbose;
    TTavrinLog::FCSVLogPathOverride = [logDir] { return logDir; };
    int enabled = 0;
    // Calls the switch until the log reports that it is on, at most 100 times, and counts the
    // calls so that the same number of DisableSQLLog calls can undo them later.
    for (; !TDM1::SQLLogEnabled() && enabled < 100; ++enabled)
        TDM1::EnableSQLLog();
    // Empties the three stores, so the search covers only what this test produced.
    TDM1::GetSQLLog(nullptr, true, false);
    TDM1::GetSQLMonitor(nullptr, true);
    TDM1::GetZ48Events(nullptr, true);

    // The upload below is given no rights argument, so the plain user has to be made the current
    // one.
    CurrentRights().LoadRights(logins.name("user"));
    Answerer answers;
    answers.script = {1};
    for (const char* entered : {"48212", "x48213", "48213 "}) { // the third wrong one locks
        code.entered = entered;
        EXPECT_FALSE(ImpExpCheckIsSyncAdmin("srv", nullptr, CurrentRights()));
    }
    // Moves the clock to the end of the lock; otherwise the upload would be refused without asking
    // for the code.
    code.now += qint64(ImpExp_AccessCodeLockSeconds) * 1000;
    code.entered = "48213";
    local->exec("INSERT INTO sondfunc (sf_stamp, sf_caption) VALUES ('sf1', 'Hoch')");
    ImpExpSondFunc("sf1", false, true); // an upload with the code, statements logged
    EXPECT_EQ(sync->count("SELECT 1 FROM sondfunc"), 1);

    QStringList everything;
    TDM1::GetSQLLog(&everything, true, true);
    // Counted before monitor and events join the list, so the number stands for the SQL log alone.
    const int sqlLines = everything.size();
    TDM1::GetSQLMonitor(&everything, true);
    TDM1::GetZ48Events(&everything, true);
    for (const TShownDialog& d : answers.shown)
        everything << d.Caption << d.Text;
    for (const QFileInfo& f : QDir(logDir).entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        everything << QString::fromUtf8(file.readAll());
    }
    TTavrinLog::FCSVLogPathOverride = {};
    TTavrinLog::FCurrentLogLevel = oldLevel;
    for (; enabled > 0; --enabled)
        TDM1::DisableSQLLog();
    QDir(logDir).removeRecursively();

    // Three wrong codes and the one that the upload asks for itself.
    EXPECT_EQ(code.asked.size(), 4);
    EXPECT_EQ(answers.shown.size(), 1);
    EXPECT_GT(sqlLines, 0); // the log was on and saw the upload
    for (const QString& text : everything)
        EXPECT_FALSE(text.contains("4821")) << text.toStdString();
}

// The sync database here is a sibling of the test database without the central one's name. Both
// calls have to return false, and the stored state "alt" must survive.
TEST_F(TwoDatabases, ServerStateOnlyForTheCentralSyncDatabase)
{
    local->exec("SELECT tsystem.settings__set('TFormSyncro.ServerState.mainmenu', 'alt')");
    EXPECT_FALSE(ImpExpStateUpdate("MainMenu", "mm_stamp", "mm_modified", "mm_hidden"));
    EXPECT_FALSE(ImpExpStateUpdate("sondfunc", "sf_stamp", "modified_date", ""));
    EXPECT_EQ(local->value("SELECT tsystem.settings__get('TFormSyncro.ServerState.mainmenu')").toString(), "alt");
}

// The central sync database by its name (in lower case, which counts as well).
class CentralSyncDatabase : public Session
{
protected:
    void SetUp() override
    {
        Session::SetUp();
        // The name is fixed because the code recognises the central database by it. Two tests with
        // this fixture therefore cannot run on the same cluster at the same time.
        local->exec(QString("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(kName, QOR_TEST_TEMPLATE));
        useSyncDatabase(kName);
    }
    void TearDown() override
    {
        // The base class closes its connections to the central database first, including the one
        // used to create it. A temporary connection then drops the database, and FORCE ends
        // sessions that are still attached.
        Session::TearDown();
        Side(db.name()).exec(QString("DROP DATABASE \"%1\" WITH (FORCE)").arg(kName));
    }
    const QString kName = QStringLiteral("tavrin-18.08");
};

TEST_F(CentralSyncDatabase, ServerStateIsRecordedLinePerRow)
{
    // Row 7 has a modification date and is hidden, which puts a star before its line. Row 12 was
    // never modified, so its insert date is used instead.
    sync->exec("INSERT INTO mainmenu (mm_id, mm_text, mm_hidden, mm_modified) VALUES (7, 'a', true, '2024-01-02 10:00:00')");
    sync->exec("INSERT INTO mainmenu (mm_id, mm_text, insert_date) VALUES (12, 'b', '2023-05-06 07:08:09')");
    // o2 is not marked for system synchronisation and must be missing from the state. o1 has no
    // date, so nothing follows its equals sign.
    sync->exec("INSERT INTO olapbisettings (obi_stamp, obi_system_sync, insert_date) VALUES ('o1', true, NULL), ('o2', false, NULL)");
    local->exec("SELECT tsystem.settings__set('TFormSyncro.ServerState.mainmenu', 'alt')");
    TDM1::GetSQLMonitor(nullptr, true);
    // The counter is global, so only its growth counts: two successful updates have to add exactly
    // two.
    const qint64 writes = TDM1::SetSettingCalls.load();

    EXPECT_TRUE(ImpExpStateUpdate("MainMenu", "mm_id", "mm_modified", "mm_hidden"));
    EXPECT_EQ(local->value("SELECT tsystem.settings__get('TFormSyncro.ServerState.mainmenu')").toString(),
              "*7=2024-01-02 10:00:00\n12=2023-05-06 07:08:09");
    EXPECT_TRUE(ImpExpStateUpdate("olapbisettings", "obi_stamp", "modified_date", "obi_deleted"));
    EXPECT_EQ(local->value("SELECT tsystem.settings__get('TFormSyncro.ServerState.olapbisettings')").toString(), "o1=");
    EXPECT_EQ(TDM1::SetSettingCalls.load(), writes + 2);
    QStringList monitor;
    TDM1::GetSQLMonitor(&monitor, true);
    // The state is passed as the bound parameter :data and does not appear in the statement text.
    EXPECT_TRUE(monitor.join('\n').contains("LocalDB: SELECT TSystem.Settings__Set('TFormSyncro.ServerState.mainmenu', :data);"));
    // the local database is never read for the state
    EXPECT_EQ(local->value("SELECT tsystem.settings__get('TFormSyncro.ServerState.sondfunc')").toString(), "");
    EXPECT_FALSE(ImpExpStateUpdate("sondfunc", "sf_stamp", "modified_date", ""));
}

// ---------------------------------------------------------------------------------------
// Every per-table transfer, on rows set up alike.

// One row (and what it needs) of every transferred table, in the given database.
void SeedEveryTable(Side& s)
{
    s.exec("INSERT INTO mainmenu (mm_id, mm_stamp, mm_text) VALUES (500, '2024-01-02 10:00:00', 'Menü')");
    // Two rows, so that the dedicated routine and the generic one each have a row of their own
    // that is still new to the target.
    s.exec("INSERT INTO sondfunc (sf_stamp, sf_caption, sf_sql) VALUES ('sf1', 'Funktion', 'SELECT 1'), ('gt1', 'Generisch', NULL)");
    s.exec("INSERT INTO olapbisettings (obi_stamp, obi_name, obi_sql) VALUES ('o1', 'Analyse', 'SELECT 2')");
    s.exec("INSERT INTO picndoku (pd_stamp, pd_txt, pd_blob) VALUES ('img1', 'Bild', lo_from_bytea(0, '\\x00ff10'::bytea))");
    // Takes the image's local id from the row just inserted. Without that image the SELECT would
    // yield nothing, and no seal script would be created.
    s.exec("INSERT INTO doksealsql (dss_stamp, dss_name, dss_pd_id) SELECT 'seal1', 'Stempel', pd_id FROM picndoku");
    s.exec("INSERT INTO runtimeforms (rtf_id, rtf_stamp, rtf_text) VALUES (40, 'rtf1', 'where x')");
    s.exec("INSERT INTO f2standard (f2s_stamp, f2s_name, wherescript) VALUES ('f2s1', 'Standard', 40)");
    s.exec("INSERT INTO f2poss (f2_id, f2_stamp, modulname, f2_query, runtimeforms) VALUES (30, 'f2a', 'Artikel', 'SELECT 3', 40)");
    s.exec("INSERT INTO f2rck (f2r_f2_id, f2r_category) VALUES (30, 'A'), (30, 'B')");
    s.exec("INSERT INTO reports (r_stamp, r_detail) VALUES ('rep2', 'Anhang')");
    s.exec("INSERT INTO reports (r_stamp, r_detail, r_blob) VALUES ('rep1', 'Rechnung', lo_from_bytea(0, 'layout'::bytea))");
    s.exec("INSERT INTO report_datasets (rds_r_id, rds_name) SELECT r_id, n FROM reports, (VALUES ('kopf'), ('pos')) v(n) "
           "WHERE r_stamp = 'rep1'");
    s.exec("INSERT INTO component_options (co_item, co_name, co_value) "
           "VALUES (itemlist_getitem('CompOption', 'TFormX', 'Grid1'), 'Spalten', 'a;b')");
}

const QString kGenericSql = QStringLiteral("SELECT * FROM &UpdatingTable WHERE &IDQuery = :sync_id");
const QString kItemSyncId = QStringLiteral("CompOption*TFormX*Grid1*Spalten");

// Describes one transfer so that the same steps can run for all of them. The content query gives a
// JSON text that can be compared across databases: local ids are removed and replaced by what they
// stand for, such as the checksum of a large object or the stamp of an image. Ids that are carried
// over, like mm_id and rtf_id, stay in.
struct TransferCase {
    const char* name;
    std::function<void(const QString& id, bool Import)> transfer;
    const char* id;
    const char* change;  // run on the source between the first and the second transfer
    const char* content; // the transferred content, without local ids, alike on both sides
    // The default suits the text keys; the main menu case replaces it with a date that no row has.
    const char* missing = "fehlt"; // an identity the source does not have
};

const std::vector<TransferCase>& EveryTransfer()
{
    // Built once at the first call and returned by reference. The upload test takes a copy before
    // it adds a case.
    static const std::vector<TransferCase> cases{
        {"main menu", [](const QString& id, bool i) { ImpExpMainMenu(id, i, true); }, "2024-01-02 10:00:00",
         "UPDATE mainmenu SET mm_text = 'Geändert'",
         "SELECT jsonb_agg(to_jsonb(m) - 'dbrid' ORDER BY mm_id)::text FROM mainmenu m", "2099-01-01 00:00:00"},
        {"special function", [](const QString& id, bool i) { ImpExpSondFunc(id, i, true); }, "sf1",
         "UPDATE sondfunc SET sf_caption = 'Geändert' WHERE sf_stamp = 'sf1'",
         "SELECT jsonb_agg(to_jsonb(f) - 'dbrid' - 'sf_id')::text FROM sondfunc f WHERE sf_stamp = 'sf1'"},
        {"analysis setting", [](const QString& id, bool i) { ImpExpOLAPBISett(id, i, true); }, "o1",
         "UPDATE olapbisettings SET obi_sql = 'SELECT 22'",
         "SELECT jsonb_agg(to_jsonb(o) - 'dbrid' - 'obi_id')::text FROM olapbisettings o"},
        {"document image", [](const QString& id, bool i) { ImpExpDokImages(id, i, true); }, "img1",
         "SELECT lo_put(pd_blob, 1, '\\xeeee'::bytea) FROM picndoku",
         "SELECT jsonb_agg(to_jsonb(p) - 'dbrid' - 'pd_id' - 'pd_blob' || jsonb_build_object('blob', md5(lo_get(pd_blob))))::text "
         "FROM picndoku p"},
        {"seal script",
         [](const QString& id, bool i) {
             // The seal script needs its image on the target, so the image goes first and is
             // finished as after any other row. This happens also when the script asked for does
             // not exist.
             ImpExpDokImages("img1", i, true);
             ImpExpClear(false, true);
             ImpExpDokSealScript(id, i, true);
         },
         "seal1", "UPDATE doksealsql SET dss_name = 'Anders'",
         "SELECT jsonb_agg(to_jsonb(d) - 'dbrid' - 'dss_id' - 'dss_pd_id' || jsonb_build_object('seal', pd_stamp))::text "
         "FROM doksealsql d JOIN picndoku ON pd_id = dss_pd_id"},
        {"runtime form", [](const QString& id, bool i) { ImpExpRTF(id, i, true); }, "rtf1",
         "UPDATE runtimeforms SET rtf_text = 'where y'",
         "SELECT jsonb_agg(to_jsonb(r) - 'dbrid')::text FROM runtimeforms r"},
        {"standard F2", [](const QString& id, bool i) { ImpExpStandardF2(id, i, true); }, "f2s1",
         "UPDATE f2standard SET f2s_query = 'SELECT 4' WHERE f2s_stamp = 'f2s1'",
         "SELECT jsonb_agg(to_jsonb(f) - 'dbrid' - 'f2s_id')::text FROM f2standard f WHERE f2s_stamp = 'f2s1'"},
        {"F2 definition", [](const QString& id, bool i) { ImpExpF2(id, i, true); }, "f2a",
         "UPDATE f2rck SET f2r_text = 'neu' WHERE f2r_category = 'B'",
         "SELECT jsonb_agg(to_jsonb(f) - 'dbrid' - 'f2_id' || jsonb_build_object('rck', (SELECT jsonb_agg(to_jsonb(r) - 'dbrid' "
         "- 'f2r_id' - 'f2r_f2_id' ORDER BY f2r_category) FROM f2rck r WHERE f2r_f2_id = f2_id)))::text FROM f2poss f"},
        {"report",
         [](const QString& id, bool i) {
             // Sends the second report along, as rows under both stamps are expected on the target
             // later.
             ImpExpRepo("rep2", i, true);
             ImpExpClear(false, true);
             ImpExpRepo(id, i, true);
         },
         "rep1", "UPDATE report_datasets SET rds_sql = 'SELECT 5' WHERE rds_name = 'pos'",
         "SELECT jsonb_agg(to_jsonb(r) - 'dbrid' - 'r_id' - 'r_blob' || jsonb_build_object('blob', md5(lo_get(r_blob)), 'ds', "
         "(SELECT jsonb_agg(to_jsonb(d) - 'dbrid' - 'rds_id' - 'rds_r_id' ORDER BY rds_name) FROM report_datasets d "
         "WHERE rds_r_id = r_id)))::text FROM reports r WHERE r_stamp = 'rep1'"},
        {"item list row",
         [](const QString& id, bool i) { ImpExpItemList(id, i, true, "component_options", "co_name", "co_item", "co_id"); },
         "CompOption*TFormX*Grid1*Spalten", "UPDATE component_options SET co_value = 'c'",
         "SELECT jsonb_agg(to_jsonb(c) - 'dbrid' - 'co_id' - 'co_item' || jsonb_build_object('item', concat(il_type, il_group, "
         "il_item)))::text FROM component_options c JOIN itemlist ON il_id = co_item"},
        {"any table",
         [](const QString& id, bool i) { ImpExpTable(id, i, true, "sondfunc", kGenericSql, "sf_stamp", "", "sf_id"); }, "gt1",
         "UPDATE sondfunc SET sf_sql = 'SELECT 6' WHERE sf_stamp = 'gt1'",
         "SELECT jsonb_agg(to_jsonb(f) - 'dbrid' - 'sf_id')::text FROM sondfunc f WHERE sf_stamp = 'gt1'"},
    };
    return cases;
}

TEST_P(ImpExpTest, EveryTransferTakesNewChangedAndUnchangedRowsAndRefusesUnknownOnes)
{
    SeedEveryTable(source());
    for (const TransferCase& c : EveryTransfer()) {
        SCOPED_TRACE(c.name);
        const QString content = c.content;
        // A row the source lacks is an error; the target gains nothing.
        const QString empty = target().value(content).toString();
        // The second attempt shows that the first refusal left nothing behind that would let the
        // unknown row through.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                c.transfer(c.missing, Import());
                ADD_FAILURE() << "an unknown row must be refused";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(QString(c.missing) + " existiert in der Quelle nicht")) << e.Message().toStdString();
            }
            ImpExpClear(false, false);
        }
        EXPECT_EQ(target().value(content).toString(), empty);

        c.transfer(c.id, Import()); // new
        next();
        // The query gives null when it finds no row. Two nulls would compare equal in the next
        // line and hide a transfer that did nothing.
        ASSERT_FALSE(source().value(content).isNull());
        EXPECT_EQ(target().value(content).toString(), source().value(content).toString());

        // For the image the change is a SELECT that calls lo_put; it alters the object and leaves
        // the row as it is.
        source().exec(c.change); // changed
        c.transfer(c.id, Import());
        next();
        EXPECT_EQ(target().value(content).toString(), source().value(content).toString());

        const QString before = target().value(content).toString(); // unchanged
        // An unchanged row must not leave a second copy of its large object behind, which the
        // content query would not notice.
        const int objects = target().largeObjectCount();
        c.transfer(c.id, Import());
        next();
        EXPECT_EQ(target().value(content).toString(), before);
        EXPECT_EQ(target().largeObjectCount(), objects);
    }
}

// Uploads change the central database: every transfer checks the upload right itself.
TEST_F(TwoDatabases, EveryUploadNeedsTheUploadRight)
{
    Logins logins(*local, db.name());
    AccessCode code;
    SeedEveryTable(*local);
    CurrentRights().LoadRights(logins.name("user"));
    // A super administrator may upload without a code, so with such rights the refusals below
    // would not come.
    ASSERT_FALSE(CurrentRights().GetSuperAdmin());
    // Includes itemlist and settings, which transfers write to in passing, so a refused upload
    // must not touch them either.
    const QStringList tables{"mainmenu", "sondfunc", "olapbisettings", "picndoku", "doksealsql", "runtimeforms", "f2standard",
                             "f2poss", "f2rck", "reports", "report_datasets", "report_afterrep", "component_options",
                             "itemlist", "settings"};
    const auto centralDump = [&] {
        QStringList all;
        for (const QString& t : tables)
            all << sync->dump(t);
        return all;
    };
    const QStringList before = centralDump();
    const int objects = sync->largeObjectCount();

    code.configured.clear(); // no code: refused without a question
    // A copy, since the shared list is constant and one more case is added below.
    auto cases = EveryTransfer();
    // The routine for follow-up reports is called directly here and has to check the right itself.
    // Change and content stay empty because this test does not read them.
    cases.push_back({"follow-up reports", [](const QString& id, bool i) { ImpExpRepoAfterReps(id, i); }, "rep1", "", ""});
    for (const TransferCase& c : cases) {
        try {
            c.transfer(c.id, false);
            ADD_FAILURE() << c.name << ": uploaded without the right";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains("Zugriff verweigert. (Benutzerrechte)")) << c.name << ": " << e.Message().toStdString();
        }
        // Also ends the run, so every case has to be refused by its own check.
        ImpExpClear(false, false);
    }
    EXPECT_EQ(centralDump(), before);
    EXPECT_EQ(sync->largeObjectCount(), objects);
    EXPECT_TRUE(code.asked.isEmpty());

    // With the access code the user is asked once for the run, and the rows arrive.
    code.configured = code.entered = "48213";
    for (const TransferCase& c : EveryTransfer()) {
        c.transfer(c.id, false);
        next();
    }
    // One question for all transfers together: the right once given survives next().
    EXPECT_EQ(code.asked.size(), 1);
    EXPECT_EQ(sync->count("SELECT 1 FROM reports"), 2);
    // Downloads need no right.
    ImpExpSondFunc("sf1", true, true);
    EXPECT_EQ(code.asked.size(), 1);
}

// The transfers have to use connections of their own. A row left uncommitted on the main
// connection must be neither committed nor rolled back by them.
TEST_P(ImpExpTest, TransferLeavesTheMainConnectionsOpenTransactionAlone)
{
    TQorConnection& main = dm->GetConnection();
    main.BeginTransaction();
    main.GetQorDatabase().ExecSql("INSERT INTO text0 (t_nr, t_feld0) VALUES (987654, 'offen')");
    SeedEveryTable(source());
    for (const TransferCase& c : EveryTransfer()) {
        c.transfer(c.id, Import());
        next();
    }
    EXPECT_TRUE(main.InTransaction());
    EXPECT_EQ(main.GetQorDatabase().LoadInt("SELECT count(*) FROM text0 WHERE t_nr = 987654"), 1);
    // Read through the test's own connection, which sees nothing of an open transaction; the count
    // of 1 above came from inside it.
    EXPECT_EQ(local->count("SELECT 1 FROM text0 WHERE t_nr = 987654"), 0); // still uncommitted
    // Rolling back the main connection takes away only its own row; the transferred rows are
    // expected to be there still.
    main.Rollback();
    // What the transfers wrote was committed on their own connections.
    for (const TransferCase& c : EveryTransfer())
        EXPECT_EQ(target().value(c.content).toString(), source().value(c.content).toString()) << c.name;
    EXPECT_EQ(local->value("SELECT s_inha FROM settings WHERE s_vari = 'f2standardmofidied'").toString(), "F");
}

// The mark may become "F" only when the row has arrived. A stop in debug mode and an unknown row
// both have to leave "T" on both sides.
TEST_P(ImpExpTest, FailedStandardF2TransferKeepsTheModifiedMarkInBothDatabases)
{
    for (Side* s : {local.get(), sync.get()})
        s->exec("SELECT tsystem.settings__set('f2standardmofidied', 'T')");
    source().exec("INSERT INTO f2standard (f2s_stamp, f2s_name) VALUES ('f2s1', 'Standard')");
    // A lambda, so that every use reads the settings anew, the local one first and then the one
    // from the sync database.
    const auto marks = [&] {
        return QStringList{local->value("SELECT tsystem.settings__get('f2standardmofidied')").toString(),
                           sync->value("SELECT tsystem.settings__get('f2standardmofidied')").toString()};
    };
    ImpExp_DBUpdateDebugMode = true;
    EXPECT_THROW(ImpExpStandardF2("f2s1", Import(), true), Exception);
    ImpExpClear(false, false);
    EXPECT_THROW(ImpExpStandardF2("fehlt", Import(), true), Exception);
    ImpExpClear(false, false);
    EXPECT_EQ(marks(), (QStringList{"T", "T"}));
    EXPECT_EQ(target().count("SELECT 1 FROM f2standard WHERE f2s_stamp = 'f2s1'"), 0);

    ImpExp_DBUpdateDebugMode = false;
    ImpExpStandardF2("f2s1", Import(), true);
    next();
    EXPECT_EQ(marks(), (QStringList{"F", "F"}));
    EXPECT_EQ(target().count("SELECT 1 FROM f2standard WHERE f2s_stamp = 'f2s1'"), 1);
}

TEST_P(ImpExpTest, TableAndColumnNamesAreFoundAsSpelt)
{
    // Both databases get the same tables. "Dup" and dup differ only in case, so a lookup that
    // ignored case would be ambiguous.
    for (Side* s : {local.get(), sync.get()}) {
        s->exec("CREATE TABLE \"Cfg Tab\" (stamp text UNIQUE, val text, dbrid serial)");
        s->exec("CREATE TABLE \"CfgUpper\" (\"Key\" text UNIQUE, \"Val\" text, dbrid serial)");
        s->exec("CREATE TABLE \"Dup\" (stamp text UNIQUE, val text, dbrid serial)");
        s->exec("CREATE TABLE dup (stamp text UNIQUE, val text, dbrid serial)");
    }
    source().exec("INSERT INTO \"Cfg Tab\" VALUES ('a', 'Leerzeichen')");
    source().exec("INSERT INTO \"CfgUpper\" VALUES ('k', 'Gross')");
    source().exec("INSERT INTO \"Dup\" VALUES ('d', 'GROSS')");
    source().exec("INSERT INTO dup VALUES ('d', 'klein')");
    // An exact spelling wins, otherwise the name is folded to lower case: "DUP" has no table of
    // its own and reaches dup. The order of the cases matters, since the one for dup expects "Dup"
    // to be still empty on the target and must run before the one that fills it.
    const struct {
        const char* table;
        const char* key;
        const char* id;
        const char* check; // on the target after the transfer
        const char* expected;
    } cases[] = {
        {"Cfg Tab", "stamp", "a", "SELECT string_agg(val, ',') FROM \"Cfg Tab\"", "Leerzeichen"},
        {"CfgUpper", "Key", "k", "SELECT string_agg(\"Val\", ',') FROM \"CfgUpper\"", "Gross"},
        {"dup", "stamp", "d", "SELECT concat(string_agg(val, ','), '|', (SELECT count(*) FROM \"Dup\")) FROM dup", "klein|0"},
        {"Dup", "stamp", "d", "SELECT string_agg(val, ',') FROM \"Dup\"", "GROSS"},
        {"DUP", "stamp", "d", "SELECT string_agg(val, ',') FROM dup", "klein"}, // folded, as the server does
    };
    for (const auto& c : cases) {
        ImpExpTable(c.id, Import(), true, c.table, kGenericSql, c.key, "", "");
        next();
        EXPECT_EQ(target().value(c.check).toString(), c.expected) << c.table;
    }
    // Names that no table or column has are refused before anything runs.
    EXPECT_THROW(ImpExpTable("a", Import(), true, "cfg tab", kGenericSql, "stamp", "", ""), Exception);
    ImpExpClear(false, false);
    // The whole text is taken as one name; no table is called that, so the call has to be refused.
    EXPECT_THROW(ImpExpTable("a", Import(), true, "Cfg Tab\"; DROP TABLE dup; --", kGenericSql, "stamp", "", ""), Exception);
    ImpExpClear(false, false);
    EXPECT_THROW(ImpExpTable("k", Import(), true, "CfgUpper", kGenericSql, "Key\" = \"Key\" OR \"Key", "", ""), Exception);
    ImpExpClear(false, false);
    // The table is still there and holds the one row from the earlier transfers.
    EXPECT_EQ(target().count("SELECT 1 FROM dup"), 1);
}

// An open pair serves the next row only for the same table, statement and key column: a
// transfer by another key, with another statement or through the item-list routine reads
// the row it was asked for, never the one the earlier statement finds under the new key.
TEST_P(ImpExpTest, EachTransferWritesExactlyTheRowItAskedFor)
{
    // Compares the upper-case form of the key column, so the identity "Y" finds the row with "y",
    // which the plain statement would not.
    const QString upperSql = QStringLiteral("SELECT * FROM &UpdatingTable WHERE upper(&IDQuery) = :sync_id");
    const QString optionsSyncId = QStringLiteral("CompOption*TFormX*Grid2*Breite");
    // One call within a case. For Items neither id nor key is used, since the row is given by
    // optionsSyncId.
    struct Step {
        enum { Table, Items } routine;
        const char* id;
        const char* key; // key column of the generic transfer
        bool upper;      // the generic transfer with the upper() statement
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* written; // rows whose value came from the source, in order
        const char* error;   // a step that must fail with this text (empty: none)
    };
    // The rows of cfg2 are (x, y) and (y, z). In the first case a = x and b = y name the same row,
    // so only "cfg2 x" may be written. If the open statement were reused, y would be searched in
    // column a and "cfg2 y" would arrive as well.
    const Case cases[] = {
        {"another key column", {{Step::Table, "x", "a", false}, {Step::Table, "y", "b", false}}, "cfg2 x", ""},
        {"another key column, a key the first column lacks",
         {{Step::Table, "x", "a", false}, {Step::Table, "z", "b", false}}, "cfg2 x,cfg2 y", ""},
        {"another statement", {{Step::Table, "x", "a", false}, {Step::Table, "Y", "a", true}}, "cfg2 x,cfg2 y", ""},
        {"the first statement again", {{Step::Table, "Y", "a", true}, {Step::Table, "x", "a", false}}, "cfg2 x,cfg2 y", ""},
        {"the same shape twice", {{Step::Table, "x", "a", false}, {Step::Table, "y", "a", false}}, "cfg2 x,cfg2 y", ""},
        {"item list after the generic transfer",
         {{Step::Table, "Spalten", "co_name", false}, {Step::Items, "Breite", "", false}}, "Breite,Spalten", ""},
        {"generic transfer after the item list",
         {{Step::Items, "Breite", "", false}, {Step::Table, "Spalten", "co_name", false}}, "Breite,Spalten", ""},
        {"a key the source lacks still fails", {{Step::Table, "x", "a", false}, {Step::Table, "w", "b", false}}, "cfg2 x",
         "cfg2: Datensatz w existiert in der Quelle nicht"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no open pair; only the steps within a case may influence one
        // another.
        ImpExpClear(false, false);
        for (Side* side : {local.get(), sync.get()}) {
            // The pointer tells which side is the source in this direction. Its values read "cfg2
            // x" and "cfg2 y", those of the target "alt x" and "alt y", so each row shows whether
            // it was written.
            const QString v = side == &source() ? QStringLiteral("cfg2 ") : QStringLiteral("alt ");
            side->exec("DROP TABLE IF EXISTS cfg2");
            side->exec("CREATE TABLE cfg2 (a text UNIQUE, b text UNIQUE, v text, dbrid serial PRIMARY KEY)");
            side->exec("INSERT INTO cfg2 (a, b, v) VALUES ('x', 'y', :v1), ('y', 'z', :v2)", QVariantList{QVariant(v + "x"), QVariant(v + "y")});
            side->exec("DELETE FROM component_options");
            side->exec("INSERT INTO component_options (co_item, co_name, co_value) VALUES "
                       "(itemlist_getitem('CompOption', 'TFormX', 'Grid1'), 'Spalten', :v1), "
                       "(itemlist_getitem('CompOption', 'TFormX', 'Grid2'), 'Breite', :v2)",
                       QVariantList{side == &source() ? QStringLiteral("Spalten") : QStringLiteral("alt"),
                                    side == &source() ? QStringLiteral("Breite") : QStringLiteral("alt")});
        }
        QString failure;
        for (const Step& step : c.steps) {
            try {
                if (step.routine == Step::Items) {
                    ImpExpItemList(optionsSyncId, Import(), true, "component_options", "co_name", "co_item", "co_id");
                } else {
                    // The key column decides on the table, as co_name is used here only with
                    // component_options. That table's local id and item number are left out of the
                    // copy.
                    const bool options = QString::fromLatin1(step.key) == QLatin1String("co_name");
                    ImpExpTable(step.id, Import(), true, options ? "component_options" : "cfg2", step.upper ? upperSql : kGenericSql,
                                step.key, "", options ? "co_id,co_item" : "", {});
                }
                next();
            } catch (const Exception& e) {
                // A failure is kept and the steps go on, so the check afterwards can compare it
                // with the expected text.
                failure = e.Message();
                ImpExpClear(false, false);
            }
        }
        // With no expected error every failure counts against the case; otherwise the message has
        // to contain the text.
        EXPECT_TRUE(QString::fromLatin1(c.error).isEmpty() ? failure.isEmpty() : failure.contains(QString::fromLatin1(c.error)))
            << failure.toStdString();
        // Collects both tables and drops all values that still begin with "alt". What remains came
        // from the source, sorted by value, so the expected text does not depend on the order of
        // the steps.
        const QString written = target().value(
            "SELECT string_agg(v, ',' ORDER BY v) FROM (SELECT v FROM cfg2 UNION ALL SELECT co_value FROM component_options) t "
            "WHERE v NOT LIKE 'alt%'").toString();
        EXPECT_EQ(written, QString::fromLatin1(c.written));
        // Nothing but the values moved: the rows keep their keys.
        EXPECT_EQ(target().value("SELECT string_agg(a || b, ',' ORDER BY a) FROM cfg2").toString(), "xy,yz");
    }
}

} // namespace
