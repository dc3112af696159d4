#pragma once
#include "Brevant280Export.h"
// Registration of the status bar, tab, radio group, enum combo, button, memo, splitter
// and balloon-hint families: classes into the class registry, the two status-bar panel
// styles by name, and their form-text rules. Called by the package start-up and shutdown.
namespace QorControlsFamilies {
BREVANT280_EXPORT void Register();
BREVANT280_EXPORT void Unregister();
} // namespace QorControlsFamilies
