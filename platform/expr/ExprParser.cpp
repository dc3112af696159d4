/*
 * Turns the token stream into a type-checked ExprNode tree in one pass of recursive descent. Each
 * precedence level pulls its operands from the next tighter level and hands them to a Make method,
 * which checks types, converts constants, combines scopes and records the text span. The methods
 * share the reader's current token: a parse method starts on the first token it is to read and
 * leaves the reader on the first token after its construct. The field indexes and the optional bit
 * set fill up as names are met. The first fault ends the parse by exception, and the nodes built
 * so far free themselves.
 */
#include "platform/expr/ExprParser.h"

#include "platform/expr/ExprError.h"
#include "platform/expr/ExprValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ExprTypeInfo;

namespace {
// Pairs the spelling of a function with its enum value. CountStar has no entry, because
// ParseFunction derives it from COUNT once it sees the '*'.
struct FunctionEntry
{
    const char* name;
    ExprFunction function;
};

constexpr FunctionEntry kFunctions[] = {
    {"SUM", ExprFunction::Sum},         {"AVG", ExprFunction::Avg},           {"MIN", ExprFunction::Min},
    {"MAX", ExprFunction::Max},         {"COUNT", ExprFunction::Count},       {"YEAR", ExprFunction::Year},
    {"MONTH", ExprFunction::Month},     {"DAY", ExprFunction::Day},           {"HOUR", ExprFunction::Hour},
    {"MINUTE", ExprFunction::Minute},   {"SECOND", ExprFunction::Second},     {"GETDATE", ExprFunction::GetDate},
    {"DATE", ExprFunction::Date},       {"TIME", ExprFunction::Time},         {"UPPER", ExprFunction::Upper},
    {"LOWER", ExprFunction::Lower},     {"SUBSTRING", ExprFunction::Substring}, {"TRIM", ExprFunction::Trim},
    {"TRIMLEFT", ExprFunction::TrimLeft}, {"TRIMRIGHT", ExprFunction::TrimRight},
};

// Searches the table linearly, ignoring letter case. None means the word is no function, and
// ParsePrimary then treats it as a field name.
ExprFunction FunctionByName(const QString& name)
{
    for (const FunctionEntry& f : kFunctions)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.function;
    return ExprFunction::None;
}

// Looks at the value and not at the type, so a null constant still counts as NULL after
// CoerceConstant has given it a type other than Unknown.
bool IsNullConstant(const ExprNode& node)
{
    return node.kind == ExprNodeKind::Constant && ExprValues::IsNull(node.value);
}

// Memos count as text here, so UPPER, TRIM and the other text functions accept them. Comparisons
// use the narrower IsAnyString and refuse large objects.
bool IsStringLike(const ExprNode& node)
{
    return IsAnyString(node.type) || node.type == ExprType::Memo || node.type == ExprType::WideMemo;
}

// How a message names an operand: a field or function by its name.
QString OperandLabel(const ExprNode& node)
{
    // Only field and function nodes carry a name. A compound operand such as a + b, or a constant,
    // gets the placeholder.
    return node.name.isEmpty() ? QStringLiteral("(Ausdruck)") : node.name;
}

// Decides where arithmetic stays exact: negation, SUM, and +, - and * over these types give
// LargeInt, while other numeric types give Float.
bool IsIntegral(ExprType t)
{
    return t == ExprType::SmallInt || t == ExprType::Integer || t == ExprType::Word || t == ExprType::LargeInt
        || t == ExprType::AutoInc;
}

// Must run while both operands are still owned by the caller's pointers, that is before they are
// moved into the node's args.
void SpanOver(ExprNode& node, const ExprNode& first, const ExprNode& last)
{
    node.start = first.start;
    node.end = last.end;
}
} // namespace

// Counts one level of nesting before the parser recurses, so that deeply nested text ends in an
// error and not in an exhausted stack. The top-level ParseExpression already takes one level,
// which leaves room for kMaxNesting - 1 nested parentheses.
ExprParser::NestingGuard::NestingGuard(ExprParser& parser)
    : m_parser(parser)
{
    if (++m_parser.m_nesting > ExprLimits::kMaxNesting) {
        // The destructor does not run for an object whose constructor throws, so the level just
        // counted has to be taken back by hand before FailAt raises.
        --m_parser.m_nesting;
        m_parser.FailAt(ExprErrorKind::SExprTooDeep, m_parser.m_tokens.Current());
    }
}

void ExprParser::FailAt(ExprErrorKind kind, const ExprToken& token, const QString& detail) const
{
    FailSpan(kind, token.position, token.end, detail);
}

void ExprParser::FailOn(ExprErrorKind kind, const ExprNode& node, const QString& detail) const
{
    FailSpan(kind, node.start, node.end, detail);
}

// Every positioned error of the parser leaves through here, and it always throws. Callers rely on
// that: code after a Fail call may assume that the check held.
void ExprParser::FailSpan(ExprErrorKind kind, qsizetype start, qsizetype end, const QString& detail) const
{
    throw EExprError::At(kind, detail, m_tokens.Text(), start, end);
}

