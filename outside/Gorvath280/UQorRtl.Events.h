#pragma once
#include "Gorvath280Export.h"
// Event lists for components: one publisher (a data module's event such as the
// administrator-mode change) calls every handler that components have added to it, with a
// small set of flags saying what happened.
//
// A handler belongs to a component: when the component goes, its handlers go with it, so
// a call never reaches a destroyed window. Handlers may add or remove handlers (their own
// included) while a call runs; the call reaches the handlers that were in the list when it
// started and are still in it when their turn comes.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

// The flags of one call, as a set of up to eight members (written as two hex digits in
// event-log lines).
using TQorEventFlags = quint8;
enum TQorEventFlag : quint8 {
    qefFlag1 = 0x01,
    qefFlag2 = 0x02,
    qefFlag3 = 0x04,
};

class GORVATH280_EXPORT TQorEvent
{
public:
    using THandler = std::function<void(QObject* sender, TQorEventFlags flags)>;

    TQorEvent() = default;
    TQorEvent(const TQorEvent&) = delete;
    TQorEvent& operator=(const TQorEvent&) = delete;

    // Adds the component's handler; a component may add several. Returns the handler's id.
    int InsertEvent(QObject* component, THandler handler);
    // Removes every handler of the component; true when there was one.
    bool RemoveEvent(QObject* component);
    // Removes one handler by its id.
    bool RemoveEvent(int id);

    // Calls the handlers in the order they were added. An exception of a handler ends the
    // call and reaches the caller; the handlers after it are not called.
    void Call(QObject* sender, TQorEventFlags flags);

    // Handlers whose component still exists.
    int Count() const;

    // "0A": the flags as the event-log lines write them.
    static QString FlagsText(TQorEventFlags flags);

private:
    struct TEntry
    {
        int Id;
        QPointer<QObject> Component;
        THandler Handler;
    };
    void prune();

    friend class TQorCompEventListener;
    QList<TEntry> m_entries;
    int m_nextId = 1;
    // Listeners hold it weakly: a listener that outlives its event list does not touch it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// A component that listens to one event list and runs its own OnEvent for each call; it
// leaves the list when it is destroyed or given another event.
class GORVATH280_EXPORT TQorCompEventListener : public QObject
{
    Q_OBJECT

public:
    explicit TQorCompEventListener(QObject* owner = nullptr);
    ~TQorCompEventListener() override;

    // The event listened to; nullptr when none or when that event list is gone.
    TQorEvent* Event() const { return m_eventAlive.expired() ? nullptr : m_event; }
    void SetEvent(TQorEvent* event);

    // While false, calls are ignored.
    bool Enabled = true;
    std::function<void(QObject* sender, TQorEventFlags flags)> OnEvent;

private:
    TQorEvent* m_event = nullptr;
    std::weak_ptr<int> m_eventAlive;
};
