/*
 * Turns form text into a tree of nodes and a tree of nodes back into text. Parse checks the length
 * and hands the text to a Parser that lives for that one call: next() cuts characters into tokens,
 * and parseObject, parseProperty and parseValue call each other to build the tree, looking at most
 * one token ahead. The first fault throws EFormTextError, so a caller gets a whole tree or none.
 * Write goes the other way, with writeObject, writeProperties and WriteValue recursing through the
 * tree. Both directions share the identifier rules and must agree on the syntax, so a change to
 * one side usually needs its counterpart in the other.
 */
#include "platform/stream/FormText.h"
#include <cmath>
#include <cstring>
#include <limits>

namespace FormText {

// ------------------------------------------------------------------------------ values

TValue TValue::OfInteger(qint64 v)
{
    // Each of these makers sets kind and the one field that goes with it, leaving the rest at
    // their defaults. Comparison and WriteValue look only at the field chosen by kind. Lists and
    // collections have no maker here; the parser sets their kind and fills them item by item.
    TValue r;
    r.kind = Integer;
    r.integer = v;
    return r;
}

TValue TValue::OfFloat(double v)
{
    TValue r;
    r.kind = Float;
    r.number = v;
    return r;
}

TValue TValue::OfString(const QString& v)
{
    TValue r;
    r.kind = String;
    r.text = v;
    return r;
}

// Shares the text field with OfString, so kind alone tells the identifier clNone from the string
// 'clNone'.
TValue TValue::OfIdent(const QString& v)
{
    TValue r;
    r.kind = Ident;
    r.text = v;
    return r;
}

TValue TValue::OfSet(const QStringList& v)
{
    TValue r;
    r.kind = Set;
    r.names = v;
    return r;
}

TValue TValue::OfBinary(const QByteArray& v)
{
    TValue r;
    r.kind = Binary;
    r.bytes = v;
    return r;
}

namespace {

// The same bits, so that NaN equals NaN and 0.0 differs from -0.0 (both are written apart).
bool sameFloat(double a, double b)
{
    // Needs its own branch because == is false for two NaNs. Sign and payload of a NaN are
    // ignored, as floatText writes them all as NAN.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace

// Values of different kinds are never equal, so Integer 1 and Float 1.0 differ. Lists and
// collections compare recursively through their items.
bool TValue::operator==(const TValue& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Integer:
        return integer == other.integer;
    case Float:
        return sameFloat(number, other.number);
    case String:
        return text == other.text;
    // Identifiers ignore case, while strings compare exactly.
    case Ident:
        return text.compare(other.text, Qt::CaseInsensitive) == 0;
    // Compares position by position, so order and duplicates count: [a, b] is not equal to [b, a].
    case Set:
        if (names.size() != other.names.size())
            return false;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].compare(other.names[i], Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    case List:
        return items == other.items;
    case Collection:
        return collection == other.collection;
    case Binary:
        return bytes == other.bytes;
    }
    return false;
}

bool TCollectionItemNode::operator==(const TCollectionItemNode& other) const
{
    return properties == other.properties;
}

// The source line is left out, so the same object read from two places in a text compares equal.
// Names and class names are case-sensitive here, unlike identifier values, and the order of
// properties and children matters.
bool TObjectNode::operator==(const TObjectNode& other) const
{
    return kind == other.kind && name == other.name && className == other.className && index == other.index
        && properties == other.properties && children == other.children;
}

// ------------------------------------------------------------------------------ parser

namespace {

// Plain ASCII on purpose of the format: QChar::isLetter would also accept letters such as umlauts,
// which the tokenizer and the writer's isIdentifier both refuse.
bool isIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool isIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return isIdentStart(c) || (u >= '0' && u <= '9');
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Returns -1 for anything that is not a hex digit, including the null QChar that peekChar gives at
// the end, so loops can use it as their stop test.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// One lexical unit with the place it starts. For a string, text holds the decoded characters
// without quotes or # codes. A default token is End, which next() returns when only blanks are
// left.
struct Token
{
    enum Type { End, Ident, Integer, Float, String, Symbol };
    Type type = End;
    QString text;      // Ident, String, Symbol
    qint64 integer = 0;
    double number = 0;
    int line = 1;
    int column = 1;
};

// Recursive descent over one text. Methods that take a Token expect that token to be consumed
// already and continue with what follows it.
class Parser
{
public:
    explicit Parser(const QString& text)
        : m_text(text)
    {
    }

