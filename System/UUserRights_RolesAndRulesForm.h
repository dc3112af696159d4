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


// ---------------------------------------------------------------- row colours

// Background colours of the trees and grids ($BBGGRR).
inline constexpr quint32 kRowGrey = 0xC8C8C8;
inline constexpr quint32 kRowOrange = 0x7CC7FC;
inline constexpr quint32 kRowInvisible = 0x80FFFF;

// What a row's colour depends on.
struct TRowValues
{
    bool IsActive = true;
    bool IsVisible = true;
    bool Recursive = false;
    int LroId = 0;
    bool Shared = true;
    int Ebene = 0;
    // The role the rows belong to: the role selected in the role catalog (rules held on the
    // relation page) or the focused login role (user rules); its shared state.
    int SelectedRoleId = 0;
    bool SelectedRoleShared = false;
};
// The background of a row of the control ($BBGGRR), 0 when it keeps its look.
quint32 RowColour(const QString& control, const TRowValues& row);
// Whether a cell is coloured: a selected cell of the focused control only in its
// designation column.
bool ColourCell(bool selected, bool controlFocused, const QString& fieldName);

// The text of the relation page's "active rules" box: its caption and the number of rows.
QString ActiveRulesCaption(int rows);

} // namespace UUserRights_RolesAndRulesForm

// ---------------------------------------------------------------- the window


#include "outside/Gorvath280/UQorRtl.Events.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class TDataSet;
class TFrameDBNav;
class TQorBalloonHint;
class TMenuItem;
class TPopupMenu;
class TQorDBCheckBox;
class TQorDBEdit;
class TQorDBMemo;
class TQorDBTreeView2;
class TQorGridView;
class TServSQL2;
class TTreeList;

