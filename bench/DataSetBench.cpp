// Client dataset over 1,000,000 rows (5 columns, 1,000 groups on two levels): building an
// index, evaluating a filter expression (counting the rows that pass, and reading each
// passing id), computing group aggregates (cold: a fresh cursor with its index build;
// warm: values already kept) and editing rows with live aggregates (also in one group of
// a million rows, each edit lowering its unique maximum), next to PostgreSQL doing the
// same on the same rows in a table (CREATE INDEX, a filtered count and select, GROUP BY
// ROLLUP, UPDATE plus the group's aggregates). The filters run on the peer once in one
// process (max_parallel_workers_per_gather = 0: the figure to hold against) and once with
// parallel workers, for reference. The peer is the server named by QOR_BENCH_CONNINFO,
// else a private cluster started for the run.
#include "platform/data/ClientDataSet.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr int kRows = 1000000;

// Row i: k = i * 7919 mod 1000 runs through all 1,000 values, so g1 = k / 100 (10 groups)
// and g2 = k mod 100 (100 subgroups each) form 1,000 groups spread over the table.
int KeyOf(int i) { return int((qint64(i) * 7919) % 1000); }
// 997 is prime to 1,000, so the amounts vary within every group.
double AmountOf(int i) { return double((qint64(i) * 37) % 997) + 0.5; }

class TGeneratedRows : public IRowSource
{
public:
    int RowCount() const override { return kRows; }
    QVariant Value(int row, int column) const override
    {
        switch (column) {
        case 0: return row;
        case 1: return KeyOf(row) / 100;
        case 2: return KeyOf(row) % 100;
        case 3: return AmountOf(row);
        default: return QStringLiteral("L%1").arg(row % 1000);
        }
    }
};

class TGeneratedDataSet : public TDataSet
{
protected:
    void InternalOpen() override
    {
        FieldDefs().Clear();
        FieldDefs().Add(QStringLiteral("id"), ftInteger);
        FieldDefs().Add(QStringLiteral("g1"), ftInteger);
        FieldDefs().Add(QStringLiteral("g2"), ftInteger);
        FieldDefs().Add(QStringLiteral("amount"), ftFloat);
        FieldDefs().Add(QStringLiteral("label"), ftString, 10);
        CreateStore();
        Store().AppendSource(std::make_shared<TGeneratedRows>());
    }
};

QByteArray g_conninfo;

TClientDataSet& Data()
{
    static std::unique_ptr<TClientDataSet> data = [] {
        TGeneratedDataSet source;
        source.Open();
        auto cds = std::make_unique<TClientDataSet>();
        cds->LoadFromDataSet(source);
        TIndexDef& def = cds->IndexDefs().Add(QStringLiteral("groups"), QStringLiteral("g1;g2"));
        def.GroupingLevel = 2;
        return cds;
    }();
    return *data;
}

const char* const kAggregates[] = {"Sum(amount)", "Avg(amount)", "Min(amount)", "Max(amount)", "Count(*)"};

// Adds the five aggregates at every level (0, 1 and 2) and switches them on.
QList<TAggregate*> AddAggregates(TClientDataSet& cds)
{
    cds.Aggregates().Clear();
    QList<TAggregate*> aggregates;
    for (int level = 0; level <= 2; ++level)
        for (const char* expression : kAggregates) {
            TAggregate* aggregate = cds.Aggregates().Add();
            aggregate->GroupingLevel = level;
            aggregate->SetExpression(QString::fromLatin1(expression));
            aggregates << aggregate;
        }
    cds.SetAggregatesActive(true);
    return aggregates;
}

// Every group's aggregates at both levels and the grand total, walking group by group.
double WalkGroups(TClientDataSet& cds, const QList<TAggregate*>& aggregates, int& groups)
{
    double check = 0;
    groups = 0;
    for (cds.First(); !cds.Eof();) {
        for (TAggregate* aggregate : aggregates)
            if (aggregate->GroupingLevel > 0 || groups == 0)
                benchmark::DoNotOptimize(aggregate->Value());
        check += aggregates[10]->Value().toDouble(); // Sum at level 2
        ++groups;
        const auto [first, last] = cds.GroupBounds(cds.CurrentPosition(), 2);
        cds.MoveBy(last - cds.CurrentPosition());
    }
    return check;
}

