// The planning board over a resource timeline of a million rows (100 resources, one year,
// 20,000 entities), one group with a data source per resource and counts and sums kept at
// week and entity level, next to PostgreSQL doing the same work:
//  - open: the board's open (statement, copy, entity order) next to psql -At printing the rows;
//  - grouping: activating the group, building the row table and reading every group's
//    aggregates once, next to GROUP BY ROLLUP over the same levels and rows;
//  - live aggregates: a row's hours changed (then the row moved a day) through MasterData and
//    its resource's aggregates read on all levels, next to an UPDATE plus the same sums read
//    through an index; median and 99th percentile per edit as counters;
//  - first paint of a view of 60 rows and 30 columns; memory with all data sources against
//    a tenth of them.
// QOR_BENCH_ROWS, QOR_BENCH_RESOURCES and QOR_BENCH_GROUP change the sizes.
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "planningboard/UPlantafel.DataSource.h"
#include "planningboard/UPlantafel.GridViewCustomDS.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Defaults that main may replace before it fills the tables. Each run of g_resources rows covers
// one day for all resources: with these values row 12345 goes to resource 46 and entity 13, on day
// offset 123 (3 May) at 07:00 with 2.5 hours.
int g_rows = 1000000;
int g_resources = 100;
int g_group = 100;
constexpr int kEntities = 20000;

// Covers the same period as NewBoard. The end is compared as a date, so rows at any hour of 29
// December count; from Monday 1 January to that Sunday are exactly 52 ISO weeks.
const QString kPeerSelect = QStringLiteral(
    "SELECT ti_resource_id, to_char(ti_date_start, 'IYYY')::int, to_char(ti_date_start, 'IW')::int, "
    "to_char(ti_date_start, 'IDDD')::int, ti_date_start::date, to_char(ti_date_start, 'IYYYIW')::int, -1, -1, "
    "ti_a2_id, ti_id, ti_date_start, ti_date_end, ti_conflicted, ti_hours, a2_ab_ix, a2_n, ti_a2_id "
    "FROM scheduling.resource_timeline JOIN scheduling.timeline_entity ON a2_id = ti_a2_id "
    "WHERE ti_date_start >= '2024-01-01' AND ti_date_start::date <= '2024-12-29'");

// Heap bytes in use, in KiB (resident size does not shrink when memory is freed).
qint64 RssKb()
{
    return qint64(mallinfo2().uordblks / 1024);
}

// Returns a configured board that is not yet active; the callers decide when to open it, and
// whether that is timed. Data sources get the resource ids 1 to dataSources. With 0 the loop adds
// nothing, hence the null check on the group.
std::unique_ptr<TPlantafelContainerDataSource> NewBoard(int dataSources)
{
    auto board = std::make_unique<TPlantafelContainerDataSource>();
    board->SetName(QStringLiteral("Board"));
    board->SetStartDate(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    board->SetEndDate(QDateTime(QDate(2024, 12, 29), QTime(0, 0)));
    for (int r = 1; r <= dataSources; ++r)
        board->AddSubViewDataSource(QStringLiteral("G"), r);
    if (TPlantafelSubViewGroup* group = board->GetGroup(QStringLiteral("G"))) {
        group->SetMode(ptsvmCalendarWeekGroupedByWeek);
        group->IncludeAggregate(QStringLiteral("Count(ti_id)"), ptfldWeek);
        group->IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldWeek);
        group->IncludeAggregate(QStringLiteral("Count(ti_id)"), ptfldEntity);
        group->IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldEntity);
    }
    // The id list names all g_resources however many data sources were added, so boards of
    // different sizes select the same rows. Three resources give the text " 1, 2, 3 ".
    QStringList ids;
    for (int r = 1; r <= g_resources; ++r)
        ids << QString::number(r);
    board->SetResIDSelectSQL({u' ' + ids.join(QStringLiteral(", ")) + u' '});
    return board;
}

