/*
 * Imports files from a folder as documents of database records: placeholders such as [Nr] in a
 * file-name schema become both a search pattern and query parameters, and the configured SELECT
 * finds the record a file belongs to. LoadConfig comes first; ReadAndMatch then lists the files
 * and counts matches, and ImportAll hands the matched entries to ImportFile, which queries again,
 * attaches the document and moves the file to Backup or Imported. No state is kept between calls:
 * it travels in the configuration, the entries and the results. A file whose matching fails
 * carries that in its status and does not stop the others.
 */
#include "System/UDokImport.h"

#include "outside/Fendril280/UDokument.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>

namespace UDokImport {

namespace {

// Both the moves in ImportFile and MoveIntoBackup and the skip in collect use these names. If they
// differed, files already imported would be picked up again by a recursive read.
const QString kBackup = QStringLiteral("Backup");
const QString kImported = QStringLiteral("Imported");

bool isReservedFolder(const QString& name)
{
    return name.compare(kBackup, Qt::CaseInsensitive) == 0 || name.compare(kImported, Qt::CaseInsensitive) == 0;
}

// Appends to out and never clears it, so the recursion gathers everything in one list. The start
// folder itself is not tested against the reserved names, just what lies in it.
void collect(const QString& folder, bool recursive, const QString& pattern, const QDateTime& oldest,
             QStringList& out)
{
    const QDir dir(folder);
    // Symbolic links are not followed: a link to a folder could loop, a link to a file is not
    // the file the folder holds.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& f : files) {
        // The pattern is matched against the bare name, not the path. The reserved names apply to
        // files too: a file called "backup" without a suffix is passed over.
        if (isReservedFolder(f.fileName()) || !Like(f.fileName(), pattern))
            continue;
        // An invalid date means no age limit. A file changed exactly at the limit is still taken.
        if (oldest.isValid() && f.lastModified() < oldest)
            continue;
        out << f.absoluteFilePath();
    }
    if (!recursive)
        return;
    const QFileInfoList dirs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                                 QDir::Name);
    for (const QFileInfo& d : dirs)
        if (!isReservedFolder(d.fileName()))
            collect(d.absoluteFilePath(), recursive, pattern, oldest, out);
}

// A name the SQL does not use is passed over, so a configured statement may use whichever of the
// offered parameters it needs.
void setParam(TQorQuery2& q, const QString& name, const QVariant& value)
{
    if (TPgParam* p = q.FindParam(name))
        p->SetValue(value);
}

void setMacro(TQorQuery2& q, const QString& name, const QString& value)
{
    for (TPgMacro& m : q.Macros())
        if (m.Name().compare(name, Qt::CaseInsensitive) == 0)
            m.SetValue(value);
}

// The table name goes in twice: escaped as a macro, where it serves as an identifier, and plain as
// a parameter, where it is a value to compare. The schema's placeholders are bound last, so one
// named DokuType would replace the configured type, and of two with the same name the later one
// wins.
void bindFileParams(TQorQuery2& q, TQorConnection& connection, const TDokImportConfig& config,
                    const QString& fileName)
{
    setMacro(q, QStringLiteral("DestTable"), connection.GetQorDatabase().EscapeName(config.tableName));
    setParam(q, QStringLiteral("DestTable"), config.tableName);
    // An empty type is bound as an invalid QVariant, not as an empty string, so that the query can
    // tell "no type" from a text.
    setParam(q, QStringLiteral("DokuType"), config.dokType.isEmpty() ? QVariant() : QVariant(config.dokType));
    const QStringList names = getParams(config.fileSchema);
    const QStringList values = getParamVals(config.fileSchema, fileName);
    for (int i = 0; i < names.size(); ++i)
        setParam(q, names[i], values.value(i));
}

// Does nothing without an open transaction, which is the case when BeginTransaction itself failed.
void rollbackQuietly(TQorConnection& c)
{
    if (!c.InTransaction())
        return;
    try {
        c.Rollback();
    } catch (const Exception&) {
        // The original error says more.
    }
}

} // namespace

