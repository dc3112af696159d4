/*
 * Holds the login of a connection and runs SQL on it. ExecSql, Select and the Load functions all
 * pass through run, which counts the call, adds the system macros, logs the statement and hands it
 * to the connection; OpenSql opens a query object instead. The Load functions take the first value
 * of the result through loadFirst and differ only in the conversion. Statement texts and table
 * names are cached under one lock, which is released while the database is asked.
 */
#include "outside/Gorvath280/QorDB.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathLog.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSource.h"
#include "platform/db/PgSqlText.h"
#include "rtl/UQorRtl.Constants.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRegularExpression>
#include <cmath>
#include <limits>

QString TQorConnection::ApplicationName;

TQorConnection::TQorConnection(QObject* parent)
    : TPgConnection(parent)
    , m_database(std::make_unique<TQorDatabase>(*this))
{
}

TQorConnection::~TQorConnection()
{
    // Balances the registration made by SetPassword; otherwise the secret store would go on
    // counting a password that no connection holds.
    TSecretFilter::RemoveSecret(m_password);
}

void TQorConnection::SetPassword(const QString& password)
{
    // An unchanged password keeps its registration, without a moment between removal and renewal
    // in which it would be missing from the filter.
    if (password == m_password)
        return;
    TSecretFilter::RemoveSecret(m_password);
    m_password = password;
    TSecretFilter::AddSecret(m_password);
}

// Without a session, or on the main connection itself, nothing is copied. Server, port and
// database follow the main connection in the other cases, while the user and password do so only
// with AssignWithLogin, so a connection can keep a login of its own.
void TQorConnection::UpdateDBAndLogin()
{
    if (!DM1 || &DM1->GetConnection() == this)
        return;
    const TQorConnection& main = DM1->GetConnection();
    Server = main.Server;
    Port = main.Port;
    Database = main.Database;
    if (AssignWithLogin) {
        Username = main.Username;
        SetPassword(main.Password());
    }
}

void TQorConnection::Connect()
{
    if (AssignFromMain)
        UpdateDBAndLogin();
    // Calling Connect on an open connection is harmless to it: it is neither closed nor opened
    // again.
    if (IsOpen())
        return;
    TPgConnectParams params;
    params.host = Server;
    params.port = Port;
    params.database = Database;
    params.user = Username;
    params.password = m_password;
    // The name comes from ApplicationName, then from Qt, then from the fixed text. With
    // AssignAddName "Sync" the last case gives "TavrinERP-Sync".
    QString app = ApplicationName.isEmpty() ? QCoreApplication::applicationName() : ApplicationName;
    if (app.isEmpty())
        app = QStringLiteral("TavrinERP");
    if (!AssignAddName.isEmpty())
        app += u'-' + AssignAddName;
    params.applicationName = app;
    Open(params);
}

void TQorConnection::Disconnect()
{
    Close();
}

// The copy is returned unopened and belongs to the caller. Its password is registered a second
// time, so masking goes on whichever of the two connections is destroyed first. An AssignAddName
// of "Sync" becomes "Sync-Thread", an empty one "Thread".
std::unique_ptr<TQorConnection> TQorConnection::CloneLogin() const
{
    auto copy = std::make_unique<TQorConnection>();
    copy->Server = Server;
    copy->Port = Port;
    copy->Database = Database;
    copy->Username = Username;
    copy->SetPassword(m_password);
    copy->AssignAddName = AssignAddName.isEmpty() ? QStringLiteral("Thread") : AssignAddName + QStringLiteral("-Thread");
    return copy;
}

TQorDatabase::TQorDatabase(TQorConnection& connection)
    : m_connection(connection)
{
}

TQorDatabase::~TQorDatabase() = default;

// Returns the caller's macros, plus the client version when the text names that macro and the
// caller gave no value for it. The version is cut to 11 characters and escaped, as macros are put
// into the text itself.
TPgValues TQorDatabase::WithSystemMacros(const QString& sql, const TPgValues& macros)
{
    TPgValues result = macros;
    if (!sql.contains(u'&'))
        return result;
    const QStringList names = PgSqlText::MacroNames(sql);
    for (const QString& name : names) {
        if (name.compare(QLatin1String("TavrinClientVersion"), Qt::CaseInsensitive) == 0 && !macros.Find(name))
            result.Set(name, EscapeString(UQorRtl::Constants::TavrinClientVersion.left(11)));
    }
    return result;
}

