// Runs that take time: Esc and a close request cancel on the server while the window and
// its connection stay; meanwhile F5, typing, the options and the keep-alive change nothing.
// Streams show rows before the last one; a cancel, a server error or a result past the
// limit mid-stream leave the grid empty and the connection usable; a killed backend is a
// clear error and the next run connects again.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Gorvath280/DM1.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "platform/query/PgQuery.h"

#include <QApplication>
#include <QKeyEvent>
#include <QThread>

namespace {

class SqlConsoleBackground : public SqlConsoleTest
{
protected:
    // True once the console's backend shows the statement as active.
    bool serverRuns(int pid, const QString& marker)
    {
        return mainDb().LoadBool(QStringLiteral("SELECT EXISTS(SELECT 1 FROM pg_stat_activity WHERE pid = :p AND state = 'active' "
                                                "AND position(:m in query) > 0)"),
                                 {pid, marker});
    }
    void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(form, &press);
    }
};

TEST_F(SqlConsoleBackground, EscCancelsALongRunAndTheWindowStays)
{
    for (TFormSql::TThreadMode mode : {TFormSql::tmRealThread, TFormSql::tmDefault}) {
        form->SetThreadMode(mode);
        select(QStringLiteral("SELECT pg_backend_pid()"));
        const int pid = cell(0, 0).toInt();
        ASSERT_GT(pid, 0);
        form->LastErrors()->clear();

        bool seen = false;
        int keepAliveTicks = 0;
        form->OnRunWait = [&] {
            if (seen || !serverRuns(pid, QStringLiteral("pg_sleep(30)")))
                return;
            seen = true;
            // Meanwhile: F5, typing into the table edit, the options and a keep-alive tick.
            EXPECT_TRUE(form->Running());
            pressKey(Qt::Key_F5);
            EXPECT_FALSE(form->SelectButton()->isEnabled());
            try {
                form->OptionsMenu()->DoPopup(form);
                ADD_FAILURE() << "options opened during a run";
            } catch (const EAbort&) {
            }
            form->NotifyTimerTimer();
            ++keepAliveTicks;
            pressKey(Qt::Key_Escape);
        };
        select(QStringLiteral("SELECT pg_sleep(30)"));
        form->OnRunWait = nullptr;
        EXPECT_TRUE(seen);
        EXPECT_EQ(keepAliveTicks, 1);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->Running());
        EXPECT_TRUE(form->SelectButton()->isEnabled());
        EXPECT_TRUE(log().contains(QStringLiteral("57014")) || log().contains(QStringLiteral("cancel"))) << log().toStdString();
        EXPECT_EQ(rows(), 0);
        // The same backend answers.
        select(QStringLiteral("SELECT pg_backend_pid()"));
        EXPECT_EQ(cell(0, 0).toInt(), pid);
    }
}

TEST_F(SqlConsoleBackground, CloseRequestCancelsTheWorker)
{
    form->SetThreadMode(TFormSql::tmRealThread);
    select(QStringLiteral("SELECT pg_backend_pid()"));
    const int pid = cell(0, 0).toInt();
    form->LastErrors()->clear();
    bool closed = true;
    bool asked = false;
    form->OnRunWait = [&] {
        if (asked || !serverRuns(pid, QStringLiteral("pg_sleep(31)")))
            return;
        asked = true;
        closed = form->close();
    };
    exec(QStringLiteral("SELECT pg_sleep(31)"));
    form->OnRunWait = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->SqlTimeLabel()->text().endsWith(QStringLiteral("ERROR")));
    EXPECT_TRUE(log().contains(QStringLiteral("57014")) || log().contains(QStringLiteral("cancel"))) << log().toStdString();
    // A second background run starts normally.
    exec(QStringLiteral("SELECT 1"));
    EXPECT_TRUE(form->DataSizeLabel()->text().contains(QStringLiteral("affected Rows"))) << log().toStdString();
}

