#pragma once
#include "QorPlatformDbExport.h"
// Large objects through the server's lo_* functions on the caller's connection. Each call
// is one statement, so it is atomic by itself and joins an open transaction.
#include "platform/db/PgTypes.h"

#include <QByteArray>

class TPgConnection;

class QORPLATFORMDB_EXPORT TPgLargeObjects
{
public:
    explicit TPgLargeObjects(TPgConnection& connection);

    // A new large object holding the bytes; returns its number.
    PgTypes::Oid Create(const QByteArray& data);
    QByteArray Read(PgTypes::Oid id);
    // Writes the bytes at the offset, growing the object as needed.
    void Write(PgTypes::Oid id, qint64 offset, const QByteArray& data);
    void Unlink(PgTypes::Oid id);

private:
    TPgConnection& m_connection;
};
