// The update window's run of all open scripts, next to psql running the same transactions
// (the script and its done mark) over one connection, in the same run; and the list load,
// first full paint and run-all preparation for a large list of scripts.
//
// Starts a private PostgreSQL cluster (scripts/pgcluster.sh) with the application schema.
//   - run: QOR_BENCH_SCRIPTS open scripts (default 1,000), each one INSERT, run by the window
//     (its question answered Yes) in one database and, as "BEGIN; script; done mark; COMMIT;"
//     per script, by `psql -X -q -f` in another; both results are checked (every row there,
//     every script done) before the figures are printed;
//   - list: QOR_BENCH_LIST scripts (default 10,000) in groups of 50, a third of them open:
//     creating the window (loading the list), its first full paint and the run-all
//     preparation (the tree walk and the order), each timed.
// Each figure is the best of QOR_BENCH_REPEAT runs (default 2) on fresh databases.
// QOR_BENCH_NO_TRIGGER_SWITCH=1 runs the window without the per-script trigger statements
// (the peer has none), to show what switching triggers off costs per script.
#include "bench/BenchCluster.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "Komponenten/UQorTaskDialog.h"
#include "System/UDbUpdates.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "rtl/UQorRtl.Constants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using BenchCluster::Check;
using BenchCluster::Psql;
using BenchCluster::Server;
using BenchCluster::Sql;



QString Scalar(const Server& server, const QString& database, const QString& sql)
{
    QProcess p;
    p.start(BenchCluster::PgBin() + QStringLiteral("/psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-c"), sql}
                                                 + server.args(database));
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void FreshDatabase(const Server& server, const QString& name)
{
    BenchCluster::CreateFromTemplate(server, name);
    Sql(server, name, QStringLiteral("UPDATE settings SET s_inha = '26.01.00.00' WHERE s_vari = 'TavrinVersion'"));
}

// Open scripts "S0001" ... each inserting its number.
void FillRunScripts(const Server& server, const QString& database, int count)
{
    Sql(server, database,
        QStringLiteral("CREATE TABLE bench_t (v integer NOT NULL);"
                       "INSERT INTO dbupdates (upd_id, upd_bez, upd_sql, upd_minver) "
                       "SELECT 'S' || lpad(i::text, 6, '0'), 'Update ' || i, 'INSERT INTO bench_t VALUES (' || i || ');', "
                       "'26.01.00.00' FROM generate_series(1, %1) i")
            .arg(count));
}

std::unique_ptr<TDM1> Connect(const Server& server, const QString& database)
{
    auto dm = std::make_unique<TDM1>();
    dm->FSetHost(server.host);
    dm->FSetPort(server.port);
    dm->FSetDB(database);
    dm->FSetUsername(server.user);
    dm->Connect();
    CurrentRights().DoAdmin(true, false);
    return dm;
}

double PsqlRun(const Server& server, int count)
{
    const QString database = QStringLiteral("bench_psql");
    FreshDatabase(server, database);
    FillRunScripts(server, database, count);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.sql"));
    {
        QFile f(file);
        Check(f.open(QIODevice::WriteOnly), "cannot write the psql script");
        const QStringList ids = Scalar(server, database, QStringLiteral("SELECT string_agg(dbrid::text, ',' ORDER BY upd_id) FROM dbupdates"))
                                    .split(u',');
        const QStringList sqls = Scalar(server, database, QStringLiteral("SELECT string_agg(upd_sql, '|' ORDER BY upd_id) FROM dbupdates"))
                                     .split(u'|');
        for (int i = 0; i < ids.size(); ++i)
            f.write(QStringLiteral("BEGIN;\n%1\nSELECT TSystem.dbupdates__donedate__set(%2, 'done');\nCOMMIT;\n")
                        .arg(sqls[i], ids[i])
                        .toUtf8());
    }
    QElapsedTimer timer;
    timer.start();
    Psql(server, database, {QStringLiteral("-f"), file});
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    Check(Scalar(server, database, QStringLiteral("SELECT count(*) FROM bench_t")).toInt() == count, "psql: rows missing");
    Check(Scalar(server, database, QStringLiteral("SELECT count(*) FROM dbupdates WHERE upd_donedat IS NULL")).toInt() == 0,
          "psql: scripts open");
    return seconds;
}

double WindowRun(const Server& server, int count)
{
    const QString database = QStringLiteral("bench_window");
    FreshDatabase(server, database);
    FillRunScripts(server, database, count);
    if (qEnvironmentVariableIsSet("QOR_BENCH_NO_TRIGGER_SWITCH"))
        Sql(server, database, QStringLiteral("DELETE FROM systemsqlstatement WHERE sql_name IN ('DBRID_DBUpdateBefore', 'DBRID_DBUpdateAfter')"));
    auto dm = Connect(server, database);
    auto* form = TForm::Create<TFormDBUpdates>(nullptr);
    QElapsedTimer timer;
    timer.start();
    form->btExecuteDBUpdatesClick();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    Check(form->FExecutedUpdates.size() == count, "window: not every script ran");
    delete form;
    dm.reset();
    Check(Scalar(server, database, QStringLiteral("SELECT count(*) FROM bench_t")).toInt() == count, "window: rows missing");
    Check(Scalar(server, database, QStringLiteral("SELECT count(*) FROM dbupdates WHERE upd_donedat IS NULL")).toInt() == 0,
          "window: scripts open");
    return seconds;
}

