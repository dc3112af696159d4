// The SQL console against psql on the same rows, in one run (a timing tool; Release,
// offscreen). Starts a private cluster, fills bench_console with 1, 100,000 and 1,000,000
// rows of integer, text, numeric(12,2), timestamp and boolean, opens the console window
// and prints:
//  - click to first row painted, next to psql -At with FETCH_COUNT 1000 read to its first
//    line; click to last row, next to psql -At > /dev/null;
//  - 1,000 page scrolls over the million rows in the console's grid, next to a plain
//    QTableView over the same dataset;
//  - the largest gap between 10 ms main-thread ticks during a background pg_sleep(5) and
//    during the million-row stream;
//  - Esc to a usable connection; a 300-column result;
//  - SELECT * FROM generate_series(1, 200000000): the too-large error, the peak resident
//    memory (VmHWM) and the next statement.
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"

#include "System/UExecSql.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/Form.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QHash<QString, QString> g_env;
const QString kDb = QStringLiteral("bench_console");

double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QStringList psqlArgs(const QString& sql)
{
    return {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), g_env.value(QStringLiteral("PGHOST")),
            QStringLiteral("-p"), g_env.value(QStringLiteral("PGPORT")), QStringLiteral("-U"), g_env.value(QStringLiteral("PGUSER")),
            QStringLiteral("-d"), kDb, QStringLiteral("-c"), sql};
}

// psql -At with FETCH_COUNT 1000: milliseconds to its first line of output.
double psqlFirstLine(const QString& sql)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PSQL_FETCH_COUNT"), QStringLiteral("1000"));
    psql.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    psql.start(QStringLiteral("psql"), QStringList{QStringLiteral("-v"), QStringLiteral("FETCH_COUNT=1000")} + psqlArgs(sql));
    while (psql.state() != QProcess::NotRunning || psql.bytesAvailable() > 0) {
        if (psql.canReadLine())
            break;
        psql.waitForReadyRead(1000);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    psql.kill();
    psql.waitForFinished(-1);
    return ms;
}

// psql -At > /dev/null: milliseconds to the end.
double psqlAll(const QString& sql)
{
    QProcess psql;
    psql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    psql.start(QStringLiteral("psql"), psqlArgs(sql));
    psql.waitForFinished(-1);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Largest gap between ticks of a 10 ms timer while `work` runs.
struct TickWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    TickWatch()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        worst = 0;
        timer.start();
    }
    double stopMs()
    {
        timer.stop();
        worst = std::max(worst, clock.nsecsElapsed() - last);
        return double(worst) / 1e6;
    }
};

