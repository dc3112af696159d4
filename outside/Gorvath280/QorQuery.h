#pragma once
#include "Gorvath280Export.h"
// The query class of the database layer and its data link.
//
// TQorQuery2 is the platform's query dataset (macros, parameters, lazy rows, writes by key
// through one updating table) bound to the session's main connection by default, with
// the system macros of the database object, the SQL log, and the threaded open: the
// statement runs in a worker thread on a connection of the query's own while the main
// thread keeps painting (QueryInThreads).
#include "outside/Gorvath280/QorDB.h"
#include "platform/data/DataSource.h"
#include "platform/query/PgQuery.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class GORVATH280_EXPORT TQorQuery2 : public TPgQuery
{
    Q_OBJECT

public:
    // Bound to the session's main connection when DM1 exists.
    explicit TQorQuery2(QObject* owner = nullptr);
    ~TQorQuery2() override;

    // The connection statements run on (the query's own one after a threaded open).
    TQorConnection* QorConnection() const { return qobject_cast<TQorConnection*>(Connection()); }
    void SetQorConnection(TQorConnection* connection);

    QStringList MacroNames() const;
    QStringList ParamNames() const;

    // Opens; `threaded` runs the statement on the query's own connection in a worker thread.
    void Open(bool threaded);
    // Opens, threaded when QueryInThreads is on.
    void Open() { Open(QueryInThreads); }
    // Runs the text without opening; returns the rows it changed.
    qint64 ExecSql();
    // Rows of the open result.
    int GetCount() const { return Active() ? RecordCount() : 0; }

    // The statement as it runs (macros expanded, values written in, the SQL filter
    // applied), for logs and copies.
    QString FinalSQL();

    // A condition on the statement's rows (SQL, column names of the result): an open
    // runs the statement narrowed to the rows that meet it, in the statement's order.
    // Empty: no filter. Changing it reopens an open query.
    const QString& FilterSQL() const { return m_filterSQL; }
    void SetFilterSQL(const QString& condition);

    // Default of the threaded flag for Open() without argument.
    static bool QueryInThreads;
    // Waits at most timeoutMs until no threaded open runs; true when none runs (shutdown).
    static bool WaitForThreadedOpens(int timeoutMs);

    // Locate without regard to case through an index of the key fields' values (";" list,
    // one value per field; NULL matches NULL), built on first use and again after the rows
    // changed. The first row in cursor order wins, as with Locate.
    bool LocateIndexedUpper(const QString& keyFields, const QVariantList& keyValues);

    // Extended field information (QorQuery.FieldInfo.cpp): while on, each field tells the
    // base table its column comes from, schema-qualified ("schema.table", as the catalogue
    // spells them; "" for computed columns). Off: FieldBaseTableName is always "".
    bool ExtendedFieldsInfo = false;
    QString FieldBaseTableName(const QString& fieldName) const;

protected:
    void InternalOpen() override;
    QString OpenSQL() const override;

private:
    void prepareRun();
    QVariantList orderedParams();
    TPgValues macroValues();

    struct TUpperIndex
    {
        QString fields;
        quint64 version = 0;
        int count = -1;
        QHash<QString, int> recNo; // key text -> 1-based record number
    };
    TUpperIndex m_upperIndex;

    QPointer<TQorConnection> m_mainConnection; // the connection before a threaded open
    std::unique_ptr<TQorConnection> m_threadConnection;
    bool m_openThreaded = false;
    QString m_filterSQL;
};

// A data link whose reactions are set as functions (for owners that are no link class).
class GORVATH280_EXPORT TQorDataLink : public TDataLink
{
public:
    std::function<void()> OnActiveChanged;
    // The dataset was opened (or the link was bound to an open dataset).
    std::function<void()> OnAfterOpen;
    std::function<void()> OnDataSetChanged;
    std::function<void(TField*)> OnRecordChanged;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField* field) override;
};
