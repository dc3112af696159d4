/*
 * Takes apart and builds the strings that describe one key assignment: "code", "code::caption" or
 * "caption::>link". The link form has to be tested first, because "::>" also contains "::"; such a
 * string has no key code. SeparatorPos fixes where the code ends for both the code and the
 * caption, and GetMappingFromKeyStr works on those two to find a virtual-key code. The functions
 * keep no state.
 */
#include "Komponenten/VirtKeyStrings.h"

#include "Komponenten/VirtKeyTypes.h"

namespace {
const QLatin1String kLinkSep("::>");
const QLatin1String kCaptionSep("::");
const QLatin1String kFontMarker("[]");

// "$hh" -> the character with that code; anything else stays as it is.
QString DecodeDollarCode(const QString& code)
{
    if (code.size() < 2 || code.at(0) != QLatin1Char('$'))
        return code;
    // toUInt alone would also accept a blank or "0x" after the dollar sign. Testing for codes
    // above 127 first keeps the argument of isxdigit in its valid range.
    for (qsizetype i = 1; i < code.size(); ++i)
        if (code.at(i).unicode() > 127 || !isxdigit(code.at(i).toLatin1()))
            return code;
    bool ok = false;
    const uint value = code.mid(1).toUInt(&ok, 16);
    if (!ok || value > 0x10FFFF)
        return code;
    const char32_t ch = value;
    return QString::fromUcs4(&ch, 1);
}
} // namespace

qsizetype VirtKeyStrRules::SeparatorPos(const QString& keyStr)
{
    // Three colons mean that the key code is itself a colon: in ":::x" the separator starts at 1,
    // which leaves ":" as the code and "x" as the caption.
    const qsizetype pos = keyStr.indexOf(kCaptionSep);
    if (pos >= 0 && keyStr.indexOf(QLatin1String(":::")) == pos)
        return pos + 1;
    return pos;
}

bool VirtKeyStrRules::HasLink(const QString& keyStr)
{
    return keyStr.contains(kLinkSep);
}

bool VirtKeyStrRules::HasCaption(const QString& keyStr)
{
    if (HasLink(keyStr))
        return keyStr.indexOf(kLinkSep) > 0;
    return keyStr.contains(kCaptionSep);
}

bool VirtKeyStrRules::HasKeyCode(const QString& keyStr)
{
    if (HasLink(keyStr))
        return false;
    const qsizetype sep = SeparatorPos(keyStr);
    return sep >= 0 ? sep > 0 : !keyStr.isEmpty();
}

QString VirtKeyStrRules::GetKeyCodeFromKeyStr(const QString& keyStr)
{
    if (HasLink(keyStr))
        return {};
    const qsizetype sep = SeparatorPos(keyStr);
    return DecodeDollarCode(sep >= 0 ? keyStr.left(sep) : keyStr);
}

QString VirtKeyStrRules::GetCaptionFromKeyStr(const QString& keyStr)
{
    QString caption;
    if (HasLink(keyStr)) {
        caption = keyStr.left(keyStr.indexOf(kLinkSep));
    } else {
        const qsizetype sep = SeparatorPos(keyStr);
        if (sep < 0)
            return {};
        caption = keyStr.mid(sep + 2);
    }
    // Just one blank goes, so "a:: b" and "a::b" give the same caption, while a second blank
    // survives.
    if (caption.startsWith(QLatin1Char(' ')))
        caption.remove(0, 1);
    return caption;
}

QString VirtKeyStrRules::GetLinkFromKeyStr(const QString& keyStr)
{
    const qsizetype pos = keyStr.indexOf(kLinkSep);
    return pos < 0 ? QString() : keyStr.mid(pos + kLinkSep.size()).trimmed();
}

bool VirtKeyStrRules::HasFontMarker(const QString& caption)
{
    return caption.startsWith(kFontMarker);
}

QString VirtKeyStrRules::StripFontMarker(const QString& caption)
{
    return HasFontMarker(caption) ? caption.mid(kFontMarker.size()) : caption;
}

int VirtKeyStrRules::GetMappingFromKeyStr(const QString& keyStr)
{
    QString v = GetKeyCodeFromKeyStr(keyStr);
    // Without a code, as in every link string, the caption decides: "::[]F5" is looked up as "F5".
    if (v.isEmpty())
        v = StripFontMarker(GetCaptionFromKeyStr(keyStr));
    if (v.size() == 1) {
        const char16_t c = v.at(0).unicode();
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            return c;
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 'A';
    }
    // F1 to F24 have the consecutive codes 112 to 135, so "F5" gives 116. A lone "F" has already
    // returned 70 above, and "F25" goes on to the table.
    if (v.startsWith(QLatin1Char('F'))) {
        bool ok = false;
        const int n = v.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24)
            return 111 + n;
    }
    for (const TVirtKeyMapping& row : cKeyMapping())
        if (row.Auto && v.compare(QString::fromUtf8(row.Caption), Qt::CaseInsensitive) == 0)
            return row.Mapping;
    return 0;
}

QString VirtKeyStrRules::GetCaptionForMapping(int map)
{
    if ((map >= 48 && map <= 57) || (map >= 65 && map <= 90))
        return QString(QChar(map));
    // The numeric pad shares its captions with the digit row: 97 gives "1", which
    // GetMappingFromKeyStr reads back as 49.
    if (map >= 96 && map <= 105)
        return QString(QChar('0' + map - 96));
    if (map >= 112 && map <= 135)
        return QStringLiteral("F%1").arg(map - 111);
    for (const TVirtKeyMapping& row : cKeyMapping())
        if (row.Mapping == map)
            return QString::fromUtf8(row.Caption);
    return {};
}

QString VirtKeyStrRules::MakeKeyStr(const QString& keyCode, const QString& caption, const QString& link, bool fontMarker)
{
    // With a link, keyCode and fontMarker are ignored, since the link form has no place for a
    // code.
    if (!link.isEmpty())
        return caption + kLinkSep + link;
    if (!caption.isEmpty())
        return keyCode + kCaptionSep + (fontMarker ? QString(kFontMarker) : QString()) + caption;
    return keyCode;
}

QString VirtKeyStrRules::MakeKeyStr(QChar keyCode, const QString& caption, const QString& link, bool fontMarker)
{
    const ushort code = keyCode.unicode();
    // Control characters and codes above 127 become hexadecimal with at least two digits, a tab
    // "$09" and 0x20AC "$20AC", which DecodeDollarCode turns back into the character.
    const QString text = code >= 32 && code <= 127
        ? QString(keyCode)
        : QStringLiteral("$%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    return MakeKeyStr(text, caption, link, fontMarker);
}

bool VirtKeyStrRules::IsCasedLetter(QChar c)
{
    // Both directions must lead back: the micro sign would otherwise turn into a Greek letter.
    if (!c.isLetter() || c.isSurrogate())
        return false;
    if (c.isLower())
        return c.toUpper() != c && c.toUpper().toLower() == c;
    if (c.isUpper())
        return c.toLower() != c && c.toLower().toUpper() == c;
    return false;
}

QString VirtKeyStrRules::ApplyCapsLock(const QString& keyCode)
{
    // Strings of several characters and letters without a single-character counterpart, such as
    // the German sharp s, stay as they are.
    if (keyCode.size() != 1 || !IsCasedLetter(keyCode.at(0)))
        return keyCode;
    const QChar c = keyCode.at(0);
    return QString(c.isLower() ? c.toUpper() : c.toLower());
}
