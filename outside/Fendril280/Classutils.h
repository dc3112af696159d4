#pragma once
#include "Fendril280Export.h"
// RTF helpers the business classes need but cannot build themselves: the user-interface
// package fills them at its start-up; empty until then.
#include "platform/core/Hook.h"

#include <QString>

namespace Classutils {

// Appends the second RTF text to the first (either may be plain text).
extern FENDRIL280_EXPORT Hook<QString(const QString& rtfText1, const QString& rtfText2)> FunctionRTFAppend;
// An RTF document holding the plain text.
extern FENDRIL280_EXPORT Hook<QString(const QString& text)> FunctionRTFFromString;

} // namespace Classutils
