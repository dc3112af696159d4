/*
 * Checks that a number fits Qt's user event range, 1000 to 65535, before wrapping it in an event
 * to send or post.
 */
#include "platform/ui/Messages.h"
#include <QCoreApplication>

TMessageEvent::TMessageEvent(int msg, qintptr wParam, qintptr lParam)
    : QEvent(QEvent::Type(msg))
    , WParam(wParam)
    , LParam(lParam)
{
}

namespace Messages {

bool IsValid(int msg)
{
    return msg >= QEvent::User && msg <= QEvent::MaxUser;
}

static void check(int msg)
{
    if (!IsValid(msg))
        throw Exception(QStringLiteral("Die Botschaftsnummer %1 ist kein eigener Ereignistyp").arg(msg));
}

void Reserve(int msg)
{
    check(msg);
    QEvent::registerEventType(msg);
}

qintptr Send(QObject* target, int msg, qintptr wParam, qintptr lParam)
{
    check(msg);
    if (!target)
        return 0;
    // Sending is synchronous, so the event can live on the stack and its Result be read
    // afterwards.
    TMessageEvent event(msg, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.Result;
}

void Post(QObject* target, int msg, qintptr wParam, qintptr lParam)
{
    check(msg);
    // The event queue takes ownership and deletes the event after delivery.
    if (target)
        QCoreApplication::postEvent(target, new TMessageEvent(msg, wParam, lParam));
}

TMessageEvent* AsMessage(QEvent* event)
{
    return event && IsValid(int(event->type())) ? dynamic_cast<TMessageEvent*>(event) : nullptr;
}

} // namespace Messages
