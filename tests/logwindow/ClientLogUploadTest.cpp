// Client log files moved into the database log: every record arrives exactly once, also
// while the program keeps logging and after a failed upload; only regular files are read.
#include "System/DBLogUpload.h"
#include "platform/db/PgConnection.h"
#include "rtl/ULogHelper.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Runs the upload of client log files into tlog.dblog against a test database. Records get into a
// temporary folder either through log, which uses the real log writer, or as hand-written files
// ending in .upload; UploadClientLogs then moves them over the fixture's connection. The tests
// compare its counts and errors with the table's messages and the files left in the folder. The
// folder override is static state of TTavrinLog, so SetUp and TearDown must set and reset it
// around each test.
class ClientLogUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path();
        // The lambda holds its own copy of the path and does not reach back into the fixture.
        TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
        TTavrinLog::NoticeFolderChanges();
        TPgConnectParams params;
        params.host = TestDatabase::host();
        params.port = TestDatabase::port();
        params.database = db.name();
        params.user = TestDatabase::user();
        // The first test looks for this name in dbl_conn_application.
        params.applicationName = QStringLiteral("logupload-test");
        connection.Open(params);
    }
    void TearDown() override
    {
        // The temporary folder goes away with the fixture, so an override left in place would send
        // later log records to a folder that no longer exists.
        TTavrinLog::FCSVLogPathOverride = nullptr;
        TTavrinLog::NoticeFolderChanges();
    }

    // Returns the new record's id, which a later call can pass as parent; -1 means no parent. The
    // tests take a value above zero as success.
    static qint64 log(const QString& message, qint64 parent = -1)
    {
        return TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllInfo, parent, QStringLiteral("Fn"),
                                          QStringLiteral("Ctx"), message);
    }

    QStringList messagesInTable()
    {
        // Sorted by the table's own ids, so comparing this list also checks the order in which the
        // records were imported.
        const TPgResult r = connection.Execute(QStringLiteral("SELECT dbl_msg FROM tlog.dblog ORDER BY dbl_id"));
        QStringList out;
        for (int i = 0; i < r.RowCount(); ++i)
            out << r.Text(i, 0);
        return out;
    }

    // QDir::Files alone would skip FIFOs and broken links on Unix; QDir::System lists them too, so
    // an empty list really means that no such entry is left.
    QStringList filesInFolder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::System); }

    // Members are destroyed in reverse order, so the connection is closed before the database
    // object goes.
    TestDatabase db;
    QTemporaryDir dir;
    TPgConnection connection;
};

TEST_F(ClientLogUpload, RecordsArriveOnceWithParentsRemappedAndTheFileIsGone)
{
    const qint64 parent = log(QStringLiteral("parent"));
    ASSERT_GT(parent, 0);
    log(QStringLiteral("child"), parent);
    // Tab, quotes and a character outside ASCII must survive both the escaping in the file and the
    // way into the table.
    log(QStringLiteral("tab\there \"quoted\" €"));
    ASSERT_EQ(TTavrinLog::GetCSVLogFilenameLst().size(), 1);

    const TClientLogUploadResult first = DBLogUpload::UploadClientLogs(connection);
    EXPECT_TRUE(first.Errors.isEmpty()) << first.Errors.join(u'\n').toStdString();
    EXPECT_EQ(first.Records, 3);
    EXPECT_EQ(first.Files, 1);
    EXPECT_EQ(messagesInTable(), (QStringList{QStringLiteral("parent"), QStringLiteral("child"),
                                              QStringLiteral("tab\there \"quoted\" €")}));
    EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(u' ').toStdString();

    // The child points at the parent's new row, not at the id the file gave it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT c.dbl_parent_id = p.dbl_id FROM tlog.dblog c, tlog.dblog p "
                                       "WHERE c.dbl_msg = 'child' AND p.dbl_msg = 'parent'"))
                  .toString(),
              QStringLiteral("t"));
    // The connection columns name the importing connection, not the file's placeholders.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM tlog.dblog WHERE dbl_conn_pid = %1 AND "
                                       "dbl_conn_application = 'logupload-test' AND dbl_conn_suser <> '?' "
                                       "AND dbl_source = 'plsClient'")
                            .arg(connection.BackendPid()))
                  .toString(),
              QStringLiteral("3"));

    const TClientLogUploadResult second = DBLogUpload::UploadClientLogs(connection);
    EXPECT_EQ(second.Records, 0);
    EXPECT_EQ(second.Files, 0);
    EXPECT_TRUE(second.Errors.isEmpty());
    EXPECT_EQ(messagesInTable().size(), 3);

    // Logging goes on into a new file, which the next upload takes.
    log(QStringLiteral("after"));
    EXPECT_EQ(DBLogUpload::UploadClientLogs(connection).Records, 1);
    EXPECT_EQ(messagesInTable().last(), QStringLiteral("after"));
}

