#pragma once
// The query class of the database layer and its data link.
//
// TQorQuery2 is a dataset over one SELECT (or any statement) with &Name macros and
// :name parameters, set by name before opening. It reads the result in bulk: the rows stay
// in the libpq result and a cell is converted only when it is read. Open can run the
// statement in a background thread on a connection of its own (QueryInThreads), while
// the main thread keeps painting; the result is the same.
#include "outside/Gorvath280/QorDB.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

// A named value of a query: a macro's text or a parameter's value.
class TQorQueryValue
{
public:
    const QVariant& Value() const { return m_value; }
    void SetValue(const QVariant& value) { m_value = value; }
    QString AsString() const { return m_value.isNull() ? QString() : m_value.toString(); }
    void SetAsString(const QString& text) { m_value = text; }
    void SetAsInteger(int value) { m_value = value; }
    void Clear() { m_value = QVariant(); }
    bool IsNull() const { return m_value.isNull(); }

private:
    QVariant m_value;
};

class TQorQuery2 : public TDataSet
{
    Q_OBJECT

public:
    explicit TQorQuery2(QObject* owner = nullptr);
    ~TQorQuery2() override;

    // The connection statements run on; the session's main connection when none is set.
    TQorConnection* Connection() const;
    void SetConnection(TQorConnection* connection) { m_connection = connection; }

    const QString& SQL() const { return m_sql; }
    // Sets the text; values of macros and parameters that keep their names are kept.
    void SetSQL(const QString& sql);
    QStringList MacroNames() const { return m_macroNames; }
    QStringList ParamNames() const { return m_paramNames; }
    // Raises EDatabaseError when the text has no macro or parameter of that name.
    TQorQueryValue& MacroByName(const QString& name);
    TQorQueryValue& ParamByName(const QString& name);
    TQorQueryValue* FindMacro(const QString& name);
    TQorQueryValue* FindParam(const QString& name);

    // Opens; `threaded` runs the statement on the query's own connection in a worker thread.
    void Open(bool threaded);
    using TDataSet::Open;
    // Runs the text without opening; returns the rows it changed.
    qint64 ExecSql();
    // Rows of the open result.
    int GetCount() const { return Active() ? RecordCount() : 0; }

    // The statement as it ran (macros expanded, values written in), for logs and copies.
    QString FinalSQL();
    // The table a field of the open result comes from ("" for computed columns).
    QString FieldTableName(const QString& fieldName);

    // Default of the threaded flag for Open() without argument.
    static bool QueryInThreads;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalRefresh() override;

private:
    QVariantList orderedParams() const;
    TPgValues macroValues() const;
    TPgResult runThreaded(const QString& sql, const QVariantList& params, const TPgValues& macros);

    QPointer<TQorConnection> m_connection;
    std::unique_ptr<TQorConnection> m_threadConnection;
    QString m_sql;
    QStringList m_macroNames;
    QStringList m_paramNames;
    QHash<QString, TQorQueryValue> m_macros; // lower-case name
    QHash<QString, TQorQueryValue> m_params; // lower-case name
    std::shared_ptr<const TPgResult> m_result;
    bool m_openThreaded = false;
};

// A data link whose reactions are set as functions (for owners that are no link class).
class TQorDataLink : public TDataLink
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
