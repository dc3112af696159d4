/*
 * Runs an external program on a worker thread, streams its output to a receiver and reports the
 * exit code once. The thread's Execute calls RunChild, which spawns the child with two pipes and
 * sits in a poll loop until the child is reaped. State needed for aborting and waiting lives in a
 * shared run object, so an abort handle kept by the receiver stays usable after the thread object
 * is gone. A second thread class wraps the first one to add a time limit: it waits, aborts on
 * timeout and then joins. Receiver callbacks are made from these worker threads, apart from the
 * "create" log record, which the constructing thread writes.
 */
#include "rtl/UQorRTL.RunShellThread.h"

#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

// Shared by the thread and its abort handle through shared_ptr, so the descriptor is closed only
// when the last of them lets go.
struct TRunShellRun
{
    TRunShellRun()
        : abortFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~TRunShellRun()
    {
        if (abortFd >= 0)
            ::close(abortFd);
    }
    TRunShellRun(const TRunShellRun&) = delete;
    TRunShellRun& operator=(const TRunShellRun&) = delete;

    void RequestAbort()
    {
        // The flag is set before the descriptor is written, so a poll loop woken by the descriptor
        // is sure to find the flag set.
        abortAction.store(true);
        const quint64 one = 1;
        if (abortFd >= 0)
            [[maybe_unused]] auto written = ::write(abortFd, &one, sizeof one);
    }

    int abortFd;
    std::atomic<bool> abortAction { false };
    std::atomic<bool> finished { false };
    TQorWaitEvent finishedEv;
};

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The abort object handed to the receiver: it refers to the run, not to the thread.
class TAbortable final : public IQorAbortable
{
public:
    explicit TAbortable(std::shared_ptr<TRunShellRun> run)
        : FThread(std::move(run))
    {
    }

    // Called at the end of the run. Later Abort calls find no run and return at once, while an
    // Abort already under way holds its own reference.
    void Forget()
    {
        QMutexLocker lock(&FLock);
        FThread.reset();
    }

    void Abort() override
    {
        // Swapping the pointer out makes the first call the one that acts. The lock is released
        // before the wait below: Execute calls Forget before it signals finishedEv, so holding the
        // lock here would block the run's end until the deadline passed.
        std::shared_ptr<TRunShellRun> run;
        {
            QMutexLocker lock(&FLock);
            run.swap(FThread);
        }
        if (!run)
            return;
        run->RequestAbort();
        // On the main thread the shell thread may be waiting in a call handed over to it;
        // let such calls run while waiting for the run to finish.
        const QCoreApplication* app = QCoreApplication::instance();
        const bool onMainThread = app && QThread::currentThread() == app->thread();
        // The wait is bounded: after about 500 ms Abort returns even if the run has not finished
        // yet.
        QDeadlineTimer deadline(500);
        while (!run->finishedEv.IsSet() && !deadline.hasExpired()) {
            if (onMainThread)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            // The main thread waits in slices of 50 ms so that it serves posted calls between
            // them, about ten times within the 500 ms. Another thread has nothing to serve and
            // waits for the whole remainder.
            run->finishedEv.WaitFor(onMainThread ? 50 : int(deadline.remainingTime()));
        }
        // Delivers calls that were posted after the last pass of the loop but before the run
        // signalled its end.
        if (onMainThread)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

private:
    QMutex FLock;
    std::shared_ptr<TRunShellRun> FThread;
};

// Sole owner of a descriptor; -1 stands for none. Copying is disabled because two owners would
// close the same number twice, possibly hitting a descriptor opened in between.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    // Hands the descriptor to the caller without closing it.
    int Release() { return std::exchange(m_fd, -1); }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

struct Pipe
{
    FileDescriptor read;
    FileDescriptor write;
};

void OpenPipe(Pipe& pipe)
{
    int fds[2];
    // Close-on-exec keeps the pipe ends out of programs started by other threads. The child still
    // gets its output ends, because dup2 makes copies without that flag. Just the read end becomes
    // non-blocking, which ReadAvailable needs to stop when the pipe is empty; the child keeps
    // ordinary blocking writes.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw Exception(QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno)));
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pipe.read.Reset(fds[0]);
    pipe.write.Reset(fds[1]);
}

// One output channel of the child: bytes are decoded with a decoder that keeps the state
// of a UTF-8 sequence split between two reads.
class OutputChannel
{
public:
    explicit OutputChannel(std::function<void(const QString&)> sink)
        : m_sink(std::move(sink))
    {
    }
    FileDescriptor fd;
    bool open = true;

