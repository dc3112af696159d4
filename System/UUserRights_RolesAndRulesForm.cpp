/*
 * Maintains access rules and roles, assigns them to each other and to logins, and tests what a
 * login or role may do, all in one tabbed window. The free functions in the first half decide or
 * change something from plain values, datasets or a database and know nothing of the form; the
 * form below them feeds them its edits and shows the results. On the user-rights page, typing a
 * login clears what was loaded, and leaving the edit looks the login up and fills four datasets
 * again. The tester has its own rights object, loaded by login or by role ID, and every input
 * change recolours the panels from it. The form's constructor builds datasets, pages and controls
 * first, then wires the handlers, and loads the first page last.
 */
#include "System/UUserRights_RolesAndRulesForm.h"
#include "System/UTransaction.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"

#include <QPair>
#include <limits>
#include <memory>

namespace UUserRights_RolesAndRulesForm {

namespace {

QString text(int number)
{
    return TavrinCommon::makeText(number, QStringLiteral("*"));
}

// Input made only of blanks counts as empty, so a tester section stays grey for it.
bool filled(const QString& s)
{
    return !s.trimmed().isEmpty();
}


} // namespace

// ---------------------------------------------------------------- rule editor

QString ObjectEditName(TIntRuleType type)
{
    // The three types that refer to a table share one edit, and the two document types share
    // another. A folder has no object: it leaves the switch and gets an empty name. There is no
    // default branch, so a compiler can warn when a new rule type is not handled here.
    switch (type) {
    case rtTable:
    case rtField:
    case rtDataRow:
        return QStringLiteral("ru_object_table");
    case rtGUI:
        return QStringLiteral("ru_object_form");
    case rtDMSFile:
    case rtDMSStamp:
        return QStringLiteral("ru_object_doktype");
    case rtReport:
        return QStringLiteral("ru_object_report");
    case rtAction:
        return QStringLiteral("ru_object_action");
    case rtFolder:
        break;
    }
    return {};
}

// Types without a subobject edit (table, report, action, folder) take the default branch and yield
// an empty name.
QString SubobjectEditName(TIntRuleType type)
{
    switch (type) {
    case rtField:
        return QStringLiteral("ru_subobject_field");
    case rtDataRow:
        return QStringLiteral("ru_subobject_dbrid");
    case rtGUI:
        return QStringLiteral("ru_subobject_comp");
    case rtDMSFile:
        return QStringLiteral("ru_subobject_dokid");
    case rtDMSStamp:
        return QStringLiteral("ru_subobject_dokseal");
    default:
        break;
    }
    return {};
}

// A null type, as in a row not filled in yet, is read as a table rule. NewRuleFor relies on this
// when it copies the type of the current row.
TIntRuleType RuleTypeOf(const QVariant& ruType)
{
    if (ruType.isNull())
        return rtTable;
    return UUserRights::DBStringToRuleType(ruType.toString());
}

// Derives the whole state of the rule editor from the rule's type, its action bits and its
// condition text. Nothing is kept between calls, so a change to any of these inputs needs a new
// call.
TRuleEditorState AdaptToRuleType(TIntRuleType type, quint8 activeActions, const QString& condition,
                                 bool newlyInserted, bool superAdmin)
{
    TRuleEditorState st;
    st.Type = type;
    st.TypeName = UUserRights::GetRuleTypeDisplayName(type);
    // A mask of 128 marks a type without actions.
    quint8 mask = UUserRights::GetRuleTypeActions(type);
    // Without this reset the marker bit itself would pass the test below and offer an action with
    // index 7.
    if (mask == UUserRights::NoActionsMask)
        mask = 0;
    for (int a = 0; a < 8; ++a) {
        // Bit a stands for action a. With a mask of 11 (bits 0, 1 and 3) the editor offers actions
        // 0, 1 and 3; with activeActions 2 only action 1 of these is ticked. Active bits outside
        // the mask are not shown.
        if (mask & (1u << a))
            st.Actions.push_back({UUserRights::GetRuleTypeDisplayName(type, TIntActionType(a)), a,
                                  (activeActions & (1u << a)) != 0});
    }
    st.PickEnabled = newlyInserted || superAdmin;
    // The states mean: 0 the edit is disabled, 1 the value is optional and the caption gets a
    // prefix, 2 the value is required, which CheckRequiredObjects enforces.
    const int objState = UUserRights::GetRuleTypeObjectState(type);
    const int subState = UUserRights::GetRuleTypeSubobjectState(type);
    const QString optional = text(17188) + u' ';
    st.ObjectCaption = (objState == 1 ? optional : QString()) + UUserRights::GetRuleTypeObjectName(type);
    st.SubobjectCaption = (subState == 1 ? optional : QString()) + UUserRights::GetRuleTypeSubobjectName(type);
    st.ObjectEnabled = objState != 0;
    st.SubobjectEnabled = subState != 0;
    const bool folder = type == rtFolder;
    st.ActionsEnabled = !folder;
    st.ForbiddenEnabled = !folder;
    st.OnlyOwnEnabled = !folder;
    const QString onlyOwn = UUserRights::GetOnlyOnceCondition(type);
    // The tick is not stored anywhere; it is read back from the condition text, which must equal
    // the type's own condition apart from outer blanks. The isEmpty test matters for types without
    // such a condition: an empty rule condition would otherwise compare equal and show the box
    // ticked.
    st.OnlyOwnChecked = !folder && !onlyOwn.isEmpty() && condition.trimmed() == onlyOwn;
    // While the box is ticked the condition is locked, because editing the text would break the
    // comparison that keeps the tick.
    st.ConditionEnabled = !folder && !st.OnlyOwnChecked;
    st.ConditionVars = UUserRights::GetRuleTypeConditionVars(type);
    st.ObjectEditName = ObjectEditName(type);
    st.SubobjectEditName = SubobjectEditName(type);
    return st;
}

// Returns the condition text a rule should have after the box was switched. Ticking replaces any
// text with the type's own condition. Unticking clears the text only if it is that condition; a
// condition written by hand comes back unchanged.
QString OnlyOwnTarget(TIntRuleType type, const QString& condition, bool checked)
{
    const QString onlyOwn = UUserRights::GetOnlyOnceCondition(type);
    if (!checked && condition.trimmed() == onlyOwn)
        return {};
    if (!checked)
        return condition;
    return onlyOwn;
}

// Rejects a rule whose object or subobject has state 2 but holds nothing or only blanks. The
// object is tested first, so when both are missing the message names the object.
void CheckRequiredObjects(TIntRuleType type, const QString& object, const QString& subobject)
{
    if (UUserRights::GetRuleTypeObjectState(type) == 2 && object.trimmed().isEmpty())
        TavrinUtils::RaiseCriticalError(text(17314).replace(QStringLiteral("%s"), UUserRights::GetRuleTypeObjectName(type)));
    if (UUserRights::GetRuleTypeSubobjectState(type) == 2 && subobject.trimmed().isEmpty())
        TavrinUtils::RaiseCriticalError(
            text(17314).replace(QStringLiteral("%s"), UUserRights::GetRuleTypeSubobjectName(type)));
}

// Chooses parent and type for a new rule. With an empty catalog or a current rule at the root, the
// new one becomes a table rule at the root; otherwise it becomes a sibling of the current rule
// with the same type.
TNewRule NewRuleFor(bool catalogEmpty, const QVariant& currentParent, const QVariant& currentType)
{
    if (catalogEmpty || currentParent.isNull())
        return {QVariant(), UUserRights::RuleTypeToDBString(rtTable)};
    // Going through RuleTypeOf turns a null type into the table type instead of passing the null
    // on.
    return {currentParent, UUserRights::RuleTypeToDBString(RuleTypeOf(currentType))};
}

// ---------------------------------------------------------------- assignments

bool AssignRuleToRole(TUserRoles& rolesCatalog, TRules& activeRules, int ruleId)
{
    // A rule that is already listed is not added again. Locate has then moved the cursor to it, so
    // the user sees the existing row, and false tells the caller that nothing was written.
    if (activeRules.FGetActive() && activeRules.Locate(QStringLiteral("ru_id"), ruleId))
        return false;
    rolesCatalog.AddRule(ruleId);
    // Refresh and Locate both move the cursor, so the controls are held until the new row is
    // focused. DisableControls and EnableControls must stay paired, which is why the catch branch
    // enables them again before it passes the error on.
    activeRules.DisableControls();
    try {
        activeRules.Refresh();
        activeRules.Locate(QStringLiteral("ru_id"), ruleId);
    } catch (...) {
        activeRules.EnableControls();
        throw;
    }
    activeRules.EnableControls();
    return true;
}

bool RemoveRuleFromHolder(TUserRoles& rolesCatalog, TRules& activeRules, int ruleId)
{
    // This Locate is more than a test: the holder is read from the row it moves to.
    if (!activeRules.FGetActive() || !activeRules.Locate(QStringLiteral("ru_id"), ruleId))
        return false;
    // The role that loses the rule comes from the located row, not from the role focused in the
    // catalog. It has to be read before the Refresh, after which the row may be gone.
    const int holder = activeRules.AsInteger(QStringLiteral("lro_id"));
    rolesCatalog.RemoveRule(holder, ruleId);
    activeRules.Refresh();
    return true;
}

// A login's own role is a role that is not shared and bears the login's name in any case. Login "
// ABC" and role "abc" match; an empty login matches nothing, even a role with an empty name.
bool IsOwnRole(const QString& login, const QString& roleBez, bool shared)
{
    return !shared && !login.trimmed().isEmpty() && roleBez.compare(login.trimmed(), Qt::CaseInsensitive) == 0;
}

bool AssignRoleToLogin(TUserRoles& loginRoles, const QString& login, int roleId)
{
    if (!loginRoles.FGetActive() || login.trimmed().isEmpty())
        return false;
    // When the role is held already, the cursor stays on it and nothing is written.
    if (loginRoles.Locate(QStringLiteral("lro_id"), roleId))
        return false;
    loginRoles.AddRole(roleId, login);
    loginRoles.Refresh();
    loginRoles.Locate(QStringLiteral("lro_id"), roleId);
    return true;
}

// Raises an error for the two roles a login must keep, its own role and role 1, and removes any
// other. The name alone decides about the own role here; the shared flag is not consulted. The
// form falls back to role 1 when it finds no own role to focus.
void TakeRoleFromLogin(TUserRoles& loginRoles, const QString& login, int roleId, const QString& roleBez)
{
    if (roleBez.compare(login.trimmed(), Qt::CaseInsensitive) == 0)
        TavrinUtils::RaiseCriticalError(text(12274));
    if (roleId == 1)
        TavrinUtils::RaiseCriticalError(text(17200));
    // Comes after the checks, so role 1 is refused with an error even when no login is given.
    if (login.trimmed().isEmpty())
        return;
    loginRoles.RemoveRole(roleId, login);
    // The removal does not depend on the dataset being open; only the reload does.
    if (loginRoles.FGetActive())
        loginRoles.Refresh();
}

namespace {
// The focused role of the login roles, when it is the login's own.
bool focusedOwnRole(TUserRoles& loginRoles, const QString& login, int& roleId)
{
    // The fields read below belong to the current row, so an open dataset with at least one row is
    // the precondition. The caller's roleId is written only on success.
    if (!loginRoles.FGetActive() || loginRoles.IsEmpty())
        return false;
    if (!IsOwnRole(login, loginRoles.AsString(QStringLiteral("lro_bez")), loginRoles.AsBoolean(QStringLiteral("lro_shared"))))
        return false;
    roleId = loginRoles.AsInteger(QStringLiteral("lro_id"));
    return true;
}
} // namespace

// Adds a rule directly to the login's own role. It works only while that role is the focused row
// of loginRoles; with another role focused it returns false and writes nothing.
bool AssignRuleToOwnRole(TUserRoles& loginRoles, TRules& userRules, const QString& login, int ruleId)
{
    int roleId = 0;
    if (!userRules.FGetActive() || !focusedOwnRole(loginRoles, login, roleId))
        return false;
    // A rule already listed for the user is only focused, so no second assignment arises.
    if (userRules.Locate(QStringLiteral("ru_id"), ruleId))
        return false;
    loginRoles.AddRule(roleId, ruleId);
    userRules.Refresh();
    userRules.Locate(QStringLiteral("ru_id"), ruleId);
    return true;
}

// Counterpart of AssignRuleToOwnRole, with the same need for a focused own role. The removal names
// that role's id, so assignments of the same rule to other roles are left alone.
bool RemoveRuleFromOwnRole(TUserRoles& loginRoles, TRules& userRules, const QString& login, int ruleId)
{
    int roleId = 0;
    if (!userRules.FGetActive() || !focusedOwnRole(loginRoles, login, roleId))
        return false;
    loginRoles.RemoveRule(roleId, ruleId);
    userRules.Refresh();
    return true;
}

// ---------------------------------------------------------------- drag and menu

bool AcceptDrop(const QString& source, const QString& target, int draggedItemId, bool proposed)
{
    // A drop the caller has already turned down is never accepted here.
    if (!proposed)
        return false;
    // Within one tree a drop makes sense only where entries can be moved below each other, in the
    // two structure trees. This case returns before the item id is looked at.
    if (source == target)
        return target == QLatin1String(kTreeRuleStructur) || target == QLatin1String(kTreeLRolesStructur);
    // A negative id means that nothing is being dragged; the form's destructor sets -1 for the
    // same reason.
    if (draggedItemId < 0)
        return false;
    // Each partnership is listed in both directions, between a list of assigned entries and its
    // catalog. A tree dropped on a partner of another pair, such as rules on roles, falls through
    // to false.
    static const QPair<const char*, const char*> pairs[] = {
        {kTreeRulesActive, kTreeRulesSelection}, {kTreeRulesSelection, kTreeRulesActive},
        {kTreeLoginRoles, kTreeLRolesCatalog},   {kTreeLRolesCatalog, kTreeLoginRoles},
        {kGridUserRules, kTreeRulesCatalog},     {kTreeRulesCatalog, kGridUserRules},
    };
    for (const auto& p : pairs)
        if (source == QLatin1String(p.first) && target == QLatin1String(p.second))
            return true;
    return false;
}

// Works out the context menu for the tree or grid it was opened on. Catalog views offer adding as
// the default action, views of assigned entries offer removing, and the structure trees offer
// neither but can move an entry to the root.
TTreeMenuState TreeMenuStateFor(const QString& component, bool rulesCatalogVisible, bool selectedHasParent)
{
    TTreeMenuState m;
    const bool grid = component == QLatin1String(kGridUserRules);
    // The grid has no levels, so there is nothing to expand or collapse.
    m.ExpandEnabled = !grid;
    m.CollapseEnabled = !grid;
    const bool catalog = component == QLatin1String(kTreeRulesSelection) || component == QLatin1String(kTreeLRolesCatalog)
        || component == QLatin1String(kTreeRulesCatalog);
    const bool assigned = component == QLatin1String(kTreeRulesActive) || component == QLatin1String(kTreeLoginRoles) || grid;
    m.AddDefault = catalog;
    m.AddVisible = catalog;
    // For the grid, adding needs the rules catalog on screen. With the grid as component and the
    // catalog hidden, AddEnabled is false, and RemoveEnabled follows it, so the remove entry is
    // visible but disabled.
    m.AddEnabled = catalog || component == QLatin1String(kTreeRulesActive) || component == QLatin1String(kTreeLoginRoles)
        || (grid && rulesCatalogVisible);
    m.RemoveDefault = assigned;
    m.RemoveVisible = m.RemoveDefault || m.AddDefault;
    m.RemoveEnabled = m.AddEnabled;
    // An entry without a parent is at the root already.
    m.MoveToRootEnabled = selectedHasParent
        && (component == QLatin1String(kTreeRuleStructur) || component == QLatin1String(kTreeLRolesStructur));
    return m;
}

// Translates the component a menu was opened on into its catalog partner. A catalog comes back
// unchanged; an assigned view is mapped by the same pairs that AcceptDrop allows.
QString AddTargetFor(const QString& component)
{
    if (component == QLatin1String(kTreeRulesSelection) || component == QLatin1String(kTreeLRolesCatalog)
        || component == QLatin1String(kTreeRulesCatalog))
        return component;
    if (component == QLatin1String(kTreeRulesActive))
        return QString::fromLatin1(kTreeRulesSelection);
    if (component == QLatin1String(kTreeLoginRoles))
        return QString::fromLatin1(kTreeLRolesCatalog);
    if (component == QLatin1String(kGridUserRules))
        return QString::fromLatin1(kTreeRulesCatalog);
    // No return follows, so RaiseCriticalError must not come back to this point. A new tree with
    // this menu has to be entered above.
    TavrinUtils::RaiseCriticalError(QStringLiteral("kein Ereignis für TFormRolesAndRules.moTreeMenuAddClick hinterlegt"));
}

// The mirror image of AddTargetFor: assigned views come back unchanged and catalogs are mapped to
// the view that lists their assigned entries.
QString RemoveTargetFor(const QString& component)
{
    if (component == QLatin1String(kTreeRulesActive) || component == QLatin1String(kTreeLoginRoles)
        || component == QLatin1String(kGridUserRules))
        return component;
    if (component == QLatin1String(kTreeRulesSelection))
        return QString::fromLatin1(kTreeRulesActive);
    if (component == QLatin1String(kTreeLRolesCatalog))
        return QString::fromLatin1(kTreeLoginRoles);
    if (component == QLatin1String(kTreeRulesCatalog))
        return QString::fromLatin1(kGridUserRules);
    TavrinUtils::RaiseCriticalError(QStringLiteral("kein Ereignis für TFormRolesAndRules.moTreeMenuRemoveClick hinterlegt"));
}

// Accepts the same two trees for which TreeMenuStateFor enables the menu entry; both places have
// to change together.
void CheckMoveToRootTarget(const QString& component)
{
    if (component == QLatin1String(kTreeRuleStructur) || component == QLatin1String(kTreeLRolesStructur))
        return;
    TavrinUtils::RaiseCriticalError(QStringLiteral("kein Ereignis für TFormRolesAndRules.moTreeMenuMoveToRootClick hinterlegt"));
}

// ---------------------------------------------------------------- rights tester

quint32 TTesterSectionResult::ColourOf(int action) const
{
    // Panels and Colours are parallel lists, so the position of an action in the first is the
    // index into the second. An action the section does not have yields 0.
    const int i = Panels.indexOf(action);
    return i < 0 ? 0 : Colours.at(i);
}

// Blank, non-numeric and overflowing input all become -1: " 42 " gives 42, "" and "12a" give -1. A
// typed negative number comes back as it is.
qint64 NumericInput(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

// Fills one result per tester section. Caption, footnote and panel list are set even when the
// input is empty, which lets the form's constructor use a call with empty input as its layout
// description.
std::array<TTesterSectionResult, kTesterSections> EvaluateTester(TUserRights& rights, const TTesterInput& in)
{
    std::array<TTesterSectionResult, kTesterSections> out;
    // The one place that fills a result. The check runs only when the section's key input is
    // filled, otherwise each panel becomes grey and the rights object is not asked. Colours are
    // appended in the order of the panels, which keeps the two lists parallel.
    auto section = [&](TTesterSection s, const char* caption, const QString& footnote, QList<int> panels, bool evaluated,
                       const std::function<bool(TIntActionType)>& check) {
        TTesterSectionResult& r = out[size_t(s)];
        r.Caption = QString::fromUtf8(caption);
        r.Footnote = footnote;
        r.Evaluated = evaluated;
        r.Panels = panels;
        for (int a : panels)
            r.Colours << (!evaluated ? kPanelGrey : (check(TIntActionType(a)) ? kPanelGreen : kPanelRed));
    };
    const qint64 dbrid = NumericInput(in.Dbrid);
    const qint64 dokId = NumericInput(in.DokID);
    const qint64 reportId = NumericInput(in.ReportID);
    section(tsGUI, "Oberflächenregel", QStringLiteral("¹ ¹²"), {0, 1, 5, 6}, filled(in.FormName),
            [&](TIntActionType a) { return rights.CanDoGUIAction(in.FormName, in.ComponentName, a, false); });
    section(tsTable, "Tabellenregel", QStringLiteral("¹"), {0, 1, 2, 3, 5, 6}, filled(in.TableName),
            [&](TIntActionType a) { return rights.CanDoTableAction(in.TableName, a, false); });
    // A field name means nothing without its table, so both must be filled before this section is
    // evaluated.
    section(tsField, "Feldregel", QStringLiteral("¹²"), {0, 1}, filled(in.TableName) && filled(in.FieldName),
            [&](TIntActionType a) { return rights.CanDoFieldAction(in.TableName, in.FieldName, a, false); });
    // The table name alone switches this section on. With an empty row id the check runs with -1
    // from NumericInput.
    section(tsDataRow, "Datensatzregel", QStringLiteral("¹ ¹³"), {0, 1, 3}, filled(in.TableName),
            [&](TIntActionType a) { return rights.CanDoDataRowAction(in.TableName, dbrid, a, false); });
    // This section has a single panel, so the check ignores the action it is handed.
    section(tsAction, "Actionregel", QStringLiteral("¹"), {kPanelN}, filled(in.ActionName),
            [&](TIntActionType) { return rights.CanDoActionAction(in.ActionName, false, false); });
    section(tsDMSFile, "Dateiregel", QStringLiteral("¹ ¹²"), {0, 1, 2, 3, 4, 5, 6}, filled(in.DokType),
            [&](TIntActionType a) { return rights.CanDoDMSFileAction(in.DokType, dokId, a, false); });
    // Either the document type or the seal is enough here. The login passed to the check is that
    // of the loaded rights, not the text in the login edit.
    section(tsDMSStamp, "Stempelregel", QStringLiteral("¹² ²³ ¹²³\n¹  ³  ¹³"), {2, 3}, filled(in.DokType) || filled(in.DokSeal),
            [&](TIntActionType a) {
                return rights.CanDoDMSStampAction(in.DokType, in.DokSeal, rights.FLoginName(), dokId, a, false);
            });
    // The text decides whether the section is evaluated and the number is what gets checked, so
    // text that is not a number is evaluated with id -1.
    section(tsReport, "Reportregel", QStringLiteral("¹"), {0, 1, 2, 3, 5}, filled(in.ReportID),
            [&](TIntActionType a) { return rights.CanDoReportAction(reportId, a, false); });
    return out;
}

QString LoadTesterLogin(TUserRights& rights, const QString& login)
{
    // The name is looked up with the login the rights object holds after loading, not with the
    // typed text. If the lookup fails, only the name is empty; the outcome of LoadRights stays in
    // place.
    rights.LoadRights(login.trimmed());
    int mitNr = 0;
    QString krz;
    QString name;
    if (!TUser::GetDBLoginInfo(rights.FLoginName(), mitNr, krz, name))
        return {};
    return name;
}

QString LoadTesterRoleID(TUserRights& rights, const QString& roleId)
{
    const qint64 id = NumericInput(roleId);
    // The id is narrowed to int, so the range is tested first. "3000000000" is above the int
    // maximum of 2147483647 and becomes -1; a plain cast would turn it into some other number.
    rights.LoadRightsByID(id < 0 || id > std::numeric_limits<int>::max() ? -1 : int(id));
    return rights.FLoginName();
}

// ---------------------------------------------------------------- repairs

void RepairDatabaseRoles(TQorDatabase& db, const QString& login)
{
    // Without a login there is no one to synchronise. The login goes in as a bound parameter,
    // never as part of the SQL text.
    if (login.trimmed().isEmpty())
        return;
    db.ExecSql(QStringLiteral("SELECT SyncGroupsForUserIntoRoles(:dblogin);"), {login.trimmed()});
}

namespace {
// Two statements: the first handles logins that have role assignments but no own role, the second
// every own role that exists. DISTINCT ON over the lower-case name gives one call per login even
// if it was stored in several spellings, and the second sort key makes the chosen spelling
// predictable. SyncUserRoles appends the same text to its own statements.
const char* const kDefaultRolesSql =
    "SELECT CreateDefaultUserRoles(u) FROM (SELECT DISTINCT ON (lower(uro_db_usename)) uro_db_usename AS u "
    "FROM userroles WHERE NOT EXISTS (SELECT 1 FROM loginrole WHERE NOT lro_shared "
    "AND lower(lro_bez) = lower(uro_db_usename)) ORDER BY lower(uro_db_usename), uro_db_usename) x;\n"
    "SELECT CreateDefaultUserRoles(lro_bez) FROM loginrole WHERE NOT lro_shared;";

// Own roles that no employee has any more and that are no database login either (a
// service login without an employee keeps its own role).
const char* const kOrphanOwnRoles =
    "FROM loginrole lr WHERE NOT lr.lro_shared "
    "AND NOT EXISTS (SELECT 1 FROM llv WHERE lower(ll_db_usename) = lower(lr.lro_bez)) "
    "AND NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolcanlogin AND lower(rolname) = lower(lr.lro_bez))";
// Like the fragment above, this begins at FROM, so the plan can list the rows and the sync can
// write them under the same condition. Employees without a login name are skipped. When several
// share a login regardless of case, the row with the lowest ll_minr supplies the spelling.
const char* const kMissingOwnRoles =
    "FROM (SELECT DISTINCT ON (lower(ll_db_usename)) ll_db_usename FROM llv "
    "WHERE coalesce(trim(ll_db_usename), '') <> '' ORDER BY lower(ll_db_usename), ll_minr) l "
    "WHERE NOT EXISTS (SELECT 1 FROM loginrole WHERE NOT lro_shared AND lower(lro_bez) = lower(l.ll_db_usename))";
} // namespace

void RepairDefaultUserRoles(TQorDatabase& db)
{
    SystemTransaction::Run(db, [&] { db.ExecSql(QString::fromLatin1(kDefaultRolesSql)); });
}

void ShowRepairOk()
{
    TavrinUtils::RaiseQuestionEx(QStringLiteral("TAVRIN ERP"), QStringLiteral("OK"), {}, {}, {}, 1, {_tcbOk});
}

// Only reads: lists the own roles that a sync would create and delete at this moment.
TSyncPlan SyncUserRolesPlan(TQorDatabase& db)
{
    TSyncPlan plan;
    const TPgResult create = db.Select(QStringLiteral("SELECT ll_db_usename::text %1 ORDER BY 1").arg(QLatin1String(kMissingOwnRoles)));
    for (int i = 0; i < create.RowCount(); ++i)
        plan.Create << create.Text(i, 0);
    const TPgResult del = db.Select(QStringLiteral("SELECT lr.lro_bez::text %1 ORDER BY 1").arg(QLatin1String(kOrphanOwnRoles)));
    for (int i = 0; i < del.RowCount(); ++i)
        plan.Delete << del.Text(i, 0);
    return plan;
}

bool SyncUserRoles(TQorDatabase& db)
{
    // The plan serves only for the numbers in the question. The statements further down select
    // their rows again, so changes made while the question is open are taken into account and the
    // counts may then differ.
    const TSyncPlan plan = SyncUserRolesPlan(db);
    const QString question = QStringLiteral("Benutzerrollen mit dem Mitarbeiterverzeichnis abgleichen?\r\n"
                                            "%1 eigene Benutzerrollen werden angelegt und %2 gelöscht.")
                                 .arg(plan.Create.size())
                                 .arg(plan.Delete.size());
    // A refusal ends here with false, before anything is written.
    if (!TavrinUtils::RaiseQuestion(question, true))
        return false;
    SystemTransaction::Run(db, [&] {
        // New roles are inserted first, orphans are deleted next, and the default-role statements
        // come last so that they see the final set of own roles. A role inserted here is not
        // deleted by the second statement, because its employee row exists. The three fragments go
        // into one arg call, which fills all places in a single pass and does not search the
        // inserted text for further markers.
        db.ExecSql(QStringLiteral("INSERT INTO loginrole (lro_bez, lro_shared) SELECT ll_db_usename, false %1;\n"
                                  "DELETE FROM loginrole WHERE lro_id IN (SELECT lr.lro_id %2);\n%3")
                       .arg(QLatin1String(kMissingOwnRoles), QLatin1String(kOrphanOwnRoles), QLatin1String(kDefaultRolesSql)));
    });
    return true;
}

} // namespace UUserRights_RolesAndRulesForm

// ---------------------------------------------------------------- the window

#include "System/LExportsHalvek.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/EventBoundary.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Menus.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace UUserRights_RolesAndRulesForm;

namespace {

// The numeric pattern also accepts an empty text. That matters because QLineEdit holds back
// editingFinished while its validator finds the content unacceptable. The validator belongs to the
// edit and is deleted with it.
QLineEdit* addEdit(QFormLayout* form, QWidget* parent, const QString& name, const QString& label, int maxLength, bool numeric)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    if (numeric)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    form->addRow(label, edit);
    return edit;
}

// Red sits in the lowest byte and blue in the third, so 0x0000FF becomes rgb(255, 0, 0) and
// 0xFF0000 becomes rgb(0, 0, 255).
QString colourStyle(quint32 bgr)
{
    return QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid gray")
        .arg(bgr & 0xFF)
        .arg((bgr >> 8) & 0xFF)
        .arg((bgr >> 16) & 0xFF);
}

// The index is the action number. The constructor uses the eighth caption only for the action
// section; the others end after the seventh.
const char* const kPanelCaptions[8] = {"R", "W", "A", "D", "C", "P", "E", "N"};

// The rows of the logins that hold a role, directly or through a role below it.
const char* const kUsersWithLRoleSql =
    "SELECT DISTINCT ON (lower(u.uro_db_usename)) u.uro_db_usename::varchar(63) AS lro_bez, l.ll_ad_krz, "
    "nameAufloesen(u.uro_db_usename) AS name, (g._ebene > 0) AS recursive "
    "FROM GetRolesByRoleID(:lro_id) g JOIN userroles u ON u.uro_lro_id = g._lro_id "
    "LEFT JOIN llv l ON lower(l.ll_db_usename) = lower(u.uro_db_usename) "
    "ORDER BY lower(u.uro_db_usename), g._ebene";

// The roles that hold a rule themselves.
const char* const kLRolesWithRuleSql =
    "SELECT lr.lro_id, lr.lro_bez, lr.lro_shared, lr.lro_desc FROM rolepermissions rp "
    "JOIN loginrole lr ON lr.lro_id = rp.rp_lro_id WHERE rp.rp_ru_id = :ru_id ORDER BY lr.lro_bez, lr.lro_id";

} // namespace

