// Fetching a large result into a query dataset, next to psql -At reading the same rows.
//
// Starts a private PostgreSQL cluster (scripts/pgcluster.sh), fills a table with
// QOR_BENCH_ROWS rows (default 1,000,000) of integer, text, numeric(12,2), timestamp and
// boolean, and times
//  - psql -At writing every row as text to /dev/null (the peer; psql shows its first row
//    only once the whole result has arrived),
//  - TPgQuery::Open (the rows land in the dataset; cells are converted when read),
//  - Open followed by reading every cell through the fields, reading the whole result
//    first (the default) and row by row (streaming open).
// Counters: rss_mb, the resident memory the open dataset added; first_row_ms, the time
// until the first row could be read.
//
// Then, each side in a process of its own and alternating with psql -At over the same rows:
//  - a streaming open whose rows arrive while the event loop runs, at 100,000 and
//    1,000,000 rows: the time until the last row is in and the longest step the event
//    loop was held (a zero-interval timer measures the gaps between its ticks);
//  - a streaming read of 1,000,000 and 10,000,000 generated rows with a window of the
//    last 10,000 rows: time and peak resident memory (VmHWM) of the whole process.
#include "bench/BenchCluster.h"
#include "platform/query/PgQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

// Directory that holds the cluster's state; main passes the same one to destroy and start, so both
// act on the same cluster.
const QString kState = QStringLiteral(QOR_BENCH_STATE);
// The readers take the columns by position as Fields()[0] to Fields()[4], and StreamReport appends
// a WHERE clause to this text, so it must keep five columns and end right after the table name.
const QString kSelect = QStringLiteral("SELECT id, code, amount, stamp, flag FROM bench_fetch");

// Set in main before anything reads it: from the cluster's env in the parent, from the command
// line in a stream child.
TPgConnectParams g_params;

// The second field of statm is the resident size in pages, so it is scaled by the page size:
// 25,600 pages of 4,096 bytes give 100 MB. An unreadable or short file gives 0.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Each iteration starts a new psql, so process start and connecting are part of the time. -X skips
// the user's psqlrc, whose settings could change the output.
void PsqlAt(benchmark::State& state)
{
    const QStringList args{QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), g_params.host,
                           QStringLiteral("-p"), QString::number(g_params.port), QStringLiteral("-U"), g_params.user,
                           QStringLiteral("-d"), g_params.database, QStringLiteral("-c"), kSelect};
    for (auto _ : state) {
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        psql.start(QStringLiteral("psql"), args);
        // -1 waits without a time limit, since a large table may outlast the default 30 seconds; a
        // psql that cannot be started returns false here and skips the benchmark.
        if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            return;
        }
    }
}

