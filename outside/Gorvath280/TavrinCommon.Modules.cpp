/*
 * Loads module libraries by bare file name from one folder and calls the functions they publish in
 * a table of names and pointers. The start functions go through LoadLibraryAndProc, which loads or
 * reuses the library and searches its table, while CallInLoadedModules walks the libraries already
 * loaded. The registry of libraries is guarded by a mutex. The finalization list has no lock, so
 * it must stay on one thread; modules add to it while they load, and it is run from the end.
 */
#include "outside/Gorvath280/TavrinCommon.Modules.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "rtl/ULogHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace TavrinCommon {

namespace {

// One lock covers all members, so a module appears in the map and in the order list together.
struct ModuleRegistry {
    QMutex lock;
    // Empty stands for the application's own directory.
    QString folder;
    // Keyed by the resolved absolute path; the libraries are never unloaded.
    QHash<QString, std::shared_ptr<QLibrary>> loaded;
    // Order of first loading, which is also the order CallInLoadedModules follows.
    QStringList loadOrder;
};

// Module and Unit serve only the log messages and the pending list.
struct TFinalization
{
    QString Module;
    QString Unit;
    // Never empty, as RegisterModuleFinalization drops empty functions.
    std::function<void()> Routine;
};

// Filled from the modules' static initializers (main thread, while QLibrary::load runs).
std::vector<TFinalization>& Finalizations()
{
    // Built on first use, so it is ready whenever a module's static initializer registers
    // something.
    static std::vector<TFinalization> list;
    return list;
}

ModuleRegistry& Registry()
{
    static ModuleRegistry registry;
    return registry;
}

bool IsBareFileName(const QString& name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both kinds of slash are refused, so the name cannot carry a path: "sub/mod.so" fails.
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// The file in the folder whose name equals `fileName` ignoring case; an exact match wins.
QString FindModuleFile(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (dir.exists(fileName))
        return dir.absoluteFilePath(fileName);
    // Needed where the file system tells case apart: "Mod.so" is found for "mod.SO". Of several
    // such entries the first one listed is taken.
    const QStringList entries = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    return {};
}

std::shared_ptr<QLibrary> LoadModule(const QString& fileName)
{
    if (!IsBareFileName(fileName))
        throw Exception(QStringLiteral("Modul \"%1\": nur ein Dateiname ohne Pfad ist erlaubt").arg(fileName));
    ModuleRegistry& reg = Registry();
    // Held while the library loads, so two threads cannot both load and enter the same module.
    // QMutex is not recursive: a module's static initializers must not call functions here that
    // take this lock. RegisterModuleFinalization takes none.
    QMutexLocker guard(&reg.lock);
    // Reads the folder directly, because ModuleFolder() would lock the same mutex again and block.
    const QString folder = reg.folder.isEmpty() ? QCoreApplication::applicationDirPath() : reg.folder;
    const QString path = FindModuleFile(folder, fileName);
    if (path.isEmpty())
        throw Exception(QStringLiteral("Modul \"%1\" nicht gefunden in \"%2\"").arg(fileName, folder));
    // The key is the path that was found, so a name matched by the case-insensitive scan shares
    // the entry of the exact name.
    if (auto it = reg.loaded.constFind(path); it != reg.loaded.constEnd())
        return *it;
    auto library = std::make_shared<QLibrary>(path);
    if (!library->load())
        throw Exception(QStringLiteral("Modul \"%1\" kann nicht geladen werden: %2").arg(fileName, library->errorString()));
    // Entered only after a successful load, so a failed module is tried again on the next call.
    reg.loaded.insert(path, library);
    reg.loadOrder << path;
    return library;
}

void Refuse(const QString& text)
{
    // Only logs; the callers throw the same text themselves.
    TTavrinLog::Error(text);
    TDM1::LogEvent(text, true);
}

// The module's own table of entry points. The table function must lie in the module's
// own file: a symbol found in a library the module links is not the module's table.
const TModuleEntryPointDef* EntryPointTable(QLibrary& library, const QString& fileName)
{
    const auto tableFunc = reinterpret_cast<TModuleEntryPointsFunc>(library.resolve(kModuleEntryPointsSymbol));
    Dl_info where{};
    // dladdr names the file that holds the function. Both paths are made canonical, so a symbolic
    // link does not make the module's own table look foreign.
    const bool own = tableFunc && dladdr(reinterpret_cast<void*>(tableFunc), &where) != 0 && where.dli_fname
                     && QFileInfo(QString::fromLocal8Bit(where.dli_fname)).canonicalFilePath()
                            == QFileInfo(library.fileName()).canonicalFilePath();
    // The function is called only once it is known to be the module's own. A null table is refused
    // like a missing symbol.
    const TModuleEntryPointDef* table = own ? tableFunc() : nullptr;
    if (!table) {
        const QString refusal =
            QStringLiteral("Modul \"%1\" nennt keine Einsprungpunkte (%2 fehlt)").arg(fileName, QLatin1String(kModuleEntryPointsSymbol));
        Refuse(refusal);
        throw Exception(refusal);
    }
    return table;
}

} // namespace

void SetModuleFolder(const QString& folder)
{
    QMutexLocker guard(&Registry().lock);
    // Affects later loads only; libraries already loaded stay in the registry under their old
    // paths.
    Registry().folder = folder;
}

QString ModuleFolder()
{
    QMutexLocker guard(&Registry().lock);
    return Registry().folder.isEmpty() ? QCoreApplication::applicationDirPath() : Registry().folder;
}

void* LoadLibraryAndProc(const QString& fileName, const QString& procName)
{
    // Tested first, so that a blank name does not load the module.
    if (procName.trimmed().isEmpty())
        throw Exception(QStringLiteral("Modul \"%1\": kein Einsprungpunkt angegeben").arg(fileName));
    const std::shared_ptr<QLibrary> library = LoadModule(fileName);
    const QByteArray wanted = procName.toUtf8();
    // The table ends at the row whose Name is null. Unlike the file name, the entry point's name
    // must match in case, and a row without a Proc is skipped.
    for (const TModuleEntryPointDef* row = EntryPointTable(*library, fileName); row->Name; ++row) {
        if (wanted == row->Name && row->Proc)
            return reinterpret_cast<void*>(row->Proc);
    }
    const QString refusal =
        QStringLiteral("Modul \"%1\": Einsprungpunkt \"%2\" nicht gefunden (kein Einsprungpunkt des Moduls)")
            .arg(fileName, procName);
    Refuse(refusal);
    throw Exception(refusal);
}

QStringList ModuleEntryPointNames(const QString& fileName)
{
    // Asking for the names loads the module if needed, which runs its static initializers.
    const std::shared_ptr<QLibrary> library = LoadModule(fileName);
    QStringList names;
    for (const TModuleEntryPointDef* row = EntryPointTable(*library, fileName); row->Name; ++row)
        names << QString::fromUtf8(row->Name);
    return names;
}

QWidget* StartLibraryProcList(const QString& fileName, const QString& procName, const QStringList& params)
{
    // The pointer stays usable after the call, since the library is never unloaded.
    auto entry = reinterpret_cast<TModuleEntryPoint>(LoadLibraryAndProc(fileName, procName));
    return entry(params);
}

QWidget* StartLibraryProc(const QString& fileName, const QString& procName)
{
    return StartLibraryProcList(fileName, procName, {});
}

QWidget* StartLibraryProc(const QString& fileName, const QString& procName, const QString& paramLine)
{
    QStringList params;
    // An empty line passes no parameter at all, not one empty parameter; other text is passed
    // whole.
    if (!paramLine.isEmpty())
        params << paramLine;
    return StartLibraryProcList(fileName, procName, params);
}

QWidget* StartLibraryProcPairs(const QString& fileName, const QString& procName, const QStringList& namesAndValues)
{
    // An odd count raises before the module is loaded.
    if (namesAndValues.size() % 2 != 0)
        throw Exception(QStringLiteral("StartLibraryProc(%1, %2): Parameter müssen paarweise (Name, Wert) übergeben werden")
                            .arg(fileName, procName));
    QStringList params;
    // "id", "5", "mode", "x" becomes "id=5", "mode=x".
    for (qsizetype i = 0; i < namesAndValues.size(); i += 2)
        params << namesAndValues[i] + u'=' + namesAndValues[i + 1];
    return StartLibraryProcList(fileName, procName, params);
}

QStringList LoadedModules()
{
    QMutexLocker guard(&Registry().lock);
    return Registry().loadOrder;
}

QStringList CallInLoadedModules(const QString& procName)
{
    QList<std::shared_ptr<QLibrary>> libraries;
    {
        // The list is copied and the lock released before any entry point runs, so an entry point
        // may load modules itself. Modules added that way are not visited in this round.
        QMutexLocker guard(&Registry().lock);
        for (const QString& path : std::as_const(Registry().loadOrder))
            libraries << Registry().loaded.value(path);
    }
    const QByteArray wanted = procName.toUtf8();
    QStringList failures;
    for (const std::shared_ptr<QLibrary>& library : std::as_const(libraries)) {
        const QString fileName = QFileInfo(library->fileName()).fileName();
        // Caught per module, so one failure does not keep the others from being called. A module
        // without a usable table counts as a failure; one whose table lacks the name is passed
        // over silently.
        try {
            for (const TModuleEntryPointDef* row = EntryPointTable(*library, fileName); row->Name; ++row) {
                if (wanted == row->Name && row->Proc) {
                    row->Proc({});
                    break;
                }
            }
        } catch (...) {
            failures << QStringLiteral("%1.%2: %3").arg(fileName, procName, Exception::FromCurrent()->Message());
            TDM1::LogEvent(failures.last(), true);
        }
    }
    return failures;
}

void RegisterModuleFinalization(const QString& moduleName, const QString& unitName, std::function<void()> routine)
{
    if (routine)
        Finalizations().push_back({moduleName, unitName, std::move(routine)});
}

int RunModuleFinalizations()
{
    int ran = 0;
    // Taken one at a time from the end: a routine that registers or runs finalizations
    // itself meets a consistent list, and nothing runs twice.
    while (!Finalizations().empty()) {
        // The last registered runs first: A, B, C run as C, B, A. If C registers D, then D runs
        // before B.
        TFinalization last = std::move(Finalizations().back());
        Finalizations().pop_back();
        // Counted before the call, so routines that throw are included in the result.
        ++ran;
        try {
            // An exception is logged and goes no further, so the remaining routines still run.
            last.Routine();
        } catch (const std::exception& e) {
            TDM1::LogEvent(QStringLiteral("Finalisierung %1/%2 fehlgeschlagen").arg(last.Module, last.Unit), e);
        } catch (...) {
            TDM1::LogEvent(QStringLiteral("Finalisierung %1/%2 fehlgeschlagen").arg(last.Module, last.Unit), true);
        }
    }
    return ran;
}

QStringList PendingModuleFinalizations()
{
    QStringList names;
    // Lists in order of registration, the reverse of the order in which they would run.
    for (const TFinalization& f : Finalizations())
        names << f.Module + u'/' + f.Unit;
    return names;
}

} // namespace TavrinCommon
