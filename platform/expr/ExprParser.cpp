#include "platform/expr/ExprParser.h"

#include "platform/expr/ExprError.h"
#include "platform/expr/ExprValues.h"

#include <cmath>

using namespace ExprTypeInfo;

namespace {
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

ExprFunction FunctionByName(const QString& name)
{
    for (const FunctionEntry& f : kFunctions)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.function;
    return ExprFunction::None;
}

bool IsNullConstant(const ExprNode& node)
{
    return node.kind == ExprNodeKind::Constant && ExprValues::IsNull(node.value);
}

bool IsStringLike(const ExprNode& node)
{
    return IsAnyString(node.type) || node.type == ExprType::Memo || node.type == ExprType::WideMemo;
}

// How a message names an operand: a field or function by its name.
QString OperandLabel(const ExprNode& node)
{
    return node.name.isEmpty() ? QStringLiteral("(expression)") : node.name;
}

[[noreturn]] void TypeMismatch()
{
    throw EExprError(ExprErrorKind::SExprTypeMis);
}
} // namespace

ExprParser::ExprParser(const QString& text, const ExprFieldResolver& fields, const ExprParseSettings& settings,
                       QBitArray* dependentFields)
    : m_tokens(text, settings.decimalSeparator)
    , m_fields(fields)
    , m_settings(settings)
    , m_dependentFields(dependentFields)
{
}

std::unique_ptr<ExprNode> ExprParser::Parse()
{
    if (m_tokens.Next().kind == ExprTokenKind::End)
        throw EExprError(ExprErrorKind::SExprNothing);
    NodePtr root = ParseExpression();
    if (m_tokens.Current().kind != ExprTokenKind::End)
        throw EExprError(ExprErrorKind::SExprTermination);
    const ExprParserOptions options = m_settings.parserOptions;
    if (options.testFlag(ExprParserOption::Aggregate)) {
        if (root->scope != ExprScope::Aggregate)
            throw EExprError(ExprErrorKind::SExprNotAgg);
    } else {
        if (root->scope == ExprScope::Aggregate)
            throw EExprError(ExprErrorKind::SExprNoAggFilter);
        if (root->type != ExprType::Boolean && !options.testFlag(ExprParserOption::DefaultExpression))
            throw EExprError(ExprErrorKind::SExprIncorrect);
    }
    return root;
}

