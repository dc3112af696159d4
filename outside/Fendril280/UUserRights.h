#pragma once
#include "Fendril280Export.h"
// The current user and the application's permission rules.
//
// Rules (table `rules`) have a type, an object and sub-object they apply to, a set of
// actions, an optional condition and a forbidden flag. Roles (`loginrole`) form a tree; a
// role holds the rules assigned to it (`rolepermissions`) and those of every role above it,
// and a login holds the roles assigned to it (`userroles`).
//
// Evaluation of "may this login do action A on object O (sub-object S)":
//  - inactive rules do not exist for the evaluation;
//  - a rule matches when its object is empty or equals O and its sub-object is empty or
//    equals S (without regard to case), and it covers A (types without actions cover all);
//  - an object no active rule of the type matches is free: everyone may do everything;
//  - otherwise the login needs a matching rule it holds, and no matching forbidden rule it
//    holds (forbidden wins);
//  - a rule with a condition applies only to a record that fulfils the condition (data-row
//    rules: the record of the table; document rules: the document row); asked without a
//    record it does not apply;
//  - a super administrator (database superuser) may do everything;
//  - rights that are not loaded allow nothing.
#include "outside/Fendril280/UTavrinClasses.h"
#include "rtl/UQorRtl.Exception.h"

#include <QObject>
#include <QStringList>
#include <vector>

// A refused right.
class FENDRIL280_EXPORT EUserRights : public EQorException
{
    QOR_EXCEPTION(EUserRights, EQorException)
};

enum TIntRuleType {
    rtTable = 0,
    rtField = 1,
    rtDataRow = 2,
    rtGUI = 3,
    rtDMSFile = 4,
    rtDMSStamp = 5,
    rtReport = 6,
    rtAction = 7,
    rtFolder = 8,
};

enum TIntActionType {
    atRead = 0,
    atWrite = 1,
    atAppend = 2,
    atDelete = 3,
    atComment = 4,
    atPrint = 5,
    atExport = 6,
    atExecute = 7,
};

namespace UUserRights {

// Action mask of a type without actions.
constexpr quint8 NoActionsMask = 0x80;

// Display names of all types, in type order.
FENDRIL280_EXPORT void GetAllRuleTypeNames(QStringList& names);
FENDRIL280_EXPORT QString GetRuleTypeDisplayName(TIntRuleType type);
// Display name of an action for the type.
FENDRIL280_EXPORT QString GetRuleTypeDisplayName(TIntRuleType type, TIntActionType action);
// Bit n set when action n applies to the type; NoActionsMask for a type without actions.
FENDRIL280_EXPORT quint8 GetRuleTypeActions(TIntRuleType type);
FENDRIL280_EXPORT QString GetRuleTypeObjectName(TIntRuleType type);
FENDRIL280_EXPORT QString GetRuleTypeSubobjectName(TIntRuleType type);
// 0 not used, 1 optional, 2 required.
FENDRIL280_EXPORT int GetRuleTypeObjectState(TIntRuleType type);
FENDRIL280_EXPORT int GetRuleTypeSubobjectState(TIntRuleType type);
// The variables a condition of the type may use, for the hint.
FENDRIL280_EXPORT QString GetRuleTypeConditionVars(TIntRuleType type);
// The condition that restricts a rule to the user's own records ("" where there is none).
FENDRIL280_EXPORT QString GetOnlyOnceCondition(TIntRuleType type);
FENDRIL280_EXPORT QString RuleTypeToDBString(TIntRuleType type);
// Raises EConvertError for an unknown string.
FENDRIL280_EXPORT TIntRuleType DBStringToRuleType(const QString& text);

} // namespace UUserRights

// The logged-in user.
class FENDRIL280_EXPORT TUser : public QObject
{
    Q_OBJECT

public:
    explicit TUser(QObject* owner = nullptr);

    // Reads the user of the session's login (DM1); an unknown employee has number 0.
    void Load();
    // Employee number; a positive number is a user with a login.
    int GetMitNr() const { return m_mitNr; }
    QString GetLoginName() const { return m_login; }
    QString GetKurzname() const { return m_kurzname; }
    QString GetName() const { return m_name; }

    // The employee behind a login: number, short name and name; false when there is none.
    static bool GetDBLoginInfo(const QString& login, int& mitNr, QString& kurzname, QString& name);

private:
    int m_mitNr = 0;
    QString m_login;
    QString m_kurzname;
    QString m_name;
};

// The rights of one login (or one role).
class FENDRIL280_EXPORT TUserRights : public QObject
{
    Q_OBJECT

public:
    explicit TUserRights(QObject* owner = nullptr);

    // Loads the rules the login holds and its administrator flags.
    void LoadRights(const QString& login);
    // Loads the rules a role holds (with the roles above it); the login name becomes the
    // role's designation. An unknown id loads nothing.
    void LoadRightsByID(int roleId);
    // Forgets the loaded rules: every check answers false until rights are loaded again.
    void UnloadRights();
    bool Loaded() const { return m_loaded; }
    // The loaded login (or role designation).
    QString FLoginName() const { return m_login; }

    // The time a rule's condition may take, in milliseconds; a condition that takes longer
    // counts as not met (and is logged).
    static int ConditionTimeoutMs;

