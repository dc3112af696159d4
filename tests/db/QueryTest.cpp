// The query dataset: opening statements into datasets and writing edits back by key.
#include "platform/query/PgQuery.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object per test, so table, connection and dataset start over for
// each one. Edits go through query on conn, while db serves as a second session: what db reads
// back has been committed, not merely changed in the dataset.
class PgQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TPgConnectParams p;
        p.host = TestDatabase::host();
        p.port = TestDatabase::port();
        p.user = TestDatabase::user();
        p.database = db.name();
        conn.Open(p);
        // The serial column numbers the rows 1 to 3, and grp is 1, 1, 2, which the key tests rely
        // on. Row 1 fills the typed columns, with n too big for 32 bits; row 2 leaves most of them
        // NULL. The trigger raises edits on each UPDATE, a change the client can learn about only
        // from the server.
        db.exec(QStringLiteral(
            "CREATE TABLE artikel (dbrid serial PRIMARY KEY, name varchar(20), note text, amount numeric(12,2),"
            " flag bool, day date, data bytea, n int8, grp int, status text DEFAULT 'neu', edits int DEFAULT 0);"
            "CREATE FUNCTION count_edits() RETURNS trigger LANGUAGE plpgsql AS"
            " $$ BEGIN NEW.edits := OLD.edits + 1; RETURN NEW; END $$;"
            "CREATE TRIGGER artikel_edits BEFORE UPDATE ON artikel FOR EACH ROW EXECUTE FUNCTION count_edits();"
            "INSERT INTO artikel (name, note, amount, flag, day, data, n, grp) VALUES"
            " ('Schraube', 'lang', 12.5, true, '2024-02-29', '\\x00ff', 9000000000, 1),"
            " ('Mutter', NULL, NULL, false, NULL, NULL, NULL, 1),"
            " ('Bolzen', NULL, 1, NULL, NULL, NULL, NULL, 2)"));
        query.SetConnection(&conn);
    }

    // Leaves the cursor on dbrid 1. The ORDER BY fixes that and makes First and Last land on known
    // rows; without it PostgreSQL promises no order.
    void openAll()
    {
        query.SetSQL(QStringLiteral("SELECT * FROM artikel ORDER BY dbrid"));
        query.Open();
    }

    // Members are destroyed in reverse order: query goes first, as it was given a pointer to conn,
    // then conn, then db, whose database both still use.
    TestDatabase db;
    TPgConnection conn;
    TPgQuery query;
};