// Reads no token yet; Parse fetches the first one. The resolver is an abstract interface held by
// reference, so it must outlive the parser. dependentFields may be null, in which case no bits are
// recorded.
ExprParser::ExprParser(const QString& text, const ExprFieldResolver& fields, const ExprParseSettings& settings,
                       QBitArray* dependentFields)
    : m_tokens(text, settings.decimalSeparator)
    , m_fields(fields)
    , m_settings(settings)
    , m_dependentFields(dependentFields)
{
}

// Parses the whole text, then checks the root against the purpose given by the parser options. The
// scope and type tests can only come last, because they depend on the finished tree.
std::unique_ptr<ExprNode> ExprParser::Parse()
{
    if (m_tokens.Next().kind == ExprTokenKind::End)
        throw EExprError(ExprErrorKind::SExprNothing);
    NodePtr root = ParseExpression();
    // The grammar stops at the first token it cannot use, so leftovers must be refused here. In "a
    // = b = c" the tree ends after a = b and the second '=' is reported.
    if (m_tokens.Current().kind != ExprTokenKind::End)
        FailAt(ExprErrorKind::SExprTermination, m_tokens.Current());
    const ExprParserOptions options = m_settings.parserOptions;
    if (options.testFlag(ExprParserOption::Aggregate)) {
        // Constant scope is refused as well: with the Aggregate option "5" fails while "SUM(a) +
        // 5" passes.
        if (root->scope != ExprScope::Aggregate)
            FailOn(ExprErrorKind::SExprNotAgg, *root);
    } else {
        if (root->scope == ExprScope::Aggregate)
            FailOn(ExprErrorKind::SExprNoAggFilter, *root);
        // A filter has to give a truth value. A bare NULL has type Unknown and is therefore
        // refused too, unless DefaultExpression allows results of any type.
        if (root->type != ExprType::Boolean && !options.testFlag(ExprParserOption::DefaultExpression))
            FailOn(ExprErrorKind::SExprIncorrect, *root);
    }
    return root;
}