bool ExprParser::IsKeyword(const char* word) const
{
    const ExprToken& t = m_tokens.Current();
    return t.kind == ExprTokenKind::Name && !t.bracketed && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString ExprParser::TokenDescription() const
{
    const ExprToken& t = m_tokens.Current();
    return t.kind == ExprTokenKind::End ? QStringLiteral("end of expression") : QLatin1Char('\'') + t.text + QLatin1Char('\'');
}

void ExprParser::RequireExtendedSyntax(ExprErrorKind kind) const
{
    if (!m_settings.parserOptions.testFlag(ExprParserOption::ExtendedSyntax))
        throw EExprError(kind);
}

ExprParser::NodePtr ExprParser::ParseExpression()
{
    NodePtr left = ParseConjunction();
    while (IsKeyword("OR")) {
        m_tokens.Next();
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

ExprParser::NodePtr ExprParser::ParseNegation()
{
    if (IsKeyword("NOT")) {
        m_tokens.Next();
        return MakeNot(ParseComparison());
    }
    return ParseComparison();
}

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
        m_tokens.Next();
        return MakeNullTest(ExprOperator::IsNull, std::move(left));
    case ExprTokenKind::IsNotNull:
        m_tokens.Next();
        return MakeNullTest(ExprOperator::IsNotNull, std::move(left));
    case ExprTokenKind::In:
        m_tokens.Next();
        return ParseInList(std::move(left));
    default:
        return left;
    }
    m_tokens.Next();
    return MakeComparison(op, std::move(left), ParseSum());
}

ExprParser::NodePtr ExprParser::ParseSum()
{
    NodePtr left = ParseProduct();
    for (;;) {
        const ExprTokenKind kind = m_tokens.Current().kind;
        if (kind != ExprTokenKind::Plus && kind != ExprTokenKind::Minus)
            return left;
        RequireExtendedSyntax(ExprErrorKind::SExprNoArith);
        m_tokens.Next();
        left = MakeArithmetic(kind == ExprTokenKind::Plus ? ExprOperator::Add : ExprOperator::Subtract, std::move(left),
                              ParseProduct());
    }
}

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

ExprParser::NodePtr ExprParser::ParsePrimary()
{
    const ExprToken token = m_tokens.Current();
    switch (token.kind) {
    case ExprTokenKind::Name: {
        if (!token.bracketed) {
            if (token.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
                m_tokens.Next();
                return MakeConstant(QVariant(), ExprType::Unknown);
            }
            if (token.text.compare(m_settings.trueText, Qt::CaseInsensitive) == 0
                || token.text.compare(m_settings.falseText, Qt::CaseInsensitive) == 0) {
                m_tokens.Next();
                return MakeConstant(token.text.compare(m_settings.trueText, Qt::CaseInsensitive) == 0,
                                    ExprType::Boolean);
            }
            const ExprFunction function = FunctionByName(token.text);
            if (function != ExprFunction::None && m_tokens.NextCharIsLParen()
                && m_settings.parserOptions.testFlag(ExprParserOption::ExtendedSyntax)) {
                m_tokens.Next(); // the '('
                return ParseFunction(function, token.text);
            }
        }
        m_tokens.Next();
        return MakeField(token.text);
    }
    case ExprTokenKind::StringLiteral:
        m_tokens.Next();
        return MakeConstant(token.text, ExprType::String);
    case ExprTokenKind::NumberLiteral: {
        QString text = token.text;
        if (m_settings.decimalSeparator != u'.')
            text.replace(m_settings.decimalSeparator, u'.');
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok) {
            if (std::isinf(value))
                throw EExprError(ExprErrorKind::SExprRangeError, token.text);
            throw EExprError(ExprErrorKind::SExprBadConst, token.text);
        }
        m_tokens.Next();
        return MakeConstant(value, ExprType::Float);
    }
    case ExprTokenKind::LParen: {
        m_tokens.Next();
        NodePtr inner = ParseExpression();
        if (m_tokens.Current().kind != ExprTokenKind::RParen)
            throw EExprError(ExprErrorKind::SExprNoRParen, TokenDescription());
        m_tokens.Next();
        return inner;
    }
    default:
        throw EExprError(ExprErrorKind::SExprExpected, TokenDescription());
    }
}

