/*
 * Keeps the running value of one aggregate while values are added and removed, and works it out on
 * demand in Result. SUM and AVG sort each number into one of three sums, for integers, doubles and
 * decimals, and Result picks the result type by which of them were used. MIN and MAX keep either
 * one extreme with a count of its equals, or, after BeginOrdered, the whole group in an ordered
 * set. Losing the last extreme without that set marks the state stale. To rebuild, the caller
 * resets the state, calls BeginOrdered if order is wanted, adds the group's values and calls
 * EndOrdered.
 */
#include "platform/expr/ExprAggregateState.h"

#include "platform/expr/ExprError.h"
#include "platform/expr/ExprValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {
// Orders two values for a kept MIN/MAX: doubles and integers directly, anything else by
// the aggregate's order function.
struct OrderedLess
{
    ExprAggregateState::Compare compare;
    bool operator()(const QVariant& a, const QVariant& b) const
    {
        // The direct comparisons spare a call through std::function at each step of a sort or
        // lookup. They need both values to be of the same type; an int beside a double goes to
        // `compare`.
        const int ta = a.typeId(), tb = b.typeId();
        if (ta == QMetaType::Double && tb == QMetaType::Double)
            return ExprValues::CompareReals(*static_cast<const double*>(a.constData()),
                                            *static_cast<const double*>(b.constData()))
                < 0;
        if (ta == tb && ta == QMetaType::Int)
            return *static_cast<const int*>(a.constData()) < *static_cast<const int*>(b.constData());
        if (ta == tb && ta == QMetaType::LongLong)
            return *static_cast<const qlonglong*>(a.constData()) < *static_cast<const qlonglong*>(b.constData());
        return compare(a, b) < 0;
    }
};
// Doubles in CompareReals' order (NaN after every number and equal to itself), inline.
struct RealLess
{
    bool operator()(double a, double b) const
    {
        // Plain < is false both ways between NaN and any number, which would make NaN equal to all
        // of them and break the set's order. Here 1 < NaN holds, while NaN < 1 and NaN < NaN do
        // not.
        if (std::isnan(a))
            return false;
        return std::isnan(b) || a < b;
    }
};

bool IsReal(const QVariant& value)
{
    return value.typeId() == QMetaType::Double;
}

double RealOf(const QVariant& value)
{
    return *static_cast<const double*>(value.constData());
}
} // namespace

// A group's values in order: as plain doubles while every value is one (the usual
// amount column, a fraction of the memory and time), else as values.
struct ExprAggregateState::Ordered
{
    explicit Ordered(const Compare& compare) : values(OrderedLess{compare}) {}

    void Insert(const QVariant& value)
    {
        // The first value that is not a double moves the whole group over to `values`, and it
        // stays there even if that value is erased later.
        if (realsOnly && IsReal(value)) {
            reals.insert(RealOf(value));
            return;
        }
        ToValues();
        values.insert(value);
    }
    void Erase(const QVariant& value)
    {
        if (realsOnly) {
            if (!IsReal(value))
                return; // not among the doubles
            // Erasing through the iterator takes out one entry. Erasing by key would remove all
            // equal values, though only one row has left the group.
            const auto it = reals.find(RealOf(value));
            if (it != reals.end())
                reals.erase(it);
            return;
        }
        const auto it = values.find(value);
        if (it != values.end())
            values.erase(it);
    }
    QVariant First() const
    {
        // An empty group gives a null QVariant, since begin() of an empty set must not be read.
        if (realsOnly)
            return reals.empty() ? QVariant() : QVariant(*reals.begin());
        return values.empty() ? QVariant() : *values.begin();
    }
    QVariant Last() const
    {
        if (realsOnly)
            return reals.empty() ? QVariant() : QVariant(*reals.rbegin());
        return values.empty() ? QVariant() : *values.rbegin();
    }
    void ToValues()
    {
        if (!realsOnly)
            return;
        // The doubles come out in the order `values` uses for doubles, so each one belongs at the
        // end and the hint saves the search.
        for (double real : reals)
            values.emplace_hint(values.end(), real);
        reals.clear();
        realsOnly = false;
    }
    void Settle()
    {
        // An empty `pending` counts as all doubles, so an empty group starts in the cheaper form.
        if (std::all_of(pending.begin(), pending.end(), IsReal)) {
            std::vector<double> sorted;
            sorted.reserve(pending.size());
            for (const QVariant& value : pending)
                sorted.push_back(RealOf(value));
            pending = {};
            // Sorting a flat vector once and appending with a hint at the end is cheaper than
            // searching the tree for each value. The sort must use the same order as the set, or
            // the hints would be wrong.
            std::sort(sorted.begin(), sorted.end(), RealLess());
            for (double real : sorted)
                reals.emplace_hint(reals.end(), real);
        } else {
            realsOnly = false;
            // value_comp() hands out the set's own comparator, with the caller's order function
            // inside.
            std::sort(pending.begin(), pending.end(), values.value_comp());
            for (QVariant& value : pending)
                values.emplace_hint(values.end(), std::move(value));
            pending = {};
        }
        building = false;
    }

