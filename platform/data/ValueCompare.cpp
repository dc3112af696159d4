/*
 * Turns loosely typed QVariant values into the storage type of a field type, then orders and
 * hashes them by the same rules. ConvertTo does the conversion: Convert and TryConvert wrap it
 * directly, while the key variants first try to keep a whole number exact for a floating-point
 * field. ToDecimal, ToTimestamp and ToTimeOfDay serve conversion, comparison and hashing alike, so
 * a change in what one of them accepts shifts all three. Text for display takes a path of its own
 * through collators cached per thread, the one piece of state kept between calls.
 */
#include "platform/data/ValueCompare.h"

#include "platform/expr/ExprValues.h"

#include <QDateTime>
#include <QLocale>
#include <QUuid>
#include <charconv>
#include <cmath>
#include <limits>

namespace ValueCompare {

bool IsNumeric(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftBCD: case ftFMTBCD: case ftCurrency:
        return true;
    default:
        return false;
    }
}

// Narrower than IsNumeric: ftCurrency is numeric but not decimal, because StorageType holds it as
// a double.
bool IsDecimal(TFieldType type)
{
    return type == ftBCD || type == ftFMTBCD;
}

// An empty result means either null or unreadable, so callers that must tell the two apart check
// for null first, as ConvertTo and CompareGeneral do.
std::optional<TDecimal> ToDecimal(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>();
    switch (value.typeId()) {
    case QMetaType::Bool: return TDecimal(value.toBool() ? 1 : 0);
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::Long:
        return TDecimal(qint64(value.toLongLong()));
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar:
        return TDecimal(qint64(value.toULongLong()));
    case QMetaType::ULongLong: case QMetaType::ULong:
        // Goes through text because the upper half of the unsigned range, such as
        // 18446744073709551615, does not fit the qint64 used for the other integer types.
        return TDecimal::Parse(std::to_string(value.toULongLong()));
    case QMetaType::Double: case QMetaType::Float: return TDecimal::FromDouble(value.toDouble());
    case QMetaType::QString: case QMetaType::QByteArray: {
        // The text is parsed as it stands first, and the comma is replaced only if that fails and
        // there is no point. "1,5" is then retried as "1.5", while a failed "1.234,5" gives
        // nothing, since the point could be a thousands separator.
        const QString text = value.toString().trimmed();
        if (auto d = TDecimal::Parse(QStringView(text)))
            return d;
        // A decimal comma as German users type it.
        if (!text.contains(u'.'))
            return TDecimal::Parse(QStringView(QString(text).replace(u',', u'.')));
        return std::nullopt;
    }
    default: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? std::optional<TDecimal>(TDecimal::FromDouble(d)) : std::nullopt;
    }
    }
}

namespace {
// Declared ahead because ToTimestamp and ToTimeOfDay fall back on it, while its definition stands
// further down in the same unnamed namespace.
bool ToDateTime(const QVariant& value, QDateTime& result);
}

// Types that TTimestamp can take directly are handled first; the rest goes through ToDateTime. A
// bare time therefore lands on 1899-12-30, the day ToDateTime gives to times without a date.
std::optional<TTimestamp> ToTimestamp(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<TTimestamp>())
        return value.value<TTimestamp>();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return TTimestamp::FromDateTime(value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().isValid() ? std::optional<TTimestamp>(TTimestamp::FromDate(value.toDate())) : std::nullopt;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (auto t = TTimestamp::Parse(QStringView(text), false))
            return t;
        // Text that TTimestamp::Parse does not take gets a second chance in ToDateTime, which also
        // knows day-first forms such as "31.12.2024 08:15".
        break;
    }
    default:
        break;
    }
    QDateTime dt;
    if (!ToDateTime(value, dt))
        return std::nullopt;
    return TTimestamp::FromDateTime(dt);
}

