/*
 * Turns dates and times between calendar fields, the server's text, Qt's date types and the one
 * microsecond count that TTimestamp stores. Text goes through Parse into WallClock or Instant,
 * which check the fields and let DaysFromCivil make the day number; reading back, CivilFromDays
 * undoes it. For an instant the stored count is UTC and the offset is kept beside it, so the
 * calendar getters and the output start from shownMicros(), while Compare uses the stored count.
 * An infinity is carried by the kind alone, which is why the output functions test it before they
 * touch the count.
 */
#include "platform/core/Timestamp.h"
#include "platform/core/ServerTimeText.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr qint64 kMicrosPerDay = 86400LL * 1000000;
constexpr qint64 kMicrosPerSecond = 1000000;
// The day number QDate uses for 2000-01-01; FromDate subtracts it and ToDate adds it back.
constexpr qint64 kJulianDayOf2000 = 2451545;
// 10957 days of 86400000 ms, the distance from Qt's epoch to the one used here.
constexpr qint64 kMsecs1970To2000 = 946684800000LL;
// The server's range is 4713 BC to 294276 AD; a little room either side, and the
// microsecond count stays far from overflowing.
constexpr qint64 kMinYear = -4800;
constexpr qint64 kMaxYear = 300000;

// Also right for zero and negative astronomical years, as the remainders are only compared with 0:
// 2000 and 0 are leap years, 1900 is not.
bool isLeap(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, as it indexes the table with m - 1.
int daysInMonth(qint64 y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Rounds down where C++ division rounds towards zero. One microsecond before 2000 must fall on day
// -1, not day 0: floorDiv(-1, kMicrosPerDay) is -1.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A small cursor over the text with bounded digit reads.
struct Reader {
    std::string_view text;
    size_t pos = 0;
    bool at(char c) const { return pos < text.size() && text[pos] == c; }
    // Moves on only when the character matches, so a failed try leaves the place unchanged and
    // another character can be tried.
    bool eat(char c)
    {
        if (!at(c))
            return false;
        ++pos;
        return true;
    }
    // Between minDigits and maxDigits digits; -1 when fewer are there.
    qint64 number(int minDigits, int maxDigits, int* count = nullptr)
    {
        // No sign is read here, so a parsed number is never negative and -1 is free to mean
        // failure.
        qint64 v = 0;
        int n = 0;
        while (n < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            v = v * 10 + (text[pos++] - '0');
            ++n;
        }
        if (count)
            *count = n;
        return n < minDigits ? -1 : v;
    }
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Setting bit 0x20 makes a small letter of an ASCII capital ('I' 0x49 becomes 0x69). The sizes
    // are compared first, so std::equal cannot run past the end of b.
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// The initializer runs once while the program's statics are set up; the value itself is not
// needed, only the registrations it causes.
[[maybe_unused]] const bool kConvertersRegistered = [] {
    QMetaType::registerConverter<TTimestamp, QDateTime>(&TTimestamp::ToDateTime);
    QMetaType::registerConverter<TTimestamp, QDate>(&TTimestamp::ToDate);
    QMetaType::registerConverter<TTimestamp, QString>(&TTimestamp::ToString);
    QMetaType::registerConverter<TTimestamp, double>(&TTimestamp::ToDayNumber);
    return true;
}();

} // namespace

namespace TimestampCalendar {

// Days from civil, counted from 1970 and moved to 2000 (proleptic Gregorian).
qint64 DaysFromCivil(qint64 y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Days from 1 March to the start of the month, plus the day: March gives 2 / 5 = 0, April 155
    // / 5 = 31.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days; 719468 days lead from 0000-03-01 to 1970, 10957 more to
    // 2000. For 2000-03-01 era is 5 and doe 0, which gives 730485 - 719468 - 10957 = 60.
    return era * 146097 + doe - 719468 - 10957;
}

// The same steps as DaysFromCivil in reverse, so the constants of the two must stay equal. Day 60
// gives era 5 and doe 0, hence 2000-03-01.
void CivilFromDays(qint64 days, qint64& year, int& month, int& day)
{
    const qint64 z = days + 10957 + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: for doe 146096 it makes 145999 / 365 = 399, without it the result would be 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they were moved out of.
    year = yoe + era * 400 + (month <= 2);
}

} // namespace TimestampCalendar

std::optional<TTimestamp> TTimestamp::WallClock(int year, int month, int day, qint64 microsOfDay)
{
    // The month is tested before the day because daysInMonth needs a good month. A time of exactly
    // 24:00 is refused.
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)
        || microsOfDay < 0 || microsOfDay >= kMicrosPerDay)
        return std::nullopt;
    TTimestamp t;
    t.m_micros = TimestampCalendar::DaysFromCivil(year, month, day) * kMicrosPerDay + microsOfDay;
    return t;
}

