// The log file when the world around it changes: the file deleted, moved away or replaced
// (the log window uploads and removes it), a full disk, a user without a name, a global
// object that logs while the program ends.
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Utils.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<qint64> fakeClock{0};

qint64 utcMicros(int h, int mi, int s)
{
    return QDateTime(QDate(2024, 11, 4), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch() * 1000;
}

// Record ids of a log file, in file order; every line must be one whole record.
QList<qint64> idsIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.isEmpty() || content.endsWith("\x01\r\n")) << path.toStdString();
    QList<qint64> ids;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype framing = line.indexOf("\x02\x01");
        EXPECT_GT(framing, 0) << line.constData();
        EXPECT_TRUE(line.endsWith("\x01\r")) << line.constData();
        QJsonParseError error{};
        const QJsonObject object =
            QJsonDocument::fromJson(line.mid(framing + 2, line.size() - framing - 4), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        const qint64 id = line.left(framing).toLongLong();
        EXPECT_EQ(object.value(QLatin1String("dbl_id")).toInteger(), id);
        ids << id;
    }
    return ids;
}

QString userNameForTest;
std::atomic<int> userNameLookups{0};
QString countedLookup()
{
    ++userNameLookups;
    return userNameForTest;
}

class LogFileChangesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        ::tzset();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_fallback.isValid());
        m_folder = m_dir.filePath(QStringLiteral("log"));
        useFolder(m_folder);
        TTavrinLog::FFallbackLogPath = m_fallback.path();
        TTavrinLog::FUtcClock = [] { return fakeClock.load(); };
        TTavrinLog::FLogSink = {};
        fakeClock = utcMicros(10, 0, 0);
    }

    void TearDown() override
    {
        TTavrinLog::FCSVLogPathOverride = nullptr;
        TTavrinLog::FFallbackLogPath.clear();
        TTavrinLog::FUtcClock = nullptr;
        UQorRtl::Utils::FUserNameLookup = nullptr;
        if (TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants())
            UQorRtl::Utils::InitLogPrefixUser();
    }

    void useFolder(const QString& folder)
    {
        TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
    }

    static qint64 log(const QString& message)
    {
        return TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, {}, {}, message);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_fallback;
    QString m_folder;
};

