/*
 * Turns a search text into conditions and tests rows against them. The constructor parses once,
 * case-folding each search text; Matches() then asks callbacks for cell texts and column names, so
 * it knows nothing of the grid itself.
 */
#include "platform/grid/GridFindText.h"

namespace {

// Splits at blanks outside quotes; a doubled quote inside a quoted phrase is one quote.
QStringList Words(const QString& text)
{
    QStringList words;
    QString current;
    bool quoted = false;
    // Records that a quote was seen, so that "" yields an empty word instead of vanishing.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            // Inside quotes, "a ""b"" c" becomes the single word a "b" c.
            if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                current.append(u'"');
                ++i;
                continue;
            }
            quoted = !quoted;
            any = true;
            continue;
        }
        if (!quoted && c.isSpace()) {
            if (any || !current.isEmpty())
                words.append(current);
            current.clear();
            any = false;
            continue;
        }
        current.append(c);
    }
    if (any || !current.isEmpty())
        words.append(current);
    return words;
}

} // namespace

TGridFindText::TGridFindText(const QString& text, bool extendedSyntax)
{
    // In plain mode the whole trimmed text, inner blanks and signs included, is one required
    // condition on any column.
    if (!extendedSyntax) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            m_conditions.append({TGridFindCondition::Required, {}, trimmed.toCaseFolded()});
        return;
    }
    for (QString word : Words(text)) {
        TGridFindCondition condition;
        // A lone "+" or "-" stays a search text. For -city:Berlin the mode becomes Excluded, the
        // column "city" and the text "berlin".
        if (word.size() > 1 && (word.front() == u'+' || word.front() == u'-')) {
            condition.Mode = word.front() == u'+' ? TGridFindCondition::Required : TGridFindCondition::Excluded;
            word.remove(0, 1);
        }
        const qsizetype colon = word.indexOf(u':');
        // A colon at either end of the word belongs to the text.
        if (colon > 0 && colon + 1 < word.size()) {
            condition.Column = word.left(colon);
            word = word.mid(colon + 1);
        }
        if (word.isEmpty())
            continue;
        condition.Text = word.toCaseFolded();
        m_conditions.append(condition);
    }
}

bool TGridFindText::Matches(int columnCount, const std::function<QString(int)>& cellText,
                            const std::function<bool(int, const QString&)>& columnMatches) const
{
    if (m_conditions.isEmpty())
        return true;
    // Each cell is fetched and folded at most once per call, and only when a condition needs it.
    QList<QString> folded(columnCount);
    QList<bool> read(columnCount, false);
    auto textOf = [&](int column) -> const QString& {
        if (!read[column]) {
            folded[column] = cellText(column).toCaseFolded();
            read[column] = true;
        }
        return folded[column];
    };
    // A column name that matches no column never occurs: Required then rejects the row, while
    // Excluded lets it pass.
    auto occurs = [&](const TGridFindCondition& condition) {
        for (int c = 0; c < columnCount; ++c) {
            if (!condition.Column.isEmpty() && !columnMatches(c, condition.Column))
                continue;
            if (textOf(c).contains(condition.Text))
                return true;
        }
        return false;
    };
    bool anyOptional = false;
    bool optionalMet = false;
    for (const TGridFindCondition& condition : m_conditions) {
        switch (condition.Mode) {
        case TGridFindCondition::Required:
            if (!occurs(condition))
                return false;
            break;
        case TGridFindCondition::Excluded:
            if (occurs(condition))
                return false;
            break;
        case TGridFindCondition::Optional:
            anyOptional = true;
            if (!optionalMet && occurs(condition))
                optionalMet = true;
            break;
        }
    }
    // Optional conditions are alternatives: one hit is enough, and with none present the other
    // checks have already decided.
    return !anyOptional || optionalMet;
}
