// The check and import passes of the import from a list, against the test database and
// files in a private temporary folder: statuses, what a check leaves alone, the moves under
// the root folders, one transaction per row, the pacing clock and the trigger switches.
#include "System/UDokImport.h"

#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestSession.h"
#include "tests/documents/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace UDokImport;

namespace {

// A clock that only moves when waited on (and by a fixed step per reading of a row).
class FakeClock : public TPassClock
{
public:
    qint64 NowMs() override { return now; }
    // Returns at once and moves the clock by the same amount, so a loop that sleeps until enough
    // time has passed ends without real waiting. Nothing else moves this clock, so a pass has to
    // sleep through a whole gap, and the number of entries in waits is exact.
    void SleepMs(int ms) override
    {
        waits << ms;
        now += ms;
    }
    qint64 now = 50'000;
    QList<int> waits;
};

// Name, size, time of every file under a folder.
QStringList snapshot(const QString& folder)
{
    // Paths are relative to the folder, so a renamed or moved file changes its line, and a
    // rewritten one shows by size or by its time in milliseconds. Only files are listed: a new
    // empty folder goes unnoticed.
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        out << QDir(folder).relativeFilePath(f.filePath()) + " " + QString::number(f.size()) + " "
                   + f.lastModified().toString(Qt::ISODateWithMs);
    }
    // QDirIterator promises no order, and the tests compare two snapshots entry by entry.
    out.sort();
    return out;
}

} // namespace

// Each test gets its own database, session and temporary folder. It writes files, opens a list
// with load(), processes it with run() and reads the outcome back from the list rows, the tables
// and the folder.
class DokListPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        // The default fills dbrid, so the inserts need only the order number and dbridOf() looks
        // the key up afterwards. dok_id starts as NULL and is what the update statements of the
        // tests write.
        db.exec("CREATE TABLE auftrag (aknr varchar(20), dok_id integer, dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq'))");
        db.exec("INSERT INTO auftrag (aknr) VALUES ('A1'), ('A2'), ('A3')");
        in = dir.filePath("in");
        // The root folder is one level below the temporary folder, so a test can put files outside
        // the root that a snapshot of dir still covers.
        QDir().mkpath(in);
    }
    void TearDown() override
    {
        // The query works on the connection that dm owns, so it has to go before dm does.
        source.reset();
        ResetCurrentUser();
        dm.reset();
    }

    TQorConnection& conn() { return dm->GetConnection(); }
    qint64 dbridOf(const QString& aknr)
    {
        return db.scalar("SELECT dbrid FROM auftrag WHERE aknr = '" + aknr + "'").toLongLong();
    }
    int documents() { return db.count("SELECT 1 FROM picndoku"); }

    // Opens the list: `rows` are SELECT lists (without the control columns), joined by UNION ALL.
    void load(const QStringList& rows)
    {
        // UNION ALL takes its column names from the first SELECT, so only the first row needs
        // aliases for its extra columns; later rows give bare values in the same order and number.
        // ORDER BY 1 sorts by ImportID as text, which fixes the order in which ids and statuses
        // are expected.
        QStringList parts;
        for (const QString& r : rows)
            parts << "SELECT " + r + ", &ControlFields";
        source = std::make_unique<TQorQuery2>();
        source->SetQorConnection(&conn());
        source->SetSQL("SELECT * FROM (" + parts.join(" UNION ALL ") + ") s ORDER BY 1");
        // Every row's SELECT contains the placeholder, and it must be replaced before Open, since
        // the raw text is not valid SQL. The control columns it brings in include the Status and
        // colour fields that statuses() reads.
        for (TPgMacro& m : source->Macros())
            if (m.Name().compare("ControlFields", Qt::CaseInsensitive) == 0)
                m.SetValue(ControlFieldsSql);
        source->SetCachedUpdates(true);
        source->Open(false);
    }

    TPassResult run(TPassOptions o)
    {
        // Each call builds a new pass over the same open list, so a second run meets the statuses
        // the first one left. The clock, the log and the delete questions belong to the fixture
        // and keep growing from run to run, unless a test clears them.
        TListImportPass pass(conn(), *source);
        pass.clock = &clock;
        pass.onLog = [this](const QString& l) { log << l; };
        // Answers yes to the question and records the number it was asked with, so a test can tell
        // both whether and for how many files it was asked.
        pass.confirmDeletes = [this](int n) {
            deleteQuestions << n;
            return true;
        };
        return pass.Run(o);
    }

    // ImportID -> Status of every row.
    QStringList statuses()
    {
        QStringList out;
        // Leaves the list behind its last row, and tests call run() again from there, so a pass
        // cannot rely on the position it finds. A row that was not handled reads as its id and an
        // empty status, such as "09=".
        for (source->First(); !source->Eof(); source->Next())
            out << source->FieldByName("ImportID")->AsString() + "=" + source->FieldByName("Status")->AsString()
                       + (source->FieldByName("QorRed")->AsBoolean() ? "/red" : "")
                       + (source->FieldByName("QorYellow")->AsBoolean() ? "/yellow" : "")
                       + (source->FieldByName("QorGreen")->AsBoolean() ? "/green" : "");
        return out;
    }

    QString row(const QString& id, const QString& file, const QString& aknr, const QString& extra = {})
    {
        // An empty aknr gives 999999, a key that no order has. The arg() call with several values
        // fills all places in one go, so a percent sign inside a path is not taken for another
        // place. The text in extra must begin with a comma.
        return QString("'%1'::varchar AS ImportID, '%2'::varchar AS ImportFile, 'auftrag'::varchar AS DestTable, "
                       "%3::bigint AS DestDBRID%4")
            .arg(id, file, aknr.isEmpty() ? "999999" : QString::number(dbridOf(aknr)), extra);
    }

    // Declared before dm and source, so it is destroyed after them and the database outlives the
    // session that uses it.
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TQorQuery2> source;
    QTemporaryDir dir;
    QString in;
    FakeClock clock;
    QStringList log;
    QList<int> deleteQuestions;
};

