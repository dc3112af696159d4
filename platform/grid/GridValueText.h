#pragma once
#include "QorPlatformGridExport.h"
// The one formatter of grid and tree-list values: how a stored value is shown, the exact
// text an editor is filled with, and how that text reads back. All in the UI locale
// (QLocale(), see UiLocale), with every digit of the value: dates carry a four-digit year,
// times their seconds (and fractions when the value has them), numbers the locale's
// decimal separator; exact decimals and 64-bit integers are never rounded through a
// double. For every value a field can hold, Parse(EditText(v)) == v.
#include "platform/data/DataTypes.h"
#include "platform/grid/GridNumberFormat.h"

#include <QFontMetrics>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

namespace GridValueText {
// The locale's short date format with a four-digit year ("dd.MM.yyyy", "M/d/yyyy").
QORPLATFORMGRID_EXPORT QString DateFormat(const QLocale& locale = QLocale());
// "HH:mm:ss", with ".zzz" or six fraction digits only where the value has them.
QORPLATFORMGRID_EXPORT QString TimeText(qint64 microsOfDay);
// The display text of a value of a field of this type ("" for null).
QORPLATFORMGRID_EXPORT QString Display(const QVariant& value, TFieldType type, const TGridNumberFormatSettings& numbers,
                                       const QLocale& locale = QLocale());
// The exact text an editor starts with (the display text where that is exact already;
// years outside 1 to 9999 and offsets in ISO form).
QORPLATFORMGRID_EXPORT QString EditText(const QVariant& value, TFieldType type, const QLocale& locale = QLocale());
// The value of an edited text for a field of this type (null for an empty text of a
// non-text field); nothing when the text does not read as such a value.
QORPLATFORMGRID_EXPORT std::optional<QVariant> Parse(const QString& text, TFieldType type, const QLocale& locale = QLocale());
// True for values whose text must never be shown in part (numbers, dates, times).
QORPLATFORMGRID_EXPORT bool IsNumberOrDate(const QVariant& value);
// The text as it fits into width pixels: whole when it fits; a number or date that does
// not fit becomes a run of '#' (as spreadsheets show it; the value goes into the hint),
// any other text is cut with an ellipsis.
QORPLATFORMGRID_EXPORT QString FitText(const QString& text, const QVariant& value, const QFontMetrics& metrics, int width);
} // namespace GridValueText
