// Configuration transfer of document rows with large objects, next to the pipeline
// `pg_dump --data-only -b -t picndoku | psql` moving the same rows, in the same run.
//
// Starts a private PostgreSQL cluster (scripts/pgcluster.sh), builds the application schema
// and fills a source database with QOR_BENCH_ROWS rows (default 10,000), each with a 2 KB
// large object. Then:
//   - the pipeline copies table and objects into an empty database;
//   - the transfer moves every row, one call per row as the synchronisation form does, into
//     another empty database;
//   - one row with an 8 MB large object is transferred on its own (after a small row, so the
//     time is that of the object, not of a new server process warming up).
// Both copies are compared byte for byte with the source before the figures are printed.
#include "bench/BenchCluster.h"
#include "Komponenten/ImExp/UImpExp.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>

namespace {


using BenchCluster::Server;

// pg_dump of the source piped into psql on the target; seconds.
double Pipeline(const Server& server, const QString& from, const QString& to)
{
    QProcess dump;
    QProcess restore;
    dump.setStandardOutputProcess(&restore);
    restore.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    dump.start(BenchCluster::PgBin() + QStringLiteral("/pg_dump"),
               QStringList{QStringLiteral("--data-only"), QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("picndoku")}
                   + server.args(from));
    restore.start(BenchCluster::PgBin() + QStringLiteral("/psql"),
                  QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")}
                      + server.args(to));
    const bool ok = dump.waitForFinished(-1) && restore.waitForFinished(-1) && dump.exitCode() == 0
        && restore.exitCode() == 0;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok)
        throw std::runtime_error("pg_dump | psql failed: " + restore.readAllStandardError().toStdString());
    return seconds;
}

// Every row's stamp and the MD5 of its object, in stamp order: equal texts, equal content.
QString Fingerprint(TQorConnection& connection)
{
    return connection.GetQorDatabase().LoadStr(
        QStringLiteral("SELECT count(*) || ' ' || md5(string_agg(pd_stamp || ':' || md5(lo_get(pd_blob)), ',' ORDER BY pd_stamp)) "
                       "FROM picndoku"));
}

std::unique_ptr<TQorConnection> Connect(const Server& server, const QString& database)
{
    auto c = std::make_unique<TQorConnection>();
    c->Server = server.host;
    c->Port = server.port;
    c->Username = server.user;
    c->Database = database;
    c->Connect();
    return c;
}

