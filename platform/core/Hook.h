#pragma once
// A hook: a routine that one package declares and another fills at its start-up and
// clears at its shutdown. It reads and writes like the std::function it stands for
// (assign a callable or nullptr, test it, call it), but its value is replaced atomically
// and every call runs on a copy of the routine taken when the call starts. A thread that
// reads a hook while the filling package shuts down therefore sees the routine or nothing,
// and a call already running keeps its routine alive until it returns.
//
// Callers that must choose between the routine and a fallback take one copy with Get()
// and test that copy: testing the hook and then calling it may meet a hook emptied in
// between (the call then throws std::bad_function_call).
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)>
{
public:
    using Function = std::function<R(Args...)>;
    using Snapshot = std::shared_ptr<const Function>;

    constexpr Hook() noexcept = default;
    Hook(std::nullptr_t) noexcept {}
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Hook> && std::is_constructible_v<Function, F>)
    Hook(F&& routine)
    {
        Set(Function(std::forward<F>(routine)));
    }
    // A copy holds the routine the other hook holds at this moment.
    Hook(const Hook& other) noexcept : m_routine(other.m_routine.load()) {}
    Hook& operator=(const Hook& other) noexcept
    {
        if (this != &other)
            m_routine.store(other.m_routine.load());
        return *this;
    }

    Hook& operator=(std::nullptr_t) noexcept
    {
        Clear();
        return *this;
    }
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Hook> && std::is_constructible_v<Function, F>)
    Hook& operator=(F&& routine)
    {
        Set(Function(std::forward<F>(routine)));
        return *this;
    }

    // An empty routine (an empty std::function, a null function pointer) clears the hook.
    void Set(Function routine)
    {
        m_routine.store(routine ? std::make_shared<const Function>(std::move(routine)) : Snapshot());
    }
    void Clear() noexcept { m_routine.store(Snapshot()); }

    // The routine at this moment, or nullptr; it stays valid while the copy is held.
    Snapshot Get() const noexcept { return m_routine.load(); }
    // A std::function copy of the routine (empty when the hook is empty).
    Function Value() const
    {
        const Snapshot routine = Get();
        return routine ? *routine : Function();
    }

    explicit operator bool() const noexcept { return bool(Get()); }
    friend bool operator==(const Hook& hook, std::nullptr_t) noexcept { return !hook; }

    // Calls the routine held when the call starts; std::bad_function_call when empty.
    R operator()(Args... args) const
    {
        const Snapshot routine = Get();
        if (!routine)
            throw std::bad_function_call();
        return (*routine)(std::forward<Args>(args)...);
    }

private:
    std::atomic<Snapshot> m_routine;
};

// Hook<std::function<Sig>> is Hook<Sig>, so a hook can be declared with an existing
// routine type.
template <class R, class... Args>
class Hook<std::function<R(Args...)>> : public Hook<R(Args...)>
{
public:
    using Hook<R(Args...)>::Hook;
    using Hook<R(Args...)>::operator=;
};
