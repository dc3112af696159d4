// Streamed query results: rows arriving while the event loop runs, failures in the middle
// of a stream, empty results, reconnecting under a stream and the row window.
#include "platform/query/PgQuery.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <thread>

namespace {

// Sets these four fields; the others in TPgConnectParams keep their defaults. The overload for a
// TestDatabase and PrivateCluster::params both end here, so their sessions are described in the
// same way.
TPgConnectParams paramsFor(const QString& host, int port, const QString& user, const QString& database)
{
    TPgConnectParams p;
    p.host = host;
    p.port = port;
    p.user = user;
    p.database = database;
    return p;
}

TPgConnectParams paramsFor(const TestDatabase& db)
{
    return paramsFor(TestDatabase::host(), TestDatabase::port(), TestDatabase::user(), db.name());
}

// Runs the event loop until the query's rows are all in or it was cut off; bounded so a
// fault ends the test instead of hanging it.
void runUntilStreamEnds(TPgQuery& query, int boundSeconds = 300)
{
    // QDeadlineTimer counts in milliseconds, so the default of 300 seconds becomes 300000.
    const QDeadlineTimer bound(boundSeconds * 1000);
    // The loop has three ways out and does not tell which one it took, so a caller checks
    // AllRowsFetched or StreamError afterwards. The deadline is looked at between two passes of
    // processEvents, which returns early when no event is pending.
    while (!query.AllRowsFetched() && !query.StreamError() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// One plain libpq session for checks from a helper thread.
class RawSession
{
public:
    // The values go into the connection string unquoted, so none of them may be empty or contain a
    // space. A failed connection is not reported here: PQconnectdb still returns an object, and
    // scalar then gives a null string.
    explicit RawSession(const TPgConnectParams& p)
        : m_conn(PQconnectdb(QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                 .arg(p.host)
                                 .arg(p.port)
                                 .arg(p.user, p.database)
                                 .toUtf8()
                                 .constData()))
    {
    }
    ~RawSession() { PQfinish(m_conn); }
    QString scalar(const QString& sql)
    {
        // PQexec may return null, for example on a dead session. PQresultStatus reads that as a
        // fatal error and PQclear accepts it, so the result is a null QString, as for a failed
        // statement or one without rows. An SQL NULL comes back as an empty string instead.
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        // The text was copied into v first, because PQgetvalue points into memory that PQclear
        // frees.
        PQclear(r);
        return v;
    }

private:
    // Owned by this object and finished once in the destructor, so a RawSession must not be
    // copied.
    PGconn* m_conn;
};

// A private cluster of its own, for stopping the server under a stream.
class PrivateCluster
{
public:
    PrivateCluster() { run(QStringLiteral("start")); }
    // The destructor body runs before the members go, so the script still finds the directory that
    // m_dir removes afterwards.
    ~PrivateCluster() { run(QStringLiteral("destroy")); }
    void start() { run(QStringLiteral("start")); }
    void stop() { run(QStringLiteral("stop")); }
    TPgConnectParams params() const
    {
        // The port is read from the env file on each call, so it is current after a restart.
        // "PGPORT=" is 7 characters long, hence mid(7): "PGPORT=5433" gives 5433. Without the file
        // or the line the port stays 0.
        QFile env(m_dir.filePath(QStringLiteral("env")));
        int port = 0;
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray& line : env.readAll().split('\n'))
                if (line.startsWith("PGPORT="))
                    port = line.mid(7).toInt();
        return paramsFor(QStringLiteral("127.0.0.1"), port, QStringLiteral("postgres"), QStringLiteral("postgres"));
    }

private:
    // Blocks until the script ends, for at most 120 seconds. A nonzero exit code is recorded as a
    // failure with the script's error output, but the test goes on.
    void run(const QString& command)
    {
        QProcess p;
        // The arguments are passed as a list, so a path with spaces reaches the script in one
        // piece. QOR_SOURCE_DIR has to be a string literal for the joining to compile.
        p.start(QStringLiteral("sh"), {QStringLiteral(QOR_SOURCE_DIR "/scripts/pgcluster.sh"), command, m_dir.path()});
        p.waitForFinished(120000);
        if (p.exitCode() != 0)
            ADD_FAILURE() << "pgcluster.sh " << command.toStdString() << ": " << p.readAllStandardError().toStdString();
    }
    QTemporaryDir m_dir;
};

// A query that sends `fast` rows at once and then sleeps in the server, so an outside
// stop always meets the stream after exactly `fast` rows.
QString stallingQuery(int fast)
{
    // With fast = 1000 the series runs to 2000: rows 1 to 1000 have a null s, and row 1001 is the
    // first to call pg_sleep. The 600 seconds are far longer than the helper thread needs to step
    // in.
    return QStringLiteral("SELECT i, 'Zeile ' || i AS t, CASE WHEN i > %1 THEN pg_sleep(600)::text END AS s"
                          " FROM generate_series(1, %2) i")
        .arg(fast)
        .arg(fast * 2);
}

// Waits on a helper thread until the stream's backend sleeps, then acts.
std::thread whenBackendSleeps(const TPgConnectParams& params, int pid, std::function<void()> action)
{
    // params and pid are copied and action is moved in, so the thread does not lean on this
    // function's arguments. Whatever action itself captured by reference must live until the
    // caller has joined the thread.
    return std::thread([params, pid, action = std::move(action)] {
        RawSession watcher(params);
        // A failed poll gives a null string, which is not "1", so it counts as not sleeping yet
        // and is repeated until this bound.
        const QDeadlineTimer bound(120000);
        while (!bound.hasExpired()
               && watcher.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event = 'PgSleep'")
                                     .arg(pid))
                      != QLatin1String("1"))
            QThread::msleep(5);
        // Runs after the bound has expired too, so a stream that was never seen sleeping is still
        // cut off.
        action();
    });
}

// The rows held are exactly 1..expected, in order, with their values.
void expectRows(TPgQuery& query, int expected)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(query.RecordCount(), expected);
    int i = 0;
    // One flag for the whole result, so a shifted stream of 499999 rows gives one failure and not
    // one per row. After the first mismatch the && skips the field reads while the loop goes on
    // counting.
    bool right = true;
    for (query.First(); !query.Eof(); query.Next()) {
        ++i;
        right = right && query.FieldByName(QStringLiteral("i"))->AsInteger() == i
            && query.FieldByName(QStringLiteral("t"))->AsString() == QStringLiteral("Zeile %1").arg(i);
    }
    EXPECT_TRUE(right);
    EXPECT_EQ(i, expected);
}

class PgStreamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        conn.Open(paramsFor(db));
        query.SetConnection(&conn);
        query.SetStreaming(true);
    }

    // Destroyed in reverse order: the query goes before the connection it points to, and the
    // connection before the database it is open on.
    TestDatabase db;
    TPgConnection conn;
    TPgQuery query;
};

TEST_F(PgStreamTest, RowsArriveCompleteAndInOrderWhileTheEventLoopRuns)
{
    const int rows = 300000;
    query.SetSQL(QStringLiteral("SELECT i, 'Zeile ' || i AS t FROM generate_series(1, %1) i").arg(rows));
    int ends = 0;
    query.OnStreamEnd = [&ends](TDataSet&) { ++ends; };
    // A zero-interval timer of the caller keeps ticking while rows arrive: the counts it
    // sees grow in steps of at most one batch.
    QList<int> seen;
    QTimer ticker;
    ticker.setInterval(0);
    // The lambda refers to locals of this test. The connection ends with ticker, which is declared
    // after seen and therefore destroyed first.
    QObject::connect(&ticker, &QTimer::timeout, [&] { seen.append(query.RecordCount()); });
    query.Open();
    ticker.start();
    // Open has to return with the stream still running, or the rest would not test arrival through
    // the event loop.
    EXPECT_FALSE(query.AllRowsFetched());
    // Taken in linear time this needs well under a second; taken quadratically, minutes.
    runUntilStreamEnds(query, 60);
    ticker.stop();
    ASSERT_TRUE(query.AllRowsFetched());
    EXPECT_EQ(query.StreamError(), nullptr);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("i"))->AsInteger(), 1); // the cursor stayed on the first row
    int between = 0;
    int largestStep = 0;
    // Starts at 1 because each sample is compared with the one before. Samples of 0, 4000 and 9000
    // give between = 2 and largestStep = 5000. With no samples the loop is skipped and the check
    // on between fails.
    for (int k = 1; k < seen.size(); ++k) {
        between += seen[k] > 0 && seen[k] < rows ? 1 : 0;
        largestStep = std::max(largestStep, seen[k] - seen[k - 1]);
    }
    EXPECT_GT(between, 10) << "the caller's timer hardly ran while rows arrived";
    EXPECT_LE(largestStep, 20000);
    expectRows(query, rows);
    query.Close();
    // A finished and closed stream must leave the session ready for an ordinary statement.
    EXPECT_EQ(conn.Execute(QStringLiteral("SELECT 2")).Value(0, 0).toInt(), 2);
}

