/*
 * Checks the query component from statement text to written rows: macros and parameters, opening
 * on the session's connection or in a thread, searching, data links, writing back and an added
 * filter. A query gets its text first, then its values, then Open(); the rows are read through
 * FieldByName at the current position. The fixture fills a table with fifty predictable rows, so
 * expected counts and values can be worked out from the id.
 */
#include "GorvathFixture.h"

#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/Field.h"
#include "platform/db/PgError.h"

class QueryTest : public GorvathTest
{
protected:
    void SetUp() override
    {
        GorvathTest::SetUp();
        db.exec("CREATE TABLE artikel (a_id int PRIMARY KEY, a_name varchar(40), a_preis numeric(10,2), a_neu date, a_info text)");
        // Row g is called "Artikel g" and costs g * 1.5, so row 19 costs 28.50. a_info is NULL
        // everywhere.
        db.exec("INSERT INTO artikel SELECT g, 'Artikel ' || g, g * 1.5, DATE '2026-01-01' + g, NULL FROM generate_series(1, 50) g");
    }
};

TEST_F(QueryTest, OpensWithMacrosAndParametersAndLocates)
{
    TQorQuery2 q;
    q.SetSQL("SELECT * FROM &tab WHERE a_id <= :maxid AND a_name LIKE :pattern ORDER BY &ord");
    // Names are listed in the order in which they appear, macros and parameters apart. Looking
    // them up ignores case, as "TAB" and "Pattern" below show.
    EXPECT_EQ(q.MacroNames(), (QStringList{"tab", "ord"}));
    EXPECT_EQ(q.ParamNames(), (QStringList{"maxid", "pattern"}));
    // Macro text goes in as it is: the table name is escaped first, while "a_id DESC" has to stay
    // bare SQL.
    q.MacroByName("TAB").SetValue(qdb().EscapeName("artikel"));
    q.MacroByName("ord").SetValue("a_id DESC");
    q.ParamByName("maxid").SetAsInteger(20);
    q.ParamByName("Pattern").SetAsString("Artikel 1%");
    q.Open();
    EXPECT_EQ(q.GetCount(), 11); // 1, 10..19
    // Open() stands on the first row. That is 19 and not 20, since "Artikel 20" doesn't match the
    // pattern.
    EXPECT_EQ(q.FieldByName("a_id")->AsInteger(), 19);
    EXPECT_EQ(q.FieldByName("a_name")->Size(), 40);
    EXPECT_DOUBLE_EQ(q.FieldByName("a_preis")->AsFloat(), 28.5);
    EXPECT_TRUE(q.FieldByName("a_info")->IsNull());

    EXPECT_TRUE(q.Locate("a_name", "Artikel 12"));
    EXPECT_EQ(q.FieldByName("a_id")->AsInteger(), 12);
    // Locate distinguishes case, LocateIC doesn't.
    EXPECT_FALSE(q.Locate("a_name", "artikel 13"));
    EXPECT_TRUE(q.LocateIC("a_name", "artikel 13"));
    EXPECT_EQ(q.FieldByName("a_id")->AsInteger(), 13);

    // A mistyped name raises, so a value can't get lost unnoticed.
    EXPECT_THROW(q.ParamByName("nosuch"), EDatabaseError);
    EXPECT_THROW(q.MacroByName("nosuch"), EDatabaseError);
    // The number 20 is written in quotes as well; the server converts it for the comparison.
    EXPECT_EQ(q.FinalSQL(), QStringLiteral("SELECT * FROM \"artikel\" WHERE a_id <= '20' AND a_name LIKE 'Artikel 1%' ORDER BY a_id DESC"));
}

TEST_F(QueryTest, NewTextKeepsValuesOfNamesStillUsed)
{
    TQorQuery2 q;
    q.SetSQL("SELECT :a::int AS a, :b::int AS b");
    q.ParamByName("a").SetValue(1);
    q.ParamByName("b").SetValue(2);
    // The name a occurs again and keeps its 1, which gives 11; b is gone from the list.
    q.SetSQL("SELECT :a::int + 10 AS a");
    EXPECT_EQ(q.ParamNames(), QStringList{"a"});
    q.Open();
    EXPECT_EQ(q.FieldByName("a")->AsInteger(), 11);
}

TEST_F(QueryTest, ThreadedOpenRunsOnItsOwnConnectionWithTheSameResult)
{
    TQorQuery2 q;
    // The server reports the process that ran the statement, which tells whether the session's
    // connection was used.
    q.SetSQL("SELECT pg_backend_pid() AS pid, count(*) AS n FROM artikel WHERE a_id > :min");
    q.ParamByName("min").SetValue(10);
    q.Open(true);
    // Ids 11 to 50.
    EXPECT_EQ(q.FieldByName("n")->AsInteger(), 40);
    EXPECT_NE(q.FieldByName("pid")->AsInteger(), dm->GetConnection().BackendPid());
    q.Close();

    // The switch is static and applies to other queries too, so it is set back right after
    // opening.
    TQorQuery2::QueryInThreads = true;
    q.Open();
    TQorQuery2::QueryInThreads = false;
    EXPECT_EQ(q.FieldByName("n")->AsInteger(), 40);
    q.Close();

    q.SetSQL("SELECT * FROM no_such_table");
    // An error during a threaded open reaches the caller as the same exception type as a direct
    // one.
    EXPECT_THROW(q.Open(true), EPgError);
    EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, OpenSqlHandsOverAnOpenQueryAndExecSqlWrites)
{
    // The caller owns the query, which is already open and on its first row.
    std::unique_ptr<TQorQuery2> q = qdb().OpenSql("SELECT a_id FROM artikel WHERE a_id BETWEEN :lo AND :hi ORDER BY 1", {5, 7});
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->GetCount(), 3);
    EXPECT_EQ(q->FieldByName("a_id")->AsInteger(), 5);

    TQorQuery2 w;
    w.SetSQL("UPDATE artikel SET a_info = :info WHERE a_id < :id");
    w.ParamByName("info").SetAsString("alt");
    w.ParamByName("id").SetValue(4);
    // Ids 1 to 3; the result is the number of rows changed.
    EXPECT_EQ(w.ExecSql(), 3);
    EXPECT_EQ(db.count("SELECT 1 FROM artikel WHERE a_info = 'alt'"), 3);
}

