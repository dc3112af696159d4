/*
 * Checks the table cache of the data module against a small table that each test builds anew.
 * Searches compare field values with the cached rows, and changes made directly in the database
 * stay unseen until the cache is refreshed. The last test covers the database functions that hand
 * out item ids and tell whether an item is in use.
 */
#include "GorvathFixture.h"

class CacheTest : public GorvathTest
{
protected:
    void SetUp() override
    {
        // The base class must run first, because db is used right after it.
        GorvathTest::SetUp();
        db.exec("DROP TABLE recnoenums; CREATE TABLE recnoenums (rege_reg_pname text, rege_code text, rege_bez text)");
        // The row with a NULL code is there for the look-up with an empty QVariant.
        db.exec("INSERT INTO recnoenums VALUES ('Status', 'A', 'Aktiv'), ('Status', 'I', 'Inaktiv'), ('Status', NULL, 'ohne')");
    }
};

TEST_F(CacheTest, LookupsIgnoreCaseAndMatchNull)
{
    TQorDM_Gorvath* dmg = QorDM_Gorvath();
    EXPECT_EQ(dmg->CacheLookup("RecNoEnums", "rege_reg_pname;rege_code", {"status", "i"}, "rege_bez").toString(),
              QStringLiteral("Inaktiv"));
    EXPECT_EQ(dmg->CacheLookup("RecNoEnums", "rege_reg_pname;rege_code", {"Status", QVariant()}, "rege_bez").toString(),
              QStringLiteral("ohne"));
    EXPECT_TRUE(dmg->CacheLookup("RecNoEnums", "rege_reg_pname;rege_code", {"Status", "X"}, "rege_bez").isNull());

    // A successful search selects the row that CacheGet then reads; after a failed search CacheGet
    // returns null, not the earlier row.
    ASSERT_TRUE(dmg->CacheSearch("recnoenums", "rege_code", {"A"}));
    EXPECT_EQ(dmg->CacheGet("recnoenums", "REGE_BEZ").toString(), QStringLiteral("Aktiv"));
    EXPECT_FALSE(dmg->CacheSearch("recnoenums", "rege_code", {"none"}));
    EXPECT_TRUE(dmg->CacheGet("recnoenums", "rege_bez").isNull());
    EXPECT_ANY_THROW(dmg->CacheSearch("recnoenums", "no_such_field", {"A"}));
    // Two fields but one value: a count mismatch raises instead of matching on the first field.
    EXPECT_ANY_THROW(dmg->CacheSearch("recnoenums", "rege_code;rege_bez", {"A"}));
}

TEST_F(CacheTest, RefreshReadsTheTableAgain)
{
    TQorDM_Gorvath* dmg = QorDM_Gorvath();
    EXPECT_TRUE(dmg->CacheSearch("recnoenums", "rege_code", {"A"}));
    db.exec("INSERT INTO recnoenums VALUES ('Status', 'N', 'Neu')");
    // The search above has already loaded the table, so the new row is not found yet.
    EXPECT_FALSE(dmg->CacheSearch("recnoenums", "rege_code", {"N"}));
    dmg->RefreshCache("component_options;recnoenums");
    EXPECT_TRUE(dmg->CacheSearch("recnoenums", "rege_code", {"N"}));
    db.exec("DELETE FROM recnoenums WHERE rege_code = 'N'");
    dmg->CacheUpdate();
    EXPECT_FALSE(dmg->CacheSearch("recnoenums", "rege_code", {"N"}));
}

TEST_F(CacheTest, ItemListFunctionsCreateOnceAndTellLinks)
{
    const int id = qdb().LoadInt("SELECT itemlist_getitem('GridFilter', 'TFormX', 'view1')");
    EXPECT_GT(id, 0);
    EXPECT_EQ(qdb().LoadInt("SELECT itemlist_getitem('GridFilter', 'TFormX', 'view1')"), id);
    // A NULL name is an item of its own, apart from 'view1'.
    EXPECT_NE(qdb().LoadInt("SELECT itemlist_getitem('GridFilter', 'TFormX', NULL)"), id);
    EXPECT_FALSE(qdb().LoadBool("SELECT itemdata_islinked(:id)", {id}));
    QorDM_Gorvath()->SetCompOption("TFormX", "view1", "x", QStringLiteral("1"));
    const int optionItem = qdb().LoadInt("SELECT itemlist_getitem('CompOption', 'TFormX', 'view1')");
    EXPECT_TRUE(qdb().LoadBool("SELECT itemdata_islinked(:id)", {optionItem}));
}
