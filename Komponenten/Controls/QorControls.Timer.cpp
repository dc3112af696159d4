#include "Komponenten/Controls/QorControls.Timer.h"

#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QPointer>
#include <QThread>

bool TQorTimer::AllTimersDisabled = false;

namespace {
ITimerClock* g_clock = nullptr;
}

void TQorTimer::SetClock(ITimerClock* clock)
{
    g_clock = clock;
}

ITimerClock* TQorTimer::Clock()
{
    return g_clock;
}

bool TQorTimer::IsRunning() const
{
    return g_clock ? g_clock->IsRunning(this) : m_timer.isActive();
}

TQorTimer::TQorTimer(QObject* owner)
    : TComponent(owner)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { EventBoundary::Run([this] { Timer(); }); });
    updateTimer();
}

TQorTimer::TQorTimer(QObject* owner, const QString& myName)
    : TQorTimer(owner)
{
    try {
        if (owner && Components::FindComponent(owner, myName))
            SetName(myName + u'_' + QString::number(quintptr(this), 16).toUpper().rightJustified(sizeof(void*) * 2, u'0'));
        else
            SetName(myName);
    } catch (const std::exception&) {
        // A name that cannot be given never fails the construction.
    }
}

TQorTimer::~TQorTimer()
{
    m_timer.stop();
    if (g_clock)
        g_clock->Stop(this);
}

QString TQorTimer::TimerFullName() const
{
    const QString name = FullName();
    return name.isEmpty() ? QStringLiteral("TQorTimer") : name;
}

void TQorTimer::updateTimer()
{
    // A zero interval or a missing handler never fires (a zero Qt interval would spin).
    if (g_clock) {
        if (m_enabled && m_interval > 0 && m_onTimer)
            g_clock->Start(this, m_interval);
        else
            g_clock->Stop(this);
        return;
    }
    if (m_enabled && m_interval > 0 && m_onTimer) {
        if (m_timer.interval() != m_interval || !m_timer.isActive())
            m_timer.start(m_interval);
    } else {
        m_timer.stop();
    }
}

void TQorTimer::ApplyEnabled(bool value)
{
    m_enabled = value;
    updateTimer();
}

void TQorTimer::SetEnabled(bool value)
{
    try {
        ApplyEnabled(value);
    } catch (const Exception& e) {
        if (DoException(e, QStringLiteral("SetEnabled=") + (value ? QStringLiteral("True") : QStringLiteral("False"))))
            return;
        TQorExceptionHelper::InsertStackInfo(TimerFullName() + QStringLiteral(".SetEnabled"));
    }
}

void TQorTimer::SetInterval(int value)
{
    m_interval = value;
    updateTimer();
}

void TQorTimer::SetOnTimer(TNotifyEvent handler)
{
    m_onTimer = std::move(handler);
    updateTimer();
}

bool TQorTimer::DoException(const Exception& e, const QString& procName)
{
    (void)procName;
    if (EventBoundary::IsQuiet(e) || dynamic_cast<const EAbort*>(&e))
        return true;
    ++m_errors;
    if (m_errors >= 5) {
        try {
            ApplyEnabled(false);
        } catch (const std::exception&) {
            // Switching off is best effort; the handler's error is what the caller sees.
        }
    }
    return false;
}

void TQorTimer::DoTimer()
{
    // The handler may replace OnTimer or free the timer: the call runs on a copy.
    if (const TNotifyEvent handler = m_onTimer)
        handler(this);
}

void TQorTimer::Timer()
{
    if (AllTimersDisabled) {
        if (m_origInterval == 0)
            m_origInterval = m_interval;
        SetInterval(ParkingInterval);
        return;
    }
    if (m_origInterval > 0 && m_interval == ParkingInterval)
        SetInterval(m_origInterval);
    m_origInterval = 0;
    constexpr Components::TComponentState quiet = Components::csLoading | Components::csReading
        | Components::csWriting | Components::csDestroying | Components::csDesigning | Components::csDesignInstance;
    if ((Components::State(Owner()) & quiet) || (Components::State(this) & quiet))
        return;
    // A handler that frees its own timer leaves nothing to count with: the guard tells, and
    // the error travels on under the name the timer had when it fired.
    const QPointer<TQorTimer> alive(this);
    const QString name = TimerFullName();
    try {
        DoTimer();
    } catch (const Exception& e) {
        if (alive ? DoException(e, QStringLiteral("OnTimer"))
                  : EventBoundary::IsQuiet(e) || dynamic_cast<const EAbort*>(&e) != nullptr)
            return;
        TQorExceptionHelper::InsertStackInfo(name + QStringLiteral(".OnTimer"));
    }
}

// ---------------------------------------------------------------- factory

TInternalQorTimer::TInternalQorTimer(const QString& myName)
    : TQorTimer(nullptr, myName)
{
}

IQorTimerRef TInternalQorTimer::CreateQorTimer(const QString& myName, std::function<void(QObject*)> onTimer,
                                               unsigned interval)
{
    auto* timer = new TInternalQorTimer(myName);
    // The count is shared_ptr's atomic count; the last release off the timer's thread
    // leaves the deletion to that thread's event loop.
    IQorTimerRef ref(static_cast<IQorTimer*>(timer), [timer](IQorTimer*) {
        if (QThread::currentThread() == timer->thread())
            delete timer;
        else
            timer->deleteLater();
    });
    ref->SetInterval(interval);
    ref->SetOnTimer(std::move(onTimer));
    return ref;
}

namespace QorControlsTimer {

void InstallFactory()
{
    TavrinCommon::_CreateQorTimer = &TInternalQorTimer::CreateQorTimer;
}

void RemoveFactory()
{
    TavrinCommon::_CreateQorTimer = nullptr;
}

} // namespace QorControlsTimer
