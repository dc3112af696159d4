/*
 * Turns loosely typed QVariant values into numbers, wall-clock times, text and booleans, and
 * orders them, so that values of different kinds can be compared. Numeric input goes through
 * ToExactNumber, which keeps integers apart from doubles, and CompareNumbers then picks the
 * comparison by that flag. Temporal input goes through ToWallClockMs or its microsecond twin, and
 * FromWallClockMs leads back to a typed value. The two routes call each other: dates become day
 * numbers and plain numbers are read as days. Coerce sits on top and fits a constant to a field's
 * type. An empty optional means "cannot be read", while an overflow raises EExprError.
 */
#include "platform/expr/ExprValues.h"

#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"
#include "platform/expr/ExprError.h"

#include <QDateTime>
#include <cmath>
#include <limits>

using namespace ExprTypeInfo;

namespace {
// Day zero of the day count: 1900-01-01 is day 2, and earlier dates are negative.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
constexpr double kMsecsPerDay = 86400000.0;
// Wall-clock range: 0001-01-01 00:00 to 9999-12-31 23:59:59.999.
const qint64 kMinMs = kDayZero.daysTo(QDate(1, 1, 1)) * kMsPerDay;
const qint64 kMaxMs = (kDayZero.daysTo(QDate(9999, 12, 31)) + 1) * kMsPerDay - 1;

// Division rounding toward minus infinity, where C++ rounds toward zero. One millisecond before
// day zero must fall on day -1: -1 / 86400000 gives 0 with remainder -1, the signs differ, so the
// result is -1. The remainder left for the time of day is then not negative.
qint64 FloorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Tries the integer reading first, so long digit strings keep all their digits. "12.5" fails there
// and becomes a double, as does "9223372036854775808", which is one too large for 64 bits. Empty
// text fails both and gives nothing.
std::optional<ExprValues::Number> ParseNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong i = t.toLongLong(&ok);
    if (ok)
        return ExprValues::Number{true, i, 0.0};
    const double d = t.toDouble(&ok);
    if (ok)
        return ExprValues::Number{false, 0, d};
    return std::nullopt;
}
} // namespace

bool ExprTypeInfo::IsNumeric(ExprType t)
{
    switch (t) {
    case ExprType::SmallInt: case ExprType::Integer: case ExprType::Word: case ExprType::LargeInt:
    case ExprType::AutoInc: case ExprType::Float: case ExprType::Currency: case ExprType::Bcd:
        return true;
    default:
        return false;
    }
}

bool ExprTypeInfo::IsTemporal(ExprType t)
{
    return t == ExprType::Date || t == ExprType::Time || t == ExprType::DateTime || t == ExprType::TimeStamp;
}

bool ExprTypeInfo::IsString(ExprType t)
{
    // A Guid counts as a string here, so Coerce turns a constant for such a field into text.
    return t == ExprType::String || t == ExprType::FixedChar || t == ExprType::Guid;
}

bool ExprTypeInfo::IsWideString(ExprType t)
{
    return t == ExprType::WideString || t == ExprType::FixedWideChar;
}

bool ExprTypeInfo::IsAnyString(ExprType t)
{
    return IsString(t) || IsWideString(t);
}

bool ExprTypeInfo::IsLargeObject(ExprType t)
{
    return t == ExprType::Blob || t == ExprType::Memo || t == ExprType::Graphic || t == ExprType::WideMemo;
}

bool ExprTypeInfo::IsBytes(ExprType t)
{
    return t == ExprType::Bytes || t == ExprType::VarBytes;
}

