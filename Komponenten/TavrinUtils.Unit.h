#pragma once
#include "Brevant280Export.h"
// Start-up and shutdown of the dialog-routine unit: the load trace of the package and the
// hooks through which the lower packages reach the dialog routines, the program starter
// and the form-value routines.
#include <QString>

namespace TavrinUtils {

// Writes the load trace "LOAD", then fills the hooks.
BREVANT280_EXPORT void InitializeUnit();
// Writes the load trace "UNLOAD", then empties the hooks.
BREVANT280_EXPORT void FinalizeUnit();
// File name of the shared object that holds this package.
BREVANT280_EXPORT QString PackageFileName();

} // namespace TavrinUtils
