#include "outside/Gorvath280/QorQuery.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/db/PgSqlText.h"

#include <QEventLoop>
#include <QThread>
#include <exception>

bool TQorQuery2::QueryInThreads = false;

namespace {

TFieldType FieldTypeOf(PgTypes::Oid type)
{
    switch (PgTypes::QtTypeOf(type)) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Int: return type == PgTypes::Int2 ? ftSmallint : ftInteger;
    case QMetaType::LongLong: return ftLargeint;
    case QMetaType::Double: return type == PgTypes::Money ? ftCurrency : ftFloat;
    case QMetaType::QByteArray: return ftBlob;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    default: break;
    }
    switch (type) {
    case PgTypes::Text: case PgTypes::Json: case PgTypes::Jsonb: case PgTypes::Xml: return ftMemo;
    case PgTypes::Uuid: return ftGuid;
    default: return ftString;
    }
}

// Hands the libpq result to the row store as it is: a cell is converted when it is read.
class TPgResultRows : public IRowSource
{
public:
    TPgResultRows(std::shared_ptr<const TPgResult> result, QList<TFieldType> types)
        : m_result(std::move(result)), m_types(std::move(types))
    {
    }
    int RowCount() const override { return m_result->RowCount(); }
    QVariant Value(int row, int column) const override
    {
        if (m_result->IsNull(row, column))
            return {};
        switch (m_types[column]) {
        case ftString: case ftMemo: case ftGuid: case ftWideString: case ftWideMemo: case ftFixedChar:
            return m_result->Text(row, column);
        default:
            return m_result->Value(row, column);
        }
    }

private:
    std::shared_ptr<const TPgResult> m_result;
    QList<TFieldType> m_types;
};

QStringList WithoutCase(const QStringList& names)
{
    QStringList lower;
    for (const QString& n : names)
        lower << n.toLower();
    return lower;
}

} // namespace

TQorQuery2::TQorQuery2(QObject* owner)
    : TDataSet(owner)
{
}

TQorQuery2::~TQorQuery2()
{
    Close();
}

TQorConnection* TQorQuery2::Connection() const
{
    if (m_connection)
        return m_connection;
    return DM1 ? &DM1->GetConnection() : nullptr;
}

void TQorQuery2::SetSQL(const QString& sql)
{
    m_sql = sql;
    m_macroNames = PgSqlText::MacroNames(sql);
    m_paramNames = PgSqlText::ParamNames(sql);
    // Keep the values of names that are still used.
    const QStringList macros = WithoutCase(m_macroNames);
    const QStringList params = WithoutCase(m_paramNames);
    for (auto it = m_macros.begin(); it != m_macros.end();)
        it = macros.contains(it.key()) ? std::next(it) : m_macros.erase(it);
    for (auto it = m_params.begin(); it != m_params.end();)
        it = params.contains(it.key()) ? std::next(it) : m_params.erase(it);
    for (const QString& n : macros)
        m_macros[n];
    for (const QString& n : params)
        m_params[n];
}

TQorQueryValue* TQorQuery2::FindMacro(const QString& name)
{
    auto it = m_macros.find(name.toLower());
    return it == m_macros.end() ? nullptr : &*it;
}

TQorQueryValue* TQorQuery2::FindParam(const QString& name)
{
    auto it = m_params.find(name.toLower());
    return it == m_params.end() ? nullptr : &*it;
}

TQorQueryValue& TQorQuery2::MacroByName(const QString& name)
{
    if (TQorQueryValue* v = FindMacro(name))
        return *v;
    throw EDatabaseError(QStringLiteral("%1: Makro \"%2\" nicht gefunden").arg(objectName(), name));
}

TQorQueryValue& TQorQuery2::ParamByName(const QString& name)
{
    if (TQorQueryValue* v = FindParam(name))
        return *v;
    throw EDatabaseError(QStringLiteral("%1: Parameter \"%2\" nicht gefunden").arg(objectName(), name));
}

QVariantList TQorQuery2::orderedParams() const
{
    QVariantList values;
    for (const QString& n : m_paramNames)
        values << m_params.value(n.toLower()).Value();
    return values;
}

TPgValues TQorQuery2::macroValues() const
{
    TPgValues values;
    for (const QString& n : m_macroNames) {
        const TQorQueryValue v = m_macros.value(n.toLower());
        // A macro without a value is left to the database object (system macros) or empty.
        if (!v.IsNull())
            values.Set(n, v.AsString());
    }
    return values;
}

void TQorQuery2::Open(bool threaded)
{
    m_openThreaded = threaded;
    try {
        TDataSet::Open();
    } catch (...) {
        m_openThreaded = false;
        throw;
    }
    m_openThreaded = false;
}

TPgResult TQorQuery2::runThreaded(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    TQorConnection* main = Connection();
    if (!m_threadConnection)
        m_threadConnection = main->CloneLogin();
    TQorConnection* conn = m_threadConnection.get();
    // Connecting and filling the system macros happen here; the worker only runs the statement.
    if (!conn->IsOpen())
        conn->Connect();
    const TPgValues allMacros = main->GetQorDatabase().WithSystemMacros(sql, macros);
    TDM1::AddSQLLog(conn->Database, QStringLiteral("[thread] ") + sql);
    TPgResult result;
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        try {
            result = conn->ExecuteOrdered(sql, params, allMacros);
        } catch (...) {
            error = std::current_exception();
        }
    }));
    // Keep painting while the worker runs, but hand no user input to the forms.
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    if (error)
        std::rethrow_exception(error);
    return result;
}

void TQorQuery2::InternalOpen()
{
    TQorConnection* conn = Connection();
    if (!conn)
        throw EDatabaseError(QStringLiteral("%1: keine Verbindung").arg(objectName()));
    const bool threaded = m_openThreaded || QueryInThreads;
    TPgResult result = threaded ? runThreaded(m_sql, orderedParams(), macroValues())
                                : conn->GetQorDatabase().Select(m_sql, orderedParams(), macroValues());
    m_result = std::make_shared<const TPgResult>(std::move(result));
    FieldDefs().Clear();
    for (int c = 0; c < m_result->ColumnCount(); ++c) {
        const TFieldType type = FieldTypeOf(m_result->ColumnType(c));
        int size = 0;
        if (type == ftString && m_result->ColumnTypeModifier(c) > 4)
            size = m_result->ColumnTypeModifier(c) - 4; // varchar(n) carries n + 4
        FieldDefs().Add(m_result->ColumnName(c), type, size);
    }
    CreateStore();
    Store().AppendSource(std::make_shared<TPgResultRows>(m_result, FieldDefs().Types()));
}

void TQorQuery2::InternalClose()
{
    m_result.reset();
}

void TQorQuery2::InternalRefresh()
{
    Close();
    Open();
}

qint64 TQorQuery2::ExecSql()
{
    TQorConnection* conn = Connection();
    if (!conn)
        throw EDatabaseError(QStringLiteral("%1: keine Verbindung").arg(objectName()));
    return conn->GetQorDatabase().ExecSql(m_sql, orderedParams(), macroValues());
}

QString TQorQuery2::FinalSQL()
{
    TQorConnection* conn = Connection();
    if (!conn)
        return m_sql;
    return conn->GetQorDatabase().GetFinalSQL(m_sql, orderedParams(), macroValues());
}

QString TQorQuery2::FieldTableName(const QString& fieldName)
{
    TQorConnection* conn = Connection();
    if (!m_result || !conn)
        return {};
    return conn->GetQorDatabase().SearchFieldTableName(*m_result, fieldName);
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
