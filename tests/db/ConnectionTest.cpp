// The connection against the test run's PostgreSQL server.
#include "platform/db/PgConnection.h"
#include "platform/db/PgLargeObjects.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <future>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the event loop until the condition holds or the limit has passed.
bool waitFor(const std::function<bool()>& condition, int limitMs = 10000)
{
    // The limit covers the whole wait. The condition is tested before the deadline, so one that
    // already holds succeeds without any event being processed.
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Socket notifiers and queued signals are served only while events are processed, so
        // waiting by sleeping would never see them arrive. The short slice lets conditions that
        // query the server be tested again soon.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

TPgConnectParams paramsFor(const TestDatabase& db)
{
    TPgConnectParams p;
    p.host = TestDatabase::host();
    p.port = TestDatabase::port();
    p.user = TestDatabase::user();
    p.database = db.name();
    // SessionIsSetUp reads this name back from the server.
    p.applicationName = QStringLiteral("qor_db_test");
    return p;
}

// Runs the action and returns a copy of the caught exception, so a test can look at its fields
// outside the handler. A wrong exception or none is recorded as a failure and an E with no message
// is returned, which lets the test run on. E must be constructible from a QString.
template <typename E>
E expectThrow(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return E(QString());
    }
    ADD_FAILURE() << "no exception";
    return E(QString());
}

// Each test gets its own fixture with a fresh TestDatabase and an open connection. Statements sent
// through db run in a second session, which the tests use to see what others can see of conn's
// work, to notify it and to end it.
class PgConnectionTest : public testing::Test
{
protected:
    void SetUp() override { conn.Open(paramsFor(db)); }

    QVariant scalar(const QString& sql, const TPgValues& params = {}, const TPgValues& macros = {})
    {
        const TPgResult r = conn.Execute(sql, params, macros);
        // No row and a NULL both come back as an invalid QVariant, so a caller cannot tell them
        // apart here.
        return r.RowCount() ? r.Value(0, 0) : QVariant();
    }

    // Sent through db's session, so conn is not told. It finds out when it next uses its socket or
    // when events are processed, and the tests on lost connections differ in which of the two
    // comes first.
    void terminateBackend() { db.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(conn.BackendPid())); }

    // Declared before conn so that conn is destroyed first and the database outlives the
    // connection to it.
    TestDatabase db;
    TPgConnection conn;
};

TEST_F(PgConnectionTest, SessionIsSetUp)
{
    EXPECT_EQ(scalar(QStringLiteral("SHOW DateStyle")).toString(), QStringLiteral("ISO, DMY"));
    EXPECT_EQ(scalar(QStringLiteral("SHOW standard_conforming_strings")).toString(), QStringLiteral("on"));
    EXPECT_EQ(scalar(QStringLiteral("SHOW client_encoding")).toString(), QStringLiteral("UTF8"));
    EXPECT_EQ(scalar(QStringLiteral("SHOW application_name")).toString(), QStringLiteral("qor_db_test"));
    EXPECT_TRUE(conn.IsOpen());
    EXPECT_GT(conn.BackendPid(), 0);
}

