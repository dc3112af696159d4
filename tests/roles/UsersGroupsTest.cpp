// Database logins, groups and memberships: the password dialog's login, new groups, the
// membership editor's take-in and removal, and what the lists show.
#include "tests/roles/RolesFixture.h"

#include "System/URolesRoles_GroupUsers.h"
#include "System/UTransaction.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/db/PgError.h"

#include <QFile>
#include <QThread>
#include <libpq-fe.h>

using namespace URolesRoles_GroupUsers;

namespace {

// Rows come back in result order, with col counted from 0. GroupsSql has the role name in its
// second column, so its callers pass 1. An empty result gives an empty list.
QStringList column(TQorDatabase& db, const QString& sql, const QVariantList& params, int col = 0)
{
    const TPgResult r = db.Select(sql, params);
    QStringList out;
    for (int i = 0; i < r.RowCount(); ++i)
        out << r.Text(i, col);
    return out;
}

} // namespace

TEST_F(RolesTest, NewLoginGetsOnlyTheVerifier)
{
    TQorDatabase& qdb = DM1->GetQorDatabase();
    // The space and umlaut in the name and the quote in the password have to survive quoting in
    // SQL, in the hba line and in the connection string.
    const QString name = Prefix() + QStringLiteral("Tom Ü");
    const QString password = QStringLiteral("p'w");
    QStringList dropped;
    TDM1::GetSQLLog(&dropped, true, false);
    UAddUser::CreateLogin(qdb, name, password, password);

    // pg_authid holds the stored value itself. pg_roles shows asterisks in its place and could not
    // tell a verifier from plain text.
    const QString stored =
        db.scalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = %1").arg(Lit(name))).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("SCRAM-SHA-256$"))) << stored.toStdString();
    EXPECT_TRUE(Member(name, QStringLiteral("SYS.Tavrin-User")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = %1").arg(Lit(name))).toString(), "t");

    // Neither the password nor the verifier is in the SQL log, the monitor or the event log.
    QStringList logs;
    TDM1::GetSQLLog(&logs, false, true);
    TDM1::GetSQLMonitor(&logs, false);
    for (const QString& line : logs) {
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("SCRAM-SHA-256"))) << line.toStdString();
    }

    // The verifier works: through a scram line of this login only, the password logs in and
    // another one does not. The line goes again after the test.
    const QString hbaFile = db.scalar(QStringLiteral("SHOW hba_file")).toString();
    // The path is the server's own, so the test has to run on the server's machine with the right
    // to read and write that file.
    QFile hba(hbaFile);
    ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
    const QByteArray original = hba.readAll();
    hba.close();
    // PostgreSQL uses the first hba line that fits database, user and address, so this one has to
    // stand before the old text. The name is in double quotes because of its space.
    const QByteArray line = QStringLiteral("host %1 \"%2\" 127.0.0.1/32 scram-sha-256\n").arg(db.name(), name).toUtf8();
    // The file is closed before the reload so that the server finds the whole text. A failed open
    // leaves just the lambda: no reload is asked for, but the test body goes on.
    auto writeHba = [&](const QByteArray& text) {
        QFile out(hbaFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        out.close();
        db.scalar(QStringLiteral("SELECT pg_reload_conf()"));
    };
    // Inside single quotes a connection string needs a quote escaped by a backslash, so p'w
    // becomes 'p\'w'. The QString copies are there because replace() changes the string it is
    // called on.
    auto connects = [&](const QString& pw) {
        const QString info = QStringLiteral("host=%1 port=%2 dbname=%3 user='%4' password='%5'")
                                 .arg(TestDatabase::host())
                                 .arg(TestDatabase::port())
                                 .arg(db.name(), QString(name).replace(u'\'', QStringLiteral("\\'")),
                                      QString(pw).replace(u'\'', QStringLiteral("\\'")));
        PGconn* c = PQconnectdb(info.toUtf8().constData());
        const bool ok = PQstatus(c) == CONNECTION_OK;
        PQfinish(c);
        return ok;
    };
    writeHba(line + original);
    // The server reads the file again on its own time: wait (bounded) until the line counts.
    bool refused = false;
    // The probe is the wrong password: while the old rules let this login in unchecked it
    // succeeds, and the first refusal shows that the new line is in force. 100 tries with 50 ms
    // between them make about 5 seconds of pauses at the most.
    for (int i = 0; i < 100 && !refused; ++i) {
        refused = !connects(QStringLiteral("falsch"));
        if (!refused)
            QThread::msleep(50);
    }
    // The right password has to be tried while the scram line is still in the file. The result is
    // judged after the old text is back.
    const bool right = connects(password);
    writeHba(original);
    EXPECT_TRUE(refused) << "a wrong password logged in";
    EXPECT_TRUE(right) << "the password did not log in";

    // The existing name: a clear error before anything runs.
    try {
        UAddUser::CreateLogin(qdb, name, password, password);
        ADD_FAILURE() << "existing login created again";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("existiert bereits")));
    }
}

