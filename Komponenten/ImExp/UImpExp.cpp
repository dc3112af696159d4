#include "Komponenten/ImExp/UImpExp.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/ui/MessageDialog.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDateTime>
#include <libpq-fe.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <vector>

namespace UImpExp {

bool ImpExp_DBUpdateDebugMode = false;
QString ImpExp_ForceUpdate_Modified;
int ImpExpTransferCols_Choice = 0;
QString ImpExpTransferCols_LastError;
std::function<QString()> ImpExp_CustomerName;
std::function<void(int)> ImpExp_Wait = [](int ms) { QThread::msleep(ulong(ms)); };
std::function<QString()> ImpExp_SuperAdminAccessCode = [] { return qEnvironmentVariable("SuperAdminAccessCode"); };
int ImpExp_MaxAccessCodeFailures = 3;
int ImpExp_AccessCodeLockSeconds = 300;
std::function<qint64()> ImpExp_AccessCodeClock = [] {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
};

namespace {

// The cached pairs; each belongs to one table at a time.
std::unique_ptr<TQorQuery2> SourceData, TargetData;
std::unique_ptr<TQorQuery2> SourceRTF, TargetRTF;
std::unique_ptr<TQorQuery2> SourceF2Rck, TargetF2Rck;
std::unique_ptr<TQorQuery2> SourceRep, TargetRep;
std::unique_ptr<TQorQuery2> SourceAfterRep, TargetAfterRep;

int accessCodeFailures = 0;
qint64 accessCodeLockedUntil = 0; // clock value in ms at which the lock-out ends; 0: none

const QString kDebugModeMessage = QStringLiteral("DebugMode: Datensatz wäre übertragen worden");
const QString kAssertion = QStringLiteral("Assertion fehlgeschlagen");

TDM1& Session()
{
    if (!DM1)
        throw Exception(QStringLiteral("Konfigurationsübertragung: keine Sitzung (TDM1) vorhanden"));
    return *DM1;
}

TQorConnection& LocalDB() { return Session().Syncro_LocalDB(); }
TQorConnection& SyncDB() { return Session().Syncro_SyncDB(); }

void ConnectBoth()
{
    if (!LocalDB().Connected())
        LocalDB().Connect();
    if (!SyncDB().Connected())
        SyncDB().Connect();
}

// An upload writes to the central database, which needs the upload right (super
// administrator, or the access code). A grant holds for the login and sync database it was
// given for, so a run of many rows asks at most once.
struct TUploadGrant {
    QString key;
    bool granted = false;
};
TUploadGrant uploadGrant;

void CheckUploadRight(bool Import)
{
    if (Import)
        return;
    TQorConnection& sync = SyncDB();
    TUserRights& rights = CurrentRights();
    const QString key = QStringLiteral("%1\n%2\n%3:%4/%5")
                            .arg(rights.FLoginName(), sync.Username, sync.Server)
                            .arg(sync.Port)
                            .arg(sync.Database);
    if (uploadGrant.key != key)
        uploadGrant = {key, false};
    if (!ImpExpCheckIsSyncAdmin(sync.Server, &uploadGrant.granted, rights))
        rights.DoAcceesError();
}

TQorConnection& SourceConnection(bool Import) { return Import ? SyncDB() : LocalDB(); }
TQorConnection& TargetConnection(bool Import) { return Import ? LocalDB() : SyncDB(); }

// The transaction of a transfer on the target connection, and on the source connection
// when the transfer writes there: every upload (flags and dates written back) and whoever
// says so. A download only reads the source, where a transaction would add two round trips
// per row and protect nothing (each statement reads committed data either way). A
// connection already inside a transaction belongs to an enclosing transfer, which commits
// or rolls back.
class TTransferTransaction
{
public:
    explicit TTransferTransaction(bool Import, bool sourceWritten = false)
    {
        std::vector<TQorConnection*> connections{&TargetConnection(Import)};
        if (!Import || sourceWritten)
            connections.push_back(&SourceConnection(Import));
        for (TQorConnection* c : connections) {
            if (!c->InTransaction()) {
                c->BeginTransaction();
                m_owned.push_back(c);
            }
        }
    }
    ~TTransferTransaction()
    {
        for (TQorConnection* c : m_owned) {
            try {
                if (c->InTransaction())
                    c->Rollback();
            } catch (...) {
                // the connection is gone: its transaction went with it
            }
        }
    }
    TTransferTransaction(const TTransferTransaction&) = delete;
    TTransferTransaction& operator=(const TTransferTransaction&) = delete;

    void Commit()
    {
        for (TQorConnection* c : m_owned)
            c->Commit();
        m_owned.clear();
    }

private:
    std::vector<TQorConnection*> m_owned; // target first
};

// Table, column and sequence names as the catalogue has them, looked up once per
// connection and run (the cache empties with ImpExpClear), so a row costs no catalogue
// look-up. A name is found as the caller spells it; only when no object is spelt exactly
// so, the name folded to lower case is tried, as the server folds a name written without
// quotes. Names come back quoted for SQL where they need it.
class TCatalogueNames
{
public:
    // The table (or view) ready to be put into SQL; raises for an unknown table.
    QString Table(TQorConnection& connection, const QString& table)
    {
        const QString key = Key(connection, u't', table);
        if (const auto found = m_names.constFind(key); found != m_names.cend())
            return *found;
        const QString name = connection.GetQorDatabase().LoadStr(
            QStringLiteral("SELECT c.oid::regclass::text FROM pg_catalog.pg_class c "
                           "WHERE c.oid = coalesce(to_regclass(quote_ident(:t)), to_regclass(quote_ident(lower(:t)))) "
                           "AND c.relkind IN ('r', 'p', 'v')"),
            {table});
        if (name.isEmpty())
            throw Exception(QStringLiteral("Tabelle %1 existiert nicht").arg(table));
        m_names.insert(key, name);
        return name;
    }

    // A column of the table ready to be put into SQL; raises for an unknown column.
    QString Column(TQorConnection& connection, const QString& table, const QString& column)
    {
        const QString key = Key(connection, u'c', table + u'\n' + column);
        if (const auto found = m_names.constFind(key); found != m_names.cend())
            return *found;
        const QString name = connection.GetQorDatabase().LoadStr(
            QStringLiteral("SELECT quote_ident(a.attname) FROM pg_catalog.pg_attribute a "
                           "WHERE a.attrelid = CAST(:t AS regclass) AND a.attnum > 0 AND NOT a.attisdropped "
                           "AND a.attname::text IN (CAST(:c AS text), lower(CAST(:c AS text))) "
                           "ORDER BY a.attname::text = CAST(:c AS text) DESC LIMIT 1"),
            {Table(connection, table), column});
        if (name.isEmpty())
            throw Exception(QStringLiteral("Spalte %1 der Tabelle %2 existiert nicht").arg(column, table));
        m_names.insert(key, name);
        return name;
    }

