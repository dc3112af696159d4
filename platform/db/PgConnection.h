#pragma once
#include "QorPlatformDbExport.h"
// One session with a PostgreSQL server (libpq).
//
// A connection is used by one thread at a time: every call takes the connection's lock,
// and a caller that needs several statements without interruption (a transaction, a
// fetch) holds a TPgConnectionLock around them. Cancel() alone works without the lock,
// from any thread, to stop the statement another thread is running.
//
// Notices and LISTEN/NOTIFY notifications arrive as Qt signals on the thread the
// connection object belongs to (normally the main thread): a socket notifier watches the
// connection while it is idle, and whatever arrives during a statement is handed over
// through the event queue once the statement is done.
#include "platform/db/PgError.h"
#include "platform/db/PgResult.h"
#include "platform/db/PgTypes.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <mutex>
#include <optional>

struct pg_conn;
struct pg_cancel;
class QSocketNotifier;

struct QORPLATFORMDB_EXPORT TPgConnectParams {
    QString host;          // empty: the local socket
    int port = 5432;
    QString database;
    QString user;
    QString password;      // never logged, shown or put into an error text
    QString applicationName;
    int connectTimeoutSeconds = 15;

    // "user@host:port/database" for messages; leaves the password out.
    QString Describe() const;
};

// A notice (warning, info, ...) the server sent outside a result.
struct TPgNotice {
    QString severity;
    QString sqlState;
    QString message;
    QString detail;
    QString hint;
};
Q_DECLARE_METATYPE(TPgNotice)

// Named values for :name parameters and &Name macros; names compare without regard to case.
class QORPLATFORMDB_EXPORT TPgValues
{
public:
    TPgValues() = default;
    TPgValues(std::initializer_list<std::pair<QString, QVariant>> values);

    void Set(const QString& name, const QVariant& value);
    std::optional<QVariant> Find(const QString& name) const;
    bool IsEmpty() const { return m_values.isEmpty(); }

private:
    QHash<QString, QVariant> m_values; // keys in lower case
};

class QORPLATFORMDB_EXPORT TPgConnection : public QObject
{
    Q_OBJECT

public:
    explicit TPgConnection(QObject* parent = nullptr);
    ~TPgConnection() override;

    // Connects and sets the session up (UTF8, DateStyle ISO/DMY, standard strings).
    // Raises EPgError when the server cannot be reached or refuses the login.
    void Open(const TPgConnectParams& params);
    // Ends the session; a statement another thread is running is cancelled first.
    void Close();
    // True while a session exists and was not found lost.
    bool IsOpen() const { return m_state.load() == State::Open; }
    const TPgConnectParams& Params() const { return m_params; }
    int BackendPid() const;
    int ServerVersion() const;

    // Runs a text with &Name macros and :name parameters. A single statement goes
    // through the extended protocol with bound parameters; a text with several
    // statements through the simple protocol with the parameters inlined as escaped
    // literals. A parameter without value is an error; a macro without value is empty.
    TPgResult Execute(const QString& sql, const TPgValues& params = {}, const TPgValues& macros = {});
    // As Execute, with the parameter values in the order the names first appear.
    TPgResult ExecuteOrdered(const QString& sql, const QVariantList& values, const TPgValues& macros = {});
    // A statement with $1..$n placeholders as it stands (no macros, no :name scan).
    TPgResult ExecuteRaw(const QString& sql, const QVariantList& values = {});
    // A script as it stands (no macros, no :name scan), all its statements in one call of
    // the simple protocol. When a statement fails, `completed` (when given) tells how many
    // statements before it had finished, so callers can point at the failing one.
    TPgResult ExecuteScript(const QString& sql, int* completed = nullptr);

    // Row by row, for results whose first rows are wanted before the last has arrived.
    // SendQuery starts the statement (as Execute would run it, single statements only)
    // and returns the stream's number; NextRow then gives one result per row, then the
    // statement's final result without rows (both describe the columns; a statement that
    // returns no rows ends with its command result), then invalid results, and raises
    // as Execute would. With `wait` false it reads what the socket holds only when no
    // complete row is buffered, and returns an invalid result while no row has arrived
    // (check StreamActive() to tell that from the end; WaitForStream sleeps until more
    // arrives). The caller holds a TPgConnectionLock for the whole stream; CancelStream()
    // ends it early and leaves the session usable. Close() ends a stream too: StreamId()
    // then no longer names it.
    quint64 SendQuery(const QString& sql, const TPgValues& params = {}, const TPgValues& macros = {});
    TPgResult NextRow(bool wait);
    bool StreamActive() const { return m_streaming; }
    // The number SendQuery returned while that stream runs, 0 otherwise.
    quint64 StreamId() const { return m_streaming ? m_streamId : 0; }
    // Waits at most `timeoutMs` for data of the running stream; true when some arrived.
    bool WaitForStream(int timeoutMs);
    void CancelStream();

    void BeginTransaction();
    // Raises EPgError when the server rolled back instead (failed transaction or a
    // deferred constraint), EPgCommitUnknown when the connection broke during COMMIT.
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Asks the server to stop the statement running on this connection; any thread.
    // Returns whether the request was delivered (the statement may have ended anyway).
    bool Cancel();

    // Escaped literal ('...' or E'...') and quoted identifier ("...") for text that is
    // put into SQL as a macro.
    QString EscapeString(const QString& value);
    QString EscapeName(const QString& name);

    // The libpq handle, for layers built on this one; use only while holding the lock.
    pg_conn* Handle() const { return m_conn; }

Q_SIGNALS:
    void Notice(const TPgNotice& notice);
    void Notification(const QString& channel, int senderPid, const QString& payload);

private:
    friend class TPgConnectionLock;
    enum class State { Closed, Open, Lost };
    struct Statement;

    void lock();
    bool tryLock();
    void unlock();

    TPgResult run(const Statement& statement);
    TPgResult runPlain(const char* sql);
    Statement prepare(const QString& sql, const TPgValues& macros, const std::function<QVariant(int, const QString&)>& valueOf);
    [[noreturn]] void raise(pg_result* result, const Statement* statement);
    void ensureOpen();
    void markLostIfBroken();
    QString scrub(QString text) const;

    void createNotifier();
    void onSocketReadable();
    void collectNotifications();
    void postDelivery();
    void deliverPending();
    static void receiveNotice(void* self, const pg_result* result);

    pg_conn* m_conn = nullptr;
    TPgConnectParams m_params;
    bool m_streaming = false;
    quint64 m_streamId = 0; // counts streams over the object's life
    QString m_streamText; // the caller's text of the running stream, for errors
    std::atomic<State> m_state{State::Closed};

    std::recursive_mutex m_mutex;
    int m_lockDepth = 0; // changed only by the thread holding m_mutex

    std::mutex m_cancelMutex;
    pg_cancel* m_cancel = nullptr;

    QSocketNotifier* m_notifier = nullptr;
    std::atomic<bool> m_notifierPaused{false};
    std::atomic<bool> m_deliveryPosted{false};
    std::mutex m_queueMutex;
    QList<TPgNotice> m_notices;
    struct PendingNotification {
        QString channel;
        int pid;
        QString payload;
    };
    QList<PendingNotification> m_notifications;
};

// Holds the connection for the current thread (re-entrant on the same thread).
class QORPLATFORMDB_EXPORT TPgConnectionLock
{
public:
    explicit TPgConnectionLock(TPgConnection& connection);
    ~TPgConnectionLock();
    TPgConnectionLock(const TPgConnectionLock&) = delete;
    TPgConnectionLock& operator=(const TPgConnectionLock&) = delete;

private:
    TPgConnection& m_connection;
};
