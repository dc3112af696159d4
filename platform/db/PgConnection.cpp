/*
 * Runs SQL on one PostgreSQL session through libpq and turns results, failures and server messages
 * into the program's own types, exceptions and Qt signals. Execute, ExecuteOrdered and SendQuery
 * let prepare() expand macros and place parameters; run() or the row stream then sends the text,
 * and raise() throws for a server error or a broken link. The libpq handle is worked on under a
 * recursive lock, while Cancel() uses a separate mutex so that it can act during a running
 * statement. Releasing the outermost lock collects notifications and posts one event, which emits
 * the queued messages on the object's own thread.
 */
#include "platform/db/PgConnection.h"

#include "platform/db/PgSqlText.h"
#include "platform/db/PgTypes.h"

#include <QSocketNotifier>
#include <QThread>
#include <libpq-fe.h>
#include <poll.h>
#include <vector>

namespace {

// Gives an empty string both for a null result and for a field the server did not send, so callers
// can test with isEmpty() alone.
QString field(const PGresult* r, int code)
{
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

// A statement's bound parameters as the parallel arrays libpq takes; the values point into
// the statement's own buffers, so it must outlive the call.
struct TParamArrays
{
    template <typename Params>
    explicit TParamArrays(const Params& params)
        : count(int(params.size())), types(size_t(count)), values(size_t(count)), lengths(size_t(count)),
          formats(size_t(count))
    {
        for (size_t i = 0; i < size_t(count); ++i) {
            const auto& p = params[i];
            types[i] = p.type;
            // A null pointer is how libpq is told of an SQL NULL; an empty but non-null buffer
            // would be an empty string instead.
            values[i] = p.isNull ? nullptr : p.data.constData();
            // libpq needs the length for binary values only and ignores it for text and NULL.
            lengths[i] = int(p.data.size());
            formats[i] = p.format;
        }
    }
    // Must stay the first member: members are initialised in the order of declaration, and the
    // four vectors take their size from it.
    int count;
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

// Also serves as a marker: raise() looks for this text in a message so as not to put it in front
// twice.
const QString kLostMessage = QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen");

} // namespace

// ---------------------------------------------------------------------------------------

QString TPgConnectParams::Describe() const
{
    // With user "app", no host, port 5432 and database "shop" this gives
    // "app@localhost:5432/shop".
    return QStringLiteral("%1@%2:%3/%4")
        .arg(user, host.isEmpty() ? QStringLiteral("localhost") : host)
        .arg(port)
        .arg(database);
}

TPgValues::TPgValues(std::initializer_list<std::pair<QString, QVariant>> values)
{
    for (const auto& [name, value] : values)
        Set(name, value);
}

void TPgValues::Set(const QString& name, const QVariant& value)
{
    // Names that differ only in case share one entry and the last value wins: Set("Id", 1)
    // followed by Set("ID", 2) leaves the single entry "id" with 2.
    m_values.insert(name.toLower(), value);
}

// Keeps a missing name (nullopt) apart from a name set to a null QVariant; Execute refuses the
// first but accepts the second as a value.
std::optional<QVariant> TPgValues::Find(const QString& name) const
{
    const auto it = m_values.constFind(name.toLower());
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

// ---------------------------------------------------------------------------------------
// The text as sent and how to find the caller's text again.

struct TPgConnection::Statement {
    // Reported in errors in place of the text sent, so users see the SQL they wrote.
    QString callerText;
    // UTF-8 bytes as given to libpq. Left empty when the text sent is not at hand, which makes
    // callerPosition() report no position.
    QByteArray sent;
    // True selects the simple protocol, which can carry several statements but no bound
    // parameters; params is then left empty.
    bool simple = false;
    std::vector<PgTypes::TPgParamValue> params;
    TPgSqlPositionMap macroPositions; // expanded -> caller's text
    TPgSqlPositionMap paramPositions; // sent -> expanded

    // The server counts characters (code points) of the text it got; our texts count
    // UTF-16 units, which differ by one for every character outside the BMP.
    int callerPosition(int sentPosition) const
    {
        // The server counts from 1, so 0 stands for "no position", both coming in and going out.
        if (sentPosition <= 0 || sent.isEmpty())
            return 0;
        const QString sentText = QString::fromUtf8(sent);
        int unit = 0;
        // Walks to the UTF-16 offset of the wanted character. For "a", an emoji and "b" with
        // server position 3, the steps add 1 and 2, so unit is 3, the offset of "b"; if both maps
        // leave it unchanged, the caller gets 4.
        for (int codePoint = 1; codePoint < sentPosition && unit < sentText.size(); ++codePoint)
            unit += sentText[unit].isHighSurrogate() && unit + 1 < sentText.size() ? 2 : 1;
        // The maps are undone in reverse order of prepare(): first the parameter step, then the
        // macro step. They work with offsets from 0, hence the + 1 at the end.
        return macroPositions.SourcePosition(paramPositions.SourcePosition(unit)) + 1;
    }
};

// ---------------------------------------------------------------------------------------

TPgConnection::TPgConnection(QObject* parent)
    : QObject(parent)
{
    // The static makes the registration run once per process. Without it Qt could not copy a
    // TPgNotice into a queued signal delivery to another thread.
    static const int noticeType = qRegisterMetaType<TPgNotice>();
    Q_UNUSED(noticeType);
}

TPgConnection::~TPgConnection()
{
    Close();
}

void TPgConnection::Open(const TPgConnectParams& params)
{
    // Comes before the guard: Close() cancels a statement that another thread is running, whereas
    // taking the lock first would wait for that statement to end.
    Close();
    TPgConnectionLock guard(*this);
    // These byte arrays must live until PQconnectdbParams returns, because the value list holds
    // bare pointers into them.
    const QByteArray host = params.host.toUtf8();
    const QByteArray port = QByteArray::number(params.port);
    const QByteArray db = params.database.toUtf8();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray app = params.applicationName.toUtf8();
    // A negative timeout becomes 0, which libpq takes as "wait without limit".
    const QByteArray timeout = QByteArray::number(std::max(params.connectTimeoutSeconds, 0));

    std::vector<const char*> keys;
    std::vector<const char*> values;
    auto add = [&](const char* key, const QByteArray& value) {
        // An empty setting is left out, so libpq falls back to its own default for it, such as the
        // local socket when no host is given.
        if (!value.isEmpty()) {
            keys.push_back(key);
            values.push_back(value.constData());
        }
    };
    add("host", host);
    add("port", params.port > 0 ? port : QByteArray());
    add("dbname", db);
    add("user", user);
    add("password", password);
    add("application_name", app);
    add("connect_timeout", timeout);
    add("client_encoding", QByteArrayLiteral("UTF8"));
    // A peer that vanishes without closing the socket must end in an error, not a hang.
    add("keepalives", QByteArrayLiteral("1"));
    // The literals sit in static storage, so their pointers stay valid after the temporary is
    // gone. Over TCP, a silent peer is given up after about 30 + 3 * 10 = 60 seconds, where the
    // system supports all three settings.
    add("keepalives_idle", QByteArrayLiteral("30"));
    add("keepalives_interval", QByteArrayLiteral("10"));
    add("keepalives_count", QByteArrayLiteral("3"));
    // libpq finds the end of both lists by this null entry.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // Set before connecting, because scrub() takes the password to mask from here and is needed if
    // the login fails.
    m_params = params;
    // The last argument 0 keeps libpq from reading a database name such as "a=b" as a connection
    // string.
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        TPgErrorInfo info;
        info.severity = QStringLiteral("FATAL");
        info.message = QStringLiteral("Verbindung zu %1 fehlgeschlagen: %2")
                           .arg(params.Describe(), scrub(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
        // A failed attempt also returns an object that has to be freed. Its message lives inside
        // that object and was therefore copied first.
        PQfinish(conn);
        throw EPgError(info);
    }
    // Has to be set before runPlain(), since ensureOpen() refuses to run anything without a
    // handle.
    m_conn = conn;
    m_state = State::Open;
    PQsetNoticeReceiver(m_conn, &TPgConnection::receiveNotice, this);
    try {
        // Two statements in one text, which works because runPlain() uses the simple protocol.
        // With DMY the server reads an ambiguous date such as 01/02/2024 as 1 February.
        runPlain("SET DateStyle = 'ISO, DMY'; SET standard_conforming_strings = on");
    } catch (...) {
        // Open() either succeeds completely or leaves no session behind, so a caller need not call
        // Close() after an exception.
        PQfinish(m_conn);
        m_conn = nullptr;
        m_state = State::Closed;
        throw;
    }
    {
        // Cancel() may be called from another thread at this moment and does not take the
        // connection lock, so this pointer has its own mutex.
        std::lock_guard cancelGuard(m_cancelMutex);
        m_cancel = PQgetCancel(m_conn);
    }
    // A socket notifier has to be created on the thread it will work on. When queued,
    // createNotifier() checks the connection again, as it may have been closed by then.
    if (QThread::currentThread() == thread())
        createNotifier();
    else
        QMetaObject::invokeMethod(this, [this] { createNotifier(); }, Qt::QueuedConnection);
}

void TPgConnection::Close()
{
    // A statement running on another thread would hold the close up for as long as it
    // runs: stop it first.
    if (!tryLock()) {
        Cancel();
        lock();
    }
    // TPgConnectionLock does not fit here: it would lock a second time, while this lock has
    // already been taken by tryLock() or lock().
    struct Unlock {
        TPgConnection* connection;
        ~Unlock() { connection->unlock(); }
    } unlockAtEnd{this};
    if (m_notifier) {
        m_notifier->setEnabled(false);
        if (QThread::currentThread() == thread())
            delete m_notifier;
        else
            m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    {
        // Waits for a Cancel() in progress, so the cancel object is not freed while PQcancel is
        // using it.
        std::lock_guard cancelGuard(m_cancelMutex);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    // A stream still being read is gone with the session; its reader sees StreamId() change.
    m_streaming = false;
    // Also clears Lost, so a later call reports "no connection" and not a broken one.
    m_state = State::Closed;
}

int TPgConnection::BackendPid() const
{
    return m_conn ? PQbackendPID(m_conn) : 0;
}

int TPgConnection::ServerVersion() const
{
    return m_conn ? PQserverVersion(m_conn) : 0;
}

// ---------------------------------------------------------------------------------------
// Statements

TPgConnection::Statement TPgConnection::prepare(const QString& sql, const TPgValues& macros,
                                                const std::function<QVariant(int, const QString&)>& valueOf)
{
    // The order matters: macros are expanded before the text is scanned for parameters, so a
    // macro's text may itself contain :names or further statements.
    Statement st;
    st.callerText = sql;
    // libpq takes the text as a C string and would stop at an embedded NUL, running only the part
    // before it.
    PgTypes::CheckNoNul(sql, QStringLiteral("Der SQL-Text"));
    PgSqlText::Expanded expanded = PgSqlText::ExpandMacros(sql, [&macros](const QString& name) -> std::optional<QString> {
        const auto value = macros.Find(name);
        if (!value)
            return std::nullopt;
        const QString text = value->toString();
        PgTypes::CheckNoNul(text, QStringLiteral("Der Wert des Makros &%1").arg(name));
        return text;
    });
    st.macroPositions = std::move(expanded.positions);

    if (PgSqlText::HasSeveralStatements(expanded.text)) {
        st.simple = true;
        // Names are known only after the scan; collect them first so valueOf sees each name.
        const QStringList names = PgSqlText::ParamNames(expanded.text);
        QStringList literals;
        // EscapeString() needs the session, so a text with several parameterised statements
        // already fails here when there is none; a single statement gets as far as ensureOpen() in
        // run().
        for (int i = 0; i < names.size(); ++i)
            literals.append(PgTypes::ToLiteral(valueOf(i, names[i]), [this](const QString& text) { return EscapeString(text); }));
        PgSqlText::Inlined inlined = PgSqlText::InlineParams(expanded.text, [&literals](int i) { return literals[i]; });
        st.sent = inlined.text.toUtf8();
        st.paramPositions = std::move(inlined.positions);
        return st;
    }
    PgSqlText::Bound bound = PgSqlText::BindParams(expanded.text);
    st.sent = bound.text.toUtf8();
    st.paramPositions = std::move(bound.positions);
    // The index i is the parameter's place in bound.paramNames, which is what ExecuteOrdered uses
    // to pick its value.
    for (int i = 0; i < bound.paramNames.size(); ++i)
        st.params.push_back(PgTypes::ToParam(valueOf(i, bound.paramNames[i])));
    return st;
}

TPgResult TPgConnection::Execute(const QString& sql, const TPgValues& params, const TPgValues& macros)
{
    // Held over prepare() and run(), so the session in which literals are escaped is the one the
    // text is sent to.
    TPgConnectionLock guard(*this);
    return run(prepare(sql, macros, [&params](int, const QString& name) {
        const auto value = params.Find(name);
        if (!value)
            throw Exception(QStringLiteral("Der Parameter :%1 hat keinen Wert").arg(name));
        return *value;
    }));
}

TPgResult TPgConnection::ExecuteOrdered(const QString& sql, const QVariantList& values, const TPgValues& macros)
{
    TPgConnectionLock guard(*this);
    return run(prepare(sql, macros, [&values](int index, const QString& name) {
        // With values {1, 2} and the names x, y in that order, :x gets 1 and :y gets 2. Surplus
        // values are never asked for and raise no error.
        if (index >= values.size())
            throw Exception(QStringLiteral("Der Parameter :%1 hat keinen Wert").arg(name));
        return values[index];
    }));
}

TPgResult TPgConnection::ExecuteRaw(const QString& sql, const QVariantList& values)
{
    PgTypes::CheckNoNul(sql, QStringLiteral("Der SQL-Text"));
    Statement st;
    st.callerText = sql;
    st.sent = sql.toUtf8();
    // The first value goes to $1, the second to $2. The extended protocol is used even without
    // values, so the server accepts just one statement here.
    for (const QVariant& v : values)
        st.params.push_back(PgTypes::ToParam(v));
    return run(st);
}

TPgResult TPgConnection::ExecuteScript(const QString& sql, int* completed)
{
    PgTypes::CheckNoNul(sql, QStringLiteral("Der SQL-Text"));
    Statement st;
    st.callerText = sql;
    st.sent = sql.toUtf8();
    st.simple = true;
    if (completed)
        *completed = 0;
    TPgConnectionLock guard(*this);
    ensureOpen();
    if (m_streaming)
        throw Exception(QStringLiteral("Auf der Verbindung werden noch Zeilen einer Abfrage gelesen"));
    // PQexec would hand back the last result only; sending and then reading result by result makes
    // it possible to count the statements.
    if (!PQsendQuery(m_conn, st.sent.constData()))
        raise(nullptr, &st);
    // One result per statement; the first error ends the script (the server skips the rest).
    TPgResult last;
    PGresult* failed = nullptr;
    while (PGresult* r = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(r);
        // Results after the failure are still read until null, because libpq accepts no new
        // command before that.
        if (failed) {
            PQclear(r);
            continue;
        }
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            // Finished does not mean committed: unless the script has its own transaction
            // commands, the server treats it as one transaction and a later error undoes the
            // counted statements too. If the third of three statements fails, the count is 2.
            if (completed)
                ++*completed;
            last = TPgResult(r);
        } else if (status == PGRES_EMPTY_QUERY) {
            last = TPgResult(r);
        } else if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            PQclear(r);
            if (status == PGRES_COPY_IN)
                PQputCopyEnd(m_conn, "COPY wird nicht unterstützt");
            TPgErrorInfo info;
            info.message = QStringLiteral("COPY wird über diese Verbindung nicht unterstützt");
            info.statement = st.callerText;
            while (PGresult* rest = PQgetResult(m_conn))
                PQclear(rest);
            throw EPgError(info);
        } else {
            // Kept for raise(), which takes ownership and frees it.
            failed = r;
        }
    }
    if (failed)
        raise(failed, &st);
    // The end of the results alone does not prove the session survived, so a broken link is
    // reported here and not passed off as success.
    markLostIfBroken();
    if (m_state == State::Lost)
        raise(nullptr, &st);
    return last;
}

TPgResult TPgConnection::run(const Statement& st)
{
    TPgConnectionLock guard(*this);
    ensureOpen();
    if (m_streaming)
        throw Exception(QStringLiteral("Auf der Verbindung werden noch Zeilen einer Abfrage gelesen"));
    PGresult* r = nullptr;
    if (st.simple) {
        // For several statements PQexec returns the last result and drops the earlier ones, or
        // stops at the first error.
        r = PQexec(m_conn, st.sent.constData());
    } else {
        // The call reads through these pointers, so the arrays must exist until it returns. The
        // final 0 asks for results in text format.
        const TParamArrays a(st.params);
        r = PQexecParams(m_conn, st.sent.constData(), a.count, a.types.data(), a.values.data(), a.lengths.data(),
                         a.formats.data(), 0);
    }
    // libpq returns null when it could not send the text or ran out of memory; raise() then takes
    // the message from the connection.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return TPgResult(r);
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        PQclear(r);
        // Leave the COPY state so the connection stays usable.
        while (PGresult* rest = PQgetResult(m_conn)) {
            if (PQresultStatus(rest) == PGRES_COPY_IN)
                PQputCopyEnd(m_conn, "COPY wird nicht unterstützt");
            PQclear(rest);
        }
        TPgErrorInfo info;
        info.message = QStringLiteral("COPY wird über diese Verbindung nicht unterstützt");
        info.statement = st.callerText;
        throw EPgError(info);
    }
    raise(r, &st);
}

quint64 TPgConnection::SendQuery(const QString& sql, const TPgValues& params, const TPgValues& macros)
{
    TPgConnectionLock guard(*this);
    ensureOpen();
    if (m_streaming)
        throw Exception(QStringLiteral("Auf der Verbindung läuft bereits eine Abfrage"));
    const Statement st = prepare(sql, macros, [&params](int, const QString& name) {
        const auto value = params.Find(name);
        if (!value)
            throw Exception(QStringLiteral("Der Parameter :%1 hat keinen Wert").arg(name));
        return *value;
    });
    // The extended protocol used for streaming carries one statement only, and prepare() has
    // filled no bound parameters for a text with several.
    if (st.simple)
        throw Exception(QStringLiteral("Zeilenweises Lesen ist nur für eine einzelne Anweisung möglich"));
    const TParamArrays a(st.params);
    // Single-row mode can be set only between sending and the first PQgetResult. libpq has copied
    // text and values into its own buffer by then, so st may end with this method while the stream
    // goes on.
    if (!PQsendQueryParams(m_conn, st.sent.constData(), a.count, a.types.data(), a.values.data(), a.lengths.data(),
                           a.formats.data(), 0)
        || !PQsetSingleRowMode(m_conn))
        raise(nullptr, &st);
    m_streaming = true;
    m_streamText = sql;
    // Counts up before returning, so the first stream is 1 and 0 stays free to mean "no stream".
    return ++m_streamId;
}

TPgResult TPgConnection::NextRow(bool wait)
{
    TPgConnectionLock guard(*this);
    if (!m_streaming)
        return {};
    // Reading the socket moves libpq's unread rest to the front of its buffer, so it is
    // done only when no complete row is left there: once per batch, not once per row.
    if (!wait && PQisBusy(m_conn)) {
        // Zero means the socket failed. The remaining results are dropped and the stream ended
        // before raise() throws, so no reader continues on it.
        if (!PQconsumeInput(m_conn)) {
            while (PGresult* rest = PQgetResult(m_conn))
                PQclear(rest);
            m_streaming = false;
            Statement st;
            st.callerText = m_streamText;
            raise(nullptr, &st);
        }
        // Only part of a row has come in. The stream stays active, which is how the caller tells
        // this empty result from the end.
        if (PQisBusy(m_conn))
            return {};
    }
    // Blocks until a row is complete when wait is true; otherwise the checks above have made sure
    // that it returns at once.
    PGresult* r = PQgetResult(m_conn);
    // Null means libpq has nothing more to give and is handled as a normal end.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_COMMAND_OK;
    if (status == PGRES_SINGLE_TUPLE)
        return TPgResult(r);
    // The end (a result without rows) or an error: collect the rest of the statement.
    while (PGresult* rest = PQgetResult(m_conn))
        PQclear(rest);
    m_streaming = false;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY)
        return TPgResult(r);
    // The position maps of SendQuery are not kept for the stream. For a text with macros or
    // parameters, sent therefore stays empty and the error carries no position.
    Statement st;
    st.callerText = m_streamText;
    // The server's error position counts characters of the text sent; without macros and
    // parameters that is the caller's text.
    if (PgSqlText::MacroNames(m_streamText).isEmpty() && PgSqlText::ParamNames(m_streamText).isEmpty())
        st.sent = m_streamText.toUtf8();
    raise(r, &st);
}

bool TPgConnection::WaitForStream(int timeoutMs)
{
    TPgConnectionLock guard(*this);
    // Not busy means that NextRow can fetch something without blocking, so there is no reason to
    // sleep.
    if (!m_streaming || !m_conn || !PQisBusy(m_conn))
        return true;
    pollfd fd{PQsocket(m_conn), POLLIN, 0};
    if (fd.fd < 0)
        return true; // NextRow reports the broken connection
    // Only a timeout gives false; an interrupted or failed poll counts as arrival and NextRow
    // finds out what is there. A negative timeout is raised to 0, as poll would wait without
    // limit.
    return ::poll(&fd, 1, std::max(timeoutMs, 0)) != 0;
}

void TPgConnection::CancelStream()
{
    TPgConnectionLock guard(*this);
    if (!m_streaming)
        return;
    Cancel();
    // Rows already under way and the server's cancellation error are discarded here. If the cancel
    // takes effect inside a transaction, that transaction has failed and needs a Rollback().
    while (PGresult* rest = PQgetResult(m_conn))
        PQclear(rest);
    m_streaming = false;
}

TPgResult TPgConnection::runPlain(const char* sql)
{
    Statement st;
    st.callerText = QString::fromUtf8(sql);
    st.sent = sql;
    st.simple = true;
    return run(st);
}

// Takes ownership of result, which may be null when libpq gave none. Needs the lock, as it reads
// the connection's last error and its status.
void TPgConnection::raise(pg_result* result, const Statement* st)
{
    TPgResult owned(result); // freed however we leave
    TPgErrorInfo info;
    info.severity = field(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    info.sqlState = field(result, PG_DIAG_SQLSTATE);
    info.message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    info.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    info.hint = field(result, PG_DIAG_MESSAGE_HINT);
    info.context = field(result, PG_DIAG_CONTEXT);
    // Errors that libpq produces itself, such as a dropped socket, often lack the separate fields,
    // so the whole message text is used.
    if (info.message.isEmpty())
        info.message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
    if (info.message.isEmpty())
        info.message = kLostMessage;
    info.message = scrub(info.message);
    if (st) {
        info.statement = st->callerText;
        // A missing position field becomes 0 through toInt(), and callerPosition() passes that on
        // as "unknown".
        info.position = st->callerPosition(field(result, PG_DIAG_STATEMENT_POSITION).toInt());
    }
    // Decides the exception type: a broken link gives EPgConnectionLost, while after an EPgError
    // the session can still be used.
    markLostIfBroken();
    if (m_state == State::Lost) {
        if (!info.message.contains(kLostMessage))
            info.message = kLostMessage + QStringLiteral(": ") + info.message;
        throw EPgConnectionLost(info);
    }
    throw EPgError(info);
}

void TPgConnection::ensureOpen()
{
    // PQstatus tells what libpq last knew and does not ask the server. A link that died unnoticed
    // passes here and shows up when the statement is sent.
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return;
    TPgErrorInfo info;
    // Separates a session that broke from one that was never opened or was closed.
    info.message = m_conn || m_state == State::Lost ? kLostMessage : QStringLiteral("Keine Verbindung zur Datenbank");
    markLostIfBroken();
    throw EPgConnectionLost(info);
}

void TPgConnection::markLostIfBroken()
{
    if (m_conn && PQstatus(m_conn) == CONNECTION_BAD) {
        // The handle is kept, so its error text remains readable; Close() frees it later.
        m_state = State::Lost;
        if (m_notifier && QThread::currentThread() == thread())
            m_notifier->setEnabled(false);
    }
}

QString TPgConnection::scrub(QString text) const
{
    return PgSqlText::MaskSecrets(text, {m_params.password}, QStringLiteral("********"));
}

// ---------------------------------------------------------------------------------------
// Transactions

void TPgConnection::BeginTransaction()
{
    TPgConnectionLock guard(*this);
    // The server answers a nested BEGIN with a mere warning, and the inner Commit() would then end
    // the outer transaction.
    if (InTransaction())
        throw Exception(QStringLiteral("Es ist bereits eine Transaktion aktiv"));
    runPlain("BEGIN");
}

void TPgConnection::Commit()
{
    TPgConnectionLock guard(*this);
    ensureOpen(); // lost before COMMIT was sent: nothing can have been committed
    // Builds an error shaped like one from the server, so callers can handle a refused commit in
    // the same way.
    auto refuse = [](const QString& message, const QString& sqlState) {
        TPgErrorInfo info;
        info.severity = QStringLiteral("ERROR");
        info.sqlState = sqlState;
        info.message = message;
        info.statement = QStringLiteral("COMMIT");
        throw EPgError(info);
    };
    // Without an open transaction there is nothing to commit: the work was committed
    // statement by statement or already rolled back (by the caller's own SQL, say).
    // Saying "done" then would hide lost work.
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        refuse(QStringLiteral("COMMIT ohne offene Transaktion: es wurde nichts gespeichert"), QStringLiteral("25P01"));
    TPgResult result;
    // Only a lost connection leaves the outcome open. Another error, such as a violated deferred
    // constraint, passes through unchanged, because the server has then rolled back for certain.
    try {
        result = runPlain("COMMIT");
    } catch (const EPgConnectionLost& e) {
        TPgErrorInfo info = e.Info();
        info.message = QStringLiteral("Die Verbindung brach während COMMIT ab; ob die Transaktion gespeichert wurde, ist unbekannt");
        throw EPgCommitUnknown(info);
    }
    // A failed transaction ends with ROLLBACK although COMMIT was asked for; anything
    // but the server's COMMIT is no commit.
    if (result.CommandStatus() == QLatin1String("ROLLBACK"))
        refuse(QStringLiteral("COMMIT wurde vom Server mit ROLLBACK beantwortet: die Transaktion wurde verworfen"),
               QStringLiteral("40000"));
    if (result.CommandStatus() != QLatin1String("COMMIT"))
        refuse(QStringLiteral("COMMIT wurde vom Server mit %1 beantwortet").arg(result.CommandStatus()), QStringLiteral("40000"));
}

void TPgConnection::Rollback()
{
    TPgConnectionLock guard(*this);
    // Without an open transaction the server only warns, so this may also be called after a
    // failure that already ended it.
    runPlain("ROLLBACK");
}

bool TPgConnection::InTransaction() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    // A failed transaction counts, since it still has to be rolled back. ACTIVE means a command is
    // in progress, so a running stream gives true even outside a transaction; a broken link gives
    // false.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool TPgConnection::Cancel()
{
    // Held during the whole request, which makes Close() wait before it frees m_cancel. The
    // connection lock is left alone because the running statement holds it.
    std::lock_guard guard(m_cancelMutex);
    if (!m_cancel)
        return false;
    char error[256];
    // PQcancel reaches the server over a connection of its own. The statement's end is seen by the
    // thread that runs it, as an ordinary error.
    return PQcancel(m_cancel, error, sizeof error) == 1;
}

// ---------------------------------------------------------------------------------------
// Escaping

QString TPgConnection::EscapeString(const QString& value)
{
    PgTypes::CheckNoNul(value, QStringLiteral("Der zu maskierende Text"));
    TPgConnectionLock guard(*this);
    if (!m_conn)
        throw EPgConnectionLost(QStringLiteral("Keine Verbindung zur Datenbank"));
    const QByteArray utf8 = value.toUtf8();
    // The result includes the quotes: O'Neil becomes 'O''Neil'. A text with a backslash comes back
    // in the E'...' form.
    char* escaped = PQescapeLiteral(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!escaped)
        throw EPgError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const QString result = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    return result;
}

QString TPgConnection::EscapeName(const QString& name)
{
    PgTypes::CheckNoNul(name, QStringLiteral("Der Name"));
    TPgConnectionLock guard(*this);
    if (!m_conn)
        throw EPgConnectionLost(QStringLiteral("Keine Verbindung zur Datenbank"));
    const QByteArray utf8 = name.toUtf8();
    // Quoting keeps upper case, so Foo becomes "Foo" and is not folded to foo; a double quote
    // inside the name is doubled.
    char* escaped = PQescapeIdentifier(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!escaped)
        throw EPgError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const QString result = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    return result;
}

// ---------------------------------------------------------------------------------------
// Lock

void TPgConnection::lock()
{
    m_mutex.lock();
    // A recursive mutex does not tell how often it is held, and unlock() has to recognise the
    // outermost release.
    ++m_lockDepth;
}

bool TPgConnection::tryLock()
{
    // Succeeds at once when this thread already holds the lock; false means that another thread
    // has it.
    if (!m_mutex.try_lock())
        return false;
    ++m_lockDepth;
    return true;
}

void TPgConnection::unlock()
{
    // Nested releases just count down, so nothing is handed over until the caller's outermost lock
    // ends. The collecting needs the handle and is done while the mutex is still held.
    const bool outermost = --m_lockDepth == 0;
    if (outermost)
        collectNotifications();
    m_mutex.unlock();
    // Checked after unlocking: a notifier that found the lock taken has paused itself by
    // now and waits for this hand-over (see onSocketReadable).
    if (outermost)
        postDelivery();
}

TPgConnectionLock::TPgConnectionLock(TPgConnection& connection)
    : m_connection(connection)
{
    m_connection.lock();
}

TPgConnectionLock::~TPgConnectionLock()
{
    m_connection.unlock();
}

// ---------------------------------------------------------------------------------------
// Notices and notifications

void TPgConnection::receiveNotice(void* self, const pg_result* result)
{
    // libpq calls this in the middle of a statement, on the thread running it. The notice is
    // therefore only queued, and its texts are copied because libpq frees the result afterwards.
    auto* connection = static_cast<TPgConnection*>(self);
    TPgNotice notice;
    notice.severity = field(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    notice.sqlState = field(result, PG_DIAG_SQLSTATE);
    notice.message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    notice.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    notice.hint = field(result, PG_DIAG_MESSAGE_HINT);
    std::lock_guard guard(connection->m_queueMutex);
    connection->m_notices.append(std::move(notice));
}

void TPgConnection::createNotifier()
{
    TPgConnectionLock guard(*this);
    // Covers a queued call that arrives after Close() or after another call has already made the
    // notifier.
    if (!m_conn || m_notifier || PQsocket(m_conn) < 0)
        return;
    m_notifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TPgConnection::onSocketReadable);
}

void TPgConnection::onSocketReadable()
{
    // Announce the pause before trying: a holder that unlocks in between sees it and
    // hands over, so the notifier is never left disabled.
    m_notifierPaused = true;
    // Waiting here would block the object's event loop for as long as another thread's statement
    // runs. The notifier is switched off instead, as it would fire again and again while unread
    // data remains.
    if (!tryLock()) {
        if (m_notifier)
            m_notifier->setEnabled(false);
        return;
    }
    m_notifierPaused = false;
    // Only moves the data into libpq; the unlock() at the end picks out the notifications and
    // posts their delivery.
    if (m_conn && PQconsumeInput(m_conn) == 0)
        markLostIfBroken();
    if (m_conn && PQstatus(m_conn) == CONNECTION_BAD) {
        // Nothing more will come; stop watching a dead socket.
        m_state = State::Lost;
        if (m_notifier)
            m_notifier->setEnabled(false);
    }
    unlock();
}

void TPgConnection::collectNotifications()
{
    if (!m_conn)
        return;
    QList<PendingNotification> arrived;
    // PQnotifies works on what has already been read and does not wait. Each entry belongs to the
    // caller and must be freed with PQfreemem.
    while (PGnotify* n = PQnotifies(m_conn)) {
        arrived.append({QString::fromUtf8(n->relname), n->be_pid, QString::fromUtf8(n->extra)});
        PQfreemem(n);
    }
    if (arrived.isEmpty())
        return;
    std::lock_guard guard(m_queueMutex);
    m_notifications.append(arrived);
}

void TPgConnection::postDelivery()
{
    // A paused notifier needs an event even with both queues empty, because it is switched on
    // again in deliverPending() on its own thread.
    bool pending = m_notifierPaused.load();
    if (!pending) {
        std::lock_guard guard(m_queueMutex);
        pending = !m_notices.isEmpty() || !m_notifications.isEmpty();
    }
    // The exchange lets one event at a time wait in the queue, however many statements end before
    // it runs.
    if (pending && !m_deliveryPosted.exchange(true))
        QMetaObject::invokeMethod(this, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void TPgConnection::deliverPending()
{
    // Cleared before the queues are emptied: a message added after the swap then posts a new
    // event. Clearing it later could leave such a message lying until the next unlock.
    m_deliveryPosted = false;
    if (m_notifierPaused.exchange(false) && m_notifier && m_state == State::Open)
        m_notifier->setEnabled(true);
    QList<TPgNotice> notices;
    QList<PendingNotification> notifications;
    {
        std::lock_guard guard(m_queueMutex);
        // The lists are taken out under the mutex and emitted without it, so a receiver may use
        // the connection again and queue new messages without a deadlock.
        notices.swap(m_notices);
        notifications.swap(m_notifications);
    }
    // Receivers run inside this event; none of their errors may escape into Qt.
    try {
        for (const TPgNotice& n : notices)
            Q_EMIT Notice(n);
        for (const PendingNotification& n : notifications)
            Q_EMIT Notification(n.channel, n.pid, n.payload);
    } catch (const std::exception& e) {
        qWarning("Fehler bei der Zustellung einer Datenbank-Benachrichtigung: %s", e.what());
    } catch (...) {
        qWarning("Unbekannter Fehler bei der Zustellung einer Datenbank-Benachrichtigung");
    }
}