    // A sequence cut off at the very end of the stream shows as U+FFFD rather than vanishing.
    void Flush()
    {
        // However many bytes are pending, one replacement character is sent: a stream ending in E2
        // 82, two bytes of a three-byte sequence, yields a single U+FFFD. The reset makes a second
        // Flush do nothing.
        if (m_decoder.HasPendingBytes()) {
            m_decoder.Reset();
            m_sink(QString(QChar::ReplacementCharacter));
        }
    }

    // Reads what is available; false once the channel is at its end.
    void ReadAvailable()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
            if (n > 0) {
                // A character split between reads arrives whole: if one read ends with C3 and the
                // next begins with A9, the first byte is held back by the decoder and "é" comes
                // with the second read. A read that yields no complete character does not reach
                // the sink.
                const QString text = m_decoder.decode(QByteArrayView(buffer, n));
                if (!text.isEmpty())
                    m_sink(text);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Zero bytes mean that the last writer has closed the pipe. EAGAIN merely means that
            // nothing is there now, so the channel stays open for the next poll; other errors end
            // it like the end of the stream.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                open = false;
                fd.Close();
            }
            return;
        }
    }

private:
    // Qt's decoder keeps the bytes of an unfinished sequence to itself; they are asked for here.
    class Decoder : public QStringDecoder
    {
    public:
        Decoder()
            : QStringDecoder(QStringDecoder::Utf8)
        {
        }
        // Reads the converter's protected state, which is why a derived class is needed.
        bool HasPendingBytes() const { return state.remainingChars > 0; }
        void Reset() { resetState(); }
    };

    std::function<void(const QString&)> m_sink;
    Decoder m_decoder;
};

// Ends the child's process group and reaps the child unless the run did so itself, also
// when a receiver's callback throws: no child is left running or unreaped.
class ChildGuard
{
public:
    explicit ChildGuard(pid_t pid)
        : m_pid(pid)
    {
    }
    ~ChildGuard()
    {
        // Also guards the kill below: negating -1 or 0 would address process 1 or this process's
        // own group instead of the child.
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        // A signal can interrupt the wait; without the retry the child would stay a zombie.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    void Reaped() { m_pid = -1; }

private:
    pid_t m_pid;
};

// A normal exit with 3 gives 3; a child ended by SIGKILL, signal 9, gives 128 + 9 = 137, which is
// what an aborted run usually reports.
quint32 ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return quint32(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return quint32(128 + WTERMSIG(status)); // as a shell reports a signalled child
    return TRunShellThread::NoExitCode;
}

// Starts program with arguments in a new process group; stdin is /dev/null.
pid_t SpawnChild(const QString& program, const QByteArrayList& arguments, int outFd, int errFd)
{
    // Owns the bytes that argv points into, so it has to live until the spawn call has returned.
    // The program name comes first and becomes argv[0].
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QByteArray& argument : arguments)
        storage.push_back(argument);
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as input, a program that reads stdin gets end of file at once instead of
    // waiting or taking this process's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals would otherwise be inherited through exec, and the child might
    // not react to SIGTERM or SIGPIPE. SIGKILL and SIGSTOP are left out because their handling
    // cannot be changed.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 means a new group whose id is the child's own pid. The kill calls with a negative
    // pid rely on this.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The mask, defaults and group set above take effect only through these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // A bare name such as "ls" is looked up in PATH; a name with a slash, such as "./tool", is
    // used as a path.
    const bool searchPath = !program.contains(QLatin1Char('/'));
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number rather than setting errno, so rc is what gets
    // translated.
    if (rc != 0)
        throw Exception(QStringLiteral("Cannot start \"%1\": %2").arg(program, QString::fromLocal8Bit(std::strerror(rc))));
    return pid;
}

} // namespace

