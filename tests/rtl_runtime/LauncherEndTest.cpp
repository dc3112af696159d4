// The launcher as a process: its arguments reach the script as the bytes they were, Qt's
// own options among them included, and a launcher ended by a signal ends the script's
// process group first. Started from a copy in a temporary installation (<root>/a/b/L).
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Milliseconds, handed to each single poll call, so a test that waits several times can take
// several times this long.
constexpr int Patience = 60000;

// Runs the launcher through plain POSIX calls. OpenFifo must come before WriteScript, because the
// script text contains the path in m_fifo, and WaitReady and WaitLauncher need the pid that Start
// stores.
class LauncherEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("a/b/L")));
        m_folder = m_root.filePath(QStringLiteral("a/b/L"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QOR_BIN_DIR "/TavrinRurEvuzo"), Launcher()));
        // Adds the owner's execute bit to whatever the copy has; posix_spawn fails without it.
        QFile::setPermissions(Launcher(), QFile::permissions(Launcher()) | QFile::ExeOwner);
    }

    // A fresh fifo per run: once its writer has gone, a fifo reports its end for good.
    void OpenFifo()
    {
        // A test that loops calls this again, so the reading end of the previous run is closed
        // first.
        if (m_fifoFd >= 0)
            ::close(m_fifoFd);
        // The counter is raised before use, so the first run gets ready1.fifo and the second
        // ready2.fifo. mkfifo fails on a name that already exists.
        m_fifo = m_root.filePath(QStringLiteral("ready%1.fifo").arg(++m_runs));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
        // Opened without waiting for the writer.
        m_fifoFd = ::open(QFile::encodeName(m_fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_fifoFd, 0);
    }

    void TearDown() override
    {
        // A negative pid addresses the whole process group. This catches a script and its children
        // left over when an assertion ended the test early; for a group already gone, kill just
        // fails.
        for (const pid_t group : m_groups)
            ::kill(-group, SIGKILL);
        // The check matters: kill with pid -1 would signal every process the user may signal.
        // WaitLauncher puts -1 back once it has reaped the launcher.
        if (m_launcher > 0) {
            ::kill(m_launcher, SIGKILL);
            ::waitpid(m_launcher, nullptr, 0);
        }
        if (m_fifoFd >= 0)
            ::close(m_fifoFd);
    }

    QString Launcher() const { return m_folder + QStringLiteral("/TavrinRurEvuzo"); }

    void WriteScript(const QByteArray& body)
    {
        // The file is flushed and closed when it goes out of scope, so the script is complete
        // before Start runs.
        QFile file(m_folder + QStringLiteral("/RurEvuzo_ShortcutScript.sh"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    // Spawns with raw byte arguments instead of QProcess, whose arguments are QStrings: a byte
    // that is not valid text would not survive the conversion.
    void Start(const QByteArrayList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("TAVRIN_RUREVUZO_STATUS_FILE"), m_root.filePath(QStringLiteral("status")));
        std::vector<std::string> envStrings;
        for (const QString& entry : environment.toStringList())
            envStrings.push_back(entry.toStdString());
        // The pointers are collected only after envStrings has its final size, since a growing
        // vector moves its strings and would leave earlier pointers dangling.
        std::vector<char*> envp;
        for (std::string& entry : envStrings)
            envp.push_back(entry.data());
        // posix_spawn finds the end of both arrays by a null pointer, not by a count.
        envp.push_back(nullptr);

        QByteArrayList all{QFile::encodeName(Launcher())};
        all += arguments;
        std::vector<char*> argv;
        for (QByteArray& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself, 0 for success. The strings behind argv and
        // envp need to live only until it returns.
        ASSERT_EQ(::posix_spawn(&m_launcher, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    }

    // The line the script writes into the fifo once it is ready; empty when the launcher
    // ended before (or nothing came within the patience).
    QByteArray WaitReady()
    {
        // A pidfd becomes readable when its process ends, so one poll can watch the fifo and the
        // launcher together, without reaping the launcher.
        const int launcherFd = int(::syscall(SYS_pidfd_open, m_launcher, 0));
        QByteArray line;
        pollfd items[2] = {{m_fifoFd, POLLIN, 0}, {launcherFd, POLLIN, 0}};
        while (!line.endsWith('\n')) {
            // Without a pidfd only the fifo is polled, and items[1].revents keeps its initial 0.
            // The launcher's end is tested before the read, so in that case whatever has been
            // collected so far is returned.
            if (::poll(items, launcherFd >= 0 ? 2 : 1, Patience) <= 0 || (items[1].revents & POLLIN))
                break;
            char buffer[256];
            // One line may come in several reads, so pieces are appended until the newline is
            // there.
            const ssize_t n = ::read(m_fifoFd, buffer, sizeof buffer);
            if (n > 0)
                line.append(buffer, n);
        }
        if (launcherFd >= 0)
            ::close(launcherFd);
        return line.trimmed();
    }

    // Waits for the launcher's end and returns its wait status; -1 when it did not end.
    int WaitLauncher()
    {
        // waitpid has no time limit, so the pidfd is polled first and waitpid then only collects
        // the status. If no pidfd can be had, waitpid alone waits, without a limit.
        const int fd = int(::syscall(SYS_pidfd_open, m_launcher, 0));
        pollfd item{fd, POLLIN, 0};
        if (fd >= 0 && ::poll(&item, 1, Patience) != 1) {
            ::close(fd);
            // m_launcher keeps its pid here, so that TearDown still kills and reaps the launcher.
            return -1;
        }
        if (fd >= 0)
            ::close(fd);
        int status = 0;
        if (::waitpid(m_launcher, &status, 0) != m_launcher)
            return -1;
        // Once reaped, the pid may be given to another process, so TearDown must not signal it any
        // more.
        m_launcher = -1;
        return status;
    }

    QTemporaryDir m_root;
    QString m_folder;
    QString m_fifo;
    int m_fifoFd = -1;
    int m_runs = 0;
    pid_t m_launcher = -1;
    std::vector<pid_t> m_groups;
};

// Works for processes that are not children of the test, which waitpid could not wait for. ESRCH
// means the process is already gone and counts as ended; other failures to open it count as not
// ended.
bool Ends(pid_t pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd item{fd, POLLIN, 0};
    const bool ended = ::poll(&item, 1, Patience) == 1;
    ::close(fd);
    return ended;
}

TEST_F(LauncherEndTest, ArgumentsReachTheScriptAsTheBytesTheyWere)
{
    const QByteArray out = QFile::encodeName(m_root.filePath(QStringLiteral("args.out")));
    OpenFifo();
    // The arguments go to args.out first and "done" goes to the fifo after that, so the file is
    // complete by the time WaitReady returns.
    WriteScript("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\necho done > '" +
                QFile::encodeName(m_fifo) + "'\n");
    // The byte e9 at the end of "caf" is not valid UTF-8 on its own, so any detour through decoded
    // text would change it. "-platform x" and "-style fusion" are options that Qt takes out of the
    // arguments it is given.
    const QByteArrayList arguments{"caf\xe9", "-platform", "x", "two words", "-style", "fusion", "--", "-qwindowtitle"};
    Start(arguments);
    ASSERT_EQ(WaitReady(), QByteArray("done")) << "the script never ran";
    QFile written(QFile::decodeName(out));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The script prints a newline after each argument, the last one included, hence the extra one
    // behind the join.
    EXPECT_EQ(written.readAll(), arguments.join('\n') + '\n');
    ::kill(m_launcher, SIGTERM);
    EXPECT_NE(WaitLauncher(), -1);
}

TEST_F(LauncherEndTest, ALauncherEndedBySignalEndsTheScriptsProcessGroupFirst)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        OpenFifo();
        // $$ is the shell's own pid and $! that of the sleep in the background. The wait keeps the
        // script alive, so both processes still run when the signal is sent.
        WriteScript("sleep 1000 &\necho $$ $! > '" + QFile::encodeName(m_fifo) + "'\nwait\n");
        Start({});
        const QList<QByteArray> ids = WaitReady().split(' ');
        ASSERT_EQ(ids.size(), 2) << "the script never ran";
        const pid_t script = pid_t(ids.at(0).toInt());
        const pid_t grandchild = pid_t(ids.at(1).toInt());
        // Noted before the next assertions, so that TearDown can clean up the group if one of them
        // leaves the test.
        m_groups.push_back(script); // the script leads its own group

        ASSERT_EQ(::kill(m_launcher, signal), 0);
        const int status = WaitLauncher();
        ASSERT_NE(status, -1) << "the launcher did not end";
        // The wait status has to name the signal itself; a launcher that caught it and then left
        // with an exit code would not pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(Ends(script));
        EXPECT_TRUE(Ends(grandchild));
    }
}

} // namespace