bool ExprValues::IsNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// The gateway for numeric reading. The temporal cases call ToDayNumber, which for those kinds goes
// to ToWallClockMs and does not come back here, so the mutual calls end. A date thus compares as
// its day number: 1900-01-01 06:00 is 2.25.
std::optional<ExprValues::Number> ExprValues::ToExactNumber(const QVariant& value)
{
    if (IsNull(value))
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool: return Number{true, value.toBool() ? 1 : 0, 0.0};
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::Long: case QMetaType::UInt: case QMetaType::UShort:
    case QMetaType::UChar:
        return Number{true, value.toLongLong(), 0.0};
    case QMetaType::ULongLong: case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        // Above 2^63 - 1 the value no longer fits the signed field; a cast would make it negative,
        // so it goes on as a double and may lose low digits.
        if (u <= qulonglong(std::numeric_limits<qint64>::max()))
            return Number{true, qint64(u), 0.0};
        return Number{false, 0, double(u)};
    }
    case QMetaType::Double: case QMetaType::Float: return Number{false, 0, value.toDouble()};
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime:
        if (const std::optional<double> days = ToDayNumber(value))
            return Number{false, 0, *days};
        return std::nullopt;
    case QMetaType::QString: return ParseNumber(value.toString());
    case QMetaType::QByteArray: return ParseNumber(QString::fromUtf8(value.toByteArray()));
    default: {
        // Other numeric kinds (an exact decimal, say) by their text, so an integral one
        // stays exact.
        if (value.canConvert<QString>())
            if (std::optional<Number> n = ParseNumber(value.toString()))
                return n;
        // Last resort for kinds whose text is no number but which QVariant can still turn into a
        // double.
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? std::optional<Number>(Number{false, 0, d}) : std::nullopt;
    }
    }
}

std::optional<double> ExprValues::ToNumber(const QVariant& value)
{
    const std::optional<Number> n = ToExactNumber(value);
    return n ? std::optional<double>(n->AsDouble()) : std::nullopt;
}

