#pragma once
#include "platform/core/Hook.h"

#include <atomic>
#include "Gorvath280Export.h"
// The database object and the connection class of the database layer.
//
// TQorConnection is a PostgreSQL session with the login data the application keeps for
// it; a second connection can copy server, port and database (and the login) from the
// main connection. TQorDatabase is the object callers run statements through: execute,
// open, load one value, escape names and strings, named standard statements.
//
// SQL texts use &Name macros (replaced as text: callers pass names through EscapeName
// and values through EscapeString) and :name parameters (bound, values in the order the
// names first appear). Nothing else is ever spliced into SQL.
#include "platform/db/PgConnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TDataSource;

class TQorDatabase;
class TQorQuery2;
class IRecnoParamLoader;

// Options of ExecSql.
enum TQorCmdOption {
    cpNoExceptions = 0x01, // report failure by the result (-1) and LastError() instead of raising
    cpNoSQLLog = 0x02,     // keep the statement out of the SQL log
};
Q_DECLARE_FLAGS(TQorCmdOptions, TQorCmdOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQorCmdOptions)

// Options of StandardSQL_Get; the values are the bits callers pass as numbers.
enum TStandardSQLOption {
    ssoErrorIfEmpty = 0x01,  // a missing statement raises instead of giving empty text
    ssoNoCache = 0x02,       // read the table even when the statement is cached
    ssoIgnoreVersion = 0x04, // the newest row regardless of its minimum version
    ssoNoSysMacros = 0x08,   // leave every &Name macro in the text for the caller to fill
    ssoTrim = 0x10,          // trim blanks and line ends around the text
    ssoUnchanged = 0x20,     // the stored text exactly as it is (for editing it): no cache, no macros
    ssoNoLog = 0x40,         // keep the look-up out of the SQL log
};
Q_DECLARE_FLAGS(TStandardSQLOptions, TStandardSQLOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStandardSQLOptions)

// A named statement that must exist is missing.
class GORVATH280_EXPORT EQorStandardSQLMissing : public Exception
{
    QOR_EXCEPTION(EQorStandardSQLMissing, Exception)
};

class GORVATH280_EXPORT TQorConnection : public TPgConnection
{
    Q_OBJECT

public:
    explicit TQorConnection(QObject* parent = nullptr);
    ~TQorConnection() override;

    // Login data.
    QString Server;
    int Port = 5432;
    QString Database;
    QString Username;
    const QString& Password() const { return m_password; }
    // The password is registered with the log filter, so it never reaches a log in clear.
    void SetPassword(const QString& password);

    // When set, Connect first copies server, port and database of the main connection
    // (AssignFromMain) and also its user name and password (AssignWithLogin).
    bool AssignFromMain = false;
    bool AssignWithLogin = false;
    // Suffix of the application name the server shows for this connection.
    QString AssignAddName;

    // Copies the main connection's database and, with AssignWithLogin, its login.
    void UpdateDBAndLogin();

    void Connect();
    void Disconnect();
    bool Connected() const { return IsOpen(); }

    TQorDatabase& GetQorDatabase() { return *m_database; }

    // Makes a new, unconnected connection with the same login (for a query in its own thread).
    std::unique_ptr<TQorConnection> CloneLogin() const;

    // The application name the server sees; the program's name by default.
    static QString ApplicationName;

private:
    QString m_password;
    std::unique_ptr<TQorDatabase> m_database;
};

class GORVATH280_EXPORT TQorDatabase
{
public:
    explicit TQorDatabase(TQorConnection& connection);
    ~TQorDatabase();

    TQorConnection& Connection() const { return m_connection; }

    // Runs the text; returns the rows it changed, or -1 after an error with cpNoExceptions
    // (the message is then in LastError()). Errors raise EPgError with the server's message,
    // detail, hint and error position.
    qint64 ExecSql(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {},
                   TQorCmdOptions options = {});
    const QString& LastError() const { return m_lastError; }

