#pragma once
// Points a database session of a benchmark at its private cluster.
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"

#include <QHash>
#include <QString>

namespace BenchCluster {

inline void PointSession(TDM1& dm, const QHash<QString, QString>& env, const QString& database)
{
    dm.FSetHost(env.value(QStringLiteral("PGHOST")));
    dm.FSetPort(env.value(QStringLiteral("PGPORT")).toInt());
    dm.FSetUsername(env.value(QStringLiteral("PGUSER")));
    dm.FSetDB(database);
}

// Creates database `name` on the cluster as a copy of the template database.
inline void CreateDatabase(const QHash<QString, QString>& env, const QString& name, const QString& templateName)
{
    TQorConnection admin;
    admin.Server = env.value(QStringLiteral("PGHOST"));
    admin.Port = env.value(QStringLiteral("PGPORT")).toInt();
    admin.Username = env.value(QStringLiteral("PGUSER"));
    admin.Database = QStringLiteral("postgres");
    admin.Connect();
    admin.GetQorDatabase().ExecSql(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templateName));
}

} // namespace BenchCluster
