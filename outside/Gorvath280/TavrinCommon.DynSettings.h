#pragma once
#include "Gorvath280Export.h"
// What the settings pages of the dynamic settings dialog share with the database layer:
// the interface of a page that stores its own settings, and numeric settings.
#include "platform/core/Decimal.h"

#include <QString>

// A settings page (frame) that reads and writes its own settings. The dialog finds it on a
// control by dynamic_cast.
class GORVATH280_EXPORT IDynSettingsFrame
{
public:
    virtual ~IDynSettingsFrame();
    virtual void SaveSettings() = 0;
    virtual void LoadSettings() = 0;
    // True while the page fills its controls.
    virtual bool isLoading() = 0;
    // True after the user changed a value since the last load or save.
    virtual bool isChanged() = 0;
};

namespace TavrinCommon {
// The setting as an exact decimal; 0 when it is empty or not a number.
GORVATH280_EXPORT TDecimal GetNumericSetting(const QString& name);
// Stores the decimal's exact text (NaN and infinities store an empty setting).
GORVATH280_EXPORT void SetNumericSetting(const QString& name, const TDecimal& value);
} // namespace TavrinCommon
