#pragma once
#include "Gorvath280Export.h"
// Notices of the database layer: short messages with a code (which listeners get them), a
// kind (what they mean) and a text. They are posted inside the process or arrive from the
// database as PostgreSQL notifications on the channels of the logged-in user and of all
// users, with the payload form of the system: name=value items, each in double quotes,
// separated by semicolons ("Code=1";"Kind=2";"Text=..."). A double quote inside an item
// is written twice.
//
// Payloads come from the database and thus from outside: they are parsed with a bound and
// handed to listeners as text; what a listener does with them is its own check.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TPgConnection;

class GORVATH280_EXPORT TZ48Message_ListenerClass : public QObject
{
    Q_OBJECT

public:
    explicit TZ48Message_ListenerClass(QObject* owner = nullptr);
    ~TZ48Message_ListenerClass() override;

    // The code of the notices this listener receives.
    int MSGCode = 1;
    // Runs for each notice of the code, on the main thread.
    std::function<void(QObject* sender, int msgKind, const QString& notifyMessage)> OnNotify;

    // Delivers to every listener of the code; an exception of a listener is logged and
    // does not keep the others from their notice.
    static void Post(int code, int kind, const QString& text, QObject* sender = nullptr);
};

namespace TZ48Message {

// The longest payload read; longer ones are dropped with a log record.
inline constexpr int MaxPayloadChars = 64 * 1024;

// The items of a payload, names in lower case; false (and nothing filled) when the text
// is not of the payload form.
GORVATH280_EXPORT bool ParsePayload(const QString& payload, QHash<QString, QString>& items);
// The payload text of a notice.
GORVATH280_EXPORT QString BuildPayload(int code, int kind, const QString& text);

// Listens on the connection for notices: LISTEN on the user's channel (its login name in
// lower case) and on "_allusers_"; each notification with a payload of the form above is
// posted to the listeners. Notifications without "Code" count as code 1.
GORVATH280_EXPORT void AttachConnection(TPgConnection& connection, const QString& userName);
// Stops that (UNLISTEN *) when the connection is still open.
GORVATH280_EXPORT void DetachConnection(TPgConnection& connection);

} // namespace TZ48Message
