// Thread base: a thread's exception reaches whoever waits for it, waits have a limit,
// and ending a thread is cooperative.
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QRegularExpression>
#include "tests/support/QtPrinting.h"
#include <gtest/gtest.h>


namespace {

// Blocks until released by the test, or until told to terminate when it cooperates.
class BlockingThread final : public TQorThread
{
    Q_OBJECT

public:
    // A cooperative thread also leaves its loop on the termination flag; the other kind leaves
    // only on release, which gives the tests a thread that no polite request can end.
    explicit BlockingThread(bool cooperative)
        : m_cooperative(cooperative)
    {
    }
    // Setting this alone does not end the thread, since the loop sleeps on wakeUp and looks here
    // only after waking.
    TQorWaitEvent release;
    TQorWaitEvent wakeUp;

protected:
    void Execute() override
    {
        // Both exit conditions are tested before the first sleep and again after each wake, so a
        // request made before Execute begins is seen as well.
        for (;;) {
            if (release.IsSet())
                return;
            if (m_cooperative && Terminated())
                return;
            // The event is reset before the conditions are read again. A SetEvent that falls
            // between the wait and the reset is lost, but the condition set ahead of it is still
            // found by the next check. Callers must therefore set the condition first and wakeUp
            // second.
            wakeUp.WaitFor(-1);
            wakeUp.ResetEvent();
        }
    }

private:
    bool m_cooperative;
};

class FailingThread final : public TQorThread
{
    Q_OBJECT

protected:
    // The exception leaves Execute uncaught, so it is up to the thread base to catch it, keep it
    // for the waiter and log it. The first text is the one meant for the user, the second is what
    // Message() returns.
    void Execute() override
    {
        throw EQorException(QStringLiteral("x"), QStringLiteral("technical"), nullptr, nullptr);
    }
};

// Puts the process-wide log hook back when a test ends, also when a failed ASSERT returns early.
// Without it a later test would call a lambda whose captured locals are gone.
class LogHookGuard
{
public:
    LogHookGuard()
        : m_saved(UQorRtl::Exception::LogEventHook)
    {
    }
    ~LogHookGuard() { UQorRtl::Exception::LogEventHook = m_saved; }

private:
    UQorRtl::Exception::TQorLogEventProc m_saved;
};

TEST(QorThread, WaitForZeroOnARunningThreadTimesOut)
{
    auto thread = TQorThreadHandle<BlockingThread>::Create(true);
    thread->Start();
    // The timeout is certain whether or not Execute has been entered yet: nothing has set release,
    // so the thread cannot have ended.
    EXPECT_EQ(thread->WaitFor(0), TWaitResult::wrTimeout);
    // In the opposite order the thread could wake, find release unset, reset wakeUp and sleep
    // again with nobody left to wake it.
    thread->release.SetEvent();
    thread->wakeUp.SetEvent();
    EXPECT_EQ(thread->WaitFor(60000), TWaitResult::wrSignaled);
}

TEST(QorThread, ExceptionReachesTheWaiterAndTheEventLog)
{
    LogHookGuard guard;
    QMutex lock;
    QStringList logged;
    // Called on the failing thread, hence the lock. Each call becomes one line of title, exception
    // class and flag, with "-" for a call that carries no exception.
    UQorRtl::Exception::LogEventHook = [&](const QString&, const QVariantList& args, const Exception* e, bool flag) {
        QMutexLocker locker(&lock);
        logged << args.value(0).toString() + QStringLiteral("|") + (e ? e->ClassName() : QStringLiteral("-"))
                + (flag ? QStringLiteral("|T") : QStringLiteral("|F"));
    };
    // Declared after the list and the lock that the hook refers to, so the handle lets go of the
    // thread before they are destroyed.
    auto thread = TQorThreadHandle<FailingThread>::Create();
    thread->Start();
    // A failed thread still counts as ended: the wait gives wrSignaled, and the failure itself has
    // to be fetched through FatalException().
    ASSERT_EQ(thread->WaitFor(60000), TWaitResult::wrSignaled);
    const auto fatal = thread->FatalException();
    ASSERT_NE(fatal, nullptr);
    EXPECT_EQ(fatal->ClassName(), QStringLiteral("EQorException"));
    EXPECT_EQ(fatal->Message(), QStringLiteral("technical"));
    QMutexLocker locker(&lock);
    // Two entries in this order: the exception with its object and flag F, then the stack text
    // without an exception and with flag T.
    EXPECT_EQ(logged,
        (QStringList { QStringLiteral("EXCEPTION in THREAD FailingThread|EQorException|F"),
            QStringLiteral("kein Thread-Stacktrace (madExcept disabled)|-|T") }));
}

TEST(QorThread, FailureReportStartsWithTheClassAndTheUserText)
{
    const EQorException withUserText(QStringLiteral("x"), QStringLiteral("technical"), nullptr, nullptr);
    // The class name, CR LF and the user text are joined into UserText, while the technical text
    // stays apart in Message.
    TQorThreadFailure failure = TQorThread::MakeFailureReport(withUserText);
    EXPECT_EQ(failure.UserText, QStringLiteral("EQorException:\r\nx"));
    EXPECT_EQ(failure.Message, QStringLiteral("technical"));
    EXPECT_EQ(failure.ErrorStack, QStringLiteral("kein Thread-Stacktrace (madExcept disabled)"));

    // A plain Exception has a single text. It is used as the user text, and Message stays empty
    // rather than repeating it.
    failure = TQorThread::MakeFailureReport(Exception(QStringLiteral("plain")));
    EXPECT_EQ(failure.UserText, QStringLiteral("Exception:\r\nplain"));
    EXPECT_TRUE(failure.Message.isEmpty());

    // Shown through the exception dialog as an unhandled thread exception.
    const auto saved = EQorException::FQorShowExceptionDialog;
    QString shownUserText;
    QStringList stacks;
    TQorShowExceptionOptions shownOptions;
    EQorException::FQorShowExceptionDialog = [&](const Exception* e, const QString&, const QString&,
                                                  TQorShowExceptionOptions options) {
        // If the dialog were given another exception class, the cast would yield null, the
        // recorded text would stay empty and the checks below would fail.
        auto threadException = dynamic_cast<const EQorThreadException*>(e);
        if (threadException) {
            shownUserText = threadException->UserFriendlyMsg();
            stacks = threadException->Stacks();
        }
        shownOptions = options;
        return true;
    };
    TQorThread::ShowFailureReport(TQorThread::MakeFailureReport(withUserText));
    EQorException::FQorShowExceptionDialog = saved;
    EXPECT_TRUE(shownUserText.startsWith(QStringLiteral("EQorException:\r\nx")));
    EXPECT_EQ(stacks, QStringList { QStringLiteral("kein Thread-Stacktrace (madExcept disabled)") });
    EXPECT_EQ(shownOptions, TQorShowExceptionOptions(TQorShowExceptionOption::sxoUnhandled));
}

TEST(QorThread, ThreadTerminateEndsACooperatingThread)
{
    auto thread = TQorThreadHandle<BlockingThread>::Create(true);
    thread->Start();
    bool forced = true;
    // The thread sleeps on wakeUp without a limit, so the flag alone would go unnoticed; the event
    // is handed over to be set along with it. forced starts as true so that false afterwards shows
    // the call wrote it.
    EXPECT_TRUE(TQorThread::ThreadTerminate(thread.get(), 60000, forced, &thread->wakeUp));
    EXPECT_FALSE(forced);
    EXPECT_TRUE(thread->isFinished());
}

TEST(QorThread, ThreadTerminateNeverKillsAThreadThatIgnoresTheFlag)
{
    // forced goes in as a request and comes out as a result. Both inputs must give the same
    // outcome: no kill, and false on return.
    for (const bool askForForce : { false, true }) {
        SCOPED_TRACE(askForForce);
        auto thread = TQorThreadHandle<BlockingThread>::Create(false);
        thread->Start();
        bool forced = askForForce;
        // The thread may wake, but it ignores the flag and sleeps again, so the 20 ms run out and
        // the call reports failure.
        EXPECT_FALSE(TQorThread::ThreadTerminate(thread.get(), 20, forced, &thread->wakeUp));
        EXPECT_FALSE(forced);
        EXPECT_TRUE(thread->isRunning());
        // Giving up does not withdraw the request: the flag stays set on a thread that is still
        // running.
        EXPECT_TRUE(thread->Terminated());
        // This thread ends by release alone, so it must be let go before the handle is destroyed,
        // which joins it.
        thread->release.SetEvent();
        thread->wakeUp.SetEvent();
        EXPECT_EQ(thread->WaitFor(60000), TWaitResult::wrSignaled);
    }
}

TEST(QorThread, AnonymousThreadRunsOnceAndFreesItself)
{
    std::atomic<int> runs { 0 };
    TQorWaitEvent done;
    TQorAnonymousThread* thread = TQorThread::CreateAnonymousThread([&] {
        ++runs;
        done.SetEvent();
    });
    // The thread deletes itself, so after Start only this guarded pointer may be used to look at
    // it; it turns null on deletion.
    QPointer<TQorAnonymousThread> watch(thread);
    EXPECT_TRUE(thread->FreeOnTerminate());
    thread->Start();
    ASSERT_TRUE(done.WaitFor(60000));
    const QDeadlineTimer deadline(60000);
    while (watch && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        // processEvents does not deliver deferred deletions when no event loop is running, so they
        // are sent explicitly. Without this line the object would outlive the deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(runs.load(), 1);
}

TEST(QorThread, TestExceptionsRaisedInThreadsAreReported)
{
    struct Case
    {
        int threadedExcept;
        QString title;
    };
    // In the thread, in its Synchronize call (raised again in the thread), in an anonymous thread.
    const Case cases[] = {
        { 1, QStringLiteral("EXCEPTION in THREAD TExceptionTestThread") },
        { 2, QStringLiteral("EXCEPTION in THREAD TExceptionTestThread") },
        { 4, QStringLiteral("EXCEPTION in THREAD TQorAnonymousThread") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threadedExcept);
        LogHookGuard guard;
        QMutex lock;
        QString title;
        QString message;
        QPointer<QThread> reporter;
        TQorWaitEvent reported;
        UQorRtl::Exception::LogEventHook = [&](const QString&, const QVariantList& args, const Exception* e, bool) {
            // The stack text that follows the report comes without an exception; letting it
            // through would overwrite the recorded title.
            if (!e)
                return;
            QMutexLocker locker(&lock);
            title = args.value(0).toString();
            message = e->Message();
            reporter = QThread::currentThread();
            reported.SetEvent();
        };
        EQorException::TestExceptions(c.threadedExcept, 7, 3);
        const QDeadlineTimer deadline(60000);
        while (!reported.IsSet() && !deadline.hasExpired()) {
            // The main thread has to keep handling events while it waits, because the Synchronize
            // case needs it to run the call. The short wait below keeps the loop from spinning.
            QCoreApplication::processEvents();
            reported.WaitFor(5);
        }
        ASSERT_TRUE(reported.IsSet());
        // The thread logs on after this report: the hook (and what it refers to) may go only
        // once the thread has ended. It frees itself through the main thread's event loop,
        // which does not run here, so the object is still there to be waited for.
        const QPointer<QThread> thread = [&] {
            // The lock is held only for the copy. Keeping it during the wait below could block a
            // further hook call in the very thread being waited for.
            QMutexLocker locker(&lock);
            return reporter;
        }();
        ASSERT_TRUE(thread);
        ASSERT_TRUE(thread->wait(QDeadlineTimer(60000))) << "the reporting thread did not end";
        QMutexLocker locker(&lock);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(message,
            QStringLiteral("Outer1-Exception:\r\nSQL-ExceptionTest in Thread nicht implementiert\r\n\r\nDa drin ist was kaputt."));
    }
}

TEST(QorThread, DisplayNameNamesThreadClassAndModule)
{
    // Never started, so it may live on the stack without a handle; the display name does not need
    // a running thread.
    BlockingThread thread(true);
    const QString name = TQorThread::GetThreadDisplayName(&thread, QStringLiteral("sfx"));
    // A number, the class name, the given suffix and a module name without blanks, as in "12
    // BlockingThread - sfx module".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ BlockingThread - sfx \\S+$")).match(name).hasMatch()) << name.toStdString();
    // Without a thread object the process id takes the place of the class name, and the missing
    // suffix leaves no gap.
    const QString anonymous = TQorThread::GetThreadDisplayName(nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ PID: \\d+ - \\S+$")).match(anonymous).hasMatch()) << anonymous.toStdString();
}

} // namespace

#include "ThreadTest.moc"
