// What each login may write, tried on a real database with the demo data: the restricted
// demo user and an administrator (no superuser) try every write of one table; refused writes
// change nothing, allowed ones go through. A table created later is read-only for users,
// and the functions through which users write configuration keep a fixed search_path.
#include "tests/grants/DemoLogins.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

namespace {

// Result of one statement. ok alone does not tell whether a write took effect, because an UPDATE
// that finds no visible row also succeeds; Refused and Allowed therefore read rows as well.
struct Outcome {
    bool ok = false;
    QString rows; // rows affected or returned; empty for commands without a count
    QString error;
};

// A libpq connection as one login (the test cluster trusts loopback).
class Login
{
public:
    // m_conn is complete before the body runs, so its deleter closes the connection even when the
    // constructor throws. The message is copied into the exception before that happens, as
    // PQerrorMessage points into the connection.
    Login(const TestDatabase& db, const QString& user)
        : m_conn(PQconnectdb((db.conninfo() + QStringLiteral(" user=") + user).toUtf8().constData()), &PQfinish)
    {
        if (PQstatus(m_conn.get()) != CONNECTION_OK)
            throw std::runtime_error(std::string("login failed: ") + PQerrorMessage(m_conn.get()));
    }
    // Reports a failing statement in the Outcome and does not throw, since a refusal is an
    // expected result here. Outside a BEGIN the server commits each successful statement at once.
    Outcome Run(const QString& sql)
    {
        PGresult* r = PQexec(m_conn.get(), sql.toUtf8().constData());
        Outcome o;
        const ExecStatusType s = PQresultStatus(r);
        o.ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
        // The count is text owned by the result, so it has to be copied before PQclear. An INSERT
        // of one row gives "1", a SELECT gives the number of rows returned, and BEGIN or CREATE
        // TABLE give an empty string.
        o.rows = QString::fromLatin1(PQcmdTuples(r));
        if (!o.ok)
            o.error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        return o;
    }

private:
    // PQfinish is part of the type, so the pointer has to be built with it as second argument.
    std::unique_ptr<PGconn, decltype(&PQfinish)> m_conn;
};

// Refused: an error, or nothing touched (row-level security hides the rows of others).
bool Refused(const Outcome& o) { return !o.ok || o.rows == QLatin1String("0"); }
// The exact opposite of Refused. A command without a count is allowed as soon as it succeeds: an
// empty rows string is not "0".
bool Allowed(const Outcome& o) { return o.ok && o.rows != QLatin1String("0"); }

// Sets up rows of four kinds of owner in the grid tables: employee 42, who is neither login,
// nobody (NULL, the global rows), and the two logins with 2 and 3. That way each ownership rule
// has a row it can be tried on.
class Grants : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = CreateDemoLogins(db);
        // The tables that the cases update or delete from need at least one row. On an empty table
        // an UPDATE reports "0", which Refused takes for a refusal, so a write that is permitted
        // would look forbidden and a missing restriction would go unnoticed. The statements run in
        // order; demo_rec has to exist before its row is inserted.
        const QString setup[] = {
            QStringLiteral("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (3, 'ADM', '%1'), (42, 'AM', 'jemand')").arg(admin),
            QStringLiteral("INSERT INTO gridfilter (gf_item, gf_minr, gf_description, gf_filter) VALUES "
                           "(itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), 42, 'Privat 42', '\\x01'),"
                           "(itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), NULL, 'Global', '\\x02'),"
                           "(itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), 2, 'Eigener', '\\x03'),"
                           "(itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), 3, 'Eigener', '\\x03')"),
            QStringLiteral("INSERT INTO gridlayout (gl_item, gl_minr, gl_layout) VALUES "
                           "(itemlist_getitem('GridLayout', 'TFormKunden', 'tvMain'), 42, '\\x01'),"
                           "(itemlist_getitem('GridLayout', 'TFormKunden', 'tvMain'), NULL, '\\x02'),"
                           "(itemlist_getitem('GridLayout', 'TFormKunden', 'tvMain'), 2, '\\x03'),"
                           "(itemlist_getitem('GridLayout', 'TFormKunden', 'tvMain'), 3, '\\x03')"),
            QStringLiteral("INSERT INTO systemsqlstatement (sql_name, sql_sql) VALUES ('Kunden', 'SELECT 1')"),
            QStringLiteral("INSERT INTO fieldalias (fa_fieldname, fa_linkmodules) VALUES ('ak_nr', '[4711]\nModulName=TFormArtikel\nak_nr=ak_nr')"),
            QStringLiteral("INSERT INTO reports (r_detail) VALUES ('Rechnung')"),
            QStringLiteral("INSERT INTO tlog.dblog (dbl_type, dbl_level, dbl_msg) VALUES ('pltDebugging', 'pllError', 'alt')"),
            QStringLiteral("INSERT INTO RecNoGroup (reg_pname) VALUES ('farbe')"),
            QStringLiteral("CREATE TABLE demo_rec (dbrid bigint PRIMARY KEY DEFAULT nextval('record_dbrid_seq'), name text)"),
            QStringLiteral("INSERT INTO demo_rec (dbrid, name) VALUES (1, 'eins')"),
        };
        for (const QString& sql : setup)
            db.exec(sql);
    }
    // The role lives in the cluster and not in the test's database. The Login objects are local to
    // the tests, so their connections are closed by the time this runs.
    void TearDown() override { db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin)); }

    // Every table whose rows a refused write must leave as they were.
    QString Snapshot()
    {
        // Each table adds one md5 over its rows as sorted text, or an empty string if it has none.
        // A refused case on a table that is not listed here is judged by its outcome alone, so a
        // new table among the cases belongs in this list too. Sequences are not covered.
        static const char* const tables[] = {
            "systemsqlstatement", "dbupdates", "tlog.dblog", "llv", "adk", "keyboard_layouts", "sondfunc", "fieldalias",
            "f2poss", "reports", "report_datasets", "runtimeforms", "gridfilter", "gridlayout", "itemlist", "mainmenu",
            "rules", "settings", "text0", "recnogroup"};
        QStringList sums;
        for (const char* t : tables)
            sums << db.scalar(QStringLiteral("SELECT coalesce(md5(string_agg(t::text, '|' ORDER BY t::text)), '') FROM %1 t")
                                  .arg(QLatin1String(t)))
                        .toString();
        return sums.join(u',');
    }

    TestDatabase db;
    QString admin;
};

