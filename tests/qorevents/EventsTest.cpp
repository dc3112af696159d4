// Event lists for components and their listener component; the administrator-mode event.
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/UQorRtl.Events.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <stdexcept>

namespace {

TEST(QorEvent, OnIsAdminDeliversEachFlagToAListener)
{
    struct Case
    {
        const char* name;
        TQorEventFlags flags;
        bool on;
        QString text;
    };
    const Case cases[] = {
        {"first flag: on", TQorDM_Gorvath::IsAdminOn, true, QStringLiteral("01")},
        {"second flag: on", TQorDM_Gorvath::IsAdminOn2, true, QStringLiteral("02")},
        {"third flag: off", TQorDM_Gorvath::IsAdminOff, false, QStringLiteral("04")},
    };
    TQorCompEventListener listener;
    // The event is reached through the global QorDM_Gorvath() and not made by this test; the
    // listener takes itself off the list when it is destroyed at the end of the scope.
    listener.SetEvent(&QorDM_Gorvath()->OnIsAdmin);
    QList<TQorEventFlags> received;
    QList<QObject*> senders;
    listener.OnEvent = [&](QObject* sender, TQorEventFlags flags) {
        received << flags;
        senders << sender;
    };
    QObject sender;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a size of 1 means exactly one delivery of this call.
        received.clear();
        senders.clear();
        QorDM_Gorvath()->OnIsAdmin.Call(&sender, c.flags);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0], c.flags);
        EXPECT_EQ(senders[0], &sender);
        // Either on-flag counts as on: 02 against the mask of 01 and 02 is non-zero, while 04
        // gives 0.
        const bool on = received[0] & (TQorDM_Gorvath::IsAdminOn | TQorDM_Gorvath::IsAdminOn2);
        EXPECT_EQ(on, c.on);
        EXPECT_EQ(bool(received[0] & TQorDM_Gorvath::IsAdminOff), !c.on);
        EXPECT_EQ(TQorEvent::FlagsText(received[0]), c.text);
    }
    // The three flags are distinct members of one set.
    EXPECT_EQ(TQorDM_Gorvath::IsAdminOn & TQorDM_Gorvath::IsAdminOn2, 0);
    EXPECT_EQ(TQorDM_Gorvath::IsAdminOn2 & TQorDM_Gorvath::IsAdminOff, 0);
    // The text is that of the whole set: 01 and 04 together give 05.
    EXPECT_EQ(TQorEvent::FlagsText(TQorDM_Gorvath::IsAdminOn | TQorDM_Gorvath::IsAdminOff), QStringLiteral("05"));
}

TEST(QorEvent, HandlersRunInOrderAndGoWithTheirComponent)
{
    TQorEvent event;
    QStringList log;
    auto a = std::make_unique<QObject>();
    QObject b;
    event.InsertEvent(a.get(), [&log](QObject*, TQorEventFlags f) { log << QStringLiteral("a%1").arg(int(f)); });
    const int bId = event.InsertEvent(&b, [&log](QObject*, TQorEventFlags f) { log << QStringLiteral("b%1").arg(int(f)); });
    // The second handler of a comes after b's, so the expected log tells insertion order from an
    // order grouped by component.
    event.InsertEvent(a.get(), [&log](QObject*, TQorEventFlags f) { log << QStringLiteral("a2-%1").arg(int(f)); });
    EXPECT_EQ(event.Count(), 3);
    event.Call(nullptr, 1);
    EXPECT_EQ(log, (QStringList{"a1", "b1", "a2-1"}));

    a.reset(); // a destroyed component is never called again
    log.clear();
    event.Call(nullptr, 4);
    EXPECT_EQ(log, (QStringList{"b4"}));
    // Both handlers of a went with it, which leaves 3 - 2 = 1.
    EXPECT_EQ(event.Count(), 1);

    EXPECT_TRUE(event.RemoveEvent(bId));
    // An id that has already been removed is answered with false.
    EXPECT_FALSE(event.RemoveEvent(bId));
    log.clear();
    event.Call(nullptr, 2);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(event.Count(), 0);
}

