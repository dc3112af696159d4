// The action codes of the main menu and the rights export of the host.
#include "System/UMainMenuEdit.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace UMainMenuEdit {

namespace {

// Null and 0 both give 0, and so does text that is not a number. Callers that must tell a missing
// action from code 0 test for null themselves, as ActionInfo and NormalizedAction do.
int actionCode(const QVariant& action)
{
    return action.isNull() || !action.isValid() ? 0 : action.toInt();
}

} // namespace

TActionInfo ActionInfo(const QVariant& action)
{
    const QString tableOpts = QStringLiteral(
        "ShortHelpTxtNr, MMConfig, Macro (SQL kann StandardSQL sein / rtf_script verändert oder überschreibt mm_sql)\n"
        "formclassname = alternativer Name für MakeEditTable (anstatt mm_id)");
    const bool isNull = action.isNull() || !action.isValid();
    TActionInfo i;
    switch (actionCode(action)) {
    case 0: i = {QStringLiteral("lib"), QStringLiteral("Module"), QStringLiteral("-"), QStringLiteral("Proc / DLL"), QStringLiteral("ShortHelpTxtNr, FormClassName")}; break;
    case 1: i = {QStringLiteral("print"), QStringLiteral("Print"), QStringLiteral("-"), QStringLiteral("ModulName / r_pos"), QStringLiteral("MMConfig")}; break;
    case 2: i = {QStringLiteral("f2"), QStringLiteral("F2"), QStringLiteral("-"), QStringLiteral("ModulName / f2_pos"), QStringLiteral("MMConfig")}; break;
    case 3: i = {QStringLiteral("rtf"), QStringLiteral("RTF"), QStringLiteral("-"), QStringLiteral("RTF-ID"), QStringLiteral("ShortHelpTxtNr, MMConfig?")}; break;
    case 4: i = {QStringLiteral("table"), QStringLiteral("EditTable"), QStringLiteral("SQL"), QStringLiteral("RTF-ID"), tableOpts}; break;
    case 5: i = {QStringLiteral("workflow"), QStringLiteral("Workflow"), QStringLiteral("-"), QStringLiteral("ID"), QStringLiteral("ShortHelpTxtNr")}; break;
    case 6: i = {QStringLiteral("doku"), QStringLiteral("Ext. Doku"), QStringLiteral("-"), QStringLiteral("Typ-Name"), QString()}; break;
    case 7: i = {QStringLiteral("read-table"), QStringLiteral("EditTable"), QStringLiteral("SQL"), QStringLiteral("RTF-ID"), tableOpts}; break;
    case 8: i = {QStringLiteral("bi"), QStringLiteral("BI"), QStringLiteral("StandardSQL"), QStringLiteral("RTF-ID"), QStringLiteral("ShortHelpTxtNr, MMConfig")}; break;
    case 9: i = {QStringLiteral("edi"), QStringLiteral("EDI"), QStringLiteral("-"), QStringLiteral("EDI-ID"), QString()}; break;
    case 10:
        i = {QStringLiteral("beleg"), QStringLiteral("Beleg"), QStringLiteral("KopfSQL;PosSQL"), QStringLiteral("BelegTyp"),
             QStringLiteral("ShortHelpTxtNr, MMConfig (SQL kann StandardSQL sein / statt \";\" oder \",\" auch Mehrzeilig mit \"*****\" dazwischen)")};
        break;
    case 11: i = {QStringLiteral("dashboard"), QStringLiteral("Dashboard"), QStringLiteral("-"), QStringLiteral("DashType"), QStringLiteral("ShortHelpTxtNr, MMConfig")}; break;
    case 5000: i = {QStringLiteral("close"), QStringLiteral("Close"), QStringLiteral("-"), QStringLiteral("-"), QString()}; break;
    default:
        i = {QString(), QStringLiteral("UNKNOWN"), QStringLiteral("-"), QStringLiteral("-"), QString()};
        i.Unknown = true;
        break;
    }
    // A null action has taken the texts of code 0 in the switch; only its list caption differs, so
    // the two stay distinguishable in a selection list.
    if (isNull)
        i.ListCaption = QStringLiteral("menu");
    return i;
}

QString ActionsStatement()
{
    // The cast in the first row gives the id column its integer type, which a bare NULL would
    // leave open.
    QString sql = QStringLiteral("SELECT * FROM (SELECT NULL::integer AS id, 'menu'::varchar AS caption");
    // This list and the switch in ActionInfo belong together: a code added only there is missing
    // from the selection, and one added only here is listed as unknown.
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 5000})
        sql += QStringLiteral("\n  UNION ALL SELECT %1, '%2'").arg(id).arg(ActionInfo(id).ListCaption);
    sql += QStringLiteral(") a ORDER BY id NULLS FIRST");
    return sql;
}

