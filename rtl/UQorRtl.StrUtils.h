#pragma once
#include "QorRtlExport.h"
// Text helpers of the runtime: the list text and the text escape.
//
// List text: items in order, each written as the separator U+001F followed by the item
// with "\" doubled and the separator written as "\s", so any text (line breaks, quotes,
// the separator itself) round-trips. A list may be stored with its leading separator
// dropped; the readers accept both forms (a list of one empty item then reads as empty).
// Every routine is linear in the text.
#include <QString>

namespace UQorRtl::StrUtils {

inline constexpr QChar kListSeparator = QChar(0x1F);

// A list of the two items.
QORRTL_EXPORT QString TavrinTextConcat(const QString& first, const QString& second);
// The list with the item added at its end.
QORRTL_EXPORT QString TavrinTextAppend(const QString& list, const QString& item);
// The first and the second item ("" when there is none).
QORRTL_EXPORT QString TavrinTextFirst(const QString& list);
QORRTL_EXPORT QString TavrinTextSecond(const QString& list);
// The list without its first item.
QORRTL_EXPORT QString TavrinTextFirstRemove(const QString& list);
// True when the list holds no item.
QORRTL_EXPORT bool TavrinTextEmpty(const QString& list);
// The text with every control character (the separator and line breaks included)
// replaced by `replacement`, for names that end up in keys and captions.
QORRTL_EXPORT QString TavrinTextEscape(const QString& text, const QString& replacement);

// Unicode letter variants for emphasis in plain text (lists, task dialogs): 1 bold
// (mathematical bold letters and digits), 2 italic (mathematical italic letters). Only
// A-Z, a-z (and for bold 0-9) change; every other character stays as it is.
enum TUnicodeFormat { ufNone = 0, ufBold = 1, ufItalic = 2 };
QORRTL_EXPORT QString UnicodeFormat(const QString& text, TUnicodeFormat format);

} // namespace UQorRtl::StrUtils