// AND, OR and NOT arrive as ordinary name tokens and are recognised only where the grammar asks
// for them. Brackets switch that off, so [OR] stays a field name.
bool ExprParser::IsKeyword(const char* word) const
{
    const ExprToken& t = m_tokens.Current();
    return t.kind == ExprTokenKind::Name && !t.bracketed && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString ExprParser::TokenDescription() const
{
    const ExprToken& t = m_tokens.Current();
    return t.kind == ExprTokenKind::End ? QStringLiteral("Ende des Ausdrucks") : QLatin1Char('\'') + t.text + QLatin1Char('\'');
}

// Reports the current token, so callers must call this before they step past the operator they
// want named in the error.
void ExprParser::RequireExtendedSyntax(ExprErrorKind kind) const
{
    if (!m_settings.parserOptions.testFlag(ExprParserOption::ExtendedSyntax))
        FailAt(kind, m_tokens.Current());
}

// Entry point for every nested construct as well: parentheses, function arguments and IN elements
// all come back here, so this one guard covers them. OR binds loosest, so "a OR b AND c" becomes a
// OR (b AND c).
ExprParser::NodePtr ExprParser::ParseExpression()
{
    const NestingGuard nesting(*this);
    NodePtr left = ParseConjunction();
    while (IsKeyword("OR")) {
        m_tokens.Next();
        // The tree leans to the left: "a OR b OR c" becomes (a OR b) OR c. A long chain therefore
        // lengthens this loop and not the call stack.
        left = MakeLogical(ExprOperator::Or, std::move(left), ParseConjunction());
    }
    return left;
}

ExprParser::NodePtr ExprParser::ParseConjunction()
{
    NodePtr left = ParseNegation();
    while (IsKeyword("AND")) {
        m_tokens.Next();
        left = MakeLogical(ExprOperator::And, std::move(left), ParseNegation());
    }
    return left;
}

// NOT binds tighter than AND but looser than a comparison: "NOT a = 1 AND b" is (NOT (a = 1)) AND
// b.
ExprParser::NodePtr ExprParser::ParseNegation()
{
    if (IsKeyword("NOT")) {
        // NOT NOT x is x, as in PostgreSQL; each NOT nests like a parenthesis.
        const NestingGuard nesting(*this);
        // Copied because Next replaces the current token, while the start position is still needed
        // afterwards.
        const ExprToken notToken = m_tokens.Current();
        m_tokens.Next();
        NodePtr node = MakeNot(ParseNegation());
        // MakeNot only knows its operand, so the span is widened here to begin at the word NOT.
        node->start = notToken.position;
        return node;
    }
    return ParseComparison();
}

// Allows at most one comparison per level. The symbol operators only record op and share the exit
// at the bottom; LIKE, the null tests and IN have their own operand forms and return from inside
// the switch.
ExprParser::NodePtr ExprParser::ParseComparison()
{
    NodePtr left = ParseSum();
    ExprOperator op = ExprOperator::None;
    switch (m_tokens.Current().kind) {
    case ExprTokenKind::Equal: op = ExprOperator::Equal; break;
    case ExprTokenKind::NotEqual: op = ExprOperator::NotEqual; break;
    case ExprTokenKind::Less: op = ExprOperator::Less; break;
    case ExprTokenKind::LessEqual: op = ExprOperator::LessEqual; break;
    case ExprTokenKind::Greater: op = ExprOperator::Greater; break;
    case ExprTokenKind::GreaterEqual: op = ExprOperator::GreaterEqual; break;
    case ExprTokenKind::Like:
        m_tokens.Next();
        return MakeLike(std::move(left), ParseSum());
    case ExprTokenKind::IsNull:
    case ExprTokenKind::IsNotNull: {
        const ExprToken test = m_tokens.Current();
        m_tokens.Next();
        NodePtr node = MakeNullTest(test.kind == ExprTokenKind::IsNull ? ExprOperator::IsNull : ExprOperator::IsNotNull,
                                    std::move(left));
        // MakeNullTest ends the span at the operand; this extends it over the IS NULL or IS NOT
        // NULL words.
        node->end = test.end;
        return node;
    }
    case ExprTokenKind::In:
        m_tokens.Next();
        // The reader now stands after IN; ParseInList itself insists on the opening parenthesis.
        return ParseInList(std::move(left));
    default:
        return left;
    }
    m_tokens.Next();
    return MakeComparison(op, std::move(left), ParseSum());
}

// Folds from the left, so "10 - 4 - 3" is (10 - 4) - 3 = 3 and not 10 - (4 - 3) = 9.
ExprParser::NodePtr ExprParser::ParseSum()
{
    NodePtr left = ParseProduct();
    for (;;) {
        const ExprTokenKind kind = m_tokens.Current().kind;
        if (kind != ExprTokenKind::Plus && kind != ExprTokenKind::Minus)
            return left;
        // Checked before stepping on, so that the error points at the operator.
        RequireExtendedSyntax(ExprErrorKind::SExprNoArith);
        m_tokens.Next();
        left = MakeArithmetic(kind == ExprTokenKind::Plus ? ExprOperator::Add : ExprOperator::Subtract, std::move(left),
                              ParseProduct());
    }
}

// Same left fold as ParseSum, one level tighter: "12 / 6 * 2" is (12 / 6) * 2 = 4.
ExprParser::NodePtr ExprParser::ParseProduct()
{
    NodePtr left = ParsePrimary();
    for (;;) {
        const ExprTokenKind kind = m_tokens.Current().kind;
        if (kind != ExprTokenKind::Multiply && kind != ExprTokenKind::Divide)
            return left;
        RequireExtendedSyntax(ExprErrorKind::SExprNoArith);
        m_tokens.Next();
        left = MakeArithmetic(kind == ExprTokenKind::Multiply ? ExprOperator::Multiply : ExprOperator::Divide,
                              std::move(left), ParsePrimary());
    }
}

// Reads one operand. The order for an unbracketed name matters: NULL, then the two truth words,
// then functions, then fields. A field that shares its name with one of the earlier words can only
// be reached in brackets.
ExprParser::NodePtr ExprParser::ParsePrimary()
{
    // A copy, because its text and position are used after Next has replaced the current token.
    const ExprToken token = m_tokens.Current();
    switch (token.kind) {
    case ExprTokenKind::Name: {
        if (!token.bracketed) {
            if (token.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
                m_tokens.Next();
                return MakeConstant(QVariant(), ExprType::Unknown, token);
            }
            // The truth words come from the settings, so a localised filter text can use its own
            // spelling for them.
            if (token.text.compare(m_settings.trueText, Qt::CaseInsensitive) == 0
                || token.text.compare(m_settings.falseText, Qt::CaseInsensitive) == 0) {
                m_tokens.Next();
                return MakeConstant(token.text.compare(m_settings.trueText, Qt::CaseInsensitive) == 0,
                                    ExprType::Boolean, token);
            }
            // A function name counts only when '(' follows and extended syntax is on. The test
            // runs while the name is still the current token, so a field called Year remains
            // usable without brackets, as in "Year = 2020".
            const ExprFunction function = FunctionByName(token.text);
            if (function != ExprFunction::None && m_tokens.NextCharIsLParen()
                && m_settings.parserOptions.testFlag(ExprParserOption::ExtendedSyntax)) {
                m_tokens.Next(); // the '('
                return ParseFunction(function, token);
            }
        }
        m_tokens.Next();
        return MakeField(token);
    }
    case ExprTokenKind::StringLiteral:
        m_tokens.Next();
        return MakeConstant(token.text, ExprType::String, token);
    case ExprTokenKind::NumberLiteral: {
        NodePtr number = MakeNumber(token);
        m_tokens.Next();
        return number;
    }
    case ExprTokenKind::Minus: {
        // Unary minus may stand wherever an operand may; it nests like a parenthesis.
        RequireExtendedSyntax(ExprErrorKind::SExprNoArith);
        const NestingGuard nesting(*this);
        m_tokens.Next();
        // The sign takes just the next primary, so "-a * b" is (-a) * b. For "- -5" the inner call
        // folds to -5 and the outer one to 5.
        return MakeNegation(token, ParsePrimary());
    }
    case ExprTokenKind::LParen: {
        m_tokens.Next();
        // Needs no guard of its own, since ParseExpression counts the level.
        NodePtr inner = ParseExpression();
        if (m_tokens.Current().kind != ExprTokenKind::RParen)
            FailAt(ExprErrorKind::SExprNoRParen, m_tokens.Current(), TokenDescription());
        // The operand is named with its parentheses: "(a - 1) * 2", not "a - 1) * 2".
        inner->start = token.position;
        inner->end = m_tokens.Current().end;
        m_tokens.Next();
        return inner;
    }
    default:
        // Reached by a token that cannot start an operand, such as ')' or the end of the text in
        // "a +". FailAt throws, so no return value is needed.
        FailAt(ExprErrorKind::SExprExpected, token, TokenDescription());
    }
}

// An integer literal that fits 64 bits is an integer constant, so it compares and adds
// exactly; any other number is a floating-point constant.
ExprParser::NodePtr ExprParser::MakeNumber(const ExprToken& token)
{
    QString text = token.text;
    // Only digits and signs qualify; a decimal separator or an exponent makes the literal floating
    // point.
    const bool integral = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || c == u'-'; });
    if (integral) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // An integer too large for 64 bits falls through to the floating-point path:
        // 9223372036854775807 stays an integer, 9223372036854775808 becomes a Float.
        if (ok)
            return MakeConstant(value, ExprType::LargeInt, token);
    }
    if (m_settings.decimalSeparator != u'.')
        text.replace(m_settings.decimalSeparator, u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) {
        if (std::isinf(value))
            FailAt(ExprErrorKind::SExprRangeError, token, token.text);
        FailAt(ExprErrorKind::SExprBadConst, token, token.text);
    }
    return MakeConstant(value, ExprType::Float, token);
}