    // The serial sequence of table.column, ready to be put into SQL; raises when it has none.
    QString Sequence(TQorConnection& connection, const QString& table, const QString& column)
    {
        const QString key = Key(connection, u's', table + u'\n' + column);
        if (const auto found = m_names.constFind(key); found != m_names.cend())
            return *found;
        // pg_get_serial_sequence takes the table as SQL text and the column as its name.
        const QString columnName = connection.GetQorDatabase().LoadStr(
            QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = CAST(:t AS regclass) "
                           "AND quote_ident(a.attname) = :c"),
            {Table(connection, table), Column(connection, table, column)});
        const QString sequence = connection.GetQorDatabase().LoadStr(
            QStringLiteral("SELECT pg_get_serial_sequence(:t, :c)"), {Table(connection, table), columnName});
        if (sequence.isEmpty())
            throw Exception(QStringLiteral("Spalte %1.%2 hat keine Sequenz").arg(table, column));
        m_names.insert(key, sequence);
        return sequence;
    }

    void Clear() { m_names.clear(); }

private:
    static QString Key(TQorConnection& connection, QChar kind, const QString& name)
    {
        // The connection object may be pointed at another database between runs.
        return QString::number(quintptr(&connection)) + u'\n' + connection.Database + u'\n' + kind + name;
    }

    QHash<QString, QString> m_names;
};

TCatalogueNames Names;

// Moves the serial sequence of table.column forward to at least the highest id, never back.
void MoveSequenceForward(TQorConnection& connection, const QString& table, const QString& column,
                         const QString& constantCondition = {})
{
    TQorDatabase& db = connection.GetQorDatabase();
    const QString sequence = Names.Sequence(connection, table, column);
    TPgValues macros{{QStringLiteral("seq"), sequence},
                     {QStringLiteral("tab"), Names.Table(connection, table)},
                     {QStringLiteral("col"), Names.Column(connection, table, column)},
                     {QStringLiteral("cond"), constantCondition.isEmpty() ? QStringLiteral("true") : constantCondition}};
    db.ExecSql(QStringLiteral("SELECT setval(:s, GREATEST((SELECT last_value FROM &seq), "
                              "(SELECT COALESCE(max(&col), 1) FROM &tab WHERE &cond)))"),
               {sequence}, macros);
}

bool IsUpload(TQorQuery2& target)
{
    return target.QorConnection() == &SyncDB() && !ImpExp_DBUpdateDebugMode;
}

void CheckDebugMode(TQorQuery2& target)
{
    if (!ImpExp_DBUpdateDebugMode)
        return;
    target.Cancel();
    throw Exception(kDebugModeMessage);
}

void Assert(bool condition, const QString& message = kAssertion)
{
    if (!condition)
        throw Exception(message);
}

bool AskOverwrite(const QString& question)
{
    return TavrinUtils::RaiseQuestion(question);
}

// How an existing target row is treated: overwritten, newly ported or left alone.
enum class TPosition { Insert, Edit, PortAnew, Skip };

// Step 2 of every transfer: insert into an empty target, else edit (asking first outside a
// synchronisation run), with the offer to port anew when a question for it is given.
TPosition PositionTarget(TQorQuery2& target, bool Sync, const QString& overwriteQuestion,
                         const QString& portAnewQuestion = {})
{
    if (target.IsEmpty()) {
        target.Insert();
        return TPosition::Insert;
    }
    if (Sync || AskOverwrite(overwriteQuestion)) {
        target.Edit();
        return TPosition::Edit;
    }
    if (!portAnewQuestion.isEmpty() && AskOverwrite(portAnewQuestion)) {
        target.Insert();
        return TPosition::PortAnew;
    }
    return TPosition::Skip;
}

// Large objects move in pieces of this size: few round trips for big objects, bounded memory.
constexpr qint64 kLargeObjectChunk = 16 * 1024 * 1024;

// One piece of a large object, its bytes sent by the server in binary form: the text form
// would double them on the wire and cost a decode.
QByteArray ReadLargeObjectPiece(TPgConnection& connection, qlonglong oid, qint64 offset)
{
    static const char* const sql = "SELECT lo_get($1::oid, $2::bigint, $3::int)";
    TPgConnectionLock guard(connection);
    if (!connection.IsOpen() || !connection.Handle())
        throw EPgConnectionLost(QStringLiteral("Keine Verbindung zur Datenbank"));
    const QByteArray values[] = {QByteArray::number(oid), QByteArray::number(offset), QByteArray::number(kLargeObjectChunk)};
    const char* texts[] = {values[0].constData(), values[1].constData(), values[2].constData()};
    pg_result* raw = PQexecParams(connection.Handle(), sql, 3, nullptr, texts, nullptr, nullptr, 1);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    const TPgResult result(raw); // frees the result however we leave
    if (status != PGRES_TUPLES_OK) {
        TPgErrorInfo info;
        const auto field = [raw](int code) { return raw ? QString::fromUtf8(PQresultErrorField(raw, code)) : QString(); };
        info.severity = field(PG_DIAG_SEVERITY_NONLOCALIZED);
        info.sqlState = field(PG_DIAG_SQLSTATE);
        info.message = field(PG_DIAG_MESSAGE_PRIMARY);
        info.detail = field(PG_DIAG_MESSAGE_DETAIL);
        if (info.message.isEmpty())
            info.message = QString::fromUtf8(PQerrorMessage(connection.Handle())).trimmed();
        info.statement = QString::fromLatin1(sql);
        if (PQstatus(connection.Handle()) != CONNECTION_OK)
            throw EPgConnectionLost(info);
        throw EPgError(info);
    }
    if (result.RowCount() != 1 || result.IsNull(0, 0))
        return {};
    return QByteArray(result.RawValue(0, 0), result.RawLength(0, 0));
}

// Copies a large object column: read on the source's database, created anew on the target's,
// piece by piece. The bytes go as binary parameters and never into the SQL log; the log gets
// one line per object. The target's old object is unlinked by the table's trigger in the
// same transaction.
void CopyLargeObject(TQorQuery2& source, TQorQuery2& target, const QString& column, qint64 minimumId)
{
    const QVariant id = source.FieldValue(column);
    if (id.isNull() || id.toLongLong() < minimumId) {
        target.FieldByName(column)->Clear();
        return;
    }
    TQorConnection& from = *source.QorConnection();
    TQorConnection& to = *target.QorConnection();
    const qlonglong sourceOid = id.toLongLong();
    TDM1::AddSQLLog(from.Database, QStringLiteral("SELECT lo_get(%1) -- to %2: lo_from_bytea").arg(sourceOid).arg(to.Database));
    qlonglong created = 0;
    for (qint64 offset = 0;; offset += kLargeObjectChunk) {
        const QByteArray piece = ReadLargeObjectPiece(from, sourceOid, offset);
        if (piece.isEmpty())
            break;
        if (created == 0)
            created = to.ExecuteRaw(QStringLiteral("SELECT lo_from_bytea(0, $1)"), {piece}).Value(0, 0).toLongLong();
        else
            to.ExecuteRaw(QStringLiteral("SELECT lo_put($1::oid, $2::bigint, $3)"), {created, offset, piece});
        if (piece.size() < kLargeObjectChunk)
            break;
    }
    if (created == 0) // empty bytes clear the column
        target.FieldByName(column)->Clear();
    else
        target.SetFieldValue(column, created);
}

// Uploads into a master copy clear the source's local-modified flag.
void ApplyMasterDatabaseRule(TQorQuery2& source, TQorQuery2& target, bool Import, const QString& flagColumn,
                             const QString& clearSql, const QString& syncId)
{
    if (Import || !ImpExpIsMasterDatabase(target.QorConnection()->Database))
        return;
    if (!source.FieldByName(flagColumn)->AsBoolean())
        return;
    source.QorConnection()->GetQorDatabase().ExecSql(clearSql, {syncId});
}

// Runs `step` with the pair's queries cancelled on failure, so no half-edited row stays.
template <class F>
void WithPairCancelledOnError(TQorQuery2* a, TQorQuery2* b, F&& step)
{
    try {
        step();
    } catch (...) {
        for (TQorQuery2* q : {a, b}) {
            try {
                if (q && q->Active())
                    q->Cancel();
            } catch (...) {
            }
        }
        throw;
    }
}

// A row that the source lacks is an error: the target keeps what it has and gains no row
// made of defaults.
void CheckSourceRow(TQorQuery2& source, const QString& table, const QString& syncId)
{
    if (source.IsEmpty())
        throw Exception(QStringLiteral("%1: Datensatz %2 existiert in der Quelle nicht").arg(table, syncId));
}

QString NormalisedFieldList(const QString& fields)
{
    QString list = fields;
    list.remove(u' ');
    list.replace(u',', u';');
    return u';' + list + u';' + QStringLiteral("dbrid;");
}

bool InList(const QString& list, const QString& name)
{
    return list.contains(u';' + name + u';', Qt::CaseInsensitive);
}

// The whole single-row pattern for the tables that need nothing beyond it.
struct TSimpleTable {
    QString table;
    QString sql;
    QString question;
    QString excluded;
};

} // namespace