struct TPgConnection
{
    PGconn* conn = nullptr;
    QString error;
    ~TPgConnection()
    {
        if (conn)
            PQfinish(conn);
    }
    bool Exec(const char* sql, int* rows = nullptr)
    {
        PGresult* result = PQexec(conn, sql);
        const auto status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok)
            error = QString::fromUtf8(PQerrorMessage(conn));
        if (rows)
            *rows = PQntuples(result);
        PQclear(result);
        return ok;
    }
};

TPgConnection* Peer()
{
    static std::unique_ptr<TPgConnection> peer = []() -> std::unique_ptr<TPgConnection> {
        const QByteArray conninfo = g_conninfo;
        if (conninfo.isEmpty())
            return nullptr;
        auto pg = std::make_unique<TPgConnection>();
        pg->conn = PQconnectdb(conninfo.constData());
        if (PQstatus(pg->conn) != CONNECTION_OK)
            return nullptr;
        // The same rows as the client dataset holds.
        if (!pg->Exec("DROP TABLE IF EXISTS bench_cds")
            || !pg->Exec("CREATE UNLOGGED TABLE bench_cds AS SELECT i AS id, ((i::bigint * 7919) % 1000)::int / 100 AS g1,"
                         " ((i::bigint * 7919) % 1000)::int % 100 AS g2, ((i::bigint * 37) % 997)::float8 + 0.5 AS amount,"
                         " 'L' || (i % 1000) AS label FROM generate_series(0, 999999) AS i")
            || !pg->Exec("CREATE INDEX bench_cds_id ON bench_cds (id)")
            || !pg->Exec("CREATE INDEX bench_cds_keys ON bench_cds (g1, g2)")
            || !pg->Exec("VACUUM ANALYZE bench_cds"))
            return nullptr;
        return pg;
    }();
    return peer.get();
}

void BM_ClientDataSet_BuildIndex(benchmark::State& state)
{
    TClientDataSet& cds = Data();
    for (auto _ : state) {
        state.PauseTiming();
        cds.SetIndexName(QString());
        state.ResumeTiming();
        cds.SetIndexName(QStringLiteral("groups"));
        benchmark::DoNotOptimize(cds.RecordCount());
    }
}

void BM_PostgreSQL_BuildIndex(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : state) {
        if (!pg->Exec("CREATE INDEX bench_cds_groups ON bench_cds (g1, g2)")) {
            state.SkipWithError(pg->error.toUtf8().constData());
            return;
        }
        state.PauseTiming();
        pg->Exec("DROP INDEX bench_cds_groups");
        state.ResumeTiming();
    }
}

void BM_ClientDataSet_Filter(benchmark::State& state)
{
    TClientDataSet& cds = Data();
    cds.SetIndexName(QString());
    cds.SetFilter(QStringLiteral("amount > 500 and g2 < 50"));
    for (auto _ : state) {
        cds.SetFiltered(true);
        benchmark::DoNotOptimize(cds.RecordCount());
        state.PauseTiming();
        state.counters["rows"] = cds.RecordCount();
        cds.SetFiltered(false);
        state.ResumeTiming();
    }
    cds.SetFilter(QString());
}

// range(0) = 0: one server process; 1: with parallel workers as the server plans them.
bool SetParallel(TPgConnection* pg, benchmark::State& state)
{
    const bool ok = state.range(0) == 0 ? pg->Exec("SET max_parallel_workers_per_gather = 0")
                                        : pg->Exec("RESET max_parallel_workers_per_gather");
    if (!ok)
        state.SkipWithError(pg->error.toUtf8().constData());
    return ok;
}

