/*
 * Appends log text to a text edit and paints keywords in it, driven by two fixed tables.
 * AppendLines writes the new lines, then runs HighlightText once per table row over the text from
 * the old end on. HighlightText searches a plain copy of that text and turns its hits into
 * document positions, which markRange formats. Rows are painted in table order, so a later row
 * paints over an earlier one.
 */
#include "System/ExecLogHighlight.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The lowest byte is red: 0xA6B6F7 gives red 247, green 182, blue 166, and 0xFF0000 is pure blue.
QColor fromBgr(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

void markRange(QTextDocument* doc, int from, int to, const QColor& color)
{
    QTextCursor cursor(doc);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight(QFont::Bold);
    // Merging sets only the colour and the weight; other character properties stay as they are.
    cursor.mergeCharFormat(format);
}

} // namespace

namespace ExecLogHighlight {

const QList<TLogKeyword>& SQLLogKeywords()
{
    static const QList<TLogKeyword> table = {
        {QStringLiteral("exception"), 0x0000FF, true, true},
        {QStringLiteral("error"), 0x0000FF, true, true},
        {QStringLiteral("Fehler"), 0x0000FF, true, true},
        {QStringLiteral("Rollback"), 0xA6B6F7, true, true},
        {QStringLiteral("TDM1.DataBase1Notice"), 0x247FFF, true, true},
        {QStringLiteral("TPgTransaction~\rStart:"), 0xFF0000, true, false},
        {QStringLiteral("TPgTransaction~\rCommmit:"), 0xFF0000, true, false},
        {QStringLiteral("COMMIT~\rStart:"), 0xFF0000, true, false},
        {QStringLiteral("CALL-IN-THREAD"), 0xA6B6F7, false, false},
        {QStringLiteral("Insert"), 0xFF0000, false, true},
        {QStringLiteral("Update"), 0xFF0000, false, true},
        {QStringLiteral("Delete"), 0xFF0000, false, true},
        {QStringLiteral("Perform"), 0xFF0000, false, true},
        {QStringLiteral("Execute"), 0xFF0000, false, true},
    };
    return table;
}

// The last row must stay behind "error": a line with "error with picture" is first painted red,
// then blue.
const QList<TLogKeyword>& EventLogKeywords()
{
    static const QList<TLogKeyword> table = {
        {QStringLiteral("exception"), 0x0000FF, true, true},
        {QStringLiteral("error"), 0x0000FF, true, true},
        {QStringLiteral("Fehler"), 0x0000FF, true, true},
        {QStringLiteral("error with picture"), 0xFF0000, true, false},
    };
    return table;
}

void HighlightText(QTextEdit* REdit, int StartPos, const QString& Keyword, quint32 Color, bool MarkRow, bool WholeWord)
{
    if (!REdit || Keyword.isEmpty())
        return;
    QTextDocument* doc = REdit->document();
    // Blocks are lines; between blocks the text below has one '\n', as the document counts
    // one position for each block end.
    QTextBlock block = doc->findBlock(qMax(0, StartPos));
    if (!block.isValid())
        return;
    // Added to an index in the copy, this gives the document position: a hit at 7 in a copy that
    // starts at 120 lies at 127.
    const int offset = block.position();
    QString text;
    for (QTextBlock b = block; b.isValid(); b = b.next()) {
        if (b != block)
            text += u'\n';
        text += b.text();
    }
    QString key = Keyword;
    key.replace(u'\r', u'\n');
    const QColor color = fromBgr(Color);
    qsizetype pos = 0;
    while (pos <= text.size()) {
        const qsizetype found = text.indexOf(key, pos, Qt::CaseInsensitive);
        if (found < 0)
            break;
        const qsizetype end = found + key.size();
        // The start and the end of the copy count as word borders. A hit inside a longer word, as
        // in "error_code", moves the search on by one character.
        if (WholeWord && ((found > 0 && isWordChar(text.at(found - 1))) || (end < text.size() && isWordChar(text.at(end))))) {
            pos = found + 1;
            continue;
        }
        if (MarkRow) {
            const QTextBlock line = doc->findBlock(offset + int(found));
            const int lineStart = line.position();
            // The block's length counts its separator, so a line at 40 with length 11 ends at 50.
            const int lineEnd = lineStart + line.length() - 1;
            markRange(doc, lineStart, lineEnd, color);
            // Going on at the line's end paints a line with several hits once; found + 1 keeps the
            // loop moving when the hit itself sits at the line's end.
            pos = qMax<qsizetype>(lineEnd - offset, found + 1);
        } else {
            markRange(doc, offset + int(found), offset + int(end), color);
            pos = end;
        }
    }
}

int AppendLines(QTextEdit* edit, const QStringList& lines, const QList<TLogKeyword>& keywords, int highlightLimit)
{
    QTextDocument* doc = edit->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // Must be read before inserting: an empty edit already has one block, and the first line goes
    // into it instead of a new one.
    const bool wasEmpty = doc->isEmpty();
    const int startPos = cursor.position();
    // New text never takes over the colour of the last coloured line.
    const QTextCharFormat plain;
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0 || !wasEmpty)
            cursor.insertBlock(QTextBlockFormat(), plain);
        // A line break inside a line (the transaction markers) starts a new line of the edit.
        QString line = lines.at(i);
        // Pairs go first, or one CR LF would become two line breaks.
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        line.replace(u'\r', u'\n');
        cursor.insertText(line, plain);
    }
    cursor.endEditBlock();
    // The count includes the lines just added: with a limit of 10000, 9999 lines are still
    // coloured and 10000 are not.
    if (!lines.isEmpty() && (highlightLimit <= 0 || doc->blockCount() < highlightLimit)) {
        for (const TLogKeyword& k : keywords)
            HighlightText(edit, startPos, k.Keyword, k.Color, k.MarkRow, k.WholeWord);
    }
    QTextCursor caret(doc);
    caret.setPosition(startPos);
    edit->setTextCursor(caret);
    return startPos;
}

} // namespace ExecLogHighlight
