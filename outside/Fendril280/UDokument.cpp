/*
 * Reads and writes the documents attached to a record. Assigning by record or by document id sets
 * the table and record id that AppendDokFromFile later stamps on a new row, and loads the rows
 * through OpenWhere. The fetch methods work on the current row: a linked document yields its
 * stored path, while a stored one is written from its large object to a local file, which opening
 * and printing then use. The two record-parameter classes load their rows into hashes with
 * lower-case keys, so later lookups need no query.
 */
#include "outside/Fendril280/UDokument.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "platform/db/PgLargeObjects.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const char* const kDokumentFrom = "picndoku";
// Under DESC true sorts before false, so within one record a document marked standard precedes one
// marked false; then the earliest date and the lowest id decide. GetStandardDokument relies on
// this by taking the first row.
const char* const kDokumentOrder = "pd_tablename, pd_dbrid, pd_standard DESC, pd_date, pd_id";

// A document's file name as a plain name inside a folder: no path parts, nothing hidden.
QString SafeFileName(const QString& name, int pdId)
{
    QString base = QFileInfo(name).fileName();
    // QFileInfo cuts the path only at the separators of the platform, so a backslash may survive
    // it. For example "..\a.txt" kept whole becomes ".._a.txt" here and "_a.txt" once the leading
    // dots are gone.
    base.replace(u'\\', u'_');
    base.replace(u'/', u'_');
    while (base.startsWith(u'.'))
        base.remove(0, 1);
    // A name made only of dots or blanks has nothing left; document 7 is then called "dokument_7".
    if (base.trimmed().isEmpty())
        base = QStringLiteral("dokument_%1").arg(pdId);
    return base;
}

TQorConnection& ConnectionOf(TQorClassQuery* query)
{
    TQorConnection* c = query->QorConnection();
    if (!c)
        throw EDatabaseError(QStringLiteral("TDokument: keine Verbindung"));
    return *c;
}

} // namespace

Hook<bool(const QString&, const QString&, QObject*, bool)> TDokument::_PrintDocument;

TDokument::TDokument(QObject* owner)
    : TQorClass2(owner)
{
    FSetSqlTable(QStringLiteral("picndoku"));
    SetKeyFields(QStringLiteral("pd_id"));
    _FieldAliasViewTableName = QStringLiteral("picndoku");
    // The condition "false" makes an open before any assignment return no rows instead of the
    // whole table.
    BuildSQLImmediatly(QStringLiteral("*"), QLatin1String(kDokumentFrom), QStringLiteral("false"),
                       QLatin1String(kDokumentOrder));
}

TDokument& TDokument::Instance()
{
    // Created on first use and never deleted, so no destructor runs at program end. Callers share
    // its current row and its assigned record.
    static TDokument* instance = [] {
        auto* d = new TDokument(nullptr);
        d->setObjectName(QStringLiteral("TDokument_Instance"));
        return d;
    }();
    return *instance;
}

void TDokument::OpenWhere(const QString& where, const QVariantList& values)
{
    Cancel();
    // If the dataset is active, this call already reopens it before the new values are bound; the
    // OpenTable below loads the rows that count.
    BuildSQLImmediatly(QStringLiteral("*"), QLatin1String(kDokumentFrom), where, QLatin1String(kDokumentOrder));
    const QStringList params = m_query->ParamNames();
    // Values are matched by position, so the list must follow the order of ParamNames; surplus
    // values or parameters are left alone.
    for (int i = 0; i < params.size() && i < values.size(); ++i)
        m_query->ParamByName(params[i]).SetValue(values[i]);
    OpenTable(false);
}

bool TDokument::AssignToDokId(int pdId)
{
    OpenWhere(QStringLiteral("pd_id = :pd_id"), {pdId});
    // A hit also takes over the document's record, so that a new document goes to the same one. A
    // null pd_dbrid becomes -1, which AppendDokFromFile rejects; without a hit the earlier
    // assignment stays.
    if (!IsEmpty()) {
        m_table = AsString(QStringLiteral("pd_tablename"));
        const QVariant rec = AsVariant(QStringLiteral("pd_dbrid"));
        m_recId = rec.isNull() ? -1 : rec.toLongLong();
    }
    return !IsEmpty();
}