TEST_F(RolesTest, NewLoginRefusesBadInputAndChangesNothing)
{
    TQorDatabase& qdb = DM1->GetQorDatabase();
    const QString name = Prefix() + QStringLiteral("x");
    try {
        UAddUser::CreateLogin(qdb, name, QStringLiteral("eins"), QStringLiteral("zwei"));
        ADD_FAILURE() << "different passwords accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Password does not match");
    }
    // Two empty passwords match each other, so the comparison alone would let them pass.
    EXPECT_THROW(UAddUser::CreateLogin(qdb, name, QString(), QString()), Exception);
    EXPECT_THROW(UAddUser::CreateLogin(qdb, QStringLiteral("  "), QStringLiteral("a"), QStringLiteral("a")), Exception);
    // A name the server would cut to 63 bytes is refused, not created under another name.
    const QString tooLong = name + QString(40, u'ä');
    // The 40 umlauts are 80 bytes in UTF-8, so the name is too long whatever the prefix. A check
    // that counts characters could let it through.
    EXPECT_THROW(UAddUser::CreateLogin(qdb, tooLong, QStringLiteral("a"), QStringLiteral("a")), Exception);
    EXPECT_THROW(UGroupManage::CreateGroup(qdb, tooLong), Exception);
    // A role created under a shortened name would still begin with name and be found here.
    // starts_with takes the text literally, while LIKE would read an underscore as a wildcard.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE starts_with(rolname, %1)").arg(Lit(name))), 0);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = %1").arg(Lit(name))), 0);

}

TEST_F(RolesTest, NewGroupUnderExactlyTheTypedName)
{
    CreateTenant();
    TQorDatabase& qdb = DM1->GetQorDatabase();
    // As an SQL identifier this name must be quoted and its inner quote doubled, ending in a""b
    // c". Otherwise the statement fails or names another role.
    const QString name = Prefix() + QStringLiteral("a\"b c");
    UGroupManage::CreateGroup(qdb, name);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = %1 AND NOT rolcanlogin").arg(Lit(name))), 1);
    // In pg_auth_members roleid is the role granted and member the one receiving it. The
    // administrators must be in the new group with the admin option, which lets them grant it on.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                                      "JOIN pg_roles a ON a.oid = m.member WHERE r.rolname = %1 "
                                      "AND a.rolname = 'SYS.Administratoren' AND m.admin_option")
                           .arg(Lit(name))),
              1);
    // Without this membership the group would be missing from the list: ListsShowThisTenantOnly
    // expects groups of no tenant to be left out.
    EXPECT_TRUE(Member(name, Tenant()));
    EXPECT_TRUE(column(qdb, UGroupManage::GroupsSql(), {}, 1).contains(name));

    UGroupManage::CreateGroup(qdb, QString()); // nothing for an empty name
    EXPECT_THROW(UGroupManage::CreateGroup(qdb, name), Exception);

    // Dropping asks first; system roles are refused.
    answers.Then(mrNo).Then(mrYes);
    // The scripted answers are used in order: mrNo goes to this call, which must leave the role
    // alone, and mrYes to the next one.
    EXPECT_FALSE(UGroupManage::DropGroup(qdb, name));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = %1").arg(Lit(name))), 1);
    EXPECT_TRUE(UGroupManage::DropGroup(qdb, name));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = %1").arg(Lit(name))), 0);
    EXPECT_THROW(UGroupManage::DropGroup(qdb, Tenant()), Exception);
    EXPECT_THROW(UGroupManage::DropGroup(qdb, QStringLiteral("SYS.Administratoren")), Exception);
}

