#pragma once
// The private PostgreSQL cluster a benchmark starts for its peer and itself: the cluster
// script of the test run, in the state folder the benchmark's build names.
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace BenchCluster {

// The state folder: the build's, unless the benchmark chose one for this run (UseStateDir).
inline QString& ChosenStateDir()
{
    static QString dir;
    return dir;
}
inline QString StateDir() { return ChosenStateDir().isEmpty() ? QStringLiteral(QOR_BENCH_STATE) : ChosenStateDir(); }
inline void UseStateDir(const QString& dir) { ChosenStateDir() = dir; }

// The folder of the server's programs (psql, pg_dump) the peers run; PGBIN overrides it.
inline QString PgBin()
{
    return qEnvironmentVariableIsSet("PGBIN") ? qEnvironmentVariable("PGBIN") : QStringLiteral("/usr/lib/postgresql/15/bin");
}

// Where a peer program connects.
struct Server {
    QString host;
    int port = 0;
    QString user;
    QStringList args(const QString& database) const
    {
        return {QStringLiteral("-h"), host, QStringLiteral("-p"), QString::number(port), QStringLiteral("-U"), user,
                QStringLiteral("-d"), database};
    }
};

// A benchmark's own check: a wrong result ends the run with this message.
inline void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

inline double Seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The server a cluster's connection settings (ReadEnv) name.
inline Server ServerOf(const QHash<QString, QString>& env)
{
    return {env.value(QStringLiteral("PGHOST")), env.value(QStringLiteral("PGPORT")).toInt(), env.value(QStringLiteral("PGUSER"))};
}

// Runs scripts/pgcluster.sh with these arguments; true when it succeeded.
inline bool RunScript(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("sh"), QStringList{QStringLiteral(QOR_SOURCE_DIR "/scripts/pgcluster.sh")} + args)
        == 0;
}

// A fresh cluster (whatever an earlier run left is destroyed first) with a template
// database of that name holding the application schema; false, said on standard error,
// when it cannot be started.
inline bool StartWithSchema(const QString& templateName)
{
    RunScript({QStringLiteral("destroy"), StateDir()});
    if (RunScript({QStringLiteral("start"), StateDir()})
        && RunScript({QStringLiteral("template"), StateDir(), QStringLiteral(QOR_SOURCE_DIR "/db/schema"), templateName}))
        return true;
    std::fprintf(stderr, "cannot start the PostgreSQL cluster\n");
    return false;
}

// The connection settings the script wrote (PGHOST, PGPORT, PGUSER, ...).
inline QHash<QString, QString> ReadEnv()
{
    QHash<QString, QString> env;
    QFile f(StateDir() + QStringLiteral("/env"));
    if (f.open(QIODevice::ReadOnly))
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                env.insert(line.left(eq), line.mid(eq + 1));
        }
    return env;
}

// Runs psql on a database of the server, stopping at the first error; its standard output,
// or nothing when it goes to outFile. A failure throws with psql's error text.
inline QString Psql(const Server& server, const QString& database, const QStringList& more, const QString& outFile = {})
{
    QProcess p;
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    p.start(PgBin() + QStringLiteral("/psql"),
            QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")}
                + server.args(database) + more);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("psql failed: " + p.readAllStandardError().toStdString());
    return outFile.isEmpty() ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// One statement through psql.
inline void Sql(const Server& server, const QString& database, const QString& sql)
{
    Psql(server, database, {QStringLiteral("-c"), sql});
}

// A fresh database of that name from the schema template "qor_bench_template" (an older one
// of the name goes first).
inline void CreateFromTemplate(const Server& server, const QString& database)
{
    Sql(server, QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
    Sql(server, QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 TEMPLATE qor_bench_template").arg(database));
}

// Starts a fresh cluster with the schema template "qor_bench_template", hands its connection
// settings to the benchmark and destroys the cluster afterwards; a failure of the benchmark is
// said on standard error and gives exit status 1.
inline int RunOnFreshCluster(const std::function<int(const QHash<QString, QString>& env)>& benchmark)
{
    if (!StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    int status = 0;
    try {
        status = benchmark(ReadEnv());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    RunScript({QStringLiteral("destroy"), StateDir()});
    return status;
}

} // namespace BenchCluster
