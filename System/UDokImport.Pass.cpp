// The check and import passes of the import from a list.
#include "System/UDokImport.h"

#include "outside/Fendril280/UDokument.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSet.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace UDokImport {

namespace {

// These names must stay in step with ControlFieldsSql in the header: UnknownListColumns would
// report a control column missing here as unknown.
const QStringList kControlColumns{QStringLiteral("Status"),     QStringLiteral("QorRed"),
                                  QStringLiteral("QorYellow"),  QStringLiteral("QorGreen"),
                                  QStringLiteral("SearchFile"), QStringLiteral("ImportedPDID")};

// Earlier imports are found by the keyword each import leaves on its document.
const QString kImportIdSql = QStringLiteral(
    "SELECT &fields FROM picndoku JOIN recnokeyword ON r_dbrid = picndoku.dbrid \n"
    "WHERE lower(r_kategorie) = lower(:param) AND upper(r_descr) = upper(:value) ");

// One message for two cases: a link under another name, which is refused before anything is
// stored, and a rename or delete, which is dropped after the document is stored.
const QString kNoRoot = QStringLiteral("Dateien werden nur in Stammordnern verschoben, umbenannt oder gelöscht; "
                                       "die Stammordner (dv_filepath) werden auf \"&2 Quelle\" eingetragen.");

class TSystemClock : public TPassClock
{
public:
    // The timer must run before elapsed() means anything. NowMs counts from this moment and may be
    // 0, so only differences between two readings are of use.
    TSystemClock() { m_timer.start(); }
    qint64 NowMs() override { return m_timer.elapsed(); }
    void SleepMs(int ms) override { QThread::msleep(ulong(ms)); }

private:
    QElapsedTimer m_timer;
};

// Tells a plain yes/no column from one that carries a file name. LinkFile and RenameFile may be
// either, and a missing column gives false.
bool isBoolean(const TField* f)
{
    return f && f->DataType() == ftBoolean;
}

// Writes the value to each parameter whose name matches without regard to case. A name the
// statement doesn't use is passed over silently, so callers may offer more values than it needs.
void setParam(TQorQuery2& q, const QString& name, const QVariant& value)
{
    for (const QString& p : q.ParamNames())
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            q.ParamByName(p).SetValue(value);
}

// Judges by the list of names already given out, not by the parameter's value, so a parameter
// filled with NULL still counts as filled.
bool paramIsSet(TQorQuery2& q, const QString& name, const QStringList& done)
{
    for (const QString& d : done)
        if (d.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Clears the trigger switches on every way out of a pass.
class TSwitchGuard
{
public:
    // Each switch is set only when the list has the column it belongs to, so a list without dates
    // or revisions leaves those triggers working.
    TSwitchGuard(TQorConnection& c, bool date, bool revision)
        : m_c(c)
        , m_date(date)
        , m_revision(revision)
    {
        if (m_date)
            SetImportSwitch(m_c, SwitchDate, true);
        if (m_revision)
            SetImportSwitch(m_c, SwitchRevision, true);
    }
    ~TSwitchGuard()
    {
        // Both names are cleared, even one this guard never set. Each has its own try, so a
        // failure on the first doesn't keep the second from being cleared, and no Exception leaves
        // the destructor.
        for (const QString& name : {SwitchDate, SwitchRevision}) {
            try {
                SetImportSwitch(m_c, name, false);
            } catch (const Exception&) {
                // A lost connection leaves nothing more to clear here.
            }
        }
    }
    TSwitchGuard(const TSwitchGuard&) = delete;
    TSwitchGuard& operator=(const TSwitchGuard&) = delete;

private:
    TQorConnection& m_c;
    bool m_date, m_revision;
};

} // namespace

// A column that handleRow reads under a new name must be added here too, or UnknownListColumns
// will report it.
QStringList ListColumns()
{
    return {QStringLiteral("ImportSource"), QStringLiteral("ImportID"),    QStringLiteral("ImportFile"),
            QStringLiteral("FileName"),     QStringLiteral("AlternateFile"), QStringLiteral("Recursive"),
            QStringLiteral("DestTable"),    QStringLiteral("DestDBRID"),   QStringLiteral("DokIdent"),
            QStringLiteral("DokuType"),     QStringLiteral("DokuParent"),  QStringLiteral("Caption"),
            QStringLiteral("Description"),  QStringLiteral("CreateDate"),  QStringLiteral("ModifiedDate"),
            QStringLiteral("Preview"),      QStringLiteral("Hidden"),      QStringLiteral("Archive"),
            QStringLiteral("RevisionPDID"), QStringLiteral("RevisionSID"), QStringLiteral("LinkFile"),
            QStringLiteral("DeleteFile"),   QStringLiteral("RenameFile")};
}

QStringList RequiredListColumns()
{
    return {QStringLiteral("ImportID"), QStringLiteral("ImportFile"), QStringLiteral("DestTable"),
            QStringLiteral("DestDBRID")};
}

// Compares without regard to case and returns the foreign names in the source's order and
// spelling.
QStringList UnknownListColumns(const TDataSet& source)
{
    QStringList known = ListColumns() + kControlColumns;
    QStringList unknown;
    for (const TField* f : source.Fields()) {
        bool found = false;
        for (const QString& k : known)
            found = found || k.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
        if (!found)
            unknown << f->FieldName();
    }
    return unknown;
}

// The column's type decides what counts as unset. An integer 0 is unset, but a text column holding
// "0" or "false" is set, because text is tested only for being empty.
bool HasField(const TDataSet& source, const QString& name)
{
    const TField* f = source.FindField(name);
    if (!f || f->IsNull())
        return false;
    const QVariant v = f->Value();
    switch (f->DataType()) {
    case ftBoolean:
        return v.toBool();
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
        return v.toLongLong() != 0;
    case ftFloat:
    case ftBCD:
    case ftFMTBCD:
    // Zeros, points and minus signs are stripped and whatever is left makes the number non-zero:
    // "-0.00" leaves nothing and is unset, "10.50" leaves "15" and is set.
    case ftCurrency:
        // Exact decimals come as text: "0", "0.00" and the like are zero.
        return v.toString().remove(QLatin1Char('0')).remove(QLatin1Char('.')).remove(QLatin1Char('-')).trimmed().size() > 0;
    default:
        return !f->AsString().isEmpty();
    }
}

void SetImportSwitch(TQorConnection& connection, const QString& name, bool on)
{
    connection.GetQorDatabase().ExecSql(QStringLiteral("SELECT tsystem.dmsimport__switch(:name, :on)"), {name, on});
}

TPassClock& SystemPassClock()
{
    // Built on the first call and shared by every pass without a clock of its own.
    static TSystemClock clock;
    return clock;
}

TListImportPass::TListImportPass(TQorConnection& connection, TDataSet& source)
    : m_connection(connection)
    , m_source(source)
{
}

void TListImportPass::log(const QString& line)
{
    if (onLog)
        onLog(line);
}

// A null status is written as NULL, which is how handleRow resets a row. The row must be in edit
// mode, so Run calls Edit before it and Post after it.
void TListImportPass::mark(const QString& status, bool red, bool yellow, bool green)
{
    m_source.FieldByName(QStringLiteral("Status"))->SetValue(status.isNull() ? QVariant() : QVariant(status));
    m_source.FieldByName(QStringLiteral("QorRed"))->SetValue(red);
    m_source.FieldByName(QStringLiteral("QorYellow"))->SetValue(yellow);
    m_source.FieldByName(QStringLiteral("QorGreen"))->SetValue(green);
}

// A missing column and a NULL both come back as a null string. Use HasField where the difference
// from a filled column matters.
QString TListImportPass::text(const QString& column) const
{
    const TField* f = m_source.FindField(column);
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Puts a different expression into the statement's &fields macro for each use. With `fieldsTrue`
// it returns 1 or 0 and describes the find in `info`; without it, it returns the pd_id itself,
// which the revision lookup needs. The id is compared without regard to case.
int TListImportPass::importIdDocument(const QString& importId, bool fieldsTrue, QString* info)
{
    TQorDatabase& d = m_connection.GetQorDatabase();
    const QVariantList params{QStringLiteral("ImportID"), importId};
    if (fieldsTrue) {
        if (!d.LoadBool(kImportIdSql, params, {{QStringLiteral("fields"), QStringLiteral("True")}}))
            return 0;
        if (info)
            *info = d.LoadStr(kImportIdSql, params,
                              {{QStringLiteral("fields"),
                                QStringLiteral("concat('pd_id=', pd_id, ' date=', picndoku.insert_date)")}});
        return 1;
    }
    return d.LoadInt(kImportIdSql, params, {{QStringLiteral("fields"), QStringLiteral("pd_id")}});
}

// Waits in short steps so that events are handled between them. If the last document began at 5000
// and it is now 5350, eight steps of 100 ms bring the gap to 1150 and the loop ends. The work on
// the previous document counts towards the gap.
void TListImportPass::pace()
{
    TPassClock& c = clock ? *clock : SystemPassClock();
    // A negative value means no document yet in this pass, so the first one doesn't wait.
    if (m_lastDocument >= 0) {
        while (c.NowMs() - m_lastDocument < kDocumentPacingMs) {
            if (processEvents)
                processEvents();
            c.SleepMs(kPacingStepMs);
        }
    }
    // Read again after the wait, so the next gap is measured from the start of this document.
    m_lastDocument = c.NowMs();
}

TPassResult TListImportPass::Run(const TPassOptions& o)
{
    TPassResult result;
    // The Status column stands for a list loaded with its control columns; without them no row
    // could be marked.
    if (!m_source.Active() || !m_source.FindField(QStringLiteral("Status"))) {
        result.critical = QStringLiteral("Keine Daten geladen");
        return result;
    }
    m_source.CheckBrowseMode();
    m_source.First();
    // Leaves the cursor on the start row. The rows before it are neither handled nor counted in
    // the budget.
    if (!o.startId.isEmpty() && !m_source.LocateIC(QStringLiteral("ImportID"), o.startId)) {
        result.critical = QStringLiteral("StartID nicht gefunden");
        return result;
    }
    // With 100 rows and a start at index 90, 10 remain. A count of 25 is then cut to 10, and a
    // count of 0 first becomes 100 and is cut to 10 as well, so the progress total is one the pass
    // can reach.
    const int remaining = m_source.RecordCount() - m_source.CurrentIndex();
    int budget = o.count > 0 ? o.count : m_source.RecordCount();
    budget = std::min(budget, remaining);
    result.budget = budget;

    // A pass that deletes files asks once before it starts.
    if (o.import && m_source.FindField(QStringLiteral("DeleteFile")) && confirmDeletes) {
        // Counting moves the cursor, so the start row is remembered; without the way back the pass
        // would begin behind the counted rows.
        const TBookmark start = m_source.GetBookmark();
        int deleting = 0;
        for (int i = 0; i < budget && !m_source.Eof(); ++i, m_source.Next())
            deleting += HasField(m_source, QStringLiteral("DeleteFile")) ? 1 : 0;
        m_source.GotoBookmark(start);
        if (deleting > 0 && !confirmDeletes(deleting)) {
            result.cancelled = true;
            return result;
        }
    }

    // Held by pointer so that a check pass sets no switch at all. It lives until Run returns, and
    // so covers each row of the pass.
    std::unique_ptr<TSwitchGuard> switches;
    if (o.import)
        switches = std::make_unique<TSwitchGuard>(
            m_connection, m_source.FindField(QStringLiteral("ModifiedDate")) != nullptr,
            m_source.FindField(QStringLiteral("RevisionPDID")) || m_source.FindField(QStringLiteral("RevisionSID")));

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    log(QString());
    log(QString(60, QLatin1Char('*')));
    log(QString());
    log((o.import ? QStringLiteral("START ") : QStringLiteral("CHECK ")) + stamp
        + (o.startId.isEmpty() ? QString() : QStringLiteral(" > ") + o.startId)
        + (o.count > 0 ? QStringLiteral(" [%1]").arg(o.count) : QString()));

    // Forgets the previous pass when the same object runs again.
    m_lastDocument = -1;
    while (!m_source.Eof() && result.handled < budget) {
        // Asked between rows only, so a row once begun is carried to its end and the rows already
        // handled keep their results.
        if (isCancelled && isCancelled()) {
            result.cancelled = true;
            break;
        }
        const QString importId = text(QStringLiteral("ImportID"));
        // handleRow fills these once it has really renamed a file and empties `renamedTo` after
        // the commit. A non-empty `renamedTo` in the handler below therefore means a rename that
        // must be undone.
        QString renamedFrom, renamedTo;
        m_source.Edit();
        try {
            const TRowEnd end = handleRow(o, result, renamedFrom, renamedTo);
            if (end == TRowEnd::Error) {
                result.failed = true;
                result.errorIds << importId;
            }
        } catch (const Exception& e) {
            // The error may come from the checks, before a transaction was begun, so this is asked
            // first.
            if (m_connection.InTransaction()) {
                try {
                    m_connection.Rollback();
                } catch (const Exception&) {
                    // The row's own error says more.
                }
            }
            // The document that pointed to the new name is gone with the rollback, so the file
            // gets its old name back and the row can be run again. If that fails too, the log
            // holds both names for doing it by hand.
            if (!renamedTo.isEmpty()) {
                QString why;
                if (!MoveNoReplace(renamedTo, renamedFrom, &why))
                    log(Quote(importId) + QStringLiteral(" LinkFile not restored: ") + renamedTo + QStringLiteral(" > ")
                        + renamedFrom + QStringLiteral(" ") + why);
            }
            mark(QStringLiteral("error"), true, false, false);
            m_source.FieldByName(QStringLiteral("ImportedPDID"))->SetValue(QVariant());
            log(Quote(importId) + QStringLiteral(" Exception: ") + e.Message());
            result.failed = true;
            result.errorIds << importId;
        }
        // Reached after success, skip, error and exception alike, so no row stays in edit mode
        // when the cursor moves on.
        m_source.Post();
        // Skipped and failed rows count too; the budget limits rows, not documents.
        ++result.handled;
        if (onProgress)
            onProgress(result.handled, budget);
        m_source.Next();
    }

    if (o.import && !result.importedIds.isEmpty()) {
        log(QString());
        log(QStringLiteral("IMPORTED IDs (%1)").arg(result.importedIds.size()));
        for (const QString& id : result.importedIds)
            log(id);
    }
    if (!result.errorIds.isEmpty()) {
        log(QString());
        log(QStringLiteral("ERROR IDs (%1)").arg(result.errorIds.size()));
        for (const QString& id : result.errorIds)
            log(id);
    }
    return result;
}

// Takes one row through the numbered steps. Up to the pacing it only checks and marks, so any
// return there leaves database and files as they were. After that, errors leave as exceptions, and
// Run rolls back and undoes the rename. Skip is for a row imported before and enters neither id
// list.
TListImportPass::TRowEnd TListImportPass::handleRow(const TPassOptions& o, TPassResult& result, QString& renamedFrom,
                                                    QString& renamedTo)
{
    const QString importId = text(QStringLiteral("ImportID"));
    const QString q = Quote(importId);
    // Wipes the marks of an earlier pass, so a check followed by an import shows only the latest
    // outcome.
    mark(QString(), false, false, false);
    m_source.FieldByName(QStringLiteral("SearchFile"))->SetValue(QVariant());
    if (processEvents)
        processEvents();
    QString path = text(QStringLiteral("ImportFile"));
    // Keeps the name as listed for the log, since `path` may change to an alternate or renamed
    // file.
    const QString importFile = path;
    const bool rooted = !o.roots.trimmed().isEmpty();
    const bool fileChecks = o.import || o.checkFindFile;
    // Marks red, logs and hands back Error, so a check can leave the row with a single return.
    const auto fail = [&](const QString& status, const QString& line) {
        mark(status, true, false, false);
        log(q + line);
        return TRowEnd::Error;
    };
    // PathUnderRoots is false when there are no roots, so `rooted` is tested first; otherwise each
    // file would count as outside. Without roots files may be read from anywhere, and moves and
    // deletes are refused further down.
    const auto outside = [&](const QString& p) { return rooted && !PathUnderRoots(p, o.roots); };

    // 2. Another file when the named one is missing.
    if (HasField(m_source, QStringLiteral("AlternateFile")) && !QFileInfo::exists(path)) {
        const QString alt = text(QStringLiteral("AlternateFile"));
        const QFileInfo altInfo(alt);
        // For a missing "/old/a.pdf", the alternate "b.pdf" is sought as "/old/b.pdf" and
        // "/new/b.pdf" is taken as it stands.
        const bool altHasFolder = alt.contains(QLatin1Char('/'));
        const QString folder = altHasFolder ? alt.left(alt.lastIndexOf(QLatin1Char('/')) + 1)
                                            : QFileInfo(path).path() + QLatin1Char('/');
        // An alternate ending in a slash names only a folder: "/new/" for "/old/a.pdf" looks for
        // "/new/a.pdf".
        const QString name = altInfo.fileName().isEmpty() ? QFileInfo(path).fileName() : altInfo.fileName();
        // Tested before the folder is searched, so no folder outside the roots is walked through.
        if (outside(folder + name))
            return fail(QStringLiteral("outside"), QStringLiteral(" Path outside Root: ") + folder + name);
        if (QFileInfo(folder + name).isFile()) {
            path = folder + name;
            m_source.FieldByName(QStringLiteral("SearchFile"))->SetValue(path);
            log(q + QStringLiteral(" Use AlternateFile ") + path);
        } else {
            QStringList found;
            // The name serves as a wildcard filter here, so an alternate such as "/new/a*.pdf" can
            // match. An exact file was tried first and wins without a search.
            QDirIterator it(folder, {name}, QDir::Files | QDir::NoSymLinks,
                            HasField(m_source, QStringLiteral("Recursive")) ? QDirIterator::Subdirectories
                                                                           : QDirIterator::NoIteratorFlags);
            // Two hits are enough to know that the choice is not clear, so a large tree isn't
            // walked to its end.
            while (it.hasNext() && found.size() < 2)
                found << it.next();
            // Yellow, yet returned as Error: the row needs a decision, and its id appears in the
            // list of error ids.
            if (found.size() > 1) {
                mark(QStringLiteral("to many"), false, true, false);
                log(q + QStringLiteral(" Found to many Files: ") + folder + name);
                return TRowEnd::Error;
            }
            // With no hit `path` stays the listed name, and step 3 reports that one as not found.
            if (found.size() == 1) {
                path = found.first();
                m_source.FieldByName(QStringLiteral("SearchFile"))->SetValue(path);
                log(q + QStringLiteral(" Found File in ") + path);
            }
        }
    }

    // 3. The file exists, and lies where files may be taken from.
    if (fileChecks) {
        if (!QFileInfo(path).isFile())
            return fail(QStringLiteral("not found"), QStringLiteral(" File not Found: ") + path);
        if (outside(path))
            return fail(QStringLiteral("outside"), QStringLiteral(" Path outside Root: ") + path);
    }
    // 4. Nobody is writing it.
    if ((o.import || o.checkFileAccess) && (o.import || QFileInfo(path).isFile()) && !CheckFileAccess(path))
        return fail(QStringLiteral("no access"), QStringLiteral(" No Access: ") + path);

    // Moves and deletes: their targets too lie under a root, and without roots none happens.
    const TField* linkField = m_source.FindField(QStringLiteral("LinkFile"));
    // LinkFile goes before RenameFile, and RenameFile before DeleteFile, so at most one of them
    // acts on a row.
    const bool link = HasField(m_source, QStringLiteral("LinkFile"));
    // A Boolean LinkFile links the file where it lies; any other type holds the name or path it is
    // to be moved to first.
    const bool linkRename = link && !isBoolean(linkField);
    const TField* renameField = m_source.FindField(QStringLiteral("RenameFile"));
    const bool rename = !link && HasField(m_source, QStringLiteral("RenameFile"));
    const bool remove = !link && !rename && HasField(m_source, QStringLiteral("DeleteFile"));
    QString moveTarget;
    if (linkRename)
        moveTarget = CombineFilePath(text(QStringLiteral("LinkFile")), path);
    else if (rename)
        moveTarget = isBoolean(renameField) ? path + QStringLiteral(".imported")
                                            : CombineFilePath(text(QStringLiteral("RenameFile")), path);
    // Tested before anything is stored, so a bad target stops the row instead of leaving a
    // document whose file can't be moved.
    if (fileChecks && !moveTarget.isEmpty() && outside(moveTarget))
        return fail(QStringLiteral("outside"), QStringLiteral(" Path outside Root: ") + moveTarget);
    // Without roots a link under another name cannot be made: nothing is stored.
    if (o.import && linkRename && !rooted)
        return fail(QStringLiteral("no root"), QStringLiteral(" ") + kNoRoot + QLatin1Char(' ') + path);

    // 5. The target record.
    if (o.import || o.checkDest) {
        const QString table = text(QStringLiteral("DestTable"));
        bool isInt = false;
        // An id such as "12a" fails the conversion, and the record is then not looked up.
        const qint64 dbrid = text(QStringLiteral("DestDBRID")).trimmed().toLongLong(&isInt);
        TQorDatabase& d = m_connection.GetQorDatabase();
        // Looks for the name as written and in lower case, the exact spelling first, among the
        // tables and views on the search path. Casting to regclass gives the name back already
        // quoted where needed, so the next statement can build it in with %s.
        const QString regclass =
            table.isEmpty() ? QString()
                            : d.LoadStr(QStringLiteral("SELECT c.oid::regclass::text FROM pg_class c "
                                                       "WHERE c.relname::text IN (:t::text, lower(:t::text)) AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                                                       "AND pg_table_is_visible(c.oid) ORDER BY c.relname::text = :t::text DESC LIMIT 1"),
                                        {table});
        const bool found = isInt && !regclass.isEmpty()
                           && d.LoadInt(QStringLiteral("SELECT ConditionalExecuteNumeric("
                                                       "format('SELECT 1 FROM %s WHERE dbrid = %L', :reg::regclass, :id::bigint))"),
                                        {regclass, qlonglong(dbrid)})
                                  == 1;
        if (!found)
            return fail(QStringLiteral("no dest"), QStringLiteral(" DBRID not Found: ") + table + QLatin1Char(' ')
                                                       + text(QStringLiteral("DestDBRID")) + QLatin1Char(' ') + importFile);
    }

    // 6. Imported before.
    if (o.checkImportId) {
        QString info;
        // Not an error, so a list can be run again after a partial pass: the rows already imported
        // are skipped and the rest go on.
        if (importIdDocument(importId, true, &info) != 0) {
            mark(QStringLiteral("imported"), false, true, false);
            log(q + QStringLiteral(" Import exists: ") + info + QLatin1Char(' ') + importFile);
            return TRowEnd::Skip;
        }
    }

    // 7. A check ends here.
    if (!o.import) {
        mark(QStringLiteral("OK"), false, false, true);
        return TRowEnd::Done;
    }

    // 8. Documents of a pass come at least 1.1 s apart.
    pace();

    // Set when the document is stored but something beside it didn't work. It keeps the yellow
    // mark from being overwritten with "OK" at the end.
    bool problem = false;
    // 12. A link under another name: the file is renamed first and named back when the row fails.
    if (linkRename) {
        QString why;
        if (!MoveNoReplace(path, moveTarget, &why))
            return fail(QStringLiteral("no access"), QStringLiteral(" LinkFile not Renamed: ") + path
                                                         + QStringLiteral(" > ") + moveTarget);
        // Filled only after the move has succeeded; otherwise Run would try to undo a rename that
        // never took place. From here on the document is built with the new path.
        renamedFrom = path;
        renamedTo = moveTarget;
        path = moveTarget;
    }

    // 9.-15. The document, its revision, the keyword and the update statement: one transaction.
    TDokument doc;
    // No handler is needed in this method: any Exception up to the commit reaches Run, which rolls
    // back document, revision header, keyword and update together.
    m_connection.BeginTransaction();
    doc.ClearInsertData();
    doc.AssignToRecNo(text(QStringLiteral("DestTable")), text(QStringLiteral("DestDBRID")), nullptr, {}, false, true);
    if (HasField(m_source, QStringLiteral("Caption")))
        doc.SetCaption(text(QStringLiteral("Caption")));
    else
        doc.SetCaption(QFileInfo(path).fileName());
    if (HasField(m_source, QStringLiteral("Description")))
        doc.SetDescription(text(QStringLiteral("Description")));
    if (HasField(m_source, QStringLiteral("DokuType")))
        doc.SetDokType(text(QStringLiteral("DokuType")));
    if (HasField(m_source, QStringLiteral("DokIdent")))
        doc.SetDokIdent(text(QStringLiteral("DokIdent")));
    if (HasField(m_source, QStringLiteral("DokuParent")))
        doc.SetParentNodeIdent(text(QStringLiteral("DokuParent")));
    if (HasField(m_source, QStringLiteral("FileName")))
        doc.SetFileName(text(QStringLiteral("FileName")));
    if (HasField(m_source, QStringLiteral("ImportSource")))
        doc.SetSource(text(QStringLiteral("ImportSource")));
    if (HasField(m_source, QStringLiteral("CreateDate")))
        doc.SetCreateDate(m_source.FieldByName(QStringLiteral("CreateDate"))->AsDateTime());
    if (HasField(m_source, QStringLiteral("ModifiedDate")))
        doc.SetModifiedDate(m_source.FieldByName(QStringLiteral("ModifiedDate"))->AsDateTime());
    // The three flags are set for each row, and a missing column gives false.
    doc.SetHidden(HasField(m_source, QStringLiteral("Hidden")));
    doc.SetArchive(HasField(m_source, QStringLiteral("Archive")));
    doc.SetPrint(HasField(m_source, QStringLiteral("Preview")));

    // 10./11. A revision of an earlier document.
    const auto revisionOf = [&](int basePdId, const QString& notFound) {
        TDokument base;
        if (basePdId <= 0 || !base.AssignToDokId(basePdId)) {
            mark(QStringLiteral("no revision"), false, true, false);
            log(q + notFound + QLatin1Char(' ') + importFile);
            problem = true;
            return;
        }
        // Runs inside the open transaction, so the header disappears again if a later step fails.
        doc.SetRevisionId(base.CreateRevisionHeader());
    };
    // RevisionPDID goes before RevisionSID. Text that is no number becomes 0 and is reported as
    // not found.
    if (HasField(m_source, QStringLiteral("RevisionPDID"))) {
        const QString v = text(QStringLiteral("RevisionPDID"));
        revisionOf(v.trimmed().toInt(), QStringLiteral(" Revision not Found: pd_id=") + v);
    } else if (HasField(m_source, QStringLiteral("RevisionSID")) && text(QStringLiteral("RevisionSID")) != importId) {
        const QString v = text(QStringLiteral("RevisionSID"));
        revisionOf(importIdDocument(v, false, nullptr), QStringLiteral(" Revision not Found: ImportID=") + v);
    }

    const int pdId = doc.AppendDokFromFile(path, false, QString(), link);
    TQorDatabase& d = m_connection.GetQorDatabase();
    // Sets pd_modified only where it is still empty, so a date from the list stays. RETURNING
    // reads back the stored values in the same step; they are used below by position, so a change
    // to the column order must be made there too.
    const TPgResult row = d.Select(
        QStringLiteral("UPDATE picndoku SET pd_modified = coalesce(pd_modified, currenttime()) WHERE pd_id = :id "
                       "RETURNING dbrid, pd_tablename, pd_dbrid, pd_dokident, pd_doktype, pd_revision_id"),
        {pdId});
    const QVariant docDbrid = row.Value(0, 0);

    // 14. The keyword by which the next pass knows this import id.
    d.ExecSql(QStringLiteral("SELECT TSystem.CreateKeyword(:param, :table, :value, :dbrid, :kategorie, :descr)"),
              {QStringLiteral("ImportID"), QStringLiteral("picndoku"), importId, docDbrid, QStringLiteral("ImportID"),
               importId});

    // 15. The configuration's update statement.
    if (!o.updateSql.trimmed().isEmpty()) {
        TQorQuery2 u;
        u.SetQorConnection(&m_connection);
        u.SetSQL(o.updateSql.trimmed());
        const QString destTable = row.Text(0, 1);
        // A macro becomes part of the SQL text, so the table name is escaped as an identifier; the
        // parameters below are set as values.
        for (TPgMacro& m : u.Macros())
            if (m.Name().compare(QStringLiteral("DestTable"), Qt::CaseInsensitive) == 0)
                m.SetValue(d.EscapeName(destTable));
        // Parameters are filled in a fixed order, and the first to fill a name wins: the import's
        // own values, the parameter lines, the list's columns, then the form.
        const QList<QPair<QString, QVariant>> own{
            {QStringLiteral("ImportID"), importId},         {QStringLiteral("DokuDBRID"), docDbrid},
            {QStringLiteral("DokumentID"), pdId},           {QStringLiteral("DocumentID"), pdId},
            {QStringLiteral("DestTable"), destTable},       {QStringLiteral("DestDBRID"), row.Value(0, 2)},
            {QStringLiteral("DokIdent"), row.Value(0, 3)},  {QStringLiteral("DokuType"), row.Value(0, 4)},
            {QStringLiteral("RevisionID"), row.Value(0, 5)}};
        QStringList done;
        for (const auto& [name, value] : own) {
            setParam(u, name, value);
            done << name;
        }
        for (const QString& line : o.params) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Skips lines without a name or without "=". Only the first "=" divides, so "Key=a=b"
            // sets Key to "a=b", and a repeated name keeps its first value.
            if (eq <= 0 || paramIsSet(u, line.left(eq), done))
                continue;
            setParam(u, line.left(eq), line.mid(eq + 1));
            done << line.left(eq);
        }
        for (const QString& p : u.ParamNames()) {
            if (paramIsSet(u, p, done))
                continue;
            // A column that exists but is NULL still counts as filled and is passed on as it is.
            if (const TField* f = m_source.FindField(p)) {
                setParam(u, p, f->Value());
                done << p;
            }
        }
        // Comes last because it is meant only for parameters nothing else has filled.
        if (fillFormValues)
            fillFormValues(u);
        // Still before the commit, so a failing statement undoes the document as well.
        u.ExecSql();
    }
    m_connection.Commit();
    // Must follow the commit directly: an exception after this point would otherwise make Run move
    // the file away from the document that now links to it.
    renamedTo.clear(); // the link stands: no way back
    m_source.FieldByName(QStringLiteral("ImportedPDID"))->SetValue(pdId);

    // 13. After commit: the stored file is renamed or deleted.
    if (!link && (rename || remove) && !rooted) {
        mark(rename ? QStringLiteral("no rename") : QStringLiteral("no delete"), false, true, false);
        log(q + QLatin1Char(' ') + kNoRoot + QLatin1Char(' ') + path);
        problem = true;
    } else if (!link && rename) {
        QString why;
        // A failure here no longer affects the document. Status holds one text only, so this
        // replaces an earlier "no revision"; the log keeps both.
        if (!MoveNoReplace(path, moveTarget, &why)) {
            mark(QStringLiteral("no rename"), false, true, false);
            log(q + QStringLiteral(" LinkFile not Renamed: ") + path + QStringLiteral(" > ") + moveTarget);
            problem = true;
        }
    } else if (!link && remove) {
        if (!QFile::remove(path)) {
            mark(QStringLiteral("no delete"), false, true, false);
            log(q + QStringLiteral(" File not Deleted: ") + path);
            problem = true;
        }
    }

    // 16.
    if (problem)
        result.problems = true;
    else
        mark(QStringLiteral("OK"), false, false, true);
    // Rows with a problem are listed too, since their document was stored.
    result.importedIds << importId;
    return TRowEnd::Done;
}

} // namespace UDokImport
