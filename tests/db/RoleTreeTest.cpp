// The role tree in the schema: a cycle stays refused when two sessions each close half of it.
#include "platform/db/PgConnection.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

TEST(RoleTreeTest, TwoSessionsClosingHalfACycleEachAreNotBothAccepted)
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO loginrole (lro_id, lro_parent, lro_bez) VALUES (10, 1, 'Einkauf'), (11, 1, 'Lager')"));
    TPgConnectParams p;
    p.host = TestDatabase::host();
    p.port = TestDatabase::port();
    p.user = TestDatabase::user();
    p.database = db.name();
    TPgConnection first;
    first.Open(p);
    first.BeginTransaction();
    first.Execute(QStringLiteral("UPDATE loginrole SET lro_parent = 11 WHERE lro_id = 10"));

    // The second session closes the other half while the first has not committed yet.
    PGconn* second = PQconnectdb(db.conninfo().toUtf8().constData());
    ASSERT_EQ(PQstatus(second), CONNECTION_OK);
    const int secondPid = PQbackendPID(second);
    ASSERT_EQ(PQsendQuery(second, "UPDATE loginrole SET lro_parent = 10 WHERE lro_id = 11"), 1);
    // It either waits for the first (a lock) or has already answered.
    const QDeadlineTimer bound(60000);
    bool answered = false;
    while (!bound.hasExpired()) {
        PQconsumeInput(second);
        if (!PQisBusy(second)) {
            answered = true;
            break;
        }
        if (db.count(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1 AND wait_event_type = 'Lock'").arg(secondPid)) == 1)
            break;
        QThread::msleep(5);
    }
    EXPECT_FALSE(answered) << "the second session did not wait for the first";
    first.Commit();
    QString secondState;
    while (PGresult* r = PQgetResult(second)) {
        if (secondState.isEmpty() || PQresultStatus(r) == PGRES_FATAL_ERROR)
            secondState = PQresultStatus(r) == PGRES_FATAL_ERROR ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE))
                                                                 : QStringLiteral("ok");
        PQclear(r);
    }
    PQfinish(second);
    EXPECT_EQ(secondState, QStringLiteral("23514"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT lro_parent FROM loginrole WHERE lro_id = 10")).toInt(), 11);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT lro_parent FROM loginrole WHERE lro_id = 11")).toInt(), 1);
}

} // namespace