TEST_F(PgConnectionTest, TypedValuesAndNullRoundTrip)
{
    // The values sit where a conversion could lose something: 9000000000 does not fit 32 bits, 0.1
    // has no exact binary form, 24:00:00 is a valid time distinct from midnight, and 3723456789
    // microseconds are 01:02:03.456789. The bytea value gives its length because it starts with a
    // zero byte.
    const struct {
        const char* type;
        QVariant value;
    } cases[] = {
        {"int4", QVariant(-42)},
        {"int8", QVariant(qlonglong(9000000000LL))},
        {"float8", QVariant(0.1)},
        {"numeric", QVariant::fromValue(*TDecimal::Parse("1234.5"))},
        {"bool", QVariant(true)},
        {"text", QVariant(QString::fromUtf8("Grüße 'x' \\ \"y\" €"))},
        {"date", QVariant(QDate(2024, 2, 29))},
        {"time", QVariant::fromValue(*TTimeOfDay::Parse(std::string_view("23:59:58.125001")))},
        {"time", QVariant::fromValue(*TTimeOfDay::Parse(std::string_view("24:00:00")))},
        {"timetz", QVariant::fromValue(*TTimeOfDay::Parse(std::string_view("00:00:00.000001+05:30")))},
        {"timestamp", QVariant::fromValue(*TTimestamp::WallClock(1999, 12, 31, 3723456789LL))},
        {"bytea", QVariant(QByteArray("\x00\x01'\\\xff", 5))},
    };
    for (const auto& c : cases) {
        // Both marks take the same type name, so the value and the NULL go through the same cast.
        // The parser must also tell the parameter :v from the cast that follows it.
        const QString sql = QStringLiteral("SELECT :v::%1, :n::%1").arg(QLatin1String(c.type));
        const TPgResult r = conn.Execute(sql, {{QStringLiteral("v"), c.value}, {QStringLiteral("n"), QVariant()}});
        EXPECT_EQ(r.Value(0, 0), c.value) << c.type;
        // QVariant treats an int and a qlonglong of equal value as equal, so the type is compared
        // separately.
        EXPECT_EQ(r.Value(0, 0).typeId(), c.value.typeId()) << c.type;
        EXPECT_TRUE(r.IsNull(0, 1)) << c.type;
        EXPECT_FALSE(r.Value(0, 1).isValid()) << c.type;
    }
    // An empty string is a value, not NULL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT :v::text IS NULL"), {{QStringLiteral("v"), QString(QLatin1String(""))}}), QVariant(false));
}

TEST_F(PgConnectionTest, ResultDescribesColumns)
{
    const TPgResult r = conn.Execute(QStringLiteral("SELECT 1::int2 AS \"Small\", 'a'::varchar AS v, NULL::date AS d"));
    ASSERT_EQ(r.ColumnCount(), 3);
    EXPECT_EQ(r.ColumnName(0), QStringLiteral("Small"));
    // The column is named v, so finding it as V shows that the lookup ignores case.
    EXPECT_EQ(r.ColumnIndex(QStringLiteral("V")), 1);
    EXPECT_EQ(r.ColumnIndex(QStringLiteral("nope")), -1);
    EXPECT_EQ(r.ColumnType(0), PgTypes::Int2);
    EXPECT_EQ(r.ColumnType(1), PgTypes::Varchar);
    EXPECT_EQ(r.ColumnType(2), PgTypes::Date);
    EXPECT_EQ(r.RowCount(), 1);
}

// Values with quotes, backslashes, dollar quotes and separators stay data, whether they
// go in as bound parameters, as escaped macros or inlined into a several-statement text.
TEST_F(PgConnectionTest, HostileValuesAndNamesStayData)
{
    const QStringList hostile{
        QStringLiteral("O'Brien"), QStringLiteral("back\\slash\\"), QStringLiteral("'; DROP TABLE victim; --"),
        QStringLiteral("$$; DROP TABLE victim; $$"), QStringLiteral("a;b"), QStringLiteral("\"quoted\""),
        QStringLiteral("/* c */ :p &m"), QStringLiteral("E'\\''"), QStringLiteral("$tag$")};
    conn.Execute(QStringLiteral("CREATE TABLE victim (v text)"));
    for (const QString& value : hostile) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT :v::text"), {{QStringLiteral("v"), value}}).toString(), value);
        // A macro is put into the text as it stands, so the value has to be escaped first;
        // EscapeString also supplies the surrounding quotes, as the statement has none.
        EXPECT_EQ(scalar(QStringLiteral("SELECT &v"), {}, {{QStringLiteral("v"), conn.EscapeString(value)}}).toString(), value);
        // The same parameter appears in both statements but takes one entry in the list, so each
        // value is stored twice.
        conn.ExecuteOrdered(QStringLiteral("INSERT INTO victim VALUES (:a); INSERT INTO victim VALUES (:a)"), {value});
        // The space makes the name usable only when quoted, even for values that would pass as
        // plain names.
        const QString name = QStringLiteral("t ") + value;
        conn.Execute(QStringLiteral("CREATE TABLE &n (&c int)"), {},
                     {{QStringLiteral("n"), conn.EscapeName(name)}, {QStringLiteral("c"), conn.EscapeName(value)}});
        // Looks the name up as a string in the catalog, which shows that the table was created
        // under exactly this name and not under a shortened or altered one.
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = %1").arg(conn.EscapeString(name))), 1)
            << value.toStdString();
    }
    // Nine values inserted twice make 18 rows. The query would fail outright if one of the values
    // had dropped the table.
    EXPECT_EQ(db.count(QStringLiteral("SELECT v FROM victim")), hostile.size() * 2);
    for (const QString& value : hostile)
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM victim WHERE v = %1").arg(conn.EscapeString(value))), 2)
            << value.toStdString();
}

