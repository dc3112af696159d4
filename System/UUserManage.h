#pragma once
// The user list ("Benutzerverwaltung") and the password dialog of a new login. The
// statements and checks are in URolesRoles_GroupUsers.h (UUserManage, UAddUser).
#include "Komponenten/TavrinCommonVcl.h"
#include "outside/Heskel280/UModulForm.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TQorGridView;
class TServSQL2;

// "Passwort": the name and the password twice; OK creates the login.
class TFormAddUser : public TQorBaseForm
{
    Q_OBJECT

public:
    explicit TFormAddUser(QObject* owner = nullptr, QWidget* parent = nullptr);

    QLineEdit* username = nullptr;
    QLineEdit* passwd = nullptr;
    QLineEdit* passwdconfirm = nullptr;
    QPushButton* BtOk = nullptr;
    QPushButton* BtCancel = nullptr;
    QCheckBox* cbCreateRole = nullptr;

    // Creates the login and closes with OK; different passwords raise "Password does not
    // match" and leave the dialog open with all three edits emptied. The typed passwords
    // are emptied in every case.
    void BtOkClick();
};

class TFormUsers : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormUsers(QObject* owner);

    TServSQL2* ServSql1Users = nullptr;
    TQorGridView* GridUsers = nullptr;
    QAction* ToolButtonGroups = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionDelete = nullptr;

    void Load();
    // After each scroll: groups and delete only for a login of this tenant.
    void UpdateActions();
    // The password dialog (modal), then the list again.
    void InsertUser();
    void DeleteUser();
    void ShowGroups();
    // The dialog InsertUser shows; tests answer it without a modal loop.
    static std::function<int(TFormAddUser& dialog)> ShowAddUser;
};