// Reads every group's aggregates of the weekly and the weekly entity level once.
double ReadAllAggregates(TPlantafelSubViewGroup& group)
{
    double total = 0;
    for (int i = 0; i < group.DataSourceCount(); ++i) {
        TPlantafelSubViewDataSource& ds = *group.DataSource(i);
        // Held while this source's data sets are ranged and walked, and released before the next
        // source is taken.
        QMutexLocker lock(&ds.DataLock());
        for (TPlantafelGroupingDepth depth : {ptglResourceYearWeek, ptglResourceYearWeekEntity}) {
            const TPlantafelGroupingLevelInfo& entry = ds.Data()->FGroupingLevelsInfo[depth];
            TClientDataSet& cds = *entry.CDS;
            // A range on the first key field alone keeps all of this resource's rows, whatever
            // their year, week or entity.
            cds.SetRange({ds.ResourceID()}, {ds.ResourceID()});
            std::vector<TAggregate*> aggs;
            // FMapping turns an aggregate of the group into its index at this depth; a negative
            // index means it is not kept there and is left out.
            for (int m = 0; m < group.ActiveAggregatesMapping().Count(); ++m)
                if (const int a = group.ActiveAggregatesMapping().Items(m).FMapping[depth]; a >= 0)
                    aggs.push_back(cds.Aggregates()[a]);
            if (cds.IsEmpty())
                continue;
            cds.First();
            // After First() the cursor stands on the first row of the range, so lo and the
            // exclusive end hi are positions in the data set and not offsets from zero.
            const int lo = cds.CurrentPosition();
            const int hi = lo + cds.RecordCount();
            const int level = entry.GrpLvlStateIdx;
            for (int pos = lo; pos < hi;) {
                // Value() takes no position and depends on the cursor, so the cursor is moved to
                // the group's row before the aggregates are read.
                if (pos != cds.CurrentPosition())
                    cds.MoveBy(pos - cds.CurrentPosition());
                for (TAggregate* a : aggs)
                    total += a->Value().toDouble();
                // Jumps to the end of the group, so each group is read once: if the bounds of
                // position 10 end at 15, the next read is at 15. The pos + 1 makes sure the loop
                // advances.
                pos = std::max(pos + 1, cds.GroupBounds(pos, level).second);
            }
        }
    }
    return total;
}

std::unique_ptr<TPlantafelContainerDataSource> g_board; // opened and activated once, for the live runs

void PsqlAt(benchmark::State& state)
{
    // -X keeps a personal psqlrc from changing the run, and -At prints bare rows without alignment
    // or headings. The output goes to the null device, so no terminal or file is measured; process
    // start and connection are.
    const QStringList args{"-X", "-At", "-h", DM1->FGetHost(), "-p", QString::number(DM1->FGetPort()),
                           "-U", DM1->FGetUsername(), "-d", DM1->FGetDB(), "-c", kPeerSelect};
    for (auto _ : state) {
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        psql.start(QStringLiteral("psql"), args);
        // Waits without a time limit. A psql that could not be started and one that ended with an
        // error both end the benchmark as skipped.
        if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            return;
        }
    }
}

void BoardOpen(benchmark::State& state)
{
    for (auto _ : state) {
        // No data sources, so only the opening of the rows is measured, without any grouping. The
        // board is destroyed with the clock stopped.
        auto board = NewBoard(0);
        board->SetActive(true);
        benchmark::DoNotOptimize(board->MasterData().RecordCount());
        state.counters["rows"] = board->MasterData().RecordCount();
        state.PauseTiming();
        board.reset();
        state.ResumeTiming();
    }
}

void ServerGroupByRollup(benchmark::State& state)
{
    for (auto _ : state) {
        // ROLLUP over four columns returns five levels, from single entities up to the grand
        // total, and the groups counter includes the subtotals. The limit on the resource id
        // matches the data sources 1 to g_group. No end date is needed, because the generated rows
        // stop on 25 December.
        auto q = DM1->GetQorDatabase().OpenSql(QStringLiteral(
            "SELECT ti_resource_id, to_char(ti_date_start, 'IYYY')::int y, to_char(ti_date_start, 'IW')::int w, ti_a2_id, "
            "count(ti_id), sum(ti_hours) FROM scheduling.resource_timeline "
            "WHERE ti_date_start >= '2024-01-01' AND ti_resource_id <= :g "
            "GROUP BY ROLLUP (ti_resource_id, y, w, ti_a2_id)"),
            {g_group});
        benchmark::DoNotOptimize(q->RecordCount());
        state.counters["groups"] = q->RecordCount();
    }
}

