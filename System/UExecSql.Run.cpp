// The SQL console's run handler: every way of running goes through btSelectClick.
#include "System/UExecSql.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/db/PgSqlText.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace UExecSql;

namespace {

// True only when the sender is a menu item and also bears this object name. A null sender or a
// button gives false, so btSelectClick can test its sender against item names without checking it
// first.
bool isItem(QObject* sender, const char* name)
{
    return sender && qobject_cast<TMenuItem*>(sender) && sender->objectName() == QLatin1String(name);
}

// Divides nanoseconds, so fractions of a millisecond survive: 2,500,000 ns gives 2.5.
double msSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// A refusal shown like a statement error (in the run log at its place).
class EExecSqlRefused : public Exception
{
    QOR_EXCEPTION(EExecSqlRefused, Exception)
};

} // namespace

// The mode is kept only in the check marks of the menu. The items are asked in a fixed order, so
// the real thread wins if several are checked, and tmDefault is the answer when none of the three
// is. runExec and runOpen test for tmRealThread alone.
TFormSql::TThreadMode TFormSql::ThreadMode() const
{
    if (MenuItem(QStringLiteral("miQueryInThreadsRealThread"))->Checked())
        return tmRealThread;
    if (MenuItem(QStringLiteral("miQueryInThreadsAlways"))->Checked())
        return tmAlways;
    if (MenuItem(QStringLiteral("miQueryInThreadsDisable"))->Checked())
        return tmNever;
    return tmDefault;
}

void TFormSql::SetThreadMode(TThreadMode mode)
{
    // The place of a name here must equal the integer value of its TThreadMode, because the loop
    // compares the index with the mode. Mode 3 checks the fourth item and unchecks the other
    // three. A change to the order of the enum needs the same change here.
    static const char* const names[] = {"miQueryInThreadsDefault", "miQueryInThreadsAlways", "miQueryInThreadsDisable",
                                        "miQueryInThreadsRealThread"};
    for (int i = 0; i < 4; ++i)
        MenuItem(QString::fromLatin1(names[i]))->SetChecked(i == int(mode));
}

// Asked anew on each call, so the answer follows the menu item at that moment. Callers compare the
// address of the result with m_execConnection to learn whether they work on the console's own
// connection.
TQorConnection& TFormSql::ConnectionInUse() const
{
    if (MenuItem(QStringLiteral("miIsolatedConnect"))->Checked() || !DM1)
        return *m_execConnection;
    return DM1->GetConnection();
}

// Chooses the query and the data source of the next run. m_localQuery and m_localDataSrc must
// change as a pair: runOpen opens through the one and hands the other to the grid. A sender that
// is a known item decides first, then the checked items, and the standard business object is the
// fallback.
void TFormSql::miQueryIsTQorQuery2Click(QObject* sender)
{
    TQorConnection& connection = ConnectionInUse();
    // A user who switches the query type while a result is open resets the console first. The
    // reset comes back here through cleanUp with a null sender, which skips this branch and so
    // ends the recursion. During a run m_running keeps the branch out.
    if (sender && m_localQuery && m_localQuery->Active() && !m_running)
        btSelectClick(nullptr);
    // Only inactive queries are moved to the connection in use; an open one stays on the
    // connection it was opened on.
    if (!m_purePgQuery->Active())
        m_purePgQuery->SetConnection(&connection);
    if (!m_localQorQuery->Active())
        m_localQorQuery->SetQorConnection(&connection);
    for (TQorClass* business : {static_cast<TQorClass*>(m_localServSql), static_cast<TQorClass*>(m_cachedServSql)})
        if (!business->FGetActive())
            business->FGetQuerySql()->SetQorConnection(&connection);
    if (isItem(sender, "miCachedSelect")) {
        m_localQuery = m_cachedServSql->FGetQuerySql();
        m_localDataSrc = m_cachedServSql;
    } else if (isItem(sender, "miStandardSQL")) {
        m_localQuery = m_localServSql->FGetQuerySql();
        m_localDataSrc = m_localServSql;
    } else if (MenuItem(QStringLiteral("miQueryIsTPgQuery"))->Checked()) {
        m_localQuery = m_purePgQuery;
        m_localDataSrc = m_pureDataSource;
    } else if (MenuItem(QStringLiteral("miQueryIsTQorQuery2"))->Checked()) {
        m_localQuery = m_localQorQuery;
        m_localDataSrc = m_myDataSource;
    } else {
        m_localQuery = m_localServSql->FGetQuerySql();
        m_localDataSrc = m_localServSql;
    }
}