// The transfer of every listed row from the sync connection into the session's local
// database, one call and one reset per row; seconds.
double Transfer(const QStringList& stamps)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& stamp : stamps) {
        UImpExp::ImpExpDokImages(stamp, true, true);
        UImpExp::ImpExpClear(false, true);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

int run(const Server& server, int rows)
{
    auto admin = Connect(server, QStringLiteral("postgres"));
    for (const char* name : {"bench_src", "bench_peer", "bench_ours", "bench_big", "bench_bigsrc", "bench_bigpeer"})
        admin->GetQorDatabase().ExecSql(QStringLiteral("CREATE DATABASE %1 TEMPLATE qor_bench_template").arg(QLatin1String(name)));

    auto source = Connect(server, QStringLiteral("bench_src"));
    source->GetQorDatabase().ExecSql(
        QStringLiteral("INSERT INTO picndoku (pd_stamp, pd_txt, pd_doktype, pd_blob) "
                       "SELECT 'doc' || lpad(i::text, 6, '0'), 'Dokument ' || i, 'pdf', "
                       "lo_from_bytea(0, decode(repeat(md5(i::text) || md5((i * 7)::text), 64), 'hex')) "
                       "FROM generate_series(1, :rows) i"),
        {rows});
    source->GetQorDatabase().ExecSql(QStringLiteral("VACUUM ANALYZE picndoku"));
    const QString expected = Fingerprint(*source);
    QStringList stamps;
    {
        const TPgResult r = source->GetQorDatabase().Select(QStringLiteral("SELECT pd_stamp FROM picndoku ORDER BY pd_stamp"));
        for (int i = 0; i < r.RowCount(); ++i)
            stamps << r.Text(i, 0);
    }

    const double peer = Pipeline(server, QStringLiteral("bench_src"), QStringLiteral("bench_peer"));
    if (Fingerprint(*Connect(server, QStringLiteral("bench_peer"))) != expected)
        throw std::runtime_error("the pipeline's copy differs from the source");

    // The peer for the 8 MB object: a database holding only that row, through the pipeline.
    const QString bigObject = QStringLiteral("lo_from_bytea(0, decode(repeat(md5('gross') || md5('objekt'), 262144), 'hex'))");
    Connect(server, QStringLiteral("bench_bigsrc"))
        ->GetQorDatabase()
        .ExecSql(QStringLiteral("INSERT INTO picndoku (pd_stamp, pd_txt, pd_blob) SELECT 'big', 'gross', %1").arg(bigObject));
    const double bigPeer = Pipeline(server, QStringLiteral("bench_bigsrc"), QStringLiteral("bench_bigpeer"));

    double ours = 0;
    double big = 0;
    {
        TDM1 dm;
        dm.FSetHost(server.host);
        dm.FSetPort(server.port);
        dm.FSetUsername(server.user);
        dm.FSetDB(QStringLiteral("bench_ours"));
        dm.Connect();
        TQorConnection& sync = dm.Syncro_SyncDB();
        sync.Server = server.host;
        sync.Port = server.port;
        sync.Username = server.user;
        sync.Database = QStringLiteral("bench_src");
        ours = Transfer(stamps);
        UImpExp::ImpExpClear(true, false);
        if (Fingerprint(*Connect(server, QStringLiteral("bench_ours"))) != expected)
            throw std::runtime_error("the transfer's copy differs from the source");

        // One 8 MB object, into a database of its own whose connections have already moved
        // a small row (so a new server process's first look-ups are not counted).
        source->GetQorDatabase().ExecSql(
            QStringLiteral("INSERT INTO picndoku (pd_stamp, pd_txt, pd_blob) SELECT 'big', 'gross', %1").arg(bigObject));
        dm.Syncro_LocalDB().Database = QStringLiteral("bench_big");
        dm.Syncro_LocalDB().AssignFromMain = false;
        Transfer({stamps.first()});
        big = Transfer({QStringLiteral("big")});
        const QString want = source->GetQorDatabase().LoadStr(
            QStringLiteral("SELECT md5(lo_get(pd_blob)) || length(lo_get(pd_blob)) FROM picndoku WHERE pd_stamp = 'big'"));
        const QString got = dm.Syncro_LocalDB().GetQorDatabase().LoadStr(
            QStringLiteral("SELECT md5(lo_get(pd_blob)) || length(lo_get(pd_blob)) FROM picndoku WHERE pd_stamp = 'big'"));
        UImpExp::ImpExpClear(true, false);
        if (want != got || !got.endsWith(QStringLiteral("8388608")))
            throw std::runtime_error("the 8 MB object arrived changed");
    }

    std::printf("rows with a 2 KB large object:     %d\n", rows);
    std::printf("pg_dump --data-only -b | psql:     %8.2f s  %8.0f rows/s\n", peer, rows / peer);
    std::printf("ImpExpDokImages, one call per row: %8.2f s  %8.0f rows/s\n", ours, rows / ours);
    std::printf("transfer / pipeline:               %8.2f\n", ours / peer);
    std::printf("one 8 MB large object:             %8.3f s  (pg_dump | psql of it alone: %.3f s)\n", big, bigPeer);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = qEnvironmentVariableIsSet("QOR_BENCH_ROWS") ? qEnvironmentVariableIntValue("QOR_BENCH_ROWS") : 10000;
    return BenchCluster::RunOnFreshCluster([rows](const QHash<QString, QString>& env) {
        const Server server = BenchCluster::ServerOf(env);
        return run(server, rows);
    });
}
