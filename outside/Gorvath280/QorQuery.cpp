#include "outside/Gorvath280/QorQuery.h"

#include "outside/Gorvath280/DM1.h"

#include <QEventLoop>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <exception>

bool TQorQuery2::QueryInThreads = false;

TQorQuery2::TQorQuery2(QObject* owner)
    : TPgQuery(owner)
{
    if (DM1)
        TPgQuery::SetConnection(&DM1->GetConnection());
}

TQorQuery2::~TQorQuery2()
{
    Close();
}

void TQorQuery2::SetQorConnection(TQorConnection* connection)
{
    m_mainConnection = nullptr;
    TPgQuery::SetConnection(connection);
}

QStringList TQorQuery2::MacroNames() const
{
    QStringList names;
    for (const TPgMacro& m : const_cast<TQorQuery2*>(this)->Macros())
        names << m.Name();
    return names;
}

QStringList TQorQuery2::ParamNames() const
{
    QStringList names;
    for (const TPgParam& p : const_cast<TQorQuery2*>(this)->Params())
        names << p.Name();
    return names;
}

// Fills the macros the database object knows (client version) when the caller left them
// empty, and writes the statement to the SQL log.
void TQorQuery2::prepareRun()
{
    TQorConnection* conn = m_mainConnection ? m_mainConnection.data() : QorConnection();
    if (!conn)
        return;
    const TPgValues system = conn->GetQorDatabase().WithSystemMacros(OpenSQL(), {});
    for (TPgMacro& m : Macros())
        if (m.Value().isEmpty())
            if (auto v = system.Find(m.Name()))
                m.SetValue(v->toString());
    if (TDM1::SQLLogEnabled()) {
        QString line = OpenSQL();
        QStringList values;
        for (const TPgParam& p : Params())
            values << p.Name() + u'=' + (p.IsNull() ? QStringLiteral("NULL") : p.AsString());
        if (!values.isEmpty())
            line += QStringLiteral("  -- params: ") + values.join(QStringLiteral(", "));
        TDM1::AddSQLLog(conn->Database + (m_openThreaded ? QStringLiteral(" thread") : QString()),
                        m_openThreaded ? QStringLiteral("CALL-IN-THREAD ") + line : line);
    }
}

QVariantList TQorQuery2::orderedParams()
{
    QVariantList values;
    for (const TPgParam& p : Params())
        values << p.Value();
    return values;
}

TPgValues TQorQuery2::macroValues()
{
    TPgValues values;
    for (const TPgMacro& m : Macros())
        values.Set(m.Name(), m.Value());
    return values;
}

void TQorQuery2::Open(bool threaded)
{
    if (Active())
        return;
    if (threaded) {
        // The statement runs on a connection of the query's own, with the same login.
        TQorConnection* main = m_mainConnection ? m_mainConnection.data() : QorConnection();
        if (!main)
            throw EDatabaseError(QStringLiteral("%1: keine Verbindung").arg(objectName()));
        if (!m_threadConnection)
            m_threadConnection = main->CloneLogin();
        if (!m_threadConnection->IsOpen())
            m_threadConnection->Connect();
        TPgQuery::SetConnection(m_threadConnection.get());
        m_mainConnection = main;
    } else if (m_mainConnection) {
        TPgQuery::SetConnection(m_mainConnection);
        m_mainConnection = nullptr;
    }
    m_openThreaded = threaded;
    try {
        TDataSet::Open();
    } catch (...) {
        m_openThreaded = false;
        throw;
    }
    m_openThreaded = false;
}

namespace {
// Threaded opens in progress, so a package shutdown can wait for their workers.
QMutex g_threadedLock;
QWaitCondition g_threadedEnded;
int g_threadedRunning = 0;

struct ThreadedOpenCount
{
    ThreadedOpenCount()
    {
        QMutexLocker guard(&g_threadedLock);
        ++g_threadedRunning;
    }
    ~ThreadedOpenCount()
    {
        QMutexLocker guard(&g_threadedLock);
        --g_threadedRunning;
        g_threadedEnded.wakeAll();
    }
};
} // namespace

bool TQorQuery2::WaitForThreadedOpens(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker guard(&g_threadedLock);
    while (g_threadedRunning > 0)
        if (!g_threadedEnded.wait(&g_threadedLock, deadline))
            return g_threadedRunning == 0;
    return true;
}

void TQorQuery2::InternalOpen()
{
    prepareRun();
    if (!m_openThreaded) {
        TPgQuery::InternalOpen();
        return;
    }
    // The worker reads the result and builds the field definitions and the row store of
    // this (still inactive) dataset; the main thread waits, painting but taking no input.
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([this, &error]() {
        const ThreadedOpenCount counted;
        try {
            TPgQuery::InternalOpen();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    if (error)
        std::rethrow_exception(error);
}

qint64 TQorQuery2::ExecSql()
{
    prepareRun();
    return ExecSQL();
}

QString TQorQuery2::FinalSQL()
{
    TQorConnection* conn = m_mainConnection ? m_mainConnection.data() : QorConnection();
    if (!conn)
        return SQL();
    return conn->GetQorDatabase().GetFinalSQL(OpenSQL(), orderedParams(), macroValues());
}

void TQorQuery2::SetFilterSQL(const QString& condition)
{
    if (condition == m_filterSQL)
        return;
    const bool wasActive = Active();
    Close();
    m_filterSQL = condition;
    if (wasActive)
        Open();
}

QString TQorQuery2::OpenSQL() const
{
    if (m_filterSQL.trimmed().isEmpty())
        return SQL();
    QString inner = SQL().trimmed();
    while (inner.endsWith(u';'))
        inner.chop(1);
    // The statement runs as a sub-select, so its own WHERE, GROUP BY and ORDER BY stay as
    // they are and the condition sees the result's column names. The line breaks keep a
    // trailing line comment of the statement away from the closing parenthesis.
    return QStringLiteral("SELECT * FROM (\n%1\n) AS qor_filtersql WHERE (%2)").arg(inner, m_filterSQL);
}

void TQorDataLink::ActiveChanged()
{
    if (OnActiveChanged)
        OnActiveChanged();
    if (Active() && OnAfterOpen)
        OnAfterOpen();
}

void TQorDataLink::DataSetChanged()
{
    if (OnDataSetChanged)
        OnDataSetChanged();
    RecordChanged(nullptr);
}

void TQorDataLink::RecordChanged(TField* field)
{
    if (OnRecordChanged)
        OnRecordChanged(field);
}
