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
#include "bench/BenchCluster.h"
#include "platform/query/PgQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString kState = QStringLiteral(QOR_BENCH_STATE);
const QString kSelect = QStringLiteral("SELECT id, code, amount, stamp, flag FROM bench_fetch");

TPgConnectParams g_params;

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void PsqlAt(benchmark::State& state)
{
    const QStringList args{QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), g_params.host,
                           QStringLiteral("-p"), QString::number(g_params.port), QStringLiteral("-U"), g_params.user,
                           QStringLiteral("-d"), g_params.database, QStringLiteral("-c"), kSelect};
    for (auto _ : state) {
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        psql.start(QStringLiteral("psql"), args);
        if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            return;
        }
    }
}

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
        rss = residentMb() - before;
        benchmark::DoNotOptimize(query.RecordCount());
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = rss;
}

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
        firstRowMs = double(clock.nsecsElapsed()) / 1e6;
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

// Streaming open: time until the first row is readable, then the rest read cell by cell.
void QueryStreamingOpenAndReadAll(benchmark::State& state)
{
    TPgConnection conn;
    conn.Open(g_params);
    double firstRowMs = 0;
    for (auto _ : state) {
        TPgQuery query;
        query.SetConnection(&conn);
        query.SetStreaming(true);
        query.SetSQL(kSelect);
        QElapsedTimer clock;
        clock.start();
        query.Open();
        benchmark::DoNotOptimize(query.Fields()[0]->Value());
        firstRowMs = double(clock.nsecsElapsed()) / 1e6;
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

} // namespace

BENCHMARK(PsqlAt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QueryOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QueryOpenAndReadAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueryStreamingOpenAndReadAll)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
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
    const int rows = qEnvironmentVariableIsSet("QOR_BENCH_ROWS") ? qEnvironmentVariableIntValue("QOR_BENCH_ROWS") : 1000000;
    int status = 0;
    try {
        TPgConnection conn;
        conn.Open(g_params);
        conn.Execute(QStringLiteral("CREATE TABLE bench_fetch (id int, code text, amount numeric(12,2), stamp timestamp, flag bool);"
                                    "INSERT INTO bench_fetch SELECT i, 'A-' || i, i * 0.25,"
                                    " TIMESTAMP '2020-01-01 08:00' + i * INTERVAL '1 minute 0.123456 seconds', i % 3 = 0"
                                    " FROM generate_series(1, :rows) i"),
                     {{QStringLiteral("rows"), rows}});
        conn.Execute(QStringLiteral("VACUUM ANALYZE bench_fetch"));
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}
