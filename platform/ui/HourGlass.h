#pragma once
#include "QorPlatformUiExport.h"
// The hour-glass cursor of long operations, switched on and off in nested pairs: the
// cursor returns only when the outermost operation ends.
class QORPLATFORMUI_EXPORT HourGlass
{
public:
    static void Start();
    // Ends one Start; a Stop without Start is ignored.
    static void Stop();
    static void Set(bool on) { on ? Start() : Stop(); }
    static int Depth();
};

// Start for the lifetime of a scope.
class HourGlassGuard
{
public:
    HourGlassGuard() { HourGlass::Start(); }
    ~HourGlassGuard() { HourGlass::Stop(); }
    HourGlassGuard(const HourGlassGuard&) = delete;
    HourGlassGuard& operator=(const HourGlassGuard&) = delete;
};
