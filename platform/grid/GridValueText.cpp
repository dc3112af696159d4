/*
 * Turns field values into text for display and for editing, and typed text back into values.
 * Display follows the locale and the number settings, while EditText keeps full digits and forms
 * that Parse can read, so that an unchanged edit does not alter the value. Parse picks its rules
 * by field type and returns nothing for text it cannot read, but a null value for blank input.
 * Times pass through TimeText and ParseTime as microseconds of the day. Both directions take the
 * date form from DateFormat and must keep sharing it.
 */
#include "platform/grid/GridValueText.h"

#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

QString DoubleText(double d)
{
    // std::to_chars may write a NaN in lower case or with a sign; this is the one spelling Parse
    // compares with.
    if (std::isnan(d))
        return QStringLiteral("NaN");
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d); // shortest text that reads back
    return QString::fromLatin1(buffer, end - buffer);
}

// A time of day with its fraction where it has one (as TimeText) and the offset of a timetz.
QString TimeOfDayText(const TTimeOfDay& t)
{
    QString text = GridValueText::TimeText(t.MicrosOfDay());
    // TimeText knows no offset, so it is cut from the exact text, starting at the last sign: "+02"
    // from a text such as "08:30:00+02".
    if (t.HasOffset()) {
        const QString exact = t.ToString();
        text += exact.mid(exact.lastIndexOf(t.OffsetSeconds() < 0 ? u'-' : u'+'));
    }
    return text;
}

} // namespace

QString GridValueText::DateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Four digits keep the century: "dd.MM.yy" becomes "dd.MM.yyyy". The test comes first because
    // replacing "yy" inside "yyyy" would double it.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString GridValueText::TimeText(qint64 microsOfDay)
{
    // Hours are not wrapped at 24, so 86400000000 gives "24:00:00".
    const qint64 seconds = microsOfDay / 1000000;
    const qint64 fraction = microsOfDay % 1000000;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600, 2, 10, QChar(u'0'))
                       .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                       .arg(seconds % 60, 2, 10, QChar(u'0'));
    // The fraction takes six digits if it has microseconds, three if whole milliseconds are
    // enough, and none if it is zero: 45296000250 gives "12:34:56.000250", 45296500000 gives
    // "12:34:56.500".
    if (fraction % 1000 != 0)
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QChar(u'0'));
    else if (fraction != 0)
        text += QStringLiteral(".%1").arg(fraction / 1000, 3, 10, QChar(u'0'));
    return text;
}

QString GridValueText::Display(const QVariant& value, TFieldType type, const TGridNumberFormatSettings& numbers,
                               const QLocale& locale)
{
    if (value.isNull())
        return {};
    // The program's own types have no constant to use as a case label, so they are compared by
    // meta type ahead of the switch.
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return GridNumberFormat::PlainText(value.value<TDecimal>(), numbers);
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp ts = value.value<TTimestamp>();
        if (!ts.IsFinite() || ts.IsInstant() || ts.Year() < 1)
            return ts.ToString(); // the server's own exact text (infinity, offsets, BC)
        return locale.toString(ts.ToDate(), DateFormat(locale)) + u' ' + TimeText(ts.MicrosOfDay());
    }
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return TimeOfDayText(value.value<TTimeOfDay>());
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float: {
        QString text = DoubleText(value.toDouble());
        // The digits come with a point whatever the locale, so the separator of the number
        // settings is put in afterwards.
        return text.replace(u'.', numbers.DecimalSeparator);
    }
    case QMetaType::QDate: return locale.toString(value.toDate(), DateFormat(locale));
    case QMetaType::QDateTime: { // wall clock
        const QDateTime dt = value.toDateTime();
        return locale.toString(dt.date(), DateFormat(locale)) + u' '
             + TimeText(qint64(dt.time().msecsSinceStartOfDay()) * 1000);
    }
    case QMetaType::QTime: return TimeText(qint64(value.toTime().msecsSinceStartOfDay()) * 1000);
    case QMetaType::QByteArray:
        // Bytes are shown as text for memo fields only, read as UTF-8; other binary content gets a
        // placeholder.
        return type == ftMemo || type == ftWideMemo ? QString::fromUtf8(value.toByteArray()) : QStringLiteral("(BLOB)");
    default: return value.toString();
    }
}

// Decides in FitText whether a text may be cut. Booleans and byte arrays do not count as numbers
// here.
bool GridValueText::IsNumberOrDate(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<TDecimal>() || value.metaType() == QMetaType::fromType<TTimestamp>()
        || value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return true;
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Double: case QMetaType::Float: case QMetaType::QDate: case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default: return false;
    }
}