TEST_F(RolesTest, TakeInAndRemoveSeveralRows)
{
    CreateTenant();
    const QString group = CreateRole(QStringLiteral("einkauf"), QStringLiteral("IN ROLE %1").arg(Q(Tenant())));
    const QString upper = CreateRole(QStringLiteral("alle"), QStringLiteral("IN ROLE %1").arg(Q(Tenant())));
    const QString login = CreateRole(QStringLiteral("lea"), QStringLiteral("LOGIN IN ROLE %1").arg(Q(Tenant())));
    TQorDatabase& qdb = DM1->GetQorDatabase();
    TUserRights& rights = CurrentRights();

    // Both rows are offered on the right, none is on the left.
    EXPECT_EQ(column(qdb, GroupUsersSql(), {group}), QStringList{u'~' + Tenant()});
    // A leading ~ marks a group in these lists, a bare name a login. The tenant's role, which the
    // group is already in, must not be offered.
    const QStringList offered = column(qdb, GroupNoUsersSql(true), {group});
    EXPECT_TRUE(offered.contains(u'~' + upper));
    EXPECT_TRUE(offered.contains(login));
    EXPECT_FALSE(offered.contains(u'~' + Tenant()));
    EXPECT_FALSE(column(qdb, GroupNoUsersSql(false), {group}).contains(login)); // a login is offered groups only

    // The flag gives the direction of the grant. With true the edited group joins the role in the
    // row, so group goes into upper; with false the row's role joins the edited one, so login goes
    // into group.
    const QString last = TakeIn(qdb, rights, group, {{u'~' + upper, true}, {login, false}});
    // The result is the bare name of the last row: login here, and upper without its ~ in the
    // Remove call below.
    EXPECT_EQ(last, login);
    EXPECT_TRUE(Member(group, upper));
    EXPECT_TRUE(Member(login, group));
    const QStringList left = column(qdb, GroupUsersSql(), {group});
    EXPECT_TRUE(left.contains(u'~' + upper));
    EXPECT_TRUE(left.contains(login));
    EXPECT_FALSE(column(qdb, GroupNoUsersSql(true), {group}).contains(login));
    // The login sees the group and the one above it, with the group it comes through.
    const TPgResult mine = qdb.Select(GroupUsersSql(), {login});
    // The second column is the group an entry comes through. The login is in group directly and in
    // upper by way of group, so upper must map to group. A missing entry yields an empty string
    // and fails the comparison too.
    QMap<QString, QString> via;
    for (int i = 0; i < mine.RowCount(); ++i)
        via[mine.Text(i, 0)] = mine.Text(i, 1);
    EXPECT_TRUE(via.contains(u'~' + group));
    EXPECT_EQ(via.value(u'~' + upper), group);

    EXPECT_EQ(Remove(qdb, group, {{login, false}, {u'~' + upper, true}}), upper);
    EXPECT_FALSE(Member(group, upper));
    EXPECT_FALSE(Member(login, group));

    // A refused row among allowed ones changes nothing (a grant that the server refuses).
    EXPECT_THROW(TakeIn(qdb, rights, group, {{login, false}, {u'~' + Prefix() + QStringLiteral("gibtsnicht"), true}}), EPgError);
    // The login was a valid row and stood first, so it would be a member now if rows were granted
    // and kept one by one.
    EXPECT_FALSE(Member(login, group));
    // Tenant roles are not edited here.
    EXPECT_THROW(TakeIn(qdb, rights, Tenant(), {{login, false}}), Exception);
    EXPECT_THROW(Remove(qdb, login, {{u'~' + Tenant(), true}}), Exception);
    EXPECT_TRUE(Member(login, Tenant()));
}

