#pragma once
#include "QorRtlExport.h"
// The common base of the system's threads: a failed thread reports its exception, waits
// have a time limit, and ending a thread is cooperative. Nothing here kills a thread: a
// thread ended from outside while it holds a lock leaves the process corrupted.
#include "platform/core/Exception.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A manual-reset event: stays signalled until reset.
class QORRTL_EXPORT TQorWaitEvent
{
public:
    void SetEvent();
    void ResetEvent();
    bool IsSet() const;
    // True when signalled within timeoutMs (negative: no limit).
    bool WaitFor(int timeoutMs);

private:
    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_set = false;
};

// What a failed thread reports: the first three texts are filled in this system.
struct TQorThreadFailure
{
    QString UserText;
    QString Message;
    QString StartStack;
    QString ErrorStackBase;
    QString ErrorStack;
};

class TQorAnonymousThread;

class TQorThread : public QThread
{
    Q_OBJECT

public:
    explicit TQorThread(QObject* parent = nullptr);
    // Refuses to be destroyed while the thread runs (logs and ends the process): by then the
    // members of a subclass are gone while its Execute may still use them. The owner stops
    // and waits first, or the subclass calls StopAndWait in its own destructor.
    ~TQorThread() override;

    // Sets the terminated flag and waits for the end of the thread (no limit).
    void StopAndWait();

    // True once Start was called (the thread runs or has ended).
    bool HasStarted() const;

    void Start() { start(); }

    // Sets the terminated flag; Execute is expected to look at it and return.
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }

    // Frees the object (on its own thread's event loop) once the thread has ended.
    void SetFreeOnTerminate(bool value);
    bool FreeOnTerminate() const { return m_freeOnTerminate; }

    // Waits at most timeoutMs for the end of the thread; wrError for a thread that was
    // never started (or when called from the thread itself).
    virtual TWaitResult WaitFor(unsigned timeoutMs);

    // The exception that ended Execute, or nullptr.
    std::shared_ptr<const Exception> FatalException() const;

    // A thread that runs proc once, not yet started, freed when it ends.
    static TQorAnonymousThread* CreateAnonymousThread(std::function<void()> proc);

    // Sets the thread's terminated flag, signals wakeUp and waits at most gracefulTimeoutMs.
    // True when the thread ended; False for a thread that was never started. The thread is never killed: when it does not end in
    // time the result is False and forced becomes False, whatever the caller asked for.
    static bool ThreadTerminate(TQorThread* thread, int gracefulTimeoutMs, bool& forced, TQorWaitEvent* wakeUp);

    // "<thread id> <class of thread> - [<suffix> ]<module file>"; without a thread object
    // "PID: <process id>" stands for the class.
    static QString GetThreadDisplayName(const QObject* thread, const QString& suffix = {});

    // The report of a failure: the user text starts with the class name, ":" and CR LF.
    static TQorThreadFailure MakeFailureReport(const Exception& e);
    // Shows a failure report on the main thread through the exception dialog.
    static void ShowFailureReport(const TQorThreadFailure& failure);

    // Names the calling thread for debuggers and process listings.
    static void NameCurrentThread(const QString& name);

protected:
    virtual void Execute() = 0;
    // Runs on the ending thread after Execute, also when it failed.
    virtual void DoTerminate();

    // Runs work on the main thread and waits for it; its exception is raised here again.
    void Synchronize(const std::function<void()>& work);
    // Runs work on the main thread later; its exception is shown there.
    static void Queue(std::function<void()> work);
    // Sleeps until Terminate is called or timeoutMs passed; true when terminated.
    bool WaitForTermination(int timeoutMs);

private:
    void run() final;

    std::atomic<bool> m_terminated { false };
    bool m_freeOnTerminate = false;
    TQorWaitEvent m_terminateSignal;
    mutable QMutex m_fatalLock;
    std::shared_ptr<const Exception> m_fatalException;
};

class TQorAnonymousThread final : public TQorThread
{
    Q_OBJECT

public:
    explicit TQorAnonymousThread(std::function<void()> proc);

protected:
    void Execute() override;

private:
    std::function<void()> FProc;
};