TPgResult TQorDatabase::run(const QString& sql, const QVariantList& params, const TPgValues& macros, bool log)
{
    ++m_calls;
    const TPgValues allMacros = WithSystemMacros(sql, macros);
    if (log && TDM1::SQLLogEnabled()) {
        // Logged before it runs, so a failing statement is in the log as well. Macros appear by
        // name and parameters as a trailing comment: "SELECT :a, :b" with 5 and null ends in "--
        // params: 5, NULL".
        QString line = sql;
        if (!params.isEmpty()) {
            QStringList values;
            for (const QVariant& v : params)
                values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            line += QStringLiteral("  -- params: ") + values.join(QStringLiteral(", "));
        }
        TDM1::AddSQLLog(m_connection.Database, line);
    }
    return m_connection.ExecuteOrdered(sql, params, allMacros);
}

// Returns the number of affected rows. With cpNoExceptions a database error gives -1 and its
// message stays in m_lastError until the next ExecSql, which clears it first; errors not derived
// from Exception still pass through.
qint64 TQorDatabase::ExecSql(const QString& sql, const QVariantList& params, const TPgValues& macros,
                             TQorCmdOptions options)
{
    m_lastError.clear();
    try {
        return run(sql, params, macros, !options.testFlag(cpNoSQLLog)).AffectedRows();
    } catch (const Exception& e) {
        if (!options.testFlag(cpNoExceptions))
            throw;
        m_lastError = e.Message();
        TDM1::AddSQLLog(m_connection.Database, QStringLiteral("ERROR: ") + e.Message());
        return -1;
    }
}

TPgResult TQorDatabase::Select(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    return run(sql, params, macros, true);
}

std::unique_ptr<TQorQuery2> TQorDatabase::OpenSql(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    auto query = std::make_unique<TQorQuery2>();
    query->SetQorConnection(&m_connection);
    query->SetSQL(sql);
    // Values are bound by position, in the order ParamNames lists the names: {1, 2} for x and y
    // sets x to 1 and y to 2. Surplus values are ignored, and parameters without a value are left
    // as they are.
    const QStringList names = query->ParamNames();
    for (int i = 0; i < names.size() && i < params.size(); ++i)
        query->ParamByName(names[i]).SetValue(params[i]);
    for (const QString& name : query->MacroNames())
        if (auto v = macros.Find(name))
            query->MacroByName(name).SetValue(v->toString());
    query->Open(false);
    return query;
}

// A result without rows and a NULL in the first column both come back as a null value, so the Load
// functions cannot tell the two apart.
QVariant TQorDatabase::loadFirst(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    const TPgResult result = run(sql, params, macros, true);
    if (result.RowCount() < 1 || result.ColumnCount() < 1)
        return {};
    return result.Value(0, 0);
}

QString TQorDatabase::LoadStr(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    const QVariant v = loadFirst(sql, params, macros);
    return v.isNull() ? QString() : v.toString();
}

// No row and NULL give 0, as in LoadInt64. 3000000000 is above the limit of 2147483647 and raises.
int TQorDatabase::LoadInt(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    const qint64 v = LoadInt64(sql, params, macros);
    // A bigint cut to 32 bits would be another id: refuse instead.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("Der Wert %1 passt nicht in eine 32-Bit-Zahl (LoadInt64 verwenden)").arg(v));
    return int(v);
}

qint64 TQorDatabase::LoadInt64(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    const QVariant v = loadFirst(sql, params, macros);
    if (v.isNull())
        return 0;
    bool ok = false;
    qint64 result = 0;
    // Each kind of number is converted without rounding, so a fraction raises instead of being
    // cut: a double of 2.0 gives 2, while 2.5 fails the comparison with its truncated value, as
    // NaN does. The bound of 9.2e18 lies just below the largest 64-bit integer.
    if (v.metaType() == QMetaType::fromType<TDecimal>()) {
        const std::optional<qint64> exact = v.value<TDecimal>().ToInt64();
        ok = exact.has_value();
        result = exact.value_or(0);
    } else if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        ok = d == std::trunc(d) && std::fabs(d) < 9.2e18;
        result = qint64(d);
    } else {
        result = v.toLongLong(&ok);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("Der Wert '%1' ist keine ganze Zahl").arg(v.toString()));
    return result;
}

bool TQorDatabase::LoadBool(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    const QVariant v = loadFirst(sql, params, macros);
    return v.isNull() ? false : v.toBool();
}

// NULL or no row gives an invalid QDateTime, so callers must check for it; a value that is present
// but cannot be converted raises. A plain date becomes the start of that day in local time.
QDateTime TQorDatabase::LoadDate(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    const QVariant v = loadFirst(sql, params, macros);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.metaType() == QMetaType::fromType<TTimestamp>()) {
        const QDateTime dt = v.value<TTimestamp>().ToDateTime();
        if (!dt.isValid())
            throw EConvertError(QStringLiteral("Der Zeitpunkt '%1' kann nicht als Datum dargestellt werden").arg(v.toString()));
        return dt;
    }
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid())
        throw EConvertError(QStringLiteral("Der Wert '%1' ist kein Datum").arg(v.toString()));
    return dt;
}