// Shows a foreign data source or dataset without running anything. The source component travels in
// m_linkComp, because btSelectClick takes a single sender, and the guard clears it afterwards. If
// a run is in progress, btSelectClick returns at once and the link is not shown.
void TFormSql::ShowComponentLink(QObject* dataSourceOrSet, QObject* sourceComp)
{
    m_linkComp = sourceComp;
    const auto clear = qScopeGuard([this] { m_linkComp = nullptr; });
    btSelectClick(dataSourceOrSet);
}

// Asks the server to stop and returns without waiting. The run ends later, when the cancelled
// statement comes back to the method that waits for it. False means that there was nothing to
// cancel.
bool TFormSql::CancelRun()
{
    if (!m_running)
        return false;
    m_cancelled = true;
    // Works without the connection's lock, from the thread that waits.
    m_execConnection->Cancel();
    // When the run uses the main connection, the cancel above does not reach its statement, so it
    // is sent there as well.
    if (DM1 && &ConnectionInUse() != m_execConnection.get())
        DM1->GetConnection().Cancel();
    return true;
}

QString TFormSql::headerTitle() const
{
    return m_title;
}

// Brings the console back to an empty state before each run and on a reset. The views are detached
// first, so that they no longer hang on the datasets closed further down. The sender decides two
// things: whether this counts as a run of the SELECT button, and whether the form itself asks,
// which also drops the cache view.
void TFormSql::cleanUp(QObject* sender)
{
    Q_UNUSED(sender);
    m_gridModel->SetDataSource(nullptr);
    m_plainModel->SetDataSource(nullptr);
    static_cast<TQorDBNavigator*>(m_navigator)->SetDataSource(nullptr);
    m_selectRun = sender == m_btSelect;
    m_edSqlTime->setText(QStringLiteral("-"));
    m_edGridTime->setText(QStringLiteral("-"));
    m_edDataSize->setText(QStringLiteral("-"));
    m_pendingNotify.clear();
    m_meNotify->clear();
    m_meNotify->hide();
    m_lbNotifyCount->hide();
    // The full-text filter belongs to the result it was typed for.
    m_edFullTextFilter->clear();
    // The property marks a filter that the full-text field has set. A query without the mark keeps
    // its filter state and its handler.
    for (TDataSet* q : {static_cast<TDataSet*>(m_localQorQuery), static_cast<TDataSet*>(m_localServSql->FGetQuerySql()),
                        static_cast<TDataSet*>(m_cachedServSql->FGetQuerySql())}) {
        if (!q->property("FilterFullText").toString().isEmpty()) {
            q->setProperty("FilterFullText", QString());
            q->SetFiltered(false);
            q->OnFilterRecord = nullptr;
        }
    }
    for (TPgQuery* q : {static_cast<TPgQuery*>(m_purePgQuery), static_cast<TPgQuery*>(m_localQorQuery)}) {
        q->Close();
        q->SetSQL(QString());
        q->OnStreamWait = nullptr;
        q->OnStreamEnd = nullptr;
    }
    // A dataset link may have put a foreign dataset into this source; the console's own query goes
    // back in.
    m_myDataSource->SetDataSet(m_localQorQuery);
    // Closing the form drops the cache view of its last cached select.
    if (sender == this && m_cachedServSql->FGetQuerySql()->QorConnection()
        && m_cachedServSql->FGetQuerySql()->QorConnection()->Connected()) {
        // RemoveCacheView must run while the SQL text is still set, for the loop below empties it.
        // A failure is logged and goes no further, so the rest of the clean-up still happens.
        try {
            if (!m_cachedServSql->Sql().trimmed().isEmpty())
                m_cachedServSql->RemoveCacheView();
            m_cachedServSql->Set_StandardSQL(QString());
        } catch (const std::exception& e) {
            TDM1::LogEvent(QStringLiteral("TFormSql.btSelectClick - RemoveCacheView"), e);
        }
    }
    for (TServSQL2* business : {m_localServSql, static_cast<TServSQL2*>(m_cachedServSql)}) {
        business->Close();
        business->FGetQuerySql()->OnStreamWait = nullptr;
        business->FGetQuerySql()->OnStreamEnd = nullptr;
        business->Set_StandardSQL(QString());
        business->SetSql(QString());
    }
    m_cachedServSql->SelectSql.clear();
    m_edSqlTable->setReadOnly(false);
    m_edFieldAliasTable->setReadOnly(false);
    m_curDataSource = nullptr;
    m_rowsAffectedResult = false;
    m_explainResult = false;
    ClearFields(false);
    // The null sender makes the choice depend on the checked items alone and keeps this call from
    // starting another reset.
    miQueryIsTQorQuery2Click(nullptr);
}

