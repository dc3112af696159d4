#pragma once
// Points a database session of a benchmark at its private cluster.
#include "outside/Gorvath280/DM1.h"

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

} // namespace BenchCluster
