/*
 * Keeps handlers in an ordered list, each tied to a component by a QPointer, and calls them by id.
 * Entries whose component has died are passed over and swept out by the next prune. A listener
 * adds itself as such a component and forwards calls to its OnEvent; its weak reference to the
 * list's m_alive tells it whether its raw event pointer may still be used.
 */
#include "outside/Gorvath280/UQorRtl.Events.h"

int TQorEvent::InsertEvent(QObject* component, THandler handler)
{
    const int id = m_nextId++;
    m_entries.append({id, QPointer<QObject>(component), std::move(handler)});
    return id;
}

bool TQorEvent::RemoveEvent(QObject* component)
{
    const qsizetype before = m_entries.size();
    m_entries.removeIf([component](const TEntry& e) { return e.Component.data() == component; });
    prune();
    return m_entries.size() != before;
}

bool TQorEvent::RemoveEvent(int id)
{
    return m_entries.removeIf([id](const TEntry& e) { return e.Id == id; }) > 0;
}

void TQorEvent::prune()
{
    m_entries.removeIf([](const TEntry& e) { return e.Component.isNull(); });
}

void TQorEvent::Call(QObject* sender, TQorEventFlags flags)
{
    prune();
    // With ids 1, 2 and 3, when handler 1 removes 2 and adds 4, this call runs 1 and 3 only.
    QList<int> ids;
    ids.reserve(m_entries.size());
    for (const TEntry& e : m_entries)
        ids.append(e.Id);
    for (const int id : ids) {
        // Looked up again: an earlier handler may have removed this one or its component.
        THandler handler;
        for (const TEntry& e : m_entries)
            if (e.Id == id && !e.Component.isNull()) {
                // Works on a copy, so a handler can remove its own entry while it runs.
                handler = e.Handler;
                break;
            }
        if (handler)
            handler(sender, flags);
    }
}

int TQorEvent::Count() const
{
    int n = 0;
    for (const TEntry& e : m_entries)
        if (!e.Component.isNull())
            ++n;
    return n;
}

QString TQorEvent::FlagsText(TQorEventFlags flags)
{
    // Padded to two digits: qefFlag1 with qefFlag3 is 5 and gives "05".
    return QStringLiteral("%1").arg(uint(flags), 2, 16, QLatin1Char('0')).toUpper();
}

TQorCompEventListener::TQorCompEventListener(QObject* owner)
    : QObject(owner)
{
}

TQorCompEventListener::~TQorCompEventListener()
{
    if (m_event && !m_eventAlive.expired())
        m_event->RemoveEvent(this);
}

void TQorCompEventListener::SetEvent(TQorEvent* event)
{
    // The same address is not enough: a new list may sit where a dead one was, and then the
    // listener must join again.
    if (m_event == event && (!event || !m_eventAlive.expired()))
        return;
    if (m_event && !m_eventAlive.expired())
        m_event->RemoveEvent(this);
    m_event = event;
    m_eventAlive = event ? std::weak_ptr<int>(event->m_alive) : std::weak_ptr<int>();
    if (m_event)
        m_event->InsertEvent(this, [this](QObject* sender, TQorEventFlags flags) {
            if (Enabled && OnEvent)
                OnEvent(sender, flags);
        });
}
