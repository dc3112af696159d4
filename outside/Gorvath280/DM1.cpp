/*
 * Implements the session object behind the global DM1: it owns a main and two sync connections,
 * writes the in-memory logs and looks up field aliases. The constructor registers the object and
 * installs the text hooks, Connect empties the caches and then sets the session variables, and the
 * destructor withdraws the hooks. Logs, counters and the alias cache are statics of this file,
 * shared by all callers and not tied to one connection. FLoggingBlock guards the event and SQL
 * logs, FTextBlock the aliases; the two nesting counters are atomic instead.
 */
#include "outside/Gorvath280/DM1.h"

#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDateTime>
#include <QMutexLocker>
#include <algorithm>

TDM1* DM1 = nullptr;

QRecursiveMutex TDM1::FLoggingBlock;
QRecursiveMutex TDM1::FTextBlock;
std::atomic<qint64> TDM1::SetSettingCalls{0};
Hook<void(bool)> TDM1::DMSysScreenCursorSwitchToProc;

namespace {

TLogLines& EventLog()
{
    static TLogLines lines;
    return lines;
}

TLogLines& SqlLog()
{
    static TLogLines lines;
    return lines;
}

TLogLines& SqlMonitor()
{
    static TLogLines lines;
    return lines;
}

std::atomic<int> g_sqlLogDisabled{0};
std::atomic<int> g_hourGlassDepth{0};

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Decrements a nesting counter, never below zero; returns the value before.
int Leave(std::atomic<int>& depth)
{
    int value = depth.load();
    // A failed exchange reloads value, so the loop retries with the current depth. If two threads
    // leave at depth 1, one gets 1 and the other 0, and just one of them sees the step to zero.
    while (value > 0 && !depth.compare_exchange_weak(value, value - 1)) {
    }
    return value;
}

// Field-alias cache: keyed by upper-case field name and lower-case table name ("" for all tables).
struct FieldAliasCache {
    bool loaded = false;
    QHash<QString, TFieldAliasRow> rows;
    std::optional<TFieldAliasRow> selected;
};

FieldAliasCache& Aliases()
{
    static FieldAliasCache cache;
    return cache;
}

QString AliasKey(const QString& field, const QString& table)
{
    // The line break keeps field and table apart, so "AB" with "C" and "A" with "BC" give
    // different keys. Field " Name " in table "Kunden" becomes "NAME", a line break, "kunden".
    return field.trimmed().toUpper() + u'\n' + table.trimmed().toLower();
}

void LoadAliases(FieldAliasCache& cache)
{
    // Without a connection the cache stays marked as not loaded, so a lookup made too early finds
    // nothing but the next one tries again.
    if (cache.loaded || !DM1 || !DM1->Connected())
        return;
    // IS DISTINCT FROM also keeps rows whose fa_constraints is null; a plain <> would drop them.
    const TPgResult r = DM1->GetQorDatabase().Select(QStringLiteral(
        "SELECT fa_fieldname, fa_tablename, fa_textno, fa_hint, fa_displayformat, fa_editformat, fa_imageindex, "
        "fa_constraints, fa_linkmodules, fa_wawipos_map FROM fieldalias "
        "WHERE fa_constraints IS DISTINCT FROM '*DELETED*'"));
    cache.rows.clear();
    for (int i = 0; i < r.RowCount(); ++i) {
        TFieldAliasRow row;
        row.FieldName = r.Text(i, 0);
        row.TableName = r.Text(i, 1);
        // A null text number becomes 0, which GetFieldAliasE treats as "no text"; a null image
        // index becomes -1, since 0 may be a real index.
        row.TextNo = r.IsNull(i, 2) ? 0 : r.Value(i, 2).toInt();
        row.Hint = r.Text(i, 3);
        row.DisplayFormat = r.Text(i, 4);
        row.EditFormat = r.Text(i, 5);
        row.ImageIndex = r.IsNull(i, 6) ? -1 : r.Value(i, 6).toInt();
        row.Constraints = r.Text(i, 7);
        row.LinkModules = r.Text(i, 8);
        row.WawiPosMap = r.Text(i, 9);
        cache.rows.insert(AliasKey(row.FieldName, row.TableName), row);
    }
    // Set only after the rows are in, so a query that throws leaves the cache to be loaded by the
    // next lookup.
    cache.loaded = true;
}

// The alias of (field, table), else of (field, every table). Call with FTextBlock held.
const TFieldAliasRow* FindAlias(const QString& field, const QString& table)
{
    // The returned pointer leads into the cache's hash and is valid only until the rows change,
    // hence the lock the caller must hold while using it.
    FieldAliasCache& cache = Aliases();
    LoadAliases(cache);
    if (field.trimmed().isEmpty())
        return nullptr;
    if (!table.trimmed().isEmpty())
        if (auto it = cache.rows.constFind(AliasKey(field, table)); it != cache.rows.constEnd())
            return &*it;
    if (auto it = cache.rows.constFind(AliasKey(field, {})); it != cache.rows.constEnd())
        return &*it;
    return nullptr;
}

} // namespace

