// The log writer against real files: the record format byte for byte, the threshold, the
// sink, file names and their listing, concurrent writers and folders that cannot be written.
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <stdexcept>
#include <thread>

#include <pwd.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Points the static log writer at temporary folders and a settable clock, logs through it and
// reads the files back to compare them with what was logged. The writer's settings are shared by
// the whole process, so the fixture assigns them before each of its tests and resets them
// afterwards. Reading goes through linesOf, which cuts a file into records, and parseLine, which
// separates id and JSON; both check the framing as they go. Ids are compared with ids returned
// earlier, and only a newly started process is expected to begin at 1. The clock is atomic because
// writer threads read it.
std::atomic<qint64> fakeClock{0};

// The date and time give whole seconds, so us carries the complete fraction from 0 to 999999:
// 10:20:30 with us = 5 yields a value ending in 000005. Working in UTC keeps the result
// independent of the local time zone.
qint64 utcMicros(int y, int mo, int d, int h, int mi, int s, int us)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch() * 1000 + us;
}

QString loginName()
{
    // The effective user counts, not the real one. getpwuid returns static storage that a later
    // call may overwrite, so the name is copied out at once; without an entry the name is empty.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The id stands in a line twice, before the framing and as dbl_id inside the JSON. prefixId holds
// the first and object the second, so a test can compare the two.
struct Record
{
    qint64 prefixId = 0;
    QByteArray json;
    QJsonObject object;
};

// One line without its CR LF: "<id>" 0x02 0x01 "{...}" 0x01.
Record parseLine(const QByteArray& line)
{
    Record record;
    const qsizetype framing = line.indexOf("\x02\x01");
    // ASSERT macros need a void function, so the checks here are EXPECTs: a malformed line is
    // reported and parsing still goes on.
    EXPECT_GT(framing, 0) << line.constData();
    EXPECT_TRUE(line.endsWith('\x01')) << line.constData();
    record.prefixId = line.left(framing).toLongLong();
    // Three bytes besides the id are dropped: two of framing and the closing 0x01. For "7" 0x02
    // 0x01 "{}" 0x01 the size is 6 and framing is 1, so mid(3, 2) gives "{}".
    record.json = line.mid(framing + 2, line.size() - framing - 3);
    QJsonParseError error{};
    // Broken JSON leaves an empty object, and the next check prints the raw bytes that failed to
    // parse.
    record.object = QJsonDocument::fromJson(record.json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << record.json.constData();
    return record;
}

// A file that cannot be opened counts as having no records. The threshold test relies on this,
// since it counts records before the first one has created the file.
QList<QByteArray> linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    // A file that ends in the middle of a record fails here, before it is split.
    EXPECT_TRUE(content.isEmpty() || content.endsWith("\x01\r\n"));
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast(); // after the last LF
    for (QByteArray& line : lines) {
        // Splitting at LF is enough because line breaks inside a text are escaped; the CR left at
        // the end of each piece is checked and cut off.
        EXPECT_TRUE(line.endsWith('\r'));
        line.chop(1);
    }
    return lines;
}

// Every test gets a new fixture object and with it two new, empty folders, which are deleted with
// the object after TearDown. Tests can therefore compare complete folder listings.
class LogWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Local dates in file names follow UTC here, so the clock alone decides them.
        qputenv("TZ", "UTC");
        ::tzset();
        // A fatal failure in SetUp keeps the test body from running, so no test logs into an
        // invalid folder.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_fallback.isValid());
        useFolder(m_dir.path());
        TTavrinLog::FFallbackLogPath = m_fallback.path();
        TTavrinLog::FUtcClock = [] { return fakeClock.load(); };
        TTavrinLog::FCurrentLogLevel = pllWarning;
        TTavrinLog::FLogSink = {};
        fakeClock = utcMicros(2024, 11, 4, 10, 20, 30, 5);
    }

    // The sink has to go before the next test: the sink tests install lambdas that refer to their
    // own local variables, and those no longer exist once the test body has returned.
    void TearDown() override
    {
        TTavrinLog::FCSVLogPathOverride = nullptr;
        TTavrinLog::FFallbackLogPath.clear();
        TTavrinLog::FUtcClock = nullptr;
        TTavrinLog::FLogSink = {};
        TTavrinLog::FCurrentLogLevel = pllWarning;
    }

    // The lambda keeps its own copy of the folder, so callers may pass a temporary string.
    static void useFolder(const QString& folder)
    {
        TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
    }

    // For user "ann", process 77 and day "241104" this gives "tst_rtl_log.ann.p77.241104.csv.log".
    // The process id is that of the caller, so the name of a forked child's file has to be built
    // separately.
    QString expectedName(const QString& day) const
    {
        return QStringLiteral("tst_rtl_log.%1.p%2.%3.csv.log").arg(loginName()).arg(::getpid()).arg(day);
    }

    // Sorting by name gives a fixed order that tests can compare directly; subfolders are left
    // out.
    QStringList filesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Reads the whole file that belongs to the clock's current day. After the clock has moved to
    // another day, earlier records are no longer among the result.
    QList<Record> records() const
    {
        QList<Record> result;
        for (const QByteArray& line : linesOf(TTavrinLog::GetCSVLogFilename()))
            result << parseLine(line);
        return result;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_fallback;
};