    // Only one of the two sets holds values at a time: `reals` while realsOnly is true, `values`
    // afterwards.
    std::multiset<double, RealLess> reals;
    std::multiset<QVariant, OrderedLess> values;
    bool realsOnly = true;
    bool building = true;
    std::vector<QVariant> pending; // collected while building, sorted once at the end
};

// These members are defined here because unique_ptr needs the complete type Ordered to destroy it,
// and the header only declares it.
ExprAggregateState::OrderedPtr::OrderedPtr() = default;
ExprAggregateState::OrderedPtr::OrderedPtr(const OrderedPtr&) {}
ExprAggregateState::OrderedPtr::OrderedPtr(OrderedPtr&&) noexcept = default;
// The target drops its own set, because that set describes the values it held before the
// assignment. Assigning a state to itself keeps the set.
ExprAggregateState::OrderedPtr& ExprAggregateState::OrderedPtr::operator=(const OrderedPtr& other)
{
    if (this != &other)
        p.reset();
    return *this;
}
ExprAggregateState::OrderedPtr& ExprAggregateState::OrderedPtr::operator=(OrderedPtr&&) noexcept = default;
ExprAggregateState::OrderedPtr::~OrderedPtr() = default;

// Creates only the ordered store and leaves the row counts alone. Reset() has to come before this
// call: without it the values added again would be counted twice, and after it the new store would
// be lost.
void ExprAggregateState::BeginOrdered(const Compare& compare)
{
    if (m_function != ExprFunction::Min && m_function != ExprFunction::Max)
        return;
    m_ordered.p = std::make_unique<Ordered>(compare);
}

// May be called more than once, and Remove and Result call it too; only the first call after
// BeginOrdered sorts. The state is no longer stale then, because the set can name the next extreme
// itself.
void ExprAggregateState::EndOrdered()
{
    Ordered* ordered = m_ordered.p.get();
    if (!ordered || !ordered->building)
        return;
    ordered->Settle();
    m_stale = false;
}