// Connects the connection in use if it is not connected yet. ExecConnectionAfterConnect follows
// only a new connect of the console's own connection, not one of the main connection.
void TFormSql::ensureConnected()
{
    TQorConnection& connection = ConnectionInUse();
    if (connection.Connected())
        return;
    try {
        connection.Connect();
        if (&connection == m_execConnection.get())
            ExecConnectionAfterConnect();
    } catch (const EPgError& e) {
        // The reason stays with the message (server down, login refused, unknown role).
        TavrinUtils::RaiseCriticalError(QStringLiteral("Keine Verbindung zur Database\r\n\r\n") + e.Message());
    }
    // Covers a Connect that returns without an error and still leaves no connection.
    if (!connection.Connected())
        TavrinUtils::RaiseCriticalError(QStringLiteral("Keine Verbindung zur Database"));
}

// Keeps the event loop of this thread alive until done() is true. Clicks and keys are therefore
// handled during the wait, and the m_running test in btSelectClick is what holds off a second run.
// It may return with done() still false when the application quits, so a caller must not take the
// end of the wait for the end of the work.
void TFormSql::waitFor(const std::function<bool()>& done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    QElapsedTimer clock;
    clock.start();
    const QString base = m_edSqlTime->text();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        m_edSqlTime->setText(FormatN0(msSince(clock)) + QStringLiteral(" msec"));
        // A copy: the handler may replace itself.
        if (const auto wait = OnRunWait)
            wait();
        if (done())
            loop.quit();
    });
    // A finishing step wakes the loop at once.
    QTimer poll;
    // The slower tick updates the time display and calls OnRunWait; this one only looks for the
    // end. Work that is done after 12 ms is noticed at about 15 ms and not at 50.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start();
    poll.start();
    loop.exec();
    Q_UNUSED(base);
    // The loop also ends when the application quits: the server stops the statement, so
    // that the caller's join does not wait for it.
    if (!done())
        CancelRun();
}