TEST_F(SqlConsoleBackground, AMillionRowsStreamIn)
{
    bool partial = false;
    int firstRows = 0;
    bool bound = false;
    int resetsMidStream = 0;
    qint64 inserted = 0;
    // Rows arriving after the first ones are inserted rows: the grid never starts over.
    QObject::connect(grid(), &QAbstractItemModel::modelReset, form, [&] {
        if (bound && !form->LocalQuery()->AllRowsFetched())
            ++resetsMidStream;
    });
    QObject::connect(grid(), &QAbstractItemModel::rowsInserted, form, [&](const QModelIndex&, int first, int last) {
        if (bound)
            inserted += last - first + 1;
    });
    form->OnFirstRows = [&] {
        firstRows = rows();
        bound = true;
        partial = !form->LocalQuery()->AllRowsFetched();
        // Closing the data waits for the end of the run.
        Messages::Post(form, WM_ExecSQL_CloseData);
    };
    select(QStringLiteral("SELECT g, 'x' || g AS t FROM generate_series(1, 1000000) g"));
    EXPECT_TRUE(partial);
    EXPECT_GT(firstRows, 0);
    EXPECT_LT(firstRows, 1000000);
    EXPECT_EQ(resetsMidStream, 0);
    EXPECT_EQ(firstRows + inserted, 1000000);
    EXPECT_EQ(rows(), 1000000) << log().toStdString();
    EXPECT_EQ(cell(999999, 0).toInt(), 1000000);
    EXPECT_TRUE(form->DataSizeLabel()->text().startsWith(QStringLiteral("2 x ")));
    // Then the result goes.
    ProcessDeferred();
    EXPECT_EQ(form->CurDataSource(), nullptr);
    EXPECT_EQ(rows(), 0);
}

TEST_F(SqlConsoleBackground, MidStreamFailuresLeaveTheGridEmpty)
{
    const auto midStream = [&](const std::function<void()>& atFirstRows, const QString& sql) {
        form->LastErrors()->clear();
        form->OnFirstRows = atFirstRows;
        select(sql);
        form->OnFirstRows = nullptr;
        EXPECT_EQ(rows(), 0) << sql.toStdString();
        EXPECT_EQ(form->CurDataSource(), nullptr);
        EXPECT_TRUE(form->SqlTimeLabel()->text().endsWith(QStringLiteral("ERROR"))) << sql.toStdString();
        // The connection is usable at once.
        select(QStringLiteral("SELECT 42"));
        EXPECT_EQ(cell(0, 0).toInt(), 42) << log().toStdString();
    };
    const QString million = QStringLiteral("SELECT g, repeat('x', 50) FROM generate_series(1, 1000000) g");

    midStream([&] { pressKey(Qt::Key_Escape); }, million);
    EXPECT_TRUE(log().contains(QStringLiteral("57014")) || log().contains(QStringLiteral("cancel"))) << log().toStdString();

    midStream({}, QStringLiteral("SELECT 1 / (g - 900000) FROM generate_series(1, 1000000) g"));
    EXPECT_TRUE(log().contains(QStringLiteral("22012")) || log().contains(QStringLiteral("division"))) << log().toStdString();

    form->ResultByteLimit = 2'000'000;
    midStream({}, million);
    EXPECT_TRUE(log().contains(UExecSql::kTooLargeMessage)) << log().toStdString();
}

TEST_F(SqlConsoleBackground, KilledBackendIsAClearErrorAndTheNextRunReconnects)
{
    select(QStringLiteral("SELECT pg_backend_pid()"));
    const int pid = cell(0, 0).toInt();
    ASSERT_TRUE(mainDb().LoadBool(QStringLiteral("SELECT pg_terminate_backend(:p)"), {pid}));
    form->LastErrors()->clear();
    select(QStringLiteral("SELECT 1"));
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(log().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("EPgConnectionLost")) || log().contains(QStringLiteral("terminat"))) << log().toStdString();
    select(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_NE(cell(0, 0).toInt(), pid);
}

} // namespace

namespace {

// The application quits while a background ExecSql waits on the server: the statement is
// cancelled and the worker joined before the run handler returns.
TEST_F(SqlConsoleBackground, QuittingCancelsAndJoinsTheWorker)
{
    form->SetThreadMode(TFormSql::tmRealThread);
    select(QStringLiteral("SELECT pg_backend_pid()"));
    const int pid = cell(0, 0).toInt();
    ASSERT_GT(pid, 0);
    bool quit = false;
    bool workerSeen = false;
    form->OnRunWait = [&] {
        if (quit || !serverRuns(pid, QStringLiteral("pg_sleep(30)")))
            return;
        quit = true;
        workerSeen = form->SqlThread() && form->SqlThread()->isRunning();
        // Leaves every event loop of this thread, as the host's last window closing does.
        QCoreApplication::exit(0);
    };
    exec(QStringLiteral("SELECT pg_sleep(30)"));
    form->OnRunWait = nullptr;
    ASSERT_TRUE(quit);
    EXPECT_TRUE(workerSeen);
    EXPECT_EQ(form->SqlThread(), nullptr);
    EXPECT_FALSE(form->Running());
    EXPECT_FALSE(serverRuns(pid, QStringLiteral("pg_sleep(30)")));
    EXPECT_TRUE(log().contains(QStringLiteral("57014")) || log().contains(QStringLiteral("cancel"))) << log().toStdString();
}

} // namespace