// ---------------------------------------------------------------------------------------

void ImpExpClear(bool CloseConnection, bool OnlyReset)
{
    if (DM1) {
        for (TQorConnection* c : {&LocalDB(), &SyncDB()}) {
            try {
                if (c->Connected() && c->InTransaction())
                    c->Rollback();
            } catch (...) {
            }
        }
    }
    std::unique_ptr<TQorQuery2>* all[] = {&SourceData, &TargetData, &SourceRTF,  &TargetRTF,      &SourceF2Rck,
                                          &TargetF2Rck, &SourceRep, &TargetRep, &SourceAfterRep, &TargetAfterRep};
    for (auto* q : all) {
        try {
            if (*q && (*q)->Active())
                (*q)->Cancel();
        } catch (...) {
        }
    }
    if (OnlyReset)
        return;
    for (auto* q : all)
        q->reset();
    Names.Clear();
    uploadGrant = {};
    ImpExpTransferCols_LastError.clear();
    if (CloseConnection && DM1) {
        for (TQorConnection* c : {&LocalDB(), &SyncDB()}) {
            try {
                c->Disconnect();
            } catch (...) {
            }
        }
    }
}

void ImpExpInitialize(std::unique_ptr<TQorQuery2>& Source, std::unique_ptr<TQorQuery2>& Target, bool Import,
                      const QString& SyncID, const QString& TableName, const QString& SyncSQL,
                      const QString& IDQuery, const QVariantList& MoreParams)
{
    ConnectBoth();
    // An open pair serves the next row only when it was opened for the same table (by its
    // catalogue name), statement, key column and connections: every pair follows this one
    // rule, so a row is never read with the statement or key of an earlier transfer. Rows
    // of one shape keep the pair and cost one statement each.
    TQorConnection& sourceConnection = SourceConnection(Import);
    TQorConnection& targetConnection = TargetConnection(Import);
    const QString table = Names.Table(targetConnection, TableName);
    const QStringList pairKey{table,
                              SyncSQL,
                              IDQuery,
                              QString::number(quintptr(&sourceConnection)),
                              QString::number(quintptr(&targetConnection))};
    static const char* const kPairKey = "ImpExpPairKey";
    if (Target && (Target->UpdatingTable() != table || Target->property(kPairKey).toStringList() != pairKey)) {
        Target.reset();
        Source.reset();
    }
    if (!Source || !Target) {
        Source = std::make_unique<TQorQuery2>();
        Target = std::make_unique<TQorQuery2>();
    }
    Target->setProperty(kPairKey, pairKey);
    const auto prepare = [&](TQorQuery2& q, TQorConnection& connection) {
        if (q.QorConnection() != &connection) {
            q.Close();
            q.SetQorConnection(&connection);
        }
        const auto setParams = [&] {
            if (q.Params().isEmpty())
                throw Exception(QStringLiteral("Übertragung %1: die Abfrage hat keinen Parameter").arg(TableName));
            q.Params()[0].SetAsString(SyncID);
            for (int i = 0; i < MoreParams.size() && i + 1 < q.Params().size(); ++i)
                q.Params()[i + 1].SetValue(MoreParams[i]);
        };
        if (q.Active()) {
            if (q.State() == dsEdit || q.State() == dsInsert)
                q.Cancel();
            // The next row of the same table: the open query runs again with the new key and
            // keeps its fields and what it knows of its table, so a row costs one statement.
            setParams();
            if (TDM1::SQLLogEnabled())
                TDM1::AddSQLLog(connection.Database, q.SQL() + QStringLiteral("  -- params: ") + SyncID);
            try {
                q.Refresh();
                return;
            } catch (const EDatabaseError&) {
                q.Close(); // the table's columns changed since: open afresh
            }
        } else if (q.SQL().isEmpty()) {
            q.SetSQL(SyncSQL);
            q.SetUpdatingTable(Names.Table(connection, TableName));
            for (TPgMacro& m : q.Macros()) {
                if (m.Name().compare(QStringLiteral("UpdatingTable"), Qt::CaseInsensitive) == 0)
                    m.SetValue(Names.Table(connection, TableName));
                else if (m.Name().compare(QStringLiteral("IDQuery"), Qt::CaseInsensitive) == 0)
                    m.SetValue(Names.Column(connection, TableName, IDQuery));
            }
        }
        setParams();
        q.Open(false);
    };
    prepare(*Target, targetConnection);
    prepare(*Source, sourceConnection);
}