// After each change the next record goes to the file the computed name names, records
// written before stay where the change took them, and no record is in two files.
TEST_F(LogFileChangesTest, TheNextRecordGoesToTheFileItsNameNames)
{
    struct Case
    {
        const char* name;
        // Changes the world; returns where the record written before now is (empty: gone).
        std::function<QString(const QString& path, const QString& root)> change;
    };
    const Case cases[] = {
        {"deleted", [](const QString& path, const QString&) -> QString {
             EXPECT_TRUE(QFile::remove(path));
             return QString();
         }},
        {"renamed in its folder", [](const QString& path, const QString&) -> QString {
             const QString moved = path + QStringLiteral(".uploading");
             EXPECT_TRUE(QFile::rename(path, moved));
             return moved;
         }},
        {"moved to another folder", [](const QString& path, const QString& root) -> QString {
             QDir().mkpath(root + QStringLiteral("/done"));
             const QString moved = root + QStringLiteral("/done/") + QFileInfo(path).fileName();
             EXPECT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
             return moved;
         }},
        {"replaced by another file", [](const QString& path, const QString& root) -> QString {
             const QString moved = root + QStringLiteral("/old.log");
             EXPECT_TRUE(QFile::rename(path, moved));
             QFile other(path + QStringLiteral(".new"));
             EXPECT_TRUE(other.open(QIODevice::WriteOnly));
             other.close();
             EXPECT_EQ(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(path).constData()),
                       0);
             return moved;
         }},
        {"folder renamed", [](const QString& path, const QString& root) -> QString {
             const QString folder = QFileInfo(path).absolutePath();
             EXPECT_TRUE(QDir().rename(folder, root + QStringLiteral("/log.old")));
             return root + QStringLiteral("/log.old/") + QFileInfo(path).fileName();
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = m_dir.filePath(QStringLiteral("case%1").arg(++round));
        useFolder(root + QStringLiteral("/log"));
        const qint64 before = log(QStringLiteral("before"));
        const QString path = TTavrinLog::GetCSVLogFilename();
        ASSERT_EQ(idsIn(path), QList<qint64>{before});

        const QString movedTo = c.change(path, root);
        TTavrinLog::NoticeFolderChanges();
        const qint64 after = log(QStringLiteral("after"));

        EXPECT_EQ(idsIn(path), QList<qint64>{after});
        if (!movedTo.isEmpty())
            EXPECT_EQ(idsIn(movedTo), QList<qint64>{before});
    }
}

// Without being told, the writer notices a move by itself, shortly after: from the first
// record in the new file on, no record lands in the moved one, and none is in both.
TEST_F(LogFileChangesTest, AMoveIsNoticedWithoutBeingTold)
{
    const qint64 first = log(QStringLiteral("first"));
    const QString path = TTavrinLog::GetCSVLogFilename();
    const QString moved = path + QStringLiteral(".uploading");
    ASSERT_TRUE(QFile::rename(path, moved));

    QList<qint64> written{first};
    const QDeadlineTimer patience(60000);
    while (!QFile::exists(path) && !patience.hasExpired())
        written << log(QStringLiteral("next"));
    ASSERT_TRUE(QFile::exists(path)) << "the move was never noticed";
    for (int i = 0; i < 3; ++i)
        written << log(QStringLiteral("later"));

    const QList<qint64> inMoved = idsIn(moved);
    const QList<qint64> inNew = idsIn(path);
    EXPECT_EQ(inMoved + inNew, written);
    ASSERT_FALSE(inNew.isEmpty());
    EXPECT_EQ(inMoved.first(), first);
}

// A full disk (here: a file size limit) must not leave a torn record behind: the record
// goes whole to the fallback file, the log file keeps only whole records, and every id is
// in exactly one of the two.
TEST_F(LogFileChangesTest, AFullDiskTearsNoRecordAndPutsEachIdInOneFile)
{
    const QString filler(700, QLatin1Char('x'));
    const qint64 first = log(filler);
    const QString path = TTavrinLog::GetCSVLogFilename();
    const qint64 limit = QFileInfo(path).size() * 3 + 100;

    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = rlim_t(limit);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QList<qint64> written{first};
    for (int i = 0; i < 5; ++i)
        written << log(filler);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    written << log(QStringLiteral("room again"));

    const QList<qint64> inFile = idsIn(path);
    const QList<qint64> inFallback = idsIn(m_fallback.filePath(QFileInfo(path).fileName()));
    EXPECT_EQ(inFile.size(), 4); // three that fit, then the one after the limit was lifted
    EXPECT_EQ(inFallback.size(), 3);
    QList<qint64> all = inFile + inFallback;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, written);
    EXPECT_LE(QFileInfo(m_fallback.filePath(QFileInfo(path).fileName())).size(), limit);
}