// The connection is opened once outside the loop, so the time covers the query and not the
// connecting.
void QueryOpen(benchmark::State& state)
{
    TPgConnection conn;
    conn.Open(g_params);
    double rss = 0;
    for (auto _ : state) {
        TPgQuery query;
        query.SetConnection(&conn);
        query.SetSQL(kSelect);
        const double before = residentMb();
        query.Open();
        // Overwritten in each iteration, so the counter shows the last one. It is taken while the
        // dataset is still open, because Close would let the rows go.
        rss = residentMb() - before;
        benchmark::DoNotOptimize(query.RecordCount());
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = rss;
}

// Times the open plus a walk over the rows that touches each of the five cells. The checksum
// counts valid values, so a table of 1,000,000 rows without nulls should report 5,000,000 cells.
void QueryOpenAndReadAll(benchmark::State& state)
{
    TPgConnection conn;
    conn.Open(g_params);
    double firstRowMs = 0;
    for (auto _ : state) {
        TPgQuery query;
        query.SetConnection(&conn);
        query.SetSQL(kSelect);
        QElapsedTimer clock;
        clock.start();
        query.Open();
        benchmark::DoNotOptimize(query.Fields()[0]->Value());
        // Taken before the walk, so it holds the open and one cell read and nothing of the loop
        // below.
        firstRowMs = double(clock.nsecsElapsed()) / 1e6;
        qint64 checksum = 0;
        // The field pointers are fetched once per open, which keeps the lookup out of the inner
        // loop. They belong to this query and must not be used past its life.
        const QList<TField*> fields{query.Fields()[0], query.Fields()[1], query.Fields()[2], query.Fields()[3], query.Fields()[4]};
        for (query.First(); !query.Eof(); query.Next())
            for (TField* f : fields)
                checksum += f->Value().isValid() ? 1 : 0;
        benchmark::DoNotOptimize(checksum);
        state.counters["cells"] = double(checksum);
        state.counters["first_row_ms"] = firstRowMs;
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
}

// Streaming open: time until the first row is readable, then the rest read cell by cell.
void QueryStreamingOpenAndReadAll(benchmark::State& state)
{
    TPgConnection conn;
    conn.Open(g_params);
    double firstRowMs = 0;
    for (auto _ : state) {
        TPgQuery query;
        query.SetConnection(&conn);
        // Set before Open, as the mode decides how that open brings in its rows.
        query.SetStreaming(true);
        query.SetSQL(kSelect);
        QElapsedTimer clock;
        clock.start();
        query.Open();
        benchmark::DoNotOptimize(query.Fields()[0]->Value());
        firstRowMs = double(clock.nsecsElapsed()) / 1e6;
        // Called after the first-row time is taken, so first_row_ms leaves out the wait for the
        // remaining rows, while the benchmark's own time includes it.
        query.FetchAllRows();
        qint64 checksum = 0;
        const QList<TField*> fields{query.Fields()[0], query.Fields()[1], query.Fields()[2], query.Fields()[3], query.Fields()[4]};
        for (query.First(); !query.Eof(); query.Next())
            for (TField* f : fields)
                checksum += f->Value().isValid() ? 1 : 0;
        benchmark::DoNotOptimize(checksum);
        state.counters["cells"] = double(checksum);
        state.counters["first_row_ms"] = firstRowMs;
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
}

// --- the per-process measurements

const QString kGenerated = QStringLiteral(
    "SELECT i AS id, 'A-' || i AS code, (i * 0.25)::numeric(12,2) AS amount,"
    " TIMESTAMP '2020-01-01 08:00' + i * INTERVAL '1 minute 0.123456 seconds' AS stamp, i % 3 = 0 AS flag"
    " FROM generate_series(1, %1) i");

// VmHWM is a high-water mark that does not fall when memory is freed, which is why each streamed
// read gets a new process. The line gives kB: "VmHWM: 51200 kB" becomes 50.0.
double peakResidentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Runs in a child process: one streamed read, printed as "ms longest_step_ms peak_rss_mb rows".
int StreamChild(const QString& sql, int window)
{
    TPgConnection conn;
    conn.Open(g_params);
    TPgQuery query;
    query.SetConnection(&conn);
    query.SetStreaming(true);
    // StreamReport passes 0 for the event-loop case and 10,000 for the windowed one.
    query.SetRowWindow(window);
    query.SetSQL(sql);
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStep = 0;
    QTimer ticker;
    ticker.setInterval(0);
    // The lambda refers to clock, lastTick and longestStep; they are declared before ticker, so
    // they outlive it. With ticks at 5, 7 and 30 ms the longest step is 23 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStep = std::max(longestStep, now - lastTick);
        lastTick = now;
    });
    clock.start();
    query.Open();
    // Restarts the gap measurement after Open, so the blocking part of the open does not count as
    // a held event loop. The total time still includes it, because clock started earlier.
    lastTick = clock.nsecsElapsed();
    ticker.start();
    // The rows arrive through the event loop, so it must be turned here. The error check ends the
    // loop when the stream breaks and the last row will not come.
    while (!query.AllRowsFetched() && !query.StreamError())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Read before Last and the value access below, which therefore stay out of the time.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ticker.stop();
    if (query.StreamError()) {
        fprintf(stderr, "%s\n", query.StreamError()->what());
        return 1;
    }
    query.Last();
    benchmark::DoNotOptimize(query.Fields()[0]->Value());
    // RunChild splits this line at single spaces, so the order and the separators must match it,
    // and nothing else may go to stdout. Dropped plus kept rows give the total seen: 9,990,000 +
    // 10,000 = 10,000,000.
    printf("%.1f %.1f %.1f %lld\n", ms, double(longestStep) / 1e6, peakResidentMb(),
           qlonglong(query.RowsDropped() + query.RecordCount()));
    return 0;
}

// The zeros stand when a child fails; rows = 0 then differs from the expected count and
// StreamReport prints a message.
struct ChildResult {
    double ms = 0;
    double longestStepMs = 0;
    double peakMb = 0;
    qint64 rows = 0;
};

// Starts this same program again as a stream child. The seven arguments and the program name make
// the argc of 8 that main tests for, and their order must match the argv indexes there.
ChildResult RunChild(const QString& program, const QString& sql, int window)
{
    QProcess child;
    child.start(program, {QStringLiteral("--stream-child"), g_params.host, QString::number(g_params.port), g_params.user,
                          g_params.database, QString::number(window), sql});
    child.waitForFinished(-1);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    ChildResult r;
    // Empty output still splits into one empty element, so the size is compared with 4 before the
    // fields are read.
    if (child.exitCode() != 0 || f.size() < 4) {
        fprintf(stderr, "stream child failed: %s\n", child.readAllStandardError().constData());
        return r;
    }
    r.ms = f[0].toDouble();
    r.longestStepMs = f[1].toDouble();
    r.peakMb = f[2].toDouble();
    r.rows = f[3].toLongLong();
    return r;
}

// Wall time of a whole psql process, including its start and its connection; the time a stream
// child prints begins after it has connected.
double RunPsql(const QString& sql)
{
    QElapsedTimer clock;
    clock.start();
    QProcess psql;
    psql.setStandardOutputFile(QProcess::nullDevice());
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), g_params.host,
                                        QStringLiteral("-p"), QString::number(g_params.port), QStringLiteral("-U"), g_params.user,
                                        QStringLiteral("-d"), g_params.database, QStringLiteral("-c"), sql});
    psql.waitForFinished(-1);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Psql and the stream take turns within each round, so a slow spell of the machine tends to touch