// A plain < is false both ways for NaN, which would make NaN equal to everything and break
// sorting. Two NaNs give 0, one NaN goes last, and -0.0 equals 0.0.
int ExprValues::CompareReals(double a, double b)
{
    const bool aNan = std::isnan(a), bNan = std::isnan(b);
    if (aNan || bNan)
        return aNan == bNan ? 0 : (aNan ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Compares without turning the integer into a double, which would round it above 2^53. The double
// is split into its floor, compared as an integer, and its fraction. For 2 and 2.5 the floors are
// equal and the fraction gives -1; for -2 and -2.5 the floor is -3, so the result is 1.
int ExprValues::CompareIntegerToReal(qint64 a, double b)
{
    if (std::isnan(b))
        return -1;
    // 2^63 as a double; every double at or beyond it lies outside the integers.
    constexpr double kTwo63 = 9223372036854775808.0;
    // These two checks also catch the infinities and must come before the cast below, which is
    // undefined for a double outside the 64-bit range. -2^63 itself is a valid integer, hence >=
    // above but < below.
    if (b >= kTwo63)
        return -1;
    if (b < -kTwo63)
        return 1;
    const double whole = std::floor(b);
    const qint64 w = qint64(whole); // exact: whole lies in [-2^63, 2^63)
    if (a != w)
        return a < w ? -1 : 1;
    return whole < b ? -1 : 0; // equal whole parts: b's fraction decides
}

int ExprValues::CompareNumbers(const Number& a, const Number& b)
{
    if (a.integer && b.integer)
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    if (a.integer)
        return CompareIntegerToReal(a.i, b.d);
    // Swapped operands, so the sign is turned round. This keeps NaN last too: the call gives -1
    // for a NaN, and the result is 1.
    if (b.integer)
        return -CompareIntegerToReal(b.i, a.d);
    return CompareReals(a.d, b.d);
}

bool ExprValues::CompareValuesAsNumbers(const QVariant& a, const QVariant& b, int& order)
{
    const std::optional<Number> x = ToExactNumber(a);
    const std::optional<Number> y = ToExactNumber(b);
    // On failure order is left as it was, so read it only after a true result. NULL is no number,
    // hence a comparison with NULL ends here.
    if (!x || !y)
        return false;
    order = CompareNumbers(*x, *y);
    return true;
}

namespace {
// Formats are tried in turn and the whole text must match one. The result lies on day zero, so a
// time alone becomes a fraction of a day: "06:00" ends up as 0.25 in ToDayNumber.
std::optional<QDateTime> ParseTimeOfDay(const QString& text)
{
    for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm"}) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return QDateTime(kDayZero, time, Qt::UTC);
    }
    return std::nullopt;
}
} // namespace

std::optional<QDateTime> ExprValues::ParseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // Date and time are read apart, so no time zone can reject a wall-clock time.
    qsizetype split = t.indexOf(u' ');
    // A space wins over a T as the separator. Without either, the whole text is first tried as a
    // date and then as a time.
    if (split < 0)
        split = t.indexOf(u'T');
    const QString datePart = split < 0 ? t : t.left(split);
    const QString timePart = split < 0 ? QString() : t.mid(split + 1).trimmed();
    for (const char* format : {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy"}) {
        const QDate date = QDate::fromString(datePart, QLatin1String(format));
        if (!date.isValid())
            continue;
        // Covers a date alone and also "2024-01-05T" with nothing after the separator; both mean
        // midnight.
        if (timePart.isEmpty())
            return QDateTime(date, QTime(0, 0), Qt::UTC);
        // Once the date is read, a bad time rejects the whole text; it is not quietly taken as
        // midnight.
        const std::optional<QDateTime> time = ParseTimeOfDay(timePart);
        return time ? std::optional<QDateTime>(QDateTime(date, time->time(), Qt::UTC)) : std::nullopt;
    }
    // A time alone is accepted only when there was no separator, so an unreadable date before a
    // good time gives nothing.
    if (split < 0)
        return ParseTimeOfDay(t);
    return std::nullopt;
}

// May raise SExprOverflow, not just return nothing: a plain number is taken as days and goes
// through DaysToMs. Text is read as a date or time here, so "12.5" gives nothing although the
// number 12.5 is a valid day count.
std::optional<qint64> ExprValues::ToWallClockMs(const QVariant& value)
{
    if (IsNull(value))
        return std::nullopt;
    auto of = [](const QDate& date, const QTime& time) -> std::optional<qint64> {
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        // For 1900-01-01 06:00 this is 2 * 86400000 + 21600000 = 194400000.
        return kDayZero.daysTo(date) * kMsPerDay + time.msecsSinceStartOfDay();
    };
    switch (value.typeId()) {
    case QMetaType::QDate: return of(value.toDate(), QTime(0, 0));
    case QMetaType::QTime: return of(kDayZero, value.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return of(dt.date(), dt.time());
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const std::optional<QDateTime> dt = ParseDateTime(ToText(value));
        return dt ? of(dt->date(), dt->time()) : std::nullopt;
    }
    default: {
        const std::optional<double> days = ToNumber(value);
        if (!days)
            return std::nullopt;
        return DaysToMs(*days);
    }
    }
}

namespace {
// The microseconds of a time of day in text ("23:59:59.999999"; a timetz by the clock it
// shows, as its values are compared here); nothing for other text.
std::optional<qint64> TextTimeMicros(const QString& text)
{
    const std::optional<TTimeOfDay> t = TTimeOfDay::Parse(QStringView(text));
    return t ? std::optional<qint64>(t->MicrosOfDay()) : std::nullopt;
}
} // namespace

// Tries the sources that can hold microseconds first and falls back to ToWallClockMs times 1000
// for the rest. Like that method it can raise an overflow for a number of days. For the years 1 to
// 9999 the result stays below 2.6e17, well within 64 bits.
std::optional<qint64> ExprValues::ToWallClockMicros(const QVariant& value)
{
    if (IsNull(value))
        return std::nullopt;
    constexpr qint64 kMicrosPerDay = TTimeOfDay::kMicrosPerDay;
    // A time on day zero, as a QTime is; a timetz by the clock it shows.
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return value.value<TTimeOfDay>().MicrosOfDay();
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp t = value.value<TTimestamp>();
        // Only a finite timestamp has a date to count from.
        if (t.IsFinite())
            return kDayZero.daysTo(t.ToDate()) * kMicrosPerDay + t.MicrosOfDay();
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        // Fractions finer than milliseconds, which ParseDateTime cannot hold.
        const QString text = ToText(value).trimmed();
        // The whole text as a time comes first; it counts from day zero.
        if (const std::optional<qint64> micros = TextTimeMicros(text))
            return micros;
        const qsizetype split = text.indexOf(u' ');
        // The date part alone is read as midnight, then the time is added: "1900-01-01
        // 00:00:00.000001" gives 172800000 * 1000 + 1 = 172800000001. When either half cannot be
        // read, the millisecond path below gets the whole text.
        if (split > 0)
            if (const std::optional<qint64> micros = TextTimeMicros(text.mid(split + 1).trimmed()))
                if (const std::optional<qint64> ms = ToWallClockMs(text.left(split)))
                    return *ms * 1000 + *micros;
    }
    const std::optional<qint64> ms = ToWallClockMs(value);
    return ms ? std::optional<qint64>(*ms * 1000) : std::nullopt;
}

