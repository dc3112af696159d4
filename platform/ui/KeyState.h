#pragma once
#include "QorPlatformUiExport.h"
// The keys pressed since a point and the keys held now, recorded by an application event
// filter, in place of an asynchronous keyboard query: long loops on the main thread ask it
// for a cancel key (Shift+Esc). Recorded: Esc, Shift, Ctrl, space, digits, letters and the
// numeric pad. While a capture runs, the filter also keeps mouse and key input away from
// the widgets, so a loop may let events through (to receive the keys) without re-entry.
// Tests set the state themselves.
#include <QSet>

namespace KeyState {

// Installs the filter on the application (once; nothing without an application).
QORPLATFORMUI_EXPORT void Install();

// Starts a new point: forgets the keys pressed so far (held keys stay held).
QORPLATFORMUI_EXPORT void Mark();
// Whether the key (a Qt::Key) was pressed since the last Mark.
QORPLATFORMUI_EXPORT bool PressedSince(int key);
// Whether the key is held now.
QORPLATFORMUI_EXPORT bool Held(int key);
// Shift and Esc held together, or Esc pressed with Shift held since the last Mark.
QORPLATFORMUI_EXPORT bool ShiftEscDown();

// Tests: a key goes down (recorded as pressed and held) or up; Reset forgets everything.
QORPLATFORMUI_EXPORT void SetDown(int key, bool down);
QORPLATFORMUI_EXPORT void Reset();

// While one exists, user input is recorded but not delivered to widgets.
class QORPLATFORMUI_EXPORT TCapture
{
public:
    TCapture();
    ~TCapture();
    TCapture(const TCapture&) = delete;
    TCapture& operator=(const TCapture&) = delete;
};

} // namespace KeyState
