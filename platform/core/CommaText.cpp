/*
 * Turns lists into one text and back. Split walks the text once, taking a quoted or a bare item,
 * then the blanks and at most one delimiter behind it. Join quotes the items that Split would
 * otherwise cut or lose, using the same blank test.
 */
#include "platform/core/CommaText.h"

namespace CommaText {

namespace {

constexpr QChar kDelimiter = u',';
constexpr QChar kQuote = u'"';

bool IsBlank(QChar c)
{
    return c.unicode() <= u' ';
}

} // namespace

QStringList Split(const QString& text, QChar delimiter)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && IsBlank(text[p]))
        ++p;
    while (p < n) {
        QString item;
        if (text[p] == kQuote) {
            ++p;
            while (p < n) {
                if (text[p] == kQuote) {
                    if (p + 1 < n && text[p + 1] == kQuote) {
                        item += kQuote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // A bare item may be empty: in ",a" the scan stops at once on the comma, which gives
            // an empty item before "a".
            const qsizetype start = p;
            while (p < n && !IsBlank(text[p]) && text[p] != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        // Blanks alone separate too: "a b" gives two items without any delimiter.
        while (p < n && IsBlank(text[p]))
            ++p;
        if (p < n && text[p] == delimiter) {
            // The loop ends with the text, so the empty item behind the last comma of "a," has to
            // be added here.
            if (p + 1 == n)
                items.append(QString());
            do
                ++p;
            while (p < n && IsBlank(text[p]));
        }
    }
    return items;
}

QString Join(const QStringList& items)
{
    // A single empty item needs its quotes, or the text would read as no item at all.
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        bool quote = item.isEmpty();
        for (QChar c : item)
            if (IsBlank(c) || c == kDelimiter || c == kQuote) {
                quote = true;
                break;
            }
        if (i > 0)
            out += kDelimiter;
        if (quote) {
            out += kQuote;
            out += QString(item).replace(kQuote, QStringLiteral("\"\""));
            out += kQuote;
        } else {
            out += item;
        }
    }
    return out;
}

} // namespace CommaText
