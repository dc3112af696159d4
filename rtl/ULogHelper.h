#pragma once
#include "QorRtlExport.h"
// The log writer: one level filter, an optional debugger echo, an optional sink that a
// database layer installs, and, when no sink takes a record, the client log file.
//
// Client log file: one file per program, user, process and day
// ("<program>.<user>.p<pid>.<YYMMDD>.csv.log"), UTF-8, append only. Each record is one line:
// the id, 0x02 0x01, a JSON object whose keys are the columns of the database log table,
// 0x01, CR LF. The log window uploads the file as it stands, so the format is fixed byte for byte.
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class QObject;

// Member names are written into records: names and order are fixed.
enum TTavrinLogLevel : std::uint8_t {
    pllFatalError,
    pllError,
    pllWarning,
    pllInfo,
    pllDebug,
    pllDebugVerbose,
    pllAlways,
};

enum TQorLogEntryType : std::uint8_t {
    pltSQL,
    pltDebugging,
    pltProfiling,
    pltStatistics,
    pltHttpRequest,
    pltUserInfo,
};

enum TQorLogSource : std::uint8_t {
    plsClient,
    plsDB,
};

inline constexpr const char* TTavrinLogLevelNames[] = {"pllFatalError", "pllError", "pllWarning", "pllInfo",
                                                       "pllDebug", "pllDebugVerbose", "pllAlways"};
inline constexpr const char* TQorLogEntryTypeNames[] = {"pltSQL", "pltDebugging", "pltProfiling",
                                                        "pltStatistics", "pltHttpRequest", "pltUserInfo"};
inline constexpr const char* TQorLogSourceNames[] = {"plsClient", "plsDB"};

// A sink takes a record (same parameters as TTavrinLog::WriteLog) and returns its record id,
// or -1 when it did not take it.
using TTavrinLogSinkProc =
    std::function<qint64(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel, qint64 AParentID,
                         const QString& AFncName, const QString& AContext, const QString& AMessage)>;

struct TTavrinLogSink
{
    TTavrinLogSinkProc Proc;
    // 1: records go to the sink first; any other value: only statistics go to it.
    std::uint8_t Mode = 0;
};

class QORRTL_EXPORT TTavrinLog
{
public:
    TTavrinLog() = delete;

    // Write threshold; lower levels are more severe. Callers read it before building
    // expensive debug messages and may change it.
    static std::atomic<TTavrinLogLevel> FCurrentLogLevel;

    // Installed by the database layer; nothing in the runtime base sets it.
    // These settings are never destroyed (records may be written from destructors of
    // global objects at exit), hence references to objects that live as long as the process.
    static TTavrinLogSink& FLogSink;

    // Time source in microseconds since 1970-01-01 UTC; empty means the system clock.
    static std::function<qint64()>& FUtcClock;
    // Moves the log folder (without trailing delimiter); empty means the folder of GetCSVLogPath.
    static std::function<QString()>& FCSVLogPathOverride;
    // Folder used when the log folder or file cannot be written; empty means the user's own
    // temporary folder. Set it before logging starts.
    static QString& FFallbackLogPath;

    // Writes regardless of the threshold; returns the record id, or -1 when the record could
    // be written nowhere. Never throws. While another thread is appending, the record is
    // handed to that thread, which appends it in the same system call as its own; the call
    // returns once its record is in the file, so a crash loses no record whose call returned.
    static qint64 WriteLogAlways(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel,
                                 qint64 AParentID, const QString& AFncName, const QString& AContext,
                                 const QString& AMessage);
    // Writes when the level passes the threshold (always for pllAlways and inside the
    // development environment); otherwise only echoes to an attached debugger and returns -1.
    static qint64 WriteLog(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel, qint64 AParentID,
                           const QString& AFncName, const QString& AContext, const QString& AMessage);

    static bool LogMessage(TTavrinLogLevel logLevel, const QString& logMessage);
    static bool FatalError(const QString& logMessage);
    static bool Error(const QString& logMessage);
    static bool Warning(const QString& logMessage);
    static bool Info(const QString& logMessage);
    static bool Debug(const QString& logMessage);
    static bool DebugVerbose(const QString& logMessage);
    // Query logging is done by the database layer's sink; here it writes nothing.
    static bool LogSqlMessage(TTavrinLogLevel logLevel, const QString& logMessage, QObject* QorQuery2_Sender);

    // Hands a usage statistic to the sink; without a sink nothing happens.
    static void Statistics(QObject* Sender, const QString& Source, const QString& ID, const QString& Name,
                           const QString& Caption, const QString& Owner);

    static QString LogLevelToString(TTavrinLogLevel level);
    // Letter case ignored; an unknown name yields the out-of-range value 255.
    static TTavrinLogLevel StringToLogLevel(const QString& level);

    // The log folder, created when missing, without trailing delimiter.
    static QString GetCSVLogPath();
    // Full path of this process's log file for the current day.
    static QString GetCSVLogFilename();
    // "pid=file name" lines for the log files of this program and user in the log folder.
    static QStringList GetCSVLogFilenameLst();
    // Deletes the files of GetCSVLogFilenameLst; files that cannot be deleted are skipped.
    static void DeleteCSVLogFiles();

    // The writer holds a shared lock (flock) on its open log file. To take the file away
    // without losing a record, an uploader renames it, then locks it exclusively and reads
    // it: the lock is granted once the writer has noticed the rename (a watch on the log
    // folder, also when nobody logs) and let go of the file, so what it reads holds every
    // record that went into the file, and no record goes into it afterwards.
    // Code of this process that moves or deletes the file itself calls this afterwards, so
    // that already its next record goes to the file its name names.
    static void NoticeFolderChanges();

    // Records that could be written neither to the log file nor to the fallback folder.
    static qint64 DroppedRecords();
};
