/*
 * Splits SQL into pieces (code, quoted runs, comments, semicolons and either parameters or macros)
 * without parsing its grammar, and builds rewriting, masking and statement checks on that split.
 * One Scanner run yields the pieces in text order. Macro expansion and parameter binding copy or
 * replace them one by one and record each step in a position map, so that a position in the new
 * text leads back to the source. Statement counting and the search for transaction commands read
 * the same pieces, so a semicolon or keyword inside a literal or comment does not count there.
 */
#include "platform/db/PgSqlText.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

// ---------------------------------------------------------------------------------------
// Position map

void TPgSqlPositionMap::AddCopy(int target, int source, int length)
{
    // Length 0 marks a replacement in the map, so an empty copy must not be stored.
    if (length > 0)
        m_chunks.append({target, source, length});
}

void TPgSqlPositionMap::AddReplacement(int target, int source)
{
    m_chunks.append({target, source, 0});
}

// Maps a 0-based position in the rewritten text to the source. `a :name b` becomes `a $1 b` with
// the chunks {0,0,2}, {2,2,0} and {4,7,2}: position 5 (`b`) lies 1 into the last chunk and gives
// 8, while position 3 (inside `$1`) gives 2, the start of `:name`.
int TPgSqlPositionMap::SourcePosition(int target) const
{
    if (m_chunks.isEmpty())
        return target;
    // Chunks are appended in target order; the last one starting at or before target holds it.
    const Chunk* found = &m_chunks.front();
    // A replacement by empty text and the copy after it start at the same target. Taking the last
    // match picks the copy, whose characters really stand there.
    for (const Chunk& c : m_chunks) {
        if (c.target > target)
            break;
        found = &c;
    }
    if (found->target > target)
        return found->source;
    const int offset = target - found->target;
    if (found->length == 0)
        return found->source;
    // The limit matters for a position beyond the end of the text, which maps to the end of the
    // last copied chunk.
    return found->source + std::min(offset, found->length);
}

// ---------------------------------------------------------------------------------------
// Scanner

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Walks the text once from left to right; every branch of the loop emits a piece and moves past
// it, so the pieces cover the text without gaps or overlaps. Parameters and macros are never
// looked for in the same run: the sign that was not asked for stays code. The object keeps a
// reference to the text, which must outlive it.
class Scanner
{
public:
    Scanner(const QString& sql, PgSqlText::ScanFor what)
        : m_sql(sql)
        , m_n(int(sql.size()))
        , m_what(what)
    {
    }