void BM_PostgreSQL_Filter(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    if (!SetParallel(pg, state))
        return;
    for (auto _ : state) {
        PGresult* result = PQexec(pg->conn, "SELECT count(*) FROM bench_cds WHERE amount > 500 AND g2 < 50");
        state.counters["rows"] = QByteArray(PQgetvalue(result, 0, 0)).toDouble();
        PQclear(result);
    }
    pg->Exec("RESET max_parallel_workers_per_gather");
}

// The filter, then every passing row's id read through its field.
void BM_ClientDataSet_FilterReadIds(benchmark::State& state)
{
    TClientDataSet& cds = Data();
    cds.SetIndexName(QString());
    cds.SetFilter(QStringLiteral("amount > 500 and g2 < 50"));
    TField* id = cds.FieldByName(QStringLiteral("id"));
    qint64 sum = 0;
    for (auto _ : state) {
        cds.SetFiltered(true);
        sum = 0;
        for (cds.First(); !cds.Eof(); cds.Next())
            sum += id->AsInteger();
        state.PauseTiming();
        state.counters["rows"] = cds.RecordCount();
        cds.SetFiltered(false);
        state.ResumeTiming();
    }
    state.counters["sum"] = double(sum);
    cds.SetFilter(QString());
}

void BM_PostgreSQL_FilterReadIds(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    if (!SetParallel(pg, state))
        return;
    qint64 sum = 0;
    for (auto _ : state) {
        PGresult* result = PQexec(pg->conn, "SELECT id FROM bench_cds WHERE amount > 500 AND g2 < 50");
        const int rows = PQntuples(result);
        sum = 0;
        for (int r = 0; r < rows; ++r)
            sum += atoi(PQgetvalue(result, r, 0));
        state.counters["rows"] = rows;
        PQclear(result);
    }
    state.counters["sum"] = double(sum);
    pg->Exec("RESET max_parallel_workers_per_gather");
}

// A fresh cursor over the rows each time: building its index and every group's
// aggregates from nothing (the figure to hold against GROUP BY ROLLUP).
void BM_ClientDataSet_IndexAndAggregates_Cold(benchmark::State& state)
{
    TClientDataSet& source = Data();
    source.SetIndexName(QString());
    double check = 0;
    int groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cds = std::make_unique<TClientDataSet>();
        cds->CloneCursor(source, true);
        TIndexDef& def = cds->IndexDefs().Add(QStringLiteral("groups"), QStringLiteral("g1;g2"));
        def.GroupingLevel = 2;
        const QList<TAggregate*> aggregates = AddAggregates(*cds);
        state.ResumeTiming();
        cds->SetIndexName(QStringLiteral("groups"));
        check = WalkGroups(*cds, aggregates, groups);
        state.PauseTiming();
        cds.reset();
        state.ResumeTiming();
    }
    state.counters["groups"] = groups;
    state.counters["sum"] = check;
}

// The same walk once the values are kept: what a grid asks when it repaints.
void BM_ClientDataSet_GroupAggregates_Warm(benchmark::State& state)
{
    TClientDataSet& cds = Data();
    cds.SetIndexName(QStringLiteral("groups"));
    const QList<TAggregate*> aggregates = AddAggregates(cds);
    int groups = 0;
    double check = WalkGroups(cds, aggregates, groups); // builds the kept values
    for (auto _ : state)
        check = WalkGroups(cds, aggregates, groups);
    state.counters["groups"] = groups;
    state.counters["sum"] = check;
    cds.SetAggregatesActive(false);
    cds.Aggregates().Clear();
}