// `sign` is 1 to add and -1 to take back, so both directions run through the same code and the
// counters return to where they were.
void ExprAggregateState::AddNumber(qint64 integer, double real, bool isInteger, int sign)
{
    if (isInteger) {
        // Widening to 128 bits comes before the negation, because the negative of the smallest
        // qint64 does not fit into 64 bits.
        m_integerSum += sign > 0 ? __int128(integer) : -__int128(integer);
        return;
    }
    m_reals += sign;
    // NaN and infinities are counted and kept out of the sum: once inside they could not be
    // subtracted again, as infinity minus infinity is NaN.
    if (std::isnan(real)) {
        m_nans += sign;
    } else if (std::isinf(real)) {
        (real > 0 ? m_positiveInfinities : m_negativeInfinities) += sign;
    } else {
        // Neumaier's compensated sum keeps the low bits that plain addition drops.
        const double x = sign > 0 ? real : -real;
        // Example: with 1e16 in the sum, adding 1 leaves t at 1e16 and puts the lost 1 into the
        // compensation. Removing 1e16 then brings the sum to 0, and sum plus compensation still
        // gives 1.
        const double t = m_realSum + x;
        m_realCompensation += std::fabs(m_realSum) >= std::fabs(x) ? (m_realSum - t) + x : (x - t) + m_realSum;
        m_realSum = t;
    }
    if (m_reals == 0) { // no doubles left: drop what rounding left behind
        m_realSum = 0.0;
        m_realCompensation = 0.0;
    }
}

void ExprAggregateState::AddDecimal(const TDecimal& value, int sign)
{
    m_decimals += sign;
    switch (value.GetKind()) {
    case TDecimal::Kind::NaN: m_decimalNaNs += sign; break;
    case TDecimal::Kind::Infinity: m_decimalPositiveInfinities += sign; break;
    case TDecimal::Kind::NegInfinity: m_decimalNegativeInfinities += sign; break;
    case TDecimal::Kind::Finite:
        m_decimalSum += sign > 0 ? value : -value;
        m_decimalScale = std::max(m_decimalScale, value.Scale());
        break;
    }
    // With the last decimal gone, the next one sets the scale afresh.
    if (m_decimals == 0) {
        m_decimalSum = TDecimal();
        m_decimalScale = 0;
    }
}

namespace {
bool IsDecimal(const QVariant& value)
{
    return value.typeId() == qMetaTypeId<TDecimal>();
}

// Order function for AddInteger and AddRealValue, whose callers pass none.
int NumberOrder(const QVariant& a, const QVariant& b)
{
    int order = 0;
    ExprValues::CompareValuesAsNumbers(a, b, order);
    return order;
}
} // namespace

void ExprAggregateState::AddInteger(qint64 value)
{
    // MIN and MAX need the value itself, so it goes through Add, which does its own counting. The
    // other functions skip the QVariant.
    if (m_function == ExprFunction::Min || m_function == ExprFunction::Max) {
        Add(QVariant(qlonglong(value)), NumberOrder);
        return;
    }
    ++m_rows;
    ++m_count;
    AddNumber(value, 0.0, true, 1);
}

// The slow way of AddReal for MIN and MAX, taken when there is no double extreme to compare with,
// the state is stale or the ordered set is kept.
void ExprAggregateState::AddRealValue(double value)
{
    Add(QVariant(value), NumberOrder);
}

void ExprAggregateState::AddStored(const QVariant& value, const Compare& compare)
{
    // Whatever the short comparison cannot decide goes to Add: a kept set, an empty or stale
    // state, NULL, or a value of another type than the extreme.
    if ((m_function != ExprFunction::Min && m_function != ExprFunction::Max) || m_ordered.p || m_count == 0
        || m_stale || ExprValues::IsNull(value) || value.typeId() != m_extreme.typeId()) {
        Add(value, compare);
        return;
    }
    int order;
    switch (value.typeId()) {
    case QMetaType::Double:
        order = ExprValues::CompareReals(*static_cast<const double*>(value.constData()),
                                         *static_cast<const double*>(m_extreme.constData()));
        break;
    case QMetaType::Int: {
        const int a = *static_cast<const int*>(value.constData()), b = *static_cast<const int*>(m_extreme.constData());
        order = a < b ? -1 : (a > b ? 1 : 0);
        break;
    }
    case QMetaType::LongLong: {
        const qlonglong a = *static_cast<const qlonglong*>(value.constData());
        const qlonglong b = *static_cast<const qlonglong*>(m_extreme.constData());
        order = a < b ? -1 : (a > b ? 1 : 0);
        break;
    }
    default:
        Add(value, compare);
        return;
    }
    // Counting waits until the type is known to be handled here, because Add counts the row itself
    // and would otherwise count it twice.
    ++m_rows;
    ++m_count;
    if (order == 0)
        ++m_extremeCount;
    else if (m_function == ExprFunction::Min ? order < 0 : order > 0)
        SetExtreme(value, 1);
}