TFormRolesAndRules::TFormRolesAndRules(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Rollenstruktur und Berechtigungsregeln"));
    TopLabel()->SetTextNr(12240);
    UserRights = new TUserRights(this);
    auto dataset = [this](auto* ds, const char* name) {
        ds->setObjectName(QString::fromLatin1(name));
        return ds;
    };
    RulesCatalog = dataset(new TRules(this), "RulesCatalog");
    RulesActive = dataset(new TRules(this), "RulesActive");
    UserRules = dataset(new TRules(this), "UserRules");
    LRolesCatalog = dataset(new TUserRoles(this), "LRolesCatalog");
    LoginRoles = dataset(new TUserRoles(this), "LoginRoles");
    LRolesWithRule = dataset(new TServSQL2(this), "LRolesWithRule");
    LRolesWithRule->SetSql(QString::fromLatin1(kLRolesWithRuleSql));
    UsersWithLRole = dataset(new TServSQL2(this), "UsersWithLRole");
    UsersWithLRole->SetSql(QString::fromLatin1(kUsersWithLRoleSql));
    // A refresh through the navigator stays on the same rule or role (the rows are read
    // again in their order, where a renamed one may sit elsewhere).
    auto keepKeyOverRefresh = [](TQorClass* catalog, const QString& key) {
        // Both handlers outlive this lambda and must see the same value, hence the shared pointer.
        // Each call makes a new one, so the two catalogs do not mix their keys.
        auto held = std::make_shared<QVariant>();
        // An empty catalog stores a null. Otherwise the key of an earlier refresh would still be
        // held and searched for afterwards.
        catalog->DataSetOf()->BeforeRefresh = [catalog, held, key](TDataSet&) {
            *held = catalog->IsEmpty() ? QVariant() : catalog->AsVariant(key);
        };
        catalog->DataSetOf()->AfterRefresh = [catalog, held, key](TDataSet&) {
            if (!held->isNull())
                catalog->Locate(key, *held);
        };
    };
    keepKeyOverRefresh(RulesCatalog, QStringLiteral("ru_id"));
    keepKeyOverRefresh(LRolesCatalog, QStringLiteral("lro_id"));
    // Copied while the datasets are fresh, so these members hold the handlers the dataset classes
    // came with, before any wiring by the form.
    m_ownAfterScroll[0] = RulesCatalog->DataSetOf()->AfterScroll;
    m_ownAfterScroll[1] = LRolesCatalog->DataSetOf()->AfterScroll;
    m_ownAfterScroll[2] = LoginRoles->DataSetOf()->AfterScroll;
    m_ownAfterInsert = RulesCatalog->DataSetOf()->AfterInsert;
    m_ownBeforePost = RulesCatalog->DataSetOf()->BeforePost;
    menuDefaultTrees = new TPopupMenu(this);
    menuDefaultTrees->setObjectName(QStringLiteral("menuDefaultTrees"));

    pagesRegisterControl = new QTabWidget(ClientArea());
    pagesRegisterControl->setObjectName(QStringLiteral("pagesRegisterControl"));
    ClientLayout()->addWidget(pagesRegisterControl);
    auto page = [&](const char* name, int number) {
        auto* w = new QWidget(pagesRegisterControl);
        w->setObjectName(QString::fromLatin1(name));
        pagesRegisterControl->addTab(w, text(number));
        return w;
    };
    // The order of these calls is the order of the tabs.
    regRuleStructur = page("regRuleStructur", 12242);
    regLRoleStructur = page("regLRoleStructur", 12266);
    regRuleRelation = page("regRuleRelation", 12241);
    regUserRights = page("regUserRights", 12271);
    regRightCheck = page("regRightCheck", 17196);
    BuildRulePage();
    BuildRolePage();
    BuildRelationPage();

    // User-rights page: the login and the repairs.
    auto* userLayout = new QVBoxLayout(regUserRights);
    auto* userForm = new QFormLayout();
    userLayout->addLayout(userForm);
    edLogin = addEdit(userForm, regUserRights, QStringLiteral("edLogin"), text(1867), 63, false);
    edKurzname = addEdit(userForm, regUserRights, QStringLiteral("edKurzname"), text(496), 100, false);
    edMitNr = addEdit(userForm, regUserRights, QStringLiteral("edMitNr"), text(567), 15, false);
    edName = addEdit(userForm, regUserRights, QStringLiteral("edName"), text(587), 200, false);
    for (QLineEdit* e : {edKurzname, edMitNr, edName})
        e->setReadOnly(true);
    btRepairDbRoles = new QPushButton(text(17257), regUserRights);
    btRepairDbRoles->setToolTip(QStringLiteral("Prüft die Datenbankrollen des ausgewählten Benutzers."));
    btRepairDefaultRoles = new QPushButton(text(17204), regUserRights);
    btRepairDefaultRoles->setToolTip(QStringLiteral("Bei allen Benutzern prüfen, ob die Rolle \"Alle Benutzer\" und die "
                                                    "jeweilige \"eigene Benutzerrolle\" ordnungsgemäß vorhanden und verbunden sind."));
    btSyncRoles = new QPushButton(text(17260), regUserRights);
    btSyncRoles->setToolTip(QStringLiteral("Alle Benutzerrollen mit dem Mitarbeiterverzeichnis abgleichen und alle Datenbankrollen prüfen."));
    for (QPushButton* b : {btRepairDbRoles, btRepairDefaultRoles, btSyncRoles}) {
        b->setCursor(Qt::WhatsThisCursor);
        userForm->addRow(b);
    }
    // Stays disabled until LoginExit has found the typed login.
    btRepairDbRoles->setEnabled(false);
    auto* userTrees = new QWidget(regUserRights);
    userTrees->setObjectName(QStringLiteral("pnUserTrees"));
    userLayout->addWidget(userTrees, 1);
    BuildUserTrees(userTrees);
    // textEdited fires for typing only, so a text set by code does not clear the loaded user. The
    // lookup waits for editingFinished and does not run per keystroke.
    ConnectGuarded(edLogin, &QLineEdit::textEdited, this, [this](const QString&) { LoginChanged(); });
    ConnectGuarded(edLogin, &QLineEdit::editingFinished, this, [this] { LoginExit(); });
    ConnectGuarded(btRepairDbRoles, &QPushButton::clicked, this, [this] { RepairDbRolesClick(); });
    ConnectGuarded(btRepairDefaultRoles, &QPushButton::clicked, this, [this] { RepairDefaultRolesClick(); });
    ConnectGuarded(btSyncRoles, &QPushButton::clicked, this, [this] { SyncRolesClick(); });

    // Rights tester.
    auto* checkLayout = new QHBoxLayout(regRightCheck);
    auto* inputs = new QFormLayout();
    checkLayout->addLayout(inputs);
    edCheckLogin = addEdit(inputs, regRightCheck, QStringLiteral("edCheckLogin"), text(1867), 63, false);
    edCheckRoleID = addEdit(inputs, regRightCheck, QStringLiteral("edCheckRoleID"), QStringLiteral("Rolle"), 15, true);
    edCheckName = addEdit(inputs, regRightCheck, QStringLiteral("edCheckName"), text(587), 200, false);
    edCheckName->setReadOnly(true);
    edFormName = addEdit(inputs, regRightCheck, QStringLiteral("edFormName"), QStringLiteral("Formularname"), 15, false);
    edComponentName = addEdit(inputs, regRightCheck, QStringLiteral("edComponentName"), QStringLiteral("Komponentname"), 15, false);
    edTableName = addEdit(inputs, regRightCheck, QStringLiteral("edTableName"), QStringLiteral("Tabellenname"), 15, false);
    edFieldName = addEdit(inputs, regRightCheck, QStringLiteral("edFieldName"), QStringLiteral("Feldname"), 15, false);
    eddbrid = addEdit(inputs, regRightCheck, QStringLiteral("eddbrid"), QStringLiteral("dbrid"), 15, true);
    edActionName = addEdit(inputs, regRightCheck, QStringLiteral("edActionName"), QStringLiteral("Actionname"), 15, false);
    edDokType = addEdit(inputs, regRightCheck, QStringLiteral("edDokType"), QStringLiteral("DokType"), 15, false);
    edDokID = addEdit(inputs, regRightCheck, QStringLiteral("edDokID"), QStringLiteral("DokID"), 15, true);
    edDokSeal = addEdit(inputs, regRightCheck, QStringLiteral("edDokSeal"), QStringLiteral("DokSeal"), 15, false);
    edReportID = addEdit(inputs, regRightCheck, QStringLiteral("edReportID"), QStringLiteral("ReportID"), 15, true);
    auto* sections = new QVBoxLayout();
    checkLayout->addLayout(sections);
    // The sections with their panels, as the evaluation describes them (unloaded rights).
    TUserRights none;
    // With empty input no section is evaluated, so the empty rights object is never asked; only
    // captions, footnotes and panel lists are used from this result.
    const auto layout = EvaluateTester(none, {});
    for (int s = 0; s < kTesterSections; ++s) {
        auto* box = new QGroupBox(layout[size_t(s)].Caption, regRightCheck);
        auto* grid = new QGridLayout(box);
        auto* foot = new QLabel(layout[size_t(s)].Footnote, box);
        foot->setTextFormat(Qt::PlainText);
        grid->addWidget(foot, 0, 0);
        const int panelCount = s == tsAction ? 8 : 7;
        for (int a = 0; a < panelCount; ++a) {
            auto* panel = new QLabel(QString::fromLatin1(kPanelCaptions[a]), box);
            panel->setAlignment(Qt::AlignCenter);
            panel->setMinimumWidth(22);
            // Actions the section does not have keep their place as disabled labels, so equal
            // actions stand in the same column in every section.
            panel->setEnabled(layout[size_t(s)].Panels.contains(a));
            grid->addWidget(panel, 0, 1 + a);
            m_panels[s][a] = panel;
        }
        sections->addWidget(box);
    }
    // Unlike the login edit on the user-rights page, these two use textChanged, which also fires
    // when code changes the text. The exit handlers therefore block signals when they clear the
    // other edit.
    ConnectGuarded(edCheckLogin, &QLineEdit::textChanged, this, [this](const QString&) { CheckLoginChanged(); });
    ConnectGuarded(edCheckRoleID, &QLineEdit::textChanged, this, [this](const QString&) { CheckLoginChanged(); });
    ConnectGuarded(edCheckLogin, &QLineEdit::editingFinished, this, [this] { CheckLoginExit(); });
    ConnectGuarded(edCheckRoleID, &QLineEdit::editingFinished, this, [this] { CheckRoleIdExit(); });
    for (QLineEdit* e : {edFormName, edComponentName, edTableName, edFieldName, eddbrid, edActionName, edDokType, edDokID,
                         edDokSeal, edReportID})
        ConnectGuarded(e, &QLineEdit::textChanged, this, [this](const QString&) { EvaluatePanels(); });
    WireTrees();
    WireDeleteFocus();
    ConnectGuarded(pagesRegisterControl, &QTabWidget::currentChanged, this, [this](int) { PageChange(); });
    ru_isvisible->setVisible(CurrentRights().GetSuperAdmin());
    // The lookup can come back null, so the column is hidden or shown only when the tree has it.
    if (TGridColumn* c = treeRuleStructur->ColumnByFieldName(QStringLiteral("ru_isvisible"))) {
        c->Visible = CurrentRights().GetSuperAdmin();
        treeRuleStructur->ItemsChanged();
    }
    pickRuleType->setEnabled(CurrentRights().GetSuperAdmin());
    TDM1::LogEvent(QStringLiteral("QorDM_Gorvath.OnIsAdmin.InsertEvent(TFormRolesAndRules.HandleIsAdminEvent)"));
    // The form itself is the key of this registration; the destructor removes it with the same
    // key, so the event cannot call a deleted form.
    QorDM_Gorvath()->OnIsAdmin.InsertEvent(this, [this](QObject* sender, TQorEventFlags flags) {
        HandleIsAdminEvent(sender, flags);
    });
    // Gives the panels their first colours, since no input has changed yet.
    EvaluatePanels();
    // The user-rights page, loaded also when it is the one shown already.
    {
        // Changing the tab would call PageChange through currentChanged, but only if another tab
        // was current. With the signal blocked and the direct call below, it runs exactly once
        // either way.
        const QSignalBlocker block(pagesRegisterControl);
        pagesRegisterControl->setCurrentWidget(regUserRights);
    }
    PageChange();
}