// ---------------------------------------------------------------------------------------

QByteArrayList UQorRTL::RunShellThread::EncodeArguments(const QStringList& arguments)
{
    QByteArrayList bytes;
    bytes.reserve(arguments.size());
    for (const QString& argument : arguments)
        bytes << QFile::encodeName(argument);
    return bytes;
}

TRunShellThread::TRunShellThread(QString program, QStringList arguments, IQorRunThreadCallback* callback)
    : TRunShellThread(std::move(program), TRawArguments(UQorRTL::RunShellThread::EncodeArguments(arguments)), callback)
{
}

TRunShellThread::TRunShellThread(QString program, TRawArguments arguments, IQorRunThreadCallback* callback)
    : FProgram(std::move(program))
    , FArguments(std::move(arguments.Bytes))
    , FCallback(callback)
    , FRun(std::make_shared<TRunShellRun>())
{
    FAbortableIntf = std::make_shared<TAbortable>(FRun);
    FLogCtx = GetThreadDisplayName(this);
    setObjectName(FLogCtx);
    if (FCallback)
        FLogID = Log(pllDebugVerbose, -1, QStringLiteral("create"));
    // Must stay last: the new thread reads the abort handle, the log context and the parent log id
    // straight away.
    start();
}

TRunShellThread::~TRunShellThread()
{
    // Execute uses this object, so destruction blocks until the run is over. It does not abort; a
    // caller unwilling to wait for the program calls Abort first.
    wait();
}

void TRunShellThread::Abort()
{
    FRun->RequestAbort();
}

bool TRunShellThread::Finished() const
{
    return FRun->finished.load();
}

bool TRunShellThread::WaitForFinished(int timeoutMs)
{
    return FRun->finishedEv.WaitFor(timeoutMs);
}

QString TRunShellThread::ExecuteOutput() const
{
    // Empty while the program runs: Execute clears the text at the start and fills it in after
    // RunChild has returned.
    QMutexLocker lock(&FLock);
    return FExecuteOutput;
}

void TRunShellThread::AddOutput(const QString& text)
{
    QMutexLocker lock(&FLock);
    // The line break goes in front of each chunk, so "a" then "b" gives CR LF "a" CR LF "b".
    // Chunks follow the reads, not the lines of the program, so a break can fall within a line.
    FExecOutStream += CRLF + text;
}

qint64 TRunShellThread::Log(TTavrinLogLevel level, qint64 parentId, const QString& message)
{
    if (!FCallback)
        return -1;
    try {
        return FCallback->WriteLog(this, pltDebugging, level, parentId, QStringLiteral("Execute"), FLogCtx, message);
    } catch (...) {
        return -1; // a failing log must not end the run
    }
}

void TRunShellThread::ReportDone(quint32 exitCode, const QString& output)
{
    if (FCallback)
        FCallback->OnDone(this, exitCode, output);
}