    // Accepts exactly one top-level object; anything but blanks after its end is an error.
    TObjectNode ParseRoot()
    {
        Token t = next();
        TObjectNode root = parseObject(t, 1);
        Token rest = next();
        if (rest.type != Token::End)
            fail(rest, QStringLiteral("Text nach dem letzten 'end'"));
        return root;
    }

private:
    // Offset, line and column always travel together, so that going back in the text keeps later
    // error positions right.
    struct Position
    {
        qsizetype pos;
        int line;
        int column;
    };

    // Throws and never returns, which is why parseValue and parseSet can end on a failing branch
    // without a return. The excerpt holds at most 24 characters and is left out when the fault is
    // at the end of the text or of a line.
    [[noreturn]] void failAt(int line, int column, qsizetype pos, const QString& message) const
    {
        // A short excerpt from the fault on, one line at most, control characters shown as '?'.
        QString excerpt;
        for (qsizetype i = pos; i < m_text.size() && excerpt.size() < 24; ++i) {
            const QChar c = m_text.at(i);
            if (c == u'\n' || c == u'\r')
                break;
            excerpt += (c.unicode() < 32 || c.unicode() == 127) ? QChar(u'?') : c;
        }
        QString text = QStringLiteral("Zeile %1, Spalte %2: %3").arg(line).arg(column).arg(message);
        if (!excerpt.isEmpty())
            text += QStringLiteral(" (bei \"%1\")").arg(excerpt);
        throw EFormTextError(text, line, column);
    }

    // Line and column come from the token but the excerpt starts at m_tokenPos, so t must be the
    // token next() delivered last. A peek() in between does no harm because it puts m_tokenPos
    // back.
    [[noreturn]] void fail(const Token& t, const QString& message) const
    {
        failAt(t.line, t.column, m_tokenPos, message);
    }

    [[noreturn]] void failHere(const QString& message) const { failAt(m_line, m_column, m_pos, message); }

    // Gives a null QChar beyond the end. It matches none of the characters the scanner tests for,
    // so most callers need no end check of their own.
    QChar peekChar(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }

    // Must not be called at the end of the text. Only '\n' starts a new line, so "\r\n" counts
    // once; a tab counts as one column.
    void advance()
    {
        if (m_text.at(m_pos) == u'\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
        ++m_pos;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
                advance();
            else
                break;
        }
    }

    Position save() const { return {m_pos, m_line, m_column}; }
    void restore(const Position& p)
    {
        m_pos = p.pos;
        m_line = p.line;
        m_column = p.column;
    }

    // Scans the token and rewinds, so the following next() scans it again. A malformed token
    // therefore already throws here.
    Token peek()
    {
        const Position p = save();
        // next() overwrites m_tokenPos; without putting it back, an error about the current token
        // would show the excerpt of the one after it.
        const qsizetype tokenPos = m_tokenPos;
        Token t = next();
        restore(p);
        m_tokenPos = tokenPos;
        return t;
    }

    // The first character decides the kind of token. There are no reserved words at this level:
    // object, end and item arrive as plain identifiers and get their meaning from the parse
    // methods.
    Token next()
    {
        skipBlanks();
        Token t;
        t.line = m_line;
        t.column = m_column;
        m_tokenPos = m_pos;
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text.at(m_pos);
        if (isIdentStart(c)) {
            t.type = Token::Ident;
            readIdent(t.text);
            // Case-sensitive, so only the exact spelling floatText writes becomes a number; Nan or
            // inf stays an identifier.
            if (t.text == QLatin1String("NAN") || t.text == QLatin1String("INF")) {
                t.type = Token::Float;
                t.number = t.text == QLatin1String("NAN") ? std::numeric_limits<double>::quiet_NaN()
                                                           : std::numeric_limits<double>::infinity();
            }
            return t;
        }
        if (isDigit(c) || c == u'$' || (c == u'-' && (isDigit(peekChar(1)) || peekChar(1) == u'$' || peekChar(1) == u'I'))) {
            readNumber(t);
            return t;
        }
        if (c == u'\'' || c == u'#') {
            t.type = Token::String;
            readString(t.text);
            return t;
        }
        // Neither '+' nor '.' is listed: readString consumes the first and readIdent and
        // readNumber the second, so elsewhere they are errors.
        static const QString symbols = QStringLiteral("=:[](),<>{}");
        if (symbols.contains(c)) {
            t.type = Token::Symbol;
            t.text = c;
            advance();
            return t;
        }
        failHere(QStringLiteral("unerwartetes Zeichen"));
    }

