/*
 * Implements the business datasets: a TQorClass is a data source around its own query, and its
 * methods forward to that query after checking write access or edit state. Rows are loaded through
 * OpenTable, which binds the database session late; subclasses extend it to prepare their
 * statement first. TQorClass2 composes the SELECT from remembered parts, TServSQL2 takes it from
 * lines or a named statement, and TCachedSQL reads a materialized view in its place. A child
 * dataset follows its master by copying equally named fields into its parameters.
 */
#include "outside/Fendril280/UTavrinClasses.h"

#include "outside/Fendril280/UDokument.h"

#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "platform/data/ValueCompare.h"
#include "platform/db/PgLargeObjects.h"
#include "platform/db/PgSqlText.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {

QString label(const QObject& object)
{
    return object.objectName().isEmpty() ? QString::fromLatin1(object.metaObject()->className()) : object.objectName();
}

// An empty string counts as empty like a null, but 0 does not, since its text is "0".
bool isEmptyValue(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.toString().isEmpty();
}

QString plainName(QString table)
{
    // "schema.table" or a quoted name as the catalog would list it.
    const qsizetype dot = table.lastIndexOf(u'.');
    // Unquoted names fold to lower case as PostgreSQL does, quoted ones keep theirs: public.Adk
    // gives adk, public."Adk" gives Adk.
    if (dot >= 0)
        table = table.mid(dot + 1);
    if (table.startsWith(u'"') && table.endsWith(u'"'))
        return table.mid(1, table.size() - 2);
    return table.toLower();
}

} // namespace

// ---------------------------------------------------------------- TQorClassQuery

TQorClassQuery::TQorClassQuery(TQorClass* owner)
    : TQorQuery2(owner)
    , m_owner(owner)
{
}

TQorClassQuery::~TQorClassQuery() = default;

QString TQorClassQuery::FieldIsParam(int index) const
{
    return index >= 0 && index < 3 ? m_fieldIsParam[index] : QString();
}

void TQorClassQuery::SetFieldIsParam(int index, const QString& fieldName)
{
    // Reading an index outside 0 to 2 gives an empty name, but setting one raises, so a wrong
    // index shows up where it is configured.
    if (index < 0 || index >= 3)
        throw EDatabaseError(QStringLiteral("%1: FieldIsParam%2 gibt es nicht").arg(label(*this)).arg(index));
    m_fieldIsParam[index] = fieldName.trimmed();
}

void TQorClassQuery::DoOnNewRecord()
{
    // A row inserted after a search by key carries the searched key values.
    const QStringList params = ParamNames();
    // Slot i belongs to the i-th parameter of the statement. With slot 0 naming ad_krz and a
    // search for "A1", a new row starts with ad_krz "A1"; null parameters are passed over.
    for (int i = 0; i < 3 && i < params.size(); ++i) {
        if (m_fieldIsParam[i].isEmpty())
            continue;
        TField* field = FindField(m_fieldIsParam[i]);
        const TPgParam* value = FindParam(params[i]);
        if (field && value && !value->IsNull())
            field->SetValue(value->Value());
    }
    // Called last, so the base class sees the row with its key values already filled in.
    TQorQuery2::DoOnNewRecord();
}