TDM1::TDM1(QObject* parent)
    : QObject(parent)
    , m_main(std::make_unique<TQorConnection>())
    , m_syncLocal(std::make_unique<TQorConnection>())
    , m_syncSync(std::make_unique<TQorConnection>())
{
    setObjectName(QStringLiteral("DM1"));
    m_syncLocal->AssignFromMain = true;
    m_syncLocal->AssignWithLogin = true;
    m_syncLocal->AssignAddName = QStringLiteral("SyncLocal");
    m_syncSync->AssignAddName = QStringLiteral("SyncDB");
    DM1 = this;
    // While a session exists, the runtime base's texts come from the text table. A missing
    // text stays a marker ("xtt" and the number) that a later expansion can still translate.
    RtlDialog::FMakeText = [](int txtNr) {
        return TavrinCommon::makeText(txtNr, QStringLiteral("xtt") + QString::number(txtNr));
    };
    EQorException::SetExpandAllXTT([](const QString& text) { return TavrinCommon::XTTExpandAll(text); });
}

TDM1::~TDM1()
{
    // Only the object still registered in DM1 clears the hooks. If a newer one has taken over, the
    // hooks stay in place for it.
    if (DM1 == this) {
        DM1 = nullptr;
        RtlDialog::FMakeText = nullptr;
        EQorException::SetExpandAllXTT(nullptr);
    }
    Cache_ClearSettingCache();
    ReloadTextX();
    ReloadFieldAlias();
}

void TDM1::Connect()
{
    // Connecting comes first: the settings read below and the set_config call need the open
    // session, and the caches are emptied before anything is read through them.
    m_main->Connect();
    // A new session may see other settings, texts, aliases and statements.
    Cache_ClearSettingCache();
    ReloadTextX();
    ReloadFieldAlias();
    m_main->GetQorDatabase().StandardSQL_ClearCache();
    LogEvent(QStringLiteral("Connect: %1@%2:%3/%4").arg(FGetUsername(), FGetHost()).arg(FGetPort()).arg(FGetDB()));
    // Session variables the database functions read: language column and client version.
    const int langc = std::clamp(TavrinCommon::GetIntegerSetting(QStringLiteral("LangC"), 0), 0, 8);
    // The third argument false makes both values last for the whole session rather than just the
    // current transaction.
    GetQorDatabase().ExecSql(QStringLiteral("SELECT set_config('tavrin.langc', :langc, false), "
                                            "set_config('tavrin.clientversion', :version, false)"),
                             {QString::number(langc), UQorRtl::Constants::TavrinClientVersion.left(11)});
    m_kunde = TavrinCommon::GetSetting(QStringLiteral("Kunde")).trimmed();
    if (auto* constants = UQorRtl::Constants::CurrentSession_UConstants()) {
        constants->DM1_Database = FGetDB();
        constants->DM1_Username = FGetUsername();
    }
}

void TDM1::Disconnect()
{
    m_syncLocal->Disconnect();
    m_syncSync->Disconnect();
    m_main->Disconnect();
    m_kunde.clear();
}

void TDM1::DeleteBlob(qint64 oid)
{
    // No large object has oid 0, so an empty reference is skipped without a query.
    if (oid <= 0)
        return;
    GetQorDatabase().ExecSql(QStringLiteral("SELECT lo_unlink(:oid::oid)"), {oid});
}

void TDM1::RaiseZ48Exception(const QString& message, QObject* sender)
{
    QString text = message;
    // The hook's name for the sender wins over its objectName; a sender with neither leaves the
    // message without a prefix.
    const auto componentName = TavrinCommon::GetComponentName.Get();
    if (sender && componentName)
        text = (*componentName)(sender) + QStringLiteral(": ") + message;
    else if (sender && !sender->objectName().isEmpty())
        text = sender->objectName() + QStringLiteral(": ") + message;
    throw Exception(text);
}

void TDM1::ScreenCursorSwitchToHoureGlass(bool on)
{
    if (on) {
        // Calls nest, and only the outermost pair reaches the hook: on, on, off, off calls it with
        // true at the first and false at the last.
        if (g_hourGlassDepth.fetch_add(1) == 0)
            if (const auto proc = DMSysScreenCursorSwitchToProc.Get())
                (*proc)(true);
        return;
    }
    // An unmatched "off" must not drive the depth below zero.
    if (Leave(g_hourGlassDepth) == 1)
        if (const auto proc = DMSysScreenCursorSwitchToProc.Get())
            (*proc)(false);
}

int TDM1::HourGlassDepth()
{
    return g_hourGlassDepth.load();
}

void TDM1::LogEvent(const QString& text, bool always) noexcept
{
    // The function is noexcept, so an exception escaping here, such as from a failed allocation,
    // would end the program. Losing the log line is preferred.
    try {
        QMutexLocker guard(&FLoggingBlock);
        // Here the always flag only selects the " ! " marker; lines without it are stored as well.
        EventLog().Add(Stamp() + (always ? QStringLiteral(" ! ") : QStringLiteral("   ")) + text);
    } catch (...) {
    }
}