// A failure in the middle of a stream reaches the caller, marks the result cut off and
// leaves exactly the rows that arrived before it readable, by both ways of reading.
TEST_F(PgStreamTest, AFailureInTheMiddleReachesTheCallerAndKeepsTheRowsDelivered)
{
    enum Kind { DivisionByZero, Terminated, Cancelled, ServerStopped };
    const struct {
        const char* name;
        Kind kind;
        // The number of rows that must stay readable. For a division by zero the failing row is
        // the next one: 1999 makes the divisor i - 2000, which is zero at row 2000.
        int rowsBefore;
        const char* sqlState;
        // True where the backend itself ends. The error must then be an EPgConnectionLost, and the
        // connection is not used again afterwards.
        bool lost;
    } cases[] = {
        {"division by zero", DivisionByZero, 1999, "22012", false},
        {"division by zero far in", DivisionByZero, 499999, "22012", false},
        {"backend terminated", Terminated, 1000, "57P01", true},
        {"cancelled from another thread", Cancelled, 1000, "57014", false},
        {"server stopped", ServerStopped, 1000, "57P01", true},
    };
    // Created when the first server case needs it and kept for both ways of reading. The first
    // pass leaves the server stopped, so the second starts it again.
    std::unique_ptr<PrivateCluster> cluster;
    for (const auto& c : cases) {
        for (const bool byEventLoop : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byEventLoop ? " / event loop" : " / FetchAllRows"));
            if (c.kind == ServerStopped) {
                if (!cluster)
                    cluster = std::make_unique<PrivateCluster>();
                else
                    cluster->start();
            }
            // Taken after the start, since the cluster's port is read from a file.
            const TPgConnectParams params = c.kind == ServerStopped ? cluster->params() : paramsFor(db);
            // A connection for each pass, because some cases destroy it. It is declared before
            // stream and so outlives it.
            TPgConnection own;
            own.Open(params);
            TPgQuery stream;
            stream.SetConnection(&own);
            stream.SetStreaming(true);
            // The series goes 5000 rows past the failing one, so the error falls inside the stream
            // and not at its end.
            if (c.kind == DivisionByZero)
                stream.SetSQL(QStringLiteral("SELECT i, 'Zeile ' || i AS t, 1 / (i - %1) AS d FROM generate_series(1, %2) i")
                                  .arg(c.rowsBefore + 1)
                                  .arg(c.rowsBefore + 5000));
            else
                stream.SetSQL(stallingQuery(c.rowsBefore));
            QList<QString> reported;
            // The cast holds because the handler is attached to a TPgQuery. A null StreamError
            // means a regular end and is noted as "complete", which the check below rejects.
            stream.OnStreamEnd = [&reported](TDataSet& ds) {
                const Exception* e = static_cast<TPgQuery&>(ds).StreamError();
                reported.append(e ? e->Message() : QStringLiteral("complete"));
            };
            stream.Open();
            // Stays without a thread for a division by zero, which needs no outside help; hence
            // the joinable test before the join.
            std::thread outside;
            // Read here, before the helper starts, so the helper works with a plain number. The
            // cancel case is the one where it touches own, and there the call from another thread
            // is what is being tested.
            const int pid = own.BackendPid();
            if (c.kind == Terminated)
                outside = whenBackendSleeps(params, pid, [params, pid] {
                    RawSession(params).scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
                });
            else if (c.kind == Cancelled)
                outside = whenBackendSleeps(params, pid, [&own] { own.Cancel(); });
            else if (c.kind == ServerStopped)
                outside = whenBackendSleeps(params, pid, [&cluster] { cluster->stop(); });

            if (byEventLoop) {
                runUntilStreamEnds(stream);
                ASSERT_EQ(reported.size(), 1);
                EXPECT_NE(reported[0], QStringLiteral("complete"));
            } else {
                EXPECT_THROW(stream.FetchAllRows(), EPgError);
            }
            // Joined before own and stream go out of scope, and before the next pass starts the
            // cluster again: by then the stop script has returned.
            if (outside.joinable())
                outside.join();
            EXPECT_FALSE(stream.AllRowsFetched());
            // The cast gives null both for no error and for an error of another type, so the
            // ASSERT below catches either.
            const auto* error = dynamic_cast<const EPgError*>(stream.StreamError());
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->ErrorCode(), QLatin1String(c.sqlState)) << error->Message().toStdString();
            EXPECT_EQ(error->InheritsFrom(QStringLiteral("EPgConnectionLost")), c.lost);
            EXPECT_EQ(error->Statement(), stream.SQL());
            // Asked again, the cut-off result still says so.
            try {
                stream.FetchAllRows();
                ADD_FAILURE() << "FetchAllRows on a cut-off result returned";
            } catch (const EPgError& again) {
                EXPECT_EQ(again.ErrorCode(), QLatin1String(c.sqlState));
            }
            // Reading comes after two reports of the failure, so neither of them may have
            // discarded rows.
            expectRows(stream, c.rowsBefore);
            stream.Close();
            // Where the session survived the error it must take the next statement.
            if (!c.lost)
                EXPECT_EQ(own.Execute(QStringLiteral("SELECT 7")).Value(0, 0).toInt(), 7);
        }
    }
}