TEST_F(PgConnectionTest, SeveralStatementsRunInOneText)
{
    // PostgreSQL accepts only one statement per text when parameters are bound, so this text needs
    // its values written into it. The byte array gives its length because its first byte is zero.
    conn.ExecuteOrdered(QStringLiteral("CREATE TABLE s (a text, b bytea, c int); INSERT INTO s VALUES (:a, :b, :c);"),
                        {QStringLiteral("x'y"), QByteArray("\x00\x01", 2), 7});
    const TPgResult r = conn.Execute(QStringLiteral("SELECT a, b, c FROM s"));
    ASSERT_EQ(r.RowCount(), 1);
    EXPECT_EQ(r.Value(0, 0), QVariant(QStringLiteral("x'y")));
    EXPECT_EQ(r.Value(0, 1), QVariant(QByteArray("\x00\x01", 2)));
    EXPECT_EQ(r.Value(0, 2), QVariant(7));
}

TEST_F(PgConnectionTest, ParameterWithoutValueIsAnError)
{
    // The first call lacks the value for :b by name, the second gives one value for two parameters
    // by order.
    EXPECT_THROW(conn.Execute(QStringLiteral("SELECT :a, :b"), {{QStringLiteral("a"), 1}}), Exception);
    EXPECT_THROW(conn.ExecuteOrdered(QStringLiteral("SELECT :a, :b"), {1}), Exception);
}

TEST_F(PgConnectionTest, ServerErrorCarriesItsFields)
{
    const auto e = expectThrow<EPgError>([&] {
        conn.Execute(QStringLiteral("SELECT 1 FROM &t WHERE :p = 1 AND nosuchcol = 2"), {{QStringLiteral("p"), 1}},
                     {{QStringLiteral("t"), QStringLiteral("pg_class")}});
    });
    // 42703 is PostgreSQL's code for an undefined column.
    EXPECT_EQ(e.ErrorCode(), QStringLiteral("42703"));
    EXPECT_EQ(e.Severity(), QStringLiteral("ERROR"));
    EXPECT_TRUE(e.Message().contains(QLatin1String("nosuchcol")));
    EXPECT_EQ(e.Statement(), QStringLiteral("SELECT 1 FROM &t WHERE :p = 1 AND nosuchcol = 2"));
    // The position points into the caller's text, not the rewritten one.
    EXPECT_EQ(e.Position(), e.Statement().indexOf(QLatin1String("nosuchcol")) + 1);

    conn.Execute(QStringLiteral("CREATE TABLE u (k int PRIMARY KEY); INSERT INTO u VALUES (1)"));
    const auto dup = expectThrow<EPgError>([&] { conn.Execute(QStringLiteral("INSERT INTO u VALUES (1)")); });
    // 23505 is a unique violation, for which the server also sends a detail text naming the key.
    EXPECT_EQ(dup.ErrorCode(), QStringLiteral("23505"));
    EXPECT_FALSE(dup.DetailMsg().isEmpty());
    EXPECT_TRUE(conn.IsOpen());
}