// The sender says what to do: null or the form resets, a data source or dataset is only shown, the
// ExecSql button executes, and other senders open a query. The path is cleanUp, connect, prepare
// the source, then runExec or runOpen. Errors from the last two steps end in dropResult and
// showSqlError.
void TFormSql::btSelectClick(QObject* sender)
{
    // A run in progress: every other way in (F5, a reset, an option) waits for its end.
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    m_btSelect->setEnabled(false);
    m_btExec->setEnabled(false);
    // Runs on every way out from here on, also on early returns and exceptions, so the buttons
    // cannot stay disabled. m_running is reset before OnRunEnd is called, so a handler can start
    // the next run.
    const auto finalStep = qScopeGuard([this] {
        if (DM1)
            SetInfoValue(QStringLiteral("₪ DBCalls"), QLocale().toString(DM1->GetQorDatabase().DBCalls()));
        m_btSelect->setText(QStringLiteral("&SELECT"));
        m_btExec->setText(QStringLiteral("&ExecSql"));
        m_btSelect->setEnabled(true);
        m_btExec->setEnabled(true);
        m_running = false;
        // A request to close the data that came during the run was only noted. It is posted, not
        // called, so it is handled after this method has returned.
        if (m_closeDataPending) {
            m_closeDataPending = false;
            Messages::Post(this, WM_ExecSQL_CloseData);
        }
        if (OnRunEnd)
            OnRunEnd();
    });

    cleanUp(sender);

    const bool reset = !sender || sender == this;
    auto* linkSource = qobject_cast<TDataSource*>(sender);
    // From here on a dataset is treated like a data source link. The reset test above has already
    // used the original sender.
    if (auto* linkSet = qobject_cast<TDataSet*>(sender)) {
        // A dataset handed over is shown through MyDataSource.
        m_myDataSource->SetDataSet(linkSet);
        linkSource = m_myDataSource;
        sender = m_myDataSource;
    }
    if (reset || linkSource)
        TopLabel()->SetCaption(headerTitle() + QStringLiteral("  -  on ComponentLink"));
    if (reset) {
        setWindowTitle(headerTitle());
        m_sourceName.clear();
        m_sourceAdd.clear();
        m_sourceComp = nullptr;
        m_edSqlTable->setReadOnly(true);
        m_edFieldAliasTable->setReadOnly(true);
        return;
    }

    if (!linkSource) {
        // This stands before the try blocks: an exception from connecting leaves the method
        // through the guard and is not shown as a statement error.
        ensureConnected();
        TQorConnection& connection = ConnectionInUse();
        const bool isolated = &connection == m_execConnection.get();
        if (isolated) {
            TQorConnection& main = DM1->GetConnection();
            // The caption names the connection only if at least one login value differs from the
            // main connection or UsernameAfter is filled.
            const bool other = connection.Server != main.Server || connection.Port != main.Port || connection.Database != main.Database
                || connection.Username != main.Username || connection.Password() != main.Password() || !UsernameAfter.trimmed().isEmpty();
            TopLabel()->SetCaption(other ? headerTitle()
                                               + QStringLiteral("  -  %1 @ %2:%3 as %4")
                                                     .arg(connection.Database, connection.Server)
                                                     .arg(connection.Port)
                                                     .arg(connection.Username)
                                         : headerTitle());
        } else {
            TopLabel()->SetCaption(headerTitle() + QStringLiteral("  -  on MainConnection"));
        }
    }

    // What runs.
    const bool analyze = isItem(sender, "miAnalyze") || isItem(sender, "miAnalyzeEx");
    const bool cachedSelect = isItem(sender, "miCachedSelect") || isItem(sender, "miCachedSelectX");
    auto* loaded = qobject_cast<TQorMenuItem*>(sender);
    const bool cachedQuery = isItem(sender, "miCachedQueries");
    const bool standardSql = isItem(sender, "miStandardSQL");
    // Memo, text, name and selection are recorded now, because the event loop runs during the wait
    // and the user can go on typing or change the page. An error position must be matched with the
    // text that was sent.
    m_runMemo = AktivesMemo();
    m_runText = AktivesMemoSQL();
    m_runMemoName = AktivesMemoName();
    // Zero when the whole memo runs. Otherwise it is the offset of the selection: with a selection
    // that starts at 120, a place found in the sent text lies 120 characters further on in the
    // memo.
    m_runSelectionStart = AktivesMemoDoAll() || !AktivesMemo() ? 0 : AktivesMemo()->SelStart();
    m_sourceAdd.clear();
    m_sourceComp = nullptr;
    QString prefix;
    bool runsText = true;
    // Set here for errors raised while the source is prepared, and again just before the statement
    // starts, since the select editor may stay open for a while in between.
    m_startTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    try {
        if (linkSource) {
            // Shown as it is: nothing runs.
            m_curDataSource = linkSource;
            m_sourceComp = m_linkComp;
            m_sourceName = QStringLiteral("ComponentLink: ") + linkSource->objectName();
            runsText = false;
        } else if (cachedSelect) {
            // Both cached variants pass the plain item, because the selection method knows only
            // the name miCachedSelect.
            miQueryIsTQorQuery2Click(MenuItem(QStringLiteral("miCachedSelect")));
            setWindowTitle(headerTitle() + QStringLiteral("   >   Cached Query - ") + m_runMemoName);
            m_sourceName = QStringLiteral("Cached Query: ") + m_runMemoName;
            m_curDataSource = m_cachedServSql;
            m_cachedServSql->Set_StandardSQL(QString());
            m_cachedServSql->SetSql(m_runText);
            // A cached select of the editor's text reads the data as it is now: the view of
            // an earlier run of the same text goes first.
            m_cachedServSql->RemoveCacheView();
            if (isItem(sender, "miCachedSelectX")) {
                const QString current = m_cachedServSql->SelectSql.trimmed();
                const QString text = current.isEmpty() ? QStringLiteral("SELECT * FROM &CacheViewName") : current;
                if (!RtlDialog::FEditSql2)
                    throw EExecSqlRefused(QStringLiteral("Kein SQL-Editor geladen"));
                m_cachedServSql->SelectSql = RtlDialog::FEditSql2(QStringLiteral("SelectSQL"), text, false, QStringLiteral("SQL"));
            } else {
                m_cachedServSql->SelectSql.clear();
            }
            runsText = false;
        } else if (cachedQuery && loaded) {
            const QString view = loaded->DataString.trimmed();
            setWindowTitle(headerTitle() + QStringLiteral("   >   Loaded Cached Query - ") + view);
            m_sourceName = QStringLiteral("Loaded Cached Query: ") + view;
            TQorDatabase& database = ConnectionInUse().GetQorDatabase();
            // Schema and view are escaped one by one, so the dot stays a separator: public.sales
            // becomes the parts public and sales, and not one quoted name that contains a dot.
            QStringList parts = view.split(u'.');
            for (QString& part : parts)
                part = database.EscapeName(part);
            const QString quoted = parts.join(u'.');
            // Text only, with a leading comment mark; nothing in this method executes it.
            m_sourceAdd = QStringLiteral("--DROP MATERIALIZED VIEW IF EXISTS %1 CASCADE;").arg(quoted);
            m_curDataSource = m_localDataSrc;
            m_localQuery->SetSQL(QStringLiteral("SELECT * FROM &CacheViewName"));
            m_localQuery->MacroByName(QStringLiteral("CacheViewName")).SetValue(quoted);
            runsText = false;
        } else if (standardSql && loaded) {
            const QString name = loaded->DataString.trimmed();
            // The item's DataValue decides which business object loads the statement: true takes
            // the cached one, false the standard one through the sender's own name. The choice
            // must come before m_curDataSource is set, as it replaces m_localDataSrc.
            miQueryIsTQorQuery2Click(loaded->DataValue.toBool() ? MenuItem(QStringLiteral("miCachedSelect")) : sender);
            setWindowTitle(headerTitle() + QStringLiteral("   >   Load StandardSQL - ") + name);
            m_sourceName = QStringLiteral("Load StandardSQL: ") + name;
            m_curDataSource = m_localDataSrc;
            if (auto* business = qobject_cast<TServSQL2*>(m_localDataSrc))
                business->Set_StandardSQL(name);
            runsText = false;
        } else if (analyze) {
            setWindowTitle(headerTitle() + QStringLiteral("   >   Analyze - ") + m_runMemoName);
            m_sourceName = QStringLiteral("Analyze: ") + m_runMemoName;
            if (isItem(sender, "miAnalyze"))
                prefix = QStringLiteral("EXPLAIN ANALYZE ");
            else
                prefix = ExplainPrefix(ServerVersionOverride > 0 ? ServerVersionOverride : ConnectionInUse().ServerVersion());
            m_explainResult = true;
        } else {
            setWindowTitle(headerTitle() + QStringLiteral("   >   Select - ") + m_runMemoName);
            m_sourceName = QStringLiteral("Select: ") + m_runMemoName;
        }
    } catch (...) {
        // A source that cannot be prepared (a cache view, the select editor) is shown
        // like a statement error.
        const std::exception_ptr error = std::current_exception();
        dropResult();
        showSqlError(sender, error, 0);
        return;
    }
    if (runsText) {
        // The server counts positions in the text with its prefix. "EXPLAIN ANALYZE " has 16
        // characters, so position 20 reported by the server is the 4th character of the editor's
        // text.
        m_runPrefixLength = int(prefix.size());
        m_curDataSource = m_localDataSrc;
        m_localQuery->SetSQL(prefix + m_runText);
    } else {
        // No editor text ran: an error has no place in the memo.
        m_runPrefixLength = 0;
        m_runMemo = nullptr;
    }
    m_startTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    QElapsedTimer clock;
    clock.start();

    // Linked data is shown with a time of 0; neither runOpen nor runExec takes part.
    if (linkSource) {
        showResult(sender, 0);
        return;
    }

    const bool exec = sender == m_btExec;
    try {
        // Parameters come with the console's parameter pages; until then a :name is named.
        const QStringList params = PgSqlText::ParamNames(m_localQuery->SQL());
        if (!params.isEmpty())
            throw EExecSqlRefused(QStringLiteral("Parameter :%1 - Parameter werden in der SQL-Konsole nicht unterstützt").arg(params.first()));
        // DISCARD PLANS drops the plans that this session has cached, so it has to go over the
        // connection that runs the statement. The clock is already running, so its time is
        // included.
        if (analyze && MenuItem(QStringLiteral("miClearCacheBeforeExplain"))->Checked())
            ConnectionInUse().GetQorDatabase().ExecSql(QStringLiteral("DISCARD PLANS"));
        if (exec)
            runExec(sender, clock);
        else
            runOpen(sender, clock);
    } catch (...) {
        // The exception is held before anything else is done, with its type intact. dropResult
        // comes first because an open stream would keep the connection busy that addSuggestions
        // queries.
        const std::exception_ptr error = std::current_exception();
        dropResult();
        showSqlError(sender, error, msSince(clock));
    }
}