std::optional<TTimeOfDay> ToTimeOfDay(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return value.value<TTimeOfDay>();
    // Timestamps are taken apart here rather than by ToDateTime, because a QDateTime holds only
    // milliseconds and the last three digits of the microseconds would be lost. An infinite
    // timestamp has no time of day and gives nothing.
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp t = value.value<TTimestamp>();
        return t.IsFinite() ? TTimeOfDay::FromMicros(t.MicrosOfDay()) : std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::QTime:
        return TTimeOfDay::FromTime(value.toTime());
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (std::optional<TTimeOfDay> t = TTimeOfDay::Parse(QStringView(text)))
            return t;
        // Text that is not a plain time may still be a full date-time: "03.05.2024 14:30" is read
        // by ToDateTime below and gives 14:30.
        break;
    }
    default:
        break;
    }
    QDateTime dt;
    if (!ToDateTime(value, dt))
        return std::nullopt;
    return TTimeOfDay::FromTime(dt.time());
}

// ftGuid counts as text because it is stored as a QString, so DisplayCompare collates it too.
bool IsText(TFieldType type)
{
    switch (type) {
    case ftString: case ftWideString: case ftFixedChar: case ftMemo: case ftWideMemo: case ftGuid:
        return true;
    default:
        return false;
    }
}

// ConvertTo has to produce these same types. The inline Compare in the header looks at the type id
// of both values, and a pair held in another type misses its fast path and goes to CompareGeneral.
QMetaType StorageType(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: return QMetaType::fromType<int>();
    case ftLargeint: return QMetaType::fromType<qlonglong>();
    case ftBCD: case ftFMTBCD: return QMetaType::fromType<TDecimal>();
    case ftFloat: case ftCurrency: return QMetaType::fromType<double>();
    case ftBoolean: return QMetaType::fromType<bool>();
    case ftDate: return QMetaType::fromType<QDate>();
    case ftTime: return QMetaType::fromType<TTimeOfDay>();
    case ftDateTime: return QMetaType::fromType<QDateTime>();
    case ftTimeStamp: return QMetaType::fromType<TTimestamp>();
    case ftBlob: case ftBytes: case ftVarBytes: return QMetaType::fromType<QByteArray>();
    // An invalid QMetaType stands for "no fixed type"; ConvertTo passes such values through
    // unchanged.
    case ftVariant: case ftUnknown: return QMetaType();
    default: return QMetaType::fromType<QString>();
    }
}

namespace {

// Accepts a fixed list of words after trimming and ignoring case, so " Yes " is true. Other text,
// the empty string included, is refused rather than taken as false.
bool ParseBool(const QString& text, bool& result)
{
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"t" || t == u"1" || t == u"yes" || t == u"y" || t == u"on") {
        result = true;
        return true;
    }
    if (t == u"false" || t == u"f" || t == u"0" || t == u"no" || t == u"n" || t == u"off") {
        result = false;
        return true;
    }
    return false;
}

