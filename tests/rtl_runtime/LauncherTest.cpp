// The launcher program, started as a process from a copy in a temporary installation:
// <root>/a/b/L/TavrinRurEvuzo with its scripts beside it; the main program is <root>/a/TavrinERP.
// The launcher reports its form's state to a status file (test seam), so no test waits on a window.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include "tests/support/QtPrinting.h"
#include <gtest/gtest.h>


namespace {

// Milliseconds for one wait; long enough for a loaded machine, as a wait ends as soon as its
// condition is met.
constexpr int Patience = 60000;
// How long a launcher that should stay open is watched after its run.
constexpr int StayOpenCheckMs = 500;

// True once the process is gone (or a zombie nobody reaps yet).
bool ProcessEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The line reads "pid (name) state ...", and the name may itself contain blanks and brackets,
    // so the last closing bracket is the one to look for. In "123 (sleep) S 1" it is at index 10
    // and the state at index 12.
    const qsizetype close = text.lastIndexOf(')');
    // Text that is cut short counts as ended, and the size check keeps close + 2 inside the array.
    return close < 0 || text.size() < close + 3 || text.at(close + 2) == 'Z' || text.at(close + 2) == 'X';
}

// A test writes its scripts, adds to m_environment if needed, calls Start and then waits in one of
// two ways: WaitDone for a launcher whose form reports its state, WaitLauncherEnded for one that
// should leave by itself.
class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("a/b/L")));
        m_folder = m_root.filePath(QStringLiteral("a/b/L"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QOR_BIN_DIR "/TavrinRurEvuzo"), Launcher()));
        QFile::setPermissions(Launcher(), QFile::permissions(Launcher()) | QFile::ExeOwner);
        m_statusFile = m_root.filePath(QStringLiteral("status.txt"));
        // Kept as a member so that a test can add variables of its own; they take effect only if
        // inserted before Start.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("TAVRIN_RUREVUZO_STATUS_FILE"), m_statusFile);
        // Keeps cache files inside the temporary installation. The test with the unwritable log
        // folder looks for its log records there.
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    }

    void TearDown() override
    {
        // Stops what still runs: a launcher that stays open, or a main program that sleeps for 300
        // seconds.
        for (QProcess* process : { &m_launcher, &m_mainProgram }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(Patience);
            }
        }
    }

    QString Launcher() const { return m_folder + QStringLiteral("/TavrinRurEvuzo"); }

    void WriteScript(const QString& name, const QString& body)
    {
        QFile file(m_folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written as UTF-8, so the umlaut in a script's message reaches the shell as the two bytes
        // the tests expect to be decoded again.
        file.write(body.toUtf8());
    }

    void Start(const QStringList& arguments)
    {
        m_launcher.setProcessEnvironment(m_environment);
        // Deliberately not the folder the launcher is in: the scripts cannot be found through the
        // current directory, and they address their own files through $0.
        m_launcher.setWorkingDirectory(m_root.path());
        m_launcher.start(Launcher(), arguments);
        ASSERT_TRUE(m_launcher.waitForStarted(Patience));
        // Remembered because processId() gives 0 once the process has ended, while LogRecords
        // needs the number afterwards.
        m_launcherPid = m_launcher.processId();
    }

    // Starts a copy of a small program as <dir>/TavrinERP.
    void StartMainProgram(const QString& dir)
    {
        QDir().mkpath(dir);
        const QString program = dir + QStringLiteral("/TavrinERP");
        // The copy has its own path, which tells it apart from other programs named TavrinERP.
        // QFile::copy does not overwrite, so this works once per folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
        // The argument is in seconds, far longer than the launcher needs to look for the program;
        // TearDown ends it.
        m_mainProgram.start(program, { QStringLiteral("300") });
        ASSERT_TRUE(m_mainProgram.waitForStarted(Patience));
    }

    // The form's state once the run is over (empty when the launcher ended first).
    QHash<QString, QString> WaitDone()
    {
        const QDeadlineTimer deadline(Patience);
        while (!deadline.hasExpired()) {
            // Read before the process state is looked at. QProcess notices the end only in
            // waitForFinished below, so when the state says NotRunning, this reading was made
            // after the launcher had gone and nothing more will be written.
            const QHash<QString, QString> status = ReadStatus();
            if (status.value(QStringLiteral("state")) == QLatin1String("done"))
                return status;
            if (m_launcher.state() == QProcess::NotRunning)
                return status;
            // Serves as the pause between two readings and also lets QProcess notice the
            // launcher's end.
            m_launcher.waitForFinished(20);
        }
        ADD_FAILURE() << "launcher did not finish its run";
        return {};
    }

    // Parses lines of the form name=value. A status file that does not exist yet gives an empty
    // result, so callers can poll from the start.
    QHash<QString, QString> ReadStatus() const
    {
        QHash<QString, QString> status;
        QFile file(m_statusFile);
        if (!file.open(QIODevice::ReadOnly))
            return status;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Split at the first equals sign, so a value may contain more of them:
            // "last_output_line=a=b" gives the value "a=b". Lines without one, or with nothing
            // before it, are skipped.
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                status.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return status;
    }

    // waitForFinished also returns false for a process whose end was already noticed, so the tests
    // call this straight after Start and not after WaitDone.
    bool WaitLauncherEnded() { return m_launcher.waitForFinished(Patience); }

    // The launcher decides right after reporting "done" whether to end; one that ends a
    // moment later must not pass as one that stays open.
    bool LauncherStaysOpen() { return !m_launcher.waitForFinished(StayOpenCheckMs); }

    // Log records (lines) of the launcher's client log files below folder.
    QStringList LogRecords(const QString& folder) const
    {
        QStringList records;
        // The pid in the file name limits the search to the launcher this test started.
        const QString pattern = QStringLiteral("TavrinRurEvuzo.*.p%1.*.csv.log").arg(m_launcherPid);
        // fromWildcard anchors the expression, so the whole file name has to match and not just a
        // part of it.
        const QRegularExpression wanted = QRegularExpression::fromWildcard(pattern);
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            // next() moves the iterator on, and fileName() below then refers to the same file; the
            // order of the two cannot be swapped.
            QFile file(files.next());
            if (!wanted.match(files.fileName()).hasMatch())
                continue;
            // Records end with CR LF. Splitting there leaves an empty piece after the last record,
            // which is dropped so that the number of records is right.
            if (file.open(QIODevice::ReadOnly))
                records += QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        return records;
    }

    // A missing file reads as an empty string, so a script that never wrote it shows up as a
    // failed comparison.
    QString ReadFile(const QString& name) const
    {
        QFile file(m_folder + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Declared before the processes and therefore destroyed after them, so the folder is removed
    // only when both QProcess objects are gone.
    QTemporaryDir m_root;
    QString m_folder;
    QString m_statusFile;
    QProcessEnvironment m_environment;
    QProcess m_launcher;
    qint64 m_launcherPid = 0;
    QProcess m_mainProgram;
};

TEST_F(LauncherTest, ArgumentsReachTheScriptUnchanged)
{
    // printf repeats its format for each argument, so the brackets show where an argument begins
    // and ends, and an empty one appears as "[]".
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"),
        QStringLiteral("printf '[%s]' \"$@\" > \"$(dirname \"$0\")/args.txt\"\necho fertig\nexit 0\n"));
    // Covers what a second pass through a shell would change: blanks, quotes, a variable, a
    // wildcard and an empty argument. "-platform" is also an option Qt knows.
    const QStringList arguments = { QStringLiteral("two words"), QStringLiteral("\"quoted\""), QStringLiteral("it's"),
        QStringLiteral("$HOME;*"), QString(), QStringLiteral("-platform") };
    Start(arguments);
    const auto status = WaitDone();
    EXPECT_EQ(ReadFile(QStringLiteral("args.txt")), QStringLiteral("[two words][\"quoted\"][it's][$HOME;*][][-platform]"));
    // Exit code 0 without a running main program: the form stays, progress hidden, "<EXIT>" last.
    EXPECT_EQ(status.value(QStringLiteral("exit_code")), QStringLiteral("0"));
    // The script's own last line was "fertig", so this one was added by the launcher after the
    // script ended.
    EXPECT_EQ(status.value(QStringLiteral("last_output_line")), QStringLiteral("<EXIT>"));
    EXPECT_EQ(status.value(QStringLiteral("progress_visible")), QStringLiteral("0"));
    EXPECT_EQ(status.value(QStringLiteral("form_visible")), QStringLiteral("1"));
    EXPECT_TRUE(LauncherStaysOpen());
}

TEST_F(LauncherTest, ErrorOutputIsLoggedAndAFailedScriptKeepsTheDetailsOpen)
{
    // The message goes to the error output only, and the exit code is neither 0 nor the launcher's
    // own value for a script that did not run.
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"), QStringLiteral("echo 'Fehler: Ä kaputt' >&2\nexit 3\n"));
    Start({});
    const auto status = WaitDone();
    EXPECT_EQ(status.value(QStringLiteral("exit_code")), QStringLiteral("3"));
    EXPECT_EQ(status.value(QStringLiteral("detail_visible")), QStringLiteral("1"));
    EXPECT_EQ(status.value(QStringLiteral("status_error")), QStringLiteral("Fehler: Ä kaputt"));
    EXPECT_TRUE(LauncherStaysOpen());

    const QStringList records = LogRecords(m_folder + QStringLiteral("/Temp/Log"));
    // Level and message have to be found in the same record; an error record and a matching text
    // in two different ones would not do.
    bool found = false;
    for (const QString& record : records)
        found = found
            || (record.contains(QStringLiteral("\"dbl_level\":\"pllError\""))
                && record.contains(QStringLiteral("\"dbl_msg\":\"Fehler: Ä kaputt\"")));
    EXPECT_TRUE(found) << records.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LauncherTest, ExitZeroEndsTheLauncherOnlyWhileTheMainProgramRuns)
{
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"), QStringLiteral("exit 0\n"));
    // A program of the same name elsewhere is not the installation's main program.
    QFile::copy(QStringLiteral("/bin/sleep"), m_root.filePath(QStringLiteral("a/TavrinERP")));
    // The launcher sees a file a/TavrinERP that is not running, and a running TavrinERP with
    // another path. Neither may count as the running main program.
    StartMainProgram(m_root.filePath(QStringLiteral("elsewhere")));
    Start({});
    const auto status = WaitDone();
    EXPECT_EQ(status.value(QStringLiteral("exit_code")), QStringLiteral("0"));
    EXPECT_TRUE(LauncherStaysOpen());
}

TEST_F(LauncherTest, ExitZeroWithoutAnInstalledMainProgramIgnoresOthersOfThatName)
{
    // No TavrinERP two folders up at all: a program of that name running elsewhere on the
    // machine (another installation, a test run) must not end this launcher.
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"), QStringLiteral("exit 0\n"));
    // Unlike the test above, a/TavrinERP does not exist, so there is no installed path with which
    // a running program could be compared.
    StartMainProgram(m_root.filePath(QStringLiteral("elsewhere")));
    Start({});
    const auto status = WaitDone();
    EXPECT_EQ(status.value(QStringLiteral("exit_code")), QStringLiteral("0"));
    EXPECT_TRUE(LauncherStaysOpen());
}

TEST_F(LauncherTest, ExitZeroWithTheMainProgramRunningEndsTheLauncher)
{
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"), QStringLiteral("echo gestartet\nexit 0\n"));
    // The launcher is in <root>/a/b/L, and two folders up from there is <root>/a, where its main
    // program belongs.
    StartMainProgram(m_root.filePath(QStringLiteral("a")));
    Start({});
    ASSERT_TRUE(WaitLauncherEnded());
    EXPECT_EQ(m_launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_launcher.exitCode(), 0);
    // The status file outlives the launcher, so its last state can still be read here.
    EXPECT_EQ(ReadStatus().value(QStringLiteral("exit_code")), QStringLiteral("0"));
}

TEST_F(LauncherTest, UnwritableLogFolderFallsBackAndTheRunEndsNormally)
{
    // "Temp" as a file: the launcher's log folder cannot be created.
    QFile blocker(m_folder + QStringLiteral("/Temp"));
    // Opening for writing creates the empty file; no folder of the same name can then be made
    // beside the launcher.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"), QStringLiteral("echo 'kein Log' >&2\nexit 0\n"));
    // With the main program running, exit code 0 ends the launcher, which lets the test wait for a
    // normal end instead of a form that stays.
    StartMainProgram(m_root.filePath(QStringLiteral("a")));
    Start({});
    ASSERT_TRUE(WaitLauncherEnded());
    EXPECT_EQ(m_launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_launcher.exitCode(), 0);
    const QStringList records = LogRecords(m_root.filePath(QStringLiteral("cache")));
    // Exactly one record, the script's error line: falling back to the other folder must not add
    // records of its own.
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records.first().contains(QStringLiteral("\"dbl_msg\":\"kein Log\"")));
}

