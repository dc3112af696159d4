#pragma once
// Roles and permission rules: what the roles-and-rules window decides and writes, kept
// apart from its controls so that every decision can be driven and checked on its own.
//  - the rule editor: how it adapts to a rule type, the only-own condition, the required
//    object check before a post, the values of a new rule;
//  - assignments: rules to roles, roles to logins, rules to a login's own role, with the
//    refusals for role 1 and the login's own role;
//  - dragging and the shared tree menu: which drops are accepted, which items are offered;
//  - the rights tester: which checks each section runs and the colour of every panel;
//  - the three repairs of the role tables.
// Writes to the permission tables go through the business datasets, which check the
// session's administrator right; the server grants writing them to administrators only.
#include "outside/Fendril280/UUserRights.h"
#include "outside/Heskel280/UModulForm.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class TQorDatabase;

namespace UUserRights_RolesAndRulesForm {

// ---------------------------------------------------------------- rule editor

struct TRuleEditorAction
{
    QString Caption;
    int Action = 0; // TIntActionType
    bool Checked = false;
};

// What the editor shows for a rule of a type (the eight adapt steps).
struct TRuleEditorState
{
    TIntRuleType Type = rtTable;
    QString TypeName;
    std::vector<TRuleEditorAction> Actions;
    bool PickEnabled = false;
    QString ObjectCaption;
    QString SubobjectCaption;
    bool ObjectEnabled = false;
    bool SubobjectEnabled = false;
    bool ActionsEnabled = true;
    bool ForbiddenEnabled = true;
    bool OnlyOwnEnabled = true;
    bool OnlyOwnChecked = false;
    bool ConditionEnabled = true;
    QString ConditionVars;
    QString ObjectEditName;
    QString SubobjectEditName;
};

TRuleEditorState AdaptToRuleType(TIntRuleType type, quint8 activeActions, const QString& condition,
                                 bool newlyInserted, bool superAdmin);
// The type of a stored rule: type 0 for none.
TIntRuleType RuleTypeOf(const QVariant& ruType);
// The component names of the object and sub-object edits per type ("" where none).
QString ObjectEditName(TIntRuleType type);
QString SubobjectEditName(TIntRuleType type);

// The condition the only-own box asks for when it changes to `checked`.
QString OnlyOwnTarget(TIntRuleType type, const QString& condition, bool checked);

// Before a rule is posted: a required object or sub-object must be given; else the
// critical error 17314 with its name (shown, then the silent abort).
void CheckRequiredObjects(TIntRuleType type, const QString& object, const QString& subobject);

// "Neu anlegen": a root rule of type 0 on an empty catalog or a root rule, else a sibling
// with the current rule's parent and type.
struct TNewRule
{
    QVariant Parent; // null: a root rule
    QString TypeDBString;
};
TNewRule NewRuleFor(bool catalogEmpty, const QVariant& currentParent, const QVariant& currentType);

// ---------------------------------------------------------------- assignments

// Rule relation page: adds the rule to the current role of `rolesCatalog` unless that role
// holds it already (through itself or a role above it: `activeRules` are the role's rules
// as SearchByRole gives them). True when something was written; `activeRules` is then
// refreshed and positioned on the rule.
bool AssignRuleToRole(TUserRoles& rolesCatalog, TRules& activeRules, int ruleId);
// Removes the rule from the role that actually holds it (the row's `lro_id`); false when
// the role's list does not hold it.
bool RemoveRuleFromHolder(TUserRoles& rolesCatalog, TRules& activeRules, int ruleId);

// User page: gives the login the role unless it has it. True when something was written.
bool AssignRoleToLogin(TUserRoles& loginRoles, const QString& login, int roleId);
// Takes a role from the login: its own role (12274) and role 1 (17200) are refused.
void TakeRoleFromLogin(TUserRoles& loginRoles, const QString& login, int roleId, const QString& roleBez);
// Whether rules of the focused role may be changed here: only the login's own role.
bool IsOwnRole(const QString& login, const QString& roleBez, bool shared);
// Adds a rule to the focused role of `loginRoles` when it is the login's own role and does
// not hold the rule yet (`userRules`: that role's rules); true when something was written.
bool AssignRuleToOwnRole(TUserRoles& loginRoles, TRules& userRules, const QString& login, int ruleId);
// Removes a rule from the focused role when it is the login's own role; true when written.
bool RemoveRuleFromOwnRole(TUserRoles& loginRoles, TRules& userRules, const QString& login, int ruleId);

// ---------------------------------------------------------------- drag and menu

// Names of the window's trees and grid, as the drag and menu rules use them.
inline constexpr char kTreeRuleStructur[] = "treeRuleStructur";
inline constexpr char kTreeLRolesStructur[] = "treeLRolesStructur";
inline constexpr char kTreeLRolesSelection[] = "treeLRolesSelection";
inline constexpr char kTreeRulesActive[] = "treeRulesActive";
inline constexpr char kTreeRulesSelection[] = "treeRulesSelection";
inline constexpr char kTreeLoginRoles[] = "treeLoginRoles";
inline constexpr char kTreeLRolesCatalog[] = "treeLRolesCatalog";
inline constexpr char kTreeRulesCatalog[] = "treeRulesCatalog";
inline constexpr char kGridUserRules[] = "gridviewUserRules";

// The shared drag-over rule: moves inside the two structure trees, and the six pairs
// between a catalog and an assigned list while a key is being dragged.
bool AcceptDrop(const QString& source, const QString& target, int draggedItemId, bool proposed);

// The items of the shared tree menu for the component it pops up on.
struct TTreeMenuState
{
    bool ExpandEnabled = false;
    bool CollapseEnabled = false;
    bool AddVisible = false, AddEnabled = false, AddDefault = false;
    bool RemoveVisible = false, RemoveEnabled = false, RemoveDefault = false;
    bool MoveToRootEnabled = false;
};
TTreeMenuState TreeMenuStateFor(const QString& component, bool rulesCatalogVisible, bool selectedHasParent);
// The component whose double-click the add / remove item runs; a component without one
// raises the critical error "kein Ereignis für …".
QString AddTargetFor(const QString& component);
QString RemoveTargetFor(const QString& component);
void CheckMoveToRootTarget(const QString& component);

// ---------------------------------------------------------------- rights tester

inline constexpr quint32 kPanelGreen = 0x00FF00;
inline constexpr quint32 kPanelRed = 0x0000FF;
inline constexpr quint32 kPanelGrey = 0x808080;
// Panel of the action rule ("N").
inline constexpr int kPanelN = 7;

struct TTesterInput
{
    QString FormName, ComponentName;
    QString TableName, FieldName, Dbrid;
    QString ActionName;
    QString DokType, DokID, DokSeal;
    QString ReportID;
};

enum TTesterSection { tsGUI, tsTable, tsField, tsDataRow, tsAction, tsDMSFile, tsDMSStamp, tsReport };
inline constexpr int kTesterSections = 8;

struct TTesterSectionResult
{
    QString Caption;
    QString Footnote;
    bool Evaluated = false;
    // The evaluated panels (action number, 7 for "N") and their colours.
    QList<int> Panels;
    QList<quint32> Colours;
    quint32 ColourOf(int action) const;
};

// An empty or non-numeric numeric input counts as -1.
qint64 NumericInput(const QString& text);
// Evaluates every section with the rights object (never the session's).
std::array<TTesterSectionResult, kTesterSections> EvaluateTester(TUserRights& rights, const TTesterInput& input);
// Loads the tested rights by login; returns the name to show ("" when unknown).
QString LoadTesterLogin(TUserRights& rights, const QString& login);
// Loads the tested rights by role id (text; -1 when no number); returns the role's name.
QString LoadTesterRoleID(TUserRights& rights, const QString& roleId);

// ---------------------------------------------------------------- repairs

// "Datenbankrollen zuweisen/aktualisieren": the database groups of the login as roles.
void RepairDatabaseRoles(TQorDatabase& db, const QString& login);
// "Standardbenutzerrollen reparieren": role 1 and the own role for every login.
void RepairDefaultUserRoles(TQorDatabase& db);
// The plain "OK" box after a repair, captioned "TAVRIN ERP".
void ShowRepairOk();
// "Benutzerrollen abgleichen": what it would do: own roles to create (employees without
// one) and to delete (no employee and no database login of that name).
struct TSyncPlan
{
    QStringList Create;
    QStringList Delete;
};
TSyncPlan SyncUserRolesPlan(TQorDatabase& db);
// Asks (naming both counts) and, on Yes, aligns the own roles and repairs the default roles
// in one transaction. False when the user said No (nothing changed).
bool SyncUserRoles(TQorDatabase& db);

} // namespace UUserRights_RolesAndRulesForm