bool TDokument::AssignToRecNo(const QString& tableName, const QString& recId, TQorClass*, const QString& filter,
                              bool onlyStandard, bool loadNow)
{
    bool ok = false;
    // The whole text must be a number: " 42 " gives 42, while "42a" and an empty text raise before
    // the earlier assignment is touched.
    const qint64 id = recId.trimmed().toLongLong(&ok);
    if (tableName.trimmed().isEmpty() || !ok)
        throw EQorException(QStringLiteral("TDokument.AssignToRecNo: Tabelle \"%1\" / Datensatz \"%2\" ungültig")
                                .arg(tableName, recId));
    m_table = tableName.trimmed();
    m_recId = id;
    QString where = QStringLiteral("lower(pd_tablename) = lower(:table) AND pd_dbrid = :dbrid");
    QVariantList values{m_table, m_recId};
    if (onlyStandard)
        where += QStringLiteral(" AND pd_standard");
    // coalesce keeps a null file name or text from turning the condition null, and strpos looks
    // for a plain substring, so % and _ in the filter are ordinary characters.
    if (!filter.trimmed().isEmpty()) {
        where += QStringLiteral(" AND (strpos(lower(coalesce(pd_dokumentfile, '') || ' ' || coalesce(pd_txt, '')), lower(:filter)) > 0)");
        values << filter.trimmed();
    }
    // Closing first keeps BuildSQLImmediatly from opening the dataset. The values are not bound
    // here, and false says nothing about whether documents exist; AppendDokFromFile assigns again
    // with loading when it finds the dataset closed.
    if (!loadNow) {
        Close();
        BuildSQLImmediatly(QStringLiteral("*"), QLatin1String(kDokumentFrom), where, QLatin1String(kDokumentOrder));
        return false;
    }
    OpenWhere(where, values);
    return !IsEmpty();
}

void TDokument::ClearInsertData()
{
    // An unposted row is given up too; the assigned table and record stay.
    Cancel();
    m_insert.clear();
}

int TDokument::CreateRevisionHeader()
{
    if (IsEmpty())
        throw EQorException(QStringLiteral("TDokument.CreateRevisionHeader: kein Dokument"));
    const int pdId = AsInteger(QStringLiteral("pd_id"));
    TQorConnection& c = ConnectionOf(m_query);
    // One statement both decides and reads back: document 12 without a revision id gets 12,
    // document 15 that already has 12 keeps 12. It bypasses the dataset, so the loaded row shows
    // the old value until it is read again.
    const int header = c.GetQorDatabase().LoadInt(
        QStringLiteral("UPDATE picndoku SET pd_revision_id = coalesce(pd_revision_id, pd_id) WHERE pd_id = :id "
                       "RETURNING pd_revision_id"),
        {pdId});
    if (header == 0)
        throw EQorException(QStringLiteral("TDokument.CreateRevisionHeader: Dokument %1 nicht gefunden").arg(pdId));
    return header;
}

int TDokument::AppendDokFromFile(const QString& fileName, bool standard, const QString& dokType, bool linkOnly)
{
    if (m_table.isEmpty() || m_recId < 0)
        throw EQorException(QStringLiteral("TDokument.AppendDokFromFile: kein Datensatz zugeordnet"));
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw EQorException(QStringLiteral("TDokument.AppendDokFromFile: Datei \"%1\" nicht gefunden").arg(fileName));
    if (!FGetActive())
        AssignToRecNo(m_table, QString::number(m_recId), nullptr, {}, false, true);
    TQorConnection& c = ConnectionOf(m_query);
    // Row and content go in together or not at all.
    const bool own = !c.InTransaction();
    // Inside a caller's transaction nothing is begun, committed or rolled back here; the rethrown
    // error leaves that decision to the caller.
    if (own)
        c.BeginTransaction();
    try {
        Append();
        SetValue(QStringLiteral("pd_tablename"), m_table);
        SetValue(QStringLiteral("pd_dbrid"), m_recId);
        SetValue(QStringLiteral("pd_dokumentfile"), info.fileName());
        SetValue(QStringLiteral("pd_doktype"), dokType.isEmpty() ? QVariant() : QVariant(dokType));
        // These values come after the file name, so SetFileName replaces it, and before the
        // standard mark, size and link path, which therefore win. They are kept after the post:
        // the next document carries them too unless ClearInsertData is called.
        for (auto it = m_insert.cbegin(); it != m_insert.cend(); ++it) {
            if (it.value().isNull())
                continue;
            const QString column = it.key();
            // A linked document keeps its file in pd_path and its own name.
            if (linkOnly && (column == QLatin1String("pd_path") || column == QLatin1String("pd_dokumentfile")))
                continue;
            // A type passed as argument takes precedence over one given through SetDokType.
            if (column == QLatin1String("pd_doktype") && !dokType.isEmpty())
                continue;
            SetValue(column, it.value());
        }
        SetValue(QStringLiteral("pd_standard"), standard);
        SetValue(QStringLiteral("pd_size"), info.size());
        if (linkOnly)
            SetValue(QStringLiteral("pd_path"), info.absoluteFilePath());
        else
            LoadBlobFromFile(QStringLiteral("pd_blob"), fileName);
        // Errors must be raised here, because only an exception reaches the rollback below, which
        // also removes the large object just created.
        Post(true);
        if (own)
            c.Commit();
    } catch (...) {
        Cancel();
        if (own && c.InTransaction()) {
            try {
                c.Rollback();
            } catch (const Exception&) {
                // The original error says more.
            }
        }
        throw;
    }
    return AsInteger(QStringLiteral("pd_id"));
}

