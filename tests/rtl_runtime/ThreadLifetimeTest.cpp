// Thread base: a thread that never ran is not reported as ended, and a running thread is
// never destroyed under the feet of its subclass.
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Uses a member of its own on every step until told to stop.
class Counting : public TQorThread
{
    Q_OBJECT

public:
    std::vector<int> steps = std::vector<int>(64, 0);
    TQorWaitEvent running;

protected:
    void Execute() override
    {
        running.SetEvent();
        while (!Terminated())
            ++steps[size_t(steps[0]++ % 64)];
    }
};

// Spins until told to stop, touching nothing of its own but the base's flag.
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

// Stops and waits in its own destructor, before its members go.
class SelfStopping final : public Counting
{
    Q_OBJECT

public:
    ~SelfStopping() override { StopAndWait(); }
};

TEST(ThreadLifetime, WaitingForOrTerminatingAThreadThatNeverRanSaysSo)
{
    Counting never;
    EXPECT_EQ(never.WaitFor(0), TWaitResult::wrError);
    EXPECT_EQ(never.WaitFor(1000), TWaitResult::wrError);
    bool forced = true;
    EXPECT_FALSE(TQorThread::ThreadTerminate(&never, 1000, forced, nullptr));
    EXPECT_FALSE(forced);

    // The same calls on a thread that ran and ended report its end.
    Counting ran;
    ran.Start();
    ASSERT_TRUE(ran.running.WaitFor(60000));
    forced = true;
    EXPECT_TRUE(TQorThread::ThreadTerminate(&ran, 60000, forced, nullptr));
    EXPECT_FALSE(forced);
    EXPECT_EQ(ran.WaitFor(0), TWaitResult::wrSignaled);
}

TEST(ThreadLifetime, ASubclassThatStopsInItsDestructorIsDeletedSafelyThroughItsBase)
{
    auto* thread = new SelfStopping;
    thread->Start();
    ASSERT_TRUE(thread->running.WaitFor(60000));
    TQorThread* base = thread;
    delete base; // the subclass stops the thread while its members still exist
    SUCCEED();
}

TEST(ThreadLifetimeDeathTest, DeletingARunningThreadThroughItsBaseIsRefusedAndLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    EXPECT_DEATH(
        {
            TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
            auto* thread = new Spinning;
            thread->setObjectName(QStringLiteral("Counter"));
            thread->Start();
            thread->running.WaitFor(60000);
            delete static_cast<TQorThread*>(thread);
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