// The name is compared without regard to case and the first row wins. IS DISTINCT FROM drops the
// rows with '*' but keeps those whose table name is NULL, which a plain <> would lose. When
// nothing is found, config stays untouched. The indexes below follow the column order of the
// SELECT.
bool LoadConfig(TQorConnection& connection, const QString& name, TDokImportConfig& config)
{
    const TPgResult r = connection.GetQorDatabase().Select(
        QStringLiteral("SELECT dv_showname, dv_tablename, dv_doktype, dv_standdok, dv_fileschema, dv_filepath, "
                       "dv_recursive, dv_maxfileage, dv_onlyaslink, dv_sqlstring, dv_sqlupdate "
                       "FROM DokVerwaltung WHERE lower(dv_showname) = lower(:name) "
                       "AND dv_tablename IS DISTINCT FROM '*'"),
        {name});
    if (r.RowCount() == 0)
        return false;
    config.showName = r.Text(0, 0);
    config.tableName = r.Text(0, 1);
    config.dokType = r.Text(0, 2);
    config.standDok = r.Value(0, 3).toBool();
    config.fileSchema = r.Text(0, 4);
    config.filePath = r.Text(0, 5);
    config.recursive = r.Value(0, 6).toBool();
    // Kept as a QVariant because NULL (no limit) and 0 (changed today) mean different things to
    // ReadFileNames.
    config.maxFileAge = r.Value(0, 7);
    config.onlyAsLink = r.Value(0, 8).toBool();
    config.sqlString = r.Text(0, 9);
    config.sqlUpdate = r.Text(0, 10);
    return true;
}

// "[Nr]_[Name].pdf" gives "Nr" and "Name". Order and duplicates are kept, since getParamVals
// returns its values by the same positions.
QStringList getParams(const QString& schema)
{
    QStringList names;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = schema.indexOf(QLatin1Char('['), from);
        if (open < 0)
            break;
        const qsizetype close = schema.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break; // an unclosed bracket names nothing
        names << schema.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return names;
}

// Cuts the values out of the name from left to right, each ending at the character that follows
// its bracket in the schema. With "[Nr]_[Name].pdf" and "12_Plan.pdf", the "_" ends "12", the rest
// is "Plan.pdf" against "[Name].pdf", and the "." ends "Plan". One value is returned for each
// placeholder, empty where none could be read. Text before a bracket counts by its length alone;
// comparing it is left to Like.
QStringList getParamVals(const QString& schema, const QString& fileName)
{
    QStringList values;
    const int count = int(getParams(schema).size());
    QString restSchema = schema;
    QString restName = fileName;
    bool lost = false; // once a delimiter is missing, the rest of the name says nothing
    for (int i = 0; i < count; ++i) {
        const qsizetype start = restSchema.indexOf(QLatin1Char('['));
        const qsizetype close = restSchema.indexOf(QLatin1Char(']'), start + 1);
        // A placeholder at the very end of the schema has no delimiter behind it and gets an empty
        // value.
        if (lost || start < 0 || close < 0 || close + 1 >= restSchema.size() || start > restName.size()) {
            values << QString();
            lost = lost || (close + 1 < restSchema.size());
            if (close >= 0 && close + 1 < restSchema.size())
                restSchema = restSchema.mid(close + 2);
            else
                restSchema.clear();
            continue;
        }
        // start is the length of the fixed prefix, so it is also where the value begins in the
        // name: for "RE-[Nr].pdf" and "RE-77.pdf" it is 3, the "." is found at 5, and the value is
        // "77".
        const QChar delimiter = restSchema.at(close + 1);
        // The delimiter is looked for after the prefix, so a prefix holding the same character
        // does not cut the value short.
        const qsizetype end = restName.indexOf(delimiter, start);
        if (end < 0) {
            values << QString();
            lost = true;
            restSchema = restSchema.mid(close + 2);
            continue;
        }
        values << restName.mid(start, end - start);
        restName = restName.mid(end + 1);
        // Skips the bracket and its delimiter, as the line above does for the name; both rests
        // must lose the delimiter together or the next prefix length would be off by one.
        restSchema = restSchema.mid(close + 2);
    }
    return values;
}

// "[Nr]_[Name].pdf" becomes "*_*.pdf". An unclosed bracket stays as literal text, in step with
// getParams. A "*" or "?" written in the schema itself acts as a wildcard in Like.
QString SchemaPattern(const QString& schema)
{
    QString pattern;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = schema.indexOf(QLatin1Char('['), from);
        const qsizetype close = open < 0 ? -1 : schema.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            pattern += schema.mid(from);
            break;
        }
        pattern += schema.mid(from, open - from) + QLatin1Char('*');
        from = close + 1;
    }
    return pattern;
}

