#pragma once
// Rules of the SQL console's stored state and of its query parameters, without a window:
// the pair lists of the settings store, the backup file, parameter lines, the parameter
// history, system parameters and the pick list.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace UExecSql {

using TPairList = QList<QPair<QString, QString>>;

// Longest stored pair list; older pairs go first.
inline constexpr int kListTextCap = 32767;
// Tabs after the first that come back at the next start.
inline constexpr int kStoredTabs = 34;
inline constexpr int kDefaultListWidth = 75;

// The stored form of a pair list: names and values appended in order, the oldest pairs
// dropped (in one pass) while the text is longer than `cap`, the leading separator dropped.
QString PairsToListText(const TPairList& pairs, int cap = kListTextCap);
TPairList ListTextToPairs(const QString& text);

// Codes of the stored options.
enum TQueryInThreadsCode { qtcDefault = 0, qtcNever = 1, qtcAlways = 2, qtcRealThread = 3 };
enum TQueryIsClassCode { qccQorQuery2 = 0, qccServSql2 = 1, qccPgQuery = 2 };

// What the backup file holds.
struct TConsoleState
{
    QString Sql;
    QString Notes;
    TPairList Tabs; // caption and text of each tab after the first, in page order
    int Page = 0;
    int ParamsPage = 0;
    QString Params; // stored pair list of the parameter history
    int ParamsCurWidth = kDefaultListWidth;
    int ParamsOldWidth = kDefaultListWidth;
    bool SaveColumnWidth = false;
    QString ColumnWidth; // stored pair list of field names and widths
    bool DoubleClickIsZoom = false;
    bool ZoomWithControl = false;
    bool NoIsolatedConnect = false;
    int QueryInThreads = qtcDefault;
    int QueryIsClass = qccQorQuery2;
    bool operator==(const TConsoleState&) const = default;
};

inline const QString kBackupClientId = QStringLiteral("BACKUP");
inline const QString kBackupFileName = QStringLiteral("ExecSqlBackup.json");
// The byte-order mark, then one JSON object with every key in a fixed order.
QByteArray BackupWrite(const TConsoleState& state);
// Throws an Exception with "Fehler beim Laden der Datei" (nothing parsed) or
// "Fehler beim Laden der Datei (Item n)" (not a backup of the console).
TConsoleState BackupRead(const QByteArray& bytes);

// ---- parameters ----
inline const QString kNullMarker = QStringLiteral("<NULL>");
inline constexpr QChar kHistorySeparator = QChar(0x2592);
inline constexpr int kHistoryDepth = 5;

// The empty marker of a row: "<NULL>" for a parameter, empty for a macro ("&name").
QString EmptyMarker(const QString& rowName);
bool IsEmptyMarker(const QString& rowName, const QString& value);
// LANG, LANGC, timestamp, &timestamp, TavrinClientVersion, &TavrinClientVersion (any case).
bool IsSysParam(const QString& name);

struct TSysParamSource
{
    QDateTime Now;
    QString Lang;
    int LangNr = 0;
    QString ClientVersion;
    std::function<QString(const QString&)> EscapeString; // SQL literal of a text
};
// The value of a system parameter (timestamp_full_string included); nothing for other names.
std::optional<QString> SysParamValue(const QString& name, const TSysParamSource& source);

// Parameter lines of a text: a line that (trimmed on the right) starts with ":" or "&" and
// holds ")=". GetParamsFromSQL's form: from the last line to the first, each + CR LF.
bool IsParamLine(const QString& line);
QString ParamLinesOf(const QString& text);
struct TParamLine
{
    QString Name; // "&" kept for macros, ":" dropped
    QString Value;
};
std::optional<TParamLine> ParseParamLine(const QString& line);
// Name/value pairs of the text's parameter lines; a name given twice keeps its upper line.
TPairList ParamValuesFromText(const QString& text);

// The history with `value` moved to (or added at) its end, at most five entries. A value
// holding the separator would split: the history stays as it is.
QString HistoryAdd(const QString& history, const QString& value);
QStringList HistoryValues(const QString& history);

// The pick list of a parameter: its history values not in the fixed list (newest first,
// then an empty line) and the fixed entries: <NULL>, False, True, dates of the year, month
// and week (locale's date text and week start), today, ends of week, month and year.
QStringList ParamPickList(const QDate& today, const QLocale& locale, const QStringList& history);

} // namespace UExecSql