void ImpExpTransferCols(TQorQuery2& Source, TQorQuery2& Target, const QString& NotThisFields)
{
    const QString excluded = NormalisedFieldList(NotThisFields);
    QString ignored, missing, added;
    QStringList missingNames;
    for (TField* f : Source.Fields()) {
        if (InList(excluded, f->FieldName()))
            ignored += f->FieldName() + QStringLiteral("\r\n");
        else if (!Target.FindField(f->FieldName())) {
            missing += f->FieldName() + QStringLiteral("\r\n");
            missingNames << f->FieldName();
        }
    }
    for (TField* f : Target.Fields()) {
        if (InList(excluded, f->FieldName())) {
            if (!ignored.contains(f->FieldName() + QStringLiteral("\r\n"), Qt::CaseInsensitive))
                ignored += f->FieldName() + QStringLiteral("\r\n");
        } else if (!Source.FindField(f->FieldName()))
            added += f->FieldName() + QStringLiteral("\r\n");
    }

    if (!missingNames.isEmpty()) {
        const QString text =
            QStringLiteral("Source and Target have different Fields.\r\n")
            + QStringLiteral("FieldCount: source=%1 target=%2").arg(Source.FieldCount()).arg(Target.FieldCount())
            + QStringLiteral("\r\n\r\nMissing fields on target: (data is lost during synchronization)\r\n") + missing
            + QStringLiteral("\r\n\r\nNew fields on target: (no data loss in this transfer direction)\r\n") + added
            + QStringLiteral("\r\n\r\nIgnored fields: (fields are never synchronized)\r\n") + ignored
            + QStringLiteral("\r\n\r\nNo: Skip this synchronization-table.\r\n")
            + QStringLiteral("Ignore: Ignore error and continue synchronization.");
        if (text != ImpExpTransferCols_LastError) {
            ImpExpTransferCols_LastError = text;
            ImpExpTransferCols_Choice =
                TavrinUtils::RaiseQuestionBtn(text, QStringLiteral("No|Cancel|Ignore"), mbNo, mtWarning);
        }
        if (ImpExpTransferCols_Choice != int(MessageDialog::ModalResultOf(mbIgnore))) {
            QString message = QStringLiteral("Fields ");
            for (const QString& name : missingNames)
                message += name + QStringLiteral(", ");
            message += QStringLiteral(" not found on target");
            if (ImpExpTransferCols_Choice == MessageDialog::ModalResultOf(mbCancel))
                throw EAbort(message);
            throw Exception(message);
        }
    } else {
        ImpExpTransferCols_LastError.clear();
    }

    const bool upload = IsUpload(Target);
    const bool sourceIsSyncLogin = Source.QorConnection()
        && Source.QorConnection()->Username.compare(SyncDB().Username, Qt::CaseInsensitive) == 0;
    const auto writeBack = [&Source](const QString& column, const QVariant& value) {
        // Keeps the source in step with what the sync database got; a failure changes nothing.
        try {
            Source.Edit();
            Source.SetFieldValue(column, value);
            Source.Post();
        } catch (...) {
            try {
                Source.Cancel();
            } catch (...) {
            }
        }
    };
    for (TField* src : Source.Fields()) {
        const QString name = src->FieldName();
        if (InList(excluded, name))
            continue;
        TField* dst = Target.FindField(name);
        if (!dst || dst->ReadOnly())
            continue;
        if (upload && !ImpExp_ForceUpdate_Modified.isEmpty()
            && name.compare(ImpExp_ForceUpdate_Modified, Qt::CaseInsensitive) == 0) {
            const QDateTime moved =
                src->IsNull() ? QDateTime::currentDateTime() : src->AsDateTime().addSecs(1);
            dst->SetAsDateTime(moved);
            if (sourceIsSyncLogin)
                writeBack(name, moved);
            continue;
        }
        if (upload && src->IsNull() && name.compare(QStringLiteral("insert_date"), Qt::CaseInsensitive) == 0) {
            const QDateTime now = QDateTime::currentDateTime();
            dst->SetAsDateTime(now);
            if (sourceIsSyncLogin)
                writeBack(name, now);
            continue;
        }
        if (src->IsNull())
            dst->Clear();
        else if (src->DataType() == ftBlob)
            dst->SetAsBytes(src->AsBytes());
        else
            dst->SetValue(src->Value());
    }
}

// ---------------------------------------------------------------------------------------

namespace {

// Open, position, copy, debug check, post: the transfer of one row of a simple table.
void TransferSimple(const TSimpleTable& t, const QString& SyncID, bool Import, bool Sync,
                    const std::function<void()>& beforePosition = {},
                    const std::function<void(TQorQuery2&, TQorQuery2&)>& beforeCopy = {},
                    const std::function<void(TQorQuery2&, TQorQuery2&)>& afterCopy = {},
                    const std::function<void(TQorQuery2&, TQorQuery2&)>& afterPost = {})
{
    if (SyncID.isEmpty())
        return;
    CheckUploadRight(Import);
    ConnectBoth();
    TTransferTransaction transaction(Import);
    ImpExpInitialize(SourceData, TargetData, Import, SyncID, t.table, t.sql, {});
    TQorQuery2& source = *SourceData;
    TQorQuery2& target = *TargetData;
    WithPairCancelledOnError(&source, &target, [&] {
        CheckSourceRow(source, t.table, SyncID);
        if (beforePosition)
            beforePosition();
        if (PositionTarget(target, Sync, t.question) == TPosition::Skip)
            return;
        if (beforeCopy)
            beforeCopy(source, target);
        ImpExpTransferCols(source, target, t.excluded);
        if (afterCopy)
            afterCopy(source, target);
        CheckDebugMode(target);
        target.Post();
        if (afterPost)
            afterPost(source, target);
    });
    transaction.Commit();
}

} // namespace

void ImpExpTable(const QString& SyncID, bool Import, bool Sync, const QString& TableName, const QString& SyncSQL,
                 const QString& IDQuery, const QString& ErrorFields, const QString& NotThisFields,
                 const TImpExpCopyProc& CopyProc)
{
    try {
        CheckUploadRight(Import);
        ConnectBoth();
        TTransferTransaction transaction(Import);
        ImpExpInitialize(SourceData, TargetData, Import, SyncID, TableName, SyncSQL, IDQuery);
        TQorQuery2& source = *SourceData;
        TQorQuery2& target = *TargetData;
        WithPairCancelledOnError(&source, &target, [&] {
            CheckSourceRow(source, TableName, SyncID);
            if (PositionTarget(target, Sync, TableName + QStringLiteral(": Bestehenden Eintrag überschreiben?"))
                == TPosition::Skip)
                return;
            ImpExpTransferCols(source, target, NotThisFields);
            if (CopyProc)
                CopyProc(source, target, Import);
            CheckDebugMode(target);
            target.Post();
        });
        transaction.Commit();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        QString values;
        QString names = ErrorFields;
        names.remove(u' ');
        for (const QString& name : names.split(QRegularExpression(QStringLiteral("[,;|]")), Qt::SkipEmptyParts)) {
            TField* f = SourceData && SourceData->Active() ? SourceData->FindField(name) : nullptr;
            if (f)
                values += name + u'=' + f->AsString() + QStringLiteral("  ");
            else
                values += name + QStringLiteral("=<field not found>  ");
        }
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("ImpExpTable"), values, &e);
    }
}

void ImpExpItemList(const QString& SyncID, bool Import, bool Sync, const QString& TableName, const QString& IDField,
                    const QString& ItemListIDField, const QString& NotThisFields)
{
    CheckUploadRight(Import);
    ConnectBoth();
    TTransferTransaction transaction(Import);
    TQorConnection& target = TargetConnection(Import);
    TQorDatabase& tdb = target.GetQorDatabase();
    const QString table = Names.Table(target, TableName);
    const QString itemField = Names.Column(target, TableName, ItemListIDField);
    const QString idField =
        IDField.isEmpty() ? QString() : QStringLiteral(", ") + Names.Column(target, TableName, IDField) + QStringLiteral("::VARCHAR");
    const QString sql = QStringLiteral(" SELECT il_type, il_group, il_item, %1.* FROM %1 JOIN itemlist ON il_id = %2 "
                                       "WHERE :id = itemdata_syncid(%2%3)")
                            .arg(table, itemField, idField);
    ImpExpInitialize(SourceData, TargetData, Import, SyncID, TableName, sql, {});
    TQorQuery2& source = *SourceData;
    TQorQuery2& tq = *TargetData;
    WithPairCancelledOnError(&source, &tq, [&] {
        CheckSourceRow(source, TableName, SyncID);
        const QString question = tq.IsEmpty() ? QString()
            : QStringLiteral("Bestehenden Datensatz überschreiben? (%1 : %2~%3)")
                  .arg(TableName, tq.FieldByName(QStringLiteral("il_group"))->AsString(),
                       tq.FieldByName(QStringLiteral("il_item"))->AsString());
        const TPosition position = PositionTarget(tq, Sync, question);
        if (position == TPosition::Skip)
            return;
        QString excluded = QStringLiteral("il_type;il_group;il_item;") + ItemListIDField;
        if (!NotThisFields.isEmpty())
            excluded += u';' + NotThisFields;
        ImpExpTransferCols(source, tq, excluded);
        const int item = tdb.LoadInt(QStringLiteral("SELECT itemlist_getitem(:type, :group, :item)"),
                                     {source.FieldByName(QStringLiteral("il_type"))->AsString(),
                                      source.FieldByName(QStringLiteral("il_group"))->AsString(),
                                      source.FieldValue(QStringLiteral("il_item"))});
        tq.SetFieldValue(ItemListIDField, item);
        if (position == TPosition::Insert && TableName.compare(QStringLiteral("gridfilter"), Qt::CaseInsensitive) == 0
            && ImpExp_Wait)
            ImpExp_Wait(1111);
        CheckDebugMode(tq);
        tq.Post();
    });
    transaction.Commit();
}

