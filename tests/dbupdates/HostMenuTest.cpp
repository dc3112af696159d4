// The host's demo menu opens the update window from the module file; once loaded, its
// picture marks the group, the too-new and the locked scripts in their cells.
#include "host/FormMainMenu.h"
#include "host/HauptForm.h"
#include "host/HostSession.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "platform/grid/GridItems.h"
#include "platform/grid/TreeListNode.h"
#include "platform/ui/Application.h"
#include "rtl/UQorRtl.Constants.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/DemoData.h"
#include "tests/support/HostLogin.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdlib>

namespace {

// Takes the whole route from login to painted window: the menu entry is started in a real main
// form and the window it returns is judged by the pixels of one grabbed picture. SetUp prepares
// process-wide state first (local store, dialogs, package, client version), then loads and changes
// the demo data, and logs the session in last. The test adds its scripts before it starts the menu
// entry, so they belong to the window's first load. TearDown gives the shared state back, since
// the constants and the store path outlive the fixture.
class DbUpdatesHostMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath(QStringLiteral("lastvalues.ini")));
        TavrinUtils::InitializeDialogs();
        Heskel280Package::PackageInitialize();
        m_savedClient = UQorRtl::Constants::TavrinClientVersion;
        UQorRtl::Constants::TavrinClientVersion = QStringLiteral("26.01.00.00");
        // The demo data as the demo command loads it.
        LoadDemoData(db);
        // An UPDATE adds no row, so this relies on the TavrinVersion row being there once the demo
        // data is loaded. With the client at 26.01 and the database at 26.03, a script for 26.02
        // lies between the two and one for 26.04 beyond both.
        db.exec("UPDATE settings SET s_inha = '26.03.00.00' WHERE s_vari = 'TavrinVersion'");
        session.Login(TestDatabaseLogin(db.name()));
    }
    void TearDown() override
    {
        // The main form was a local of the test body and is gone by now, so its registration is
        // dropped before the package is finalized.
        QorApplication::SetMainForm(nullptr);
        Heskel280Package::PackageFinalize();
        TavrinUtils::FinalizeDialogs();
        UQorRtl::Constants::TavrinClientVersion = m_savedClient;
        EXPECT_TRUE(answers.ScriptDone());
        // The store path is reset here because the temporary directory is removed only later, when
        // the member itself is destroyed.
        TavrinCommon::SetLocalStoreFile({});
    }

    // An empty parent or sql is stored as NULL, not as an empty string. The values are pasted
    // between quotes unescaped, so they must not contain a single quote. The more argument is a
    // list of SET assignments, run as a second statement.
    void AddScript(const char* id, const char* parent, const char* sql, const char* minver, const char* more = "")
    {
        db.exec(QStringLiteral("INSERT INTO dbupdates (upd_id, upd_parent, upd_bez, upd_txt, upd_sql, upd_minver) "
                               "VALUES ('%1', %2, 'Update %1', 'Text', %3, '%4')")
                    .arg(QString(id), *parent ? QStringLiteral("'%1'").arg(parent) : QStringLiteral("NULL"),
                         *sql ? QStringLiteral("'%1'").arg(sql) : QStringLiteral("NULL"), QString(minver)));
        if (*more)
            db.exec(QStringLiteral("UPDATE dbupdates SET %1 WHERE upd_id = '%2'").arg(QString(more), QString(id)));
    }

    // Members are destroyed in reverse order: the session goes before the database it logged in
    // to, and the directory goes last.
    QTemporaryDir store;
    TestDatabase db;
    THostSession session;
    ScriptedAnswerer answers;

private:
    QString m_savedClient;
};