void TQorClassQuery::RunWriteStatement(const QString& sql, const QString& action, const TRecordValues& values,
                                       const TRecordValues* oldValues)
{
    // Messages name the business dataset the page declares, not its inner query.
    const QString name = m_owner ? label(*m_owner) : label(*this);
    TQorConnection* connection = QorConnection();
    if (!connection)
        throw EDatabaseError(QStringLiteral("%1: keine Verbindung").arg(name));
    QVariantList params;
    // A parameter takes the new value of the field with its name. If no such field exists and it
    // starts with "old_", the rest names the field and the value before the change is used:
    // :old_pd_id reads the old pd_id.
    for (const QString& param : PgSqlText::ParamNames(sql)) {
        int index = FieldDefs().IndexOf(param);
        const TRecordValues* source = &values;
        if (index < 0 && param.startsWith(QLatin1String("old_"), Qt::CaseInsensitive)) {
            index = FieldDefs().IndexOf(param.mid(4));
            source = oldValues;
        }
        // An insert passes no old values, so an :old_ parameter that relies on them ends here as
        // well.
        if (index < 0 || !source)
            throw EDatabaseError(QStringLiteral("%1: Der Parameter :%2 der %3-Anweisung nennt kein Feld")
                                     .arg(name, param, action));
        params << source->value(index);
    }
    TPgConnectionLock guard(*connection);
    static const QString savepoint = QStringLiteral("qor_write_statement");
    // In a caller's transaction a savepoint limits the undo to this one statement. Without it, a
    // failed statement would leave PostgreSQL refusing further commands until the caller rolled
    // everything back.
    const bool ownTransaction = !connection->InTransaction();
    if (ownTransaction)
        connection->BeginTransaction();
    else
        connection->ExecuteRaw(QStringLiteral("SAVEPOINT ") + savepoint);
    try {
        const qint64 rows = connection->GetQorDatabase().ExecSql(sql, params);
        // Zero rows means the row was not found under its key, two or more that the condition is
        // too wide. Raising inside the try block sends both cases through the undo below.
        if (rows != 1)
            throw EDatabaseError(QStringLiteral("%1: Die %2-Anweisung hätte genau eine Zeile treffen sollen, traf aber %3; "
                                                "die Änderung wurde verworfen")
                                     .arg(name, action)
                                     .arg(rows));
    } catch (...) {
        try {
            if (ownTransaction)
                connection->Rollback();
            else {
                // Rolling back to a savepoint leaves it in place, so it has to be released
                // separately.
                connection->ExecuteRaw(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
                connection->ExecuteRaw(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
            }
        } catch (const EPgError&) {
            // The original error says more; a lost connection has undone the work anyway.
        }
        throw;
    }
    if (ownTransaction)
        connection->Commit();
    else
        connection->ExecuteRaw(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
}

void TQorClassQuery::InternalInsertRow(TRecordValues& values)
{
    if (InsertSQL.trimmed().isEmpty())
        return TQorQuery2::InternalInsertRow(values);
    // The statement's values are only read, so defaults or triggers applied by the server do not
    // come back into the row here.
    RunWriteStatement(InsertSQL, QStringLiteral("INSERT"), values, nullptr);
}

void TQorClassQuery::InternalUpdateRow(TRowId row, const TRecordValues& oldValues, TRecordValues& values)
{
    if (UpdateSQL.trimmed().isEmpty())
        return TQorQuery2::InternalUpdateRow(row, oldValues, values);
    RunWriteStatement(UpdateSQL, QStringLiteral("UPDATE"), values, &oldValues);
}

void TQorClassQuery::InternalDeleteRow(TRowId row, const TRecordValues& values)
{
    if (DeleteSQL.trimmed().isEmpty())
        return TQorQuery2::InternalDeleteRow(row, values);
    // The same values serve as current and old ones, so :name and :old_name mean the same in a
    // delete statement.
    RunWriteStatement(DeleteSQL, QStringLiteral("DELETE"), values, &values);
}

// ---------------------------------------------------------------- TZ48ClassControl

TZ48ClassControl::TZ48ClassControl(QObject* owner)
    : QObject(owner)
{
}

QString TZ48ClassControl::SecureName(const QObject* component)
{
    if (!component)
        return QStringLiteral("<nil>");
    if (!component->objectName().isEmpty())
        return component->objectName();
    return u'<' + QString::fromLatin1(component->metaObject()->className()) + u'>';
}

QString TZ48ClassControl::SecureFullName(const QObject* component)
{
    QStringList parts;
    // Walks up to the root and puts each parent in front, which gives for example "Main.<QLabel>"
    // for an unnamed label in Main.
    for (const QObject* c = component; c; c = c->parent())
        parts.prepend(SecureName(c));
    return parts.isEmpty() ? SecureName(nullptr) : parts.join(u'.');
}

// ---------------------------------------------------------------- QorClassAskUserRec

Hook<bool(QorClassAskUserRec& rec)> QorClassAskUserRec::FCall;

bool QorClassAskUserRec::Call()
{
    const auto call = FCall.Get();
    // A missing dialog raises, so that false can come only from the hook itself.
    if (!call)
        throw EQorException(QStringLiteral("QorClassAskUserRec.FCall ist nicht gesetzt (Dialog-Unit nicht geladen)"));
    return (*call)(*this);
}

// ---------------------------------------------------------------- TQorClass

TQorClass::TQorClass(QObject* owner)
    : TDataSource(owner)
    , m_query(new TQorClassQuery(this))
{
    SetDataSet(m_query);
    // The control is tested at each scroll, because it may be attached after construction or not
    // at all.
    m_query->AfterScroll = [this](TDataSet&) {
        if (m_control)
            m_control->DoAfterScroll();
    };
    m_session = m_query->QorConnection();
    m_sessionRaw = m_session.data();
}

void TQorClass::BindSession()
{
    const bool unbound = m_query->Connection() == nullptr;
    // The raw pointer is only compared, never followed: it shows that the query still refers to
    // the session whose tracked pointer has meanwhile become null.
    const bool sessionGone = m_session.isNull() && m_sessionRaw != nullptr && m_query->Connection() == m_sessionRaw;
    // A query with another connection of its own is left alone, and without DM1 there is nothing
    // to bind to. Only an unbound query or one whose session is gone gets the current one.
    if ((!unbound && !sessionGone) || !DM1)
        return;
    m_query->SetQorConnection(&DM1->GetConnection());
    m_session = &DM1->GetConnection();
    m_sessionRaw = m_session.data();
}

TQorClass::~TQorClass()
{
    // The link goes first, so that a change in the master can no longer call FollowMaster on an
    // object being destroyed.
    m_parentLink.reset();
    SetDataSet(nullptr);
}

void TQorClass::SetSql(const QString& sql)
{
    m_query->SetSQL(sql);
}

void TQorClass::OpenTable(bool threaded)
{
    BindSession();
    // An active query is closed first, so that the statement runs again with the current
    // parameters.
    if (m_query->Active())
        m_query->Close();
    m_query->Open(threaded);
    // Opening also lifts an earlier QorDisable, which is why Search has to restore that state
    // itself.
    SetEnabled(true);
    m_disabled = false;
}

void TQorClass::Close()
{
    m_query->Close();
}

void TQorClass::ReOpen()
{
    // Remember the key so that the user stays on the same row.
    QVariantList key;
    const QString keyFields = KeyFields();
    if (m_query->Active() && !m_query->IsEmpty()) {
        for (const QString& f : keyFields.split(u';', Qt::SkipEmptyParts)) {
            TField* field = m_query->FindField(f.trimmed());
            // With one key field missing the row cannot be identified, so the partial key is
            // dropped and no search follows the reopen.
            if (!field) {
                key.clear();
                break;
            }
            key << field->Value();
        }
    }
    OpenTable(false);
    // One key field is passed as a plain value, several ("a;b") as a list in the same order.
    if (!key.isEmpty())
        m_query->Locate(keyFields, key.size() == 1 ? key.first() : QVariant(key));
}

void TQorClass::Refresh()
{
    ReOpen();
}

void TQorClass::RefreshRecord()
{
    // Reloads the whole result, not just the row; ReOpen finds the place again by key.
    ReOpen();
}

bool TQorClass::IsEmpty(bool inactiveIsEmpty) const
{
    // A disabled dataset counts as inactive, and the caller chooses what that means through the
    // argument.
    if (!m_query->Active() || !Enabled())
        return inactiveIsEmpty;
    return m_query->IsEmpty();
}

void TQorClass::QorDisable()
{
    // A pending edit is discarded before closing, so disabling never saves anything.
    if (FInEdit())
        m_query->Cancel();
    m_query->Close();
    SetEnabled(false);
    m_disabled = true;
    if (m_control)
        m_control->DoDisable();
}

void TQorClass::QorEnable()
{
    // Only the state is lifted: the query closed by QorDisable stays closed until it is opened
    // again.
    SetEnabled(true);
    m_disabled = false;
    if (m_control)
        m_control->DoEnable();
}

bool TQorClass::FInEdit() const
{
    const TDataSetState s = m_query->State();
    return s == dsEdit || s == dsInsert;
}

void TQorClass::SetValue(const QString& field, const QVariant& value)
{
    CheckWritable();
    FieldByName(field)->SetValue(value);
}

bool TQorClass::Locate(const QString& keyFields, const QVariant& keyValues)
{
    return m_query->Active() && m_query->Locate(keyFields, keyValues);
}

bool TQorClass::LocateIC(const QString& keyFields, const QVariant& keyValues)
{
    return m_query->Active() && m_query->LocateIC(keyFields, keyValues);
}

int TQorClass::GetCount(const QString& field, const QVariant& value) const
{
    if (!m_query->Active())
        return 0;
    const TField* f = FieldByName(field);
    int count = 0;
    const int n = m_query->RecordCount();
    for (int i = 0; i < n; ++i) {
        const QVariant v = m_query->RecordValue(i, *f);
        // A null value counts the null rows. Otherwise the value is first converted to the field's
        // type, so that the text "5" matches the number 5; null rows do not match then.
        if (value.isNull() ? v.isNull()
                           : (!v.isNull() && ValueCompare::Compare(f->DataType(), v, ValueCompare::Convert(f->DataType(), value), false) == 0))
            ++count;
    }
    return count;
}

void TQorClass::CheckWritable() const
{
    if (DoReadOnly)
        throw EDatabaseError(QStringLiteral("%1: die Daten sind schreibgeschützt").arg(label(*this)));
}

void TQorClass::Insert()
{
    CheckWritable();
    m_query->Insert();
}

void TQorClass::Append()
{
    CheckWritable();
    m_query->Append();
}

void TQorClass::Edit()
{
    CheckWritable();
    m_query->Edit();
}

void TQorClass::Delete()
{
    CheckWritable();
    m_query->Delete();
}

bool TQorClass::Post(bool raiseOnError)
{
    // Nothing to save counts as success.
    if (!FInEdit())
        return true;
    // This check stands outside the try block, so an exception from it reaches the caller even
    // when raiseOnError is false.
    if (m_control)
        m_control->CheckEditBeforeCommit();
    try {
        m_query->Post();
    } catch (const Exception& e) {
        if (raiseOnError)
            throw;
        TDM1::LogEvent(label(*this) + QStringLiteral(".Post"), e);
        return false;
    }
    // The refresh comes only after a successful post, and finds the row again through the key
    // fields.
    if (_RefreshAfterPost)
        RefreshRecord();
    if (m_control)
        m_control->MainCtrlFocus();
    return true;
}

void TQorClass::Cancel()
{
    if (!FInEdit())
        return;
    m_query->Cancel();
    if (m_control)
        m_control->DoAfterCancel();
}

bool TQorClass::CanPost()
{
    // The result says whether there was something to post; a failed post raises instead of
    // returning false.
    if (!FInEdit())
        return false;
    Post(true);
    return true;
}

bool TQorClass::CanCancel()
{
    if (!FInEdit())
        return false;
    Cancel();
    return true;
}

void TQorClass::DoAskBeforePost(QObject*)
{
    if (!_AskBeforePost || !FInEdit() || !m_query->Modified())
        return;
    // Only a refusal acts here, by dropping the edit. After a yes the row is still in edit state
    // and the caller has to post it.
    if (!RtlDialog::RaiseQuestionYes(QStringLiteral("Sollen die Änderungen gespeichert werden?")))
        Cancel();
}

bool TQorClass::Search(const QVariantList& keyValues, TQorSearchOptions options)
{
    const QStringList params = m_query->ParamNames();
    // Too many values are an error unless the option allows it. Too few are accepted, and the
    // remaining parameters keep what they had.
    if (keyValues.size() > params.size() && !options.testFlag(so_ignore_paramcountdifferences))
        throw EDatabaseError(QStringLiteral("%1.Search: %2 Werte für %3 Parameter")
                                 .arg(label(*this)).arg(keyValues.size()).arg(params.size()));
    // An empty list passes this test too, so a search without values disables the dataset when the
    // option is set.
    if (options.testFlag(so_disable_onempty_in)
        && std::all_of(keyValues.begin(), keyValues.end(), [](const QVariant& v) { return isEmptyValue(v); })) {
        QorDisable();
        return false;
    }
    const int n = int(std::min<qsizetype>(keyValues.size(), params.size()));
    bool same = m_query->Active() && !m_disabled;
    for (int i = 0; i < n && same; ++i) {
        const TPgParam& p = m_query->ParamByName(params[i]);
        // Null is compared on its own, because a null key and an empty one have the same text but
        // are different searches.
        same = p.IsNull() == keyValues[i].isNull() && p.AsString() == keyValues[i].toString();
    }
    // The same key is answered without a query: true if rows are loaded, false if not.
    // so_refresh_if_allequal forces a new read in both cases, so_refresh_if_empty only when the
    // result was empty.
    if (same && !options.testFlag(so_refresh_if_allequal)) {
        if (!m_query->IsEmpty())
            return true;
        if (!options.testFlag(so_refresh_if_empty))
            return false;
    }
    // A pending edit belongs to the old key and is discarded before the parameters change.
    Cancel();
    for (int i = 0; i < n; ++i)
        m_query->ParamByName(params[i]).SetValue(keyValues[i]);
    // Must be read before OpenTable, which clears the flag.
    const bool wasDisabled = m_disabled;
    OpenTable(false);
    const bool found = !m_query->IsEmpty();
    // A dataset that was disabled becomes enabled only by a hit, unless so_enable_if_empty is set;
    // one that was enabled stays so even when nothing is found.
    if (!found && wasDisabled && !options.testFlag(so_enable_if_empty)) {
        SetEnabled(false);
        m_disabled = true;
    }
    return found;
}

void TQorClass::ClearParams()
{
    for (const QString& name : m_query->ParamNames())
        m_query->ParamByName(name).Clear();
}

void TQorClass::LoadBlobFromFile(const QString& field, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQorException(QStringLiteral("Datei \"%1\" kann nicht gelesen werden: %2").arg(fileName, file.errorString()));
    // The file is read before the row goes into edit state, so an unreadable file leaves the row
    // as it was.
    const QByteArray data = file.readAll();
    TField* f = FieldByName(field);
    if (!FInEdit())
        Edit();
    if (f->DataType() == ftBlob || f->DataType() == ftBytes || f->DataType() == ftMemo) {
        // Text columns take the file as UTF-8, and SaveBlobToFile writes them the same way.
        if (f->DataType() == ftMemo)
            f->SetAsString(QString::fromUtf8(data));
        else
            f->SetAsBytes(data);
        return;
    }
    // An oid column: the bytes go into a new large object; the old one is removed by the
    // table's trigger once the row is written.
    TQorConnection* c = m_query->QorConnection();
    if (!c)
        throw EDatabaseError(QStringLiteral("%1: keine Verbindung").arg(label(*this)));
    // The large object is created at once, not at the post. Only a transaction around both, as in
    // AppendDokFromFile, removes it again when the row is not written.
    f->SetValue(qlonglong(TPgLargeObjects(*c).Create(data)));
}

void TQorClass::SaveBlobToFile(const QString& field, const QString& fileName)
{
    TField* f = FieldByName(field);
    QByteArray data;
    if (f->DataType() == ftBlob || f->DataType() == ftBytes) {
        data = f->AsBytes();
    } else if (f->DataType() == ftMemo) {
        data = f->AsString().toUtf8();
    } else if (!f->IsNull() && f->AsLargeInt() > 0) {
        // Reached only for an oid above 0; a null or zero oid leaves the data empty, and an empty
        // file is written.
        TQorConnection* c = m_query->QorConnection();
        if (!c)
            throw EDatabaseError(QStringLiteral("%1: keine Verbindung").arg(label(*this)));
        data = TPgLargeObjects(*c).Read(PgTypes::Oid(f->AsLargeInt()));
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw EQorException(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden: %2").arg(fileName, file.errorString()));
}

void TQorClass::SetParentLink(TQorClass* master)
{
    m_parentLink.reset();
    m_parent = master;
    if (!master)
        return;
    m_parentLink = std::make_unique<TQorDataLink>();
    // Both handlers are set before the source is attached, so a notification during attaching
    // already reaches FollowMaster. They capture this, hence the link must not outlive the object.
    m_parentLink->OnActiveChanged = [this] { FollowMaster(); };
    m_parentLink->OnDataSetChanged = [this] { FollowMaster(); };
    m_parentLink->SetDataSource(master);
}

void TQorClass::FollowMaster()
{
    if (!m_parent)
        return;
    TQorClassQuery* mq = m_parent->FGetQuerySql();
    // A master row that is missing or still being inserted has no details to show, so the child is
    // closed and its pending edit dropped.
    if (!mq->Active() || mq->State() == dsInsert || mq->IsEmpty()) {
        if (FInEdit())
            Cancel();
        m_query->Close();
        return;
    }
    bool changed = !m_query->Active();
    for (const QString& name : m_query->ParamNames()) {
        // Parameters and master fields are linked by name alone: a TADK1 under a TADK gets :ad_krz
        // from the master's ad_krz. Parameters without such a field keep their value.
        TField* mf = mq->FindField(name);
        if (!mf)
            continue;
        TPgParam& p = m_query->ParamByName(name);
        if (p.Value() != mf->Value()) {
            p.SetValue(mf->Value());
            changed = true;
        }
    }
    // Only a changed value or a closed child leads to a query, so repeated notifications for the
    // same master row cost nothing. The child's pending edit is posted before its rows are
    // replaced, and an error there stops the reload.
    if (changed) {
        if (FInEdit())
            Post(true);
        OpenTable(false);
    }
}

// ---------------------------------------------------------------- TQorClass2

TQorClass2::TQorClass2(QObject* owner)
    : TQorClass(owner)
{
}

void TQorClass2::BuildSQLImmediatly(const QString& select, const QString& from, const QString& where,
                                    const QString& orderBy)
{
    // "*" leaves the remembered part as it is, while an empty text clears it. A later call can
    // thus change the condition alone.
    const auto keep = [](const QString& given, QString& part) {
        if (given != QLatin1String("*"))
            part = given.trimmed();
    };
    keep(select, m_select);
    keep(from, m_from);
    keep(where, m_where);
    keep(orderBy, m_orderBy);
    // Without a FROM part the write table stands in, and it is remembered as if it had been given.
    if (m_from.isEmpty())
        m_from = _SqlTable();
    if (m_from.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: die FROM-Klausel fehlt").arg(label(*this)));
    QString sql = QStringLiteral("SELECT %1\nFROM %2").arg(m_select.isEmpty() ? QStringLiteral("*") : m_select, m_from);
    if (!m_where.isEmpty())
        sql += QStringLiteral("\nWHERE ") + m_where;
    if (!m_orderBy.isEmpty())
        sql += QStringLiteral("\nORDER BY ") + m_orderBy;
    // Read before the statement changes, since setting it may close the query. A closed dataset
    // stays closed.
    const bool wasActive = FGetActive();
    SetSql(sql);
    if (wasActive)
        OpenTable(false);
}

TField* TQorClass2::CreateParameterized(const QString& fieldName, TFieldType type, int size)
{
    if (TField* existing = m_query->FindField(fieldName))
        return existing;
    // Calculated fields do not count as a declared column list. Without other fields the result
    // decides which columns exist, so the method may return null and callers must test for it.
    bool persistent = false;
    for (TField* f : m_query->Fields())
        persistent = persistent || !f->Calculated();
    if (!persistent && m_query->FieldCount() == 0 && !m_query->Active())
        return nullptr; // fields come from the result when it opens
    if (!persistent && m_query->Active())
        return nullptr; // the result has no such column; nothing to bind it to
    // The field list is extended only while the dataset is closed; an open one is refused here.
    m_query->CheckInactive();
    auto field = TField::Create(type, fieldName, size);
    return m_query->AddField(std::move(field));
}

namespace {
std::unique_ptr<TQorQuery2>& FieldDefsCache()
{
    static std::unique_ptr<TQorQuery2> cache;
    return cache;
}
} // namespace

void TQorClass2::ModulInitialize(QObject*)
{
    // Drops the cached column list, so that the next use builds it anew on the session current at
    // that time.
    FieldDefsCache().reset();
}

void TQorClass2::ModulFinalize()
{
    FieldDefsCache().reset();
}

TQorQuery2& Cache_FieldDefs()
{
    std::unique_ptr<TQorQuery2>& cache = FieldDefsCache();
    if (!cache) {
        if (!DM1)
            throw EDatabaseError(QStringLiteral("Cache_FieldDefs: keine Datenbankverbindung"));
        cache = std::make_unique<TQorQuery2>();
        cache->setObjectName(QStringLiteral("Cache_FieldDefs"));
        cache->SetQorConnection(&DM1->GetConnection());
        // current_schemas(false) limits the list to the search path without the implicit system
        // schemas.
        cache->SetSQL(QStringLiteral(
            "SELECT table_name::text, column_name::text, data_type::text, character_maximum_length::integer, "
            "is_nullable::text, ordinal_position::integer FROM information_schema.columns "
            "WHERE table_schema = ANY (current_schemas(false)) ORDER BY table_name, ordinal_position"));
        cache->SetReadOnly(true);
    }
    // Opened once and then reused: a column added to the database later shows up only after the
    // cache has been reset.
    if (!cache->Active())
        cache->Open(false);
    return *cache;
}

// ---------------------------------------------------------------- TServSQL2

TServSQL2::TServSQL2(QObject* owner)
    : TQorClass2(owner)
{
}

void TServSQL2::SetSqlLines(const QStringList& lines)
{
    m_lines = lines;
    ApplyStatement();
}

QString TServSQL2::Sql() const
{
    return m_query->SQL();
}

void TServSQL2::SetSql(const QString& sql)
{
    // A trailing carriage return is cut from each line, so the joined statement uses plain line
    // feeds whichever line ends came in.
    m_lines = sql.split(u'\n');
    for (QString& l : m_lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    ApplyStatement();
}

void TServSQL2::Set_StandardSQL(const QString& name)
{
    m_standardSql = name.trimmed();
    // A statement that cannot be read yet is reported when the dataset opens.
    try {
        ApplyStatement();
    } catch (const Exception& e) {
        // The previous statement is cleared, so that the dataset cannot go on reading data the new
        // name does not stand for.
        m_query->SetSQL(QString());
        TDM1::LogEvent(label(*this) + QStringLiteral("._StandardSQL"), e);
    }
}

QString TServSQL2::StatementText() const
{
    // A name takes precedence over the lines, which are used when there is no name or no session
    // yet.
    if (!m_standardSql.isEmpty() && DM1)
        return DM1->GetQorDatabase().StandardSQL_Get(m_standardSql, ssoErrorIfEmpty | ssoNoSysMacros);
    return m_lines.join(u'\n');
}

void TServSQL2::ApplyStatement()
{
    // Without a session the lines must not be applied in place of the named statement.
    if (!m_standardSql.isEmpty() && !DM1)
        return; // read when the session exists (OpenTable)
    m_query->SetSQL(StatementText());
}

void TServSQL2::OpenTable(bool threaded)
{
    // A named statement is read when the session exists, which may be after it was named.
    if (!m_standardSql.isEmpty())
        ApplyStatement();
    TQorClass2::OpenTable(threaded);
}

bool TServSQL2::CheckDevelopLogin()
{
    // An error while the rights are read is logged and counts as no.
    try {
        return UQorRtl::Utils::IsDevelopSystem() || CurrentRights().GetAdmin_User();
    } catch (const Exception& e) {
        TDM1::LogEvent(QStringLiteral("TServSQL2.CheckDevelopLogin"), e);
        return false;
    }
}

// ---------------------------------------------------------------- TCachedSQL

TCachedSQL::TCachedSQL(QObject* owner)
    : TServSQL2(owner)
{
}

QString TCachedSQL::RemoveXChars(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar ch : text)
        if (!ch.isSpace() && ch.category() != QChar::Other_Control)
            result += ch;
    return result;
}

QString TCachedSQL::CacheViewName() const
{
    // Blanks and line breaks are removed before hashing, so a statement that is merely laid out
    // differently keeps its view: "SELECT 1" and the same text over two lines both hash as
    // "SELECT1".
    const QString statement = RemoveXChars(StatementText());
    if (statement.isEmpty())
        return {};
    // 16 hex digits and the prefix make a name of 22 characters, well below PostgreSQL's limit of
    // 63, and one that needs no quoting.
    const QByteArray hash = QCryptographicHash::hash(statement.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("cache_") + QString::fromLatin1(hash);
}

QString TCachedSQL::FGetSqlCacheSelect() const
{
    return QStringLiteral("SELECT * FROM ") + CacheViewName();
}

QString TCachedSQL::FGetSqlCreateView() const
{
    // The first open fills the view and later ones read what it stored then. Newer data appears
    // only after RemoveCacheView has dropped it and the next open builds it again.
    return QStringLiteral("CREATE MATERIALIZED VIEW IF NOT EXISTS %1 AS\n%2").arg(CacheViewName(), StatementText());
}

void TCachedSQL::OpenTable(bool threaded)
{
    const QString statement = StatementText();
    // Checked before anything is created, since a materialized view cannot be defined with bound
    // parameters.
    if (!PgSqlText::ParamNames(statement).isEmpty())
        throw EDatabaseError(QStringLiteral("%1: ein Cache-SELECT kann keine Parameter haben").arg(label(*this)));
    if (CacheViewName().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: kein SQL").arg(label(*this)));
    if (!DM1)
        throw EDatabaseError(QStringLiteral("%1: keine Verbindung").arg(label(*this)));
    TQorConnection* c = m_query->QorConnection();
    TQorDatabase& db = c ? c->GetQorDatabase() : DM1->GetQorDatabase();
    db.ExecSql(FGetSqlCreateView());
    // The dataset reads the cache; Sql() stays the statement the user set.
    if (SelectSql.trimmed().isEmpty()) {
        m_query->SetSQL(FGetSqlCacheSelect());
    } else {
        m_query->SetSQL(SelectSql);
        // A SELECT of the user's own reaches the view through the macro CacheViewName, whose name
        // is compared without regard to case.
        for (TPgMacro& macro : m_query->Macros())
            if (macro.Name().compare(QLatin1String("CacheViewName"), Qt::CaseInsensitive) == 0)
                macro.SetValue(CacheViewName());
    }
    // The rows come from a view, so from now on the write methods raise.
    DoReadOnly = true;
    // Skips the TServSQL2 step on purpose: for a named statement it would put the original SELECT
    // back over the one reading the cache.
    TQorClass::OpenTable(threaded);
}

void TCachedSQL::RemoveCacheView()
{
    const QString view = CacheViewName();
    if (view.isEmpty())
        return;
    // Closed first, so that this dataset no longer reads the view when it is dropped.
    Close();
    TQorConnection* c = m_query->QorConnection();
    if (!c && DM1)
        c = &DM1->GetConnection();
    if (c)
        c->GetQorDatabase().ExecSql(QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS ") + view);
}

// ---------------------------------------------------------------- table names

QString GetSqlTableName(TDataSet* dataSet)
{
    if (!dataSet)
        return {};
    // The declared write table is the most certain answer, so it is taken before the FROM part is
    // looked at.
    if (auto* q = qobject_cast<TPgQuery*>(dataSet); q && !q->UpdatingTable().isEmpty())
        return plainName(q->UpdatingTable());
    // Without a write table: the FROM part of a business dataset when it names one table.
    if (auto* q = qobject_cast<TQorClassQuery*>(dataSet)) {
        if (auto* c2 = qobject_cast<TQorClass2*>(q->BusinessObject())) {
            // Accepts a single name, with schema or quotes inside, but no blanks or commas:
            // "picndoku" passes, while "adk a" or a join does not and gives an empty result.
            static const QRegularExpression plainTable(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\"]*$"));
            const QString from = c2->FromPart().trimmed();
            if (plainTable.match(from).hasMatch())
                return plainName(from);
        }
    }
    return {};
}

QString GetFieldAliasViewTableName(TDataSource* dataSource)
{
    if (!dataSource)
        return {};
    // A name set by the class goes first, which helps datasets whose FROM part is not a single
    // table.
    if (auto* c = qobject_cast<TQorClass*>(dataSource); c && !c->_FieldAliasViewTableName.isEmpty())
        return c->_FieldAliasViewTableName;
    return GetSqlTableName(dataSource->DataSet());
}

TRecNoParams* TQorClass::RecNoParamsChild() const
{
    // Without a matching child the cast gives null, so callers must test the result.
    return qobject_cast<TRecNoParams*>(m_recNoParams.data());
}

void TQorClass::SetRecNoParamsChild(TRecNoParams* child)
{
    m_recNoParams = child;
}