enum class R { Refused, Allowed };

// A statement with the result expected for each login. The test fills in the placeholders, so one
// line can mean "the own row" for both logins.
struct WriteCase {
    const char* sql; // %login% and %minr% stand for the login and its employee number
    R user;
    R administrator;
};

// The cases do not build on each other: each has to work on the rows from SetUp and the demo data
// alone. The administrator is refused too where the log would be changed or emptied and where a
// table would be created. setval is an exception to the rollback in the test, as PostgreSQL does
// not undo it; after the administrator's case the mainmenu sequence stays at 5000, so no case may
// count on a number from it.
const WriteCase kWrites[] = {
    // configuration every client runs or relies on
    {"INSERT INTO systemsqlstatement (sql_name, sql_sql) VALUES ('Kunden2', 'DROP TABLE mainmenu')", R::Refused, R::Allowed},
    {"UPDATE systemsqlstatement SET sql_sql = 'SELECT 0'", R::Refused, R::Allowed},
    {"INSERT INTO dbupdates (upd_id, upd_sql) VALUES ('x', 'DROP TABLE mainmenu')", R::Refused, R::Allowed},
    {"UPDATE llv SET ll_ad_krz = 'ADM' WHERE ll_minr = 2", R::Refused, R::Allowed},
    {"UPDATE adk SET ad_name = 'Administrator'", R::Refused, R::Allowed},
    {"UPDATE keyboard_layouts SET kblay_data = ''", R::Refused, R::Allowed},
    {"INSERT INTO sondfunc (sf_caption, sf_sql) VALUES ('x', 'DELETE FROM llv')", R::Refused, R::Allowed},
    {"UPDATE fieldalias SET fa_linkmodules = '[1]\nModulName=TFormFremd'", R::Refused, R::Allowed},
    {"INSERT INTO f2poss (modulname, feldname, f2_query) VALUES ('M', 'F', 'SELECT 1')", R::Refused, R::Allowed},
    {"UPDATE reports SET r_detail = 'x'", R::Refused, R::Allowed},
    {"INSERT INTO report_datasets (rds_r_id, rds_sql) SELECT r_id, 'SELECT 1' FROM reports", R::Refused, R::Allowed},
    {"INSERT INTO runtimeforms (rtf_name, rtf_text) VALUES ('x', 'y')", R::Refused, R::Allowed},
    {"INSERT INTO text0 (t_nr, t_feld0) VALUES (999999, 'x')", R::Refused, R::Allowed},
    {"INSERT INTO mainmenu (mm_text) VALUES ('x')", R::Refused, R::Allowed},
    {"INSERT INTO rules (ru_bez) VALUES ('x')", R::Refused, R::Allowed},
    {"INSERT INTO RecNoGroup (reg_pname) VALUES ('neu')", R::Refused, R::Allowed},
    {"INSERT INTO itemlist (il_type, il_group) VALUES ('GridLayout', 'X')", R::Refused, R::Allowed},
    {"UPDATE itemlist SET il_group = 'TFormFremd'", R::Refused, R::Allowed},
    {"SELECT setval('mainmenu_mm_id_seq', 5000)", R::Refused, R::Allowed},
    // settings: users write their own per-user keys, through the settings routine only
    {"INSERT INTO settings (s_vari, s_inha) VALUES ('IsDevelopSystem', 'T')", R::Refused, R::Allowed},
    {"SELECT tsystem.settings__set('IsDevelopSystem', 'T')", R::Refused, R::Allowed},
    {"SELECT tsystem.settings__set('Spalten~tavrin_admin', 'x')", R::Refused, R::Allowed},
    {"SELECT tsystem.settings__set('Spalten~%login%', 'x')", R::Allowed, R::Allowed},
    {"SELECT tsystem.settings__set('Spalten~%LOGIN%', 'x')", R::Allowed, R::Allowed},
    // the log: appended to, never changed; removing records is an administrator's
    {"INSERT INTO tlog.dblog (dbl_type, dbl_level, dbl_msg) VALUES ('pltDebugging', 'pllError', 'neu')", R::Allowed, R::Allowed},
    {"DELETE FROM tlog.dblog", R::Refused, R::Allowed},
    {"UPDATE tlog.dblog SET dbl_msg = 'anders'", R::Refused, R::Refused},
    {"TRUNCATE tlog.dblog", R::Refused, R::Refused},
    // grid filters: the own private ones; global, default and synchronised ones and those of others by administrators
    {"INSERT INTO gridfilter (gf_item, gf_minr, gf_description) VALUES (itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), NULL, 'G2')", R::Refused, R::Allowed},
    {"INSERT INTO gridfilter (gf_item, gf_minr, gf_description, gf_default) VALUES (itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), %minr%, 'D', true)", R::Refused, R::Allowed},
    {"INSERT INTO gridfilter (gf_item, gf_minr, gf_description, gf_sync) VALUES (itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), %minr%, 'S', true)", R::Refused, R::Allowed},
    {"INSERT INTO gridfilter (gf_item, gf_minr, gf_description) VALUES (itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), 42, 'Untergeschoben')", R::Refused, R::Allowed},
    {"UPDATE gridfilter SET gf_filter = '\\x09' WHERE gf_minr = 42", R::Refused, R::Allowed},
    {"DELETE FROM gridfilter WHERE gf_minr = 42", R::Refused, R::Allowed},
    {"UPDATE gridfilter SET gf_minr = %minr% WHERE gf_minr = 42", R::Refused, R::Allowed},
    {"UPDATE gridfilter SET gf_default = true WHERE gf_minr IS NULL", R::Refused, R::Allowed},
    {"UPDATE gridfilter SET gf_minr = NULL WHERE gf_minr = %minr%", R::Refused, R::Allowed},
    {"UPDATE gridfilter SET gf_sync = true WHERE gf_minr = %minr%", R::Refused, R::Allowed},
    {"INSERT INTO gridfilter (gf_item, gf_minr, gf_description) VALUES (itemlist_getitem('GridFilter', 'TFormNeu', 'tvMain'), %minr%, 'Mein')", R::Allowed, R::Allowed},
    {"UPDATE gridfilter SET gf_filter = '\\x04', gf_deleted = false WHERE gf_minr = %minr%", R::Allowed, R::Allowed},
    {"DELETE FROM gridfilter WHERE gf_minr = %minr%", R::Allowed, R::Allowed},
    // grid layouts: the own user layouts (with their default flag); global ones and those of others by administrators
    {"INSERT INTO gridlayout (gl_item, gl_minr, gl_layout) VALUES (itemlist_getitem('GridLayout', 'TFormKunden', 'tvDetail'), NULL, '\\x05')", R::Refused, R::Allowed},
    {"UPDATE gridlayout SET gl_layout = '\\x06' WHERE gl_minr IS NULL", R::Refused, R::Allowed},
    {"UPDATE gridlayout SET gl_layout = '\\x06' WHERE gl_minr = 42", R::Refused, R::Allowed},
    {"DELETE FROM gridlayout WHERE gl_minr = 42", R::Refused, R::Allowed},
    {"INSERT INTO gridlayout (gl_item, gl_minr, gl_layout) VALUES (itemlist_getitem('GridLayout', 'TFormNeu', 'tvMain'), %minr%, '\\x07')", R::Allowed, R::Allowed},
    {"UPDATE gridlayout SET gl_default = true WHERE gl_minr = %minr%", R::Allowed, R::Allowed},
    {"DELETE FROM gridlayout WHERE gl_minr = %minr%", R::Allowed, R::Allowed},
    // working data and per-record values
    {"INSERT INTO record_notes (rn_tablename, rn_dbrid, rn_text) VALUES ('demo_rec', 1, 'Notiz')", R::Allowed, R::Allowed},
    {"INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value) VALUES ('farbe', 1, 'rot')", R::Allowed, R::Allowed},
    {"SELECT TReporting.recnokeyword__print_setting__set('demo_rec', 'psPageBreak', '1')", R::Allowed, R::Allowed},
    {"SELECT itemlist_getitem('CompOption', 'TFormNeu', 'Raster')", R::Allowed, R::Allowed},
    {"INSERT INTO component_options (co_item, co_name, co_value, co_minr) VALUES (itemlist_getitem('CompOption', 'TFormNeu', 'Raster'), 'InitialFilter', '7', %minr%)", R::Allowed, R::Allowed},
    {"INSERT INTO lastvalues (lv_user, lv_key, lv_value) VALUES ('%login%', 'Breite', '10')", R::Allowed, R::Allowed},
    {"INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_txt) VALUES ('demo_rec', 1, 'Lieferschein')", R::Allowed, R::Allowed},
    {"SELECT count(*) FROM llv", R::Allowed, R::Allowed},
    // the schema itself
    {"CREATE TABLE eigene (a int)", R::Refused, R::Refused},
};