// ---------------------------------------------------------------------------------------

void ImpExpMainMenu(const QString& SyncID, bool Import, bool Sync)
{
    TransferSimple({QStringLiteral("mainmenu"), QStringLiteral("SELECT * FROM mainmenu WHERE mm_stamp = :id"),
                    QStringLiteral("bestehendes MainmenuItem überschreiben?"),
                    QStringLiteral("mm_macro,mm_inheritedrights,mm_checkrights,mm_picture")},
                   SyncID, Import, Sync, {}, {}, {}, [Import](TQorQuery2&, TQorQuery2&) {
                       // mm_id is carried over; ids above 9999 are kept out of the numbering
                       MoveSequenceForward(TargetConnection(Import), QStringLiteral("mainmenu"),
                                           QStringLiteral("mm_id"), QStringLiteral("mm_id > 0 AND mm_id <= 9999"));
                   });
}

void ImpExpSondFunc(const QString& SyncID, bool Import, bool Sync)
{
    TransferSimple({QStringLiteral("sondfunc"), QStringLiteral("SELECT * FROM sondfunc WHERE sf_stamp = :id"),
                    QStringLiteral("bestehende Sonderfunktion überschreiben?"), QStringLiteral("sf_id")},
                   SyncID, Import, Sync, [Import] {
                       MoveSequenceForward(TargetConnection(Import), QStringLiteral("sondfunc"), QStringLiteral("sf_id"));
                   });
}

void ImpExpOLAPBISett(const QString& SyncID, bool Import, bool Sync)
{
    TransferSimple({QStringLiteral("olapbisettings"),
                    QStringLiteral("SELECT * FROM olapbisettings WHERE obi_stamp = :id"),
                    QStringLiteral("bestehenden olapbisettings überschreiben?"),
                    QStringLiteral("obi_data, obi_id, obi_default")},
                   SyncID, Import, Sync);
}

void ImpExpDokImages(const QString& SyncID, bool Import, bool Sync)
{
    TransferSimple({QStringLiteral("picndoku"), QStringLiteral("SELECT * FROM picndoku WHERE pd_stamp = :id"),
                    QStringLiteral("bestehendes DokImage überschreiben?"),
                    QStringLiteral("pd_id,pd_blob,pd_parentid,pd_nodeident,pd_blobprv,pd_cmmnt")},
                   SyncID, Import, Sync, {}, {}, [](TQorQuery2& source, TQorQuery2& target) {
                       CopyLargeObject(source, target, QStringLiteral("pd_blob"), 1);
                   });
}

void ImpExpDokSealScript(const QString& SyncID, bool Import, bool Sync)
{
    TransferSimple({QStringLiteral("doksealsql"), QStringLiteral("SELECT * FROM doksealsql WHERE dss_stamp = :id"),
                    QStringLiteral("bestehenden dok-stempelscript überschreiben?"), QStringLiteral("dss_id, dss_pd_id")},
                   SyncID, Import, Sync, {}, [&SyncID, Import](TQorQuery2&, TQorQuery2& target) {
                       const QString stamp = SourceConnection(Import).GetQorDatabase().LoadStr(
                           QStringLiteral("SELECT pd_stamp FROM picndoku JOIN doksealsql ON pd_id=dss_pd_id "
                                          "WHERE dss_stamp=:stamp"),
                           {SyncID});
                       const int id = stamp.isEmpty() ? 0
                           : TargetConnection(Import).GetQorDatabase().LoadInt(
                               QStringLiteral("SELECT pd_id FROM picndoku WHERE pd_stamp=:stamp"), {stamp});
                       if (id == 0)
                           throw Exception(QStringLiteral("Stempel für Script existiert auf dem Zielsystem nicht, "
                                                          "bitte erst die Stempel exportieren\r\npd_stamp = ")
                                           + stamp);
                       target.SetFieldValue(QStringLiteral("dss_pd_id"), id);
                   });
}

void ImpExpRTF(const QString& SyncID, bool Import, bool Sync)
{
    if (SyncID.isEmpty())
        return;
    CheckUploadRight(Import);
    ConnectBoth();
    TQorConnection& targetConnection = TargetConnection(Import);
    const bool nested = targetConnection.InTransaction();
    TTransferTransaction transaction(Import);
    ImpExpInitialize(SourceRTF, TargetRTF, Import, SyncID, QStringLiteral("runtimeforms"),
                     QStringLiteral("SELECT * FROM runtimeforms WHERE rtf_stamp = :id"), {});
    TQorQuery2& source = *SourceRTF;
    TQorQuery2& target = *TargetRTF;
    WithPairCancelledOnError(&source, &target, [&] {
        CheckSourceRow(source, QStringLiteral("runtimeforms"), SyncID);
        const TPosition position = PositionTarget(target, Sync, QStringLiteral("bestehende runtimeforms überschreiben?"),
                                                  QStringLiteral("bestehende runtimeforms neu portieren?"));
        if (position == TPosition::Skip)
            return;
        ImpExpTransferCols(source, target,
                           position == TPosition::PortAnew ? QStringLiteral("rtf_stamp, rtf_localmodified, rtf_id")
                                                           : QStringLiteral("rtf_localmodified"));
        target.SetFieldValue(QStringLiteral("rtf_localmodified"), false);
        if (!nested)
            CheckDebugMode(target);
        target.Post();
        MoveSequenceForward(targetConnection, QStringLiteral("runtimeforms"), QStringLiteral("rtf_id"));
        ApplyMasterDatabaseRule(source, target, Import, QStringLiteral("rtf_localmodified"),
                                QStringLiteral("UPDATE runtimeforms SET rtf_localmodified = False WHERE rtf_stamp = :SyncID"),
                                SyncID);
    });
    transaction.Commit();
}

