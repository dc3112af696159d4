/*
 * Runs the database object of a connected session against a real PostgreSQL server: typed loaders,
 * ExecSql, escaping, transactions, stored standard statements, result helpers and additional
 * connections. The tests go two ways into one database: qdb() is the object under test, while db
 * prepares tables and looks at what really arrived. As the fixture makes a new database for each
 * test, several tests can create a table t or insert the same statement names. Parameters (:name)
 * carry values, macros (&name) are replaced in the statement text, and much of what is checked
 * here rests on that difference.
 */
#include "GorvathFixture.h"

#include "platform/db/PgError.h"
#include "outside/Gorvath280/UQorDatabase.h"
#include "rtl/UQorRtl.Constants.h"

TEST_F(GorvathTest, LoadFunctionsGiveEmptyValuesWithoutARow)
{
    // The statement is valid and has a column but returns no row, so the loaders meet "nothing
    // found" and not a server error.
    const QString none = "SELECT 1 WHERE false";
    EXPECT_EQ(qdb().LoadStr(none), QString());
    EXPECT_EQ(qdb().LoadInt(none), 0);
    EXPECT_FALSE(qdb().LoadBool(none));
    EXPECT_FALSE(qdb().LoadDate(none).isValid());
    EXPECT_TRUE(qdb().LoadVar(none).isNull());
    EXPECT_TRUE(qdb().LoadBytea(none).isEmpty());
    // NULL reads the same way; real values come through typed.
    EXPECT_EQ(qdb().LoadInt("SELECT NULL::int"), 0);
    // Values are given in the order of the names: :a takes 40 and :b takes 2. The casts give the
    // server a type to add with, since it can't choose a + operator for two untyped values.
    EXPECT_EQ(qdb().LoadInt("SELECT :a::int + :b::int", {40, 2}), 42);
    // One value serves both places of :t, because the list counts distinct names and not
    // occurrences.
    EXPECT_EQ(qdb().LoadStr("SELECT :t || :t", {"ab"}), QStringLiteral("abab"));
    // The umlaut is once in the statement and once in a value; the comparison holds if both reach
    // the server in the same encoding.
    EXPECT_TRUE(qdb().LoadBool("SELECT :x = 'ü'", {QStringLiteral("ü")}));
    EXPECT_EQ(qdb().LoadDate("SELECT DATE '2026-12-17'").date(), QDate(2026, 12, 17));
    // The length 2 is needed because the bytes start with a zero, at which a plain C string would
    // end.
    EXPECT_EQ(qdb().LoadBytea("SELECT '\\x00ff'::bytea"), QByteArray("\x00\xff", 2));
}

TEST_F(GorvathTest, IntegerLoadersNeverCutABigint)
{
    // A value outside the int range has to raise. Cut to its low 32 bits, 9000000000 would come
    // back as 410065408, which looks like a good number.
    EXPECT_THROW(qdb().LoadInt("SELECT 9000000000::int8"), EConvertError);
    EXPECT_THROW(qdb().LoadInt("SELECT -2147483649::int8"), EConvertError);
    // The smallest int is still accepted, one less is not. It is written as -2147483647 - 1
    // because C++ reads 2147483648 first, which doesn't fit an int, and applies the minus
    // afterwards.
    EXPECT_EQ(qdb().LoadInt("SELECT -2147483648::int8"), -2147483647 - 1);
    EXPECT_EQ(qdb().LoadInt64("SELECT 9000000000::int8"), 9000000000LL);
    // A numeric is accepted as long as it is a whole number; 1.5 raises instead of being rounded.
    EXPECT_EQ(qdb().LoadInt64("SELECT 9000000000::numeric"), 9000000000LL);
    EXPECT_THROW(qdb().LoadInt64("SELECT 1.5::numeric"), EConvertError);
    EXPECT_EQ(qdb().LoadInt64("SELECT NULL::int8"), 0);
}

