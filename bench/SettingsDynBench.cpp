// The dynamic settings dialog over 5,000 definition rows: opening it (reading the rows,
// building the tree) and building the first entry's page of 300 controls, next to
// `psql -At` reading the same rows through the same named statement, in the same run.
//
// Starts a private PostgreSQL cluster (scripts/pgcluster.sh) with the application schema.
// Each figure is the best of QOR_BENCH_REPEAT rounds (default 2).
#include "bench/BenchCluster.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "System/LExportsHalvek.h"
#include "System/UTavrinEinstellungenDyn.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "platform/grid/TreeListNode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using BenchCluster::Check;
using BenchCluster::Psql;
using BenchCluster::Server;
using BenchCluster::Sql;


// Counts every definition row, including the root, the group and the first entry; Fill subtracts
// those three and kPage to get the number of generated rows.
constexpr int kRows = 5000;
constexpr int kPage = 300;

// Root, one group, the first entry with 300 edits, then entries of 99 edits each up to 5,000 rows.
void Fill(const Server& server, const QString& database)
{
    // Drop and create go through the postgres database, since PostgreSQL cannot drop the database
    // a session is connected to, and in two calls, since neither may run inside a transaction
    // block.
    Psql(server, QStringLiteral("postgres"), {QStringLiteral("-c"), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database)});
    Psql(server, QStringLiteral("postgres"),
         {QStringLiteral("-c"), QStringLiteral("CREATE DATABASE %1 TEMPLATE qor_bench_template").arg(database)});
    // The page's edits get ids 101 to 400. The last series has 5000 - 3 - 300 = 4697 rows, i from
    // 100 to 4796, so its ids start at 10100 and cannot collide with them. Each multiple of 100
    // becomes an entry under group 5 and the rows after it become its edits: i = 205 gets parent
    // 10000 + 205 - 5 = 10200. Starting at 100 gives the first edits a parent; the last entry,
    // 14700, has only 96 edits. Stored values are written for the first page alone.
    Psql(server, database,
         {QStringLiteral("-c"),
          QStringLiteral("INSERT INTO settingsdyn (sd_id, sd_name, sd_parentid, sd_type) VALUES (1, 'settings', 0, NULL), "
                         "(5, 'Allgemein', 0, 'Group'), (10, 'Gross', 5, 'MenuItem');"
                         "INSERT INTO settingsdyn (sd_id, sd_name, sd_parentid, sd_type, sd_settingsname, sd_settingstype) "
                         "SELECT 100 + i, 'Wert ' || i, 10, 'Edit', 'BenchGross' || i, 'String' FROM generate_series(1, %1) i;"
                         "INSERT INTO settingsdyn (sd_id, sd_name, sd_parentid, sd_type, sd_settingsname, sd_settingstype) "
                         "SELECT 10000 + i, 'Eintrag ' || i, CASE WHEN i % 100 = 0 THEN 5 ELSE 10000 + i - i % 100 END, "
                         "CASE WHEN i % 100 = 0 THEN 'MenuItem' ELSE 'Edit' END, 'Bench' || i, 'String' "
                         "FROM generate_series(100, 100 + %2 - 1) i;"
                         "INSERT INTO settings (s_vari, s_inha) SELECT 'BenchGross' || i, 'Wert ' || i FROM generate_series(1, %1) i;")
              .arg(kPage)
              .arg(kRows - 3 - kPage)});
    const QString count = Psql(server, database, {QStringLiteral("-At"), QStringLiteral("-c"), QStringLiteral("SELECT count(*) FROM settingsdyn")});
    Check(count.trimmed().toInt() == kRows, "not 5,000 rows");
}

// psql reads the rows through the stored statement of the full list.
double PsqlRead(const Server& server, const QString& database)
{
    // The statement is fetched before the timer starts, so only reading the rows is timed. The
    // longer placeholders must be replaced before :modul, which is a prefix of both; otherwise
    // :modul_name would turn into NULL::text_name.
    const QString sql = Psql(server, database,
                             {QStringLiteral("-At"), QStringLiteral("-c"),
                              QStringLiteral("SELECT sql_sql FROM systemsqlstatement WHERE sql_name = 'TFormEinstellungenDyn.SQL_MenuItems_Get'")})
                            .trimmed()
                            .replace(QStringLiteral(":modul_readonly"), QStringLiteral("'readonly'"))
                            .replace(QStringLiteral(":modul_name"), QStringLiteral("'name'"))
                            .replace(QStringLiteral(":modul"), QStringLiteral("NULL::text"))
                            .replace(QStringLiteral(":section"), QStringLiteral("'modul_settings'"));
    QElapsedTimer timer;
    timer.start();
    const QString out = Psql(server, database, {QStringLiteral("-At"), QStringLiteral("-c"), sql});
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // With -At psql prints no header or footer, so there is one line per row as long as no value
    // contains a line break.
    Check(out.count(u'\n') == kRows, "psql: not every row");
    return seconds;
}

