#pragma once
#include "Brevant280Export.h"
// The guarded timer: a timer component that a class-wide switch can park, that stays
// quiet while it or its owner is loaded, streamed, destroyed or designed, that switches
// itself off after its handler failed five times, and whose errors name it in their call
// path. Code that cannot link the controls gets one through TavrinCommon::_CreateQorTimer.
#include "outside/Gorvath280/TavrinCommon.h"
#include "platform/core/Exception.h"
#include "platform/ui/Component.h"

#include <QTimer>
#include <atomic>
#include <functional>

class TQorTimer;

// Where timers take their time from: Qt's timers unless a clock is installed (tests drive
// delays through one instead of waiting). A clock is told when a timer starts (again) and
// stops, and runs a due timer through TQorTimer::Timer.
class ITimerClock
{
public:
    virtual ~ITimerClock() = default;
    virtual void Start(TQorTimer* timer, int intervalMs) = 0;
    virtual void Stop(TQorTimer* timer) = 0;
    virtual bool IsRunning(const TQorTimer* timer) const = 0;
};

class BREVANT280_EXPORT TQorTimer : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)

public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TQorTimer(QObject* owner = nullptr);
    // Named: a name the owner already uses gets "_" and the object's address appended.
    TQorTimer(QObject* owner, const QString& myName);
    ~TQorTimer() override;

    // The all-off switch, read at every tick of every timer.
    static bool AllTimersDisabled;
    // The interval a parked timer runs at.
    static constexpr int ParkingInterval = 953;

    bool Enabled() const { return m_enabled; }
    // Guarded: an error is counted and raised again with ".SetEnabled" in its call path.
    void SetEnabled(bool value);
    int Interval() const { return m_interval; }
    void SetInterval(int value);
    TNotifyEvent OnTimer() const { return m_onTimer; }
    void SetOnTimer(TNotifyEvent handler);

    // True while the window timer runs (enabled, interval above 0, handler set).
    bool IsRunning() const;

    // The clock of every timer (nullptr: Qt's timers). Install it before creating timers
    // and remove it after they are gone.
    static void SetClock(ITimerClock* clock);
    static ITimerClock* Clock();
    int Errors() const { return m_errors; }

    // One tick, as the window timer runs it; raises what the handler raised (an abort
    // ends quietly), wrapped with ".OnTimer".
    void Timer();

protected:
    // The error rule: true when the exception is swallowed (an abort).
    virtual bool DoException(const Exception& e, const QString& procName);
    // The step that runs the handler.
    virtual void DoTimer();
    // Hook for the guarded setter (an override may fail).
    virtual void ApplyEnabled(bool value);
    QString TimerFullName() const;

    int m_errors = 0;

private:
    void updateTimer();

    QTimer m_timer;
    bool m_enabled = true;
    int m_interval = 1000;
    int m_origInterval = 0;
    TNotifyEvent m_onTimer;
};

// The factory's timer: no owner, alive while a counted reference is held; the last
// reference released on another thread hands the destruction to the timer's own thread.
class BREVANT280_EXPORT TInternalQorTimer : public TQorTimer, public IQorTimer
{
    Q_OBJECT

public:
    explicit TInternalQorTimer(const QString& myName);

    bool GetEnabled() const override { return Enabled(); }
    void SetEnabled(bool value) override { TQorTimer::SetEnabled(value); }
    unsigned GetInterval() const override { return unsigned(Interval()); }
    void SetInterval(unsigned value) override { TQorTimer::SetInterval(int(value)); }
    std::function<void(QObject*)> GetOnTimer() const override { return OnTimer(); }
    void SetOnTimer(std::function<void(QObject*)> value) override { TQorTimer::SetOnTimer(std::move(value)); }

    static IQorTimerRef CreateQorTimer(const QString& myName, std::function<void(QObject*)> onTimer, unsigned interval);
};

namespace QorControlsTimer {
// Fills and clears TavrinCommon::_CreateQorTimer (package start-up and shutdown).
void InstallFactory();
void RemoveFactory();
} // namespace QorControlsTimer
