// Pictures of the whole console window, checked at a few places: after a run with a server
// notice (header caption, the silver empty cell of the grid, the notice memo's text) and
// after an error on the Last Errors page.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Heskel280/UTopLabelFrame.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class SqlConsoleScreenshot : public SqlConsoleTest
{
protected:
    void SetUp() override
    {
        SqlConsoleTest::SetUp();
        form->resize(1100, 800);
        mainDb().ExecSql(QStringLiteral("CREATE FUNCTION hinweis() RETURNS text LANGUAGE plpgsql AS "
                                        "$$BEGIN RAISE NOTICE 'Hinweis vom Server'; RETURN ''; END$$"));
    }
    void pump(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    // The window as a picture (kept beside the test for a look), in form coordinates.
    QImage shot(const char* name)
    {
        QApplication::processEvents();
        const QImage image = form->grab().toImage();
        image.save(dir.filePath(QString::fromLatin1(name)));
        scale = image.devicePixelRatio();
        return image;
    }
    // The darkest grey value inside a widget's rectangle (its ink).
    int ink(const QImage& image, QWidget* widget, int margin = 4)
    {
        const QRect r = QRect(widget->mapTo(form, QPoint(0, 0)), widget->size()).adjusted(margin, margin, -margin, -margin);
        int darkest = 255;
        for (int y = r.top(); y < r.bottom(); ++y)
            for (int x = r.left(); x < r.right(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(QPoint(x, y) * scale)));
        return darkest;
    }
    QTemporaryDir dir;
    qreal scale = 1;
};

TEST_F(SqlConsoleScreenshot, AfterARunWithANotice)
{
    select(QStringLiteral("SELECT hinweis() AS leer, 'x' AS text"));
    ASSERT_EQ(rows(), 1) << log().toStdString();
    pump([&] { return notices().contains(QStringLiteral("Hinweis vom Server")); });
    ASSERT_TRUE(form->NotifyMemo()->isVisible());
    form->DBGrid()->clearSelection();
    form->DBGrid()->setCurrentIndex({});
    const QImage image = shot("notice.png");

    // Header: the caption is drawn.
    EXPECT_LT(ink(image, form->TopLabel()), 100);
    // Grid: the empty text cell is silver.
    const QPoint cell = form->DBGrid()->viewport()->mapTo(form, form->DBGrid()->visualRect(grid()->index(0, 0)).center());
    EXPECT_EQ(QColor(image.pixel(cell * scale)), QColor(192, 192, 192));
    // Memo: the notice's text is on screen.
    EXPECT_LT(ink(image, form->NotifyMemo()->viewport()), 100);
}

TEST_F(SqlConsoleScreenshot, LastErrorsPage)
{
    select(QStringLiteral("SELECT 1/0"));
    ASSERT_TRUE(form->LastErrors()->isVisible());
    ASSERT_TRUE(log().contains(QStringLiteral("division by zero"))) << log().toStdString();
    const QImage before = shot("errors.png");
    EXPECT_LT(ink(before, form->TopLabel()), 100);
    EXPECT_LT(ink(before, form->LastErrors()->viewport()), 100);
    // Cleared, the page shows no ink: the check above saw the log's text.
    form->LastErrors()->clear();
    const QImage after = shot("errors-empty.png");
    EXPECT_GT(ink(after, form->LastErrors()->viewport()), 200);
}

} // namespace