TEST_F(ClientLogUpload, AThreadLoggingThroughoutLosesAndDoublesNoRecord)
{
    // A bounded writer: uploads run while it writes, at points it passes.
    constexpr int total = 3000;
    // Raised after a record has been logged, so a reader that sees 300 knows that 300 log calls
    // have returned.
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < total; ++i) {
            // A failed write is reported without leaving the loop. If the writer stopped here, the
            // counter could stay below a mark and the main thread would wait forever.
            if (log(QStringLiteral("m%1").arg(i)) <= 0)
                ADD_FAILURE() << "record " << i << " was not written";
            written.store(i + 1);
        }
    });
    // Small slices, so that records also cross slice ends.
    qint64 uploaded = 0;
    // At 300 and 1500 of 3000 records the writer still has work ahead, so an upload can meet a
    // file that is being written.
    for (const int mark : {300, 1500}) {
        while (written.load() < mark)
            std::this_thread::yield();
        const TClientLogUploadResult r = DBLogUpload::UploadClientLogs(connection, 4000);
        // Not an ASSERT: returning early would destroy a thread that is still joinable, which
        // terminates the program.
        EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
        uploaded += r.Records;
    }
    writer.join();
    // With the writer joined nothing more is added, so this upload must take the whole rest.
    uploaded += DBLogUpload::UploadClientLogs(connection, 4000).Records;

    const QStringList messages = messagesInTable();
    ASSERT_EQ(messages.size(), written.load());
    EXPECT_EQ(uploaded, written.load());
    // The equal size above and one hit for each message together rule out both lost and doubled
    // records. count compares whole strings, so m1 does not match m10.
    for (int i = 0; i < written.load(); ++i)
        ASSERT_EQ(messages.count(QStringLiteral("m%1").arg(i)), 1) << i;
    EXPECT_TRUE(filesInFolder().isEmpty());
}

