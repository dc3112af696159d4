/*
 * Creates and drops PostgreSQL databases cloned from a template and runs SQL on them through
 * libpq. The server's address and user come from a file of settings, from which each connection
 * string is built. Creating and dropping use short-lived connections to the postgres database,
 * while queries share one connection that is opened at first use and kept until destruction.
 * Failures are thrown as std::runtime_error, except in the destructor.
 */
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QHash>
#include <QUuid>
#include <libpq-fe.h>
#include <stdexcept>

namespace {

QHash<QString, QString> readEnvFile()
{
    QHash<QString, QString> env;
    QFile f(QStringLiteral(QOR_TEST_PGENV));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("test cluster is not running: no " QOR_TEST_PGENV);
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const int eq = line.indexOf(u'=');
        // Splits at the first equals sign, so A=b=c gives key A and value b=c. Lines without a key
        // are skipped, and a repeated key keeps its last value.
        if (eq > 0)
            env.insert(line.left(eq), line.mid(eq + 1));
    }
    return env;
}

const QHash<QString, QString>& clusterEnv()
{
    // Read once on first use. If reading throws, the static stays uninitialised and the next call
    // tries again.
    static const QHash<QString, QString> env = readEnvFile();
    return env;
}

QString conninfoFor(const QString& db)
{
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 application_name=qor_test")
        .arg(TestDatabase::host())
        .arg(TestDatabase::port())
        .arg(TestDatabase::user(), db);
}

struct PgConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;

PgConnPtr connectTo(const QString& db)
{
    // libpq returns a connection object even when connecting fails; conn owns it, so the throw
    // below still frees it.
    PgConnPtr conn(PQconnectdb(conninfoFor(db).toUtf8().constData()));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect to test database: ") + PQerrorMessage(conn.get()));
    return conn;
}

void adminExec(const QString& sql)
{
    // PostgreSQL refuses to drop the database a session is connected to, so the statement runs
    // from another one.
    auto conn = connectTo(QStringLiteral("postgres"));
    PGresult* r = PQexec(conn.get(), sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // The message belongs to the result and must be copied before PQclear.
    const std::string err = ok ? std::string() : std::string(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok)
        throw std::runtime_error(sql.toStdString() + ": " + err);
}

QString freshName(const QString& suffix = {})
{
    // The prefix and 16 hex digits take 18 characters. PostgreSQL cuts names at 63 bytes, which
    // leaves 44 for a suffix after its underscore.
    QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    if (!suffix.isEmpty())
        name += u'_' + suffix.toLower();
    return name;
}

} // namespace

QString TestDatabase::host() { return clusterEnv().value(QStringLiteral("PGHOST")); }
int TestDatabase::port() { return clusterEnv().value(QStringLiteral("PGPORT")).toInt(); }
QString TestDatabase::user() { return clusterEnv().value(QStringLiteral("PGUSER")); }

TestDatabase::TestDatabase()
    : m_name(freshName())
{
    adminExec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(m_name, QStringLiteral(QOR_TEST_TEMPLATE)));
}

TestDatabase::~TestDatabase()
{
    if (m_conn)
        PQfinish(m_conn);
    // An exception leaving a destructor would end the program, so failed drops are caught here.
    try {
        for (const QString& db : std::as_const(m_siblings))
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(db));
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name));
    } catch (...) {
        // The cluster is thrown away after the run; a leftover database does no harm.
    }
}

QString TestDatabase::conninfo() const { return conninfoFor(m_name); }

QString TestDatabase::createSibling(const QString& suffix)
{
    const QString name = freshName(suffix);
    adminExec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(name, QStringLiteral(QOR_TEST_TEMPLATE)));
    // Recorded only once creation has succeeded, so the destructor drops just what exists.
    m_siblings << name;
    return name;
}

pg_conn* TestDatabase::connection()
{
    if (!m_conn)
        m_conn = connectTo(m_name).release();
    return m_conn;
}

void TestDatabase::exec(const QString& sql)
{
    PGresult* r = PQexec(connection(), sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    // Rows are accepted too, unlike in adminExec. With several statements in one string, PQexec
    // returns only the last result, or that of the statement that failed.
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    const std::string err = ok ? std::string() : std::string(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok)
        throw std::runtime_error(sql.toStdString() + ": " + err);
}

QVariant TestDatabase::scalar(const QString& sql)
{
    PGresult* r = PQexec(connection(), sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const std::string err = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(sql.toStdString() + ": " + err);
    }
    QVariant v;
    // PQgetvalue gives an empty string for SQL NULL, so NULL needs its own test.
    if (PQntuples(r) > 0 && PQnfields(r) > 0 && !PQgetisnull(r, 0, 0))
        v = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return v;
}

int TestDatabase::count(const QString& sql)
{
    PGresult* r = PQexec(connection(), sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const std::string err = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(sql.toStdString() + ": " + err);
    }
    // Counts returned rows, so a SELECT count(*) query gives 1 whatever number it holds.
    const int n = PQntuples(r);
    PQclear(r);
    return n;
}