// Negates constants on the spot and builds a Unary node for everything else. The span starts at
// the minus sign in each case.
ExprParser::NodePtr ExprParser::MakeNegation(const ExprToken& minus, NodePtr operand)
{
    // Minus NULL is NULL. This has to come before the type check, because a NULL literal has type
    // Unknown and not a numeric one.
    if (IsNullConstant(*operand)) {
        operand->start = minus.position;
        return operand;
    }
    if (!IsNumeric(operand->type))
        FailSpan(ExprErrorKind::SExprTypeMis, minus.position, operand->end);
    if (operand->kind == ExprNodeKind::Constant) { // folded, so "-1" and "- 1" are the same constant
        const std::optional<ExprValues::Number> n = ExprValues::ToExactNumber(operand->value);
        if (!n)
            FailOn(ExprErrorKind::SExprBadConst, *operand, ExprValues::ToText(operand->value));
        // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
        if (n->integer && n->i == std::numeric_limits<qint64>::min())
            FailSpan(ExprErrorKind::SExprOverflow, minus.position, operand->end, ExprValues::ToText(operand->value));
        operand->value = n->integer ? QVariant(qlonglong(-n->i)) : QVariant(-n->d);
        operand->start = minus.position;
        return operand;
    }
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Unary;
    node->op = ExprOperator::Negate;
    node->type = IsIntegral(operand->type) ? ExprType::LargeInt : ExprType::Float;
    node->scope = operand->scope;
    node->start = minus.position;
    node->end = operand->end;
    node->args.push_back(std::move(operand));
    return node;
}

// Entered with '(' as the current token and the function name in hand. Collects the arguments and
// the span, then leaves all type and count rules to CheckFunctionArguments.
ExprParser::NodePtr ExprParser::ParseFunction(ExprFunction function, const ExprToken& name)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Function;
    node->function = function;
    node->name = name.text;
    node->start = name.position;
    m_tokens.Next(); // past '('
    // Handled before the argument loop because '*' cannot start an operand and ParsePrimary would
    // refuse it. There is no argument to check, so type and scope are set here directly.
    if (function == ExprFunction::Count && m_tokens.Current().kind == ExprTokenKind::Multiply) {
        m_tokens.Next();
        if (m_tokens.Current().kind != ExprTokenKind::RParen)
            FailAt(ExprErrorKind::SExprNoRParen, m_tokens.Current(), TokenDescription());
        node->end = m_tokens.Current().end;
        m_tokens.Next();
        node->function = ExprFunction::CountStar;
        node->type = ExprType::Integer;
        node->scope = ExprScope::Aggregate;
        return node;
    }
    // An empty argument list is let through, since GETDATE() needs it; the count check refuses it
    // for the other functions. After a comma an operand must follow, so "f(a, )" fails at the ')'.
    if (m_tokens.Current().kind != ExprTokenKind::RParen) {
        for (;;) {
            node->args.push_back(ParseExpression());
            if (m_tokens.Current().kind == ExprTokenKind::Comma) {
                m_tokens.Next();
                continue;
            }
            if (m_tokens.Current().kind != ExprTokenKind::RParen)
                FailAt(ExprErrorKind::SExprNoRParenOrComma, m_tokens.Current(), TokenDescription());
            break;
        }
    }
    // Must be set before the check below, whose errors use the node's span to point at the whole
    // call.
    node->end = m_tokens.Current().end;
    m_tokens.Next(); // past ')'
    CheckFunctionArguments(*node);
    return node;
}

