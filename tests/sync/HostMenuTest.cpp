// The host's demo menu opens the synchronisation window from the module file; the set it
// names is loaded at once, and an unreachable central server reaches the user as the
// entry's error while the window stays open.
#include "host/FormMainMenu.h"
#include "host/HauptForm.h"
#include "host/HostSession.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/DemoData.h"
#include "tests/support/HostLogin.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

class SyncHostMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath(QStringLiteral("lastvalues.ini")));
        TavrinUtils::InitializeDialogs();
        Heskel280Package::PackageInitialize();
        LoadDemoData(db);
        // The central server behind a socket folder that does not exist: refused at once.
        db.exec(QStringLiteral("UPDATE settings SET s_inha = '%1' WHERE s_vari = 'TFormSyncro.SyncHost'").arg(store.filePath("kein-server")));
        session.Login(TestDatabaseLogin(db.name()));
    }
    void TearDown() override
    {
        QorApplication::SetMainForm(nullptr);
        Heskel280Package::PackageFinalize();
        TavrinUtils::FinalizeDialogs();
        EXPECT_TRUE(answers.ScriptDone());
        TavrinCommon::SetLocalStoreFile({});
    }

    QTemporaryDir store;
    TestDatabase db;
    THostSession session;
    ScriptedAnswerer answers;
};

QWidget* OpenSyncWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("TFormSyncro"))
            return w;
    return nullptr;
}

TEST_F(SyncHostMenu, TheDemoEntryOpensTheWindowAndReportsTheUnreachableServer)
{
    THauptForm main(session);
    QorApplication::SetMainForm(&main);
    main.show();
    TFormMainMenu* menu = main.MainMenu();
    menu->ReloadMenu();
    ASSERT_TRUE(menu->LocateMenuId(12));
    ASSERT_EQ(menu->MenuTree()->currentItem()->text(0), QStringLiteral("Synchronisation"));
    ASSERT_EQ(OpenSyncWindow(), nullptr);
    // The entry's ITEM=0 loads the update scripts; the central server cannot be reached.
    try {
        menu->StartCurrentEntry();
        ADD_FAILURE() << "the unreachable server was not reported";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Synchronisation"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(store.filePath("kein-server"))) << e.Message().toStdString();
    }
    QWidget* window = OpenSyncWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Synchronisation"));
    auto* list = window->findChild<QListWidget*>(QStringLiteral("ListBoxSyncSelect"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentRow(), 0);
    auto* server = window->findChild<QLineEdit*>(QStringLiteral("EdSyncServer"));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->text(), store.filePath("kein-server"));
    delete window;
    EXPECT_TRUE(main.close());
}

} // namespace