// Upload files written as they stand, as other clients or a crashed writer leave them.
TEST_F(ClientLogUpload, FileContentsAndSliceSizes)
{
    // The upload files carry the current log file's name plus a suffix, so the prefix is taken
    // from the log itself.
    const QString prefix = QFileInfo(TTavrinLog::GetCSVLogFilename()).fileName();
    // A record is its id, the bytes 2 and 1, a JSON object, byte 1 and a line end.
    const QByteArray good = QByteArrayLiteral(
        "5\x02\x01{\"dbl_id\":5,\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_parent_id\":-1,\"dbl_msg\":\"one\"}\x01\r\n");
    // Names id 5, the record in good, as its parent.
    const QByteArray child = QByteArrayLiteral(
        "6\x02\x01{\"dbl_id\":6,\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_parent_id\":5,\"dbl_msg\":\"two\"}\x01\r\n");
    // JSON does not allow an unescaped byte 3 inside a string. The literal is split because \x03b
    // would be read as one longer hex escape.
    const QByteArray rawControl = QByteArrayLiteral(
        "7\x02\x01{\"dbl_id\":7,\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_msg\":\"a\x03" "b\"}\x01\r\n");
    const QByteArray broken = QByteArrayLiteral("not a record\x01\r\n");
    const QByteArray longOne = "8\x02\x01{\"dbl_id\":8,\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_msg\":\"" +
                               QByteArray(5000, 'x') + "\"}\x01\r\n";
    // Ends inside a field name, without the closing byte and line end.
    const QByteArray cutOff = QByteArrayLiteral("9\x02\x01{\"dbl_id\":9,\"dbl_ty");

    struct Case
    {
        const char* name;
        QByteArray content;
        QStringList messages;
    };
    // A line that is no record becomes a message itself: the broken line without its end mark, the
    // cut-off one with its id and control bytes. Both count in Records, so the third case expects
    // three.
    const Case cases[] = {
        {"parent in an earlier slice", good + child, {QStringLiteral("one"), QStringLiteral("two")}},
        {"raw control character", rawControl, {QStringLiteral("a\x03" "b")}},
        {"broken line kept whole", good + broken + child,
         {QStringLiteral("one"), QStringLiteral("not a record"), QStringLiteral("two")}},
        {"record longer than a slice", longOne + good, {QString(5000, u'x'), QStringLiteral("one")}},
        {"last record cut off", good + cutOff, {QStringLiteral("one"), QString::fromLatin1(cutOff)}},
    };
    // Sizes 1 and 50 are smaller than a well-formed record here, good alone being 95 bytes, so
    // such a record must still arrive whole. The last size, 1048576, holds each file in one slice.
    for (const qint64 slice : {qint64(1), qint64(50), qint64(1) << 20}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", slice " + std::to_string(slice));
            // The cases share one table and one file name, so the rows of the case before must go
            // first.
            connection.Execute(QStringLiteral("DELETE FROM tlog.dblog"));
            QFile file(dir.path() + u'/' + prefix + QStringLiteral(".1-1-1.upload"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
            // Closing flushes the buffered bytes; the upload opens the file by its path and would
            // otherwise miss them.
            file.close();
            const TClientLogUploadResult r = DBLogUpload::UploadClientLogs(connection, slice);
            EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
            EXPECT_EQ(r.Records, c.messages.size());
            EXPECT_EQ(messagesInTable(), c.messages);
            EXPECT_FALSE(file.exists());
        }
    }
    // The parent id follows the parent into its new row, also across slices.
    connection.Execute(QStringLiteral("DELETE FROM tlog.dblog"));
    QFile file(dir.path() + u'/' + prefix + QStringLiteral(".1-1-1.upload"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(good + child);
    file.close();
    // With slice size 1 parent and child fall into different slices, so the link from id 5 to the
    // parent's new row must outlast the slice that stored it.
    DBLogUpload::UploadClientLogs(connection, 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT c.dbl_parent_id = p.dbl_id FROM tlog.dblog c, tlog.dblog p "
                                       "WHERE c.dbl_msg = 'two' AND p.dbl_msg = 'one'"))
                  .toString(),
              QStringLiteral("t"));
}

TEST_F(ClientLogUpload, AFailedUploadStoresNothingKeepsTheFileAndGoesFirstNextTime)
{
    log(QStringLiteral("good"));
    const QString prefix = QFileInfo(TTavrinLog::GetCSVLogFilename()).fileName();
    // Not UTF-8: the server refuses the whole file.
    const QString badPath = dir.path() + u'/' + prefix + QStringLiteral(".1-1-1.upload");
    {
        // The block ends the QFile, which writes out and closes the file before the upload reads
        // it.
        QFile bad(badPath);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The bytes FF FE are never valid UTF-8. The first record is in order, so its absence from
        // the table later shows that the file is stored as a whole or not at all.
        bad.write("1\x02\x01{\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_msg\":\"fine\"}\x01\r\n"
                  "2\x02\x01{\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_msg\":\"\xff\xfe\"}\x01\r\n");
    }
    const TClientLogUploadResult r = DBLogUpload::UploadClientLogs(connection);
    ASSERT_EQ(r.Errors.size(), 1);
    EXPECT_TRUE(QFile::exists(badPath));
    // The failing file stores nothing; the other file still arrives.
    EXPECT_EQ(messagesInTable(), QStringList{QStringLiteral("good")});
    // Counts the file that arrived, not the one that failed.
    EXPECT_EQ(r.Files, 1);
    // An open failed transaction would make the server refuse further statements on this
    // connection.
    EXPECT_FALSE(connection.InTransaction());

    // Repaired, the leftover goes first, before the new file.
    {
        QFile bad(badPath);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("1\x02\x01{\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_msg\":\"fine\"}\x01\r\n");
    }
    log(QStringLiteral("later"));
    const QStringList pending = DBLogUpload::PendingUploadFiles();
    // Only the leftover is pending; the log file that now holds 'later' is not listed.
    ASSERT_EQ(pending.size(), 1);
    const TClientLogUploadResult again = DBLogUpload::UploadClientLogs(connection);
    EXPECT_TRUE(again.Errors.isEmpty()) << again.Errors.join(u'\n').toStdString();
    // 'good' is from the first upload. 'fine' before 'later' shows that the leftover was taken
    // ahead of the newer log file.
    EXPECT_EQ(messagesInTable(), (QStringList{QStringLiteral("good"), QStringLiteral("fine"), QStringLiteral("later")}));
    EXPECT_FALSE(QFile::exists(badPath));
}