void runText(TFormSql& form, QObject* sender, const QString& sql)
{
    form.MemoSql()->SetText(sql);
    form.MemoSql()->SetSelection(0, 0);
    form.btSelectClick(sender);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchCluster::StartWithSchema(QStringLiteral("bench_console_tpl")))
        return 1;
    g_env = BenchCluster::ReadEnv();
    BenchCluster::CreateDatabase(g_env, kDb, QStringLiteral("bench_console_tpl"));
    TDM1 dm;
    BenchCluster::PointSession(dm, g_env, kDb);
    dm.Connect();
    dm.GetQorDatabase().ExecSql(QStringLiteral(
        "CREATE TABLE bench_console AS SELECT g AS id, 'code-' || g AS code, (g % 100000) / 100.0::numeric(12,2) AS amount, "
        "timestamp '2024-01-01' + g * interval '1 second' AS stamp, g % 2 = 0 AS flag FROM generate_series(1, 1000000) g"));
    Heskel280Package::PackageInitialize();

    auto* form = TForm::Create<TFormSql>(nullptr);
    form->resize(1200, 900);
    form->show();
    QApplication::processEvents();

    std::printf("%-44s %12s %12s\n", "measure", "console", "peer");
    for (int rows : {1, 100000, 1000000}) {
        const QString sql = QStringLiteral("SELECT id, code, amount, stamp, flag FROM bench_console WHERE id <= %1").arg(rows);
        for (int round = 0; round < 2; ++round) {
            QElapsedTimer clock;
            double first = -1;
            form->OnFirstRows = [&] {
                form->DBGrid()->viewport()->repaint();
                first = double(clock.nsecsElapsed()) / 1e6;
            };
            clock.start();
            runText(*form, form->SelectButton(), sql);
            const double last = double(clock.nsecsElapsed()) / 1e6;
            form->OnFirstRows = nullptr;
            const double peerFirst = psqlFirstLine(sql);
            const double peerAll = psqlAll(sql);
            std::printf("first row painted, %7d rows (run %d)       %10.1f ms %10.1f ms\n", rows, round + 1, first, peerFirst);
            std::printf("last row, %7d rows (run %d)                %10.1f ms %10.1f ms  (%.2fx)\n", rows, round + 1, last, peerAll,
                        last / peerAll);
        }
    }

    // 1,000 page scrolls over the million rows: the console's grid and a plain view on the same dataset.
    {
        QTableView* grid = form->DBGrid();
        QTableView plain;
        TDataSetModel plainModel;
        plainModel.SetDataSource(form->CurDataSource());
        plain.setModel(&plainModel);
        plain.resize(grid->viewport()->size());
        plain.show();
        QApplication::processEvents();
        std::printf("(grid %d rows in %dx%d, plain view %d rows in %dx%d)\n", grid->model()->rowCount(), grid->viewport()->width(),
                    grid->viewport()->height(), plain.model()->rowCount(), plain.viewport()->width(), plain.viewport()->height());
        for (int round = 0; round < 2; ++round) {
            double times[2] = {0, 0};
            QTableView* views[2] = {grid, &plain};
            for (int v = 0; v < 2; ++v) {
                QScrollBar* bar = views[v]->verticalScrollBar();
                bar->setValue(0);
                QElapsedTimer clock;
                clock.start();
                for (int i = 0; i < 1000; ++i) {
                    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                    // Painted into an image: an offscreen window that is not exposed paints nothing.
                    benchmark::DoNotOptimize(views[v]->viewport()->grab());
                }
                times[v] = double(clock.nsecsElapsed()) / 1e6;
            }
            std::printf("1,000 page scrolls, 1,000,000 rows (run %d)   %10.1f ms %10.1f ms  (%.2fx)\n", round + 1, times[0], times[1],
                        times[0] / times[1]);
        }
    }

    // Main-thread gaps: background pg_sleep(5) and the million-row stream.
    form->SetThreadMode(TFormSql::tmRealThread);
    for (int round = 0; round < 2; ++round) {
        TickWatch watch;
        watch.start();
        runText(*form, form->ExecButton(), QStringLiteral("SELECT pg_sleep(5)"));
        const double sleepGap = watch.stopMs();
        watch.start();
        runText(*form, form->SelectButton(), QStringLiteral("SELECT id, code, amount, stamp, flag FROM bench_console"));
        const double streamGap = watch.stopMs();
        std::printf("largest tick gap: pg_sleep(5) / stream (run %d) %8.1f ms %10.1f ms\n", round + 1, sleepGap, streamGap);
    }

    // Esc to a usable connection.
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer clock;
        bool sent = false;
        form->OnRunWait = [&] {
            if (sent)
                return;
            sent = true;
            clock.start();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(form, &esc);
        };
        runText(*form, form->SelectButton(), QStringLiteral("SELECT pg_sleep(30)"));
        form->OnRunWait = nullptr;
        runText(*form, form->SelectButton(), QStringLiteral("SELECT 1"));
        std::printf("Esc to a usable connection (run %d)           %10.1f ms\n", round + 1, double(clock.nsecsElapsed()) / 1e6);
    }

    // 300 columns.
    QStringList columns;
    for (int c = 1; c <= 300; ++c)
        columns << QStringLiteral("g + %1 AS c%1").arg(c);
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        runText(*form, form->SelectButton(), QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM generate_series(1, 1000) g"));
        std::printf("300-column result (run %d)                    %10.1f ms\n", round + 1, double(clock.nsecsElapsed()) / 1e6);
    }

    // Past the limit. The peer: psql -At holding the rows the console held when it stopped
    // (psql keeps a whole result in memory), its peak resident memory by /usr/bin/time.
    {
        const double before = peakMb();
        int held = 0;
        const auto watch = QObject::connect(form->DBGrid()->model(), &QAbstractItemModel::rowsInserted, form,
                                            [&] { held = std::max(held, form->DBGrid()->model()->rowCount()); });
        QElapsedTimer clock;
        clock.start();
        runText(*form, form->SelectButton(), QStringLiteral("SELECT * FROM generate_series(1, 200000000)"));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QObject::disconnect(watch);
        const bool tooLarge = form->LastErrors()->toPlainText().contains(UExecSql::kTooLargeMessage);
        runText(*form, form->SelectButton(), QStringLiteral("SELECT 1"));
        const bool next = form->DBGrid()->model()->rowCount() == 1;
        std::printf("generate_series(1, 200000000): %s after %.0f ms, peak %.0f MB (before %.0f MB, aim under %.0f MB), "
                    "%d rows held at the stop, next statement %s\n",
                    tooLarge ? "too-large error" : "NO too-large error", ms, peakMb(), before,
                    double(UExecSql::kResultByteLimit) / 1048576.0 + 200.0, held, next ? "runs" : "FAILED");
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer psqlClock;
        psqlClock.start();
        psql.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("psql")}
                                                     + psqlArgs(QStringLiteral("SELECT * FROM generate_series(1, %1)").arg(held)));
        psql.waitForFinished(-1);
        const double psqlMs = double(psqlClock.nsecsElapsed()) / 1e6;
        const QList<QByteArray> lines = psql.readAllStandardError().trimmed().split('\n');
        std::printf("psql -At, the same %d rows held whole: %.0f ms, peak %.0f MB\n", held, psqlMs,
                    lines.isEmpty() ? 0.0 : lines.last().toDouble() / 1024.0);
    }

    delete form;
    Heskel280Package::PackageFinalize();
    dm.Disconnect();
    BenchCluster::RunScript({QStringLiteral("destroy"), BenchCluster::StateDir()});
    return 0;
}