// Both times are in seconds.
struct DialogTimes
{
    double open = 0;
    double page = 0;
};

// Each round connects anew and builds a new form. Connecting is done before the timer starts, so
// it is not part of the open time.
DialogTimes DialogRun(const Server& server, const QString& database)
{
    auto dm = std::make_unique<TDM1>();
    dm->FSetHost(server.host);
    dm->FSetPort(server.port);
    dm->FSetDB(database);
    dm->FSetUsername(server.user);
    dm->Connect();
    ResetCurrentUser();
    DialogTimes t;
    QElapsedTimer timer;
    timer.start();
    auto* form = new TFormEinstellungenDyn(nullptr);
    form->CreateTree();
    form->show();
    // Handles the events that show() left pending, so that their work counts towards opening and
    // does not slip into the page time.
    QApplication::processEvents();
    t.open = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    form->FocusNodeAt(1); // the entry with 300 controls: built and loaded
    QApplication::processEvents();
    t.page = double(timer.nsecsElapsed()) / 1e9;
    Check(form->Settings->ItemsCount() == kRows, "dialog: not every row");
    // The name ends in 400, the id of the page's last edit, so finding it shows that the page was
    // built to its end.
    Check(form->findChild<QWidget*>(QStringLiteral("strEdit_%1").arg(100 + kPage)) != nullptr, "dialog: page not built");
    // Exactly 300 components also means that no other entry's page was built along with it.
    Check(form->Settings->Components().size() == kPage, "dialog: controls missing");
    delete form;
    dm.reset();
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Unset means 2 rounds; zero, a negative number or text that is not a number ends up as 1.
    const int repeat = std::max(1, qEnvironmentVariableIsSet("QOR_BENCH_REPEAT") ? qEnvironmentVariableIntValue("QOR_BENCH_REPEAT") : 2);
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    const Server server = BenchCluster::ServerOf(env);
    TavrinUtils::InitializeDialogs();
    Heskel280Package::PackageInitialize();
    QString unexpected;
    // Answers each dialog with its default result so that the run does not wait for a user, and
    // keeps the text of the latest one for the check after the rounds.
    UQorDialogAnswerer::Install([&unexpected](const TShownDialog& d) -> TDialogAnswer {
        unexpected = d.Text;
        return {d.DefaultResult};
    });
    int status = 0;
    try {
        const QString database = QStringLiteral("bench_settingsdyn");
        Fill(server, database);
        double psqlBest = 1e9;
        // Starts far above any real time, so the first round replaces it.
        DialogTimes best{1e9, 1e9};
        for (int r = 0; r < repeat; ++r) {
            const double p = PsqlRead(server, database);
            const DialogTimes d = DialogRun(server, database);
            std::printf("round %d: psql -At %.3f s; dialog open %.3f s + page of %d controls %.3f s = %.3f s\n", r + 1, p, d.open,
                        kPage, d.page, d.open + d.page);
            psqlBest = std::min(psqlBest, p);
            // Rounds are compared by the sum, so the open and page times printed at the end belong
            // to the same round; the best psql time may come from another.
            if (d.open + d.page < best.open + best.page)
                best = d;
        }
        Check(unexpected.isEmpty(), "an unexpected dialog was shown");
        std::printf("%d rows: psql -At %.3f s; dialog open %.3f s + page %.3f s = %.3f s (aim < 1 s)\n", kRows, psqlBest, best.open,
                    best.page, best.open + best.page);
    } catch (const std::exception& e) {
        // The dialog text is printed too, as it may explain why the round failed.
        std::fprintf(stderr, "%s\n%s\n", e.what(), unexpected.toLocal8Bit().constData());
        status = 1;
    }
    // Teardown runs in the reverse order of the setup and is also reached after a caught
    // exception, so a failed round still destroys the cluster.
    UQorDialogAnswerer::Install({});
    Heskel280Package::PackageFinalize();
    TavrinUtils::FinalizeDialogs();
    BenchCluster::RunScript({QStringLiteral("destroy"), QStringLiteral(QOR_BENCH_STATE)});
    return status;
}
