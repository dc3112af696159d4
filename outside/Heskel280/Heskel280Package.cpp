/*
 * Collects start and stop steps that source files register during static initialization and runs
 * them when the host starts or ends the package. A counter lets nested starts share one run. A
 * second counter records how many units, from the front of the list, have started, and both the
 * normal shutdown and the rollback after a failed start unwind from it.
 */
#include "outside/Heskel280/Heskel280Package.h"

#include "outside/Gorvath280/DM1.h"

#include <QString>

#include <exception>
#include <vector>

namespace Heskel280Package {

namespace {

struct TUnit
{
    QString Name;
    std::function<void()> StartUp;
    std::function<void()> ShutDown;
};

// Function-local so that registrations from other files' static initializers find it built.
std::vector<TUnit>& units()
{
    static std::vector<TUnit> list;
    return list;
}

int g_startCount = 0;
std::size_t g_started = 0; // units whose start-up ran

// Errors are logged and end here, so one failing unit does not keep the others from stopping.
void stopUnit(const TUnit& unit) noexcept
{
    if (!unit.ShutDown)
        return;
    try {
        unit.ShutDown();
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("Shutdown of %1 failed").arg(unit.Name), e);
    } catch (...) {
        TDM1::LogEvent(QStringLiteral("Shutdown of %1 failed").arg(unit.Name), true);
    }
}

void stopStarted() noexcept
{
    // Counts down before the call: with three units started, indexes 2, 1 and 0 are stopped in
    // that order.
    while (g_started > 0)
        stopUnit(units()[--g_started]);
}

} // namespace

TUnitRegistration::TUnitRegistration(const char* name, std::function<void()> startUp,
                                     std::function<void()> shutDown)
{
    units().push_back({QString::fromLatin1(name), std::move(startUp), std::move(shutDown)});
}

void PackageInitialize()
{
    if (g_startCount++ > 0)
        return;
    try {
        for (const TUnit& unit : units()) {
            if (unit.StartUp)
                unit.StartUp();
            // Units without a start step count as well, so their stop step still runs. A unit
            // whose start throws is not counted, and its own stop step is not called.
            ++g_started;
        }
    } catch (...) {
        stopStarted();
        g_startCount = 0;
        throw;
    }
}

void PackageFinalize()
{
    if (g_startCount == 0) {
        TDM1::LogEvent(QStringLiteral("Heskel280: shutdown without a matching start-up ignored"));
        return;
    }
    if (--g_startCount > 0)
        return;
    stopStarted();
}

bool PackageInitialized()
{
    return g_startCount > 0;
}

} // namespace Heskel280Package
