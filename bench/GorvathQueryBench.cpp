// The database layer's query class over a large result, next to psql -At reading the same
// rows, and Locate over 100,000 rows next to walking the rows by hand.
//
// Starts a private PostgreSQL cluster (scripts/pgcluster.sh) and fills two tables: a
// million rows of five columns and 100,000 rows for the locate runs.
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/Field.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

// Times reading and searching PostgreSQL tables through TQorQuery2, with the psql program and a
// plain row walk as peers. main starts the cluster, connects a TDM1, fills bench_rows and
// bench_locate, runs the registered benchmarks and destroys the cluster. The benchmarks name no
// connection themselves; psql gets its settings from DM1, so main runs them inside the block that
// holds the connected TDM1.
const QString kState = QStringLiteral(QOR_BENCH_STATE);
const QString kSelect = QStringLiteral("SELECT id, code, qty, day, flag FROM bench_rows");
// Both the size of bench_locate and the upper end of the random numbers, so each code looked up
// exists.
constexpr int kLocateRows = 100000;

void PsqlAt(benchmark::State& state)
{
    const QStringList args{"-X", "-At", "-h", DM1->FGetHost(), "-p", QString::number(DM1->FGetPort()),
                           "-U", DM1->FGetUsername(), "-d", DM1->FGetDB(), "-c", kSelect};
    for (auto _ : state) {
        // A new process for each pass: its start and its connection are part of the measured time.
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        psql.start(QStringLiteral("psql"), args);
        // -1 waits without a time limit. SkipWithError does not leave a range-for loop over the
        // state, hence the return.
        if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            return;
        }
    }
}

void QorQueryOpen(benchmark::State& state)
{
    for (auto _ : state) {
        TQorQuery2 query;
        query.SetSQL(kSelect);
        query.Open(state.range(0) != 0);
        benchmark::DoNotOptimize(query.GetCount());
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
}

void QorQueryOpenAndReadAll(benchmark::State& state)
{
    for (auto _ : state) {
        TQorQuery2 query;
        query.SetSQL(kSelect);
        query.Open(false);
        qint64 cells = 0;
        // Fetched once after Open: the field objects follow the cursor, so the inner loop needs no
        // search by name. A million rows make five million reads.
        const QList<TField*> fields = query.GetFieldList("id;code;qty;day;flag");
        for (query.First(); !query.Eof(); query.Next())
            for (TField* f : fields)
                cells += f->Value().isValid() ? 1 : 0;
        benchmark::DoNotOptimize(cells);
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
}

// 1,000 look-ups of random codes in 100,000 rows; the first one builds the hash index.
void LocateHashed(benchmark::State& state)
{
    TQorQuery2 query;
    query.SetSQL(QStringLiteral("SELECT id, code FROM bench_locate"));
    query.Open(false);
    const bool ignoreCase = state.range(0) != 0;
    QRandomGenerator rng(42);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // bounded excludes its upper end, so the numbers run from 1 to 100,000. The lower-case
            // "a-" matches the stored "A-" only when case is ignored; the exact Locate therefore
            // gets the upper-case form.
            const QString code = QStringLiteral("a-%1").arg(rng.bounded(1, kLocateRows + 1));
            const bool found = ignoreCase ? query.LocateIC("code", code) : query.Locate("code", code.toUpper());
            benchmark::DoNotOptimize(found);
        }
    }
    state.counters["lookups_per_s"] = benchmark::Counter(1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The peer: the same look-ups by walking the rows and comparing the field.
void LocateByWalking(benchmark::State& state)
{
    TQorQuery2 query;
    query.SetSQL(QStringLiteral("SELECT id, code FROM bench_locate"));
    query.Open(false);
    TField* code = query.FieldByName("code");
    QRandomGenerator rng(42);
    for (auto _ : state) {
        // Ten look-ups a pass instead of 1,000, as a walk reads about 50,000 rows on average; the
        // counter is a rate, so the two stay comparable.
        for (int i = 0; i < 10; ++i) {
            const QString wanted = QStringLiteral("A-%1").arg(rng.bounded(1, kLocateRows + 1));
            bool found = false;
            // Next still runs after a hit, so the cursor stops one row past it; only found is
            // used, and First starts each search anew.
            for (query.First(); !query.Eof() && !found; query.Next())
                found = code->AsString() == wanted;
            benchmark::DoNotOptimize(found);
        }
    }
    state.counters["lookups_per_s"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(PsqlAt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QorQueryOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QorQueryOpenAndReadAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LocateHashed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LocateByWalking)->Unit(benchmark::kMillisecond);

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
    // A value that is not a number reads as 0, and generate_series(1, 0) then leaves bench_rows
    // empty.
    const int rows = qEnvironmentVariableIsSet("QOR_BENCH_ROWS") ? qEnvironmentVariableIntValue("QOR_BENCH_ROWS") : 1000000;
    int status = 0;
    {
        // The block ends dm before the script destroys the server it is connected to.
        TDM1 dm;
        BenchCluster::PointSession(dm, env, QStringLiteral("postgres"));
        TDM1::DisableSQLLog();
        try {
            // No application schema here: the session variables need no tables.
            dm.GetConnection().Connect();
            TQorDatabase& db = dm.GetQorDatabase();
            // Row 3, for example, becomes A-3, 0.75, 2020-01-04, true.
            db.ExecSql(QStringLiteral("CREATE TABLE bench_rows (id int, code text, qty float8, day date, flag bool);"
                                      "INSERT INTO bench_rows SELECT i, 'A-' || i, i * 0.25, DATE '2020-01-01' + i % 3000, i % 3 = 0"
                                      " FROM generate_series(1, :rows) i"),
                       {rows});
            db.ExecSql(QStringLiteral("CREATE TABLE bench_locate AS SELECT i AS id, 'A-' || i AS code FROM generate_series(1, :n) i"),
                       {kLocateRows});
            // VACUUM cannot run in a transaction block, so it stays a call of its own.
            db.ExecSql(QStringLiteral("VACUUM ANALYZE bench_rows"));
            benchmark::RunSpecifiedBenchmarks();
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
    }
    benchmark::Shutdown();
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}
