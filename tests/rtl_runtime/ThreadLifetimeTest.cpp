// Thread base: a thread that never ran is not reported as ended, and a running thread is
// never destroyed under the feet of its subclass.
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// What the destructor of the last Counting saw: its Execute still running.
std::atomic<int> destroyedWhileExecuting{0};
std::atomic<int> destructorsRun{0};

// Reads and writes members of its own on every step until told to stop, and notes in its
// destructor whether Execute was still at it.
class Counting : public TQorThread
{
    Q_OBJECT

public:
    ~Counting() override
    {
        if (m_executing.load())
            ++destroyedWhileExecuting;
        ++destructorsRun;
    }

    std::vector<int> steps = std::vector<int>(64, 0);
    std::unique_ptr<std::vector<int>> owned = std::make_unique<std::vector<int>>(64, 1);
    TQorWaitEvent running;

protected:
    void Execute() override
    {
        m_executing.store(true);
        running.SetEvent();
        while (!Terminated())
            steps[size_t(steps[0]++ % 64)] += (*owned)[size_t(steps[1] % 64)];
        m_executing.store(false);
    }

private:
    std::atomic<bool> m_executing{false};
};

// Sleeps until told to stop, touching nothing of its own but the base's flag.
class Sleeping final : public TQorThread
{
    Q_OBJECT

public:
    TQorWaitEvent running;

protected:
    void Execute() override
    {
        running.SetEvent();
        while (!WaitForTermination(60000)) {
        }
    }
};

// Stops and waits in its own destructor as well (the handle has already done it).
class SelfStopping final : public Counting
{
    Q_OBJECT

public:
    ~SelfStopping() override { StopAndWait(); }
};

// Spins until told to stop.
class Spinning final : public TQorThread
{
    Q_OBJECT

public:
    TQorWaitEvent running;

protected:
    void Execute() override
    {
        running.SetEvent();
        while (!Terminated()) {
        }
    }
};

// (A bare delete of a thread does not compile: BareThreadDelete.cpp.)
static_assert(!std::is_copy_constructible_v<TQorThreadHandle<Counting>>);

TEST(ThreadLifetime, WaitingForOrTerminatingAThreadThatNeverRanSaysSo)
{
    Counting never;
    EXPECT_EQ(never.WaitFor(0), TWaitResult::wrError);
    EXPECT_EQ(never.WaitFor(1000), TWaitResult::wrError);
    bool forced = true;
    EXPECT_FALSE(TQorThread::ThreadTerminate(&never, 1000, forced, nullptr));
    EXPECT_FALSE(forced);

    // The same calls on a thread that ran and ended report its end.
    auto ran = TQorThreadHandle<Counting>::Create();
    ran->Start();
    ASSERT_TRUE(ran->running.WaitFor(60000));
    forced = true;
    EXPECT_TRUE(TQorThread::ThreadTerminate(ran.get(), 60000, forced, nullptr));
    EXPECT_FALSE(forced);
    EXPECT_EQ(ran->WaitFor(0), TWaitResult::wrSignaled);
}

// Every way a handle lets go of a running thread stops and joins it before the first
// member of the thread's class is destroyed; under AddressSanitizer a read of a freed
// member in Execute would end the test.
TEST(ThreadLifetime, AHandleJoinsARunningThreadBeforeItsMembersGo)
{
    struct Case
    {
        const char* name;
        std::function<void(TQorThreadHandle<Counting>& handle)> letGo;
    };
    const Case cases[] = {
        {"reset", [](TQorThreadHandle<Counting>& handle) { handle.reset(); }},
        {"out of scope", [](TQorThreadHandle<Counting>& handle) { TQorThreadHandle<Counting> moved(std::move(handle)); }},
        {"replaced by another thread", [](TQorThreadHandle<Counting>& handle) {
             handle = TQorThreadHandle<Counting>::Create();
             handle.reset();
         }},
        {"a subclass that also stops in its destructor", [](TQorThreadHandle<Counting>& handle) {
             TQorThreadHandle<SelfStopping> self = TQorThreadHandle<SelfStopping>::Create();
             self->Start();
             ASSERT_TRUE(self->running.WaitFor(60000));
             handle.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            destroyedWhileExecuting = 0;
            destructorsRun = 0;
            auto handle = TQorThreadHandle<Counting>::Create();
            handle->Start();
            ASSERT_TRUE(handle->running.WaitFor(60000));
            c.letGo(handle);
            EXPECT_FALSE(handle);
            EXPECT_GE(destructorsRun.load(), 1);
            EXPECT_EQ(destroyedWhileExecuting.load(), 0);
        }
    }
}

// A thread sleeping in WaitForTermination is woken by its handle, not waited out.
TEST(ThreadLifetime, AHandleWakesAThreadWaitingForTermination)
{
    auto handle = TQorThreadHandle<Sleeping>::Create();
    handle->Start();
    ASSERT_TRUE(handle->running.WaitFor(60000));
    QPointer<Sleeping> watch(handle.get());
    handle.reset();
    EXPECT_TRUE(watch.isNull());
}

// A thread that neither a handle owns nor frees itself may not start: nothing would stop
// it before its members go (on the stack, or as a bare heap object).
TEST(ThreadLifetime, AThreadWithoutAnOwnerIsRefusedAtStart)
{
    Counting loose;
    EXPECT_THROW(loose.Start(), Exception);
    EXPECT_FALSE(loose.HasStarted());

    // A handle frees its thread: the thread may not also free itself.
    auto owned = TQorThreadHandle<Counting>::Create();
    EXPECT_THROW(owned->SetFreeOnTerminate(true), Exception);
    EXPECT_FALSE(owned->FreeOnTerminate());
}

TEST(ThreadLifetimeDeathTest, DeletingARunningThreadAnotherWayIsRefusedAndLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    EXPECT_DEATH(
        {
            TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
            auto handle = TQorThreadHandle<Spinning>::Create();
            handle->setObjectName(QStringLiteral("Counter"));
            handle->Start();
            handle->running.WaitFor(60000);
            // A QObject pointer is the one way left around the handle.
            delete static_cast<QObject*>(handle.get());
        },
        "destroyed while its thread is running");
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile log(folder + QLatin1Char('/') + files.first());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    EXPECT_TRUE(content.contains("destroyed while its thread is running")) << content.constData();
    EXPECT_TRUE(content.contains("(Counter)")) << content.constData();
    EXPECT_TRUE(content.contains("pllFatalError")) << content.constData();
}

} // namespace

#include "ThreadLifetimeTest.moc"
