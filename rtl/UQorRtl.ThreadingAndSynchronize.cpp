/*
 * Runs work on threads that end cooperatively, and brings their failures to the user or the log.
 * run() calls Execute(), records an escaping exception under m_fatalLock and lets DoTerminate()
 * report it, as a dialog queued to the main thread or as log events. Terminate() sets a flag,
 * requests interruption and signals an event; Execute() has to react to these for the thread to
 * end. Synchronize() blocks until the main thread has done the work and passes its exception back,
 * while Queue() leaves failures to be shown there. A thread needs a handle or must free itself
 * before Start(), and must have ended before it is destroyed.
 */
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"

#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.ClassHelper.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.Utils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Being non-blank, this text passes the filter of EQorThreadException, so a failure report has at
// least one stack entry.
const QString NoThreadStack = QStringLiteral("kein Thread-Stacktrace (madExcept disabled)");

// File name of the module (executable or shared library) that holds this code.
QString OwnModuleFileName()
{
    Dl_info info {};
    // Looks up the address of this very function, which names the shared library when the code
    // lives in one and not the program that loaded it. dladdr returns 0 on failure; then the
    // executable's name is used.
    if (dladdr(reinterpret_cast<void*>(&OwnModuleFileName), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
    return UQorRtl::Utils::ExecutableFileName();
}

// Without an application object each thread counts as the main thread, so Synchronize() runs its
// work in place instead of posting to an object that does not exist.
bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

// ---------------------------------------------------------------------------------------

void TQorWaitEvent::SetEvent()
{
    QMutexLocker lock(&m_mutex);
    // The event stays set until ResetEvent(), so later waiters pass at once too.
    m_set = true;
    m_condition.wakeAll();
}

void TQorWaitEvent::ResetEvent()
{
    QMutexLocker lock(&m_mutex);
    m_set = false;
}

bool TQorWaitEvent::IsSet() const
{
    QMutexLocker lock(&m_mutex);
    return m_set;
}

// A negative timeout waits without limit, 0 just tests the state. The deadline is fixed once, so a
// wakeup that finds the event unset does not extend the total time.
bool TQorWaitEvent::WaitFor(int timeoutMs)
{
    QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (!m_set) {
        // The mutex is held again after a timeout, and the event may have been set at the last
        // moment, so the current state is returned instead of a plain false.
        if (!m_condition.wait(&m_mutex, deadline))
            return m_set;
    }
    return true;
}

// ---------------------------------------------------------------------------------------

TQorThread::TQorThread() = default;

TQorThread::~TQorThread()
{
    // Waiting here would be too late: a subclass's members are already gone while its
    // Execute may still use them. The handle ends the thread before it deletes it.
    if (isRunning() && QThread::currentThread() != this) {
        const QString message = QStringLiteral("TQorThread destroyed while its thread is running; "
                                               "stop and wait for it before deleting it (") +
                                objectName() + QLatin1Char(')');
        // A failing log write is swallowed so that qFatal() below is still reached and ends the
        // process.
        try {
            TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllFatalError, -1, QStringLiteral("~TQorThread"),
                                       GetThreadDisplayName(nullptr), message);
        } catch (...) {
        }
        qFatal("%s", qPrintable(message));
    }
}

void TQorThread::StopAndWait()
{
    if (QThread::currentThread() == this)
        return;
    // The request has to come before the wait. The wait has no time limit, so an Execute() that
    // ignores the request blocks the caller for as long as it runs.
    Terminate();
    wait();
}

void TQorThread::StopAndDelete(TQorThread* thread)
{
    // StopAndWait() returns at once on the thread itself, so without this check the delete below
    // would hit a running thread. The thread pointer must not be null.
    if (QThread::currentThread() == thread)
        qFatal("a thread's handle was released by the thread itself, which cannot wait for its own end");
    thread->StopAndWait();
    delete thread;
}

void TQorThread::Start()
{
    if (!m_ownedByHandle && !m_freeOnTerminate)
        throw Exception(QStringLiteral("%1 cannot start: a thread runs only when a TQorThreadHandle owns it "
                                       "or it frees itself once ended")
                            .arg(QString::fromLatin1(metaObject()->className())));
    start();
}

// False just before the first start: a finished thread still counts as started.
bool TQorThread::HasStarted() const
{
    return isRunning() || isFinished();
}

void TQorThread::Terminate()
{
    // The flag is stored before the event is signalled, so code woken by the event already sees
    // the stop request.
    m_terminated.store(true);
    requestInterruption();
    m_terminateSignal.SetEvent();
}

void TQorThread::SetFreeOnTerminate(bool value)
{
    // Skipping an unchanged value also prevents a second connection to deleteLater.
    if (value == m_freeOnTerminate)
        return;
    // Otherwise both the handle and the finished signal would delete the object.
    if (value && m_ownedByHandle)
        throw Exception(QStringLiteral("%1 is owned by a handle, which frees it")
                            .arg(QString::fromLatin1(metaObject()->className())));
    m_freeOnTerminate = value;
    if (value)
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

TWaitResult TQorThread::WaitFor(unsigned timeoutMs)
{
    if (QThread::currentThread() == this)
        return TWaitResult::wrError; // a thread cannot wait for its own end
    // QThread::wait() returns true for a thread that was never started, which would look like one
    // that has ended.
    if (!HasStarted())
        return TWaitResult::wrError; // nothing to wait for: it never ran
    return wait(QDeadlineTimer(qint64(timeoutMs))) ? TWaitResult::wrSignaled : TWaitResult::wrTimeout;
}

std::shared_ptr<const Exception> TQorThread::FatalException() const
{
    // run() stores the exception from the other thread, so the pointer is copied under the lock.
    // The copy shares ownership and stays valid after the thread object is gone.
    QMutexLocker lock(&m_fatalLock);
    return m_fatalException;
}

// The thread is returned unstarted and frees itself once ended, so the pointer may become invalid
// at any time after Start().
TQorAnonymousThread* TQorThread::CreateAnonymousThread(std::function<void()> proc)
{
    return new TQorAnonymousThread(std::move(proc));
}

bool TQorThread::ThreadTerminate(TQorThread* thread, int gracefulTimeoutMs, bool& forced, TQorWaitEvent* wakeUp)
{
    if (!thread)
        return true;
    forced = false;
    // A thread that was never started has not ended: it has not run at all.
    if (!thread->HasStarted())
        return false;
    thread->Terminate();
    // Signalled after Terminate(), so a thread sleeping on its own event finds the stop request
    // when it wakes.
    if (wakeUp)
        wakeUp->SetEvent();
    // The clamp matters because -1 converted to unsigned would be 4294967295 ms, about 49 days. A
    // call from the thread itself gives wrError and thus false.
    const bool ended = thread->WaitFor(unsigned(qMax(0, gracefulTimeoutMs))) == TWaitResult::wrSignaled;
    // A forced end is not offered: the thread keeps its chance to finish cooperatively.
    forced = false;
    return ended;
}

QString TQorThread::GetThreadDisplayName(const QObject* thread, const QString& suffix)
{
    // This is the id of the calling thread, even when another thread object is passed in.
    const qint64 tid = qint64(::syscall(SYS_gettid));
    const QString owner = thread ? QString::fromLatin1(thread->metaObject()->className())
                                 : QStringLiteral("PID: ") + QString::number(qint64(::getpid()));
    const QString module = OwnModuleFileName();
    if (suffix.isEmpty())
        return QStringLiteral("%1 %2 - %3").arg(tid).arg(owner, module);
    // With id 4711, a null thread in process 4700, suffix "load" and module "app" this gives "4711
    // PID: 4700 - load app". The three texts are filled in by one arg() call, so a "%1" inside one
    // of them is not replaced.
    return QStringLiteral("%1 %2 - %3 %4").arg(tid).arg(owner, suffix, module);
}

void TQorThread::NameCurrentThread(const QString& name)
{
    // The kernel keeps at most 15 bytes of a thread name.
    ::pthread_setname_np(::pthread_self(), name.toUtf8().left(15).constData());
}

// With a user text, that text goes to UserText and the technical one to Message. Otherwise Message
// stays as it is and UserText carries the exception's message; the EQorThreadException constructor
// then uses UserText as its message if Message is empty.
TQorThreadFailure TQorThread::MakeFailureReport(const Exception& e)
{
    TQorThreadFailure failure;
    failure.ErrorStack = NoThreadStack;
    const auto* qor = dynamic_cast<const EQorException*>(&e);
    if (qor && !qor->UserFriendlyMsg().isEmpty()) {
        failure.UserText = e.ClassName() + QStringLiteral(":\r\n") + qor->UserFriendlyMsg();
        failure.Message = e.Message();
    } else {
        failure.UserText = e.ClassName() + QStringLiteral(":\r\n") + e.Message();
    }
    return failure;
}

void TQorThread::ShowFailureReport(const TQorThreadFailure& failure)
{
    EQorThreadException report(failure.UserText, failure.Message,
        { failure.StartStack, failure.ErrorStackBase, failure.ErrorStack });
    UQorRtl::Exception::QorShowExceptionDialog(&report, {}, {}, TQorShowExceptionOption::sxoUnhandled);
}

void TQorThread::run()
{
    try {
        Execute();
    } catch (...) {
        // An exception leaving run() would end the process, so it is recorded here. DoTerminate()
        // runs outside this catch block and fetches it through FatalException().
        QMutexLocker lock(&m_fatalLock);
        m_fatalException = Exception::FromCurrent();
    }
    try {
        DoTerminate();
    } catch (...) {
        // Nothing may leave a thread's last step; the failure is already recorded.
    }
}

void TQorThread::DoTerminate()
{
    const std::shared_ptr<const Exception> fatal = FatalException();
    if (!fatal)
        return;
    TQorThreadFailure failure = MakeFailureReport(*fatal);
    if (UQorRtl::Utils::IsMainProgram() || UQorRtl::Utils::IsIDEProcess()) {
        // The failing thread does not wait for the user.
        Queue([failure] { ShowFailureReport(failure); });
        return;
    }
    using UQorRtl::Exception::LogEvent;
    const QString title = QStringLiteral("EXCEPTION in THREAD ") + TObjectHelper::SecureClassName(this, QString());
    LogEvent(QStringLiteral("%s"), QVariantList { title }, fatal.get(), false);
    LogEvent(QStringLiteral("%s"), QVariantList { failure.ErrorStack }, nullptr, true);
    if (!failure.StartStack.isEmpty())
        LogEvent(QStringLiteral("%s"), QVariantList { failure.StartStack }, nullptr, true);
}

void TQorThread::Synchronize(const std::function<void()>& work)
{
    // A blocking call queued to the caller's own thread would wait for itself forever.
    if (OnMainThread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    // Capturing by reference is sound because this call does not return before the closure has
    // run. The main thread must be processing events: if it is waiting for this thread meanwhile,
    // neither can go on.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&work, &failure] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // Rethrown on the calling thread with its original type, as if the work had run here.
    if (failure)
        std::rethrow_exception(failure);
}

void TQorThread::Queue(std::function<void()> work)
{
    auto guarded = [work = std::move(work)] {
        try {
            work();
        } catch (...) {
            try {
                // Passing nullptr selects the exception being handled, so this call must stay
                // inside the catch block.
                UQorRtl::Exception::QorShowExceptionDialog(nullptr, {}, {}, TQorShowExceptionOption::sxoUnhandled);
            } catch (...) {
                // No exception may leave an event of the main loop.
            }
        }
    };
    // Unlike Synchronize(), this posts even when called on the main thread, so the work runs
    // later. Without an application object it runs at once on the calling thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(guarded), Qt::QueuedConnection);
    else
        guarded();
}

bool TQorThread::WaitForTermination(int timeoutMs)
{
    m_terminateSignal.WaitFor(timeoutMs);
    // The result tells whether a stop was requested, not how the wait ended, so the call serves as
    // a sleep that Terminate() cuts short.
    return Terminated();
}

// ---------------------------------------------------------------------------------------

TQorAnonymousThread::TQorAnonymousThread(std::function<void()> proc)
    : FProc(std::move(proc))
{
    // Lets Start() accept the thread without a handle.
    SetFreeOnTerminate(true);
}

void TQorAnonymousThread::Execute()
{
    // Calling an empty std::function would throw, and run() would record that as a failure of the
    // thread.
    if (FProc)
        FProc();
}
