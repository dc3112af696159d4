// A query dataset writes a posted row to the server only when every cursor can take it:
// a filter that raises on the new values refuses the post before the server sees it.
#include "platform/expr/ExprError.h"
#include "platform/query/PgQuery.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

TEST(PgQueryPostTest, FilterRaisingOnTheNewValuesKeepsTheServerUnchanged)
{
    TestDatabase db;
    db.exec(QStringLiteral("CREATE TABLE termin (dbrid serial PRIMARY KEY, due date, days int);"
                           "INSERT INTO termin (due, days) VALUES ('2024-05-20', 30), ('2024-05-25', 30)"));
    TPgConnectParams p;
    p.host = TestDatabase::host();
    p.port = TestDatabase::port();
    p.user = TestDatabase::user();
    p.database = db.name();
    TPgConnection conn;
    conn.Open(p);
    TPgQuery query;
    query.SetConnection(&conn);
    query.SetSQL(QStringLiteral("SELECT * FROM termin ORDER BY dbrid"));
    query.Open();
    query.SetFilter(QStringLiteral("due + days > '2024-06-01'"));
    query.SetFiltered(true);
    ASSERT_EQ(query.RecordCount(), 2);

    // A new row: refused before the INSERT, as often as it is tried.
    query.Append();
    query.FieldByName(QStringLiteral("due"))->SetValue(QDate(2024, 5, 30));
    query.FieldByName(QStringLiteral("days"))->SetAsInteger(3000000);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(query.Post(), EExprError);
        EXPECT_EQ(query.State(), dsInsert);
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM termin")), 2);
    }
    query.FieldByName(QStringLiteral("days"))->SetAsInteger(30);
    query.Post();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM termin")), 3);
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(query.FieldByName(QStringLiteral("dbrid"))->AsInteger(), 3);

    // An edit: refused before the UPDATE; Cancel shows the stored row again.
    ASSERT_TRUE(query.Locate(QStringLiteral("dbrid"), 1));
    query.Edit();
    query.FieldByName(QStringLiteral("days"))->SetAsInteger(3000000);
    EXPECT_THROW(query.Post(), EExprError);
    EXPECT_EQ(query.State(), dsEdit);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT days FROM termin WHERE dbrid = 1")).toInt(), 30);
    query.Cancel();
    EXPECT_EQ(query.FieldByName(QStringLiteral("days"))->AsInteger(), 30);
    EXPECT_EQ(query.RecordCount(), 3);
}

} // namespace