bool TDokument::isDMSDokument() const
{
    return !IsEmpty() && !FieldByName(QStringLiteral("pd_blob"))->IsNull();
}

bool TDokument::isFileLink() const
{
    // Content wins over a path: a row with pd_blob is a stored document even when pd_path is
    // filled, as it is by SetCaption.
    return !IsEmpty() && FieldByName(QStringLiteral("pd_blob"))->IsNull()
        && !AsString(QStringLiteral("pd_path")).trimmed().isEmpty();
}

QString TDokument::DMSStandardPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("TavrinDMS"));
}

QString TDokument::DMSRemoteFilename() const
{
    if (IsEmpty())
        return {};
    if (isFileLink())
        return AsString(QStringLiteral("pd_path"));
    const int id = AsInteger(QStringLiteral("pd_id"));
    // The id keeps equal names apart: documents 7 and 8, both "brief.pdf", become "7_brief.pdf"
    // and "8_brief.pdf". The name is inserted last, so a "%1" inside it is not replaced.
    return QDir(DMSStandardPath()).filePath(QStringLiteral("%1_%2").arg(id).arg(SafeFileName(AsString(QStringLiteral("pd_dokumentfile")), id)));
}

QString TDokument::DMSGetFile(const QString& targetFile, bool overwrite, bool uniqueName)
{
    if (IsEmpty())
        return {};
    if (isFileLink())
        return AsString(QStringLiteral("pd_path"));
    if (!isDMSDokument())
        return {};
    QString target = targetFile;
    if (target.isEmpty()) {
        target = DMSRemoteFilename();
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw EQorException(QStringLiteral("Ordner \"%1\" kann nicht angelegt werden").arg(QFileInfo(target).absolutePath()));
        if (uniqueName && QFileInfo::exists(target)) {
            // The first name is kept as the base, so the numbers do not pile up: "7_brief.pdf"
            // leads to "7_brief(1).pdf" and then "7_brief(2).pdf". A caller's own target is not
            // renumbered.
            const QFileInfo info(target);
            for (int n = 1; QFileInfo::exists(target); ++n)
                target = info.dir().filePath(QStringLiteral("%1(%2)%3%4")
                                                 .arg(info.completeBaseName())
                                                 .arg(n)
                                                 .arg(info.suffix().isEmpty() ? QString() : QStringLiteral("."), info.suffix()));
        }
    }
    if (!overwrite && QFileInfo::exists(target))
        return target;
    SaveBlobToFile(QStringLiteral("pd_blob"), target);
    return target;
}

void TDokument::OpenDokument(QObject*, bool fetch)
{
    // Without fetching, only the expected place is computed, so the file must already lie there
    // from an earlier fetch.
    const QString file = fetch ? DMSGetFile(QString(), true, false) : DMSRemoteFilename();
    if (file.isEmpty())
        throw EQorException(QStringLiteral("Dokument nicht gefunden."));
    TavrinCommon::DoExecute(file, QString(), true);
}

