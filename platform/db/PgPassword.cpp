/*
 * Checks the password and name, then has libpq compute the verifier from their UTF-8 form.
 */
#include "platform/db/PgPassword.h"

#include "platform/db/PgConnection.h"
#include "platform/db/PgError.h"
#include "platform/db/PgTypes.h"

#include <libpq-fe.h>

namespace PgPassword {

QString ScramVerifier(TPgConnection& connection, const QString& password, const QString& role)
{
    if (password.isEmpty())
        throw EPgError(QStringLiteral("Ein leeres Passwort ist nicht erlaubt."));
    // libpq takes C strings, so an embedded NUL would silently cut the text short.
    PgTypes::CheckNoNul(password, QStringLiteral("Das Passwort"));
    PgTypes::CheckNoNul(role, QStringLiteral("Der Name"));
    TPgConnectionLock guard(connection);
    pg_conn* conn = connection.Handle();
    if (!conn)
        throw EPgConnectionLost(QStringLiteral("Keine Verbindung zur Datenbank"));
    QByteArray secret = password.toUtf8();
    const QByteArray user = role.toUtf8();
    // Naming the algorithm spares libpq from asking the server for its password_encryption
    // setting.
    char* verifier = PQencryptPasswordConn(conn, secret.constData(), user.constData(), "scram-sha-256");
    // The typed text is not kept beyond this call.
    secret.fill('\0');
    // Tested after the wipe, so the UTF-8 copy is overwritten on failure too.
    if (!verifier)
        throw EPgError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    const QString result = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return result;
}

} // namespace PgPassword