    void readIdent(QString& out)
    {
        const qsizetype start = m_pos;
        for (;;) {
            while (m_pos < m_text.size() && isIdentChar(m_text.at(m_pos)))
                advance();
            // A dot is taken only if a new name part follows, so Font.Name is one token, while the
            // dot in "Font." stays behind and is refused by the following next().
            if (peekChar() == u'.' && isIdentStart(peekChar(1)))
                advance();
            else
                break;
        }
        if (m_pos - start > 1024)
            failAt(m_line, m_column, start, QStringLiteral("Bezeichner zu lang"));
        out = m_text.mid(start, m_pos - start);
    }

    void readNumber(Token& t)
    {
        const qsizetype start = m_pos;
        const int line = m_line;
        const int column = m_column;
        const bool negative = peekChar() == u'-';
        if (negative)
            advance();
        // Reads the whole word before comparing, so that -INFO is refused instead of being cut
        // into -INF and O.
        if (peekChar() == u'I') {
            QString word;
            readIdent(word);
            if (word != QLatin1String("INF"))
                failAt(line, column, start, QStringLiteral("Zahl erwartet"));
            t.type = Token::Float;
            t.number = -std::numeric_limits<double>::infinity();
            return;
        }
        if (peekChar() == u'$') {
            advance();
            quint64 value = 0;
            int digits = 0;
            while (hexValue(peekChar()) >= 0) {
                // Sixteen hex digits fill 64 bits exactly, so value cannot overflow before the
                // range check below. Leading zeros count as digits too.
                if (++digits > 16)
                    failAt(line, column, start, QStringLiteral("Ganzzahl außerhalb des Bereichs"));
                value = value * 16 + quint64(hexValue(peekChar()));
                advance();
            }
            if (digits == 0)
                failAt(line, column, start, QStringLiteral("Hexadezimalziffern erwartet"));
            // A negative number may reach one further than a positive one: -$8000000000000000 is
            // the smallest qint64, while the same digits without the minus are out of range.
            if (value > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
                failAt(line, column, start, QStringLiteral("Ganzzahl außerhalb des Bereichs"));
            t.type = Token::Integer;
            // Subtracting while still unsigned avoids negating the smallest qint64, which would
            // overflow. For -$1 the subtraction gives 2^64 - 1, which converts to -1.
            t.integer = negative ? qint64(0 - value) : qint64(value);
            return;
        }
        bool isFloat = false;
        while (isDigit(peekChar()))
            advance();
        // The dot needs a digit after it, so 3.5 is a float, while in "3." the dot is not part of
        // the number.
        if (peekChar() == u'.' && isDigit(peekChar(1))) {
            isFloat = true;
            advance();
            while (isDigit(peekChar()))
                advance();
        }
        if (peekChar() == u'E' || peekChar() == u'e') {
            const QChar after = peekChar(1);
            // Looks past an optional sign before consuming anything. 1E5 and 1E+5 become floats;
            // in 1E the letter stays unread and the check below rejects the number.
            if (isDigit(after) || ((after == u'+' || after == u'-') && isDigit(peekChar(2)))) {
                isFloat = true;
                advance();
                if (!isDigit(peekChar()))
                    advance();
                while (isDigit(peekChar()))
                    advance();
            }
        }
        // Without this, 12abc would fall apart into the number 12 and the identifier abc.
        if (isIdentChar(peekChar()))
            failAt(line, column, start, QStringLiteral("fehlerhafte Zahl"));
        if (m_pos - start > 400)
            failAt(line, column, start, QStringLiteral("Zahl zu lang"));
        const QString text = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (isFloat) {
            t.type = Token::Float;
            t.number = text.toDouble(&ok);
            // A literal too large for a double, such as 1E400, is an error; infinity can only come
            // from the word INF.
            if (!ok || std::isinf(t.number))
                failAt(line, column, start, QStringLiteral("Gleitkommazahl außerhalb des Bereichs"));
        } else {
            t.type = Token::Integer;
            t.integer = text.toLongLong(&ok);
            if (!ok)
                failAt(line, column, start, QStringLiteral("Ganzzahl außerhalb des Bereichs"));
        }
    }

    // Takes the start of the whole string so that an overlong one is reported where it begins.
    // MaxValueSize counts decoded characters, not characters of source.
    void appendChecked(QString& out, QChar c, const Position& start)
    {
        if (out.size() >= MaxValueSize)
            failAt(start.line, start.column, start.pos, QStringLiteral("Zeichenkette länger als %1 Zeichen").arg(MaxValueSize));
        out += c;
    }

    // One string: quoted pieces and #nnn codes, directly adjacent or joined by '+'.
    void readString(QString& out)
    {
        const Position start = save();
        for (;;) {
            const QChar c = peekChar();
            if (c == u'\'') {
                const Position quote = save();
                advance();
                for (;;) {
                    // A quoted piece must close on its own line. The end is tested explicitly
                    // because peekChar would give a null character there, which the check further
                    // down would report as a control character.
                    if (m_pos >= m_text.size() || peekChar() == u'\n' || peekChar() == u'\r')
                        failAt(quote.line, quote.column, quote.pos, QStringLiteral("nicht abgeschlossene Zeichenkette"));
                    const QChar ch = peekChar();
                    if (ch == u'\'') {
                        advance();
                        // Two quotes in a row stand for one quote inside the string: 'it''s' gives
                        // it's. A single one closes the piece, and '' on its own gives the empty
                        // string.
                        if (peekChar() == u'\'') {
                            appendChecked(out, ch, start);
                            advance();
                            continue;
                        }
                        break;
                    }
                    if (ch.unicode() < 32 || ch.unicode() == 127)
                        failHere(QStringLiteral("Steuerzeichen in einer Zeichenkette (als #nnn schreiben)"));
                    appendChecked(out, ch, start);
                    advance();
                }
            } else if (c == u'#') {
                const Position hash = save();
                advance();
                quint32 code = 0;
                int digits = 0;
                if (peekChar() == u'$') {
                    advance();
                    // The digit limit keeps code within 32 bits: at most seven hex digits here or
                    // eight decimal ones below. The range check afterwards therefore sees the true
                    // value and not a wrapped one.
                    while (hexValue(peekChar()) >= 0 && digits <= 6) {
                        code = code * 16 + quint32(hexValue(peekChar()));
                        ++digits;
                        advance();
                    }
                } else {
                    while (isDigit(peekChar()) && digits <= 7) {
                        code = code * 10 + quint32(peekChar().unicode() - '0');
                        ++digits;
                        advance();
                    }
                }
                if (digits == 0 || code > 0xFFFF)
                    failAt(hash.line, hash.column, hash.pos, QStringLiteral("ungültiger Zeichencode"));
                // One code is one UTF-16 unit, so a character above U+FFFF takes two, for example
                // #55357#56832 for U+1F600.
                appendChecked(out, QChar(char16_t(code)), start);
            } else {
                break;
            }
            // A '+' joins the next piece, also across lines.
            const Position after = save();
            skipBlanks();
            if (peekChar() == u'+') {
                advance();
                skipBlanks();
                if (peekChar() != u'\'' && peekChar() != u'#')
                    failHere(QStringLiteral("Zeichenkette nach '+' erwartet"));
            } else if (peekChar() != u'\'' && peekChar() != u'#') {
                restore(after);
                break;
            } else {
                // Pieces separated by blanks only are not one string.
                restore(after);
                if (peekChar() != u'\'' && peekChar() != u'#')
                    break;
            }
        }
    }

    bool isSymbol(const Token& t, char16_t s) const { return t.type == Token::Symbol && t.text.size() == 1 && t.text.at(0) == s; }
    static bool isWord(const Token& t, const char* word)
    {
        return t.type == Token::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void expectSymbol(char16_t s)
    {
        const Token t = next();
        if (!isSymbol(t, s))
            fail(t, QStringLiteral("'%1' erwartet").arg(QChar(s)));
    }

    // Objects and collection items share this one counter for the whole text, so MaxObjects limits
    // their sum.
    void countObject(const Token& at)
    {
        if (++m_objects > MaxObjects)
            fail(at, QStringLiteral("mehr als %1 Objekte").arg(MaxObjects));
    }

    // Called before the parser goes a level deeper, which bounds the recursion and with it the
    // stack a nested text can use.
    void checkDepth(const Token& at, int depth)
    {
        if (depth > MaxDepth)
            fail(at, QStringLiteral("tiefer als %1 Ebenen verschachtelt").arg(MaxDepth));
    }

    static bool isPlainIdent(const QString& s) { return !s.isEmpty() && !s.contains(u'.'); }

    // Reads from after the head word through the matching end. "object Button1: TButton [2]" gives
    // name Button1, class TButton and index 2; "object TButton" leaves the name empty.
    TObjectNode parseObject(const Token& head, int depth)
    {
        TObjectNode node;
        if (isWord(head, "object"))
            node.kind = TObjectNode::Object;
        else if (isWord(head, "inherited"))
            node.kind = TObjectNode::Inherited;
        else if (isWord(head, "inline"))
            node.kind = TObjectNode::Inline;
        else
            fail(head, QStringLiteral("'object' erwartet"));
        checkDepth(head, depth);
        countObject(head);
        node.line = head.line;
        Token t = next();
        if (t.type != Token::Ident)
            fail(t, QStringLiteral("Komponentenname oder Klassenname erwartet"));
        // The first identifier is a component name only if a colon follows; otherwise it is
        // already the class. Class names may contain dots, component names may not.
        if (isSymbol(peek(), u':')) {
            if (!isPlainIdent(t.text))
                fail(t, QStringLiteral("ungültiger Komponentenname"));
            node.name = t.text;
            next();
            t = next();
            if (t.type != Token::Ident)
                fail(t, QStringLiteral("Klassenname erwartet"));
        }
        node.className = t.text;
        if (isSymbol(peek(), u'[')) {
            next();
            const Token n = next();
            if (n.type != Token::Integer || n.integer < 0 || n.integer > std::numeric_limits<int>::max())
                fail(n, QStringLiteral("Index erwartet"));
            node.index = int(n.integer);
            expectSymbol(u']');
        }
        for (;;) {
            t = next();
            if (t.type == Token::End)
                fail(t, QStringLiteral("'end' vor dem Ende des Textes erwartet"));
            if (t.type != Token::Ident)
                fail(t, QStringLiteral("Eigenschaftsname, Objekt oder 'end' erwartet"));
            const Token after = peek();
            // An '=' after the word makes it a property whatever it is called, so properties named
            // End or Object can be read. Only without it do end, object, inherited and inline have
            // their special meaning.
            const bool isAssignment = isSymbol(after, u'=');
            if (!isAssignment && isWord(t, "end"))
                break;
            if (!isAssignment && (isWord(t, "object") || isWord(t, "inherited") || isWord(t, "inline"))) {
                node.children.push_back(parseObject(t, depth + 1));
                continue;
            }
            // Properties and children go into separate lists, so a text that mixes them loses that
            // order: writing the tree puts the properties first.
            node.properties.push_back(parseProperty(t, depth));
        }
        return node;
    }

    TPropertyNode parseProperty(const Token& nameToken, int depth)
    {
        TPropertyNode p;
        p.name = nameToken.text;
        p.line = nameToken.line;
        expectSymbol(u'=');
        p.value = parseValue(next(), depth);
        return p;
    }

    // depth is that of the enclosing object or value. Lists and collections add a level each, so a
    // list inside a list in an object at depth 3 is checked as depth 5.
    TValue parseValue(const Token& t, int depth)
    {
        switch (t.type) {
        case Token::Integer:
            return TValue::OfInteger(t.integer);
        case Token::Float:
            return TValue::OfFloat(t.number);
        case Token::String:
            return TValue::OfString(t.text);
        case Token::Ident:
            return TValue::OfIdent(t.text);
        case Token::End:
            fail(t, QStringLiteral("Wert vor dem Ende des Textes erwartet"));
        case Token::Symbol:
            break;
        }
        if (isSymbol(t, u'['))
            return parseSet();
        // Items follow each other without commas, separated by blanks where needed, and may be of
        // any kind, including further lists.
        if (isSymbol(t, u'(')) {
            checkDepth(t, depth + 1);
            TValue list;
            list.kind = TValue::List;
            for (;;) {
                const Token item = next();
                if (isSymbol(item, u')'))
                    break;
                if (qsizetype(list.items.size()) >= MaxValueSize)
                    fail(item, QStringLiteral("Liste zu lang"));
                list.items.push_back(parseValue(item, depth + 1));
            }
            return list;
        }
        if (isSymbol(t, u'<')) {
            checkDepth(t, depth + 1);
            TValue coll;
            coll.kind = TValue::Collection;
            for (;;) {
                const Token item = next();
                if (isSymbol(item, u'>'))
                    break;
                if (!isWord(item, "item"))
                    fail(item, QStringLiteral("'item' oder '>' erwartet"));
                countObject(item);
                TCollectionItemNode node;
                for (;;) {
                    const Token name = next();
                    // As in parseObject, end closes the item only when no '=' follows. For "<item
                    // Width = 50 end>" the result is one item with one property.
                    if (isWord(name, "end") && !isSymbol(peek(), u'='))
                        break;
                    if (name.type != Token::Ident)
                        fail(name, QStringLiteral("Eigenschaftsname oder 'end' erwartet"));
                    node.properties.push_back(parseProperty(name, depth + 1));
                }
                coll.collection.push_back(std::move(node));
            }
            return coll;
        }
        if (isSymbol(t, u'{'))
            return parseBinary(t);
        fail(t, QStringLiteral("Wert erwartet"));
    }

    // The opening bracket is already consumed. "[]" gives an empty set, but after a comma a name
    // must follow, so "[a,]" is an error. Duplicates are kept as written.
    TValue parseSet()
    {
        TValue set;
        set.kind = TValue::Set;
        Token t = next();
        if (isSymbol(t, u']'))
            return set;
        for (;;) {
            if (t.type != Token::Ident || t.text.contains(u'.'))
                fail(t, QStringLiteral("Mengenelement erwartet"));
            if (set.names.size() >= 4096)
                fail(t, QStringLiteral("Menge zu groß"));
            set.names.append(t.text);
            t = next();
            if (isSymbol(t, u']'))
                return set;
            if (!isSymbol(t, u','))
                fail(t, QStringLiteral("',' oder ']' erwartet"));
            t = next();
        }
    }

    // Reads characters instead of tokens, because next() would reject a run of digits such as 4F
    // as a malformed number. As next() is not called, m_tokenPos still points at the opening brace
    // for the error messages.
    TValue parseBinary(const Token& open)
    {
        TValue bin;
        bin.kind = TValue::Binary;
        // Holds the first digit of a byte until the second arrives, -1 meaning none is waiting.
        // Blanks may stand anywhere, even between the two: "4F 0 a" gives the bytes 4F and 0A. A
        // digit left over at the brace is an error.
        int high = -1;
        for (;;) {
            skipBlanks();
            if (m_pos >= m_text.size())
                failAt(open.line, open.column, m_tokenPos, QStringLiteral("nicht abgeschlossene Binärdaten"));
            const QChar c = peekChar();
            if (c == u'}') {
                advance();
                break;
            }
            const int v = hexValue(c);
            if (v < 0)
                failHere(QStringLiteral("Hexadezimalziffer in Binärdaten erwartet"));
            advance();
            if (high < 0) {
                high = v;
            } else {
                if (bin.bytes.size() >= MaxValueSize)
                    failAt(open.line, open.column, m_tokenPos, QStringLiteral("Binärdaten länger als %1 Bytes").arg(MaxValueSize));
                bin.bytes.append(char(high * 16 + v));
                high = -1;
            }
        }
        if (high >= 0)
            failAt(open.line, open.column, m_tokenPos, QStringLiteral("ungerade Anzahl Hexadezimalziffern"));
        return bin;
    }

    // A reference, so the text must outlive the parser; Parse keeps both within one call.
    const QString& m_text;
    qsizetype m_pos = 0;
    qsizetype m_tokenPos = 0;
    int m_line = 1;
    int m_column = 1;
    int m_objects = 0;
};

} // namespace

TObjectNode Parse(const QString& text)
{
    if (text.size() > MaxTextChars)
        throw EFormTextError(QStringLiteral("Zeile 1, Spalte 1: Text länger als %1 Zeichen").arg(MaxTextChars), 1, 1);
    Parser parser(text);
    return parser.ParseRoot();
}

// ------------------------------------------------------------------------------ writer

namespace {

// Used for string pieces and for binary rows, where 64 hex digits make 32 bytes.
constexpr int LineWidth = 64;

QString spaces(int n)
{
    return QString(n, u' ');
}

// Accepts the shape readIdent reads. start is true wherever a name part has to begin, so "a..b"
// and ".a" fail in the loop and "a." fails at the return, where a part is still expected.
bool isIdentifier(const QString& s, bool dotted)
{
    if (s.isEmpty())
        return false;
    bool start = true;
    for (QChar c : s) {
        if (start) {
            if (!isIdentStart(c))
                return false;
            start = false;
        } else if (c == u'.' && dotted) {
            start = true;
        } else if (!isIdentChar(c)) {
            return false;
        }
    }
    return !start;
}

// Keeps the writer from producing names that would be split or refused on reading. Line and column
// are 0 because the fault lies in the tree and not in a text.
void checkIdentifier(const QString& s, bool dotted, const char* what)
{
    if (!isIdentifier(s, dotted))
        throw EFormTextError(QStringLiteral("%1 \"%2\" kann nicht geschrieben werden: kein Bezeichner").arg(QString::fromUtf8(what), s), 0, 0);
}

QString floatText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0) // Qt drops the sign of -0.0
        return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // The shortest form that reads back to the same double. The parser takes digits alone for an
    // integer, so 3 has to become 3.0 to remain a Float.
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    s.replace(u'e', u'E');
    if (!s.contains(u'.') && !s.contains(u'E'))
        s += QLatin1String(".0");
    else if (!s.contains(u'.')) // 1E+20 reads back as a float, but keep the usual look 1.0E+20
        s.insert(s.indexOf(u'E'), QLatin1String(".0"));
    return s;
}

// Printable ASCII goes into quotes, everything else is written as #nnn, as the original
// writer does; pieces are joined by " +" and a line break after about LineWidth characters.
QString stringText(const QString& v, int indent)
{
    if (v.isEmpty())
        return QStringLiteral("''");
    QString out;
    int lineLength = 0;
    bool inQuote = false;
    // Closes an open quote first, since a quoted piece cannot span lines, and then leaves the '+'
    // that makes readString continue on the next line.
    auto breakLine = [&] {
        if (inQuote) {
            out += u'\'';
            inQuote = false;
        }
        out += QLatin1String(" +\n") + spaces(indent + 2);
        lineLength = 0;
    };
    for (QChar c : v) {
        const char16_t u = c.unicode();
        // Checked only before another character is written, so the text never ends in a dangling
        // '+'. A piece can run a few characters past LineWidth, because an escaped quote or a #
        // code is not split.
        if (lineLength >= LineWidth)
            breakLine();
        if (u >= 32 && u < 127) {
            if (!inQuote) {
                out += u'\'';
                inQuote = true;
                ++lineLength;
            }
            if (u == '\'') {
                out += QLatin1String("''");
                lineLength += 2;
            } else {
                out += c;
                ++lineLength;
            }
        } else {
            // Quoted pieces and codes stand directly against each other: a, a line feed and b
            // become 'a'#10'b'. Two quoted pieces never touch, which readString would take for an
            // escaped quote.
            if (inQuote) {
                out += u'\'';
                inQuote = false;
            }
            const QString code = u'#' + QString::number(u);
            out += code;
            lineLength += int(code.size());
        }
    }
    if (inQuote)
        out += u'\'';
    return out;
}

// Property names may be dotted paths. The value starts on the line of its name, so indent is
// passed on for the further lines of a long value.
void writeProperties(QString& out, const std::vector<TPropertyNode>& properties, int indent)
{
    for (const TPropertyNode& p : properties) {
        checkIdentifier(p.name, true, "Eigenschaft");
        out += spaces(indent) + p.name + QLatin1String(" = ") + WriteValue(p.value, indent) + u'\n';
    }
}

void writeObject(QString& out, const TObjectNode& node, int indent)
{
    // Indexed by node.kind, so the order must match that of the enum in TObjectNode.
    static const char* const words[] = {"object", "inherited", "inline"};
    if (!node.name.isEmpty())
        checkIdentifier(node.name, false, "Komponentenname");
    checkIdentifier(node.className, true, "Klassenname");
    out += spaces(indent) + QLatin1String(words[node.kind]) + u' ';
    if (!node.name.isEmpty())
        out += node.name + QLatin1String(": ");
    out += node.className;
    // A negative index means that none was given, and the brackets are left out.
    if (node.index >= 0)
        out += QStringLiteral(" [%1]").arg(node.index);
    out += u'\n';
    writeProperties(out, node.properties, indent + 2);
    for (const TObjectNode& child : node.children)
        writeObject(out, child, indent + 2);
    out += spaces(indent) + QLatin1String("end\n");
}

} // namespace

// indent is that of the line the value starts on; further lines go two deeper. The result has no
// line break at its end, which the caller adds. Throws EFormTextError for a name that is no
// identifier, also deep inside a list or collection.
QString WriteValue(const TValue& value, int indent)
{
    switch (value.kind) {
    case TValue::Integer:
        return QString::number(value.integer);
    case TValue::Float:
        return floatText(value.number);
    case TValue::String:
        return stringText(value.text, indent);
    case TValue::Ident:
        checkIdentifier(value.text, true, "Bezeichner");
        return value.text;
    case TValue::Set: {
        for (const QString& n : value.names)
            checkIdentifier(n, false, "Mengenelement");
        return u'[' + value.names.join(QLatin1String(", ")) + u']';
    }
    // The line break between items is enough to keep them apart: strings on separate lines without
    // a '+' are read as separate strings. An empty list becomes "()".
    case TValue::List: {
        QString out = QStringLiteral("(");
        for (const TValue& item : value.items)
            out += u'\n' + spaces(indent + 2) + WriteValue(item, indent + 2);
        return out + u')';
    }
    // Item properties go through writeProperties, which calls back here, so collections can nest.
    // The closing '>' follows the last end directly.
    case TValue::Collection: {
        QString out = QStringLiteral("<");
        for (const TCollectionItemNode& item : value.collection) {
            out += u'\n' + spaces(indent + 2) + QLatin1String("item\n");
            writeProperties(out, item.properties, indent + 4);
            out += spaces(indent + 2) + QLatin1String("end");
        }
        return out + u'>';
    }
    case TValue::Binary: {
        QString out = QStringLiteral("{");
        const QByteArray hex = value.bytes.toHex().toUpper();
        for (qsizetype i = 0; i < hex.size(); i += LineWidth)
            out += u'\n' + spaces(indent + 2) + QString::fromLatin1(hex.mid(i, LineWidth));
        return out + u'}';
    }
    }
    return {};
}

// The text ends with a line break after the last end. If a name cannot be written, the exception
// leaves no partial text with the caller.
QString Write(const TObjectNode& root)
{
    QString out;
    writeObject(out, root, 0);
    return out;
}

} // namespace FormText
