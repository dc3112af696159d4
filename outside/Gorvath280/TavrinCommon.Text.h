#pragma once
#include "Gorvath280Export.h"
// UI texts by number from the table `text0`, in the session's language.
//
// The language column is the setting "LangC" (0 German ... 8); a customer text of that
// language wins over the standard text. Texts are cached; TDM1::ReloadTextX drops the cache.
#include <QString>

namespace TavrinCommon {

// The text of the number in the current language. When there is none (no row, empty, or
// marked "*DELETED*"): `defaultText`, except for the default "*" (or an empty default),
// which yields "?xtt" followed by the number, the marker of a missing translation.
GORVATH280_EXPORT QString makeText(int number, const QString& defaultText);
// A text that may be a reference: "xtt<number>" (any case, blanks around allowed) gives
// that text (default "*"); any other text is returned with its references expanded.
GORVATH280_EXPORT QString makeText(const QString& text, const QString& defaultText = QStringLiteral("*"));

// True when the text is exactly a text reference "xtt<number>"; `number` receives it.
GORVATH280_EXPORT bool makeTextCheck(const QString& text, int* number = nullptr);

// Replaces every "xtt<number>" marker in the text by its translation; markers whose text
// is missing stay as they are.
GORVATH280_EXPORT QString XTTExpandAll(const QString& text);

} // namespace TavrinCommon
