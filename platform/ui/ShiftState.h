#pragma once
#include "QorPlatformUiExport.h"
// Whether the Shift key is held at this moment. The menus read it while they build (a held
// Shift enables entries for the expert); tests answer it themselves.
#include <functional>

namespace ShiftState {
QORPLATFORMUI_EXPORT bool ShiftHeld();
// Replaces the query (tests); an empty function restores the keyboard's state.
QORPLATFORMUI_EXPORT void SetShiftQuery(std::function<bool()> query);
} // namespace ShiftState
