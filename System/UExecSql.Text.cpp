// Text rules of the SQL console that need no window: what runs, EXPLAIN options, the run
// log, error places, suggestions, literal conversion and the FROM-clause scanner.
#include "System/UExecSql.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace UExecSql {

const QString kTooLargeMessage = QStringLiteral("Ergebnis zu groß (über 1 GB); mit LIMIT einschränken");

// Functions whose name starts with :n; aggregates and window functions are left out by
// prokind (proisagg/proiswindow are gone since PostgreSQL 11).
const QString kSuggestionSql = QStringLiteral(
    "SELECT\n"
    "  string_agg(concat(pg_namespace.nspname, '.', proname, '(',\n"
    "  NullIf(replace(replace(replace(replace(replace(pg_get_function_arguments(pg_proc.oid), 'character varying', "
    "'VARCHAR'), 'integer', 'INTEGER'), 'date', 'DATE'), 'numeric', 'NUMERIC'), 'boolean', 'BOOL'), '')\n"
    "  , ')'), E'\\n' ORDER BY pg_namespace.nspname, proname, pg_get_function_arguments(pg_proc.oid))\n"
    "FROM pg_proc\n"
    "LEFT JOIN pg_namespace ON pg_namespace.oid = pronamespace\n"
    "WHERE prokind NOT IN ('a', 'w') AND proname ILIKE :n || '%'");

// Picks the option list by the numeric server version, in which 90200 is 9.2 and 100000 is 10. An
// option the server does not know would fail the whole statement, so 90600 gets TIMING but no
// SUMMARY. The closing blank lets the statement follow directly; ErrorCaret takes the length of
// such a prefix off again.
QString ExplainPrefix(int serverVersion)
{
    if (serverVersion >= 100000)
        return QStringLiteral("EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON, SUMMARY ON) ");
    if (serverVersion >= 90200)
        return QStringLiteral("EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON) ");
    return QStringLiteral("EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON) ");
}

// The trimmed length decides: up to 14 characters, an empty selection included, mean the whole
// text, 15 or more mean the selection. A single marked word therefore does not run alone.
bool RunsWholeText(const QString& selectedText)
{
    return selectedText.trimmed().length() < 15;
}

QString MemoName(int pageIndex, const QString& caption, bool selected)
{
    // The page number is shown one-based. Caption and suffix go in through one two-argument arg(),
    // so a "%3" inside a caption is not taken for a place marker. Page 0 with "  SQL  " and a
    // selection gives: 1 "SQL [selected]".
    return QStringLiteral("%1 \"%2%3\"").arg(pageIndex + 1).arg(caption.trimmed(), selected ? QStringLiteral(" [selected]") : QString());
}

QString PadTabCaption(const QString& name)
{
    // Short names get three blanks on either side, so "neu" becomes nine characters wide; from 15
    // characters on the name stays as it is. The blanks belong to the caption, so code that reads
    // a name back from a tab has to trim it.
    if (name.length() < 15)
        return QStringLiteral("   ") + name + QStringLiteral("   ");
    return name;
}

// Turns the one-based error position in the text as sent into a caret place in the editor, or -1
// when there is none. With position 80, a prefix of 70 and a selection starting at 100, the offset
// is 9 and the caret goes to 109.
int ErrorCaret(int position, int prefixLength, int selectionStart, const QString& runText)
{
    if (position <= 0)
        return -1;
    const int offset = position - 1 - prefixLength;
    // The error lies inside the EXPLAIN prefix, which the editor does not show.
    if (offset < 0)
        return -1;
    // Surrogate pairs are one character for the editor.
    const int codePoints = int(runText.left(offset).toUcs4().size());
    // A negative selection start counts as 0. An offset past the end of runText was cut by left(),
    // so the caret stops at the end of the text that ran.
    return qMax(0, selectionStart) + codePoints;
}

QString FormatN0(double value)
{
    // Rounds to a whole number first, then writes it with the group separators of the default
    // locale: 1234.5 becomes 1235 and, in a German locale, "1.235".
    return QLocale().toString(qint64(qRound64(value)));
}