// The whole name must match, and case counts. "*" stands for any run of characters, also an empty
// one, and "?" for exactly one.
bool Like(const QString& name, const QString& pattern)
{
    if (pattern == QLatin1String("*"))
        return true;
    // Greedy match with one back-track point: the last "*" seen.
    qsizetype n = 0, p = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == name.at(n))) {
            ++p;
            ++n;
        } else if (star >= 0) {
            // On a mismatch the last "*" swallows one character more and the pattern resumes
            // behind it. For "a.b.pdf" against "*.pdf" the first "." fits but "b" does not fit
            // "p", so the star grows until the second "." is reached.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end match nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

QStringList ReadFileNames(const TDokImportConfig& config, const QDate& today)
{
    QStringList files;
    // The empty path needs its own test: QDir would take it as the working directory.
    if (config.filePath.isEmpty() || !QFileInfo(config.filePath).isDir())
        return files;
    QDateTime oldest;
    // Counts whole days back to midnight: with 30 on the 31st of a month, files changed since the
    // start of the 1st are taken.
    if (!config.maxFileAge.isNull())
        oldest = QDateTime(today.addDays(-config.maxFileAge.toInt()), QTime(0, 0));
    collect(config.filePath, config.recursive, SchemaPattern(config.fileSchema), oldest, files);
    // collect lists a folder's files before those of its subfolders; sorting gives one order by
    // full path.
    files.sort();
    return files;
}

// Returns the opened query, owned by the caller. Throws when the SQL does not start with SELECT
// and a space; with withRecId the target record's dbrid is put in front of the configured columns
// for ImportFile to read.
std::unique_ptr<TQorQuery2> BuildAndDoQuery(TQorConnection& connection, const TDokImportConfig& config,
                                            const QString& fileName, bool withRecId)
{
    QString sql = config.sqlString.trimmed();
    if (!sql.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive))
        throw EQorException(
            QStringLiteral("Die Zuordnungsabfrage der Konfiguration \"%1\" beginnt nicht mit \"SELECT \".")
                .arg(config.showName));
    // Position 6 is right behind the word SELECT: "SELECT x FROM t" becomes "SELECT t.dbrid,  x
    // FROM t", with the table name escaped. The query must therefore know the table under its
    // configured name.
    if (withRecId)
        sql.insert(6, QLatin1Char(' ') + connection.GetQorDatabase().EscapeName(config.tableName)
                          + QStringLiteral(".dbrid, "));
    auto q = std::make_unique<TQorQuery2>();
    q->SetQorConnection(&connection);
    q->SetSQL(sql);
    bindFileParams(*q, connection, config, fileName);
    q->Open(false);
    return q;
}

// Several matches also give StatusOK here; matches holds the count, and ImportFile refuses such a
// file later.
std::vector<TFileEntry> ReadAndMatch(TQorConnection& connection, const TDokImportConfig& config, const QDate& today,
                                     const std::function<void(int done, int total)>& progress)
{
    std::vector<TFileEntry> entries;
    const QStringList files = ReadFileNames(config, today);
    entries.reserve(size_t(files.size()));
    for (const QString& path : files) {
        // Called before files 0, 10, 20 and so on, so done does not reach total: with 25 files the
        // last call says 20.
        if (progress && entries.size() % 10 == 0)
            progress(int(entries.size()), int(files.size()));
        TFileEntry e{path, {}, 0};
        try {
            auto q = BuildAndDoQuery(connection, config, QFileInfo(path).fileName(), false);
            e.matches = q->GetCount();
            // A query that throws leaves matches at 0 and replaces the status below; the loop goes
            // on with the next file.
            e.status = e.matches == 0 ? StatusNoMatch : StatusOK;
        } catch (const Exception&) {
            e.status = StatusMatchErrorPrefix + path;
        }
        entries.push_back(e);
    }
    return entries;
}

// The second number sums the matches, not the matched files: three files with 1, 0 and 2 matches
// give 3.
QString ReadCaption(const std::vector<TFileEntry>& entries)
{
    qint64 total = 0;
    for (const TFileEntry& e : entries)
        total += e.matches;
    return QString::number(entries.size()) + QStringLiteral(" Dateien eingelesen, ") + QString::number(total)
           + QStringLiteral("  Verknüpfungen gefunden");
}

