/*
 * Checks the values a user's forms remember: saved under a key, loaded with a default, and kept
 * apart by user. Saving and loading go through the session that the base fixture connects, and db
 * looks into the table lastvalues directly. The local store is a process-wide path, so the fixture
 * points it to a temporary file during a test.
 */
#include "GorvathFixture.h"

#include "outside/Gorvath280/TavrinCommon.Settings.h"

#include <QTemporaryDir>

using namespace TavrinCommon;

class LastValTest : public GorvathTest
{
protected:
    void SetUp() override
    {
        GorvathTest::SetUp();
        // Leaves SetUp if the directory couldn't be made, before a path in it is used.
        ASSERT_TRUE(store.isValid());
        SetLocalStoreFile(store.filePath("lastvalues.ini"));
    }
    void TearDown() override
    {
        // The directory is deleted with the test object, after TearDown, so the path is taken back
        // while it still exists.
        SetLocalStoreFile({});
        GorvathTest::TearDown();
    }
    QTemporaryDir store;
};

TEST_F(LastValTest, RoundTripOfTypedValues)
{
    EXPECT_FALSE(ExistsLastVal("TFormX~edName"));
    EXPECT_EQ(LoadLastVal("TFormX~edName", "dflt"), QStringLiteral("dflt"));

    SaveLastVal("TFormX~edName", QStringLiteral("Müller"));
    SaveLastValInt("FastSearch_P_O_Width", 420);
    SaveLastValBool("TFormX~cbActive", true);

    // Keys are found without regard to case.
    EXPECT_TRUE(ExistsLastVal("tformx~edname"));
    EXPECT_EQ(LoadLastVal("TFormX~edName"), QStringLiteral("Müller"));
    EXPECT_EQ(LoadLastValInt("FastSearch_P_O_Width"), 420);
    EXPECT_TRUE(LoadLastValBool("TFormX~cbActive", false));
    EXPECT_EQ(LoadLastValInt("NotStored", -1), -1);

    SaveLastVal("TFormX~edName", QStringLiteral("Meier"));
    EXPECT_EQ(LoadLastVal("TFormX~edName"), QStringLiteral("Meier"));
    // The second save has to update the row; ILIKE would also find a duplicate in other spelling.
    EXPECT_EQ(db.count("SELECT 1 FROM lastvalues WHERE lv_key ILIKE 'tformx~edname'"), 1);
}

TEST_F(LastValTest, EmptyValueDoesNotOverwriteWithIfNotEmpty)
{
    SaveLastVal("TFormX~edCity", QStringLiteral("Berlin"));
    // Blanks alone count as empty, so Berlin stays.
    SaveLastValIfNotEmpty("TFormX~edCity", QStringLiteral("   "));
    SaveLastValIfNotEmpty("TFormX~edCity", QString());
    EXPECT_EQ(LoadLastVal("TFormX~edCity"), QStringLiteral("Berlin"));
    SaveLastValIfNotEmpty("TFormX~edCity", QStringLiteral("Bonn"));
    EXPECT_EQ(LoadLastVal("TFormX~edCity"), QStringLiteral("Bonn"));
    // An explicit save of an empty text is kept as such (it exists, and is empty).
    SaveLastVal("TFormX~edCity", QString());
    EXPECT_TRUE(ExistsLastVal("TFormX~edCity"));
    // The default is for missing keys; a stored empty text wins over "x".
    EXPECT_EQ(LoadLastVal("TFormX~edCity", "x"), QString());
}

TEST_F(LastValTest, ValuesBelongToTheirUser)
{
    // Another user's row with the same key is neither read nor changed by the save below.
    db.exec("INSERT INTO lastvalues (lv_user, lv_key, lv_value) VALUES ('otheruser', 'Shared~Key', 'theirs')");
    EXPECT_FALSE(ExistsLastVal("Shared~Key"));
    SaveLastVal("Shared~Key", QStringLiteral("mine"));
    EXPECT_EQ(LoadLastVal("Shared~Key"), QStringLiteral("mine"));
    EXPECT_EQ(db.scalar("SELECT lv_value FROM lastvalues WHERE lv_user = 'otheruser'").toString(), QStringLiteral("theirs"));
}

TEST_F(LastValTest, AllDatabasesValueIsFoundInAnotherDatabase)
{
    // The last argument decides whether the value can be found from other databases too.
    SaveLastVal("Text0_AutoTextNr", QStringLiteral("260101120000|2|17000"), true);
    SaveLastVal("OnlyHere", QStringLiteral("x"), false);

    // Same user, other database.
    const QString other = db.createSibling("lv");
    // The session is closed before it gets another database name, which the next Connect() uses.
    dm->Disconnect();
    dm->FSetDB(other);
    dm->Connect();
    EXPECT_EQ(LoadLastVal("Text0_AutoTextNr"), QStringLiteral("260101120000|2|17000"));
    EXPECT_FALSE(ExistsLastVal("OnlyHere"));
}
