#pragma once
#include "QorPlatformUiExport.h"
// Event processing during long operations on the main thread: forms repaint between
// steps, but user input is not handed to them (a click would start a second operation
// inside the first one).
#include <QEvent>
#include <QWidget>

namespace EventLoop {

// Delivers pending paint and other non-input events; timers and socket notifiers wait.
// With discardUserInput, pending keyboard and mouse input is thrown away; otherwise it
// stays queued for the next normal event loop.
QORPLATFORMUI_EXPORT void ProcessPaintEvents(bool discardUserInput);

// Throws away pending keyboard input, and mouse input too unless keyboardOnly.
QORPLATFORMUI_EXPORT void DiscardUserInput(bool keyboardOnly);

// Like ProcessPaintEvents(true), but input meant for inputWindow's window is delivered:
// the waiting dialog of a long operation stays usable while all other forms only paint.
QORPLATFORMUI_EXPORT void ProcessEventsFor(QWidget* inputWindow);

bool IsUserInput(QEvent::Type type, bool keyboardOnly = false);

} // namespace EventLoop