ExprParser::NodePtr ExprParser::ParseFunction(ExprFunction function, const QString& name)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Function;
    node->function = function;
    node->name = name;
    m_tokens.Next(); // past '('
    if (function == ExprFunction::Count && m_tokens.Current().kind == ExprTokenKind::Multiply) {
        m_tokens.Next();
        if (m_tokens.Current().kind != ExprTokenKind::RParen)
            throw EExprError(ExprErrorKind::SExprNoRParen, TokenDescription());
        m_tokens.Next();
        node->function = ExprFunction::CountStar;
        node->type = ExprType::Integer;
        node->scope = ExprScope::Aggregate;
        return node;
    }
    if (m_tokens.Current().kind != ExprTokenKind::RParen) {
        for (;;) {
            node->args.push_back(ParseExpression());
            if (m_tokens.Current().kind == ExprTokenKind::Comma) {
                m_tokens.Next();
                continue;
            }
            if (m_tokens.Current().kind != ExprTokenKind::RParen)
                throw EExprError(ExprErrorKind::SExprNoRParenOrComma, TokenDescription());
            break;
        }
    }
    m_tokens.Next(); // past ')'
    CheckFunctionArguments(*node);
    return node;
}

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
        TypeMismatch();
    if (node.function == ExprFunction::GetDate) {
        node.type = ExprType::DateTime;
        node.scope = ExprScope::Constant;
        return;
    }
    ExprNode& first = *node.args.front();
    const bool firstIsNull = IsNullConstant(first);
    ExprScope scope = first.scope;
    for (std::size_t i = 1; i < count; ++i)
        scope = CombineScopes(scope, node.args[i]->scope);
    node.scope = scope;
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
            throw EExprError(ExprErrorKind::SExprBadScope);
        if ((node.function == ExprFunction::Sum || node.function == ExprFunction::Avg) && !IsNumeric(first.type)
            && !firstIsNull)
            TypeMismatch();
        if ((node.function == ExprFunction::Min || node.function == ExprFunction::Max)
            && (IsLargeObject(first.type) || IsBytes(first.type)))
            TypeMismatch();
        node.scope = ExprScope::Aggregate;
        if (node.function == ExprFunction::Sum || node.function == ExprFunction::Avg)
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
            TypeMismatch();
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
            TypeMismatch();
        if (node.function == ExprFunction::Substring) {
            for (std::size_t i = 1; i < count; ++i)
                if (!IsNumeric(node.args[i]->type))
                    TypeMismatch();
        } else if (count == 2) {
            ExprNode& second = *node.args[1];
            if (second.kind == ExprNodeKind::Constant)
                CoerceConstant(second, IsAnyString(first.type) ? first.type : ExprType::String, 0);
            else if (!IsStringLike(second))
                TypeMismatch();
        }
        return;
    default:
        return;
    }
}

ExprParser::NodePtr ExprParser::ParseInList(NodePtr left)
{
    if (m_tokens.Current().kind != ExprTokenKind::LParen)
        throw EExprError(ExprErrorKind::SExprNoLParen, TokenDescription());
    m_tokens.Next();
    if (m_tokens.Current().kind == ExprTokenKind::RParen)
        throw EExprError(ExprErrorKind::SExprEmptyInList);
    if (IsLargeObject(left->type) || IsBytes(left->type))
        TypeMismatch();
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::In;
    node->op = ExprOperator::In;
    node->type = ExprType::Boolean;
    node->scope = left->scope;
    node->args.push_back(std::move(left));
    for (;;) {
        NodePtr element = ParseExpression();
        if (IsLargeObject(element->type) || IsBytes(element->type))
            TypeMismatch();
        node->compareModes.push_back(PrepareComparison(*node->args.front(), *element));
        node->scope = CombineScopes(node->scope, element->scope);
        node->args.push_back(std::move(element));
        if (m_tokens.Current().kind == ExprTokenKind::Comma) {
            m_tokens.Next();
            continue;
        }
        if (m_tokens.Current().kind != ExprTokenKind::RParen)
            throw EExprError(ExprErrorKind::SExprNoRParenOrComma, TokenDescription());
        m_tokens.Next();
        return node;
    }
}

ExprParser::NodePtr ExprParser::MakeConstant(QVariant value, ExprType type)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Constant;
    node->value = std::move(value);
    node->type = type;
    node->scope = ExprScope::Constant;
    if (type == ExprType::String)
        node->size = int(node->value.toString().size());
    return node;
}

ExprParser::NodePtr ExprParser::MakeField(const QString& name)
{
    const std::optional<ExprFieldInfo> info = m_fields.FindField(name);
    if (!info)
        throw EExprError(ExprErrorKind::SFieldNotFound, name);
    if (info->type == ExprType::Unsupported)
        throw EExprError(ExprErrorKind::SExprBadField, name);
    if (info->calculated && m_settings.parserOptions.testFlag(ExprParserOption::Aggregate))
        throw EExprError(ExprErrorKind::SExprNoAggOnCalcs, name);
    if (info->index >= 0) {
        m_fieldIndexes.insert(info->index);
        if (m_dependentFields && m_settings.parserOptions.testFlag(ExprParserOption::FieldDependencies)) {
            if (m_dependentFields->size() <= info->index)
                m_dependentFields->resize(info->index + 1);
            m_dependentFields->setBit(info->index);
        }
    }
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Field;
    node->name = name;
    node->fieldIndex = info->index;
    node->type = info->type;
    node->size = info->size;
    node->scope = ExprScope::Field;
    return node;
}

