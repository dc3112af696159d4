/*
 * Starts a fixed table of packages in order and stops them in reverse, using one counter to know
 * how far the start got.
 */
#include "host/HostPackages.h"

#include "Komponenten/UBrevantPackage.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Pomrel280/Pomrel280Package.h"

#include <exception>
#include <iterator>

namespace HostPackages {

namespace {

struct TPackage
{
    const char* Name;
    void (*Start)();
    void (*Stop)();
};

// Started in this order, shut down in the reverse one.
const TPackage kPackages[] = {
    {"Brevant280", &UBrevantPackage::PackageInitialize, &UBrevantPackage::PackageFinalize},
    {"Heskel280", &Heskel280Package::PackageInitialize, &Heskel280Package::PackageFinalize},
    {"Pomrel280", &Pomrel280Package::PackageInitialize, &Pomrel280Package::PackageFinalize},
};

// Entries 0 to g_started - 1 of kPackages are the ones running; starting and stopping both rely on
// this.
int g_started = 0;

// Logs a failure instead of passing it on, so the packages started earlier still get their
// shutdown.
void stop(const TPackage& package) noexcept
{
    try {
        package.Stop();
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("Shutdown of %1 failed").arg(QLatin1String(package.Name)), e);
    } catch (...) {
        TDM1::LogEvent(QStringLiteral("Shutdown of %1 failed").arg(QLatin1String(package.Name)), true);
    }
}

} // namespace

void StartAll()
{
    try {
        for (const TPackage& package : kPackages) {
            package.Start();
            // Counted only after Start returned: if Heskel280 fails, the count is 1 and StopAll
            // stops Brevant280 alone.
            ++g_started;
        }
    } catch (...) {
        StopAll();
        throw;
    }
}

void StopAll() noexcept
{
    // The count drops before the call, so a package is not stopped twice and a repeated StopAll
    // does nothing.
    while (g_started > 0)
        stop(kPackages[--g_started]);
}

} // namespace HostPackages
