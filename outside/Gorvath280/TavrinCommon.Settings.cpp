/*
 * Reads and writes two kinds of values over the connection DM1 supplies. Settings pass through one
 * process-wide cache keyed by lower-case name: a read fills it, a write goes to the database first
 * and then to the cache, and TDM1 empties it through the same object. Remembered values bypass
 * that cache: a load asks the table, then a local INI file, then takes the caller's default. The
 * typed variants convert to or from text and delegate to the text functions, so both kinds are
 * stored as text alone.
 */
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.StringsHelper.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <optional>

namespace TavrinCommon {

namespace {

// Hold lock for any access to values. Keys must be lowered first, because QHash compares exactly
// while the SQL compares with lower().
struct SettingCache {
    QMutex lock;
    QHash<QString, QString> values; // lower-case key -> value ("" for a missing setting)
};

TQorDatabase& Database()
{
    if (!DM1)
        throw Exception(QStringLiteral("Keine Datenbankverbindung (DM1 fehlt)"));
    return DM1->GetQorDatabase();
}

QMutex g_storeLock;
QString g_storeFile;

QString CurrentUser()
{
    return DM1 ? DM1->FGetUsername() : QString();
}

} // namespace

static SettingCache& SettingsCache()
{
    static SettingCache cache;
    return cache;
}

// The cache keeps the text as stored and upper case is applied on return, so calls with and
// without upperCase share one entry. A missing setting is cached as well and costs no second
// query.
QString GetSetting(const QString& name, bool upperCase)
{
    const QString key = name.toLower();
    QString value;
    bool cached = false;
    {
        QMutexLocker guard(&SettingsCache().lock);
        if (auto it = SettingsCache().values.constFind(key); it != SettingsCache().values.constEnd()) {
            value = *it;
            cached = true;
        }
    }
    if (!cached) {
        value = Database().LoadStr(QStringLiteral("SELECT s_inha FROM settings WHERE lower(s_vari) = lower(:name)"), {name});
        // QMutex is not recursive: the guard of the lookup above has to be gone by here, or this
        // line would deadlock.
        QMutexLocker guard(&SettingsCache().lock);
        SettingsCache().values.insert(key, value);
    }
    return upperCase ? value.toUpper() : value;
}

QString GetTextSetting(const QString& name)
{
    return GetSetting(name);
}

// Asks the database directly, since a cached "" cannot tell a missing setting from an empty one.
bool ExistsSetting(const QString& name)
{
    return Database().LoadBool(QStringLiteral("SELECT true FROM settings WHERE lower(s_vari) = lower(:name)"), {name});
}

bool GetBoolSetting(const QString& name, bool defaultValue)
{
    return TStringsHelper::TextToBool(GetSetting(name), defaultValue);
}

int GetIntegerSetting(const QString& name, int defaultValue)
{
    return VarAsInt(GetSetting(name), defaultValue);
}

void SetSetting(const QString& name, const QString& value)
{
    // The database comes first: if the statement throws, the cache keeps its previous value.
    Database().ExecSql(QStringLiteral("SELECT tsystem.settings__set(:name, :value)"), {name, value});
    ++TDM1::SetSettingCalls;
    QMutexLocker guard(&SettingsCache().lock);
    SettingsCache().values.insert(name.toLower(), value);
}

// Without this overload a string literal would pick the bool version, as pointer to bool is a
// built-in conversion and beats the one to QString; "abc" would be stored as "T".
void SetSetting(const QString& name, const char* value)
{
    SetSetting(name, QString::fromUtf8(value));
}

void SetSetting(const QString& name, int value)
{
    SetSetting(name, QString::number(value));
}

void SetSetting(const QString& name, bool value)
{
    SetSetting(name, value ? QStringLiteral("T") : QStringLiteral("F"));
}

void SetTextSetting(const QString& name, const QString& value)
{
    SetSetting(name, value);
}

// The store is opened anew for each load and save, so a changed file name applies from the next
// access on.
void SetLocalStoreFile(const QString& fileName)
{
    QMutexLocker guard(&g_storeLock);
    g_storeFile = fileName;
}

QString LocalStoreFile()
{
    QMutexLocker guard(&g_storeLock);
    if (!g_storeFile.isEmpty())
        return g_storeFile;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/TavrinERP/lastvalues.ini");
}

namespace {

std::optional<QString> LocalLoad(const QString& key)
{
    QSettings store(LocalStoreFile(), QSettings::IniFormat);
    store.beginGroup(CurrentUser());
    const QVariant v = store.value(key.toLower());
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void LocalSave(const QString& key, const QString& value)
{
    QSettings store(LocalStoreFile(), QSettings::IniFormat);
    store.beginGroup(CurrentUser());
    store.setValue(key.toLower(), value);
}

std::optional<QString> DbLoad(const QString& key)
{
    const TPgResult r = Database().Select(
        QStringLiteral("SELECT lv_value FROM lastvalues WHERE lv_user = :user AND lower(lv_key) = lower(:key)"),
        {CurrentUser(), key});
    // No row and an empty stored value differ: with a row holding "", ExistsLastVal is true and
    // LoadLastVal returns "" instead of the default.
    if (r.RowCount() == 0)
        return std::nullopt;
    return r.Text(0, 0);
}

} // namespace

bool ExistsLastVal(const QString& key)
{
    return DbLoad(key).has_value() || LocalLoad(key).has_value();
}

QString LoadLastVal(const QString& key, const QString& defaultValue)
{
    if (auto v = DbLoad(key))
        return *v;
    if (auto v = LocalLoad(key))
        return *v;
    return defaultValue;
}

int LoadLastValInt(const QString& key, int defaultValue)
{
    return VarAsInt(LoadLastVal(key), defaultValue);
}

// Accepts fewer words than GetBoolSetting: "JA" or "Y" gives false here.
bool LoadLastValBool(const QString& key, bool defaultValue)
{
    const QString v = LoadLastVal(key).trimmed().toUpper();
    if (v.isEmpty())
        return defaultValue;
    return v == QLatin1String("T") || v == QLatin1String("TRUE") || v == QLatin1String("1");
}

void SaveLastVal(const QString& key, const QString& value, bool allDatabases)
{
    Database().ExecSql(QStringLiteral(
        "INSERT INTO lastvalues (lv_user, lv_key, lv_value) VALUES (:user, :key, :value) "
        "ON CONFLICT (lv_user, lower(lv_key)) DO UPDATE SET lv_value = EXCLUDED.lv_value, modified_date = currenttime()"),
        {CurrentUser(), key, value});
    // Reached only when the database write did not throw.
    if (allDatabases)
        LocalSave(key, value);
}

void SaveLastValInt(const QString& key, int value, bool allDatabases)
{
    SaveLastVal(key, QString::number(value), allDatabases);
}

void SaveLastValBool(const QString& key, bool value, bool allDatabases)
{
    SaveLastVal(key, value ? QStringLiteral("T") : QStringLiteral("F"), allDatabases);
}

void SaveLastValIfNotEmpty(const QString& key, const QString& value, bool allDatabases)
{
    if (value.trimmed().isEmpty())
        return;
    SaveLastVal(key, value, allDatabases);
}

} // namespace TavrinCommon

void TDM1::Cache_ClearSettingCache(const QString& names)
{
    auto& cache = TavrinCommon::SettingsCache();
    QMutexLocker guard(&cache.lock);
    if (names.trimmed().isEmpty()) {
        cache.values.clear();
        return;
    }
    // Blanks around the commas are allowed: "LangC, Other" drops the keys "langc" and "other".
    for (const QString& name : names.split(u',', Qt::SkipEmptyParts))
        cache.values.remove(name.trimmed().toLower());
}
