// The document-store tables: the unique rules of trees and nodes, the folded hide flag,
// the database helpers the list import calls.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

bool fails(TestDatabase& db, const QString& sql)
{
    try {
        db.exec(sql);
    } catch (...) {
        return true;
    }
    return false;
}

} // namespace

TEST(DokSchemaTest, TreesHaveOneBaseTreeAndNodeNumbersUniquePerTree)
{
    TestDatabase db;
    db.exec("INSERT INTO dokutrees (dtl_description) VALUES ('Grundbaum')");
    EXPECT_TRUE(fails(db, "INSERT INTO dokutrees (dtl_description) VALUES ('Zweiter Grundbaum')"));
    db.exec("INSERT INTO dokutrees (dtl_description, dtl_tablename) VALUES ('Aufträge', 'auftg')");
    EXPECT_TRUE(fails(db, "INSERT INTO dokutrees (dtl_description, dtl_tablename) VALUES ('noch einer', 'auftg')"));

    db.exec("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_caption) "
            "SELECT dtl_id, 1, 'Wurzel' FROM dokutrees");
    EXPECT_EQ(db.count("SELECT 1 FROM dokutreenodes"), 2); // the same node number in both trees
    EXPECT_TRUE(fails(db, "INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid) "
                          "SELECT dtl_id, 1 FROM dokutrees WHERE dtl_tablename IS NULL"));
    EXPECT_TRUE(fails(db, "INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid) "
                          "SELECT dtl_id, 1000 FROM dokutrees WHERE dtl_tablename IS NULL"));
    db.exec("DELETE FROM dokutrees WHERE dtl_tablename = 'auftg'");
    EXPECT_EQ(db.count("SELECT 1 FROM dokutreenodes"), 1); // nodes go with their tree
}

TEST(DokSchemaTest, DocumentColumnsAndHelpers)
{
    TestDatabase db;
    EXPECT_EQ(db.count("SELECT 1 FROM information_schema.columns WHERE table_name = 'picndoku' "
                       "AND column_name = 'pd_hidden'"),
              0);
    db.exec("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_deletable, pd_print, pd_dmsremotearchiv, "
            "pd_parentnodeident) VALUES ('art', 1, true, true, 'ARCHIV1', '1/4')");
    EXPECT_EQ(db.scalar("SELECT pd_deletable AND pd_print FROM picndoku").toString(), "t");
    EXPECT_EQ(db.count("SELECT 1 FROM pg_indexes WHERE indexname = 'picndoku_dmsremotearchiv'"), 1);

    // ConditionalExecuteNumeric: first value, NULL without a row; errors reach the caller.
    EXPECT_EQ(db.scalar("SELECT ConditionalExecuteNumeric('SELECT 1 FROM picndoku WHERE pd_dbrid = 1')").toString(), "1");
    EXPECT_TRUE(db.scalar("SELECT ConditionalExecuteNumeric('SELECT 1 FROM picndoku WHERE pd_dbrid = 2')").isNull());
    EXPECT_TRUE(fails(db, "SELECT ConditionalExecuteNumeric('SELECT 1 FROM gibtsnicht')"));

    // CreateKeyword: one row per value, the same value again gives the same row.
    const QString first = db.scalar("SELECT TSystem.CreateKeyword('ImportID', 'picndoku', 'A-1', 77, NULL, NULL)").toString();
    const QString again = db.scalar("SELECT TSystem.CreateKeyword('ImportID', 'picndoku', 'A-1', 77, NULL, NULL)").toString();
    EXPECT_EQ(first, again);
    EXPECT_EQ(db.count("SELECT 1 FROM RecNoKeyword WHERE r_reg_pname = 'ImportID' AND r_dbrid = 77 AND r_value = 'A-1'"), 1);
    EXPECT_TRUE(fails(db, "SELECT TSystem.CreateKeyword('ImportID', 'picndoku', 'A-1', NULL, NULL, NULL)"));
}
