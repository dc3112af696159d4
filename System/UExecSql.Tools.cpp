// The SQL console's row and BLOB tool rules.
#include "System/UExecSql.Tools.h"

#include <QStringDecoder>

namespace UExecSql {

namespace {

// Windows-1252 at 0x80..0x9F; the unassigned bytes map to the C1 control of their number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes outside 0x80..0x9F have the same number in Unicode and need no table.
QChar cp1252ToChar(uchar byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kCp1252High[byte - 0x80]);
    return QChar(char16_t(byte));
}

// The way back from cp1252ToChar. Characters that are not direct are searched in the table, so an
// unassigned byte kept as its C1 control finds its place again; a character found nowhere gives
// nothing.
std::optional<char> charToCp1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == u)
            return char(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

QString CsvLine(const QStringList& fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u',';
        const QString& f = fields.at(i);
        // Quoting happens when the field needs it: a"b becomes "a""b", while a plain word stays
        // bare. The copy is needed because replace() works in place.
        if (f.contains(u',') || f.contains(u'"') || f.contains(u'\r') || f.contains(u'\n'))
            line += u'"' + QString(f).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else
            line += f;
    }
    return line;
}

QString CsvHeader(const QStringList& names)
{
    return u';' + CsvLine(names);
}

QString FieldNamesText(const QStringList& names, bool multiLine)
{
    if (names.isEmpty())
        return {};
    // This form ends in a comma and a line break after the last name, while the ten-a-line form
    // below does not.
    if (multiLine)
        return QStringLiteral("  ") + names.join(QStringLiteral(",\r\n  ")) + QStringLiteral(",\r\n");
    QStringList lines;
    // mid() returns fewer names at the end, so twelve names give a line of ten and a line of two.
    for (qsizetype i = 0; i < names.size(); i += 10)
        lines << QStringLiteral("  ") + names.mid(i, 10).join(QStringLiteral(", "));
    return lines.join(QStringLiteral(",\r\n"));
}

TBlobText BlobToText(const QByteArray& bytes)
{
    TBlobText result;
    QByteArray body = bytes;
    // Stateless makes a sequence cut off at the end of the data an error; otherwise it would wait
    // for more input and the text would pass as valid.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    if (bom)
        body.remove(0, 3);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        result.Text = text;
        result.ByteOrderMark = bom;
        return result;
    }
    // The flag tells TextToBlob which way back to take. The loop reads the untouched bytes, so a
    // leading byte-order mark comes back as three characters here and no byte is lost.
    result.Utf8 = false;
    result.Text.reserve(bytes.size());
    for (const char b : bytes)
        result.Text += cp1252ToChar(uchar(b));
    return result;
}

QString BlobBinaryText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // One character replaces one character, so the length and all positions stay: a tab (9)
        // becomes U+2409.
        if (c.unicode() < 32)
            out += QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7F)
            out += QChar(char16_t(0x2421));
        else
            out += c;
    }
    return out;
}

// Of origin the two flags count, not its text, so the mark that BlobToText removed is put back in
// front.
std::optional<QByteArray> TextToBlob(const QString& text, const TBlobText& origin)
{
    if (origin.Utf8)
        return (origin.ByteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const std::optional<char> b = charToCp1252(c);
        // One character without a byte gives up the whole conversion; the caller never gets a
        // shortened BLOB.
        if (!b)
            return std::nullopt;
        bytes += *b;
    }
    return bytes;
}

} // namespace UExecSql
