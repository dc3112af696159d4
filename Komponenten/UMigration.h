#pragma once
#include "Brevant280Export.h"
// Form-name migration: the names under which module forms are opened today mapped to the
// form class names under which their per-form data (grid layouts and filters, remembered
// values) was stored before, and two one-time migrations of device settings.
#include <QString>

class QSettings;

struct TFormClassTranslate
{
    QString Original;
    QString Translated;
    QString ForErrorMessages;

    TFormClassTranslate() = default;
    explicit TFormClassTranslate(const QString& modulName);

    // The stored name of a module name, or the name unchanged when none is mapped.
    static QString TranslateModulNames(const QString& modulName);

    operator QString() const { return Translated; }
};

namespace UMigration {

BREVANT280_EXPORT QString TranslateInto_mm_formclassname(const QString& modulName);
BREVANT280_EXPORT TFormClassTranslate TranslateInto_mm_formclassnameEx(const QString& modulName);

// Moves the older RFID reader settings into the reader's remembered values, once.
BREVANT280_EXPORT void MigrationTavrinSetting();

// The settings group of the serial-port settings (the registry key of the Windows client).
inline constexpr const char* ComportGroup = "Software/TavrinSQL/Tavrin";
// The group the older serial-port settings were kept under.
inline constexpr const char* LegacyComportGroup = "Software/TavrinSQL/Legacy";
// Copies each of the three serial-port groups from its older place when the new one is
// missing; the older group stays. The first form works on the user's settings.
BREVANT280_EXPORT void MigrationComportGlobal();
BREVANT280_EXPORT void MigrationComportGlobal(QSettings& settings);

// Nothing to delete any more; kept for the program that calls it.
void MigrationDeleteRegistryKeysOrFiles();

} // namespace UMigration