// On false the result may already have been overwritten with an invalid date-time, so callers must
// not use it. Both callers that give an optional and ConvertTo pass a local variable for this
// reason.
bool ToDateTime(const QVariant& value, QDateTime& result)
{
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        result = value.value<TTimestamp>().ToDateTime(); // invalid for an infinity
        return result.isValid();
    }
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>()) { // on day zero; 24:00 is the next day
        // The division yields whole days and the remainder the time within the day. The remainder
        // is divided by 1000 because QTime counts milliseconds, so 13:45:10.123456 becomes
        // 13:45:10.123.
        const qint64 micros = value.value<TTimeOfDay>().MicrosOfDay();
        result = QDateTime(QDate(1899, 12, 30).addDays(micros / TTimeOfDay::kMicrosPerDay),
                           QTime::fromMSecsSinceStartOfDay(int(micros % TTimeOfDay::kMicrosPerDay / 1000)));
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::QDateTime: result = value.toDateTime(); return result.isValid();
    case QMetaType::QDate: result = value.toDate().startOfDay(); return result.isValid();
    case QMetaType::QTime: result = QDateTime(QDate(1899, 12, 30), value.toTime()); return true;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // ISO forms are tried before the fixed patterns, and the first valid reading wins. A
        // pattern must match the whole text, so "31.12.2024 08:15" passes over the pattern with
        // seconds and is read by "dd.MM.yyyy HH:mm". Date-only text becomes midnight.
        for (auto format : {Qt::ISODateWithMs, Qt::ISODate}) {
            result = QDateTime::fromString(text, format);
            if (result.isValid())
                return true;
        }
        QString spaced = text;
        for (const char* pattern : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
                                    "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "yyyy-MM-dd"}) {
            result = QDateTime::fromString(spaced, QString::fromLatin1(pattern));
            if (result.isValid())
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// The result is written only on the paths that return true, so after a refusal the caller's
// variable still holds its old value.
bool ConvertTo(TFieldType type, const QVariant& value, QVariant& result)
{
    // A null counts as a successful conversion, whatever the field type. True therefore does not
    // mean that the result holds a value.
    if (value.isNull() || !value.isValid()) {
        result = QVariant();
        return true;
    }
    const int source = value.typeId();
    bool ok = true;
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: {
        if (value.metaType() == QMetaType::fromType<TDecimal>()) {
            // The decimal must first fit 64 bits and then the int it is stored in; without the
            // second test the cast below would change the value.
            const std::optional<qint64> v = value.value<TDecimal>().ToInt64();
            if (!v || *v > 2147483647LL || *v < -2147483648LL)
                return false;
            result = int(*v);
            return true;
        }
        if (source == QMetaType::Double || source == QMetaType::Float) {
            const double d = value.toDouble();
            // Fractions are refused, not rounded: 2.5 fails and 2.0 gives 2. NaN fails the first
            // test because it is unequal to itself, and infinities fail the range tests, so the
            // cast below sees only values an int can hold.
            if (d != std::trunc(d) || d > 2147483647.0 || d < -2147483648.0)
                return false;
            result = int(d);
            return true;
        }
        if (source == QMetaType::Bool) {
            result = value.toBool() ? 1 : 0;
            return true;
        }
        // Text must be a plain whole number once trimmed: " 42 " gives 42, while "42.0" and "42,5"
        // are refused.
        const qlonglong v = source == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                         : value.toLongLong(&ok);
        if (!ok || v > 2147483647LL || v < -2147483648LL)
            return false;
        result = int(v);
        return true;
    }
    case ftLargeint: {
        if (value.metaType() == QMetaType::fromType<TDecimal>()) {
            const std::optional<qint64> v = value.value<TDecimal>().ToInt64();
            if (!v)
                return false;
            result = qlonglong(*v);
            return true;
        }
        if (source == QMetaType::Double || source == QMetaType::Float) {
            const double d = value.toDouble();
            // The limit lies a little below 2^63, about 9.223e18, so the cast cannot overflow.
            // Whole doubles between the two are refused as well.
            if (d != std::trunc(d) || std::fabs(d) > 9.2e18)
                return false;
            result = qlonglong(d);
            return true;
        }
        if (source == QMetaType::Bool) {
            result = qlonglong(value.toBool() ? 1 : 0);
            return true;
        }
        const qlonglong v = source == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                         : value.toLongLong(&ok);
        if (!ok)
            return false;
        result = v;
        return true;
    }
    case ftBCD: case ftFMTBCD: {
        const std::optional<TDecimal> d = ToDecimal(value);
        if (!d)
            return false;
        result = QVariant::fromValue(*d);
        return true;
    }
    case ftFloat: case ftCurrency: {
        if (value.metaType() == QMetaType::fromType<TDecimal>()) {
            result = value.value<TDecimal>().ToDouble();
            return true;
        }
        if (source == QMetaType::Bool) {
            result = value.toBool() ? 1.0 : 0.0;
            return true;
        }
        double d = 0;
        if (source == QMetaType::QString) {
            QString text = value.toString().trimmed();
            // The server's own forms first: NaN, Infinity, -0 and the smallest values.
            const QByteArray latin = text.toLatin1();
            const auto parsed = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
            if (parsed.ec == std::errc() && parsed.ptr == latin.constData() + latin.size() && !latin.isEmpty()) {
                result = d;
                return true;
            }
            d = text.toDouble(&ok);
            if (!ok) // decimal comma as typed by German users
                d = QString(text).replace(u',', u'.').toDouble(&ok);
        } else {
            d = value.toDouble(&ok);
        }
        if (!ok)
            return false;
        result = d;
        return true;
    }
    case ftBoolean: {
        if (source == QMetaType::QString) {
            bool b = false;
            if (!ParseBool(value.toString(), b))
                return false;
            result = b;
            return true;
        }
        // For types other than text, Qt's own conversion decides, so a nonzero integer is true.
        if (!value.canConvert<bool>())
            return false;
        result = value.toBool();
        return true;
    }
    case ftDate: {
        QDateTime dt;
        if (source == QMetaType::QDate) {
            result = value.toDate();
            return true;
        }
        if (source == QMetaType::QString) { // the server's form too: BC years, years after 9999
            const QString text = value.toString().trimmed();
            const std::optional<TTimestamp> t = TTimestamp::Parse(QStringView(text), false);
            // Only a finite timestamp at midnight is taken here. Text with a time of day goes on
            // to ToDateTime, and the time is then dropped: "2024-05-03 14:30" gives 2024-05-03.
            if (t && t->IsFinite() && t->MicrosOfDay() == 0) {
                result = t->ToDate();
                return true;
            }
        }
        if (!ToDateTime(value, dt))
            return false;
        result = dt.date();
        return true;
    }
    case ftTime: {
        const std::optional<TTimeOfDay> t = ToTimeOfDay(value);
        if (!t)
            return false;
        result = QVariant::fromValue(*t);
        return true;
    }
    case ftDateTime: {
        QDateTime dt;
        if (!ToDateTime(value, dt))
            return false;
        result = dt;
        return true;
    }
    case ftTimeStamp: {
        const std::optional<TTimestamp> t = ToTimestamp(value);
        if (!t)
            return false;
        result = QVariant::fromValue(*t);
        return true;
    }
    case ftBlob: case ftBytes: case ftVarBytes:
        if (source == QMetaType::QByteArray) {
            result = value;
            return true;
        }
        // Text becomes its UTF-8 bytes, the counterpart of the text branch below, which decodes
        // bytes as UTF-8.
        if (source == QMetaType::QString) {
            result = value.toString().toUtf8();
            return true;
        }
        return false;
    case ftVariant: case ftUnknown:
        result = value;
        return true;
    default: // text types
        if (source == QMetaType::QString) {
            result = value;
            return true;
        }
        if (source == QMetaType::QByteArray) {
            result = QString::fromUtf8(value.toByteArray());
            return true;
        }
        if (source == QMetaType::Bool) {
            result = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            return true;
        }
        if (source == QMetaType::QDateTime) {
            // Written to whole seconds; milliseconds do not survive a conversion to text.
            result = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            return true;
        }
        if (source == QMetaType::QUuid) {
            result = value.toUuid().toString();
            return true;
        }
        if (!value.canConvert<QString>())
            return false;
        result = value.toString();
        return true;
    }
}

} // namespace