ExprScope ExprParser::CombineScopes(ExprScope a, ExprScope b)
{
    if (a == ExprScope::Constant && b == ExprScope::Constant)
        return ExprScope::Constant;
    if (a == ExprScope::Aggregate || b == ExprScope::Aggregate) {
        if (a == ExprScope::Field || b == ExprScope::Field)
            throw EExprError(ExprErrorKind::SExprBadScope);
        return ExprScope::Aggregate;
    }
    return ExprScope::Field;
}

ExprParser::NodePtr ExprParser::MakeLogical(ExprOperator op, NodePtr left, NodePtr right)
{
    for (const NodePtr* operand : {&left, &right})
        if ((*operand)->type != ExprType::Boolean && !IsNullConstant(**operand))
            throw EExprError(ExprErrorKind::SExprNotBoolean, OperandLabel(**operand));
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Binary;
    node->op = op;
    node->type = ExprType::Boolean;
    node->scope = CombineScopes(left->scope, right->scope);
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

ExprParser::NodePtr ExprParser::MakeNot(NodePtr operand)
{
    if (operand->type != ExprType::Boolean && !IsNullConstant(*operand))
        throw EExprError(ExprErrorKind::SExprNotBoolean, OperandLabel(*operand));
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Unary;
    node->op = ExprOperator::Not;
    node->type = ExprType::Boolean;
    node->scope = operand->scope;
    node->args.push_back(std::move(operand));
    return node;
}

ExprParser::NodePtr ExprParser::MakeArithmetic(ExprOperator op, NodePtr left, NodePtr right)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Binary;
    node->op = op;
    node->scope = CombineScopes(left->scope, right->scope);
    const bool plus = op == ExprOperator::Add;
    const bool minus = op == ExprOperator::Subtract;

    // The rules are tried in order; a string constant before a number is read as a
    // date-time and the rules are tried again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ExprType l = left->type;
        const ExprType r = right->type;
        if (IsNumeric(l) && IsNumeric(r)) {
            node->type = ExprType::Float;
            node->arithmetic = ExprArithmetic::Numeric;
        } else if (plus && IsString(l) && IsString(r)) {
            node->type = ExprType::String;
            node->arithmetic = ExprArithmetic::Concat;
        } else if (plus && IsWideString(l) && IsWideString(r)) {
            node->type = ExprType::WideString;
            node->arithmetic = ExprArithmetic::Concat;
        } else if (plus && IsTemporal(l) && IsNumeric(r)) {
            node->type = ExprType::DateTime;
            node->arithmetic = ExprArithmetic::TemporalPlusNumber;
        } else if (minus && IsTemporal(l) && IsNumeric(r)) {
            node->type = l;
            node->arithmetic = ExprArithmetic::TemporalMinusNumber;
        } else if (minus && IsTemporal(l) && IsTemporal(r)) {
            node->type = ExprType::Float;
            node->arithmetic = ExprArithmetic::TemporalDifference;
        } else if (minus && IsAnyString(l) && IsTemporal(r)) {
            if (left->kind == ExprNodeKind::Constant)
                CoerceConstant(*left, r, 0);
            node->type = ExprType::Float;
            node->arithmetic = ExprArithmetic::TemporalDifference;
        } else if (attempt == 0 && left->kind == ExprNodeKind::Constant && IsAnyString(l) && IsNumeric(r)) {
            CoerceConstant(*left, ExprType::DateTime, 0);
            continue;
        } else if (plus && (IsWideString(l) || IsWideString(r))) {
            for (NodePtr* side : {&left, &right})
                if ((*side)->kind == ExprNodeKind::Constant && IsString((*side)->type))
                    (*side)->type = ExprType::WideString;
            node->type = ExprType::WideString;
            node->arithmetic = ExprArithmetic::Concat;
        } else {
            TypeMismatch();
        }
        break;
    }
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

