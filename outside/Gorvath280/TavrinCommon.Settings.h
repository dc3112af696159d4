#pragma once
// Settings and remembered values.
//
// Settings are rows of the table `settings` (key `s_vari`, value `s_inha`), shared by all
// users; per-user keys end in a tilde and the user name ("Text0_AutoTextNr~anna"). Reads go
// through a cache that TDM1::Cache_ClearSettingCache empties; writes update it.
//
// Remembered values belong to the logged-in database user (table `lastvalues`): the last
// input of a control, sizes of popups, small states. A value saved with `allDatabases`
// is also kept in the local per-user store, so it is found again in another database.
#include <QString>
#include <QVariant>

namespace TavrinCommon {

// The setting's text; empty when it does not exist. `upperCase` returns it in upper case.
QString GetSetting(const QString& name, bool upperCase = false);
QString GetTextSetting(const QString& name);
// True for T, TRUE, 1, Y, YES, J, JA (any case); `defaultValue` when the setting is empty.
bool GetBoolSetting(const QString& name, bool defaultValue = false);
// The setting as a whole number; `defaultValue` when empty or not a number.
int GetIntegerSetting(const QString& name, int defaultValue = 0);
bool ExistsSetting(const QString& name);

void SetSetting(const QString& name, const QString& value);
void SetSetting(const QString& name, const char* value);
void SetSetting(const QString& name, int value);
void SetSetting(const QString& name, bool value); // stored as "T" or "F"
void SetTextSetting(const QString& name, const QString& value);

// Remembered values of the current user.
bool ExistsLastVal(const QString& key);
QString LoadLastVal(const QString& key, const QString& defaultValue = {});
int LoadLastValInt(const QString& key, int defaultValue = 0);
bool LoadLastValBool(const QString& key, bool defaultValue = false);
void SaveLastVal(const QString& key, const QString& value, bool allDatabases = false);
void SaveLastValInt(const QString& key, int value, bool allDatabases = false);
void SaveLastValBool(const QString& key, bool value, bool allDatabases = false);
// Stores nothing for an empty (or blank) value, so a remembered value is not wiped by an empty edit.
void SaveLastValIfNotEmpty(const QString& key, const QString& value, bool allDatabases = false);

// The file of the local per-user store; a file under the user's configuration folder by default.
void SetLocalStoreFile(const QString& fileName);
QString LocalStoreFile();

} // namespace TavrinCommon
