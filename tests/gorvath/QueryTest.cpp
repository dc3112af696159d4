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
        db.exec("INSERT INTO artikel SELECT g, 'Artikel ' || g, g * 1.5, DATE '2026-01-01' + g, NULL FROM generate_series(1, 50) g");
    }
};

TEST_F(QueryTest, OpensWithMacrosAndParametersAndLocates)
{
    TQorQuery2 q;
    q.SetSQL("SELECT * FROM &tab WHERE a_id <= :maxid AND a_name LIKE :pattern ORDER BY &ord");
    EXPECT_EQ(q.MacroNames(), (QStringList{"tab", "ord"}));
    EXPECT_EQ(q.ParamNames(), (QStringList{"maxid", "pattern"}));
    q.MacroByName("TAB").SetValue(qdb().EscapeName("artikel"));
    q.MacroByName("ord").SetValue("a_id DESC");
    q.ParamByName("maxid").SetAsInteger(20);
    q.ParamByName("Pattern").SetAsString("Artikel 1%");
    q.Open();
    EXPECT_EQ(q.GetCount(), 11); // 1, 10..19
    EXPECT_EQ(q.FieldByName("a_id")->AsInteger(), 19);
    EXPECT_EQ(q.FieldByName("a_name")->Size(), 40);
    EXPECT_DOUBLE_EQ(q.FieldByName("a_preis")->AsFloat(), 28.5);
    EXPECT_TRUE(q.FieldByName("a_info")->IsNull());

    EXPECT_TRUE(q.Locate("a_name", "Artikel 12"));
    EXPECT_EQ(q.FieldByName("a_id")->AsInteger(), 12);
    EXPECT_FALSE(q.Locate("a_name", "artikel 13"));
    EXPECT_TRUE(q.LocateIC("a_name", "artikel 13"));
    EXPECT_EQ(q.FieldByName("a_id")->AsInteger(), 13);

    EXPECT_THROW(q.ParamByName("nosuch"), EDatabaseError);
    EXPECT_THROW(q.MacroByName("nosuch"), EDatabaseError);
    EXPECT_EQ(q.FinalSQL(), QStringLiteral("SELECT * FROM \"artikel\" WHERE a_id <= '20' AND a_name LIKE 'Artikel 1%' ORDER BY a_id DESC"));
}

TEST_F(QueryTest, NewTextKeepsValuesOfNamesStillUsed)
{
    TQorQuery2 q;
    q.SetSQL("SELECT :a::int AS a, :b::int AS b");
    q.ParamByName("a").SetValue(1);
    q.ParamByName("b").SetValue(2);
    q.SetSQL("SELECT :a::int + 10 AS a");
    EXPECT_EQ(q.ParamNames(), QStringList{"a"});
    q.Open();
    EXPECT_EQ(q.FieldByName("a")->AsInteger(), 11);
}

TEST_F(QueryTest, ThreadedOpenRunsOnItsOwnConnectionWithTheSameResult)
{
    TQorQuery2 q;
    q.SetSQL("SELECT pg_backend_pid() AS pid, count(*) AS n FROM artikel WHERE a_id > :min");
    q.ParamByName("min").SetValue(10);
    q.Open(true);
    EXPECT_EQ(q.FieldByName("n")->AsInteger(), 40);
    EXPECT_NE(q.FieldByName("pid")->AsInteger(), dm->GetConnection().BackendPid());
    q.Close();

    TQorQuery2::QueryInThreads = true;
    q.Open();
    TQorQuery2::QueryInThreads = false;
    EXPECT_EQ(q.FieldByName("n")->AsInteger(), 40);
    q.Close();

    q.SetSQL("SELECT * FROM no_such_table");
    EXPECT_THROW(q.Open(true), EPgError);
    EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, OpenSqlHandsOverAnOpenQueryAndExecSqlWrites)
{
    std::unique_ptr<TQorQuery2> q = qdb().OpenSql("SELECT a_id FROM artikel WHERE a_id BETWEEN :lo AND :hi ORDER BY 1", {5, 7});
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->GetCount(), 3);
    EXPECT_EQ(q->FieldByName("a_id")->AsInteger(), 5);

    TQorQuery2 w;
    w.SetSQL("UPDATE artikel SET a_info = :info WHERE a_id < :id");
    w.ParamByName("info").SetAsString("alt");
    w.ParamByName("id").SetValue(4);
    EXPECT_EQ(w.ExecSql(), 3);
    EXPECT_EQ(db.count("SELECT 1 FROM artikel WHERE a_info = 'alt'"), 3);
}

TEST_F(QueryTest, DataLinkHearsOpening)
{
    TQorQuery2 q;
    q.SetSQL("SELECT 1 AS x");
    TDataSource source;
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
    link.SetDataSource(nullptr);
}

TEST_F(QueryTest, RowsAreWrittenBackByKey)
{
    TQorQuery2 q;
    q.SetSQL("SELECT a_id, a_name FROM artikel WHERE a_id = :id");
    q.ParamByName("id").SetValue(3);
    q.SetUpdatingTable("artikel");
    q.SetKeyFields("a_id");
    q.Open();
    q.Edit();
    q.FieldByName("a_name")->SetAsString("Umbenannt");
    q.Post();
    EXPECT_EQ(db.scalar("SELECT a_name FROM artikel WHERE a_id = 3").toString(), QStringLiteral("Umbenannt"));
}