void TDM1::LogEvent(const QString& text, const std::exception& error) noexcept
{
    try {
        // Errors of the runtime base are logged with class name and message, others with what()
        // read as UTF-8.
        const auto* e = dynamic_cast<const Exception*>(&error);
        const QString message = e ? e->ClassName() + QStringLiteral(": ") + e->Message()
                                  : QString::fromUtf8(error.what());
        LogEvent(text + QStringLiteral(" > ") + message, true);
    } catch (...) {
    }
}

void TDM1::LogEventFmt(const QString& format, const QVariantList& args, bool always) noexcept
{
    QString text;
    try {
        text = TavrinCommon::Format(format, args);
    } catch (...) {
        // A wrong format still leaves a trace of what was meant.
        text = format;
        for (const QVariant& a : args)
            text += QStringLiteral(" [") + a.toString() + u']';
    }
    LogEvent(text, always);
}

bool TDM1::ExistsZ48Events()
{
    return true;
}

void TDM1::GetZ48Events(QStringList* target, bool clear)
{
    QMutexLocker guard(&FLoggingBlock);
    // A null target forces clearing, whatever the clear argument says.
    EventLog().Take(target, clear || target == nullptr);
}

void TDM1::UserLog(const QString& category, const QString& text, int options) noexcept
{
    // Only the lowest bit of options counts: 1 and 3 mark the line as always, 0 and 2 do not.
    LogEvent(u'[' + category + QStringLiteral("] ") + text, (options & 1) != 0);
}

void TDM1::AddSQLLog(const QString& connectionName, const QString& sql) noexcept
{
    // Tested before the lock is taken, so a disabled log costs each statement only one atomic
    // read.
    if (g_sqlLogDisabled.load() > 0)
        return;
    try {
        QMutexLocker guard(&FLoggingBlock);
        SqlLog().Add(Stamp() + QStringLiteral(" [") + connectionName + QStringLiteral("] ") + sql);
    } catch (...) {
    }
}

bool TDM1::ExistsSQLLog()
{
    return true;
}

void TDM1::GetSQLLog(QStringList* target, bool clear, bool append)
{
    QMutexLocker guard(&FLoggingBlock);
    SqlLog().Take(append ? target : nullptr, clear);
}

void TDM1::DisableSQLLog()
{
    // Disabling nests: after two calls, logging resumes only with the second EnableSQLLog. A
    // surplus EnableSQLLog has no effect, because Leave stops at zero.
    ++g_sqlLogDisabled;
}

void TDM1::EnableSQLLog()
{
    Leave(g_sqlLogDisabled);
}

bool TDM1::SQLLogEnabled()
{
    return g_sqlLogDisabled.load() == 0;
}

void TDM1::Add2SQLMonitor(const QString& text) noexcept
{
    SqlMonitor().Add(Stamp() + u' ' + text);
}

void TDM1::GetSQLMonitor(QStringList* target, bool clear)
{
    SqlMonitor().Take(target, clear);
}

void TDM1::ReloadFieldAlias()
{
    QMutexLocker guard(&FTextBlock);
    // Only the flag and the data are reset; the query runs again at the next lookup, which needs a
    // connection by then.
    Aliases().loaded = false;
    Aliases().rows.clear();
    Aliases().selected.reset();
}

bool TDM1::SelectFieldAlias(const QString& fieldName, const QString& tableName)
{
    QMutexLocker guard(&FTextBlock);
    const TFieldAliasRow* row = FindAlias(fieldName, tableName);
    // The row is copied, so the selection does not depend on a pointer into the hash once the lock
    // is released.
    if (row)
        Aliases().selected = *row;
    else
        Aliases().selected.reset();
    return row != nullptr;
}

std::optional<TFieldAliasRow> TDM1::SelectedFieldAlias()
{
    QMutexLocker guard(&FTextBlock);
    return Aliases().selected;
}

QString TDM1::GetFieldAliasE(const QString& fieldName, const QString& tableName, const QString& defaultText)
{
    QMutexLocker guard(&FTextBlock);
    const TFieldAliasRow* row = FindAlias(fieldName, tableName);
    if (!row || row->TextNo <= 0)
        return defaultText;
    const QString text = TavrinCommon::makeText(row->TextNo, QStringLiteral("*"));
    // A result starting with "?xtt" counts as a missing text, so the caller gets its default
    // instead of a marker.
    return text.startsWith(QLatin1String("?xtt")) ? defaultText : text;
}

QString TDM1::GetFieldAlias(const QString& fieldName, const QString& tableName)
{
    // The field name is its own fallback, so a column without an alias or text still has a
    // caption.
    return GetFieldAliasE(fieldName, tableName, fieldName);
}

QString TDM1::GetFieldAliasHint(const QString& fieldName, const QString& tableName)
{
    QMutexLocker guard(&FTextBlock);
    const TFieldAliasRow* row = FindAlias(fieldName, tableName);
    if (!row)
        return {};
    // The hint may contain text markers, which are expanded at each call, so it follows the texts
    // valid at that moment rather than those at load time.
    return TavrinCommon::XTTExpandAll(row->Hint);
}
