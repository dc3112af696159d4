/*
 * Stores options under form, component and option name for one user or, with user number 0, for
 * everybody, and reads them back through the data module. Row counts taken directly from the
 * database show that overwriting does not pile up rows.
 */
#include "GorvathFixture.h"

TEST_F(GorvathTest, CompOptionRoundTripPerUserAndForEverybody)
{
    TQorDM_Gorvath* dmg = QorDM_Gorvath();
    // Nothing is stored yet, so the caller's default comes back.
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "InitialFilter", "none", 7), QStringLiteral("none"));

    dmg->SetCompOption("TFormSyncro", "gridView", "InitialFilter", QStringLiteral("2026-01-01 10:00:00"), 7);
    dmg->SetCompOption("TFormSyncro", "gridView", "InitialFilter", QStringLiteral("general"), 0);
    // The option name is found regardless of case.
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "initialfilter", "", 7), QStringLiteral("2026-01-01 10:00:00"));
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "InitialFilter", "", 0), QStringLiteral("general"));
    // Another user sees only the general option, and only when asked to fall back.
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "InitialFilter", "dflt", 8, false), QStringLiteral("dflt"));
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "InitialFilter", "dflt", 8, true), QStringLiteral("general"));

    // Overwriting keeps one row; the item row exists once.
    dmg->SetCompOption("TFormSyncro", "gridView", "InitialFilter", QStringLiteral("later"), 7);
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "InitialFilter", "", 7), QStringLiteral("later"));
    // User 7 has written twice, yet has one row. The item row is shared: the general option and
    // that of user 7 hang on the same one.
    EXPECT_EQ(db.count("SELECT 1 FROM component_options WHERE co_minr = 7"), 1);
    EXPECT_EQ(db.count("SELECT 1 FROM itemlist WHERE il_type = 'CompOption' AND il_group = 'TFormSyncro'"), 1);

    // Deletes the row of user 7 alone; the general option must survive.
    dmg->DeleteCompOption("TFormSyncro", "gridView", "InitialFilter", 7);
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "InitialFilter", "gone", 7), QStringLiteral("gone"));
    EXPECT_EQ(dmg->GetCompOption("TFormSyncro", "gridView", "InitialFilter", "", 0), QStringLiteral("general"));
}

TEST_F(GorvathTest, CompOptionBooleansAndNamesOfAnItem)
{
    TQorDM_Gorvath* dmg = QorDM_Gorvath();
    EXPECT_TRUE(dmg->GetCompOptionB("TFormSyncro", "", "miAutoLayout", true, 3));
    dmg->SetCompOption("TFormSyncro", "", "miAutoLayout", false, 3);
    // The default is true, so false can only come from the stored value.
    EXPECT_FALSE(dmg->GetCompOptionB("TFormSyncro", "", "miAutoLayout", true, 3));

    dmg->SetCompOption("TDashboardModul", "Sales", "page_b", QStringLiteral("object B end"));
    dmg->SetCompOption("TDashboardModul", "Sales", "page_a", QStringLiteral("object A end"));
    dmg->SetCompOption("TDashboardModul", "Other", "page_c", QStringLiteral("x"));
    // The names come back sorted, although page_b was written first, and page_c is left out
    // because it belongs to "Other".
    EXPECT_EQ(dmg->FindCompOptions("TDashboardModul", "Sales"), (QStringList{"page_a", "page_b"}));
    EXPECT_EQ(dmg->GetCompOption("TDashboardModul", "Sales", "page_a", ""), QStringLiteral("object A end"));
}