namespace {

// Runs of blank lines become one blank line.
QString collapseBlankLines(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    QStringList out;
    bool lastBlank = false;
    for (const QString& line : lines) {
        const bool blank = line.trimmed().isEmpty();
        // The first blank line of a run is kept as written, and the following ones are dropped:
        // "a\n\n\nb" becomes "a\n\nb". A closing line break survives, since split() yields an
        // empty last line for it.
        if (blank && lastBlank)
            continue;
        out << line;
        lastBlank = blank;
    }
    return out.join(u'\n');
}

} // namespace

// Builds a heading line with start time, rounded duration and memo name, then the error part if
// there is one. The text ends in one line break with or without an error, which InsertLogEntry
// relies on when it puts entries together.
QString LogEntry(const QString& startTime, double milliseconds, const QString& memoName, const QString& errorClass,
                 const QString& errorMessage, const QStringList& extraBlocks)
{
    QString entry = QStringLiteral("########## ") + startTime + QStringLiteral(" ##### ") + FormatN0(milliseconds)
        + QStringLiteral(" msec ##### ") + memoName + u' ' + QString(50, u'#') + u'\n';
    // An empty error class means a run without error; message and extra blocks are then left out
    // even if they are filled.
    if (!errorClass.isEmpty()) {
        entry += QStringLiteral("##### ") + errorClass + QStringLiteral("#####\n") + errorMessage + QStringLiteral("\n\n");
        for (const QString& block : extraBlocks)
            entry += block + QStringLiteral("\n\n");
    }
    QString text = entry;
    // Breaks become plain LF before the blank lines are collapsed, because collapseBlankLines and
    // InsertLogEntry both split at LF and a CR would stay at the line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return collapseBlankLines(text);
}

// Puts the new entry above the old log and cuts at the bottom, so the oldest lines go first. With
// maxLines 5, an entry of two lines and a log of four, the last log line falls out.
QString InsertLogEntry(const QString& log, const QString& entry, int maxLines)
{
    QStringList lines = entry.split(u'\n');
    // The closing line break of an entry gives an empty last element; without this step a blank
    // line would stand between two entries.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Splitting an empty log would yield one empty line, so an empty log is skipped.
    if (!log.isEmpty())
        lines += log.split(u'\n');
    if (lines.size() > maxLines)
        lines = lines.mid(0, maxLines);
    return lines.join(u'\n');
}

