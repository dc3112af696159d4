/*
 * Cuts an expression text into tokens on demand, moving a single cursor, m_pos, forward through
 * it. Each call to Next skips blanks and a comment, then ReadToken looks at the first character
 * and either takes an operator directly or hands over to the reader for strings, numbers,
 * bracketed names or plain names. The previous token is kept because the meaning of a minus
 * depends on it. Malformed text raises EExprError with the span it concerns.
 */
#include "platform/expr/ExprTokenizer.h"

#include "platform/expr/ExprError.h"

ExprTokenizer::ExprTokenizer(QString text, QChar decimalSeparator)
    : m_text(std::move(text))
    , m_decimalSeparator(decimalSeparator)
{
}

void ExprTokenizer::SkipBlanks()
{
    // Stops at code 0 as well as at visible characters, because ReadToken treats a zero character
    // as the end of the text.
    while (m_pos < m_text.size() && m_text.at(m_pos).unicode() >= 1 && m_text.at(m_pos).unicode() <= 32)
        ++m_pos;
}

void ExprTokenizer::Fail(int kind, qsizetype at, qsizetype length, const QString& detail) const
{
    // ExprTokenizer.h does not declare ExprErrorKind, so the kind arrives as an int and is cast
    // back here. The end offset is exclusive.
    throw EExprError::At(ExprErrorKind(kind), detail, m_text, at, at + length);
}

void ExprTokenizer::SkipComment()
{
    // A slash without a star behind it stays unread and becomes the Divide token.
    if (At(m_pos) != u'/' || At(m_pos + 1) != u'*')
        return;
    const qsizetype star = m_text.indexOf(u'*', m_pos + 2);
    if (star < 0 || At(star + 1) != u'/')
        Fail(int(ExprErrorKind::SExprInvalidChar), m_pos, 2, QStringLiteral("/*"));
    m_pos = star + 2;
    // Blanks behind the comment must go too, since Next records the token's position right after
    // this call.
    SkipBlanks();
}

bool ExprTokenizer::IsNameChar(QChar c)
{
    // Dots and brackets continue a name, so "Orders.[Id]" is one token with its brackets kept. A
    // leading '[' never gets here; ReadToken sends it to ReadBracketName.
    return c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'[' || c == u']' || c.unicode() >= 256;
}

bool ExprTokenizer::NextCharIsLParen() const
{
    // Looks ahead with its own cursor, so the next call to Next still starts from the same place.
    qsizetype p = m_pos;
    while (p < m_text.size() && m_text.at(p).unicode() >= 1 && m_text.at(p).unicode() <= 32)
        ++p;
    return At(p) == u'(';
}

// The returned reference is to m_current, which the following call overwrites; a caller that needs
// the token longer must copy it.
const ExprToken& ExprTokenizer::Next()
{
    if (!m_first)
        m_previous = m_current;
    m_first = false;
    SkipBlanks();
    SkipComment();
    m_current = ExprToken{};
    m_current.position = m_pos;
    ReadToken();
    m_current.end = m_pos;
    return m_current;
}

void ExprTokenizer::ReadToken()
{
    // The cursor does not move at the end, so further calls keep returning End.
    if (m_pos >= m_text.size() || m_text.at(m_pos).unicode() == 0) {
        m_current.kind = ExprTokenKind::End;
        return;
    }
    const QChar c = m_text.at(m_pos);
    auto single = [&](ExprTokenKind kind, int length = 1) {
        m_current.kind = kind;
        m_current.text = m_text.mid(m_pos, length);
        m_pos += length;
    };
    auto isDigit = [&](qsizetype p) { return At(p).unicode() >= u'0' && At(p).unicode() <= u'9'; };
    switch (c.unicode()) {
    case u'\'': ReadString(); return;
    case u'[': ReadBracketName(); return;
    case u'(': single(ExprTokenKind::LParen); return;
    case u')': single(ExprTokenKind::RParen); return;
    case u'*': single(ExprTokenKind::Multiply); return;
    case u'+': single(ExprTokenKind::Plus); return;
    case u',': single(ExprTokenKind::Comma); return;
    case u'/': single(ExprTokenKind::Divide); return;
    case u'=': single(ExprTokenKind::Equal); return;
    case u'<':
        if (At(m_pos + 1) == u'=')
            single(ExprTokenKind::LessEqual, 2);
        else if (At(m_pos + 1) == u'>')
            single(ExprTokenKind::NotEqual, 2);
        else
            single(ExprTokenKind::Less);
        return;
    case u'>':
        if (At(m_pos + 1) == u'=')
            single(ExprTokenKind::GreaterEqual, 2);
        else
            single(ExprTokenKind::Greater);
        return;
    case u'-': {
        // After an operand a minus subtracts. Elsewhere it starts a negative number when a
        // digit follows; otherwise it is unary minus, left to the parser.
        const bool keyword = m_previous.kind == ExprTokenKind::Name && !m_previous.bracketed
            && (m_previous.text.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0
                || m_previous.text.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0
                || m_previous.text.compare(QLatin1String("NOT"), Qt::CaseInsensitive) == 0);
        const bool afterOperand = !keyword
            && (m_previous.kind == ExprTokenKind::Name || m_previous.kind == ExprTokenKind::StringLiteral
                || m_previous.kind == ExprTokenKind::NumberLiteral || m_previous.kind == ExprTokenKind::RParen);
        const bool numberFollows =
            isDigit(m_pos + 1) || (At(m_pos + 1) == m_decimalSeparator && isDigit(m_pos + 2));
        // "a -1" gives Name, Minus and the number 1, while "a = -1" gives Name, Equal and the
        // number -1.
        if (afterOperand || !numberFollows)
            single(ExprTokenKind::Minus);
        else
            ReadNumber();
        return;
    }
    // These are refused only as the first character of a token. A dot inside "a.b" is consumed by
    // ReadName and never reaches this switch.
    case u'!': case u'"': case u'#': case u'$': case u'%': case u'&': case u'.': case u':': case u';':
    case u'?': case u'@': case u'\\': case u']': case u'^': case u'`': case u'{': case u'|': case u'}':
    case u'~': case 127: case 128: case 255: case 65534: case 65535:
        Fail(int(ExprErrorKind::SExprInvalidChar), m_pos, 1, QString(c));
    default:
        break;
    }
    // Digits outside ASCII go to ReadName, because ReadNumber recognises only 0 to 9.
    if (c.isDigit() && c.unicode() < 128)
        ReadNumber();
    else
        ReadName();
}

