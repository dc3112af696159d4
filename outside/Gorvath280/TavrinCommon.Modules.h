#pragma once
#include "Gorvath280Export.h"
// Starting module entry points by file and procedure name.
//
// A module is a shared library in the program's module folder (by default the folder of
// the running program). Its file is found without regard to letter case; only a bare file
// name is accepted, never a path. A loaded module stays loaded until the process ends, so
// that forms and code it handed out stay valid. Each entry point is an extern "C" function
// of the entry point's name that takes the parameter list (name=value lines) and returns
// the form it opened, or nullptr.
//
// A module names its entry points itself: it exports one function, QorModuleEntryPoints,
// that returns its table of entry points by name. Only names in that table can be started;
// a symbol that merely happens to be visible in the module (its own helpers, or routines
// of libraries it links, such as "abort" or "exit") is never called.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QWidget;

using TModuleEntryPoint = QWidget* (*)(const QStringList& params);

// One row of a module's table of entry points; the table ends with {nullptr, nullptr}.
struct TModuleEntryPointDef
{
    const char* Name;
    TModuleEntryPoint Proc;
};
using TModuleEntryPointsFunc = const TModuleEntryPointDef* (*)();
// The name of the one function a module exports for its table.
inline constexpr char kModuleEntryPointsSymbol[] = "QorModuleEntryPoints";

// Defines the exported table of a module: QOR_MODULE_ENTRY_POINTS({"DOSQL", &DOSQL}, ...)
#define QOR_MODULE_ENTRY_POINTS(...)                                                                                    \
    extern "C" Q_DECL_EXPORT const TModuleEntryPointDef* QorModuleEntryPoints()                                        \
    {                                                                                                                  \
        static const TModuleEntryPointDef table[] = {__VA_ARGS__, {nullptr, nullptr}};                                \
        return table;                                                                                                  \
    }

namespace TavrinCommon {

// Folder searched for module files; empty means the running program's folder.
GORVATH280_EXPORT void SetModuleFolder(const QString& folder);
QString ModuleFolder();

// Loads the module (once) and returns the entry point of that name from the module's own
// table, raising a clear error when the name is no bare file name, the file is missing or
// cannot be loaded, the module has no table, or the name is empty or not in the table
// (refusals are logged).
GORVATH280_EXPORT void* LoadLibraryAndProc(const QString& fileName, const QString& procName);
// The names in the module's table of entry points.
GORVATH280_EXPORT QStringList ModuleEntryPointNames(const QString& fileName);

// Calls an entry point without parameters.
GORVATH280_EXPORT QWidget* StartLibraryProc(const QString& fileName, const QString& procName);
// Calls an entry point with one parameter line ("ITEM=0"); an empty line passes no parameter.
GORVATH280_EXPORT QWidget* StartLibraryProc(const QString& fileName, const QString& procName, const QString& paramLine);
// Calls an entry point with parameters given as alternating names and values
// ({"LeftName", left, "LeftText", text}): one name=value line per pair.
GORVATH280_EXPORT QWidget* StartLibraryProcPairs(const QString& fileName, const QString& procName, const QStringList& namesAndValues);
// Calls an entry point with a ready parameter list.
GORVATH280_EXPORT QWidget* StartLibraryProcList(const QString& fileName, const QString& procName, const QStringList& params);

// The modules loaded so far (absolute file paths), in the order they were loaded.
GORVATH280_EXPORT QStringList LoadedModules();

// For each loaded module whose table names procName, in load order: calls it with an
// empty parameter list (a module's close routine, "TavrinDLL_Close"). A failing call is
// logged and does not stop the others; the failures come back as texts naming the module.
GORVATH280_EXPORT QStringList CallInLoadedModules(const QString& procName);

// Module finalizations: what a module's units must undo before the program ends (hooks it
// filled in lower packages, its long-lived windows). A module registers them while it is
// loaded, under its own name; nothing is exported for them. The host runs them once at
// shutdown, after the modules' close routines: in reverse order of registration, each
// routine once. A second run finds none left. A failing routine is logged and the others
// still run; the count of routines run comes back.
GORVATH280_EXPORT void RegisterModuleFinalization(const QString& moduleName, const QString& unitName,
                                                  std::function<void()> routine);
GORVATH280_EXPORT int RunModuleFinalizations();
// The "module/unit" names of the finalizations not yet run.
GORVATH280_EXPORT QStringList PendingModuleFinalizations();

} // namespace TavrinCommon