TEST_F(RolesTest, GrantRuleForPersonnelData)
{
    const QString plainAdmin = CreateRole(QStringLiteral("adm"), QStringLiteral("LOGIN IN ROLE \"SYS.Administratoren\""));
    const QString personnelAdmin =
        CreateRole(QStringLiteral("padm"), QStringLiteral("LOGIN IN ROLE \"SYS.Administratoren\", \"SYS.Personaldaten\""));
    const QString group = CreateRole(QStringLiteral("erlaubt"));
    const QString login = CreateRole(QStringLiteral("lutz"), QStringLiteral("LOGIN"));
    TUserRights r;
    r.LoadRights(plainAdmin);
    EXPECT_TRUE(r.GetAdmin_User());
    EXPECT_FALSE(r.GetPersonaldaten());
    EXPECT_TRUE(GrantAllowed(r, group));
    // The name comes with the ~ of the lists and in lower case. The rule has to recognise the
    // group in spite of both.
    EXPECT_FALSE(GrantAllowed(r, QStringLiteral("~sys.personaldaten")));
    r.LoadRights(personnelAdmin);
    EXPECT_TRUE(r.GetPersonaldaten());
    EXPECT_TRUE(GrantAllowed(r, QStringLiteral("SYS.Personaldaten")));
    // A superuser passes the rule without being in the group, so GrantAllowed cannot rest on
    // GetPersonaldaten alone.
    r.LoadRights(TestDatabase::user());
    EXPECT_TRUE(r.GetSuperAdmin());
    EXPECT_FALSE(r.GetPersonaldaten()); // membership itself, not the superuser's
    EXPECT_TRUE(GrantAllowed(r, QStringLiteral("SYS.Personaldaten")));

    // The bypass: an allowed row and "SYS.Personaldaten" ticked together grant nothing.
    r.LoadRights(plainAdmin);
    TQorDatabase& qdb = DM1->GetQorDatabase();
    try {
        // The allowed row comes first: checking the rights row by row while granting would have
        // put the login into group before the refusal.
        TakeIn(qdb, r, login, {{u'~' + group, true}, {QStringLiteral("~SYS.Personaldaten"), true}});
        ADD_FAILURE() << "personnel-data group taken in";
    } catch (const EUserRights& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"SYS.Personaldaten\""))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(group));
    }
    EXPECT_FALSE(Member(login, group));
    EXPECT_FALSE(Member(login, QStringLiteral("SYS.Personaldaten")));
    // Editing the personnel-data group itself is refused as well.
    EXPECT_THROW(TakeIn(qdb, r, QStringLiteral("SYS.Personaldaten"), {{login, false}}), EUserRights);
    EXPECT_FALSE(Member(login, QStringLiteral("SYS.Personaldaten")));
}

