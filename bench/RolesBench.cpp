// The roles-and-rules window's rule page and the user list, next to `psql -At` running the
// same statements in the same run.
//
// Starts a private PostgreSQL cluster (scripts/pgcluster.sh) with the application schema.
//   - rules: QOR_BENCH_RULES rules (default 5,000, in a tree of 50 roots) and QOR_BENCH_ROLES
//     roles (default 1,000); the switch to the rule page is timed until its tree is filled,
//     and the statements it ran (from the SQL log) are counted; the peer runs the same
//     statements (the catalog and the roles of the focused rule) through psql -At;
//   - users: QOR_BENCH_LOGINS logins (default 1,000) of this tenant and QOR_BENCH_GROUPS
//     groups (default 300, each login in three); the user list's load is timed next to psql
//     -At running the list's statement.
// Each figure is the best of QOR_BENCH_REPEAT rounds (default 2). The aim: the window at most
// twice the peer plus 200 ms, with the same statement count for any number of rows.
#include "bench/BenchCluster.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "Komponenten/UQorTaskDialog.h"
#include "System/URolesRoles_GroupUsers.h"
#include "System/UUserManage.h"
#include "System/UUserRights_RolesAndRulesForm.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Heskel280/Heskel280Package.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>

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



// The statements logged since the last call.
int SqlLogLines()
{
    // Taken and forgotten, so that the bounded log never runs full while counting.
    QStringList lines;
    TDM1::GetSQLLog(&lines, true, true);
    return int(lines.size());
}

std::unique_ptr<TDM1> Connect(const Server& server, const QString& database)
{
    auto dm = std::make_unique<TDM1>();
    dm->FSetHost(server.host);
    dm->FSetPort(server.port);
    dm->FSetDB(database);
    dm->FSetUsername(server.user);
    dm->Connect();
    ResetCurrentUser();
    return dm;
}

void FillRules(const Server& server, const QString& database, int rules, int roles)
{
    Sql(server, database,
        QStringLiteral("INSERT INTO loginrole (lro_parent, lro_bez) SELECT CASE WHEN g <= 20 THEN 1 END, 'Rolle ' || g "
                       "FROM generate_series(1, %2) g;"
                       "INSERT INTO rules (ru_id, ru_parent, ru_bez, ru_type, ru_object, ru_action) "
                       "SELECT g, CASE WHEN g > 50 THEN 1 + g % 50 END, 'Regel ' || g, 'TABLE', 't' || g, 3 "
                       "FROM generate_series(1, %1) g;"
                       "SELECT setval(pg_get_serial_sequence('rules', 'ru_id'), %1 + 1);"
                       "INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) SELECT lro_id, 1 + lro_id % %1 FROM loginrole")
            .arg(rules)
            .arg(roles));
}

struct RuleTimes
{
    double window = 1e9;
    double peer = 1e9;
    int statements = 0;
};

RuleTimes RulePage(const Server& server, const QString& database, int rules)
{
    RuleTimes t;
    auto dm = Connect(server, database);
    auto* form = TForm::Create<TFormRolesAndRules>(nullptr);
    form->pagesRegisterControl->setCurrentWidget(form->regRightCheck);
    SqlLogLines();
    QElapsedTimer timer;
    timer.start();
    form->pagesRegisterControl->setCurrentWidget(form->regRuleStructur);
    t.window = Seconds(timer);
    t.statements = SqlLogLines();
    Check(form->treeRuleStructur->AbsoluteCount() == rules, "rule page: the tree is not filled");
    // The same statements for the peer: the catalog, and the roles of the focused rule.
    const QString catalog = form->RulesCatalog->Sql();
    const QString withRule = form->LRolesWithRule->Sql().replace(QStringLiteral(":ru_id"),
                                                                   QString::number(form->RulesCatalog->AsInteger(QStringLiteral("ru_id"))));
    delete form;
    dm.reset();
    timer.restart();
    const QString out = Psql(server, database, {QStringLiteral("-At"), QStringLiteral("-c"), catalog, QStringLiteral("-c"), withRule});
    t.peer = Seconds(timer);
    Check(out.count(u'\n') >= rules, "psql: rows missing");
    return t;
}