TEST_F(LogWriterTest, RecordIsWrittenByteForByte)
{
    // The escapes \x02 and \x1f are followed by x and y, which are not hexadecimal digits; a
    // letter from a to f there would become part of the escape. The single 0xD800 is half of a
    // surrogate pair and has no UTF-8 form of its own.
    const QString message = QStringLiteral("  a\rb\\c\"d\te\x02x\x1fy\fz\bw") + QString::fromUtf8("ä€😀") +
                            QChar(0xD800) + QStringLiteral("end \n\t ");
    const qint64 id = TTavrinLog::WriteLogAlways(nullptr, pltSQL, pllError, -42, QStringLiteral("Fnc\"\\x"),
                                                 QStringLiteral("ctx\x01\x02"), message);
    ASSERT_GT(id, 0);

    const QByteArray number = QByteArray::number(id);
    const QByteArray expected =
        number + "\x02\x01" + R"({"dbl_id":)" + number +
        R"(,"dbl_ts_tx":"2024-11-04T10:20:30.000005","dbl_ts_stmt":"2024-11-04T10:20:30.000005",)"
        R"("dbl_type":"pltSQL","dbl_level":"pllError","dbl_source":"plsClient","dbl_conn_suser":"?",)"
        R"("dbl_conn_cuser":"?","dbl_conn_ip":"0.0.0.0","dbl_conn_pid":0,"dbl_conn_application":"TAVRIN ERP",)"
        R"("dbl_txid":null,"dbl_txid_snapshot":null,"dbl_parent_id":-42,"dbl_func_name":"Fnc\"\\x",)"
        R"("dbl_ctx":"ctx[$01][$02]","dbl_msg":"a\nb\\c\"d\te[$02]x\u001Fy\fz\bw)" +
        QByteArray("ä€😀") + "\xEF\xBF\xBD" + R"(end"})" + "\x01\r\n";

    // The file is looked up under a name built by the test, so a wrong file name fails here as
    // well.
    QFile file(m_dir.filePath(expectedName(QStringLiteral("241104"))));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

TEST_F(LogWriterTest, TimeStampsCarryMicrosecondsOfTheSameInstant)
{
    // The times cover both ends of a second, a leap day, the epoch and the microsecond before it.
    // For -1 the division into seconds has to round down: truncating towards zero would give
    // second 0 with a fraction of -1 instead of 23:59:59.999999 of the previous day.
    const struct
    {
        qint64 micros;
        const char* text;
    } cases[] = {
        {utcMicros(2024, 11, 4, 10, 20, 30, 5), "2024-11-04T10:20:30.000005"},
        {utcMicros(2024, 11, 4, 10, 20, 30, 999999), "2024-11-04T10:20:30.999999"},
        {utcMicros(2024, 11, 4, 10, 20, 31, 0), "2024-11-04T10:20:31.000000"},
        {utcMicros(2024, 2, 29, 23, 59, 59, 500000), "2024-02-29T23:59:59.500000"},
        {utcMicros(2000, 3, 1, 0, 0, 0, 1), "2000-03-01T00:00:00.000001"},
        {0, "1970-01-01T00:00:00.000000"},
        {-1, "1969-12-31T23:59:59.999999"},
    };
    for (const auto& c : cases) {
        fakeClock = c.micros;
        const qint64 id =
            TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, {}, {}, QStringLiteral("t"));
        // The file name follows the clock, so each case reads the file of its own day. The first
        // three cases share a day, which is why the last line is the one to look at.
        const Record last = parseLine(linesOf(TTavrinLog::GetCSVLogFilename()).last());
        EXPECT_EQ(last.prefixId, id);
        EXPECT_EQ(last.object.value(QLatin1String("dbl_ts_tx")).toString(), QLatin1String(c.text));
        EXPECT_EQ(last.object.value(QLatin1String("dbl_ts_stmt")).toString(), QLatin1String(c.text));
    }
}

