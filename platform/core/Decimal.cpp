/*
 * Does exact decimal arithmetic on digit strings. A finite value is a sign, a magnitude and a
 * scale, the number of its digits behind the point, so 1.50 is "150" with scale 2. NaN and the two
 * infinities are kinds of their own and are sorted out before digits are touched. Text enters
 * through Parse, and finite doubles take the same way by their shortest text. Finite results of
 * parsing, adding, multiplying and dividing pass through Make, which restores the normal form that
 * comparing relies on.
 */
#include "platform/core/Decimal.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// The server's limits (131072 digits before the point, 16383 after) with some room;
// a text asking for more is refused rather than filling memory.
constexpr int kMaxIntegerDigits = 140000;
// Parse refuses a larger scale, while Divide and Rounded clamp the scale they are asked for to
// this limit.
constexpr int kMaxScale = 20000;

// Magnitudes are digit strings, most significant first, without leading zeros ("" is 0).

int compareMagnitude(const std::string& a, const std::string& b)
{
    // The longer string is the larger number only because leading zeros are gone; "007" would
    // wrongly beat "12". At equal length, text order is number order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void stripLeadingZeros(std::string& digits)
{
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        digits.clear();
    else if (first > 0)
        digits.erase(0, first);
}

std::string addMagnitude(const std::string& a, const std::string& b)
{
    // One place more than the longer operand takes the last carry, as in 999 + 1; unused, it is a
    // leading zero and is stripped.
    std::string out(std::max(a.size(), b.size()) + 1, '0');
    int carry = 0;
    auto ia = a.rbegin(), ib = b.rbegin();
    for (auto o = out.rbegin(); o != out.rend(); ++o) {
        int sum = carry;
        if (ia != a.rend())
            sum += *ia++ - '0';
        if (ib != b.rend())
            sum += *ib++ - '0';
        *o = char('0' + sum % 10);
        carry = sum / 10;
    }
    stripLeadingZeros(out);
    return out;
}

// a - b for a >= b.
std::string subtractMagnitude(const std::string& a, const std::string& b)
{
    // With a < b the last borrow would be lost and the digits wrong, so callers compare first. In
    // 100 - 1 the last place gives -1, written as 9 with a borrow, and the result "099" is
    // stripped to "99".
    std::string out = a;
    int borrow = 0;
    auto ib = b.rbegin();
    for (auto o = out.rbegin(); o != out.rend(); ++o) {
        int d = *o - '0' - borrow;
        if (ib != b.rend())
            d -= *ib++ - '0';
        borrow = d < 0;
        *o = char('0' + (d + 10) % 10);
    }
    stripLeadingZeros(out);
    return out;
}

std::string multiplyMagnitude(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return {};
    // Products of m and n digits fit in m + n places. The places first collect plain sums and the
    // carries run afterwards: 12 * 34 collects 0, 3, 10, 8, which becomes 0, 4, 0, 8 and so "408".
    std::vector<int> acc(a.size() + b.size(), 0);
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (size_t k = acc.size(); k-- > 1;) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    std::string out(acc.size(), '0');
    for (size_t k = 0; k < acc.size(); ++k)
        out[k] = char('0' + acc[k]);
    stripLeadingZeros(out);
    return out;
}

// Multiplies by a power of ten. Zero stays the empty string, since a row of zeros would break the
// normal form.
std::string shifted(const std::string& a, int zeros)
{
    return a.empty() || zeros <= 0 ? a : a + std::string(size_t(zeros), '0');
}

// Long division of magnitudes; `remainder` receives what is left.
std::string divideMagnitude(const std::string& n, const std::string& d, std::string& remainder)
{
    // The divisor must not be zero: subtracting an empty magnitude never makes the remainder
    // smaller and the inner loop would not end. The remainder is below d before each new digit, so
    // at most nine subtractions give the next quotient digit.
    std::string quotient;
    remainder.clear();
    for (char digit : n) {
        remainder.push_back(digit);
        stripLeadingZeros(remainder);
        int q = 0;
        while (compareMagnitude(remainder, d) >= 0) {
            remainder = subtractMagnitude(remainder, d);
            ++q;
        }
        quotient.push_back(char('0' + q));
    }
    stripLeadingZeros(quotient);
    return quotient;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Setting bit 0x20 folds the case of ASCII letters. The words compared with consist of letters
    // only, so no other character can match by accident.
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

[[maybe_unused]] const bool kConvertersRegistered = [] {
    // So that code that asks a QVariant for a double or a text (display, expressions)
    // gets one without knowing this type.
    QMetaType::registerConverter<TDecimal, double>(&TDecimal::ToDouble);
    QMetaType::registerConverter<TDecimal, QString>(&TDecimal::ToString);
    return true;
}();

} // namespace

TDecimal::TDecimal(qint64 value)
{
    m_negative = value < 0;
    // Through unsigned so that the smallest int64 has a magnitude too.
    quint64 magnitude = m_negative ? quint64(0) - quint64(value) : quint64(value);
    // Digits come out lowest first and go in front: 120 builds "0", "20", "120". Zero runs no step
    // and so keeps the empty magnitude.
    while (magnitude) {
        m_digits.insert(m_digits.begin(), char('0' + magnitude % 10));
        magnitude /= 10;
    }
    if (m_digits.empty())
        m_negative = false;
}

// Normalises a finite value: leading zeros go, and a zero loses its sign but keeps its scale, so
// "-0.00" becomes 0.00.
TDecimal TDecimal::Make(bool negative, std::string digits, int scale)
{
    stripLeadingZeros(digits);
    TDecimal d;
    d.m_negative = negative && !digits.empty();
    d.m_digits = std::move(digits);
    d.m_scale = scale;
    return d;
}

std::optional<TDecimal> TDecimal::Parse(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.remove_suffix(1);
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // NaN is compared with the signed text, so "-NaN" is no number, while the infinities are
    // compared without the sign, which then picks the kind.
    if (equalsIgnoringCase(text, "NaN"))
        return NaN();
    if (equalsIgnoringCase(body, "Infinity") || equalsIgnoringCase(body, "inf"))
        return TDecimal(negative ? Kind::NegInfinity : Kind::Infinity);

    std::string digits;
    digits.reserve(body.size());
    size_t i = 0;
    int scale = 0;
    // One digit on either side of the point is enough: "5." and ".5" are numbers, "." and "e5" are
    // not.
    bool anyDigit = false;
    for (; i < body.size() && isDigit(body[i]); ++i, anyDigit = true)
        digits.push_back(body[i]);
    if (i < body.size() && body[i] == '.') {
        for (++i; i < body.size() && isDigit(body[i]); ++i, anyDigit = true) {
            digits.push_back(body[i]);
            ++scale;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            expNegative = body[i++] == '-';
        if (i >= body.size())
            return std::nullopt;
        int exponent = 0;
        for (; i < body.size() && isDigit(body[i]); ++i) {
            exponent = exponent * 10 + (body[i] - '0');
            // Checked at each digit, so that a long exponent can neither overflow the int nor ask
            // for an enormous run of zeros below.
            if (exponent > kMaxIntegerDigits + kMaxScale)
                return std::nullopt;
        }
        // An exponent only moves the point: "1.5e-2" has digits 15 and scale 1 + 2 = 3, which is
        // 0.015. "1.5e3" reaches scale -2 and gets two zeros instead, giving 1500 with scale 0.
        scale += expNegative ? exponent : -exponent;
    }
    if (i != body.size())
        return std::nullopt;
    if (scale < 0) { // a positive exponent beyond the written fraction: whole zeros
        digits.append(size_t(-scale), '0');
        scale = 0;
    }
    TDecimal result = Make(negative, std::move(digits), scale);
    // Checked after Make, so leading zeros in the text do not count. The digits minus the scale
    // are the places before the point; for 0.001 that is 1 - 3 = -2.
    if (result.m_scale > kMaxScale || int(result.m_digits.size()) - result.m_scale > kMaxIntegerDigits)
        return std::nullopt;
    return result;
}

std::optional<TDecimal> TDecimal::Parse(QStringView text)
{
    // Anything outside ASCII cannot be part of a number; Latin-1 keeps positions.
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray latin = text.toLatin1();
    return Parse(std::string_view(latin.constData(), size_t(latin.size())));
}

TDecimal TDecimal::FromDouble(double value)
{
    if (std::isnan(value))
        return NaN();
    if (std::isinf(value))
        return TDecimal(value > 0 ? Kind::Infinity : Kind::NegInfinity);
    char buffer[64];
    // The shortest text that reads back as the same double turns 0.1 into exactly 0.1, not its
    // long binary expansion. An exponent form is fine for Parse, and the range of a double lies
    // far within its limits, so the result can be dereferenced.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value); // shortest round trip
    return *Parse(std::string_view(buffer, size_t(result.ptr - buffer)));
}

std::string TDecimal::ToStdString() const
{
    switch (m_kind) {
    case Kind::NaN: return "NaN";
    case Kind::Infinity: return "Infinity";
    case Kind::NegInfinity: return "-Infinity";
    case Kind::Finite: break;
    }
    std::string out;
    if (m_negative)
        out.push_back('-');
    if (m_scale == 0) {
        out += m_digits.empty() ? std::string("0") : m_digits;
        return out;
    }
    std::string padded = m_digits;
    // Zeros in front guarantee one digit before the point: "5" with scale 2 becomes "005" and
    // reads 0.05, and a zero with scale 2 reads 0.00.
    if (int(padded.size()) <= m_scale)
        padded.insert(0, size_t(m_scale + 1 - int(padded.size())), '0');
    out.append(padded, 0, padded.size() - size_t(m_scale));
    out.push_back('.');
    out.append(padded, padded.size() - size_t(m_scale), std::string::npos);
    return out;
}

double TDecimal::ToDouble() const
{
    switch (m_kind) {
    case Kind::NaN: return std::nan("");
    case Kind::Infinity: return HUGE_VAL;
    case Kind::NegInfinity: return -HUGE_VAL;
    case Kind::Finite: break;
    }
    // from_chars rounds correctly and ignores the process locale.
    const std::string text = ToStdString();
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec == std::errc::result_out_of_range)
        return m_negative ? -HUGE_VAL : (m_digits.size() > size_t(m_scale) ? HUGE_VAL : 0.0);
    return d;
}

std::optional<qint64> TDecimal::ToInt64() const
{
    if (m_kind != Kind::Finite)
        return std::nullopt;
    // Digits before the point. Everything behind them must be zero: 5.00 converts to 5, but 5.01
    // and 0.05 give no value, as nothing is rounded here.
    const size_t whole = m_digits.size() > size_t(m_scale) ? m_digits.size() - size_t(m_scale) : 0;
    if (m_digits.find_first_not_of('0', whole) != std::string::npos)
        return std::nullopt;
    // Nineteen digits always fit into quint64, so the loop below cannot overflow.
    if (whole > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    for (size_t i = 0; i < whole; ++i)
        magnitude = magnitude * 10 + quint64(m_digits[i] - '0');
    if (whole == 19 && m_digits.compare(0, 19, "9223372036854775808") > 0 && !m_negative)
        return std::nullopt;
    if (m_negative) {
        // A negative value may reach 2^63, one more than a positive one. It is negated while
        // unsigned because 2^63 itself does not fit into qint64.
        if (magnitude > quint64(1) << 63)
            return std::nullopt;
        return qint64(quint64(0) - magnitude);
    }
    if (magnitude > quint64(INT64_MAX))
        return std::nullopt;
    return qint64(magnitude);
}

std::string TDecimal::Key() const
{
    if (m_kind != Kind::Finite)
        return ToStdString();
    std::string digits = m_digits;
    int scale = m_scale;
    // Only zeros behind the point are dropped: "1500" with scale 3 ends as "1.5", while 100 with
    // scale 0 keeps its zeros.
    while (scale > 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    return Make(m_negative, std::move(digits), scale).ToStdString();
}

TDecimal TDecimal::operator-() const
{
    switch (m_kind) {
    case Kind::NaN: return *this;
    case Kind::Infinity: return TDecimal(Kind::NegInfinity);
    case Kind::NegInfinity: return TDecimal(Kind::Infinity);
    case Kind::Finite: break;
    }
    TDecimal d = *this;
    // Negating zero must not set the sign, or Compare would put it below an ordinary zero.
    d.m_negative = !m_negative && !m_digits.empty();
    return d;
}

TDecimal operator+(const TDecimal& a, const TDecimal& b)
{
    if (a.IsNaN() || b.IsNaN())
        return TDecimal::NaN();
    if (!a.IsFinite() || !b.IsFinite()) {
        if (!a.IsFinite() && !b.IsFinite() && a.m_kind != b.m_kind)
            return TDecimal::NaN(); // infinity minus infinity
        return a.IsFinite() ? b : a;
    }
    // Both operands are brought to the larger scale, so the digits line up: 1.5 + 0.25 adds 150
    // and 25 and gives 1.75.
    const int scale = std::max(a.m_scale, b.m_scale);
    const std::string x = shifted(a.m_digits, scale - a.m_scale);
    const std::string y = shifted(b.m_digits, scale - b.m_scale);
    if (a.m_negative == b.m_negative)
        return TDecimal::Make(a.m_negative, addMagnitude(x, y), scale);
    // With different signs the smaller magnitude is taken from the larger, whose sign wins: 2 + -5
    // is -(5 - 2). Equal magnitudes give a zero that keeps the common scale.
    const int c = compareMagnitude(x, y);
    if (c == 0)
        return TDecimal::Make(false, {}, scale);
    return c > 0 ? TDecimal::Make(a.m_negative, subtractMagnitude(x, y), scale)
                 : TDecimal::Make(b.m_negative, subtractMagnitude(y, x), scale);
}

TDecimal operator*(const TDecimal& a, const TDecimal& b)
{
    if (a.IsNaN() || b.IsNaN())
        return TDecimal::NaN();
    if (!a.IsFinite() || !b.IsFinite()) {
        if (a.IsZero() || b.IsZero())
            return TDecimal::NaN();
        return TDecimal(a.IsNegative() != b.IsNegative() ? TDecimal::Kind::NegInfinity : TDecimal::Kind::Infinity);
    }
    // Scales add up without alignment: 1.5 * 0.25 is 15 * 25 = 375 with scale 3, so 0.375.
    return TDecimal::Make(a.m_negative != b.m_negative, multiplyMagnitude(a.m_digits, b.m_digits), a.m_scale + b.m_scale);
}

TDecimal TDecimal::Divide(const TDecimal& divisor, int scale) const
{
    // Tested before NaN and infinity, so these raise as well when divided by zero.
    if (divisor.IsZero())
        throw Exception(QStringLiteral("Division durch Null"));
    if (IsNaN() || divisor.IsNaN())
        return NaN();
    if (!IsFinite())
        return divisor.IsFinite() ? (divisor.IsNegative() ? -*this : *this) : NaN();
    if (!divisor.IsFinite())
        return Make(false, {}, std::max(scale, 0));
    scale = std::clamp(scale, 0, kMaxScale);
    // q = round(A * 10^(scale + sb - sa) / B), one extra digit decides the rounding.
    const int exponent = scale + divisor.m_scale - m_scale + 1;
    // Both sides must stay whole numbers, so a negative exponent lengthens the denominator
    // instead. 2 / 3 at scale 2 has exponent 3 and divides 2000 by 3.
    std::string numerator = m_digits;
    std::string denominator = divisor.m_digits;
    if (exponent >= 0)
        numerator = shifted(numerator, exponent);
    else
        denominator = shifted(denominator, -exponent);
    std::string remainder;
    std::string quotient = divideMagnitude(numerator, denominator, remainder);
    // The extra digit alone decides; the remainder cannot change it. 666 drops its 6 and becomes
    // 67, so 0.67. The sign plays no part, so halves move away from zero: -2.5 at scale 0 gives
    // -3.
    const bool roundUp = !quotient.empty() && quotient.back() >= '5';
    if (!quotient.empty())
        quotient.pop_back();
    if (roundUp)
        quotient = addMagnitude(quotient, "1");
    return Make(m_negative != divisor.m_negative, std::move(quotient), scale);
}

TDecimal TDecimal::Rounded(int scale) const
{
    if (!IsFinite())
        return *this;
    scale = std::clamp(scale, 0, kMaxScale);
    // A larger scale only appends zeros, so 1.5 at scale 3 is 1.500. A smaller one divides by one
    // to share the rounding of Divide.
    if (scale >= m_scale)
        return Make(m_negative, shifted(m_digits, scale - m_scale), scale);
    return Divide(TDecimal(1), scale);
}

int TDecimal::Compare(const TDecimal& other) const
{
    // Orders the kinds: negative infinity, finite values, infinity, then NaN. NaN equals itself
    // here, unlike with double, which gives sorting a consistent order.
    auto rank = [](const TDecimal& d) {
        switch (d.m_kind) {
        case Kind::NegInfinity: return 0;
        case Kind::Finite: return 1;
        case Kind::Infinity: return 2;
        case Kind::NaN: return 3;
        }
        return 1;
    };
    const int ra = rank(*this), rb = rank(other);
    if (ra != rb || ra != 1)
        return ra < rb ? -1 : (ra > rb ? 1 : 0);
    if (m_negative != other.m_negative)
        return m_negative ? -1 : 1;
    // The scale does not count: 1.5 and 1.50 both compare as 150. For two negative values the
    // larger magnitude is the smaller number, so the result is turned round.
    const int scale = std::max(m_scale, other.m_scale);
    const int c = compareMagnitude(shifted(m_digits, scale - m_scale), shifted(other.m_digits, scale - other.m_scale));
    return m_negative ? -c : c;
}