TEST_F(GorvathTest, ExecSqlRaisesWithServerDetailsUnlessTold)
{
    db.exec("CREATE TABLE t (id int PRIMARY KEY)");
    // The return value is the number of rows written.
    EXPECT_EQ(qdb().ExecSql("INSERT INTO t VALUES (:id)", {1}), 1);
    try {
        qdb().ExecSql("INSERT INTO t VALUES (:id)", {1});
        // Without this line the test would also pass if no exception came at all.
        FAIL() << "duplicate key accepted";
    } catch (const EPgError& e) {
        // 23505 is PostgreSQL's code for a unique violation. Unlike the message text, it doesn't
        // depend on the language of the server.
        EXPECT_EQ(e.ErrorCode(), QStringLiteral("23505"));
        EXPECT_FALSE(e.DetailMsg().isEmpty());
    }
    try {
        qdb().ExecSql("SELECT * FROM t WHERE nosuchcolumn = 1");
        FAIL() << "bad column accepted";
    } catch (const EPgError& e) {
        // The server counts positions from 1 and indexOf from 0, hence the + 1: the column name
        // has index 22 and position 23.
        EXPECT_EQ(e.Position(), QStringLiteral("SELECT * FROM t WHERE nosuchcolumn = 1").indexOf("nosuchcolumn") + 1);
    }

    // With cpNoExceptions a failure is returned as -1, which can't be mistaken for a row count,
    // since 0 is a valid one. The reason is then in LastError.
    EXPECT_EQ(qdb().ExecSql("INSERT INTO t VALUES (:id)", {1}, {}, cpNoExceptions), -1);
    EXPECT_FALSE(qdb().LastError().isEmpty());
    // The connection is usable afterwards, and a good statement clears the error.
    EXPECT_EQ(qdb().ExecSql("INSERT INTO t VALUES (:id)", {2}, {}, cpNoExceptions), 1);
    EXPECT_TRUE(qdb().LastError().isEmpty());
    // Ids 1 and 2: neither of the two rejected inserts left a row.
    EXPECT_EQ(db.count("SELECT 1 FROM t"), 2);
}

TEST_F(GorvathTest, HostileTextStaysDataThroughEscapesAndParameters)
{
    // Inside a quoted name a doubled quote stands for one, so the table is called we"ird.
    db.exec("CREATE TABLE \"we\"\"ird\" (v text)");
    // Pasted in unescaped, the quote and bracket would end the VALUES list and the rest would run
    // as a second statement. The backslash at the end tests that it isn't taken as an escape for
    // the closing quote.
    const QString hostile = QStringLiteral("x'); DROP TABLE settings; --\\");
    // A macro's text becomes part of the statement, so it has to be a finished name or literal
    // from EscapeName or EscapeString. The parameter in the next insert takes the raw text
    // instead. A table name can't be a parameter, so it stays a macro in both.
    qdb().ExecSql("INSERT INTO &tab VALUES (&val)", {},
                  {{"tab", qdb().EscapeName("we\"ird")}, {"val", qdb().EscapeString(hostile)}});
    qdb().ExecSql("INSERT INTO &tab VALUES (:v)", {hostile}, {{"tab", qdb().EscapeName("we\"ird")}});
    // Two hits mean that both ways stored exactly the same text.
    EXPECT_EQ(db.count("SELECT 1 FROM \"we\"\"ird\" WHERE v = 'x''); DROP TABLE settings; --\\'"), 2);
    EXPECT_EQ(db.count("SELECT 1 FROM settings WHERE false"), 0); // still there
}

