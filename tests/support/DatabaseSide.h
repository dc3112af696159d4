#pragma once
// A plain connection of the test's own to one database of the test cluster, to set rows up
// and check them independently of the code under test. Header only: for tests that link
// the platform's database layer.
#include "platform/db/PgConnection.h"
#include "tests/support/TestDatabase.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

class TestDatabaseSide
{
public:
    explicit TestDatabaseSide(const QString& database)
    {
        TPgConnectParams p;
        p.host = TestDatabase::host();
        p.port = TestDatabase::port();
        p.database = database;
        p.user = TestDatabase::user();
        m_connection.Open(p);
    }
    void exec(const QString& sql, const QVariantList& values = {}) { m_connection.ExecuteOrdered(sql, values); }
    QVariant value(const QString& sql, const QVariantList& values = {})
    {
        const TPgResult r = m_connection.ExecuteOrdered(sql, values);
        return r.RowCount() > 0 ? r.Value(0, 0) : QVariant();
    }
    QString text(const QString& sql) { return value(sql).toString(); }
    int count(const QString& sql) { return value(QStringLiteral("SELECT count(*) FROM (%1) x").arg(sql)).toInt(); }
    // Every row of the table as text, for "exactly as before" comparisons.
    QString dump(const QString& table)
    {
        return value(QStringLiteral("SELECT coalesce(string_agg(t::text, E'\\n' ORDER BY t::text), '') FROM %1 t").arg(table))
            .toString();
    }
    QByteArray largeObject(qint64 oid)
    {
        return m_connection.ExecuteOrdered(QStringLiteral("SELECT lo_get(:o)"), {oid}).Bytes(0, 0);
    }
    int largeObjectCount() { return value(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")).toInt(); }

private:
    TPgConnection m_connection;
};
