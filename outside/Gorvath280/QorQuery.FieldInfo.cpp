// Extended field information of the query: the schema-qualified base table of a column.
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"

#include <QMutexLocker>

// Looks in the cache first and releases the lock before the query, so other threads are not held
// up by the database. Two threads may therefore both read the same oid; the second insert just
// replaces the first. An unknown oid is cached as empty text.
QString TQorDatabase::QualifiedTableNameOfOid(quint32 oid)
{
    if (oid == 0)
        return {};
    {
        QMutexLocker guard(&m_cacheLock);
        if (auto it = m_qualifiedTableNames.constFind(oid); it != m_qualifiedTableNames.constEnd())
            return *it;
    }
    const QString name = LoadStr(QStringLiteral("SELECT n.nspname || '.' || c.relname FROM pg_class c"
                                                " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = :oid"),
                                 {qint64(oid)});
    QMutexLocker guard(&m_cacheLock);
    m_qualifiedTableNames.insert(oid, name);
    return name;
}

// Gives empty text unless ExtendedFieldsInfo is on, the query is active and it has a connection.
QString TQorQuery2::FieldBaseTableName(const QString& fieldName) const
{
    if (!ExtendedFieldsInfo || !Active())
        return {};
    TQorConnection* connection = QorConnection();
    if (!connection)
        return {};
    return connection->GetQorDatabase().QualifiedTableNameOfOid(ColumnTableOid(fieldName));
}