TEST_F(GorvathTest, TransactionsCommitAndRollBack)
{
    db.exec("CREATE TABLE t (id int)");
    qdb().BeginTransaction();
    qdb().ExecSql("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(qdb().InTransaction());
    qdb().Rollback();
    EXPECT_EQ(db.count("SELECT 1 FROM t"), 0);
    qdb().BeginTransaction();
    qdb().ExecSql("INSERT INTO t VALUES (2)");
    qdb().Commit();
    EXPECT_FALSE(qdb().InTransaction());
    // Just the committed row counts; had the rollback kept the first insert, there would be two.
    EXPECT_EQ(db.count("SELECT 1 FROM t"), 1);
}

TEST_F(GorvathTest, StandardSqlFollowsTheClientVersion)
{
    db.exec("INSERT INTO systemsqlstatement (sql_name, sql_minver, sql_sql, sql_deleted) VALUES "
            "('System.Test', '24.00.00.00', 'SELECT 1', false), "
            "('System.Test', '24.11.00.00', 'SELECT 2', false), "
            "('System.Test', '24.12.00.00', 'SELECT 3', false), "
            "('System.Test', '24.11.05.00', 'SELECT 4', true), "
            "('System.Versioned', '00.00.00.00', 'SELECT &TavrinClientVersion, &own', false)");
    EXPECT_EQ(qdb().StandardSQL_Get("System.Test", {}, "24.11.04.00"), QStringLiteral("SELECT 2"));
    EXPECT_EQ(qdb().StandardSQL_Get("System.Test", {}, "24.05.00.00"), QStringLiteral("SELECT 1"));
    EXPECT_EQ(qdb().StandardSQL_Get("System.Test", {}, "25.00.00.00"), QStringLiteral("SELECT 3"));
    EXPECT_EQ(qdb().StandardSQL_Get("System.Test", {}, "23.00.00.00"), QString());
    EXPECT_THROW(qdb().StandardSQL_Get("System.Test", ssoErrorIfEmpty, "23.00.00.00"), EQorStandardSQLMissing);
    EXPECT_THROW(qdb().StandardSQL_Get("No.Such.Statement", ssoErrorIfEmpty), EQorStandardSQLMissing);

    // The client version macro is filled by the database object; the caller's own macros stay.
    const QString ver = UQorRtl::Constants::TavrinClientVersion.left(11);
    // The version is inserted as a quoted literal of eleven characters, the length of 24.11.04.00.
    // A macro the database object doesn't know, such as &own, is left for the caller to fill.
    EXPECT_EQ(qdb().StandardSQL_Get("System.Versioned"), "SELECT '" + ver + "', &own");
    EXPECT_EQ(qdb().StandardSQL_Get("System.Versioned", ssoNoSysMacros), QStringLiteral("SELECT &TavrinClientVersion, &own"));
    // The same option given as its number, so a change of the numeric value is noticed.
    EXPECT_EQ(qdb().StandardSQL_Get("System.Versioned", TStandardSQLOptions(32)), QStringLiteral("SELECT &TavrinClientVersion, &own"));
}

TEST_F(GorvathTest, StandardSqlIsCachedAndReplacesNames)
{
    db.exec("INSERT INTO systemsqlstatement (sql_name, sql_minver, sql_sql) VALUES ('Edit.Me', '00.00.00.00', 'SELECT 1')");
    EXPECT_EQ(qdb().StandardSQL_Get("Edit.Me"), QStringLiteral("SELECT 1"));
    // The change goes past qdb(), so its cache isn't told and the next plain call still returns
    // the old text.
    db.exec("UPDATE systemsqlstatement SET sql_sql = 'SELECT 2' WHERE sql_name = 'Edit.Me'");
    EXPECT_EQ(qdb().StandardSQL_Get("Edit.Me"), QStringLiteral("SELECT 1"));
    // ssoUnchanged returns the current row although the cache still holds the old text.
    EXPECT_EQ(qdb().StandardSQL_Get("Edit.Me", ssoUnchanged), QStringLiteral("SELECT 2"));
    qdb().StandardSQL_ClearCache();
    EXPECT_EQ(qdb().StandardSQL_Get("Edit.Me"), QStringLiteral("SELECT 2"));

    // Blanks around a name are ignored. Text that isn't a stored name comes back as it is, so a
    // caller may pass either a name or SQL.
    EXPECT_EQ(qdb().StandardSQL_ReplaceIfName(" Edit.Me "), QStringLiteral("SELECT 2"));
    EXPECT_EQ(qdb().StandardSQL_ReplaceIfName("SELECT * FROM t"), QStringLiteral("SELECT * FROM t"));
    EXPECT_EQ(qdb().StandardSQL_ReplaceIfName("unknown_name"), QStringLiteral("unknown_name"));
    // The version function lists the same choice per name.
    EXPECT_EQ(qdb().LoadStr("SELECT sql_sql FROM systemsqlstatement_version(&TavrinClientVersion) WHERE sql_name = 'Edit.Me'"),
              QStringLiteral("SELECT 2"));
}

TEST_F(GorvathTest, FinalSqlWritesValuesAsLiterals)
{
    // Two values fill three places, as :a occurs twice. The quote in O'Neil is doubled, and an
    // empty QVariant becomes the word NULL without quotes.
    EXPECT_EQ(qdb().GetFinalSQL("SELECT * FROM &t WHERE a = :a AND b = :b AND c = :a", {QStringLiteral("O'Neil"), QVariant()},
                                {{"t", qdb().EscapeName("my table")}}),
              QStringLiteral("SELECT * FROM \"my table\" WHERE a = 'O''Neil' AND b = NULL AND c = 'O''Neil'"));
    // With false as the last argument the placeholder stays, even though a value is given.
    EXPECT_EQ(qdb().GetFinalSQL("SELECT :a", {1}, {}, false), QStringLiteral("SELECT :a"));
}

TEST_F(GorvathTest, ResultHelpersNameTablesAndValues)
{
    db.exec("CREATE TABLE lager (ld_nr int, ld_name text)");
    db.exec("INSERT INTO lager VALUES (1, 'A')");
    const TPgResult r = qdb().Select("SELECT ld_nr, ld_name, 1 AS calc FROM lager");
    EXPECT_EQ(qdb().SearchFieldTableName(r, "ld_name"), QStringLiteral("lager"));
    // A calculated column belongs to no table, so the name is empty.
    EXPECT_EQ(qdb().SearchFieldTableName(r, "calc"), QString());
    // The pairs of row 0 are joined by CR LF, with none after the last.
    EXPECT_EQ(TQorDatabase::GetValueList(r, 0), QStringLiteral("ld_nr=1\r\nld_name=A\r\ncalc=1"));
}

TEST_F(GorvathTest, SecondConnectionCopiesTheMainLogin)
{
    TQorConnection second;
    // These fields are set before Connect(), which then takes database and user from the main
    // connection.
    second.AssignFromMain = true;
    second.AssignWithLogin = true;
    second.AssignAddName = "ExecSQL";
    second.Connect();
    EXPECT_EQ(second.Database, db.name());
    EXPECT_EQ(second.Username, dm->FGetUsername());
    // AssignAddName ends up behind a hyphen at the end of the application name; "-ExecSQL" has
    // eight characters. It lets an administrator tell the connections of one client apart.
    EXPECT_EQ(second.GetQorDatabase().LoadStr("SELECT current_setting('application_name')").right(8), QStringLiteral("-ExecSQL"));
    // PostgreSQL serves each connection with its own process, so different pids prove that the
    // main connection isn't shared.
    EXPECT_NE(second.BackendPid(), dm->GetConnection().BackendPid());
}

TEST_F(GorvathTest, RowIdStatementsAreReadFreshForTheUpdateConnection)
{
    // Only this test's statements (the schema seeds its own).
    db.exec("DELETE FROM systemsqlstatement WHERE sql_name LIKE 'DBRID\\_%' OR sql_name = 'DBUPDATE_SetDoneDate'");
    db.exec("INSERT INTO systemsqlstatement (sql_name, sql_minver, sql_sql) VALUES "
            "('DBRID_Execute', '00.00.00.00', 'SELECT 1;\nSELECT 2;'), ('DBRID_ViewsExistsCheck', '00.00.00.00', 'SELECT true')");
    TQorConnection updates;
    updates.AssignFromMain = true;
    updates.AssignWithLogin = true;
    updates.AssignAddName = "DBUpdates";
    // The connection is handed over closed; loading opens it. The texts go into variables of
    // UQorDatabase, not into the connection, and stay there after a disconnect.
    UQorDatabase::DBRID_LoadStatements(updates);
    EXPECT_TRUE(updates.Connected());
    EXPECT_EQ(UQorDatabase::DBRID_Execute, QStringLiteral("SELECT 1;\nSELECT 2;"));
    EXPECT_EQ(UQorDatabase::DBRID_ViewsExistsCheck, QStringLiteral("SELECT true"));
    // A statement without a row gives an empty text and no error.
    EXPECT_EQ(UQorDatabase::DBRID_ExecuteQuick, QString());

    db.exec("UPDATE systemsqlstatement SET sql_sql = 'SELECT 3' WHERE sql_name = 'DBRID_Execute'");
    updates.Disconnect();
    // No cache is cleared between the two loads, so the new text shows that the rows are read
    // again.
    UQorDatabase::DBRID_LoadStatements(updates);
    EXPECT_EQ(UQorDatabase::DBRID_Execute, QStringLiteral("SELECT 3"));
}
