/*
 * Holds the replaceable hooks and basic helpers for formatting, null handling, integer conversion
 * and program start. Format walks its pattern once, takes arguments by a running index and raises
 * EConvertError through FormatError when a specifier and its argument do not fit. Its
 * floating-point output follows the default QLocale. VarAsInt reports unusable input through the
 * caller's default instead of throwing, and DoExecute depends on a starter being installed in its
 * hook.
 */
#include "outside/Gorvath280/TavrinCommon.h"

#include "platform/core/Exception.h"

#include <QLocale>
#include <cmath>

namespace TavrinCommon {

// Defined without a function; DoExecute checks for that before it calls.
Hook<int(const QString&, const QString&, bool)> _DoExecuteAndWait;
Hook<QString(const QObject*)> GetComponentName;
Hook<IQorTimerRef(const QString&, std::function<void(QObject*)>, unsigned)> _CreateQorTimer;

namespace {

[[noreturn]] void FormatError(const QString& format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Bool is left out on purpose of the type check: a Boolean argument for %d, %x or %f raises the
// format error, whereas VarAsInt accepts it.
bool IsIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsNumber(const QVariant& v)
{
    return IsIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Inserts the locale's group separator into the integral part of a plain "-1234.56" text
// and swaps in the locale's decimal point.
QString LocalizeNumber(const QString& plain, bool group)
{
    const QLocale locale;
    QString sign;
    QString digits = plain;
    // The sign is taken off first; otherwise grouping would count it as a digit and turn "-123"
    // into "-,123".
    if (digits.startsWith(u'-')) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    const qsizetype dot = digits.indexOf(u'.');
    QString intPart = dot < 0 ? digits : digits.left(dot);
    const QString fracPart = dot < 0 ? QString() : digits.mid(dot + 1);
    if (group) {
        const QString sep = locale.groupSeparator();
        // Works from right to left so that positions still to come stay valid: "1234567" gets a
        // separator at 4, then at 1, giving "1,234,567" with a comma as separator.
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, sep);
    }
    QString result = sign + intPart;
    if (dot >= 0)
        result += locale.decimalPoint() + fracPart;
    return result;
}

} // namespace

// Specifiers have the form %[index:][-][width][.precision]type, with the type letter in either
// case. Surplus arguments are ignored; a missing one raises the error.
QString Format(const QString& format, const QVariantList& args)
{
    QString out;
    int argIndex = 0;
    const qsizetype n = format.size();
    auto nextArg = [&](int index) -> const QVariant& {
        if (index < 0 || index >= args.size())
            FormatError(format);
        return args[index];
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            FormatError(format);
        if (format[i] == u'%') {
            out += u'%';
            continue;
        }
        // A "*" takes the number from the argument list and uses up that argument before the
        // value: "%*d" with {5, 42} gives 42 padded to five places.
        auto readNumber = [&](int& value) -> bool {
            if (i < n && format[i] == u'*') {
                value = VarAsInt(nextArg(argIndex++), 0);
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && format[i].isDigit()) {
                value = value * 10 + format[i].digitValue();
                ++i;
                any = true;
            }
            return any;
        };
        // Optional argument index "n:".
        const qsizetype specStart = i;
        // Digits here may be an index or already the width; only a following ":" decides.
        // Otherwise i goes back and the digits are read again as the width.
        int number = 0;
        while (i < n && format[i].isDigit())
            number = number * 10 + format[i++].digitValue();
        if (i > specStart && i < n && format[i] == u':') {
            // Later specifiers count on from here: "%1:s %s" uses arguments 1 and 2.
            argIndex = number;
            ++i;
        } else {
            i = specStart;
        }
        bool left = false;
        if (i < n && format[i] == u'-') {
            left = true;
            ++i;
        }
        int width = -1;
        if (int w = 0; readNumber(w))
            width = w;
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            int p = 0;
            // A point without digits means precision 0, which differs from no precision at all
            // (-1).
            readNumber(p);
            precision = p;
        }
        if (i >= n)
            FormatError(format);
        const QChar type = format[i].toLower();
        const QVariant& arg = nextArg(argIndex++);
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!IsIntegral(arg))
                FormatError(format);
            const qlonglong v = arg.toLongLong();
            QString digits = QString::number(v < 0 ? -v : v);
            // For integers the precision is a minimum number of digits: "%.5d" with -42 gives
            // "-00042", the sign not counted.
            if (precision > digits.size())
                digits = QString(precision - digits.size(), u'0') + digits;
            text = (v < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'x': {
            if (!IsIntegral(arg))
                FormatError(format);
            text = QString::number(arg.toULongLong(), 16).toUpper();
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            break;
        }
        case 'f':
        case 'n':
        case 'm': {
            if (!IsNumber(arg))
                FormatError(format);
            const int prec = precision < 0 ? 2 : precision;
            // Only %n and %m get group separators; %f just has its decimal point localized.
            text = LocalizeNumber(QString::number(arg.toDouble(), 'f', prec), type != u'f');
            break;
        }
        case 'e': {
            if (!IsNumber(arg))
                FormatError(format);
            // Precision counts significant digits here, while Qt's 'E' counts those after the
            // point, hence the minus one: "%.3e" with 1234.5 gives 1.23E+03 before the decimal
            // point is localized.
            text = QString::number(arg.toDouble(), 'E', precision < 0 ? 14 : std::max(0, precision - 1));
            text.replace(u'.', QLocale().decimalPoint());
            break;
        }
        case 'g': {
            if (!IsNumber(arg))
                FormatError(format);
            text = QString::number(arg.toDouble(), 'G', precision < 0 ? 15 : precision);
            text.replace(u'.', QLocale().decimalPoint());
            break;
        }
        case 'p':
            text = QString::number(arg.toULongLong(), 16).toUpper().rightJustified(16, u'0');
            break;
        case 's':
            if (arg.isNull())
                text = QString();
            else if (!arg.canConvert<QString>())
                FormatError(format);
            else
                text = arg.toString();
            // For text the precision is a maximum length: "%.3s" with "abcdef" gives "abc".
            if (precision >= 0)
                text.truncate(precision);
            break;
        default:
            FormatError(format);
        }
        // Width only pads with blanks; a longer text is never cut.
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

// Only null counts as missing, so 0 and false are returned as values. If all are null, the result
// is an invalid QVariant.
QVariant Coalesce(std::initializer_list<QVariant> values)
{
    for (const QVariant& v : values)
        if (!v.isNull())
            return v;
    return {};
}

int VarAsInt(const QVariant& value, int defaultValue)
{
    if (value.isNull())
        return defaultValue;
    if (IsIntegral(value))
        return value.toInt();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // Only whole numbers pass: 3.0 gives 3, while 3.5 and NaN give the default.
        return std::floor(d) == d ? static_cast<int>(d) : defaultValue;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    // Text must be an integer apart from blanks around it: " 42 " gives 42, "4.0" the default.
    const int v = value.toString().trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

// With a starter installed, doShowError has no effect and the starter's return value is dropped.
// Without one, the call throws or, if doShowError is false, does nothing.
void DoExecute(const QString& fileName, const QString& parameters, bool doShowError)
{
    if (const auto starter = _DoExecuteAndWait.Get()) {
        (*starter)(fileName, parameters, false);
        return;
    }
    if (doShowError)
        throw Exception(QStringLiteral("TavrinCommon.DoExecute: no program starter installed (\"%1\")").arg(fileName));
}

} // namespace TavrinCommon