TFormRolesAndRules::~TFormRolesAndRules()
{
    TDM1::LogEvent(QStringLiteral("QorDM_Gorvath.OnIsAdmin.RemoveEvent(TFormRolesAndRules.HandleIsAdminEvent)"));
    // The data module is tested for null here, because it may already be gone when the form is
    // destroyed.
    if (TQorDM_Gorvath* dm = QorDM_Gorvath())
        dm->OnIsAdmin.RemoveEvent(this);
    // The trees go before the datasets they show.
    DraggedItemID = -1;
    // Detached before the controls lose their datasets, so that no scroll handler works on a
    // half-dismantled form.
    AttachAfterScroll(false);
    // Every data-bound control is released by hand, so none still refers to a dataset while the
    // form's objects are being deleted. A new bound control has to be added to one of these lists.
    for (TQorDBTreeView2* t : {treeRuleStructur, treeLRolesStructur, treeLRolesSelection, treeRulesActive, treeRulesSelection,
                               treeLoginRoles, treeLRolesCatalog, treeRulesCatalog})
        t->SetDataSource(nullptr);
    for (TQorGridView* g : {gridviewLRolesWithRule, gridviewUsersWithLRole, gridviewUserRules})
        g->SetDataSource(nullptr);
    for (TQorDBEdit* e : {ru_id, ru_bez, edObject, edSubobject})
        e->SetDataSource(nullptr);
    for (TQorDBCheckBox* c : {ru_isactive, ru_isvisible, ru_forbidden})
        c->SetDataSource(nullptr);
    ru_condition->SetDataSource(nullptr);
    TopLabel()->SetDataSource(nullptr);
}