// A doubled quote is an escaped quote; a lone quote ends the literal.
void ExprTokenizer::ReadString()
{
    QString value;
    qsizetype p = m_pos + 1;
    for (;;) {
        // m_pos still marks the opening quote, so the error span covers the whole unfinished
        // literal.
        if (p >= m_text.size())
            Fail(int(ExprErrorKind::SExprStringError), m_pos, p - m_pos);
        const QChar c = m_text.at(p);
        if (c == u'\'') {
            // For 'it''s' the value becomes it's, without the outer quotes.
            if (At(p + 1) == u'\'') {
                value += u'\'';
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        value += c;
        ++p;
    }
    m_current.kind = ExprTokenKind::StringLiteral;
    m_current.text = value;
    m_pos = p;
}

void ExprTokenizer::ReadNumber()
{
    auto isDigit = [&](qsizetype p) { return At(p).unicode() >= u'0' && At(p).unicode() <= u'9'; };
    qsizetype p = m_pos;
    if (At(p) == u'-')
        ++p;
    while (isDigit(p))
        ++p;
    // A separator belongs to the number only when a digit follows, so "IN (1, 2)" keeps its
    // commas when the decimal separator is a comma.
    if (At(p) == m_decimalSeparator && isDigit(p + 1)) {
        ++p;
        while (isDigit(p))
            ++p;
    }
    // The exponent is taken only if a digit follows: "1E+5" is one number, but "1E" yields the
    // number 1 and leaves E for the next token.
    if ((At(p) == u'E' || At(p) == u'e') && p > m_pos) {
        qsizetype q = p + 1;
        if (At(q) == u'+' || At(q) == u'-')
            ++q;
        if (isDigit(q)) {
            while (isDigit(q))
                ++q;
            p = q;
        }
    }
    m_current.kind = ExprTokenKind::NumberLiteral;
    m_current.text = m_text.mid(m_pos, p - m_pos);
    m_pos = p;
}

void ExprTokenizer::ReadBracketName()
{
    const qsizetype close = m_text.indexOf(u']', m_pos + 1);
    if (close < 0)
        Fail(int(ExprErrorKind::SExprNameError), m_pos, m_text.size() - m_pos);
    m_current.kind = ExprTokenKind::Name;
    m_current.bracketed = true;
    // The text is stored without brackets and is not compared with keywords, so [LIKE] stays a
    // Name.
    m_current.text = m_text.mid(m_pos + 1, close - m_pos - 1);
    m_pos = close + 1;
}

void ExprTokenizer::ReadName()
{
    // The first character is taken untested, so a name is never empty and the cursor always
    // advances.
    qsizetype p = m_pos + 1;
    while (p < m_text.size() && IsNameChar(m_text.at(p)))
        ++p;
    m_current.kind = ExprTokenKind::Name;
    m_current.text = m_text.mid(m_pos, p - m_pos);
    m_pos = p;
    const QString upper = m_current.text.toUpper();
    if (upper == QLatin1String("LIKE"))
        m_current.kind = ExprTokenKind::Like;
    else if (upper == QLatin1String("IN"))
        m_current.kind = ExprTokenKind::In;
    else if (upper == QLatin1String("IS") && !ReadIsOperator())
        Fail(int(ExprErrorKind::SInvalidKeywordUse), m_pos - 2, 2);
}

// After "IS": blanks, then NULL or NOT blanks NULL, each ending at a word boundary.
bool ExprTokenizer::ReadIsOperator()
{
    auto word = [&](qsizetype p, QLatin1String w) {
        // The boundary test rejects "IS NULLABLE". At the end of the text At returns a null
        // character, which is no name character, so a final NULL passes.
        return m_text.mid(p, w.size()).compare(w, Qt::CaseInsensitive) == 0 && !IsNameChar(At(p + w.size()));
    };
    auto blanks = [&](qsizetype p) {
        while (p < m_text.size() && m_text.at(p).unicode() >= 1 && m_text.at(p).unicode() <= 32)
            ++p;
        return p;
    };
    qsizetype p = blanks(m_pos);
    if (word(p, QLatin1String("NULL"))) {
        m_current.kind = ExprTokenKind::IsNull;
        m_pos = p + 4;
        return true;
    }
    if (word(p, QLatin1String("NOT"))) {
        const qsizetype q = blanks(p + 3);
        if (q > p + 3 && word(q, QLatin1String("NULL"))) {
            m_current.kind = ExprTokenKind::IsNotNull;
            m_pos = q + 4;
            return true;
        }
    }
    return false;
}
