/*
 * Looks up numbered texts, field aliases and the run-time text hooks against rows of a test
 * database. The fixture fills text0 before each test, and the tests read it back through makeText,
 * XTTExpandAll, TDM1 and RtlDialog. Texts come from a cache, so a test that changes the table or
 * the language calls TDM1::ReloadTextX before it expects the new words.
 */
#include "GorvathFixture.h"

#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

using namespace TavrinCommon;

class TextTest : public GorvathTest
{
protected:
    void SetUp() override
    {
        GorvathTest::SetUp();
        // 2277 has a customer text for language 1 only, 5218 has no text in that language, and
        // 17000 carries the deletion mark in its first column.
        db.exec("INSERT INTO text0 (t_nr, t_feld0, t_feld1, t_kundtxt1) VALUES "
                "(1063, 'Suchen', 'Search', NULL), "
                "(2277, 'Neu laden', 'Reload', 'Refresh'), "
                "(5218, 'Abbrechen', NULL, NULL), "
                "(17000, '*DELETED*', 'gone', NULL)");
    }
};

TEST_F(TextTest, MissingTextGivesDefaultOrMarker)
{
    // A text that is found wins over the default: 1063 with "Find" still gives "Suchen". For a
    // missing one, "*" and the empty default both ask for the marker.
    const struct { int nr; const char* def; const char* expected; } cases[] = {
        {1063, "*", "Suchen"},
        {1063, "Find", "Suchen"},
        {99999, "*", "?xtt99999"},
        {99999, "", "?xtt99999"},
        {99999, "Leeren", "Leeren"},
        {17000, "*", "?xtt17000"}, // marked deleted
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeText(c.nr, QString::fromUtf8(c.def)), QString::fromUtf8(c.expected)) << c.nr << " " << c.def;
}

TEST_F(TextTest, LanguageColumnAndCustomerTextFollowTheSetting)
{
    SetSetting("LangC", 1);
    TDM1::ReloadTextX();
    EXPECT_EQ(makeText(1063, "*"), QStringLiteral("Search"));
    EXPECT_EQ(makeText(2277, "*"), QStringLiteral("Refresh")); // customer text wins
    EXPECT_EQ(makeText(5218, "*"), QStringLiteral("?xtt5218")); // no English text
    // The database function agrees once the session variable is set at connect.
    dm->Disconnect();
    dm->Connect();
    EXPECT_EQ(qdb().LoadStr("SELECT lang_text(1063)"), QStringLiteral("Search"));
    // The marker of the database function has no question mark, unlike that of makeText above.
    EXPECT_EQ(qdb().LoadStr("SELECT lang_text(5218)"), QStringLiteral("xtt5218"));
}

TEST_F(TextTest, CacheIsReloadedOnRequest)
{
    EXPECT_EQ(makeText(1063, "*"), QStringLiteral("Suchen"));
    db.exec("UPDATE text0 SET t_feld0 = 'Finden' WHERE t_nr = 1063");
    EXPECT_EQ(makeText(1063, "*"), QStringLiteral("Suchen"));
    TDM1::ReloadTextX();
    EXPECT_EQ(makeText(1063, "*"), QStringLiteral("Finden"));
}

TEST_F(TextTest, ReferencesInTextsAreRecognisedAndExpanded)
{
    int nr = 0;
    // Case and surrounding blanks do not matter, but the whole string has to be one reference.
    EXPECT_TRUE(makeTextCheck(" XTT2277 ", &nr));
    EXPECT_EQ(nr, 2277);
    EXPECT_FALSE(makeTextCheck("xtt22a"));
    EXPECT_FALSE(makeTextCheck("Text xtt2277"));

    EXPECT_EQ(makeText(QStringLiteral("xtt1063")), QStringLiteral("Suchen"));
    EXPECT_EQ(makeText(QStringLiteral("plain")), QStringLiteral("plain"));
    // Inside a longer text an unknown reference stays as written, without the "?" marker.
    EXPECT_EQ(XTTExpandAll(QStringLiteral("xtt1063 (xtt99999) / xtt2277")), QStringLiteral("Suchen (xtt99999) / Neu laden"));
}

TEST_F(TextTest, FieldAliasesGiveCaptionsAndHints)
{
    // A NULL table name makes the general alias, and the lager row overrides it for that table.
    // For aliases the deletion mark stands in fa_constraints.
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_textno, fa_hint, fa_constraints, fa_imageindex) VALUES "
            "('ld_auftg', NULL, 1063, 'xtt2277', 'ReadOnly,ShowIcon', 4), "
            "('LD_AUFTG', 'lager', 5218, 'Hinweis', NULL, NULL), "
            "('old_field', NULL, 1063, NULL, '*DELETED*', NULL)");
    TDM1::ReloadFieldAlias();
    EXPECT_EQ(TDM1::GetFieldAlias("ld_auftg"), QStringLiteral("Suchen"));
    EXPECT_EQ(TDM1::GetFieldAlias("LD_AUFTG", "LAGER"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(TDM1::GetFieldAlias("ld_auftg", "other"), QStringLiteral("Suchen"));
    EXPECT_EQ(TDM1::GetFieldAlias("unknown_field"), QStringLiteral("unknown_field"));
    EXPECT_EQ(TDM1::GetFieldAlias("old_field"), QStringLiteral("old_field"));
    EXPECT_EQ(TDM1::GetFieldAliasE("unknown_field", {}, "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(TDM1::GetFieldAliasHint("ld_auftg"), QStringLiteral("Neu laden"));
    EXPECT_EQ(TDM1::GetFieldAliasHint("ld_auftg", "lager"), QStringLiteral("Hinweis"));

    ASSERT_TRUE(TDM1::SelectFieldAlias("Ld_Auftg"));
    EXPECT_EQ(TDM1::SelectedFieldAlias()->Constraints, QStringLiteral("ReadOnly,ShowIcon"));
    EXPECT_EQ(TDM1::SelectedFieldAlias()->ImageIndex, 4);
    EXPECT_FALSE(TDM1::SelectFieldAlias("unknown_field"));
    // A failed selection clears the earlier one, so no stale alias is left to read.
    EXPECT_FALSE(TDM1::SelectedFieldAlias().has_value());
}

TEST_F(TextTest, RuntimeTextHooksUseTheTextTable)
{
    // The lines below go through this hook, so the test stops here if it is not installed.
    ASSERT_TRUE(RtlDialog::FMakeText);
    EXPECT_EQ(RtlDialog::MakeText(1063), QStringLiteral("Suchen"));
    EXPECT_EQ(RtlDialog::MakeText(424242), QStringLiteral("xtt424242"));
    EXPECT_EQ(EQorException::CreateTxtNr(2277).Message(), QStringLiteral("Neu laden"));
}
