// Background loads of an owner: a newer task makes the older ones stale, stopping the owner
// makes all of them stale, and a failing task is logged without taking the program down.
#include "outside/Gorvath280/BackgroundTasks.h"
#include "outside/Gorvath280/DM1.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"

#include <QObject>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// A task that reports its id and then waits until the test lets it end.
struct HeldTask
{
    TQorWaitEvent started;
    TQorWaitEvent release;
    std::atomic<int> seenId{0};
    std::atomic<bool> currentAtEnd{false};

    TBackgroundTasks::TTaskProc Proc()
    {
        return [this](int taskId, QObject*, const QString&, QObject*) {
            seenId = taskId;
            started.SetEvent();
            release.WaitFor(60000);
            currentAtEnd = TBackgroundTasks::Check(taskId);
        };
    }
};

// Lets held tasks go even when an assertion leaves the test early, so no pool thread is left waiting.
struct Releaser
{
    std::vector<HeldTask*> tasks;
    ~Releaser()
    {
        for (HeldTask* t : tasks)
            t->release.SetEvent();
        TBackgroundTasks::WaitForAll();
    }
};

TEST(BackgroundTasks, ANewerTaskOfTheOwnerMakesTheOlderOneStale)
{
    QObject viewer;
    QObject otherViewer;
    HeldTask first;
    HeldTask second;
    HeldTask other;
    // Only the first task is held: the pool may have a single thread.
    second.release.SetEvent();
    other.release.SetEvent();
    const Releaser releaser{{&first, &second, &other}};

    const int firstId = TBackgroundTasks::Start(&viewer, QStringLiteral("/a"), nullptr, first.Proc());
    ASSERT_TRUE(first.started.WaitFor(60000));
    EXPECT_EQ(first.seenId.load(), firstId);
    EXPECT_TRUE(TBackgroundTasks::Check(firstId));

    const int otherId = TBackgroundTasks::Start(&otherViewer, QStringLiteral("/c"), nullptr, other.Proc());
    const int secondId = TBackgroundTasks::Start(&viewer, QStringLiteral("/b"), nullptr, second.Proc());
    EXPECT_NE(secondId, firstId);
    EXPECT_NE(otherId, secondId);
    EXPECT_FALSE(TBackgroundTasks::Check(firstId));

    // The stale task, still running, learns that its result is no longer wanted; the newer
    // task and another owner's task are current while they run.
    first.release.SetEvent();
    TBackgroundTasks::WaitForAll();
    EXPECT_FALSE(first.currentAtEnd.load());
    EXPECT_EQ(second.seenId.load(), secondId);
    EXPECT_TRUE(second.currentAtEnd.load());
    EXPECT_EQ(other.seenId.load(), otherId);
    EXPECT_TRUE(other.currentAtEnd.load());
    // A finished task is nobody's current one any more.
    EXPECT_FALSE(TBackgroundTasks::Check(secondId));
    EXPECT_FALSE(TBackgroundTasks::Check(0));
}

TEST(BackgroundTasks, StopMakesEveryTaskOfTheOwnerStale)
{
    QObject viewer;
    HeldTask task;
    const Releaser releaser{{&task}};
    const int id = TBackgroundTasks::Start(&viewer, QStringLiteral("/a"), nullptr, task.Proc());
    ASSERT_TRUE(task.started.WaitFor(60000));
    EXPECT_TRUE(TBackgroundTasks::Check(id));
    TBackgroundTasks::Stop(&viewer);
    EXPECT_FALSE(TBackgroundTasks::Check(id));
    task.release.SetEvent();
    TBackgroundTasks::WaitForAll();
    EXPECT_FALSE(task.currentAtEnd.load());
}

TEST(BackgroundTasks, AFailingTaskIsLoggedAndTheOthersGoOn)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        QString logged;
    };
    const Case cases[] = {
        {"exception of the system", [] { throw EQorException(QStringLiteral("Datei fehlt")); },
         QStringLiteral(" > EQorException: Datei fehlt")},
        {"anything else", [] { throw 42; }, QStringLiteral("unknown error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject viewer;
        QObject otherViewer;
        TDM1::GetZ48Events(nullptr, true);
        const int id = TBackgroundTasks::Start(&viewer, QStringLiteral("/kaputt"), nullptr,
                                               [&c](int, QObject*, const QString&, QObject*) { c.fail(); });
        std::atomic<bool> ran{false};
        TBackgroundTasks::Start(&otherViewer, QStringLiteral("/gut"), nullptr,
                                [&ran](int, QObject*, const QString&, QObject*) { ran = true; });
        TBackgroundTasks::WaitForAll();
        EXPECT_TRUE(ran.load());
        EXPECT_FALSE(TBackgroundTasks::Check(id));
        QStringList events;
        TDM1::GetZ48Events(&events, true);
        const QString head = QStringLiteral("TBackgroundTasks(%1)").arg(id);
        EXPECT_EQ(events.filter(head).filter(c.logged).size(), 1) << events.join('\n').toStdString();
    }
}

} // namespace
