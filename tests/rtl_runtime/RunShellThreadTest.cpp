// Shell command runner: streaming in order, stateful UTF-8 decoding, exit codes, and the
// abort that ends the child's whole process group.
#include "rtl/UQorRTL.RunShellThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <csignal>
#include "tests/support/QtPrinting.h"
#include <gtest/gtest.h>


namespace {

// One callback as the Recorder saw it; the position in the vector gives the order across both
// streams. The text stays empty for "done".
struct Event
{
    QString kind; // "out", "err", "done"
    QString text;
};

// Keeps only the WriteLog arguments the tests check; parent is the id that an earlier WriteLog
// call returned.
struct LogRecord
{
    TTavrinLogLevel level;
    qint64 parent;
    QString message;
};

// Records every call in order; callbacks come from the worker threads.
class Recorder final : public IQorRunThreadCallback
{
public:
    void OnConsoleStdOut(QObject*, const QString& text) override { Add({ QStringLiteral("out"), text }); }
    void OnConsoleStdErr(QObject*, const QString& text) override { Add({ QStringLiteral("err"), text }); }
    // The runner is never asked to stop this way; the tests end a run through the abortable or the
    // time limit.
    bool IsTerminated() override { return false; }
    void SetAbortable(QObject*, std::shared_ptr<IQorAbortable> abortable) override
    {
        QMutexLocker lock(&m_lock);
        // Holding a shared pointer keeps the object alive, so a test can still call Abort after
        // the run is over.
        m_abortable = std::move(abortable);
    }
    void OnDone(QObject*, quint32 exitCode, const QString& output) override
    {
        {
            // The results are stored before the event is set, so a test that returns from WaitDone
            // reads final values. The inner block frees the lock first, so the woken test does not
            // run straight into it.
            QMutexLocker lock(&m_lock);
            m_exitCode = exitCode;
            m_output = output;
            m_events.push_back({ QStringLiteral("done"), QString() });
            ++m_doneCalls;
        }
        m_done.SetEvent();
    }
    qint64 WriteLog(QObject*, TQorLogEntryType, TTavrinLogLevel level, qint64 parent, const QString&, const QString&,
        const QString& message) override
    {
        QMutexLocker lock(&m_lock);
        m_log.push_back({ level, parent, message });
        // Raised before it is returned, so the first record gets the id 101, the second 102.
        return ++m_nextId;
    }

    // False when the run has not reported its end within a minute.
    bool WaitDone() { return m_done.WaitFor(60000); }
    // Returns a copy made under the lock, so a test can walk through it while the worker threads
    // go on adding events.
    std::vector<Event> Events() const
    {
        QMutexLocker lock(&m_lock);
        return m_events;
    }
    std::vector<LogRecord> Log() const
    {
        QMutexLocker lock(&m_lock);
        return m_log;
    }
    quint32 ExitCode() const
    {
        QMutexLocker lock(&m_lock);
        return m_exitCode;
    }
    QString Output() const
    {
        QMutexLocker lock(&m_lock);
        return m_output;
    }
    int DoneCalls() const
    {
        QMutexLocker lock(&m_lock);
        return m_doneCalls;
    }
    std::shared_ptr<IQorAbortable> Abortable() const
    {
        QMutexLocker lock(&m_lock);
        return m_abortable;
    }
    // Waits until stdout has carried text.
    bool WaitForOutput(const QString& text)
    {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            // The pieces are joined again on each pass, because the text looked for may be spread
            // over several chunks.
            QString all;
            for (const Event& e : Events())
                if (e.kind == QLatin1String("out"))
                    all += e.text;
            if (all.contains(text))
                return true;
            QThread::msleep(5);
        }
        return false;
    }

private:
    void Add(Event e)
    {
        QMutexLocker lock(&m_lock);
        m_events.push_back(std::move(e));
    }

    // Mutable because the const getters lock it too.
    mutable QMutex m_lock;
    std::vector<Event> m_events;
    std::vector<LogRecord> m_log;
    std::shared_ptr<IQorAbortable> m_abortable;
    quint32 m_exitCode = 0;
    QString m_output;
    int m_doneCalls = 0;
    qint64 m_nextId = 100;
    TQorWaitEvent m_done;
};

// Arguments that make a shell run the given text as its script.
QStringList Sh(const QString& script)
{
    return { QStringLiteral("-c"), script };
}

// True once the process is gone (or a zombie nobody reaps yet).
bool ProcessEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name stands in brackets and may contain a bracket itself, so the search runs
    // from the end; the state letter follows one blank later.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.size() < close + 3 || text.at(close + 2) == 'Z' || text.at(close + 2) == 'X';
}

