// Importing a folder's files by their names: the schema routines as tables, reading and
// matching, and the import in link and store mode with its moves that never replace a file.
#include "System/UDokImport.h"

#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "tests/support/TestSession.h"
#include "tests/documents/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace UDokImport;

namespace {

} // namespace

// Checks the import of files by name from the schema text up to the stored document. The schema
// tests are pure tables; the others share a fixture with a database session, an inbox folder and a
// configuration that each test adapts. Reading turns files into entries with a status and a match
// count, and importing takes a path or those entries and matches the record again. After a refused
// import the tests look at both sides: no new document row, and the file unchanged in its place.
TEST(DokImportSchema, PlaceholdersValuesAndPatterns)
{
    struct Case
    {
        QString schema, file;
        QStringList names, values;
        QString pattern;
        bool matches;
    };
    // Each placeholder becomes a star in the pattern, and its value is the text up to the next
    // delimiter: LS-[aknr]-[pos].txt on LS-4711-3.txt gives 4711 and 3. Reading values does not
    // test the match: XY-4711.txt still yields 4711 for LS-[aknr].txt, so only Like can reject a
    // file.
    const QList<Case> cases{
        {"[aknr].pdf", "4711.pdf", {"aknr"}, {"4711"}, "*.pdf", true},
        {"[aknr].pdf", "4711.PDF", {"aknr"}, {"4711"}, "*.pdf", false}, // case-sensitive
        {"[aknr]_[belnr].pdf", "12_34.pdf", {"aknr", "belnr"}, {"12", "34"}, "*_*.pdf", true},
        {"LS-[aknr]-[pos].txt", "LS-4711-3.txt", {"aknr", "pos"}, {"4711", "3"}, "LS-*-*.txt", true},
        {"LS-[aknr].txt", "XY-4711.txt", {"aknr"}, {"4711"}, "LS-*.txt", false},
        // a prefix holding the delimiter does not cut the value short
        {"a.[nr].pdf", "a.15.pdf", {"nr"}, {"15"}, "a.*.pdf", true},
        // placeholder at the very end: empty value
        {"R_[nr]", "R_99", {"nr"}, {""}, "R_*", true},
        // a delimiter the name lacks: empty values from there on
        {"[a]_[b].pdf", "12.pdf", {"a", "b"}, {"", ""}, "*_*.pdf", false},
        {"[Auftrag Nr]~[x].pdf", "A 1~B.pdf", {"Auftrag Nr", "x"}, {"A 1", "B"}, "*~*.pdf", true},
        {"fest.pdf", "fest.pdf", {}, {}, "fest.pdf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema.toStdString() + " / " + c.file.toStdString());
        // Names and values come in the same order and number, so they can be paired by index, even
        // where a value is empty.
        EXPECT_EQ(getParams(c.schema), c.names);
        EXPECT_EQ(getParamVals(c.schema, c.file), c.values);
        EXPECT_EQ(SchemaPattern(c.schema), c.pattern);
        EXPECT_EQ(Like(c.file, c.pattern), c.matches);
    }
}

// A question mark takes exactly one character, also an umlaut, and a star takes any run, even an
// empty one. For aaab and *a*ab the second star must take one a before the final ab fits, so a
// matcher has to retry longer runs.
TEST(DokImportSchema, LikeTable)
{
    // The name has 300 x and then .pdf: with 300 x in the pattern the question mark takes the dot,
    // while the 301st x meets the dot and fails.
    const QString longName = QString(300, QLatin1Char('x')) + QStringLiteral(".pdf");
    struct Case
    {
        QString name, pattern;
        bool matches;
    } const cases[]{
        {"", "*", true},        {"abc", "*", true},       {"", "", true},          {"abc", "", false},
        {"abc", "a?c", true},   {"ac", "a?c", false},     {"abc", "A?C", false},   {"abc", "a*", true},
        {"abc", "*c", true},    {"abc", "*b*", true},     {"abc", "*d*", false},   {"aXbXc", "a*b*c", true},
        {"aaab", "*a*ab", true}, {"ab", "a**b", true},    {"a*b", "a*b", true},    {"äöü.pdf", "äö?.pdf", true},
        {longName, "*.pdf", true}, {longName, QString(300, QLatin1Char('x')) + "?pdf", true},
        {longName, QString(301, QLatin1Char('x')) + "*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Like(c.name, c.pattern), c.matches) << c.name.left(20).toStdString() << " ~ " << c.pattern.left(20).toStdString();
}

// Gives each test its own session, table and inbox. The session object dm works on db, so it is
// released in TearDown while db still exists.
class DokImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        db.exec("CREATE TABLE auftrag (aknr varchar(20), dok_id integer, dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq'))");
        // 4711 and 1234 have one record each and 2222 has two, which makes it ambiguous; 9999 is
        // left out on purpose and stands for a file without a record.
        db.exec("INSERT INTO auftrag (aknr) VALUES ('4711'), ('1234'), ('2222'), ('2222')");
        // The inbox is a sub-folder of the temporary folder, so a test can put files beside it and
        // show that they stay untouched.
        root = dir.filePath("eingang");
        QDir().mkpath(root);
        cfg.showName = "Aufträge";
        cfg.tableName = "auftrag";
        cfg.dokType = "AB";
        cfg.fileSchema = "[aknr].pdf";
        cfg.filePath = root;
        // The value read for [aknr] is bound to the parameter of the same name, and &DestTable is
        // replaced by the configured table. The leading blanks must not stop the text from
        // counting as a SELECT.
        cfg.sqlString = "  SELECT * FROM &DestTable WHERE aknr = :aknr";
    }

    void TearDown() override
    {
        ResetCurrentUser();
        dm.reset();
    }

    TQorConnection& conn() { return dm->GetConnection(); }
    QString at(const QString& rel) const { return root + "/" + rel; }
    int documents() { return db.count("SELECT 1 FROM picndoku"); }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    QTemporaryDir dir;
    QString root;
    TDokImportConfig cfg;
    // A fixed time makes the stamp in backup names predictable: 20261218-101500.
    const QDateTime now{QDate(2026, 12, 18), QTime(10, 15, 0)};
};

TEST_F(DokImportTest, LoadsAConfigurationButNotAListImport)
{
    // The star as table name marks a list import, which LoadConfig refuses even though the row
    // exists.
    db.exec("INSERT INTO DokVerwaltung (dv_showname, dv_tablename, dv_fileschema, dv_maxfileage, dv_onlyaslink) "
            "VALUES ('Aufträge', 'auftrag', '[aknr].pdf', 3, true), ('Liste', '*', NULL, NULL, false)");
    TDokImportConfig loaded;
    // The name is found without regard to case, including the umlaut.
    ASSERT_TRUE(LoadConfig(conn(), "AUFTRÄGE", loaded));
    EXPECT_EQ(loaded.tableName, "auftrag");
    EXPECT_EQ(loaded.maxFileAge.toInt(), 3);
    EXPECT_TRUE(loaded.onlyAsLink);
    EXPECT_FALSE(LoadConfig(conn(), "Liste", loaded));
}

TEST_F(DokImportTest, ReadsMatchingFilesNeverFromBackupOrImported)
{
    writeFile(at("4711.pdf"), "a");
    writeFile(at("4711.PDF"), "upper case: not the schema");
    writeFile(at("9999.pdf"), "no record");
    writeFile(at("2222.pdf"), "two records");
    writeFile(at("unter/1234.pdf"), "sub-folder");
    // The archive folders are skipped at any depth and in any case: imported and unter/BACKUP
    // count as well, although the import itself writes Imported and Backup. Their files have
    // records and would otherwise show up as OK.
    writeFile(at("Backup/1234.pdf"), "kept");
    writeFile(at("imported/1234.pdf"), "linked");
    writeFile(at("unter/BACKUP/4711.pdf"), "kept");

    // Without recursion three files remain: 4711.PDF fails the case-sensitive pattern and the
    // sub-folders are not entered.
    auto entries = ReadAndMatch(conn(), cfg, now.date());
    ASSERT_EQ(entries.size(), 3u);
    cfg.recursive = true;
    entries = ReadAndMatch(conn(), cfg, now.date());
    QStringList seen;
    for (const TFileEntry& e : entries)
        seen << QDir(root).relativeFilePath(e.path) + "=" + e.status + "/" + QString::number(e.matches);
    // The entries are ordered by path. Two matches still read as OK here, since reading only
    // counts the records.
    EXPECT_EQ(seen, (QStringList{"2222.pdf=OK/2", "4711.pdf=OK/1", "9999.pdf=Keine Zuordnung gefunden./0",
                                 "unter/1234.pdf=OK/1"}));
    // The second number adds up the matches, not the files with status OK: 2 + 1 + 0 + 1 = 4,
    // while only three files are OK.
    EXPECT_EQ(ReadCaption(entries), "4 Dateien eingelesen, 4  Verknüpfungen gefunden");

    // A broken statement marks each file, reading goes on.
    cfg.sqlString = "SELECT * FROM &DestTable WHERE gibtsnicht = :aknr";
    entries = ReadAndMatch(conn(), cfg, now.date());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].status, "Fehler beim Zuordnen der Datei " + entries[0].path);
}