void FillUsers(const Server& server, const QString& database, int logins, int groups)
{
    Sql(server, database,
        QStringLiteral("DO $$ BEGIN "
                       "EXECUTE format('CREATE ROLE %I', 'SYS.MANDANT.' || current_database()); "
                       "FOR g IN 1..%2 LOOP EXECUTE format('CREATE ROLE %I', 'bench_gruppe_' || g); END LOOP; "
                       "FOR u IN 1..%1 LOOP "
                       "EXECUTE format('CREATE ROLE %I LOGIN IN ROLE %I, %I, %I, %I', 'bench_user_' || u, "
                       "'SYS.MANDANT.' || current_database(), 'bench_gruppe_' || (1 + u % %2), "
                       "'bench_gruppe_' || (1 + (u + 1) % %2), 'bench_gruppe_' || (1 + (u + 2) % %2)); "
                       "END LOOP; END $$")
            .arg(logins)
            .arg(groups));
    // Fresh statistics for the catalogs just filled, so that both sides get the server's
    // best plan.
    Sql(server, database, QStringLiteral("ANALYZE pg_catalog.pg_authid; ANALYZE pg_catalog.pg_auth_members"));
}

void DropUsers(const Server& server, const QString& database)
{
    Sql(server, database,
        QStringLiteral("DO $$ DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles WHERE rolname LIKE 'bench\\_user\\_%' "
                       "OR rolname LIKE 'bench\\_gruppe\\_%' OR rolname = 'SYS.MANDANT.' || current_database() "
                       "ORDER BY rolcanlogin DESC LOOP EXECUTE format('DROP ROLE %I', r); END LOOP; END $$"));
}

struct UserTimes
{
    double window = 1e9;
    double peer = 1e9;
    int statements = 0;
};

UserTimes UserList(const Server& server, const QString& database, int logins)
{
    UserTimes t;
    auto dm = Connect(server, database);
    auto* form = TForm::Create<TFormUsers>(nullptr);
    SqlLogLines();
    QElapsedTimer timer;
    timer.start();
    form->Load();
    t.window = Seconds(timer);
    t.statements = SqlLogLines();
    Check(form->ServSql1Users->RecordCount() >= logins, "user list: logins missing");
    delete form;
    dm.reset();
    timer.restart();
    const QString out = Psql(server, database, {QStringLiteral("-At"), QStringLiteral("-c"), UUserManage::UsersSql()});
    t.peer = Seconds(timer);
    Check(out.count(u'\n') >= logins, "psql: logins missing");
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto env = [](const char* name, int fallback) {
        return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
    };
    const int rules = env("QOR_BENCH_RULES", 5000);
    const int roles = env("QOR_BENCH_ROLES", 1000);
    const int logins = env("QOR_BENCH_LOGINS", 1000);
    const int groups = env("QOR_BENCH_GROUPS", 300);
    const int repeat = std::max(1, env("QOR_BENCH_REPEAT", 2));
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto vars = BenchCluster::ReadEnv();
    const Server server = BenchCluster::ServerOf(vars);
    TavrinUtils::InitializeDialogs();
    Heskel280Package::PackageInitialize();
    UQorTaskDialog::Initialize();
    QString unexpected;
    UQorDialogAnswerer::Install([&unexpected](const TShownDialog& d) -> TDialogAnswer {
        unexpected = d.Text;
        return {mrCancel};
    });
    int status = 0;
    try {
        const QString database = QStringLiteral("bench_roles");
        BenchCluster::CreateFromTemplate(server, database);
        FillRules(server, database, rules, roles);
        FillUsers(server, database, logins, groups);
        // The statement count of a small page, to show that it does not grow with the rows.
        const QString small = QStringLiteral("bench_roles_small");
        BenchCluster::CreateFromTemplate(server, small);
        FillRules(server, small, 10, 5);
        const int smallStatements = RulePage(server, small, 10).statements;
        RuleTimes bestRules;
        UserTimes bestUsers;
        for (int r = 0; r < repeat; ++r) {
            const RuleTimes rt = RulePage(server, database, rules);
            const UserTimes ut = UserList(server, database, logins);
            std::printf("round %d: rule page %.3f s (psql %.3f s, %d statements); user list %.3f s (psql %.3f s, %d statements)\n",
                        r + 1, rt.window, rt.peer, rt.statements, ut.window, ut.peer, ut.statements);
            if (rt.window < bestRules.window)
                bestRules = rt;
            if (ut.window < bestUsers.window)
                bestUsers = ut;
            bestRules.peer = std::min(bestRules.peer, rt.peer);
            bestUsers.peer = std::min(bestUsers.peer, ut.peer);
        }
        Check(unexpected.isEmpty(), "an unexpected dialog was shown");
        std::printf("rule page, %d rules and %d roles: window %.3f s, psql %.3f s, aim <= %.3f s; statements %d (10 rules: %d)\n",
                    rules, roles, bestRules.window, bestRules.peer, 2 * bestRules.peer + 0.2, bestRules.statements, smallStatements);
        std::printf("user list, %d logins and %d groups: window %.3f s, psql %.3f s, aim <= %.3f s; statements %d\n", logins,
                    groups, bestUsers.window, bestUsers.peer, 2 * bestUsers.peer + 0.2, bestUsers.statements);
        DropUsers(server, database);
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