// Applies the count, type and scope rules of one call and gives the node its result type. It may
// also convert constant arguments in place.
void ExprParser::CheckFunctionArguments(ExprNode& node)
{
    const auto count = node.args.size();
    std::size_t maxArgs = 1;
    switch (node.function) {
    case ExprFunction::GetDate: maxArgs = 0; break;
    case ExprFunction::Substring: maxArgs = 3; break;
    case ExprFunction::Trim:
    case ExprFunction::TrimLeft:
    case ExprFunction::TrimRight: maxArgs = 2; break;
    default: break;
    }
    if ((count == 0 && node.function != ExprFunction::GetDate) || count > maxArgs)
        FailOn(ExprErrorKind::SExprTypeMis, node);
    if (node.function == ExprFunction::GetDate) {
        // Constant scope lets GETDATE() combine with fields and with aggregates alike. Its kind
        // stays Function, so the conversions that look for Constant nodes leave it alone and it is
        // not folded while parsing.
        node.type = ExprType::DateTime;
        node.scope = ExprScope::Constant;
        return;
    }
    // An argument is certain to exist here, because the count check has refused empty lists.
    ExprNode& first = *node.args.front();
    const bool firstIsNull = IsNullConstant(first);
    ExprScope scope = first.scope;
    for (std::size_t i = 1; i < count; ++i)
        scope = CombineScopes(scope, node.args[i]->scope, node.start, node.end);
    node.scope = scope;
    // Defaults that MIN, MAX and the text functions keep: MAX over a Date field is a Date, UPPER
    // of a memo stays a memo. The other branches overwrite the type.
    node.type = first.type;
    node.size = first.size;

    switch (node.function) {
    case ExprFunction::Sum:
    case ExprFunction::Avg:
    case ExprFunction::Min:
    case ExprFunction::Max:
    case ExprFunction::Count:
        // An aggregate reads rows; an aggregate inside it has no rows left to read.
        if (first.scope == ExprScope::Aggregate)
            FailOn(ExprErrorKind::SExprBadScope, node);
        if ((node.function == ExprFunction::Sum || node.function == ExprFunction::Avg) && !IsNumeric(first.type)
            && !firstIsNull)
            FailOn(ExprErrorKind::SExprTypeMis, node);
        if ((node.function == ExprFunction::Min || node.function == ExprFunction::Max)
            && (IsLargeObject(first.type) || IsBytes(first.type)))
            FailOn(ExprErrorKind::SExprTypeMis, node);
        // Set only after the argument's own scope has been tested, so SUM(a) turns from Field into
        // Aggregate scope while SUM(SUM(a)) has already been refused.
        node.scope = ExprScope::Aggregate;
        // A sum of integers is kept exact as an integer; averages are floating point.
        if (node.function == ExprFunction::Sum && IsIntegral(first.type))
            node.type = ExprType::LargeInt;
        else if (node.function == ExprFunction::Sum || node.function == ExprFunction::Avg)
            node.type = ExprType::Float;
        else if (node.function == ExprFunction::Count)
            node.type = ExprType::Integer;
        return;
    case ExprFunction::Year:
    case ExprFunction::Month:
    case ExprFunction::Day:
    case ExprFunction::Hour:
    case ExprFunction::Minute:
    case ExprFunction::Second:
    case ExprFunction::Date:
    case ExprFunction::Time:
        if (!IsTemporal(first.type) && !IsAnyString(first.type) && !firstIsNull)
            FailOn(ExprErrorKind::SExprTypeMis, node);
        // Converting constant text now reports an unreadable date while parsing, not row by row.
        // Text from a field can't be checked here and passes on its type alone.
        if (first.kind == ExprNodeKind::Constant && IsAnyString(first.type))
            CoerceConstant(first, ExprType::DateTime, 0);
        node.type = node.function == ExprFunction::Date ? ExprType::Date
            : node.function == ExprFunction::Time       ? ExprType::Time
                                                        : ExprType::Integer;
        return;
    case ExprFunction::Upper:
    case ExprFunction::Lower:
    case ExprFunction::Substring:
    case ExprFunction::Trim:
    case ExprFunction::TrimLeft:
    case ExprFunction::TrimRight:
        if (!IsStringLike(first) && !firstIsNull)
            FailOn(ExprErrorKind::SExprTypeMis, node);
        if (node.function == ExprFunction::Substring) {
            for (std::size_t i = 1; i < count; ++i)
                if (!IsNumeric(node.args[i]->type))
                    FailOn(ExprErrorKind::SExprTypeMis, node);
        } else if (count == 2) {
            // The character argument of TRIM and its variants. A constant is converted to the text
            // type of the first argument, or to String for a memo; any other operand must already
            // be text.
            ExprNode& second = *node.args[1];
            if (second.kind == ExprNodeKind::Constant)
                CoerceConstant(second, IsAnyString(first.type) ? first.type : ExprType::String, 0);
            else if (!IsStringLike(second))
                FailOn(ExprErrorKind::SExprTypeMis, node);
        }
        return;
    default:
        return;
    }
}