void ExprAggregateState::Add(const QVariant& value, const Compare& compare)
{
    ++m_rows;
    if (ExprValues::IsNull(value))
        return;
    ++m_count;
    switch (m_function) {
    case ExprFunction::Sum:
    case ExprFunction::Avg: {
        if (IsDecimal(value)) {
            AddDecimal(*static_cast<const TDecimal*>(value.constData()), 1); // read in place, not copied
            return;
        }
        const std::optional<ExprValues::Number> n = ExprValues::ToExactNumber(value);
        if (!n) {
            --m_count; // no number: not summed, not counted
            return;
        }
        AddNumber(n->i, n->d, n->integer, 1);
        return;
    }
    case ExprFunction::Min:
    case ExprFunction::Max: {
        // With a kept set m_extreme is not updated; Result reads the ends of the set instead.
        if (Ordered* ordered = m_ordered.p.get()) {
            if (ordered->building)
                ordered->pending.push_back(value);
            else
                ordered->Insert(value);
            return;
        }
        // m_count already includes this value, so 1 means it is the first one and becomes the
        // extreme without a comparison.
        if (m_count == 1) {
            SetExtreme(value, 1);
            m_stale = false;
            return;
        }
        // A stale state still holds the removed extreme. If 9 left the maximum of 3, 7 and 9 and 5
        // arrives, taking 5 would forget the 7, so the value is only counted and the rescan finds
        // it.
        if (m_stale)
            return;
        const int order = compare(value, m_extreme);
        if (order == 0)
            ++m_extremeCount;
        else if (m_function == ExprFunction::Min ? order < 0 : order > 0)
            SetExtreme(value, 1);
        return;
    }
    default:
        return;
    }
}

// Takes back what Add did, so it needs the value in the type it was added with: 2 added as an
// integer and removed as 2.0 would leave the integer sum too high and the count of doubles below
// zero.
void ExprAggregateState::Remove(const QVariant& value, const Compare& compare)
{
    --m_rows;
    if (ExprValues::IsNull(value))
        return;
    --m_count;
    switch (m_function) {
    case ExprFunction::Sum:
    case ExprFunction::Avg: {
        if (IsDecimal(value)) {
            AddDecimal(*static_cast<const TDecimal*>(value.constData()), -1);
            return;
        }
        const std::optional<ExprValues::Number> n = ExprValues::ToExactNumber(value);
        if (!n) {
            // Add did not count this value either, so the decrement above is undone; otherwise AVG
            // would divide by too small a count.
            ++m_count;
            return;
        }
        AddNumber(n->i, n->d, n->integer, -1);
        return;
    }
    case ExprFunction::Min:
    case ExprFunction::Max:
        if (Ordered* ordered = m_ordered.p.get()) {
            // Values still waiting in `pending` are sorted in first, since Erase looks only in the
            // sets.
            EndOrdered();
            ordered->Erase(value);
            return;
        }
        // Taking one 9 from the maximum of 4, 9, 9 lowers m_extremeCount to 1 and the 9 stands;
        // taking the second makes the state stale. An emptied group is not stale, since its
        // extreme is known to be none.
        if (m_count == 0) {
            SetExtreme(QVariant(), 0);
            m_stale = false;
        } else if (!m_stale && compare(value, m_extreme) == 0 && --m_extremeCount == 0) {
            m_stale = true; // the last extreme left; only the group's rows can tell the next one
        }
        return;
    default:
        return;
    }
}

