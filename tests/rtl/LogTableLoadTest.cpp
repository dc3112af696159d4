// The client log file is uploaded whole into the database log table, whose text columns
// take no NUL character: records with every control character must load there.
#include "rtl/ULogHelper.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>

namespace {

// Logs one record for each control character 0 to 31 in function name, context and message, then
// cuts the JSON out of each line of the file and inserts it as a row. The records are written in
// loop order, so line c of the file holds character c. The connection sits in a smart pointer
// whose deleter calls PQfinish, so an assertion that leaves the test early still closes it.
struct ConnectionCloser
{
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

TEST(LogTableLoad, RecordsWithEveryControlCharacterLoadIntoTheLogTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
    for (ushort c = 0; c < 0x20; ++c) {
        const QString text = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        ASSERT_NE(TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, text, text, text), -1);
    }
    // The name depends on the folder override, so it is taken before the override is reset.
    QFile file(TTavrinLog::GetCSVLogFilename());
    TTavrinLog::FCSVLogPathOverride = nullptr;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();
    ASSERT_EQ(lines.size(), 0x20);

    TestDatabase db;
    const std::unique_ptr<PGconn, ConnectionCloser> connection(PQconnectdb(db.conninfo().toUtf8().constData()));
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    for (ushort c = 0; c < 0x20; ++c) {
        SCOPED_TRACE(c);
        QByteArray line = lines.at(c);
        const qsizetype framing = line.indexOf("\x02\x01");
        ASSERT_GT(framing, 0);
        // "<id>" 0x02 0x01 "{...}" 0x01 CR
        const QByteArray json = line.mid(framing + 2, line.size() - framing - 4);
        // With null lengths and formats libpq reads the parameter as NUL-terminated text.
        const char* values[] = {json.constData()};
        PGresult* result = PQexecParams(connection.get(),
                                        "INSERT INTO tlog.dblog SELECT * FROM jsonb_populate_record(NULL::tlog.dblog, $1::jsonb)",
                                        1, nullptr, values, nullptr, nullptr, 0);
        // The error text belongs to the result, so PQclear comes after it; a failed EXPECT goes on
        // and still reaches PQclear.
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQresultErrorMessage(result) << json.constData();
        PQclear(result);
    }
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM tlog.dblog")), 0x20);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT dbl_msg FROM tlog.dblog ORDER BY dbl_id LIMIT 1")).toString(),
              QStringLiteral("a[$00]b"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT dbl_func_name FROM tlog.dblog ORDER BY dbl_id LIMIT 1")).toString(),
              QStringLiteral("a[$00]b"));
    // OFFSET 3 is the row of character 3, the first one that is stored unchanged instead of as a
    // marker.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT dbl_msg FROM tlog.dblog ORDER BY dbl_id OFFSET 3 LIMIT 1")).toString(),
              QStringLiteral("a") + QChar(3) + QStringLiteral("b"));
}

} // namespace