TEST_F(PgConnectionTest, AutocommitAndExplicitTransactions)
{
    conn.Execute(QStringLiteral("CREATE TABLE tx (v int)"));
    conn.Execute(QStringLiteral("INSERT INTO tx VALUES (1)"));
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM tx")), 1); // seen by another session at once

    conn.BeginTransaction();
    EXPECT_TRUE(conn.InTransaction());
    // The refused second start must leave the first transaction running, as the insert and the
    // rollback below depend on it.
    EXPECT_THROW(conn.BeginTransaction(), Exception);
    conn.Execute(QStringLiteral("INSERT INTO tx VALUES (2)"));
    // The other session still counts 1 because the second row is not committed.
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM tx")), 1);
    conn.Rollback();
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM tx")), 1);

    conn.BeginTransaction();
    conn.Execute(QStringLiteral("INSERT INTO tx VALUES (3)"));
    conn.Commit();
    EXPECT_FALSE(conn.InTransaction());
    // Rows 1 and 3 remain; row 2 went with the rollback.
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM tx")), 2);
}

TEST_F(PgConnectionTest, DeferredConstraintFailsAtCommit)
{
    conn.Execute(QStringLiteral("CREATE TABLE parent (id int PRIMARY KEY);"
                                "CREATE TABLE child (p int REFERENCES parent DEFERRABLE INITIALLY DEFERRED)"));
    conn.BeginTransaction();
    conn.Execute(QStringLiteral("INSERT INTO child VALUES (99)")); // accepted until COMMIT
    // The foreign key is checked only now, so the error comes from COMMIT itself. 23503 is the
    // foreign key violation.
    const auto e = expectThrow<EPgError>([&] { conn.Commit(); });
    EXPECT_EQ(e.ErrorCode(), QStringLiteral("23503"));
    // The server has already rolled back when COMMIT fails, so the caller must not be left in a
    // transaction that needs a Rollback.
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM child")), 0);
}

TEST_F(PgConnectionTest, CommitOfFailedTransactionAnsweredWithRollbackIsAnError)
{
    conn.Execute(QStringLiteral("CREATE TABLE f (v int)"));
    conn.BeginTransaction();
    conn.Execute(QStringLiteral("INSERT INTO f VALUES (1)"));
    // The division by zero puts the transaction into the failed state, in which the server can
    // only end it.
    EXPECT_THROW(conn.Execute(QStringLiteral("SELECT 1/0")), EPgError);
    // PostgreSQL answers COMMIT in a failed transaction with a plain ROLLBACK and no error. Commit
    // has to notice that and raise one, or the caller would believe the row was stored.
    const auto e = expectThrow<EPgError>([&] { conn.Commit(); });
    EXPECT_EQ(e.ErrorCode(), QStringLiteral("40000"));
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM f")), 0);
}

TEST_F(PgConnectionTest, NotificationsArriveOnTheMainThread)
{
    // Keeps the thread the handler ran on along with the signal's arguments.
    struct Received {
        QString channel;
        int pid;
        QString payload;
        QThread* thread;
    };
    QList<Received> received;
    // Connected without a receiver object, so the lambda runs directly on whichever thread emits
    // the signal. The recorded thread is therefore the emitting one.
    QObject::connect(&conn, &TPgConnection::Notification, [&](const QString& channel, int pid, const QString& payload) {
        received.append({channel, pid, payload, QThread::currentThread()});
    });
    // LISTEN takes a name and no parameters, so the channel goes in as a macro; its capitals and
    // space survive only in quotes.
    conn.Execute(QStringLiteral("LISTEN &c"), {}, {{QStringLiteral("c"), conn.EscapeName(QStringLiteral("Qor Chan"))}});

    // From another session while this one is idle: the socket notifier picks it up.
    db.exec(QStringLiteral("NOTIFY \"Qor Chan\", 'from outside'"));
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].channel, QStringLiteral("Qor Chan"));
    EXPECT_EQ(received[0].payload, QStringLiteral("from outside"));
    // The pid is that of the notifying session, here db's.
    EXPECT_NE(received[0].pid, conn.BackendPid());
    EXPECT_EQ(received[0].thread, QCoreApplication::instance()->thread());

    // Arriving with the result of a statement on a worker thread: handed over afterwards.
    std::thread worker([&] { conn.Execute(QStringLiteral("SELECT pg_notify('Qor Chan', 'from worker')")); });
    worker.join();
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].payload, QStringLiteral("from worker"));
    // This time the connection notified itself, so the pid is its own.
    EXPECT_EQ(received[1].pid, conn.BackendPid());
    EXPECT_EQ(received[1].thread, QCoreApplication::instance()->thread());
}

