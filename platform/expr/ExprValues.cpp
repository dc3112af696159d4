#include "platform/expr/ExprValues.h"

#include <QDateTime>
#include <cmath>

using namespace ExprTypeInfo;

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr double kMsecsPerDay = 86400000.0;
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

std::optional<double> ExprValues::ToNumber(const QVariant& value)
{
    if (IsNull(value))
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return ToDayNumber(value);
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    default: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    }
}

std::optional<QDateTime> ExprValues::ParseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    static const char* const kFormats[] = {
        "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd",
        "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "d.M.yyyy",
    };
    for (const char* format : kFormats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    for (const char* format : {"HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return QDateTime(kDayZero, time);
    }
    return std::nullopt;
}

std::optional<double> ExprValues::ToDayNumber(const QVariant& value)
{
    if (IsNull(value))
        return std::nullopt;
    auto fromDateTime = [](const QDateTime& dt) -> std::optional<double> {
        if (!dt.isValid())
            return std::nullopt;
        return double(kDayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / kMsecsPerDay;
    };
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional<double>(double(kDayZero.daysTo(d))) : std::nullopt;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.isValid() ? std::optional<double>(t.msecsSinceStartOfDay() / kMsecsPerDay) : std::nullopt;
    }
    case QMetaType::QDateTime:
        return fromDateTime(value.toDateTime());
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const std::optional<QDateTime> dt = ParseDateTime(ToText(value));
        return dt ? fromDateTime(*dt) : std::nullopt;
    }
    default:
        return ToNumber(value);
    }
}

QVariant ExprValues::FromDayNumber(double days, ExprType type)
{
    const double whole = std::floor(days);
    const QDate date = kDayZero.addDays(qint64(whole));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(std::llround((days - whole) * kMsecsPerDay)) % 86400000);
    switch (type) {
    case ExprType::Date:
        return date;
    case ExprType::Time:
        return time;
    default:
        return QDateTime(date, time);
    }
}

QString ExprValues::ToText(const QVariant& value)
{
    if (IsNull(value))
        return {};
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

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
    if (const std::optional<double> d = ToNumber(value))
        return *d != 0.0;
    return std::nullopt;
}

std::optional<QVariant> ExprValues::Coerce(const QVariant& value, ExprType type, const QString& trueText,
                                           const QString& falseText)
{
    if (IsNull(value))
        return QVariant();
    if (IsNumeric(type)) {
        if (const std::optional<double> d = ToNumber(value))
            return QVariant(*d);
        return std::nullopt;
    }
    if (IsTemporal(type)) {
        if (value.typeId() == QMetaType::QString) {
            const std::optional<QDateTime> dt = ParseDateTime(value.toString());
            if (!dt)
                return std::nullopt;
            return FromDayNumber(*ToDayNumber(*dt), type);
        }
        if (const std::optional<double> d = ToDayNumber(value))
            return FromDayNumber(*d, type);
        return std::nullopt;
    }
    if (type == ExprType::Boolean) {
        if (const std::optional<bool> b = ToBoolean(value, trueText, falseText))
            return QVariant(*b);
        return std::nullopt;
    }
    if (IsAnyString(type) || IsLargeObject(type)) {
        if (value.typeId() == QMetaType::Bool)
            return QVariant(value.toBool() ? trueText : falseText);
        return QVariant(ToText(value));
    }
    return value;
}