std::optional<TTimestamp> TTimestamp::Instant(int year, int month, int day, qint64 microsOfDay, int offsetSeconds)
{
    std::optional<TTimestamp> t = WallClock(year, month, day, microsOfDay);
    if (!t || offsetSeconds < -18 * 3600 || offsetSeconds > 18 * 3600)
        return std::nullopt;
    t->m_instant = true;
    t->m_offset = offsetSeconds;
    // Store UTC: 12:00 at +02:00 (7200 seconds) is kept as 10:00, and shownMicros() adds the
    // offset again.
    t->m_micros -= qint64(offsetSeconds) * kMicrosPerSecond;
    return t;
}

// The count stays 0, so the calendar getters say nothing useful about an infinity; ask IsFinite()
// first.
TTimestamp TTimestamp::Infinite(bool positive, bool instant)
{
    TTimestamp t;
    t.m_kind = positive ? Kind::Infinity : Kind::NegInfinity;
    t.m_instant = instant;
    return t;
}

std::optional<TTimestamp> TTimestamp::FromDateTime(const QDateTime& value)
{
    // A local value is read as the wall clock it shows, never converted: also a time that
    // the client's zone skips (Qt calls such a value invalid) is a good wall-clock value.
    if (value.timeSpec() == Qt::LocalTime && value.date().isValid() && value.time().isValid()) {
        const QDate d = value.date();
        // QDate has no year 0 and calls 1 BC -1, whereas WallClock expects 0 for it.
        const int year = d.year() < 0 ? d.year() + 1 : d.year();
        return WallClock(year, d.month(), d.day(), qint64(value.time().msecsSinceStartOfDay()) * 1000);
    }
    if (!value.isValid())
        return std::nullopt;
    TTimestamp t;
    t.m_instant = true;
    t.m_offset = value.offsetFromUtc();
    // toMSecsSinceEpoch() is already UTC, so the offset must not be subtracted here as Instant
    // does.
    t.m_micros = (value.toMSecsSinceEpoch() - kMsecs1970To2000) * 1000;
    return t;
}

TTimestamp TTimestamp::FromDate(const QDate& date)
{
    TTimestamp t;
    t.m_micros = (date.toJulianDay() - kJulianDayOf2000) * kMicrosPerDay;
    return t;
}

std::optional<TTimestamp> TTimestamp::Parse(std::string_view text, bool instant)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (equalsIgnoringCase(text, "infinity") || equalsIgnoringCase(text, "+infinity"))
        return Infinite(true, instant);
    if (equalsIgnoringCase(text, "-infinity"))
        return Infinite(false, instant);
    bool bc = false;
    // The era mark stands behind the offset, so it is cut off before the reader goes from left to
    // right.
    if (text.size() > 3 && equalsIgnoringCase(text.substr(text.size() - 3), " BC")) {
        bc = true;
        text.remove_suffix(3);
    }
    Reader r{text};
    const qint64 y = r.number(4, 7);
    if (y < 0 || !r.eat('-'))
        return std::nullopt;
    const qint64 mo = r.number(2, 2);
    if (mo < 0 || !r.eat('-'))
        return std::nullopt;
    const qint64 d = r.number(2, 2);
    if (d < 0)
        return std::nullopt;
    // A date without a time is accepted and means midnight.
    qint64 micros = 0;
    if (r.eat(' ') || r.eat('T')) {
        const qint64 h = r.number(2, 2);
        if (h < 0 || !r.eat(':'))
            return std::nullopt;
        const qint64 mi = r.number(2, 2);
        if (mi < 0 || !r.eat(':'))
            return std::nullopt;
        const qint64 s = r.number(2, 2);
        // Checked here because WallClock sees only the sum: 00:99:00 would pass there as 01:39.
        if (s < 0 || h > 23 || mi > 59 || s > 59)
            return std::nullopt;
        micros = ((h * 60 + mi) * 60 + s) * kMicrosPerSecond;
        if (r.eat('.')) {
            int digits = 0;
            qint64 fraction = r.number(1, 6, &digits);
            if (fraction < 0 || (r.pos < text.size() && text[r.pos] >= '0' && text[r.pos] <= '9'))
                return std::nullopt; // more than microseconds: not a form the server sends
            // Scales to microseconds: ".5" is one digit, so 5 becomes 500000.
            for (; digits < 6; ++digits)
                fraction *= 10;
            micros += fraction;
        }
    }
    int offset = 0;
    bool offsetGiven = false;
    if (r.at('+') || r.at('-')) {
        // The sign holds for the whole offset, so -03:30 becomes -12600 seconds.
        const int sign = r.text[r.pos++] == '-' ? -1 : 1;
        const qint64 oh = r.number(2, 2);
        qint64 om = 0, os = 0;
        if (oh < 0)
            return std::nullopt;
        if (r.eat(':') && (om = r.number(2, 2)) < 0)
            return std::nullopt;
        if (r.eat(':') && (os = r.number(2, 2)) < 0)
            return std::nullopt;
        offset = sign * int(oh * 3600 + om * 60 + os);
        offsetGiven = true;
    } else if (r.eat('Z')) {
        offsetGiven = true;
    }
    // Text left over makes the whole value invalid, and there is no year 0 BC.
    if (r.pos != text.size() || (bc && y == 0))
        return std::nullopt;
    // To astronomical years: 1 BC is 0, 44 BC is -43.
    const int year = bc ? int(1 - y) : int(y);
    // For a wall-clock column an offset in the text is read but has no effect.
    if (instant && offsetGiven)
        return Instant(year, int(mo), int(d), micros, offset);
    std::optional<TTimestamp> t = WallClock(year, int(mo), int(d), micros);
    if (t && instant)
        t->m_instant = true; // no offset written: taken as UTC
    return t;
}