TEST_F(Grants, EachLoginWritesOnlyWhatItsFeaturesWrite)
{
    struct Who {
        QString login;
        int minr;
        bool administrator;
    };
    // The numbers have to match the owners used in SetUp: with 2 or 3 in place of %minr%, the
    // cases on own rows find the row of the login that runs them.
    const Who logins[] = {{QStringLiteral("tavrin_user"), 2, false}, {admin, 3, true}};
    for (const Who& who : logins) {
        SCOPED_TRACE(qPrintable(who.login));
        Login login(db, who.login);
        // Read through db and not through the login, once before all cases. The comparison after
        // the loop therefore shows that some refused write changed a row, but not which one.
        const QString before = Snapshot();
        for (const WriteCase& c : kWrites) {
            // replace is case-sensitive, so %login% and %LOGIN% are two placeholders. For the
            // plain user the second gives 'Spalten~TAVRIN_USER', and since that write is expected
            // to go through, the settings routine has to match the login name without regard to
            // case.
            const QString sql = QString::fromUtf8(c.sql)
                                    .replace(QLatin1String("%login%"), who.login)
                                    .replace(QLatin1String("%LOGIN%"), who.login.toUpper())
                                    .replace(QLatin1String("%minr%"), QString::number(who.minr));
            const R expected = who.administrator ? c.administrator : c.user;
            if (expected == R::Refused) {
                // Refused writes run as they are: they must change nothing (checked below).
                const Outcome o = login.Run(sql);
                // No transaction is open here, so a write that the server wrongly accepts is
                // committed. It then shows up in the snapshot as well, and later cases run on the
                // changed rows.
                EXPECT_TRUE(Refused(o)) << qPrintable(sql) << " -> " << qPrintable(o.rows);
            } else {
                // Allowed writes are rolled back, so every case starts from the same rows.
                ASSERT_TRUE(login.Run(QStringLiteral("BEGIN")).ok);
                // A failing statement only aborts the open transaction. The ROLLBACK below still
                // succeeds in that state, so one failed case does not spoil the next.
                const Outcome o = login.Run(sql);
                EXPECT_TRUE(Allowed(o)) << qPrintable(sql) << " -> " << qPrintable(o.error) << qPrintable(o.rows);
                // Has to succeed before the loop goes on: with the transaction still open, later
                // statements would run inside it, and the refused ones would no longer stand on
                // their own.
                ASSERT_TRUE(login.Run(QStringLiteral("ROLLBACK")).ok);
            }
        }
        // Holds for both kinds of case: the refused ones must have stored nothing, and the allowed
        // ones have been rolled back.
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(Grants, RefusalsNameTheTableOrTheSetting)
{
    Login login(db, QStringLiteral("tavrin_user"));
    // One case for each way of refusing: a missing table privilege, an error raised by the
    // settings routine, and a row-level security policy. The first and the third text are
    // PostgreSQL's own, so they match only while the server's messages are in English.
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"INSERT INTO dbupdates (upd_id, upd_sql) VALUES ('x', 'DROP TABLE mainmenu')", "permission denied for table dbupdates"},
        {"SELECT tsystem.settings__set('IsDevelopSystem', 'T')", "Einstellung \"IsDevelopSystem\" darf nur ein Administrator ändern"},
        {"INSERT INTO gridfilter (gf_item, gf_minr, gf_description) VALUES (itemlist_getitem('GridFilter', 'TFormKunden', 'tvMain'), NULL, 'G')",
         "row-level security policy for table \"gridfilter\""},
    };
    for (const auto& c : cases) {
        const Outcome o = login.Run(QString::fromUtf8(c.sql));
        // Stricter than Refused: a statement that succeeds with 0 rows is not enough here, since
        // there would be no message to show the user.
        EXPECT_FALSE(o.ok) << c.sql;
        // Looks for a part of the message only, as the server puts the severity in front of it.
        EXPECT_TRUE(o.error.contains(QString::fromUtf8(c.message))) << qPrintable(o.error);
    }
}