// A second process takes the file away again and again while four threads log, as an
// uploader does: it renames the file, locks it exclusively (granted once the writer has let
// go of it), reads it and deletes it. Every record whose call returned is in exactly one of
// the files it took or in the file left at the end, and every line is one whole record.
TEST_F(LogFileChangesTest, AnotherProcessTakingTheFileAwayReadsEveryRecordOnce)
{
    QList<qint64> written{log(QStringLiteral("first"))};
    const QString path = TTavrinLog::GetCSVLogFilename();
    const QString taken = m_dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(taken));
    const QString stop = m_dir.filePath(QStringLiteral("stop"));
    QProcess uploader;
    uploader.start(QStringLiteral(QOR_LOG_WRITER_PROBE), {QStringLiteral("take"), path, taken, stop});
    ASSERT_TRUE(uploader.waitForReadyRead(60000));
    ASSERT_EQ(uploader.readLine(), "ready\n");

    // At least 5000 records a thread, and on until the file was taken away 20 times.
    constexpr int threadCount = 4;
    const QDeadlineTimer patience(120000);
    const auto takenEnough = [&taken, &patience] {
        return QDir(taken).entryList(QDir::Files).size() >= 20 || patience.hasExpired();
    };
    std::vector<QList<qint64>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([t, &ids, &takenEnough] {
            for (int i = 0; i < 5000 || (i % 500 != 0 || !takenEnough()); ++i)
                ids[size_t(t)] << log(QStringLiteral("thread %1 record %2").arg(t).arg(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(uploader.waitForFinished(300000));
    ASSERT_EQ(uploader.exitCode(), 0) << uploader.readAllStandardError().toStdString();
    EXPECT_GE(QDir(taken).entryList(QDir::Files).size(), 20) << "the file was hardly ever taken away";

    for (const QList<qint64>& list : ids)
        written += list;
    EXPECT_FALSE(written.contains(-1));
    QList<qint64> read = idsIn(path);
    for (const QString& name : QDir(taken).entryList(QDir::Files))
        read += idsIn(taken + QLatin1Char('/') + name);
    std::sort(written.begin(), written.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read.size(), written.size());
    EXPECT_EQ(read, written);
}

// While the writer has its file, an uploader's exclusive lock is refused; once the file is
// renamed, the lock is granted without another record being written, and the file holds
// what was written before.
TEST_F(LogFileChangesTest, AnIdleWriterLetsGoOfAMovedFileWithoutAnotherRecord)
{
    const qint64 only = log(QStringLiteral("only"));
    const QString path = TTavrinLog::GetCSVLogFilename();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the writer holds no lock on its file";

    const QString moved = path + QStringLiteral(".uploading");
    ASSERT_TRUE(QFile::rename(path, moved));
    const QDeadlineTimer patience(60000);
    bool locked = false;
    while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && !patience.hasExpired())
        ::usleep(1000);
    ::close(fd);
    ASSERT_TRUE(locked) << "the writer never let go of the moved file";
    EXPECT_EQ(idsIn(moved), QList<qint64>{only});
    const qint64 next = log(QStringLiteral("next"));
    EXPECT_EQ(idsIn(path), QList<qint64>{next});
    EXPECT_EQ(idsIn(moved), QList<qint64>{only});
}

// Rotation by copy and truncate empties the file in place; a write that a file size limit
// then cuts short leaves no fragment for the next record to be glued onto.
TEST_F(LogFileChangesTest, AFailedAppendAfterTheFileWasEmptiedLeavesNoFragment)
{
    const QString filler(700, QLatin1Char('x'));
    const qint64 first = log(filler);
    const QString path = TTavrinLog::GetCSVLogFilename();
    const qint64 recordSize = QFileInfo(path).size();
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);

    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = rlim_t(recordSize / 2); // half of the next record gets in
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const qint64 cut = log(filler);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    const qint64 after = log(QStringLiteral("room again"));

    // The cut record could go nowhere whole (the fallback file is limited alike).
    EXPECT_EQ(cut, -1);
    EXPECT_EQ(idsIn(path), QList<qint64>{after});
    EXPECT_EQ(idsIn(m_fallback.filePath(QFileInfo(path).fileName())), QList<qint64>{});
    EXPECT_GT(first, 0);
}

// A process killed while its threads log may leave its last line cut (that record's call had
// not returned). A process that then appends to the same file (its process id used again)
// starts on a line of its own: every line of the file is one whole record.
TEST_F(LogFileChangesTest, AfterAKillTheNextProcessAppendsNoRecordToACutLine)
{
    const QString folder = m_dir.filePath(QStringLiteral("killed"));
    QProcess writer;
    writer.start(QStringLiteral(QOR_LOG_WRITER_PROBE), {QStringLiteral("flood"), folder, QStringLiteral("8")});
    ASSERT_TRUE(writer.waitForReadyRead(60000));
    const qint64 writerPid = writer.processId();
    ::usleep(50000);
    ::kill(pid_t(writerPid), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished(60000));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString killedFile = folder + QLatin1Char('/') + files.first();

    // Where the kill happened to fall between two records, cut the last one as a kill
    // inside a write does.
    QFile file(killedFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    ASSERT_GT(content.size(), 1000);
    if (content.endsWith("\r\n"))
        ASSERT_TRUE(file.resize(content.size() - 100));
    file.close();
    {
        QFile again(killedFile);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        content = again.readAll();
    }
    const qsizetype lastLineEnd = content.lastIndexOf('\n') + 1;
    ASSERT_LT(lastLineEnd, content.size()) << "the last line is whole";
    QTemporaryDir wholeDir;
    const QString wholePart = wholeDir.filePath(QStringLiteral("whole"));
    {
        QFile whole(wholePart);
        ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
        whole.write(content.left(lastLineEnd));
    }
    const QList<qint64> wholeBefore = idsIn(wholePart);

    QProcess next;
    next.start(QStringLiteral(QOR_LOG_WRITER_PROBE), {QStringLiteral("append"), folder});
    ASSERT_TRUE(next.waitForStarted());
    const QString nextFile = QString(killedFile).replace(QStringLiteral(".p%1.").arg(writerPid),
                                                         QStringLiteral(".p%1.").arg(next.processId()));
    ASSERT_NE(nextFile, killedFile);
    ASSERT_TRUE(QFile::rename(killedFile, nextFile));
    next.write("go\n");
    next.closeWriteChannel();
    ASSERT_TRUE(next.waitForFinished(60000));
    ASSERT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();

    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(nextFile).fileName()});
    EXPECT_EQ(idsIn(nextFile), wholeBefore + QList<qint64>{1});
    QFile result(nextFile);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_TRUE(result.readAll().endsWith("\"after the cut\"}\x01\r\n"));
}

