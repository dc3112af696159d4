// The context menu with 10 record-parameter items (10 enumeration parameters of 8 values
// each, on one record): popup latency and statements per popup, next to psql running the
// same twenty statements on one connection.
//
// Starts a private PostgreSQL cluster with the application schema (scripts/pgcluster.sh).
#include "bench/BenchCluster.h"
#include "bench/BenchMenuTarget.h"
#include "bench/BenchSession.h"
#include "Komponenten/QorMainMenu.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ShiftState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

const QString kState = QStringLiteral(QOR_BENCH_STATE);
const QString kTemplate = QStringLiteral("qor_bench_recno");
constexpr int kParams = 10;
constexpr int kValues = 8;
constexpr int kRecord = 4242;

QString pname(int i)
{
    return QStringLiteral("p%1").arg(i);
}

// The twenty statements one popup sends, with the values written in.
QString peerScript()
{
    QString script;
    for (int i = 0; i < kParams; ++i)
        script += QStringLiteral("SELECT * FROM RecNoGroup LEFT JOIN RecNoKeyword ON r_reg_pname = reg_pname AND r_dbrid = '%1'"
                                 " WHERE reg_pname = '%2';\n"
                                 "SELECT * FROM RecNoEnums WHERE rege_reg_pname = '%2' ORDER BY rege_pos;\n")
                      .arg(kRecord)
                      .arg(pname(i));
    return script;
}

void PopupRecordParams(benchmark::State& state)
{
    TQorClass2 record;
    record.SetSql(QStringLiteral("SELECT %1::bigint AS dbrid").arg(kRecord));
    record.Load();
    BenchMenuTarget edit(IQorMenuTarget::tkEdit, &record);
    TQorPopupMenu menu;
    for (int i = 0; i < kParams; ++i) {
        auto* item = new TQorMenuItem(&menu);
        item->_RecNoParams()->Enable = true;
        item->_RecNoParams()->SetPName(pname(i));
        menu.Items()->Add(item);
    }
    edit.menu = &menu;
    menu.SetPopupComponent(&edit);
    menu.BuildRunTimeItems();
    int values = 0;
    for (auto _ : state) {
        menu.BuildRunTimeItems();
        values = menu.Items()->Item(0)->Count();
    }
    state.counters["values_per_item"] = values;
}

// One psql process runs the twenty statements `range(0)` times on its one connection; the
// time per run of the twenty is reported, so with many runs the start of psql and its
// connection drop out and the statements alone are compared.
void PsqlSameStatements(benchmark::State& state)
{
    const QStringList args{"-X", "-q", "-At", "-h", DM1->FGetHost(), "-p", QString::number(DM1->FGetPort()),
                           "-U", DM1->FGetUsername(), "-d", DM1->FGetDB(), "-f", "-"};
    const int runs = int(state.range(0));
    const QByteArray script = peerScript().repeated(runs).toUtf8();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        psql.start(QStringLiteral("psql"), args);
        psql.write(script);
        psql.closeWriteChannel();
        if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 / runs);
    }
}

} // namespace

BENCHMARK(PopupRecordParams)->Unit(benchmark::kMillisecond);
BENCHMARK(PsqlSameStatements)->Arg(1)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ShiftState::SetShiftQuery([] { return false; });
    if (!BenchCluster::StartWithSchema(kTemplate))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    int status = 0;
    {
        TDM1 dm;
        BenchCluster::PointSession(dm, env, kTemplate);
        TDM1::DisableSQLLog();
        try {
            dm.Connect();
            TQorDatabase& db = dm.GetQorDatabase();
            db.ExecSql(QStringLiteral("INSERT INTO RecNoGroup (reg_pname, reg_bez, reg_paramtype, reg_exclusive)"
                                      " SELECT 'p' || i, 'Parameter ' || i, 'ptENUM', i % 2 = 0 FROM generate_series(0, %1) i;"
                                      "INSERT INTO RecNoEnums (rege_reg_pname, rege_code, rege_bez, rege_pos)"
                                      " SELECT 'p' || i, 'C' || k, 'Wert ' || k, k FROM generate_series(0, %1) i, generate_series(1, %2) k;"
                                      "INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value)"
                                      " SELECT 'p' || i, d, 'C1,C3' FROM generate_series(0, %1) i, generate_series(1, 20000) d;"
                                      "ANALYZE RecNoKeyword; ANALYZE RecNoEnums; ANALYZE RecNoGroup")
                           .arg(kParams - 1)
                           .arg(kValues));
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

