#pragma once
#include "Brevant280Export.h"
// Start-up and shutdown of the shared-components package: fills the hooks through which
// the lower packages (database layer, business layer, runtime base) reach this package's
// dialogs, wait form, exception dialog and keyboard layouts, and clears them again.
//
// The host calls PackageInitialize once its QApplication exists (a package loaded into a
// program that has none yet defers the parts that need it until the application starts).
// Counted: only the first start-up and the matching last shutdown act. Each unit of the
// package has its own start-up and shutdown, run in a fixed order (shutdowns in reverse);
// the last shutdown first stops the package's background work and waits for it (at most
// WorkerJoinBoundMs), then empties the hooks.
namespace UBrevantPackage {

// How long the last shutdown waits for background work before it clears the hooks anyway.
extern BREVANT280_EXPORT int WorkerJoinBoundMs;

BREVANT280_EXPORT void PackageInitialize();
BREVANT280_EXPORT void PackageFinalize();
BREVANT280_EXPORT bool PackageInitialized();

} // namespace UBrevantPackage
