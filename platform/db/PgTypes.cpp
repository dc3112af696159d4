#include "platform/db/PgTypes.h"

#include "platform/core/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QUuid>
#include <charconv>
#include <cmath>

namespace PgTypes {

namespace {

// Reads `count` decimal digits at text[pos]; -1 when one is missing.
int digits(const char* text, int length, int pos, int count)
{
    if (pos + count > length)
        return -1;
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "HH:MM:SS[.ffffff]" at text[pos]; sets `end` behind it.
QTime parseClock(const char* text, int length, int pos, int& end)
{
    const int h = digits(text, length, pos, 2);
    const int m = digits(text, length, pos + 3, 2);
    const int s = digits(text, length, pos + 6, 2);
    end = pos + 8;
    if (h < 0 || m < 0 || s < 0)
        return {};
    int ms = 0;
    if (end < length && text[end] == '.') {
        ++end;
        int scale = 100;
        while (end < length && text[end] >= '0' && text[end] <= '9') {
            ms += (text[end] - '0') * scale;
            scale /= 10;
            ++end;
        }
    }
    return QTime(h, m, s, ms);
}

QString isoDateTime(const QDateTime& dt)
{
    const int offset = dt.offsetFromUtc();
    const int absOffset = std::abs(offset);
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
           + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1:%2").arg(absOffset / 3600, 2, 10, QChar(u'0')).arg(absOffset % 3600 / 60, 2, 10, QChar(u'0'));
}

QString doubleText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(d, 'g', 17);
}

// The text form of a non-null, non-bytes value.
QString textOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("t") : QStringLiteral("f");
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime:
        return isoDateTime(value.toDateTime());
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithoutBraces);
    case QMetaType::QString:
        return value.toString();
    default:
        if (value.canConvert<QString>())
            return value.toString();
        throw EConvertError(QStringLiteral("Der Wert vom Typ %1 kann nicht als SQL-Parameter übergeben werden")
                                .arg(QString::fromLatin1(value.typeName())));
    }
}

bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return false;
    }
}

} // namespace

QMetaType::Type QtTypeOf(Oid type)
{
    switch (type) {
    case Bool:
        return QMetaType::Bool;
    case Int2:
    case Int4:
        return QMetaType::Int;
    case Int8:
    case ObjectId:
        return QMetaType::LongLong;
    case Float4:
    case Float8:
    case Numeric:
        return QMetaType::Double;
    case Bytea:
        return QMetaType::QByteArray;
    case Date:
        return QMetaType::QDate;
    case Time:
        return QMetaType::QTime;
    case Timestamp:
    case TimestampTz:
        return QMetaType::QDateTime;
    default:
        return QMetaType::QString;
    }
}

TPgParamValue ToParam(const QVariant& value)
{
    TPgParamValue p;
    if (isNullValue(value))
        return p;
    p.isNull = false;
    if (value.typeId() == QMetaType::QByteArray) {
        p.data = value.toByteArray();
        p.type = Bytea;
        p.format = 1;
        return p;
    }
    p.data = textOf(value).toUtf8();
    return p;
}

QString ToLiteral(const QVariant& value, const std::function<QString(const QString&)>& quote)
{
    if (isNullValue(value))
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("'\\x%1'::bytea").arg(QString::fromLatin1(value.toByteArray().toHex()));
    return quote(textOf(value));
}

QByteArray DecodeBytea(const char* text, int length)
{
    if (length >= 2 && text[0] == '\\' && text[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2));
    // The old escape format (bytea_output = escape): \\ and \ooo.
    QByteArray out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (text[i] != '\\' || i + 1 >= length) {
            out.append(text[i]);
        } else if (text[i + 1] == '\\') {
            out.append('\\');
            ++i;
        } else if (i + 3 < length) {
            out.append(char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        }
    }
    return out;
}

QDate ParseDate(const char* text, int length)
{
    // ISO output: YYYY-MM-DD (years beyond 9999 and BC dates have other shapes).
    const int y = digits(text, length, 0, 4);
    const int m = digits(text, length, 5, 2);
    const int d = digits(text, length, 8, 2);
    if (y < 0 || m < 0 || d < 0 || text[4] != '-' || (length > 10 && text[10] != ' '))
        return {};
    if (length > 11 && std::string_view(text + 10, length - 10).find("BC") != std::string_view::npos)
        return {};
    return QDate(y, m, d);
}

QTime ParseTime(const char* text, int length)
{
    int end = 0;
    return parseClock(text, length, 0, end);
}

QDateTime ParseTimestamp(const char* text, int length, bool withZone)
{
    const QDate date = ParseDate(text, std::min(length, 10));
    if (!date.isValid() || length < 19)
        return {};
    int end = 0;
    const QTime time = parseClock(text, length, 11, end);
    if (!time.isValid())
        return {};
    if (!withZone || end >= length || (text[end] != '+' && text[end] != '-'))
        return QDateTime(date, time);
    const int sign = text[end] == '-' ? -1 : 1;
    const int h = digits(text, length, end + 1, 2);
    const int m = end + 3 < length && text[end + 3] == ':' ? digits(text, length, end + 4, 2) : 0;
    const int s = end + 6 < length && text[end + 6] == ':' ? digits(text, length, end + 7, 2) : 0;
    return QDateTime(date, time, QTimeZone(sign * (h * 3600 + std::max(m, 0) * 60 + std::max(s, 0))));
}

QVariant FromText(Oid type, const char* text, int length)
{
    switch (type) {
    case Bool:
        return length > 0 && text[0] == 't';
    case Int2:
    case Int4: {
        int v = 0;
        std::from_chars(text, text + length, v);
        return v;
    }
    case Int8:
    case ObjectId: {
        qlonglong v = 0;
        std::from_chars(text, text + length, v);
        return v;
    }
    case Float4:
    case Float8:
    case Numeric: {
        double v = 0;
        const auto r = std::from_chars(text, text + length, v);
        if (r.ec != std::errc())
            return QVariant(QString::fromUtf8(text, length).toDouble());
        return v;
    }
    case Bytea:
        return DecodeBytea(text, length);
    case Date:
        return ParseDate(text, length);
    case Time:
        return ParseTime(text, length);
    case Timestamp:
        return ParseTimestamp(text, length, false);
    case TimestampTz:
        return ParseTimestamp(text, length, true);
    default:
        return QString::fromUtf8(text, length);
    }
}

} // namespace PgTypes