    // The first column of the first row; empty, 0, false, null date, null, no bytes without a
    // row or for NULL.
    QString LoadStr(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});
    // 0 for no row or NULL; raises when the value does not fit (use LoadInt64 for bigint ids).
    int LoadInt(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});
    qint64 LoadInt64(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});
    bool LoadBool(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});
    // An invalid QDateTime for no row or NULL; raises for a value it cannot show (infinity).
    QDateTime LoadDate(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});
    QVariant LoadVar(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});
    QByteArray LoadBytea(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});

    // A new open query on this connection; the caller owns it.
    std::unique_ptr<TQorQuery2> OpenSql(const QString& sql, const QVariantList& params = {},
                                        const TPgValues& macros = {});

    // All rows at once (for caches and small look-ups).
    TPgResult Select(const QString& sql, const QVariantList& params = {}, const TPgValues& macros = {});

    QString EscapeString(const QString& value);
    QString EscapeName(const QString& name);

    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // The text of the named statement for this client's version (or the version given):
    // the newest not-deleted row whose minimum version is not above it.
    QString StandardSQL_Get(const QString& name, TStandardSQLOptions options = {}, const QString& version = {});
    // The stored statement's text when `sqlOrName` is the name of one, else `sqlOrName` itself.
    QString StandardSQL_ReplaceIfName(const QString& sqlOrName);
    void StandardSQL_ClearCache();

    // The statement with macros expanded and (when `withParams`) the parameter values written
    // in as escaped literals, for showing or copying.
    QString GetFinalSQL(const QString& sql, const QVariantList& params, const TPgValues& macros, bool withParams = true);

    // "name=value" lines of one row of a result, in column order.
    static QString GetValueList(const TPgResult& result, int row);

    // The table a result column comes from ("" for computed columns).
    QString SearchFieldTableName(const TPgResult& result, const QString& fieldName);
    // The table of a field of a data source's dataset: the table its column comes from,
    // else the dataset's write table, else the default table of the context menu given
    // (through FQorPopupTable). True when a table was found.
    static bool SearchFieldTableName(TDataSource* dataSource, const QString& fieldName, QString& tableName,
                                     QObject* popupMenu);
    // "schema.table" of a table oid ("" for 0 or an unknown oid), read once per oid
    // (QorQuery.FieldInfo.cpp).
    QString QualifiedTableNameOfOid(quint32 oid);

    // Filled by the context-menu unit: the menu class and the function giving a menu's
    // default field-alias table. Both empty while that unit is not loaded.
    struct TQorPopupTable {
        std::atomic<const QMetaObject*> MenuClass = nullptr;
        Hook<QString(QObject* popupMenu)> TableName;
    };
    static TQorPopupTable FQorPopupTable;

    // Macros the database object fills itself when the caller gives no value:
    // TavrinClientVersion (the client version as an escaped literal).
    TPgValues WithSystemMacros(const QString& sql, const TPgValues& macros);

    // The record-parameter store on this database (outside/Gorvath280/RecnoParams.h).
    IRecnoParamLoader RecnoParams();

    // Number of statements run through this object.
    qint64 DBCalls() const { return m_calls; }

    // Look-up queries shared by the controls (QorDB.QueryCache.cpp): the open query of the
    // text, opened on first use and kept, positioned on its first row; owned by this
    // object. ClearQueryCache closes and forgets them (after the definitions changed).
    TQorQuery2& GetQueryBySQL(const QString& sql);
    void ClearQueryCache();
    // Modified-tracking: while switched off (nested), writes to tables that record their
    // last change (modified_date, modified_by) leave those columns alone, so that a
    // per-user preference does not count as a change for synchronisation.
    void DisableModified();
    void EnableModified();
    bool ModifiedDisabled() const { return m_modifiedOff > 0; }

private:
    // The name of a table by its oid, read once per oid.
    QString tableNameOfOid(quint32 oid);
    TPgResult run(const QString& sql, const QVariantList& params, const TPgValues& macros, bool log);
    QVariant loadFirst(const QString& sql, const QVariantList& params, const TPgValues& macros);

    TQorConnection& m_connection;
    QString m_lastError;
    std::atomic<qint64> m_calls{0};
    QMutex m_cacheLock;
    QHash<QString, QString> m_standardSql; // "name\nversion" -> text
    QHash<quint32, QString> m_tableNames;  // table oid -> name
    QHash<quint32, QString> m_qualifiedTableNames; // table oid -> "schema.table"
    struct TQueryCache;
    std::shared_ptr<TQueryCache> m_queryCache; // shared_ptr: its type is complete only in its own file
    int m_modifiedOff = 0;
};
