// The document import next to psql (and find), in the same run:
//   - check: a list of QOR_BENCH_ROWS rows (default 10,000), each naming an existing file
//     and a record; the check pass (file exists, file access, target record, earlier
//     import) against psql running the same target and import-id statements per row;
//   - read: a folder of QOR_BENCH_FILES files (default 10,000) of which a tenth match the
//     file-name schema; reading and matching every file against `find` listing the folder
//     plus psql running the matching statement of each matching file.
// Results are checked before the figures are printed. Each figure is the best of
// QOR_BENCH_REPEAT runs (default 2).
#include "bench/BenchCluster.h"
#include "System/UDokImport.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using BenchCluster::Psql;
using BenchCluster::Server;
using BenchCluster::Sql;

// Measures two stages of the document import against command-line peers working on the same
// database and files. Setup fills the auftrag table, creates the list and read folders, and writes
// one psql script for each stage. Each run then times the list check pass and the folder matching,
// and verifies their row or file counts before a figure can become the best one. A wrong count
// throws, which ends the runs and makes the exit code 1, but the cluster is still destroyed
// afterwards.
int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Writes one byte, so the file exists and is not empty; a failure throws, because a missing
// fixture would falsify the counts checked later.
void Touch(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, since Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = EnvInt("QOR_BENCH_ROWS", 10000);
    const int files = EnvInt("QOR_BENCH_FILES", 10000);
    const int repeat = EnvInt("QOR_BENCH_REPEAT", 2);
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    const Server server = BenchCluster::ServerOf(env);
    const QString dbName = QStringLiteral("dokimport");
    BenchCluster::CreateFromTemplate(server, dbName);
    // The table serves both stages: aknr 1 to rows for the list and 1 to files / 10 for the
    // matching files, so the larger of the two counts covers both.
    const int records = std::max(rows, files);
    // The indexes on aknr and dbrid serve the lookups of both sides, and ANALYZE gives the planner
    // statistics before anything is timed.
    Sql(server, dbName,
        QStringLiteral("CREATE TABLE auftrag (aknr varchar(20), dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq'));"
                       "INSERT INTO auftrag (aknr) SELECT n::text FROM generate_series(1, %1) n;"
                       "CREATE INDEX ON auftrag (aknr); CREATE UNIQUE INDEX ON auftrag (dbrid); ANALYZE auftrag")
            .arg(records));

    QTemporaryDir tmp;
    const QString listDir = tmp.filePath(QStringLiteral("list"));
    const QString readDir = tmp.filePath(QStringLiteral("read"));
    QDir().mkpath(listDir);
    QDir().mkpath(readDir);
    for (int n = 1; n <= rows; ++n)
        Touch(listDir + QStringLiteral("/f%1.pdf").arg(n));
    // With 10,000 files this is 1,000: 1.pdf to 1000.pdf fit the schema, anlage_1001.txt to
    // anlage_10000.txt do not. Integer division rounds down, so fewer than 10 files leave no match
    // at all.
    const int matching = files / 10;
    for (int n = 1; n <= files; ++n)
        Touch(readDir + (n <= matching ? QStringLiteral("/%1.pdf").arg(n) : QStringLiteral("/anlage_%1.txt").arg(n)));

    // Held by pointer so that it can be destroyed explicitly before the cluster is taken down.
    auto dm = std::make_unique<TDM1>();
    dm->FSetHost(server.host);
    dm->FSetPort(server.port);
    dm->FSetDB(dbName);
    dm->FSetUsername(server.user);
    dm->Connect();
    TQorConnection& c = dm->GetConnection();

    // The same statements per row for psql, and the file list for the read figure.
    QFile perRow(tmp.filePath(QStringLiteral("check.sql")));
    perRow.open(QIODevice::WriteOnly);
    // Three statements go out per row: resolve the target table, look for the target record, look
    // for an earlier import with this id. arg(n) fills both places of %1 but leaves %s and %L for
    // the server's format(), as neither is followed by a digit.
    for (int n = 1; n <= rows; ++n)
        perRow.write(QStringLiteral(
                         "SELECT c.oid::regclass::text FROM pg_class c WHERE c.relname::text IN ('auftrag', lower('auftrag')) "
                         "AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_table_is_visible(c.oid) "
                         "ORDER BY c.relname::text = 'auftrag' DESC LIMIT 1;\n"
                         "SELECT ConditionalExecuteNumeric(format('SELECT 1 FROM %s WHERE dbrid = %L', 'auftrag'::regclass, "
                         "(SELECT dbrid FROM auftrag WHERE aknr = '%1')::bigint));\n"
                         "SELECT True FROM picndoku JOIN recnokeyword ON r_dbrid = picndoku.dbrid "
                         "WHERE lower(r_kategorie) = lower('ImportID') AND upper(r_descr) = upper('%1');\n")
                         .arg(n)
                         .toUtf8());
    // Closing flushes the buffered text, which psql needs to find complete on disk.
    perRow.close();
    QFile perFile(tmp.filePath(QStringLiteral("read.sql")));
    perFile.open(QIODevice::WriteOnly);
    // Only the matching files get a statement; the others have no record to look up.
    for (int n = 1; n <= matching; ++n)
        perFile.write(QStringLiteral("SELECT * FROM auftrag WHERE aknr = '%1';\n").arg(n).toUtf8());
    perFile.close();

    // The schema [aknr].pdf and the :aknr parameter belong together: 17.pdf is to find the record
    // whose aknr is 17. The statement is the one the psql script runs for that file, with
    // &DestTable standing for the table name.
    UDokImport::TDokImportConfig config;
    config.showName = QStringLiteral("bench");
    config.tableName = QStringLiteral("auftrag");
    config.fileSchema = QStringLiteral("[aknr].pdf");
    config.filePath = readDir;
    config.sqlString = QStringLiteral("SELECT * FROM &DestTable WHERE aknr = :aknr");

    // Start values far above a real time, so the first run always replaces them.
    double bestCheck = 1e18, bestCheckPeer = 1e18, bestRead = 1e18, bestReadPeer = 1e18;
    int rc = 0;
    try {
        for (int run = 0; run < repeat; ++run) {
            // ---- check ----
            TQorQuery2 source;
            source.SetQorConnection(&c);
            // Builds the import list from the table itself: the row with aknr 17 gets ImportID 17,
            // the file f17.pdf in the list folder and its own dbrid as target. The cast to int
            // makes the limit and the order numeric rather than textual.
            source.SetSQL(QStringLiteral("SELECT a.aknr AS ImportID, :dir || '/f' || a.aknr || '.pdf' AS ImportFile, "
                                         "'auftrag' AS DestTable, a.dbrid AS DestDBRID, &ControlFields "
                                         "FROM auftrag a WHERE a.aknr::int <= :rows ORDER BY a.aknr::int"));
            // The macro and both parameters have to be filled before Open sends the statement.
            source.MacroByName(QStringLiteral("ControlFields")).SetValue(UDokImport::ControlFieldsSql);
            source.ParamByName(QStringLiteral("dir")).SetValue(listDir);
            source.ParamByName(QStringLiteral("rows")).SetValue(rows);
            source.SetCachedUpdates(true);
            source.Open(false);
            UDokImport::TListImportPass pass(c, source);
            UDokImport::TPassOptions o;
            // The list files lie directly in this folder, so it is the one root the pass is given.
            o.roots = listDir;
            QElapsedTimer t;
            // The clock starts after the list is open, so the figure covers the pass and not the
            // loading of its rows.
            t.start();
            const UDokImport::TPassResult r = pass.Run(o);
            const double check = Ms(t);
            // A pass that skipped or failed rows would look fast, so its time counts only when all
            // rows were handled and none failed.
            if (r.handled != rows || r.failed)
                throw std::runtime_error("check handled " + std::to_string(r.handled) + " rows, failed " + std::to_string(r.failed));
            bestCheck = std::min(bestCheck, check);

            // The peer's time includes starting psql and connecting; its output goes to a file.
            t.restart();
            Psql(server, dbName, {QStringLiteral("-At"), QStringLiteral("-f"), perRow.fileName()},
                 tmp.filePath(QStringLiteral("check.out")));
            const double checkPeer = Ms(t);
            bestCheckPeer = std::min(bestCheckPeer, checkPeer);

            // ---- read ----
            t.restart();
            const std::vector<UDokImport::TFileEntry> entries = UDokImport::ReadAndMatch(c, config, QDate::currentDate());
            const double read = Ms(t);
            int ok = 0;
            for (const auto& e : entries)
                ok += e.status == UDokImport::StatusOK ? 1 : 0;
            // Both numbers must equal the expected matches: the entry count shows that the anlage
            // files were left out, the OK count that the remaining ones found their record.
            if (int(entries.size()) != matching || ok != matching)
                throw std::runtime_error("read matched " + std::to_string(ok) + " of " + std::to_string(entries.size()));
            bestRead = std::min(bestRead, read);

            // The clock is not restarted between find and psql, so the peer's figure is the sum of
            // listing the folder and running the lookups.
            t.restart();
            QProcess find;
            find.setStandardOutputFile(tmp.filePath(QStringLiteral("find.out")));
            find.start(QStringLiteral("find"), {readDir, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-name"),
                                                QStringLiteral("*.pdf")});
            find.waitForFinished(-1);
            Psql(server, dbName, {QStringLiteral("-At"), QStringLiteral("-f"), perFile.fileName()},
                 tmp.filePath(QStringLiteral("read.out")));
            const double readPeer = Ms(t);
            bestReadPeer = std::min(bestReadPeer, readPeer);
            std::printf("run %d: check %d rows: ours %.0f ms, psql %.0f ms; read %d files (%d match): ours %.0f ms, "
                        "find + psql %.0f ms\n",
                        run + 1, rows, check, checkPeer, files, matching, read, readPeer);
        }
        // The ratio divides the two best times, which may come from different runs; below 1 means
        // the import was faster than its peer.
        std::printf("check %d list rows: ours %.0f ms, psql same statements per row %.0f ms, ratio %.2f\n", rows, bestCheck,
                    bestCheckPeer, bestCheck / bestCheckPeer);
        std::printf("read %d files, %d matching: ours %.0f ms, find + psql %.0f ms, ratio %.2f\n", files, matching, bestRead,
                    bestReadPeer, bestRead / bestReadPeer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        rc = 1;
    }
    // The data module goes first, while the server it is connected to still runs.
    dm.reset();
    BenchCluster::RunScript({QStringLiteral("destroy"), BenchCluster::StateDir()});
    return rc;
}
