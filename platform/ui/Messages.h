#pragma once
#include "QorPlatformUiExport.h"
// Window messages between forms as custom Qt events. The event type is the message
// number itself (WM_USER + n, or the $AFxx control messages), which lies in Qt's range
// of user event types, so stored and compared numbers keep their values.
#include "platform/core/Exception.h"
#include <QEvent>
#include <QObject>

constexpr int WM_USER = 0x0400;

class TMessageEvent : public QEvent
{
public:
    TMessageEvent(int msg, qintptr wParam = 0, qintptr lParam = 0);
    int Msg() const { return int(type()); }
    qintptr WParam;
    qintptr LParam;
    qintptr Result = 0;
};

namespace Messages {

// True when msg can travel as a custom event type.
bool IsValid(int msg);
// Reserves msg among Qt's custom event types, so registerEventType never hands it out.
QORPLATFORMUI_EXPORT void Reserve(int msg);

// Delivers the message at once; returns the receiver's Result (0 when not handled or
// target is nullptr). Raises for a message number outside the custom event range.
QORPLATFORMUI_EXPORT qintptr Send(QObject* target, int msg, qintptr wParam = 0, qintptr lParam = 0);
// Queues the message for target.
QORPLATFORMUI_EXPORT void Post(QObject* target, int msg, qintptr wParam = 0, qintptr lParam = 0);

// The message carried by event, or nullptr for other events.
QORPLATFORMUI_EXPORT TMessageEvent* AsMessage(QEvent* event);

} // namespace Messages
