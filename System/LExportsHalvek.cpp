/*
 * Connects the exported C functions with the handlers that the window units register. Static
 * registrations fill two tables while the library loads, one of handlers by entry name and one of
 * units; StartUnits then runs the start-ups once. An exported function passes its own name to
 * RunEntry, which finds the row in kEntries and the registered handler, and calls it with a
 * TEntryCall. A failed start-up is kept as text and makes every later RunEntry throw it.
 */
#include "System/LExportsHalvek.h"

#include "Komponenten/TavrinCommonVcl.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.StringsHelper.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <QHash>
#include <QWidget>

#include <cstring>
#include <vector>

namespace LExportsHalvek {

// clang-format off
const TEntryDef kEntries[kEntryCount] = {
    //  name                  form class               owner main form  position corrected
    {"F2STANDARD",         "TFormStandardF2",       false, true},
    {"DOSQL",              "TFormSql",              false, true},
    {"DOFORMCHECKS",       "TFormDoChecks",         false, true},
    {"DOFORMEDITMAINMENU", "TFormMainMenuEdit",     false, true},
    {"LOGFORM",            "TFormLog",              false, false},
    {"JAHRESKAL",          "TFormJahresKal",        false, false},
    {"TRANSLATE",          "TFormTranslate",        false, true},
    {"EXPIMP",             "TFormSyncro",           false, false},
    {"USERS",              "TFormUsers",            false, false},
    {"GROUPS",             "TFormGroups",           false, false},
    {"FIELDALIAS",         "TFormFieldAlias",       false, true},
    {"BELARZU",            "TFormBelArzu",          false, false},
    {"EditTable",          "TFormEditTable",        false, true},
    {"DOKIMPORT",          "TFormDokImport",        false, false},
    {"DOKSEALPICTURES",    "TFormDokuImages",       false, false},
    {"SQLSELECT",          "TFormSQLGen",           false, false},
    {"DBUPDATES",          "TFormDBUpdates",        false, true},
    {"ROLESANDRULES",      "TFormRolesAndRules",    false, false},
    {"DBINFO",             "TFormDBInfo",           false, false},
    {"CYCLES",             "TFormCycles",           true,  false},
    {"ONECYCLE",           "TFormOneCycle",         true,  false},
    {"ITEMCACHE",          "TFormItemCache",        true,  true},
    {"EditKeyboard",       "TFormEditKeyboard",     true,  true},
    {"ZAHLARTEN",          "TFormZahlungsArten",    true,  false},
    {"EINSTELLUNGENDYN",   "TFormEinstellungenDyn", false, true},
    {"DODIFF",             "TFormDiff",             false, true},
};
// clang-format on

const char* const kClosedByCloseRoutine[3] = {"TFormDoChecks", "TFormLog", "TFormDBUpdates"};

namespace {

// The comparison is exact, so "dosql" does not find "DOSQL" and "EditTable" needs its mixed case.
// The name must not be null. The table holds only constants, so the search already works while
// other files' static registrations run.
const TEntryDef* FindDef(const char* name)
{
    for (const TEntryDef& def : kEntries) {
        if (std::strcmp(def.Name, name) == 0)
            return &def;
    }
    return nullptr;
}

// Filled by the units' static registrations while the library loads.
QHash<QByteArray, TEntryHandler>& Handlers()
{
    // Built on the first call, so a registration in another file can use it whatever the order of
    // static initialization.
    static QHash<QByteArray, TEntryHandler> handlers;
    return handlers;
}

// Either function may be empty; StartUnit tests both before using them.
struct TUnit
{
    QString Name;
    std::function<void()> StartUp;
    std::function<void()> Finalization;
};

std::vector<TUnit>& Units()
{
    static std::vector<TUnit> units;
    return units;
}

// Holds the first start-up failure only; later ones are just logged. Nothing clears it, so the
// entry points stay blocked for as long as the module is loaded.
QString& StartError()
{
    static QString text;
    return text;
}

// The module's name once its load step ran (null before).
QString& LoadedModuleName()
{
    static QString name;
    return name;
}

void StartUnit(const TUnit& unit, const QString& moduleName)
{
    try {
        if (unit.StartUp)
            unit.StartUp();
    } catch (...) {
        // Nothing can pass out of a library's load: the entry points report it instead.
        const QString text = QStringLiteral("Halvek.M: Start der Unit %1 fehlgeschlagen: %2")
                                 .arg(unit.Name, Exception::FromCurrent()->Message());
        TDM1::LogEvent(text, true);
        if (StartError().isEmpty())
            StartError() = text;
        // Leaving here skips the hand-over below: a unit whose start-up failed gets no
        // finalization registered.
        return;
    }
    if (unit.Finalization)
        TavrinCommon::RegisterModuleFinalization(moduleName, unit.Name, unit.Finalization);
}

} // namespace

bool TEntryCall::Has(const QString& name) const
{
    return TStringsHelper::HasName(m_params, name);
}

QString TEntryCall::Value(const QString& name) const
{
    return TStringsHelper::GetValues(m_params, name);
}

bool TEntryCall::ValueBool(const QString& name) const
{
    return TStringsHelper::GetValuesBool(m_params, name);
}

// An absent name and a given "0" both read 0; Has tells them apart.
int TEntryCall::ValueInt(const QString& name) const
{
    return TStringsHelper::GetValuesInt(m_params, name, 0);
}

// The main form is looked up at each call, not stored. By the table CYCLES gets it as owner, while
// DOSQL gets none.
QObject* TEntryCall::Owner() const
{
    return m_def.OwnerIsMainForm ? QorApplication::MainForm() : nullptr;
}

void TEntryCall::Show(QWidget* form) const
{
    if (!form)
        return;
    // A TForm is shown through its own Show, other widgets through Qt's. The position is corrected
    // only afterwards, on the shown window.
    if (auto* tform = qobject_cast<TForm*>(form))
        tform->Show();
    else
        form->show();
    if (m_def.CorrectPosition)
        TavrinCommonVcl::CorrectWindowPosition(form, TavrinCommonVcl::ScreenOverMonitor);
}

TEntryRegistration::TEntryRegistration(const char* entryName, TEntryHandler handler)
{
    const TEntryDef* def = FindDef(entryName);
    // An empty handler is refused here as well, with the same log text as an unknown name, so a
    // stored handler can be called without a test.
    if (!def || !handler) {
        TDM1::LogEvent(QStringLiteral("Halvek.M: \"%1\" ist kein Einsprungpunkt des Moduls").arg(QLatin1String(entryName)),
                       true);
        return;
    }
    if (Handlers().contains(def->Name)) {
        TDM1::LogEvent(QStringLiteral("Halvek.M: der Einsprungpunkt %1 ist doppelt registriert").arg(QLatin1String(entryName)),
                       true);
        return;
    }
    Handlers().insert(def->Name, std::move(handler));
}

// Takes over both functions and queues the unit; normally StartUnits runs it later.
TUnitRegistration::TUnitRegistration(const char* unitName, std::function<void()> startUp,
                                     std::function<void()> finalization)
{
    Units().push_back({QString::fromLatin1(unitName), std::move(startUp), std::move(finalization)});
    // The order of static initializers between files is the linker's: a unit registering
    // after the load step ran starts at once.
    if (!LoadedModuleName().isNull())
        StartUnit(Units().back(), LoadedModuleName());
}

// The checks run in a fixed order: a failed start-up comes first, then an unknown name, then a
// known name without a handler. Each has its own message, so the text tells which case it was.
QWidget* RunEntry(const char* entryName, const QStringList& params)
{
    if (!StartError().isEmpty())
        throw Exception(StartError());
    const TEntryDef* def = FindDef(entryName);
    if (!def)
        throw Exception(QStringLiteral("Halvek.M: unbekannter Einsprungpunkt \"%1\"").arg(QString::fromUtf8(entryName)));
    const auto handler = Handlers().constFind(def->Name);
    if (handler == Handlers().constEnd())
        throw Exception(QStringLiteral("Halvek.M: Einsprungpunkt %1: das Fenster %2 ist in diesem Modul nicht enthalten")
                            .arg(QLatin1String(def->Name), QLatin1String(def->FormClass)));
    // The call object only refers to the row and the parameter list. A handler must copy what it
    // needs after it returns, for instance in a lambda connected to a signal.
    const TEntryCall call(*def, params);
    return (*handler)(call);
}

// Walks kEntries rather than the hash, so the names come in table order and not in the hash's
// arbitrary one.
QStringList RegisteredEntries()
{
    QStringList names;
    for (const TEntryDef& def : kEntries) {
        if (Handlers().contains(def.Name))
            names << QLatin1String(def.Name);
    }
    return names;
}

// A failure on one class does not keep the others open: all three are tried, then the first error
// is thrown again. Later errors are dropped.
void CloseModuleWindows()
{
    std::exception_ptr firstError;
    for (const char* className : kClosedByCloseRoutine) {
        try {
            UModulFunctions::CloseModule(QLatin1String(className), true);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void StartUnits(const QString& moduleName)
{
    // The stored name doubles as the mark that the load step ran, so a second call does nothing.
    // The name passed in must not be null, or the mark would stay unset.
    if (!LoadedModuleName().isNull())
        return;
    LoadedModuleName() = moduleName;
    for (const TUnit& unit : Units())
        StartUnit(unit, moduleName);
}

// Lists units in registration order, including those whose start-up failed.
QStringList UnitNames()
{
    QStringList names;
    for (const TUnit& unit : Units())
        names << unit.Name;
    return names;
}

} // namespace LExportsHalvek

// ---- the exports ----
// Every export has the loader's entry signature; the close routine ignores its list and
// returns nothing (nullptr).

#define HALVEK_ENTRY(NAME)                                                                                             \
    extern "C" QWidget* NAME(const QStringList& params) { return LExportsHalvek::RunEntry(#NAME, params); }

// The macro turns the function's name into the lookup string, so both must match a row of kEntries
// letter for letter. A new entry needs a row there, a higher kEntryCount, a line here and a pair
// in the table below; without the row, RunEntry throws for it.
HALVEK_ENTRY(F2STANDARD)
HALVEK_ENTRY(DOSQL)
HALVEK_ENTRY(DOFORMCHECKS)
HALVEK_ENTRY(DOFORMEDITMAINMENU)
HALVEK_ENTRY(LOGFORM)
HALVEK_ENTRY(JAHRESKAL)
HALVEK_ENTRY(TRANSLATE)
HALVEK_ENTRY(EXPIMP)
HALVEK_ENTRY(USERS)
HALVEK_ENTRY(GROUPS)
HALVEK_ENTRY(FIELDALIAS)
HALVEK_ENTRY(BELARZU)
HALVEK_ENTRY(EditTable)
HALVEK_ENTRY(DOKIMPORT)
HALVEK_ENTRY(DOKSEALPICTURES)
HALVEK_ENTRY(SQLSELECT)
HALVEK_ENTRY(DBUPDATES)
HALVEK_ENTRY(ROLESANDRULES)
HALVEK_ENTRY(DBINFO)
HALVEK_ENTRY(CYCLES)
HALVEK_ENTRY(ONECYCLE)
HALVEK_ENTRY(ITEMCACHE)
HALVEK_ENTRY(EditKeyboard)
HALVEK_ENTRY(ZAHLARTEN)
HALVEK_ENTRY(EINSTELLUNGENDYN)
HALVEK_ENTRY(DODIFF)

extern "C" QWidget* TavrinDLL_Close(const QStringList&)
{
    // Does not go through RunEntry, so windows can still be closed after a failed start-up.
    LExportsHalvek::CloseModuleWindows();
    return nullptr;
}

// The names are written out by hand here, so each string must equal the function beside it.
QOR_MODULE_ENTRY_POINTS({"F2STANDARD", &F2STANDARD}, {"DOSQL", &DOSQL}, {"DOFORMCHECKS", &DOFORMCHECKS},
                        {"DOFORMEDITMAINMENU", &DOFORMEDITMAINMENU}, {"LOGFORM", &LOGFORM},
                        {"JAHRESKAL", &JAHRESKAL}, {"TRANSLATE", &TRANSLATE}, {"EXPIMP", &EXPIMP},
                        {"USERS", &USERS}, {"GROUPS", &GROUPS}, {"FIELDALIAS", &FIELDALIAS},
                        {"BELARZU", &BELARZU}, {"EditTable", &EditTable}, {"DOKIMPORT", &DOKIMPORT},
                        {"DOKSEALPICTURES", &DOKSEALPICTURES}, {"SQLSELECT", &SQLSELECT},
                        {"DBUPDATES", &DBUPDATES}, {"ROLESANDRULES", &ROLESANDRULES}, {"DBINFO", &DBINFO},
                        {"CYCLES", &CYCLES}, {"ONECYCLE", &ONECYCLE}, {"ITEMCACHE", &ITEMCACHE},
                        {"EditKeyboard", &EditKeyboard}, {"ZAHLARTEN", &ZAHLARTEN},
                        {"EINSTELLUNGENDYN", &EINSTELLUNGENDYN}, {"DODIFF", &DODIFF},
                        {"TavrinDLL_Close", &TavrinDLL_Close})
