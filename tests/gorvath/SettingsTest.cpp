/*
 * Checks reading and writing settings: typed access, defaults, keys per user, the cache and the
 * matching database functions. SetSetting writes to the table settings and reads are served from a
 * cache, so a change made through db stays unseen until the cache is cleared. Names are compared
 * without regard to case.
 */
#include "GorvathFixture.h"

#include "outside/Gorvath280/TavrinCommon.Settings.h"

using namespace TavrinCommon;

TEST_F(GorvathTest, SettingRoundTripIsCaseInsensitiveAndTyped)
{
    EXPECT_EQ(GetSetting("Missing.Setting"), QString());
    SetSetting("Help_Browser", 3);
    SetSetting("DMSAlwaysCopyFile", true);
    SetSetting("DMSStandardPath", QStringLiteral("/srv/dms"));

    EXPECT_EQ(GetIntegerSetting("help_browser"), 3);
    EXPECT_TRUE(GetBoolSetting("DMSALWAYSCOPYFILE"));
    // With true the value is returned in upper case; the stored text keeps its spelling, as the
    // next check shows.
    EXPECT_EQ(GetSetting("DMSStandardPath", true), QStringLiteral("/SRV/DMS"));
    EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'DMSStandardPath'").toString(), QStringLiteral("/srv/dms"));
    // Writing again updates the one row instead of adding one.
    SetSetting("dmsstandardpath", QStringLiteral("/other"));
    EXPECT_EQ(db.count("SELECT 1 FROM settings WHERE lower(s_vari) = 'dmsstandardpath'"), 1);
    EXPECT_EQ(GetSetting("DMSStandardPath"), QStringLiteral("/other"));
}

TEST_F(GorvathTest, SettingDefaultsApplyToEmptyAndUnreadableValues)
{
    EXPECT_TRUE(GetBoolSetting("NotThere", true));
    EXPECT_EQ(GetIntegerSetting("NotThere", 500), 500);
    SetSetting("FastSearchForm_TimerInterval", QStringLiteral("abc"));
    // Text that isn't a number is treated like a missing setting and gives the default.
    EXPECT_EQ(GetIntegerSetting("FastSearchForm_TimerInterval", 500), 500);
    const struct { const char* stored; bool expected; } cases[] = {
        {"T", true}, {"true", true}, {"1", true}, {"Ja", true}, {"F", false}, {"0", false}, {"nein", false},
    };
    for (const auto& c : cases) {
        SetSetting("FlagUnderTest", QString::fromUtf8(c.stored));
        // The default is the opposite of the expected value, so a stored text that isn't
        // understood would fail here.
        EXPECT_EQ(GetBoolSetting("FlagUnderTest", !c.expected), c.expected) << c.stored;
    }
}

TEST_F(GorvathTest, PerUserKeysAreSeparateSettings)
{
    const QString user = dm->FGetUsername();
    // The user name is part of the key. There is no fallback between keys, so the plain name stays
    // empty.
    SetSetting("Text0_AutoTextNr~" + user, QStringLiteral("260101120000|1|5000"));
    SetSetting("Text0_AutoTextNr~someoneelse", QStringLiteral("260101120000|2|7000"));
    EXPECT_EQ(GetSetting("Text0_AutoTextNr~" + user), QStringLiteral("260101120000|1|5000"));
    EXPECT_EQ(GetSetting("Text0_AutoTextNr"), QString());
}

TEST_F(GorvathTest, SettingCacheServesReadsUntilCleared)
{
    SetSetting("TavrinVersion", QStringLiteral("24.11.04.00"));
    SetSetting("MajorVersion", QStringLiteral("24"));
    // Both settings have to be in the cache before the table is changed from outside.
    EXPECT_EQ(GetSetting("TavrinVersion"), QStringLiteral("24.11.04.00"));
    // Another client changes the table behind the cache.
    db.exec("UPDATE settings SET s_inha = '25.01.01.00' WHERE s_vari = 'TavrinVersion'");
    db.exec("UPDATE settings SET s_inha = '25' WHERE s_vari = 'MajorVersion'");
    EXPECT_EQ(GetSetting("TavrinVersion"), QStringLiteral("24.11.04.00"));

    // Takes several names separated by commas, with blanks allowed. PatchVersion was not set in
    // this test, which does no harm.
    TDM1::Cache_ClearSettingCache("TavrinVersion, PatchVersion");
    EXPECT_EQ(GetSetting("TavrinVersion"), QStringLiteral("25.01.01.00"));
    EXPECT_EQ(GetSetting("MajorVersion"), QStringLiteral("24")); // not named, still cached

    TDM1::Cache_ClearSettingCache();
    EXPECT_EQ(GetSetting("MajorVersion"), QStringLiteral("25"));
}

TEST_F(GorvathTest, SettingWritesCountAndDatabaseFunctionsAgree)
{
    // The counter is static and runs on across tests, so the difference is checked and not the
    // number itself.
    const qint64 before = TDM1::SetSettingCalls.load();
    SetSetting("IsDevelopSystem", true);
    EXPECT_EQ(TDM1::SetSettingCalls.load(), before + 1);
    // PostgreSQL writes a boolean as t in text form.
    EXPECT_TRUE(db.scalar("SELECT isdevelopsystem()").toString() == QLatin1String("t"));
    // The setting itself reads as a capital T, and the database function ignores the case of the
    // name just as GetSetting does.
    EXPECT_EQ(db.scalar("SELECT tsystem.settings__get('isdevelopsystem')").toString(), QStringLiteral("T"));
}
