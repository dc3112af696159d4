#pragma once
#include "QorPlatformExprExport.h"
// A parsed and checked expression of the filter and aggregate language, ready to evaluate.
//
// Language (keywords and function names in any letter case):
//   expression  := conjunction { OR conjunction }
//   conjunction := negation { AND negation }
//   negation    := [ NOT ] comparison
//   comparison  := sum [ (= | <> | < | > | <= | >= | LIKE) sum | IS NULL | IS NOT NULL
//                        | IN ( expression { , expression } ) ]
//   sum         := product { (+ | -) product }          (arithmetic needs ExtendedSyntax)
//   product     := primary { (* | /) primary }
//   primary     := function ( args ) | NULL | True | False | name | [bracketed name]
//                | 'string' | number | ( expression ) | - primary   (unary minus)
// Functions (ExtendedSyntax only): SUM AVG MIN MAX COUNT COUNT(*) (aggregates), YEAR MONTH
// DAY HOUR MINUTE SECOND GETDATE DATE TIME UPPER LOWER SUBSTRING(s, start[, length])
// TRIM TRIMLEFT TRIMRIGHT(s[, character]). LIKE uses % (any run) and _ (one character).
// "x = NULL" and "x <> NULL" are null tests. With partial compare (the default) a string
// constant ending in '*' compared by = or <> matches by prefix.
//
// There is no escape character for LIKE: the language has no ESCAPE clause, so a literal
// '%' or '_' in a pattern always acts as a wildcard.
//
// Numbers: an integer literal that fits 64 bits is an integer; integers compare, add,
// subtract and multiply as 64-bit integers (a result beyond them is an overflow error),
// a division or a floating-point operand gives floating point; an integer meets a double
// by exact value in comparisons. NaN is ordered after every number. A floating-point
// result that overflows to infinity is an error. Dates and times are wall-clock values
// (see ExprValues.h); a date outside the years 1 to 9999 is an overflow error.
//
// Evaluation follows SQL's three-valued logic: NULL operands give NULL, a filter accepts a
// row only when its result is true. Aggregates skip NULL values; SUM, AVG, MIN and MAX
// of no values are NULL, COUNT of none is 0; SUM of integers is an exact integer.
// Division by zero gives NULL, so one row cannot abort a scan.
//
// Long flat chains (a OR b OR ..., a + b + ...) are parsed, evaluated and freed without
// recursion; nesting (parentheses, function calls, IN lists, unary minus) deeper than
// ExprLimits::kMaxNesting is refused with SExprTooDeep ("expression nested too deeply").
//
// Errors: EExprError carrying the kind (ExprErrorKind), and for a fault in the text its
// 1-based character position and the offending text (also named in the message); a name
// the resolver does not know raises kind SFieldNotFound.
//
// A parsed expression is immutable: evaluation is const and may run on several threads at
// once (grids ask for values from worker threads), as long as the records it reads allow it.
#include "platform/expr/ExprAggregateState.h"
#include "platform/expr/ExprFieldAccess.h"
#include "platform/expr/ExprNode.h"

#include <QBitArray>
#include <QDateTime>
#include <functional>

struct ExprParseSettings
{
    ExprParserOptions parserOptions = ExprParserOption::ExtendedSyntax;
    ExprFilterOptions filterOptions;
    QChar decimalSeparator = u'.';
    QString trueText = QStringLiteral("True");
    QString falseText = QStringLiteral("False");
};

class QORPLATFORMEXPR_EXPORT ExprExpression
{
public:
    ExprExpression();
    ExprExpression(ExprExpression&&) noexcept;
    ExprExpression& operator=(ExprExpression&&) noexcept;
    ~ExprExpression();

    // Parses and checks the text against the fields the resolver knows. With the option
    // FieldDependencies and a bit set given, the bit of every field read is set (the set
    // grows when a field index lies beyond it). Raises EExprError.
    static ExprExpression Parse(const QString& text, const ExprFieldResolver& fields,
                                const ExprParseSettings& settings = {}, QBitArray* dependentFields = nullptr);

    bool IsValid() const { return m_root != nullptr; }
    const QString& Text() const { return m_text; }
    ExprType ResultType() const;
    ExprScope Scope() const;
    bool IsAggregate() const { return Scope() == ExprScope::Aggregate; }
    // The indexes of all fields the expression reads, ascending, each once.
    const QList<int>& FieldIndexes() const { return m_fieldIndexes; }
    const ExprNode* Root() const { return m_root.get(); }

    // The value for one row; for an expression of field or constant scope.
    QVariant Evaluate(const ExprRecord& record) const;
    // True only when the value for this row is true (NULL and false reject the row).
    bool Matches(const ExprRecord& record) const;
    // The value over one group of rows; for an expression of aggregate (or constant) scope.
    QVariant EvaluateAggregate(const ExprRecordGroup& group) const;

    // --- for callers that maintain aggregates row by row (a dataset over its groups)
    // The aggregate function nodes (SUM, AVG, MIN, MAX, COUNT, COUNT(*)) in text order.
    std::vector<const ExprNode*> AggregateNodes() const;
    // An empty running state for one of those nodes, and the order its MIN/MAX use.
    static ExprAggregateState NewAggregateState(const ExprNode& aggregateNode);
    ExprAggregateState::Compare AggregateOrder(const ExprNode& aggregateNode) const;
    // One row's value of the node's argument (null for COUNT(*)).
    QVariant EvaluateArgument(const ExprNode& aggregateNode, const ExprRecord& record) const;
    // The expression's value, each aggregate node's value given by the caller.
    QVariant EvaluateWithAggregates(const std::function<QVariant(const ExprNode&)>& aggregateValue) const;

    // The clock GETDATE() reads; the current local time unless replaced.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    QString m_text;
    std::unique_ptr<ExprNode> m_root;
    QList<int> m_fieldIndexes;
    ExprParseSettings m_settings;
    std::function<QDateTime()> m_clock;
};