QLabel* TFormRolesAndRules::Panel(int section, int action) const
{
    // Actions run from 0 to 7. Out-of-range values yield a null pointer, which PanelColour relies
    // on to return 0 without touching the array.
    if (section < 0 || section >= kTesterSections || action < 0 || action > 7)
        return nullptr;
    return m_panels[section][action];
}

quint32 TFormRolesAndRules::PanelColour(int section, int action) const
{
    return Panel(section, action) ? m_colours[section][action] : 0;
}

void TFormRolesAndRules::EvaluatePanels()
{
    TTesterInput in;
    in.FormName = edFormName->text();
    in.ComponentName = edComponentName->text();
    in.TableName = edTableName->text();
    in.FieldName = edFieldName->text();
    in.Dbrid = eddbrid->text();
    in.ActionName = edActionName->text();
    in.DokType = edDokType->text();
    in.DokID = edDokID->text();
    in.DokSeal = edDokSeal->text();
    in.ReportID = edReportID->text();
    // The form only collects text and paints; which sections count as filled is decided in
    // EvaluateTester. Only panels listed in a result get a colour, so the disabled ones keep their
    // plain look.
    const auto res = EvaluateTester(*UserRights, in);
    for (int s = 0; s < kTesterSections; ++s) {
        for (int i = 0; i < res[size_t(s)].Panels.size(); ++i) {
            const int a = res[size_t(s)].Panels[i];
            const quint32 c = res[size_t(s)].Colours[i];
            m_colours[s][a] = c;
            if (m_panels[s][a])
                m_panels[s][a]->setStyleSheet(colourStyle(c));
        }
    }
}