// Executes a statement without showing rows, either in a worker thread or right here. In both
// cases an error reaches the catch block of btSelectClick in this thread.
void TFormSql::runExec(QObject* sender, QElapsedTimer& clock)
{
    Q_UNUSED(sender);
    TPgQuery* query = m_localQuery;
    TQorQuery2* qor = qobject_cast<TQorQuery2*>(query);
    // The two query classes have separate methods for this, ExecSql and ExecSQL, so the call
    // depends on the actual type.
    const auto execute = [query, qor] {
        if (qor)
            qor->ExecSql();
        else
            query->ExecSQL();
    };
    const bool isolated = &ConnectionInUse() == m_execConnection.get();
    // The worker is used only on the console's own connection. On the main connection the
    // statement runs in this thread, and the event loop stands still until it returns.
    if (ThreadMode() == tmRealThread && isolated) {
        m_btExec->setText(QStringLiteral("&ExecSql (Abbruch = ESC)"));
        // The worker has the statement; the main thread keeps its event loop and gets the
        // error back as it was raised.
        std::exception_ptr error;
        // The worker writes error first and finished last, and error is read only after the join.
        // As the lambda refers to locals of this method, the thread must have ended before the
        // method is left.
        std::atomic<bool> finished{false};
        m_sqlThread.reset(QThread::create([&] {
            QThread::currentThread()->setObjectName(QStringLiteral("TFormSql.btSelectClick"));
            try {
                execute();
            } catch (...) {
                error = std::current_exception();
            }
            finished = true;
        }));
        m_sqlThread->start();
        waitFor([&] { return finished.load(); });
        // Joined on every way out (the wait also ends when the application quits; it
        // cancelled the statement then).
        m_sqlThread->wait();
        m_sqlThread.reset();
        if (error)
            std::rethrow_exception(error);
    } else {
        execute();
    }
    const double ms = msSince(clock);
    m_edSqlTime->setText(FormatN0(ms) + QStringLiteral(" msec"));
    m_edGridTime->setText(QStringLiteral("-"));
    m_edDataSize->setText(FormatN0(double(query->RowsAffected())) + QStringLiteral(" affected Rows"));
    // With a null error the log gets an entry for a successful run. When errors go to dialogs,
    // neither success nor failure is logged.
    if (!MenuItem(QStringLiteral("miDialogExceptions"))->Checked())
        showLastError(nullptr, false, ms);
    if (ms > LongRunMs) {
        toFront();
        if (!m_balloon)
            m_balloon = new TQorBalloonHint(this);
        m_balloon->ShowHintTopCenter(m_btExec, QStringLiteral("Query executed"), QStringLiteral("OK"), 2);
    }
}

