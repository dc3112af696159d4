/*
 * Pairs start-ups with shutdowns through one shared counter, so the hooks stay set while a
 * start-up is still open.
 */
#include "outside/Pomrel280/Pomrel280Package.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Pomrel280/UFormEditSQL.h"

namespace Pomrel280Package {

namespace {
int g_startCount = 0;
}

void PackageInitialize()
{
    if (g_startCount++ > 0)
        return;
    UFormEditSQL::InitializeUnit();
}

void PackageFinalize()
{
    if (g_startCount == 0) {
        TDM1::LogEvent(QStringLiteral("Pomrel280: shutdown without a matching start-up ignored"));
        return;
    }
    // After two start-ups the first shutdown takes the count from 2 to 1 and stops here.
    if (--g_startCount > 0)
        return;
    UFormEditSQL::FinalizeUnit();
}

bool PackageInitialized()
{
    return g_startCount > 0;
}

} // namespace Pomrel280Package
