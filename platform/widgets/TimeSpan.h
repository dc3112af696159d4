#pragma once
#include "QorPlatformWidgetsExport.h"
// Time spans (durations in days) as text: eleven layouts of days, hours, minutes and
// seconds, the edit mask of a layout, strict and lenient parsing, and the zones a text
// edit types and spins in.
#include <QString>
#include <QVector>

enum TQorTimeEditTimeFormat {
    tfDaysHoursMinsSecs,
    tfDaysHoursMins,
    tfDaysHours,
    tfDays,
    tfHoursMinsSecs,
    tfQorHoursMinsSecs,
    tfHoursMins,
    tfHours,
    tfMinsSecs,
    tfMins,
    tfSecs,
};

enum TQorTimeEditZone { tsDays, tsHours, tsMinutes, tsSeconds };

struct TQorTimeEditZoneInfo
{
    TQorTimeEditZone Kind = tsDays;
    int Start = 0;  // 0-based start of the zone's digits in the text
    int Length = 0; // digits
    int MinValue = 0;
    int MaxValue = 0;
};

namespace TimeSpanText {

QORPLATFORMWIDGETS_EXPORT bool ShowsZone(TQorTimeEditTimeFormat format, TQorTimeEditZone zone);
// The text after a zone's digits ("" for a zone the format does not show).
QORPLATFORMWIDGETS_EXPORT QString Suffix(TQorTimeEditTimeFormat format, TQorTimeEditZone zone);
// The shown zones in order with their places in a formatted text; digits is clamped to 1..9.
QORPLATFORMWIDGETS_EXPORT QVector<TQorTimeEditZoneInfo> Zones(TQorTimeEditTimeFormat format, int digits);
QORPLATFORMWIDGETS_EXPORT int ClampDigits(int digits);

// A negative span gets one leading sign ("-1:30:00"); not a number, the infinities and
// spans beyond 10^13 days raise EConvertError.
QORPLATFORMWIDGETS_EXPORT QString FormatTimeSpan(TQorTimeEditTimeFormat format, int digitsForHighestValue,
                                                  bool editFocused, double time);
QORPLATFORMWIDGETS_EXPORT QString GetEditMaskForFormat(TQorTimeEditTimeFormat format, int digits);
// Strict parse: zones whose suffix is missing or not between digits and blanks count 0;
// hours above 999 in tfQorHoursMinsSecs become 999; a leading "-" makes the whole span
// negative. Raises EConvertError for a zone that is no number.
QORPLATFORMWIDGETS_EXPORT double ExtractTimeSpan(TQorTimeEditTimeFormat format, const QString& text, bool inSeconds);
// Lenient parse (no neighbour checks, no cap); valueForBadText when a zone is negative.
// Raises EConvertError for a zone that is no number.
QORPLATFORMWIDGETS_EXPORT double ExtractTimeSpanDef(TQorTimeEditTimeFormat format, const QString& text,
                                                     double valueForBadText);
// The zone values of a text read leniently (days, hours, minutes, seconds); false when a
// zone is no number.
QORPLATFORMWIDGETS_EXPORT bool ZoneValues(TQorTimeEditTimeFormat format, const QString& text, qint64 values[4]);

} // namespace TimeSpanText