void GroupActivateAndAggregates(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto board = NewBoard(g_group);
        TPlantafelSubViewGroup& group = *board->GetGroup(QStringLiteral("G"));
        group.SetActive(false);
        board->SetActive(true); // opens the rows and activates the group
        // Switched off again so that the timed activation below starts with the rows already
        // loaded. The heap baseline is taken after this, so heap_mb leaves those rows out.
        group.SetActive(false);
        const qint64 before = RssKb();
        state.ResumeTiming();
        // Splits the one measured span: activation and the row table of the first data source get
        // their own counters, while reading the aggregates shows only in the total.
        QElapsedTimer t;
        t.start();
        group.SetActive(true);
        const qint64 activation = t.nsecsElapsed();
        t.restart();
        const int rows = group.DataSource(0)->GetRecordCount();
        const qint64 rowTable = t.nsecsElapsed();
        benchmark::DoNotOptimize(ReadAllAggregates(group));
        state.PauseTiming();
        state.counters["activation_ms"] = double(activation) / 1e6;
        state.counters["row_table_ms"] = double(rowTable) / 1e6;
        state.counters["grid_rows"] = rows;
        state.counters["heap_mb"] = double(RssKb() - before) / 1024.0;
        // Hands the active board on to LiveEdit and FirstPaint, which skip with an error if this
        // benchmark was filtered out.
        g_board = std::move(board);
        state.ResumeTiming();
    }
}

void LiveEdit(benchmark::State& state)
{
    if (!g_board) {
        state.SkipWithError("no active board");
        return;
    }
    TPlantafelSubViewGroup& group = *g_board->GetGroup(QStringLiteral("G"));
    TClientDataSet& m = g_board->MasterData();
    std::vector<qint64> times;
    int row = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The row's hours change, then it moves a day; after each step its resource's
        // aggregates are read on all levels.
        for (int step = 0; step < 2; ++step) {
            // The factor 7919 scatters the edits over the data set; record numbers start at 1, so
            // row 0 edits record 1 and row 1 record 7920. Both steps use the same row value, and
            // the product stays far inside int for the 200 iterations.
            m.SetRecNo(1 + (row * 7919) % m.RecordCount());
            const int res = m.FieldValue("_resourceid").toInt();
            m.Edit();
            if (step == 0)
                m.SetFieldValue("ti_hours", m.FieldByName("ti_hours")->AsFloat() + 1.0);
            else
                m.SetFieldValue("_dayy", m.FieldValue("_dayy").toInt() + 1);
            m.Post();
            // The trace times count from the start of the edit and are not reset per step.
            // Printing happens inside the measured span, so figures from a traced run are not
            // comparable.
            if (qEnvironmentVariableIsSet("QOR_BENCH_TRACE"))
                fprintf(stderr, "  post %lld us\n", t.nsecsElapsed() / 1000);
            TPlantafelSubViewDataSource* ds = group.GetSubViewDataSource(res);
            // Resources above g_group have no data source; their edit is still timed, but there is
            // nothing to read.
            if (!ds)
                continue;
            QMutexLocker lock(&ds->DataLock());
            // Built after Post, so the year and week are those the current record holds then.
            // These three values lead the key at every depth of the loop below, which lets one key
            // narrow all of them to a single week.
            const QVariantList key{res, m.FieldValue("_year"), m.FieldValue("_week")};
            for (int d = ptglResourceYearWeek; d <= ptglResourceYearWeekDayEntity; ++d) {
                TClientDataSet& cds = *ds->Data()->FGroupingLevelsInfo[size_t(d)].CDS;
                cds.SetRange(key, key);
                cds.First();
                for (int a = 0; a < group.ActiveAggregatesMapping().Count(); ++a)
                    if (const int p = group.ActiveAggregatesMapping().Items(a).FMapping[size_t(d)]; p >= 0)
                        benchmark::DoNotOptimize(cds.Aggregates()[p]->Value());
                if (qEnvironmentVariableIsSet("QOR_BENCH_TRACE"))
                    fprintf(stderr, "  depth %d %lld us\n", d, t.nsecsElapsed() / 1000);
            }
        }
        times.push_back(t.nsecsElapsed());
        if (qEnvironmentVariableIsSet("QOR_BENCH_TRACE"))
            fprintf(stderr, "edit %d: %lld us\n", row, times.back() / 1000);
        ++row;
    }
    // Sorting turns percentiles into plain indexes: with 200 samples the median is entry 100 and
    // the 99th percentile entry 198, the second slowest. A sample covers both steps of an edit.
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_us"] = double(times[times.size() / 2]) / 1e3;
        state.counters["p99_us"] = double(times[std::min(times.size() - 1, times.size() * 99 / 100)]) / 1e3;
    }
}