qint64 ExprValues::DaysToMs(double days)
{
    // 0.999999999999 days is 86399999.99991 ms and rounds to 86400000, which is midnight of day 1.
    // Taking day and time apart before rounding would leave a time of 24:00. A negative number
    // counts back as a whole: -0.25 is 18:00 on 1899-12-29.
    const double ms = std::round(days * kMsecsPerDay);
    // Range-checked before the cast: 1E308 days is no time.
    if (!(ms >= double(kMinMs) && ms <= double(kMaxMs)))
        throw EExprError(ExprErrorKind::SExprOverflow, QString::number(days, 'g', 17));
    return qint64(ms);
}

QVariant ExprValues::FromWallClockMs(qint64 ms, ExprType type)
{
    if (type == ExprType::Time) { // the time of day only; the day is dropped
        // Lies in 0 to 86399999 even for times before day zero: -1 gives 86399999, which is
        // 23:59:59.999. The dereference below counts on that range. The year limits do not apply
        // here, since the day is dropped.
        const qint64 inDay = ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
        return QVariant::fromValue(*TTimeOfDay::FromMicros(inDay * 1000));
    }
    if (ms < kMinMs || ms > kMaxMs)
        throw EExprError(ExprErrorKind::SExprOverflow, QString::number(double(ms) / kMsecsPerDay, 'g', 17));
    const qint64 day = FloorDiv(ms, kMsPerDay);
    const QDate date = kDayZero.addDays(day);
    // The floored day leaves less than 86400000, which fits an int.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms - day * kMsPerDay));
    if (type == ExprType::Date)
        return date;
    return QDateTime(date, time, Qt::UTC);
}

// Text must be a date or time here, unlike in ToNumber, where text is read as a number. A plain
// number passes through unchanged, without the range check that FromDayNumber makes.
std::optional<double> ExprValues::ToDayNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime: case QMetaType::QString:
    case QMetaType::QByteArray: {
        const std::optional<qint64> ms = ToWallClockMs(value);
        return ms ? std::optional<double>(double(*ms) / kMsecsPerDay) : std::nullopt;
    }
    default:
        return ToNumber(value);
    }
}

QVariant ExprValues::FromDayNumber(double days, ExprType type)
{
    return FromWallClockMs(DaysToMs(days), type);
}