// The import option stays at its default here, which makes the run a check. Rows 1 and 4 are good
// and ask for a rename and a delete; row 2 has no file and row 3 no destination record.
TEST_F(DokListPassTest, CheckCreatesNothingAndTouchesNoFile)
{
    writeFile(in + "/a.pdf", "A");
    writeFile(in + "/b.pdf", "B");
    writeFile(in + "/c.pdf", "C");
    load({row("1", in + "/a.pdf", "A1", ", true AS RenameFile, false AS DeleteFile"),
          row("2", in + "/fehlt.pdf", "A2", ", false, false"),
          row("3", in + "/b.pdf", "", ", false, true"),
          row("4", in + "/c.pdf", "A3", ", false, true")});
    const QStringList before = snapshot(dir.path());
    TPassOptions o;
    o.roots = in;
    const TPassResult r = run(o);
    EXPECT_TRUE(r.critical.isEmpty());
    EXPECT_EQ(r.handled, 4);
    // Two bad rows are enough to fail the pass, but they do not stop it: row 4 comes after them
    // and is still checked.
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.errorIds, (QStringList{"2", "3"}));
    EXPECT_EQ(statuses(), (QStringList{"1=OK/green", "2=not found/red", "3=no dest/red", "4=OK/green"}));
    EXPECT_EQ(documents(), 0);
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_TRUE(deleteQuestions.isEmpty()); // a check deletes nothing
    EXPECT_TRUE(clock.waits.isEmpty());
    EXPECT_TRUE(log.contains("2 File not Found: " + in + "/fehlt.pdf"));
    EXPECT_TRUE(log.contains("3 DBRID not Found: auftrag 999999 " + in + "/b.pdf"));

    // With the file checks off only the import id is looked at.
    o.checkFindFile = o.checkFileAccess = o.checkDest = false;
    // The statuses of the first run are overwritten: rows 2 and 3 turn from red to green although
    // their file and record are still missing.
    const TPassResult idOnly = run(o);
    EXPECT_FALSE(idOnly.failed);
    EXPECT_EQ(statuses(), (QStringList{"1=OK/green", "2=OK/green", "3=OK/green", "4=OK/green"}));
}