TEST_F(LauncherTest, SilentSetUpRunsTheSetUpScriptAndAsksToExit)
{
    // Each script leaves a file of its own behind, so the test can tell afterwards which of the
    // two ran and that the other did not.
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"), QStringLiteral("touch \"$(dirname \"$0\")/shortcut.ran\"\n"));
    WriteScript(QStringLiteral("RurEvuzo_Setup.sh"), QStringLiteral("touch \"$(dirname \"$0\")/setup.ran\"\nexit 0\n"));
    // Answers the question in advance, as nobody is there to click in an offscreen run.
    m_environment.insert(QStringLiteral("TAVRIN_RUREVUZO_EXIT_ANSWER"), QStringLiteral("yes"));
    Start({ QStringLiteral("silent_install_default") });
    ASSERT_TRUE(WaitLauncherEnded());
    EXPECT_EQ(m_launcher.exitCode(), 0);
    const auto status = ReadStatus();
    EXPECT_EQ(status.value(QStringLiteral("question")), QStringLiteral("Installation executed. Exit?"));
    EXPECT_EQ(status.value(QStringLiteral("answer")), QStringLiteral("yes"));
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/setup.ran")));
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/shortcut.ran")));
}

TEST_F(LauncherTest, SilentSetUpAnsweredNoKeepsTheDetailsOpen)
{
    WriteScript(QStringLiteral("RurEvuzo_Setup.sh"), QStringLiteral("exit 0\n"));
    m_environment.insert(QStringLiteral("TAVRIN_RUREVUZO_EXIT_ANSWER"), QStringLiteral("no"));
    // Blanks around the word and capital letters are there on purpose: the parameter must still be
    // recognised, or the set-up question would not be asked and "answer" would stay empty.
    Start({ QStringLiteral(" SILENT_INSTALL_DEFAULT ") });
    const auto status = WaitDone();
    EXPECT_EQ(status.value(QStringLiteral("answer")), QStringLiteral("no"));
    EXPECT_EQ(status.value(QStringLiteral("detail_visible")), QStringLiteral("1"));
    EXPECT_TRUE(LauncherStaysOpen());
}