TEST_F(PgStreamTest, AnEmptyResultRunsTheStatementOnce)
{
    // Each run of the statement below leaves a row here, so the row count is the number of runs.
    db.exec(QStringLiteral("CREATE TABLE side_log (v int)"));
    // PostgreSQL carries out a data-changing WITH in full whatever the outer query selects. The
    // WHERE drops the inserted 1, so the result is empty while the insert still happens.
    query.SetSQL(QStringLiteral("WITH ins AS (INSERT INTO side_log VALUES (1) RETURNING v) SELECT v, v::text AS w FROM ins WHERE v < 0"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_TRUE(query.AllRowsFetched());
    // The columns and their types must be known without a single row, and without running the
    // statement a second time to learn them.
    ASSERT_NE(query.FindField(QStringLiteral("w")), nullptr);
    EXPECT_EQ(query.FieldByName(QStringLiteral("v"))->DataType(), ftInteger);
    EXPECT_EQ(query.FieldByName(QStringLiteral("w"))->DataType(), ftWideMemo);
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM side_log")), 1);
    query.Close();
    // A statement without result columns runs once as well and is refused as no result.
    query.SetSQL(QStringLiteral("INSERT INTO side_log VALUES (2)"));
    EXPECT_THROW(query.Open(), EDatabaseError);
    EXPECT_FALSE(query.Active());
    // The refusal comes after the server has run the statement, so its row is there although Open
    // threw.
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM side_log WHERE v = 2")), 1);
    EXPECT_EQ(conn.Execute(QStringLiteral("SELECT 5")).Value(0, 0).toInt(), 5);
}

TEST_F(PgStreamTest, ClosingTheConnectionUnderAStreamCutsItOffAndOpenWorksAtOnce)
{
    query.SetSQL(QStringLiteral("SELECT i, 'Zeile ' || i AS t FROM generate_series(1, 1000000) i"));
    int ends = 0;
    query.OnStreamEnd = [&ends](TDataSet&) { ++ends; };
    query.Open();
    ASSERT_FALSE(query.AllRowsFetched());
    // Taken before the connection closes: rows beyond these must not appear later.
    const int held = query.RecordCount();
    // Closed and reopened without running the event loop in between, so anything the old stream
    // still has queued meets a session that is already new. The SELECT 9 must get its own answer
    // and not leftover rows.
    conn.Close();
    conn.Open(paramsFor(db));
    EXPECT_EQ(conn.Execute(QStringLiteral("SELECT 9")).Value(0, 0).toInt(), 9);
    runUntilStreamEnds(query);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(query.AllRowsFetched());
    ASSERT_NE(query.StreamError(), nullptr);
    EXPECT_TRUE(query.StreamError()->InheritsFrom(QStringLiteral("EPgConnectionLost")));
    EXPECT_THROW(query.FetchAllRows(), EPgConnectionLost);
    expectRows(query, held);
    // The new session is free for other statements and for the next stream.
    query.Close();
    // The same statement again: Open must clear the earlier error, as FetchAllRows would otherwise
    // throw once more.
    query.Open();
    query.FetchAllRows();
    EXPECT_TRUE(query.AllRowsFetched());
    EXPECT_EQ(query.RecordCount(), 1000000);
}

// With a row window only the last rows stay; rows before it are gone and say so.
TEST_F(PgStreamTest, ARowWindowKeepsTheLastRows)
{
    const int rows = 100000;
    const int window = 1000;
    for (const bool byEventLoop : {true, false}) {
        SCOPED_TRACE(byEventLoop ? "event loop" : "FetchAllRows");
        // The second pass finds the query still open, and the window cannot be changed on an open
        // query, as the last check of this loop shows.
        query.Close();
        query.SetRowWindow(window);
        query.SetSQL(QStringLiteral("SELECT i, 'Zeile ' || i AS t FROM generate_series(1, %1) i").arg(rows));
        query.Open();
        int largest = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] { largest = std::max(largest, query.RecordCount()); });
        ticker.start();
        if (byEventLoop)
            runUntilStreamEnds(query);
        else
            query.FetchAllRows();
        ticker.stop();
        ASSERT_TRUE(query.AllRowsFetched());
        EXPECT_LE(largest, window);
        EXPECT_EQ(query.RecordCount(), window);
        // 100000 rows with a window of 1000 drop 99000, so the first row held is number 99001.
        EXPECT_EQ(query.RowsDropped(), rows - window);
        query.First();
        EXPECT_EQ(query.FieldByName(QStringLiteral("i"))->AsInteger(), rows - window + 1);
        query.Last();
        EXPECT_EQ(query.FieldByName(QStringLiteral("t"))->AsString(), QStringLiteral("Zeile %1").arg(rows));
        // Row numbers count from the start of the stream and not of the window: 99990 is still
        // held, while 99000, the last one dropped, must throw.
        query.MoveToRow(rows - 10);
        EXPECT_EQ(query.FieldByName(QStringLiteral("i"))->AsInteger(), rows - 10);
        EXPECT_THROW(query.MoveToRow(rows - window), EDatabaseError);
        EXPECT_THROW(query.Edit(), Exception);
        EXPECT_THROW(query.SetRowWindow(5), Exception) << "the window is set before Open";
    }
}

} // namespace