QString GridValueText::FitText(const QString& text, const QVariant& value, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // A value a handler gave a text of words (a look-up name) is cut as text.
    const bool digits = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    // A number or date cut short would read as another value, so it is replaced by marks as a
    // whole; other text gets an ellipsis.
    if (!IsNumberOrDate(value) || !digits)
        return metrics.elidedText(text, Qt::ElideRight, width);
    // At least 1, so that a font without a width for the mark cannot cause a division by zero.
    // With marks 7 wide, a width of 30 gives 4 of them, and a width below 7 gives an empty text.
    const int mark = std::max(metrics.horizontalAdvance(u'#'), 1);
    return QString(std::max(width / mark, 0), u'#');
}

namespace {

// "HH:mm:ss" with an optional fraction of up to six digits, as microseconds of the day.
std::optional<qint64> ParseTime(QStringView text)
{
    // Seconds may be left out ("8:05"), but a fraction needs them. Point and comma both start the
    // fraction.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.capturedView(1).toInt(), mi = m.capturedView(2).toInt(), s = m.captured(3).isEmpty() ? 0 : m.capturedView(3).toInt();
    // 24:00:00 is refused here; for time fields Parse then tries the exact form of TTimeOfDay.
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    qint64 fraction = 0;
    // Padded on the right to microseconds: "5" becomes "500000", half a second, and "05" becomes
    // "050000".
    if (!m.captured(4).isEmpty())
        fraction = m.captured(4).leftJustified(6, u'0').toLongLong();
    return ((qint64(h) * 60 + mi) * 60 + s) * 1000000 + fraction;
}

// A date in the locale's four-digit form, or in ISO form (also for years beyond 1 to 9999).
std::optional<QDate> ParseDate(const QString& text, const QLocale& locale)
{
    // The locale's own order of day and month goes first, ISO is the fallback.
    const QDate local = locale.toDate(text, GridValueText::DateFormat(locale));
    if (local.isValid())
        return local;
    // Accepts a minus and years of more than four digits, the form DateEditText writes outside 1
    // to 9999.
    static const QRegularExpression iso(QStringLiteral("^(-?\\d{4,})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only; a day such as 2023-02-30 is refused here.
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QString DateEditText(const QDate& date, const QLocale& locale)
{
    // The four-digit locale form covers years 1 to 9999. Others are written in ISO form with the
    // sign set apart from the padding, so year -44 gives "-0044" and not "-044".
    if (date.year() >= 1 && date.year() <= 9999)
        return locale.toString(date, GridValueText::DateFormat(locale));
    const int y = date.year();
    return QStringLiteral("%1%2-%3-%4")
        .arg(y < 0 ? QStringLiteral("-") : QString())
        .arg(std::abs(y), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

// A number with the locale's decimal separator back to the program's point.
QString PointForm(const QString& text, const QLocale& locale)
{
    // Group separators are not removed: with a decimal comma, "1.234,5" becomes "1.234.5", which
    // the float branch of Parse refuses.
    QString t = text.trimmed();
    const QString decimal = locale.decimalPoint();
    if (!decimal.isEmpty() && decimal != QLatin1String("."))
        t.replace(decimal, QLatin1String("."));
    return t;
}

} // namespace

QString GridValueText::EditText(const QVariant& value, TFieldType type, const QLocale& locale)
{
    if (value.isNull())
        return {};
    // Falls back to a point, since replacing by an empty text would delete the separator and turn
    // 1.5 into 15.
    const QString decimal = locale.decimalPoint().isEmpty() ? QStringLiteral(".") : locale.decimalPoint();
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString().replace(u'.', decimal);
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp ts = value.value<TTimestamp>();
        // Stricter than Display: years above 9999 also take the exact text, which Parse reads
        // through its last attempt for timestamps.
        if (!ts.IsFinite() || ts.IsInstant() || ts.Year() < 1 || ts.Year() > 9999)
            return ts.ToString();
        return DateEditText(ts.ToDate(), locale) + u' ' + TimeText(ts.MicrosOfDay());
    }
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return TimeOfDayText(value.value<TTimeOfDay>());
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float: {
        const double d = value.toDouble();
        // Written as the words Parse looks for, since std::to_chars would give "inf".
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return DoubleText(d).replace(u'.', decimal);
    }
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Dates go through DateEditText rather than Display, so that years beyond four digits can be
    // read back.
    case QMetaType::QDate: return DateEditText(value.toDate(), locale);
    case QMetaType::QTime: return TimeText(qint64(value.toTime().msecsSinceStartOfDay()) * 1000);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return DateEditText(dt.date(), locale) + u' ' + TimeText(qint64(dt.time().msecsSinceStartOfDay()) * 1000);
    }
    default: return Display(value, type, TGridNumberFormatSettings::FromLocale(locale), locale);
    }
}

std::optional<QVariant> GridValueText::Parse(const QString& text, TFieldType type, const QLocale& locale)
{
    const bool isText = type == ftString || type == ftWideString || type == ftFixedChar || type == ftMemo
                     || type == ftWideMemo || type == ftGuid;
    // Taken as typed, blanks included; an empty text stays an empty text and does not become null.
    if (isText)
        return QVariant(text);
    const QString t = text.trimmed();
    // For all other types blank input means null, a successful result that differs from the empty
    // optional of a failure.
    if (t.isEmpty())
        return QVariant();
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: {
        bool ok = false;
        // ok turns false for stray characters and for numbers beyond int.
        const int v = t.toInt(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case ftLargeint: {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case ftBCD: case ftFMTBCD: {
        const std::optional<TDecimal> d = TDecimal::Parse(QStringView(PointForm(t, locale)));
        return d ? std::optional<QVariant>(QVariant::fromValue(*d)) : std::nullopt;
    }
    case ftFloat: case ftCurrency: {
        const QString p = PointForm(t, locale);
        if (p == QLatin1String("NaN"))
            return QVariant(std::nan(""));
        if (p == QLatin1String("Infinity") || p == QLatin1String("-Infinity"))
            return QVariant(p.startsWith(u'-') ? -HUGE_VAL : HUGE_VAL);
        const QByteArray latin = p.toLatin1();
        double d = 0;
        // Reads with a point in every locale. The whole text must be used up, so "12abc" is
        // refused and not read as 12; a number out of range sets ec.
        const auto [end, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
        if (ec != std::errc() || end != latin.constData() + latin.size())
            return std::nullopt;
        return QVariant(d);
    }
    case ftBoolean: {
        // German and English words are taken in any case, whatever the locale.
        const QString l = t.toLower();
        if (l == u"true" || l == u"1" || l == u"ja" || l == u"yes")
            return QVariant(true);
        if (l == u"false" || l == u"0" || l == u"nein" || l == u"no")
            return QVariant(false);
        return std::nullopt;
    }
    case ftDate: {
        const std::optional<QDate> d = ParseDate(t, locale);
        return d ? std::optional<QVariant>(*d) : std::nullopt;
    }
    case ftTime: {
        // ParseTime yields 0 to 86399999999, less than a full day, so the result of FromMicros is
        // used without a test.
        if (const std::optional<qint64> micros = ParseTime(t))
            return QVariant::fromValue(*TTimeOfDay::FromMicros(*micros));
        // 24:00:00 and a time with its offset, as the server writes them
        const std::optional<TTimeOfDay> exact = TTimeOfDay::Parse(QStringView(QString(t).replace(u',', u'.')));
        return exact ? std::optional<QVariant>(QVariant::fromValue(*exact)) : std::nullopt;
    }
    case ftDateTime: case ftTimeStamp: {
        // Split at the last blank, because the locale's date form may hold blanks itself. A date
        // without a time means midnight.
        const qsizetype space = t.lastIndexOf(u' ');
        const std::optional<QDate> d = space > 0 ? ParseDate(t.left(space), locale) : ParseDate(t, locale);
        const std::optional<qint64> micros = space > 0 ? ParseTime(QStringView(t).mid(space + 1)) : std::optional<qint64>(0);
        if (d && micros) {
            if (type == ftDateTime) {
                // QTime holds milliseconds, so a finer time such as 08:00:00.123456 is refused
                // rather than cut.
                if (*micros % 1000 != 0)
                    return std::nullopt;
                return QVariant(QDateTime(*d, QTime::fromMSecsSinceStartOfDay(int(*micros / 1000))));
            }
            const std::optional<TTimestamp> ts = TTimestamp::WallClock(d->year(), d->month(), d->day(), *micros);
            return ts ? std::optional<QVariant>(QVariant::fromValue(*ts)) : std::nullopt;
        }
        // Tried as wall clock first, then as an instant. A reading counts only if it writes back
        // exactly the typed text, so input that would come out changed is refused.
        if (type == ftTimeStamp) // the ISO forms: offsets, infinities, years beyond 1 to 9999
            for (const bool instant : {false, true})
                if (const std::optional<TTimestamp> ts = TTimestamp::Parse(QStringView(t), instant); ts && ts->ToString() == t)
                    return QVariant::fromValue(*ts);
        return std::nullopt;
    }
    // Keeps the blanks around the text; input of blanks alone has already become null above.
    case ftUnknown: case ftVariant: return QVariant(text); // an unbound cell keeps what was typed
    default: return std::nullopt;
    }
}
