#pragma once
// Runs one program as a child process in a worker thread and streams its output and
// error output to a callback as they arrive. The child gets a program and an argument
// list (never a shell string) and runs in a process group of its own, so an abort ends
// the child together with everything it started.
#include "rtl/UQorInterfaces.h"
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"

#include <QMutex>
#include <QByteArrayList>
#include <QStringList>
#include <atomic>
#include <memory>

// What the shell thread shares with its abort object; it outlives the thread while
// someone holds the abort object, so an abort never reaches a freed thread.
struct TRunShellRun;

// Arguments as the bytes the child gets; they need not be valid text (arguments taken over
// from a command line are passed on as they came).
class TRawArguments
{
public:
    explicit TRawArguments(QByteArrayList bytes)
        : Bytes(std::move(bytes))
    {
    }
    QByteArrayList Bytes;
};

// Starts itself and, being final, joins its thread in its own destructor before any of its
// members go; it may live on the stack or in a TQorThreadHandle.
class TRunShellThread final : public TQorThread
{
    Q_OBJECT

public:
    // The exit code of a run that has not ended, or could not take place.
    static constexpr quint32 NoExitCode = 4294967295u;

    // Starts at once. An empty program runs nothing and reports NoExitCode.
    TRunShellThread(QString program, QStringList arguments, IQorRunThreadCallback* callback);
    TRunShellThread(QString program, TRawArguments arguments, IQorRunThreadCallback* callback);
    ~TRunShellThread() override;

    // Ends the child's process group; the run then reports what it collected.
    void Abort();

    bool Finished() const;
    // Waits at most timeoutMs for the end of the run (negative: no limit).
    bool WaitForFinished(int timeoutMs);
    quint32 ExitCode() const { return FExecuteExitCode.load(); }
    // The collected output (each chunk preceded by CR LF), once the run has ended.
    QString ExecuteOutput() const;
    const QString& LogCtx() const { return FLogCtx; }

protected:
    void Execute() override;
    virtual void AddOutput(const QString& text);

private:
    qint64 Log(TTavrinLogLevel level, qint64 parentId, const QString& message);
    void RunChild();
    void ReportDone(quint32 exitCode, const QString& output);

    mutable QMutex FLock;
    QString FProgram;
    QByteArrayList FArguments;
    QString FExecOutStream;
    QString FExecuteOutput;
    std::atomic<quint32> FExecuteExitCode { NoExitCode };
    IQorRunThreadCallback* FCallback;
    QString FLogCtx;
    qint64 FLogID = -1;
    std::shared_ptr<TRunShellRun> FRun;
    std::shared_ptr<IQorAbortable> FAbortableIntf;
};

// Watches a shell thread and aborts it when the time limit passes. Frees itself.
class TRunShellWatchedThread final : public TQorThread
{
    Q_OBJECT

public:
    // Starts a watched run that frees itself once it has ended.
    static TRunShellWatchedThread* Run(QString program, TRawArguments arguments, int timeoutMs,
                                       IQorRunThreadCallback* callback);

protected:
    void Execute() override;

private:
    qint64 Log(TTavrinLogLevel level, qint64 parentId, const QString& message);

    QString FProgram;
    QByteArrayList FArguments;
    IQorRunThreadCallback* FCallback;
    int FTimeout;
    QString FLogCtx;

    TRunShellWatchedThread(QString program, TRawArguments arguments, int timeoutMs, IQorRunThreadCallback* callback);
};

namespace UQorRTL::RunShellThread {

// Starts a watched run. The thread frees itself; the pointer serves only to wait for
// its end (for instance before the callback is freed).
TRunShellWatchedThread* RunShellWatched(
    const QString& program, const QStringList& arguments, int timeoutMs, IQorRunThreadCallback* callback);
TRunShellWatchedThread* RunShellWatched(
    const QString& program, TRawArguments arguments, int timeoutMs, IQorRunThreadCallback* callback);

// Arguments in the file-name encoding.
QByteArrayList EncodeArguments(const QStringList& arguments);

} // namespace UQorRTL::RunShellThread