// One edit with six live aggregates (SUM, AVG, MIN, MAX, COUNT(*) of the row's group and
// the grand SUM), read again after the post. range(0) = 0 changes the amount (every 8th
// edit lowers the group's maximum, so MAX rescans its group); 1 moves the row to another
// group.
void BM_ClientDataSet_EditWithLiveAggregates(benchmark::State& state)
{
    const bool moveGroup = state.range(0) == 1;
    TClientDataSet& cds = Data();
    cds.SetIndexName(QStringLiteral("groups"));
    cds.Aggregates().Clear();
    QList<TAggregate*> aggregates;
    for (const char* expression : kAggregates) {
        TAggregate* aggregate = cds.Aggregates().Add();
        aggregate->GroupingLevel = 2;
        aggregate->SetExpression(QString::fromLatin1(expression));
        aggregates << aggregate;
    }
    TAggregate* total = cds.Aggregates().Add();
    total->SetExpression(QStringLiteral("Sum(amount)"));
    aggregates << total;
    cds.SetAggregatesActive(true);
    cds.First();
    for (TAggregate* aggregate : aggregates)
        benchmark::DoNotOptimize(aggregate->Value()); // builds the kept values
    TField* amount = cds.FieldByName(QStringLiteral("amount"));
    TField* g2 = cds.FieldByName(QStringLiteral("g2"));
    quint32 seed = 7;
    qint64 edits = 0;
    double check = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        cds.SetRecNo(1 + int((seed >> 8) % quint32(cds.RecordCount()))); // going to the row is part of it
        cds.Edit();
        if (moveGroup)
            g2->SetAsInteger((g2->AsInteger() + 1) % 100);
        else
            amount->SetValue(++edits % 8 == 0 ? 0.25 : double((seed >> 4) % 2000) / 2);
        cds.Post();
        for (TAggregate* aggregate : aggregates)
            check += aggregate->Value().toDouble();
    }
    benchmark::DoNotOptimize(check);
    cds.SetAggregatesActive(false);
    cds.Aggregates().Clear();
}

// The peer's edit: UPDATE one row by its key, then read its group's aggregates.
void BM_PostgreSQL_EditAndGroupAggregates(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    quint32 seed = 7;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const QByteArray id = QByteArray::number((seed >> 8) % quint32(kRows));
        const QByteArray amount = QByteArray::number(double((seed >> 4) % 2000) / 2);
        const QByteArray sql = "UPDATE bench_cds SET amount = " + amount + " WHERE id = " + id
            + "; SELECT sum(amount), avg(amount), min(amount), max(amount), count(*) FROM bench_cds"
              " WHERE (g1, g2) = (SELECT g1, g2 FROM bench_cds WHERE id = " + id + ")";
        if (!pg->Exec(sql.constData())) {
            state.SkipWithError(pg->error.toUtf8().constData());
            return;
        }
    }
}

// One group of a million rows with distinct amounts; every edit lowers its unique maximum
// (the row holding it gets a value below all others), then MIN and MAX are read.
constexpr int kOneGroupRows = 1000000;

TClientDataSet& OneGroup()
{
    static std::unique_ptr<TClientDataSet> data = [] {
        auto cds = std::make_unique<TClientDataSet>();
        cds->FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds->FieldDefs().Add(QStringLiteral("amount"), ftFloat);
        cds->CreateDataSet();
        cds->DisableControls();
        for (int i = 0; i < kOneGroupRows; ++i)
            cds->AppendRecord({i, double(i) + 0.5});
        cds->EnableControls();
        return cds;
    }();
    return *data;
}

void BM_ClientDataSet_EditLowersUniqueMaximum(benchmark::State& state)
{
    TClientDataSet& cds = OneGroup();
    cds.Aggregates().Clear();
    TAggregate* max = cds.Aggregates().Add();
    max->SetExpression(QStringLiteral("Max(amount)"));
    TAggregate* min = cds.Aggregates().Add();
    min->SetExpression(QStringLiteral("Min(amount)"));
    cds.SetAggregatesActive(true);
    cds.First();
    benchmark::DoNotOptimize(max->Value()); // builds the kept values
    benchmark::DoNotOptimize(min->Value());
    TField* amount = cds.FieldByName(QStringLiteral("amount"));
    int next = kOneGroupRows - 1; // the row holding the maximum
    double lowest = 0;
    double check = 0;
    // The first edit that removes the maximum rescans the group once and keeps its values
    // in order from then on; timed are the edits after it.
    auto edit = [&] {
        cds.SetRecNo(next + 1);
        cds.Edit();
        amount->SetValue(--lowest);
        cds.Post();
        --next;
        check += max->Value().toDouble() + min->Value().toDouble();
    };
    const auto started = std::chrono::steady_clock::now();
    edit();
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    for (auto _ : state) {
        cds.SetRecNo(next + 1);
        cds.Edit();
        amount->SetValue(--lowest);
        cds.Post();
        --next;
        check += max->Value().toDouble() + min->Value().toDouble();
    }
    state.counters["max"] = max->Value().toDouble();
    benchmark::DoNotOptimize(check);
    cds.SetAggregatesActive(false);
    cds.Aggregates().Clear();
}