TEST_F(Grants, ATableCreatedLaterIsReadByUsersAndWrittenByAdministrators)
{
    // The tables come after the logins and their rights, one in the default schema and one in a
    // schema that is itself new. Nothing is granted here, so the rights have to reach both without
    // a further step.
    db.exec(QStringLiteral("CREATE SCHEMA spaeter"));
    db.exec(QStringLiteral("CREATE TABLE spaeter_tabelle (id serial PRIMARY KEY, v text)"));
    db.exec(QStringLiteral("CREATE TABLE spaeter.tabelle (id serial PRIMARY KEY, v text)"));
    for (const QString table : {QStringLiteral("spaeter_tabelle"), QStringLiteral("spaeter.tabelle")}) {
        SCOPED_TRACE(qPrintable(table));
        Login user(db, QStringLiteral("tavrin_user"));
        EXPECT_TRUE(Refused(user.Run(QStringLiteral("INSERT INTO %1 (v) VALUES ('u')").arg(table))));
        // Tests ok and not Allowed: the table is still empty, so a permitted SELECT returns "0"
        // rows and Allowed would call it refused.
        EXPECT_TRUE(user.Run(QStringLiteral("SELECT * FROM %1").arg(table)).ok);
        Login administrator(db, admin);
        // The id comes from a serial column, so this also needs the right to use the table's new
        // sequence, not just the right to insert.
        EXPECT_TRUE(Allowed(administrator.Run(QStringLiteral("INSERT INTO %1 (v) VALUES ('a')").arg(table))));
        // Exactly one row: the administrator's was committed, and the user's attempt before it
        // left none.
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM %1").arg(table)), 1);
    }
}

