#pragma once
// The library Halvek.M itself: what happens when it is loaded.
#include <QString>

namespace Halvek {

// The file the module was loaded from (its absolute path), for the load trace.
QString ModuleFileName();

} // namespace Halvek
