#pragma once
#include "QorPlatformGridExport.h"
// How grids and tree lists show a stored value: in the UI locale (QLocale(), see
// UiLocale), with every digit of the value. Dates carry a four-digit year, times their
// seconds (and fractions when the value has them), numbers the locale's decimal separator;
// exact decimals and 64-bit integers are never rounded through a double.
#include "platform/data/DataTypes.h"
#include "platform/grid/GridNumberFormat.h"

#include <QFontMetrics>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace GridValueText {
// The locale's short date format with a four-digit year ("dd.MM.yyyy", "M/d/yyyy").
QORPLATFORMGRID_EXPORT QString DateFormat(const QLocale& locale = QLocale());
// "HH:mm:ss", with ".zzz" or six fraction digits only where the value has them.
QORPLATFORMGRID_EXPORT QString TimeText(qint64 microsOfDay);
// The display text of a value of a field of this type ("" for null).
QORPLATFORMGRID_EXPORT QString Display(const QVariant& value, TFieldType type, const TGridNumberFormatSettings& numbers,
                                       const QLocale& locale = QLocale());
// True for values whose text must never be shown in part (numbers, dates, times).
QORPLATFORMGRID_EXPORT bool IsNumberOrDate(const QVariant& value);
// The text as it fits into width pixels: whole when it fits; a number or date that does
// not fit becomes a run of '#' (as spreadsheets show it; the value goes into the hint),
// any other text is cut with an ellipsis.
QORPLATFORMGRID_EXPORT QString FitText(const QString& text, const QVariant& value, const QFontMetrics& metrics, int width);
} // namespace GridValueText