TEST_F(DokImportTest, FileAgeZeroReadsOnlyFilesOfToday)
{
    writeFile(at("4711.pdf"), "new");
    writeFile(at("1234.pdf"), "old");
    {
        // The file must be open for its time to be set; ReadWrite leaves the content alone.
        QFile old(at("1234.pdf"));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        // One second before midnight yesterday can be far less than 24 hours ago, yet age 0 leaves
        // the file out: the limit counts calendar days.
        ASSERT_TRUE(old.setFileTime(QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59)),
                                    QFileDevice::FileModificationTime));
    }
    cfg.maxFileAge = 0;
    // The real date is used here instead of the fixture's fixed one, because the new file gets its
    // time from the system clock.
    EXPECT_EQ(ReadFileNames(cfg, QDate::currentDate()), QStringList{at("4711.pdf")});
    cfg.maxFileAge = 1;
    EXPECT_EQ(ReadFileNames(cfg, QDate::currentDate()).size(), 2);
    // A null value means no age limit and must not be treated like 0, which would drop the older
    // file.
    cfg.maxFileAge = QVariant();
    EXPECT_EQ(ReadFileNames(cfg, QDate::currentDate()).size(), 2);
}

TEST_F(DokImportTest, StoreModeKeepsAnEarlierBackupAndStampsTheNewOne)
{
    writeFile(at("Backup/4711.pdf"), "A");
    writeFile(at("4711.pdf"), "B");
    // The condition on :FileName lets the update reach a row only if the bare file name is bound,
    // without its folder.
    cfg.sqlUpdate = "UPDATE auftrag SET dok_id = :DokumentID WHERE dbrid = :DestDBRID AND :FileName = '4711.pdf'";
    const TImportResult r = ImportFile(conn(), cfg, at("4711.pdf"), now);
    ASSERT_TRUE(r.imported) << r.error.toStdString();
    EXPECT_EQ(readFile(at("Backup/4711.pdf")), "A");
    EXPECT_EQ(readFile(at("Backup/4711~20261218-101500.pdf")), "B");
    EXPECT_FALSE(QFileInfo::exists(at("4711.pdf")));
    EXPECT_EQ(documents(), 1);
    // The join goes both ways: the document names the record in pd_dbrid, and the record names the
    // document in dok_id. Store mode keeps the content in pd_blob and leaves pd_path empty.
    EXPECT_EQ(db.count(QString("SELECT 1 FROM picndoku p JOIN auftrag a ON a.dbrid = p.pd_dbrid AND a.dok_id = p.pd_id "
                               "WHERE p.pd_id = %1 AND a.aknr = '4711' AND p.pd_blob IS NOT NULL AND p.pd_path IS NULL "
                               "AND p.pd_doktype = 'AB'")
                           .arg(r.pdId)),
              1);

    // Both names taken: the new document goes again and the file stays where it was.
    writeFile(at("4711.pdf"), "C");
    // The same time is passed again, so the stamped name is the same as before and is taken too; a
    // later time would give a free name.
    const TImportResult again = ImportFile(conn(), cfg, at("4711.pdf"), now);
    EXPECT_FALSE(again.imported);
    EXPECT_TRUE(again.error.startsWith("Datei konnte nicht in den Backup-Ordner verschoben werden.\r\nDatei: "))
        << again.error.toStdString();
    EXPECT_EQ(documents(), 1);
    EXPECT_EQ(readFile(at("4711.pdf")), "C");
    EXPECT_EQ(readFile(at("Backup/4711~20261218-101500.pdf")), "B");
}

