#pragma once
// The syntax tree of a parsed expression. Every node carries the type and scope the
// checker gave it; the evaluator relies on them and never re-checks.
#include "platform/expr/ExprTypes.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

enum class ExprNodeKind { Constant, Field, Unary, Binary, Compare, Like, In, NullTest, Function };

enum class ExprOperator {
    None,
    Or,
    And,
    Not,
    Negate, // unary minus
    Add,
    Subtract,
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

// Whether a comparison operator holds for the order of its two sides (negative, 0, positive).
// Other operators never hold.
inline bool ExprComparisonHolds(ExprOperator op, int order)
{
    switch (op) {
    case ExprOperator::Equal: return order == 0;
    case ExprOperator::NotEqual: return order != 0;
    case ExprOperator::Less: return order < 0;
    case ExprOperator::LessEqual: return order <= 0;
    case ExprOperator::Greater: return order > 0;
    case ExprOperator::GreaterEqual: return order >= 0;
    default: return false;
    }
}

enum class ExprFunction {
    None,
    Sum,
    Avg,
    Min,
    Max,
    Count,
    CountStar,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    GetDate,
    Date,
    Time,
    Upper,
    Lower,
    Substring,
    Trim,
    TrimLeft,
    TrimRight
};

// How a binary arithmetic node computes, fixed by the type rules.
enum class ExprArithmetic { Numeric, Concat, TemporalPlusNumber, TemporalMinusNumber, TemporalDifference };

// How two operands are compared, fixed by the type rules.
enum class ExprCompareMode { Numeric, String, Temporal, Boolean, Null };

struct ExprNode
{
    ExprNode() = default;
    ExprNode(const ExprNode&) = delete;
    ExprNode& operator=(const ExprNode&) = delete;
    // Frees the subtree without recursion: a chain of 40,000 terms is a tree that deep.
    ~ExprNode()
    {
        std::vector<std::unique_ptr<ExprNode>> pending;
        auto take = [&pending](std::vector<std::unique_ptr<ExprNode>>& from) {
            for (auto& arg : from)
                if (arg)
                    pending.push_back(std::move(arg));
        };
        take(args);
        while (!pending.empty()) {
            std::unique_ptr<ExprNode> node = std::move(pending.back());
            pending.pop_back();
            take(node->args); // node now frees no children of its own
        }
    }

    ExprNodeKind kind = ExprNodeKind::Constant;
    ExprOperator op = ExprOperator::None;
    ExprFunction function = ExprFunction::None;
    ExprType type = ExprType::Unknown;
    ExprScope scope = ExprScope::Constant;
    int size = 0;

    QVariant value; // Constant
    int fieldIndex = -1; // Field
    QString name; // Field: the name as written; Function: as written
    ExprArithmetic arithmetic = ExprArithmetic::Numeric; // Binary
    // Compare: one entry; In: one per list element (args[1..]).
    std::vector<ExprCompareMode> compareModes;
    bool partialCompare = false; // Compare: the constant right side ends with '*'

    std::vector<std::unique_ptr<ExprNode>> args;

    // Where the node's text lies in the expression: [start, end) as character offsets.
    qsizetype start = 0;
    qsizetype end = 0;

    bool IsAggregate() const
    {
        return function == ExprFunction::Sum || function == ExprFunction::Avg || function == ExprFunction::Min
            || function == ExprFunction::Max || function == ExprFunction::Count || function == ExprFunction::CountStar;
    }
};