bool TryConvert(TFieldType type, const QVariant& value, QVariant& result)
{
    return ConvertTo(type, value, result);
}

// For a floating-point field, the text "42" becomes the integer 42, while "42.0" is no integer
// text and goes on to ConvertTo as the double 42.0. HashKey gives "42" for both, so either form
// finds the same record.
bool TryConvertKey(TFieldType type, const QVariant& value, QVariant& result)
{
    if ((type == ftFloat || type == ftCurrency) && !value.isNull() && value.isValid()) {
        std::optional<qint64> exact;
        switch (value.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Long:
        case QMetaType::SChar: case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar:
            exact = value.toLongLong();
            break;
        case QMetaType::ULongLong: case QMetaType::ULong:
            // An unsigned value above the signed range cannot be held as qint64; it leaves exact
            // empty and is converted to a double instead.
            if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
                exact = qint64(value.toULongLong());
            break;
        case QMetaType::QString: {
            bool ok = false;
            const qlonglong v = value.toString().trimmed().toLongLong(&ok);
            if (ok)
                exact = v;
            break;
        }
        default:
            if (value.metaType() == QMetaType::fromType<TDecimal>())
                exact = value.value<TDecimal>().ToInt64();
            break;
        }
        if (exact) {
            result = qlonglong(*exact);
            return true;
        }
    }
    return ConvertTo(type, value, result);
}