// both. Times keep the smallest of the rounds, the step and the peak the largest.
void StreamReport(const QString& program)
{
    const int rounds = 3;
    printf("\nEvent-loop streaming, each side in its own process, alternating (best of %d):\n", rounds);
    printf("%-28s %12s %12s %16s %10s\n", "case", "psql ms", "stream ms", "longest step ms", "ratio");
    for (const int rows : {100000, 1000000}) {
        // The ids run from 1 without gaps, so id <= 100000 selects exactly 100,000 rows, provided
        // the table was filled with at least that many.
        const QString sql = kSelect + QStringLiteral(" WHERE id <= %1").arg(rows);
        double psqlBest = 1e18, streamBest = 1e18, stepWorst = 0;
        for (int k = 0; k < rounds; ++k) {
            psqlBest = std::min(psqlBest, RunPsql(sql));
            const ChildResult r = RunChild(program, sql, 0);
            if (r.rows != rows)
                fprintf(stderr, "stream read %lld of %d rows\n", r.rows, rows);
            streamBest = std::min(streamBest, r.ms);
            stepWorst = std::max(stepWorst, r.longestStepMs);
        }
        // The ratio is stream time over psql time: 300 ms against 200 ms prints 1.50.
        printf("%-28s %12.1f %12.1f %16.1f %10.2f\n", qPrintable(QStringLiteral("event loop %1 rows").arg(rows)), psqlBest,
               streamBest, stepWorst, streamBest / psqlBest);
    }
    printf("\nWindow of the last 10,000 rows over generated rows (best time, highest peak of %d):\n", rounds);
    printf("%-28s %12s %12s %16s\n", "case", "psql ms", "stream ms", "peak rss MB");
    double peak1M = 0;
    for (const int rows : {1000000, 10000000}) {
        // These rows come from generate_series, so QOR_BENCH_ROWS does not limit them. The "% 3"
        // in the text survives arg(), which replaces a percent sign only when a digit follows
        // directly.
        const QString sql = kGenerated.arg(rows);
        double psqlBest = 1e18, streamBest = 1e18, peak = 0;
        for (int k = 0; k < rounds; ++k) {
            psqlBest = std::min(psqlBest, RunPsql(sql));
            const ChildResult r = RunChild(program, sql, 10000);
            if (r.rows != rows)
                fprintf(stderr, "windowed read saw %lld of %d rows\n", r.rows, rows);
            streamBest = std::min(streamBest, r.ms);
            peak = std::max(peak, r.peakMb);
        }
        // Kept for the comparison after the next size, so the 1,000,000 case must run first. A
        // quotient near 1 means the memory follows the window and not the row count: 55 MB over 50
        // MB prints 1.10.
        if (rows == 1000000)
            peak1M = peak;
        printf("%-28s %12.1f %12.1f %16.1f\n", qPrintable(QStringLiteral("window %1 rows").arg(rows)), psqlBest, streamBest, peak);
        if (rows == 10000000 && peak1M > 0)
            printf("peak at 10M / peak at 1M: %.2f\n", peak / peak1M);
    }
}

} // namespace