void ExprParser::CoerceConstant(ExprNode& constant, ExprType type, int size)
{
    if (ExprValues::IsNull(constant.value)) {
        constant.type = type;
        return;
    }
    const std::optional<QVariant> converted =
        ExprValues::Coerce(constant.value, type, m_settings.trueText, m_settings.falseText);
    if (!converted)
        throw EExprError(ExprErrorKind::SExprBadConst, ExprValues::ToText(constant.value));
    constant.value = *converted;
    constant.type = type;
    if (size > 0)
        constant.size = size;
}

ExprCompareMode ExprParser::PrepareComparison(ExprNode& left, ExprNode& right)
{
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

    const ExprType l = left.type;
    const ExprType r = right.type;
    if (IsTemporal(l) || IsTemporal(r)) {
        const auto usable = [](ExprType t) { return IsTemporal(t) || IsAnyString(t) || IsNumeric(t); };
        if (!usable(l) || !usable(r))
            TypeMismatch();
        return ExprCompareMode::Temporal;
    }
    if (IsNumeric(l) && IsNumeric(r))
        return ExprCompareMode::Numeric;
    if (IsAnyString(l) && IsAnyString(r))
        return ExprCompareMode::String;
    if (l == ExprType::Boolean && r == ExprType::Boolean)
        return ExprCompareMode::Boolean;
    TypeMismatch();
}

ExprParser::NodePtr ExprParser::MakeComparison(ExprOperator op, NodePtr left, NodePtr right)
{
    // "x = NULL" and "x <> NULL" are null tests (of any type, large objects included); no
    // other comparison with NULL means anything.
    if (IsNullConstant(*left) || IsNullConstant(*right)) {
        if (op != ExprOperator::Equal && op != ExprOperator::NotEqual)
            throw EExprError(ExprErrorKind::SExprBadNullTest);
        NodePtr operand = IsNullConstant(*right) ? std::move(left) : std::move(right);
        return MakeNullTest(op == ExprOperator::Equal ? ExprOperator::IsNull : ExprOperator::IsNotNull,
                            std::move(operand));
    }
    for (const NodePtr* side : {&left, &right})
        if (IsLargeObject((*side)->type) || IsBytes((*side)->type))
            TypeMismatch();
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Compare;
    node->op = op;
    node->type = ExprType::Boolean;
    node->scope = CombineScopes(left->scope, right->scope);
    const ExprCompareMode mode = PrepareComparison(*left, *right);
    node->compareModes.push_back(mode);
    if (mode == ExprCompareMode::String && (op == ExprOperator::Equal || op == ExprOperator::NotEqual)
        && right->kind == ExprNodeKind::Constant
        && !m_settings.filterOptions.testFlag(ExprFilterOption::NoPartialCompare)
        && right->value.toString().endsWith(u'*'))
        node->partialCompare = true;
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

ExprParser::NodePtr ExprParser::MakeLike(NodePtr left, NodePtr right)
{
    const bool leftLob = IsLargeObject(left->type);
    if (!IsAnyString(left->type) && !leftLob && !IsNullConstant(*left))
        TypeMismatch();
    if (right->kind == ExprNodeKind::Constant && !IsNullConstant(*right)) {
        const ExprType patternType = left->type == ExprType::WideMemo || IsWideString(left->type) ? ExprType::WideString
                                                                                                  : ExprType::String;
        CoerceConstant(*right, patternType, 0);
    } else if (!IsAnyString(right->type) && !IsNullConstant(*right)) {
        TypeMismatch();
    }
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::Like;
    node->op = ExprOperator::Like;
    node->type = ExprType::Boolean;
    node->scope = CombineScopes(left->scope, right->scope);
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

ExprParser::NodePtr ExprParser::MakeNullTest(ExprOperator op, NodePtr operand)
{
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNodeKind::NullTest;
    node->op = op;
    node->type = ExprType::Boolean;
    node->scope = operand->scope;
    node->args.push_back(std::move(operand));
    return node;
}