// A user without a name is looked up again at most once a second, not for every record.
TEST_F(LogFileChangesTest, AMissingUserNameIsReadAgainAtMostOnceASecond)
{
    TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
    ASSERT_NE(constants, nullptr);
    userNameForTest.clear();
    userNameLookups = 0;
    UQorRtl::Utils::FUserNameLookup = &countedLookup;
    UQorRtl::Utils::InitLogPrefixUser(); // the name is now empty
    userNameLookups = 0;
    fakeClock += 5 * 1000000; // the last failed look-up is long ago

    for (int i = 0; i < 50; ++i)
        log(QStringLiteral("nameless"));
    EXPECT_EQ(userNameLookups.load(), 1);
    const QString nameless = TTavrinLog::GetCSVLogFilename();
    EXPECT_TRUE(QFileInfo(nameless).fileName().contains(QStringLiteral("..p"))) << nameless.toStdString();

    userNameForTest = QStringLiteral("anna");
    fakeClock += 999999;
    log(QStringLiteral("still within the second"));
    EXPECT_EQ(userNameLookups.load(), 1);
    fakeClock += 1;
    log(QStringLiteral("a second later"));
    EXPECT_EQ(userNameLookups.load(), 2);
    const QString named = TTavrinLog::GetCSVLogFilename();
    EXPECT_TRUE(QFileInfo(named).fileName().contains(QStringLiteral(".anna.p"))) << named.toStdString();
    EXPECT_EQ(idsIn(named).size(), 1);
    EXPECT_EQ(idsIn(nameless).size(), 51);
}

// Several threads writing a process's first records while the user part is still being
// read: every record lands in the one file of the named user.
TEST_F(LogFileChangesTest, ThreadsWritingTheFirstRecordsAgreeOnTheUserPart)
{
    userNameForTest = QStringLiteral("berta");
    UQorRtl::Utils::FUserNameLookup = &countedLookup;
    for (int round = 0; round < 20; ++round) {
        UQorRtl::Constants::CurrentSession_UConstants()->LogPrefixUser.clear();
        fakeClock += 2 * 1000000;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&go] {
                while (!go.load()) {
                }
                for (int i = 0; i < 20; ++i)
                    log(QStringLiteral("first records"));
            });
        go = true;
        for (std::thread& thread : threads)
            thread.join();
    }
    const QStringList files = QDir(m_folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files.first().contains(QStringLiteral(".berta.p")));
    EXPECT_EQ(idsIn(m_folder + QLatin1Char('/') + files.first()).size(), 20 * 8 * 20);
}

// A global object whose destructor logs runs after everything that is destroyed at exit;
// its records reach the file and the program ends cleanly, every time.
TEST(LogAtExit, RecordsFromDestructorsOfGlobalsReachTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const QString folder = dir.filePath(QString::number(run));
        QProcess probe;
        probe.start(QStringLiteral(QOR_LOG_EXIT_PROBE), {folder});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        const QStringList files = QDir(folder).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        QFile file(folder + QLatin1Char('/') + files.first());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_EQ(content.count("in main"), 1);
        EXPECT_EQ(content.count("from a global's destructor"), 3);
    }
}

} // namespace