TEST_F(DokImportTest, LinkModeMovesIntoImportedAndNeverOverAnExistingFile)
{
    cfg.onlyAsLink = true;
    writeFile(at("1234.pdf"), "linked");
    const TImportResult ok = ImportFile(conn(), cfg, at("1234.pdf"), now);
    ASSERT_TRUE(ok.imported) << ok.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(at("1234.pdf")));
    // The link must point to the place after the move. A path to the inbox would be dead as soon
    // as the import is done.
    EXPECT_EQ(db.scalar(QString("SELECT pd_path FROM picndoku WHERE pd_id = %1 AND pd_blob IS NULL").arg(ok.pdId)).toString(),
              QFileInfo(at("Imported/1234.pdf")).absoluteFilePath());

    writeFile(at("Imported/4711.pdf"), "earlier");
    writeFile(at("4711.pdf"), "new");
    // Unlike Backup, Imported has no stamped second name: a taken name is an error at once, as the
    // link depends on this move.
    const TImportResult taken = ImportFile(conn(), cfg, at("4711.pdf"), now);
    EXPECT_FALSE(taken.imported);
    EXPECT_TRUE(taken.error.startsWith("Datei konnte nicht in den Imported-Ordner verschoben werden.\r\nDatei: " +
                                       at("4711.pdf") + "\r\n"))
        << taken.error.toStdString();
    EXPECT_EQ(readFile(at("Imported/4711.pdf")), "earlier");
    EXPECT_EQ(readFile(at("4711.pdf")), "new");
    // The one document is from the first import; the failed one leaves no row pointing to the
    // earlier file.
    EXPECT_EQ(documents(), 1);
}

