#pragma once
#include "Gorvath280Export.h"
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
GORVATH280_EXPORT QString GetSetting(const QString& name, bool upperCase = false);
QString GetTextSetting(const QString& name);
// True for T, TRUE, 1, Y, YES, J, JA (any case); `defaultValue` when the setting is empty.
GORVATH280_EXPORT bool GetBoolSetting(const QString& name, bool defaultValue = false);
// The setting as a whole number; `defaultValue` when empty or not a number.
GORVATH280_EXPORT int GetIntegerSetting(const QString& name, int defaultValue = 0);
bool ExistsSetting(const QString& name);

GORVATH280_EXPORT void SetSetting(const QString& name, const QString& value);
GORVATH280_EXPORT void SetSetting(const QString& name, const char* value);
GORVATH280_EXPORT void SetSetting(const QString& name, int value);
GORVATH280_EXPORT void SetSetting(const QString& name, bool value); // stored as "T" or "F"
void SetTextSetting(const QString& name, const QString& value);

// Remembered values of the current user.
GORVATH280_EXPORT bool ExistsLastVal(const QString& key);
GORVATH280_EXPORT QString LoadLastVal(const QString& key, const QString& defaultValue = {});
GORVATH280_EXPORT int LoadLastValInt(const QString& key, int defaultValue = 0);
GORVATH280_EXPORT bool LoadLastValBool(const QString& key, bool defaultValue = false);
GORVATH280_EXPORT void SaveLastVal(const QString& key, const QString& value, bool allDatabases = false);
GORVATH280_EXPORT void SaveLastValInt(const QString& key, int value, bool allDatabases = false);
GORVATH280_EXPORT void SaveLastValBool(const QString& key, bool value, bool allDatabases = false);
// Stores nothing for an empty (or blank) value, so a remembered value is not wiped by an empty edit.
GORVATH280_EXPORT void SaveLastValIfNotEmpty(const QString& key, const QString& value, bool allDatabases = false);

// The file of the local per-user store; a file under the user's configuration folder by default.
GORVATH280_EXPORT void SetLocalStoreFile(const QString& fileName);
QString LocalStoreFile();

} // namespace TavrinCommon
