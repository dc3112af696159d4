// A hook keeps the syntax of the std::function it replaces and is safe to clear while other
// threads call it.
#include "platform/core/Hook.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <latch>
#include <thread>

namespace {
int plusOne(int x)
{
    return x + 1;
}
} // namespace

TEST(Hook, FillsTestsCallsAndClearsLikeAFunction)
{
    Hook<int(int)> hook;
    EXPECT_FALSE(hook);
    EXPECT_TRUE(hook == nullptr);
    EXPECT_THROW(hook(1), std::bad_function_call);

    // Each case assigns one kind of source; filled tells whether the hook may be called
    // afterwards, and result is what it returns for 3, for example 3 * 2 = 6 for the lambda.
    struct Case
    {
        const char* what;
        std::function<void(Hook<int(int)>&)> assign;
        bool filled;
        int result;
    };
    const Case cases[] = {
        {"lambda", [](auto& h) { h = [](int x) { return x * 2; }; }, true, 6},
        {"function pointer", [](auto& h) { h = &plusOne; }, true, 4},
        {"std::function", [](auto& h) { h = std::function<int(int)>([](int x) { return -x; }); }, true, -3},
        {"empty std::function", [](auto& h) { h = std::function<int(int)>(); }, false, 0},
        {"null function pointer", [](auto& h) { h = static_cast<int (*)(int)>(nullptr); }, false, 0},
        {"nullptr", [](auto& h) { h = nullptr; }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilling first means an empty source has to clear a filled hook, not merely leave an
        // empty one alone. No case expects 99, so an assignment without effect shows up.
        hook = [](int) { return 99; };
        c.assign(hook);
        EXPECT_EQ(bool(hook), c.filled);
        EXPECT_EQ(hook != nullptr, c.filled);
        if (c.filled) {
            EXPECT_EQ(hook(3), c.result);
        } else {
            EXPECT_THROW(hook(3), std::bad_function_call);
        }
    }
}

TEST(Hook, CopiesHoldTheRoutineOfTheirMomentAndReferenceParametersPassThrough)
{
    Hook<void(QString&)> hook = [](QString& text) { text += QStringLiteral("!"); };
    Hook<void(QString&)> saved = hook;
    hook = nullptr;
    EXPECT_FALSE(hook);
    ASSERT_TRUE(saved);
    QString text = QStringLiteral("Hallo");
    saved(text);
    EXPECT_EQ(text, QStringLiteral("Hallo!"));
    hook = saved;
    hook(text);
    EXPECT_EQ(text, QStringLiteral("Hallo!!"));

    // Declared with an existing routine type.
    using TProc = std::function<int(const QString&)>;
    Hook<TProc> typed = [](const QString& s) { return int(s.size()); };
    EXPECT_EQ(typed(QStringLiteral("abc")), 3);
    EXPECT_EQ(typed.Value()(QStringLiteral("ab")), 2);
}

TEST(Hook, ACallInProgressCompletesWhileTheHookIsCleared)
{
    Hook<int()> hook;
    // The two latches fix the order: the caller signals that it is inside the routine, the main
    // thread then empties the hook, and only after that may the routine go on and return.
    std::latch entered(1);
    std::latch cleared(1);
    std::atomic<bool> destroyed{false};
    struct Witness
    {
        std::atomic<bool>* destroyed;
        ~Witness() { destroyed->store(true); }
    };
    auto witness = std::shared_ptr<Witness>(new Witness{&destroyed});
    hook = [witness, &entered, &cleared] {
        entered.count_down();
        cleared.wait();
        // The routine and what it holds are still alive after the hook was emptied.
        return witness->destroyed->load() ? -1 : 42;
    };
    // Gives up the test's own reference, so that the witness lives only through the stored
    // routine. Otherwise destroyed would still be false at the final check.
    witness.reset();
    int result = 0;
    std::thread caller([&] { result = hook(); });
    entered.wait();
    hook = nullptr;
    EXPECT_FALSE(hook);
    EXPECT_FALSE(destroyed.load()) << "the running call keeps its copy";
    cleared.count_down();
    caller.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(destroyed.load()) << "the routine is freed with the last call that used it";
}

TEST(Hook, ReadersNeverSeeATornValueWhileAnotherThreadRefillsAndClears)
{
    Hook<int(int)> hook;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> calls{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // Takes the routine once, then tests and calls that same one. Testing the hook and
            // calling it in a second step would let the other thread clear it in between.
            if (const auto routine = hook.Get()) {
                const int r = (*routine)(1);
                // With the argument 1 the two routines give 1 + 1 = 2 and 1 + 10 = 11; no other
                // number can come from a whole routine.
                if (r != 2 && r != 11)
                    ++wrong;
                ++calls;
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        if (i % 3 == 0)
            hook = [](int x) { return x + 1; };
        else if (i % 3 == 1)
            hook = [offset = 10](int x) { return x + offset; };
        else
            hook = nullptr;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}