QString ExprValues::ToText(const QVariant& value)
{
    if (IsNull(value))
        return {};
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 reads as 0.3. Two doubles that
    // differ further down therefore share one text.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// A QString must match one of the two words, ignoring case and outer blanks; "1" is refused unless
// it is one of them. Should both words be equal, true wins. Other kinds count as true when their
// number is not zero, so a QByteArray holding "1" is true.
std::optional<bool> ExprValues::ToBoolean(const QVariant& value, const QString& trueText, const QString& falseText)
{
    if (IsNull(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        if (t.compare(trueText, Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(falseText, Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (const std::optional<Number> n = ToExactNumber(value))
        return n->integer ? n->i != 0 : n->d != 0.0;
    return std::nullopt;
}

// Two results look alike but differ: a NULL constant gives a null QVariant inside the optional,
// while an empty optional says the constant does not fit the type.
std::optional<QVariant> ExprValues::Coerce(const QVariant& value, ExprType type, const QString& trueText,
                                           const QString& falseText)
{
    if (IsNull(value))
        return QVariant();
    if (IsNumeric(type)) {
        const std::optional<Number> n = ToExactNumber(value);
        if (!n)
            return std::nullopt;
        // Held like the field's values where that is exact, so comparisons take the
        // fast path of two values of one kind.
        const bool floating = type == ExprType::Float || type == ExprType::Currency || type == ExprType::Bcd;
        constexpr qint64 kExactInDouble = qint64(1) << 53;
        // Up to 2^53 each integer has an exact double. A larger one stays an integer, so
        // CompareIntegerToReal can still order it exactly.
        if (floating && n->integer && n->i <= kExactInDouble && n->i >= -kExactInDouble)
            return QVariant(double(n->i));
        // 3.0 becomes 3, but 3.5 stays a double: cut to 3 it would wrongly equal an integer field
        // of 3. The limit keeps the cast inside 64 bits, and NaN and infinity fail the conditions
        // and stay doubles.
        if (!floating && !n->integer && std::trunc(n->d) == n->d && std::fabs(n->d) < 9.2e18)
            return QVariant(qlonglong(n->d));
        return n->ToVariant();
    }
    if (type == ExprType::Time) { // held as a time field holds it, every microsecond
        if (const std::optional<qint64> micros = ToWallClockMicros(value)) {
            // Drops the day, also for values before day zero: -21600000000 becomes 64800000000,
            // which is 18:00.
            const qint64 inDay = *micros - FloorDiv(*micros, TTimeOfDay::kMicrosPerDay) * TTimeOfDay::kMicrosPerDay;
            return QVariant::fromValue(*TTimeOfDay::FromMicros(inDay));
        }
        return std::nullopt;
    }
    if (IsTemporal(type)) {
        if (type != ExprType::Date) {
            // A value finer than a millisecond is held as a wall-clock timestamp, as the
            // fields of such a column hold it: a QDateTime would cut it to milliseconds.
            const std::optional<qint64> micros = ToWallClockMicros(value);
            // The remainder is also nonzero for negative values with a finer part. Whole
            // milliseconds go on to the QDateTime path below.
            if (micros && *micros % 1000 != 0) {
                const qint64 day = FloorDiv(*micros, TTimeOfDay::kMicrosPerDay);
                const QDate date = kDayZero.addDays(day);
                // QDate has no year 0 and calls the year before 1 -1, so one is added to get a
                // count that runs through 0.
                if (const std::optional<TTimestamp> ts = TTimestamp::WallClock(
                        date.year() > 0 ? date.year() : date.year() + 1, date.month(), date.day(),
                        *micros - day * TTimeOfDay::kMicrosPerDay))
                    return QVariant::fromValue(*ts);
            }
        }
        // A QDate in the year 10000 is read without trouble but refused by FromWallClockMs; the
        // caller then gets an empty result, not an exception.
        try {
            if (const std::optional<qint64> ms = ToWallClockMs(value))
                return FromWallClockMs(*ms, type);
        } catch (const EExprError&) { // a number of days no date can hold
        }
        return std::nullopt;
    }
    if (type == ExprType::Boolean) {
        if (const std::optional<bool> b = ToBoolean(value, trueText, falseText))
            return QVariant(*b);
        return std::nullopt;
    }
    if (IsAnyString(type) || IsLargeObject(type)) {
        // A boolean takes the caller's words, so it compares with what ToBoolean would accept, not
        // with Qt's "true" and "false".
        if (value.typeId() == QMetaType::Bool)
            return QVariant(value.toBool() ? trueText : falseText);
        return QVariant(ToText(value));
    }
    // The remaining types, bytes among them, get the constant unchanged and unchecked.
    return value;
}
