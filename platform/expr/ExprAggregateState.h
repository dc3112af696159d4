#pragma once
#include "QorPlatformExprExport.h"
// The running state of one aggregate function (SUM, AVG, MIN, MAX, COUNT, COUNT(*)) over
// the values of a group of rows. The evaluator builds one from scratch for a group;
// a dataset that maintains aggregates keeps one per group and adds and removes the
// values of rows as they are inserted, edited and deleted, so an edit costs no rescan.
//
// Rules (the same whether built at once or row by row):
//  * NULL values are skipped; COUNT counts the others, COUNT(*) every row.
//  * Integers are summed exactly (128 bits); SUM of an integer argument is a 64-bit
//    integer, a sum outside 64 bits is an overflow error. Other numbers are summed as
//    doubles with a compensation term; NaN and infinities are counted apart, so removing
//    one restores the finite sum (any NaN, or both infinities, give NaN).
//  * Exact decimals (numeric values) are summed exactly, together with the integers; the
//    sum of decimals is a decimal, as the server gives it, unless doubles were summed
//    too. AVG of decimals is a decimal with at least 16 digits after the point; AVG of
//    anything else is the sum as a double divided by the count.
//  * MIN and MAX keep the extreme value by the argument's order (numbers exactly, NaN
//    after every number) and how many values equal it. Removing the last value equal to
//    the extreme leaves the state stale: the caller must rebuild it from the group's
//    rows (NeedsRescan()). A caller that rebuilds between BeginOrdered() and EndOrdered()
//    gets a state that keeps all its values in order from then on: removing an extreme
//    again costs a lookup instead of another rescan (a million-row group whose maximum
//    is edited away, say), while a state that never needed a rescan pays nothing.
#include <memory>
#include "platform/core/Decimal.h"
#include "platform/expr/ExprNode.h"
#include "platform/expr/ExprValues.h"

#include <QVariant>
#include <cmath>
#include <functional>

class QORPLATFORMEXPR_EXPORT ExprAggregateState
{
public:
    // Orders two non-null values of the argument (-1, 0, 1); needed for MIN and MAX.
    using Compare = std::function<int(const QVariant&, const QVariant&)>;

    ExprAggregateState() = default;
    ExprAggregateState(ExprFunction function, bool integerArgument)
        : m_function(function)
        , m_integerArgument(integerArgument)
    {
    }

    ExprFunction Function() const { return m_function; }
    void Reset() { *this = ExprAggregateState(m_function, m_integerArgument); }

    // A row's argument value (for COUNT(*) the value is ignored, every row counts).
    void Add(const QVariant& value, const Compare& compare);
    void Remove(const QVariant& value, const Compare& compare);
    // Fast paths for stored numbers (the same effect as Add with that value; MIN and MAX
    // then keep the value as a qlonglong or double, so pass their values to Add).
    void AddInteger(qint64 value);
    // Inline: building the states of a million rows calls it once per row and aggregate.
    void AddReal(double value)
    {
        if (m_function == ExprFunction::Min || m_function == ExprFunction::Max) {
            if (m_ordered.p || m_stale || m_count == 0 || !m_extremeIsReal) {
                AddRealValue(value);
                return;
            }
            ++m_rows;
            ++m_count;
            const int order = ExprValues::CompareReals(value, m_extremeReal);
            if (order == 0)
                ++m_extremeCount;
            else if (m_function == ExprFunction::Min ? order < 0 : order > 0)
                SetExtreme(QVariant(value), 1);
            return;
        }
        ++m_rows;
        ++m_count;
        if (!std::isfinite(value)) {
            AddNumber(0, value, false, 1);
            return;
        }
        ++m_reals;
        // Neumaier's compensated sum, as AddNumber does it.
        const double t = m_realSum + value;
        m_realCompensation += std::fabs(m_realSum) >= std::fabs(value) ? (m_realSum - t) + value : (value - t) + m_realSum;
        m_realSum = t;
    }
    // A row whose argument is NULL.
    void AddNullRow() { ++m_rows; }
    // MIN and MAX: a stored value, compared without the order function while it and the
    // extreme are numbers of one kind (int, qlonglong or double); the same effect as Add.
    void AddStored(const QVariant& value, const Compare& compare);
    // COUNT(*): one more row.
    void AddRow() { AddRows(1); }
    void AddRows(qint64 rows)
    {
        m_rows += rows;
        m_count += rows;
    }

    // MIN and MAX: the values added from here to EndOrdered() are the group's values, kept
    // in order from then on (see the header comment).
    void BeginOrdered(const Compare& compare);
    void EndOrdered();
    bool KeepsOrder() const { return bool(m_ordered.p); }

    bool NeedsRescan() const { return m_stale; }
    // The aggregate's value; raises EExprError SExprOverflow for an integer sum beyond
    // 64 bits (position and text are the caller's to add).
    QVariant Result() const;

private:
    struct Ordered;
    // The ordered values belong to one state: a copy starts without them (the copies made
    // are fresh states and their snapshots, which rebuild them when they need them).
    struct OrderedPtr
    {
        std::unique_ptr<Ordered> p;
        OrderedPtr();
        OrderedPtr(const OrderedPtr&);
        OrderedPtr(OrderedPtr&&) noexcept;
        OrderedPtr& operator=(const OrderedPtr&);
        OrderedPtr& operator=(OrderedPtr&&) noexcept;
        ~OrderedPtr();
    };

    void AddNumber(qint64 integer, double real, bool isInteger, int sign);
    void AddRealValue(double value);
    void SetExtreme(const QVariant& value, qint64 count)
    {
        m_extreme = value;
        m_extremeCount = count;
        m_extremeIsReal = value.typeId() == QMetaType::Double;
        m_extremeReal = m_extremeIsReal ? *static_cast<const double*>(value.constData()) : 0.0;
    }
    void AddDecimal(const TDecimal& value, int sign);
    QVariant DecimalResult() const;

    ExprFunction m_function = ExprFunction::None;
    bool m_integerArgument = false;
    qint64 m_rows = 0; // rows seen (COUNT(*))
    qint64 m_count = 0; // non-null values
    __int128 m_integerSum = 0;
    double m_realSum = 0.0;
    double m_realCompensation = 0.0;
    qint64 m_reals = 0; // values summed as doubles (NaN and infinities included)
    qint64 m_nans = 0;
    qint64 m_positiveInfinities = 0;
    qint64 m_negativeInfinities = 0;
    TDecimal m_decimalSum; // finite decimals only
    qint64 m_decimals = 0; // decimal values summed (NaN and infinities included)
    qint64 m_decimalNaNs = 0;
    qint64 m_decimalPositiveInfinities = 0;
    qint64 m_decimalNegativeInfinities = 0;
    int m_decimalScale = 0; // the largest scale seen, so 1.50 + 2 gives 3.50
    QVariant m_extreme;
    qint64 m_extremeCount = 0; // values equal to the extreme
    bool m_extremeIsReal = false; // m_extreme holds a double, also kept in m_extremeReal
    double m_extremeReal = 0.0;
    bool m_stale = false;
    OrderedPtr m_ordered;
};