void ImpExpStandardF2(const QString& SyncID, bool Import, bool Sync)
{
    if (SyncID.isEmpty())
        return;
    CheckUploadRight(Import);
    ConnectBoth();
    TTransferTransaction transaction(Import, true); // the mark is written in both databases
    TransferSimple({QStringLiteral("f2standard"), QStringLiteral("SELECT * FROM f2standard WHERE f2s_stamp = :id"),
                    QStringLiteral("bestehende f2standard überschreiben?"), QString()},
                   SyncID, Import, Sync, {}, [&SyncID, Import, Sync](TQorQuery2& source, TQorQuery2& target) {
                       if (source.FieldByName(QStringLiteral("wherescript"))->IsNull())
                           return;
                       const QString stamp = SourceConnection(Import).GetQorDatabase().LoadStr(
                           QStringLiteral("SELECT rtf_stamp FROM f2standard JOIN runtimeforms ON wherescript=rtf_id "
                                          "WHERE f2s_stamp=:id"),
                           {SyncID});
                       ImpExpRTF(stamp, Import, Sync);
                       target.SetFieldValue(QStringLiteral("wherescript"),
                                            TargetConnection(Import).GetQorDatabase().LoadInt(
                                                QStringLiteral("SELECT rtf_id FROM runtimeforms WHERE rtf_stamp=:id"),
                                                {stamp}));
                   });
    // The "modified" mark is reset in both databases only together with the transfer: a
    // failed transfer leaves it as it was. The local write goes through the synchronisation
    // connection, never the application's main connection and whatever it has open.
    const QString mark = QStringLiteral("f2standardmofidied");
    for (TQorConnection* c : {&LocalDB(), &SyncDB()})
        c->GetQorDatabase().ExecSql(QStringLiteral("SELECT TSystem.Settings__Set(:name, 'F')"), {mark});
    transaction.Commit();
    ++TDM1::SetSettingCalls;
    TDM1::Cache_ClearSettingCache(mark);
}

void ImpExpF2(const QString& SyncID, bool Import, bool Sync, const QString& NewModulName)
{
    if (SyncID.isEmpty())
        return;
    CheckUploadRight(Import);
    ConnectBoth();
    TQorConnection& targetConnection = TargetConnection(Import);
    TTransferTransaction transaction(Import);
    ImpExpInitialize(SourceData, TargetData, Import, SyncID, QStringLiteral("f2poss"),
                     QStringLiteral("SELECT * FROM f2poss WHERE f2_stamp = :stamp"), {});
    TQorQuery2& source = *SourceData;
    TQorQuery2& target = *TargetData;
    const auto moveSequences = [&] {
        MoveSequenceForward(targetConnection, QStringLiteral("f2poss"), QStringLiteral("f2_id"));
        MoveSequenceForward(targetConnection, QStringLiteral("f2rck"), QStringLiteral("f2r_id"));
    };
    bool written = false;
    WithPairCancelledOnError(&source, &target, [&] {
        CheckSourceRow(source, QStringLiteral("f2poss"), SyncID);
        moveSequences();
        bool portAnew = false;
        if (target.IsEmpty()) {
            target.Insert();
        } else if (NewModulName.isEmpty() && (Sync || AskOverwrite(QStringLiteral("bestehende f2poss überschreiben?")))) {
            TDM1::ScreenCursorSwitchToHoureGlass(true);
            const QVariant id = target.FieldValue(QStringLiteral("f2_id"));
            // the old definition goes with its remark categories; the new one keeps its id
            targetConnection.GetQorDatabase().ExecSql(QStringLiteral("DELETE FROM f2rck WHERE f2r_f2_id = :id"), {id});
            target.Delete();
            target.Insert();
            target.SetFieldValue(QStringLiteral("f2_id"), id);
        } else if (AskOverwrite(QStringLiteral("bestehende f2poss neu portieren?"))) {
            TDM1::ScreenCursorSwitchToHoureGlass(true);
            target.Insert();
            portAnew = true;
        } else {
            return;
        }
        if (!source.FieldByName(QStringLiteral("runtimeforms"))->IsNull()) {
            const QString stamp = SourceConnection(Import).GetQorDatabase().LoadStr(
                QStringLiteral("SELECT rtf_stamp FROM f2poss JOIN runtimeforms ON runtimeforms=rtf_id WHERE f2_stamp=:stamp"),
                {SyncID});
            ImpExpRTF(stamp, Import, Sync);
            target.SetFieldValue(QStringLiteral("runtimeforms"),
                                 targetConnection.GetQorDatabase().LoadInt(
                                     QStringLiteral("SELECT rtf_id FROM runtimeforms WHERE rtf_stamp=:stamp"), {stamp}));
        }
        ImpExpTransferCols(source, target,
                           portAnew ? QStringLiteral("f2_id,f2_stamp,f2_localmodified,f2_macro,f2_uniquekey")
                                    : QStringLiteral("f2_id,f2_localmodified,f2_macro,f2_uniquekey"));
        target.SetFieldValue(QStringLiteral("f2_localmodified"), false);
        if (!NewModulName.isEmpty())
            target.SetFieldValue(QStringLiteral("modulname"), NewModulName);
        if (!target.FieldByName(QStringLiteral("f2_id"))->IsNull())
            Assert(target.FieldByName(QStringLiteral("f2_id"))->AsInteger() >= 1);
        target.Post();
        Assert(target.FieldByName(QStringLiteral("f2_id"))->AsInteger() >= 1);

        // Remark categories follow their definition.
        if (!SourceF2Rck) {
            SourceF2Rck = std::make_unique<TQorQuery2>();
            TargetF2Rck = std::make_unique<TQorQuery2>();
        }
        const QString rckSql = QStringLiteral("SELECT * FROM f2rck WHERE f2r_f2_id = :id");
        for (auto [q, c] : {std::pair{SourceF2Rck.get(), &SourceConnection(Import)}, std::pair{TargetF2Rck.get(), &targetConnection}}) {
            q->Close();
            q->SetQorConnection(c);
            if (q->SQL().isEmpty())
                q->SetSQL(rckSql);
        }
        TargetF2Rck->SetUpdatingTable(QStringLiteral("f2rck"));
        SourceF2Rck->ParamByName(QStringLiteral("id")).SetValue(source.FieldValue(QStringLiteral("f2_id")));
        SourceF2Rck->Open(false);
        TargetF2Rck->ParamByName(QStringLiteral("id")).SetValue(target.FieldValue(QStringLiteral("f2_id")));
        TargetF2Rck->Open(false);
        WithPairCancelledOnError(SourceF2Rck.get(), TargetF2Rck.get(), [&] {
            for (SourceF2Rck->First(); !SourceF2Rck->Eof(); SourceF2Rck->Next()) {
                TargetF2Rck->Append();
                for (TField* f : SourceF2Rck->Fields()) {
                    if (f->FieldName().compare(QStringLiteral("f2r_id"), Qt::CaseInsensitive) == 0
                        || f->FieldName().compare(QStringLiteral("dbrid"), Qt::CaseInsensitive) == 0)
                        continue;
                    if (TField* d = TargetF2Rck->FindField(f->FieldName()))
                        d->SetValue(f->Value());
                }
                TargetF2Rck->SetFieldValue(QStringLiteral("f2r_f2_id"), target.FieldValue(QStringLiteral("f2_id")));
                TargetF2Rck->Post();
            }
        });

        ApplyMasterDatabaseRule(source, target, Import, QStringLiteral("f2_localmodified"),
                                QStringLiteral("UPDATE f2poss SET f2_localmodified = False WHERE f2_stamp = :SyncID"),
                                SyncID);
        moveSequences();
        written = true;
    });
    if (written && ImpExp_DBUpdateDebugMode)
        throw Exception(kDebugModeMessage); // the transaction guard takes everything back
    transaction.Commit();
}