TEST_F(LauncherTest, ParameterWithASlashIsNotSilentSetUp)
{
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"), QStringLiteral("touch \"$(dirname \"$0\")/shortcut.ran\"\n"));
    WriteScript(QStringLiteral("RurEvuzo_Setup.sh"), QStringLiteral("touch \"$(dirname \"$0\")/setup.ran\"\n"));
    // The slash makes it an ordinary parameter, so the shortcut script has to run and no question
    // may be asked.
    Start({ QStringLiteral("/SILENT_INSTALL_DEFAULT") });
    const auto status = WaitDone();
    EXPECT_TRUE(status.value(QStringLiteral("question")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/shortcut.ran")));
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/setup.ran")));
}

TEST_F(LauncherTest, MissingScriptIsAVisibleError)
{
    // No script was written, so the launcher finds nothing to run in its folder.
    Start({});
    const auto status = WaitDone();
    // The largest unsigned 32-bit number, which is -1 stored without a sign. A shell script's own
    // exit code ends at 255, so the two cannot be confused.
    EXPECT_EQ(status.value(QStringLiteral("exit_code")), QStringLiteral("4294967295"));
    EXPECT_EQ(status.value(QStringLiteral("detail_visible")), QStringLiteral("1"));
    EXPECT_TRUE(status.value(QStringLiteral("status_error")).startsWith(QStringLiteral("Script not found: ")));
    EXPECT_TRUE(LauncherStaysOpen());
}

TEST_F(LauncherTest, ScriptBeyondTheRunLimitIsAbortedWithItsChildren)
{
    // The script would wait 300 seconds for its child, so only the limit can end the run this
    // early.
    WriteScript(QStringLiteral("RurEvuzo_ShortcutScript.sh"),
        QStringLiteral("sleep 300 &\necho $! > \"$(dirname \"$0\")/child.pid\"\nwait\n"));
    // The script starts its child and writes its pid first thing; the limit leaves ample room.
    m_environment.insert(QStringLiteral("TAVRIN_RUREVUZO_TIMEOUT_MS"), QStringLiteral("2000"));
    Start({});
    const auto status = WaitDone();
    EXPECT_NE(status.value(QStringLiteral("exit_code")), QStringLiteral("0"));
    // Needed beside the check above, because a missing exit code would also differ from "0".
    EXPECT_FALSE(status.value(QStringLiteral("exit_code")).isEmpty());
    EXPECT_EQ(status.value(QStringLiteral("detail_visible")), QStringLiteral("1"));
    EXPECT_TRUE(LauncherStaysOpen());
    // The script's child was ended with it.
    ASSERT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/child.pid")))
        << "the script did not get to start its child within the limit";
    const qint64 child = ReadFile(QStringLiteral("child.pid")).trimmed().toLongLong();
    // toLongLong gives 0 for text that is not a number, so this also catches an empty or broken
    // pid file.
    ASSERT_GT(child, 0);
    const QDeadlineTimer deadline(Patience);
    // The child was started by the script and not by this test, so it cannot be waited for
    // directly. It may also vanish a moment after the launcher reports the end, hence the polling.
    while (!ProcessEnded(child) && !deadline.hasExpired())
        QThread::msleep(5);
    // Checked once more, since the loop also ends when the time is up.
    EXPECT_TRUE(ProcessEnded(child));
}

} // namespace
