#pragma once
// Where the host's connection settings come from: the command line first, then the
// libpq environment variables (PGHOST, PGPORT, PGDATABASE, PGUSER), then the host's
// configuration file in the user's config folder, then defaults. The password is never
// part of these settings and never stored: libpq reads PGPASSWORD or the password file
// itself, and the host asks the user when the server wants one.
#include <QString>

class QCommandLineParser;
class QProcessEnvironment;
class QSettings;

struct THostLogin {
    QString Host = QStringLiteral("localhost");
    int Port = 5432;
    QString Database = QStringLiteral("tavrin");
    QString User;

    // "user@host:port/database" for titles and messages.
    QString Describe() const;
};

namespace HostLogin {

// Adds the connection options (--host, --port, --database, --user) to the parser.
void AddOptions(QCommandLineParser& parser);

// The login from the parsed command line, the environment and the stored settings.
// Raises for a port that is no number between 1 and 65535.
THostLogin Resolve(const QCommandLineParser& parser, const QProcessEnvironment& env, QSettings& stored);

// Remembers host, port, database and user (after a successful login); no password.
void Store(QSettings& stored, const THostLogin& login);

} // namespace HostLogin
