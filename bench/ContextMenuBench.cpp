// The context menu's build with all fields' links (150 fields, 50 link definitions):
// latency and statements sent per build; and a 100,000-row business query opened with and
// without the print-flag columns, next to psql -At running both statements.
//
// Starts a private PostgreSQL cluster with the application schema (scripts/pgcluster.sh).
#include "bench/BenchCluster.h"
#include "bench/BenchMenuTarget.h"
#include "bench/BenchSession.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/UPrintSettings.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ShiftState.h"

#include <QApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

const QString kState = QStringLiteral(QOR_BENCH_STATE);
// Also the database the session connects to: the benchmark's tables are created in the template
// itself, not in a copy.
const QString kTemplate = QStringLiteral("qor_bench_menu");
const QString kPlain = QStringLiteral("SELECT dbrid, ak_nr, ak_bez FROM art100k");
constexpr int kFields = 150;
constexpr int kDefinitions = 50;

// Times BuildRunTimeItems on a target over the 150-field table. Locals are destroyed in reverse
// order, so the menu goes before the target, source and query it works on.
void PopupAllLinks(benchmark::State& state)
{
    TQorQuery2 query;
    QStringList cols;
    for (int i = 0; i < kFields; ++i)
        cols << QStringLiteral("f%1").arg(i);
    query.SetSQL(QStringLiteral("SELECT dbrid, ") + cols.join(u',') + QStringLiteral(" FROM wide"));
    query.Open(false);
    TDataSource source;
    source.SetDataSet(&query);
    BenchMenuTarget view(IQorMenuTarget::tkGridView, &source);
    TQorPopupMenu menu;
    view.menu = &menu;
    menu.SetPopupComponent(&view);
    menu._LoadAllLinkModules = true;
    menu.BuildRunTimeItems(); // caches filled once, as after the first popup of a session
    // Read after the warm-up build, so statements that fill caches stay out of the average per
    // popup.
    const qint64 before = DM1->GetQorDatabase().DBCalls();
    int items = 0;
    for (auto _ : state) {
        menu.BuildRunTimeItems();
        items = menu.Items()->Count();
    }
    state.counters["items"] = items;
    state.counters["statements_per_popup"] = double(DM1->GetQorDatabase().DBCalls() - before) / double(state.iterations());
}

// Argument 0 opens the plain query, 1 the one ExtendSql makes of it. The query object is created
// and destroyed inside the loop, so an iteration does not start with a result already loaded in
// it.
void QorOpen(benchmark::State& state)
{
    const QString sql = state.range(0) ? TPrintSettings::ExtendSql(kPlain) : kPlain;
    for (auto _ : state) {
        TQorQuery2 query;
        query.SetSQL(sql);
        query.Open(false);
        benchmark::DoNotOptimize(query.GetCount());
    }
}

// The peer of QorOpen, with the same argument and statement. An iteration takes in process start
// and login as well; the rows go to the null device, so this process spends no time reading them.
void PsqlAt(benchmark::State& state)
{
    const QString sql = state.range(0) ? TPrintSettings::ExtendSql(kPlain) : kPlain;
    const QStringList args{"-X", "-At", "-h", DM1->FGetHost(), "-p", QString::number(DM1->FGetPort()),
                           "-U", DM1->FGetUsername(), "-d", DM1->FGetDB(), "-c", sql};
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

} // namespace

BENCHMARK(PopupAllLinks)->Unit(benchmark::kMillisecond);
BENCHMARK(QorOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PsqlAt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Shift counts as not held, whatever the keyboard's state during the run.
    ShiftState::SetShiftQuery([] { return false; });
    if (!BenchCluster::StartWithSchema(kTemplate))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    int status = 0;
    {
        // In a block of its own so that the session is gone before the cluster is destroyed below.
        TDM1 dm;
        BenchCluster::PointSession(dm, env, kTemplate);
        TDM1::DisableSQLLog();
        try {
            dm.Connect();
            TQorDatabase& db = dm.GetQorDatabase();
            QStringList cols;
            // arg() replaces both markers: column 7 becomes f7 varchar(20) DEFAULT 'v7'. The
            // insert below names only dbrid, so its 20 rows take these defaults.
            for (int i = 0; i < kFields; ++i)
                cols << QStringLiteral("f%1 varchar(20) DEFAULT 'v%1'").arg(i);
            db.ExecSql(QStringLiteral("CREATE TABLE wide (dbrid bigint DEFAULT nextval('record_dbrid_seq'), ") + cols.join(u',')
                       + QStringLiteral("); INSERT INTO wide (dbrid) SELECT nextval('record_dbrid_seq') FROM generate_series(1, 20)"));
            // Every third field gets a definition: i = 2 gives field f6 the section [5002] with
            // v=f6 and w=@f7. The last, i = 49, uses f147 and f148, so kDefinitions * 3 must not
            // exceed kFields.
            for (int i = 0; i < kDefinitions; ++i)
                db.ExecSql(QStringLiteral("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_linkmodules) VALUES (:f, 'wide', :l)"),
                           {QStringLiteral("f%1").arg(i * 3),
                            QStringLiteral("[%1]\nModulName=TFormX%1\nImageIndex=5\nv=f%2\nw=@f%3\n").arg(5000 + i).arg(i * 3).arg(i * 3 + 1)});
            // Print settings go to rows whose dbrid divides by ten, about a tenth of the table
            // when the sequence steps by one. ANALYZE gives the planner statistics for the tables
            // just filled.
            db.ExecSql(QStringLiteral("CREATE TABLE art100k (dbrid bigint DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                                      " ak_nr varchar(20), ak_bez varchar(80));"
                                      "INSERT INTO art100k (ak_nr, ak_bez) SELECT 'A-' || i, 'Teil ' || i FROM generate_series(1, 100000) i;"
                                      "INSERT INTO recnokeyword (r_reg_pname, r_dbrid, r_value)"
                                      " SELECT 'print_setting', dbrid, 'psPageBreak' FROM art100k WHERE dbrid % 10 = 0;"
                                      "ANALYZE art100k; ANALYZE recnokeyword"));
            // The definitions were inserted by plain SQL, so the aliases are loaded again before
            // the menu builds use them.
            TDM1::ReloadFieldAlias();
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