std::optional<TTimestamp> TTimestamp::Parse(QStringView text, bool instant)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    // The view points into these bytes, so they must live until Parse returns; the result keeps no
    // reference to them.
    const QByteArray latin = text.toLatin1();
    return Parse(std::string_view(latin.constData(), size_t(latin.size())), instant);
}

int TTimestamp::Year() const
{
    qint64 y;
    int m, d;
    TimestampCalendar::CivilFromDays(floorDiv(shownMicros(), kMicrosPerDay), y, m, d);
    return int(y);
}

int TTimestamp::Month() const
{
    qint64 y;
    int m, d;
    TimestampCalendar::CivilFromDays(floorDiv(shownMicros(), kMicrosPerDay), y, m, d);
    return m;
}

int TTimestamp::Day() const
{
    qint64 y;
    int m, d;
    TimestampCalendar::CivilFromDays(floorDiv(shownMicros(), kMicrosPerDay), y, m, d);
    return d;
}

qint64 TTimestamp::MicrosOfDay() const
{
    const qint64 shown = shownMicros();
    // From 0 to one less than a full day, also before 2000: -1 gives 86399999999.
    return shown - floorDiv(shown, kMicrosPerDay) * kMicrosPerDay;
}

std::string TTimestamp::ToStdString() const
{
    if (m_kind == Kind::Infinity)
        return "infinity";
    if (m_kind == Kind::NegInfinity)
        return "-infinity";
    qint64 y;
    int mo, d;
    const qint64 shown = shownMicros();
    const qint64 days = floorDiv(shown, kMicrosPerDay);
    TimestampCalendar::CivilFromDays(days, y, mo, d);
    const qint64 ofDay = shown - days * kMicrosPerDay;
    const bool bc = y <= 0;
    const qint64 secs = ofDay / kMicrosPerSecond;
    const qint64 fraction = ofDay % kMicrosPerSecond;
    char buffer[96];
    int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02lld:%02lld:%02lld", static_cast<long long>(bc ? 1 - y : y), mo,
                          d, static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                          static_cast<long long>(secs % 60));
    std::string out(buffer, size_t(n));
    // Fraction, offset and BC must follow in this order, the one Parse reads.
    ServerTimeText::AppendFraction(out, fraction);
    if (m_instant)
        ServerTimeText::AppendOffset(out, m_offset);
    if (bc)
        out += " BC";
    return out;
}

QDate TTimestamp::ToDate() const
{
    if (!IsFinite())
        return {};
    return QDate::fromJulianDay(floorDiv(shownMicros(), kMicrosPerDay) + kJulianDayOf2000);
}

double TTimestamp::ToDayNumber() const
{
    if (m_kind == Kind::Infinity)
        return HUGE_VAL;
    if (m_kind == Kind::NegInfinity)
        return -HUGE_VAL;
    // Day 0 is 1899-12-30, so noon on 2000-01-01 gives 36526.5.
    constexpr double kDaysFrom1899To2000 = 36526.0;
    return double(shownMicros()) / double(kMicrosPerDay) + kDaysFrom1899To2000;
}

QDateTime TTimestamp::ToDateTime() const
{
    if (!IsFinite())
        return {};
    const QDate date = ToDate();
    // The division drops what is below a millisecond.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(MicrosOfDay() / 1000));
    if (m_instant)
        return QDateTime(date, time, Qt::OffsetFromUTC, m_offset);
    QDateTime local(date, time);
    // FromDateTime reads this UTC fallback as an instant, so the wall-clock meaning is lost on the
    // way back.
    return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
}

int TTimestamp::Compare(const TTimestamp& other) const
{
    auto rank = [](Kind k) { return k == Kind::NegInfinity ? 0 : (k == Kind::Finite ? 1 : 2); };
    const int ra = rank(m_kind), rb = rank(other.m_kind);
    // Settled by rank unless both are finite; two equal infinities compare as 0.
    if (ra != rb || ra != 1)
        return ra < rb ? -1 : (ra > rb ? 1 : 0);
    // Offsets play no part: 12:00+02 equals 10:00+00.
    return m_micros < other.m_micros ? -1 : (m_micros > other.m_micros ? 1 : 0);
}