TEST_F(DokImportTest, RowsThatMustNotBecomeDocuments)
{
    struct Case
    {
        const char* what;
        QString file;
        bool link;
        QString sqlUpdate;
        QString status;     // expected status, empty when an error is expected instead
        QString errorStart; // expected start of the error
    } const cases[]{
        {"record deleted after reading", "4711.pdf", false, {}, "Keine Zuordnung gefunden.", {}},
        {"two records", "2222.pdf", false, {}, "Fehler beim Zuordnen der Datei ", "Die Datei passt zu 2 Datensätzen."},
        {"failing update, store mode", "1234.pdf", false, "UPDATE auftrag SET gibtsnicht = 1", {},
         "SqlUpdate konnte nicht ausgeführt werden.\r\nDatei: "},
        {"failing update, link mode", "1234.pdf", true, "UPDATE auftrag SET gibtsnicht = 1", {},
         "SqlUpdate konnte nicht ausgeführt werden.\r\nDatei: "},
    };
    // ImportFile gets only a path and no earlier result, so it has to look up the record itself
    // and notices that this one is gone.
    db.exec("DELETE FROM auftrag WHERE aknr = '4711'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(at(c.file), "content");
        cfg.onlyAsLink = c.link;
        // The configuration is shared by all cases, so both fields are set each time, also back to
        // empty.
        cfg.sqlUpdate = c.sqlUpdate;
        const TImportResult r = ImportFile(conn(), cfg, at(c.file), now);
        EXPECT_FALSE(r.imported);
        EXPECT_EQ(r.pdId, 0);
        if (!c.status.isEmpty()) {
            EXPECT_TRUE(r.status.startsWith(c.status)) << r.status.toStdString();
        }
        // An empty expected start fits any text, so the first case is decided by its status alone.
        EXPECT_TRUE(r.error.startsWith(c.errorStart)) << r.error.toStdString();
        // The update fails only after a document exists, so both modes must undo that as well as
        // leave the file where it was.
        EXPECT_EQ(readFile(at(c.file)), "content"); // in its place, unchanged
        EXPECT_FALSE(QFileInfo::exists(at("Imported/" + c.file)));
        EXPECT_FALSE(QFileInfo::exists(at("Backup/" + c.file)));
        EXPECT_EQ(documents(), 0);
        // The next case uses the same connection; a transaction left open would carry over into
        // it.
        EXPECT_FALSE(conn().InTransaction());
    }
}

TEST_F(DokImportTest, AStatementThatIsNotASelectIsAConfigurationError)
{
    writeFile(at("4711.pdf"), "x");
    // This is valid SQL that returns rows, but it does not begin with SELECT and is refused for
    // that.
    cfg.sqlString = "WITH x AS (SELECT 1) SELECT * FROM auftrag";
    try {
        BuildAndDoQuery(conn(), cfg, "4711.pdf", true);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message names the configuration by its display name, so a user can tell which entry
        // to correct.
        EXPECT_TRUE(e.Message().contains("\"Aufträge\"")) << e.Message().toStdString();
    }
    // The import reports the same mistake in its result instead of throwing, so a caller needs no
    // handler for it.
    const TImportResult r = ImportFile(conn(), cfg, at("4711.pdf"), now);
    EXPECT_FALSE(r.imported);
    EXPECT_EQ(documents(), 0);
    EXPECT_EQ(readFile(at("4711.pdf")), "x");

    // A table name is quoted wherever it goes in.
    cfg.sqlString = "SELECT * FROM &DestTable WHERE aknr = :aknr";
    // Quoted, the whole text is one unknown table name: the query fails, and the four rows of the
    // fixture are still there.
    cfg.tableName = "auftrag; DROP TABLE auftrag";
    EXPECT_THROW(BuildAndDoQuery(conn(), cfg, "4711.pdf", true), Exception);
    EXPECT_EQ(db.count("SELECT 1 FROM auftrag"), 4);
}

