/*
 * Carries notices from PostgreSQL notifications or from callers in the process to registered
 * listener objects. A notification on an attached connection is parsed into items, its code and
 * kind are turned into numbers, and Post hands the text to the listeners with that code. Two
 * process-wide tables hold the state: the living listeners, which enter and leave through
 * constructor and destructor, and the signal connection of each attached database connection.
 */
#include "outside/Gorvath280/UZ48Message.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/db/PgConnection.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"

#include <QList>

namespace {

QList<QPointer<TZ48Message_ListenerClass>>& listeners()
{
    static QList<QPointer<TZ48Message_ListenerClass>> list;
    return list;
}

QHash<TPgConnection*, QMetaObject::Connection>& attached()
{
    static QHash<TPgConnection*, QMetaObject::Connection> table;
    return table;
}

// An absent item gives the default with ok true; an item that is present but not a number, such as
// "Kind=" or "Kind=x", sets ok to false, so the caller drops the notice instead of using the
// default.
int intItem(const QHash<QString, QString>& items, const QString& name, int defaultValue, bool& ok)
{
    ok = true;
    const auto it = items.constFind(name);
    if (it == items.cend())
        return defaultValue;
    return it->trimmed().toInt(&ok);
}

} // namespace

TZ48Message_ListenerClass::TZ48Message_ListenerClass(QObject* owner)
{
    Components::SetOwner(this, owner);
    listeners().append(this);
}

TZ48Message_ListenerClass::~TZ48Message_ListenerClass()
{
    // The QPointer to this object is not cleared until the QObject base is destroyed, so the entry
    // has to be matched by address here.
    listeners().removeIf([this](const QPointer<TZ48Message_ListenerClass>& p) { return p.isNull() || p == this; });
}

void TZ48Message_ListenerClass::Post(int code, int kind, const QString& text, QObject* sender)
{
    // A listener may free others (or itself) while it handles its notice.
    const QList<QPointer<TZ48Message_ListenerClass>> snapshot = listeners();
    // The QPointers in the copy turn null when a listener is freed during the loop, so it is
    // skipped. Listeners created meanwhile are not in the copy and miss this notice.
    for (const QPointer<TZ48Message_ListenerClass>& listener : snapshot) {
        if (!listener || listener->MSGCode != code || !listener->OnNotify)
            continue;
        // Without a sender, each listener sees itself as the sender.
        QObject* from = sender ? sender : listener.data();
        EventBoundary::Run([&] { listener->OnNotify(from, kind, text); });
    }
}

namespace TZ48Message {

bool ParsePayload(const QString& payload, QHash<QString, QString>& items)
{
    // Items collect in a local table, so a format error halfway leaves the caller's table
    // untouched.
    QHash<QString, QString> result;
    if (payload.size() > MaxPayloadChars)
        return false;
    qsizetype i = 0;
    const qsizetype n = payload.size();
    while (i < n) {
        while (i < n && payload.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        if (payload.at(i) != u'"')
            return false;
        ++i;
        QString item;
        bool closed = false;
        while (i < n) {
            const QChar c = payload.at(i++);
            if (c == u'"') {
                // A doubled quote is one literal quote and the item goes on; a single one closes
                // it. The item "Text=a ""b""" thus yields text with the value a "b".
                if (i < n && payload.at(i) == u'"') {
                    item += u'"';
                    ++i;
                    continue;
                }
                closed = true;
                break;
            }
            item += c;
        }
        if (!closed)
            return false;
        // Splits at the first equals sign, so the value may contain more of them: "Text=a=b" gives
        // a=b. An item without a name before the sign makes the whole payload invalid.
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0)
            return false;
        // Only the name is trimmed and lowered; the value keeps its blanks. When a name occurs
        // twice, the later item wins.
        result.insert(item.left(eq).trimmed().toLower(), item.mid(eq + 1));
        while (i < n && payload.at(i).isSpace())
            ++i;
        // Items must be separated by a semicolon; one after the last item is accepted too.
        if (i < n) {
            if (payload.at(i) != u';')
                return false;
            ++i;
        }
    }
    items = result;
    return !items.isEmpty();
}

QString BuildPayload(int code, int kind, const QString& text)
{
    auto quoted = [](const QString& item) -> QString {
        // Doubles inner quotes, the reverse of what ParsePayload does, so semicolons and quotes in
        // the text survive the round trip.
        return u'"' + QString(item).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    return quoted(QStringLiteral("Code=%1").arg(code)) + u';' + quoted(QStringLiteral("Kind=%1").arg(kind)) + u';'
        + quoted(QStringLiteral("Text=") + text);
}

void AttachConnection(TPgConnection& connection, const QString& userName)
{
    // Attaching again replaces the earlier attachment: the old user's channel is dropped and no
    // notice is delivered twice.
    DetachConnection(connection);
    QString sql = QStringLiteral("LISTEN \"_allusers_\";");
    if (!userName.trimmed().isEmpty())
        sql += QStringLiteral(" LISTEN ") + connection.EscapeName(userName.trimmed().toLower()) + u';';
    // Runs before the table entry is made, so when LISTEN raises an error the connection does not
    // count as attached.
    connection.Execute(sql);
    attached().insert(&connection,
                      QObject::connect(&connection, &TPgConnection::Notification, &connection,
                                       [](const QString& channel, int, const QString& payload) {
                                           QHash<QString, QString> items;
                                           if (!ParsePayload(payload, items)) {
                                               TDM1::LogEvent(QStringLiteral("Notice ignoriert (Kanal %1): Format ungültig")
                                                                  .arg(channel));
                                               return;
                                           }
                                           bool codeOk = false;
                                           bool kindOk = false;
                                           const int code = intItem(items, QStringLiteral("code"), 1, codeOk);
                                           const int kind = intItem(items, QStringLiteral("kind"), 0, kindOk);
                                           if (!codeOk || !kindOk) {
                                               TDM1::LogEvent(QStringLiteral("Notice ignoriert (Kanal %1): Code/Kind ungültig")
                                                                  .arg(channel));
                                               return;
                                           }
                                           TZ48Message_ListenerClass::Post(code, kind, items.value(QStringLiteral("text")));
                                       }));
    // The table is keyed by address, so the entry must go with the connection; the pointer serves
    // only as a key here and is not dereferenced.
    QObject::connect(&connection, &QObject::destroyed, [c = &connection] { attached().remove(c); });
}

void DetachConnection(TPgConnection& connection)
{
    auto it = attached().find(&connection);
    if (it == attached().end())
        return;
    // Delivery ends before the server is told, so a failing UNLISTEN still leaves the connection
    // detached. UNLISTEN * ends every LISTEN of the session, including ones made elsewhere on this
    // connection.
    QObject::disconnect(*it);
    attached().erase(it);
    if (connection.IsOpen()) {
        try {
            connection.Execute(QStringLiteral("UNLISTEN *"));
        } catch (...) {
        }
    }
}

} // namespace TZ48Message
