#pragma once
// The demo data on a test database, as the demo command loads it: every db/demo/*.sql in
// name order. A file that cannot be read fails the test.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

inline void LoadDemoData(TestDatabase& db)
{
    const QDir demo(QStringLiteral(QOR_SOURCE_DIR "/db/demo"));
    for (const QString& file : demo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile sql(demo.filePath(file));
        if (!sql.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << qPrintable(file);
            continue;
        }
        db.exec(QString::fromUtf8(sql.readAll()));
    }
}