// Parses the list and checks each element against the left side as it is read. An empty list is an
// error, not a test that is always false.
ExprParser::NodePtr ExprParser::ParseInList(NodePtr left)
{
    if (m_tokens.Current().kind != ExprTokenKind::LParen)
        FailAt(ExprErrorKind::SExprNoLParen, m_tokens.Current(), TokenDescription());
    m_tokens.Next();
    if (m_tokens.Current().kind == ExprTokenKind::RParen)
        FailAt(ExprErrorKind::SExprEmptyInList, m_tokens.Current());
    if (IsLargeObject(left->type) || IsBytes(left->type))
        FailOn(ExprErrorKind::SExprTypeMis, *left);
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::In;
    node->op = ExprOperator::In;
    node->type = ExprType::Boolean;
    node->scope = left->scope;
    node->start = left->start;
    // The left side moves into the node before the loop, so from here on it is reached as
    // args.front().
    node->args.push_back(std::move(left));
    for (;;) {
        NodePtr element = ParseExpression();
        if (IsLargeObject(element->type) || IsBytes(element->type))
            FailOn(ExprErrorKind::SExprTypeMis, *element);
        // Modes and elements are added in step: entry i of compareModes belongs to args[i + 1].
        // For a numeric field a, "a IN (1, NULL)" yields the modes Numeric and Null. Adding one
        // without the other would shift every later pair.
        node->compareModes.push_back(PrepareComparison(*node->args.front(), *element));
        node->scope = CombineScopes(node->scope, element->scope, node->start, element->end);
        node->args.push_back(std::move(element));
        if (m_tokens.Current().kind == ExprTokenKind::Comma) {
            m_tokens.Next();
            continue;
        }
        if (m_tokens.Current().kind != ExprTokenKind::RParen)
            FailAt(ExprErrorKind::SExprNoRParenOrComma, m_tokens.Current(), TokenDescription());
        node->end = m_tokens.Current().end;
        m_tokens.Next();
        return node;
    }
}

ExprParser::NodePtr ExprParser::MakeConstant(QVariant value, ExprType type, const ExprToken& token)
{
    auto node = std::make_unique<ExprNode>();
    node->start = token.position;
    node->end = token.end;
    node->kind = ExprNodeKind::Constant;
    node->value = std::move(value);
    node->type = type;
    node->scope = ExprScope::Constant;
    // String constants carry their length as their size; for other types the size stays 0, meaning
    // unknown.
    if (type == ExprType::String)
        node->size = int(node->value.toString().size());
    return node;
}

// Asks the resolver about the name and records the field as read. The checks run first, so a
// refused field leaves no trace in the index list or the bit set.
ExprParser::NodePtr ExprParser::MakeField(const ExprToken& token)
{
    const QString& name = token.text;
    const std::optional<ExprFieldInfo> info = m_fields.FindField(name);
    if (!info)
        FailAt(ExprErrorKind::SFieldNotFound, token, name);
    if (info->type == ExprType::Unsupported)
        FailAt(ExprErrorKind::SExprBadField, token, name);
    // Calculated fields are refused only under the Aggregate option; ordinary filters may read
    // them.
    if (info->calculated && m_settings.parserOptions.testFlag(ExprParserOption::Aggregate))
        FailAt(ExprErrorKind::SExprNoAggOnCalcs, token, name);
    // A negative index is neither listed nor given a bit, as it has no position in the set.
    if (info->index >= 0) {
        m_fieldIndexes.insert(info->index);
        if (m_dependentFields && m_settings.parserOptions.testFlag(ExprParserOption::FieldDependencies)) {
            // Grows the set just far enough: for index 9 and a set of 5 bits it becomes 10 bits.
            // Without this setBit would write out of range.
            if (m_dependentFields->size() <= info->index)
                m_dependentFields->resize(info->index + 1);
            m_dependentFields->setBit(info->index);
        }
    }
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Field;
    node->name = name;
    node->start = token.position;
    node->end = token.end;
    node->fieldIndex = info->index;
    node->type = info->type;
    node->size = info->size;
    node->scope = ExprScope::Field;
    return node;
}

// Constant gives way to whatever it meets, so "SUM(a) + 1" is Aggregate and "a + 1" is Field.
// "SUM(a) + b" is refused, because a group has no single row from which b could be taken. The
// positions serve only the error message.
ExprScope ExprParser::CombineScopes(ExprScope a, ExprScope b, qsizetype start, qsizetype end) const
{
    if (a == ExprScope::Constant && b == ExprScope::Constant)
        return ExprScope::Constant;
    if (a == ExprScope::Aggregate || b == ExprScope::Aggregate) {
        if (a == ExprScope::Field || b == ExprScope::Field)
            FailSpan(ExprErrorKind::SExprBadScope, start, end);
        return ExprScope::Aggregate;
    }
    return ExprScope::Field;
}