void ServerUpdateAndSums(benchmark::State& state)
{
    TQorDatabase& db = DM1->GetQorDatabase();
    std::vector<qint64> times;
    int row = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The same stride as in LiveEdit, but applied to ti_id instead of a record number.
        const int id = 1 + (row * 7919) % g_rows;
        db.ExecSql(QStringLiteral("UPDATE scheduling.resource_timeline SET ti_hours = ti_hours + 1 WHERE ti_id = :id"), {id});
        db.ExecSql(QStringLiteral("UPDATE scheduling.resource_timeline SET ti_date_start = ti_date_start + interval '1 day' "
                                  "WHERE ti_id = :id"),
                   {id});
        // r is the row just moved, so the sums cover its resource in the week it now lies in.
        // date_trunc gives that week's Monday and the end is exclusive: a row on 4 January sums
        // from 1 January up to, but not including, 8 January.
        auto q = db.OpenSql(QStringLiteral(
            "SELECT count(*), sum(t.ti_hours) FROM scheduling.resource_timeline t "
            "JOIN scheduling.resource_timeline r ON r.ti_id = :id "
            "WHERE t.ti_resource_id = r.ti_resource_id AND t.ti_date_start >= date_trunc('week', r.ti_date_start) "
            "AND t.ti_date_start < date_trunc('week', r.ti_date_start) + interval '7 days' "
            "GROUP BY ROLLUP (t.ti_a2_id, t.ti_date_start::date)"),
            {id});
        benchmark::DoNotOptimize(q->RecordCount());
        times.push_back(t.nsecsElapsed());
        ++row;
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_us"] = double(times[times.size() / 2]) / 1e3;
        state.counters["p99_us"] = double(times[std::min(times.size() - 1, times.size() * 99 / 100)]) / 1e3;
    }
}

void FirstPaint(benchmark::State& state)
{
    if (!g_board) {
        state.SkipWithError("no active board");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        TQorGridViewCustomDS view;
        view.setObjectName(QStringLiteral("tvBench"));
        const char* fields[] = {"_yweek", "a2_n", "ti_hours", "ti_date_start", "_dayy"};
        // The five fields repeat over the 30 columns, six times each. All of this setup is
        // untimed.
        for (int c = 0; c < 30; ++c) {
            view.CreateItem(QStringLiteral("c%1").arg(c));
            view.DataBinding(c)->FieldName = QString::fromLatin1(fields[c % 5]);
            view.Column(c).Width = 60;
        }
        // Room for 60 rows of one and a half font heights, plus a margin. The order of the factors
        // matters: 3 / 2 on its own would be 1 in whole numbers. A font height of 16 gives 1500.
        view.resize(30 * 60 + 40, 60 * view.fontMetrics().height() * 3 / 2 + 60);
        state.ResumeTiming();
        view.SetCustomDataSource(g_board->GetGroup(QStringLiteral("G"))->DataSource(0));
        // grab() renders the widget into a pixmap without showing it, so the measured time runs
        // from attaching the data source to the finished picture.
        const QImage shot = view.grab().toImage();
        benchmark::DoNotOptimize(shot.width());
        state.PauseTiming();
        // The data source belongs to g_board and outlives the view, so it is detached before the
        // view goes.
        view.SetCustomDataSource(nullptr);
        state.ResumeTiming();
    }
}

void MemoryRatio(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // g_board stays empty from here on, so this benchmark has to run after those that use it.
        g_board.reset();
        // Each board is measured against its own baseline and is still alive when the difference
        // is taken. The loaded rows are included and equal in both, so they pull the ratio down:
        // 500 MB of rows with 1 MB per source gives 600 / 510, about 1.18, for 100 against 10
        // sources.
        auto measure = [](int dataSources) {
            const qint64 before = RssKb();
            auto board = NewBoard(dataSources);
            board->SetActive(true);
            board->GetGroup(QStringLiteral("G"))->DataSource(0)->GetRecordCount();
            ReadAllAggregates(*board->GetGroup(QStringLiteral("G")));
            return RssKb() - before;
        };
        // At least one source, because measure reads DataSource(0); a g_group of 5 would otherwise
        // give 0.
        const qint64 small = measure(std::max(1, g_group / 10));
        const qint64 large = measure(g_group);
        state.counters["rss_small_mb"] = double(small) / 1024.0;
        state.counters["rss_large_mb"] = double(large) / 1024.0;
        state.counters["ratio"] = small > 0 ? double(large) / double(small) : 0.0;
        // The whole body runs with the clock stopped, so the result is in the counters and not in
        // the reported time.
        state.ResumeTiming();
    }
}

} // namespace