TEST(QorEvent, AHandlerMayRemoveHandlersDuringACall)
{
    TQorEvent event;
    QStringList log;
    QObject first, second, third;
    // The list changes while Call is running through it. After the first call it holds third and
    // then added, because first removed its own entry and that of second, and the new entry went
    // to the end.
    event.InsertEvent(&first, [&](QObject*, TQorEventFlags) {
        log << QStringLiteral("first");
        event.RemoveEvent(&first);  // itself
        event.RemoveEvent(&second); // a later one: not called any more
        event.InsertEvent(&first, [&](QObject*, TQorEventFlags) { log << QStringLiteral("added"); });
    });
    event.InsertEvent(&second, [&](QObject*, TQorEventFlags) { log << QStringLiteral("second"); });
    event.InsertEvent(&third, [&](QObject*, TQorEventFlags) { log << QStringLiteral("third"); });
    event.Call(nullptr, 1);
    EXPECT_EQ(log, (QStringList{"first", "third"})); // a handler added during the call waits for the next
    log.clear();
    event.Call(nullptr, 1);
    EXPECT_EQ(log, (QStringList{"third", "added"}));
}

TEST(QorEvent, AnExceptionOfAHandlerReachesTheCaller)
{
    TQorEvent event;
    QObject a, b;
    int laterCalls = 0;
    // Has to be inserted before b's handler: the exception ends the call, so b is not reached and
    // laterCalls stays 0.
    event.InsertEvent(&a, [](QObject*, TQorEventFlags) { throw std::runtime_error("handler failed"); });
    event.InsertEvent(&b, [&](QObject*, TQorEventFlags) { ++laterCalls; });
    EXPECT_THROW(event.Call(nullptr, 1), std::runtime_error);
    EXPECT_EQ(laterCalls, 0);
}

TEST(QorCompEventListener, FollowsItsEventAndLeavesIt)
{
    TQorEvent one, two;
    QList<int> calls;
    {
        TQorCompEventListener listener;
        // Of the five calls below two arrive: 1 through one and 4 through two. The others come
        // after the listener has left one, while it is disabled, or after its destruction.
        listener.OnEvent = [&calls](QObject*, TQorEventFlags f) { calls << f; };
        listener.SetEvent(&one);
        EXPECT_EQ(listener.Event(), &one);
        one.Call(nullptr, 1);
        listener.SetEvent(&two); // leaves the first list
        one.Call(nullptr, 2);
        two.Call(nullptr, 4);
        // Enabled holds back delivery; after it is switched on again the listener is still counted
        // in the list of two, without another SetEvent.
        listener.Enabled = false;
        two.Call(nullptr, 1);
        listener.Enabled = true;
        EXPECT_EQ(one.Count(), 0);
        EXPECT_EQ(two.Count(), 1);
    }
    EXPECT_EQ(two.Count(), 0); // destroyed: gone from the list
    two.Call(nullptr, 2);
    EXPECT_EQ(calls, (QList<int>{1, 4}));
}

TEST(QorCompEventListener, OutlivingItsEventListIsHarmless)
{
    // Declared outside the inner scope, so the event list dies first and the listener has to lose
    // its pointer to it; otherwise the next SetEvent would try to leave a destroyed list.
    TQorCompEventListener listener;
    int calls = 0;
    listener.OnEvent = [&calls](QObject*, TQorEventFlags) { ++calls; };
    {
        TQorEvent shortLived;
        listener.SetEvent(&shortLived);
        shortLived.Call(nullptr, 1);
    }
    EXPECT_EQ(listener.Event(), nullptr);
    TQorEvent next;
    listener.SetEvent(&next); // nothing touches the list that is gone
    next.Call(nullptr, 1);
    // One call came from shortLived and one from next.
    EXPECT_EQ(calls, 2);
}

} // namespace