// A notification that arrives while another thread holds the connection is picked up
// once that thread lets go, not lost with a paused socket watcher.
TEST_F(PgConnectionTest, NotificationWhileAnotherThreadHoldsTheConnection)
{
    QStringList payloads;
    QObject::connect(&conn, &TPgConnection::Notification,
                     [&](const QString&, int, const QString& payload) { payloads.append(payload); });
    conn.Execute(QStringLiteral("LISTEN qor_busy"));
    // The test polls the raw socket itself, to know when the notification has arrived without
    // reading it.
    const int socket = PQsocket(conn.Handle());

    std::promise<void> locked;
    std::promise<void> release;
    // Takes the connection, reports that it has it, and keeps it until the test says otherwise.
    std::thread holder([&] {
        TPgConnectionLock guard(conn);
        locked.set_value();
        release.get_future().wait();
    });
    // The NOTIFY must not go out before the lock is held, or the watcher could deliver it at once.
    locked.get_future().wait();
    db.exec(QStringLiteral("NOTIFY qor_busy, 'while busy'"));
    pollfd readable{socket, POLLIN, 0};
    // Waits until the bytes are at the socket, so that processing events right after this is sure
    // to find it readable.
    ASSERT_EQ(::poll(&readable, 1, 10000), 1);
    QCoreApplication::processEvents(); // the watcher fires now and finds the connection taken
    EXPECT_TRUE(payloads.isEmpty());
    // Has to come before the join, since the holder waits for it.
    release.set_value();
    holder.join();
    ASSERT_TRUE(waitFor([&] { return !payloads.isEmpty(); }));
    EXPECT_EQ(payloads.first(), QStringLiteral("while busy"));
}