    QList<TPgSqlPiece> Run()
    {
        int i = 0;
        while (i < m_n) {
            const QChar c = m_sql[i];
            const QChar next = i + 1 < m_n ? m_sql[i + 1] : QChar();
            if (c == u'\'') {
                // The `E` was already emitted as code, so it is looked up backwards, and it counts
                // only as a word of its own. `E'it\'s'` is then one literal, while in `'C:\'` the
                // backslash is an ordinary character and the second quote ends it.
                const bool escapeString = i > 0 && (m_sql[i - 1] == u'E' || m_sql[i - 1] == u'e')
                                          && (i < 2 || !isIdentChar(m_sql[i - 2]));
                i = addPiece(TPgSqlPiece::Quoted, i, endOfLiteral(i, escapeString));
            } else if (c == u'"') {
                i = addPiece(TPgSqlPiece::Quoted, i, endOfLiteral(i, false, u'"'));
            } else if (c == u'-' && next == u'-') {
                int e = i + 2;
                while (e < m_n && m_sql[e] != u'\n')
                    ++e;
                i = addPiece(TPgSqlPiece::Comment, i, e);
            } else if (c == u'/' && next == u'*') {
                i = addPiece(TPgSqlPiece::Comment, i, endOfBlockComment(i));
            } else if (c == u'$' && !(i > 0 && isIdentChar(m_sql[i - 1])) && dollarTagLength(i) > 0) {
                // `$1` has no tag and falls through to plain code. A `$` right behind an
                // identifier character does not open a quote either.
                i = addPiece(TPgSqlPiece::Quoted, i, endOfDollarQuote(i, dollarTagLength(i)));
            } else if (c.isLetterOrNumber() || c == u'_') {
                // Whole words, so `$` inside an identifier or `E` before a quote stay code.
                int e = i + 1;
                while (e < m_n && isIdentChar(m_sql[e]))
                    ++e;
                code(i, e);
                i = e;
            } else if (c == u':') {
                if (next == u':') {
                    // Both colons of a cast are consumed together; otherwise the second one in
                    // `x::int` would start a parameter named `int`.
                    code(i, i + 2);
                    i += 2;
                } else if (m_what == PgSqlText::ScanFor::Params && isIdentStart(next)) {
                    i = emitNamed(TPgSqlPiece::Param, i);
                } else {
                    // A colon without a name behind it, as in `:=` or `[1:2]`, is ordinary code.
                    code(i, i + 1);
                    ++i;
                }
            } else if (c == u'&') {
                // The second sign of the `&&` operator must not start a macro, so `a &&b` stays
                // code.
                const bool afterAmp = i > 0 && m_sql[i - 1] == u'&';
                if (m_what == PgSqlText::ScanFor::Macros && !afterAmp && isIdentStart(next))
                    i = emitNamed(TPgSqlPiece::Macro, i);
                else {
                    code(i, i + 1);
                    ++i;
                }
            } else if (c == u';') {
                i = addPiece(TPgSqlPiece::Semicolon, i, i + 1);
            } else {
                code(i, i + 1);
                ++i;
            }
        }
        return m_pieces;
    }

private:
    // Adds code, merging with a directly preceding code piece.
    void code(int begin, int end)
    {
        // Merging keeps neighbouring words, blanks and signs in one piece. passwordLiteralStart
        // relies on this when it looks for the literal's prefix in the piece right before it.
        if (!m_pieces.isEmpty() && m_pieces.back().kind == TPgSqlPiece::Code
            && m_pieces.back().start + m_pieces.back().length == begin) {
            m_pieces.back().length += end - begin;
            return;
        }
        m_pieces.append({TPgSqlPiece::Code, begin, end - begin, {}});
    }

    int addPiece(TPgSqlPiece::Kind kind, int begin, int end)
    {
        m_pieces.append({kind, begin, end - begin, {}});
        return end;
    }

    // The stored name leaves out the leading sign, but the piece's length includes it. Unlike an
    // identifier in code, the name stops before a `$`.
    int emitNamed(TPgSqlPiece::Kind kind, int begin)
    {
        int e = begin + 1;
        while (e < m_n && (m_sql[e].isLetterOrNumber() || m_sql[e] == u'_'))
            ++e;
        m_pieces.append({kind, begin, e - begin, m_sql.mid(begin + 1, e - begin - 1)});
        return e;
    }

