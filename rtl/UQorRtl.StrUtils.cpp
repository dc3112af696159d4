#include "rtl/UQorRtl.StrUtils.h"

namespace UQorRtl::StrUtils {

namespace {

QString encode(const QString& item)
{
    QString out;
    out.reserve(item.size() + 1);
    out += kListSeparator;
    for (const QChar c : item) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == kListSeparator)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Start of the item after the one beginning at `from` (the position of its separator or
// the end of the text); `decoded` receives the item.
int readItem(const QString& list, int from, QString* decoded)
{
    int i = from;
    while (i < list.size()) {
        const QChar c = list.at(i);
        if (c == kListSeparator)
            break;
        if (c == u'\\' && i + 1 < list.size()) {
            if (decoded)
                *decoded += list.at(i + 1) == u's' ? kListSeparator : list.at(i + 1);
            i += 2;
            continue;
        }
        if (decoded)
            *decoded += c;
        ++i;
    }
    return i;
}

// Where the first item's text begins: after a leading separator, if the list has one.
int firstStart(const QString& list)
{
    return !list.isEmpty() && list.at(0) == kListSeparator ? 1 : 0;
}

} // namespace

QString TavrinTextConcat(const QString& first, const QString& second)
{
    return encode(first) + encode(second);
}

QString TavrinTextAppend(const QString& list, const QString& item)
{
    if (list.isEmpty())
        return encode(item);
    // A stored list may have lost its leading separator: give it back.
    return (list.at(0) == kListSeparator ? list : kListSeparator + list) + encode(item);
}

QString TavrinTextFirst(const QString& list)
{
    QString item;
    if (!list.isEmpty())
        readItem(list, firstStart(list), &item);
    return item;
}

QString TavrinTextSecond(const QString& list)
{
    return TavrinTextFirst(TavrinTextFirstRemove(list));
}

QString TavrinTextFirstRemove(const QString& list)
{
    if (list.isEmpty())
        return {};
    const int next = readItem(list, firstStart(list), nullptr);
    return list.mid(next);
}

bool TavrinTextEmpty(const QString& list)
{
    return list.isEmpty();
}

QString TavrinTextEscape(const QString& text, const QString& replacement)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += replacement;
        else
            out += c;
    }
    return out;
}

QString UnicodeFormat(const QString& text, TUnicodeFormat format)
{
    if (format == ufNone)
        return text;
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        char32_t mapped = 0;
        if (u >= u'A' && u <= u'Z')
            mapped = (format == ufBold ? 0x1D400 : 0x1D434) + (u - u'A');
        else if (u >= u'a' && u <= u'z')
            mapped = u == u'h' && format == ufItalic ? 0x210E // the italic h lives in the letterlike block
                                                     : (format == ufBold ? 0x1D41A : 0x1D44E) + (u - u'a');
        else if (u >= u'0' && u <= u'9' && format == ufBold)
            mapped = 0x1D7CE + (u - u'0');
        if (mapped == 0)
            out += c;
        else
            out += QString::fromUcs4(&mapped, 1);
    }
    return out;
}

} // namespace UQorRtl::StrUtils
