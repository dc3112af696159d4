// The membership editor window: buttons, captions and the take-in and removal through them.
#include "tests/system/SystemFixture.h"

#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "System/URolesRoles_GroupUsers.h"
#include "outside/Fendril280/UTavrinClasses.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

// Drives the membership window, the user and group lists and the rights tester against a real
// PostgreSQL database. Roles belong to the database cluster, not to one database, so the roles
// made here carry the database name and are dropped by TearDown.
class MembershipWindowTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        QFile file(QStringLiteral(QOR_SOURCE_DIR "/db/demo/240_role_texts.sql"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no window is opened
        // without its texts; TearDown still runs.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        db.exec(QString::fromUtf8(file.readAll()));
    }
    void TearDown() override
    {
        SystemTest::TearDown();
        db.exec(QStringLiteral("DO $$ DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles "
                               "WHERE starts_with(rolname, '%1') OR starts_with(rolname, '%2') LOOP "
                               "EXECUTE format('DROP ROLE %I', r); END LOOP; END $$")
                    .arg(Prefix(), Tenant()));
    }
    QString Prefix() const { return db.name() + u'_'; }
    QString Tenant() const { return QStringLiteral("SYS.MANDANT.") + db.name(); }
    // Makes a quoted SQL identifier by doubling inner quotes: a"b becomes "a""b". The result fits
    // where SQL expects a name, not inside a string literal.
    static QString Q(const QString& n) { return u'"' + QString(n).replace(u'"', QStringLiteral("\"\"")) + u'"'; }
    // Looks for a direct grant; membership through another role has no row of its own in
    // pg_auth_members and answers false. The names go into the literals as they are, so callers
    // pass names without an apostrophe.
    bool Member(const QString& member, const QString& group)
    {
        return db.count(QStringLiteral("SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                                       "JOIN pg_roles u ON u.oid = m.member WHERE r.rolname = '%1' AND u.rolname = '%2'")
                            .arg(group, member))
            == 1;
    }
    // Linear search over the rows of the grid, compared with the whole rolname; -1 means not
    // listed, which the tests use both as a failed precondition and as an expected result.
    static int RowOf(TQorGridView* view, const QString& name)
    {
        for (int r = 0; r < view->DataController().RowCount(); ++r)
            if (view->DataController().Value(r, QStringLiteral("rolname")).toString() == name)
                return r;
        return -1;
    }
};

TEST_F(MembershipWindowTest, TenantRoleShowsNeitherButton)
{
    db.exec(QStringLiteral("CREATE ROLE %1").arg(Q(Tenant())));
    TFormRolesRoles* form = URolesRoles_GroupUsers::EditRole(Tenant(), true);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->BtGrant->isVisible());
    EXPECT_FALSE(form->BtDelGrant->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Gruppe hat Mitglieder: ") + Tenant());
    delete form;
}

TEST_F(MembershipWindowTest, TakeInTwoRowsThroughTheButton)
{
    // The four-argument arg() replaces the markers in one pass, so text in a name that looks like
    // a marker is not replaced again. The three roles after the first become members of the tenant
    // role.
    db.exec(QStringLiteral("CREATE ROLE %1; CREATE ROLE %2 IN ROLE %1; CREATE ROLE %3 IN ROLE %1; "
                           "CREATE ROLE %4 LOGIN IN ROLE %1")
                .arg(Q(Tenant()), Q(Prefix() + "gruppe"), Q(Prefix() + "oben"), Q(Prefix() + "lena")));
    // Through the entry point with a group name.
    QWidget* w = LExportsHalvek::RunEntry("GROUPS", {QStringLiteral("groname=") + Prefix() + "gruppe"});
    // GROUPS with a groname opens the membership window; without parameters the same entry gives
    // the group list. The cast yields null for another window type, which the next line catches.
    auto* form = qobject_cast<TFormRolesRoles*>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isGroupEditing);
    EXPECT_TRUE(form->BtGrant->isVisible());
    // A group shows names, no "comes through" column.
    EXPECT_FALSE(form->GridUsers->ColumnByFieldName(QStringLiteral("rol_inheritfrom"))->Visible);
    EXPECT_TRUE(form->GridNoUsers->ColumnByFieldName(QStringLiteral("ad_name"))->Visible);

    // The role without a login is listed with ~ before its name and the login without it, so the
    // two searches differ in form.
    const int oben = RowOf(form->GridNoUsers, u'~' + Prefix() + "oben");
    const int lena = RowOf(form->GridNoUsers, Prefix() + "lena");
    ASSERT_GE(oben, 0);
    ASSERT_GE(lena, 0);
    form->GridNoUsers->DataController().SelectRow(oben, true);
    form->GridNoUsers->DataController().SelectRow(lena, true);
    form->BtGrant->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // The two rows end in opposite directions: gruppe becomes a member of the group oben, while
    // the login lena becomes a member of gruppe.
    EXPECT_TRUE(Member(Prefix() + "gruppe", Prefix() + "oben"));
    EXPECT_TRUE(Member(Prefix() + "lena", Prefix() + "gruppe"));
    EXPECT_EQ(form->pHinweis->text(), QStringLiteral("Änderungen werden nach Tavrin-Neustart aktiv"));
    EXPECT_GE(RowOf(form->GridUsers, Prefix() + "lena"), 0);
    EXPECT_LT(RowOf(form->GridNoUsers, Prefix() + "lena"), 0);
    // Both footers count their rows.
    for (TQorGridView* view : {form->GridUsers, form->GridNoUsers}) {
        ASSERT_EQ(view->DataController().FooterSummaries().size(), 1);
        EXPECT_EQ(view->DataController().FooterSummaryValue(0).toInt(), view->DataController().RowCount());
    }
    EXPECT_GE(form->GridUsers->DataController().RowCount(), 2);

    // And out again.
    const int row = RowOf(form->GridUsers, Prefix() + "lena");
    form->GridUsers->SetFocusedRow(row);
    form->GridUsers->DataController().SelectRow(row, true);
    ASSERT_TRUE(form->BtDelGrant->isEnabled());
    // A double-click on the rows clicks the enabled button beside them.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->GridUsers->viewport(), &dbl);
    EXPECT_FALSE(Member(Prefix() + "lena", Prefix() + "gruppe"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    delete form;
}

// ---------------------------------------------------------------- user and group lists

#include "System/UGroupManage.h"
#include "System/UUserManage.h"

#include <QAction>
#include <QLineEdit>

TEST_F(MembershipWindowTest, PasswordDialogMismatchKeepsItOpenAndCreatesNothing)
{
    std::unique_ptr<TFormAddUser> dialog(TForm::Create<TFormAddUser>(nullptr));
    const QString name = Prefix() + "neu";
    dialog->username->setText(name);
    dialog->passwd->setText(QStringLiteral("eins"));
    dialog->passwdconfirm->setText(QStringLiteral("zwei"));
    try {
        // Called as a method instead of through a button click, so that the exception comes
        // straight to this catch block.
        dialog->BtOkClick();
        ADD_FAILURE() << "mismatch accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Password does not match");
    }
    // A mismatch empties the name as well as both passwords, so a new attempt starts from a blank
    // dialog.
    EXPECT_EQ(dialog->username->text(), "");
    EXPECT_EQ(dialog->passwd->text(), "");
    EXPECT_EQ(dialog->passwdconfirm->text(), "");
    EXPECT_NE(dialog->ModalResult(), mrOk);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = '%1'").arg(name)), 0);
}

TEST_F(MembershipWindowTest, UserListCreatesALoginAndEnablesByTenant)
{
    // mein belongs to the tenant role and keiner does not; the enabled states checked below hang
    // on this difference.
    db.exec(QStringLiteral("CREATE ROLE %1; CREATE ROLE %2 LOGIN IN ROLE %1; CREATE ROLE %3 LOGIN")
                .arg(Q(Tenant()), Q(Prefix() + "mein"), Q(Prefix() + "keiner")));
    auto* form = qobject_cast<TFormUsers*>(LExportsHalvek::RunEntry("USERS", {}));
    ASSERT_NE(form, nullptr);
    // The same search as RowOf, but by the usename column of this list. It reads the grid anew at
    // each call, so it can be used again after a login is inserted.
    auto rowOf = [&](const QString& name) {
        for (int r = 0; r < form->GridUsers->DataController().RowCount(); ++r)
            if (form->GridUsers->DataController().Value(r, QStringLiteral("usename")).toString() == name)
                return r;
        return -1;
    };
    ASSERT_GE(rowOf(Prefix() + "mein"), 0);
    // The footer counts the logins listed.
    ASSERT_EQ(form->GridUsers->DataController().FooterSummaries().size(), 1);
    EXPECT_EQ(form->GridUsers->DataController().FooterSummaryValue(0).toInt(), form->ServSql1Users->RecordCount());
    EXPECT_GE(form->ServSql1Users->RecordCount(), 2);
    // The super-user flag in red, the create-role flag in light red, as painted.
    {
        // Wide enough for the checked columns to be in view, as an empty CellRect fails the test.
        // The focus goes to mein so that the highlight of the focused row does not lie over the
        // colours read from keiner.
        form->resize(1600, 600);
        form->GridUsers->SetFocusedRow(rowOf(Prefix() + "mein"));
        QApplication::processEvents();
        const QImage shot = form->GridUsers->viewport()->grab().toImage();
        auto colourAt = [&](const char* field) {
            const int column = form->GridUsers->ColumnIndex(form->GridUsers->ColumnByFieldName(QString::fromLatin1(field)));
            const QRect cell = form->GridUsers->CellRect(rowOf(Prefix() + "keiner"), column);
            EXPECT_FALSE(cell.isEmpty()) << field;
            return shot.pixelColor(cell.right() - 2, cell.top() + 2);
        };
        // keiner was created with LOGIN alone and so has neither flag, yet its cells are coloured:
        // the colour does not depend on the flag being set.
        EXPECT_EQ(colourAt("rolsuper"), QColor(251, 188, 162));
        EXPECT_EQ(colourAt("rolcreaterole"), QColor(253, 219, 204));
        EXPECT_NE(colourAt("rolinherit"), QColor(251, 188, 162));
    }
    form->GridUsers->SetFocusedRow(rowOf(Prefix() + "mein"));
    EXPECT_TRUE(form->ToolButtonGroups->isEnabled());
    EXPECT_TRUE(form->ActionDelete->isEnabled());
    form->GridUsers->SetFocusedRow(rowOf(Prefix() + "keiner"));
    EXPECT_FALSE(form->ToolButtonGroups->isEnabled());
    EXPECT_FALSE(form->ActionDelete->isEnabled());

    // The blank and the umlaut in the name and the apostrophe in the password need correct quoting
    // when the login is created.
    const QString name = Prefix() + "Tom Ü";
    // ShowAddUser takes the place of showing the dialog, so the action does not wait for a user.
    // The hook fills the fields, clicks OK and hands back the dialog's result.
    TFormUsers::ShowAddUser = [&](TFormAddUser& dialog) {
        dialog.username->setText(name);
        dialog.passwd->setText(QStringLiteral("p'w"));
        dialog.passwdconfirm->setText(QStringLiteral("p'w"));
        dialog.BtOk->click();
        return dialog.ModalResult();
    };
    form->ActionInsert->trigger();
    // The hook is static and captures local variables by reference, so it must be gone before this
    // test ends.
    TFormUsers::ShowAddUser = nullptr;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_GE(rowOf(name), 0);
    EXPECT_TRUE(Member(name, QStringLiteral("SYS.Tavrin-User")));
    delete form;
}

TEST_F(MembershipWindowTest, GroupListCreatesUnderTheTypedNameAndGuardsSystemRoles)
{
    db.exec(QStringLiteral("CREATE ROLE %1").arg(Q(Tenant())));
    auto* form = qobject_cast<TFormGroups*>(LExportsHalvek::RunEntry("GROUPS", {}));
    ASSERT_NE(form, nullptr);
    const QString name = Prefix() + "a\"b c";
    QString asked;
    // Stands in for the name prompt and keeps its caption for the check below; it is reset after
    // use for the same reason as ShowAddUser.
    TFormGroups::AskName = [&](const QString& caption, const QString&) {
        asked = caption;
        return name;
    };
    form->ActionInsert->trigger();
    TFormGroups::AskName = nullptr;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(asked, "TAVRIN ERP Neue Gruppe");
    // The new group is created as a member of this database's tenant role, and it is the current
    // record afterwards.
    EXPECT_TRUE(Member(name, Tenant()));
    EXPECT_EQ(form->ServSqlGroups->AsString(QStringLiteral("groname")), name);
    EXPECT_TRUE(form->ActionDelete->isEnabled());
    // Locate moves the dataset from code; UpdateActions is then called by hand so that the state
    // is computed for this record before it is checked.
    ASSERT_TRUE(form->ServSqlGroups->Locate(QStringLiteral("groname"), QStringLiteral("SYS.Administratoren")));
    form->UpdateActions();
    EXPECT_FALSE(form->ActionDelete->isEnabled());
    ASSERT_TRUE(form->ServSqlGroups->Locate(QStringLiteral("groname"), Tenant()));
    form->UpdateActions();
    EXPECT_FALSE(form->ActionDelete->isEnabled());
    delete form;
}

// ---------------------------------------------------------------- roles-and-rules window

#include "System/UUserRights_RolesAndRulesForm.h"

#include <QTabWidget>

TEST_F(MembershipWindowTest, TesterPageShowsTheLoginsAnswers)
{
    const QString login = Prefix() + "tina";
    // %1 is the quoted identifier, %2 the bare name for the literals. The actions are bit sets: 3
    // is 1 + 2, and 99 is 64 + 32 + 2 + 1. Through role 10 the login is granted 99 on the form;
    // through role 1 it is forbidden 64.
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"SYS.Tavrin-User\";"
                           "INSERT INTO loginrole (lro_id, lro_parent, lro_bez) VALUES (10, 1, 'Verkauf');"
                           "INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_action, ru_forbidden) VALUES "
                           "(1, 'Artikel', 'TABLE', 'art', 3, false), (2, 'Kein Export', 'GUI', 'TFormArtikel', 64, true),"
                           "(3, 'Formular', 'GUI', 'TFormArtikel', 99, false);"
                           "INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (10, 1), (1, 2), (10, 3);"
                           "INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('%2', 1), ('%2', 10);"
                           "INSERT INTO adk (ad_krz, ad_name, ad_vorn) VALUES ('TT', 'Tester', 'Tina');"
                           "INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (41, 'TT', '%2')")
                .arg(Q(login), login));
    auto* form = qobject_cast<TFormRolesAndRules*>(LExportsHalvek::RunEntry("ROLESANDRULES", {}));
    ASSERT_NE(form, nullptr);
    using namespace UUserRights_RolesAndRulesForm;
    form->pagesRegisterControl->setCurrentWidget(form->regRightCheck);
    // Nothing typed: every evaluated panel grey.
    EXPECT_EQ(form->PanelColour(tsTable, atRead), kPanelGrey);
    EXPECT_EQ(form->Panel(tsTable, atComment)->isEnabled(), false); // C is not evaluated for tables

    form->edCheckLogin->setText(login);
    // setText does not emit editingFinished, which Qt sends when a user leaves the field or
    // presses Enter, so the test emits it.
    Q_EMIT form->edCheckLogin->editingFinished();
    EXPECT_EQ(form->edCheckName->text(), "Tina Tester");
    form->edTableName->setText(QStringLiteral("art"));
    EXPECT_EQ(form->PanelColour(tsTable, atRead), kPanelGreen);
    // Rule 1 grants 3 on art; reading lies within it, deleting does not.
    EXPECT_EQ(form->PanelColour(tsTable, atDelete), kPanelRed);
    EXPECT_EQ(form->PanelColour(tsField, atRead), kPanelGrey); // no field typed
    form->edFormName->setText(QStringLiteral("TFormArtikel"));
    EXPECT_EQ(form->PanelColour(tsGUI, atRead), kPanelGreen);
    // Rule 3 grants bit 64 as part of its 99, and rule 2 bans the same bit.
    EXPECT_EQ(form->PanelColour(tsGUI, atExport), kPanelRed); // forbidden wins
    EXPECT_EQ(form->Panel(tsAction, kPanelN)->text(), "N");
    // For looking at the page by eye: QOR_SCREENSHOT_DIR names a folder for the picture.
    if (const QByteArray dir = qgetenv("QOR_SCREENSHOT_DIR"); !dir.isEmpty()) {
        form->resize(1000, 700);
        QApplication::processEvents();
        form->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/roles_tester.png"));
    }

    // A role id empties the login; "abc" cannot be typed into the numeric edit.
    form->edCheckRoleID->setText(QStringLiteral("10"));
    Q_EMIT form->edCheckRoleID->editingFinished();
    EXPECT_EQ(form->edCheckLogin->text(), "");
    EXPECT_EQ(form->edCheckName->text(), "Verkauf");
    EXPECT_EQ(form->PanelColour(tsTable, atRead), kPanelGreen);
    // The session's rights are untouched.
    EXPECT_EQ(CurrentRights().FLoginName(), TestDatabase::user());

    // The user page: the database-roles button waits for a loaded login.
    form->pagesRegisterControl->setCurrentWidget(form->regUserRights);
    EXPECT_FALSE(form->btRepairDbRoles->isEnabled());
    form->edLogin->setText(login);
    Q_EMIT form->edLogin->editingFinished();
    EXPECT_EQ(form->FLoadedUserLogin, login);
    EXPECT_TRUE(form->btRepairDbRoles->isEnabled());
    // The answer is queued before the click, because the message box is asked for while the click
    // is being handled.
    answers.Then(mrOk);
    form->btRepairDefaultRoles->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "OK");
    // The repair gave the login its own role, a row that is not shared and bears the login's name,
    // exactly once.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM loginrole WHERE NOT lro_shared AND lro_bez = '%1'").arg(login)), 1);
    // textEdited is what Qt emits for typing, and setText does not emit it; one typed change
    // unloads the login and disables the button again.
    Q_EMIT form->edLogin->textEdited(QStringLiteral("x"));
    EXPECT_EQ(form->FLoadedUserLogin, "");
    EXPECT_FALSE(form->btRepairDbRoles->isEnabled());
    delete form;
}