// Benchmarks run in the order of registration, and the later ones rely on it:
// GroupActivateAndAggregates fills g_board for LiveEdit and FirstPaint, and MemoryRatio clears it.
// The fixed iteration counts keep the library from repeating the long runs.
BENCHMARK(PsqlAt)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BoardOpen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ServerGroupByRollup)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GroupActivateAndAggregates)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LiveEdit)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(ServerUpdateAndSums)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MemoryRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The sizes must be positive whole numbers, since rows and resources also serve as divisors.
    // They are read before the tables are filled, and g_group after g_resources because it
    // defaults to it.
    if (qEnvironmentVariableIsSet("QOR_BENCH_ROWS"))
        g_rows = qEnvironmentVariableIntValue("QOR_BENCH_ROWS");
    if (qEnvironmentVariableIsSet("QOR_BENCH_RESOURCES"))
        g_resources = qEnvironmentVariableIntValue("QOR_BENCH_RESOURCES");
    g_group = qEnvironmentVariableIsSet("QOR_BENCH_GROUP") ? qEnvironmentVariableIntValue("QOR_BENCH_GROUP") : g_resources;
    // A cluster of this run's own, in a fresh folder that goes with the run: two runs at
    // once (or a run beside another build's) never share or destroy each other's server.
    QTemporaryDir stateDir(QDir::tempPath() + QStringLiteral("/qor-bench-board-XXXXXX"));
    if (!stateDir.isValid()) {
        fprintf(stderr, "cannot make a state folder\n");
        return 1;
    }
    BenchCluster::UseStateDir(stateDir.path());
    // A failed start may leave parts of a cluster behind, so destroy is run before giving up.
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_template"))) {
        BenchCluster::RunScript({QStringLiteral("destroy"), BenchCluster::StateDir()});
        return 1;
    }
    const auto env = BenchCluster::ReadEnv();
    int status = 0;
    {
        // The block ends the session before the server is destroyed below.
        TDM1 dm;
        BenchCluster::PointSession(dm, env, QStringLiteral("qor_template"));
        TDM1::DisableSQLLog();
        try {
            dm.Connect();
            TQorDatabase& db = dm.GetQorDatabase();
            db.ExecSql(QStringLiteral("INSERT INTO scheduling.timeline_entity (a2_id, a2_ab_ix, a2_n) "
                                      "SELECT e, e % 5, 'E' || e FROM generate_series(1, :n) e"),
                       {kEntities});
            // Rows spread over the resources and the working days of 2024, a few per entity and week.
            db.ExecSql(QStringLiteral(
                           "INSERT INTO scheduling.resource_timeline (ti_resource_id, ti_a2_id, ti_date_start, ti_hours) "
                           "SELECT 1 + i % :r, 1 + ((i / :r) / 10) % :e, "
                           "TIMESTAMP '2024-01-01 06:00' + ((i / :r) % 360) * interval '1 day' + (i % 8) * interval '1 hour', "
                           "((i % 16) + 1) * 0.25 FROM generate_series(0, :n - 1) i"),
                       {g_resources, kEntities, g_rows});
            // Gives the planner statistics for the freshly loaded rows before anything is timed.
            // PostgreSQL refuses VACUUM inside a transaction block, so this statement has to stay
            // on its own.
            db.ExecSql(QStringLiteral("VACUUM ANALYZE scheduling.resource_timeline"));
            benchmark::RunSpecifiedBenchmarks();
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
        // Reached after an exception too; the board is released while dm still exists.
        g_board.reset();
    }
    benchmark::Shutdown();
    // Has to come before main returns, when stateDir deletes the folder the cluster lives in.
    BenchCluster::RunScript({QStringLiteral("destroy"), BenchCluster::StateDir()});
    return status;
}