// Accepts Boolean operands and the NULL literal, which takes part as an unknown truth value.
// Iterating over pointers avoids copying the owning pointers, which the language forbids.
ExprParser::NodePtr ExprParser::MakeLogical(ExprOperator op, NodePtr left, NodePtr right)
{
    for (const NodePtr* operand : {&left, &right})
        if ((*operand)->type != ExprType::Boolean && !IsNullConstant(**operand))
            FailOn(ExprErrorKind::SExprNotBoolean, **operand, OperandLabel(**operand));
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Binary;
    node->op = op;
    node->type = ExprType::Boolean;
    SpanOver(*node, *left, *right);
    node->scope = CombineScopes(left->scope, right->scope, node->start, node->end);
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

ExprParser::NodePtr ExprParser::MakeNot(NodePtr operand)
{
    if (operand->type != ExprType::Boolean && !IsNullConstant(*operand))
        FailOn(ExprErrorKind::SExprNotBoolean, *operand, OperandLabel(*operand));
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Unary;
    node->op = ExprOperator::Not;
    node->start = operand->start;
    node->end = operand->end;
    node->type = ExprType::Boolean;
    node->scope = operand->scope;
    node->args.push_back(std::move(operand));
    return node;
}

// Picks the first type rule that fits and stores it in the node. Operand order counts: a date plus
// a number is allowed, a number plus a date is a type mismatch. A scope conflict is reported
// before a type mismatch, because the scopes are combined first.
ExprParser::NodePtr ExprParser::MakeArithmetic(ExprOperator op, NodePtr left, NodePtr right)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Binary;
    node->op = op;
    SpanOver(*node, *left, *right);
    node->scope = CombineScopes(left->scope, right->scope, node->start, node->end);
    const bool plus = op == ExprOperator::Add;
    const bool minus = op == ExprOperator::Subtract;

    // The rules are tried in order; a string constant before a number is read as a
    // date-time and the rules are tried again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ExprType l = left->type;
        const ExprType r = right->type;
        if (IsNumeric(l) && IsNumeric(r)) {
            // Integers add, subtract and multiply exactly as 64-bit integers (an overflow is
            // an error); a division or a floating-point operand gives floating point.
            node->type = IsIntegral(l) && IsIntegral(r) && op != ExprOperator::Divide ? ExprType::LargeInt
                                                                                      : ExprType::Float;
            node->arithmetic = ExprArithmetic::Numeric;
        } else if (plus && IsString(l) && IsString(r)) {
            node->type = ExprType::String;
            node->arithmetic = ExprArithmetic::Concat;
        } else if (plus && IsWideString(l) && IsWideString(r)) {
            node->type = ExprType::WideString;
            node->arithmetic = ExprArithmetic::Concat;
        } else if (plus && IsTemporal(l) && IsNumeric(r)) {
            // Adding always gives a DateTime, whatever temporal type the left side has, while
            // subtracting below keeps the left type: for a Date field, d + 1 is a DateTime and d -
            // 1 a Date.
            node->type = ExprType::DateTime;
            node->arithmetic = ExprArithmetic::TemporalPlusNumber;
        } else if (minus && IsTemporal(l) && IsNumeric(r)) {
            node->type = l;
            node->arithmetic = ExprArithmetic::TemporalMinusNumber;
        } else if (minus && IsTemporal(l) && IsTemporal(r)) {
            node->type = ExprType::Float;
            node->arithmetic = ExprArithmetic::TemporalDifference;
        } else if (minus && IsAnyString(l) && IsTemporal(r)) {
            // A constant takes the exact temporal type of the right side and fails here if it
            // cannot; text from a field is accepted unconverted.
            if (left->kind == ExprNodeKind::Constant)
                CoerceConstant(*left, r, 0);
            node->type = ExprType::Float;
            node->arithmetic = ExprArithmetic::TemporalDifference;
        } else if (attempt == 0 && left->kind == ExprNodeKind::Constant && IsAnyString(l) && IsNumeric(r)) {
            // Text that is no date leaves a text and a number: a type mismatch, in either order.
            if (!IsNullConstant(*left)
                && !ExprValues::Coerce(left->value, ExprType::DateTime, m_settings.trueText, m_settings.falseText))
                FailOn(ExprErrorKind::SExprTypeMis, *node);
            // Cannot fail, since the same conversion has just succeeded or the constant is null
            // and merely takes the type. On the second pass the left side is temporal, so the plus
            // or minus number rule applies.
            CoerceConstant(*left, ExprType::DateTime, 0);
            continue;
        } else if (plus && (IsWideString(l) || IsWideString(r))) {
            // Narrow constants are retyped to match the wide result; their value is left as it is.
            for (NodePtr* side : {&left, &right})
                if ((*side)->kind == ExprNodeKind::Constant && IsString((*side)->type))
                    (*side)->type = ExprType::WideString;
            node->type = ExprType::WideString;
            node->arithmetic = ExprArithmetic::Concat;
        } else {
            FailOn(ExprErrorKind::SExprTypeMis, *node);
        }
        break;
    }
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

// Converts a constant in place so that the work is done once and not for each row. A size of 0
// means unknown and leaves the old size.
void ExprParser::CoerceConstant(ExprNode& constant, ExprType type, int size)
{
    // NULL converts to every type: the value stays null and only the type changes.
    if (ExprValues::IsNull(constant.value)) {
        constant.type = type;
        return;
    }
    const std::optional<QVariant> converted =
        ExprValues::Coerce(constant.value, type, m_settings.trueText, m_settings.falseText);
    if (!converted)
        FailOn(ExprErrorKind::SExprBadConst, constant, ExprValues::ToText(constant.value));
    constant.value = *converted;
    constant.type = type;
    if (size > 0)
        constant.size = size;
}