void TRunShellThread::Execute()
{
    NameCurrentThread(FLogCtx);
    {
        QMutexLocker lock(&FLock);
        FExecuteOutput.clear();
        FExecOutStream.clear();
    }
    bool doneReported = false;
    try {
        if (FCallback) {
            Log(pllDebugVerbose, FLogID, QStringLiteral("start"));
            FCallback->SetAbortable(this, FAbortableIntf);
        }
        // An empty program name starts nothing, yet the run goes through the normal end and OnDone
        // is still called.
        if (!FProgram.isEmpty())
            RunChild();
        QString output;
        {
            // The text is published and copied under the lock, but the receiver is called without
            // it, so OnDone can itself call ExecuteOutput.
            QMutexLocker lock(&FLock);
            FExecuteOutput = FExecOutStream;
            FExecOutStream.clear();
            output = FExecuteOutput;
        }
        if (FCallback) {
            Log(pllDebugVerbose, FLogID, QStringLiteral("exit"));
            // Set before the call, so that an OnDone that throws is not called a second time by
            // the handler below.
            doneReported = true;
            ReportDone(FExecuteExitCode.load(), output);
        }
    } catch (...) {
        const std::unique_ptr<Exception> error = Exception::FromCurrent();
        Log(pllError, FLogID, error ? error->Message() : QString());
        // The receiver always learns that the run is over, also when it failed.
        if (!doneReported) {
            try {
                QString output;
                {
                    QMutexLocker lock(&FLock);
                    // If RunChild threw, the text gathered so far is still in the stream buffer;
                    // if the failure came later, it has already been moved to FExecuteOutput.
                    output = FExecuteOutput.isEmpty() ? FExecOutStream : FExecuteOutput;
                }
                ReportDone(NoExitCode, output);
            } catch (...) {
            }
        }
    }
    // The order matters: the abort handle is detached first, then the flag is set, then waiters
    // are woken, so whoever wakes from the event sees Finished() return true.
    static_cast<TAbortable*>(FAbortableIntf.get())->Forget();
    FRun->finished.store(true);
    FRun->finishedEv.SetEvent();
}

void TRunShellThread::RunChild()
{
    Pipe outPipe;
    Pipe errPipe;
    OpenPipe(outPipe);
    OpenPipe(errPipe);

    // An exception from the receiver passes through ReadAvailable out of RunChild; ChildGuard then
    // kills the group, and Execute reports the failure.
    OutputChannel out([this](const QString& text) {
        if (FCallback)
            FCallback->OnConsoleStdOut(this, text);
        AddOutput(text);
    });
    OutputChannel err([this](const QString& text) {
        if (FCallback)
            FCallback->OnConsoleStdErr(this, text);
        Log(pllError, FLogID, text);
        AddOutput(text);
    });

    const pid_t pid = SpawnChild(FProgram, FArguments, outPipe.write.Get(), errPipe.write.Get());
    ChildGuard child(pid);
    // The parent's copies of the write ends must go, or the pipes would never reach end of file
    // after the child has closed its own.
    outPipe.write.Close();
    errPipe.write.Close();
    out.fd.Reset(outPipe.read.Release());
    err.fd.Reset(errPipe.read.Release());

    // A descriptor that becomes readable when the child ends (Linux 5.3 and later);
    // without it the loop looks at the child every 50 ms.
    FileDescriptor childFd(int(::syscall(SYS_pidfd_open, pid, 0)));

    bool killed = false;
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        // Rebuilt on each pass, because closed channels drop out and so does the abort descriptor
        // after the kill. That descriptor is never drained and stays readable, so keeping it in
        // the set would make poll return at once every time.
        std::vector<pollfd> fds;
        if (out.open)
            fds.push_back({ out.fd.Get(), POLLIN, 0 });
        if (err.open)
            fds.push_back({ err.fd.Get(), POLLIN, 0 });
        if (!killed && FRun->abortFd >= 0)
            fds.push_back({ FRun->abortFd, POLLIN, 0 });
        if (childFd.Get() >= 0)
            fds.push_back({ childFd.Get(), POLLIN, 0 });
        // With the child descriptor, the end of the child wakes poll and no time limit is needed.
        const int timeout = childFd.Get() >= 0 ? -1 : 50;
        // An interrupted poll carries on with the checks below, which is harmless since neither
        // the reads nor the waitpid there block.
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;

        // The pid cannot have been reused here, as the child has not been reaped yet. After the
        // kill the loop goes on, collecting remaining output until waitpid reports the end.
        if (!killed && FRun->abortAction.load()) {
            // The whole group: the child and whatever it started.
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        // Streams first, so the chunks keep the order in which they were written.
        if (out.open)
            out.ReadAvailable();
        if (err.open)
            err.ReadAvailable();
        // WNOHANG returns 0 while the child still runs. ECHILD means there is no child left to
        // wait for, so the loop ends as well.
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid || (waited < 0 && errno == ECHILD))
            reaped = true;
    }
    if (!reaped)
        ::waitpid(pid, &status, 0);
    // Once reaped, the pid may be given to another process. The guard is disarmed before the last
    // reads, whose callbacks can throw.
    child.Reaped();
    // What the child wrote before it ended is still in the pipes. Programs it left running
    // may keep the pipes open; their later output is not waited for.
    if (out.open)
        out.ReadAvailable();
    if (err.open)
        err.ReadAvailable();
    // Comes after the final reads, since these could still complete a pending character.
    out.Flush();
    err.Flush();
    FExecuteExitCode.store(ExitCodeOf(status));
}