// Each branch lists the codes that do use the field, so the result is the negation. For
// mm_library, action 1 gives false and action 4 gives true; a null action counts as 0 and gives
// false. With 5000 every field named here is unused, while a field not named here counts as used
// for any action.
bool FieldNotUsed(const QString& fieldName, const QVariant& action)
{
    const QString f = fieldName.toLower();
    const int a = actionCode(action);
    auto in = [a](std::initializer_list<int> list) {
        for (int x : list)
            if (x == a)
                return true;
        return false;
    };
    if (f == QLatin1String("mm_sql"))
        return !in({4, 7, 8, 10});
    if (f == QLatin1String("mm_macro"))
        return !in({4, 7});
    if (f == QLatin1String("mm_config"))
        return !in({0, 1, 2, 3, 4, 7, 8, 10, 11});
    if (f == QLatin1String("mm_library"))
        return !in({0, 1, 2});
    if (f == QLatin1String("mm_proc"))
        return !(a >= 0 && a <= 11);
    if (f == QLatin1String("mm_formclassname"))
        return !in({0, 4, 7});
    return false;
}

bool ColumnEditable(const QString& fieldName, const QVariant& action, const QVariant& value)
{
    if (!FieldNotUsed(fieldName, action))
        return true;
    // An unused column stays editable as long as it holds a value, so a leftover can be cleared
    // after the action was changed. With action 4, an mm_library of "abc" can be edited; once
    // emptied, it is locked.
    return !(value.isNull() || !value.isValid() || value.toString().isEmpty());
}

// Keeps null for a plain menu entry and 0 for one that calls something. Null with proc "Start"
// becomes 0, 0 with a blank proc becomes null, and other codes such as 4 come back unchanged
// whatever the proc is.
QVariant NormalizedAction(const QVariant& action, const QVariant& proc)
{
    const bool hasProc = !(proc.isNull() || !proc.isValid() || proc.toString().trimmed().isEmpty());
    const bool noAction = action.isNull() || !action.isValid();
    if (noAction && hasProc)
        return 0;
    if (!noAction && action.toInt() == 0 && !hasProc)
        return QVariant();
    return action;
}

void CheckLibraryName(const QVariant& library)
{
    if (library.isNull() || !library.isValid())
        return;
    const QString name = library.toString().trimmed();
    if (name.isEmpty())
        return;
    // The dot names are compared as a whole: ".." is refused, while "a..b" passes. "../a" already
    // fails because of its slash.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(u':') || name == QLatin1String(".")
        || name == QLatin1String(".."))
        throw EQorException(QStringLiteral("mm_library \"%1\": nur ein Dateiname ohne Pfad ist erlaubt.").arg(name));
}

bool IsNode(const QVariant& action, const QVariant& proc)
{
    return actionCode(action) == 0 && (proc.isNull() || !proc.isValid() || proc.toString().isEmpty());
}

namespace {

// Kept apart from the pointer because a null pointer can also mean "searched and not found". A
// failed search is therefore remembered too and not repeated until ResetEditMenuBerech.
bool g_looked = false;
TEditMenuBerech g_export = nullptr;

TEditMenuBerech lookupInProgram()
{
    // The main program's own exports (the host links with its exports visible).
    void* self = dlopen(nullptr, RTLD_NOW);
    if (!self)
        return nullptr;
    auto* fn = reinterpret_cast<TEditMenuBerech>(dlsym(self, "EditMenuBerech"));
    // Closing this handle does not unload the running program, so the function pointer stays valid
    // afterwards.
    dlclose(self);
    return fn;
}

} // namespace

// The search can be replaced; an empty function counts as "not found". Since EditMenuBerech keeps
// the first result, a replacement made after a call takes effect only once ResetEditMenuBerech has
// run.
std::function<TEditMenuBerech()> LookupEditMenuBerech = lookupInProgram;

void EditMenuBerech(int mmId)
{
    if (!g_looked) {
        g_export = LookupEditMenuBerech ? LookupEditMenuBerech() : nullptr;
        g_looked = true;
    }
    if (!g_export)
        TavrinUtils::RaiseCriticalError(QStringLiteral("Export \"EditMenuBerech\" not found"));
    g_export(mmId);
}

void ResetEditMenuBerech()
{
    g_looked = false;
    g_export = nullptr;
}

} // namespace UMainMenuEdit
