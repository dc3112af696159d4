#include "platform/grid/GridValueText.h"

#include "platform/core/Timestamp.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

QString DoubleText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d); // shortest text that reads back
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace

QString GridValueText::DateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString GridValueText::TimeText(qint64 microsOfDay)
{
    const qint64 seconds = microsOfDay / 1000000;
    const qint64 fraction = microsOfDay % 1000000;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600, 2, 10, QChar(u'0'))
                       .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                       .arg(seconds % 60, 2, 10, QChar(u'0'));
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
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return GridNumberFormat::PlainText(value.value<TDecimal>(), numbers);
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp ts = value.value<TTimestamp>();
        if (!ts.IsFinite() || ts.IsInstant() || ts.Year() < 1)
            return ts.ToString(); // the server's own exact text (infinity, offsets, BC)
        return locale.toString(ts.ToDate(), DateFormat(locale)) + u' ' + TimeText(ts.MicrosOfDay());
    }
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float: {
        QString text = DoubleText(value.toDouble());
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
        return type == ftMemo || type == ftWideMemo ? QString::fromUtf8(value.toByteArray()) : QStringLiteral("(BLOB)");
    default: return value.toString();
    }
}

bool GridValueText::IsNumberOrDate(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<TDecimal>() || value.metaType() == QMetaType::fromType<TTimestamp>())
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
    if (!IsNumberOrDate(value) || !digits)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const int mark = std::max(metrics.horizontalAdvance(u'#'), 1);
    return QString(std::max(width / mark, 0), u'#');
}