TEST_F(LogWriterTest, EveryControlCharacterKeepsTheRecordOnOneLineAndValidJson)
{
    for (ushort c = 0; c < 0x20; ++c) {
        // The letters on both sides keep a white space character from being trimmed off the
        // message. Function name and context get the character alone, and it is expected to
        // survive there.
        const QString message = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, QString(QChar(c)), QString(QChar(c)),
                                   message);
    }
    const QList<QByteArray> lines = linesOf(TTavrinLog::GetCSVLogFilename());
    ASSERT_EQ(lines.size(), 0x20);
    for (ushort c = 0; c < 0x20; ++c) {
        const QByteArray& line = lines.at(c);
        // Only the JSON is checked, from behind the two framing bytes up to the closing 0x01,
        // because the framing itself consists of control characters.
        const QByteArray body = line.mid(line.indexOf("\x02\x01") + 2).chopped(1);
        for (const char byte : body)
            EXPECT_GE(uchar(byte), 0x20) << "character " << c;
        const Record record = parseLine(line);
        QString expected = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        QString expectedField = QString(QChar(c));
        if (c <= 2) {
            // NUL too: the log table is text, which takes no NUL, not even as \u0000.
            const QString marker = QStringLiteral("[$0%1]").arg(c);
            expected = QStringLiteral("a") + marker + QStringLiteral("b");
            expectedField = marker;
        } else if (c == '\r' || c == '\n') {
            // CR and LF both read back as LF. The other characters from 3 upwards come back
            // unchanged, as JSON escapes.
            expected = QStringLiteral("a\nb");
            expectedField = QStringLiteral("\n");
        }
        EXPECT_EQ(record.object.value(QLatin1String("dbl_msg")).toString(), expected) << "character " << c;
        EXPECT_EQ(record.object.value(QLatin1String("dbl_func_name")).toString(), expectedField)
            << "character " << c;
        EXPECT_EQ(record.object.value(QLatin1String("dbl_ctx")).toString(), expectedField) << "character " << c;
    }
}

// Plain text is copied in blocks: a character that needs escaping must come out right at
// every position of such a block, and long texts (built outside the usual buffer) whole.
TEST_F(LogWriterTest, EveryCharacterComesBackWhereverItStandsInTheText)
{
    const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwx");
    // The code points 0x7F and 0x80, and 0x7FF and 0x800, lie on either side of the steps from one
    // to two and from two to three UTF-8 bytes; 0x8000 has the top bit of a 16-bit unit set. The
    // emoji is a surrogate pair that must stay together, while the single 0xDC00 reads back as
    // U+FFFD.
    const struct
    {
        QString text;
        QString readBack;
    } specials[] = {
        {QString(QChar(0)), QStringLiteral("[$00]")},
        {QString(QChar(1)), QStringLiteral("[$01]")},
        {QString(QChar(0x1F)), QString(QChar(0x1F))},
        {QStringLiteral("\r\n"), QStringLiteral("\n")},
        {QStringLiteral("\r"), QStringLiteral("\n")},
        {QStringLiteral("\""), QStringLiteral("\"")},
        {QStringLiteral("\\"), QStringLiteral("\\")},
        {QStringLiteral(" "), QStringLiteral(" ")},
        {QString(QChar(0x7F)), QString(QChar(0x7F))},
        {QString(QChar(0x80)), QString(QChar(0x80))},
        {QString(QChar(0x7FF)), QString(QChar(0x7FF))},
        {QString(QChar(0x800)), QString(QChar(0x800))},
        {QString(QChar(0x8000)), QString(QChar(0x8000))},
        {QString(QChar(0xFFFD)), QString(QChar(0xFFFD))},
        {QString::fromUtf8("😀"), QString::fromUtf8("😀")},
        {QString(QChar(0xDC00)), QString(QChar(0xFFFD))},
    };
    QStringList expected;
    for (const auto& special : specials) {
        // Even at position 17 seven of the 24 plain characters still follow, so every special text
        // but those at position 0 has plain text on both sides.
        for (qsizetype at = 0; at <= 17; ++at) {
            QString text = plain;
            text.insert(at, special.text);
            QString readBack = plain;
            readBack.insert(at, special.readBack);
            // The function name is not trimmed, so the character may also stand first.
            TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, text, {}, QStringLiteral("m"));
            expected << readBack;
        }
    }
    // In UTF-8 each of the three fields takes 1500 * 3 + 5 + 700 = 5205 bytes, the 5 being the
    // marker for the NUL.
    const QString longText = QString(1500, QChar(0x20AC)) + QString(QChar(0)) + QString(700, QLatin1Char('z'));
    TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, longText, longText, longText);

    const QList<QByteArray> lines = linesOf(TTavrinLog::GetCSVLogFilename());
    // 16 special texts at 18 positions make 288 short records, and the long one comes last.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(parseLine(lines.at(i)).object.value(QLatin1String("dbl_func_name")).toString(), expected.at(i))
            << "record " << i;
    QString longReadBack = longText;
    longReadBack.replace(QChar(0), QStringLiteral("[$00]"));
    const Record last = parseLine(lines.last());
    for (const char* field : {"dbl_func_name", "dbl_ctx", "dbl_msg"})
        EXPECT_EQ(last.object.value(QLatin1String(field)).toString(), longReadBack) << field;
}

TEST_F(LogWriterTest, LineBreaksOfTheMessageBecomeBackslashN)
{
    TTavrinLog::Warning(QStringLiteral("a\rb\r\nc\nd"));
    const QList<QByteArray> lines = linesOf(TTavrinLog::GetCSVLogFilename());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(R"("dbl_msg":"a\nb\nc\nd"})"));
}