QVariant TQorDatabase::LoadVar(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    return loadFirst(sql, params, macros);
}

QByteArray TQorDatabase::LoadBytea(const QString& sql, const QVariantList& params, const TPgValues& macros)
{
    const QVariant v = loadFirst(sql, params, macros);
    return v.isNull() ? QByteArray() : v.toByteArray();
}

QString TQorDatabase::EscapeString(const QString& value)
{
    return m_connection.EscapeString(value);
}

QString TQorDatabase::EscapeName(const QString& name)
{
    return m_connection.EscapeName(name);
}

void TQorDatabase::BeginTransaction()
{
    // The log window colours transactions by these markers (a line break inside).
    TDM1::AddSQLLog(m_connection.Database, QStringLiteral("TPgTransaction~\rStart: BEGIN"));
    m_connection.BeginTransaction();
}

void TQorDatabase::Commit()
{
    TDM1::AddSQLLog(m_connection.Database, QStringLiteral("COMMIT~\rStart: COMMIT"));
    m_connection.Commit();
    // Reached only when the commit did not raise; after a failure the log shows the COMMIT line
    // without this one.
    TDM1::AddSQLLog(m_connection.Database, QStringLiteral("TPgTransaction~\rCommmit: done"));
}

void TQorDatabase::Rollback()
{
    TDM1::AddSQLLog(m_connection.Database, QStringLiteral("ROLLBACK"));
    m_connection.Rollback();
}

bool TQorDatabase::InTransaction() const
{
    return m_connection.InTransaction();
}

// Looks up a stored statement by name, from the cache or the table, and then expands the version
// macro and trims as the options ask. The cache holds the text as stored, so calls with different
// options can share an entry. ssoUnchanged neither reads nor fills the cache, while ssoNoCache
// only skips the reading and so refreshes the entry.
QString TQorDatabase::StandardSQL_Get(const QString& name, TStandardSQLOptions options, const QString& version)
{
    const QString ver = (version.isEmpty() ? UQorRtl::Constants::TavrinClientVersion : version).left(11);
    const bool unchanged = options.testFlag(ssoUnchanged);
    const bool anyVersion = options.testFlag(ssoIgnoreVersion);
    const bool useCache = !unchanged && !options.testFlag(ssoNoCache);
    // The version is part of the key, as the same name can have another text for another version.
    const QString key = name.toLower() + u'\n' + (anyVersion ? QString() : ver);
    QString text;
    bool found = false;
    if (useCache) {
        QMutexLocker guard(&m_cacheLock);
        if (auto it = m_standardSql.constFind(key); it != m_standardSql.constEnd()) {
            text = *it;
            found = true;
        }
    }
    if (!found) {
        // The newest row that the version may use wins: with minimum versions 3 and 5 stored,
        // version 4 gets the text of 3. ssoIgnoreVersion takes 5.
        const QString sql = anyVersion
            ? QStringLiteral("SELECT sql_sql FROM systemsqlstatement WHERE sql_name = :name AND NOT sql_deleted "
                             "ORDER BY sql_minver DESC LIMIT 1")
            : QStringLiteral("SELECT sql_sql FROM systemsqlstatement WHERE sql_name = :name AND NOT sql_deleted "
                             "AND sql_minver <= :ver ORDER BY sql_minver DESC LIMIT 1");
        QVariantList params{name};
        if (!anyVersion)
            params << ver;
        const TPgResult result = run(sql, params, {}, !options.testFlag(ssoNoLog));
        text = result.RowCount() > 0 ? result.Text(0, 0) : QString();
        // A missing statement is stored as an empty text, so the table is not asked for it again
        // until the cache is cleared or bypassed.
        if (!unchanged) {
            QMutexLocker guard(&m_cacheLock);
            m_standardSql.insert(key, text);
        }
    }
    // A text of blanks alone counts as missing.
    if (text.trimmed().isEmpty()) {
        if (options.testFlag(ssoErrorIfEmpty))
            throw EQorStandardSQLMissing(QStringLiteral("StandardSQL \"%1\" nicht gefunden (Version %2)").arg(name, ver));
        return unchanged ? text : QString();
    }
    if (unchanged)
        return text;
    if (!options.testFlag(ssoNoSysMacros)
        && PgSqlText::MacroNames(text).contains(QStringLiteral("TavrinClientVersion"), Qt::CaseInsensitive)) {
        const TPgValues macros = WithSystemMacros(text, {});
        text = PgSqlText::ExpandMacros(text, [&](const QString& macro) -> std::optional<QString> {
                   if (auto v = macros.Find(macro))
                       return v->toString();
                   // Putting the name back with its "&" leaves the macro for a later expansion:
                   // "&filter" comes out as "&filter", while the client version is already filled
                   // in.
                   return u'&' + macro; // the caller's own macros stay
               }).text;
    }
    if (options.testFlag(ssoTrim))
        text = text.trimmed();
    return text;
}