// Raises EConvertError with the value and the field type's name in the message; use TryConvertKey
// where a value that does not fit is an expected case.
QVariant ConvertKey(TFieldType type, const QVariant& value)
{
    QVariant result;
    if (!TryConvertKey(type, value, result))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert vom Typ %2")
                                .arg(value.toString(), FieldTypeName(type)));
    return result;
}

QVariant Convert(TFieldType type, const QVariant& value)
{
    QVariant result;
    if (!ConvertTo(type, value, result))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert vom Typ %2")
                                .arg(value.toString(), FieldTypeName(type)));
    return result;
}

// Takes values in any convertible form, not just the storage type. The case flag matters only in
// the default branch, which handles text.
int CompareGeneral(TFieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    const bool aNull = a.isNull(), bNull = b.isNull();
    // Two nulls are equal and a single null sorts first. Settling this here means the conversions
    // below see non-null values, so an empty optional there means unreadable.
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ftBCD: case ftFMTBCD: {
        const std::optional<TDecimal> x = ToDecimal(a), y = ToDecimal(b);
        if (x && y)
            return x->Compare(*y);
        // A value that cannot be read as a decimal sorts before those that can, and two such
        // values are equal. Times and timestamps below follow the same rule.
        return x ? 1 : (y ? -1 : 0);
    }
    case ftFloat: case ftCurrency: {
        // NaN after every number, equal to itself: a strict order for indexes and searches.
        int order = 0;
        // A key from TryConvertKey can arrive as an integer. Going straight to doubles would round
        // 9007199254740993 to 9007199254740992 and match a stored number it does not equal.
        if (ExprValues::CompareValuesAsNumbers(a, b, order))
            return order;
        return ExprValues::CompareReals(a.toDouble(), b.toDouble());
    }
    case ftBoolean:
        return int(a.toBool()) - int(b.toBool());
    case ftDate: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ftTime: {
        const std::optional<TTimeOfDay> x = ToTimeOfDay(a), y = ToTimeOfDay(b);
        if (x && y)
            return x->Compare(*y);
        return x ? 1 : (y ? -1 : 0);
    }
    case ftTimeStamp: {
        const std::optional<TTimestamp> x = ToTimestamp(a), y = ToTimestamp(b);
        if (x && y)
            return x->Compare(*y);
        return x ? 1 : (y ? -1 : 0);
    }
    case ftDateTime: { // wall clock: by date, then time of day
        // Zones are ignored: 12:00 UTC and 12:00 local time on the same date are equal. HashKey
        // leaves out the zone to agree with this.
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        if (x.date() != y.date())
            return x.date() < y.date() ? -1 : 1;
        return x.time() < y.time() ? -1 : (x.time() > y.time() ? 1 : 0);
    }
    case ftBlob: case ftBytes: case ftVarBytes: {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ftVariant: case ftUnknown: {
        // Values that QVariant cannot order against each other are compared by their text instead.
        const auto order = QVariant::compare(a, b);
        if (order == QPartialOrdering::Less)
            return -1;
        if (order == QPartialOrdering::Greater)
            return 1;
        if (order == QPartialOrdering::Equivalent)
            return 0;
        return QString::compare(a.toString(), b.toString());
    }
    default: {
        const int c = QString::compare(a.toString(), b.toString(),
                                       caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}

// Has to stay in step with Compare: if two values compare equal but give different keys, a hashed
// lookup misses a record that a comparison would find.
QString HashKey(TFieldType type, const QVariant& value, bool caseInsensitive)
{
    // The control character keeps the key of a null apart from that of the text "N", and also from
    // the empty key of an empty text.
    if (value.isNull())
        return QStringLiteral("\x01N");
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
        return QString::number(value.toLongLong());
    case ftBCD: case ftFMTBCD: {
        const std::optional<TDecimal> d = ToDecimal(value);
        return d ? QString::fromStdString(d->Key()) : value.toString();
    }
    case ftFloat: case ftCurrency: {
        // Every whole number in the 64-bit range by its exact digits, whether held as an
        // integer (a search key) or as a double: equal keys exactly for equal values.
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            return QString::number(value.toLongLong());
        const double d = value.toDouble();
        // The upper bound is strict because 2^63 itself does not fit qlonglong. Negative zero
        // passes and becomes "0", the same key as zero. NaN fails the first comparison and goes to
        // the line below.
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return QString::number(qlonglong(d));
        // Seventeen significant digits are enough to tell any two different doubles apart, so 0.1
        // gives "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case ftBoolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ftDate:
        return value.toDate().toString(Qt::ISODate);
    case ftTime: {
        const std::optional<TTimeOfDay> t = ToTimeOfDay(value);
        return t ? t->ToString() : value.toString();
    }
    case ftDateTime: { // the wall clock, without any zone suffix
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(Qt::ISODate) + u'T' + dt.time().toString(Qt::ISODateWithMs);
    }
    case ftTimeStamp: {
        const std::optional<TTimestamp> t = ToTimestamp(value);
        return t ? QString::fromStdString(t->ToStdString()) : value.toString();
    }
    case ftBlob: case ftBytes: case ftVarBytes:
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        // Case folding is the counterpart of the case-insensitive QString::compare in
        // CompareGeneral; lower-casing instead could part texts that compare equal.
        return caseInsensitive ? value.toString().toCaseFolded() : value.toString();
    }
}

} // namespace ValueCompare

QString FieldTypeName(TFieldType type)
{
    // Indexed by the enum's numeric value, so the names must stand in the order of TFieldType. A
    // type inserted in the middle needs its name at the same place, or the names after it shift by
    // one.
    static const char* const names[] = {
        "Unknown", "String", "WideString", "FixedChar", "Memo", "WideMemo", "Smallint", "Word",
        "Integer", "AutoInc", "Largeint", "Float", "BCD", "FMTBCD", "Currency", "Boolean",
        "Date", "Time", "DateTime", "TimeStamp", "Blob", "Bytes", "VarBytes", "Guid", "Variant"};
    const int i = int(type);
    return i >= 0 && i < int(std::size(names)) ? QString::fromLatin1(names[i]) : QStringLiteral("Unknown");
}

namespace ValueCompare {

namespace {

// The UI locale's collators, made again only when the UI locale changes.
const QCollator& UiCollator(bool caseInsensitive)
{
    // Both collators are built together, so calls that alternate between the two case settings do
    // not rebuild anything.
    struct TCache
    {
        QLocale locale;
        QCollator folded;
        QCollator exact;
        explicit TCache(const QLocale& l) : locale(l), folded(l), exact(l)
        {
            folded.setCaseSensitivity(Qt::CaseInsensitive);
            exact.setCaseSensitivity(Qt::CaseSensitive);
        }
    };
    // Each thread has its own cache, so no lock is needed. The reference returned is good until a
    // later call on the same thread finds a changed locale and replaces the cache; callers use it
    // at once and do not keep it.
    thread_local std::optional<TCache> cache;
    const QLocale ui;
    if (!cache || cache->locale != ui)
        cache.emplace(ui);
    return caseInsensitive ? cache->folded : cache->exact;
}

} // namespace

int CollatedCompare(const QString& a, const QString& b, bool caseInsensitive)
{
    // A zero from the collator does not yet mean equal texts, so the plain comparison breaks the
    // tie. The result is then reduced to -1, 0 or 1, since both comparisons promise only a sign.
    int c = UiCollator(caseInsensitive).compare(a, b);
    if (c == 0)
        c = QString::compare(a, b, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The key carries the collator's order without the tie-break of CollatedCompare, so code that
// sorts by keys must break ties itself to get the same order. Keys made under different UI locales
// must not be compared with each other.
QCollatorSortKey CollationKey(const QString& text, bool caseInsensitive)
{
    return UiCollator(caseInsensitive).sortKey(text);
}

// Nulls go to Compare even for text, which puts them first; collated as strings they would be
// mixed with empty texts.
int DisplayCompare(TFieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    if (!IsText(type) || a.isNull() || b.isNull())
        return Compare(type, a, b, caseInsensitive);
    return CollatedCompare(a.toString(), b.toString(), caseInsensitive);
}

} // namespace ValueCompare
