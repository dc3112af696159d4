// The roles-and-rules window driven through its controls: page loading, the rule editor,
// assignments by double-click, drop and menu, partner trees, the user page, the role tree's
// moves, row colours, the administrator-mode handler and a picture of two pages.
#include "tests/system/SystemFixture.h"

#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "System/LExportsHalvek.h"
#include "System/UUserRights_RolesAndRulesForm.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/core/Exception.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace UUserRights_RolesAndRulesForm;

namespace {

// Roles:  1 Alle Benutzer
//           10 Verkauf              (rule 1)
//             11 Verkauf Leitung    (rule 2)
//           12 Datenbankgruppe      (a database group)
// Rules:  1 Artikel (table), 2 Artikel löschen (child of 1), 3 Kunden lesen, 4 Formular (GUI),
//         5 Eigene Artikelzeilen (data row)
const char* const kSetup = R"SQL(
INSERT INTO loginrole (lro_id, lro_parent, lro_bez, lro_isdbgroup) VALUES
    (10, 1, 'Verkauf', false), (11, 10, 'Verkauf Leitung', false), (12, 1, 'Datenbankgruppe', true);
INSERT INTO rules (ru_id, ru_parent, ru_bez, ru_type, ru_object, ru_action) VALUES
    (1, NULL, 'Artikel', 'TABLE', 'art', 3),
    (2, 1, 'Artikel löschen', 'TABLE', 'art', 8),
    (3, NULL, 'Kunden lesen', 'TABLE', 'kunden', 1),
    (4, NULL, 'Formular', 'GUI', 'TFormArtikel', 1),
    (5, NULL, 'Eigene Artikelzeilen', 'DATAROW', 'art', 1);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (10, 1), (11, 2);
SELECT setval(pg_get_serial_sequence('rules', 'ru_id'), 100);
)SQL";

// Takes the colour bytes in the order blue, green, red from the top, so the lowest byte is red:
// 0x0000FF becomes QColor(255, 0, 0). Bits above the third byte are dropped.
QColor bgrColour(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The statements logged since the last call.
int sqlLines()
{
    // Taken and forgotten, so that the bounded log never runs full while counting.
    QStringList lines;
    TDM1::GetSQLLog(&lines, true, true);
    return int(lines.size());
}

} // namespace

// Opens the roles-and-rules window on a small fixed tree of roles and rules and checks both what
// the controls show and what reaches the database. Tests address rows by the ids of kSetup, so a
// changed id there breaks them in many places.
class RolesWindowTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        QFile file(QStringLiteral(QOR_SOURCE_DIR "/db/demo/240_role_texts.sql"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        db.exec(QString::fromUtf8(file.readAll()));
        // Runs after the base set-up and the texts. kSetup ends by setting the sequence of ru_id
        // to 100, so rules inserted later without an id start at 101 and cannot collide with 1 to
        // 5.
        db.exec(QString::fromUtf8(kSetup));
    }
    void TearDown() override
    {
        SystemTest::TearDown();
        // Logins made by MakeLogin are cluster-wide and would outlive the test database. No tenant
        // role is made in these tests, so the prefix is enough to find them.
        db.exec(QStringLiteral("DO $$ DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles "
                               "WHERE starts_with(rolname, '%1') LOOP EXECUTE format('DROP ROLE %I', r); END LOOP; END $$")
                    .arg(Prefix()));
    }
    QString Prefix() const { return db.name() + u'_'; }

    // A login known to the employee directory, with role 1, its own role and role 10.
    QString MakeLogin(const char* name)
    {
        const QString login = Prefix() + QString::fromLatin1(name);
        // The order matters: CreateDefaultUserRoles assigns role 1 and the login's own role, and
        // the last insert adds role 10 to them. The short name KK and the number 7 are fixed, so a
        // test calls this once.
        db.exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN;"
                               "INSERT INTO adk (ad_krz, ad_name, ad_vorn) VALUES ('KK', 'Kunz', 'Karl');"
                               "INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (7, 'KK', '%1');"
                               "SELECT CreateDefaultUserRoles('%1');"
                               "INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('%1', 10)")
                    .arg(login));
        return login;
    }

    // Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. The caller
    // deletes the window.
    TFormRolesAndRules* Open()
    {
        auto* form = qobject_cast<TFormRolesAndRules*>(LExportsHalvek::RunEntry("ROLESANDRULES", {}));
        EXPECT_NE(form, nullptr);
        return form;
    }
    // Moves the tree's focus as a user's click would, so that the data bound to it follow. An
    // ASSERT here leaves this helper but not the calling test, which then goes on with the old
    // focus.
    static void Focus(TQorDBTreeView2* tree, int key)
    {
        TTreeListNode* node = tree->FindNodeByKey(key);
        ASSERT_NE(node, nullptr) << tree->objectName().toStdString() << " has no node " << key;
        ASSERT_TRUE(tree->SetFocusedNode(node));
    }
    // Gives an invalid QVariant when no node is focused; toInt() turns that into 0, which is no id
    // in kSetup.
    static QVariant FocusedKey(TQorDBTreeView2* tree)
    {
        return tree->FocusedNode() ? tree->FocusedNode()->Key() : QVariant();
    }
    int Count(const QString& sql) { return db.count(sql); }
};

// ---------------------------------------------------------------- page loading

