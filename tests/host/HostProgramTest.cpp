// The real TavrinERP program, run as a process: screenshot of a started entry, errors
// that end it with their exit code, settings kept without a password.
#include "tests/host/HostFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the program as a child process and checks what it leaves behind: exit code, standard error,
// screenshot and settings file. A test first writes menu rows into the fresh database, then calls
// Run, which supplies the login and module folder, appends the test's options and waits for the
// end. The exit codes expected here are 0 for a normal run, 2 for a failed connection, 3 for a
// module that cannot be found and 5 for a form that will not close.
class HostProgramTest : public ::testing::Test
{
protected:
    struct Result {
        // Stays at -1 for a run that did not exit normally, a value no test expects.
        int exitCode = -1;
        QString errors;
    };

    // The port can be replaced to aim the program at one where no test server listens; the rest of
    // the login stays valid.
    Result Run(const QStringList& extra, int port = TestDatabase::port())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Decides where the settings file lands: config/Tavrin/TavrinERP.ini below the temporary
        // home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), home.path());
        // libpq reads this variable by itself, so a password set on the test machine could change
        // how the login goes.
        env.remove(QStringLiteral("PGPASSWORD"));
        process.setProcessEnvironment(env);
        const QStringList args = QStringList{QStringLiteral("--host"), TestDatabase::host(), QStringLiteral("--port"),
                                             QString::number(port), QStringLiteral("--database"), db.name(),
                                             QStringLiteral("--user"), TestDatabase::user(), QStringLiteral("--module-dir"),
                                             QStringLiteral(HOST_MODULE_DIR), QStringLiteral("--quit")}
                                 + extra;
        process.start(QStringLiteral(QOR_BIN_DIR "/TavrinERP"), args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    static bool HasColour(const QImage& image, QRgb colour)
    {
        // Looks at every second pixel in both directions, a quarter of the image. An area of 2 by
        // 2 pixels is certain to be hit, a line one pixel wide is not.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    }

    TestDatabase db;
    QTemporaryDir home;
};

// The title strip the host draws around a started form in its screenshot.
constexpr QRgb kFormFrame = qRgb(0x33, 0x55, 0x88);

TEST_F(HostProgramTest, ScreenshotShowsTheMainWindowWithTheStartedForm)
{
    // The entry inserted next names this row as its parent, so this one comes first.
    db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_text, mm_posi) VALUES (1, 'Test', 1)"));
    db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_parent, mm_posi, mm_text, mm_action, mm_library, mm_proc) "
                           "VALUES (2, 1, 1, 'Testformular', 0, 'HostTest.M', 'HOSTTESTFORM')"));
    const QString png = home.filePath(QStringLiteral("shot.png"));

    // The entry is chosen by its text here and by its number in the next test; --open-menu takes
    // either.
    const Result r = Run({QStringLiteral("--open-menu"), QStringLiteral("Testformular"), QStringLiteral("--screenshot"), png});

    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.errors);
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 600);
    EXPECT_TRUE(HasColour(image, kFormFrame));
    // Connection settings are remembered for the next start, the password never.
    const QString ini = home.filePath(QStringLiteral("config/Tavrin/TavrinERP.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(ini);
    const QString stored = QString::fromUtf8(file.readAll());
    // Finding the database name proves that the settings were written. Without it, an empty file
    // would pass the password check below.
    EXPECT_TRUE(stored.contains(db.name()));
    EXPECT_FALSE(stored.contains(QStringLiteral("pass"), Qt::CaseInsensitive));
}

TEST_F(HostProgramTest, MissingModuleIsReportedAndTheScreenshotStillWritten)
{
    db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_posi, mm_text, mm_action, mm_library, mm_proc) "
                           "VALUES (3, 1, 'SQL-Abfragen', 0, 'NoSuchModule.M', 'DOSQL')"));
    const QString png = home.filePath(QStringLiteral("missing.png"));

    const Result r = Run({QStringLiteral("--open-menu"), QStringLiteral("3"), QStringLiteral("--screenshot"), png});

    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("NoSuchModule.M"))) << qPrintable(r.errors);
    // The picture must be readable although the entry failed, and it must lack the frame colour,
    // since no form was started.
    EXPECT_FALSE(QImage(png).isNull());
    EXPECT_FALSE(HasColour(QImage(png), kFormFrame));
}

TEST_F(HostProgramTest, ConnectionFailureEndsWithAMessageNotACrash)
{
    // Nothing is expected to listen on port 1, so the connection fails before any menu is read.
    const Result r = Run({}, 1);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("Anmeldung an"))) << qPrintable(r.errors);
}

TEST_F(HostProgramTest, UnattendedRunsAnswerModuleQuestionsAndReportAFormThatStaysOpen)
{
    db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_posi, mm_text, mm_action, mm_library, mm_proc) VALUES "
                           "(4, 1, 'Frage', 0, 'HostTest.M', 'HOSTASK'), "
                           "(5, 2, 'Ungespeichert', 0, 'HostTest.M', 'HOSTREFUSE')"));
    struct Case {
        const char* entry;
        int exitCode;
        QStringList errors;
    };
    // HOSTASK returns no form, so nothing holds up the end of the run. The form of HOSTREFUSE
    // ignores its close event unless the property mayClose is true, which is not set here; its
    // window title is the second text expected.
    const Case cases[] = {
        // The question takes its default (No) at once instead of waiting for a user.
        {"Frage", 0, {QStringLiteral("RaiseQuestion: Soll der Host-Test weitermachen?"), QStringLiteral("HOSTASK answer: no")}},
        // Nobody can decide about the unsaved data: the run says so and ends with its own code.
        {"Ungespeichert", 5, {QStringLiteral("Beenden nicht möglich"), QStringLiteral("Ungespeicherte Daten")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Result r = Run({QStringLiteral("--open-menu"), QString::fromLatin1(c.entry)});
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.errors);
        for (const QString& expected : c.errors)
            EXPECT_TRUE(r.errors.contains(expected)) << qPrintable(r.errors);
    }
}

} // namespace