// Three rows, one for each thing that can happen to a source file: row 1 is stored and renamed,
// row 2 moved and linked, row 3 stored and deleted. The same list is then imported a second time.
TEST_F(DokListPassTest, ImportStoresLinksRenamesAndMarksEveryRow)
{
    writeFile(in + "/a.pdf", "A");
    writeFile(in + "/l.pdf", "L");
    writeFile(in + "/d.pdf", "D");
    load({row("1", in + "/a.pdf", "A1", ", true AS RenameFile, NULL::varchar AS LinkFile, false AS DeleteFile, "
                                         "'Rechnung'::varchar AS Caption, 'RE'::varchar AS DokuType, "
                                         "'2026-01-02 03:04:05'::timestamp AS CreateDate, true AS Hidden"),
          row("2", in + "/l.pdf", "A2", ", false, 'b.pdf', false, NULL, NULL, NULL, false"),
          row("3", in + "/d.pdf", "A3", ", false, NULL, true, NULL, NULL, NULL, false")});
    TPassOptions o;
    o.import = true;
    o.roots = in;
    // &DestTable is a macro replaced by the table name, while the names with a colon are bound as
    // values. The condition on ImportID holds for every row with an id; it is there to use that
    // parameter as well.
    o.updateSql = "UPDATE &DestTable SET dok_id = :DokumentID WHERE dbrid = :DestDBRID AND :ImportID::text IS NOT NULL";
    const TPassResult r = run(o);
    ASSERT_FALSE(r.failed) << log.join("\n").toStdString();
    EXPECT_EQ(r.importedIds, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(statuses(), (QStringList{"1=OK/green", "2=OK/green", "3=OK/green"}));
    // One question with the number 1, because row 3 alone sets DeleteFile.
    EXPECT_EQ(deleteQuestions, QList<int>{1});

    // RenameFile true: a.pdf.imported; LinkFile "b.pdf": moved beside it and linked there; DeleteFile.
    EXPECT_EQ(readFile(in + "/a.pdf.imported"), "A");
    EXPECT_FALSE(QFileInfo::exists(in + "/a.pdf"));
    EXPECT_EQ(readFile(in + "/b.pdf"), "L");
    EXPECT_FALSE(QFileInfo::exists(in + "/l.pdf"));
    EXPECT_FALSE(QFileInfo::exists(in + "/d.pdf"));
    // The join goes both ways: pd_dbrid leads from the document to the order, and dok_id, written
    // by updateSql, leads back. Caption arrives in pd_path and Hidden in pd_deletable.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku p JOIN auftrag a ON a.dbrid = p.pd_dbrid AND a.dok_id = p.pd_id "
                       "WHERE a.aknr = 'A1' AND p.pd_blob IS NOT NULL AND p.pd_path = 'Rechnung' "
                       "AND p.pd_doktype = 'RE' AND p.pd_date = '2026-01-02 03:04:05' AND p.pd_deletable "
                       "AND p.pd_modified IS NOT NULL"),
              1);
    // A linked document has no stored bytes; pd_path holds the full path of the file under its new
    // name, not the name it was imported from.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku p JOIN auftrag a ON a.dbrid = p.pd_dbrid AND a.dok_id = p.pd_id "
                       "WHERE a.aknr = 'A2' AND p.pd_blob IS NULL AND p.pd_path = '" + in + "/b.pdf'"),
              1);
    // One keyword per document keeps its import id.
    EXPECT_EQ(db.count("SELECT 1 FROM recnokeyword WHERE r_reg_pname = 'ImportID' AND r_kategorie = 'ImportID'"), 3);
    // Three documents: the second and third waited until 1.1 s had passed.
    EXPECT_EQ(clock.waits.size(), 2 * (kDocumentPacingMs / kPacingStepMs));
    EXPECT_TRUE(log.contains("IMPORTED IDs (3)"));

    // The same files again: the next pass skips every id as imported, without error and
    // without a new document.
    for (const QString& f : {"a", "l", "d"})
        writeFile(in + "/" + f + ".pdf", "again");
    // The waits of the first run are still in the shared clock and would hide whether the second
    // run waited.
    clock.waits.clear();
    const TPassResult again = run(o);
    EXPECT_FALSE(again.failed);
    // Only newly stored rows are named here; skipped ones show up in their status alone.
    EXPECT_TRUE(again.importedIds.isEmpty());
    EXPECT_EQ(statuses(), (QStringList{"1=imported/yellow", "2=imported/yellow", "3=imported/yellow"}));
    EXPECT_EQ(documents(), 3);
    EXPECT_TRUE(clock.waits.isEmpty());
}

