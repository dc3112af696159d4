// Remark texts: the module, group and text lists and the group edits.
#include "CatalogFixture.h"

#include "System/UBemVerwaltung.h"
#include "outside/Fendril280/UTavrinClasses.h"

#include <QLineEdit>

using namespace UBemVerwaltung;

// Tests the remark texts from the list statements up to the window. Groups are stored as one
// string, main group and subgroup joined by a dot, and much of the testing concerns taking this
// string apart and building it again. The statement tests use six prepared rows chosen so that a
// loose pattern match would show up as an extra title. The window test goes the way a user does:
// choose module and group, load the texts with ShowGroup, then edit and post.
class RemarkTexts : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // 'AB.C' begins with the letter A but belongs to another main group, 'T_x' holds a
        // wildcard character, one row has no module, and only 'A1' is read-only.
        db.exec("INSERT INTO belarzu (zu_tform, zu_gruppe, zu_tit, zu_txt1, zu_readonly) VALUES "
                "('TFormAuftrag', 'A.B', 'AB1', 'x', false), ('TFormAuftrag', 'A.C', 'AC1', 'y', false), "
                "('TFormAuftrag', 'A', 'A1', 'z', true), ('TFormAuftrag', 'AB.C', 'ABC', 'w', false), "
                "('T_x', 'G', 'TX', 't', false), (NULL, 'N', 'NULL1', 'n', false)");
    }
    QStringList Titles(const QVariant& module, const QString& gp1, const QString& gp2)
    {
        const TPgResult r = DM1->GetQorDatabase().Select(TextStatement(), {module, gp1, gp2});
        QStringList t;
        for (int i = 0; i < r.RowCount(); ++i)
            t << r.Text(i, r.ColumnIndex("zu_tit"));
        // Sorted here, so the tests compare which texts are found and not their order.
        t.sort();
        return t;
    }
};

TEST_F(RemarkTexts, AMainGroupListsItsSubgroupsAndASubgroupOnlyItself)
{
    // "%" takes in the group itself and its subgroups, but not 'ABC', whose main group is AB. The
    // words "keine Untergruppe" further down select texts without a subgroup. An unescaped "A_"
    // would match AB and wrongly bring 'ABC'.
    EXPECT_EQ(Titles(QStringLiteral("TFormAuftrag"), QStringLiteral("A"), QStringLiteral("%")), QStringList({"A1", "AB1", "AC1"}));
    EXPECT_EQ(Titles(QStringLiteral("TFormAuftrag"), QStringLiteral("A"), QStringLiteral("B")), QStringList({"AB1"}));
    EXPECT_EQ(Titles(QStringLiteral("TFormAuftrag"), QStringLiteral("A"), QStringLiteral("keine Untergruppe")), QStringList({"A1"}));
    // a "_" in a name is no wildcard
    EXPECT_EQ(Titles(QStringLiteral("TFormAuftrag"), LiteralPattern(QStringLiteral("A_")), QStringLiteral("%")), QStringList());
}

TEST_F(RemarkTexts, ModuleNamesJoinAliasesByEqualNamesOnly)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (501, 'Aufträge'), (502, 'Falsch')");
    // 'TFORMAUFTRAG' must match in spite of its case. 'TAX' must not: used as a pattern, T_x would
    // match it and show "Falsch".
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_textno) VALUES ('TFORMAUFTRAG', 501), ('TAX', 502)");
    const TPgResult r = DM1->GetQorDatabase().Select(ModuleStatement());
    QStringList rows;
    for (int i = 0; i < r.RowCount(); ++i)
        rows << r.Text(i, r.ColumnIndex("zu_tform_m")) + u'=' + r.Text(i, r.ColumnIndex("tform_name"));
    rows.sort();
    // The four rows of TFormAuftrag make one line, and the Null module appears with an empty left
    // side.
    EXPECT_EQ(rows, QStringList({"=keine Zuordnung", "TFormAuftrag=Aufträge", "T_x=keine Zuordnung"}));
    // the module row without a module lists no groups
    const TPgResult g = DM1->GetQorDatabase().Select(GroupStatement(), {QVariant()});
    EXPECT_EQ(g.RowCount(), 0);
}

TEST_F(RemarkTexts, GroupFromItsParts)
{
    // Both parts are trimmed before they are joined; a blank subgroup adds no dot, and two empty
    // parts give Null rather than an empty string.
    EXPECT_EQ(ComposeGroup(QStringLiteral(" A "), QStringLiteral(" B ")).toString(), QStringLiteral("A.B"));
    EXPECT_EQ(ComposeGroup(QStringLiteral("A"), QStringLiteral("  ")).toString(), QStringLiteral("A"));
    EXPECT_TRUE(ComposeGroup(QString(), QString()).isNull());
    EXPECT_EQ(LiteralPattern(QStringLiteral("a%b_c\\")), QStringLiteral("a\\%b\\_c\\\\"));
}

TEST_F(RemarkTexts, InsertUnderNoSubgroupAndClearingTheSubgroup)
{
    auto* form = TForm::Create<TFormBelArzu>(mainForm);
    form->show();
    form->LoadLists();
    ASSERT_TRUE(form->ServSQLModule->Locate(QStringLiteral("zu_tform_m"), QStringLiteral("TFormAuftrag")));
    ASSERT_TRUE(form->ServSQLGruppe->Locate(QStringLiteral("zu_gruppe_g"), QStringLiteral("A")));
    // Reads the texts of the group just located, so both Locate calls have to come first.
    form->ShowGroup(false);
    EXPECT_EQ(form->ServSQLGruppe->AsString(QStringLiteral("zu_gruppe_part2")), QStringLiteral("keine Untergruppe"));
    // the read-only text keeps its name
    ASSERT_TRUE(form->SqlBelarzu->Locate(QStringLiteral("zu_tit"), QStringLiteral("A1")));
    EXPECT_TRUE(form->zu_tit->isReadOnly());
    // A read-only text refuses deletion too, not just a change of its name.
    EXPECT_ANY_THROW(form->SqlBelarzu->Delete());
    EXPECT_EQ(db.count("SELECT 1 FROM belarzu WHERE zu_tit = 'A1'"), 1);

    form->SqlBelarzu->Insert();
    form->SqlBelarzu->SetValue(QStringLiteral("zu_tit"), QStringLiteral("NEU"));
    form->SqlBelarzu->SetValue(QStringLiteral("zu_txt1"), QStringLiteral("neu"));
    form->SqlBelarzu->Post();
    // Module and group come from the chosen rows; the display words "keine Untergruppe" must not
    // get into the stored group.
    EXPECT_EQ(db.scalar("SELECT zu_tform || '|' || zu_gruppe FROM belarzu WHERE zu_tit = 'NEU'").toString(),
              QStringLiteral("TFormAuftrag|A"));

    ASSERT_TRUE(form->ServSQLGruppe->Locate(QStringLiteral("zu_gruppe_g"), QStringLiteral("A.B")));
    form->ShowGroup(false);
    ASSERT_TRUE(form->SqlBelarzu->Locate(QStringLiteral("zu_tit"), QStringLiteral("AB1")));
    EXPECT_FALSE(form->zu_tit->isReadOnly());
    form->zu_gruppe_part2->setText(QString());
    // Carries the emptied edit over into the record before Post; the group 'A.B' then becomes 'A',
    // without a trailing dot.
    form->GroupPartChange();
    form->SqlBelarzu->Post();
    EXPECT_EQ(db.scalar("SELECT zu_gruppe FROM belarzu WHERE zu_tit = 'AB1'").toString(), QStringLiteral("A"));
}