QVariant ExprAggregateState::Result() const
{
    switch (m_function) {
    case ExprFunction::CountStar: return qlonglong(m_rows);
    case ExprFunction::Count: return qlonglong(m_count);
    case ExprFunction::Min:
    case ExprFunction::Max:
        if (Ordered* ordered = m_ordered.p.get()) {
            // Lets Result be asked before EndOrdered: the waiting values are sorted in now, which
            // changes how they are stored but not which values the group has.
            const_cast<ExprAggregateState*>(this)->EndOrdered();
            return m_function == ExprFunction::Min ? ordered->First() : ordered->Last();
        }
        // While NeedsRescan() is true this is still the removed extreme, so the caller has to
        // rebuild before asking.
        return m_count ? m_extreme : QVariant();
    case ExprFunction::Sum:
    case ExprFunction::Avg: break;
    default: return {};
    }
    // SUM and AVG over no values are NULL, not 0.
    if (m_count == 0)
        return {};
    if (m_decimals > 0 && m_reals == 0)
        return DecimalResult();
    if (m_function == ExprFunction::Sum && m_integerArgument && m_reals == 0) {
        // The range is checked only here, so a running sum may leave 64 bits for a while and come
        // back without an error.
        if (m_integerSum > std::numeric_limits<qint64>::max() || m_integerSum < std::numeric_limits<qint64>::min())
            throw EExprError(ExprErrorKind::SExprOverflow, QStringLiteral("SUM"));
        return qlonglong(m_integerSum);
    }
    // Also the way for AVG of integers: 1 and 2 give 3.0 / 2 = 1.5.
    double sum;
    if (m_nans > 0 || (m_positiveInfinities > 0 && m_negativeInfinities > 0))
        sum = std::numeric_limits<double>::quiet_NaN();
    else if (m_positiveInfinities > 0)
        sum = std::numeric_limits<double>::infinity();
    else if (m_negativeInfinities > 0)
        sum = -std::numeric_limits<double>::infinity();
    else
        sum = (m_realSum + m_realCompensation) + double(m_integerSum) + m_decimalSum.ToDouble();
    return m_function == ExprFunction::Sum ? sum : sum / double(m_count);
}

QVariant ExprAggregateState::DecimalResult() const
{
    const auto special = [](const char* text) { return QVariant::fromValue(*TDecimal::Parse(std::string_view(text))); };
    if (m_decimalNaNs > 0 || (m_decimalPositiveInfinities > 0 && m_decimalNegativeInfinities > 0))
        return QVariant::fromValue(TDecimal::NaN());
    if (m_decimalPositiveInfinities > 0)
        return special("Infinity");
    if (m_decimalNegativeInfinities > 0)
        return special("-Infinity");
    // Integers summed beside the decimals join exactly, through their digits.
    const std::string integerDigits = [this] {
        // The remainder of a negative number is zero or negative, so each digit is negated by
        // itself and v never is. For -42 the digits are 2, then 4, and the sign goes in front; a
        // sum of 0 still yields "0", as the loop runs at least once.
        __int128 v = m_integerSum;
        const bool negative = v < 0;
        std::string digits;
        do {
            const int d = int(v % 10);
            digits.insert(digits.begin(), char('0' + (d < 0 ? -d : d)));
            v /= 10;
        } while (v != 0);
        return negative ? "-" + digits : digits;
    }();
    // No finite decimal summed had more digits after the point than m_decimalScale, so the
    // rounding sets the scale and cuts off nothing.
    const TDecimal sum = (m_decimalSum + *TDecimal::Parse(std::string_view(integerDigits))).Rounded(m_decimalScale);
    if (m_function == ExprFunction::Sum)
        return QVariant::fromValue(sum);
    // At least 16 digits after the point, as the server's avg(numeric) gives.
    return QVariant::fromValue(sum.Divide(TDecimal(m_count), std::max(m_decimalScale, 16)));
}