    // Administrator mode is on.
    bool GetIsAdmin() const { return m_isAdmin; }
    // The login may switch to administrator mode (superuser or member of "SYS.Administratoren").
    bool GetAdmin_User() const { return m_adminUser; }
    // The login is a database superuser.
    bool GetSuperAdmin() const { return m_superAdmin; }
    // The login may see personnel data: a member of "SYS.Personaldaten" (directly or
    // through groups).
    bool GetPersonaldaten() const { return m_personaldaten; }
    // Switches administrator mode on (`on`) or off; an user who is no admin user gets the
    // access error when `raiseError`, else false. Tells the listeners of the data module.
    bool DoAdmin(bool on, bool raiseError = true);
    void UndoAdmin() { DoAdmin(false, false); }
    // Administrator mode or admin user; else the access error (when raiseError) and false.
    bool AdminCheck(bool raiseError = true) const;
    bool SuperAdminCheck(bool raiseError = true) const;
    // Administrator functions may be used by this login.
    bool CheckAdminAllowed() const { return m_adminUser; }
    // Raises the access-denied error.
    [[noreturn]] void DoAcceesError() const;

    // The checks; each raises the access error instead of answering false when raiseError.
    bool CanDoTableAction(const QString& table, TIntActionType action, bool raiseError = false);
    bool CanDoFieldAction(const QString& table, const QString& field, TIntActionType action, bool raiseError = false);
    bool CanDoDataRowAction(const QString& table, qint64 dbrid, TIntActionType action, bool raiseError = false);
    bool CanDoGUIAction(const QString& form, const QString& component, TIntActionType action, bool raiseError = false);
    bool CanDoDMSFileAction(const QString& dokType, qint64 dokId, TIntActionType action, bool raiseError = false);
    bool CanDoDMSStampAction(const QString& dokType, const QString& seal, const QString& login, qint64 dokId,
                             TIntActionType action, bool raiseError = false);
    bool CanDoReportAction(qint64 reportId, TIntActionType action, bool raiseError = false);
    // Action rules have no actions: holding a matching rule allows the action. An action that
    // no rule governs gives `allowIfNoRule`.
    bool CanDoActionAction(const QString& actionName, bool raiseError = false, bool allowIfNoRule = true);

private:
    struct Rule {
        int id = 0;
        TIntRuleType type = rtTable;
        QString object;
        QString subobject;
        quint8 actions = 0;
        QString condition;
        bool forbidden = false;
    };
    struct Record {
        QString table;   // empty: no record
        QString keyField;
        qint64 key = -1;
    };
    static std::vector<Rule> ReadRules(const QString& sql, const QVariantList& params);
    void LoadCatalog();
    void LoadAdminFlags(const QString& login);
    bool Evaluate(TIntRuleType type, const QString& object, const QString& subobject, TIntActionType action,
                  const Record& record, bool allowIfFree);
    bool ConditionHolds(const Rule& rule, const Record& record) const;
    bool Answer(bool allowed, bool raiseError) const;

    bool m_loaded = false;
    QString m_login;
    int m_mitNr = 0;
    bool m_isAdmin = false;
    bool m_adminUser = false;
    bool m_superAdmin = false;
    bool m_personaldaten = false;
    std::vector<Rule> m_held;    // active rules the login holds
    std::vector<Rule> m_catalog; // every active rule
};

// The session's user and rights, read for the login of DM1 on first use (and again when the
// session changes). Shared; callers never free them.
FENDRIL280_EXPORT TUser& CurrentUser();
FENDRIL280_EXPORT TUserRights& CurrentRights();
// Drops both, so that the next use reads them again (after a new login).
FENDRIL280_EXPORT void ResetCurrentUser();

// The rule catalog.
class FENDRIL280_EXPORT TRules : public TQorClass2
{
    Q_OBJECT

public:
    explicit TRules(QObject* owner = nullptr);

    // The whole catalog.
    void SearchAll();
    // The rules a role holds; with `withParentRoles` also those of the roles above it. Each
    // row carries the holding role in `lro_id` (the nearest one).
    void SearchByRole(int roleId, bool withParentRoles);

    // Actions of the current rule.
    quint8 GetActiveActions() const;
    // Sets or clears one action of the current rule, which must be in edit state.
    void SetActiveAction(TIntActionType action, bool on);

private:
    QString SelectPart() const;
};

// The role catalog and the assignments.
class FENDRIL280_EXPORT TUserRoles : public TQorClass2
{
    Q_OBJECT

public:
    explicit TUserRoles(QObject* owner = nullptr);

    // The whole catalog; without `withOwnRoles` only the shared roles.
    void SearchAll(bool withOwnRoles);
    // The roles of a login (with `withParentRoles` also those above them), their level in
    // `ebene` (0 for an assigned role); with `onlyShared` the login's own role is left out.
    void SearchByLogin(const QString& login, bool withParentRoles, bool onlyShared);

    // Writes to the permission tables are for administrators: each of the following checks
    // the session's AdminCheck first.
    // Rules held by a role.
    void AddRule(int roleId, int ruleId);
    void RemoveRule(int roleId, int ruleId);
    // The same for the current role.
    void AddRule(int ruleId);
    void RemoveRule(int ruleId);
    // Roles held by a login.
    void AddRole(int roleId, const QString& login);
    void RemoveRole(int roleId, const QString& login);

private:
    int CurrentRoleId() const;
};