TEST_F(LogWriterTest, ThresholdDecidesWhatIsWritten)
{
    // A record is written when its level is at least as severe as the threshold. pllAlways passes
    // even under pllFatalError, which holds back pllError.
    const struct
    {
        TTavrinLogLevel threshold;
        TTavrinLogLevel level;
        bool written;
    } cases[] = {
        {pllWarning, pllFatalError, true},    {pllWarning, pllError, true},
        {pllWarning, pllWarning, true},       {pllWarning, pllInfo, false},
        {pllWarning, pllDebug, false},        {pllWarning, pllDebugVerbose, false},
        {pllFatalError, pllError, false},     {pllFatalError, pllAlways, true},
        {pllWarning, pllAlways, true},        {pllDebugVerbose, pllDebugVerbose, true},
    };
    for (const auto& c : cases) {
        TTavrinLog::FCurrentLogLevel = c.threshold;
        // All cases log into the same file, so only the growth in the number of records tells
        // whether this one was written.
        const qsizetype before = records().size();
        EXPECT_EQ(TTavrinLog::LogMessage(c.level, QStringLiteral("m")), c.written)
            << TTavrinLog::LogLevelToString(c.level).toStdString();
        EXPECT_EQ(records().size() - before, c.written ? 1 : 0);
    }
    // The last case left the threshold at pllDebugVerbose, where the calls expected to be filtered
    // below would be written.
    TTavrinLog::FCurrentLogLevel = pllWarning;
    EXPECT_TRUE(TTavrinLog::Warning(QStringLiteral("w")));
    EXPECT_FALSE(TTavrinLog::Info(QStringLiteral("i")));
    EXPECT_TRUE(TTavrinLog::Error(QStringLiteral("e")));
    EXPECT_FALSE(TTavrinLog::DebugVerbose(QStringLiteral("v")));
    EXPECT_FALSE(TTavrinLog::LogSqlMessage(pllFatalError, QStringLiteral("sql"), nullptr));

    // Error is the last call above that writes, so its record must still be the last one. That
    // also shows that LogSqlMessage wrote nothing, although it was given the most severe level.
    const Record last = records().last();
    EXPECT_EQ(last.object.value(QLatin1String("dbl_level")).toString(), QLatin1String("pllError"));
    EXPECT_EQ(last.object.value(QLatin1String("dbl_type")).toString(), QLatin1String("pltDebugging"));
    EXPECT_EQ(last.object.value(QLatin1String("dbl_parent_id")).toInteger(), -1);

    // A level read from a broken setting is written as its number, never out of the name table.
    TTavrinLog::WriteLogAlways(nullptr, TQorLogEntryType(9), TTavrinLog::StringToLogLevel(QStringLiteral("?")), 0, {},
                               {}, QStringLiteral("odd"));
    const Record odd = records().last();
    EXPECT_EQ(odd.object.value(QLatin1String("dbl_level")).toString(), QLatin1String("255"));
    EXPECT_EQ(odd.object.value(QLatin1String("dbl_type")).toString(), QLatin1String("9"));
}

TEST_F(LogWriterTest, IdsGrowByOneAcrossTheDayChangeAndTheNewDayOpensANewFile)
{
    fakeClock = utcMicros(2024, 11, 4, 23, 59, 59, 999999);
    const qint64 first =
        TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, {}, {}, QStringLiteral("1"));
    // One microsecond more is midnight, so the two records lie on either side of the day change.
    fakeClock = fakeClock + 1;
    const qint64 second =
        TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, {}, {}, QStringLiteral("2"));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(filesIn(m_dir.path()),
              QStringList({expectedName(QStringLiteral("241104")), expectedName(QStringLiteral("241105"))}));
    // The new file begins with the second id: a new day does not restart the count.
    EXPECT_EQ(parseLine(linesOf(m_dir.filePath(expectedName(QStringLiteral("241105")))).first()).prefixId, second);
}

TEST_F(LogWriterTest, AFreshProcessStartsWithIdOne)
{
    QProcess probe;
    // The probe gets the folder as its only argument and exits with 0 once its warning is written.
    // It runs on the real clock, so the check of the file name below stops before the date.
    probe.start(QStringLiteral(QOR_LOG_PROBE), {m_dir.path()});
    ASSERT_TRUE(probe.waitForStarted());
    // QProcess reports 0 as the process id once the process has ended, so the id is read before
    // waiting for the end.
    const qint64 pid = probe.processId();
    ASSERT_TRUE(probe.waitForFinished());
    ASSERT_EQ(probe.exitCode(), 0);
    const QStringList files = filesIn(m_dir.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().startsWith(QStringLiteral("rtl_log_probe.%1.p%2.").arg(loginName()).arg(pid)))
        << files.first().toStdString();
    const QList<QByteArray> lines = linesOf(m_dir.filePath(files.first()));
    ASSERT_EQ(lines.size(), 1);
    const Record record = parseLine(lines.first());
    EXPECT_EQ(record.prefixId, 1);
    EXPECT_EQ(record.object.value(QLatin1String("dbl_id")).toInteger(), 1);
}