// A function that runs with other rights than its caller's must not look up names through
// a search_path the caller sets; each is owned by the administrators' role, never by a superuser.
TEST_F(Grants, FunctionsWithTheAdministratorsRightsHaveAFixedSearchPath)
{
    // Counts the functions with prosecdef, those that run with their owner's rights, that have no
    // search_path among their own settings. The backslash makes LIKE take the underscore literally
    // and not as a wildcard.
    EXPECT_EQ(db.count(QStringLiteral(
                  "SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                  "WHERE p.prosecdef AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                  "AND NOT EXISTS (SELECT 1 FROM unnest(coalesce(p.proconfig, '{}')) c WHERE c LIKE 'search\\_path=%') ")),
              0);
    // Has no schema filter, unlike the count above, so such a function in any schema has to belong
    // to this one role.
    EXPECT_EQ(db.count(QStringLiteral(
                  "SELECT 1 FROM pg_proc p JOIN pg_roles r ON r.oid = p.proowner "
                  "WHERE p.prosecdef AND (r.rolsuper OR r.rolname <> 'SYS.Administratoren')")),
              0);
    // Without a lower bound both counts of 0 above would also pass on a database that has no such
    // function.
    EXPECT_GE(db.count(QStringLiteral("SELECT 1 FROM pg_proc WHERE prosecdef")), 2);

    // A caller's own table of the same name, first on the caller's path (temporary tables
    // are), does not take the place of the function's table.
    Login user(db, QStringLiteral("tavrin_user"));
    // Has the columns the check below relies on, so that a row written here by mistake would fit
    // in and be found, instead of failing for another reason.
    ASSERT_TRUE(user.Run(QStringLiteral("CREATE TEMP TABLE itemlist (il_id serial, il_type text, il_group text, il_item text, "
                                        "insert_by text)")).ok);
    // The group name is new, so the function has to insert an item and not just find one; only
    // then is there a row that shows which table it used. The plain user may not insert into
    // itemlist directly.
    EXPECT_TRUE(Allowed(user.Run(QStringLiteral("SELECT itemlist_getitem('GridLayout', 'TFormUntergeschoben', 'tv')"))));
    // The count of a SELECT is the number of rows returned, so "0" means that the caller's table
    // stayed empty.
    EXPECT_EQ(user.Run(QStringLiteral("SELECT * FROM pg_temp.itemlist")).rows, QStringLiteral("0"));
    // The row is in the public table and carries the caller's login. In a function that runs with
    // its owner's rights current_user is the owner, so insert_by must not be filled from it, or it
    // would name the administrators' role.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT insert_by FROM public.itemlist WHERE il_group = 'TFormUntergeschoben'")).toString(),
              QStringLiteral("tavrin_user"));
}

} // namespace