TEST_F(QueryTest, DataLinkHearsOpening)
{
    TQorQuery2 q;
    q.SetSQL("SELECT 1 AS x");
    TDataSource source;
    // The event travels from the query over the data source to the link, so both are connected
    // before Open().
    source.SetDataSet(&q);
    TQorDataLink link;
    int opened = 0;
    link.OnAfterOpen = [&] { ++opened; };
    link.SetDataSource(&source);
    q.Open();
    EXPECT_EQ(opened, 1);
    q.Close();
    q.Open();
    EXPECT_EQ(opened, 2);
    // The counter is declared after the link and goes out of scope before it, so the link is
    // detached here.
    link.SetDataSource(nullptr);
}

TEST_F(QueryTest, RowsAreWrittenBackByKey)
{
    TQorQuery2 q;
    q.SetSQL("SELECT a_id, a_name FROM artikel WHERE a_id = :id");
    q.ParamByName("id").SetValue(3);
    // Table and key tell Post() which row to write. The key field has to be among the selected
    // columns, so that its value is known.
    q.SetUpdatingTable("artikel");
    q.SetKeyFields("a_id");
    q.Open();
    q.Edit();
    q.FieldByName("a_name")->SetAsString("Umbenannt");
    q.Post();
    EXPECT_EQ(db.scalar("SELECT a_name FROM artikel WHERE a_id = 3").toString(), QStringLiteral("Umbenannt"));
}

TEST_F(QueryTest, FilterSqlNarrowsTheRowsAndKeepsTheStatementsOrder)
{
    TQorQuery2 q;
    // The statement's own ORDER BY, a macro, a parameter and a trailing line comment.
    q.SetSQL("SELECT a_id, a_name, a_preis FROM &tab WHERE a_id <= :maxid ORDER BY a_id DESC -- newest first");
    q.MacroByName("tab").SetValue(qdb().EscapeName("artikel"));
    q.ParamByName("maxid").SetValue(30);
    q.SetUpdatingTable("artikel");
    q.SetKeyFields("a_id");
    // Walks through to the end and leaves the query there, so a test that needs a row afterwards
    // has to call First().
    const auto ids = [&] {
        QList<int> out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName("a_id")->AsInteger();
        return out;
    };
    // The lists run downwards because the statement's own order has to survive the filter. Prices
    // below 6 are those of ids 1 to 3, as id 4 costs exactly 6. The _ in LIKE stands for one
    // character, so "Artikel 2" itself is not a hit.
    const struct
    {
        QString filter;
        QList<int> expected;
    } cases[] = {
        {"a_preis < 6", {3, 2, 1}},
        {"a_id > 27 OR a_name = " + qdb().EscapeString("Artikel 5"), {30, 29, 28, 5}},
        {"a_name LIKE " + qdb().EscapeString("Artikel 2_"), {29, 28, 27, 26, 25, 24, 23, 22, 21, 20}},
        {"false", {}},
    };
    for (const auto& c : cases) {
        q.SetFilterSQL(c.filter);
        // SQL() still returns the text as it was set; the condition shows up in FinalSQL().
        EXPECT_EQ(q.SQL(), "SELECT a_id, a_name, a_preis FROM &tab WHERE a_id <= :maxid ORDER BY a_id DESC -- newest first");
        q.Open();
        EXPECT_EQ(ids(), c.expected) << c.filter.toStdString();
        EXPECT_TRUE(q.FinalSQL().contains(c.filter)) << q.FinalSQL().toStdString();
        q.Close();
    }

    // Changing the filter of an open query opens it again with the new rows; an empty one
    // gives back every row of the statement.
    q.SetFilterSQL("a_id = 7");
    q.Open();
    ASSERT_EQ(ids(), QList<int>{7});
    q.SetFilterSQL("a_id IN (8, 9)");
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(ids(), (QList<int>{9, 8}));

    // A refresh of the row and a write by key go through the filtered statement.
    db.exec("UPDATE artikel SET a_name = 'Neu 9' WHERE a_id = 9");
    // Back from the end to the first row, which is id 9 in descending order.
    q.First();
    // Fetches the name that was changed on the server after the query was opened.
    q.RefreshRecord();
    EXPECT_EQ(q.FieldByName("a_name")->AsString(), "Neu 9");
    q.Edit();
    q.FieldByName("a_preis")->SetAsString("1.25");
    q.Post();
    EXPECT_EQ(db.scalar("SELECT a_preis::text FROM artikel WHERE a_id = 9").toString(), "1.25");

    q.SetFilterSQL({});
    // The limit of 30 comes from :maxid, which still applies without a filter.
    EXPECT_EQ(q.GetCount(), 30);
    EXPECT_EQ(q.FieldByName("a_id")->AsInteger(), 30);
    EXPECT_FALSE(q.FinalSQL().contains("qor_filtersql"));

    // A condition the server rejects is the server's error; the query stays closed.
    q.Close();
    q.SetFilterSQL("no_such_column = 1");
    EXPECT_THROW(q.Open(), EPgError);
    EXPECT_FALSE(q.Active());
}