// The kernel checks and renames in one step, so a file that appears at the target in between is
// not overwritten, as could happen with a separate exists test. It is a pure rename: a target on
// another file system fails instead of being copied. error is written on failure alone.
bool MoveNoReplace(const QString& from, const QString& to, QString* error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QString BackupStampName(const QString& fileName, const QDateTime& now)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // Cuts at the last dot, so the stamp goes before the final suffix: "a.tar.gz" becomes
    // "a.tar~", the stamp and ".gz". The suffix stays last and the file keeps its type.
    const QString base = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return base + QLatin1Char('~') + now.toString(QStringLiteral("yyyyMMdd-HHmmss"))
           + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Tries the file's own name first and the stamped one when that is taken. The stamp counts in
// seconds, so a second clash within the same second fails and leaves the file where it is.
bool MoveIntoBackup(const QString& path, const QDateTime& now, QString* error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + QLatin1Char('/') + kBackup;
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + info.fileName();
    if (MoveNoReplace(path, target, error))
        return true;
    // With nothing at the target, the move failed for another reason, such as missing rights or a
    // missing folder, and a different name would not help.
    if (!QFileInfo::exists(target))
        return false;
    if (!MoveNoReplace(path, folder + QLatin1Char('/') + BackupStampName(info.fileName(), now), error))
        return false;
    if (error)
        error->clear(); // the taken own name is no error
    return true;
}

// newPath is set on success alone. An existing target, the file's present name included, is
// refused by MoveNoReplace.
bool RenameInFolder(const QString& path, const QString& newName, QString* newPath, QString* error)
{
    const QString prefix = QStringLiteral("Datei konnte nicht umbenannt werden\r\n");
    const QString name = newName.trimmed();
    // Only a name: the file stays in its folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")) || name == QLatin1String(".")) {
        if (error)
            *error = prefix + QStringLiteral("Ungültiger Dateiname: ") + newName;
        return false;
    }
    const QString target = QFileInfo(path).absolutePath() + QLatin1Char('/') + name;
    QString why;
    if (!MoveNoReplace(path, target, &why)) {
        if (error)
            *error = prefix + why;
        return false;
    }
    if (newPath)
        *newPath = target;
    return true;
}

// Returns one result per entry in the same order, so callers can pair them by index. Each file has
// its own transaction; one that fails leaves the earlier imports in place.
std::vector<TImportResult> ImportAll(TQorConnection& connection, const TDokImportConfig& config,
                                     const std::vector<TFileEntry>& entries, const QDateTime& now)
{
    std::vector<TImportResult> results;
    results.reserve(entries.size());
    for (const TFileEntry& e : entries) {
        if (e.status != StatusOK) {
            TImportResult skipped;
            skipped.status = e.status;
            results.push_back(skipped);
            continue;
        }
        results.push_back(ImportFile(connection, config, e.path, now));
    }
    return results;
}