// Fixed iteration counts keep the library from choosing its own; one iteration is already a
// complete fetch of the table.
BENCHMARK(PsqlAt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QueryOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QueryOpenAndReadAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueryStreamingOpenAndReadAll)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must stay ahead of the cluster commands below: a child uses the parent's running cluster,
    // and destroying kState here would take it away.
    if (argc == 8 && QByteArray(argv[1]) == "--stream-child") {
        g_params.host = QString::fromLocal8Bit(argv[2]);
        g_params.port = QByteArray(argv[3]).toInt();
        g_params.user = QString::fromLocal8Bit(argv[4]);
        g_params.database = QString::fromLocal8Bit(argv[5]);
        g_params.applicationName = QStringLiteral("bench_db_fetch");
        // An exception becomes a message on stderr and exit code 1, which RunChild checks and
        // passes on.
        try {
            return StreamChild(QString::fromUtf8(argv[7]), QByteArray(argv[6]).toInt());
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    // Clears what an interrupted run may have left behind. The result is ignored, since there may
    // be nothing to destroy.
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    if (!BenchCluster::RunScript({QStringLiteral("start"), kState})) {
        fprintf(stderr, "cannot start the PostgreSQL cluster\n");
        return 1;
    }
    const auto env = BenchCluster::ReadEnv();
    g_params.host = env.value(QStringLiteral("PGHOST"));
    g_params.port = env.value(QStringLiteral("PGPORT")).toInt();
    g_params.user = env.value(QStringLiteral("PGUSER"));
    g_params.database = QStringLiteral("postgres");
    g_params.applicationName = QStringLiteral("bench_db_fetch");
    // A value that is not a number reads as 0.
    const int rows = qEnvironmentVariableIsSet("QOR_BENCH_ROWS") ? qEnvironmentVariableIntValue("QOR_BENCH_ROWS") : 1000000;
    int status = 0;
    try {
        // Declared inside the try block so that the connection is closed before the cluster is
        // destroyed, also when an exception leaves the block.
        TPgConnection conn;
        conn.Open(g_params);
        // The values follow from i and contain no nulls: row 3 has code A-3, amount 0.75 and flag
        // true, and its stamp carries microseconds.
        conn.Execute(QStringLiteral("CREATE TABLE bench_fetch (id int, code text, amount numeric(12,2), stamp timestamp, flag bool);"
                                    "INSERT INTO bench_fetch SELECT i, 'A-' || i, i * 0.25,"
                                    " TIMESTAMP '2020-01-01 08:00' + i * INTERVAL '1 minute 0.123456 seconds', i % 3 = 0"
                                    " FROM generate_series(1, :rows) i"),
                     {{QStringLiteral("rows"), rows}});
        // Runs in a call of its own because PostgreSQL refuses VACUUM inside a transaction block,
        // and several statements sent together form one.
        conn.Execute(QStringLiteral("VACUUM ANALYZE bench_fetch"));
        benchmark::RunSpecifiedBenchmarks();
        // Setting the variable is enough to leave the report out; its value is not looked at.
        if (!qEnvironmentVariableIsSet("QOR_BENCH_NO_STREAM_REPORT"))
            StreamReport(QCoreApplication::applicationFilePath());
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    // Reached after success and after a caught exception alike, so a failed run does not leave its
    // cluster running.
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}
