#pragma once
// Recursive-descent parser with the scope and type checks of the expression language.
// Used through ExprExpression::Parse.
#include "platform/expr/ExprError.h"
#include "platform/expr/ExprExpression.h"
#include "platform/expr/ExprTokenizer.h"

#include <set>

class ExprParser
{
public:
    ExprParser(const QString& text, const ExprFieldResolver& fields, const ExprParseSettings& settings,
               QBitArray* dependentFields);

    // Parses the whole text and applies the checks on the result. Raises EExprError.
    std::unique_ptr<ExprNode> Parse();
    QList<int> FieldIndexes() const { return QList<int>(m_fieldIndexes.begin(), m_fieldIndexes.end()); }

private:
    using NodePtr = std::unique_ptr<ExprNode>;

    NodePtr ParseExpression();
    NodePtr ParseConjunction();
    NodePtr ParseNegation();
    NodePtr ParseComparison();
    NodePtr ParseSum();
    NodePtr ParseProduct();
    NodePtr ParsePrimary();
    NodePtr ParseFunction(ExprFunction function, const ExprToken& name);
    NodePtr ParseInList(NodePtr left);

    NodePtr MakeConstant(QVariant value, ExprType type, const ExprToken& token);
    NodePtr MakeNumber(const ExprToken& token);
    NodePtr MakeField(const ExprToken& token);
    NodePtr MakeNegation(const ExprToken& minus, NodePtr operand);
    NodePtr MakeLogical(ExprOperator op, NodePtr left, NodePtr right);
    NodePtr MakeNot(NodePtr operand);
    NodePtr MakeArithmetic(ExprOperator op, NodePtr left, NodePtr right);
    NodePtr MakeComparison(ExprOperator op, NodePtr left, NodePtr right);
    NodePtr MakeLike(NodePtr left, NodePtr right);
    NodePtr MakeNullTest(ExprOperator op, NodePtr operand);
    void CheckFunctionArguments(ExprNode& node);

    // Gives a constant operand the type of its counterpart; returns the compare mode.
    ExprCompareMode PrepareComparison(ExprNode& left, ExprNode& right);
    void CoerceConstant(ExprNode& constant, ExprType type, int size);
    ExprScope CombineScopes(ExprScope a, ExprScope b, qsizetype start, qsizetype end) const;
    bool IsKeyword(const char* word) const;
    QString TokenDescription() const;
    void RequireExtendedSyntax(ExprErrorKind kind) const;

    // Errors name the place: a token, a node's text or a span of the text.
    [[noreturn]] void FailAt(ExprErrorKind kind, const ExprToken& token, const QString& detail = {}) const;
    [[noreturn]] void FailOn(ExprErrorKind kind, const ExprNode& node, const QString& detail = {}) const;
    [[noreturn]] void FailSpan(ExprErrorKind kind, qsizetype start, qsizetype end, const QString& detail = {}) const;

    // Counts nesting while it lives; refuses to go deeper than ExprLimits::kMaxNesting.
    class NestingGuard
    {
    public:
        NestingGuard(ExprParser& parser);
        ~NestingGuard() { --m_parser.m_nesting; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

    private:
        ExprParser& m_parser;
    };
    int m_nesting = 0;

    ExprTokenizer m_tokens;
    const ExprFieldResolver& m_fields;
    ExprParseSettings m_settings;
    QBitArray* m_dependentFields;
    std::set<int> m_fieldIndexes;
};