// Matches again instead of relying on the earlier count, since the data may have changed since the
// list was read. A file is attached when exactly one record fits, and imported becomes true at the
// very end, after the document is committed and the file has been moved.
TImportResult ImportFile(TQorConnection& connection, const TDokImportConfig& config, const QString& path,
                         const QDateTime& now)
{
    TImportResult result;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = info.absolutePath();

    qint64 destDbrid = 0;
    try {
        auto q = BuildAndDoQuery(connection, config, name, true);
        if (q->GetCount() == 0) {
            result.status = StatusNoMatch;
            return result;
        }
        if (q->GetCount() > 1) {
            // Attaching to the first of several would file the document under a guess.
            result.status = StatusMatchErrorPrefix + path;
            result.error = QStringLiteral("Die Datei passt zu %1 Datensätzen.\r\nDatei: %2").arg(q->GetCount()).arg(path);
            return result;
        }
        q->First();
        destDbrid = q->FieldByName(QStringLiteral("dbrid"))->AsLargeInt();
    } catch (const Exception& e) {
        result.status = StatusMatchErrorPrefix + path;
        result.error = e.Message();
        return result;
    }

    // In link mode the file itself remains the document and goes to Imported; otherwise it is put
    // away in Backup once the document is stored.
    const QString subFolder = folder + QLatin1Char('/') + (config.onlyAsLink ? kImported : kBackup);
    QDir().mkpath(subFolder);

    QString docFile = path;
    // The link must name the final place, so this move comes before the transaction; the handler
    // below takes it back if the database work fails.
    if (config.onlyAsLink) {
        const QString target = subFolder + QLatin1Char('/') + name;
        QString why;
        if (!MoveNoReplace(path, target, &why)) {
            result.error = QStringLiteral("Datei konnte nicht in den Imported-Ordner verschoben werden.\r\nDatei: ")
                           + path + QStringLiteral("\r\n") + why;
            return result;
        }
        docFile = target;
    }

    // Document and update statement go in together or not at all.
    TDokument doc;
    try {
        connection.BeginTransaction();
        doc.ClearInsertData();
        doc.AssignToRecNo(config.tableName, QString::number(destDbrid), nullptr, {}, false, true);
        result.pdId = doc.AppendDokFromFile(docFile, config.standDok, config.dokType, config.onlyAsLink);
        if (!config.sqlUpdate.trimmed().isEmpty()) {
            // Read on the same connection inside the open transaction, where the new, uncommitted
            // row is already visible.
            const TPgResult d = connection.GetQorDatabase().Select(
                QStringLiteral("SELECT dbrid, pd_dokident, pd_revision_id FROM picndoku WHERE pd_id = :id"),
                {result.pdId});
            TQorQuery2 u;
            u.SetQorConnection(&connection);
            u.SetSQL(config.sqlUpdate.trimmed());
            setMacro(u, QStringLiteral("DestTable"), connection.GetQorDatabase().EscapeName(config.tableName));
            setParam(u, QStringLiteral("DestTable"), config.tableName);
            setParam(u, QStringLiteral("DokuType"), config.dokType.isEmpty() ? QVariant() : QVariant(config.dokType));
            setParam(u, QStringLiteral("DokuDBRID"), d.Value(0, 0));
            setParam(u, QStringLiteral("DokumentID"), result.pdId);
            setParam(u, QStringLiteral("DocumentID"), result.pdId);
            setParam(u, QStringLiteral("DestDBRID"), QVariant(qlonglong(destDbrid)));
            setParam(u, QStringLiteral("DokIdent"), d.Value(0, 1));
            setParam(u, QStringLiteral("RevisionID"), d.Value(0, 2));
            setParam(u, QStringLiteral("FileName"), name);
            // The path the file was found under, in link mode not the one in Imported.
            setParam(u, QStringLiteral("FilePath"), path);
            try {
                u.ExecSql();
            } catch (const Exception& e) {
                // Wrapped so that the message names the update statement and the file; throwing on
                // keeps the commit from being reached.
                throw EQorException(QStringLiteral("SqlUpdate konnte nicht ausgeführt werden.\r\nDatei: ") + path
                                    + QStringLiteral("\r\n") + e.Message());
            }
        }
        connection.Commit();
    } catch (const Exception& e) {
        rollbackQuietly(connection);
        // The rollback removed the row, so its id must not reach the caller.
        result.pdId = 0;
        result.error = e.Message();
        if (config.onlyAsLink) {
            QString why;
            // The original place may have been taken meanwhile; the file then stays in Imported,
            // and the message says where.
            if (!MoveNoReplace(docFile, path, &why))
                result.error += QStringLiteral("\r\nDatei bleibt in: ") + docFile;
        }
        return result;
    }

    // The move waits for the commit: a failed import leaves the file in its folder, ready for
    // another try.
    if (!config.onlyAsLink) {
        QString why;
        if (!MoveIntoBackup(path, now, &why)) {
            // The transaction is already closed, so the document needs a DELETE of its own. Were
            // it kept, the file still in the folder would be imported a second time by the next
            // run.
            connection.GetQorDatabase().ExecSql(QStringLiteral("DELETE FROM picndoku WHERE pd_id = :id"), {result.pdId});
            result.pdId = 0;
            result.error = QStringLiteral("Datei konnte nicht in den Backup-Ordner verschoben werden.\r\nDatei: ") + path
                           + QStringLiteral("\r\n") + why;
            return result;
        }
    }
    result.imported = true;
    return result;
}

} // namespace UDokImport