// Polls because the processes in question were started by the shell and are not children of this
// test, so it cannot wait for them directly.
bool WaitProcessEnded(qint64 pid)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (ProcessEnded(pid))
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Joins the stdout chunks, for checks that must not depend on where the runner happened to cut the
// output.
QString StdOutText(const std::vector<Event>& events)
{
    QString all;
    for (const Event& e : events)
        if (e.kind == QLatin1String("out"))
            all += e.text;
    return all;
}

TEST(RunShellThread, StreamsOutputAndErrorsInOrderWithSplitUtf8Intact)
{
    // Declared before the thread, and so destroyed after it: the thread calls into the recorder
    // from its workers. The other tests keep the same order.
    Recorder recorder;
    // The child writes each chunk only once the reader has taken the one before out of its
    // pipe, so every chunk is a read of its own: "a" before "b", and "ä" as two bytes that
    // arrive in two reads.
    const QString child = QStringLiteral(
        "import fcntl, os, struct, sys, termios, time\n"
        "def handed_over(fd, data):\n"
        "    os.write(fd, data)\n"
        "    while struct.unpack('i', fcntl.ioctl(fd, termios.FIONREAD, b'\\0' * 4))[0] > 0:\n"
        "        time.sleep(0.001)\n"
        "handed_over(1, b'a')\n"
        "handed_over(2, b'b')\n"
        "handed_over(1, b'\\xc3')\n"
        "os.write(1, b'\\xa4x')\n"
        "sys.exit(3)\n");
    TRunShellThread thread(QStringLiteral("python3"), { QStringLiteral("-c"), child }, &recorder);
    ASSERT_TRUE(recorder.WaitDone());
    const std::vector<Event> events = recorder.Events();
    // At least "a", "b", the rest of stdout and "done". The lone first byte of "ä" may or may not
    // produce an event of its own, so the number is not fixed.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].kind, QStringLiteral("out"));
    EXPECT_EQ(events[0].text, QStringLiteral("a"));
    EXPECT_EQ(events[1].kind, QStringLiteral("err"));
    EXPECT_EQ(events[1].text, QStringLiteral("b"));
    EXPECT_EQ(events.back().kind, QStringLiteral("done"));
    // Decoding c3 and a4 each on its own would give replacement characters; the decoder has to
    // keep the first byte until the second arrives.
    EXPECT_EQ(StdOutText(events), QStringLiteral("aäx"));
    EXPECT_EQ(recorder.ExitCode(), 3u);
    // Both streams in order of arrival, with CR LF before each piece of text: "a", "b" and "äx".
    // The half character that was read alone adds no line.
    EXPECT_EQ(recorder.Output(), QStringLiteral("\r\na\r\nb\r\näx"));

    // The error chunk is logged as an error below the thread's "create" record.
    const std::vector<LogRecord> log = recorder.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().message, QStringLiteral("create"));
    // The Recorder counts up from 100 and returns the raised number, so its first record,
    // "create", has this id.
    const qint64 createId = 101;
    bool errorLogged = false;
    for (const LogRecord& r : log)
        if (r.level == pllError && r.message == QLatin1String("b") && r.parent == createId)
            errorLogged = true;
    EXPECT_TRUE(errorLogged);
}