TEST_F(PgQueryTest, OpensWithFieldTypesFromTheServer)
{
    // Macro and parameter names match in another case: TAB finds &tab and Min finds :min. The
    // macro value becomes part of the SQL text, hence EscapeName for the table name, while the
    // parameter stands for a value.
    query.SetSQL(QStringLiteral("SELECT * FROM &tab WHERE dbrid >= :min ORDER BY dbrid"));
    query.MacroByName(QStringLiteral("TAB")).SetValue(conn.EscapeName(QStringLiteral("artikel")));
    query.ParamByName(QStringLiteral("Min")).SetValue(1);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 3);
    const struct {
        const char* name;
        TFieldType type;
    } expected[] = {{"dbrid", ftInteger}, {"name", ftWideString}, {"note", ftWideMemo}, {"amount", ftFMTBCD},
                    {"flag", ftBoolean}, {"day", ftDate}, {"data", ftBlob}, {"n", ftLargeint}};
    for (const auto& e : expected)
        EXPECT_EQ(query.FieldByName(QLatin1String(e.name))->DataType(), e.type) << e.name;
    EXPECT_EQ(query.FieldByName(QStringLiteral("name"))->Size(), 20);

    EXPECT_EQ(query.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Schraube"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("amount"))->AsFloat(), 12.5);
    EXPECT_TRUE(query.FieldByName(QStringLiteral("flag"))->AsBoolean());
    EXPECT_EQ(query.FieldByName(QStringLiteral("day"))->Value(), QVariant(QDate(2024, 2, 29)));
    // The length 2 is needed because the first byte is zero: without it QByteArray would stop
    // there and the expected value would be empty.
    EXPECT_EQ(query.FieldByName(QStringLiteral("data"))->AsBytes(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(query.FieldByName(QStringLiteral("n"))->AsLargeInt(), 9000000000LL);
    query.Next();
    EXPECT_TRUE(query.FieldByName(QStringLiteral("note"))->IsNull());
    EXPECT_TRUE(query.FieldByName(QStringLiteral("day"))->IsNull());
    EXPECT_TRUE(query.Locate(QStringLiteral("name"), QStringLiteral("bolzen"), loCaseInsensitive));
    EXPECT_EQ(query.FieldByName(QStringLiteral("grp"))->AsInteger(), 2);
}

TEST_F(PgQueryTest, ParametersAndMacrosByName)
{
    query.SetSQL(QStringLiteral("SELECT name FROM artikel WHERE grp = :g AND name <> :x ORDER BY &ord"));
    EXPECT_THROW(query.ParamByName(QStringLiteral("nope")), EDatabaseError);
    EXPECT_THROW(query.MacroByName(QStringLiteral("nope")), EDatabaseError);
    query.ParamByName(QStringLiteral("g")).SetValue(1);
    // Spliced between quotes, this value would end the statement and empty the table. Taken as a
    // value it is a name that no row has, so both rows of group 1 stay in the result.
    query.ParamByName(QStringLiteral("x")).SetValue(QStringLiteral("'; DELETE FROM artikel; --"));
    query.MacroByName(QStringLiteral("ord")).SetValue(QStringLiteral("name DESC"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Schraube"));

    // A new text keeps the values of parameters it shares with the old one.
    query.SetSQL(QStringLiteral("SELECT count(*) FROM artikel WHERE grp = :G"));
    // The carry-over goes by name ignoring case: g held 1, the new text says :G, and the count
    // below is 2 with no further SetValue.
    EXPECT_EQ(query.ParamByName(QStringLiteral("g")).Value(), QVariant(1));
    EXPECT_FALSE(query.FindParam(QStringLiteral("x")));
    query.Open();
    EXPECT_EQ(query.Fields()[0]->AsInteger(), 2);
}

TEST_F(PgQueryTest, SameNamedColumnsGetNumbers)
{
    // The self-join pairs rows 1 and 2 of group 1, giving one row whose two dbrid columns differ.
    // Reading 2 from the second field shows that the suffix renames the column without mixing up
    // its data.
    query.SetSQL(QStringLiteral("SELECT a.dbrid, b.dbrid, a.name FROM artikel a JOIN artikel b ON b.grp = a.grp WHERE a.dbrid = 1 AND b.dbrid = 2"));
    query.Open();
    EXPECT_EQ(query.Fields()[0]->FieldName(), QStringLiteral("dbrid"));
    EXPECT_EQ(query.Fields()[1]->FieldName(), QStringLiteral("dbrid_1"));
    EXPECT_EQ(query.Fields()[1]->AsInteger(), 2);
}

TEST_F(PgQueryTest, InsertTakesTheRowBackFromReturning)
{
    openAll();
    query.Append();
    query.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("O'Brien \\ $$;"));
    query.FieldByName(QStringLiteral("grp"))->SetAsInteger(7);
    query.Post();
    // Key from the sequence and the column default, as the server stored them.
    EXPECT_EQ(query.FieldByName(QStringLiteral("dbrid"))->AsInteger(), 4);
    EXPECT_EQ(query.FieldByName(QStringLiteral("status"))->AsString(), QStringLiteral("neu"));
    EXPECT_EQ(query.RecordCount(), 4);
    // Committed at once: another session sees it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM artikel WHERE dbrid = 4")).toString(), QStringLiteral("O'Brien \\ $$;"));
}

TEST_F(PgQueryTest, UpdateAndDeleteByKey)
{
    openAll();
    ASSERT_TRUE(query.Locate(QStringLiteral("dbrid"), 2));
    query.Edit();
    query.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("geändert"));
    query.Post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT note FROM artikel WHERE dbrid = 2")).toString(), QStringLiteral("geändert"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT note FROM artikel WHERE dbrid = 1")).toString(), QStringLiteral("lang"));
    // The trigger's change comes back with the row.
    EXPECT_EQ(query.FieldByName(QStringLiteral("edits"))->AsInteger(), 1);

    query.Delete();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel WHERE dbrid = 2")), 0);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel")), 2);
    EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(PgQueryTest, WriteThatMissesTheRowIsAnError)
{
    openAll();
    db.exec(QStringLiteral("DELETE FROM artikel WHERE dbrid = 1")); // gone behind the dataset's back
    // The dataset still shows row 1 from its earlier fetch. The UPDATE by key finds no row, which
    // is no error for PostgreSQL, so the client side has to notice the miss itself.
    query.Edit();
    query.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("weg"));
    EXPECT_THROW(query.Post(), EDatabaseError);
    EXPECT_EQ(query.State(), dsEdit); // the user can still cancel
    query.Cancel();
    // A refused Delete keeps the row in the dataset, so the count stays 3 although the server has
    // 2.
    EXPECT_THROW(query.Delete(), EDatabaseError);
    EXPECT_EQ(query.RecordCount(), 3);
}