struct ListTimes {
    double load = 0;
    double paint = 0;
    double prepare = 0;
    double total() const { return load + paint + prepare; }
};

ListTimes ListRun(const Server& server, int count)
{
    const QString database = QStringLiteral("bench_list");
    FreshDatabase(server, database);
    const int groups = (count + 49) / 50;
    Sql(server, database,
        QStringLiteral("INSERT INTO dbupdates (upd_id, upd_bez, upd_minver) "
                       "SELECT 'G' || lpad(g::text, 5, '0'), 'Gruppe ' || g, '26.01.00.00' FROM generate_series(1, %1) g;"
                       "INSERT INTO dbupdates (upd_id, upd_parent, upd_bez, upd_sql, upd_minver, upd_donedat) "
                       "SELECT 'G' || lpad(g::text, 5, '0') || '.' || lpad(i::text, 2, '0'), 'G' || lpad(g::text, 5, '0'), "
                       "'Update ' || g || '.' || i, 'SELECT 1;', '26.01.00.00', "
                       "CASE WHEN (g * 50 + i) % 3 = 0 THEN NULL ELSE currenttime() END "
                       "FROM generate_series(1, %1) g, generate_series(1, 49) i")
            .arg(groups));
    auto dm = Connect(server, database);
    ListTimes t;
    QElapsedTimer timer;
    timer.start();
    auto* form = TForm::Create<TFormDBUpdates>(nullptr);
    t.load = double(timer.nsecsElapsed()) / 1e9;
    Check(form->QueryDBUpdates->RecordCount() == groups * 50, "list: rows missing");
    form->resize(1200, 800);
    timer.restart();
    form->show();
    const QImage shot = form->grab().toImage();
    t.paint = double(timer.nsecsElapsed()) / 1e9;
    Check(!shot.isNull(), "list: no paint");
    timer.restart();
    const QStringList order = form->PrepareRunAll();
    t.prepare = double(timer.nsecsElapsed()) / 1e9;
    Check(order.size() > groups, "list: nothing to run");
    delete form;
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int scripts = qEnvironmentVariableIsSet("QOR_BENCH_SCRIPTS") ? qEnvironmentVariableIntValue("QOR_BENCH_SCRIPTS") : 1000;
    const int list = qEnvironmentVariableIsSet("QOR_BENCH_LIST") ? qEnvironmentVariableIntValue("QOR_BENCH_LIST") : 10000;
    const int repeat = std::max(1, qEnvironmentVariableIsSet("QOR_BENCH_REPEAT") ? qEnvironmentVariableIntValue("QOR_BENCH_REPEAT") : 2);
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    const Server server = BenchCluster::ServerOf(env);
    UQorRtl::Constants::TavrinClientVersion = QStringLiteral("26.01.00.00");
    TavrinUtils::InitializeDialogs();
    Heskel280Package::PackageInitialize();
    UQorTaskDialog::Initialize();
    // Unattended: the run's question is answered Yes; anything else is a failure.
    QString unexpected;
    UQorDialogAnswerer::Install([&unexpected](const TShownDialog& d) -> TDialogAnswer {
        if (!d.Text.startsWith(QStringLiteral("Offene Updates ausführen")))
            unexpected = d.Text;
        return {mrYes};
    });
    int status = 0;
    try {
        double psqlBest = 1e9;
        double windowBest = 1e9;
        ListTimes listBest{1e9, 1e9, 1e9};
        for (int r = 0; r < repeat; ++r) {
            const double p = PsqlRun(server, scripts);
            const double w = WindowRun(server, scripts);
            const ListTimes l = ListRun(server, list);
            std::printf("round %d: psql %.3f s, window %.3f s (%.2fx); list %d: load %.3f s, paint %.3f s, prepare %.3f s\n", r + 1,
                        p, w, w / p, list, l.load, l.paint, l.prepare);
            psqlBest = std::min(psqlBest, p);
            windowBest = std::min(windowBest, w);
            if (l.total() < listBest.total())
                listBest = l;
        }
        Check(unexpected.isEmpty(), "an unexpected dialog was shown");
        std::printf("run of %d open scripts: psql %.3f s, window %.3f s, ratio %.2f (aim <= 2)\n", scripts, psqlBest, windowBest,
                    windowBest / psqlBest);
        std::printf("list of %d scripts: load %.3f s + first paint %.3f s + run-all preparation %.3f s = %.3f s (aim < 1 s)\n",
                    list, listBest.load, listBest.paint, listBest.prepare, listBest.total());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n%s\n", e.what(), unexpected.toLocal8Bit().constData());
        status = 1;
    }
    UQorDialogAnswerer::Install({});
    UQorTaskDialog::Finalize();
    Heskel280Package::PackageFinalize();
    TavrinUtils::FinalizeDialogs();
    BenchCluster::RunScript({QStringLiteral("destroy"), QStringLiteral(QOR_BENCH_STATE)});
    return status;
}
