/*
 * Converts between a time span, held as a double in days, and text made of up to four zones: days,
 * hours, minutes and seconds. ShowsZone decides which zones a format has and Suffix what follows
 * each; formatting, zone positions, edit mask and parsing all build on these two and so agree on
 * order and separators. Formatting carries the value of a hidden zone down into the next, while
 * parsing cuts zones off the text from the left.
 */
#include "platform/widgets/TimeSpan.h"

#include "platform/core/Exception.h"

#include <cmath>

namespace TimeSpanText {

namespace {

QString zoneLetter(TQorTimeEditZone zone)
{
    switch (zone) {
    case tsDays: return QStringLiteral("d");
    case tsHours: return QStringLiteral("h");
    case tsMinutes: return QStringLiteral("m");
    case tsSeconds: return QStringLiteral("s");
    }
    throw Exception(QStringLiteral("unerwarteter Wert in GetSuffixes!"));
}

// Cuts the zone's text off the front of rest; strict checks the neighbours of the suffix.
// Returns false (zone 0, rest unchanged) when the suffix is not found.
bool cutZone(QString& rest, const QString& suffix, bool strict, QString& zoneText)
{
    const int at = rest.indexOf(suffix);
    if (at < 0)
        return false;
    // In a format ending in minutes, "5min" finds the suffix "m" but is refused here because "i"
    // follows it; the lenient reading takes 5 and leaves "in".
    if (strict) {
        const int after = at + suffix.size();
        if (after < rest.size() && !rest[after].isSpace() && !rest[after].isDigit())
            return false;
        if (at > 0 && !rest[at - 1].isSpace() && !rest[at - 1].isDigit())
            return false;
    }
    zoneText = rest.left(at).trimmed();
    rest = rest.mid(at + suffix.size());
    return true;
}

qint64 zoneNumber(const QString& text)
{
    // An empty zone counts as 0, so the lenient reading takes "1::3" in the colon format as 1 h 3
    // s.
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
    return v;
}

void extract(TQorTimeEditTimeFormat format, const QString& text, bool strict, qint64 values[4])
{
    // Suffixes are lower case, so lowering the text lets "1H" match as well.
    QString rest = text.toLower();
    // A negative span carries one sign in front of the whole text.
    const QString trimmed = rest.trimmed();
    const bool negative = trimmed.startsWith(u'-');
    if (negative)
        rest = trimmed.mid(1);
    for (int z = tsDays; z <= tsSeconds; ++z) {
        values[z] = 0;
        const auto zone = TQorTimeEditZone(z);
        if (!ShowsZone(format, zone))
            continue;
        QString zoneText;
        // Seconds have no suffix in the colon format and take whatever is left: "1:02:03" gives 1,
        // then 02, then the rest, 03.
        if (zone == tsSeconds && format == tfQorHoursMinsSecs) {
            zoneText = rest.trimmed();
            rest.clear();
        } else {
            const QString suffix = Suffix(format, zone);
            if (suffix.isEmpty() || !cutZone(rest, suffix, strict, zoneText))
                continue;
        }
        values[z] = zoneNumber(zoneText);
    }
    // The sign applies to each zone: "-1:30:00" becomes -1 and -30, which is -1.5 h. Negating the
    // hours alone would give -0.5 h.
    if (negative)
        for (int z = tsDays; z <= tsSeconds; ++z)
            values[z] = -values[z];
}

// Far beyond any layout, and small enough that folding days into seconds stays exact.
constexpr double MaxSpanDays = 1e13;

} // namespace

bool ShowsZone(TQorTimeEditTimeFormat format, TQorTimeEditZone zone)
{
    static const bool shown[11][4] = {
        {1, 1, 1, 1}, {1, 1, 1, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 1, 1}, {0, 1, 1, 1},
        {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 0}, {0, 0, 0, 1},
    };
    // Checked before the table is indexed. Its rows follow the order of the format enum and its
    // columns that of the zones, so a new format needs a row in the matching place.
    if (format < tfDaysHoursMinsSecs || format > tfSecs || zone < tsDays || zone > tsSeconds)
        throw Exception(QStringLiteral("unerwarteter Wert für AKind"));
    return shown[format][zone];
}

QString Suffix(TQorTimeEditTimeFormat format, TQorTimeEditZone zone)
{
    if (!ShowsZone(format, zone))
        return {};
    // Looking one zone ahead is enough, because the zones shown in each table row are adjacent.
    const bool hasNext = zone < tsSeconds && ShowsZone(format, TQorTimeEditZone(zone + 1));
    if (format == tfQorHoursMinsSecs)
        return hasNext ? QStringLiteral(":") : QString();
    return zoneLetter(zone) + (hasNext ? QStringLiteral(" ") : QString());
}

int ClampDigits(int digits)
{
    // Nine digits is the most for which the largest value, 999999999, still fits the int MaxValue
    // in Zones.
    return qBound(1, digits, 9);
}

QVector<TQorTimeEditZoneInfo> Zones(TQorTimeEditTimeFormat format, int digits)
{
    digits = ClampDigits(digits);
    QVector<TQorTimeEditZoneInfo> zones;
    int pos = 0;
    for (int z = tsDays; z <= tsSeconds; ++z) {
        const auto zone = TQorTimeEditZone(z);
        if (!ShowsZone(format, zone))
            continue;
        TQorTimeEditZoneInfo info;
        info.Kind = zone;
        info.Start = pos;
        // The first zone takes the overflow of any hidden larger unit, so only its digits limit
        // it: hours in front go to 99 with two digits, but to 23 after days.
        if (zones.isEmpty()) {
            info.Length = digits;
            info.MaxValue = int(std::pow(10, digits) - 1);
        } else {
            info.Length = 2;
            info.MaxValue = zone == tsHours ? 23 : 59;
        }
        zones << info;
        // With three digits the colon format starts its zones at 0, 4 and 7.
        pos += info.Length + Suffix(format, zone).size();
    }
    return zones;
}

QString FormatTimeSpan(TQorTimeEditTimeFormat format, int digitsForHighestValue, bool editFocused, double time)
{
    // Also stops NaN and infinity, which have no integer value. Below the limit, days turned into
    // seconds stay under 8.64e17 and fit qint64.
    if (!std::isfinite(time) || std::abs(time) >= MaxSpanDays)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Zeitraum").arg(time));
    const QChar pad = format == tfQorHoursMinsSecs ? u'0' : u' ';
    if (time < 0) {
        // One sign before the whole span, every zone written (no blank leading zones), the
        // padding in front of the first zone's digits dropped: -1 h is "-1:00:00". Less than
        // a second is no span at all (milliseconds are dropped).
        if (std::llround(-time * 86400000.0) < 1000)
            return FormatTimeSpan(format, digitsForHighestValue, editFocused, 0);
        QString text = FormatTimeSpan(format, digitsForHighestValue, true, -time);
        const int firstDigits = ClampDigits(digitsForHighestValue);
        int cut = 0;
        // At most firstDigits - 1 characters go, so a zero first zone keeps a digit: with three
        // digits, minus 30 minutes turns from "000:30:00" into "-0:30:00".
        while (cut < firstDigits - 1 && text[cut] == pad)
            ++cut;
        return u'-' + text.mid(cut);
    }
    bool skip = !editFocused;
    const double whole = std::floor(time);
    qint64 values[4];
    values[tsDays] = qint64(whole);
    // Milliseconds are dropped; rounding to them first keeps 1.5 + 61 s from reading 1 s short.
    const qint64 ms = qint64(std::llround((time - whole) * 86400000.0));
    const qint64 secs = ms / 1000;
    values[tsHours] = secs / 3600;
    values[tsMinutes] = secs / 60 % 60;
    values[tsSeconds] = secs % 60;
    QString out;
    bool first = true;
    for (int z = tsDays; z <= tsSeconds; ++z) {
        const auto zone = TQorTimeEditZone(z);
        if (!ShowsZone(format, zone)) {
            // Carries a hidden zone into the next: 1.5 days in the colon format is 1 * 24 + 12 =
            // 36 hours. Hidden zones at the end are dropped, so 1 h 59 min shown in hours alone is
            // 1.
            if (z < tsSeconds)
                values[z + 1] += values[z] * (z == tsDays ? 24 : 60);
            continue;
        }
        const qint64 v = values[z];
        const bool hasNext = z < tsSeconds && ShowsZone(format, TQorTimeEditZone(z + 1));
        if (v != 0)
            skip = false;
        // The last zone is written even when zero, so an empty span shows a 0 instead of blanks
        // only.
        if (skip && !hasNext)
            skip = false;
        const int digits = first ? ClampDigits(digitsForHighestValue) : 2;
        first = false;
        // A skipped zone keeps its width and suffix, so later zones stay where Zones places them.
        if (skip)
            out += QString(digits, pad);
        else
            out += QString::number(v).rightJustified(digits, pad);
        out += Suffix(format, zone);
    }
    return out;
}

QString GetEditMaskForFormat(TQorTimeEditTimeFormat format, int digits)
{
    QString mask = QStringLiteral("<");
    for (const TQorTimeEditZoneInfo& z : Zones(format, digits)) {
        mask += QString(z.Length, u'0');
        // Each suffix character gets its own backslash: two digits in the colon format give
        // 00\:00\:00 between the fixed start and end.
        for (QChar c : Suffix(format, z.Kind))
            mask += u'\\', mask += c;
    }
    return mask + QStringLiteral(";1;0");
}

static double total(const qint64 v[4], bool inSeconds)
{
    // Whole seconds are summed without division, so no fraction creeps in: 1:30:00 gives 5400 here
    // and 0.0625 days below.
    if (inSeconds)
        return double(v[0]) * 86400 + double(v[1]) * 3600 + double(v[2]) * 60 + double(v[3]);
    return double(v[0]) + double(v[1]) / 24.0 + double(v[2]) / 1440.0 + double(v[3]) / 86400.0;
}

double ExtractTimeSpan(TQorTimeEditTimeFormat format, const QString& text, bool inSeconds)
{
    qint64 v[4];
    extract(format, text, true, v);
    // Hours above 999 are cut while the rest stays: "1200:15:00" counts as 999:15:00.
    if (format == tfQorHoursMinsSecs && v[tsHours] > 999)
        v[tsHours] = 999;
    return total(v, inSeconds);
}

double ExtractTimeSpanDef(TQorTimeEditTimeFormat format, const QString& text, double valueForBadText)
{
    qint64 v[4];
    extract(format, text, false, v);
    // One zone below zero is enough, whether from a leading sign or from a minus inside the text.
    for (qint64 x : v)
        if (x < 0)
            return valueForBadText;
    return total(v, false);
}

bool ZoneValues(TQorTimeEditTimeFormat format, const QString& text, qint64 values[4])
{
    try {
        // On failure values is only partly filled: extract stops at the zone it cannot convert,
        // before applying a sign.
        extract(format, text, false, values);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

} // namespace TimeSpanText
