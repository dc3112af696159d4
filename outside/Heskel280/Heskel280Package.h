#pragma once
#include "Heskel280Export.h"

#include <functional>

// Start-up and shutdown of the module-forms package. Each unit of the package that fills a
// hook of a lower package (dialog facade, text dialog, password prompt, ...) registers a
// start and a stop step from its own source file:
//
//   static Heskel280Package::TUnitRegistration reg("UPassW", &startUnit, &stopUnit);
//
// The host calls PackageInitialize after the shared components are started and
// PackageFinalize before they shut down. Counted like the other packages: only the first
// start-up and the matching last shutdown act; units start in registration order and stop
// in reverse; a failed start stops the units already started and passes the error on.
namespace Heskel280Package {

struct HESKEL280_EXPORT TUnitRegistration
{
    TUnitRegistration(const char* name, std::function<void()> startUp, std::function<void()> shutDown);
};

HESKEL280_EXPORT void PackageInitialize();
HESKEL280_EXPORT void PackageFinalize();
HESKEL280_EXPORT bool PackageInitialized();

} // namespace Heskel280Package