TEST_F(PgConnectionTest, NoticesArriveAsSignals)
{
    QList<TPgNotice> notices;
    QObject::connect(&conn, &TPgConnection::Notice, [&](const TPgNotice& n) { notices.append(n); });
    // The % in the format is replaced by 42 on the server. The hint travels as a field of its own
    // and must not end up in the message.
    conn.Execute(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'hallo %', 42 USING HINT = 'tip'; END $$"));
    ASSERT_TRUE(waitFor([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices[0].message, QStringLiteral("hallo 42"));
    EXPECT_EQ(notices[0].hint, QStringLiteral("tip"));
    EXPECT_EQ(notices[0].severity, QStringLiteral("NOTICE"));
}

// The statement another thread runs while a test cancels or closes: long enough that only
// the cancel can end it, short enough that a cancel that never arrives fails the test
// instead of holding the run.
const QString LongStatement = QStringLiteral("SELECT pg_sleep(60)");

TEST_F(PgConnectionTest, CancelStopsAStatementRunningOnAnotherThread)
{
    // Written by the worker and read only after the join, so it needs no lock. It is declared
    // before the worker because the jthread joins when it is destroyed, which keeps the pointer
    // alive for as long as the worker can write to it.
    std::unique_ptr<Exception> error;
    std::jthread worker([&] {
        try {
            conn.Execute(LongStatement);
        } catch (...) {
            error = Exception::FromCurrent();
        }
    });
    // Asks from the second session whether the server is already running the sleep. A cancel sent
    // before that would find nothing to stop, and the statement would then run its full time.
    const QString running = QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1 AND state = 'active' "
                                           "AND query LIKE 'SELECT pg_sleep%'")
                                .arg(conn.BackendPid());
    ASSERT_TRUE(waitFor([&] { return db.count(running) == 1; }, 60000));
    ASSERT_TRUE(conn.Cancel());
    worker.join();
    ASSERT_TRUE(error);
    // A statement timeout has the same code 57014, so only the text shows that the cancel request
    // was what ended it.
    EXPECT_TRUE(error->Message().contains(QStringLiteral("user request"))) << error->Message().toStdString();
    ASSERT_TRUE(error->InheritsFrom(QStringLiteral("EPgError")));
    // A cancelled statement must not pass for a broken connection, since the session goes on.
    EXPECT_FALSE(error->InheritsFrom(QStringLiteral("EPgConnectionLost")));
    // The cast relies on the class check two lines up, which ends the test if it fails.
    EXPECT_EQ(static_cast<const EPgError&>(*error).ErrorCode(), QStringLiteral("57014"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 5")), QVariant(5)); // still usable
}

TEST_F(PgConnectionTest, CloseDoesNotWaitForALongStatementOfAnotherThread)
{
    std::unique_ptr<Exception> error;
    std::jthread worker([&] {
        try {
            conn.Execute(LongStatement);
        } catch (...) {
            error = Exception::FromCurrent();
        }
    });
    // The worker must be inside the statement before Close is called, otherwise the test would not
    // show that Close ends a running one.
    const QString running = QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1 AND state = 'active'")
                                .arg(conn.BackendPid());
    ASSERT_TRUE(waitFor([&] { return db.count(running) == 1; }, 60000));
    conn.Close();
    worker.join();
    ASSERT_TRUE(error);
    // Only the general class is asked for, because the point is that the worker gets an error and
    // not which one.
    EXPECT_TRUE(error->InheritsFrom(QStringLiteral("EPgError")));
    EXPECT_FALSE(conn.IsOpen());
}

TEST_F(PgConnectionTest, ThreadsTakeTurnsOnOneConnection)
{
    // Three threads may count at the same time.
    std::atomic<int> wrong{0};
    // Each caller passes its own base, so the ranges 0 to 199, 100000 to 100199 and 200000 to
    // 200199 never meet. A result handed to the wrong thread therefore shows as a wrong number.
    auto work = [&](int base) {
        for (int i = 0; i < 200; ++i) {
            const TPgResult r = conn.ExecuteOrdered(QStringLiteral("SELECT :v::int + 0"), {base + i});
            if (r.Value(0, 0).toInt() != base + i)
                ++wrong;
        }
    };
    std::thread a(work, 0);
    std::thread b(work, 100000);
    // The test's own thread takes part as the third user of the connection.
    work(200000);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(PgConnectionTest, LostConnectionRaisesItsOwnError)
{
    terminateBackend();
    // No events were processed since the backend was ended, so it is this statement that runs into
    // the loss.
    const auto e = expectThrow<EPgConnectionLost>([&] { conn.Execute(QStringLiteral("SELECT 1")); });
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_FALSE(conn.IsOpen());
    // Once lost, the connection keeps raising the same class for statements and for new
    // transactions until it is opened again.
    EXPECT_THROW(conn.Execute(QStringLiteral("SELECT 1")), EPgConnectionLost);
    EXPECT_THROW(conn.BeginTransaction(), EPgConnectionLost);

    conn.Open(paramsFor(db)); // a fresh session works again
    EXPECT_EQ(scalar(QStringLiteral("SELECT 1")), QVariant(1));
}

TEST_F(PgConnectionTest, LossSeenWhileIdleStopsWatchingQuietly)
{
    terminateBackend();
    // No statement is sent here; the loss is noticed only because waitFor processes events.
    ASSERT_TRUE(waitFor([&] { return !conn.IsOpen(); }));
    EXPECT_THROW(conn.Execute(QStringLiteral("SELECT 1")), EPgConnectionLost);
    // Known lost before COMMIT was sent: nothing was committed, so no "unknown" outcome.
    EXPECT_THROW(conn.Commit(), EPgConnectionLost);
}

TEST_F(PgConnectionTest, LossDuringCommitLeavesTheOutcomeUnknown)
{
    conn.Execute(QStringLiteral("CREATE TABLE c (v int)"));
    conn.BeginTransaction();
    conn.Execute(QStringLiteral("INSERT INTO c VALUES (1)"));
    // Nothing processes events between this and Commit, so the connection still counts as open and
    // the loss comes to light during COMMIT. At that point the client cannot know whether the
    // server had finished it.
    terminateBackend();
    EXPECT_THROW(conn.Commit(), EPgCommitUnknown);
}

TEST_F(PgConnectionTest, PasswordNeverInErrorText)
{
    TPgConnectParams p = paramsFor(db);
    p.password = QStringLiteral("s3cr3t-Pw");
    // A database that does not exist makes Open fail even where the server asks for no password,
    // so there is an error text to look at.
    p.database = QStringLiteral("no_such_db");
    TPgConnection other;
    const auto e = expectThrow<EPgError>([&] { other.Open(p); });
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_FALSE(e.Message().contains(QLatin1String("s3cr3t-Pw"))) << e.Message().toStdString();
    EXPECT_FALSE(p.Describe().contains(QLatin1String("s3cr3t-Pw")));
    EXPECT_FALSE(other.IsOpen());
    // A connection that was never opened raises the same class as a lost one.
    EXPECT_THROW(other.Execute(QStringLiteral("SELECT 1")), EPgConnectionLost);
}

TEST_F(PgConnectionTest, SilentServerEndsInConnectTimeoutNotAHang)
{
    // A socket that completes the TCP handshake but never answers the start-up packet.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, which lets the system choose a free one; getsockname reads it back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The system completes handshakes for queued connections on its own, so no accept is needed
    // for the client to believe it is connected.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

    TPgConnectParams p = paramsFor(db);
    p.host = QStringLiteral("127.0.0.1");
    p.port = ntohs(addr.sin_port);
    // Bounds the wait for the start-up answer and so how long the test takes.
    p.connectTimeoutSeconds = 2;
    TPgConnection other;
    EXPECT_THROW(other.Open(p), EPgError);
    ::close(listener);
}

TEST_F(PgConnectionTest, LargeObjectsRoundTrip)
{
    TPgLargeObjects lo(conn);
    // After the loop the bytes run through all 256 values, zero included, so text handling or a
    // cut at a zero byte would show.
    QByteArray data(70000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    const PgTypes::Oid id = lo.Create(data);
    // 0 is never a valid object id in PostgreSQL.
    EXPECT_GT(id, 0u);
    EXPECT_EQ(lo.Read(id), data);
    // Three bytes written at offset 69998 replace the last two and add one, so the object grows
    // from 70000 to 70001 bytes.
    lo.Write(id, data.size() - 2, QByteArray("XYZ"));
    const QByteArray grown = lo.Read(id);
    EXPECT_EQ(grown.size(), data.size() + 1);
    EXPECT_EQ(grown.right(3), QByteArray("XYZ"));
    // An object without content must read back as empty and not as an error.
    EXPECT_EQ(lo.Read(lo.Create(QByteArray())), QByteArray());
    lo.Unlink(id);
    const auto e = expectThrow<EPgError>([&] { lo.Read(id); });
    // 42704 is the code for an object that does not exist, which is what reading after Unlink must
    // report.
    EXPECT_EQ(e.ErrorCode(), QStringLiteral("42704"));
}

} // namespace