// A writer that still held the removed file open would go on writing into a file without a name.
// That is why the folder change is announced between the removal and the next record.
TEST_F(LogWriterTest, ADeletedFileIsCreatedAnewByTheNextRecord)
{
    TTavrinLog::Warning(QStringLiteral("before upload"));
    const QString path = TTavrinLog::GetCSVLogFilename();
    ASSERT_TRUE(QFile::remove(path));
    TTavrinLog::NoticeFolderChanges(); // what the upload does after removing the file
    TTavrinLog::Warning(QStringLiteral("after upload"));
    const QList<QByteArray> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(parseLine(lines.first()).object.value(QLatin1String("dbl_msg")).toString(),
              QLatin1String("after upload"));
}

TEST_F(LogWriterTest, ConcurrentWritersNeitherInterleaveNorLoseRecords)
{
    constexpr int threadCount = 8;
    constexpr int perThread = 2000;
    // The outer vector has its full size before the threads start, and each thread appends only to
    // its own inner vector, so no lock is needed.
    std::vector<std::vector<qint64>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &ids] {
            for (int i = 0; i < perThread; ++i)
                ids[t].push_back(TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, t, {}, {},
                                                            QStringLiteral("thread %1 record %2").arg(t).arg(i)));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    QSet<qint64> returned;
    for (const auto& list : ids)
        for (const qint64 id : list)
            returned.insert(id);
    // The 8 * 2000 ids form a set of 16000 only if no id was given out twice. A single failed call
    // would still pass here with its -1, but the line count below would then be one short.
    EXPECT_EQ(returned.size(), threadCount * perThread);

    const QList<QByteArray> lines = linesOf(TTavrinLog::GetCSVLogFilename());
    ASSERT_EQ(lines.size(), threadCount * perThread);
    QSet<qint64> written;
    QSet<QString> messages;
    for (const QByteArray& line : lines) {
        const Record record = parseLine(line);
        EXPECT_EQ(record.object.value(QLatin1String("dbl_id")).toInteger(), record.prefixId);
        written.insert(record.prefixId);
        messages.insert(record.object.value(QLatin1String("dbl_msg")).toString());
    }
    // Equal sets mean that each caller was given the id that stands in the file. The count of
    // distinct messages then rules out that one text was written twice in place of another.
    EXPECT_EQ(written, returned);
    EXPECT_EQ(messages.size(), threadCount * perThread);
}

// A record appended by another thread on the caller's behalf is in the file before the
// caller's call returns, so a crash right after the call cannot lose it.
TEST_F(LogWriterTest, EveryConcurrentRecordIsInTheFileWhenItsCallReturns)
{
    constexpr int threadCount = 8;
    constexpr int perThread = 30;
    // The clock stands still, so one path holds for all threads and records.
    const QString path = TTavrinLog::GetCSVLogFilename();
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &path, &missing] {
            for (int i = 0; i < perThread; ++i) {
                const qint64 id = TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, t, {}, {},
                                                             QStringLiteral("thread %1 record %2").arg(t).arg(i));
                QFile file(path);
                const QByteArray start = QByteArray::number(id) + "\x02\x01{";
                // Without the line feed in front, the search for id 5 would also match the end of
                // id 15. The first record of the file has no line feed before it and is covered by
                // startsWith.
                const QByteArray startOfLine = "\n" + start;
                if (id < 0 || !file.open(QIODevice::ReadOnly))
                    ++missing;
                else if (const QByteArray text = file.readAll(); !text.startsWith(start) && !text.contains(startOfLine))
                    ++missing;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(linesOf(path).size(), threadCount * perThread);
}

TEST_F(LogWriterTest, ConcurrentWritersOnBothSidesOfMidnightFillTheirOwnDayFiles)
{
    // Each thread has its own clock: even threads log before midnight, odd ones after it.
    static thread_local qint64 threadClock = 0;
    // The lambda reads the variable of whichever thread calls it. As one thread may append a
    // record for another, the day must come from the clock of the thread that logs, not of the one
    // that writes.
    TTavrinLog::FUtcClock = [] { return threadClock; };
    constexpr int threadCount = 8;
    constexpr int perThread = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            // The two times are one microsecond apart but belong to different day files.
            threadClock = t % 2 == 0 ? utcMicros(2024, 11, 4, 23, 59, 59, 999999) : utcMicros(2024, 11, 5, 0, 0, 0, 0);
            for (int i = 0; i < perThread; ++i)
                TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, t, {}, {}, QStringLiteral("r"));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (const char* day : {"241104", "241105"}) {
        const QList<QByteArray> lines = linesOf(m_dir.filePath(expectedName(QLatin1String(day))));
        // Four of the eight threads log on each side, which makes 4000 lines for each day.
        ASSERT_EQ(lines.size(), threadCount / 2 * perThread) << day;
        for (const QByteArray& line : lines) {
            const Record record = parseLine(line);
            // The parent id carries the thread number, so an even one marks a record logged before
            // midnight.
            const bool beforeMidnight = record.object.value(QLatin1String("dbl_parent_id")).toInteger() % 2 == 0;
            EXPECT_EQ(beforeMidnight, QLatin1String(day) == QLatin1String("241104"));
        }
    }
}

