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
    NodePtr ParseFunction(ExprFunction function, const QString& name);
    NodePtr ParseInList(NodePtr left);

    NodePtr MakeConstant(QVariant value, ExprType type);
    NodePtr MakeField(const QString& name);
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
    static ExprScope CombineScopes(ExprScope a, ExprScope b);
    bool IsKeyword(const char* word) const;
    QString TokenDescription() const;
    void RequireExtendedSyntax(ExprErrorKind kind) const;

    ExprTokenizer m_tokens;
    const ExprFieldResolver& m_fields;
    ExprParseSettings m_settings;
    QBitArray* m_dependentFields;
    std::set<int> m_fieldIndexes;
};
