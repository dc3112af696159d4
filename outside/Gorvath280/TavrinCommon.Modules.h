#pragma once
// Starting module entry points by file and procedure name.
//
// A module is a shared library in the program's module folder (by default the folder of
// the running program). Its file is found without regard to letter case; only a bare file
// name is accepted, never a path. A loaded module stays loaded until the process ends, so
// that forms and code it handed out stay valid. Each entry point is an extern "C" function
// of the entry point's name that takes the parameter list (name=value lines) and returns
// the form it opened, or nullptr.
#include <QString>
#include <QStringList>

class QWidget;

using TModuleEntryPoint = QWidget* (*)(const QStringList& params);

namespace TavrinCommon {

// Folder searched for module files; empty means the running program's folder.
void SetModuleFolder(const QString& folder);
QString ModuleFolder();

// Loads the module (once) and returns the address of the export, raising a clear error
// when the name is no bare file name, the file is missing or cannot be loaded, or the
// export does not exist.
void* LoadLibraryAndProc(const QString& fileName, const QString& procName);

// Calls an entry point without parameters.
QWidget* StartLibraryProc(const QString& fileName, const QString& procName);
// Calls an entry point with one parameter line ("ITEM=0"); an empty line passes no parameter.
QWidget* StartLibraryProc(const QString& fileName, const QString& procName, const QString& paramLine);
// Calls an entry point with parameters given as alternating names and values
// ({"LeftName", left, "LeftText", text}): one name=value line per pair.
QWidget* StartLibraryProcPairs(const QString& fileName, const QString& procName, const QStringList& namesAndValues);
// Calls an entry point with a ready parameter list.
QWidget* StartLibraryProcList(const QString& fileName, const QString& procName, const QStringList& params);

} // namespace TavrinCommon
