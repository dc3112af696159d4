// Keyword colouring of the SQL and event logs.
#include "System/ExecLogHighlight.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Appends lines to a QTextEdit through ExecLogHighlight::AppendLines and reads the character
// formats back to check which text got which colour. colouredSpans turns the document into a list
// of bold runs, and the tests compare these with runs counted by hand. A run is given in document
// positions with an exclusive end. Each line break takes one position, so text on the second line
// starts at the length of the first line plus one.
struct Span
{
    int from;
    int to;
    QColor color;
};

// The coloured (bold) runs of the document, merged across fragments of one colour.
QList<Span> colouredSpans(QTextEdit& edit)
{
    QList<Span> spans;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Bold alone decides whether a fragment counts as marked; the colour is only read
            // afterwards.
            if (f.charFormat().fontWeight() != QFont::Bold)
                continue;
            const QColor c = f.charFormat().foreground().color();
            // Qt starts a new fragment where the format changes, so neighbours of one colour are
            // joined here. Runs on two lines stay apart, because the line break leaves a gap: one
            // ends at 7, the next line begins at 8.
            if (!spans.isEmpty() && spans.last().to == f.position() && spans.last().color == c)
                spans.last().to = f.position() + f.length();
            else
                spans.append({f.position(), f.position() + f.length(), c});
        }
    }
    return spans;
}

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor lilac(0xF7, 0xB6, 0xA6);

TEST(Highlight, SQLLogKeywordTable)
{
    struct Case
    {
        QString text;
        QList<Span> expected;
    };
    const Case cases[] = {
        // The line once, red and bold, though two keywords are in it.
        {QStringLiteral("x Error y error"), {{0, 15, red}}},
        // Whole words only.
        {QStringLiteral("Inserted rows"), {}},
        {QStringLiteral("do Insert now"), {{3, 9, blue}}},
        // A keyword with a line break matches across the line end; the first line is marked.
        {QStringLiteral("TPgTransaction~\nCommmit: 5"), {{0, 15, blue}}},
        {QStringLiteral("TPgTransaction~\nCommit: 5"), {}},
        {QStringLiteral("COMMIT~\nStart: 1\nnext"), {{0, 7, blue}}},
        // Not whole word: inside other text.
        {QStringLiteral("aCALL-IN-THREADb"), {{1, 15, lilac}}},
        {QStringLiteral("a\nb exception\nc"), {{2, 13, red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QTextEdit edit;
        ExecLogHighlight::AppendLines(&edit, c.text.split(u'\n'), ExecLogHighlight::SQLLogKeywords());
        const QList<Span> spans = colouredSpans(edit);
        // Must stop the case on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(spans.size(), c.expected.size());
        for (qsizetype i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans.at(i).from, c.expected.at(i).from);
            EXPECT_EQ(spans.at(i).to, c.expected.at(i).to);
            EXPECT_EQ(spans.at(i).color, c.expected.at(i).color);
        }
    }
}

TEST(Highlight, ReloadColoursNewLinesAsPlainTextAndPutsTheCaretAtTheOldEnd)
{
    QTextEdit edit;
    ExecLogHighlight::AppendLines(&edit, {QStringLiteral("an error here")}, ExecLogHighlight::SQLLogKeywords());
    // characterCount includes the closing paragraph mark, so one is taken off: 13 characters of
    // text give 14 - 1 = 13.
    const int oldLength = edit.document()->characterCount() - 1;
    // Markup in log text stays text; new lines do not take over the red of the last line.
    const int start = ExecLogHighlight::AppendLines(&edit, {QStringLiteral("<b>plain</b>"), QStringLiteral("do Update")},
                                                    ExecLogHighlight::SQLLogKeywords());
    EXPECT_EQ(start, oldLength);
    EXPECT_EQ(edit.textCursor().position(), oldLength);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("an error here\n<b>plain</b>\ndo Update"));
    const QList<Span> spans = colouredSpans(edit);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans.at(0).to, 13);
    // The first line takes 0 to 13, the second starts at 14 and ends at 26, the third starts at
    // 27; "do " then puts Update at 30 to 36.
    EXPECT_EQ(spans.at(1).from, 30);
    EXPECT_EQ(spans.at(1).to, 36);
}

TEST(Highlight, EventLogIsColouredOnlyBelowTenThousandLines)
{
    for (const int lines : {9999, 10000}) {
        SCOPED_TRACE(lines);
        QTextEdit edit;
        QStringList head;
        // One line fewer than the total, because the line with the keywords is appended after it
        // and brings the document to 9999 or 10000.
        for (int i = 0; i < lines - 1; ++i)
            head << QStringLiteral("line %1").arg(i);
        // With an empty keyword list nothing here turns bold, so a coloured run can come only from
        // the last line.
        ExecLogHighlight::AppendLines(&edit, head, {}, ExecLogHighlight::EventLogHighlightLimit);
        const int oldLength = edit.document()->characterCount() - 1;
        ExecLogHighlight::AppendLines(&edit, {QStringLiteral("an error with picture")},
                                      ExecLogHighlight::EventLogKeywords(), ExecLogHighlight::EventLogHighlightLimit);
        EXPECT_EQ(edit.document()->blockCount(), lines);
        EXPECT_EQ(edit.textCursor().position(), oldLength);
        EXPECT_EQ(colouredSpans(edit).isEmpty(), lines >= 10000);
    }
}

} // namespace
