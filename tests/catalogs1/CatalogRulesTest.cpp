// Field aliases, standard look-ups and main-menu actions: the rules behind the windows.
#include "CatalogFixture.h"

#include "System/UFieldAliases.h"
#include "System/UMainMenuEdit.h"
#include "System/UStandardF2.h"
#include "outside/Fendril280/UTavrinClasses.h"

// Checks the statements and helper functions the catalogue windows rest on, without opening a
// window. The statement tests put rows into the test database through db, run the statement
// through DM1's connection and compare whole result sets, so order, Null handling and row counts
// count as part of the rule. The other tests call a function with fixed inputs and list what it
// must answer. The rights test also swaps a hook shared by the whole process and has to put it
// back at its end.
class CatalogRules : public CatalogTest
{
protected:
    // The sync states of ServSql1 by field name, with the server state text given.
    QMap<QString, QString> AliasStates(const QString& serverState)
    {
        // The parameters go by position: first the deletion marker, then the server text.
        const TPgResult r = DM1->GetQorDatabase().Select(UFieldAliases::ServSql1Statement(),
                                                         {QString::fromLatin1(UFieldAliases::kDeleted), serverState});
        // The key is name and table, so a Null table leaves a trailing slash, as in "EQUAL/". Row
        // order does not matter in the map, but two rows with the same name and table would
        // collapse into one.
        QMap<QString, QString> states;
        for (int i = 0; i < r.RowCount(); ++i)
            states[r.Text(i, r.ColumnIndex("fa_fieldname")) + u'/' + r.Text(i, r.ColumnIndex("fa_tablename"))] =
                r.Text(i, r.ColumnIndex("sync_state"));
        return states;
    }
};

TEST_F(CatalogRules, AliasSyncStates)
{
    // One row for each outcome. GONE_HERE has no line in the server text, GONE_BOTH has a starred
    // one, and the marker in fa_constraints counts even behind other text ('x *DELETED*').
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_modified, fa_constraints) VALUES "
            "('EQUAL', NULL, '2024-01-01 10:00', NULL), ('NEWER', 'art', '2024-02-01', NULL), ('OLDER', NULL, '2023-01-01', NULL), "
            "('LOCAL', NULL, '2024-01-01', NULL), ('GONE_HERE', NULL, '2024-01-01', '*DELETED*'), "
            "('GONE_THERE', NULL, '2024-01-01', NULL), ('GONE_BOTH', NULL, '2024-01-01', 'x *DELETED*'), "
            "('OTHER_TABLE', 'auftrag', '2024-01-01', NULL)");
    // "#" stands for "=", a line deleted on the server keeps its "*" and matches nothing,
    // the table part compares Null with Null.
    const QString state = QStringLiteral("EQUAL==2024-01-01 10:00:00\n"
                                         "NEWER#art#2024-01-15 00:00:00\n"
                                         "OLDER==2024-01-01 00:00:00\n"
                                         "*GONE_THERE==2024-01-01 00:00:00\n"
                                         "*GONE_BOTH==2024-01-01 00:00:00\n"
                                         "OTHER_TABLE=lager=2024-01-01 00:00:00\n");
    const QMap<QString, QString> s = AliasStates(state);
    // Equal times give 0, a later local time 1 (1 February against 15 January), an earlier one -1.
    // A row the server lacks gives 2, as LOCAL does and as GONE_THERE does behind its star.
    // OTHER_TABLE has the table auftrag here and lager there, so it finds no partner either. A row
    // marked as deleted here and absent there is settled, hence 0.
    const QMap<QString, QString> expected = {
        {"EQUAL/", "0"},      {"NEWER/art", "1"}, {"OLDER/", "-1"},     {"LOCAL/", "2"},
        {"GONE_HERE/", "0"},  {"GONE_THERE/", "2"}, {"GONE_BOTH/", "0"}, {"OTHER_TABLE/auftrag", "2"},
    };
    EXPECT_EQ(s, expected);
    // the text is a value: quotes in it change nothing of the statement
    EXPECT_EQ(AliasStates(QStringLiteral("EQUAL'); DROP TABLE fieldalias; --==2024-01-01")).value("EQUAL/"), "2");
    EXPECT_EQ(db.count("SELECT 1 FROM fieldalias"), 8);
    // One time that cannot be read fails the whole statement; the row is not quietly shown as
    // missing on the server.
    EXPECT_THROW(AliasStates(QStringLiteral("EQUAL==nie")), std::exception);
}

