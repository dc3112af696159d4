/*
 * Turns exact decimals into text by a format of up to three sections. Format picks the section by
 * the sign of the value, and FormatSection measures its placeholders, rounds to that many places
 * and sets the digits among the literals. Parsing happens in separate passes over the same
 * characters, so all of them must agree on how quotes work. Values that are not finite bypass the
 * format.
 */
#include "platform/grid/GridNumberFormat.h"

#include <QStringList>

// Each separator is a single QChar, so only the first character of the locale's string is kept; an
// empty string falls back to '.' or ','.
TGridNumberFormatSettings TGridNumberFormatSettings::FromLocale(const QLocale& locale)
{
    TGridNumberFormatSettings settings;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    settings.DecimalSeparator = decimal.isEmpty() ? QChar(u'.') : decimal.front();
    settings.ThousandSeparator = group.isEmpty() ? QChar(u',') : group.front();
    return settings;
}

namespace {

// Splits the format at ';' outside quotes.
QStringList Sections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(current);
            current.clear();
            continue;
        }
        // Quotes stay in the section, because ShapeOf and FormatSection scan them again. An
        // unclosed quote runs to the end, so later semicolons do not split.
        current.append(c);
    }
    sections.append(current);
    return sections;
}

struct TSectionShape
{
    int integerPlaces = 0;   // '0' and '#' before the point
    int integerZeros = 0;    // digits always shown: from the first '0' before the point on
    int fractionPlaces = 0;  // '0' and '#' after the point
    int fractionZeros = 0;   // up to the last '0' after the point
    bool grouping = false;
    bool hasPlaceholder = false;
};

// For "#,##0.0#" this finds four integer places with one forced digit, two fraction places with
// one forced digit, and grouping.
TSectionShape ShapeOf(const QString& section)
{
    TSectionShape shape;
    QChar quote;
    bool afterPoint = false;
    int firstZero = -1;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            shape.hasPlaceholder = true;
            if (afterPoint) {
                ++shape.fractionPlaces;
                if (c == u'0')
                    shape.fractionZeros = shape.fractionPlaces;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = shape.integerPlaces;
                ++shape.integerPlaces;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',' && !afterPoint) {
            shape.grouping = true;
        }
    }
    // A '#' after the first '0' is forced too: "0##" always shows three digits.
    shape.integerZeros = firstZero < 0 ? 0 : shape.integerPlaces - firstZero;
    return shape;
}

QString SpecialText(const TDecimal& value)
{
    switch (value.GetKind()) {
    case TDecimal::Kind::NaN: return QStringLiteral("NaN");
    case TDecimal::Kind::Infinity: return QStringLiteral("Infinity");
    case TDecimal::Kind::NegInfinity: return QStringLiteral("-Infinity");
    case TDecimal::Kind::Finite: break;
    }
    return {};
}

// The digits of a non-negative finite value with `scale` digits after the point.
void SplitDigits(const TDecimal& value, QString& integer, QString& fraction)
{
    QString text = value.ToString();
    if (text.startsWith(u'-') || text.startsWith(u'+'))
        text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    integer = point < 0 ? text : text.left(point);
    fraction = point < 0 ? QString() : text.mid(point + 1);
    // Leading zeros go entirely, so 0.5 has an empty integer part and "#.#" prints ".5"; a '0' in
    // the format brings them back.
    while (integer.size() > 0 && integer.front() == u'0')
        integer.remove(0, 1);
}

QString Grouped(const QString& digits, QChar separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5.
        if (i > 0 && (n - i) % 3 == 0)
            out.append(separator);
        out.append(digits[i]);
    }
    return out;
}

QString FormatSection(const QString& section, const TDecimal& absValue, bool minus,
                      const TGridNumberFormatSettings& settings)
{
    const TSectionShape shape = ShapeOf(section);
    QString integer, fraction;
    SplitDigits(absValue.Rounded(shape.fractionPlaces), integer, fraction);
    // Zeros are dropped only down to the forced places: under "0.0#" 2.50 becomes 2.5, but 2.0
    // keeps its zero.
    while (fraction.size() > shape.fractionZeros && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Padding comes before grouping, so the added zeros are grouped as well: 12 under "0,000"
    // gives "0,012".
    if (integer.size() < shape.integerZeros)
        integer = QString(shape.integerZeros - integer.size(), u'0') + integer;
    // A value that rounds to zero shows no sign.
    const bool anyDigit = QString(integer + fraction).remove(u'0').size() > 0;
    QString number;
    // For example, -0.004 under "0.00" leaves only zeros and gets no minus.
    if (minus && anyDigit)
        number.append(u'-');
    number.append(shape.grouping ? Grouped(integer, settings.ThousandSeparator) : integer);
    if (!fraction.isEmpty()) {
        number.append(settings.DecimalSeparator);
        number.append(fraction);
    }

    // Literals keep their places; the number stands where the first placeholder is.
    QString out;
    QChar quote;
    bool numberWritten = false;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out.append(c);
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            if (!numberWritten && (c == u'0' || c == u'#' || c == u'.')) {
                out.append(number);
                numberWritten = true;
            }
        } else {
            out.append(c);
        }
    }
    // A section of literals alone gets the number behind them: "'ab'" turns 5 into "ab5". For zero
    // no digits are left, so a zero section can be pure text.
    if (!numberWritten)
        out.append(number);
    return out;
}

} // namespace

namespace GridNumberFormat {

QString PlainText(const TDecimal& value, const TGridNumberFormatSettings& settings)
{
    if (!value.IsFinite())
        return SpecialText(value);
    QString text = value.ToString();
    // Only zeros behind a point may go; without this test 100 would become 1.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    // The separator is exchanged last, as the trimming above looks for '.'.
    text.replace(u'.', settings.DecimalSeparator);
    return text;
}

QString Format(const QString& format, const TDecimal& value, const TGridNumberFormatSettings& settings)
{
    if (!value.IsFinite())
        return SpecialText(value);
    if (format.isEmpty())
        return PlainText(value, settings);
    const QStringList sections = Sections(format);
    const bool negative = value.IsNegative() && !value.IsZero();
    const TDecimal absValue = negative ? -value : value;
    if (value.IsZero() && sections.size() >= 3 && !sections[2].isEmpty())
        return FormatSection(sections[2], absValue, false, settings);
    // The negative section gets no automatic minus and must show the sign itself: -5 under "0;(0)"
    // gives "(5)". If it is empty or absent, the first section is used with a minus.
    if (negative && sections.size() >= 2 && !sections[1].isEmpty())
        return FormatSection(sections[1], absValue, false, settings);
    return FormatSection(sections[0], absValue, negative, settings);
}

} // namespace GridNumberFormat
