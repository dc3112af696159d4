#pragma once
// Splits an expression text into tokens.
//
// Literal rules:
//  * A string literal starts with a single quote. Inside it, two quotes in a row stand for
//    one quote character; any other quote ends the literal. The end of the text inside a
//    literal is SExprStringError.
//  * A number is an optional leading '-', digits, an optional decimal separator followed
//    by digits, and an optional exponent (E or e, an optional sign, digits). A '-' right
//    after an operand (a name other than AND, OR and NOT, a literal or ')') is the
//    subtraction operator; elsewhere it belongs to a number when a digit follows, and is
//    otherwise a minus token the parser reads as unary minus ("-a", "-(2 + 3)").
//  * A field name in brackets runs to the next ']' (none: SExprNameError).
//  * One comment "/* ... */" may stand before a token; it ends at its first '*', which
//    must be followed by '/'.
#include <QString>

enum class ExprTokenKind {
    End,
    Name,
    StringLiteral,
    NumberLiteral,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Multiply,
    Divide,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Like,
    In,
    IsNull,
    IsNotNull
};

struct ExprToken
{
    ExprTokenKind kind = ExprTokenKind::End;
    QString text; // name, literal value or the operator as written
    bool bracketed = false; // a name written in [ ]
    qsizetype position = 0; // offset of the token in the text
    qsizetype end = 0; // offset just behind the token
};

class ExprTokenizer
{
public:
    ExprTokenizer(QString text, QChar decimalSeparator);

    // Reads the next token; it is then current().
    const ExprToken& Next();
    const ExprToken& Current() const { return m_current; }
    // True when the text at the current position (blanks skipped) starts with '('.
    bool NextCharIsLParen() const;
    const QString& Text() const { return m_text; }

private:
    void ReadToken();
    [[noreturn]] void Fail(int kind, qsizetype at, qsizetype length, const QString& detail = {}) const;
    void SkipBlanks();
    void SkipComment();
    void ReadString();
    void ReadNumber();
    void ReadBracketName();
    void ReadName();
    bool ReadIsOperator();
    QChar At(qsizetype pos) const { return pos < m_text.size() ? m_text.at(pos) : QChar(); }
    static bool IsNameChar(QChar c);

    QString m_text;
    QChar m_decimalSeparator;
    qsizetype m_pos = 0;
    ExprToken m_current;
    ExprToken m_previous;
    bool m_first = true;
};