void TFormRolesAndRules::CheckLoginChanged()
{
    // The rights are dropped at the first changed character, so the panels cannot show one login's
    // rights beside another login's name. They are loaded again when the edit is left.
    UserRights->UnloadRights();
    edCheckName->clear();
    EvaluatePanels();
}

void TFormRolesAndRules::CheckLoginExit()
{
    // Leaving an empty login edit must not go on, since the next step would erase a role ID that
    // was entered instead.
    if (edCheckLogin->text().trimmed().isEmpty())
        return;
    {
        // Login and role ID exclude each other. Without the blocker the clear would run
        // CheckLoginChanged and evaluate the panels once more in between.
        const QSignalBlocker block(edCheckRoleID);
        edCheckRoleID->clear();
    }
    edCheckName->setText(LoadTesterLogin(*UserRights, edCheckLogin->text()));
    EvaluatePanels();
}

void TFormRolesAndRules::CheckRoleIdExit()
{
    // Mirrors CheckLoginExit: an empty role ID must not erase a typed login.
    if (edCheckRoleID->text().trimmed().isEmpty())
        return;
    {
        const QSignalBlocker block(edCheckLogin);
        edCheckLogin->clear();
    }
    // For a role the name edit shows the login name held by the rights object, as no employee is
    // looked up.
    edCheckName->setText(LoadTesterRoleID(*UserRights, edCheckRoleID->text()));
    EvaluatePanels();
}

