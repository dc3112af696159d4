#pragma once
#include "QorPlatformCoreExport.h"
// An exact decimal number of any length, as PostgreSQL's numeric holds it.
//
// Money and quantities must come back exactly as the server keeps them, so a numeric
// value never passes through a binary floating-point number on its way: it is read from
// and written as the server's text. The value is a digit string with a scale (digits
// after the point) that is kept as written ("1.50" stays "1.50"), plus NaN and the two
// infinities. Comparison is by value (1.5 == 1.50); NaN sorts above everything and
// equals itself, as on the server.
#include <QMetaType>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QORPLATFORMCORE_EXPORT TDecimal
{
public:
    enum class Kind : unsigned char { Finite, NaN, Infinity, NegInfinity };

    TDecimal() = default; // zero
    TDecimal(int value) : TDecimal(qint64(value)) {}
    TDecimal(qint64 value);

    // The server's text forms: [+-]digits[.digits][e[+-]digits], NaN, [+-]Infinity.
    // Surrounding blanks are allowed; nothing is returned for anything else.
    static std::optional<TDecimal> Parse(std::string_view text);
    static std::optional<TDecimal> Parse(QStringView text);
    // The shortest decimal that reads back as the same double (0.3 gives "0.3").
    static TDecimal FromDouble(double value);
    static TDecimal NaN() { return TDecimal(Kind::NaN); }

    Kind GetKind() const { return m_kind; }
    bool IsNaN() const { return m_kind == Kind::NaN; }
    bool IsFinite() const { return m_kind == Kind::Finite; }
    bool IsZero() const { return m_kind == Kind::Finite && m_digits.empty(); }
    bool IsNegative() const { return m_kind == Kind::NegInfinity || m_negative; }
    int Scale() const { return m_scale; }

    // The server's text form, scale kept.
    std::string ToStdString() const;
    QString ToString() const { return QString::fromLatin1(ToStdString()); }
    // The nearest double.
    double ToDouble() const;
    // The value as a 64-bit integer when it is one and fits.
    std::optional<qint64> ToInt64() const;
    // Equal for values that compare equal (trailing zeros dropped), for hashing.
    std::string Key() const;

    TDecimal operator-() const;
    friend QORPLATFORMCORE_EXPORT TDecimal operator+(const TDecimal& a, const TDecimal& b);
    friend TDecimal operator-(const TDecimal& a, const TDecimal& b) { return a + (-b); }
    friend QORPLATFORMCORE_EXPORT TDecimal operator*(const TDecimal& a, const TDecimal& b);
    TDecimal& operator+=(const TDecimal& b) { return *this = *this + b; }
    // Quotient with `scale` digits after the point, rounded half away from zero.
    // Raises on division by zero.
    TDecimal Divide(const TDecimal& divisor, int scale) const;
    // Rounded (half away from zero) or padded to `scale` digits after the point.
    TDecimal Rounded(int scale) const;

    // -1, 0, 1; NaN is greater than everything else and equal to itself.
    int Compare(const TDecimal& other) const;
    friend bool operator==(const TDecimal& a, const TDecimal& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const TDecimal& a, const TDecimal& b) { return a.Compare(b) != 0; }
    friend bool operator<(const TDecimal& a, const TDecimal& b) { return a.Compare(b) < 0; }

private:
    explicit TDecimal(Kind kind) : m_kind(kind) {}
    static TDecimal Make(bool negative, std::string digits, int scale);

    Kind m_kind = Kind::Finite;
    bool m_negative = false;
    std::string m_digits; // coefficient without leading zeros; empty for zero
    int m_scale = 0;      // value = coefficient * 10^-scale
};

Q_DECLARE_METATYPE(TDecimal)
