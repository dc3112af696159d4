/*
 * Reads, writes, converts and orders times of day held as microseconds since midnight plus an
 * optional offset. Parse splits the text into numbers and checks minutes and seconds itself, but
 * leaves the range of the whole time to FromMicros and that of the offset to WithOffset.
 * WithOffset builds on FromMicros, so the day limit is tested in one place. The time stays as the
 * clock shows it; the offset is subtracted only when two times with offsets are compared.
 */
#include "platform/core/TimeOfDay.h"
#include "platform/core/ServerTimeText.h"

#include <cstdio>

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
// The server refuses offsets of 16 hours and more.
constexpr int kOffsetLimit = 16 * 3600;

// Between minDigits and maxDigits digits at text[pos]; -1 when fewer are there.
qint64 number(std::string_view text, size_t& pos, int minDigits, int maxDigits, int* count = nullptr)
{
    qint64 v = 0;
    int n = 0;
    while (n < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos++] - '0');
        ++n;
    }
    if (count)
        *count = n;
    // No sign is ever read here, so -1 cannot be confused with a value. The position has moved
    // past the digits read even on failure.
    return n < minDigits ? -1 : v;
}

// Initialising this constant registers the converters as a side effect; its value is not used.
[[maybe_unused]] const bool kConvertersRegistered = [] {
    QMetaType::registerConverter<TTimeOfDay, QString>(&TTimeOfDay::ToString);
    QMetaType::registerConverter<TTimeOfDay, QTime>(&TTimeOfDay::ToTime);
    QMetaType::registerConverter<TTimeOfDay, double>(&TTimeOfDay::ToDayNumber);
    return true;
}();

} // namespace

std::optional<TTimeOfDay> TTimeOfDay::FromMicros(qint64 microsOfDay)
{
    // The upper bound is inclusive because 24:00:00 is a value of its own, distinct from 00:00:00.
    if (microsOfDay < 0 || microsOfDay > kMicrosPerDay)
        return std::nullopt;
    TTimeOfDay t;
    t.m_micros = microsOfDay;
    return t;
}

std::optional<TTimeOfDay> TTimeOfDay::WithOffset(qint64 microsOfDay, int offsetSeconds)
{
    std::optional<TTimeOfDay> t = FromMicros(microsOfDay);
    if (!t || offsetSeconds <= -kOffsetLimit || offsetSeconds >= kOffsetLimit)
        return std::nullopt;
    t->m_offset = offsetSeconds;
    t->m_hasOffset = true;
    return t;
}

std::optional<TTimeOfDay> TTimeOfDay::FromTime(const QTime& time)
{
    if (!time.isValid())
        return std::nullopt;
    return FromMicros(qint64(time.msecsSinceStartOfDay()) * 1000);
}

std::optional<TTimeOfDay> TTimeOfDay::Parse(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    size_t pos = 0;
    const qint64 h = number(text, pos, 1, 2);
    if (h < 0 || pos >= text.size() || text[pos++] != ':')
        return std::nullopt;
    const qint64 mi = number(text, pos, 2, 2);
    qint64 s = 0;
    if (mi < 0)
        return std::nullopt;
    qint64 fraction = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if ((s = number(text, pos, 2, 2)) < 0)
            return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            int digits = 0;
            fraction = number(text, pos, 1, 6, &digits);
            // A seventh digit is refused here, since number() stops after six and would leave it
            // unread.
            if (fraction < 0 || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9'))
                return std::nullopt; // more than microseconds would be rounded
            // Scales the digits to microseconds: ".5" reads as 5 with one digit, and five
            // multiplications give 500000.
            for (; digits < 6; ++digits)
                fraction *= 10;
        }
    }
    if (mi > 59 || s > 59)
        return std::nullopt;
    // Hours have no check of their own: 24:00:00 gives exactly kMicrosPerDay and passes
    // FromMicros, while 24:00:01 exceeds it and yields nothing.
    const qint64 micros = ((h * 60 + mi) * 60 + s) * kMicrosPerSecond + fraction;
    if (pos == text.size())
        return FromMicros(micros);
    if (text[pos] != '+' && text[pos] != '-')
        return std::nullopt;
    const int sign = text[pos++] == '-' ? -1 : 1;
    const qint64 oh = number(text, pos, 2, 2);
    qint64 om = 0, os = 0;
    if (oh < 0)
        return std::nullopt;
    // The comma steps over the colon before the number is read, and the comparison applies to the
    // minutes just stored. Without a colon they stay 0.
    if (pos < text.size() && text[pos] == ':' && (++pos, om = number(text, pos, 2, 2)) < 0)
        return std::nullopt;
    if (pos < text.size() && text[pos] == ':' && (++pos, os = number(text, pos, 2, 2)) < 0)
        return std::nullopt;
    if (pos != text.size() || om > 59 || os > 59)
        return std::nullopt;
    // The sign covers the whole offset: "-03:30" gives -(10800 + 1800) = -12600 seconds.
    return WithOffset(micros, sign * int(oh * 3600 + om * 60 + os));
}

std::optional<TTimeOfDay> TTimeOfDay::Parse(QStringView text)
{
    // Checked before toLatin1, whose result is undefined for characters outside Latin-1.
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray latin = text.toLatin1();
    return Parse(std::string_view(latin.constData(), size_t(latin.size())));
}

std::string TTimeOfDay::ToStdString() const
{
    const qint64 secs = m_micros / kMicrosPerSecond;
    const qint64 fraction = m_micros % kMicrosPerSecond;
    char buffer[64];
    // Hours are not reduced modulo 24, so a full day of 86400 seconds prints as 24:00:00.
    int n = std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(secs / 3600),
                          static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    std::string out(buffer, size_t(n));
    ServerTimeText::AppendFraction(out, fraction);
    if (m_hasOffset)
        ServerTimeText::AppendOffset(out, m_offset);
    return out;
}

QTime TTimeOfDay::ToTime() const
{
    if (m_micros >= kMicrosPerDay)
        return {};
    return QTime::fromMSecsSinceStartOfDay(int(m_micros / 1000));
}

int TTimeOfDay::Compare(const TTimeOfDay& other) const
{
    auto order = [](qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (m_hasOffset != other.m_hasOffset) {
        const int c = order(m_micros, other.m_micros);
        // At the same clock time the one without an offset sorts first; the offset's size plays no
        // part here.
        return c ? c : (m_hasOffset ? 1 : -1);
    }
    if (!m_hasOffset)
        return order(m_micros, other.m_micros);
    // The server: by the time in UTC, then the zone west of UTC, so a smaller offset east
    // sorts after.
    const int c = order(m_micros - qint64(m_offset) * kMicrosPerSecond, other.m_micros - qint64(other.m_offset) * kMicrosPerSecond);
    // 12:00+02 and 11:00+01 are both 10:00 in UTC, so the offsets decide: 3600 against 7200 gives
    // -1 and 12:00+02 comes first. UTC values are not wrapped into the day: 00:30+01 counts as
    // minus 30 minutes.
    return c ? c : order(other.m_offset, m_offset);
}
