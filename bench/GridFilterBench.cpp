// Stored grid filters with 20,000 component options and 2,000 filters (50 of them on the
// measured view): saving a filter (cache reload, name prompt answered, one insert),
// building the filter menu and building the filter tabs, next to psql -At reading the
// rows the cache reload reads and inserting one filter row.
//
// Starts a private PostgreSQL cluster with the application schema (scripts/pgcluster.sh).
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "Komponenten/Controls/QorControls.Tabs.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridFilterCriteria.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

// Passed to the destroy script at the end of main, which runs on the error path too.
const QString kState = QStringLiteral(QOR_BENCH_STATE);
const QString kTemplate = QStringLiteral("qor_bench_gridfilter");
constexpr int kOptions = 20000;
constexpr int kFilters = 2000;
// Filter i belongs to the measured view when i <= 50, and every third filter is stored with a NULL
// gf_minr. That gives the view 16 such filters (3, 6, ... 48) and 34 with number 7. The other
// 1,950 are spread over 40 modules by i % 40, so filter 51 goes to TOther11.
constexpr int kViewFilters = 50;

// One form with a grid and a view over a small client dataset.
struct TBenchGrid
{
    // The fields must be defined before CreateDataSet, and the data source must be set before
    // CreateAllColumns, which builds the columns from it. The view's name has to stay tvMain,
    // because main stores the measured filters under that item.
    TBenchGrid()
    {
        cds.FieldDefs().Add(QStringLiteral("a"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("b"), ftString, 20);
        cds.CreateDataSet();
        // Column b cycles through w0 to w9, so the condition b = w3 used by the save matches 10 of
        // the 100 rows (3, 13, ... 93).
        for (int i = 0; i < 100; ++i)
            cds.AppendRecord({i, QStringLiteral("w%1").arg(i % 10)});
        source.SetDataSet(&cds);
        form = new TForm();
        form->setObjectName(QStringLiteral("BenchForm"));
        grid = new TQorDBGrid2(form);
        grid->setObjectName(QStringLiteral("grdList"));
        view = new TQorGridView();
        view->SetName(QStringLiteral("tvMain"));
        view->SetDataSource(&source);
        view->CreateAllColumns();
        grid->AddView(view);
        view->FilterInitialized = true;
    }
    // The destructor body runs before the members are destroyed, so the dataset and the data
    // source still exist while the form and its grid go.
    ~TBenchGrid() { delete form; }
    TClientDataSet cds;
    TDataSource source;
    TForm* form = nullptr;
    TQorDBGrid2* grid = nullptr;
    TQorGridView* view = nullptr;
};

// Benchmark functions receive only their State, so the shared grid reaches them through this
// pointer. It is set in main just for the span in which the benchmarks run.
TBenchGrid* g_grid = nullptr;
// Counts the answered name prompts. It is never reset, so the names run Bench 1, Bench 2 and so on
// without a repeat in one process.
int g_saved = 0;

// The condition is set once, outside the timed loop. Each pass forgets the loaded filter and then
// saves; the prompt this raises is answered by the handler installed in main, without which nobody
// would close it.
void GridFilterSave(benchmark::State& state)
{
    TBenchGrid& g = *g_grid;
    // The grid is shared by all benchmarks, so old conditions are dropped first and the saved
    // filter holds exactly one.
    g.view->DataController().Filter().Clear();
    g.view->DataController().Filter().AddItem(QStringLiteral("b"), TGridFilterOperator::Equal, QStringLiteral("w3"));
    for (auto _ : state) {
        g.view->LoadedGridFilter.clear();
        g.grid->GridFilterSave();
    }
    // Read after the loop, so it costs no measured time. The 7 is the number main gives the
    // session's user in llv.
    state.counters["rows_in_cache"] = QorDM_Gorvath()->GridFilter(7).RecordCount();
}

void GridFilterMakeMenu(benchmark::State& state)
{
    TBenchGrid& g = *g_grid;
    TPopupMenu menu(g.form);
    int items = 0;
    for (auto _ : state) {
        // Emptying the menu is part of the measured time, since the timer is not paused here.
        menu.Items()->Clear();
        g.grid->GridFilterMakeMenu(menu.Items());
        items = menu.Items()->Count();
    }
    state.counters["entries"] = items;
}

// One tab control serves all passes, so every pass after the first meets the tabs of the pass
// before. GridFilterMakeTabsFirst covers the build into an empty control.
void GridFilterMakeTabs(benchmark::State& state)
{
    TBenchGrid& g = *g_grid;
    TQorTabControl tabs(g.form);
    tabs.isActive = true;
    int count = 0;
    for (auto _ : state) {
        g.grid->GridFilterMakeTabs(&tabs);
        count = tabs.count();
    }
    state.counters["tabs"] = count;
}

// The first build, into a new tab control: every tab is added.
void GridFilterMakeTabsFirst(benchmark::State& state)
{
    TBenchGrid& g = *g_grid;
    int count = 0;
    for (auto _ : state) {
        // Construction and destruction of the control both fall inside the timed loop. The count
        // must be taken before the control leaves scope.
        TQorTabControl tabs(g.form);
        tabs.isActive = true;
        g.grid->GridFilterMakeTabs(&tabs);
        count = tabs.count();
    }
    state.counters["tabs"] = count;
}

// The peer: the rows the cache reload reads, and one inserted filter row, through psql.
void PsqlReadAndInsert(benchmark::State& state)
{
    const QString module = g_grid->grid->ModuleName();
    int n = 0;
    for (auto _ : state) {
        // Both statements travel in a single -c argument, so one process and one connection serve
        // the read and the insert. The rows go in under the grid's module but with the item
        // tvPeer, which keeps them apart from the filters of tvMain. The descriptions run P1, P2
        // and so on.
        const QString sql =
            QStringLiteral("SELECT il_group, il_item, gridfilter.* FROM gridfilter JOIN itemlist ON il_id = gf_item "
                           "WHERE il_type = 'GridFilter' AND (gf_minr IS NULL OR gf_minr = 7) "
                           "ORDER BY lower(il_group), lower(il_item), gf_minr IS NOT NULL, gf_id; "
                           "INSERT INTO gridfilter (gf_item, gf_minr, gf_description, gf_filter) VALUES "
                           "(itemlist_getitem('GridFilter', '%1', 'tvPeer'), 7, 'P%2', '\\x7b7d'::bytea)")
                .arg(module)
                .arg(++n);
        // The arguments are handed over as a list without a shell, so the quotes inside the SQL
        // need no further escaping. -X keeps a personal psqlrc from changing the run.
        const QStringList args{"-X", "-At", "-h", DM1->FGetHost(), "-p", QString::number(DM1->FGetPort()),
                               "-U", DM1->FGetUsername(), "-d", DM1->FGetDB(), "-c", sql};
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        psql.start(QStringLiteral("psql"), args);
        // -1 waits without a time limit. A psql that cannot be started makes the wait return
        // false, while an SQL error shows in the exit code.
        if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            return;
        }
    }
}

} // namespace