// Chooses how two operands are compared and converts a constant side to the type of the other, so
// string constant beside a date field becomes a date before any row is read. It changes its
// arguments and must therefore run before code that looks at their type or value.
ExprCompareMode ExprParser::PrepareComparison(ExprNode& left, ExprNode& right)
{
    // Must precede the conversions, which would give the NULL a type. Only IN lists get this far
    // with a NULL, as MakeComparison turns it into a null test beforehand.
    if (IsNullConstant(left) || IsNullConstant(right))
        return ExprCompareMode::Null;
    const bool leftConst = left.kind == ExprNodeKind::Constant;
    const bool rightConst = right.kind == ExprNodeKind::Constant;
    // A constant takes the type (and size) of what it is compared with.
    if (rightConst && !leftConst && left.type != ExprType::Unknown)
        CoerceConstant(right, left.type, left.size);
    else if (leftConst && !rightConst && right.type != ExprType::Unknown)
        CoerceConstant(left, right.type, right.size);
    else if (leftConst && rightConst && left.type != right.type)
        CoerceConstant(right, left.type, left.size);

    // Read only now, because the conversions above may have changed either type.
    const ExprType l = left.type;
    const ExprType r = right.type;
    if (IsTemporal(l) || IsTemporal(r)) {
        // A temporal value may meet text or a number that is no constant, so it could not be
        // converted above. Booleans, for instance, have no place on a time line.
        const auto usable = [](ExprType t) { return IsTemporal(t) || IsAnyString(t) || IsNumeric(t); };
        if (!usable(l) || !usable(r))
            FailSpan(ExprErrorKind::SExprTypeMis, std::min(left.start, right.start), std::max(left.end, right.end));
        return ExprCompareMode::Temporal;
    }
    if (IsNumeric(l) && IsNumeric(r))
        return ExprCompareMode::Numeric;
    if (IsAnyString(l) && IsAnyString(r))
        return ExprCompareMode::String;
    if (l == ExprType::Boolean && r == ExprType::Boolean)
        return ExprCompareMode::Boolean;
    FailSpan(ExprErrorKind::SExprTypeMis, std::min(left.start, right.start), std::max(left.end, right.end));
}

ExprParser::NodePtr ExprParser::MakeComparison(ExprOperator op, NodePtr left, NodePtr right)
{
    // "x = NULL" and "x <> NULL" are null tests (of any type, large objects included); no
    // other comparison with NULL means anything.
    if (IsNullConstant(*left) || IsNullConstant(*right)) {
        if (op != ExprOperator::Equal && op != ExprOperator::NotEqual)
            FailSpan(ExprErrorKind::SExprBadNullTest, left->start, right->end);
        // Saved before the moves below empty one of the pointers.
        const qsizetype start = left->start, end = right->end;
        // For "NULL = NULL" the left NULL becomes the operand, giving NULL IS NULL.
        NodePtr operand = IsNullConstant(*right) ? std::move(left) : std::move(right);
        NodePtr node = MakeNullTest(op == ExprOperator::Equal ? ExprOperator::IsNull : ExprOperator::IsNotNull,
                                    std::move(operand));
        // The null test covers only its operand, so the span is widened to the whole comparison,
        // the word NULL included.
        node->start = start;
        node->end = end;
        return node;
    }
    for (const NodePtr* side : {&left, &right})
        if (IsLargeObject((*side)->type) || IsBytes((*side)->type))
            FailOn(ExprErrorKind::SExprTypeMis, **side);
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Compare;
    node->op = op;
    node->type = ExprType::Boolean;
    SpanOver(*node, *left, *right);
    node->scope = CombineScopes(left->scope, right->scope, node->start, node->end);
    const ExprCompareMode mode = PrepareComparison(*left, *right);
    node->compareModes.push_back(mode);
    // Only the right side is examined: name = 'ab*' matches by prefix, 'ab*' = name does not. The
    // asterisk stays in the constant, and the flag tells that it is a marker. The test must follow
    // PrepareComparison, which supplies the mode and may convert the constant.
    if (mode == ExprCompareMode::String && (op == ExprOperator::Equal || op == ExprOperator::NotEqual)
        && right->kind == ExprNodeKind::Constant
        && !m_settings.filterOptions.testFlag(ExprFilterOption::NoPartialCompare)
        && right->value.toString().endsWith(u'*'))
        node->partialCompare = true;
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

// Unlike the comparisons, LIKE accepts a large object on the left. NULL is allowed on either side.
// It bypasses PrepareComparison, so the left operand is never converted and compareModes stays
// empty: "5 LIKE '5'" is a type mismatch.
ExprParser::NodePtr ExprParser::MakeLike(NodePtr left, NodePtr right)
{
    const bool leftLob = IsLargeObject(left->type);
    if (!IsAnyString(left->type) && !leftLob && !IsNullConstant(*left))
        FailSpan(ExprErrorKind::SExprTypeMis, left->start, right->end);
    if (right->kind == ExprNodeKind::Constant && !IsNullConstant(*right)) {
        // The pattern follows the width of the left text, so both sides are wide or both narrow.
        const ExprType patternType = left->type == ExprType::WideMemo || IsWideString(left->type) ? ExprType::WideString
                                                                                                  : ExprType::String;
        CoerceConstant(*right, patternType, 0);
    } else if (!IsAnyString(right->type) && !IsNullConstant(*right)) {
        FailSpan(ExprErrorKind::SExprTypeMis, left->start, right->end);
    }
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Like;
    node->op = ExprOperator::Like;
    node->type = ExprType::Boolean;
    SpanOver(*node, *left, *right);
    node->scope = CombineScopes(left->scope, right->scope, node->start, node->end);
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

// Places no condition on the operand's type, so large objects can be tested too. The span is just
// the operand's; callers widen it to the text they have read.
ExprParser::NodePtr ExprParser::MakeNullTest(ExprOperator op, NodePtr operand)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::NullTest;
    node->op = op;
    node->type = ExprType::Boolean;
    node->scope = operand->scope;
    node->start = operand->start;
    node->end = operand->end;
    node->args.push_back(std::move(operand));
    return node;
}
