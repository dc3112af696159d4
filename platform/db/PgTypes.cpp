/*
 * Converts Qt values into the text or bytes the server takes, and the server's text back into Qt
 * values. On the way out ToParam and ToLiteral both ask isNullValue first, handle byte arrays on
 * their own and send the rest through textOf and CheckNoNul, so a bound parameter and an inlined
 * literal carry the same text. On the way in FromText picks a parser by type number, and refuse
 * turns text the parser rejects into an EConvertError. QtTypeOf names the types FromText yields,
 * so the two switches must change together. No state is kept between calls.
 */
#include "platform/db/PgTypes.h"

#include "platform/core/DateText.h"
#include "platform/core/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QUuid>
#include <charconv>
#include <cmath>

namespace PgTypes {

namespace {

// Shortest text that reads back as the same double: 0.1 stays "0.1"; -0 keeps its sign.
QString doubleText(double d)
{
    // -0.0 compares equal to 0, so only the sign bit tells the two apart.
    if (d == 0 && std::signbit(d))
        return QStringLiteral("-0");
    return TDecimal::FromDouble(d).ToString();
}

// The text form of a non-null, non-bytes value.
QString textOf(const QVariant& value)
{
    // The platform's own types get their type ids at run time, so they cannot be case labels and
    // are tested before the switch.
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString();
    if (value.metaType() == QMetaType::fromType<TTimestamp>())
        return value.value<TTimestamp>().ToString();
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return value.value<TTimeOfDay>().ToString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("t") : QStringLiteral("f");
    case QMetaType::Double:
        return doubleText(value.toDouble());
    case QMetaType::Float:
        // The float is widened first and then written as a double: 0.1f goes as
        // 0.10000000149011612, not as 0.1.
        return doubleText(double(value.toFloat()));
    case QMetaType::QDate:
        return DateText::ServerForm(value.toDate());
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: {
        QDateTime dt = value.toDateTime();
        // A local time goes with its UTC offset: a timestamptz gets the instant the caller
        // meant (the server would read bare text in its session zone), a timestamp drops
        // the offset and keeps the wall clock. A time the local zone skips has no offset
        // and goes as the wall clock it shows.
        if (dt.timeSpec() == Qt::LocalTime && dt.isValid())
            dt = dt.toOffsetFromUtc(dt.offsetFromUtc());
        const std::optional<TTimestamp> t = TTimestamp::FromDateTime(dt);
        // The message shows the caller's own value, since dt may have been moved to a fixed offset
        // by now.
        if (!t)
            throw EConvertError(QStringLiteral("Der Zeitpunkt %1 ist ungültig und kann nicht übergeben werden")
                                    .arg(value.toDateTime().toString(Qt::ISODateWithMs)));
        return t->ToString();
    }
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithoutBraces);
    case QMetaType::QString:
        return value.toString();
    default:
        // Types without a case of their own still pass when Qt can turn them into a string;
        // integers take this way, so 42 goes as "42".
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
    // In Qt 6 a QVariant that holds a null QDate or QDateTime is not null itself, so the contained
    // value has to be asked. A null QString is not treated as NULL and goes as empty text.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isNull();
    case QMetaType::QDateTime:
        return value.toDateTime().isNull();
    default:
        return false;
    }
}

// Quotes at most the first 80 bytes of the value, so a huge field does not flood the message.
// Being noreturn, it lets callers use their parsed optional right after the check.
[[noreturn]] void refuse(const char* text, int length, const char* what)
{
    throw EConvertError(QStringLiteral("Der Wert '%1' kann nicht als %2 gelesen werden")
                            .arg(QString::fromUtf8(text, std::min(length, 80)), QString::fromLatin1(what)));
}

} // namespace

QMetaType QtTypeOf(Oid type)
{
    switch (type) {
    case Bool:
        return QMetaType::fromType<bool>();
    case Int2:
    case Int4:
        return QMetaType::fromType<int>();
    case Int8:
    // Object ids are unsigned 32-bit numbers up to 4294967295, too large for int, so they share
    // the 64-bit type.
    case ObjectId:
        return QMetaType::fromType<qlonglong>();
    case Float4:
    case Float8:
        return QMetaType::fromType<double>();
    case Numeric:
        return QMetaType::fromType<TDecimal>();
    case Bytea:
        return QMetaType::fromType<QByteArray>();
    case Date:
        return QMetaType::fromType<QDate>();
    case Time:
    case TimeTz:
        return QMetaType::fromType<TTimeOfDay>();
    case Timestamp:
    case TimestampTz:
        return QMetaType::fromType<TTimestamp>();
    default:
        return QMetaType::fromType<QString>();
    }
}

void CheckNoNul(const QString& text, const QString& what)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isNull())
            throw EConvertError(QStringLiteral("%1 enthält ein NUL-Zeichen, das die Datenbank nicht speichern kann; nichts wurde gesendet")
                                    .arg(what));
        if (!c.isSurrogate())
            continue;
        // UTF-8 has no form for half a surrogate pair; Qt would send '?' in its place.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // Steps over the low half of a valid pair. Without this the next turn would meet it
            // alone and refuse good text, such as D83D DE00 for one emoji.
            ++i;
            continue;
        }
        // The reported place counts UTF-16 units from 1, so a lone half at index 3 is shown as
        // place 4.
        throw EConvertError(QStringLiteral("%1 enthält an Stelle %2 ein einzelnes UTF-16-Ersatzzeichen (U+%3), das kein Zeichen ist; nichts wurde gesendet")
                                .arg(what)
                                .arg(i + 1)
                                .arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
}

