#pragma once
// A fresh database per test, copied from the template that the test run's private
// PostgreSQL cluster built from db/schema. The database is dropped again on destruction.
#include <QString>
#include <QVariant>
#include <memory>

struct pg_conn;

class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& name() const { return m_name; }
    static QString host();
    static int port();
    static QString user();
    // libpq connection string for this database (no password: the test cluster trusts loopback).
    QString conninfo() const;

    // Direct access for setting up and checking rows, independent of the code under test.
    void exec(const QString& sql);
    QVariant scalar(const QString& sql); // first column of the first row as text (booleans are "t"/"f": compare the text, QVariant::toBool() takes "f" for true); null QVariant for SQL NULL or no row
    int count(const QString& sql);       // number of rows the query returns

    // Creates one more database from the template (for tests that need two), dropped with this object.
    QString createSibling(const QString& suffix);

private:
    pg_conn* connection();
    QString m_name;
    QStringList m_siblings;
    pg_conn* m_conn = nullptr;
};
