/*
 * Settles host, port, database and user for a login and remembers them for the next run. Each
 * value is looked up on its own by pick, so the host can come from an option while the port comes
 * from the settings file. Resolve gathers the results in a THostLogin, and Store writes them back
 * under the same "connection/" keys that pick reads.
 */
#include "host/HostLogin.h"

#include "platform/core/Exception.h"

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QSettings>

namespace {

const QString kHost = QStringLiteral("host");
const QString kPort = QStringLiteral("port");
const QString kDatabase = QStringLiteral("database");
const QString kUser = QStringLiteral("user");

// The first non-empty value of the command line, the environment variable and the store.
QString pick(const QCommandLineParser& parser, const QString& option, const QProcessEnvironment& env,
             const char* envName, const QSettings& stored, const QString& fallback)
{
    // An option that is present wins even when its value is blank; the environment and the store
    // are then not looked at.
    if (parser.isSet(option))
        return parser.value(option).trimmed();
    // A variable that holds only spaces counts as not set.
    const QString fromEnv = env.value(QString::fromLatin1(envName)).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString fromStore = stored.value(QStringLiteral("connection/") + option).toString().trimmed();
    return fromStore.isEmpty() ? fallback : fromStore;
}

} // namespace

QString THostLogin::Describe() const
{
    return QStringLiteral("%1@%2:%3/%4").arg(User, Host).arg(Port).arg(Database);
}

void HostLogin::AddOptions(QCommandLineParser& parser)
{
    parser.addOption({{QStringLiteral("H"), kHost}, QStringLiteral("Database server (PGHOST)."), QStringLiteral("host")});
    parser.addOption({{QStringLiteral("p"), kPort}, QStringLiteral("Server port (PGPORT)."), QStringLiteral("port")});
    parser.addOption({{QStringLiteral("d"), kDatabase}, QStringLiteral("Database name (PGDATABASE)."), QStringLiteral("name")});
    parser.addOption({{QStringLiteral("U"), kUser}, QStringLiteral("Login name (PGUSER)."), QStringLiteral("login")});
}

THostLogin HostLogin::Resolve(const QCommandLineParser& parser, const QProcessEnvironment& env, QSettings& stored)
{
    THostLogin login;
    // login still holds the struct's defaults here, so "localhost" results when no source has a
    // host.
    login.Host = pick(parser, kHost, env, "PGHOST", stored, login.Host);
    login.Database = pick(parser, kDatabase, env, "PGDATABASE", stored, login.Database);
    // The last resort is the system's USER variable. If that is missing too, User stays empty and
    // THostSession::Login refuses it.
    login.User = pick(parser, kUser, env, "PGUSER", stored, env.value(QStringLiteral("USER")));
    const QString port = pick(parser, kPort, env, "PGPORT", stored, QString::number(login.Port));
    bool ok = false;
    // "abc" leaves ok false, while "70000" parses but fails the range check; both raise with the
    // text as it was given.
    login.Port = port.toInt(&ok);
    if (!ok || login.Port < 1 || login.Port > 65535)
        throw Exception(QStringLiteral("Ungültiger Port \"%1\" in den Verbindungseinstellungen").arg(port));
    return login;
}

void HostLogin::Store(QSettings& stored, const THostLogin& login)
{
    // These are the resolved values, so a host given once as an option becomes the stored default
    // of later runs.
    stored.setValue(QStringLiteral("connection/") + kHost, login.Host);
    stored.setValue(QStringLiteral("connection/") + kPort, login.Port);
    stored.setValue(QStringLiteral("connection/") + kDatabase, login.Database);
    stored.setValue(QStringLiteral("connection/") + kUser, login.User);
    stored.sync();
}