TEST_F(RolesTest, ListsShowThisTenantOnly)
{
    CreateTenant();
    // This name begins with the tenant's own name, so a comparison by prefix would mix the two
    // tenants up.
    const QString otherTenant = Tenant() + QStringLiteral("_anders");
    db.exec(QStringLiteral("CREATE ROLE %1").arg(Q(otherTenant)));
    const QString mine = CreateRole(QStringLiteral("mein"), QStringLiteral("LOGIN IN ROLE %1").arg(Q(Tenant())));
    const QString none = CreateRole(QStringLiteral("keiner"), QStringLiteral("LOGIN"));
    const QString foreign = CreateRole(QStringLiteral("fremd"), QStringLiteral("LOGIN IN ROLE %1").arg(Q(otherTenant)));
    const QString myGroup = CreateRole(QStringLiteral("gruppe"), QStringLiteral("IN ROLE %1").arg(Q(Tenant())));
    const QString freeGroup = CreateRole(QStringLiteral("frei"));
    db.exec(QStringLiteral("GRANT %1 TO %2").arg(Q(myGroup), Q(mine)));
    TQorDatabase& qdb = DM1->GetQorDatabase();

    const TPgResult users = qdb.Select(UUserManage::UsersSql());
    QMap<QString, int> row;
    const int nameCol = users.ColumnIndex(QStringLiteral("usename"));
    for (int i = 0; i < users.RowCount(); ++i)
        row[users.Text(i, nameCol)] = i;
    // ASSERT is needed because operator[] on a missing key would insert 0, and the checks below
    // would then read the first row.
    ASSERT_TRUE(row.contains(mine));
    ASSERT_TRUE(row.contains(none));
    EXPECT_FALSE(row.contains(foreign));
    EXPECT_FALSE(row.contains(TestDatabase::user())); // system id up to 104
    // The value has three states: true for this tenant, NULL for no tenant and false for another
    // one. Logins with NULL stay in the list, so that case is tested with isNull().
    const int tenantCol = users.ColumnIndex(QStringLiteral("role_sys_mandant_is"));
    EXPECT_EQ(users.Value(row[mine], tenantCol).toBool(), true);
    EXPECT_TRUE(users.Value(row[none], tenantCol).isNull());
    // Splitting at the semicolons compares whole entries. A plain text search would also accept a
    // longer name that contains this one.
    const QString roles = users.Text(row[mine], users.ColumnIndex(QStringLiteral("roles_in_roles")));
    EXPECT_TRUE(roles.split(u';').contains(u'~' + myGroup)) << roles.toStdString();

    const QStringList groups = column(qdb, UGroupManage::GroupsSql(), {}, 1);
    EXPECT_TRUE(groups.contains(myGroup));
    EXPECT_TRUE(groups.contains(Tenant()));
    EXPECT_TRUE(groups.contains(QStringLiteral("SYS.Administratoren")));
    EXPECT_FALSE(groups.contains(otherTenant));
    EXPECT_FALSE(groups.contains(freeGroup)); // this database has a tenant: groups of none are not its
    for (const QString& g : groups)
        EXPECT_FALSE(g.startsWith(QStringLiteral("pg_"))) << g.toStdString();

    // Dropping a login of another tenant is refused; one of this tenant asks first.
    EXPECT_THROW(UUserManage::DropLogin(qdb, foreign), Exception);
    answers.Then(mrYes);
    EXPECT_TRUE(UUserManage::DropLogin(qdb, mine));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = %1").arg(Lit(mine))), 0);
}

namespace {

// The calls of the server's functions (any schema) one statement makes, counted by the
// server inside a transaction of its own.
qint64 functionCalls(TQorDatabase& db, const QString& sql, const QVariantList& params)
{
    // The view also holds what earlier transactions of the session have not reported yet.
    const QString sum = QStringLiteral("SELECT coalesce(sum(calls), 0) FROM pg_stat_xact_user_functions");
    // A real count cannot be negative, so -1 shows that the second reading was not reached.
    qint64 calls = -1;
    SystemTransaction::Run(db, [&] {
        // With 'all' the server counts SQL and C functions as well as procedural ones. SET LOCAL
        // ends with the transaction, so the session's setting comes back by itself.
        db.ExecSql(QStringLiteral("SET LOCAL track_functions = 'all'"));
        // The difference counts: 5 before and 9 after mean 4 calls. coalesce turns the NULL of a
        // sum over no rows into 0.
        const qint64 before = db.LoadInt64(sum);
        db.Select(sql, params);
        calls = db.LoadInt64(sum) - before;
    });
    return calls;
}

} // namespace