// "GetArticle" is looked up as a name, while "SELECT 1" contains a blank and comes back as given.
// A single word without a stored text, such as "COMMIT", is also returned unchanged, so it can
// still be run as SQL.
QString TQorDatabase::StandardSQL_ReplaceIfName(const QString& sqlOrName)
{
    const QString candidate = sqlOrName.trimmed();
    // A statement name is one word (letters, digits, "_", "." and "-"); any SQL has blanks.
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\\-]*$"));
    if (candidate.isEmpty() || !namePattern.match(candidate).hasMatch())
        return sqlOrName;
    const QString text = StandardSQL_Get(candidate);
    return text.isEmpty() ? sqlOrName : text;
}

void TQorDatabase::StandardSQL_ClearCache()
{
    // Drops only the statement texts; the table names under the same lock stay.
    QMutexLocker guard(&m_cacheLock);
    m_standardSql.clear();
}

// Builds the text without running it. Macros are expanded first, so parameters that a macro brings
// in are replaced as well. "WHERE id = :id" with 5 shows the literal in place of :id; a parameter
// beyond the list is treated as a null value.
QString TQorDatabase::GetFinalSQL(const QString& sql, const QVariantList& params, const TPgValues& macros, bool withParams)
{
    const TPgValues allMacros = WithSystemMacros(sql, macros);
    const QString expanded = PgSqlText::ExpandMacros(sql, [&](const QString& name) -> std::optional<QString> {
                                 if (auto v = allMacros.Find(name))
                                     return v->toString();
                                 return std::nullopt;
                             }).text;
    if (!withParams)
        return expanded;
    return PgSqlText::InlineParams(expanded, [&](int index) {
               const QVariant value = index < params.size() ? params[index] : QVariant();
               return PgTypes::ToLiteral(value, [this](const QString& s) { return EscapeString(s); });
           }).text;
}

// One "name=value" line per column, as in "id=5" and "name=Bolt"; a row outside the result gives
// an empty string.
QString TQorDatabase::GetValueList(const TPgResult& result, int row)
{
    QStringList lines;
    if (row < 0 || row >= result.RowCount())
        return {};
    for (int c = 0; c < result.ColumnCount(); ++c)
        lines << result.ColumnName(c) + u'=' + result.Text(row, c);
    return lines.join(QStringLiteral("\r\n"));
}

TQorDatabase::TQorPopupTable TQorDatabase::FQorPopupTable;

// Tries three sources in turn, each only while no name is found: the table the server reports for
// the column, the query's updating table, and the popup menu. The column comes first because a
// join shows columns of several tables, while the updating table is one for the whole query.
bool TQorDatabase::SearchFieldTableName(TDataSource* dataSource, const QString& fieldName, QString& tableName,
                                        QObject* popupMenu)
{
    tableName.clear();
    auto* query = dataSource ? qobject_cast<TPgQuery*>(dataSource->DataSet()) : nullptr;
    if (query && query->Active()) {
        if (auto* connection = qobject_cast<TQorConnection*>(query->Connection()))
            tableName = connection->GetQorDatabase().tableNameOfOid(query->ColumnTableOid(fieldName));
    }
    if (tableName.isEmpty() && query && !query->UpdatingTable().isEmpty())
        tableName = query->UpdatingTable();
    if (tableName.isEmpty() && popupMenu) {
        const QMetaObject* menuClass = FQorPopupTable.MenuClass;
        const auto tableNameOf = FQorPopupTable.TableName.Get();
        // The function is called only for a menu of the registered class, and both the class and
        // the function must have been set.
        if (menuClass && tableNameOf && popupMenu->metaObject()->inherits(menuClass))
            tableName = (*tableNameOf)(popupMenu);
    }
    return !tableName.isEmpty();
}

QString TQorDatabase::SearchFieldTableName(const TPgResult& result, const QString& fieldName)
{
    const int column = result.ColumnIndex(fieldName);
    if (column < 0)
        return {};
    return tableNameOfOid(result.ColumnTable(column));
}

QString TQorDatabase::tableNameOfOid(quint32 oid)
{
    // PostgreSQL reports 0 for a column that is not taken straight from a table, such as an
    // expression.
    if (oid == 0)
        return {};
    {
        QMutexLocker guard(&m_cacheLock);
        if (auto it = m_tableNames.constFind(oid); it != m_tableNames.constEnd())
            return *it;
    }
    // Runs without the lock, so two threads may both ask for the same oid and store the same name.
    // An oid that is not found is cached with an empty name.
    const QString name = LoadStr(QStringLiteral("SELECT relname::text FROM pg_class WHERE oid = :oid"), {qint64(oid)});
    QMutexLocker guard(&m_cacheLock);
    m_tableNames.insert(oid, name);
    return name;
}
