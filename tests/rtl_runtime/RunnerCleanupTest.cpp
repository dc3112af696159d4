// Shell command runner: a receiver that fails leaves no child behind, and a stream that
// ends inside a UTF-8 sequence shows the broken end.
#include "rtl/UQorRTL.RunShellThread.h"

#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class Receiver final : public IQorRunThreadCallback
{
public:
    bool throwOnOutput = false;

    void OnConsoleStdOut(QObject*, const QString& text) override
    {
        {
            QMutexLocker lock(&m_lock);
            m_out += text;
        }
        if (throwOnOutput)
            throw std::runtime_error("receiver failed");
    }
    void OnConsoleStdErr(QObject*, const QString&) override {}
    bool IsTerminated() override { return false; }
    void SetAbortable(QObject*, std::shared_ptr<IQorAbortable>) override {}
    void OnDone(QObject*, quint32, const QString&) override { m_done.SetEvent(); }
    qint64 WriteLog(QObject*, TQorLogEntryType, TTavrinLogLevel, qint64, const QString&, const QString&,
                    const QString&) override
    {
        return -1;
    }

    bool WaitDone() { return m_done.WaitFor(60000); }
    QString Out() const
    {
        QMutexLocker lock(&m_lock);
        return m_out;
    }

private:
    mutable QMutex m_lock;
    QString m_out;
    TQorWaitEvent m_done;
};

// True once the process has ended (or is gone), waiting at most a minute for it.
bool Ends(pid_t pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd item{fd, POLLIN, 0};
    const bool ended = ::poll(&item, 1, 60000) == 1;
    ::close(fd);
    return ended;
}

bool Exists(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

TEST(RunnerCleanup, AReceiverThatThrowsLeavesNoChildRunningOrUnreaped)
{
    Receiver receiver;
    receiver.throwOnOutput = true;
    // The child prints its own id and that of a grandchild in its group, then waits.
    TRunShellThread thread(QStringLiteral("/bin/sh"),
                           QStringList{QStringLiteral("-c"), QStringLiteral("sleep 1000 & echo $$ $!; exec sleep 1000")},
                           &receiver);
    ASSERT_TRUE(receiver.WaitDone());
    ASSERT_TRUE(thread.WaitForFinished(60000));
    const QStringList ids = receiver.Out().trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(ids.size(), 2) << receiver.Out().toStdString();
    const pid_t child = pid_t(ids.at(0).toInt());
    const pid_t grandchild = pid_t(ids.at(1).toInt());
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    const bool childLeft = Exists(child);
    if (childLeft)
        ::kill(-child, SIGKILL);
    // Reaped by the runner, not merely ended: no zombie of it is left either.
    EXPECT_FALSE(childLeft) << "the child still runs or was never reaped";
    EXPECT_TRUE(Ends(grandchild));
}

TEST(RunnerCleanup, AStreamEndingInsideAUtf8SequenceShowsTheReplacementCharacter)
{
    struct Case
    {
        const char* name;
        const char* bytes; // printf format
        QString expected;
    };
    const Case cases[] = {
        {"two of three bytes", "ok\\342\\202", QStringLiteral("ok") + QChar(QChar::ReplacementCharacter)},
        {"lead byte alone", "\\360", QString(QChar(QChar::ReplacementCharacter))},
        {"whole sequence", "\\342\\202\\254", QStringLiteral("\u20ac")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        TRunShellThread thread(QStringLiteral("/bin/sh"),
                               QStringList{QStringLiteral("-c"), QStringLiteral("printf '%1'").arg(QLatin1String(c.bytes))},
                               &receiver);
        ASSERT_TRUE(receiver.WaitDone());
        EXPECT_EQ(receiver.Out(), c.expected);
        // Each chunk is preceded by CR LF; the replacement comes as a chunk of its own.
        EXPECT_EQ(thread.ExecuteOutput().remove(QStringLiteral("\r\n")), c.expected);
    }
}

} // namespace