    // End (exclusive) of a quoted run starting at `begin`; a doubled quote stays inside,
    // in an E'' string also a backslash-escaped one. Unterminated runs reach the end.
    int endOfLiteral(int begin, bool backslashEscapes, QChar quote = u'\'') const
    {
        int i = begin + 1;
        while (i < m_n) {
            const QChar c = m_sql[i];
            // The escaped character is skipped unseen, so `\'` cannot close the string and `\\`
            // cannot escape the quote behind it.
            if (backslashEscapes && c == u'\\') {
                i += 2;
                continue;
            }
            if (c == quote) {
                if (i + 1 < m_n && m_sql[i + 1] == quote) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return m_n;
    }

    int endOfBlockComment(int begin) const
    {
        int depth = 0;
        int i = begin;
        while (i < m_n) {
            if (m_sql[i] == u'/' && i + 1 < m_n && m_sql[i + 1] == u'*') {
                ++depth;
                i += 2;
            } else if (m_sql[i] == u'*' && i + 1 < m_n && m_sql[i + 1] == u'/') {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return m_n;
    }

    // Length of the opening tag ($$ or $tag$) at `begin`, 0 when there is none.
    int dollarTagLength(int begin) const
    {
        // `$$` gives 2 and `$fn$` gives 4; `$1` and `$a b$` give 0, since a tag starts like an
        // identifier and holds no blanks.
        int i = begin + 1;
        if (i < m_n && m_sql[i] == u'$')
            return 2;
        if (i >= m_n || !isIdentStart(m_sql[i]))
            return 0;
        while (i < m_n && (m_sql[i].isLetterOrNumber() || m_sql[i] == u'_'))
            ++i;
        return i < m_n && m_sql[i] == u'$' ? i + 1 - begin : 0;
    }

    int endOfDollarQuote(int begin, int tagLength) const
    {
        const QStringView tag = QStringView(m_sql).mid(begin, tagLength);
        // Only the identical tag closes the quote, case included, so `$$` or quotes inside a
        // `$fn$` body are plain content.
        const qsizetype close = m_sql.indexOf(tag, begin + tagLength);
        return close < 0 ? m_n : int(close) + tagLength;
    }

    const QString& m_sql;
    const int m_n;
    const PgSqlText::ScanFor m_what;
    QList<TPgSqlPiece> m_pieces;
};

QStringList distinctNames(const QString& sql, PgSqlText::ScanFor what, TPgSqlPiece::Kind kind)
{
    // Names differing only in case count as one; the list keeps the first spelling and the order
    // of first appearance.
    QStringList names;
    QSet<QString> seen;
    for (const TPgSqlPiece& p : Scanner(sql, what).Run()) {
        if (p.kind == kind && !seen.contains(p.name.toLower())) {
            seen.insert(p.name.toLower());
            names.append(p.name);
        }
    }
    return names;
}

// Rewrites every parameter piece; `replacement` gets the index of the parameter's name.
template <typename Out>
Out rewriteParams(const QString& sql, const std::function<QString(int)>& replacement)
{
    // Repeated names share an index, whatever their case: `:a, :B, :A` gets the indexes 0, 1, 0
    // and the names `a`, `B`. Callers must supply their values in the order of `paramNames`.
    Out out;
    QHash<QString, int> indexOf;
    for (const TPgSqlPiece& p : Scanner(sql, PgSqlText::ScanFor::Params).Run()) {
        // Taken before anything is appended, because the map needs the place where this piece will
        // start.
        const int target = int(out.text.size());
        if (p.kind != TPgSqlPiece::Param) {
            out.positions.AddCopy(target, p.start, p.length);
            out.text += QStringView(sql).mid(p.start, p.length);
            continue;
        }
        const QString key = p.name.toLower();
        auto it = indexOf.constFind(key);
        if (it == indexOf.cend()) {
            it = indexOf.insert(key, int(out.paramNames.size()));
            out.paramNames.append(p.name);
        }
        out.positions.AddReplacement(target, p.start);
        out.text += replacement(*it);
    }
    return out;
}

} // namespace

namespace PgSqlText {

QList<TPgSqlPiece> Scan(const QString& sql, ScanFor what)
{
    return Scanner(sql, what).Run();
}

QStringList MacroNames(const QString& sql)
{
    return distinctNames(sql, ScanFor::Macros, TPgSqlPiece::Macro);
}

QStringList ParamNames(const QString& sql)
{
    return distinctNames(sql, ScanFor::Params, TPgSqlPiece::Param);
}

Expanded ExpandMacros(const QString& sql, const MacroLookup& valueOf)
{
    Expanded out;
    for (const TPgSqlPiece& p : Scanner(sql, ScanFor::Macros).Run()) {
        const int target = int(out.text.size());
        if (p.kind == TPgSqlPiece::Macro) {
            out.positions.AddReplacement(target, p.start);
            // An unknown macro or a missing lookup expands to nothing. The inserted value is not
            // scanned again, so a `&name` inside it stays as it is.
            out.text += valueOf ? valueOf(p.name).value_or(QString()) : QString();
        } else {
            out.positions.AddCopy(target, p.start, p.length);
            out.text += QStringView(sql).mid(p.start, p.length);
        }
    }
    return out;
}

Bound BindParams(const QString& sql)
{
    // Indexes count from 0, the server's placeholders from 1: `:a, :B, :A` becomes `$1, $2, $1`.
    return rewriteParams<Bound>(sql, [](int index) -> QString { return QStringLiteral("$") + QString::number(index + 1); });
}

Inlined InlineParams(const QString& sql, const std::function<QString(int index)>& literalOf)
{
    // `literalOf` is called for each occurrence, so a repeated parameter asks for the same index
    // again.
    return rewriteParams<Inlined>(sql, literalOf);
}

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Start of the literal's prefix (E, U&) when the code before `literalStart` ends with
// the word PASSWORD (blanks and comments between allowed); -1 otherwise.
int passwordLiteralStart(const QString& text, const QList<TPgSqlPiece>& pieces, int index)
{
    // In `PASSWORD E'x'` the quote stands at 10 and the prefix moves the start back to 9. The word
    // before it is PASSWORD, so 9 is returned and the mask replaces the prefix as well.
    int start = pieces[index].start;
    int i = index - 1;
    // The literal's own prefix is the end of the code piece before it.
    if (i >= 0 && pieces[i].kind == TPgSqlPiece::Code && pieces[i].start + pieces[i].length == start) {
        const QStringView code = QStringView(text).mid(pieces[i].start, pieces[i].length);
        // The character before the prefix decides whether it stands alone: in `TYPE'x'` the final
        // E belongs to the word and is not cut off.
        if (code.endsWith(u"U&", Qt::CaseInsensitive) && (code.size() == 2 || !isWordChar(code[code.size() - 3])))
            start -= 2;
        else if (code.endsWith(u'E', Qt::CaseInsensitive) && (code.size() == 1 || !isWordChar(code[code.size() - 2])))
            start -= 1;
    }
    // Walk back over blanks and comments to the word before.
    int end = start;
    for (; i >= 0; --i) {
        const TPgSqlPiece& p = pieces[i];
        if (p.kind == TPgSqlPiece::Comment) {
            end = p.start;
            continue;
        }
        if (p.kind != TPgSqlPiece::Code)
            return -1;
        // Cutting at `end` drops the literal's prefix from the piece, so that the last word left
        // is the one before the literal.
        const QStringView code = QStringView(text).mid(p.start, std::min(p.length, end - p.start)).trimmed();
        if (code.isEmpty()) {
            end = p.start;
            continue;
        }
        int w = int(code.size());
        while (w > 0 && isWordChar(code[w - 1]))
            --w;
        return code.mid(w).compare(u"PASSWORD", Qt::CaseInsensitive) == 0 ? start : -1;
    }
    return -1;
}

// Masks the literal after every PASSWORD; the bodies of dollar quotes (function and DO
// bodies are SQL too) are searched the same way, to a bounded depth.
QString maskPasswordLiterals(const QString& text, const QString& mask, int depth)
{
    const QList<TPgSqlPiece> pieces = Scanner(text, ScanFor::Params).Run();
    QString result;
    // Everything before `copied` has been dealt with already; each hit first appends the untouched
    // text since then, and the rest follows after the loop.
    int copied = 0;
    for (int k = 0; k < pieces.size(); ++k) {
        const TPgSqlPiece& p = pieces[k];
        if (p.kind != TPgSqlPiece::Quoted || text[p.start] == u'"')
            continue;
        const int start = passwordLiteralStart(text, pieces, k);
        if (start >= 0) {
            result += QStringView(text).mid(copied, start - copied);
            result += u'\'' + mask + u'\'';
            copied = p.start + p.length;
        } else if (text[p.start] == u'$' && depth < 8) {
            // Length of the opening tag with both signs: for `$fn$` the second `$` is 3 further
            // on, which gives 4.
            const int tag = int(text.indexOf(u'$', p.start + 1)) + 1 - p.start;
            if (tag <= 0 || tag > p.length)
                continue;
            const QStringView piece = QStringView(text).mid(p.start, p.length);
            // The length test keeps a lone `$$` from being taken for its own closing tag.
            const bool closed = p.length >= 2 * tag && piece.endsWith(piece.left(tag));
            const int bodyLength = closed ? p.length - 2 * tag : p.length - tag; // unterminated: to the end
            result += QStringView(text).mid(copied, p.start + tag - copied);
            result += maskPasswordLiterals(text.mid(p.start + tag, bodyLength), mask, depth + 1);
            // Stops before the closing tag, which is copied with the text that follows.
            copied = p.start + tag + bodyLength;
        }
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

QString MaskSecrets(const QString& text, const QStringList& secrets, const QString& mask)
{
    // Role passwords: the literal after PASSWORD.
    QString result = maskPasswordLiterals(text, mask, 0);

    // password=value items of connection strings.
    static const QRegularExpression connItem(
        QStringLiteral(R"((\b(?:password|pwd|passwd)\s*=\s*)('(?:[^'\\]|\\.)*'|[^\s;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    // The key and its equals sign are kept and a quoted value goes with its quotes: with the mask
    // `***`, `password='a b' host=x` becomes `password=*** host=x`.
    result.replace(connItem, QStringLiteral("\\1") + mask);

    // Known secrets as tokens of their own; longer first, so one that holds another is masked whole.
    QStringList ordered = secrets;
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : std::as_const(ordered)) {
        if (secret.isEmpty())
            continue;
        qsizetype from = 0;
        while ((from = result.indexOf(secret, from)) >= 0) {
            const qsizetype end = from + secret.size();
            // A word character next to the hit matters only where the secret itself has one at
            // that edge. `abc` is left alone in `abcd` but masked in `x=abc`, and `#ab` is masked
            // even in `x#ab`.
            const bool standsAlone = (from == 0 || !isWordChar(result[from - 1]) || !isWordChar(secret.front()))
                                     && (end >= result.size() || !isWordChar(result[end]) || !isWordChar(secret.back()));
            if (!standsAlone) {
                // Advances by one character only, so that a hit overlapping the rejected one is
                // still found.
                ++from;
                continue;
            }
            result.replace(from, secret.size(), mask);
            // Continues behind the mask; a mask that contained the secret would otherwise be
            // replaced forever.
            from += mask.size();
        }
    }
    return result;
}

// True as soon as code, a literal or a parameter follows a semicolon. Blanks, comments and further
// semicolons do not count, so `SELECT 1; -- done` gives false and `SELECT 1; SELECT 2` gives true.
bool HasSeveralStatements(const QString& sql)
{
    bool separatorSeen = false;
    for (const TPgSqlPiece& p : Scanner(sql, ScanFor::Params).Run()) {
        switch (p.kind) {
        case TPgSqlPiece::Semicolon:
            separatorSeen = true;
            break;
        case TPgSqlPiece::Comment:
            break;
        case TPgSqlPiece::Code:
            if (separatorSeen && !QStringView(sql).mid(p.start, p.length).trimmed().isEmpty())
                return true;
            break;
        default:
            if (separatorSeen)
                return true;
        }
    }
    return false;
}

namespace {

// Keyword of a statement from its first words (upper case), or empty text when the statement
// does not control the transaction.
QString transactionKeyword(const QStringList& w)
{
    // Reads past the end as empty text, so a lone `COMMIT` can be tested for a second word without
    // a size check.
    const auto at = [&w](int i) { return i < w.size() ? w[i] : QString(); };
    const QString first = at(0);
    if (first == u"BEGIN" || first == u"END" || first == u"ABORT")
        return first;
    if (first == u"START" && at(1) == u"TRANSACTION")
        return QStringLiteral("START TRANSACTION");
    if (first == u"PREPARE" && at(1) == u"TRANSACTION")
        return QStringLiteral("PREPARE TRANSACTION");
    if (first == u"COMMIT")
        return at(1) == u"PREPARED" ? QStringLiteral("COMMIT PREPARED") : first;
    if (first == u"ROLLBACK") {
        if (at(1) == u"PREPARED")
            return QStringLiteral("ROLLBACK PREPARED");
        // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name keeps the transaction open.
        const bool noise = at(1) == u"WORK" || at(1) == u"TRANSACTION";
        // With `ROLLBACK WORK TO sp` the `TO` is the third word, with `ROLLBACK TO sp` the second.
        if (at(noise ? 2 : 1) == u"TO")
            return {};
        return first;
    }
    return {};
}

} // namespace

QList<TPgTransactionControl> TransactionControls(const QString& sql)
{
    QList<TPgTransactionControl> found;

    // The statement being read: its first words (as long as only words and blanks came), where
    // its first word stands, and the depth of BEGIN/CASE ... END blocks.
    QStringList words;
    bool wordsOpen = true;
    int wordCount = 0;
    int firstWordAt = -1;
    int depth = 0;

    // Line and column of a position; positions are asked for in ascending order, so one
    // forward walk over the text serves them all.
    int walkedTo = 0;
    int line = 1;
    int column = 1;
    const auto locate = [&](int position) {
        for (; walkedTo < position; ++walkedTo) {
            const QChar c = sql[walkedTo];
            if (c == u'\n') {
                ++line;
                column = 1;
            } else if (!c.isLowSurrogate()) {
                // A surrogate pair takes two QChars but advances the column once, on its high
                // half.
                ++column;
            }
        }
    };

    // Judges the statement just read and resets the state for the next one. A statement without
    // words, literals or parameters leaves `firstWordAt` at -1 and is passed over.
    const auto endStatement = [&] {
        if (firstWordAt >= 0) {
            const QString keyword = transactionKeyword(words);
            if (!keyword.isEmpty()) {
                locate(firstWordAt);
                found.append({keyword, firstWordAt, line, column});
            }
        }
        words.clear();
        wordsOpen = true;
        wordCount = 0;
        firstWordAt = -1;
        depth = 0;
    };

    for (const TPgSqlPiece& piece : Scanner(sql, ScanFor::Params).Run()) {
        switch (piece.kind) {
        case TPgSqlPiece::Comment:
            break;
        case TPgSqlPiece::Semicolon:
            // Semicolons inside a block belong to the statement around it. In `CREATE FUNCTION ...
            // BEGIN ATOMIC SELECT 1; END;` only the last one ends it, so the inner END is not
            // reported as a command.
            if (depth == 0)
                endStatement();
            break;
        case TPgSqlPiece::Code: {
            const int end = piece.start + piece.length;
            int i = piece.start;
            while (i < end) {
                const QChar c = sql[i];
                if (c.isSpace()) {
                    ++i;
                    continue;
                }
                if (!(c.isLetterOrNumber() || c == u'_')) {
                    // After any sign no more words are collected, so only an unbroken run of words
                    // at the start can form a command.
                    wordsOpen = false;
                    ++i;
                    continue;
                }
                int e = i + 1;
                while (e < end && isIdentChar(sql[e]))
                    ++e;
                const QString word = sql.mid(i, e - i).toUpper();
                if (wordCount == 0)
                    firstWordAt = i;
                ++wordCount;
                // Three words are enough for the longest form that transactionKeyword tests,
                // `ROLLBACK WORK TO`.
                if (wordsOpen && words.size() < 3)
                    words.append(word);
                if (word == u"BEGIN" || word == u"CASE") {
                    // A BEGIN that opens the statement starts a transaction and has no matching
                    // END within it, so it must not raise the depth; otherwise the following
                    // semicolons would be ignored.
                    if (wordCount > 1)
                        ++depth;
                } else if (word == u"END" && depth > 0) {
                    --depth;
                }
                i = e;
            }
            break;
        }
        default:
            // A literal, quoted name or parameter: part of the statement, never a keyword.
            if (firstWordAt < 0)
                firstWordAt = piece.start;
            ++wordCount;
            wordsOpen = false;
        }
    }
    // The last statement may lack a semicolon, so it is closed here.
    endStatement();
    return found;
}

} // namespace PgSqlText
