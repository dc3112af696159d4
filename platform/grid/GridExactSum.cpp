/*
 * Holds a running sum as a whole number with a decimal scale, 5.25 being 525 with scale 2, and
 * adds in whole numbers while the result fits. Add sorts a QVariant by its stored type; doubles
 * and decimals go by their decimal text through ParseScaled, integers straight to AddScaled, which
 * brings both sides to the larger scale. When a value or the sum outgrows the limits, Spill moves
 * the total into m_decimal for good and later additions go there. Sum reads whichever form is
 * current, and Average divides it by the count of accepted values.
 */
#include "platform/grid/GridExactSum.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kMaxFastScale = 18;

// 10^n for n <= 38.
__int128 Pow10(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Two values within 10^37 add up to at most 2 * 10^37, well below the 1.7 * 10^38 or so where a
// signed 128-bit integer ends.
const __int128 kFastLimit = Pow10(37); // headroom for one more addition of the same size

std::string ToText(__int128 value)
{
    if (value == 0)
        return "0";
    const bool negative = value < 0;
    // The lowest 128-bit value has no positive counterpart, so the sign is turned on value + 1 and
    // the 1 added back unsigned: -5 gives 4, then 5.
    unsigned __int128 u = negative ? (unsigned __int128)(-(value + 1)) + 1 : (unsigned __int128)value;
    std::string digits;
    while (u > 0) {
        digits.push_back(char('0' + int(u % 10)));
        u /= 10;
    }
    if (negative)
        digits.push_back('-');
    return std::string(digits.rbegin(), digits.rend());
}

TDecimal FromScaled(__int128 coefficient, int scale)
{
    std::string text = ToText(coefficient);
    text += "e-" + std::to_string(scale);
    return TDecimal::Parse(std::string_view(text)).value_or(TDecimal());
}

// A decimal text "[-]digits[.digits][e[+-]n]" as coefficient and scale, when it fits.
bool ParseScaled(std::string_view text, __int128& coefficient, int& scale)
{
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    __int128 c = 0;
    int digits = 0;
    int fraction = 0;
    bool afterPoint = false;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '.') {
            afterPoint = true;
            continue;
        }
        if (ch < '0' || ch > '9')
            break;
        // Leading zeros do not use up digits: 0.001 counts one digit, with fraction 3.
        if (c != 0 || ch != '0')
            ++digits;
        if (digits > 36)
            return false;
        c = c * 10 + (ch - '0');
        if (afterPoint)
            ++fraction;
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t from = i + 1;
        if (from < text.size() && text[from] == '+')
            ++from;
        const auto [end, ec] = std::from_chars(text.data() + from, text.data() + text.size(), exponent);
        if (ec != std::errc())
            return false;
        i = size_t(end - text.data());
    }
    if (i != text.size())
        return false;
    // A negative scale is worked off by appending zeros: 1.5e3 gives c 15, fraction 1 and exponent
    // 3, so s is -2 and c becomes 1500 with scale 0. The zeros count as digits, which keeps c
    // below 10^36.
    int s = fraction - exponent;
    while (s < 0) {
        if (++digits > 36)
            return false;
        c *= 10;
        ++s;
    }
    if (s > kMaxFastScale)
        return false;
    coefficient = negative ? -c : c;
    scale = s;
    return true;
}

} // namespace

void TGridExactSum::Spill()
{
    if (!m_spilled) {
        m_decimal = FromScaled(m_coefficient, m_scale);
        m_spilled = true;
    }
}

void TGridExactSum::AddScaled(__int128 coefficient, int scale)
{
    if (m_spilled) {
        m_decimal += FromScaled(coefficient, scale);
        return;
    }
    if (scale > m_scale) {
        const __int128 factor = Pow10(scale - m_scale);
        // The limit is divided instead of the coefficient multiplied, so the test itself cannot
        // overflow. Adding 0.25 to a sum of 5 takes factor 100: 500 with scale 2, then 525.
        if (m_coefficient > kFastLimit / factor || m_coefficient < -kFastLimit / factor) {
            Spill();
            m_decimal += FromScaled(coefficient, scale);
            return;
        }
        m_coefficient *= factor;
        m_scale = scale;
    } else if (scale < m_scale) {
        const __int128 factor = Pow10(m_scale - scale);
        if (coefficient > kFastLimit / factor || coefficient < -kFastLimit / factor) {
            Spill();
            m_decimal += FromScaled(coefficient, scale);
            return;
        }
        coefficient *= factor;
    }
    if (coefficient > kFastLimit || coefficient < -kFastLimit || m_coefficient > kFastLimit
        || m_coefficient < -kFastLimit) {
        // The coefficient has the scale of the running sum by now, so m_scale is the right one for
        // it.
        Spill();
        m_decimal += FromScaled(coefficient, m_scale);
        return;
    }
    m_coefficient += coefficient;
}

void TGridExactSum::AddInteger(qint64 value)
{
    ++m_count;
    AddScaled(value, 0);
}

void TGridExactSum::AddDouble(double value)
{
    if (!std::isfinite(value)) {
        AddDecimal(std::isnan(value) ? TDecimal::NaN() : TDecimal::FromDouble(value));
        return;
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value); // shortest round trip
    __int128 coefficient;
    int scale;
    // A large double can come out as 1e+22, which ParseScaled turns into 23 digits. 1e300 does not
    // fit and falls through to AddDecimal, which does the counting on that route.
    if (ec == std::errc() && ParseScaled(std::string_view(buffer, size_t(end - buffer)), coefficient, scale)) {
        ++m_count;
        AddScaled(coefficient, scale);
        return;
    }
    AddDecimal(TDecimal::FromDouble(value));
}

void TGridExactSum::AddDecimal(const TDecimal& value)
{
    ++m_count;
    if (value.IsFinite()) {
        __int128 coefficient;
        int scale;
        if (ParseScaled(value.ToStdString(), coefficient, scale)) {
            AddScaled(coefficient, scale);
            return;
        }
    }
    Spill();
    m_decimal += value;
}

bool TGridExactSum::Add(const QVariant& value)
{
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Int: AddInteger(value.toInt()); return true;
    case QMetaType::UInt: AddInteger(value.toUInt()); return true;
    case QMetaType::LongLong: AddInteger(value.toLongLong()); return true;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        AddInteger(value.toInt());
        return true;
    case QMetaType::ULongLong: {
        // AddInteger takes a qint64, so anything above its maximum goes by its decimal digits
        // instead.
        const qulonglong u = value.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qint64>::max()))
            AddInteger(qint64(u));
        else
            AddDecimal(*TDecimal::Parse(std::string_view(std::to_string(u))));
        return true;
    }
    case QMetaType::Double: AddDouble(value.toDouble()); return true;
    case QMetaType::Float: AddDouble(double(value.toFloat())); return true;
    default: break;
    }
    if (value.metaType() == QMetaType::fromType<TDecimal>()) {
        AddDecimal(value.value<TDecimal>());
        return true;
    }
    if (value.typeId() == QMetaType::QString) {
        if (const auto parsed = TDecimal::Parse(QStringView(value.toString()))) {
            AddDecimal(*parsed);
            return true;
        }
    }
    return false;
}

TDecimal TGridExactSum::Sum() const
{
    return m_spilled ? m_decimal : FromScaled(m_coefficient, m_scale);
}

std::optional<TDecimal> TGridExactSum::Average(int scale) const
{
    if (m_count == 0)
        return std::nullopt;
    const TDecimal sum = Sum();
    // A sum that is not finite is handed back undivided.
    if (!sum.IsFinite())
        return sum;
    return sum.Divide(TDecimal(m_count), scale);
}
