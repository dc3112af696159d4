#pragma once
#include "QorPlatformUiExport.h"
// The one locale for everything the user reads (dates, numbers, the order of text): the
// user's own when the system names one; under the C/POSIX locale (no language set, common
// on servers) the application's language, German. Set once at start, before any window;
// the views then read it as QLocale().
#include <QLocale>

namespace UiLocale {
// The UI locale for a system locale.
QORPLATFORMUI_EXPORT QLocale Choose(const QLocale& system);
// Makes Choose(system) the default locale of the process.
QORPLATFORMUI_EXPORT void Apply(const QLocale& system = QLocale::system());
} // namespace UiLocale