void TFormRolesAndRules::ShowRightCheckPage()
{
    // Loads the rights again instead of reusing them, so changes made on the other pages take
    // effect. If both edits hold text, the login wins and CheckLoginExit clears the role ID.
    if (!edCheckLogin->text().trimmed().isEmpty())
        CheckLoginExit();
    else if (!edCheckRoleID->text().trimmed().isEmpty())
        CheckRoleIdExit();
    else
        EvaluatePanels();
}

// Drops everything that belonged to the previous login. LoginExit also calls it first, so each
// load starts from the same cleared state.
void TFormRolesAndRules::LoginChanged()
{
    FLoadedUserLogin.clear();
    edKurzname->clear();
    edMitNr->clear();
    edName->clear();
    // The datasets are disabled only while the user-rights page is the current one; on another
    // page they stay as they are.
    for (TQorClass* ds : std::initializer_list<TQorClass*>{LoginRoles, UserRules, LRolesCatalog, RulesCatalog})
        if (pagesRegisterControl->currentWidget() == regUserRights)
            ds->QorDisable();
    btRepairDbRoles->setEnabled(false);
}

void TFormRolesAndRules::LoginExit()
{
    LoginChanged();
    const QString login = edLogin->text().trimmed();
    if (login.isEmpty())
        return;
    int mitNr = 0;
    QString krz;
    QString name;
    // Only a known login is remembered. An unknown one leaves FLoadedUserLogin empty: the searches
    // below then run with an empty login, and the database repair stays disabled.
    if (TUser::GetDBLoginInfo(login, mitNr, krz, name)) {
        FLoadedUserLogin = login;
        edKurzname->setText(krz);
        edMitNr->setText(QString::number(mitNr));
        edName->setText(name);
    }
    if (pagesRegisterControl->currentWidget() == regUserRights) {
        // Searched with the after-scrolls detached; the login roles' one runs once at the end.
        const bool loading = m_loadingPage;
        // The old value is restored afterwards, not simply set to false, because this method can
        // run while a page load has the flag set already. The catch branch restores it too; a flag
        // left on would make the form look as if it were still loading.
        m_loadingPage = true;
        try {
            for (TQorClass* ds : std::initializer_list<TQorClass*>{LoginRoles, UserRules, LRolesCatalog, RulesCatalog})
                ds->QorEnable();
            LoginRoles->SearchByLogin(FLoadedUserLogin, true, false);
            LRolesCatalog->SearchAll(true);
            RulesCatalog->SearchAll();
            // Focuses the login's own role. The shared flag is part of the key, so a shared role
            // of the same name is not taken for it. Without an own role the cursor goes to role 1.
            if (!LoginRoles->LocateIC(QStringLiteral("lro_bez;lro_shared"), QVariantList{FLoadedUserLogin, false}))
                LoginRoles->Locate(QStringLiteral("lro_id"), 1);
        } catch (...) {
            m_loadingPage = loading;
            throw;
        }
        m_loadingPage = loading;
        // Runs after the flag is restored and brings the dependent display in line with the role
        // focused above.
        LoginRolesAfterScroll();
    }
    btRepairDbRoles->setEnabled(!FLoadedUserLogin.isEmpty());
}

