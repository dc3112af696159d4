#pragma once
#include "QorPlatformQueryExport.h"
// The query dataset: opens a statement with &Name macros and :name parameters on a
// PostgreSQL connection into the dataset runtime.
//
// Rows stay in the libpq result and are converted cell by cell only when read, so a
// large result costs about what the server sent plus a few bytes per row.
//
// Editing writes through one updating table (UpdatingTable, else the table the key
// column comes from) identified by KeyFields (default "dbrid"): a post of a new row
// runs INSERT ... RETURNING and takes the row back as the server stored it (defaults,
// keys from sequences, trigger changes); an edit runs UPDATE by key, a delete DELETE by
// key. An UPDATE or DELETE that does not touch exactly one row is undone and raised.
// Outside an explicit transaction each write commits at once.
#include "platform/data/DataSet.h"
#include "platform/db/PgConnection.h"

#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

// A statement opened as a query returned no result set (an UPDATE, a CREATE, ...). The
// statement ran once; the rows it changed stay in RowsAffected.
class QORPLATFORMQUERY_EXPORT EPgNoResultSet : public EDatabaseError
{
    QOR_EXCEPTION(EPgNoResultSet, EDatabaseError)

public:
    EPgNoResultSet(const QString& message, qint64 rowsAffected)
        : EDatabaseError(message)
        , m_rowsAffected(rowsAffected)
    {
    }
    qint64 RowsAffected() const { return m_rowsAffected; }

private:
    qint64 m_rowsAffected = -1;
};

// A streamed result grew past the query's byte limit; the rows are cut off.
class QORPLATFORMQUERY_EXPORT EPgResultTooLarge : public EDatabaseError
{
    QOR_EXCEPTION(EPgResultTooLarge, EDatabaseError)
};

class TPgParam
{
public:
    explicit TPgParam(QString name) : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }
    const QVariant& Value() const { return m_value; }
    void SetValue(const QVariant& value) { m_value = value; }
    bool IsNull() const { return !m_value.isValid() || m_value.isNull(); }
    void Clear() { m_value = QVariant(); }
    QString AsString() const { return m_value.toString(); }
    void SetAsString(const QString& value) { m_value = value; }
    int AsInteger() const { return m_value.toInt(); }
    void SetAsInteger(int value) { m_value = value; }

private:
    QString m_name;
    QVariant m_value;
};

class TPgMacro
{
public:
    explicit TPgMacro(QString name) : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }
    // Put in as text: callers escape with EscapeName/EscapeString.
    const QString& Value() const { return m_value; }
    void SetValue(const QString& value) { m_value = value; }

private:
    QString m_name;
    QString m_value;
};

class QORPLATFORMQUERY_EXPORT TPgQuery : public TDataSet
{
    Q_OBJECT

public:
    explicit TPgQuery(QObject* owner = nullptr);
    ~TPgQuery() override;

    TPgConnection* Connection() const { return m_connection; }
    void SetConnection(TPgConnection* connection);

    const QString& SQL() const { return m_sql; }
    // Closes the dataset; parameters and macros of the new text keep the values of
    // same-named ones of the old text.
    void SetSQL(const QString& sql);

    QList<TPgParam>& Params() { return m_params; }
    TPgParam& ParamByName(const QString& name);
    TPgParam* FindParam(const QString& name);
    QList<TPgMacro>& Macros() { return m_macros; }
    TPgMacro& MacroByName(const QString& name);

    // Runs the text without opening (any statement, also several); returns rows affected.
    qint64 ExecSQL();
    qint64 RowsAffected() const { return m_rowsAffected; }

    const QString& UpdatingTable() const { return m_updatingTable; }
    void SetUpdatingTable(const QString& table);
    // Key field names separated by ';'.
    const QString& KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString& fields);

    // Reads the current row again by its key (from the statement's own result, so
    // computed columns refresh too) and shows the server's values. Raises, leaving the row
    // as it is, when there is no current row, the dataset is editing, the key is missing
    // or empty, or the row is gone.
    void RefreshRecord();

    // Streaming open: Open returns as soon as the first row is there and the rest arrive
    // in batches while the event loop runs (or all at once with FetchAllRows), so a
    // grid or console shows rows at once whatever the result size. The connection is
    // busy until the last row is in: give the query a connection of its own. Off by
    // default (Open reads the whole result).
    //
    // A stream that fails (a statement error, a cancel, a lost or closed connection)
    // keeps the rows that arrived before the failure and is cut off: AllRowsFetched()
    // stays false and StreamError() holds the error. FetchAllRows raises it, also when
    // the failure happened while the event loop ran.
    void SetStreaming(bool on) { m_streaming = on; }
    bool Streaming() const { return m_streaming; }
    // True once every row of the result is in; false while rows still arrive and for a
    // result that was cut off.
    bool AllRowsFetched() const { return !m_streamLock && !m_streamError; }
    // The error that cut the streamed result off; null while rows arrive and once all are in.
    const Exception* StreamError() const { return m_streamError.get(); }
    // Reads the rest of a streaming result now; raises the error that cut it off.
    void FetchAllRows();
    // Runs on the query's thread when rows arriving through the event loop end, complete
    // or cut off (then StreamError() is set).
    TDataSetNotifyEvent OnStreamEnd;

    // Called while a streaming Open waits for the first row (about every 10 ms), so the
    // caller's thread can keep its event loop turning; Cancel() on the connection from
    // there ends the wait with the server's cancel error. Without it Open just waits.
    std::function<void()> OnStreamWait;
    // Bytes the streamed rows take in memory (0 for a result read whole).
    qint64 StreamedBytes() const { return m_streamedBytes; }
    // Cuts a streamed result off with EPgResultTooLarge once its rows pass this many
    // bytes (0, the default: no limit). Set before Open. Besides the rows' own bytes the
    // heap's growth since the open counts, so what shows the rows (views, headers) and
    // spare capacity stay inside the limit as well.
    void SetStreamByteLimit(qint64 bytes) { m_streamByteLimit = bytes; }
    qint64 StreamByteLimit() const { return m_streamByteLimit; }

    // Keeps only the last `rows` rows of a streamed result (0, the default: every row), so
    // a long result read through fits in memory whatever its size. Set before Open. Rows
    // before the window are dropped as new ones arrive; the dataset then holds the window
    // only (RecordCount, First and Last stay inside it) and cannot be edited.
    void SetRowWindow(int rows);
    int RowWindow() const { return m_rowWindow; }
    // Rows of the result dropped before the window so far.
    qint64 RowsDropped() const { return m_rowsDropped; }
    // Moves to the row with the given 1-based number in the whole result; raises for a
    // row dropped before the window.
    void MoveToRow(qint64 number);

    bool CanModify() const override { return TDataSet::CanModify() && m_rowWindow == 0; }

    // The table a column of the open result comes from (0 for computed columns, unknown
    // field names and a closed query), by field definition name.
    PgTypes::Oid ColumnTableOid(const QString& fieldName) const;

    // The field type a column of the given PostgreSQL type opens as.
    static TFieldType FieldTypeOf(PgTypes::Oid type);