TEST_F(PgQueryTest, WriteThatTouchesSeveralRowsIsUndone)
{
    query.SetKeyFields(QStringLiteral("grp")); // not unique: group 1 has two rows
    openAll();
    // The cursor is on dbrid 1, whose grp 1 is shared with dbrid 2, so a write by this key reaches
    // two rows.
    query.Edit();
    query.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("beide?"));
    EXPECT_THROW(query.Post(), EDatabaseError);
    query.Cancel();
    // The exception alone would not prove this: the count of 0 shows that neither row kept the new
    // note.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel WHERE note = 'beide?'")), 0);
    EXPECT_THROW(query.Delete(), EDatabaseError);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel")), 3);
    EXPECT_FALSE(conn.InTransaction());
}

TEST_F(PgQueryTest, InsideAnExplicitTransactionOnlyTheFailedWriteIsUndone)
{
    query.SetKeyFields(QStringLiteral("grp"));
    openAll();
    conn.BeginTransaction();
    query.Last(); // group 2 has one row: fine
    query.Edit();
    query.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("eins"));
    query.Post();
    query.First(); // group 1: two rows, refused
    query.Edit();
    query.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("zwei"));
    EXPECT_THROW(query.Post(), EDatabaseError);
    query.Cancel();
    EXPECT_TRUE(conn.InTransaction());
    // This runs on conn inside the transaction, so it sees the uncommitted 'eins' and shows that
    // the refusal did not abort the transaction. count(*) is a bigint, hence qlonglong in the
    // comparison.
    EXPECT_EQ(conn.Execute(QStringLiteral("SELECT count(*) FROM artikel WHERE note = 'eins'")).Value(0, 0), QVariant(qlonglong(1)));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel WHERE note = 'eins'")), 0); // not yet committed
    conn.Commit();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel WHERE note = 'eins'")), 1);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel WHERE note = 'zwei'")), 0);
}

TEST_F(PgQueryTest, OnlyTheUpdatingTablesColumnsAreWritten)
{
    // The name has a capital, a blank and an apostrophe, so it works only when quoted as an
    // identifier and, inside a literal, escaped.
    db.exec(QStringLiteral("CREATE TABLE \"Lager 'x\" (dbrid serial PRIMARY KEY, artikel int, menge int);"
                           "INSERT INTO \"Lager 'x\" (artikel, menge) VALUES (1, 5)"));
    query.SetSQL(QStringLiteral("SELECT l.dbrid, l.menge, a.name, l.menge * 2 AS doppelt FROM \"Lager 'x\" l JOIN artikel a ON a.dbrid = l.artikel"));
    query.Open();
    query.Edit();
    query.FieldByName(QStringLiteral("menge"))->SetAsInteger(6);
    // The field takes the new value locally, but name belongs to artikel and not to the table
    // being written, so Post leaves it out. doppelt is an expression with no table column behind
    // it.
    query.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("nicht schreiben"));
    query.Post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT menge FROM \"Lager 'x\"")).toInt(), 6);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM artikel WHERE dbrid = 1")).toString(), QStringLiteral("Schraube"));

    // Named explicitly, with the name resolved by the server, not spliced into SQL.
    TPgQuery other;
    other.SetConnection(&conn);
    other.SetUpdatingTable(QStringLiteral("\"Lager 'x\""));
    other.SetSQL(QStringLiteral("SELECT dbrid, menge FROM \"Lager 'x\""));
    other.Open();
    other.Edit();
    other.FieldByName(QStringLiteral("menge"))->SetAsInteger(7);
    other.Post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT menge FROM \"Lager 'x\"")).toInt(), 7);
}

TEST_F(PgQueryTest, WithoutKeyColumnWritingIsRefused)
{
    query.SetSQL(QStringLiteral("SELECT name FROM artikel"));
    query.Open();
    // Editing is allowed without a key; the refusal comes at Post, where the row to write would
    // have to be identified.
    query.Edit();
    query.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("x"));
    EXPECT_THROW(query.Post(), EDatabaseError);
    query.Cancel();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM artikel WHERE name = 'x'")), 0);
}

TEST_F(PgQueryTest, ExecSqlAndRefresh)
{
    query.SetSQL(QStringLiteral("UPDATE artikel SET grp = :g WHERE grp = 1"));
    query.ParamByName(QStringLiteral("g")).SetValue(3);
    EXPECT_EQ(query.ExecSQL(), 2);

    openAll();
    db.exec(QStringLiteral("INSERT INTO artikel (name) VALUES ('neu')"));
    EXPECT_EQ(query.RecordCount(), 3);
    query.Refresh();
    EXPECT_EQ(query.RecordCount(), 4);
}