TEST_F(RolesWindowTest, PageLoadRunsAConstantNumberOfStatementsAndOneAfterScroll)
{
    const QString login = MakeLogin("lena");
    TFormRolesAndRules* form = Open();
    // Setting the text does not load the login by itself. The user page picks it up when it is
    // shown, which the three roles counted further down confirm.
    form->edLogin->setText(login);
    struct PageCase
    {
        const char* name;
        // A pointer to member, so that one table can name the pages before a window is at hand;
        // form->*(p.page) resolves it.
        QWidget* TFormRolesAndRules::*page;
    };
    const PageCase pages[] = {
        {"rules", &TFormRolesAndRules::regRuleStructur},
        {"roles", &TFormRolesAndRules::regLRoleStructur},
        {"relation", &TFormRolesAndRules::regRuleRelation},
        {"user", &TFormRolesAndRules::regUserRights},
    };
    // Starts from the tester page for each entry so that the switch is a real page change, then
    // appends two numbers per page: log lines at even positions and database calls at odd ones.
    // Four pages give eight entries.
    auto measure = [&](QList<int>& statements) {
        for (const PageCase& p : pages) {
            form->pagesRegisterControl->setCurrentWidget(form->regRightCheck);
            // Called for its side effect: the statements of the step back to the tester page are
            // thrown away and do not count for the page under test.
            sqlLines();
            // DBCalls is a running counter, so the cost of the page is the difference of two
            // readings.
            const qint64 calls = DM1->GetQorDatabase().DBCalls();
            const int runs = form->AfterScrollRuns;
            form->pagesRegisterControl->setCurrentWidget(form->*(p.page));
            statements << sqlLines() << int(DM1->GetQorDatabase().DBCalls() - calls);
            // Opening several datasets could scroll several times; the window has to bundle that
            // into one run per page load.
            EXPECT_EQ(form->AfterScrollRuns - runs, 1) << p.name;
        }
    };
    QList<int> small;
    measure(small);
    EXPECT_EQ(form->treeRuleStructur->DataSource(), nullptr); // the user page is shown: rule tree unbound
    EXPECT_EQ(form->treeLoginRoles->AbsoluteCount(), 3);      // role 1, the own role, Verkauf

    // Ten times the rows: the same statements.
    db.exec(QStringLiteral("INSERT INTO loginrole (lro_parent, lro_bez) SELECT 10, 'R' || g FROM generate_series(1, 50) g;"
                           "INSERT INTO rules (ru_parent, ru_bez, ru_type, ru_object, ru_action) "
                           "SELECT 1, 'Regel ' || g, 'TABLE', 't' || g, 1 FROM generate_series(1, 60) g;"
                           "INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) SELECT 10, ru_id FROM rules WHERE ru_id > 100"));
    QList<int> big;
    measure(big);
    // Compares the eight numbers one by one. A page that asked the database once per row would
    // differ here, since the second run has many more rows.
    EXPECT_EQ(small, big);
    // Even positions hold the log line counts. Without this check two runs with an empty log would
    // compare equal and prove nothing.
    for (int i = 0; i < small.size(); i += 2)
        EXPECT_GT(small[i], 0);
    form->pagesRegisterControl->setCurrentWidget(form->regRuleStructur);
    // 5 rules from kSetup and the 60 added above.
    EXPECT_EQ(form->treeRuleStructur->AbsoluteCount(), 65);
    // Only the shown page's datasets are open.
    EXPECT_TRUE(form->RulesCatalog->FGetActive());
    // The datasets of the pages left behind are closed, so a hidden page costs no statements when
    // data change.
    EXPECT_FALSE(form->LoginRoles->FGetActive());
    EXPECT_FALSE(form->RulesActive->FGetActive());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

// ---------------------------------------------------------------- rule editor

TEST_F(RolesWindowTest, RuleEditorFollowsTheRuleAndGuardsThePost)
{
    TFormRolesAndRules* form = Open();
    form->pagesRegisterControl->setCurrentWidget(form->regRuleStructur);
    // A GUI rule: its edits are renamed for the look-up, its actions listed and checked.
    Focus(form->treeRuleStructur, 4);
    // The entries of the combo box stand in the order of the rule type enumeration, so the index
    // can be compared with the type directly.
    EXPECT_EQ(form->pickRuleType->currentIndex(), int(rtGUI));
    EXPECT_EQ(form->edObject->objectName(), "ru_object_form");
    EXPECT_EQ(form->edSubobject->objectName(), "ru_subobject_comp");
    EXPECT_EQ(form->edObject->text(), "TFormArtikel");
    ASSERT_GT(form->clActions->count(), 0);
    // Rule 4 has the action value 1, the lowest bit, which belongs to the first entry of the list.
    EXPECT_EQ(form->clActions->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form->edObject->ButtonCount(), 1);
    // No row of rolepermissions names rule 4.
    EXPECT_EQ(form->gridviewLRolesWithRule->DataController().RowCount(), 0);
    // The table rule 1 is held by role 10.
    Focus(form->treeRuleStructur, 1);
    EXPECT_EQ(form->edObject->objectName(), "ru_object_table");
    // A table rule has no second part, so the sub-object edit carries no look-up name; a GUI rule
    // uses it for the component and a field rule for the field.
    EXPECT_EQ(form->edSubobject->objectName(), "");
    EXPECT_EQ(form->edObject->ButtonCount(), 1);
    // The grid lists direct holders: role 11 has rule 1 through its parent 10, yet it adds no row.
    ASSERT_EQ(form->gridviewLRolesWithRule->DataController().RowCount(), 1);
    EXPECT_EQ(form->gridviewLRolesWithRule->DataController().Value(0, QStringLiteral("lro_bez")).toString(), "Verkauf");

    // "Neu anlegen" on a child: a sibling with the parent and type; on a root: a root rule.
    Focus(form->treeRuleStructur, 2);
    // The new rule takes its parent from the focused one. Rule 2 lies below rule 1, so the parent
    // is 1 and not 2.
    form->btNewRule->click();
    EXPECT_TRUE(form->RulesCatalog->FGetNeuAngelegt());
    EXPECT_EQ(form->RulesCatalog->AsInteger(QStringLiteral("ru_parent")), 1);
    EXPECT_TRUE(form->btSaveRule->isVisibleTo(form));
    EXPECT_TRUE(form->pickRuleType->isEnabled());
    // Without its object the post is refused and nothing is written.
    form->RulesCatalog->SetValue(QStringLiteral("ru_bez"), QStringLiteral("Neu"));
    // The answer is queued first because the refusal shows its message during the click.
    answers.Then(mrOk);
    form->btSaveRule->click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains(QStringLiteral("Tabelle"))) << answers.shown[0].Text.toStdString();
    // The refused record stays in edit with what was entered, so the steps below can complete the
    // same record instead of starting again.
    EXPECT_TRUE(form->RulesCatalog->FInEdit());
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rules WHERE ru_bez = 'Neu'")), 0);
    // A field rule picked, with table and field: stored with the picked type.
    form->pickRuleType->setCurrentIndex(int(rtField));
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so the
    // signal that the window reacts to is sent by hand.
    Q_EMIT form->pickRuleType->activated(int(rtField));
    EXPECT_EQ(form->edSubobject->objectName(), "ru_subobject_field");
    form->RulesCatalog->SetValue(QStringLiteral("ru_object"), QStringLiteral("art"));
    form->RulesCatalog->SetValue(QStringLiteral("ru_subobject"), QStringLiteral("preis"));
    form->btSaveRule->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // The type is stored as FIELD although the record began as TABLE, while the parent 1 taken
    // over at the start is kept.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rules WHERE ru_bez = 'Neu' AND ru_parent = 1 AND ru_type = 'FIELD'")), 1);
    EXPECT_FALSE(form->btSaveRule->isVisibleTo(form));

    Focus(form->treeRuleStructur, 3);
    form->btNewRule->click();
    // Rule 3 is a root, so the new rule has a null parent, which is different from 0; the type is
    // still copied.
    EXPECT_TRUE(form->RulesCatalog->AsVariant(QStringLiteral("ru_parent")).isNull());
    EXPECT_EQ(form->RulesCatalog->AsString(QStringLiteral("ru_type")), UUserRights::RuleTypeToDBString(rtTable));
    // Ends the pending insert before the focus moves on, so that no half-filled rule is posted or
    // refused by the next step.
    form->RulesCatalog->Cancel();

    // The only-own box writes the type's condition and locks the memo; unchecking empties it.
    Focus(form->treeRuleStructur, 5);
    const QString onlyOwn = UUserRights::GetOnlyOnceCondition(rtDataRow);
    ASSERT_FALSE(onlyOwn.isEmpty());
    EXPECT_FALSE(form->cbOnlyOwnObjects->isChecked());
    // Ticking from code takes the same path as a click: the record goes into edit and the
    // condition is written to it, not just shown in the memo.
    form->cbOnlyOwnObjects->setChecked(true);
    EXPECT_EQ(form->RulesCatalog->AsString(QStringLiteral("ru_condition")), onlyOwn);
    // Locked while the box is ticked, so that the text cannot drift away from the condition the
    // box stands for.
    EXPECT_FALSE(form->ru_condition->isEnabled());
    form->cbOnlyOwnObjects->setChecked(false);
    EXPECT_EQ(form->RulesCatalog->AsString(QStringLiteral("ru_condition")), "");
    EXPECT_TRUE(form->ru_condition->isEnabled());
    form->RulesCatalog->Cancel();
    // An action ticked in the list goes into the rule's actions.
    Focus(form->treeRuleStructur, 3);
    ASSERT_GE(form->clActions->count(), 2);
    QListWidgetItem* write = form->clActions->item(1);
    write->setCheckState(Qt::Checked);
    EXPECT_TRUE(form->RulesCatalog->FInEdit());
    // The list entry keeps the action's number under Qt::UserRole, and the rule keeps a bit set:
    // an entry with the number 3 stands for 1 << 3 = 8.
    EXPECT_EQ(form->RulesCatalog->GetActiveActions() & (1u << write->data(Qt::UserRole).toInt()),
              1u << write->data(Qt::UserRole).toInt());
    form->RulesCatalog->Cancel();
    EXPECT_TRUE(form->IgnoreCbChanges == false);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

TEST_F(RolesWindowTest, CatalogNavigatorsConditionHintAndTypeAheadOnTheRuleTree)
{
    TFormRolesAndRules* form = Open();
    // Each catalog page has a navigator on its catalog that refreshes it; inserting,
    // posting and deleting stay with the page's own editors.
    const struct {
        // Tab and navigator are pointers to members, while source and tree are taken from the open
        // window. The two rows differ in data alone, so both pages go through the same checks.
        const char* page;
        QWidget* TFormRolesAndRules::*tab;
        TFrameDBNav* TFormRolesAndRules::*nav;
        TDataSource* source;
        TQorDBTreeView2* tree;
        const char* change;
        int key;
        const char* field;
        const char* after;
    } navs[] = {
        {"rules", &TFormRolesAndRules::regRuleStructur, &TFormRolesAndRules::navRulesCatalog, form->RulesCatalog,
         form->treeRuleStructur, "UPDATE rules SET ru_bez = 'Kunden lesen neu' WHERE ru_id = 3", 3, "ru_bez", "Kunden lesen neu"},
        {"roles", &TFormRolesAndRules::regLRoleStructur, &TFormRolesAndRules::navLRolesCatalog, form->LRolesCatalog,
         form->treeLRolesStructur, "UPDATE loginrole SET lro_bez = 'Verkauf neu' WHERE lro_id = 10", 10, "lro_bez", "Verkauf neu"},
    };
    for (const auto& n : navs) {
        SCOPED_TRACE(n.page);
        // The page has to be the current one first: isVisibleTo(form) is false for a widget on a
        // tab that is not shown, whatever its own setting.
        form->pagesRegisterControl->setCurrentWidget(form->*(n.tab));
        TFrameDBNav* nav = form->*(n.nav);
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->DataSource(), n.source);
        EXPECT_TRUE(nav->isVisibleTo(form));
        EXPECT_FALSE(nav->Navigator()->BtnInsert()->isVisibleTo(form));
        EXPECT_FALSE(nav->Navigator()->BtnDelete()->isVisibleTo(form));
        EXPECT_FALSE(nav->Navigator()->BtnSave()->isVisibleTo(form));
        ASSERT_TRUE(nav->Navigator()->BtnRefresh()->isVisibleTo(form));
        Focus(n.tree, n.key);
        // Changes the row past the window, so its tree still holds the old text until the refresh.
        db.exec(QString::fromLatin1(n.change));
        nav->Navigator()->BtnRefresh()->click();
        // Looked up by key after the refresh, so the check does not rest on a node pointer
        // surviving the reload.
        TTreeListNode* node = n.tree->FindNodeByKey(n.key);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(n.tree->NodeText(node, 0), QString::fromUtf8(n.after));
        // A refresh must not throw the user back to the first row.
        EXPECT_EQ(FocusedKey(n.tree).toInt(), n.key);
    }

    // The label "Variablen" carries the variables of the rule's type and shows them on a click.
    form->pagesRegisterControl->setCurrentWidget(form->regRuleStructur);
    // The balloon is checked with isVisible(), which needs a window that is really shown, not
    // merely a widget that is not hidden.
    form->show();
    Focus(form->treeRuleStructur, 5);
    const QString vars = UUserRights::GetRuleTypeConditionVars(rtDataRow);
    ASSERT_FALSE(vars.isEmpty());
    EXPECT_EQ(form->lbConditionVars->toolTip(), vars);
    // No balloon window exists before the first click.
    EXPECT_EQ(form->hintConditionVars->Window(), nullptr);
    QTest::mouseClick(form->lbConditionVars, Qt::LeftButton);
    TBalloonHintWindow* shown = form->hintConditionVars->Window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->Title(), "Variablen");
    // Compared without surrounding white space; the text inside has to be the same as in the tool
    // tip.
    EXPECT_EQ(shown->Description().trimmed(), vars);
    shown->hide();

    // Typing into the rule tree goes to the first rule whose name begins with the typed
    // text, in any case; the data follow the tree.
    const struct {
        // The start differs from the expected rule in each row, so a search that does nothing
        // fails. "Artikel" also begins the name of rule 2, but rule 1 comes first in the tree.
        const char* typed;
        int from;
        int found;
    } searches[] = {
        {"kun", 1, 3},
        {"EIG", 3, 5},
        {"Fo", 5, 4},
        {"Artikel", 4, 1},
    };
    for (const auto& t : searches) {
        SCOPED_TRACE(t.typed);
        Focus(form->treeRuleStructur, t.from);
        // Qt joins keys that follow each other quickly into one search text. An empty string
        // resets it; otherwise "EIG" could be added to the "kun" before it.
        form->treeRuleStructur->keyboardSearch(QString()); // a new search
        form->treeRuleStructur->setFocus();
        // Sends the letters one by one, so the search text grows with the keys: E, EI, EIG.
        QTest::keyClicks(form->treeRuleStructur, QString::fromLatin1(t.typed));
        EXPECT_EQ(FocusedKey(form->treeRuleStructur).toInt(), t.found);
        // The tree's focus alone would not be enough, because the editor beside it works on the
        // current record of the dataset.
        EXPECT_EQ(form->RulesCatalog->AsInteger(QStringLiteral("ru_id")), t.found);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

// ---------------------------------------------------------------- relation page

TEST_F(RolesWindowTest, RelationPageAssignsByDoubleClickDropAndMenu)
{
    TFormRolesAndRules* form = Open();
    form->pagesRegisterControl->setCurrentWidget(form->regRuleRelation);
    Focus(form->treeLRolesSelection, 11);
    // Role 11 holds rule 2 and, through role 10, rule 1.
    EXPECT_EQ(form->RulesActive->RecordCount(), 2);
    // The expected title is built by the window's own function; the next line pins down the
    // visible part, the number in brackets.
    EXPECT_EQ(form->gbAktiv->title(), ActiveRulesCaption(2));
    EXPECT_TRUE(form->gbAktiv->title().endsWith(" (2)"));

    // Double-click in the catalog: assigned once, a repeat changes nothing.
    Focus(form->treeRulesSelection, 3);
    // Handlers are addressed by the name of the control, which lets the test run a double-click
    // without finding a point on the screen.
    form->DblClick(QString::fromLatin1(kTreeRulesSelection));
    form->DblClick(QString::fromLatin1(kTreeRulesSelection));
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 11 AND rp_ru_id = 3")), 1);
    // Rules 2 and 3 held directly and rule 1 through role 10 make 3.
    EXPECT_EQ(form->gbAktiv->title(), ActiveRulesCaption(3));
    // The partner follows the focus (a rule it does not hold leaves it where it is).
    Focus(form->treeRulesActive, 2);
    EXPECT_EQ(FocusedKey(form->treeRulesSelection).toInt(), 2);
    Focus(form->treeRulesSelection, 4);
    // Rule 4 is not among the assigned rules, so the assigned list has no partner for it and stays
    // on rule 2.
    EXPECT_EQ(FocusedKey(form->treeRulesActive).toInt(), 2);
    Focus(form->treeRulesActive, 3);
    EXPECT_EQ(FocusedKey(form->treeRulesSelection).toInt(), 3);

    // Dropping the inherited rule 1 on the catalog takes it from its holder, role 10.
    Focus(form->treeRulesActive, 1);
    // Remembers the key of the focused row in DraggedItemID; the drops below work with that value,
    // so the focus has to be set before.
    form->StartDrag(QString::fromLatin1(kTreeRulesActive));
    EXPECT_EQ(form->DraggedItemID, 1);
    // Answers false without ending the drag, so the same drag can go on to a control that takes
    // it.
    EXPECT_FALSE(form->DropOn(QString::fromLatin1(kTreeLoginRoles), QString::fromLatin1(kTreeRulesActive)));
    EXPECT_TRUE(form->DropOn(QString::fromLatin1(kTreeRulesSelection), QString::fromLatin1(kTreeRulesActive)));
    form->EndDrag();
    // The row removed belongs to role 10, although role 11 is selected: the inheritance has no row
    // of its own that could be deleted. Other roles below 10 lose the rule as well.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 10 AND rp_ru_id = 1")), 0);
    EXPECT_EQ(form->gbAktiv->title(), ActiveRulesCaption(2));

    // The menu: remove on the assigned list, add from the catalog.
    Focus(form->treeRulesActive, 3);
    form->TreeMenuPopup(QString::fromLatin1(kTreeRulesActive));
    // The default entry is the one that matches a double-click on this list. Moving to the root
    // makes no sense for an assignment and is disabled.
    EXPECT_TRUE(form->moTreeMenuRemove->Default);
    EXPECT_FALSE(form->moTreeMenuMoveToRoot->Enabled());
    form->TreeMenuRemove(QString::fromLatin1(kTreeRulesActive));
    // Rule 2 is the one row left, as rule 3 was just removed and rule 1 was held by role 10.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 11")), 1);
    // A command on a component without one is refused with the named error.
    answers.Then(mrOk);
    // The user first sees the message, then EAbort ends the command, so both have to be checked.
    EXPECT_THROW(form->TreeMenuAdd(QString::fromLatin1(kTreeRuleStructur)), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "kein Ereignis für TFormRolesAndRules.moTreeMenuAddClick hinterlegt");

    // Expanding a rule in the catalog expands it in the assigned list as well.
    db.exec(QStringLiteral("INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (11, 1)"));
    // The rule was inserted past the window. Going to another role and back makes the list of
    // assigned rules load again; focusing role 11 while it is focused would change nothing.
    Focus(form->treeLRolesSelection, 10);
    Focus(form->treeLRolesSelection, 11);
    TTreeListNode* active = form->treeRulesActive->FindNodeByKey(1);
    TTreeListNode* catalog = form->treeRulesSelection->FindNodeByKey(1);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(catalog, nullptr);
    // Both nodes start collapsed, so that an expanded partner below can only come from the expand
    // call on the other tree.
    catalog->SetExpanded(false);
    active->SetExpanded(false);
    ASSERT_FALSE(active->Expanded());
    // Rule 1 ("Artikel") is the first root of both trees.
    form->treeRulesSelection->expand(form->treeRulesSelection->model()->index(0, 0));
    EXPECT_TRUE(catalog->Expanded());
    EXPECT_TRUE(active->Expanded());
    // The same coupling in the other direction, started from the assigned list this time.
    form->treeRulesActive->collapse(form->treeRulesActive->model()->index(0, 0));
    EXPECT_FALSE(active->Expanded());
    EXPECT_FALSE(catalog->Expanded());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

// ---------------------------------------------------------------- user page

TEST_F(RolesWindowTest, UserPageLoadsTheLoginAndRefusesItsFixedRoles)
{
    const QString login = MakeLogin("lena");
    // The own role gets its id from the database, so it is read back by its name, which equals the
    // login.
    const int own = db.scalar(QStringLiteral("SELECT lro_id FROM loginrole WHERE lro_bez = '%1'").arg(login)).toInt();
    TFormRolesAndRules* form = Open();
    ASSERT_EQ(form->pagesRegisterControl->currentWidget(), form->regUserRights);
    form->edLogin->setText(login);
    Q_EMIT form->edLogin->editingFinished();
    EXPECT_EQ(form->FLoadedUserLogin, login);
    EXPECT_EQ(form->edName->text(), "Karl Kunz");
    // The own role is focused, with the rule catalog beside it.
    EXPECT_EQ(FocusedKey(form->treeLoginRoles).toInt(), own);
    EXPECT_TRUE(form->UserRules->FGetActive());
    EXPECT_FALSE(form->treeRulesCatalog->isHidden());
    EXPECT_TRUE(form->lbRulesCatalogHidden->isHidden());

    // A rule for the own role by double-click; a shared role hides the catalog behind the label.
    Focus(form->treeRulesCatalog, 3);
    form->DblClick(QString::fromLatin1(kTreeRulesCatalog));
    // The rule goes to the focused role, which is the login's own one.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = %1 AND rp_ru_id = 3").arg(own)), 1);
    EXPECT_EQ(form->UserRules->RecordCount(), 1);
    Focus(form->treeLoginRoles, 10);
    EXPECT_TRUE(form->treeRulesCatalog->isHidden());
    EXPECT_FALSE(form->lbRulesCatalogHidden->isHidden());
    // Rules of a shared role are not changed here.
    form->DblClick(QString::fromLatin1(kTreeRulesCatalog));
    // The one row is rule 1 from kSetup. The handler is called directly, so the refusal does not
    // rest on the tree being hidden.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 10")), 1);
    // The user-rules grid's partner: its focused rule focuses the catalog.
    Focus(form->treeLoginRoles, own);
    ASSERT_EQ(form->gridviewUserRules->DataController().RowCount(), 1);
    Focus(form->treeRulesCatalog, 1);
    // The grid has a single row that can already be focused. Going to -1 and back to 0 forces a
    // real change of focus, without which the catalog would stay on rule 1.
    form->gridviewUserRules->SetFocusedRow(-1);
    form->gridviewUserRules->SetFocusedRow(0);
    EXPECT_EQ(FocusedKey(form->treeRulesCatalog).toInt(), 3);
    form->DblClick(QString::fromLatin1(kGridUserRules));
    // A double-click in the grid of assigned rules takes the rule away, the reverse of the
    // double-click in the catalog.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = %1").arg(own)), 0);
    // An empty grid does not start a drag.
    EXPECT_THROW(form->StartDrag(QString::fromLatin1(kGridUserRules)), EAbort);
    // -1 stands for no drag, so a drop that came anyway would find no key to work on.
    EXPECT_EQ(form->DraggedItemID, -1);

    // Roles: a catalog role by double-click; the own role and role 1 are refused.
    Focus(form->treeLRolesCatalog, 12);
    form->DblClick(QString::fromLatin1(kTreeLRolesCatalog));
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM userroles WHERE uro_db_usename = '%1' AND uro_lro_id = 12").arg(login)), 1);
    const int rows = Count(QStringLiteral("SELECT 1 FROM userroles"));
    // Two refusals follow, one by double-click and one by drop, and each shows a message that has
    // to be closed.
    answers.Then(mrOk).Then(mrOk);
    Focus(form->treeLoginRoles, own);
    EXPECT_THROW(form->DblClick(QString::fromLatin1(kTreeLoginRoles)), EAbort);
    Focus(form->treeLoginRoles, 1);
    form->StartDrag(QString::fromLatin1(kTreeLoginRoles));
    // Dropping an assigned role on the catalog means taking it away, so it meets the same rules as
    // the double-click.
    EXPECT_THROW(form->DropOn(QString::fromLatin1(kTreeLRolesCatalog), QString::fromLatin1(kTreeLoginRoles)), EAbort);
    form->EndDrag();
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, "Die eigene Rolle kann dem Benutzer nicht entzogen werden.");
    EXPECT_EQ(answers.shown[1].Text, "Die Rolle \"Alle Benutzer\" kann keinem Benutzer entzogen werden.");
    // Compares the whole table with the count from before both attempts, which also catches a
    // wrong row being deleted.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM userroles")), rows);
    // A shared role goes by the menu.
    Focus(form->treeLoginRoles, 12);
    // The command is called for the role catalog and not for the assigned roles; role 12 leaves
    // the login all the same.
    form->TreeMenuRemove(QString::fromLatin1(kTreeLRolesCatalog));
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM userroles WHERE uro_db_usename = '%1' AND uro_lro_id = 12").arg(login)), 0);

    // Typing in the login switches the four datasets off and unloads the login.
    Q_EMIT form->edLogin->textEdited(login + u'x');
    EXPECT_EQ(form->FLoadedUserLogin, "");
    for (TQorClass* ds : std::initializer_list<TQorClass*>{form->LoginRoles, form->UserRules, form->LRolesCatalog, form->RulesCatalog})
        EXPECT_FALSE(ds->FGetActive()) << ds->objectName().toStdString();
    EXPECT_FALSE(form->btRepairDbRoles->isEnabled());
    // A login nobody knows loads nothing: role 1 is focused, nothing assigned.
    form->edLogin->setText(QStringLiteral("niemand"));
    Q_EMIT form->edLogin->editingFinished();
    // An unknown name stays in the edit but is not taken over as the loaded login, so commands for
    // a loaded login find none.
    EXPECT_EQ(form->FLoadedUserLogin, "");
    EXPECT_EQ(form->LoginRoles->RecordCount(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

// ---------------------------------------------------------------- role tree

TEST_F(RolesWindowTest, RoleTreeMovesAndTheLoginsOfARole)
{
    const QString login = MakeLogin("lena");
    // Role 11 comes on top of role 10 from MakeLogin, which gives the login two ways to role 10.
    db.exec(QStringLiteral("INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('%1', 11)").arg(login));
    TFormRolesAndRules* form = Open();
    form->pagesRegisterControl->setCurrentWidget(form->regLRoleStructur);
    // Role 10 is held directly and through role 11: one row, direct.
    Focus(form->treeLRolesStructur, 10);
    // The two ways must not give two rows, and the direct one decides the mark.
    ASSERT_EQ(form->gridviewUsersWithLRole->DataController().RowCount(), 1);
    EXPECT_FALSE(form->gridviewUsersWithLRole->DataController().Value(0, QStringLiteral("recursive")).toBool());
    EXPECT_EQ(form->gridviewUsersWithLRole->DataController().Value(0, QStringLiteral("name")).toString(), "Karl Kunz");
    // Held only through role 11 below it: the row is marked as coming through.
    db.exec(QStringLiteral("DELETE FROM userroles WHERE uro_lro_id = 10"));
    // Goes to another role and back so that the grid is read again after the delete behind the
    // window's back.
    Focus(form->treeLRolesStructur, 11);
    Focus(form->treeLRolesStructur, 10);
    ASSERT_EQ(form->gridviewUsersWithLRole->DataController().RowCount(), 1);
    EXPECT_TRUE(form->gridviewUsersWithLRole->DataController().Value(0, QStringLiteral("recursive")).toBool());

    // A database group stays where it is.
    answers.Then(mrOk);
    // The refusal comes as a message and EAbort; the count below shows that role 12 is still under
    // role 1.
    EXPECT_THROW(form->MoveNodes(form->treeLRolesStructur, {12}, 10), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM loginrole WHERE lro_id = 12 AND lro_parent = 1")), 1);
    // Dragged with the mouse onto role 12: the tree's drop re-parents it.
    Focus(form->treeLRolesStructur, 11);
    form->StartDrag(QString::fromLatin1(kTreeLRolesStructur));
    ASSERT_EQ(form->DraggedItemID, 11);
    QMimeData mime;
    // The drag data carry the name of the control the drag began on, so a target can tell its own
    // rows from foreign keys.
    mime.setData(QStringLiteral("application/x-tavrin-roles-drag"), QByteArray(kTreeLRolesStructur));
    QWidget* viewport = form->treeLRolesStructur->viewport();
    // The centre of the first cell of role 12, in the coordinates of the viewport that receives
    // the events.
    const QPoint onTwelve = form->treeLRolesStructur->CellRect(form->treeLRolesStructur->FindNodeByKey(12), 0).center();
    // Keys from another tree are not taken here.
    QMimeData foreign;
    foreign.setData(QStringLiteral("application/x-tavrin-roles-drag"), QByteArray(kTreeRulesActive));
    QDragEnterEvent refused(onTwelve, Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());
    // A real drag would run an event loop of its own until the mouse is released, so the enter and
    // drop events are built and sent directly. They hold a pointer to mime, which has to live
    // until the drop is done.
    QDragEnterEvent enter(onTwelve, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(onTwelve), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    form->EndDrag();
    // Role 11 moved from 10 to 12. A database group cannot be moved itself, but it can take a role
    // below it.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM loginrole WHERE lro_id = 11 AND lro_parent = 12")), 1);

    // "In Hauptpfad verschieben": only for a row with a parent.
    Focus(form->treeLRolesStructur, 11);
    form->TreeMenuPopup(QString::fromLatin1(kTreeLRolesStructur));
    EXPECT_TRUE(form->moTreeMenuMoveToRoot->Enabled());
    form->TreeMenuMoveToRoot(QString::fromLatin1(kTreeLRolesStructur));
    // The root is stored as a null parent, not as role 1.
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM loginrole WHERE lro_id = 11 AND lro_parent IS NULL")), 1);
    Focus(form->treeLRolesStructur, 11);
    form->TreeMenuPopup(QString::fromLatin1(kTreeLRolesStructur));
    // The menu is opened again because the state of its entries is worked out when it pops up;
    // role 11 has no parent any more.
    EXPECT_FALSE(form->moTreeMenuMoveToRoot->Enabled());

    // Deleting through the header: a last child focuses the previous visible node, another
    // one its next sibling.
    db.exec(QStringLiteral("INSERT INTO loginrole (lro_id, lro_parent, lro_bez) VALUES (20, 12, 'Kind A'), (21, 12, 'Kind B')"));
    // The two children were inserted past the dataset, so the tree has no nodes for 20 and 21
    // before the refresh.
    form->LRolesCatalog->Refresh();
    // The header's Delete works on its data source, so this has to be the role catalog before
    // anything is deleted.
    ASSERT_EQ(form->TopLabel()->DataSource(), form->LRolesCatalog);
    // One confirmation for each of the two deletions.
    answers.Then(mrYes).Then(mrYes);
    Focus(form->treeLRolesStructur, 20);
    form->TopLabel()->Delete();
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM loginrole WHERE lro_id = 20")), 0);
    // Role 20 had the sibling 21 after it, which takes the focus. When 21 goes as the last child,
    // the node above it is its parent 12.
    EXPECT_EQ(FocusedKey(form->treeLRolesStructur).toInt(), 21);
    form->TopLabel()->Delete();
    EXPECT_EQ(Count(QStringLiteral("SELECT 1 FROM loginrole WHERE lro_id = 21")), 0);
    EXPECT_EQ(FocusedKey(form->treeLRolesStructur).toInt(), 12);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

// The role description is a line under each role (the column itself is not shown); a role
// without one has an empty line, and a changed description reaches it on refresh.
TEST_F(RolesWindowTest, RoleTreeShowsTheDescriptionAsPreviewLine)
{
    // The doubled backslash reaches SQL as \n inside E'...', which is a line break. The preview
    // turns it into a blank and shows <b> as plain text instead of reading it as markup.
    db.exec(QStringLiteral("UPDATE loginrole SET lro_desc = E'Verkauf\\nInnendienst <b>und</b> Außendienst' WHERE lro_id = 10"));
    TFormRolesAndRules* form = Open();
    form->resize(1200, 800);
    form->pagesRegisterControl->setCurrentWidget(form->regLRoleStructur);
    QApplication::processEvents();
    TQorDBTreeView2* tree = form->treeLRolesStructur;
    ASSERT_NE(tree->PreviewColumn(), nullptr);
    EXPECT_EQ(tree->PreviewColumn()->FieldName, QStringLiteral("lro_desc"));
    EXPECT_TRUE(tree->isColumnHidden(tree->ColumnIndex(tree->PreviewColumn())));
    const struct
    {
        int key;
        QString text;
    } cases[] = {
        {1, QStringLiteral("Rolle, die jeder Benutzer hat")},
        {10, QStringLiteral("Verkauf Innendienst <b>und</b> Außendienst")},
        {11, QString()}, // NULL
    };
    // Roles 10 and 11 lie below role 1, and a node inside a collapsed parent has no rectangle to
    // measure.
    tree->FullExpand();
    QApplication::processEvents();
    for (const auto& c : cases) {
        TTreeListNode* node = tree->FindNodeByKey(c.key);
        ASSERT_NE(node, nullptr) << c.key;
        EXPECT_EQ(tree->PreviewText(node), c.text) << c.key;
        const QRect line = tree->PreviewRect(node);
        // Also holds for role 11, whose text is empty: the line takes its place without a
        // description.
        ASSERT_TRUE(line.isValid()) << c.key;
        // QRect::bottom() is the last row of pixels inside the cell, so the line below begins at +
        // 1: a cell from 0 to 19 is followed by 20.
        EXPECT_EQ(line.top(), tree->CellRect(node, 0).bottom() + 1) << c.key;
    }
    db.exec(QStringLiteral("UPDATE loginrole SET lro_desc = 'Leitung' WHERE lro_id = 11"));
    form->LRolesCatalog->Refresh();
    QApplication::processEvents();
    EXPECT_EQ(tree->PreviewText(tree->FindNodeByKey(11)), QStringLiteral("Leitung"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

// ---------------------------------------------------------------- colours and administrator mode

TEST_F(RolesWindowTest, RowColoursAsTheControlsAskForThem)
{
    // Checks the colour rules as plain functions: a control name and the row's values go in, a
    // colour comes out, and 0 means no colour of its own.
    struct ColourCase
    {
        const char* control;
        TRowValues row;
        quint32 colour;
    };
    // Starts from the default values and changes just what the case is about, so the first row
    // also states that a default row is uncoloured.
    auto v = [](auto set) {
        TRowValues r;
        set(r);
        return r;
    };
    // Where two marks meet, the rows fix which wins: a rule both invisible and inactive is grey,
    // and role 1 at level 3 is orange, not grey. An inherited rule, with LroId 10 and the selected
    // role 11, is grey on the relation page; the user's grid also needs the selected role to be
    // shared.
    const ColourCase cases[] = {
        {kTreeRuleStructur, v([](TRowValues&) {}), 0},
        {kTreeRuleStructur, v([](TRowValues& r) { r.IsVisible = false; }), kRowInvisible},
        {kTreeRuleStructur, v([](TRowValues& r) { r.IsVisible = false; r.IsActive = false; }), kRowGrey},
        {"gridviewUsersWithLRole", v([](TRowValues& r) { r.Recursive = true; }), kRowGrey},
        {"gridviewUsersWithLRole", v([](TRowValues&) {}), 0},
        {kTreeLRolesStructur, v([](TRowValues& r) { r.LroId = 1; }), kRowOrange},
        {kTreeLRolesStructur, v([](TRowValues& r) { r.LroId = 10; }), 0},
        {kTreeLRolesSelection, v([](TRowValues& r) { r.LroId = 1; }), kRowOrange},
        {kTreeRulesActive, v([](TRowValues& r) { r.LroId = 10; r.SelectedRoleId = 11; }), kRowGrey},
        {kTreeRulesActive, v([](TRowValues& r) { r.LroId = 11; r.SelectedRoleId = 11; }), 0},
        {kGridUserRules, v([](TRowValues& r) { r.LroId = 10; r.SelectedRoleId = 11; r.SelectedRoleShared = true; }), kRowGrey},
        {kGridUserRules, v([](TRowValues& r) { r.LroId = 10; r.SelectedRoleId = 11; r.SelectedRoleShared = false; }), 0},
        {kTreeLoginRoles, v([](TRowValues& r) { r.LroId = 1; r.Ebene = 3; }), kRowOrange},
        {kTreeLoginRoles, v([](TRowValues& r) { r.LroId = 50; r.Shared = false; }), kRowOrange},
        {kTreeLoginRoles, v([](TRowValues& r) { r.LroId = 10; r.Ebene = 2; }), kRowGrey},
        {kTreeLoginRoles, v([](TRowValues& r) { r.LroId = 10; r.Ebene = 1; }), 0},
    };
    for (const ColourCase& c : cases)
        EXPECT_EQ(RowColour(QString::fromLatin1(c.control), c.row), c.colour) << c.control;
    EXPECT_TRUE(ColourCell(true, true, QStringLiteral("ru_bez")));
    // The field name is compared without regard to letter case.
    EXPECT_TRUE(ColourCell(true, true, QStringLiteral("LRO_BEZ")));
    EXPECT_FALSE(ColourCell(true, true, QStringLiteral("ru_type")));
    // With the second argument false the colour is no longer limited to the name column, so
    // ru_type is coloured too.
    EXPECT_TRUE(ColourCell(true, false, QStringLiteral("ru_type")));
}

TEST_F(RolesWindowTest, AdministratorModeHandlerLogsAndFollowsTheFlags)
{
    // Empties the log before the window opens, so that the InsertEvent line of this window is
    // recorded and lines of earlier windows are not counted.
    TDM1::GetZ48Events(nullptr, true);
    TFormRolesAndRules* form = Open();
    form->pagesRegisterControl->setCurrentWidget(form->regRuleStructur);
    Focus(form->treeRuleStructur, 3);
    // The checks below need a session that begins as super-admin, because the field would
    // otherwise be hidden before the event is sent.
    ASSERT_TRUE(CurrentRights().GetSuperAdmin());
    EXPECT_TRUE(form->ru_isvisible->isVisibleTo(form));
    // Sent through the shared event, not to the window, so the window's subscription is tested
    // along with its handler.
    QorDM_Gorvath()->OnIsAdmin.Call(nullptr, TQorDM_Gorvath::IsAdminOff);
    EXPECT_FALSE(form->ru_isvisible->isVisibleTo(form));
    EXPECT_FALSE(form->pickRuleType->isEnabled());
    EXPECT_FALSE(form->treeRuleStructur->ColumnByFieldName(QStringLiteral("ru_isvisible"))->Visible);
    // The second on-flag has to bring the controls back just as the first would.
    QorDM_Gorvath()->OnIsAdmin.Call(nullptr, TQorDM_Gorvath::IsAdminOn2);
    EXPECT_TRUE(form->ru_isvisible->isVisibleTo(form));
    EXPECT_TRUE(form->pickRuleType->isEnabled());
    // Destroying the window has to take its handler off the list; the call after it would
    // otherwise reach a deleted object and leave a third call line in the log.
    delete form;
    // After the window is gone the event reaches nobody.
    QorDM_Gorvath()->OnIsAdmin.Call(nullptr, TQorDM_Gorvath::IsAdminOff);
    QStringList lines;
    TDM1::GetZ48Events(&lines, true);
    QStringList ours;
    for (const QString& l : lines)
        if (l.contains(QStringLiteral("TFormRolesAndRules.HandleIsAdminEvent")))
            ours << l;
    const QStringList expected = {
        QStringLiteral("QorDM_Gorvath.OnIsAdmin.InsertEvent(TFormRolesAndRules.HandleIsAdminEvent)"),
        QStringLiteral("QorDM_Gorvath.OnIsAdmin: call TFormRolesAndRules.HandleIsAdminEvent 04"),
        QStringLiteral("QorDM_Gorvath.OnIsAdmin: call TFormRolesAndRules.HandleIsAdminEvent 02"),
        QStringLiteral("QorDM_Gorvath.OnIsAdmin.RemoveEvent(TFormRolesAndRules.HandleIsAdminEvent)"),
    };
    // The sizes have to agree before the loop uses one index for both lists; on a mismatch the
    // whole log is printed.
    ASSERT_EQ(ours.size(), expected.size()) << lines.join(u'\n').toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(ours[i].endsWith(expected[i])) << ours[i].toStdString();
}

// ---------------------------------------------------------------- pictures

TEST_F(RolesWindowTest, PicturesOfTheTreesAndTheTesterShowTheColours)
{
    // Done before the window opens, so the rows are loaded with these values: rule 3 invisible but
    // active, rule 4 inactive.
    db.exec(QStringLiteral("UPDATE rules SET ru_isvisible = false WHERE ru_id = 3; UPDATE rules SET ru_isactive = false WHERE ru_id = 4"));
    TFormRolesAndRules* form = Open();
    form->resize(1200, 800);
    // Reads a colour from what is really painted. Pending events run first so that the layout is
    // settled, and the node is scrolled into view before its cell is measured, as the picture
    // covers just the visible part.
    auto pixel = [](TQorDBTreeView2* tree, int key, int column) {
        QApplication::processEvents();
        TTreeListNode* node = tree->FindNodeByKey(key);
        EXPECT_NE(node, nullptr);
        if (!node)
            return QColor();
        tree->MakeNodeVisible(node);
        const QRect cell = tree->CellRect(node, column);
        const QImage shot = tree->viewport()->grab().toImage();
        // Near the cell's right end, clear of its text.
        return shot.pixelColor(cell.right() - 3, cell.center().y());
    };
    const QColor orange = bgrColour(kRowOrange), grey = bgrColour(kRowGrey), invisible = bgrColour(kRowInvisible);

    form->pagesRegisterControl->setCurrentWidget(form->regLRoleStructur);
    // The focus goes to a row that is not compared, because the highlight of the focused row would
    // cover its colour.
    Focus(form->treeLRolesStructur, 12);
    EXPECT_EQ(pixel(form->treeLRolesStructur, 1, 1), orange);
    EXPECT_NE(pixel(form->treeLRolesStructur, 10, 1), orange);

    form->pagesRegisterControl->setCurrentWidget(form->regRuleStructur);
    // Again a row outside the comparison: rules 1, 3 and 4 are read below.
    Focus(form->treeRuleStructur, 5);
    EXPECT_EQ(pixel(form->treeRuleStructur, 3, 1), invisible);
    EXPECT_EQ(pixel(form->treeRuleStructur, 4, 1), grey);
    EXPECT_NE(pixel(form->treeRuleStructur, 1, 1), grey);

    // The tester: the panels' own colours.
    form->pagesRegisterControl->setCurrentWidget(form->regRightCheck);
    // Uses the login of the test session itself, so the tester's answer can be held against the
    // rights the session has.
    form->edCheckLogin->setText(TestDatabase::user());
    Q_EMIT form->edCheckLogin->editingFinished();
    form->edTableName->setText(QStringLiteral("art"));
    QApplication::processEvents();
    // Grabs the label alone and reads near its corner, beside the letter in the middle.
    auto panel = [&](int section, int action) {
        QLabel* p = form->Panel(section, action);
        return p->grab().toImage().pixelColor(3, 3);
    };
    // The session's own answer, painted.
    const bool allowed = CurrentRights().CanDoTableAction(QStringLiteral("art"), atRead, false);
    EXPECT_EQ(panel(tsTable, atRead), allowed ? QColor(0, 255, 0) : QColor(255, 0, 0));
    // No form name was typed, so there is nothing to evaluate and the panel stays grey.
    EXPECT_EQ(panel(tsGUI, atRead), QColor(128, 128, 128));
    if (const QByteArray dir = qgetenv("QOR_SCREENSHOT_DIR"); !dir.isEmpty())
        form->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/roles_tester_colours.png"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}