TEST_F(DbUpdatesHostMenu, TheDemoEntryOpensTheUpdateWindowWithItsRowsMarked)
{
    // The database is ahead of the client: 101 is too new for the client only (yellow),
    // 102 for the database as well (red); 103 is locked (red row); 104 is done.
    AddScript("100", "", "", "26.01.00.00");
    AddScript("101", "100", "SELECT 1", "26.02.00.00");
    AddScript("102", "100", "SELECT 1", "26.04.00.00");
    // 103 and 104 carry the same version and a done date each, so the lock is the only thing that
    // sets them apart.
    AddScript("103", "100", "SELECT 1", "26.01.00.00", "upd_sperr = true, upd_donedat = currenttime()");
    AddScript("104", "100", "SELECT 1", "26.01.00.00", "upd_donedat = currenttime()");

    THauptForm main(session);
    QorApplication::SetMainForm(&main);
    main.resize(1600, 900);
    main.show();
    TFormMainMenu* menu = main.MainMenu();
    menu->ReloadMenu();
    // A hard assertion, because the next check dereferences the current item, which depends on the
    // entry having been found.
    ASSERT_TRUE(menu->LocateMenuId(11));
    ASSERT_EQ(menu->MenuTree()->currentItem()->text(0), QStringLiteral("Datenbankupdates"));
    QWidget* window = menu->StartCurrentEntry();
    ASSERT_NE(window, nullptr) << qPrintable(menu->LastMessage());
    EXPECT_STREQ(window->metaObject()->className(), "TFormDBUpdates");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Datenbankupdates"));
    auto* tree = window->findChild<TQorDBTreeView2*>(QStringLiteral("TreeDBUpdates"));
    ASSERT_NE(tree, nullptr);
    // The lambdas below use the nodes without a null check, so a missing row has to end the test
    // here.
    for (const char* id : {"100", "101", "102", "103", "104"})
        ASSERT_NE(tree->FindNodeByKey(QString(id)), nullptr) << id;

    window->resize(1400, 500);
    tree->FullExpand();
    // The focus goes to 104 because none of its cells is read below, which keeps focus painting
    // out of the compared colours.
    tree->SetFocusedNode(tree->FindNodeByKey(QStringLiteral("104")));
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    // Converts a cell from viewport to window coordinates and then to picture pixels. With a
    // device pixel ratio of 2, a cell at (100, 40) sized 80 x 20 in the window becomes (200, 80)
    // sized 160 x 40.
    auto cellRect = [&](const char* id, const char* field) {
        TTreeListNode* node = tree->FindNodeByKey(QString(id));
        const int column = tree->ColumnIndex(tree->ColumnByFieldName(QString(field)));
        const QRect cell = tree->CellRect(node, column);
        return QRect(tree->viewport()->mapTo(window, cell.topLeft()) * shot.devicePixelRatio(),
                     cell.size() * shot.devicePixelRatio());
    };
    // A point in the cell's lower right corner, clear of its text.
    auto colourAt = [&](const char* id, const char* field) {
        return QColor(shot.pixel(cellRect(id, field).bottomRight() - QPoint(3, 2)));
    };
    const QColor red(247, 182, 166);
    const QColor yellow(255, 255, 128);
    EXPECT_EQ(colourAt("101", "upd_minver"), yellow);
    EXPECT_EQ(colourAt("102", "upd_minver"), red);
    EXPECT_EQ(colourAt("103", "upd_txt"), red);
    EXPECT_EQ(colourAt("103", "upd_bez"), red);
    // The counter-checks: a too-new script does not turn its text cell red, and a version equal to
    // the client's is not marked yellow.
    EXPECT_NE(colourAt("101", "upd_txt"), red);
    EXPECT_NE(colourAt("100", "upd_minver"), yellow);
    // The group's caption is written in its own blue, a script's caption is not.
    auto bluePixels = [&](const QRect& cell) {
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                // The three channel differences are summed, so slightly blended text pixels still
                // count: (20, 90, 150) is off by 4 + 9 + 3 = 16 and counts, (30, 90, 160) is off
                // by 30 and does not.
                if (std::abs(c.red() - 16) + std::abs(c.green() - 81) + std::abs(c.blue() - 153) <= 24)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(bluePixels(cellRect("100", "upd_bez")), 5);
    EXPECT_EQ(bluePixels(cellRect("101", "upd_bez")), 0);

    EXPECT_TRUE(main.close());
}

} // namespace
