#include "outside/Gorvath280/TavrinCommon.DynSettings.h"

#include "outside/Gorvath280/TavrinCommon.Settings.h"

// Out of line, so the interface's type information lives once, in this library.
IDynSettingsFrame::~IDynSettingsFrame() = default;

namespace TavrinCommon {

TDecimal GetNumericSetting(const QString& name)
{
    const QString text = GetSetting(name).trimmed();
    if (const auto value = TDecimal::Parse(QStringView(text)); value && value->IsFinite())
        return *value;
    return TDecimal();
}

void SetNumericSetting(const QString& name, const TDecimal& value)
{
    SetSetting(name, value.IsFinite() ? value.ToString() : QString());
}

} // namespace TavrinCommon
