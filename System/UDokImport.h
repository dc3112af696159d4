#pragma once
// Importing documents from a folder by their file names: the file-name schema, the matching
// statement of a configuration, and the per-file import that links (moves into "Imported")
// or stores (moves into "Backup") each file. The window drives these routines; they need
// no window themselves.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TQorConnection;
class TQorQuery2;

namespace UDokImport {

inline const QString StatusOK = QStringLiteral("OK");
inline const QString StatusNoMatch = QStringLiteral("Keine Zuordnung gefunden.");
inline const QString StatusMatchErrorPrefix = QStringLiteral("Fehler beim Zuordnen der Datei ");

// One row of DokVerwaltung as the file-name import uses it.
struct TDokImportConfig
{
    QString showName;
    QString tableName;
    QString dokType;
    bool standDok = false;
    QString fileSchema;
    QString filePath;
    bool recursive = false;
    QVariant maxFileAge; // null: any age
    bool onlyAsLink = false;
    QString sqlString;
    QString sqlUpdate;
};

// The file-name configuration of that name (not a list import); false when there is none.
bool LoadConfig(TQorConnection& connection, const QString& name, TDokImportConfig& config);

// Placeholder names of a schema such as "[aknr]_[belnr].pdf", in order.
QStringList getParams(const QString& schema);
// The values the placeholders take in a file name, one per placeholder.
QStringList getParamVals(const QString& schema, const QString& fileName);
// The wildcard pattern of a schema: every placeholder becomes "*".
QString SchemaPattern(const QString& schema);
// Case-sensitive wildcard match: "*" any run, "?" one character.
bool Like(const QString& name, const QString& pattern);

// Files under the configuration's folder whose names match its schema, sorted; never from a
// folder named "Backup" or "Imported"; with a maximum age only files stamped on or after
// `today` minus that many days.
QStringList ReadFileNames(const TDokImportConfig& config, const QDate& today);

// Opens the configuration's matching statement for one file. `withRecId` selects the
// record's dbrid first. Raises for a statement that is not a "SELECT ".
std::unique_ptr<TQorQuery2> BuildAndDoQuery(TQorConnection& connection, const TDokImportConfig& config,
                                            const QString& fileName, bool withRecId);

// One file of the list after reading: its path, status and number of matched records.
struct TFileEntry
{
    QString path;
    QString status;
    int matches = 0;
};
// Reads the folder and matches every file.
std::vector<TFileEntry> ReadAndMatch(TQorConnection& connection, const TDokImportConfig& config, const QDate& today,
                                     const std::function<void(int done, int total)>& progress = {});
// The caption of the file group after reading.
QString ReadCaption(const std::vector<TFileEntry>& entries);

// Moves a file without ever replacing one; false with the system's message when the target
// exists or the move fails.
bool MoveNoReplace(const QString& from, const QString& to, QString* error);
// The name a file gets in "Backup" when its own name is taken: "name~YYYYMMDD-HHNNSS.ext".
QString BackupStampName(const QString& fileName, const QDateTime& now);

// Moves a file into "Backup" beside it, under its own name or, when that is taken, under
// its time-stamped name; false with the system's message when both are taken or the move fails.
bool MoveIntoBackup(const QString& path, const QDateTime& now, QString* error);
// Renames a file in its folder ("Dokument umbenennen"): a plain name only, never over an
// existing file. False with the message to show.
bool RenameInFolder(const QString& path, const QString& newName, QString* newPath, QString* error);

struct TImportResult
{
    bool imported = false;
    int pdId = 0;
    QString error; // the message to show; empty when the file was imported or skipped quietly
    QString status; // the file's status when it was not imported
};
// Imports one file: matches it again, adds the document and runs the update statement in
// one transaction, then moves the file (link mode: before, into "Imported", moved back when
// the database steps fail; store mode: after commit, into "Backup").
TImportResult ImportFile(TQorConnection& connection, const TDokImportConfig& config, const QString& path,
                         const QDateTime& now);

// Imports every file of a read list whose status is "OK", in order; returns each file's result.
std::vector<TImportResult> ImportAll(TQorConnection& connection, const TDokImportConfig& config,
                                     const std::vector<TFileEntry>& entries, const QDateTime& now);

// Helpers of the import from a list.

// A log id as it is written: an empty id, or one holding a blank, a tab or a double quote,
// in double quotes with inner double quotes doubled.
QString Quote(const QString& text);
// The target of a rename: a plain name goes into the folder of `oldPath`, a path stays.
QString CombineFilePath(const QString& newName, const QString& oldPath);
// True when `path` is a regular file that opens for reading and on which no other open file
// holds a write lock. (Linux has no opening that denies others writing; this is weaker.)
bool CheckFileAccess(const QString& path);
// The log memo's lines after adding: above `maxLines` the oldest go until `keepLines` remain.
void TrimLogLines(QStringList& lines, int maxLines = 5000, int keepLines = 4000);
// True when `path` lies under one of the root folders (`dv_filepath`, several separated by
// ";"), compared on canonical paths with links resolved; a path that does not exist yet is
// judged by its folder. No roots: false (file moves and deletes are then refused).
bool PathUnderRoots(const QString& path, const QString& roots);
// Appends one line (UTF-8, line break) to the log file; false when it cannot be written.
bool AppendLogLine(const QString& logFile, const QString& line);

// The import from a list: the check and import passes over the rows of a loaded list
// statement (the source), with each row's status, colours, file used and new document.

// The control columns the macro "&ControlFields" adds to a list statement.
inline const QString ControlFieldsSql = QStringLiteral(
    "NULL::VARCHAR(30) AS Status, False AS QorRed, False AS QorYellow, False AS QorGreen, "
    "NULL::VARCHAR(250) AS SearchFile, NULL::INTEGER AS ImportedPDID");
// The columns a list statement may have, and those it must have.
QStringList ListColumns();
QStringList RequiredListColumns();
// The columns of the source that are neither list nor control columns.
QStringList UnknownListColumns(const TDataSet& source);
// True when the source has the column and its value is not NULL, 0, false or empty.
bool HasField(const TDataSet& source, const QString& name);

// The trigger switches an import sets for triggers outside the system.
inline const QString SwitchDate = QStringLiteral("DMSImport-DisableTriggers-Date");
inline const QString SwitchRevision = QStringLiteral("DMSImport-DisableTriggers-Revision");
// Sets a switch to the current login, or clears it when it holds the current login (or nothing).
void SetImportSwitch(TQorConnection& connection, const QString& name, bool on);

// The pacing clock: the time in milliseconds and a wait.
class TPassClock
{
public:
    virtual ~TPassClock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};
TPassClock& SystemPassClock();
// The least time between two documents of a pass, and the wait step.
inline constexpr int kDocumentPacingMs = 1100;
inline constexpr int kPacingStepMs = 100;

struct TPassOptions
{
    bool import = false;
    // The first three apply to a check only when set and always to an import.
    bool checkFindFile = true;
    bool checkFileAccess = true;
    bool checkDest = true;
    bool checkImportId = true; // both modes
    QString startId;           // edStart: the row whose ImportID this is comes first
    int count = 0;             // edCount: at most this many rows; 0 = all
    QString roots;             // dv_filepath: the folders files may lie in, ";"-separated
    QString updateSql;         // edUpdate
    QStringList params;        // vlParams, name=value lines
};

struct TPassResult
{
    QString critical;          // "Keine Daten geladen" or "StartID nicht gefunden": nothing ran
    bool failed = false;       // a row had an error
    bool problems = false;     // a row had a problem only
    bool cancelled = false;
    int handled = 0;           // rows handled
    int budget = 0;            // rows the pass was to handle
    QStringList importedIds;
    QStringList errorIds;
};

// One pass over the source rows (an open dataset with the control columns, cached updates on).
class TListImportPass
{
public:
    TListImportPass(TQorConnection& connection, TDataSet& source);

    std::function<void(const QString& line)> onLog;
    std::function<bool()> isCancelled;               // polled before each row and while pacing
    std::function<void()> processEvents;             // lets the cancel button work
    std::function<bool(int rows)> confirmDeletes;    // asked once when rows delete files; false ends
    std::function<void(int done, int total)> onProgress;
    // Fills the parameters of the update statement that nothing else filled (the form's values).
    std::function<void(TQorQuery2& query)> fillFormValues;
    TPassClock* clock = nullptr;                     // the system clock when null

    TPassResult Run(const TPassOptions& options);

private:
    enum class TRowEnd { Done, Skip, Error };
    TRowEnd handleRow(const TPassOptions& options, TPassResult& result, QString& renamedFrom, QString& renamedTo);
    void log(const QString& line);
    void mark(const QString& status, bool red, bool yellow, bool green);
    QString text(const QString& column) const;
    int importIdDocument(const QString& importId, bool fieldsTrue, QString* info);
    void pace();

    TQorConnection& m_connection;
    TDataSet& m_source;
    qint64 m_lastDocument = -1;
};

} // namespace UDokImport