TPgParamValue ToParam(const QVariant& value)
{
    TPgParamValue p;
    // A fresh TPgParamValue is already NULL with an inferred type, so it can go back untouched.
    if (isNullValue(value))
        return p;
    p.isNull = false;
    // Bytes go in binary format and need no escaping. The type is named here, unlike for text,
    // where it stays 0 and the server infers it from the statement.
    if (value.typeId() == QMetaType::QByteArray) {
        p.data = value.toByteArray();
        p.type = Bytea;
        p.format = 1;
        return p;
    }
    const QString text = textOf(value);
    CheckNoNul(text, QStringLiteral("Der Parameterwert"));
    p.data = text.toUtf8();
    return p;
}

QString ToLiteral(const QVariant& value, const std::function<QString(const QString&)>& quote)
{
    if (isNullValue(value))
        return QStringLiteral("NULL");
    // Hex digits need no escaping, so `quote` is not asked: the bytes 01 FF become
    // '\x01ff'::bytea.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("'\\x%1'::bytea").arg(QString::fromLatin1(value.toByteArray().toHex()));
    const QString text = textOf(value);
    CheckNoNul(text, QStringLiteral("Der Parameterwert"));
    return quote(text);
}

QByteArray DecodeBytea(const char* text, int length)
{
    // fromRawData only wraps the digits after \x without copying them; fromHex then builds an
    // array of its own, so the result does not depend on the caller's buffer.
    if (length >= 2 && text[0] == '\\' && text[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2));
    // The old escape format (bytea_output = escape): \\ and \ooo.
    QByteArray out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        // Plain characters are copied, and so is a backslash in last place, because nothing
        // follows it that could be read.
        if (text[i] != '\\' || i + 1 >= length) {
            out.append(text[i]);
        } else if (text[i + 1] == '\\') {
            out.append('\\');
            ++i;
        } else if (i + 3 < length) {
            // Three octal digits make one byte: \101 gives 1*64 + 0*8 + 1 = 65, the letter A.
            out.append(char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        }
    }
    return out;
}

QDate ParseDate(const char* text, int length)
{
    // A date is read by the timestamp parser, without a zone. Infinity and a time of day other
    // than midnight have no QDate and give an invalid date, which FromText reports as an error.
    const std::optional<TTimestamp> t = TTimestamp::Parse(std::string_view(text, size_t(length)), false);
    if (!t || !t->IsFinite() || t->MicrosOfDay() != 0)
        return {};
    return t->ToDate();
}

std::optional<TTimeOfDay> ParseTime(const char* text, int length)
{
    return TTimeOfDay::Parse(std::string_view(text, size_t(length)));
}

QVariant FromText(Oid type, const char* text, int length)
{
    switch (type) {
    case Bool:
        // Only the first character counts: "t" is true, anything else and empty text are false.
        return length > 0 && text[0] == 't';
    case Int2:
    case Int4: {
        int v = 0;
        if (std::from_chars(text, text + length, v).ec != std::errc())
            refuse(text, length, "integer");
        return v;
    }
    case Int8:
    case ObjectId: {
        qlonglong v = 0;
        if (std::from_chars(text, text + length, v).ec != std::errc())
            refuse(text, length, "bigint");
        return v;
    }
    case Float4:
    case Float8: {
        double v = 0;
        const auto r = std::from_chars(text, text + length, v);
        if (r.ec != std::errc()) { // NaN, Infinity
            if (const std::optional<TDecimal> d = TDecimal::Parse(std::string_view(text, size_t(length))))
                return d->ToDouble();
            refuse(text, length, "double precision");
        }
        return v;
    }
    case Numeric: {
        std::optional<TDecimal> d = TDecimal::Parse(std::string_view(text, size_t(length)));
        if (!d)
            refuse(text, length, "numeric");
        return QVariant::fromValue(std::move(*d));
    }
    case Bytea:
        return DecodeBytea(text, length);
    case Date: {
        const QDate d = ParseDate(text, length);
        if (!d.isValid())
            refuse(text, length, "Datum");
        return d;
    }
    case Time:
    case TimeTz: {
        const std::optional<TTimeOfDay> t = ParseTime(text, length);
        // The offset must fit the column type: a timetz without one is refused, and so is a plain
        // time that carries one.
        if (!t || t->HasOffset() != (type == TimeTz))
            refuse(text, length, "Uhrzeit");
        return QVariant::fromValue(*t);
    }
    case Timestamp:
    case TimestampTz: {
        const std::optional<TTimestamp> t = TTimestamp::Parse(std::string_view(text, size_t(length)), type == TimestampTz);
        if (!t)
            refuse(text, length, "Zeitstempel");
        return QVariant::fromValue(*t);
    }
    default:
        // Types without a parser here, such as uuid, json or interval, stay the server's text.
        return QString::fromUtf8(text, length);
    }
}

QVariant FromText(Oid type, const char* text, int length, const char* columnName)
{
    // Only conversion errors are caught and raised again with the column in front; other
    // exceptions pass unchanged.
    try {
        return FromText(type, text, length);
    } catch (const EConvertError& e) {
        throw EConvertError(QStringLiteral("Spalte %1: %2").arg(QString::fromUtf8(columnName), e.Message()));
    }
}

} // namespace PgTypes