void TFormRolesAndRules::RepairDbRolesClick()
{
    if (FLoadedUserLogin.isEmpty())
        return;
    try {
        RepairDatabaseRoles(DM1->GetQorDatabase(), FLoadedUserLogin);
    } catch (...) {
        // The page is reloaded on failure as well, so it shows what the database holds now. The
        // error is passed on, which also skips the OK message.
        LoginExit();
        throw;
    }
    LoginExit();
    ShowRepairOk();
}

void TFormRolesAndRules::RepairDefaultRolesClick()
{
    // Works on all logins and so needs no loaded one. The reload afterwards follows the same
    // pattern as in RepairDbRolesClick.
    try {
        RepairDefaultUserRoles(DM1->GetQorDatabase());
    } catch (...) {
        LoginExit();
        throw;
    }
    LoginExit();
    ShowRepairOk();
}

void TFormRolesAndRules::SyncRolesClick()
{
    // Stays false when the question is declined. The page is reloaded in that case too, but no OK
    // message appears.
    bool done = false;
    try {
        done = SyncUserRoles(DM1->GetQorDatabase());
    } catch (...) {
        LoginExit();
        throw;
    }
    LoginExit();
    if (done)
        ShowRepairOk();
}

namespace {
// The entry is registered when this static object is constructed. The form itself is created only
// when the entry is called, and it gets its owner from that call.
const LExportsHalvek::TEntryRegistration rolesEntry("ROLESANDRULES", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormRolesAndRules>(call.Owner());
    call.Show(form);
    return form;
});
} // namespace
