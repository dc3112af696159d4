#pragma once
#include "QorPlatformGridExport.h"
// Number formats in the original syntax of the system's summaries and display formats:
// up to three sections "positive;negative;zero"; '0' a digit that is always shown, '#' a
// digit shown when significant, '.' the decimal point (the first one counts), ',' anywhere
// before it switches thousands grouping on, text in single or double quotes and any other
// character literally. The value is rounded half away from zero to the number of digit
// places after the point. Works on exact decimals, so sums of money keep every digit.
#include "platform/core/Decimal.h"

#include <QChar>
#include <QLocale>
#include <QString>

struct QORPLATFORMGRID_EXPORT TGridNumberFormatSettings
{
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    // The separators of a locale (de_DE: ',' and '.').
    static TGridNumberFormatSettings FromLocale(const QLocale& locale);
};

namespace GridNumberFormat {

// The value in the format; an empty format gives the plain value with the locale's decimal
// separator. NaN and the infinities are written as the server writes them.
QORPLATFORMGRID_EXPORT QString Format(const QString& format, const TDecimal& value,
                                      const TGridNumberFormatSettings& settings = {});

// The value's plain text with trailing zeros after the point dropped ("2.50" gives "2.5").
QORPLATFORMGRID_EXPORT QString PlainText(const TDecimal& value, const TGridNumberFormatSettings& settings = {});

} // namespace GridNumberFormat