TEST_F(ClientLogUpload, OnlyRegularFilesAreRead)
{
    const QString prefix = QFileInfo(TTavrinLog::GetCSVLogFilename()).fileName();
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.path() + QStringLiteral("/secret");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A well-formed record, so following one of the links would bring it into the table and
        // show up in the counts below.
        f.write("1\x02\x01{\"dbl_type\":\"pltSQL\",\"dbl_level\":\"pllInfo\",\"dbl_msg\":\"secret\"}\x01\r\n");
    }
    // A link named like today's log file and one named like an upload file; a FIFO that
    // would block a reader.
    const QString logLink = dir.path() + u'/' + prefix;
    const QString uploadLink = dir.path() + u'/' + prefix + QStringLiteral(".1-1-1.upload");
    const QString fifo = dir.path() + u'/' + prefix + QStringLiteral(".2-1-1.upload");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(logLink).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(uploadLink).constData()), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here: an upload
    // that tried it would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const TClientLogUploadResult r = DBLogUpload::UploadClientLogs(connection);
    EXPECT_EQ(r.Records, 0);
    EXPECT_EQ(r.Errors.size(), 2) << r.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(messagesInTable().isEmpty());
    // Neither the link nor the file behind it may be removed, as would happen after a successful
    // import.
    EXPECT_TRUE(QFileInfo(secret).exists());
    EXPECT_TRUE(QFileInfo(uploadLink).isSymLink());
    // The link named like the log file was not renamed either.
    EXPECT_TRUE(QFileInfo(logLink).isSymLink());
}

} // namespace

namespace {

// A plain login (no administrator) uploads its own log: the import needs no more rights than
// appending to the log table.
TEST(ClientLogUploadRights, APlainLoginUploadsAndIsNamedAsTheImporter)
{
    TestDatabase db;
    // PostgreSQL roles belong to the whole server, not to one database. The database name in the
    // role name keeps test runs apart, and the role has to be dropped separately.
    const QString role = QStringLiteral("lw_plain_%1").arg(db.name()).toLower();
    db.exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN IN ROLE \"SYS.Tavrin-User\"").arg(role));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
    TTavrinLog::NoticeFolderChanges();
    TTavrinLog::WriteLogAlways(nullptr, pltSQL, pllInfo, -1, QStringLiteral("Fn"), QString(), QStringLiteral("mine"));
    // Declared outside the block so that the result outlives the connection, which is closed
    // before the role is dropped.
    TClientLogUploadResult r;
    {
        TPgConnection connection;
        TPgConnectParams params;
        params.host = TestDatabase::host();
        params.port = TestDatabase::port();
        params.database = db.name();
        params.user = role;
        connection.Open(params);
        r = DBLogUpload::UploadClientLogs(connection);
    }
    TTavrinLog::FCSVLogPathOverride = nullptr;
    TTavrinLog::NoticeFolderChanges();
    db.exec(QStringLiteral("DROP ROLE \"%1\"").arg(role));
    // The checks follow the cleanup and need only the stored result and the test database's own
    // connection.
    EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    EXPECT_EQ(r.Records, 1);
    // The query has no condition, since the table should hold this one row. Its user must be the
    // plain role that imported the record.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT dbl_conn_suser || '/' || dbl_msg FROM tlog.dblog")).toString(),
              role + QStringLiteral("/mine"));
}

} // namespace
