/*
 * Reads the development flag from the settings, but only while DM1 exists and its main connection
 * is open.
 */
#include "outside/Gorvath280/GorvathUtils.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"

namespace UQorRtl::Utils {

bool IsDevelopSystem()
{
    if (!DM1 || !DM1->Connected())
        return false;
    return TavrinCommon::GetBoolSetting(QStringLiteral("IsDevelopSystem"), false);
}

} // namespace UQorRtl::Utils