TEST_F(LogWriterTest, AForkedChildLogsIntoItsOwnFileWhileTheParentIsBusy)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator of this toolchain keeps its size-class locks across a
    // fork: a child forked while a writer thread allocates hangs inside malloc, not in our code.
    // The normal build runs this test against the plain allocator, which resets at a fork.
    GTEST_SKIP() << "the sanitizer's allocator is not fork-safe with busy threads";
#endif
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&stop] {
            while (!stop.load())
                TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, {}, {}, QStringLiteral("parent"));
        });
    }
    // Only the calling thread lives on in the child; the four writers do not exist there. The
    // child has a new process id and therefore needs a file of its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // A lock that another thread held at the fork would block the child for good: the
        // alarm ends such a child, so the test fails instead of hanging the run.
        ::alarm(60);
        // The child leaves through _exit, so it neither runs the rest of the test program nor
        // flushes output buffers copied from the parent. Its exit code tells whether the record
        // got an id.
        const qint64 id =
            TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllWarning, -1, {}, {}, QStringLiteral("child"));
        ::_exit(id > 0 ? 0 : 1);
    }
    int status = 0;
    // After a failed fork child is -1, and waitpid would then wait for any child process, so it is
    // not called.
    const pid_t waited = child > 0 ? ::waitpid(child, &status, 0) : -1;
    // The writers are stopped and joined before the first ASSERT. A return with a thread still
    // joinable would end the whole program in the thread's destructor.
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
    ASSERT_GT(child, 0);
    ASSERT_EQ(waited, child);
    ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "the child hung on a lock taken before the fork";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // expectedName would insert the parent's process id, so the child's name is put together here.
    const QString childFile = m_dir.filePath(
        QStringLiteral("tst_rtl_log.%1.p%2.241104.csv.log").arg(loginName()).arg(child));
    const QList<QByteArray> lines = linesOf(childFile);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(parseLine(lines.first()).object.value(QLatin1String("dbl_msg")).toString(), QLatin1String("child"));
    // Neither process may have written into the other's file: the child's holds its one record,
    // the parent's only its own.
    for (const QByteArray& line : linesOf(TTavrinLog::GetCSVLogFilename()))
        EXPECT_EQ(parseLine(line).object.value(QLatin1String("dbl_msg")).toString(), QLatin1String("parent"));
}

