// The module file Halvek.M as the host meets it: one load under either spelling with one
// "INIT" record, exactly the 27 names startable (and nothing else in its dynamic symbol
// table), the close routine, and an entry point that fails naming itself.
#include "tests/system/SystemFixture.h"

#include "outside/Heskel280/UModulForm.h"

#include <QFileInfo>
#include <QPointer>
#include <dlfcn.h>

class TLoadTestWindow : public TModulForm
{
    Q_OBJECT
public:
    using TModulForm::TModulForm;
};

namespace {

const QStringList kExpectedNames = {
    "F2STANDARD", "DOSQL",     "DOFORMCHECKS", "DOFORMEDITMAINMENU", "LOGFORM",         "JAHRESKAL",
    "TRANSLATE",  "EXPIMP",    "USERS",        "GROUPS",             "FIELDALIAS",      "BELARZU",
    "EditTable",  "DOKIMPORT", "DOKSEALPICTURES", "SQLSELECT",       "DBUPDATES",       "ROLESANDRULES",
    "DBINFO",     "CYCLES",    "ONECYCLE",     "ITEMCACHE",          "EditKeyboard",    "ZAHLARTEN",
    "EINSTELLUNGENDYN", "DODIFF", "TavrinDLL_Close"};

QStringList LoadedHalvek()
{
    QStringList found;
    for (const QString& path : TavrinCommon::LoadedModules()) {
        if (QFileInfo(path).fileName().compare(QLatin1String("Halvek.M"), Qt::CaseInsensitive) == 0)
            found << path;
    }
    return found;
}

class HalvekModule : public SystemTest
{
};

TEST_F(HalvekModule, BothSpellingsLoadOneModuleWithOneInitRecord)
{
    LoadTraceRecorder trace;
    ASSERT_TRUE(LoadedHalvek().isEmpty()); // each test runs in a process of its own
    void* first = TavrinCommon::LoadLibraryAndProc(QStringLiteral("Halvek.M"), QStringLiteral("DOSQL"));
    void* second = TavrinCommon::LoadLibraryAndProc(QStringLiteral("HALVEK.M"), QStringLiteral("DOSQL"));
    void* third = TavrinCommon::LoadLibraryAndProc(QStringLiteral("halvek.m"), QStringLiteral("TavrinDLL_Close"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(third, first);
    const QStringList loaded = LoadedHalvek();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(QFileInfo(loaded[0]).absolutePath(), QFileInfo(QStringLiteral(QOR_BIN_DIR)).absoluteFilePath());
    EXPECT_EQ(trace.Count(QStringLiteral("INIT"), QStringLiteral("/Halvek.M")), 1) << trace.records.join("\n").toStdString();
}

TEST_F(HalvekModule, OnlyTheEntryPointsAndTheCloseRoutineCanBeStarted)
{
    EXPECT_EQ(TavrinCommon::ModuleEntryPointNames(QStringLiteral("Halvek.M")), kExpectedNames);
    for (const QString& name : kExpectedNames)
        EXPECT_NE(TavrinCommon::LoadLibraryAndProc(QStringLiteral("Halvek.M"), name), nullptr) << name.toStdString();
    // Names are exact (case as written); the module's own routines, the table function
    // and routines of linked libraries are no entry points.
    const QStringList refused = {"dosql",           "Dosql",          "DOSQL ",         "edittable",
                                 "TavrinDLL_close", "EINSTELLUNGEN",  "RunEntry",       "CreateOrGetModule",
                                 "QorModuleEntryPoints", "abort",     "exit",           "StartUnits"};
    for (const QString& name : refused) {
        try {
            TavrinCommon::LoadLibraryAndProc(QStringLiteral("Halvek.M"), name);
            ADD_FAILURE() << "resolved " << name.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(u'"' + name + u'"')) << e.Message().toStdString();
        }
    }
    // The file's dynamic symbol table holds the table function, not the routines.
    const QByteArray path = QFile::encodeName(LoadedHalvek().value(0));
    void* handle = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "QorModuleEntryPoints"), nullptr);
    for (const char* hidden : {"DOSQL", "TavrinDLL_Close", "EditTable"})
        EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
    dlclose(handle);
}

TEST_F(HalvekModule, AnUnknownEntryIsRefusedNamingIt)
{
    // The settings request's old name is no entry point of the module (no alias).
    try {
        TavrinCommon::StartLibraryProc(QStringLiteral("HALVEK.M"), QStringLiteral("EINSTELLUNGEN"), QStringLiteral("Modul=X"));
        FAIL() << "an unknown entry point started";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("EINSTELLUNGEN"))) << e.Message().toStdString();
    }
    EXPECT_EQ(UModulFunctions::ModuleWindows(&TModulForm::staticMetaObject).size(), 0);
}

TEST_F(HalvekModule, CloseRoutineLeavesOtherWindowsOpen)
{
    QPointer<TForm> other = UModulFunctions::CreateOrGetModule<TLoadTestWindow>({}, false, true);
    EXPECT_EQ(TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("TavrinDLL_Close")), nullptr);
    // Called again (the host's shutdown after an earlier close): nothing happens.
    EXPECT_EQ(TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("TavrinDLL_Close")), nullptr);
    ASSERT_FALSE(other.isNull());
    EXPECT_TRUE(other->isVisible());
    // The host's call of every loaded module's close routine reaches it, without errors.
    EXPECT_TRUE(TavrinCommon::CallInLoadedModules(QStringLiteral("TavrinDLL_Close")).isEmpty());
    EXPECT_FALSE(other.isNull());
}

} // namespace

#include "ModuleLoadTest.moc"
