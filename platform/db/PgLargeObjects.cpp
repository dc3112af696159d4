/*
 * Maps each operation to one server function call with bound parameters. Numbers travel as 64-bit
 * integers, because an oid is unsigned and can exceed a signed 32-bit int; the casts in the SQL
 * turn them back.
 */
#include "platform/db/PgLargeObjects.h"

#include "platform/db/PgConnection.h"

TPgLargeObjects::TPgLargeObjects(TPgConnection& connection)
    : m_connection(connection)
{
}

PgTypes::Oid TPgLargeObjects::Create(const QByteArray& data)
{
    // The 0 lets the server pick an unused number.
    const TPgResult r = m_connection.ExecuteRaw(QStringLiteral("SELECT lo_from_bytea(0, $1)"), {QVariant(data)});
    return PgTypes::Oid(r.Value(0, 0).toLongLong());
}

QByteArray TPgLargeObjects::Read(PgTypes::Oid id)
{
    const TPgResult r = m_connection.ExecuteRaw(QStringLiteral("SELECT lo_get($1::oid)"), {QVariant(qlonglong(id))});
    return r.Bytes(0, 0);
}

void TPgLargeObjects::Write(PgTypes::Oid id, qint64 offset, const QByteArray& data)
{
    m_connection.ExecuteRaw(QStringLiteral("SELECT lo_put($1::oid, $2::bigint, $3)"),
                            {QVariant(qlonglong(id)), QVariant(offset), QVariant(data)});
}

void TPgLargeObjects::Unlink(PgTypes::Oid id)
{
    m_connection.ExecuteRaw(QStringLiteral("SELECT lo_unlink($1::oid)"), {QVariant(qlonglong(id))});
}