TEST_F(DokListPassTest, RowsOutsideTheRootAndWithoutRootsLeaveEveryFile)
{
    const QString out = dir.filePath("out");
    writeFile(out + "/victim.txt", "V");
    writeFile(in + "/a.pdf", "A");
    writeFile(in + "/b.pdf", "B");
    writeFile(in + "/c.pdf", "C");
    // RenameFile holds text here instead of a boolean, so it gives a name. Row 1 lies outside the
    // root, row 2 would be renamed out of it, row 3 would be linked to a file outside, and row 4
    // begins with the root's path but leaves it through "..".
    load({row("1", out + "/victim.txt", "A1", ", NULL::varchar AS RenameFile, NULL::varchar AS LinkFile"),
          row("2", in + "/a.pdf", "A2", ", '../out/x.txt', NULL"),
          row("3", in + "/b.pdf", "A3", ", NULL, '" + out + "/victim.txt'"),
          row("4", in + "/../out/victim.txt", "A3", ", NULL, NULL")});
    const QStringList before = snapshot(dir.path());
    TPassOptions o;
    o.import = true;
    o.roots = in;
    const TPassResult r = run(o);
    // Rows 2 and 3 are refused as a whole although their own files lie inside the root: a target
    // outside is enough, and no document is stored for them.
    EXPECT_EQ(r.errorIds, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(statuses(), (QStringList{"1=outside/red", "2=outside/red", "3=outside/red", "4=outside/red"}));
    EXPECT_EQ(documents(), 0);
    EXPECT_EQ(snapshot(dir.path()), before);

    // A configuration without roots lists and checks its rows; on import its moves are refused.
    load({row("1", in + "/a.pdf", "A1", ", true AS RenameFile, NULL::varchar AS LinkFile"),
          row("2", in + "/b.pdf", "A2", ", false, 'neu.pdf'")});
    o.roots.clear();
    o.import = false;
    EXPECT_FALSE(run(o).failed);
    EXPECT_EQ(statuses(), (QStringList{"1=OK/green", "2=OK/green"}));
    o.import = true;
    const TPassResult rootless = run(o);
    // The two refusals weigh differently. Row 1 is stored and only its file keeps the old name,
    // hence yellow. Row 2 would have to be moved before it can be linked, so it fails and stores
    // nothing, which leaves one document in all.
    EXPECT_EQ(statuses(), (QStringList{"1=no rename/yellow", "2=no root/red"}));
    EXPECT_EQ(rootless.importedIds, QStringList{"1"});
    EXPECT_EQ(rootless.errorIds, QStringList{"2"});
    EXPECT_TRUE(rootless.problems);
    EXPECT_EQ(readFile(in + "/a.pdf"), "A");
    EXPECT_EQ(readFile(in + "/b.pdf"), "B");
    EXPECT_FALSE(QFileInfo::exists(in + "/neu.pdf"));
    EXPECT_EQ(documents(), 1);
    // The log also holds the lines of the earlier runs of this test, so the two refused moves must
    // be the only source of such lines since its start.
    EXPECT_TRUE(log.filter("\"&2 Quelle\"").size() == 2) << log.join("\n").toStdString();
}

TEST_F(DokListPassTest, AFailingRowStoresNothingAndNamesItsFileBack)
{
    writeFile(in + "/a.pdf", "A");
    writeFile(in + "/l.pdf", "L");
    const QString longId = QString(250, QLatin1Char('x')); // longer than the keyword's r_descr
    // The long id begins with a letter and sorts behind "2", so the list order is the reverse of
    // the order written here.
    load({row(longId, in + "/a.pdf", "A1", ", true AS RenameFile, NULL::varchar AS LinkFile"),
          row("2", in + "/l.pdf", "A2", ", false, 'b.pdf'")});
    TPassOptions o;
    o.import = true;
    o.roots = in;
    // Appending a letter makes the cast to int fail, as with "2x". For row 2 the file has already
    // been moved to b.pdf by then, so the pass has to undo that move as well as the database
    // changes.
    o.updateSql = "UPDATE &DestTable SET dok_id = (:ImportID || 'x')::int WHERE dbrid = :DestDBRID"; // always fails
    db.exec("INSERT INTO settings (s_vari, s_inha) VALUES ('DMSImport-DisableTriggers-Date', '')");
    const TPassResult r = run(o);
    EXPECT_EQ(r.errorIds, (QStringList{"2", longId}));
    EXPECT_EQ(statuses(), (QStringList{"2=error/red", longId + "=error/red"}));
    EXPECT_EQ(documents(), 0);
    EXPECT_EQ(db.count("SELECT 1 FROM recnokeyword"), 0);
    EXPECT_EQ(readFile(in + "/a.pdf"), "A"); // not renamed
    EXPECT_EQ(readFile(in + "/l.pdf"), "L"); // named back after the failed update
    EXPECT_FALSE(QFileInfo::exists(in + "/b.pdf"));
    // PostgreSQL keeps one row here per large object, so zero shows that the bytes of the failed
    // rows were rolled back too and no orphan stays behind.
    EXPECT_EQ(db.count("SELECT 1 FROM pg_largeobject_metadata"), 0);
}

TEST_F(DokListPassTest, CountStartAndCriticalErrors)
{
    // Ids are padded to two digits, "01" to "20", so that sorting them as text gives the numeric
    // order. None of the files exist, which is why the file and record checks are switched off
    // below.
    QStringList rows;
    for (int i = 1; i <= 20; ++i)
        rows << QString("'%1'::varchar AS ImportID, '%2/f%1.pdf'::varchar AS ImportFile, 'auftrag'::varchar AS DestTable, "
                        "1::bigint AS DestDBRID")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(in);
    load(rows);
    TPassOptions o;
    o.checkFindFile = o.checkFileAccess = o.checkDest = false;
    o.startId = "04";
    o.count = 5;
    const TPassResult r = run(o);
    EXPECT_EQ(r.handled, 5);
    // Row n stands at index n - 1. Starting at "04" with a count of 5 handles 04 to 08, that is
    // s[3] to s[7], and leaves s[8] without a status.
    const QStringList s = statuses();
    EXPECT_EQ(s.filter("=OK").size(), 5);
    EXPECT_EQ(s[3], "04=OK/green");
    EXPECT_EQ(s[7], "08=OK/green");
    EXPECT_EQ(s[8], "09=");
    o.startId = "18"; // fewer rows left than the count
    EXPECT_EQ(run(o).handled, 3);
    o.startId = "99";
    EXPECT_EQ(run(o).critical, "StartID nicht gefunden");

    // startId is still "99" here, yet the message is the one for missing data: a closed list is
    // reported before the start id is looked for.
    source->Close();
    EXPECT_EQ(run(o).critical, "Keine Daten geladen");
}

TEST_F(DokListPassTest, SwitchesAreHeldDuringAnImportAndClearedOnlyForTheirLogin)
{
    writeFile(in + "/a.pdf", "A");
    // The first row carries a modification date and the revision column is present but NULL; both
    // switches are expected to be held all the same.
    load({row("1", in + "/a.pdf", "A1", ", now()::timestamp AS ModifiedDate, NULL::int AS RevisionPDID"),
          row("2", in + "/fehlt.pdf", "A1", ", NULL, NULL")});
    const QString me = db.scalar("SELECT lower(session_user::text)").toString();
    QStringList during;
    // Built by hand instead of through run(), which sets no progress handler. The handler looks
    // into the settings while the pass is still at work.
    TListImportPass pass(conn(), *source);
    pass.clock = &clock;
    pass.onProgress = [&](int, int) {
        during << db.scalar("SELECT string_agg(s_inha, ',' ORDER BY s_vari) FROM settings WHERE s_vari LIKE 'DMSImport%'").toString();
    };
    TPassOptions o;
    o.import = true;
    o.roots = in;
    const TPassResult r = pass.Run(o);
    EXPECT_TRUE(r.failed); // the missing file
    // One entry per row, each with this login in both switches, so they are held across the whole
    // pass and not set anew for a single row.
    EXPECT_EQ(during, (QStringList{me + "," + me, me + "," + me}));
    // Two empty values joined by a comma: the settings rows stay and only their contents are
    // emptied, even though a row failed.
    EXPECT_EQ(db.scalar("SELECT string_agg(s_inha, ',') FROM settings WHERE s_vari LIKE 'DMSImport%'").toString(), ",");

    // Another login's switch stays when this login clears.
    db.exec("UPDATE settings SET s_inha = 'jemand' WHERE s_vari = 'DMSImport-DisableTriggers-Date'");
    SetImportSwitch(conn(), SwitchDate, false);
    SetImportSwitch(conn(), SwitchRevision, false);
    EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'DMSImport-DisableTriggers-Date'").toString(), "jemand");
}

TEST_F(DokListPassTest, HasFieldAndUnknownColumns)
{
    load({"'1'::varchar AS ImportID, 0 AS DestDBRID, false AS Hidden, ''::varchar AS Caption, "
          "'x'::varchar AS DokuType, 2 AS RevisionPDID, 0.00::numeric AS Preview, 'y'::varchar AS Kaption"});
    // A column counts as given only if it exists and holds more than an empty value: 0, false, an
    // empty text and 0.00 are treated like the absent Archive. Status exists through the control
    // columns but is still empty. Names match without regard to case.
    const struct
    {
        const char* name;
        bool given;
    } cases[]{{"ImportID", true}, {"DestDBRID", false}, {"Hidden", false}, {"Caption", false}, {"dokutype", true},
              {"RevisionPDID", true}, {"Preview", false}, {"Archive", false}, {"Status", false}};
    for (const auto& c : cases)
        EXPECT_EQ(HasField(*source, c.name), c.given) << c.name;
    // PostgreSQL folds an unquoted alias to lower case, so "Kaption" comes back as "kaption". The
    // control columns are not reported as unknown.
    EXPECT_EQ(UnknownListColumns(*source), QStringList{"kaption"});
}

TEST_F(DokListPassTest, RevisionsPointAtTheHeadOfTheirChain)
{
    // An earlier document that already heads a chain, and one that heads none.
    const int chained = db.scalar(QString("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_path, pd_revision_id) "
                                          "VALUES ('auftrag', %1, 'alt', 4711) RETURNING pd_id").arg(dbridOf("A1")))
                            .toInt();
    const int plain = db.scalar(QString("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_path) "
                                        "VALUES ('auftrag', %1, 'alt') RETURNING pd_id").arg(dbridOf("A2")))
                          .toInt();
    for (const char* f : {"a", "b", "c", "d", "e"})
        writeFile(in + "/" + f + ".pdf", f);
    // RevisionPDID names the earlier document by its pd_id, RevisionSID by the import id of a row.
    // Row 2 therefore depends on row 1 having been imported before it.
    load({row("1", in + "/a.pdf", "A1", ", NULL::int AS RevisionPDID, NULL::varchar AS RevisionSID"),
          row("2", in + "/b.pdf", "A1", ", NULL, '1'"),                              // of the document imported as 1
          row("3", in + "/c.pdf", "A2", QString(", %1, NULL").arg(plain)),
          row("4", in + "/d.pdf", "A1", QString(", %1, NULL").arg(chained)),
          row("5", in + "/e.pdf", "A3", ", 999999, NULL"),
          row("6", in + "/e.pdf", "A3", ", NULL, '6'")}); // its own id: no revision
    TPassOptions o;
    o.import = true;
    o.roots = in;
    const TPassResult r = run(o);
    EXPECT_FALSE(r.failed) << log.join("\n").toStdString();
    // An unknown earlier document does not fail row 5: it is imported without a revision and
    // marked yellow. Its file stays in place, so row 6 can import the same one.
    EXPECT_EQ(statuses(), (QStringList{"1=OK/green", "2=OK/green", "3=OK/green", "4=OK/green", "5=no revision/yellow",
                                       "6=OK/green"}));
    EXPECT_TRUE(log.contains("5 Revision not Found: pd_id=999999 " + in + "/e.pdf"));
    // Finds the document through its import keyword. A document without a revision gives -1, while
    // a missing document gives 0 because a NULL result converts to 0, so the two cases stay apart.
    const auto revisionOfImport = [&](const QString& id) {
        return db.scalar("SELECT coalesce(p.pd_revision_id, -1) FROM picndoku p JOIN recnokeyword k ON k.r_dbrid = p.dbrid "
                         "AND k.r_reg_pname = 'ImportID' AND k.r_value = '" + id + "'")
            .toInt();
    };
    const int first = db.scalar("SELECT p.pd_id FROM picndoku p JOIN recnokeyword k ON k.r_dbrid = p.dbrid "
                                "AND k.r_reg_pname = 'ImportID' AND k.r_value = '1'")
                          .toInt();
    // Without this a missing first document would give 0 here and 0 from revisionOfImport("1"),
    // and the comparison below would pass on nothing.
    ASSERT_GT(first, 0);
    // The first import became the head of its chain when the second named it.
    EXPECT_EQ(revisionOfImport("1"), first);
    EXPECT_EQ(revisionOfImport("2"), first);
    EXPECT_EQ(revisionOfImport("3"), plain);
    // The older document, which headed no chain, was itself changed by the import: it now points
    // at itself as the head.
    EXPECT_EQ(db.scalar(QString("SELECT pd_revision_id FROM picndoku WHERE pd_id = %1").arg(plain)).toInt(), plain);
    // A document that heads a chain keeps its head.
    EXPECT_EQ(revisionOfImport("4"), 4711);
    EXPECT_EQ(db.scalar(QString("SELECT pd_revision_id FROM picndoku WHERE pd_id = %1").arg(chained)).toInt(), 4711);
    EXPECT_EQ(revisionOfImport("5"), -1);
    EXPECT_EQ(revisionOfImport("6"), -1);
}

TEST_F(DokListPassTest, RevisionHeaderNeedsADocument)
{
    const int pdId = db.scalar(QString("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_path) "
                                       "VALUES ('auftrag', %1, 'alt') RETURNING pd_id").arg(dbridOf("A1")))
                         .toInt();
    TDokument doc;
    EXPECT_THROW(doc.CreateRevisionHeader(), EQorException); // positioned on nothing
    // Positions the object on the document. It keeps that position after the row is deleted
    // further down, which is how the last call comes to name a document that is gone.
    ASSERT_TRUE(doc.AssignToDokId(pdId));
    EXPECT_EQ(doc.CreateRevisionHeader(), pdId);
    EXPECT_EQ(doc.CreateRevisionHeader(), pdId); // a second call keeps the head
    // Removed meanwhile: an error, nothing written elsewhere.
    db.exec(QString("DELETE FROM picndoku WHERE pd_id = %1").arg(pdId));
    EXPECT_THROW(doc.CreateRevisionHeader(), EQorException);
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku WHERE pd_revision_id IS NOT NULL"), 0);
}

TEST_F(DokListPassTest, TheDemoListChecksItsRows)
{
    // The demo's logins, as the demo command creates them (the test cluster is private).
    db.exec("DO $$ BEGIN CREATE ROLE tavrin_user LOGIN IN ROLE \"SYS.Tavrin-User\"; "
            "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
    LoadDemoData(db);
    const TPgResult config = conn().GetQorDatabase().Select(
        "SELECT dv_sqlstring, dv_filepath FROM DokVerwaltung WHERE dv_showname = 'Mitarbeiter-Liste' AND dv_tablename = '*'");
    ASSERT_EQ(config.RowCount(), 1);
    source = std::make_unique<TQorQuery2>();
    source->SetQorConnection(&conn());
    source->SetSQL(config.Text(0, 0));
    // Counts the placeholders, because a demo statement without one would open without the control
    // columns, and the pass and statuses() would then have no Status to work with.
    int macros = 0;
    for (TPgMacro& m : source->Macros())
        if (m.Name().compare("ControlFields", Qt::CaseInsensitive) == 0) {
            m.SetValue(ControlFieldsSql);
            ++macros;
        }
    ASSERT_EQ(macros, 1);
    source->SetCachedUpdates(true);
    source->Open(false);
    ASSERT_EQ(source->RecordCount(), 3);
    EXPECT_TRUE(UnknownListColumns(*source).isEmpty());
    // The demo's files may be absent here: the record checks alone.
    TPassOptions o;
    o.roots = config.Text(0, 1);
    // The check of the destination record stays on, so the three rows are green only if the demo
    // data also holds the records they point to.
    o.checkFindFile = o.checkFileAccess = false;
    const TPassResult r = run(o);
    EXPECT_FALSE(r.failed) << log.join("\n").toStdString();
    EXPECT_EQ(statuses(), (QStringList{"L-1=OK/green", "L-2=OK/green", "L-3=OK/green"}));
    EXPECT_EQ(documents(), 0);
}
