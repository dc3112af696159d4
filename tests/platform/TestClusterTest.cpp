// The private cluster fixture: every test gets its own database built from db/schema.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

TEST(TestCluster, FreshDatabaseHasTheSchemaAndIsPrivate)
{
    TestDatabase a;
    TestDatabase b;
    EXPECT_NE(a.name(), b.name());
    EXPECT_EQ(a.scalar(QStringLiteral("SELECT to_regclass('tlog.dblog') IS NOT NULL")).toString(), QStringLiteral("t"));
    a.exec(QStringLiteral("INSERT INTO tlog.dblog (dbl_type, dbl_level, dbl_msg) VALUES ('pltDebugging', 'pllError', 'x')"));
    EXPECT_EQ(a.count(QStringLiteral("SELECT 1 FROM tlog.dblog")), 1);
    EXPECT_EQ(b.count(QStringLiteral("SELECT 1 FROM tlog.dblog")), 0);
}