// "Rollenstruktur und Berechtigungsregeln": the rule catalog with its editor, the role
// catalog, rules of a role, roles and own rules of a login, and the rights tester.
class TFormRolesAndRules : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormRolesAndRules(QObject* owner);
    ~TFormRolesAndRules() override;

    QTabWidget* pagesRegisterControl = nullptr;
    QWidget* regRuleStructur = nullptr;
    QWidget* regLRoleStructur = nullptr;
    QWidget* regRuleRelation = nullptr;
    QWidget* regUserRights = nullptr;
    QWidget* regRightCheck = nullptr;

    // Datasets; only those of the shown page are open.
    TRules* RulesCatalog = nullptr;
    TRules* RulesActive = nullptr;
    TRules* UserRules = nullptr;
    TUserRoles* LRolesCatalog = nullptr;
    TUserRoles* LoginRoles = nullptr;
    TServSQL2* LRolesWithRule = nullptr;
    TServSQL2* UsersWithLRole = nullptr;

    TQorDBTreeView2 *treeRuleStructur = nullptr, *treeLRolesStructur = nullptr, *treeLRolesSelection = nullptr,
                    *treeRulesActive = nullptr, *treeRulesSelection = nullptr, *treeLoginRoles = nullptr,
                    *treeLRolesCatalog = nullptr, *treeRulesCatalog = nullptr;
    TQorGridView *gridviewLRolesWithRule = nullptr, *gridviewUsersWithLRole = nullptr, *gridviewUserRules = nullptr;
    QGroupBox *gbAktiv = nullptr, *gbRulesCatalog = nullptr;
    QLabel* lbRulesCatalogHidden = nullptr;
    // Navigator frames (refresh and moving) on the two catalogs; the rule and role editors
    // insert, post and delete themselves.
    TFrameDBNav *navRulesCatalog = nullptr, *navLRolesCatalog = nullptr;

    // Rule editor.
    TQorDBEdit *ru_id = nullptr, *ru_bez = nullptr;
    // Renamed per rule type (the look-up is found by the edit's name).
    TQorDBEdit *edObject = nullptr, *edSubobject = nullptr;
    QLineEdit *ru_object_bez = nullptr, *ru_subobject_bez = nullptr;
    QComboBox* pickRuleType = nullptr;
    QListWidget* clActions = nullptr;
    QLabel *lbObject = nullptr, *lbSubObject = nullptr, *lbConditionVars = nullptr;
    TQorBalloonHint* hintConditionVars = nullptr;
    TQorDBCheckBox *ru_isactive = nullptr, *ru_isvisible = nullptr, *ru_forbidden = nullptr;
    QCheckBox* cbOnlyOwnObjects = nullptr;
    TQorDBMemo* ru_condition = nullptr;
    QPushButton *btNewRule = nullptr, *btSaveRule = nullptr;

    // The shared menu of the trees and the grid.
    TPopupMenu* menuDefaultTrees = nullptr;
    TMenuItem *moTreeMenuExpand = nullptr, *moTreeMenuCollapse = nullptr, *moTreeMenuAdd = nullptr,
              *moTreeMenuRemove = nullptr, *moTreeMenuMoveToRoot = nullptr;

    int DraggedItemID = -1;
    bool IgnoreCbChanges = false;
    // How often a page's after-scroll handler ran (a page load runs one).
    int AfterScrollRuns = 0;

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

    // Page loading and the after-scroll handlers.
    void PageChange();
    void RulesCatalogAfterScroll();
    void LRolesCatalogAfterScroll();
    void LoginRolesAfterScroll();

    // Rule editor.
    void AdaptToType(TIntRuleType type);
    void RuleTypeChange(int index);
    void ActionClicked(QListWidgetItem* item);
    void OnlyOwnChanged(bool checked);
    void NewRuleClick();
    void SaveRuleClick();
    void RuleBeforePost();

    // Assignments: the double-click of a tree or the grid, by component name.
    void DblClick(const QString& component);
    // A drag from `source`: the dragged key; a grid drag on a group row or without a
    // focused row does not start (silent abort).
    void StartDrag(const QString& source);
    void EndDrag();
    // A drop of the dragged key onto `target`; false when the drop is not accepted.
    bool DropOn(const QString& target, const QString& source);
    // Moves nodes of a structure tree under `newParent` (null: the root).
    void MoveNodes(TQorDBTreeView2* tree, const QVariantList& keys, const QVariant& newParent);
    // The tree menu for a component: its items' states, and the three commands.
    void TreeMenuPopup(const QString& component);
    void TreeMenuAdd(const QString& component);
    void TreeMenuRemove(const QString& component);
    void TreeMenuMoveToRoot(const QString& component);

    void HandleIsAdminEvent(QObject* sender, TQorEventFlags flags);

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
    void BuildRulePage();
    void BuildRolePage();
    void BuildRelationPage();
    void BuildUserTrees(QWidget* host);
    void WireTrees();
    void WireDeleteFocus();
    TQorDBTreeView2* MakeTree(QWidget* parent, const QString& name, const QString& key, const QString& parentField,
                              const QStringList& fields);
    TQorDBTreeView2* TreeByName(const QString& name) const;
    TDataSet* DataSetOf(QObject* businessDataSet) const;
    // The after-scroll of a dataset: the business layer's own, then the window's.
    void AttachAfterScroll(bool attach);
    void FollowPartner(TQorDBTreeView2* from);
    void FollowExpand(TQorDBTreeView2* from, const QVariant& key, bool expanded);
    void UpdateActiveCaption();
    void ApplyAdminState();
    void CloseAll();
    QVariant FocusedKey(TQorDBTreeView2* tree) const;
    int FocusedGridRuleId() const;

    QLabel* m_panels[UUserRights_RolesAndRulesForm::kTesterSections][8] = {};
    quint32 m_colours[UUserRights_RolesAndRulesForm::kTesterSections][8] = {};
    std::function<void(TDataSet&)> m_ownAfterScroll[3];
    std::function<void(TDataSet&)> m_ownAfterInsert, m_ownBeforePost;
    bool m_following = false;
    bool m_loadingPage = false;
};