TEST(RunShellThread, ReportsTheChildsExitCode)
{
    struct Case
    {
        QString script;
        quint32 exitCode;
    };
    // A shell's own codes pass through up to 255. The last case kills the shell itself, and an end
    // by signal is reported as 128 plus its number, here 128 + 9 = 137.
    const Case cases[] = {
        { QStringLiteral("exit 0"), 0 },
        { QStringLiteral("exit 3"), 3 },
        { QStringLiteral("exit 255"), 255 },
        { QStringLiteral("kill -KILL $$"), 128 + SIGKILL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        Recorder recorder;
        TRunShellThread thread(QStringLiteral("sh"), Sh(c.script), &recorder);
        ASSERT_TRUE(recorder.WaitDone());
        // The code is given twice, in the callback and by the thread object, and the two must
        // agree.
        EXPECT_EQ(recorder.ExitCode(), c.exitCode);
        EXPECT_EQ(thread.ExitCode(), c.exitCode);
    }
}

TEST(RunShellThread, ArgumentsReachTheChildUnchanged)
{
    QTemporaryDir dir;
    Recorder recorder;
    // The "sh" after the script text becomes $0, so that "$@" starts with "two words". Without it
    // the first real argument would be swallowed.
    const QStringList arguments = { QStringLiteral("-c"), QStringLiteral("printf '[%s]' \"$@\""), QStringLiteral("sh"),
        QStringLiteral("two words"), QStringLiteral("\"quoted\""), QStringLiteral("it's"), QStringLiteral("$HOME;*") };
    TRunShellThread thread(QStringLiteral("/bin/sh"), arguments, &recorder);
    ASSERT_TRUE(recorder.WaitDone());
    EXPECT_EQ(StdOutText(recorder.Events()), QStringLiteral("[two words][\"quoted\"][it's][$HOME;*]"));
}

TEST(RunShellThread, RunThatCannotTakePlaceStillReportsDone)
{
    {
        Recorder recorder;
        // No program at all: nothing can be started, but a caller waiting for OnDone must still be
        // released, exactly once.
        TRunShellThread thread(QString(), {}, &recorder);
        ASSERT_TRUE(recorder.WaitDone());
        EXPECT_EQ(recorder.ExitCode(), TRunShellThread::NoExitCode);
        EXPECT_TRUE(recorder.Output().isEmpty());
        EXPECT_EQ(recorder.DoneCalls(), 1);
    }
    {
        Recorder recorder;
        // Here a start is attempted and fails. The result is the same as above, with an error
        // record that names the program.
        TRunShellThread thread(QStringLiteral("/nonexistent/program"), {}, &recorder);
        ASSERT_TRUE(recorder.WaitDone());
        EXPECT_EQ(recorder.ExitCode(), TRunShellThread::NoExitCode);
        EXPECT_EQ(recorder.DoneCalls(), 1);
        bool errorLogged = false;
        for (const LogRecord& r : recorder.Log())
            errorLogged = errorLogged || (r.level == pllError && r.message.contains(QLatin1String("/nonexistent/program")));
        EXPECT_TRUE(errorLogged);
    }
}

TEST(RunShellThread, AbortEndsTheWholeProcessGroupOnce)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("grandchild.pid"));
    Recorder recorder;
    // The pid is written before "started" is printed, so once that text has arrived the file can
    // be read. The wait keeps the shell running until the abort.
    TRunShellThread thread(QStringLiteral("/bin/sh"),
        Sh(QStringLiteral("sleep 300 & echo $! > '%1'; echo started; wait").arg(pidFile)), &recorder);
    ASSERT_TRUE(recorder.WaitForOutput(QStringLiteral("started")));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    // Makes sure the process is alive before the abort; otherwise its absence afterwards would
    // prove nothing.
    ASSERT_FALSE(ProcessEnded(grandchild));

    const std::shared_ptr<IQorAbortable> abortable = recorder.Abortable();
    ASSERT_NE(abortable, nullptr);
    abortable->Abort();
    ASSERT_TRUE(recorder.WaitDone());
    // The shell is killed and does not exit by itself, which gives 128 + 9 = 137.
    EXPECT_EQ(recorder.ExitCode(), quint32(128 + SIGKILL));
    EXPECT_TRUE(WaitProcessEnded(grandchild));
    abortable->Abort(); // the second call does nothing
    EXPECT_EQ(recorder.DoneCalls(), 1);
}

TEST(RunShellThread, AbortAfterTheRunDoesNothing)
{
    Recorder recorder;
    TRunShellThread thread(QStringLiteral("/bin/sh"), Sh(QStringLiteral("echo done")), &recorder);
    ASSERT_TRUE(recorder.WaitDone());
    // OnDone is called while the run is still closing down, so the test waits for the thread as
    // well before it aborts.
    ASSERT_TRUE(thread.WaitForFinished(60000));
    recorder.Abortable()->Abort();
    // The result of the finished run must stay as it was, and no second OnDone may follow.
    EXPECT_EQ(recorder.ExitCode(), 0u);
    EXPECT_EQ(recorder.DoneCalls(), 1);
}

TEST(RunShellWatchedThread, AbortsTheGroupAtTheTimeLimit)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("grandchild.pid"));
    Recorder recorder;
    // The shell starts its child and writes the child's pid first thing; the limit leaves
    // ample room for that even on a loaded machine.
    QPointer<TRunShellWatchedThread> watcher = UQorRTL::RunShellThread::RunShellWatched(QStringLiteral("/bin/sh"),
        Sh(QStringLiteral("sleep 300 & echo $! > '%1'; wait").arg(pidFile)), 2000, &recorder);
    ASSERT_TRUE(recorder.WaitDone());
    EXPECT_NE(recorder.ExitCode(), 0u);
    // The watcher is freed through a deferred delete, and this test has not processed any events
    // yet, so the pointer still has to be valid for the wait below.
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->wait(60000));

    bool timedOut = false;
    // A non-zero exit code alone could have other causes; this record shows that the time limit
    // ended the run.
    for (const LogRecord& r : recorder.Log())
        timedOut = timedOut || r.message == QLatin1String("timed out. aborting!");
    EXPECT_TRUE(timedOut);
    // The shell's own child was ended with it.
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the shell did not get to start its child within the limit";
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(WaitProcessEnded(grandchild));
    // The watcher frees itself once its thread has ended.
    const QDeadlineTimer deadline(60000);
    while (watcher && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        // processEvents does not deliver a deferred delete when no event loop is running, so it is
        // sent explicitly. The QPointer turns null as soon as the object is destroyed, which ends
        // the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(watcher.isNull());
}

} // namespace