// The peer at its best: an index on the amount, so MIN and MAX read one entry each.
void BM_PostgreSQL_EditLowersUniqueMaximum(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    if (!pg->Exec("DROP TABLE IF EXISTS bench_cds_one")
        || !pg->Exec("CREATE UNLOGGED TABLE bench_cds_one AS SELECT i AS id, i + 0.5::float8 AS amount"
                     " FROM generate_series(0, 999999) AS i")
        || !pg->Exec("CREATE INDEX bench_cds_one_id ON bench_cds_one (id)")
        || !pg->Exec("CREATE INDEX bench_cds_one_amount ON bench_cds_one (amount)")
        || !pg->Exec("VACUUM ANALYZE bench_cds_one")) {
        state.SkipWithError(pg->error.toUtf8().constData());
        return;
    }
    int next = kOneGroupRows - 1;
    int lowest = 0;
    for (auto _ : state) {
        const QByteArray sql = "UPDATE bench_cds_one SET amount = " + QByteArray::number(--lowest) + " WHERE id = "
            + QByteArray::number(next--) + "; SELECT max(amount), min(amount) FROM bench_cds_one";
        if (!pg->Exec(sql.constData())) {
            state.SkipWithError(pg->error.toUtf8().constData());
            return;
        }
    }
}

void BM_PostgreSQL_GroupRollup(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        if (!pg->Exec("SELECT g1, g2, sum(amount), avg(amount), min(amount), max(amount), count(*)"
                      " FROM bench_cds GROUP BY ROLLUP (g1, g2)",
                      &rows)) {
            state.SkipWithError(pg->error.toUtf8().constData());
            return;
        }
    }
    state.counters["groups"] = rows;
}

} // namespace

BENCHMARK(BM_ClientDataSet_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgreSQL_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_Filter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostgreSQL_Filter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClientDataSet_FilterReadIds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostgreSQL_FilterReadIds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClientDataSet_IndexAndAggregates_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_GroupAggregates_Warm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostgreSQL_GroupRollup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_EditWithLiveAggregates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_PostgreSQL_EditAndGroupAggregates)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_ClientDataSet_EditLowersUniqueMaximum)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_PostgreSQL_EditLowersUniqueMaximum)->Unit(benchmark::kMicrosecond)->Iterations(200);

namespace {
const QString kState = QStringLiteral(QOR_BENCH_STATE);
const QString kScript = QStringLiteral(QOR_SOURCE_DIR "/scripts/pgcluster.sh");

bool RunScript(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("sh"), QStringList{kScript} + args) == 0;
}

// The private cluster's connection settings from the env file the script writes.
QByteArray ClusterConninfo()
{
    QFile f(kState + QStringLiteral("/env"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray host, port, user;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "PGHOST")
            host = value;
        else if (key == "PGPORT")
            port = value;
        else if (key == "PGUSER")
            user = value;
    }
    return "host=" + host + " port=" + port + " user=" + user + " dbname=postgres";
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_conninfo = qgetenv("QOR_BENCH_CONNINFO");
    const bool ownCluster = g_conninfo.isEmpty();
    if (ownCluster) {
        RunScript({QStringLiteral("destroy"), kState});
        if (!RunScript({QStringLiteral("start"), kState})) {
            fprintf(stderr, "cannot start the PostgreSQL cluster\n");
            return 1;
        }
        g_conninfo = ClusterConninfo();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ownCluster)
        RunScript({QStringLiteral("destroy"), kState});
    return 0;
}
