// The on-screen keyboard reached from the real TavrinERP program: --keyboard opens the
// try-out window with a layout of the table of layouts (the demo's "Deutsch").
#include "tests/host/HostFixture.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Starts the program as a child process on a database filled with the demo's keyboard layouts and
// judges it from outside, by exit code, standard error and the pixels of its screenshot. SetUp
// loads the layouts before a test calls Run, which logs in, appends the test's own options and
// waits for the end. A temporary home folder keeps the settings of whoever runs the tests out of
// it.
class HostKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile demo(QStringLiteral(QOR_SOURCE_DIR "/db/demo/060_keyboard_layouts.sql"));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        db.exec(QString::fromUtf8(demo.readAll()));
    }

    std::pair<int, QString> Run(const QStringList& extra)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child draw its windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QOR_BIN_DIR "/TavrinERP"),
                      QStringList{QStringLiteral("--host"), TestDatabase::host(), QStringLiteral("--port"),
                                  QString::number(TestDatabase::port()), QStringLiteral("--database"), db.name(),
                                  QStringLiteral("--user"), TestDatabase::user(), QStringLiteral("--quit")}
                          + extra);
        EXPECT_TRUE(process.waitForFinished(120000));
        // A crash is returned as -1, which keeps it apart from the program's own exit codes.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    static int CountColour(const QImage& image, QRgb colour)
    {
        int count = 0;
        // The mask drops the alpha byte, so 0xFFC0C0C0 and 0x00C0C0C0 count as the same colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
        return count;
    }

    TestDatabase db;
    QTemporaryDir home;
};

TEST_F(HostKeyboardTest, KeyboardOptionOpensTheLayoutInTheScreenshot)
{
    const QString png = home.filePath(QStringLiteral("keyboard.png"));
    const auto [exitCode, errors] = Run({QStringLiteral("--keyboard"), QStringLiteral("Deutsch"), QStringLiteral("--screenshot"), png});
    ASSERT_EQ(exitCode, 0) << qPrintable(errors);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The keys' faces: letter keys light grey, function keys darker; 40 by 40 pixels each.
    EXPECT_GT(CountColour(image, qRgb(0xC0, 0xC0, 0xC0)), 40 * 30 * 30);
    // Five keys at 30 * 30 = 900 plain pixels each make 4500. A key has 1600, and the difference
    // leaves room for its label and border.
    EXPECT_GT(CountColour(image, qRgb(0xA0, 0xA0, 0xA0)), 30 * 30 * 5);
}

TEST_F(HostKeyboardTest, UnknownLayoutIsReported)
{
    const auto [exitCode, errors] = Run({QStringLiteral("--keyboard"), QStringLiteral("Klingonisch")});
    EXPECT_EQ(exitCode, 3);
    EXPECT_TRUE(errors.contains(QStringLiteral("Klingonisch"))) << qPrintable(errors);
}

} // namespace
