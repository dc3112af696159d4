#pragma once
// The group list ("Rolle beinhaltet"). The statements and checks are in
// URolesRoles_GroupUsers.h (UGroupManage).
#include "outside/Heskel280/UModulForm.h"

#include <functional>

class QAction;
class TQorGridView;
class TServSQL2;

class TFormGroups : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormGroups(QObject* owner);

    TServSQL2* ServSqlGroups = nullptr;
    TQorGridView* GridGroups = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionDelete = nullptr;

    void Load();
    // After each scroll: system and tenant roles cannot be dropped here.
    void UpdateActions();
    // Asks for the name, creates the group and positions the list on it.
    void InsertGroup();
    void DeleteGroup();
    void ShowMembers();
    // The name input; tests answer it. Empty: nothing is created.
    static std::function<QString(const QString& caption, const QString& prompt)> AskName;
};
