// Client dataset over 1,000,000 rows (5 columns, 1,000 groups on two levels): building an
// index, evaluating a filter expression and computing group aggregates, next to
// PostgreSQL doing the same on the same rows in a table (CREATE INDEX, a filtered count,
// GROUP BY ROLLUP). The PostgreSQL side runs when QOR_BENCH_CONNINFO holds a conninfo.
#include "platform/data/ClientDataSet.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kRows = 1000000;

// Row i: k = i * 7919 mod 1000 runs through all 1,000 values, so g1 = k / 100 (10 groups)
// and g2 = k mod 100 (100 subgroups each) form 1,000 groups spread over the table.
int KeyOf(int i) { return int((qint64(i) * 7919) % 1000); }
double AmountOf(int i) { return double((qint64(i) * 37) % 1000) + 0.5; }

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
        const QByteArray conninfo = qgetenv("QOR_BENCH_CONNINFO");
        if (conninfo.isEmpty())
            return nullptr;
        auto pg = std::make_unique<TPgConnection>();
        pg->conn = PQconnectdb(conninfo.constData());
        if (PQstatus(pg->conn) != CONNECTION_OK)
            return nullptr;
        // The same rows as the client dataset holds.
        if (!pg->Exec("DROP TABLE IF EXISTS bench_cds")
            || !pg->Exec("CREATE UNLOGGED TABLE bench_cds AS SELECT i AS id, ((i::bigint * 7919) % 1000)::int / 100 AS g1,"
                         " ((i::bigint * 7919) % 1000)::int % 100 AS g2, ((i::bigint * 37) % 1000)::float8 + 0.5 AS amount,"
                         " 'L' || (i % 1000) AS label FROM generate_series(0, 999999) AS i")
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
        state.SkipWithError("no PostgreSQL server (set QOR_BENCH_CONNINFO)");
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

void BM_PostgreSQL_Filter(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server (set QOR_BENCH_CONNINFO)");
        return;
    }
    for (auto _ : state) {
        PGresult* result = PQexec(pg->conn, "SELECT count(*) FROM bench_cds WHERE amount > 500 AND g2 < 50");
        state.counters["rows"] = QByteArray(PQgetvalue(result, 0, 0)).toDouble();
        PQclear(result);
    }
}

// Every group's five aggregates at both levels and the grand total, walking group by group.
void BM_ClientDataSet_GroupAggregates(benchmark::State& state)
{
    TClientDataSet& cds = Data();
    cds.SetIndexName(QStringLiteral("groups"));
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
    double check = 0;
    int groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (TAggregate* aggregate : aggregates) // drop cached values
            aggregate->SetExpression(aggregate->Expression());
        state.ResumeTiming();
        check = 0;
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
    }
    state.counters["groups"] = groups;
    state.counters["sum"] = check;
    cds.SetAggregatesActive(false);
}

void BM_PostgreSQL_GroupRollup(benchmark::State& state)
{
    TPgConnection* pg = Peer();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server (set QOR_BENCH_CONNINFO)");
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
BENCHMARK(BM_ClientDataSet_Filter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgreSQL_Filter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_GroupAggregates)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgreSQL_GroupRollup)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
