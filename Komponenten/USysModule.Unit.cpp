// Start-up and shutdown of the system-module unit: the lower packages' wait-cursor and RTF
// hooks, the menu-loop popup list and, inside the development environment, the design-time
// package.
#include "Komponenten/USysModule.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/UQorPopupList.h"
#include "outside/Fendril280/Classutils.h"
#include "outside/Gorvath280/DM1.h"
#include "rtl/UQorRtl.Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <dlfcn.h>

namespace USysModule {

std::function<bool()> FIsIDEProcess = [] { return UQorRtl::Utils::IsIDEProcess(); };
std::function<QString()> FProgramFolder = [] { return QCoreApplication::applicationDirPath(); };

namespace {

void* g_designTimePackage = nullptr;
// Raised by each start-up: a queued load step of an earlier start-up that has since been
// shut down does nothing.
int g_startGeneration = 0;
bool g_popupListInstalled = false;

// Always by absolute path in the program's own folder: a bare name would go through the
// library search path, where a planted library would be run.
QString designTimePackagePath()
{
    const QString folder = FProgramFolder ? FProgramFolder() : QString();
    if (folder.isEmpty())
        return {};
    return QDir(folder).absoluteFilePath(DesignTimePackageFileName());
}

bool loadedInProcess(const QString& path)
{
    if (g_designTimePackage)
        return true;
    if (path.isEmpty())
        return false;
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

void loadDesignTimePackage(int generation)
{
    if (generation != g_startGeneration || !DMSys)
        return;
    const QString path = designTimePackagePath();
    if (loadedInProcess(path))
        return;
    QString error;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        g_designTimePackage = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!g_designTimePackage)
            error = QString::fromLocal8Bit(dlerror());
    } else {
        error = QStringLiteral("not found: ") + path;
    }
    if (g_designTimePackage)
        return;
    TDM1::LogEvent(QStringLiteral("%1 not loaded: %2").arg(DesignTimePackageFileName(), error), true);
    try {
        TavrinUtils::RaiseInformation(
            QStringLiteral("Pellin%1.bpl nicht geladen\n\nTDM1, TDMSys, TQorClass2, ... wurden nicht initialisiert")
                .arg(QStringLiteral("280")));
    } catch (...) {
        // The start-up goes on without the design-time package.
    }
}

void unloadDesignTimePackage() noexcept
{
    if (!g_designTimePackage)
        return;
    void* handle = g_designTimePackage;
    g_designTimePackage = nullptr;
    try {
        if (dlclose(handle) != 0)
            TDM1::LogEvent(QStringLiteral("%1 not unloaded: %2")
                               .arg(DesignTimePackageFileName(), QString::fromLocal8Bit(dlerror())));
    } catch (...) {
    }
}

} // namespace

QString DesignTimePackageFileName()
{
    return QStringLiteral("Pellin%1.bpl").arg(QStringLiteral("280"));
}

bool DesignTimePackageLoaded()
{
    return g_designTimePackage != nullptr;
}

void InitializeUnit()
{
    TDM1::DMSysScreenCursorSwitchToProc = DMSysScreenCursorSwitchTo;
    Classutils::FunctionRTFAppend = [](const QString& rtfText1, const QString& rtfText2) {
        return TavrinUtils::RTFAppend(rtfText1, rtfText2);
    };
    Classutils::FunctionRTFFromString = [](const QString& text) { return TavrinUtils::RTFFromString(text); };

    const int generation = ++g_startGeneration;
    if (FIsIDEProcess && FIsIDEProcess()) {
        // After the start-up, when the main thread next works through its queue.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [generation] { loadDesignTimePackage(generation); }, Qt::QueuedConnection);
    } else if (QCoreApplication::instance()) {
        TExPopupList::Install();
        g_popupListInstalled = true;
    }
}

void FinalizeUnit()
{
    ++g_startGeneration;
    unloadDesignTimePackage();
    if (g_popupListInstalled) {
        TExPopupList::Uninstall();
        g_popupListInstalled = false;
    }
    TDM1::DMSysScreenCursorSwitchToProc = nullptr;
    Classutils::FunctionRTFAppend = nullptr;
    Classutils::FunctionRTFFromString = nullptr;
    TDMSys::ModulFinalize();
}

} // namespace USysModule
