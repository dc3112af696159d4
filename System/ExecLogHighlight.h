#pragma once
// Keyword colouring of the log window's SQL and event logs.
//
// Colouring is idempotent, so each reload colours only from the line that holds the start
// of the new text: the result equals colouring the whole log, and a reload does not grow
// with the old log. Log lines go in as plain text.
#include <QList>
#include <QString>
#include <QStringList>

class QTextEdit;

struct TLogKeyword
{
    QString Keyword;  // a carriage return in it matches a line end
    quint32 Color;    // blue-green-red
    bool MarkRow;     // colour the whole line of an occurrence
    bool WholeWord;
};

namespace ExecLogHighlight {

const QList<TLogKeyword>& SQLLogKeywords();
const QList<TLogKeyword>& EventLogKeywords();

// The event log is coloured only while it has fewer lines than this.
inline constexpr int EventLogHighlightLimit = 10000;

// Colours every occurrence of Keyword from the line holding StartPos on (case ignored):
// with MarkRow the occurrence's whole line, else the keyword; colour Color, bold added.
void HighlightText(QTextEdit* REdit, int StartPos, const QString& Keyword, quint32 Color, bool MarkRow,
                   bool WholeWord);

// Appends lines as plain text, colours them with the table (only while the edit then has
// fewer than `highlightLimit` lines; 0 = always) from the line holding the old end on, and
// puts the caret at the old end (the old text's length), which it returns.
int AppendLines(QTextEdit* edit, const QStringList& lines, const QList<TLogKeyword>& keywords,
                int highlightLimit = 0);

} // namespace ExecLogHighlight