TEST_F(DokImportTest, RenamingTakesAPlainNameAndNeverReplacesAFile)
{
    writeFile(at("4711.pdf"), "mine");
    writeFile(at("andere.pdf"), "other");
    writeFile(dir.filePath("victim.pdf"), "victim");
    // Anything that could lead to another folder is refused, also a backslash, which Linux allows
    // in names. The one valid name comes last, so the refusals all start from the same file.
    struct Case
    {
        QString name;
        bool ok;
    } const cases[]{
        {"../victim.pdf", false}, {"sub/x.pdf", false}, {"a\\b.pdf", false}, {"", false}, {"..", false},
        {"andere.pdf", false},    {"1234.pdf", true},
    };
    // Holds where the file is now, because a successful rename moves it away from the path used so
    // far.
    QString current = at("4711.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString renamed, error;
        EXPECT_EQ(RenameInFolder(current, c.name, &renamed, &error), c.ok);
        if (c.ok) {
            EXPECT_EQ(renamed, at(c.name));
            EXPECT_FALSE(QFileInfo::exists(current));
            current = renamed;
        } else {
            EXPECT_TRUE(error.startsWith("Datei konnte nicht umbenannt werden\r\n")) << error.toStdString();
        }
        EXPECT_EQ(readFile(current), "mine");
        EXPECT_EQ(readFile(at("andere.pdf")), "other");
        EXPECT_EQ(readFile(dir.filePath("victim.pdf")), "victim");
    }
}

TEST_F(DokImportTest, MovingIntoTheArchiveKeepsEveryEarlierFile)
{
    const QString names[]{"Backup/4711.pdf", "Backup/4711~20261218-101500.pdf"};
    // With one fixed time there are two possible names: the first file takes the plain one, the
    // second the stamped one, and the third finds both taken and stays.
    for (const char* content : {"1", "2", "3"}) {
        writeFile(at("4711.pdf"), content);
        QString error;
        const bool moved = MoveIntoBackup(at("4711.pdf"), now, &error);
        // The cast compares the text; two char pointers would be compared by address.
        EXPECT_EQ(moved, QByteArray(content) != "3") << content;
        EXPECT_EQ(moved, error.isEmpty()) << error.toStdString();
    }
    EXPECT_EQ(readFile(at(names[0])), "1");
    EXPECT_EQ(readFile(at(names[1])), "2");
    EXPECT_EQ(readFile(at("4711.pdf")), "3");
}

TEST_F(DokImportTest, AnImportPassTakesOnlyTheMatchedFiles)
{
    writeFile(at("4711.pdf"), "a");
    writeFile(at("1234.pdf"), "b");
    writeFile(at("9999.pdf"), "no record");
    writeFile(at("2222.pdf"), "two records");
    cfg.onlyAsLink = true;
    const std::vector<TFileEntry> entries = ReadAndMatch(conn(), cfg, now.date());
    ASSERT_EQ(entries.size(), 4u);
    // There is one result for each entry, in the order read: 1234, 2222, 4711, 9999. A refused
    // file does not end the pass, since 4711 is still imported after 2222.
    const std::vector<TImportResult> results = ImportAll(conn(), cfg, entries, now);
    ASSERT_EQ(results.size(), 4u);
    QStringList outcome;
    for (const TImportResult& r : results)
        outcome << (r.imported ? QStringLiteral("imported") : r.status.left(15));
    // 2222 matched two records when read: it is refused at import, not attached to the first.
    EXPECT_EQ(outcome, (QStringList{"imported", "Fehler beim Zuo", "imported", "Keine Zuordnung"}));
    EXPECT_EQ(documents(), 2);
    // Counting through the record key shows that each document hangs on its own record, which the
    // plain count above cannot.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku p JOIN auftrag a ON a.dbrid = p.pd_dbrid AND p.pd_tablename = 'auftrag' "
                       "WHERE a.aknr IN ('4711', '1234')"),
              2);
    EXPECT_EQ(readFile(at("2222.pdf")), "two records");
    EXPECT_EQ(readFile(at("9999.pdf")), "no record");
    EXPECT_EQ(readFile(at("Imported/4711.pdf")), "a");
}
