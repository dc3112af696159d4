// The guarded timer, ticks driven directly: parking, quiet owners, the error rule,
// naming and the factory's counted reference.
#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/UBrevantPackage.h"
#include "platform/ui/Form.h"
#include "rtl/UQorRtl.Exception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <memory>

namespace {

class TimerTest : public ::testing::Test
{
protected:
    // AllTimersDisabled is shared by all timers of the process, so it is reset here too: a test
    // that ends early must not leave the timers of the next one parked.
    void TearDown() override { TQorTimer::AllTimersDisabled = false; }
};

TEST_F(TimerTest, ParkedTimerRestoresItsIntervalAndFiresOnceTheSwitchIsOff)
{
    TQorTimer t;
    int fired = 0;
    t.SetInterval(200);
    t.SetOnTimer([&](QObject*) { ++fired; });
    TQorTimer::AllTimersDisabled = true;
    t.Timer();
    // The first tick under the switch parks the timer: its own 200 gives way to the slow interval
    // 953.
    EXPECT_EQ(t.Interval(), 953);
    // More parked ticks must not take 953 for the interval to remember, or the check for 200 below
    // would fail.
    t.Timer();
    t.Timer();
    EXPECT_EQ(fired, 0);
    TQorTimer::AllTimersDisabled = false;
    // One tick does both jobs once the switch is off: it puts 200 back and runs the handler, so
    // fired goes straight to 1.
    t.Timer();
    EXPECT_EQ(t.Interval(), 200);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, IntervalChangedWhileParkedIsKept)
{
    TQorTimer t;
    int fired = 0;
    t.SetInterval(200);
    t.SetOnTimer([&](QObject*) { ++fired; });
    TQorTimer::AllTimersDisabled = true;
    t.Timer();
    // An interval set while parked wins over the remembered one: the next tick must leave 5000
    // alone and not go back to 200.
    t.SetInterval(5000);
    TQorTimer::AllTimersDisabled = false;
    t.Timer();
    EXPECT_EQ(t.Interval(), 5000);
    EXPECT_EQ(fired, 1);
    // 953 set by hand looks just like a parked timer. If the 200 from before were still
    // remembered, this tick would bring it back.
    t.SetInterval(953); // nothing remembered any more
    t.Timer();
    EXPECT_EQ(t.Interval(), 953);
}

TEST_F(TimerTest, QuietWhileOwnerOrTimerIsLoadedDestroyedOrDesigned)
{
    const Components::TComponentState states[] = {Components::csLoading, Components::csReading, Components::csWriting,
                                                  Components::csDestroying, Components::csDesigning,
                                                  Components::csDesignInstance};
    for (auto st : states) {
        // Each state is tried on the owner and on the timer itself, six states times two, with a
        // fresh form and timer for each run.
        for (bool onOwner : {true, false}) {
            TForm form;
            TQorTimer t(&form);
            int fired = 0;
            t.SetOnTimer([&](QObject*) { ++fired; });
            // The cast gives both arms of the conditional the common type QObject*, as TForm* and
            // TQorTimer* do not convert to each other.
            Components::IncludeState(onOwner ? static_cast<QObject*>(&form) : &t, st);
            t.Timer();
            EXPECT_EQ(fired, 0) << st << onOwner;
            // With the state gone the same timer fires without further setup, so the silence
            // before came from the state alone.
            Components::ExcludeState(onOwner ? static_cast<QObject*>(&form) : &t, st);
            t.Timer();
            EXPECT_EQ(fired, 1) << st << onOwner;
        }
    }
}

// Ticks its timer from inside DoCreate and DoDestroy, two moments that a test cannot reach from
// outside the form.
struct TimerForm : TForm {
    using TForm::TForm;
    TQorTimer* timer = nullptr;
    int fired = 0;
    void DoCreate() override
    {
        timer = new TQorTimer(this);
        timer->SetOnTimer([this](QObject*) { ++fired; });
        timer->Timer(); // the form is still being built
    }
    // Points to a variable of the test, because fired cannot be read any more once the form has
    // been freed.
    int* firedAfterDestroyTick = nullptr;
    void DoDestroy() override
    {
        timer->Timer(); // the form is being destroyed
        if (firedAfterDestroyTick)
            *firedAfterDestroyTick = fired;
    }
};

TEST_F(TimerTest, FormBeingCreatedOrFreedKeepsItsTimerQuiet)
{
    // DoCreate has already ticked the timer when Create returns, so a count of 0 means that this
    // tick was dropped.
    auto* form = TForm::Create<TimerForm>(nullptr);
    EXPECT_EQ(form->fired, 0);
    form->timer->Timer();
    EXPECT_EQ(form->fired, 1);
    // No count can be -1, so the last check also fails if DoDestroy never wrote its result. The
    // expected 1 comes from the tick above; a handler that ran during destruction would make it 2.
    int afterDestroyTick = -1;
    form->firedAfterDestroyTick = &afterDestroyTick;
    form->Free();
    EXPECT_EQ(afterDestroyTick, 1);
}

TEST_F(TimerTest, FifthErrorSwitchesTheTimerOffAndEachCarriesTheTimerName)
{
    TForm form;
    form.setObjectName("FormT");
    TQorTimer t(&form, "T1");
    t.SetInterval(100);
    t.SetOnTimer([](QObject*) { throw EQorException(QStringLiteral("kaputt")); });
    for (int i = 1; i <= 5; ++i) {
        try {
            t.Timer();
            FAIL() << "no error at " << i;
        } catch (const EQorException& e) {
            // The prefix is built from the owner's name, the timer's name and the event; the
            // original text stays at the end.
            EXPECT_TRUE(e.Message().startsWith("FormT.T1.OnTimer")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith("kaputt")) << e.Message().toStdString();
        }
        // Errors 1 to 4 leave the timer on, the fifth switches it off.
        EXPECT_EQ(t.Enabled(), i < 5) << i;
    }
    EXPECT_EQ(t.Errors(), 5);
    // Switching on by hand allows one more tick, but the count already stands at 5, so the sixth
    // error switches the timer off at once.
    t.SetEnabled(true);
    EXPECT_THROW(t.Timer(), EQorException);
    EXPECT_FALSE(t.Enabled()); // the count is never reset
}

TEST_F(TimerTest, AbortsAreSwallowedAndNotCounted)
{
    TQorTimer t;
    t.SetInterval(100);
    int fired = 0;
    t.SetOnTimer([&](QObject*) {
        ++fired;
        throw EAbort(QString());
    });
    // Ten aborts are twice the number of errors that stops a timer, so counted aborts would show
    // in Enabled as well as in Errors.
    for (int i = 0; i < 10; ++i)
        EXPECT_NO_THROW(t.Timer());
    EXPECT_EQ(fired, 10);
    EXPECT_EQ(t.Errors(), 0);
    EXPECT_TRUE(t.Enabled());
}

TEST_F(TimerTest, HandlerThatFreesItsTimerOrReplacesItsHandler)
{
    // What the handler does before it raises (or returns): the timer must never be touched
    // after it is gone, and the running handler must outlive its replacement.
    enum Step { FreeAndRaise, FreeAndAbort, FreeOwnerAndRaise, ReplaceAndRaise, ReplaceAndReturn };
    for (Step step : {FreeAndRaise, FreeAndAbort, FreeOwnerAndRaise, ReplaceAndRaise, ReplaceAndReturn}) {
        SCOPED_TRACE(int(step));
        // Form and timer live on the heap because some steps delete them from inside the handler.
        // The two QPointers tell afterwards which of them is left.
        auto* form = new TForm();
        form->setObjectName("FormT");
        QPointer<TForm> formAlive(form);
        auto* t = new TQorTimer(form, "T1");
        QPointer<TQorTimer> alive(t);
        t->SetInterval(100);
        int replacementRuns = 0;
        // Captured state lives in the handler; reading it after the replacement shows that
        // the running handler was not destroyed under itself.
        const QString word = QStringLiteral("kaputt-") + QString::number(int(step));
        t->SetOnTimer([t, form, step, word, &replacementRuns](QObject*) {
            switch (step) {
            case FreeAndRaise:
                // The captured word is read after this delete, so the running handler must not
                // depend on the timer's own copy of it.
                delete t;
                throw EQorException(word);
            case FreeAndAbort:
                delete t;
                throw EAbort(QString());
            case FreeOwnerAndRaise:
                // The timer goes with its owner, so this step frees both while Timer() is still on
                // the stack.
                delete form;
                throw EQorException(word);
            case ReplaceAndRaise:
            case ReplaceAndReturn:
                t->SetOnTimer([&replacementRuns](QObject*) { ++replacementRuns; });
                if (step == ReplaceAndRaise)
                    throw EQorException(word);
                EXPECT_TRUE(word.startsWith(QStringLiteral("kaputt-")));
                return;
            }
        });
        bool raised = false;
        try {
            t->Timer();
        } catch (const EQorException& e) {
            raised = true;
            // The error reaches its rule and carries the name the timer had when it fired.
            EXPECT_TRUE(e.Message().startsWith("FormT.T1.OnTimer")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(word)) << e.Message().toStdString();
        }
        // Only FreeAndAbort and ReplaceAndReturn end quietly: an abort is swallowed even when its
        // timer no longer exists.
        EXPECT_EQ(raised, step == FreeAndRaise || step == FreeOwnerAndRaise || step == ReplaceAndRaise);
        EXPECT_EQ(alive.isNull(), step == FreeAndRaise || step == FreeAndAbort || step == FreeOwnerAndRaise);
        if (alive) {
            // An error is still counted after the handler has replaced itself, since the timer is
            // alive; a plain return counts nothing.
            EXPECT_EQ(alive->Errors(), step == ReplaceAndRaise ? 1 : 0);
            alive->Timer();
            EXPECT_EQ(replacementRuns, 1); // the new handler runs at the next tick
        }
        // After FreeOwnerAndRaise the pointer is null and the delete does nothing. In the other
        // steps it frees the form with what it still owns.
        delete formAlive.data();
    }
}

TEST_F(TimerTest, ForeignObjectsPassUntouched)
{
    TQorTimer t;
    t.SetOnTimer([](QObject*) { throw std::runtime_error("fremd"); });
    // An exception from outside the library's own family keeps its type and does not count towards
    // the five errors.
    EXPECT_THROW(t.Timer(), std::runtime_error);
    EXPECT_EQ(t.Errors(), 0);
}

TEST_F(TimerTest, SecondNameOnOneOwnerGetsTheAddress)
{
    TForm form;
    TQorTimer a(&form, "T1");
    TQorTimer b(&form, "T1");
    EXPECT_EQ(a.Name(), "T1");
    // The suffix is the object's address in upper-case hex, padded with zeros to the full pointer
    // width. With 8-byte pointers, address 0x7ffd1234 gives T1_000000007FFD1234.
    const QString expected = "T1_" + QString::number(quintptr(&b), 16).toUpper().rightJustified(sizeof(void*) * 2, u'0');
    EXPECT_EQ(b.Name(), expected);
    // A name with spaces is refused without an error: the timer exists, but its name stays empty.
    TQorTimer bad(&form, "no valid name");
    EXPECT_TRUE(bad.Name().isEmpty());
}

TEST_F(TimerTest, ZeroIntervalNeverRuns)
{
    TQorTimer t;
    // The timer has a handler, so only the interval of 0 can be what keeps it from running.
    t.SetOnTimer([](QObject*) {});
    t.SetInterval(0);
    EXPECT_FALSE(t.IsRunning());
    // A positive interval is enough to start the timer again; Enabled was not touched in between.
    t.SetInterval(50);
    EXPECT_TRUE(t.IsRunning());
    t.SetEnabled(false);
    EXPECT_FALSE(t.IsRunning());
}

TEST_F(TimerTest, FactoryTimerRunsAndDiesWithItsLastReference)
{
    // The factory hook is filled by PackageInitialize and emptied by PackageFinalize, so timers
    // can be ordered only between the two calls.
    UBrevantPackage::PackageInitialize();
    ASSERT_TRUE(TavrinCommon::_CreateQorTimer);
    int fired = 0;
    IQorTimerRef ref = TavrinCommon::_CreateQorTimer("X", [&](QObject*) { ++fired; }, 500);
    // The reference offers only the interface, so the cast reaches the concrete class for Timer(),
    // Name() and the QObject side that QPointer watches.
    auto* timer = dynamic_cast<TInternalQorTimer*>(ref.get());
    ASSERT_NE(timer, nullptr);
    QPointer<QObject> alive(timer);
    EXPECT_EQ(timer->Name(), "X");
    EXPECT_TRUE(ref->GetEnabled());
    EXPECT_EQ(ref->GetInterval(), 500u);
    EXPECT_TRUE(timer->IsRunning());
    timer->Timer();
    EXPECT_EQ(fired, 1);
    // The copy raises the count to two: dropping the first reference leaves the timer alive,
    // dropping the second destroys it.
    IQorTimerRef second = ref;
    ref.reset();
    EXPECT_FALSE(alive.isNull());
    second.reset();
    EXPECT_TRUE(alive.isNull());

    // Released on another thread: destroyed on the main thread's loop.
    IQorTimerRef other = TavrinCommon::_CreateQorTimer("Y", [](QObject*) {}, 100);
    // Taken before the move below, because other holds nothing afterwards.
    QPointer<QObject> alive2(dynamic_cast<QObject*>(other.get()));
    // The only reference moves into the worker's lambda, so its reset there is the last release.
    // The lambda must be mutable to change what it captured.
    std::unique_ptr<QThread> worker(QThread::create([ref = std::move(other)]() mutable { ref.reset(); }));
    worker->start();
    worker->wait();
    EXPECT_FALSE(alive2.isNull());
    // The worker only leaves a deferred delete behind. No event loop runs in this test, so the
    // delete has to be delivered by hand, and that happens on the main thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive2.isNull());

    UBrevantPackage::PackageFinalize();
    EXPECT_FALSE(TavrinCommon::_CreateQorTimer);
}

} // namespace