TEST_F(LogWriterTest, UnderADebuggerEveryCallIsEchoedToStandardError)
{
    const QString echoPath = m_dir.filePath(QStringLiteral("echo.txt"));
    // The child reports through its exit code: 0 when it saw itself being traced, 2 when it did
    // not, and 3 when tracing was refused, which skips the test.
    const pid_t child = ::fork();
    if (child == 0) {
        // The parent becomes the child's tracer, as a debugger would.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(3);
        const int echo = ::open(QFile::encodeName(echoPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(echo, STDERR_FILENO);
        const bool traced = UQorRtl::Utils::IsDebuggerPresent();
        // The threshold is pllWarning, so this record does not reach the file, yet it must show up
        // in the echo.
        TTavrinLog::Info(QStringLiteral("filtered but echoed"));
        TTavrinLog::WriteLog(nullptr, pltSQL, pllError, -1, QStringLiteral("Fnc"), QStringLiteral("Ctx"),
                             QString(1200, QLatin1Char('x')));
        // _exit does not flush stdio buffers, so this has to happen first.
        std::fflush(stderr);
        ::_exit(traced ? 0 : 2);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "tracing is not permitted here";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    QFile echo(echoPath);
    ASSERT_TRUE(echo.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(echo.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The time is the clock's 10:20:30 without its microseconds. Empty context and function name
    // leave just the parentheses.
    EXPECT_EQ(lines.at(0), QLatin1String("[pltDebugging:pllInfo] 102030: () filtered but echoed"));
    const QString head = QStringLiteral("[pltSQL:pllError] 102030: Ctx(Fnc) ");
    // The echo is cut at 985 characters, head included. The head is 35 characters long, so 950 of
    // the 1200 x remain before the break mark.
    EXPECT_EQ(lines.at(1), head + QString(985 - head.size(), QLatin1Char('x')) + QString::fromUtf8("… [[BREAK]]"));
}

TEST_F(LogWriterTest, UnwritableFolderUsesTheFallbackAndThenDropsWithoutThrowing)
{
    // A path below a regular file cannot be created, whoever runs the test.
    QFile blocker(m_dir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    useFolder(m_dir.filePath(QStringLiteral("afile/log")));

    // The counter runs on for the whole process, so only its growth is compared.
    const qint64 dropped = TTavrinLog::DroppedRecords();
    const qint64 first =
        TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllError, -1, {}, {}, QStringLiteral("one"));
    // A record that lands in the fallback folder counts as written: it has a valid id, the usual
    // file name, and is not counted as dropped.
    EXPECT_GT(first, 0);
    const QList<QByteArray> fallbackLines = linesOf(m_fallback.filePath(expectedName(QStringLiteral("241104"))));
    ASSERT_EQ(fallbackLines.size(), 1);
    EXPECT_EQ(parseLine(fallbackLines.first()).prefixId, first);
    EXPECT_EQ(TTavrinLog::DroppedRecords(), dropped);

    // Now the fallback lies below the regular file too, so neither folder can be created and
    // records are lost.
    TTavrinLog::FFallbackLogPath = m_dir.filePath(QStringLiteral("afile/fallback"));
    qint64 lost = 0;
    EXPECT_NO_THROW(lost = TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllError, -1, {}, {},
                                                      QStringLiteral("two")));
    EXPECT_EQ(lost, -1);
    EXPECT_FALSE(TTavrinLog::Error(QStringLiteral("three")));
    // Both "two" and "three" were dropped, the second through a call that reports it as false.
    EXPECT_EQ(TTavrinLog::DroppedRecords(), dropped + 2);

    useFolder(m_dir.path());
    const qint64 fourth =
        TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllError, -1, {}, {}, QStringLiteral("four"));
    // With first = n, the lost records took n + 1 and n + 2, so this one gets n + 3.
    EXPECT_EQ(fourth, first + 3); // the lost records used up their ids
}

TEST_F(LogWriterTest, SinkTakesRecordsOnlyInModeOneAndFailingSinksFallBackToTheFile)
{
    QStringList seen;
    // Steers the sink: 900 is an id it hands back, -1 means that it refuses the record, and -2
    // makes it throw.
    qint64 answer = 900;
    TTavrinLog::FLogSink.Proc = [&](QObject*, TQorLogEntryType type, TTavrinLogLevel level, qint64 parent,
                                    const QString& fnc, const QString& ctx, const QString& msg) -> qint64 {
        if (answer == -2)
            throw std::runtime_error("sink down");
        seen << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(type).arg(level).arg(parent).arg(fnc, ctx, msg);
        return answer;
    };

    // With mode 0 the sink stays unused for ordinary records although a procedure is set.
    TTavrinLog::FLogSink.Mode = 0;
    EXPECT_NE(TTavrinLog::WriteLogAlways(nullptr, pltSQL, pllError, 7, QStringLiteral("f"), QStringLiteral("c"),
                                         QStringLiteral("not for the sink")),
              900);
    EXPECT_TRUE(seen.isEmpty());

    TTavrinLog::FLogSink.Mode = 1;
    EXPECT_EQ(TTavrinLog::WriteLogAlways(nullptr, pltSQL, pllError, 7, QStringLiteral("f"), QStringLiteral("c"),
                                         QStringLiteral("  to the sink\r ")),
              900);
    // The sink gets the message already trimmed, and type and level as numbers: 0 for pltSQL and 1
    // for pllError.
    EXPECT_EQ(seen, QStringList{QStringLiteral("0|1|7|f|c|to the sink")});

    answer = -1;
    // The call still succeeds, because a refused record goes to the file instead; the same holds
    // below when the sink throws.
    EXPECT_TRUE(TTavrinLog::Warning(QStringLiteral("refused by the sink")));
    answer = -2;
    EXPECT_TRUE(TTavrinLog::Warning(QStringLiteral("sink threw")));

    QStringList inFile;
    for (const Record& record : records())
        inFile << record.object.value(QLatin1String("dbl_msg")).toString();
    // "to the sink" is missing here: a record that the sink accepts is not written to the file as
    // well.
    EXPECT_EQ(inFile, QStringList({QStringLiteral("not for the sink"), QStringLiteral("refused by the sink"),
                                   QStringLiteral("sink threw")}));
}

TEST_F(LogWriterTest, StatisticsGoOnlyToTheSink)
{
    // SetUp has cleared the sink, so this call has nowhere to deliver to and must return quietly
    // without creating a file.
    EXPECT_NO_THROW(TTavrinLog::Statistics(nullptr, QStringLiteral("EditTable"), QStringLiteral("1"),
                                           QStringLiteral("n"), QStringLiteral("c"), QString()));
    EXPECT_TRUE(filesIn(m_dir.path()).isEmpty());

    QStringList seen;
    TTavrinLog::FLogSink.Mode = 0; // statistics reach the sink whatever its mode
    TTavrinLog::FLogSink.Proc = [&](QObject*, TQorLogEntryType type, TTavrinLogLevel level, qint64 parent,
                                    const QString& fnc, const QString& ctx, const QString& msg) -> qint64 {
        seen << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(type).arg(level).arg(parent).arg(fnc, ctx, msg);
        return 1;
    };
    TTavrinLog::Statistics(nullptr, QStringLiteral("EditTable"), QStringLiteral("17"),
                           QStringLiteral("TFormEditTable"), QString::fromUtf8("Größe \"x\"\n"),
                           QStringLiteral("Main"));
    TTavrinLog::Statistics(nullptr, QStringLiteral("S"), QStringLiteral("1"), QStringLiteral("a\\b"), QString(),
                           QString());
    EXPECT_EQ(seen, QStringList({
                        QStringLiteral(R"(3|6|0|TTavrinLog.Statistics|EditTable|{"ID":"17","Name":"TFormEditTable",)"
                                       R"("Caption":"Gr\u00F6\u00DFe \"x\"\u000A","Owner":"Main"})"),
                        QStringLiteral(R"(3|6|0|TTavrinLog.Statistics|S|{"ID":"1","Name":"a\\b","Caption":""})"),
                    }));
    EXPECT_TRUE(filesIn(m_dir.path()).isEmpty());
}

TEST(LogLevelNames, ConvertBothWays)
{
    // Walks the enum by number, so the levels must stay consecutive from pllFatalError to
    // pllAlways.
    for (int level = pllFatalError; level <= pllAlways; ++level) {
        const auto typed = TTavrinLogLevel(level);
        EXPECT_EQ(TTavrinLog::StringToLogLevel(TTavrinLog::LogLevelToString(typed)), typed);
    }
    EXPECT_EQ(TTavrinLog::LogLevelToString(pllWarning), QLatin1String("pllWarning"));
    // Names are matched without regard to case.
    EXPECT_EQ(TTavrinLog::StringToLogLevel(QStringLiteral("PLLERROR")), pllError);
    // Unknown and empty names both give 255, which is outside the enum; the threshold test checks
    // how such a level is written.
    EXPECT_EQ(int(TTavrinLog::StringToLogLevel(QStringLiteral("pllLoud"))), 255);
    EXPECT_EQ(int(TTavrinLog::StringToLogLevel(QString())), 255);
}

TEST_F(LogWriterTest, FileNameCarriesProgramUserProcessAndLocalDate)
{
    EXPECT_EQ(TTavrinLog::GetCSVLogFilename(), m_dir.filePath(expectedName(QStringLiteral("241104"))));
    // The user part of the file name is also kept in the constants singleton, and both must agree.
    ASSERT_NE(UQorRtl::Constants::CurrentSession_UConstants(), nullptr);
    EXPECT_EQ(UQorRtl::Constants::CurrentSession_UConstants()->LogPrefixUser, loginName());
}

TEST_F(LogWriterTest, ListingKeepsOnlyThisProgramAndUserWithDecimalFields)
{
    const QString prefix = QStringLiteral("tst_rtl_log.%1.p").arg(loginName());
    // 4711 stands for some other process: the listing covers all processes of this program and
    // user, not just the running one.
    const QString listed = prefix + QStringLiteral("4711.241104.csv.log");
    const QStringList ignored = {
        prefix + QStringLiteral("1a2b.241104.csv.log"),     // hexadecimal process id
        prefix + QStringLiteral("0012.241104.csv.log"),     // does not convert back unchanged
        prefix + QStringLiteral("4712.24110x.csv.log"),     // date not a number
        prefix + QStringLiteral("4713.241104.csv.log.bak"), // other extension
        QStringLiteral("tst_rtl_log.someoneelse.p4714.241104.csv.log"),
        QStringLiteral("otherprogram.%1.p4715.241104.csv.log").arg(loginName()),
    };
    const QStringList all = QStringList(ignored) << listed;
    for (const QString& name : all) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // This name fits in every part but belongs to a folder, which must not be listed.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(prefix + QStringLiteral("4716.241104.csv.log")));

    // An entry has the form "process id=file name", without the folder.
    EXPECT_EQ(TTavrinLog::GetCSVLogFilenameLst(), QStringList{QStringLiteral("4711=") + listed});

    // Deletion has to follow the same rules as the listing, so each file that was not listed must
    // still be there.
    TTavrinLog::DeleteCSVLogFiles();
    EXPECT_FALSE(QFile::exists(m_dir.filePath(listed)));
    for (const QString& name : ignored)
        EXPECT_TRUE(QFile::exists(m_dir.filePath(name))) << name.toStdString();
}

TEST_F(LogWriterTest, LogFolderFollowsTheConstantsSingleton)
{
    // While an override is set it decides the folder, so it has to go before the constants can
    // take effect.
    TTavrinLog::FCSVLogPathOverride = nullptr;
    TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
    ASSERT_NE(constants, nullptr);
    // The singleton is shared by the whole process, so its contents are saved here and put back at
    // the end.
    const TModuleSingleton_UConstants saved = *constants;

    constants->Path_LOG = QStringLiteral("/somewhere/log/");
    constants->Path_LocalTemp = m_dir.path() + QLatin1Char('/');
    // With Path_LOG filled in, the folder lies below Path_LocalTemp, not at the path that Path_LOG
    // names.
    EXPECT_EQ(TTavrinLog::GetCSVLogPath(), m_dir.path() + QStringLiteral("/tavrin/log"));
    // The temporary folder started out empty, so asking for the path must have created both
    // levels.
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("tavrin/log"))).exists());

    // An empty Path_LOG switches to a folder beside the executable, even though Path_LocalTemp is
    // still set.
    constants->Path_LOG.clear();
    EXPECT_EQ(TTavrinLog::GetCSVLogPath(), UQorRtl::Utils::ExecutablePath() + QStringLiteral("/Temp/Log"));
    *constants = saved;
}

} // namespace