void ImpExpRepoAfterReps(const QString& RepID, bool Import)
{
    CheckUploadRight(Import);
    ConnectBoth();
    TQorConnection& targetConnection = TargetConnection(Import);
    const bool nested = targetConnection.InTransaction();
    TTransferTransaction transaction(Import);
    // The customer name is bound, never spliced into the statement.
    const QString customer = ImpExp_CustomerName ? ImpExp_CustomerName() : QString();
    ImpExpInitialize(SourceAfterRep, TargetAfterRep, Import, RepID, QStringLiteral("report_afterrep"),
                     QStringLiteral("SELECT report_afterrep.* FROM report_afterrep JOIN reports ON rla_after_r_stamp=r_stamp "
                                    "WHERE rla_r_stamp=:id AND NOT r_deleted AND COALESCE(r_kunde, :kunde)=:kunde"),
                     {}, {customer});
    TQorQuery2& source = *SourceAfterRep;
    TQorQuery2& target = *TargetAfterRep;
    WithPairCancelledOnError(&source, &target, [&] {
        for (source.First(); !source.Eof(); source.Next()) {
            if (target.Locate(QStringLiteral("rla_stamp"), source.FieldValue(QStringLiteral("rla_stamp"))))
                target.Edit();
            else if (Import)
                target.Insert();
            else
                continue; // an upload only updates links the sync database already has
            ImpExpTransferCols(source, target, QStringLiteral("rla_id, r_stamp"));
            const QString after = source.FieldByName(QStringLiteral("rla_after_r_stamp"))->AsString();
            if (targetConnection.GetQorDatabase().LoadInt(QStringLiteral("SELECT r_id FROM reports WHERE r_stamp=:stamp"),
                                                          {after})
                == 0)
                throw Exception(QStringLiteral("Ein angehangener Report existiert noch nicht auf dem Zielsystem, bitte "
                                               "erst die Anhänge exportieren.\r\nr_stamp = ")
                                + after);
            if (!nested)
                CheckDebugMode(target);
            target.Post();
        }
    });
    transaction.Commit();
}

void ImpExpRepo(const QString& SyncID, bool Import, bool Sync)
{
    if (SyncID.isEmpty())
        return;
    CheckUploadRight(Import);
    ConnectBoth();
    TQorConnection& targetConnection = TargetConnection(Import);
    TQorConnection& sourceConnection = SourceConnection(Import);
    TTransferTransaction transaction(Import);
    ImpExpInitialize(SourceData, TargetData, Import, SyncID, QStringLiteral("reports"),
                     QStringLiteral("SELECT current_user, (SELECT count(1) FROM report_datasets WHERE rds_r_id=r_id) AS anzdetail, "
                                    "* FROM reports WHERE r_stamp = :stamp"),
                     {});
    TQorQuery2& source = *SourceData;
    TQorQuery2& target = *TargetData;
    bool written = false;
    WithPairCancelledOnError(&source, &target, [&] {
        CheckSourceRow(source, QStringLiteral("reports"), SyncID);
        MoveSequenceForward(targetConnection, QStringLiteral("reports"), QStringLiteral("r_id"));
        MoveSequenceForward(targetConnection, QStringLiteral("report_datasets"), QStringLiteral("rds_id"));
        if (!target.IsEmpty())
            TDM1::ScreenCursorSwitchToHoureGlass(true);
        const TPosition position = PositionTarget(target, Sync, QStringLiteral("bestehenden report überschreiben?"),
                                                  QStringLiteral("bestehenden report neu portieren?"));
        if (position == TPosition::Skip)
            return;
        for (const QString& column : {QStringLiteral("r_wherertf"), QStringLiteral("r_afterrtf")}) {
            if (source.FieldByName(column)->IsNull()) {
                target.FieldByName(column)->Clear();
                continue;
            }
            const TPgResult r = sourceConnection.GetQorDatabase().Select(
                QStringLiteral("SELECT rtf_id, rtf_stamp FROM reports JOIN runtimeforms ON rtf_id = &RTFField "
                               "WHERE r_stamp = :stamp"),
                {SyncID}, {{QStringLiteral("RTFField"), sourceConnection.GetQorDatabase().EscapeName(column)}});
            const QString stamp = r.RowCount() > 0 ? r.Text(0, 1) : QString();
            ImpExpRTF(stamp, Import, Sync);
            const int id = targetConnection.GetQorDatabase().LoadInt(
                QStringLiteral("SELECT rtf_id FROM runtimeforms WHERE rtf_stamp=:stamp"), {stamp});
            Assert(id != 0, QStringLiteral("RTF not found (%1)").arg(column));
            target.SetFieldValue(column, id);
        }
        ImpExpTransferCols(source, target,
                           position == TPosition::PortAnew ? QStringLiteral("r_id, anzdetail, r_visible, r_blob, r_stamp, r_localmodified")
                                                           : QStringLiteral("r_id, anzdetail, r_visible, r_blob, r_localmodified"));
        if (position == TPosition::PortAnew)
            target.SetFieldValue(QStringLiteral("r_detail"), QString(target.FieldByName(QStringLiteral("r_detail"))->AsString() + QStringLiteral(" COPIE")));
        target.SetFieldValue(QStringLiteral("r_localmodified"), false);
        CopyLargeObject(source, target, QStringLiteral("r_blob"), 1);
        target.Post();
        const int targetId = target.FieldByName(QStringLiteral("r_id"))->AsInteger();
        Assert(targetId >= 1);

        if (!SourceRep) {
            SourceRep = std::make_unique<TQorQuery2>();
            TargetRep = std::make_unique<TQorQuery2>();
        }
        for (auto [q, c] : {std::pair{SourceRep.get(), &sourceConnection}, std::pair{TargetRep.get(), &targetConnection}}) {
            q->Close();
            q->SetQorConnection(c);
            if (q->SQL().isEmpty())
                q->SetSQL(QStringLiteral("SELECT * FROM report_datasets WHERE rds_r_id=:id"));
        }
        TargetRep->SetUpdatingTable(QStringLiteral("report_datasets"));
        SourceRep->ParamByName(QStringLiteral("id")).SetValue(source.FieldValue(QStringLiteral("r_id")));
        SourceRep->Open(false);
        targetConnection.GetQorDatabase().ExecSql(QStringLiteral("DELETE FROM report_datasets WHERE rds_r_id=:id"), {targetId});
        TargetRep->ParamByName(QStringLiteral("id")).SetValue(targetId);
        TargetRep->Open(false);
        WithPairCancelledOnError(SourceRep.get(), TargetRep.get(), [&] {
            for (SourceRep->First(); !SourceRep->Eof(); SourceRep->Next()) {
                TargetRep->Append();
                for (TField* f : SourceRep->Fields()) {
                    const QString n = f->FieldName();
                    if (n.compare(QStringLiteral("rds_id"), Qt::CaseInsensitive) == 0
                        || n.compare(QStringLiteral("rds_r_id"), Qt::CaseInsensitive) == 0
                        || n.compare(QStringLiteral("dbrid"), Qt::CaseInsensitive) == 0)
                        continue;
                    if (TField* d = TargetRep->FindField(n))
                        d->SetValue(f->Value());
                }
                TargetRep->SetFieldValue(QStringLiteral("rds_r_id"), targetId);
                TargetRep->Post();
            }
        });

        ImpExpRepoAfterReps(source.FieldByName(QStringLiteral("r_stamp"))->AsString(), Import);

        target.Refresh();
        Assert(target.FieldByName(QStringLiteral("anzdetail"))->AsInteger()
                   == source.FieldByName(QStringLiteral("anzdetail"))->AsInteger(),
               QStringLiteral("Fehler beim Übertragen der Detaildatasets"));
        ApplyMasterDatabaseRule(source, target, Import, QStringLiteral("r_localmodified"),
                                QStringLiteral("UPDATE reports SET r_localmodified = False WHERE r_stamp = :SyncID"), SyncID);
        written = true;
    });
    if (written && ImpExp_DBUpdateDebugMode)
        throw Exception(kDebugModeMessage);
    transaction.Commit();
}