TEST_F(CatalogRules, AliasCaptionAndHintInTheUsersLanguage)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (123, 'Bestellnummer'), (124, 'Hinweis')");
    // A hint made of xtt and a number is replaced by that text; case and a blank between do not
    // matter. 'xtt12a' is no number and 'xtt99999999999' is too large for a 32-bit integer, so
    // both must come back as written instead of raising a conversion error.
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_textno, fa_hint) VALUES ('A', 123, 'xtt124'), ('B', 124, 'XTT 123'), "
            "('C', NULL, 'freier Text'), ('D', NULL, 'xtt12a'), ('E', NULL, 'xtt99999999999')");
    const TPgResult r = DM1->GetQorDatabase().Select(UFieldAliases::ServSql1Statement(), {QString::fromLatin1(UFieldAliases::kDeleted), QString()});
    // The list is compared unsorted, so the statement itself has to deliver the rows from A to E.
    QStringList got;
    for (int i = 0; i < r.RowCount(); ++i)
        got << r.Text(i, r.ColumnIndex("fa_fieldname")) + u'|' + r.Text(i, r.ColumnIndex("fa_textnoLang")) + u'|'
                + r.Text(i, r.ColumnIndex("fa_hintLang"));
    EXPECT_EQ(got, QStringList({"A|Bestellnummer|Hinweis", "B|Hinweis|Bestellnummer", "C||freier Text", "D||xtt12a",
                                "E||xtt99999999999"}));
}

TEST_F(CatalogRules, TextFieldsAreTrimmedAndEmptyOnesStoredAsNull)
{
    TServSQL2 set;
    set.SetSql(QStringLiteral("SELECT * FROM fieldalias"));
    set.FSetSqlTable(QStringLiteral("fieldalias"));
    // The data set is built by hand with dbrid as its key, so the trimming is tested apart from
    // the window.
    set.SetKeyFields(QStringLiteral("dbrid"));
    set.OpenTable();
    set.Insert();
    set.SetValue(QStringLiteral("fa_fieldname"), QStringLiteral("  abc  "));
    set.SetValue(QStringLiteral("fa_hint"), QStringLiteral("   "));
    set.SetValue(QStringLiteral("fa_linkmodules"), QStringLiteral("[370]\nModulname=TFormEinkauf\n"));
    set.SetValue(QStringLiteral("fa_textno"), 5);
    // Trimming has to run after the values are set and before Post, while the new row is still
    // being edited.
    UFieldAliases::TrimTextFields(*set.DataSetOf());
    set.Post();
    // The name is stored in upper case, the link text loses its last line break but keeps the
    // inner one, and the integer 5 passes untouched. The hint is asked with IS NULL because a Null
    // inside || would turn the whole string into Null.
    EXPECT_EQ(db.scalar("SELECT fa_fieldname || '|' || (fa_hint IS NULL) || '|' || fa_linkmodules || '|' || fa_textno FROM fieldalias").toString(),
              QStringLiteral("ABC|true|[370]\nModulname=TFormEinkauf|5"));
}

TEST_F(CatalogRules, NamesLongerThanFortyCharactersAreTooLong)
{
    // Forty characters are still allowed; the limit is passed with the forty-first.
    EXPECT_FALSE(UFieldAliases::NameTooLong(QString(40, u'A')));
    EXPECT_TRUE(UFieldAliases::NameTooLong(QString(41, u'A')));
    // Null and an unknown state such as 5 share 135, while state 0 yields -1.
    EXPECT_EQ(UFieldAliases::SyncStateImage(QVariant()), 135);
    EXPECT_EQ(UFieldAliases::SyncStateImage(2), 292);
    EXPECT_EQ(UFieldAliases::SyncStateImage(1), 296);
    EXPECT_EQ(UFieldAliases::SyncStateImage(-1), 298);
    EXPECT_EQ(UFieldAliases::SyncStateImage(0), -1);
    EXPECT_EQ(UFieldAliases::SyncStateImage(5), 135);
}