namespace {

// Digits and "$" are accepted here at any place in a name; MissingFunctionName itself turns down a
// name that begins with a digit.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

// Reads the name from the statement at the one-based error position and falls back on the message
// text. For "SELECT app.Foo(1)" and position 8 it reads "app", sees the point, reads "Foo" and
// returns "foo". The result is empty when neither way finds a name.
QString MissingFunctionName(const QString& statement, int position, const QString& message)
{
    if (position > 0) {
        int i = qMin(int(statement.size()), position - 1);
        QString name;
        // A schema-qualified name: take the part after the last point.
        while (i < statement.size()) {
            const QChar c = statement.at(i);
            if (c == u'"') {
                const int end = statement.indexOf(u'"', i + 1);
                // An unclosed quote ends the scan with whatever part was read before it.
                if (end < 0)
                    break;
                name = statement.mid(i + 1, end - i - 1);
                i = end + 1;
            } else if (isIdentChar(c)) {
                int j = i;
                while (j < statement.size() && isIdentChar(statement.at(j)))
                    ++j;
                // Unquoted names are folded to lower case as PostgreSQL does; a quoted name above
                // keeps its case and loses its quotes.
                name = statement.mid(i, j - i).toLower();
                i = j;
            } else {
                break;
            }
            // After a point the next turn overwrites the name, so the last part wins and the
            // schema is dropped.
            if (i < statement.size() && statement.at(i) == u'.') {
                ++i;
                continue;
            }
            break;
        }
        if (!name.isEmpty() && !name.at(0).isDigit())
            return name;
    }
    // Matches the English server message, for example "function app.foo(integer) does not exist".
    // The first group takes the schema with its point, so the second group holds "foo".
    static const QRegularExpression english(QStringLiteral("function ([^ (]+\\.)?([^ (]+)\\("));
    const QRegularExpressionMatch m = english.match(message);
    if (m.hasMatch())
        return m.captured(2);
    return {};
}

// Puts a backslash, the default escape character of LIKE, before "%", "_" and the backslash
// itself, so that the text matches literally: "a_b%" becomes "a\_b\%". One pass over the input
// keeps the added backslashes from being escaped again.
QString EscapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// Converts in both directions and chooses by the first line that is not blank: if it starts with a
// single quote, the string literal is unpacked into plain lines, otherwise the lines are packed
// into one. "SELECT 1" and "FROM t" become "    'SELECT 1 '#10" and "  + 'FROM t'".
QStringList ConvertLiteral(const QStringList& input)
{
    // Leading and trailing blank lines stay out.
    int from = 0;
    int to = int(input.size()) - 1;
    while (from <= to && input.at(from).trimmed().isEmpty())
        ++from;
    while (to >= from && input.at(to).trimmed().isEmpty())
        --to;
    // Blank input gives an empty list; the code below may then rely on at least one line.
    if (from > to)
        return {};
    const QStringList lines = input.mid(from, to - from + 1);
    QStringList out;
    const auto trimRight = [](QString s) {
        int n = int(s.size());
        while (n > 0 && s.at(n - 1).isSpace())
            --n;
        s.truncate(n);
        return s;
    };
    const auto trimLeft = [](const QString& s) {
        int n = 0;
        while (n < s.size() && s.at(n).isSpace())
            ++n;
        return s.mid(n);
    };
    if (trimLeft(lines.first()).startsWith(u'\'')) {
        for (const QString& raw : lines) {
            QString s = trimRight(trimLeft(raw));
            // The wrapping is peeled from the outside in: plus sign, semicolon, "#10", then the
            // quotes. The semicolon must go before "#10", which it would otherwise hide. "+ 'a =
            // ''x'' '#10" ends as "a = 'x'".
            if (s.startsWith(u'+'))
                s = trimLeft(s.mid(1));
            if (s.endsWith(u';'))
                s = trimRight(s.left(s.size() - 1));
            while (s.endsWith(QStringLiteral("#10")))
                s = trimRight(s.left(s.size() - 3));
            // A lone quote is both start and end of its line, so a length of two is asked for
            // before both ends are cut.
            if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
                s = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            out << trimRight(s);
        }
        return out;
    }
    const int n = int(lines.size());
    for (int i = 0; i < n; ++i) {
        QString t = trimRight(lines.at(i));
        // The blank before the line break keeps words of neighbouring lines apart inside the
        // literal. Unpacking trims it again.
        if (i < n - 1)
            t += u' ';
        // replace() changes the string it is called on, so it works on a copy of the line.
        const QString quoted = u'\'' + QString(t).replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
        if (i == 0)
            out << QStringLiteral("    ") + quoted + (n > 1 ? QStringLiteral("#10") : QString());
        else
            out << QStringLiteral("  + ") + quoted + (i < n - 1 ? QStringLiteral("#10") : QString());
    }
    return out;
}

// ---- FROM-clause scanner ----

namespace {

// The unit the scanner works on. tokenize() stores words as they were written; isWord() and
// nameText() take care of the case. A Symbol is one character, and a skipped literal leaves the
// symbol "'".
struct Token {
    enum Kind { Word, Quoted, Symbol } kind;
    QString text; // words in lower case for keywords; quoted identifiers as written
};

// Tokens of the text; string literals, dollar quotes and comments are skipped. Linear.
QList<Token> tokenize(const QString& sql)
{
    QList<Token> tokens;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            // Block comments nest in PostgreSQL, so the depth is counted and the comment ends when
            // it is back at 0. An unclosed comment runs to the end of the text.
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (sql.at(i) == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (sql.at(i) == u'*' && i + 1 < n && sql.at(i + 1) == u'/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == u'\'') {
            ++i;
            while (i < n) {
                if (sql.at(i) == u'\'') {
                    // A doubled quote is part of the string and does not end it.
                    if (i + 1 < n && sql.at(i + 1) == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (sql.at(i) == u'\\' && i > 0)
                    ++i; // E'' strings: a backslash keeps the next character
                ++i;
            }
            // The placeholder keeps the tokens before and after a literal from looking like
            // neighbours, such as a name and its alias.
            tokens.append({Token::Symbol, QStringLiteral("'")});
        } else if (c == u'"') {
            const int start = i;
            ++i;
            while (i < n) {
                if (sql.at(i) == u'"') {
                    if (i + 1 < n && sql.at(i + 1) == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            // The quotes stay in the token, so a quoted name comes out as written and never equals
            // an unquoted one.
            tokens.append({Token::Quoted, sql.mid(start, i - start)});
        } else if (c == u'$') {
            // $tag$ ... $tag$ (or a positional parameter $1)
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
                ++j;
            // A tag must close with "$" and must not start with a digit; "$$" with an empty tag
            // counts too. For "$1" the else branch skips the digits and leaves one "$" symbol.
            if (j < n && sql.at(j) == u'$' && !(j > i + 1 && sql.at(i + 1).isDigit())) {
                const QString tag = sql.mid(i, j - i + 1);
                const int end = sql.indexOf(tag, j + 1);
                // The search starts behind the opening tag. An unclosed body swallows the rest of
                // the text, so nothing in it is read as a table.
                i = end < 0 ? n : end + int(tag.size());
                tokens.append({Token::Symbol, QStringLiteral("'")});
            } else {
                i = j;
                tokens.append({Token::Symbol, QStringLiteral("$")});
            }
        } else if (c.isLetter() || c == u'_') {
            const int start = i;
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_' || sql.at(i) == u'$'))
                ++i;
            tokens.append({Token::Word, sql.mid(start, i - start)});
        } else {
            // Digits land here one at a time, so a number can never pass for a name or an alias.
            tokens.append({Token::Symbol, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// Quoted tokens never match, so a column named "from" in double quotes is not taken for the
// keyword.
bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Words that end a table name or its alias. Without them "FROM a WHERE ..." would read "where" as
// the alias of a.
bool isClauseWord(const Token& t)
{
    static const QSet<QString> words = {
        QStringLiteral("where"), QStringLiteral("join"), QStringLiteral("left"), QStringLiteral("right"),
        QStringLiteral("inner"), QStringLiteral("outer"), QStringLiteral("full"), QStringLiteral("cross"),
        QStringLiteral("natural"), QStringLiteral("on"), QStringLiteral("using"), QStringLiteral("group"),
        QStringLiteral("order"), QStringLiteral("limit"), QStringLiteral("offset"), QStringLiteral("having"),
        QStringLiteral("window"), QStringLiteral("union"), QStringLiteral("except"), QStringLiteral("intersect"),
        QStringLiteral("for"), QStringLiteral("lateral"), QStringLiteral("tablesample"), QStringLiteral("returning"),
        QStringLiteral("set"), QStringLiteral("fetch"), QStringLiteral("select"), QStringLiteral("from"),
        QStringLiteral("with"), QStringLiteral("as"), QStringLiteral("values"), QStringLiteral("into"),
        QStringLiteral("do"), QStringLiteral("only"),
    };
    return t.kind == Token::Word && words.contains(t.text.toLower());
}

bool isName(const Token& t)
{
    return t.kind == Token::Quoted || (t.kind == Token::Word && !isClauseWord(t));
}

QString nameText(const Token& t)
{
    return t.kind == Token::Quoted ? t.text : t.text.toLower();
}

} // namespace

// Lists the tables a statement reads as "#" and the names with their aliases, or "%" when none is
// found. It collects the names defined by WITH, marks which tokens stand in a query, then walks
// each FROM and JOIN. "SELECT * FROM Orders o JOIN items ON ..." gives "#orders o items".
QString LoadedSqlTables(const QString& sql)
{
    const QList<Token> tokens = tokenize(sql);
    const int n = int(tokens.size());
    // Names the statement defines itself: WITH name [(cols)] AS (...).
    QSet<QString> cteNames;
    for (int i = 0; i + 1 < n; ++i) {
        if (!(isWord(tokens[i], "with") || (tokens[i].kind == Token::Symbol && tokens[i].text == u',')))
            continue;
        int j = i + 1;
        if (j < n && isWord(tokens[j], "recursive"))
            ++j;
        if (j >= n || !isName(tokens[j]))
            continue;
        const QString name = nameText(tokens[j]);
        ++j;
        // Skips a column list, as in "WITH t(a, b) AS", to reach the AS behind it.
        if (j < n && tokens[j].text == u'(') {
            while (j < n && tokens[j].text != u')')
                ++j;
            ++j;
        }
        if (j < n && isWord(tokens[j], "as"))
            cteNames.insert(name);
    }

    // Whether each token stands in a query (top level or a subquery) rather than inside a
    // call or an expression in brackets, where FROM belongs to EXTRACT, SUBSTRING, TRIM ...
    QList<bool> inQuery(n, true);
    {
        QList<bool> stack;
        bool current = true;
        for (int i = 0; i < n; ++i) {
            // The flag is stored before the bracket is looked at, so an opening bracket still
            // counts for the level outside it.
            inQuery[i] = current;
            if (tokens[i].text == u'(' && tokens[i].kind == Token::Symbol) {
                stack.append(current);
                // A bracket opens a query when SELECT, WITH or VALUES follows. In "EXTRACT(year
                // FROM d)" the next word is "year", so that FROM is passed over.
                current = i + 1 < n && (isWord(tokens[i + 1], "select") || isWord(tokens[i + 1], "with") || isWord(tokens[i + 1], "values"));
            } else if (tokens[i].text == u')' && tokens[i].kind == Token::Symbol && !stack.isEmpty()) {
                current = stack.takeLast();
            }
        }
    }

    QStringList items;
    QSet<QString> seen;
    for (int i = 0; i < n; ++i) {
        const bool from = isWord(tokens[i], "from");
        if ((!from && !isWord(tokens[i], "join")) || !inQuery[i])
            continue;
        int j = i + 1;
        // Each turn reads one table with its alias; a comma in a FROM list starts the next turn.
        for (;;) {
            while (j < n && (isWord(tokens[j], "only") || isWord(tokens[j], "lateral")))
                ++j;
            if (j >= n || !isName(tokens[j]))
                break; // a subquery, a function's argument list or nonsense: its own FROM counts
            QString name = nameText(tokens[j]);
            ++j;
            while (j + 1 < n && tokens[j].text == u'.' && isName(tokens[j + 1])) {
                name += u'.' + nameText(tokens[j + 1]);
                j += 2;
            }
            if (j < n && tokens[j].text == u'(') {
                // A set-returning function: skip its arguments.
                int depth = 0;
                for (; j < n; ++j) {
                    if (tokens[j].text == u'(')
                        ++depth;
                    else if (tokens[j].text == u')' && --depth == 0) {
                        ++j;
                        break;
                    }
                }
                // A function is no table, but its alias must still be read so that the list goes
                // on: "FROM generate_series(1, 3) g, orders o" still yields "orders o".
                name.clear();
            }
            QString alias;
            if (j < n && isWord(tokens[j], "as"))
                ++j;
            if (j < n && isName(tokens[j])) {
                alias = nameText(tokens[j]);
                ++j;
            }
            if (!name.isEmpty() && !cteNames.contains(name)) {
                QString item = name;
                // An alias equal to the name adds nothing and is left out. The same table under
                // two aliases gives two entries, the same pair gives one.
                if (!alias.isEmpty() && alias != name)
                    item += u' ' + alias;
                if (!seen.contains(item)) {
                    seen.insert(item);
                    items << item;
                }
            }
            // j stands on the token after the alias here; a JOIN names a single table, so commas
            // behind it are not followed.
            if (from && j < n && tokens[j].text == u',') {
                ++j;
                continue;
            }
            break;
        }
    }
    if (items.isEmpty())
        return QStringLiteral("%");
    return QString(u'#' + items.join(u' ')).trimmed();
}

} // namespace UExecSql