TEST_F(PgQueryTest, ServerErrorsReachTheCaller)
{
    query.SetSQL(QStringLiteral("SELECT nosuchcol FROM artikel"));
    EXPECT_THROW(query.Open(), EPgError);
    EXPECT_FALSE(query.Active());
    openAll();
    query.Edit();
    // The text has 32 characters for a varchar(20). PostgreSQL raises an error rather than cutting
    // it, and the dataset must stay in edit state so that the user's input isn't lost.
    query.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("viel zu lang für zwanzig Zeichen"));
    EXPECT_THROW(query.Post(), EPgError);
    EXPECT_EQ(query.State(), dsEdit);
    EXPECT_FALSE(conn.InTransaction());
}

} // namespace

namespace {

// Streaming open: the first row is readable when Open returns; the rest arrive while the
// event loop runs, or at once on request, in order and complete.
TEST_F(PgQueryTest, StreamingOpenGivesTheFirstRowsAtOnceAndTheRestInOrder)
{
    const int rows = 60000;
    // A separate connection, because a streaming query occupies its connection until the last row
    // is in or the query is closed.
    TPgConnection own;
    TPgConnectParams p;
    p.host = TestDatabase::host();
    p.port = TestDatabase::port();
    p.user = TestDatabase::user();
    p.database = db.name();
    own.Open(p);
    for (const bool byEventLoop : {false, true}) {
        TPgQuery stream;
        stream.SetConnection(&own);
        stream.SetStreaming(true);
        // The cast binds tighter than the multiplication, so n keeps two decimals: row 60000 gives
        // 600.00, checked at the end.
        stream.SetSQL(QStringLiteral("SELECT i, 'Zeile ' || i AS t, i * 0.01::numeric(12,2) AS n FROM generate_series(1, :n) i"));
        stream.ParamByName(QStringLiteral("n")).SetValue(rows);
        stream.Open();
        ASSERT_GE(stream.RecordCount(), 1);
        EXPECT_EQ(stream.FieldByName(QStringLiteral("i"))->AsInteger(), 1);
        EXPECT_EQ(stream.FieldByName(QStringLiteral("t"))->AsString(), QStringLiteral("Zeile 1"));
        // The connection is busy while rows arrive: other statements are refused, not mixed in.
        if (!stream.AllRowsFetched())
            EXPECT_THROW(own.Execute(QStringLiteral("SELECT 1")), Exception);
        if (byEventLoop) {
            // The guard bounds the wait: if the stream stalls, the loop ends and the ASSERT below
            // fails instead of the test hanging.
            for (int guard = 0; !stream.AllRowsFetched() && guard < 100000; ++guard)
                QCoreApplication::processEvents();
        } else {
            stream.FetchAllRows();
        }
        ASSERT_TRUE(stream.AllRowsFetched());
        ASSERT_EQ(stream.RecordCount(), rows);
        EXPECT_EQ(stream.FieldByName(QStringLiteral("i"))->AsInteger(), 1); // the cursor stayed where it was
        qint64 sum = 0;
        int expected = 1;
        bool inOrder = true;
        for (stream.First(); !stream.Eof(); stream.Next()) {
            const int i = stream.FieldByName(QStringLiteral("i"))->AsInteger();
            inOrder = inOrder && i == expected++;
            sum += i;
        }
        EXPECT_TRUE(inOrder);
        // For 60000 rows this is 1800030000. The product before halving is 3600060000, too big for
        // a 32-bit int, hence the qint64.
        EXPECT_EQ(sum, qint64(rows) * (rows + 1) / 2);
        stream.Last();
        EXPECT_EQ(stream.FieldByName(QStringLiteral("n"))->AsString(), QStringLiteral("600.00"));
        stream.Close();
        EXPECT_EQ(own.Execute(QStringLiteral("SELECT 2")).Value(0, 0).toInt(), 2);
    }
    // An empty result opens with its columns.
    TPgQuery empty;
    empty.SetConnection(&own);
    empty.SetStreaming(true);
    // No row will arrive, so Open can't wait for a first one: the columns must come from the
    // result's description.
    empty.SetSQL(QStringLiteral("SELECT 1 AS eins WHERE false"));
    empty.Open();
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_NE(empty.FindField(QStringLiteral("eins")), nullptr);
    EXPECT_TRUE(empty.AllRowsFetched());
    empty.Close();
    // Closing before the last row leaves the connection usable.
    TPgQuery early;
    early.SetConnection(&own);
    early.SetStreaming(true);
    // A million rows make it likely that many are still outstanding at Close, which has to clear
    // them away before the connection takes SELECT 3.
    early.SetSQL(QStringLiteral("SELECT i FROM generate_series(1, 1000000) i"));
    early.Open();
    early.Close();
    EXPECT_EQ(own.Execute(QStringLiteral("SELECT 3")).Value(0, 0).toInt(), 3);
}

} // namespace