// ---------------------------------------------------------------------------------------

TRunShellWatchedThread::TRunShellWatchedThread(
    QString program, TRawArguments arguments, int timeoutMs, IQorRunThreadCallback* callback)
    : FProgram(std::move(program))
    , FArguments(std::move(arguments.Bytes))
    , FCallback(callback)
    , FTimeout(timeoutMs)
{
    // Set before start(), since a short run can be over before start() returns.
    SetFreeOnTerminate(true);
    start();
}

TRunShellWatchedThread* TRunShellWatchedThread::Run(
    QString program, TRawArguments arguments, int timeoutMs, IQorRunThreadCallback* callback)
{
    return new TRunShellWatchedThread(std::move(program), std::move(arguments), timeoutMs, callback);
}

qint64 TRunShellWatchedThread::Log(TTavrinLogLevel level, qint64 parentId, const QString& message)
{
    if (!FCallback)
        return -1;
    try {
        return FCallback->WriteLog(this, pltDebugging, level, parentId, QStringLiteral("Execute"), FLogCtx, message);
    } catch (...) {
        return -1;
    }
}

void TRunShellWatchedThread::Execute()
{
    FLogCtx = GetThreadDisplayName(this);
    NameCurrentThread(FLogCtx);
    const qint64 logId = Log(pllDebugVerbose, -1, QStringLiteral("start"));
    // Declared outside the try block so that the join at the end also takes place after an
    // exception.
    TQorThreadHandle<TRunShellThread> shell;
    try {
        // The shell thread gets the same receiver, so output and OnDone reach it from that thread,
        // not from this one. The arguments are copied as encoded bytes, without another
        // conversion.
        shell = TQorThreadHandle<TRunShellThread>::Create(FProgram, TRawArguments(FArguments), FCallback);
        // With a limit of 5000, a program still running after 5 seconds is aborted. Abort only
        // requests the kill; the join below waits until OnDone has been delivered.
        if (!shell->WaitForFinished(FTimeout) || !shell->Finished()) {
            Log(pllDebugVerbose, logId, QStringLiteral("timed out. aborting!"));
            shell->Abort();
        }
        Log(pllDebugVerbose, logId, QStringLiteral("exit"));
    } catch (...) {
        const std::unique_ptr<Exception> error = Exception::FromCurrent();
        Log(pllError, logId, error ? error->Message() : QString());
    }
    shell.reset(); // joins the shell thread
}

namespace UQorRTL::RunShellThread {

TRunShellWatchedThread* RunShellWatched(
    const QString& program, const QStringList& arguments, int timeoutMs, IQorRunThreadCallback* callback)
{
    // Text arguments are converted to bytes with the file name encoding; the other overload passes
    // bytes on unchanged, for arguments that are not valid text.
    return TRunShellWatchedThread::Run(program, TRawArguments(EncodeArguments(arguments)), timeoutMs, callback);
}

TRunShellWatchedThread* RunShellWatched(
    const QString& program, TRawArguments arguments, int timeoutMs, IQorRunThreadCallback* callback)
{
    return TRunShellWatchedThread::Run(program, std::move(arguments), timeoutMs, callback);
}

} // namespace UQorRTL::RunShellThread