void TFormSql::toFront()
{
    // After a long run the user may have gone elsewhere: the console comes back.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// Opens m_localQuery and returns when the first rows are there or, without streaming, when the
// open is complete. m_curDataSource must be set before: if it is a business object, that object
// opens the query, otherwise the query opens itself.
void TFormSql::openQuery(QObject* sender)
{
    Q_UNUSED(sender);
    TPgQuery* query = m_localQuery;
    const bool isolated = &ConnectionInUse() == m_execConnection.get();
    // Rows stream only on the console's own connection and for one statement (the stream
    // holds the connection until the last row).
    const bool stream = isolated && !PgSqlText::HasSeveralStatements(query->SQL());
    query->SetStreaming(stream);
    query->SetStreamByteLimit(stream ? ResultByteLimit : 0);
    if (stream) {
        QElapsedTimer waited;
        waited.start();
        // The timer is captured by value, because the handler stays on the query after this method
        // returns. The copy keeps the original start time. The next cleanUp removes the handler.
        query->OnStreamWait = [this, waited] {
            m_edSqlTime->setText(FormatN0(msSince(waited)) + QStringLiteral(" msec"));
            if (const auto wait = OnRunWait)
                wait();
            // At most about 5 ms of event handling per call, enough for ESC to come through while
            // the open waits.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
    } else {
        query->OnStreamWait = nullptr;
    }
    // The layer's threaded open would run on a clone of the connection: flag false.
    if (auto* business = qobject_cast<TQorClass*>(m_curDataSource))
        business->OpenTable(false);
    else if (auto* qor = qobject_cast<TQorQuery2*>(query))
        qor->Open(false);
    else
        query->Open();
}

// Runs a query and shows its result, if asked as a test run inside a transaction that is rolled
// back. The order is open, show the first rows, wait for the stream, roll back, then showResult.
void TFormSql::runOpen(QObject* sender, QElapsedTimer& clock)
{
    const bool transact = isItem(sender, "miTransact");
    TQorConnection& connection = ConnectionInUse();
    TQorDatabase& database = connection.GetQorDatabase();
    if (transact) {
        // A test run must end rolled back: no open transaction to join, no statement of
        // the text that would end it.
        if (database.InTransaction())
            throw EExecSqlRefused(QStringLiteral("Test-Lauf nicht möglich: auf der Verbindung ist bereits eine Transaktion offen"));
        // Only the first such statement is reported, with line and column as places in the text
        // that runs. The check comes before BeginTransaction, so a refusal leaves nothing open.
        const QList<PgSqlText::TPgTransactionControl> controls = PgSqlText::TransactionControls(m_runText);
        if (!controls.isEmpty()) {
            const PgSqlText::TPgTransactionControl& c = controls.first();
            throw EExecSqlRefused(QStringLiteral("Test-Lauf nicht möglich: %1 in Zeile %2, Spalte %3 steuert die Transaktion")
                                      .arg(c.keyword)
                                      .arg(c.line)
                                      .arg(c.column));
        }
        database.BeginTransaction();
    }
    // Does nothing outside a test run or when the transaction has already ended, so it can be
    // called on each exit. A failed rollback is logged and not thrown, so that the error being
    // reported is not replaced.
    const auto rollback = [&] {
        if (transact && database.InTransaction()) {
            try {
                database.Rollback();
            } catch (const std::exception& e) {
                TDM1::LogEvent(QStringLiteral("TFormSql.btSelectClick - Rollback: "), e);
            }
        }
    };
    if (ThreadMode() == tmRealThread)
        m_btSelect->setText(QStringLiteral("&SELECT (Abbruch = ESC)"));

    bool rowsAffected = false;
    try {
        openQuery(sender);
    } catch (const EPgNoResultSet& e) {
        // For the SELECT button, miSelect and a test run, a statement without rows is a valid
        // outcome. For other senders, such as an analysis or a cached select, it stays an error.
        if (!(sender == m_btSelect || isItem(sender, "miSelect") || transact)) {
            rollback();
            throw;
        }
        // The statement ran once; its count becomes the result.
        rowsAffected = true;
        const qint64 rows = e.RowsAffected();
        try {
            // Reuses the same query to show the count in the grid: 12 changed rows become SELECT
            // 12 AS "RowsAffected". The original statement is not sent again. Streaming and its
            // wait handler are switched off first, as this is a single row.
            m_localQuery->SetStreaming(false);
            m_localQuery->OnStreamWait = nullptr;
            m_localQuery->SetSQL(QStringLiteral("SELECT %1 AS \"RowsAffected\"").arg(rows));
            if (auto* qor = qobject_cast<TQorQuery2*>(m_localQuery))
                qor->Open(false);
            else
                m_localQuery->Open();
            m_rowsAffectedResult = true;
        } catch (...) {
            // If even this small select fails, the count is still reported, as a message.
            rollback();
            TavrinUtils::RaiseInformation(QStringLiteral("Rows affected: %1").arg(FormatN0(double(rows))));
            return;
        }
    } catch (...) {
        rollback();
        throw;
    }

    // First rows are there: the grid shows them while the rest streams in.
    const double firstMs = msSince(clock);
    m_curDataSource = m_localDataSrc;
    m_gridModel->SetDataSource(m_curDataSource);
    if (OnFirstRows)
        OnFirstRows();
    if (m_localQuery->Streaming() && !rowsAffected) {
        TPgQuery* query = m_localQuery;
        // The stream may already have ended before the handler below is attached. Without this
        // start value the loop would wait for an event that has passed.
        bool ended = query->AllRowsFetched() || query->StreamError() != nullptr;
        query->OnStreamEnd = [&ended](TDataSet&) { ended = true; };
        waitFor([&] { return ended || !query->Active(); });
        // The handler refers to a local variable and must be gone before this method returns.
        query->OnStreamEnd = nullptr;
        if (const Exception* error = query->StreamError()) {
            // The rows that came are dropped: a cut-off result is never shown.
            std::unique_ptr<Exception> copy = error->Clone();
            rollback();
            if (copy->InheritsFrom(QStringLiteral("EPgResultTooLarge")))
                throw EPgResultTooLarge(kTooLargeMessage);
            copy->Raise();
        }
    }
    const double sqlMs = msSince(clock);
    Q_UNUSED(firstMs);
    // By now the rows have been fetched, so they can be shown although the changes behind them are
    // undone. The time was taken before, so the rollback does not count.
    rollback();
    showResult(sender, sqlMs);
    if (transact)
        m_edSqlTime->setText(m_edSqlTime->text() + QStringLiteral(" (Transaction)"));
}

// Takes a failed result off the screen and frees the query. It runs before the error is shown and
// must cope with a query that was never opened.
void TFormSql::dropResult()
{
    m_gridModel->SetDataSource(nullptr);
    m_plainModel->SetDataSource(nullptr);
    static_cast<TQorDBNavigator*>(m_navigator)->SetDataSource(nullptr);
    if (m_localQuery) {
        // Removed before Close, so that closing cannot call a handler whose variables in runOpen
        // no longer exist.
        m_localQuery->OnStreamEnd = nullptr;
        m_localQuery->Close();
    }
    m_curDataSource = nullptr;
    // A lost session: the next run connects anew.
    TQorConnection& connection = ConnectionInUse();
    // A handle that is still there on a connection that is no longer open marks the lost session.
    // Close clears it, and ensureConnected then connects again.
    if (!connection.IsOpen() && connection.Handle())
        connection.Close();
}

// Adds similar function names to the message when the server reports SQLSTATE 42883, undefined
// function. The lookup needs an open connection; a failure or an empty list leaves the message
// unchanged.
void TFormSql::addSuggestions(Exception& error)
{
    const auto* pg = dynamic_cast<const EPgError*>(&error);
    if (!pg || pg->ErrorCode() != QLatin1String("42883"))
        return;
    try {
        const QString name = MissingFunctionName(pg->Statement(), pg->Position(), pg->Message());
        if (name.isEmpty())
            return;
        TQorConnection& connection = ConnectionInUse();
        if (!connection.IsOpen())
            return;
        const QString list = connection.GetQorDatabase().LoadStr(kSuggestionSql, {EscapeLike(name)});
        if (!list.isEmpty())
            error.SetMessage(error.Message() + QStringLiteral("\r\n\r\nVorschläge:\r\n") + list);
    } catch (...) {
        // Suggestions are a help; the error stays as it was.
    }
}

// Turns whatever was thrown into an Exception of its own and shows it in a dialog or in the run
// log. On the log path it also marks the place in the editor.
void TFormSql::showSqlError(QObject* sender, const std::exception_ptr& errorPtr, double ms)
{
    std::unique_ptr<Exception> error;
    try {
        std::rethrow_exception(errorPtr);
    } catch (const Exception& e) {
        // Clone keeps the actual class, which the casts to EPgError and EQorException further down
        // depend on.
        error = e.Clone();
    } catch (const std::exception& e) {
        error = std::make_unique<Exception>(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        error = std::make_unique<Exception>(QStringLiteral("Unbekannter Fehler"));
    }
    addSuggestions(*error);
    m_edSqlTime->setText(FormatN0(ms) + QStringLiteral(" msec  >  ERROR"));
    const bool dialog = MenuItem(QStringLiteral("miDialogExceptions"))->Checked();
    const QString trimmed = m_runText.trimmed();
    // A message that repeats the whole statement is shortened by its first occurrence. Texts of up
    // to 30 characters stay, since they hardly lengthen the message.
    if (sender && trimmed.size() > 30) {
        QString message = error->Message();
        const int at = message.indexOf(trimmed);
        if (at >= 0) {
            message.remove(at, trimmed.size());
            error->SetMessage(message);
        }
    }
    // The dialog replaces the rest: no log entry, no beep and no caret.
    if (dialog) {
        UQorRtl::Exception::QorShowExceptionDialog(error.get());
        return;
    }
    showLastError(error.get(), false, ms);
    QApplication::beep();
    // Only errors with a code are passed on as server errors. A refusal by the console itself is
    // not an EPgError and is skipped.
    if (const auto* server = dynamic_cast<const EPgError*>(error.get()); server && !server->ErrorCode().isEmpty())
        ExecConnectionError(QStringLiteral("%1 %2: %3")
                                .arg(server->Severity() == QLatin1String("FATAL") ? QStringLiteral("FATAL") : QStringLiteral("ERROR"),
                                     server->ErrorCode(), server->Info().message));
    // The error's place in the editor: the server counts characters of the text sent.
    const auto* pg = dynamic_cast<const EPgError*>(error.get());
    auto* memo = qobject_cast<TQorSQLMemo*>(m_runMemo.data());
    if (pg && pg->Position() > 0 && memo) {
        // The caret is worked out from the recorded prefix length, selection start and text, not
        // from what the editor holds now. A negative result means that there is no place to mark.
        // m_runMemo is null when no editor text ran, so nothing is selected then.
        const int caret = ErrorCaret(pg->Position(), m_runPrefixLength, m_runSelectionStart, m_runText);
        if (caret >= 0) {
            memo->setFocus();
            memo->SetSelection(caret, 1);
        }
    }
}

// Writes one entry into the run log; a null error stands for success. The casts below also give
// null then, so no extra sections are added.
void TFormSql::showLastError(const Exception* error, bool keepPage, double ms)
{
    QStringList extra;
    if (const auto* q = dynamic_cast<const EQorException*>(error)) {
        if (!q->UserFriendlyMsg().isEmpty())
            extra << QStringLiteral("#####\n") + q->UserFriendlyMsg();
        if (q->ContextObj() || !q->ContextMsg().isEmpty())
            extra << QStringLiteral("##### ") + (q->ContextObj() ? QString::fromLatin1(q->ContextObj()->metaObject()->className()) : QString())
                    + QStringLiteral("#####\n") + q->ContextMsg();
    }
    const QString entry = LogEntry(m_startTime, ms, m_runMemoName, error ? error->ClassName() : QString(),
                                   error ? error->Message() : QString(), extra);
    m_lastErrors->setPlainText(InsertLogEntry(m_lastErrors->toPlainText(), entry));
    // A success never changes the page. An error brings the log page to the front unless keepPage
    // is set.
    if (error && !keepPage)
        m_resultPages->setCurrentIndex(m_resultPages->indexOf(m_lastErrors->parentWidget()));
}

// Leaves the error page for the first page. If the user has chosen another result page, it stays
// in front.
void TFormSql::showSqlResult()
{
    const int errorsIndex = m_resultPages->indexOf(m_lastErrors->parentWidget());
    if (m_resultPages->currentIndex() == errorsIndex)
        m_resultPages->setCurrentIndex(0);
}
