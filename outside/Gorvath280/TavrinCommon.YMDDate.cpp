/*
 * Converts dates to and from eight digits, and text to and from code page 1252. The two directions
 * treat bad input differently: YMDDATE returns an empty text and AnsiToText accepts any byte,
 * while EncodeYMDDate and TextToAnsi throw EConvertError.
 */
#include "outside/Gorvath280/TavrinCommon.YMDDate.h"

#include "platform/core/Exception.h"

#include <array>

namespace TavrinCommon {

QString YMDDATE(const QDate& date)
{
    // Years outside 1 to 9999 would not fit the four digits.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return QStringLiteral("%1%2%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate EncodeYMDDate(const QString& text)
{
    bool digits = text.size() == 8;
    // Checked by hand because toInt() also accepts signs: a month of "+1" would otherwise be read
    // as 1.
    for (int i = 0; digits && i < 8; ++i)
        digits = text[i] >= u'0' && text[i] <= u'9';
    const QDate date = digits ? QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt()) : QDate();
    // Eight digits are not enough: "20230229" fails here because that day does not exist.
    if (!date.isValid() || date.year() < 1)
        throw EConvertError(QStringLiteral("\"%1\" ist kein gültiges Datum (JJJJMMTT)").arg(text));
    return date;
}

namespace {

// 0x80..0x9F of code page 1252; the unassigned ones keep their own number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString AnsiToText(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Byte 0x80 takes kHigh[0], 0x20AC; bytes outside 0x80 to 0x9F keep their number.
        text[i] = QChar(b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray TextToAnsi(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int b = -1;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = c;
        } else {
            // Searches the table backwards: 0x20AC is found at k = 0 and gives byte 0x80. U+0080
            // itself is not in the table and is refused.
            for (int k = 0; k < int(kHigh.size()); ++k)
                if (kHigh[size_t(k)] == c) {
                    b = 0x80 + k;
                    break;
                }
        }
        if (b < 0) {
            // Joins a surrogate pair so that the message names the whole character and not half of
            // it.
            const char32_t code = text[i].isHighSurrogate() && i + 1 < text.size() ? QChar::surrogateToUcs4(text[i], text[i + 1]) : c;
            throw EConvertError(QStringLiteral("Das Zeichen \"%1\" (U+%2) an Stelle %3 gibt es in der Codepage 1252 nicht")
                                    .arg(QString::fromUcs4(&code, 1))
                                    .arg(QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'))
                                    .arg(i + 1));
        }
        bytes[i] = char(b);
    }
    return bytes;
}

} // namespace TavrinCommon
