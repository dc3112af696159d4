// The synchronisation of the text set next to psql and diff, in the same run:
//   - compare: QOR_BENCH_ROWS text rows per side (default 100,000), 1 % of them changed on the
//     central side; the load and compare of the set against dumping both tables in key order
//     with `psql -At` and comparing the dumps with `diff`;
//   - download: QOR_BENCH_CHANGED rows newer on the central side (default 10,000); the bulk
//     download of the set (every row its own transaction, the reload after it included)
//     against psql applying the same updates, one transaction each.
// Both results are checked before the figures are printed. Each figure is the best of
// QOR_BENCH_REPEAT runs (default 2) on fresh databases.
#include "bench/BenchCluster.h"
#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "System/USyncro.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/Heskel280Package.h"

#include <QApplication>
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



// Prepares pairs of local and central databases, lets TSyncro compare and download them, and times
// command-line tools doing the same work. Each run drops and recreates its databases from the
// template, fills them with Fill() and opens a session with Connect(). The sessions live in inner
// blocks, because a database cannot be dropped while something is connected to it. Result checks
// come after the clock has been read and throw on a mismatch, which skips the summary but not the
// clean-up. Dialogs are answered by a handler that must be in place before the first
// synchronisation.
QString Scalar(const Server& server, const QString& database, const QString& sql)
{
    QProcess p;
    p.start(BenchCluster::PgBin() + QStringLiteral("/psql"),
            QStringList{QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-c"), sql} + server.args(database));
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Both statements run from the postgres database, since a database cannot be dropped from a
// session inside it. They are sent separately because neither may run inside a transaction block.
// No session may be open on the named database or on the template.
void FreshDatabase(const Server& server, const QString& name)
{
    Sql(server, QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(name));
    Sql(server, QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE qor_bench_template").arg(name));
}

// `rows` texts on both sides; `changed` of them, spread evenly, newer on the central side.
void Fill(const Server& server, const QString& local, const QString& central, int rows, int changed)
{
    // Both sides get the same rows with the same dates, so the later update is the only difference
    // in the texts.
    const QString insert = QStringLiteral("INSERT INTO text0 (t_nr, t_feld0, t_feld1, t_modified, insert_date) "
                                          "SELECT n, 'Text ' || n, 'text ' || n, '2024-01-01'::timestamp, '2024-01-01'::timestamp "
                                          "FROM generate_series(1, %1) AS n")
                               .arg(rows);
    // The schema's own texts are not part of the figures.
    Sql(server, local, QStringLiteral("DELETE FROM text0"));
    Sql(server, central, QStringLiteral("DELETE FROM text0"));
    Sql(server, local, insert);
    Sql(server, central, insert);
    // Every step-th number is changed: 100,000 rows with 1,000 changes give step 100, so 100, 200
    // and so on up to 100,000. Equal counts give step 1, which changes every row. The inner max
    // avoids dividing by zero, the outer one keeps the step at 1 or more.
    const int step = std::max(1, rows / std::max(1, changed));
    Sql(server, central,
        QStringLiteral("UPDATE text0 SET t_feld0 = 'Neu ' || t_nr, t_modified = '2024-02-01' WHERE t_nr % %1 = 0").arg(step));
    // Clears the dead rows that the deletes and updates left and refreshes the statistics, so
    // neither side is timed against leftovers. VACUUM cannot run in a transaction, so it is a
    // statement of its own.
    Sql(server, local, QStringLiteral("VACUUM ANALYZE text0"));
    Sql(server, central, QStringLiteral("VACUUM ANALYZE text0"));
}

// Connects only the local side. The central side is just described, through a reference into the
// data module, so the settings stay there for TSyncro. The module must outlive any TSyncro that
// uses it.
std::unique_ptr<TDM1> Connect(const Server& server, const QString& local, const QString& central)
{
    auto dm = std::make_unique<TDM1>();
    dm->FSetHost(server.host);
    dm->FSetPort(server.port);
    dm->FSetDB(local);
    dm->FSetUsername(server.user);
    dm->Connect();
    TQorConnection& s = dm->Syncro_SyncDB();
    s.Server = server.host;
    s.Port = server.port;
    s.Database = central;
    s.Username = server.user;
    return dm;
}

// Unset, unreadable, zero and negative values all give the fallback, so the counts used below are
// at least 1.
int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// Keeps the fraction: 1,500,000 ns give 1.5 ms.
double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = EnvInt("QOR_BENCH_ROWS", 100000);
    const int changed = EnvInt("QOR_BENCH_CHANGED", 10000);
    const int repeat = EnvInt("QOR_BENCH_REPEAT", 2);
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    const Server server = BenchCluster::ServerOf(env);
    // These two start-ups are undone in reverse order at the end of main.
    TavrinUtils::InitializeDialogs();
    Heskel280Package::PackageInitialize();
    // Questions (the error list) would fail the run: answer with the default and count them.
    int questions = 0;
    // The handler holds a reference to questions, so it has to be removed before main returns.
    UQorDialogAnswerer::Install([&](const TShownDialog& d) {
        ++questions;
        std::fprintf(stderr, "dialog: %s\n", qPrintable(d.Text));
        return TDialogAnswer{d.DefaultResult};
    });
    QTemporaryDir tmp;
    // Larger than any real time, so the first run replaces them.
    double bestOurs = 1e18, bestPeer = 1e18, bestDown = 1e18, bestPeerDown = 1e18;
    int rc = 0;
    try {
        for (int run = 0; run < repeat; ++run) {
            double ours = 0, peer = 0, down = 0, peerDown = 0;
            // ---- compare ----
            FreshDatabase(server, QStringLiteral("sync_local"));
            FreshDatabase(server, QStringLiteral("sync_central"));
            Fill(server, QStringLiteral("sync_local"), QStringLiteral("sync_central"), rows, rows / 100);
            {
                // Declared before sync and so destroyed after it. Both are gone at the end of the
                // block, which the next FreshDatabase of these names depends on.
                auto dm = Connect(server, QStringLiteral("sync_local"), QStringLiteral("sync_central"));
                USyncro::TSyncro sync;
                sync.Filter.Kunde = QStringLiteral("%");
                sync.Filter.SyncDB = QStringLiteral("sync_central");
                sync.ConnectBoth(); // connection set-up is not part of the figure
                QElapsedTimer t;
                t.start();
                sync.LoadSyncroTableData(USyncro::synctable_text0, USyncro::lmLoad);
                ours = Ms(t);
                bestOurs = std::min(bestOurs, ours);
                // The compare lists only rows that differ: with 100,000 rows each side must show
                // 1,000, not the whole table.
                if (sync.LocalQuery->RecordCount() != rows / 100 || sync.ServerQuery->RecordCount() != rows / 100)
                    throw std::runtime_error("compare listed " + std::to_string(sync.LocalQuery->RecordCount()) + " rows");
                UImpExp::ImpExpClear(true, false);
            }
            {
                const QString a = tmp.filePath(QStringLiteral("a.txt")), b = tmp.filePath(QStringLiteral("b.txt"));
                QElapsedTimer t;
                t.start();
                // The order is needed because an updated row moves within the table; without it
                // diff would also report rows that only changed place.
                const QStringList dump{QStringLiteral("-At"), QStringLiteral("-c"), QStringLiteral("SELECT * FROM text0 ORDER BY t_nr")};
                Psql(server, QStringLiteral("sync_local"), dump, a);
                Psql(server, QStringLiteral("sync_central"), dump, b);
                QProcess diff;
                diff.setStandardOutputFile(tmp.filePath(QStringLiteral("d.txt")));
                diff.start(QStringLiteral("diff"), {a, b});
                // diff ends with 1 when the files differ, which is the expected case here, so the
                // result is judged by its output.
                diff.waitForFinished(-1);
                peer = Ms(t);
                bestPeer = std::min(bestPeer, peer);
                QFile d(tmp.filePath(QStringLiteral("d.txt")));
                d.open(QIODevice::ReadOnly);
                // In diff's normal output each changed row has one line starting with > for the
                // central version. All such characters are counted, so the texts filled in must
                // not contain any.
                if (d.readAll().count('>') != rows / 100)
                    throw std::runtime_error("diff found another number of rows");
            }

            // ---- download ----
            FreshDatabase(server, QStringLiteral("sync_local"));
            FreshDatabase(server, QStringLiteral("sync_central"));
            // Every row is newer on the central side here, so the table holds just the rows to
            // download.
            Fill(server, QStringLiteral("sync_local"), QStringLiteral("sync_central"), changed, changed);
            {
                auto dm = Connect(server, QStringLiteral("sync_local"), QStringLiteral("sync_central"));
                USyncro::TSyncro sync;
                sync.Filter.Kunde = QStringLiteral("%");
                sync.Filter.SyncDB = QStringLiteral("sync_central");
                // The download works on the loaded set, so loading comes first and stays outside
                // the clock.
                sync.LoadSyncroTableData(USyncro::synctable_text0, USyncro::lmLoad);
                QElapsedTimer t;
                t.start();
                sync.UpOrDownLoad(USyncro::tkDownload);
                down = Ms(t);
                bestDown = std::min(bestDown, down);
                // Asked through a separate psql session, which sees only what the download has
                // committed.
                if (Scalar(server, QStringLiteral("sync_local"), QStringLiteral("SELECT count(*) FROM text0 WHERE t_feld0 LIKE 'Neu %'"))
                    != QString::number(changed))
                    throw std::runtime_error("download did not copy every row");
                UImpExp::ImpExpClear(true, false);
            }
            {
                // One database is enough for this side, because the update statements carry the
                // new values themselves.
                FreshDatabase(server, QStringLiteral("sync_peer"));
                Sql(server, QStringLiteral("sync_peer"), QStringLiteral("DELETE FROM text0"));
                Sql(server, QStringLiteral("sync_peer"),
                    QStringLiteral("INSERT INTO text0 (t_nr, t_feld0, t_modified) SELECT n, 'Text ' || n, '2024-01-01' FROM generate_series(1, %1) n")
                        .arg(changed));
                QFile f(tmp.filePath(QStringLiteral("u.sql")));
                f.open(QIODevice::WriteOnly);
                // One line per row; arg() fills both places, so n = 7 sets 'Neu 7' where t_nr is
                // 7. The script is written before the clock starts.
                for (int n = 1; n <= changed; ++n)
                    f.write(QStringLiteral("BEGIN; UPDATE text0 SET t_feld0 = 'Neu %1', t_modified = '2024-02-01' WHERE t_nr = %1; COMMIT;\n")
                                .arg(n)
                                .toUtf8());
                // Closing flushes the buffer; psql would otherwise read an incomplete script.
                f.close();
                QElapsedTimer t;
                t.start();
                Psql(server, QStringLiteral("sync_peer"), {QStringLiteral("-f"), f.fileName()});
                peerDown = Ms(t);
                bestPeerDown = std::min(bestPeerDown, peerDown);
            }
            std::printf("run %d: compare %d rows: ours %.0f ms, psql+diff %.0f ms; download %d rows: ours %.0f ms, psql %.0f ms\n",
                        run + 1, rows, ours, peer, changed, down, peerDown);
        }
        // The best times are kept separately, so the two sides of a ratio may come from different
        // runs.
        std::printf("compare %d rows per side (1 %% changed): ours %.0f ms, psql -At x2 + diff %.0f ms, ratio %.2f\n", rows, bestOurs,
                    bestPeer, bestOurs / bestPeer);
        std::printf("download %d changed rows: ours %.0f ms, psql one transaction each %.0f ms, ratio %.2f\n", changed, bestDown,
                    bestPeerDown, bestDown / bestPeerDown);
        if (questions)
            std::printf("(%d dialogs answered by default)\n", questions);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        rc = 1;
    }
    // Runs after success and failure alike. The handler goes first, then the packages, and the
    // cluster last, when the sessions of the try block are closed.
    UQorDialogAnswerer::Install({});
    Heskel280Package::PackageFinalize();
    TavrinUtils::FinalizeDialogs();
    BenchCluster::RunScript({QStringLiteral("destroy"), BenchCluster::StateDir()});
    return rc;
}