// ---------------------------------------------------------------- the window


class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "Rollenstruktur und Berechtigungsregeln". Built so far: the rights tester page and, on the
// user-rights page, the login look-up with the three repair buttons.
class TFormRolesAndRules : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormRolesAndRules(QObject* owner);

    QTabWidget* pagesRegisterControl = nullptr;
    QWidget* regRuleStructur = nullptr;
    QWidget* regLRoleStructur = nullptr;
    QWidget* regRuleRelation = nullptr;
    QWidget* regUserRights = nullptr;
    QWidget* regRightCheck = nullptr;

    // The tester's rights object: never the session's.
    TUserRights* UserRights = nullptr;
    QLineEdit *edCheckLogin = nullptr, *edCheckRoleID = nullptr, *edCheckName = nullptr;
    QLineEdit *edFormName = nullptr, *edComponentName = nullptr, *edTableName = nullptr, *edFieldName = nullptr,
              *eddbrid = nullptr, *edActionName = nullptr, *edDokType = nullptr, *edDokID = nullptr,
              *edDokSeal = nullptr, *edReportID = nullptr;
    // The panel of a section and action (7: "N"); null where the section has none.
    QLabel* Panel(int section, int action) const;
    // The colour the panel shows ($BBGGRR), or 0 for its designed look.
    quint32 PanelColour(int section, int action) const;

    // User-rights page.
    QString FLoadedUserLogin;
    QLineEdit *edLogin = nullptr, *edKurzname = nullptr, *edMitNr = nullptr, *edName = nullptr;
    QPushButton *btRepairDbRoles = nullptr, *btRepairDefaultRoles = nullptr, *btSyncRoles = nullptr;

    void CheckLoginChanged();
    void CheckLoginExit();
    void CheckRoleIdExit();
    void EvaluatePanels();
    void ShowRightCheckPage();
    void LoginChanged();
    void LoginExit();
    void RepairDbRolesClick();
    void RepairDefaultRolesClick();
    void SyncRolesClick();

private:
    QLabel* m_panels[UUserRights_RolesAndRulesForm::kTesterSections][8] = {};
    quint32 m_colours[UUserRights_RolesAndRulesForm::kTesterSections][8] = {};
};