// The iterations are fixed because each one adds a row; both sides thus do the same number of
// inserts, and the table does not grow by an amount the library picks.
BENCHMARK(GridFilterSave)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(PsqlReadAndInsert)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(GridFilterMakeMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(GridFilterMakeTabs)->Unit(benchmark::kMillisecond);
BENCHMARK(GridFilterMakeTabsFirst)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to precede the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!BenchCluster::StartWithSchema(kTemplate))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    int status = 0;
    {
        // This block ends the session before the cluster under it is destroyed.
        TDM1 dm;
        BenchCluster::PointSession(dm, env, kTemplate);
        TDM1::DisableSQLLog();
        TavrinUtils::InitializeDialogs();
        // The name prompt gets a new name each time; the admin user's question: private.
        UQorDialogAnswerer::Install([](const TShownDialog& d) {
            if (d.Kind == TShownDialogKind::Input && d.Dialog)
                if (auto* edit = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edtValue")))
                    edit->setText(QStringLiteral("Bench %1").arg(++g_saved));
            // Every dialog that is not an input prompt is cancelled, so no message can hold up the
            // run.
            return TDialogAnswer{d.Kind == TShownDialogKind::Input ? int(mrOk) : int(mrCancel)};
        });
        try {
            dm.Connect();
            TQorDatabase& db = dm.GetQorDatabase();
            // Ties the connected database user to number 7, the same number the options and
            // filters below carry.
            db.ExecSql(QStringLiteral("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (7, 'BN', current_user)"));
            // Declared after dm, so it is destroyed first. It must exist before the filters are
            // inserted, since its module name is their key.
            TBenchGrid grid;
            g_grid = &grid;
            const QString module = grid.grid->ModuleName();
            TGridFilterCriteria c;
            c.AddItem(QStringLiteral("b"), TGridFilterOperator::Equal, QStringLiteral("w1"));
            const QByteArray stream = c.ToJson();
            // i % 200 picks the form and i / 200 the grid, so all 20,000 pairs differ: 401 becomes
            // TForm1 with Grid2, and 20000 becomes TForm0 with Grid100.
            db.ExecSql(QStringLiteral(
                           "INSERT INTO component_options (co_item, co_name, co_value, co_minr) "
                           "SELECT itemlist_getitem('CompOption', 'TForm' || (i % 200), 'Grid' || (i / 200)), 'Opt', 'v' || i, 7 "
                           "FROM generate_series(1, :n) i"),
                       {kOptions});
            // The measured view's filters: global ones first in number, then private ones.
            db.ExecSql(QStringLiteral(
                           "INSERT INTO gridfilter (gf_item, gf_minr, gf_description, gf_filter, gf_filterhint) "
                           "SELECT itemlist_getitem('GridFilter', CASE WHEN i <= :v THEN :m ELSE 'TOther' || (i % 40) END, 'tvMain'), "
                           "CASE WHEN i % 3 = 0 THEN NULL ELSE 7 END, 'Filter ' || i, :s, '[b] = ''w1''' "
                           "FROM generate_series(1, :n) i"),
                       {kViewFilters, module, stream, kFilters});
            // Gives the planner statistics for the freshly filled tables before anything is timed,
            // instead of leaving that to autovacuum at some point during the run.
            db.ExecSql(QStringLiteral("ANALYZE gridfilter; ANALYZE component_options; ANALYZE itemlist"));
            benchmark::RunSpecifiedBenchmarks();
            // Cleared before the grid leaves scope at the end of the try block.
            g_grid = nullptr;
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
        // Replaces the answering handler with an empty one before the dialogs are finalized.
        UQorDialogAnswerer::Install({});
        TavrinUtils::FinalizeDialogs();
    }
    benchmark::Shutdown();
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}