TEST_F(RolesTest, ListsWorkOverAllRolesAtOnce)
{
    CreateTenant();
    TQorDatabase& qdb = DM1->GetQorDatabase();
    const QString otherTenant = Tenant() + QStringLiteral("_anders");
    db.exec(QStringLiteral("CREATE ROLE %1").arg(Q(otherTenant)));
    const QString group = CreateRole(QStringLiteral("gruppe"), QStringLiteral("IN ROLE %1").arg(Q(Tenant())));
    // A login in this role reaches the tenant in three steps: innen, gruppe, tenant. Looking at
    // direct memberships alone would miss it.
    const QString inner = CreateRole(QStringLiteral("innen"), QStringLiteral("IN ROLE %1").arg(Q(group)));
    const QString freeGroup = CreateRole(QStringLiteral("frei"));
    const QString foreignGroup = CreateRole(QStringLiteral("fremdgruppe"), QStringLiteral("IN ROLE %1").arg(Q(otherTenant)));
    // Every way of belonging to a tenant or to none: the per-role function and the lists'
    // all-roles form answer alike.
    const struct {
        const char* name;
        QString options;
    } cases[] = {
        {"direkt", QStringLiteral("LOGIN IN ROLE %1").arg(Q(Tenant()))},
        {"ueber_gruppe", QStringLiteral("LOGIN IN ROLE %1").arg(Q(inner))},
        {"keiner", QStringLiteral("LOGIN IN ROLE %1").arg(Q(freeGroup))},
        {"fremd", QStringLiteral("LOGIN IN ROLE %1").arg(Q(foreignGroup))},
        {"beide", QStringLiteral("LOGIN IN ROLE %1, %2").arg(Q(otherTenant), Q(inner))},
    };
    QStringList names{Tenant(), otherTenant, group, inner, freeGroup, foreignGroup};
    for (const auto& c : cases)
        names << CreateRole(QString::fromLatin1(c.name), c.options);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(qdb.LoadStr(QStringLiteral("SELECT role_sys_mandant_is(:n)::text"), {name}),
                  qdb.LoadStr(QStringLiteral("SELECT mandant_is::text FROM tsystem.role__tenant__all() WHERE rolname = :n"), {name}));
        // The list's entries are what the membership editor lists for the role, less those
        // of another tenant.
        const QStringList entries = column(
            qdb,
            QStringLiteral("SELECT g.rolname FROM tsystem.roles__user__groups__get__allcolumns(:n) g "
                           "WHERE role_sys_mandant_is(regexp_replace(g.rolname, '^~', '')::varchar) IS NOT false ORDER BY g.rolname"),
            {name});
        // The joined texts are compared, so the order must agree as well as the content. IS NOT
        // false in the query above keeps entries with true and with NULL, and the regexp takes off
        // the ~ before the tenant is asked for.
        EXPECT_EQ(qdb.LoadStr(QStringLiteral("SELECT roles_in_roles FROM tsystem.roles__in__roles__all() a "
                                             "JOIN pg_roles r ON r.oid = a.role_oid WHERE r.rolname = :n"),
                              {name}),
                  entries.join(u';'));
    }
    // A login in both tenants counts as one of this tenant: the own one wins.
    EXPECT_EQ(qdb.LoadStr(QStringLiteral("SELECT role_sys_mandant_is(:n)::text"), {QString(Prefix() + QStringLiteral("beide"))}), "true");
    EXPECT_EQ(qdb.LoadStr(QStringLiteral("SELECT role_sys_mandant_is(:n)::text"), {QString(Prefix() + QStringLiteral("fremd"))}), "false");
    EXPECT_TRUE(qdb.LoadStr(QStringLiteral("SELECT role_sys_mandant_is(:n)::text"), {QString(Prefix() + QStringLiteral("keiner"))}).isEmpty());

    // The lists call the server's functions a fixed number of times, however many logins
    // and groups there are: none of them runs once per row.
    const struct {
        const char* list;
        QString sql;
        QVariantList params;
    } lists[] = {
        {"users", UUserManage::UsersSql(), QVariantList{}},
        {"groups", UGroupManage::GroupsSql(), QVariantList{}},
        {"in the group", GroupUsersSql(), QVariantList{group}},
        {"not in the group", GroupNoUsersSql(true), QVariantList{group}},
    };
    QList<qint64> before;
    for (const auto& l : lists)
        before << functionCalls(qdb, l.sql, l.params);
    for (int i = 0; i < 12; ++i) {
        const QString g = CreateRole(QStringLiteral("g%1").arg(i), QStringLiteral("IN ROLE %1").arg(Q(Tenant())));
        // Membership in group makes the list of its members grow too, not just those of users and
        // groups.
        CreateRole(QStringLiteral("u%1").arg(i), QStringLiteral("LOGIN IN ROLE %1, %2").arg(Q(g), Q(group)));
    }
    for (size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(lists[i].list);
        // Equal call counts would prove nothing if the new roles did not reach the list. With them
        // in it, a function run once per row would add at least 12 calls.
        EXPECT_GT(qdb.Select(lists[i].sql, lists[i].params).RowCount(), 12);
        EXPECT_EQ(functionCalls(qdb, lists[i].sql, lists[i].params), before[qsizetype(i)]);
    }
}