TEST_F(CatalogRules, LookUpQueriesWithClausesAsWritten)
{
    // The clause words are found in capitals only: "where a = 1" and "order by 1" pass without a
    // message, "ORDER BY 1" does not. A case-blind search would break the first half of the window
    // test on the same rule.
    const struct {
        const char* query;
        bool informs;
    } cases[] = {
        {"SELECT * FROM adressen", false},
        {"SELECT * FROM adressen where a = 1", false},
        {"SELECT * FROM adressen ORDER BY 1", true},
        {"SELECT * FROM a WHERE x", true},
        {"SELECT count(*) FROM a GROUP BY b", true},
        {"SELECT * FROM a order by 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UStandardF2::QueryHasClauses(QString::fromLatin1(c.query)), c.informs) << c.query;
}

TEST_F(CatalogRules, DataRowStateTypesNullFirst)
{
    db.exec("INSERT INTO datarowstate (drs_type) VALUES ('B'), ('A'), ('B')");
    // Two rows of 'B' come back as one, sorted after 'A', and a Null row is put in front: three
    // rows from three inserts, but not the same three.
    const TPgResult r = DM1->GetQorDatabase().Select(UStandardF2::DrsTypeStatement());
    ASSERT_EQ(r.RowCount(), 3);
    EXPECT_TRUE(r.IsNull(0, 0));
    EXPECT_EQ(r.Text(1, 0), "A");
    EXPECT_EQ(r.Text(2, 0), "B");
}

TEST_F(CatalogRules, FieldsEachActionUses)
{
    using UMainMenuEdit::FieldNotUsed;
    // The order is tied to the letters below: the fourth letter belongs to mm_library, so "uuu-uu"
    // for action 4 says that this action uses no library.
    const char* const fields[] = {"mm_sql", "mm_macro", "mm_config", "mm_library", "mm_proc", "mm_formclassname"};
    // used fields per action, in the order of `fields`
    const struct {
        // A variant, because a Null action is a case of its own beside 0.
        QVariant action;
        const char* used; // one letter per field: u used, - not used
    } cases[] = {
        {QVariant(), "--uuuu"}, {0, "--uuuu"}, {1, "--uuu-"},  {2, "--uuu-"},  {3, "--u-u-"},  {4, "uuu-uu"},
        {5, "----u-"},          {6, "----u-"}, {7, "uuu-uu"},  {8, "u-u-u-"},  {9, "----u-"},  {10, "u-u-u-"},
        {11, "--u-u-"},         {12, "------"}, {5000, "------"},
    };
    for (const auto& c : cases) {
        // Six is the length of the field list and of each letter string; a new field needs all
        // three changed.
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(FieldNotUsed(QString::fromLatin1(fields[f]), c.action), c.used[f] == '-')
                << fields[f] << " action " << c.action.toString().toStdString();
        // The caption is in use for each action listed, even for 12 and 5000, which use none of
        // the six fields.
        EXPECT_FALSE(FieldNotUsed(QStringLiteral("mm_text"), c.action));
    }
    // Field names are compared without regard to case.
    EXPECT_TRUE(FieldNotUsed(QStringLiteral("MM_Library"), 4));
}

TEST_F(CatalogRules, ActionTextsAndUnknownCodes)
{
    using UMainMenuEdit::ActionInfo;
    EXPECT_EQ(ActionInfo(QVariant()).ListCaption, "menu");
    EXPECT_EQ(ActionInfo(QVariant()).Action, "Module");
    EXPECT_EQ(ActionInfo(4).Sql, "SQL");
    EXPECT_EQ(ActionInfo(7).Action, "EditTable");
    EXPECT_EQ(ActionInfo(10).Sql, "KopfSQL;PosSQL");
    // 5000 is a known code although it lies far from the others; 12 is not known and gets a text
    // of its own instead of an empty one.
    EXPECT_FALSE(ActionInfo(5000).Unknown);
    EXPECT_TRUE(ActionInfo(12).Unknown);
    EXPECT_EQ(ActionInfo(12).Action, "UNKNOWN");
    const TPgResult r = DM1->GetQorDatabase().Select(UMainMenuEdit::ActionsStatement());
    // Null comes first and 5000 last at index 13, which leaves twelve rows between them. The count
    // is asserted because the lines below read by index.
    ASSERT_EQ(r.RowCount(), 14);
    EXPECT_TRUE(r.IsNull(0, 0));
    EXPECT_EQ(r.Text(0, 1), "menu");
    EXPECT_EQ(r.Text(13, 0), "5000");
    EXPECT_EQ(r.Text(13, 1), "close");
}

TEST_F(CatalogRules, ColumnsEditableWhenUsedOrStillFilled)
{
    using UMainMenuEdit::ColumnEditable;
    // Action 4 does not use the library, so the column opens only while an old value is left to
    // clear; an empty string counts as no value, just like Null.
    EXPECT_FALSE(ColumnEditable(QStringLiteral("mm_library"), 4, QVariant()));
    EXPECT_FALSE(ColumnEditable(QStringLiteral("mm_library"), 4, QString()));
    EXPECT_TRUE(ColumnEditable(QStringLiteral("mm_library"), 4, QStringLiteral("old")));
    EXPECT_TRUE(ColumnEditable(QStringLiteral("mm_library"), 0, QVariant()));
    EXPECT_TRUE(ColumnEditable(QStringLiteral("mm_text"), 5000, QVariant()));
}

TEST_F(CatalogRules, ActionNormalisationAndLibraryNames)
{
    using UMainMenuEdit::NormalizedAction;
    // The procedure decides between Null and 0: with one, Null becomes 0; without one, or with
    // blanks only, 0 becomes Null. Other actions such as 4 stay as they are.
    EXPECT_EQ(NormalizedAction(QVariant(), QStringLiteral("TFormX")), QVariant(0));
    EXPECT_TRUE(NormalizedAction(0, QVariant()).isNull());
    EXPECT_TRUE(NormalizedAction(0, QStringLiteral("  ")).isNull());
    EXPECT_EQ(NormalizedAction(4, QVariant()), QVariant(4));
    EXPECT_EQ(NormalizedAction(0, QStringLiteral("P")), QVariant(0));
    EXPECT_TRUE(NormalizedAction(QVariant(), QVariant()).isNull());

    // Both kinds of slash are refused wherever they stand, and so is ".." alone. An empty or Null
    // name is accepted below, as an entry need not have a library.
    for (const char* bad : {"/usr/lib/x.M", "../Halvek.M", "sub/Halvek.M", "C:\\x.M", "..", "x\\y.M"})
        EXPECT_THROW(UMainMenuEdit::CheckLibraryName(QString::fromLatin1(bad)), std::exception) << bad;
    for (const char* good : {"Halvek.M", "halvek.m", ""})
        EXPECT_NO_THROW(UMainMenuEdit::CheckLibraryName(QString::fromLatin1(good))) << good;
    EXPECT_NO_THROW(UMainMenuEdit::CheckLibraryName(QVariant()));
}

namespace {
// SpyExport is a free function that receives nothing but the id, so it can report to the test only
// through globals.
int g_calls = 0;
int g_lastId = 0;
void SpyExport(int mmId)
{
    ++g_calls;
    g_lastId = mmId;
}
} // namespace

TEST_F(CatalogRules, RightsGoThroughTheHostsExportLookedUpOnce)
{
    int lookups = 0;
    const auto saved = UMainMenuEdit::LookupEditMenuBerech;
    // A result remembered from an earlier call would bypass the spy, so it is dropped before the
    // hook is replaced.
    UMainMenuEdit::ResetEditMenuBerech();
    UMainMenuEdit::LookupEditMenuBerech = [&lookups]() -> UMainMenuEdit::TEditMenuBerech {
        ++lookups;
        return &SpyExport;
    };
    g_calls = 0;
    UMainMenuEdit::EditMenuBerech(17);
    UMainMenuEdit::EditMenuBerech(18);
    // Two calls, one look-up: the function found for 17 is used again for 18.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_lastId, 18);

    // a program without the export: the critical error, and nothing called
    UMainMenuEdit::ResetEditMenuBerech();
    UMainMenuEdit::LookupEditMenuBerech = []() -> UMainMenuEdit::TEditMenuBerech { return nullptr; };
    // The answer is queued first, because the message is shown during the call itself.
    answers.Then(1);
    EXPECT_THROW(UMainMenuEdit::EditMenuBerech(19), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Export \"EditMenuBerech\" not found"));
    EXPECT_EQ(g_calls, 2);
    // The hook is shared by the process and the first spy held a reference to a local variable, so
    // both the hook and the remembered result are put back.
    UMainMenuEdit::LookupEditMenuBerech = saved;
    UMainMenuEdit::ResetEditMenuBerech();
}

TEST_F(CatalogRules, PaymentTypeTextsFollowTheirType)
{
    db.exec("INSERT INTO zahlart (za_id, za_bez) VALUES (7, 'Bar')");
    db.exec("INSERT INTO zahlart_lang (zal_za_id, zal_spr_key, zal_txt) VALUES (7, 'EN', 'Cash')");
    // Plain SQL without a window: the database itself carries the new number 8 over to the texts
    // and removes them along with their type.
    db.exec("UPDATE zahlart SET za_id = 8 WHERE za_id = 7");
    EXPECT_EQ(db.scalar("SELECT zal_za_id FROM zahlart_lang").toInt(), 8);
    db.exec("DELETE FROM zahlart");
    EXPECT_EQ(db.count("SELECT 1 FROM zahlart_lang"), 0);
}