protected:
    // The statement an open (and a row refresh) runs; a derived query may narrow it.
    virtual QString OpenSQL() const { return m_sql; }
    void InternalOpen() override;
    void InternalClose() override;
    void InternalRefresh() override;
    void InternalInsertRow(TRecordValues& values) override;
    void InternalUpdateRow(TRowId row, const TRecordValues& oldValues, TRecordValues& values) override;
    void InternalDeleteRow(TRowId row, const TRecordValues& values) override;

private:
    struct WriteTarget;

    TPgConnection& CheckConnection() const;
    TPgResult RunQuery();
    // The statement's parameter and macro values by name, as the connection takes them.
    TPgValues ParamValues() const;
    TPgValues MacroValues() const;
    std::shared_ptr<const TPgResult> Fetch();
    const WriteTarget& Target();
    // Runs a write that must touch exactly one row, undoing it otherwise. `returned`
    // (when given) receives the row the statement returns, read before the write is
    // made final; a row that cannot be read undoes the write.
    void WriteOneRow(const QString& sql, const QVariantList& values, const QString& action, TRecordValues* returned);
    void TakeReturnedRow(const TPgResult& result, TRecordValues& values) const;
    QString KeyCondition(const TRecordValues& values, QVariantList& params) const;

    TPgConnection* m_connection = nullptr;
    QString m_sql;
    QList<TPgParam> m_params;
    QList<TPgMacro> m_macros;
    QString m_updatingTable;
    QString m_keyFields = QStringLiteral("dbrid");
    qint64 m_rowsAffected = -1;

    // Column origins of the open result, read before it is handed to the store.
    struct ColumnOrigin {
        PgTypes::Oid table;
        int tableColumn;
        PgTypes::Oid type; // the column's server type
    };
    // A value as it is sent for a dataset column: a wall-clock time (a local QDateTime
    // set into a field) meant for a timestamptz column is the client's local time and is
    // sent with its UTC offset; one the local zone skips is refused, naming the column.
    QVariant ValueForColumn(int column, const QVariant& value) const;
    QList<ColumnOrigin> m_origins;
    std::unique_ptr<WriteTarget> m_target;

    // Field definitions and column origins from a result's column descriptions.
    void DefineFields(const TPgResult& result);

    // Streaming state: the connection is held until the last row is in.
    void OpenStreaming();
    // Moves the rows that have arrived (all of them when `wait`) into the store; with
    // `wait` false it returns after a batch or a few milliseconds.
    void TakeStreamRows(bool wait);
    // Adds rows the store got since `from` to the view (the whole view is rebuilt only for
    // filters, a master or a window).
    void ShowArrivedRows(TRowId from);
    // Drops rows before the window and rebuilds store and view; false when none was dropped.
    bool TrimToWindow();
    void EndStream();
    // Ends the stream after an error, keeping the rows that arrived.
    void CutOffStream(std::shared_ptr<const Exception> error);
    void StreamStep();
    bool m_streaming = false;
    std::unique_ptr<TPgConnectionLock> m_streamLock;
    quint64 m_streamId = 0;
    std::shared_ptr<const Exception> m_streamError;
    QTimer* m_streamTimer = nullptr;
    int m_rowWindow = 0;
    qint64 m_rowsDropped = 0;
    qint64 m_streamedBytes = 0;
    qint64 m_streamByteLimit = 0;
    qint64 m_heapAtOpen = 0;
    // Bytes the process's heap has handed out (0 where the C library does not tell).
    static qint64 HeapInUse();
    void CountStreamedBytes(const TPgResult& row);
    std::deque<std::shared_ptr<const IRowSource>> m_windowBatches; // rows held with a window
    int m_windowOffset = 0; // rows of the first batch before the window
};
