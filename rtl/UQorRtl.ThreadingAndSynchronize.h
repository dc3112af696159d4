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
#include <type_traits>
#include <utility>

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
template<class T>
class TQorThreadHandle;

// A thread runs only when something guarantees that it has ended before any member of its
// class is destroyed: either a TQorThreadHandle owns it (the handle stops the thread and
// waits for its end before it deletes the object), or the thread frees itself once it has
// ended (SetFreeOnTerminate). Start refuses any other thread, and a bare delete of a thread
// does not compile. A thread has no QObject parent: its owner is its handle.
class TQorThread : public QThread
{
    Q_OBJECT

public:
    TQorThread();
    // Last line of defence for a running thread destroyed another way (through a QObject
    // pointer): logs and ends the process, since the subclass's members are already gone.
    ~TQorThread() override;

    // Sets the terminated flag and waits for the end of the thread (no limit).
    void StopAndWait();

    // True once Start was called (the thread runs or has ended).
    bool HasStarted() const;

    // Starts the thread; throws for a thread that neither a handle owns nor frees itself.
    void Start();

    // The counterpart of placement new (Qt's meta-type system constructs objects in place);
    // the ordinary delete is protected below.
    static void operator delete(void*, void*) noexcept {}

    // Sets the terminated flag; Execute is expected to look at it and return.
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }

    // Frees the object (on its own thread's event loop) once the thread has ended. Throws
    // for a thread that a handle owns: the handle frees it.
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
    // Only a handle, or the thread itself once it has ended, deletes a thread.
    static void operator delete(void* object) { ::operator delete(object); }
    // For a subclass that starts itself in its constructor and is final, so that no member
    // of a further subclass can be destroyed before its own destructor has joined the thread.
    using QThread::start;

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
    template<class T>
    friend class TQorThreadHandle;

    void run() final;
    // What a handle does when it lets go of its thread.
    static void StopAndDelete(TQorThread* thread);

    std::atomic<bool> m_terminated { false };
    bool m_freeOnTerminate = false;
    bool m_ownedByHandle = false;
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

// Owns a thread object. Resetting, reassigning or destroying the handle stops the thread
// (sets its terminated flag, wakes WaitForTermination) and waits for its end before the
// object is deleted, so Execute never sees a member of its class destroyed, whatever the
// subclass does in its destructor. A thread that ignores its terminated flag keeps its
// owner waiting: nothing kills a thread.
template<class T>
class TQorThreadHandle
{
    static_assert(std::is_base_of_v<TQorThread, T>, "a handle owns a TQorThread");

public:
    TQorThreadHandle() = default;
    TQorThreadHandle(const TQorThreadHandle&) = delete;
    TQorThreadHandle& operator=(const TQorThreadHandle&) = delete;
    TQorThreadHandle(TQorThreadHandle&& other) noexcept
        : m_thread(std::exchange(other.m_thread, nullptr))
    {
    }
    TQorThreadHandle& operator=(TQorThreadHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_thread = std::exchange(other.m_thread, nullptr);
        }
        return *this;
    }
    ~TQorThreadHandle() { reset(); }

    // A new thread object owned by the new handle, not yet started (unless T starts itself).
    template<class... Args>
    static TQorThreadHandle Create(Args&&... args)
    {
        TQorThreadHandle handle;
        handle.m_thread = new T(std::forward<Args>(args)...);
        static_cast<TQorThread*>(handle.m_thread)->m_ownedByHandle = true;
        return handle;
    }

    // Stops the thread, waits for its end and deletes it.
    void reset()
    {
        if (T* thread = std::exchange(m_thread, nullptr))
            TQorThread::StopAndDelete(thread);
    }

    T* get() const { return m_thread; }
    T* operator->() const { return m_thread; }
    T& operator*() const { return *m_thread; }
    explicit operator bool() const { return m_thread != nullptr; }

private:
    T* m_thread = nullptr;
};