bool TDokument::PrintDokument(const QString& printerName, bool checkOnly)
{
    const auto printDocument = _PrintDocument.Get();
    if (!printDocument)
        throw EQorException(QStringLiteral("TDokument._PrintDocument ist nicht gesetzt (Modul der Komponenten nicht geladen)"));
    // The file is written even for a mere check, since the hook is given a file name in both
    // cases.
    const QString file = DMSGetFile(QString(), true, false);
    if (file.isEmpty())
        return false;
    return (*printDocument)(file, printerName, nullptr, checkOnly);
}

// The standard document of the current row of a business dataset: the record's document
// marked standard, else its first one.
QString TQorClass::GetStandardDokument(bool localPath)
{
    if (IsEmpty())
        return {};
    const QString table = GetSqlTableName(m_query);
    TField* key = FindField(QStringLiteral("dbrid"));
    if (table.isEmpty() || !key || key->IsNull())
        return {};
    // A separate object leaves the shared instance on its own record. All documents are loaded,
    // not just the standard one, so that the first can stand in when none is marked.
    TDokument doc;
    if (!doc.AssignToRecNo(table, key->AsString(), this, {}, false, true))
        return {};
    return localPath ? doc.DMSGetFile(QString(), true, false) : doc.DMSRemoteFilename();
}

// ---------------------------------------------------------------- TRecNoGroup

TRecNoGroup::TRecNoGroup(QObject* owner)
    : QObject(owner)
{
}

void TRecNoGroup::EnsureLoaded()
{
    if (m_loaded)
        return;
    if (!DM1)
        throw EDatabaseError(QStringLiteral("TRecNoGroup: keine Datenbankverbindung"));
    m_definitions.clear();
    const TPgResult r = DM1->GetQorDatabase().Select(QStringLiteral("SELECT * FROM RecNoGroup"));
    const int nameColumn = r.ColumnIndex(QStringLiteral("reg_pname"));
    for (int row = 0; row < r.RowCount(); ++row) {
        QVariantHash definition;
        for (int col = 0; col < r.ColumnCount(); ++col)
            definition.insert(r.ColumnName(col).toLower(), r.Value(row, col));
        // Names that differ only in case fall together, and the later row replaces the earlier
        // one.
        m_definitions.insert(r.Text(row, nameColumn).toLower(), definition);
    }
    // Set last, so a load that fails is tried again on the next access.
    m_loaded = true;
}

bool TRecNoGroup::GetParam(const QString& pname, const QString& column, QVariant& value)
{
    EnsureLoaded();
    const auto it = m_definitions.constFind(pname.trimmed().toLower());
    if (it == m_definitions.constEnd())
        return false;
    // A known parameter with an unknown column still returns true, with an invalid value.
    value = it->value(column.toLower());
    return true;
}

// ---------------------------------------------------------------- TRecNoParams

TRecNoParams::TRecNoParams(QObject* owner)
    : QObject(owner)
{
}

void TRecNoParams::Load(qint64 dbrid)
{
    if (!DM1)
        throw EDatabaseError(QStringLiteral("TRecNoParams: keine Datenbankverbindung"));
    m_values.clear();
    const TPgResult r = DM1->GetQorDatabase().Select(
        QStringLiteral("SELECT r_reg_pname, r_value FROM RecNoKeyword WHERE r_dbrid = :dbrid"), {dbrid});
    for (int row = 0; row < r.RowCount(); ++row)
        m_values.insert(r.Text(row, 0).toLower(), r.Value(row, 1));
    m_loaded = true;
}

QString TRecNoParams::FindValueVarchar(const QString& pname, const QString& defaultValue) const
{
    const auto it = m_values.constFind(pname.trimmed().toLower());
    // A stored null counts as missing and gives the default.
    return it == m_values.constEnd() || it->isNull() ? defaultValue : it->toString();
}

bool TRecNoParams::FindValueBool(const QString& pname, bool defaultValue) const
{
    // Blanks and case are ignored, so " Ja " is true. Text outside the list below, such as "nein",
    // is false rather than the default, which applies to missing or empty values only.
    const QString text = FindValueVarchar(pname).trimmed().toLower();
    if (text.isEmpty())
        return defaultValue;
    return text == QLatin1String("true") || text == QLatin1String("t") || text == QLatin1String("1")
        || text == QLatin1String("yes") || text == QLatin1String("ja") || text == QLatin1String("y");
}

QString TRecNoParams::FindValueEnum(const QString& pname, const QString& defaultValue) const
{
    return FindValueVarchar(pname, defaultValue);
}
