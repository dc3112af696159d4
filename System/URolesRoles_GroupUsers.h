#pragma once
// Database logins, group roles and their memberships: the statements behind the user
// list, the group list, the password dialog and the membership editor.
//  - names reach the server only as quoted identifiers, passwords only as the SCRAM
//    verifier that the client computes (never the typed text, never in a log);
//  - every action is one transaction: a login with its grant, all rows of one take-in or
//    removal; a refused row changes nothing.
#include "outside/Heskel280/UModulForm.h"

#include <QList>
#include <QString>
#include <QStringList>

class TQorDatabase;
class TUserRights;

namespace URolesRoles_GroupUsers {

// "~name" is a group in the lists; the mark is dropped once at the start.
QString StripGroupMark(const QString& name);

// The grant rule: super administrators, and the admin user with the personnel-data flag,
// may take anything in; everybody else nothing that begins "SYS.Personaldaten".
bool GrantAllowed(const TUserRights& rights, const QString& name);
// Tenant roles are not edited here.
bool IsTenantRole(const QString& name);
// The roles that may become or stop being members of the edited role name this way.
bool IsCreateRoleGroup(const QString& name);

struct TMemberRow
{
    QString RolName; // as the list shows it ("~" for groups)
    bool IsGroup = false;
};

// "Aufnehmen": for each row a group row makes the edited role a member of the group, a
// login row makes the login a member of the edited role. Refused as a whole (nothing
// changed, the message names the rows) when the grant rule or the tenant test fails for
// the edited role or any row. Returns the last processed name.
QString TakeIn(TQorDatabase& db, const TUserRights& rights, const QString& role, const QList<TMemberRow>& rows);
// "Entfernen": the reverse; leaving "SYS.Administratoren" or "SYS.Personaldaten" takes
// CREATEROLE from a login that is in neither group any more.
QString Remove(TQorDatabase& db, const QString& role, const QList<TMemberRow>& rows);

// The statements of the two lists of the membership editor (parameter :rolname / :groname).
QString GroupUsersSql();
QString GroupNoUsersSql(bool isGroupEditing);

} // namespace URolesRoles_GroupUsers

namespace UAddUser {
// Creates the login with the "SYS.Tavrin-User" role. Different passwords raise "Password
// does not match" and execute nothing; an empty name or password, or an existing role of
// that name, is refused before anything runs.
void CreateLogin(TQorDatabase& db, const QString& name, const QString& password, const QString& confirm);
} // namespace UAddUser

namespace UUserManage {
// The user list: logins of this tenant (or of none) above the server's own.
QString UsersSql();
// DROP USER after asking (RaiseDelete); false when the user said No.
bool DropLogin(TQorDatabase& db, const QString& name);
} // namespace UUserManage

namespace UGroupManage {
// The group list: groups of this tenant, of none, and the system roles.
QString GroupsSql();
// A new group administered by "SYS.Administratoren", in the tenant when there is one.
void CreateGroup(TQorDatabase& db, const QString& name);
// DROP ROLE after asking; system and tenant roles are refused.
bool DropGroup(TQorDatabase& db, const QString& name);
} // namespace UGroupManage

// ---------------------------------------------------------------- membership editor


class QLabel;
class QPushButton;
class TQorGridView;
class TServSQL2;

// "Gruppe hat Mitglieder": the roles in the edited role (left) and the others (right).
class TFormRolesRoles : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormRolesRoles(QObject* owner);

    QString _Role;
    bool isGroupEditing = false;

    TServSQL2* ServSqlGroupUsers = nullptr;
    TServSQL2* ServSqlGroupNoUsers = nullptr;
    TQorGridView* GridUsers = nullptr;
    TQorGridView* GridNoUsers = nullptr;
    QPushButton* BtGrant = nullptr;
    QPushButton* BtDelGrant = nullptr;
    QLabel* pHinweis = nullptr;

    // The steps after creation: columns, datasets, buttons, captions.
    void Open(const QString& role, bool isGroup);
    void BtGrantClick();
    void BtDelGrantClick();
    // The enabling after a scroll of either list.
    void UpdateButtons();

private:
    QList<URolesRoles_GroupUsers::TMemberRow> ChosenRows(TQorGridView* view) const;
    void Reload();
};

namespace URolesRoles_GroupUsers {
// Creates the editor for a role (without owner), shows it and returns it.
TFormRolesRoles* EditRole(const QString& role, bool isGroup);
} // namespace URolesRoles_GroupUsers
