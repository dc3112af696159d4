#pragma once
#include "Gorvath280Export.h"
// The session data module: the main connection and its login, the two synchronisation
// connections, the event log, the SQL log and monitor, the hour-glass switch, and the
// shared caches of settings, UI texts and field aliases.
//
// One instance exists per logged-in session; `DM1` points to it (nullptr before login).
// Logging and cache look-ups are class methods so that code without a session can call
// them: logging then still works, look-ups answer as for an unknown key.
#include "platform/core/Hook.h"
#include "outside/Gorvath280/GorvathLog.h"
#include "outside/Gorvath280/QorDB.h"

#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QVariant>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// One cached row of `fieldalias`.
struct TFieldAliasRow {
    QString FieldName;
    QString TableName;
    int TextNo = 0;
    QString Hint;
    QString DisplayFormat;
    QString EditFormat;
    int ImageIndex = -1;
    QString Constraints;
    QString LinkModules;
    QString WawiPosMap;
};

class GORVATH280_EXPORT TDM1 : public QObject
{
    Q_OBJECT

public:
    explicit TDM1(QObject* parent = nullptr);
    ~TDM1() override;

    // Main connection and its login.
    TQorConnection& GetConnection() { return *m_main; }
    TQorDatabase& GetQorDatabase() { return m_main->GetQorDatabase(); }
    QString FGetHost() const { return m_main->Server; }
    int FGetPort() const { return m_main->Port; }
    QString FGetDB() const { return m_main->Database; }
    QString FGetUsername() const { return m_main->Username; }
    QString FGetPW() const { return m_main->Password(); }
    void FSetHost(const QString& host) { m_main->Server = host; }
    void FSetPort(int port) { m_main->Port = port; }
    void FSetDB(const QString& db) { m_main->Database = db; }
    void FSetUsername(const QString& user) { m_main->Username = user; }
    void FSetPW(const QString& password) { m_main->SetPassword(password); }

    // Connects the main connection, sets the session variables of the client (language
    // column, client version) and fills the process constants; raises on failure.
    void Connect();
    void Disconnect();
    bool Connected() const { return m_main->Connected(); }

    // The synchronisation connections: the local database (a copy of the main login) and
    // the central sync database (its own login, set by the caller).
    TQorConnection& Syncro_LocalDB() { return *m_syncLocal; }
    TQorConnection& Syncro_SyncDB() { return *m_syncSync; }

    // Administrator mode of the session.
    bool FIsAdmin = false;

    // The installation's customer code: the setting "Kunde", read at Connect (trimmed;
    // empty when the installation has none). Customer-specific rows (r_kunde, f2_kunde,
    // mm_kunde, ...) are compared with it.
    QString FGetKunde() const { return m_kunde; }

    // Removes a large object; nothing for oid 0 or below.
    void DeleteBlob(qint64 oid);
    // Raises the base exception with the message, prefixed by the sender's name path.
    [[noreturn]] static void RaiseZ48Exception(const QString& message, QObject* sender = nullptr);

    // Hour-glass cursor, nested: the first "on" switches it on, the matching last "off" back.
    static void ScreenCursorSwitchToHoureGlass(bool on);
    static int HourGlassDepth();
    // Set by the user-interface layer: shows (true) or restores (false) the wait cursor.
    static Hook<void(bool on)> DMSysScreenCursorSwitchToProc;

    // Event log: one line per call, with a time stamp; never raises.
    static void LogEvent(const QString& text, bool always = false) noexcept;
    static void LogEvent(const QString& text, const std::exception& error) noexcept;
    static void LogEventFmt(const QString& format, const QVariantList& args, bool always = false) noexcept;
    static bool ExistsZ48Events();
    static void GetZ48Events(QStringList* target, bool clear);
    // A categorised line for diagnostics (profiling, missing fields) in the event log.
    static void UserLog(const QString& category, const QString& text, int options = 0) noexcept;

    // SQL log: the statements run through the database objects (passwords masked).
    static void AddSQLLog(const QString& connectionName, const QString& sql) noexcept;
    static bool ExistsSQLLog();
    // Appends the lines collected since the last clearing to `target` (when `append` and a
    // target is given) and forgets them when `clear`: (list, true, true) takes them,
    // (nullptr, true, false) discards them.
    static void GetSQLLog(QStringList* target, bool clear, bool append);
    // Nested switch of the SQL log (for work that would flood it).
    static void DisableSQLLog();
    static void EnableSQLLog();
    static bool SQLLogEnabled();
    // SQL monitor: free-form lines about database work (notices, sync steps).
    static void Add2SQLMonitor(const QString& text) noexcept;
    static void GetSQLMonitor(QStringList* target, bool clear);

    // Locks held by callers around several look-ups (both re-entrant).
    static QRecursiveMutex FLoggingBlock;
    static QRecursiveMutex FTextBlock;

    // Settings cache: clears the named settings (comma list), all of them for an empty list.
    static void Cache_ClearSettingCache(const QString& names = {});
    static std::atomic<qint64> SetSettingCalls;

    // UI texts: drops the text cache (the next makeText reads the table again).
    static void ReloadTextX();

    // Field aliases.
    static void ReloadFieldAlias();
    // Positions the alias cache on (field, table), falling back to the alias for every
    // table; false when there is none. SelectedFieldAlias() then gives the row.
    static bool SelectFieldAlias(const QString& fieldName, const QString& tableName = {});
    static std::optional<TFieldAliasRow> SelectedFieldAlias();
    // The caption of a field: the text of its alias, else the field name unchanged.
    static QString GetFieldAlias(const QString& fieldName, const QString& tableName = {});
    // As GetFieldAlias, but `defaultText` when the field has no alias with a caption.
    static QString GetFieldAliasE(const QString& fieldName, const QString& tableName, const QString& defaultText);
    // The alias's hint ("xtt<number>" translated); empty when none.
    static QString GetFieldAliasHint(const QString& fieldName, const QString& tableName = {});

private:
    std::unique_ptr<TQorConnection> m_main;
    std::unique_ptr<TQorConnection> m_syncLocal;
    std::unique_ptr<TQorConnection> m_syncSync;
    QString m_kunde;
};

// The session's data module; nullptr before login.
extern GORVATH280_EXPORT TDM1* DM1;