bool ImpExpIsMasterDatabase(const QString& databaseName)
{
    static const QRegularExpression master(QStringLiteral("^(TAVRIN-[0-9][0-9].*|TAVRIN-SQL-.*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return master.match(databaseName).hasMatch();
}

// ---------------------------------------------------------------------------------------

bool ImpExpStateUpdate(const QString& TableName, const QString& IDField, const QString& DateField,
                       const QString& DeletedField)
{
    static const QStringList tables{QStringLiteral("dbupdates"),  QStringLiteral("text0"),
                                    QStringLiteral("mainmenu"),   QStringLiteral("f2poss"),
                                    QStringLiteral("fieldalias"), QStringLiteral("systemsqlstatement"),
                                    QStringLiteral("olapbisettings")};
    const QString table = TableName.toLower();
    const bool olap = table == QStringLiteral("olapbisettings");
    if (!tables.contains(table))
        return false;
    ConnectBoth();
    if (SyncDB().Database.compare(QStringLiteral("TAVRIN-18.08"), Qt::CaseInsensitive) != 0)
        return false;

    const QString key = QStringLiteral("TFormSyncro.ServerState.") + table;
    TDM1::DisableSQLLog();
    TDM1::DisableSQLLog();
    struct LogBack {
        QString table, key;
        ~LogBack()
        {
            TDM1::EnableSQLLog();
            TDM1::EnableSQLLog();
            TDM1::Add2SQLMonitor(
                QStringLiteral("SyncDB: SELECT string_agg(concat(&stamp, '=', &modified), E'\\n' ORDER BY &stamp) FROM %1 INTO data;\n"
                               "LocalDB: SELECT TSystem.Settings__Set('%2', :data);")
                    .arg(table, key));
        }
    } logBack{TableName, key};

    // IDField, DateField and DeletedField are expressions the calling form writes itself
    // (an identity may join two columns); the table name is checked against the catalogue.
    QString state;
    try {
        TQorDatabase& sdb = SyncDB().GetQorDatabase();
        const TPgValues macros{
            {QStringLiteral("deleted"), DeletedField.isEmpty() ? QStringLiteral("False") : DeletedField},
            {QStringLiteral("stamp"), IDField},
            {QStringLiteral("modified"), DateField.isEmpty() ? QStringLiteral("NULL::timestamp") : DateField},
            {QStringLiteral("table"), Names.Table(SyncDB(), table)},
            {QStringLiteral("where"), olap ? QStringLiteral("WHERE obi_system_sync") : QString()}};
        state = sdb.LoadStr(QStringLiteral("SELECT string_agg(concat(ifthen(&deleted, '*'::text, NULL::text), &stamp::varchar, '=', "
                                           "coalesce(&modified, modified_date, insert_date)), E'\\n' ORDER BY &stamp) "
                                           "FROM &table &where"),
                            {}, macros);
    } catch (const std::exception& e) {
        // The old state stays: an empty one would mark every row as changed on the server.
        TDM1::LogEvent(QStringLiteral("TFormSyncro.ServerState"), e);
        return false;
    }
    LocalDB().GetQorDatabase().ExecSql(QStringLiteral("SELECT TSystem.Settings__Set(:varname, :inha)"), {key, state});
    TDM1::SetSettingCalls.fetch_add(1);
    TDM1::Cache_ClearSettingCache(key);
    return true;
}

// ---------------------------------------------------------------------------------------

namespace {

bool ConstantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    const qsizetype n = std::max(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? uchar(x[i]) : 0;
        const unsigned char cy = i < y.size() ? uchar(y[i]) : 0;
        diff |= cx ^ cy;
    }
    return diff == 0;
}

} // namespace

void ImpExpResetAccessCodeFailures()
{
    accessCodeFailures = 0;
    accessCodeLockedUntil = 0;
}

namespace {

// The configured code, read once per check and trimmed there: blanks around a configured
// code are no part of it.
QString ConfiguredAccessCode()
{
    return ImpExp_SuperAdminAccessCode ? ImpExp_SuperAdminAccessCode().trimmed() : QString();
}

QString AccessCodeLockMessage()
{
    const qint64 minutes = (qint64(ImpExp_AccessCodeLockSeconds) + 59) / 60;
    return QStringLiteral("Der Zugangscode wurde %1-mal falsch eingegeben und ist für %2 Minute(n) gesperrt. "
                          "Danach kann er wieder eingegeben werden; eine richtige Eingabe setzt die Zählung der "
                          "Fehlversuche zurück.")
        .arg(ImpExp_MaxAccessCodeFailures)
        .arg(minutes);
}

// Asks for the access code unless the lock-out after too many wrong codes is running.
// Three wrong codes lock the prompt for a set time; a right code forgets earlier failures.
bool AskAccessCode()
{
    const QString code = ConfiguredAccessCode();
    if (code.isEmpty())
        return false; // no code configured: nothing could be accepted, so nobody is asked
    const qint64 now = ImpExp_AccessCodeClock();
    if (accessCodeLockedUntil != 0 && now < accessCodeLockedUntil) {
        TavrinUtils::RaiseError(AccessCodeLockMessage());
        return false;
    }
    if (accessCodeLockedUntil != 0) { // the lock-out is over
        accessCodeLockedUntil = 0;
        accessCodeFailures = 0;
    }
    const QString entered = RtlDialog::AskPassword(QString(), QStringLiteral("SuperAdmin"));
    if (ConstantTimeEquals(entered, code)) {
        accessCodeFailures = 0;
        return true;
    }
    if (++accessCodeFailures >= ImpExp_MaxAccessCodeFailures) {
        accessCodeLockedUntil = now + qint64(ImpExp_AccessCodeLockSeconds) * 1000;
        TavrinUtils::RaiseError(AccessCodeLockMessage());
    }
    return false;
}

} // namespace

bool ImpExpAskAccessCode()
{
    return AskAccessCode();
}

bool ImpExpCheckIsSyncAdmin(const QString& SyncServer, bool* PositiveAdminCheck, const TUserRights& rights)
{
    Q_UNUSED(SyncServer); // every upload needs the right, whatever the server is called
    if (PositiveAdminCheck && *PositiveAdminCheck)
        return true;
    bool allowed = rights.SuperAdminCheck(false);
    if (!allowed && !rights.CheckAdminAllowed())
        allowed = AskAccessCode();
    if (allowed && PositiveAdminCheck)
        *PositiveAdminCheck = true;
    return allowed;
}

bool ImpExpCheckIsSyncAdmin(const QString& SyncServer, bool* PositiveAdminCheck)
{
    if (PositiveAdminCheck && *PositiveAdminCheck)
        return true;
    return ImpExpCheckIsSyncAdmin(SyncServer, PositiveAdminCheck, CurrentRights());
}

} // namespace UImpExp
