#pragma once
#include "QorPlatformExprExport.h"
// Value conversions and orders the parser, the evaluator and the datasets share.
//
// Numbers. Integers (bool, int, qlonglong, ...) are held and compared as 64-bit integers,
// never through double. The one rule for an integer meeting a floating-point number:
//  * in a comparison (filters, Locate, indexes, MIN/MAX) they are ordered by their exact
//    mathematical values, so 9007199254740993 is greater than 9007199254740992.0;
//  * in arithmetic the integer becomes a double (the result is floating point).
// NaN is ordered after every number and equal to itself (as PostgreSQL orders it).
//
// Dates and times are wall-clock values without a time zone: a QDateTime is read by its
// own date() and time(), whatever its time spec, and results are built with Qt::UTC as a
// zone-free carrier, so no local-time rule (summer-time gaps) can shift or reject them.
// Internally a temporal value is the number of milliseconds since 1899-12-30 00:00; as a
// day number (the system's stored form) it is that divided by 86,400,000. A day number is
// turned into milliseconds by rounding once, and the carry moves into the next day.
#include "platform/expr/ExprTypes.h"

#include <QDateTime>
#include <QVariant>
#include <optional>

namespace ExprValues {
QORPLATFORMEXPR_EXPORT bool IsNull(const QVariant& value);

// A number as it was given: an integer or a double.
struct Number
{
    bool integer = false;
    qint64 i = 0;
    double d = 0.0;
    double AsDouble() const { return integer ? double(i) : d; }
    QVariant ToVariant() const { return integer ? QVariant(qlonglong(i)) : QVariant(d); }
};
// Integers stay integers; text is read as an integer when it is one, else as a double.
QORPLATFORMEXPR_EXPORT std::optional<Number> ToExactNumber(const QVariant& value);
std::optional<double> ToNumber(const QVariant& value);
// -1, 0 or 1, by the rules above.
QORPLATFORMEXPR_EXPORT int CompareReals(double a, double b);
QORPLATFORMEXPR_EXPORT int CompareIntegerToReal(qint64 a, double b);
int CompareNumbers(const Number& a, const Number& b);
// Both values read as numbers (false when either is no number).
QORPLATFORMEXPR_EXPORT bool CompareValuesAsNumbers(const QVariant& a, const QVariant& b, int& order);

// Wall-clock milliseconds since 1899-12-30 00:00 of a QDate, QTime, QDateTime or text;
// nothing for NULL or what is no date.
std::optional<qint64> ToWallClockMs(const QVariant& value);
// As ToWallClockMs, in microseconds, exact for time and timestamp values (TTimeOfDay,
// TTimestamp) and for text with up to six fraction digits: comparisons use it.
std::optional<qint64> ToWallClockMicros(const QVariant& value);
// The value of that wall-clock time as the given temporal type (QDate, a TTimeOfDay as
// time fields hold it, or a QDateTime in Qt::UTC). Raises EExprError SExprOverflow
// outside the years 1 to 9999.
QVariant FromWallClockMs(qint64 ms, ExprType type);
// Milliseconds of a number of days, rounded once; raises SExprOverflow when it cannot be
// held (1E308 days, say).
qint64 DaysToMs(double days);
QORPLATFORMEXPR_EXPORT std::optional<double> ToDayNumber(const QVariant& value); // QDate/QTime/QDateTime, text, number
QVariant FromDayNumber(double days, ExprType type); // QDate, QTime or QDateTime by type
// Dates "yyyy-MM-dd", "dd.MM.yyyy" and "d.M.yyyy", optionally followed by a time
// "HH:mm[:ss[.zzz]]", or a time alone (on day zero); a wall-clock QDateTime in Qt::UTC.
std::optional<QDateTime> ParseDateTime(const QString& text);
QString ToText(const QVariant& value); // bytes are read as UTF-8
std::optional<bool> ToBoolean(const QVariant& value, const QString& trueText, const QString& falseText);
// Converts a constant to the given type for comparison with a field of that type.
std::optional<QVariant> Coerce(const QVariant& value, ExprType type, const QString& trueText, const QString& falseText);
} // namespace ExprValues
