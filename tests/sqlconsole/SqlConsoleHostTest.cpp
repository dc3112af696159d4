// The host's demo menu opens the SQL console from the module file; its pictures after a
// run with a server notice and on the Last Errors page are checked at the header, the
// grid, the SQL memo and the message memos.
#include "host/FormMainMenu.h"
#include "host/HauptForm.h"
#include "host/HostSession.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "outside/Heskel280/UModulForm.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/Application.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/DemoData.h"
#include "tests/support/HostLogin.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class SqlConsoleHostMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath(QStringLiteral("lastvalues.ini")));
        TavrinUtils::InitializeDialogs();
        Heskel280Package::PackageInitialize();
        // The demo data as the demo command loads it.
        LoadDemoData(db);
        db.exec("CREATE FUNCTION hinweis() RETURNS text LANGUAGE plpgsql AS "
                "$$BEGIN RAISE NOTICE 'Hinweis vom Server'; RETURN ''; END$$");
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

    // Lets the event loop deliver what the sockets hold, until `done` or a bounded number of rounds.
    static void pump(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    // The window as a picture, kept in the test's folder for a look.
    QImage shot(QWidget* window, const char* name)
    {
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        image.save(pictures.filePath(QString::fromLatin1(name)));
        return image;
    }
    // The darkest grey value inside a widget's rectangle (its ink).
    static int ink(const QImage& image, QWidget* window, QWidget* widget, int margin = 4)
    {
        const qreal scale = image.devicePixelRatio();
        const QRect r = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(margin, margin, -margin, -margin);
        int darkest = 255;
        for (int y = r.top(); y < r.bottom(); ++y)
            for (int x = r.left(); x < r.right(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(QPoint(x, y) * scale)));
        return darkest;
    }

    QTemporaryDir store;
    QTemporaryDir pictures;
    TestDatabase db;
    THostSession session;
    ScriptedAnswerer answers;
};

TEST_F(SqlConsoleHostMenu, TheDemoEntryOpensTheConsoleAndItsPicturesShowTheRun)
{
    THauptForm main(session);
    QorApplication::SetMainForm(&main);
    main.resize(1600, 900);
    main.show();
    TFormMainMenu* menu = main.MainMenu();
    menu->ReloadMenu();
    ASSERT_TRUE(menu->LocateMenuId(51));
    ASSERT_EQ(menu->MenuTree()->currentItem()->text(0), QStringLiteral("SQL-Abfragen"));
    QWidget* window = menu->StartCurrentEntry();
    ASSERT_NE(window, nullptr) << qPrintable(menu->LastMessage());
    EXPECT_STREQ(window->metaObject()->className(), "TFormSql");
    auto* form = qobject_cast<TModulForm*>(window);
    ASSERT_NE(form, nullptr);
    window->resize(1100, 800);
    auto* memo = window->findChild<TQorSQLMemo*>(QStringLiteral("MemoSql"));
    auto* run = window->findChild<QToolButton*>(QStringLiteral("btSelect"));
    auto* grid = window->findChild<QTableView*>(QStringLiteral("DBGrid"));
    auto* notices = window->findChild<QPlainTextEdit*>(QStringLiteral("meNotify"));
    auto* errors = window->findChild<QPlainTextEdit*>(QStringLiteral("LastErrors"));
    ASSERT_TRUE(memo && run && grid && notices && errors);

    // A run with a notice: an empty text cell (silver) and the notice below the grid.
    memo->SetText(QStringLiteral("SELECT hinweis() AS leer, 'x' AS text"));
    memo->SetSelection(0, 0);
    run->click();
    ASSERT_EQ(grid->model()->rowCount(), 1) << errors->toPlainText().toStdString();
    pump([&] { return notices->toPlainText().contains(QStringLiteral("Hinweis vom Server")); });
    ASSERT_TRUE(notices->isVisible());
    grid->clearSelection();
    grid->setCurrentIndex({});
    const QImage picture = shot(window, "console-notice.png");
    EXPECT_LT(ink(picture, window, form->TopLabel()), 100);          // header caption
    EXPECT_LT(ink(picture, window, memo), 100);                       // the statement
    EXPECT_LT(ink(picture, window, notices->viewport()), 100);        // the notice
    const QPoint cell = grid->viewport()->mapTo(window, grid->visualRect(grid->model()->index(0, 0)).center());
    EXPECT_EQ(QColor(picture.pixel(cell * picture.devicePixelRatio())), QColor(192, 192, 192));
    const QPoint text = grid->viewport()->mapTo(window, grid->visualRect(grid->model()->index(0, 1)).topLeft());
    int textInk = 255;
    for (int dy = 0; dy < grid->rowHeight(0); ++dy)
        for (int dx = 0; dx < grid->columnWidth(1); ++dx)
            textInk = qMin(textInk, qGray(picture.pixel((text + QPoint(dx, dy)) * picture.devicePixelRatio())));
    EXPECT_LT(textInk, 100); // the 'x' is drawn

    // An error: the Last Errors page comes up with the server's message.
    memo->SetText(QStringLiteral("SELECT 1/0"));
    memo->SetSelection(0, 0);
    run->click();
    ASSERT_TRUE(errors->isVisible());
    ASSERT_TRUE(errors->toPlainText().contains(QStringLiteral("division by zero"))) << errors->toPlainText().toStdString();
    const QImage errorPicture = shot(window, "console-errors.png");
    EXPECT_LT(ink(errorPicture, window, form->TopLabel()), 100);
    EXPECT_LT(ink(errorPicture, window, memo), 100);
    EXPECT_LT(ink(errorPicture, window, errors->viewport()), 100);
    // Cleared, the page shows no ink: the check above saw the log's text.
    errors->clear();
    EXPECT_GT(ink(shot(window, "console-errors-empty.png"), window, errors->viewport()), 200);

    EXPECT_TRUE(main.close());
}

} // namespace
