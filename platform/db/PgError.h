#pragma once
#include "QorPlatformDbExport.h"
// Errors of the PostgreSQL access layer.
//
// Callers tell three situations apart by class: `EPgError` (the server refused the
// statement: fix the SQL or the data), `EPgConnectionLost` (the connection is gone:
// reconnect and retry) and `EPgCommitUnknown` (the connection was lost during COMMIT, so
// nobody knows whether the transaction was committed: check by hand).
#include "platform/core/Exception.h"

// What the server (or libpq) reported about a failed statement.
struct TPgErrorInfo {
    QString severity;  // ERROR, FATAL, ... (not localised)
    QString sqlState;  // five-character SQLSTATE, empty when libpq itself failed
    QString message;   // primary message
    QString detail;
    QString hint;
    QString context;
    QString statement; // the caller's text as written (no macro or parameter values in it)
    int position = 0;  // 1-based character position in `statement`, 0 when unknown
};

class QORPLATFORMDB_EXPORT EPgError : public Exception
{
    QOR_EXCEPTION(EPgError, Exception)

public:
    explicit EPgError(QString message = {});
    explicit EPgError(TPgErrorInfo info);

    const TPgErrorInfo& Info() const { return m_info; }
    const QString& ErrorCode() const { return m_info.sqlState; }
    const QString& Severity() const { return m_info.severity; }
    const QString& DetailMsg() const { return m_info.detail; }
    const QString& Hint() const { return m_info.hint; }
    const QString& Statement() const { return m_info.statement; }
    int Position() const { return m_info.position; }

private:
    TPgErrorInfo m_info;
};

// The connection to the server was lost (or never existed when a statement was run).
class QORPLATFORMDB_EXPORT EPgConnectionLost : public EPgError
{
    QOR_EXCEPTION(EPgConnectionLost, EPgError)
};

// The connection was lost while COMMIT was under way: the outcome is unknown.
class QORPLATFORMDB_EXPORT EPgCommitUnknown : public EPgError
{
    QOR_EXCEPTION(EPgCommitUnknown, EPgError)
};
