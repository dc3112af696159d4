// The UI-text window's German page on many texts and field aliases, from the entry point to
// the first paint of its grid, next to `psql -At` running the page's statement
// ("System.Text0.Short") in the same run.
//
// Starts a private PostgreSQL cluster (scripts/pgcluster.sh) with the application schema and
// fills QOR_BENCH_TEXTS texts (default 100,000) and QOR_BENCH_ALIASES field aliases (default
// 20,000, each on a text). Each figure is the best of QOR_BENCH_REPEAT rounds (default 2).
// The aim: the window under 1 s and at most twice psql.
#include "bench/BenchCluster.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "System/LExportsHalvek.h"
#include "System/UTranslate.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/Heskel280Package.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using BenchCluster::Check;
using BenchCluster::Seconds;
using BenchCluster::Psql;
using BenchCluster::Server;
using BenchCluster::Sql;

// Seconds of one round, or the best so far. The fields start at 1e9 so that the first round's
// figures replace them in std::min.
struct Times
{
    double window = 1e9;
    double peer = 1e9;
};

// Runs one round: a new session, the window timed from entry point to painted grid, then the same
// statement timed through psql. Login lies outside the window's figure, while psql's figure takes
// in process start and connection.
Times OpenGermanPage(const Server& server, const QString& database, int texts)
{
    Times t;
    auto dm = std::make_unique<TDM1>();
    dm->FSetHost(server.host);
    dm->FSetPort(server.port);
    dm->FSetDB(database);
    dm->FSetUsername(server.user);
    dm->Connect();
    ResetCurrentUser();
    // Fetched while the session exists, because psql needs the text after dm is gone.
    const QString statement = dm->GetQorDatabase().StandardSQL_Get(QStringLiteral("System.Text0.Short"), ssoErrorIfEmpty);
    QElapsedTimer timer;
    timer.start();
    auto* form = qobject_cast<TFormTranslate*>(LExportsHalvek::RunEntry("TRANSLATE", {}));
    Check(form != nullptr, "TRANSLATE opened no text window");
    // repaint() paints before it returns, whereas update() would only queue the paint and leave it
    // out of the figure.
    form->GridSmallText->viewport()->repaint();
    t.window = Seconds(timer);
    Check(form->sqlSmallText->RecordCount() >= texts, "German page: texts missing");
    delete form;
    dm.reset();
    QString peerSql = statement;
    peerSql.replace(QStringLiteral(":Text0Deleted"), QStringLiteral("'*DELETED*'"));
    timer.restart();
    const QString out = Psql(server, database, {QStringLiteral("-At"), QStringLiteral("-c"), peerSql});
    t.peer = Seconds(timer);
    // Unaligned output ends a row with a newline, so the count stands for rows; a line break
    // inside a text only raises it.
    Check(out.count(u'\n') >= texts, "psql: texts missing");
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A variable that is set but is not a number gives 0, not the fallback.
    auto env = [](const char* name, int fallback) {
        return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
    };
    const int texts = env("QOR_BENCH_TEXTS", 100000);
    const int aliases = env("QOR_BENCH_ALIASES", 20000);
    const int repeat = std::max(1, env("QOR_BENCH_REPEAT", 2));
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto vars = BenchCluster::ReadEnv();
    const Server server = BenchCluster::ServerOf(vars);
    TavrinUtils::InitializeDialogs();
    Heskel280Package::PackageInitialize();
    QString unexpected;
    // Nobody can answer a dialog here, so it is cancelled and its text kept for the check after
    // the rounds; a later dialog overwrites an earlier text.
    UQorDialogAnswerer::Install([&unexpected](const TShownDialog& d) -> TDialogAnswer {
        unexpected = d.Text;
        return {mrCancel};
    });
    int status = 0;
    try {
        const QString database = QStringLiteral("bench_catalogs");
        BenchCluster::CreateFromTemplate(server, database);
        // Texts are numbered from 100001, and alias g points at text 100000 + g * 3: the default
        // 20,000 aliases reach 160000, within the 100,000 texts. Other sizes need at least three
        // times as many texts as aliases to keep this so. t_modified rises by a minute per text
        // and reaches the server state's 2024-02-01 at g = 44640. The space in "% 2" keeps arg()
        // from reading it as a place marker.
        Sql(server, database,
            QStringLiteral("INSERT INTO text0 (t_nr, t_feld0, t_modified) SELECT 100000 + g, 'Text ' || g, "
                           "'2024-01-01'::timestamp + g * interval '1 minute' FROM generate_series(1, %1) g;"
                           "INSERT INTO fieldalias (fa_fieldname, fa_textno) SELECT 'FELD_' || g, 100000 + g * 3 "
                           "FROM generate_series(1, %2) g;"
                           "SELECT tsystem.settings__set('TFormSyncro.ServerState.text0', "
                           "(SELECT string_agg(t_nr || '=2024-02-01 00:00:00', E'\\n') FROM text0 WHERE t_nr % 2 = 0));"
                           "ANALYZE text0; ANALYZE fieldalias")
                .arg(texts)
                .arg(aliases));
        Times best;
        for (int r = 0; r < repeat; ++r) {
            const Times t = OpenGermanPage(server, database, texts);
            std::printf("round %d: German page %.3f s (psql %.3f s)\n", r + 1, t.window, t.peer);
            best.window = std::min(best.window, t.window);
            best.peer = std::min(best.peer, t.peer);
        }
        Check(unexpected.isEmpty(), "an unexpected dialog was shown");
        // The aim is printed for the reader; a slower run still exits with 0.
        std::printf("German page, %d texts and %d aliases: window %.3f s, psql %.3f s, aim < 1 s and <= %.3f s\n", texts,
                    aliases, best.window, best.peer, 2 * best.peer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n%s\n", e.what(), unexpected.toLocal8Bit().constData());
        status = 1;
    }
    // Drops the handler, which holds a reference to the local variable unexpected.
    UQorDialogAnswerer::Install({});
    Heskel280Package::PackageFinalize();
    TavrinUtils::FinalizeDialogs();
    BenchCluster::RunScript({QStringLiteral("destroy"), QStringLiteral(QOR_BENCH_STATE)});
    return status;
}
