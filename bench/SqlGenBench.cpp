// A filtered load of the stored-select window: 50,000 of 100,000 rows by 30 columns,
// the condition bound and evaluated by the server, into the window's result dataset (the
// statement the window builds, the open, the caption step), next to psql -At running the
// same filtered statement to /dev/null. Both sides alternate, five rounds, medians.
#include "System/UAbfrageGen.h"
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/data/Field.h"
#include "platform/grid/GridFilterCriteria.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

// Times a filtered load through UAbfrageGen against a psql process, on a table that run() creates
// in a fresh cluster. run() connects the TDM1 session before anything else, because creating the
// table and building the condition both go through its database. It then makes one untimed pair of
// calls and collects the timed pairs. ours() and peer() each spell out the same filter, so a
// change to the column, the bound or the limit has to be made in both.
constexpr int kRounds = 5;
const QString kSelect = QStringLiteral("SELECT * FROM bench_wide");

// Sorts its own copy, so the caller's samples keep their order. Five samples give index 2, the
// middle one; the vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ours(TDM1& dm, int* rows)
{
    QElapsedTimer t;
    t.start();
    // The field list is opened first because BuildWhere takes its dataset along with the column
    // names.
    TServSQL2 fields;
    fields.SetSql(UAbfrageGen::FieldsStatement(kSelect));
    fields.OpenTable();
    TGridFilterCriteria criteria;
    criteria.AddItem(QStringLiteral("c01"), TGridFilterOperator::LessEqual, QStringLiteral("50000"));
    const QStringList names = UAbfrageGen::ColumnNames(kSelect, dm.GetQorDatabase());
    const UAbfrageGen::TSqlWhere where = UAbfrageGen::BuildWhere(criteria, names, *fields.DataSetOf(), dm.GetQorDatabase());
    TServSQL2 result;
    result.DoReadOnly = true;
    result.SetSql(UAbfrageGen::LoadStatement(kSelect, where, 50000));
    // Values counts from 0 but the parameters from 1, so Values.at(0) goes to qor_f1.
    for (int i = 0; i < where.Values.size(); ++i)
        result.ParamByName(QStringLiteral("qor_f%1").arg(i + 1)).SetValue(where.Values.at(i));
    result.OpenTable();
    UAbfrageGen::RelabelFields(*result.DataSetOf());
    // Every value read once, as a grid showing them all would.
    qint64 chars = 0;
    for (result.First(); !result.EoF(); result.Next())
        for (const TField* f : result.DataSetOf()->Fields())
            chars += f->AsString().size();
    *rows = result.RecordCount();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The sum is used here so that the reading loop has a result that counts; it cannot be
    // negative, so ms is returned.
    return chars >= 0 ? ms : -1;
}

double peer(const QHash<QString, QString>& env)
{
    // c01 is n + 0, so the condition keeps exactly the rows 1 to 50000 and the limit cuts nothing
    // off.
    const QString sql = QStringLiteral("SELECT * FROM (\n%1\n) AS q\nWHERE (q.c01 <= '50000')\nLIMIT 50000").arg(kSelect);
    QElapsedTimer t;
    t.start();
    QProcess psql;
    psql.setStandardOutputFile(QProcess::nullDevice());
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), env.value(QStringLiteral("PGHOST")),
                                        QStringLiteral("-p"), env.value(QStringLiteral("PGPORT")), QStringLiteral("-U"),
                                        env.value(QStringLiteral("PGUSER")), QStringLiteral("-d"), QStringLiteral("qor_bench_template"),
                                        QStringLiteral("-c"), sql});
    psql.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

int run(const QHash<QString, QString>& env)
{
    TDM1 dm;
    BenchCluster::PointSession(dm, env, QStringLiteral("qor_bench_template"));
    dm.Connect();
    QStringList cols;
    for (int c = 1; c <= 30; ++c) {
        // The column number picks the type: 1 gives "n + 0 AS c01", 2 a numeric c02, 3 a text c03,
        // ten columns of each kind.
        cols << (c % 3 == 0 ? QStringLiteral("'text ' || n || ' %1' AS c%2").arg(c).arg(c, 2, 10, QLatin1Char('0'))
                            : c % 3 == 1 ? QStringLiteral("n + %1 AS c%2").arg(c - 1).arg(c, 2, 10, QLatin1Char('0'))
                                         : QStringLiteral("(n * 1.25)::numeric(12,2) AS c%1").arg(c, 2, 10, QLatin1Char('0')));
    }
    dm.GetQorDatabase().ExecSql(QStringLiteral("CREATE TABLE bench_wide AS SELECT %1 FROM generate_series(1, 100000) n")
                                    .arg(cols.join(QStringLiteral(", "))));
    // A table just created has no planner statistics yet, so they are gathered before the first
    // timing.
    dm.GetQorDatabase().ExecSql(QStringLiteral("ANALYZE bench_wide"));
    std::vector<double> o, p;
    int rows = 0;
    ours(dm, &rows); // warm both caches once
    peer(env);
    for (int round = 0; round < kRounds; ++round) {
        o.push_back(ours(dm, &rows));
        p.push_back(peer(env));
    }
    std::printf("filtered load, %d rows x 30 columns (median of %d):\n", rows, kRounds);
    std::printf("  stored-select window path: %8.1f ms\n", median(o));
    std::printf("  psql -At to /dev/null:     %8.1f ms\n", median(p));
    std::printf("  ratio:                     %8.2f\n", median(o) / median(p));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept; offscreen is only the default.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchCluster::RunOnFreshCluster(run);
}
