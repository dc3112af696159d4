/*
 * Evaluates a parsed expression tree against one record or a group of records. ExprExpression owns
 * the tree, text and settings; its evaluation methods check that the tree fits the call and then
 * build a short-lived Evaluator, which walks the nodes recursively and passes along the record or
 * group. An invalid QVariant stands for NULL and flows through operators, while results out of
 * range become errors placed at the node's text. Aggregates are computed here over a group, or the
 * caller drives them row by row through AggregateNodes, NewAggregateState, AggregateOrder and
 * EvaluateArgument and feeds the results to EvaluateWithAggregates.
 */
#include "platform/expr/ExprExpression.h"

#include "platform/expr/ExprError.h"
#include "platform/expr/ExprAggregateState.h"
#include "platform/expr/ExprParser.h"
#include "platform/expr/ExprValues.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace ExprTypeInfo;
using ExprValues::IsNull;

namespace {
// One row of a group, seen as a record while an aggregate reads its argument.
class GroupRow final : public ExprRecord
{
public:
    GroupRow(const ExprRecordGroup& group, qsizetype row)
        : m_group(group)
        , m_row(row)
    {
    }
    QVariant FieldValue(int fieldIndex) const override { return m_group.FieldValue(m_row, fieldIndex); }

private:
    // Held by reference: the group has to outlive this row view, which Aggregate makes anew for
    // each row.
    const ExprRecordGroup& m_group;
    qsizetype m_row;
};

// '%' matches any run of characters, '_' exactly one.
bool LikeMatches(const QString& text, const QString& pattern, Qt::CaseSensitivity cs)
{
    // Case folding works on single UTF-16 units, so '_' also stands for one unit and not for a
    // whole surrogate pair.
    auto same = [cs](QChar a, QChar b) { return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded(); };
    // Matching needs no recursion: it remembers the last '%' seen (starP) and where in the text
    // its run currently ends (starT). On a mismatch that run grows by one unit and matching
    // resumes behind the '%'. For "abcbd" against "a%bd", the first "b" fits but "c" is not "d",
    // so the run grows to "b", then "bc", after which "bd" fits.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        // The wildcard test comes before the literal one; otherwise a '%' in the text would use up
        // the pattern's '%' as an ordinary character.
        if (p < pattern.size() && pattern.at(p) == u'%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern.at(p) == u'_' || same(pattern.at(p), text.at(t)))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Going back to the latest '%' is enough, since an earlier one could gain nothing by
            // matching more.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may consist of '%' signs alone, as these
    // also match nothing.
    while (p < pattern.size() && pattern.at(p) == u'%')
        ++p;
    return p == pattern.size();
}

template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Types whose sums an aggregate keeps as integers; the flag goes to ExprAggregateState, so the two
// places that create a state must decide it the same way.
bool IsIntegral(ExprType t)
{
    return t == ExprType::SmallInt || t == ExprType::Integer || t == ExprType::Word || t == ExprType::LargeInt
        || t == ExprType::AutoInc;
}

// Holds references to the expression's text, settings and clock, which makes it cheap to build per
// call but ties it to the expression's lifetime. Evaluation is const and stores nothing between
// nodes.
class Evaluator
{
public:
    Evaluator(const QString& text, const ExprParseSettings& settings, const std::function<QDateTime()>& clock)
        : m_text(text)
        , m_settings(settings)
        , m_clock(clock)
        , m_case(settings.filterOptions.testFlag(ExprFilterOption::CaseInsensitive) ? Qt::CaseInsensitive
                                                                                     : Qt::CaseSensitive)
    {
    }

    // Record and group may both be null. Without a record, fields can be read just inside an
    // aggregate's argument, where Aggregate supplies one; without a group, aggregates need
    // m_aggregateValues. Every operand is evaluated through here again, except for the left
    // operands of binary chains, which Chain walks in a loop.
    QVariant Eval(const ExprNode& node, const ExprRecord* record, const ExprRecordGroup* group) const
    {
        switch (node.kind) {
        case ExprNodeKind::Constant:
            return node.value;
        case ExprNodeKind::Field:
            // Reached when a field stands outside an aggregate while a group or supplied aggregate
            // values are being evaluated: it has no single row to read from.
            if (!record)
                throw EExprError(ExprErrorKind::SExprBadScope, node.name);
            return record->FieldValue(node.fieldIndex);
        case ExprNodeKind::Unary: {
            if (node.op == ExprOperator::Negate)
                return Negate(node, Eval(*node.args[0], record, group));
            // The remaining unary operator is NOT. An operand that is NULL or not readable as a
            // boolean gives NULL, not true.
            const std::optional<bool> b = Bool(Eval(*node.args[0], record, group));
            return b ? QVariant(!*b) : QVariant();
        }
        case ExprNodeKind::Binary:
            return Chain(node, record, group);
        case ExprNodeKind::Compare: {
            // A missing order means NULL or an unreadable operand, and the comparison then gives
            // NULL, so NOT (a = NULL value) does not become true either. Partial compare is
            // limited to = and <>; for < or > a trailing '*' is an ordinary character.
            const std::optional<int> order = Compare(Eval(*node.args[0], record, group),
                                                     Eval(*node.args[1], record, group), node.compareModes.front(),
                                                     node.partialCompare && IsEquality(node.op));
            return order ? QVariant(ExprComparisonHolds(node.op, *order)) : QVariant();
        }
        case ExprNodeKind::Like: {
            const QVariant text = Eval(*node.args[0], record, group);
            const QVariant pattern = Eval(*node.args[1], record, group);
            if (IsNull(text) || IsNull(pattern))
                return {};
            return LikeMatches(ExprValues::ToText(text), ExprValues::ToText(pattern), m_case);
        }
        case ExprNodeKind::In:
            return In(node, record, group);
        case ExprNodeKind::NullTest: {
            // The one test that turns NULL into a definite true or false.
            const bool isNull = IsNull(Eval(*node.args[0], record, group));
            return node.op == ExprOperator::IsNull ? isNull : !isNull;
        }
        case ExprNodeKind::Function:
            return node.IsAggregate() ? Aggregate(node, record, group) : Function(node, record, group);
        }
        return {};
    }

private:
    std::optional<bool> Bool(const QVariant& v) const
    {
        // Shortcut that avoids the general conversion, as AND/OR in a filter mostly receive
        // booleans from comparisons.
        if (v.typeId() == QMetaType::Bool) // what every comparison gives
            return *static_cast<const bool*>(v.constData());
        return ExprValues::ToBoolean(v, m_settings.trueText, m_settings.falseText);
    }

    static bool IsEquality(ExprOperator op) { return op == ExprOperator::Equal || op == ExprOperator::NotEqual; }

    [[noreturn]] void Overflow(const ExprNode& node) const
    {
        // The length is held at zero or more because mid() reads a negative length as "up to the
        // end". The node's text serves as both the detail and the offending text of the error.
        const QString text = m_text.mid(node.start, std::max<qsizetype>(node.end - node.start, 0));
        throw EExprError::At(ExprErrorKind::SExprOverflow, text, m_text, node.start, node.end);
    }

    // A binary node heads a chain: "a + b + c" is ((a + b) + c), as deep as it is long.
    // The chain is walked down its left operands and computed upwards in a loop, so a
    // generated filter of 30,000 ORs costs no stack.
    QVariant Chain(const ExprNode& top, const ExprRecord* record, const ExprRecordGroup* group) const
    {
        // Short chains (the usual filter) need no heap: a filter runs once per row.
        constexpr std::size_t kInline = 16;
        // The spine lists the chain's nodes from the top down. For a + b + c, entry 0 is the node
        // adding c and entry 1 the node adding b.
        const ExprNode* inlineSpine[kInline];
        std::vector<const ExprNode*> longSpine;
        std::size_t length = 0;
        for (const ExprNode* node = &top;; node = node->args[0].get()) {
            if (length < kInline) {
                inlineSpine[length] = node;
            } else {
                // On the 17th node the 16 inline entries move to the vector, and from then on the
                // vector holds the full spine; later nodes are simply appended.
                if (longSpine.empty())
                    longSpine.assign(inlineSpine, inlineSpine + kInline);
                longSpine.push_back(node);
            }
            ++length;
            // The chain ends at the first left operand that is not binary. This lets the loop read
            // args[0] without a check, as binary nodes have both operands.
            if (node->args[0]->kind != ExprNodeKind::Binary)
                break;
        }
        const ExprNode* const* spine = longSpine.empty() ? inlineSpine : longSpine.data();
        // The innermost left operand is the starting value; it goes through Eval because it can be
        // any other kind of node, such as a function or NOT.
        QVariant value = Eval(*spine[length - 1]->args[0], record, group);
        // Runs from the deepest node up to the top, so a - b - c computes a - b first. Right
        // operands are evaluated recursively, which means a parenthesised chain on the right does
        // use stack.
        for (std::size_t i = length; i-- > 0;) {
            const ExprNode& node = *spine[i];
            // AND/OR receive the node instead of a computed right value, so that Logical can leave
            // it unevaluated. Once a long OR is true, the remaining steps just pass true along.
            if (node.op == ExprOperator::And || node.op == ExprOperator::Or)
                value = Logical(node, value, record, group);
            else
                value = Arithmetic(node, value, Eval(*node.args[1], record, group));
        }
        return value;
    }

    // Three-valued AND/OR; the right side is not evaluated once the left decides.
    QVariant Logical(const ExprNode& node, const QVariant& leftValue, const ExprRecord* record,
                     const ExprRecordGroup* group) const
    {
        const bool isAnd = node.op == ExprOperator::And;
        const std::optional<bool> left = Bool(leftValue);
        // False decides an AND and true decides an OR; "*left != isAnd" covers both cases.
        if (left && *left != isAnd)
            return *left;
        const std::optional<bool> right = Bool(Eval(*node.args[1], record, group));
        // The right side can decide even if the left is NULL: NULL AND false is false, NULL OR
        // true is true.
        if (right && *right != isAnd)
            return *right;
        // Neither side decided, so one NULL leaves the result open: NULL AND true is NULL.
        if (!left || !right)
            return {};
        return isAnd;
    }

    QVariant Negate(const ExprNode& node, const QVariant& value) const
    {
        const std::optional<ExprValues::Number> n = ExprValues::ToExactNumber(value);
        if (!n)
            return {};
        if (!n->integer)
            return -n->d;
        // The smallest 64-bit integer has no positive counterpart, and negating it would be
        // undefined behaviour in C++.
        if (n->i == std::numeric_limits<qint64>::min())
            Overflow(node);
        return qlonglong(-n->i);
    }

    // The node's arithmetic kind, not the runtime types of the values, selects the rule. NULL on
    // either side gives NULL for each of them, concatenation included.
    QVariant Arithmetic(const ExprNode& node, const QVariant& l, const QVariant& r) const
    {
        if (IsNull(l) || IsNull(r))
            return {};
        switch (node.arithmetic) {
        case ExprArithmetic::Concat:
            return QString(ExprValues::ToText(l) + ExprValues::ToText(r));
        case ExprArithmetic::TemporalPlusNumber:
        case ExprArithmetic::TemporalMinusNumber: {
            // Wall-clock milliseconds plus the offset rounded once to milliseconds; the
            // carry of a rounded-up day lands in the next day.
            const std::optional<qint64> base = ExprValues::ToWallClockMs(l);
            const std::optional<double> offset = ExprValues::ToNumber(r);
            if (!base || !offset)
                return {};
            // The helpers report a date out of range without knowing its place in the text; the
            // error is caught and raised again through Overflow, which adds the position.
            try {
                const qint64 delta = ExprValues::DaysToMs(*offset);
                const qint64 ms =
                    node.arithmetic == ExprArithmetic::TemporalPlusNumber ? *base + delta : *base - delta;
                // A sum comes back as a DateTime, whereas a difference takes the type stored in
                // the node.
                return ExprValues::FromWallClockMs(ms, node.arithmetic == ExprArithmetic::TemporalPlusNumber
                                                           ? ExprType::DateTime
                                                           : node.type);
            } catch (const EExprError&) {
                Overflow(node);
            }
        }
        case ExprArithmetic::TemporalDifference: {
            const std::optional<qint64> a = ExprValues::ToWallClockMicros(l);
            const std::optional<qint64> b = ExprValues::ToWallClockMicros(r);
            // The difference is in days as a real number: 36 hours are 129600000000 microseconds,
            // which divided by the 86400000000 of one day gives 1.5.
            return a && b ? QVariant(double(*a - *b) / 86400000000.0) : QVariant();
        }
        case ExprArithmetic::Numeric:
            break;
        }
        const std::optional<ExprValues::Number> a = ExprValues::ToExactNumber(l);
        const std::optional<ExprValues::Number> b = ExprValues::ToExactNumber(r);
        if (!a || !b)
            return {};
        // Two integers stay exact in 64 bits, where a double would lose digits beyond 2^53.
        // Division is left out, so 7 / 2 gives 3.5 and not 3.
        if (a->integer && b->integer && node.op != ExprOperator::Divide) {
            qint64 result = 0;
            bool overflow = false;
            switch (node.op) {
            // The builtins report a result that does not fit instead of wrapping:
            // 9223372036854775807 + 1 ends in an overflow error.
            case ExprOperator::Add: overflow = __builtin_add_overflow(a->i, b->i, &result); break;
            case ExprOperator::Subtract: overflow = __builtin_sub_overflow(a->i, b->i, &result); break;
            case ExprOperator::Multiply: overflow = __builtin_mul_overflow(a->i, b->i, &result); break;
            default: return {};
            }
            if (overflow)
                Overflow(node);
            return qlonglong(result);
        }
        const double x = a->AsDouble(), y = b->AsDouble();
        double result = 0.0;
        switch (node.op) {
        case ExprOperator::Add: result = x + y; break;
        case ExprOperator::Subtract: result = x - y; break;
        case ExprOperator::Multiply: result = x * y; break;
        case ExprOperator::Divide:
            // Dividing by zero gives NULL and not an error, so one row with a zero does not stop a
            // filter over many rows. The test also covers negative zero.
            if (y == 0.0)
                return {};
            result = x / y;
            break;
        default: return {};
        }
        // Finite operands giving an infinite result: the result lies outside a double.
        if (std::isinf(result) && std::isfinite(x) && std::isfinite(y))
            Overflow(node);
        return result;
    }

    // The order of two values under the node's compare mode; nothing when either is NULL
    // or cannot be read in that mode.
    std::optional<int> Compare(const QVariant& l, const QVariant& r, ExprCompareMode mode, bool partial) const
    {
        // Checked before the mode is looked at, so the branches below deal with non-NULL values.
        if (IsNull(l) || IsNull(r) || mode == ExprCompareMode::Null)
            return std::nullopt;
        switch (mode) {
        case ExprCompareMode::String: {
            QString a = ExprValues::ToText(l);
            QString b = ExprValues::ToText(r);
            // Partial compare: 'Mei*' matches every text that starts with "Mei".
            if (partial && b.endsWith(u'*')) {
                // Cutting the left text to the pattern's length makes it a prefix test: "Meier"
                // becomes "Mei" and is equal, while "Me" stays shorter and differs. The star
                // counts just at the end of the right operand.
                b.chop(1);
                a.truncate(b.size());
            }
            const int c = a.compare(b, m_case);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case ExprCompareMode::Numeric: {
            // Fast paths for the stored kinds; everything else by the exact-number rule.
            const int lt = l.typeId(), rt = r.typeId();
            // The type ids are checked first, so constData() can be read directly without a
            // QVariant conversion.
            if (lt == QMetaType::Double && rt == QMetaType::Double)
                return ExprValues::CompareReals(*static_cast<const double*>(l.constData()),
                                                *static_cast<const double*>(r.constData()));
            const auto integer = [](const QVariant& v, int type, qint64& out) {
                if (type == QMetaType::Int)
                    out = *static_cast<const int*>(v.constData());
                else if (type == QMetaType::LongLong)
                    out = *static_cast<const qlonglong*>(v.constData());
                else
                    return false;
                return true;
            };
            qint64 a = 0, b = 0;
            // Int and LongLong may be mixed, as both are widened to qint64 first. If either side
            // has another type, a and b are ignored and the general rule below decides.
            if (integer(l, lt, a) && integer(r, rt, b))
                return Order(a, b);
            int order = 0;
            return ExprValues::CompareValuesAsNumbers(l, r, order) ? std::optional<int>(order) : std::nullopt;
        }
        case ExprCompareMode::Temporal: {
            const std::optional<qint64> a = ExprValues::ToWallClockMicros(l);
            const std::optional<qint64> b = ExprValues::ToWallClockMicros(r);
            return a && b ? std::optional<int>(Order(*a, *b)) : std::nullopt;
        }
        case ExprCompareMode::Boolean: {
            const std::optional<bool> a = Bool(l);
            const std::optional<bool> b = Bool(r);
            // As integers, false (0) sorts before true (1).
            return a && b ? std::optional<int>(Order(int(*a), int(*b))) : std::nullopt;
        }
        case ExprCompareMode::Null:
            break;
        }
        return std::nullopt;
    }

    QVariant In(const ExprNode& node, const ExprRecord* record, const ExprRecordGroup* group) const
    {
        const QVariant left = Eval(*node.args[0], record, group);
        // A NULL on the left leaves the answer open whatever the list holds, so the list is not
        // evaluated.
        if (IsNull(left))
            return {};
        bool unknown = false;
        for (std::size_t i = 1; i < node.args.size(); ++i) {
            const std::optional<int> order =
                Compare(left, Eval(*node.args[i], record, group), node.compareModes[i - 1], false);
            if (order && *order == 0)
                return true;
            // An item that cannot be compared matters only if no item matches: 3 IN (NULL, 3) is
            // true, 3 IN (1, NULL) is NULL, and 3 IN (1, 2) is false.
            unknown = unknown || !order;
        }
        return unknown ? QVariant() : QVariant(false);
    }

    // Types that are not numeric, temporal or boolean are compared as text, which then follows the
    // filter's case setting.
    ExprCompareMode ModeOf(ExprType type) const
    {
        if (IsNumeric(type))
            return ExprCompareMode::Numeric;
        if (IsTemporal(type))
            return ExprCompareMode::Temporal;
        if (type == ExprType::Boolean)
            return ExprCompareMode::Boolean;
        return ExprCompareMode::String;
    }

public:
    // How MIN and MAX order two values of an argument of this type.
    ExprAggregateState::Compare OrderFor(ExprType type) const
    {
        const ExprCompareMode mode = ModeOf(type);
        // The returned function keeps a plain pointer to this evaluator and must not outlive it.
        // Two values that cannot be ordered count as equal.
        return [this, mode](const QVariant& a, const QVariant& b) { return Compare(a, b, mode, false).value_or(0); };
    }

private:

    QVariant Aggregate(const ExprNode& node, const ExprRecord* record, const ExprRecordGroup* group) const
    {
        // Supplied values come first, because in that mode there is no group to count or read.
        if (m_aggregateValues)
            return (*m_aggregateValues)(node);
        if (!group)
            throw EExprError(ExprErrorKind::SExprNoAggFilter);
        const qsizetype rows = group->RecordCount();
        // Answered from the record count alone; COUNT(*) has no argument, so it has to return
        // before args.front() is read.
        if (node.function == ExprFunction::CountStar)
            return qlonglong(rows);
        const ExprNode& argument = *node.args.front();
        ExprAggregateState state(node.function, IsIntegral(argument.type));
        const ExprAggregateState::Compare order = OrderFor(argument.type);
        for (qsizetype row = 0; row < rows; ++row) {
            const GroupRow rowRecord(*group, row);
            // The argument sees one row and no group. An aggregate nested in it would therefore
            // raise SExprNoAggFilter instead of scanning the group again.
            state.Add(Eval(argument, &rowRecord, nullptr), order);
        }
        try {
            // The state may find its result out of range only at the end; the error is raised
            // again with the aggregate's place in the text.
            return state.Result();
        } catch (const EExprError&) {
            Overflow(node);
        }
    }

public:
    // Set while the caller supplies the values of the aggregate function nodes.
    const std::function<QVariant(const ExprNode&)>* m_aggregateValues = nullptr;

private:
    QVariant Function(const ExprNode& node, const ExprRecord* record, const ExprRecordGroup* group) const
    {
        // Handled before the arguments, since the code below reads args.front() and needs at least
        // one. An empty clock falls back to the system time; a set one lets the caller fix what
        // "now" is.
        if (node.function == ExprFunction::GetDate)
            return m_clock ? m_clock() : QDateTime::currentDateTime();
        std::vector<QVariant> args;
        for (const auto& arg : node.args)
            args.push_back(Eval(*arg, record, group));
        // NULL in the first argument makes the result NULL; further arguments are checked by the
        // function that uses them. All arguments have been evaluated by then, so an error in a
        // later one still surfaces.
        if (IsNull(args.front()))
            return {};
        switch (node.function) {
        case ExprFunction::Year:
        case ExprFunction::Month:
        case ExprFunction::Day:
        case ExprFunction::Hour:
        case ExprFunction::Minute:
        case ExprFunction::Second:
        case ExprFunction::Date:
        case ExprFunction::Time: {
            // The parts are read from a wall-clock count turned back into a QDateTime, so they
            // come from the same reading of a value that date arithmetic uses.
            const std::optional<qint64> ms = ExprValues::ToWallClockMs(args.front());
            if (!ms)
                return {};
            QDateTime dt;
            try {
                dt = ExprValues::FromWallClockMs(*ms, ExprType::DateTime).toDateTime();
            } catch (const EExprError&) {
                Overflow(node);
            }
            switch (node.function) {
            case ExprFunction::Year: return dt.date().year();
            case ExprFunction::Month: return dt.date().month();
            case ExprFunction::Day: return dt.date().day();
            case ExprFunction::Hour: return dt.time().hour();
            case ExprFunction::Minute: return dt.time().minute();
            case ExprFunction::Second: return dt.time().second();
            case ExprFunction::Date: return dt.date();
            default: return dt.time();
            }
        }
        default:
            break;
        }
        const QString text = ExprValues::ToText(args.front());
        switch (node.function) {
        case ExprFunction::Upper: return text.toUpper();
        case ExprFunction::Lower: return text.toLower();
        case ExprFunction::Substring: {
            // A missing start means 1 and a missing length is marked by -1, meaning the rest of
            // the text.
            std::optional<double> start = args.size() > 1 ? ExprValues::ToNumber(args[1]) : std::optional<double>(1);
            std::optional<double> length = args.size() > 2 ? ExprValues::ToNumber(args[2]) : std::optional<double>(-1);
            // NaN has to be sorted out here: it would pass through the clamping below, and casting
            // it to an integer is undefined.
            if (!start || !length || std::isnan(*start) || std::isnan(*length))
                return {};
            // Clamped to the text before any cast: a start or length beyond the text
            // (1E30, say) means the same as the text's end.
            const double size = double(text.size());
            // Positions are 1-based and fractions are cut off. For 'Hamburg', 4, 2 the offset is 3
            // and the result "bu"; a start of 0 or less is treated as 1, and one beyond the end
            // gives an empty text.
            const qsizetype from = qsizetype(std::clamp(std::trunc(*start), 1.0, size + 1.0)) - 1;
            // An explicit negative length acts like a missing one.
            if (*length < 0)
                return text.mid(from);
            return text.mid(from, qsizetype(std::min(std::trunc(*length), size)));
        }
        case ExprFunction::Trim:
        case ExprFunction::TrimLeft:
        case ExprFunction::TrimRight: {
            const bool custom = args.size() > 1;
            // A NULL set of characters gives NULL; it does not fall back to trimming white space.
            if (custom && IsNull(args[1]))
                return {};
            const QString chars = custom ? ExprValues::ToText(args[1]) : QString();
            // The second argument is a set of characters, not a prefix or suffix: trimming 'xxaxy'
            // with 'xy' leaves "a". Without it, white space is removed.
            auto trimmed = [&](QChar c) { return custom ? chars.contains(c) : c.isSpace(); };
            qsizetype from = 0, to = text.size();
            // The left end goes first and both loops stop where from and to meet, so a text made
            // up of trimmed characters ends as an empty one.
            if (node.function != ExprFunction::TrimRight)
                while (from < to && trimmed(text.at(from)))
                    ++from;
            if (node.function != ExprFunction::TrimLeft)
                while (to > from && trimmed(text.at(to - 1)))
                    --to;
            return text.mid(from, to - from);
        }
        default:
            return {};
        }
    }

    const QString& m_text;
    const ExprParseSettings& m_settings;
    const std::function<QDateTime()>& m_clock;
    Qt::CaseSensitivity m_case;
};
} // namespace

ExprExpression::ExprExpression() = default;
ExprExpression::ExprExpression(ExprExpression&&) noexcept = default;
ExprExpression& ExprExpression::operator=(ExprExpression&&) noexcept = default;
ExprExpression::~ExprExpression() = default;

// Parses completely before the result is filled: an error thrown by the parser leaves no
// half-built expression behind. The field indexes are taken after Parse() has run, and text and
// settings are copied because later evaluations refer to them.
ExprExpression ExprExpression::Parse(const QString& text, const ExprFieldResolver& fields,
                                     const ExprParseSettings& settings, QBitArray* dependentFields)
{
    ExprParser parser(text, fields, settings, dependentFields);
    ExprExpression result;
    result.m_root = parser.Parse();
    result.m_text = text;
    result.m_fieldIndexes = parser.FieldIndexes();
    result.m_settings = settings;
    return result;
}

// Lists the aggregate calls in the order they appear in the text. The pointers lead into this
// expression's own tree and are valid only while that tree exists.
std::vector<const ExprNode*> ExprExpression::AggregateNodes() const
{
    std::vector<const ExprNode*> result;
    if (!m_root)
        return result;
    // An explicit stack: a chain of many terms is a deep tree.
    std::vector<const ExprNode*> pending{m_root.get()};
    while (!pending.empty()) {
        const ExprNode* node = pending.back();
        pending.pop_back();
        if (node->kind == ExprNodeKind::Function && node->IsAggregate()) {
            result.push_back(node);
            continue; // no aggregate lies inside another
        }
        // Pushed in reverse so that the leftmost operand is popped first.
        for (auto it = node->args.rbegin(); it != node->args.rend(); ++it)
            pending.push_back(it->get());
    }
    std::sort(result.begin(), result.end(), [](const ExprNode* a, const ExprNode* b) { return a->start < b->start; });
    return result;
}

// Gives the caller the same kind of state that Aggregate builds for a group, so totals kept row by
// row follow the same integer or real arithmetic. COUNT(*) has no argument and takes the real
// setting.
ExprAggregateState ExprExpression::NewAggregateState(const ExprNode& aggregateNode)
{
    const bool integer = !aggregateNode.args.empty() && IsIntegral(aggregateNode.args.front()->type);
    return ExprAggregateState(aggregateNode.function, integer);
}

ExprAggregateState::Compare ExprExpression::AggregateOrder(const ExprNode& aggregateNode) const
{
    const ExprType type = aggregateNode.args.empty() ? ExprType::Unknown : aggregateNode.args.front()->type;
    // The evaluator only lives for the call; the order keeps its own copy of what it needs.
    auto evaluator = std::make_shared<Evaluator>(m_text, m_settings, m_clock);
    // The captured pointer keeps the evaluator alive, as compare holds a bare pointer to it. The
    // evaluator in turn refers to this expression's text, settings and clock, so the expression
    // has to stay in place while the order is in use.
    return [evaluator, compare = evaluator->OrderFor(type)](const QVariant& a, const QVariant& b) {
        return compare(a, b);
    };
}

// Computes what a caller adds to a state for one row. COUNT(*) has nothing to evaluate and yields
// an invalid QVariant, so the caller has to count its rows itself.
QVariant ExprExpression::EvaluateArgument(const ExprNode& aggregateNode, const ExprRecord& record) const
{
    if (aggregateNode.args.empty())
        return {};
    return Evaluator(m_text, m_settings, m_clock).Eval(*aggregateNode.args.front(), &record, nullptr);
}

QVariant ExprExpression::EvaluateWithAggregates(const std::function<QVariant(const ExprNode&)>& aggregateValue) const
{
    if (!m_root)
        throw EExprError(ExprErrorKind::SExprNothing);
    Evaluator evaluator(m_text, m_settings, m_clock);
    // The address of the parameter is enough, since the evaluator ends with this call.
    evaluator.m_aggregateValues = &aggregateValue;
    // Neither record nor group is given: a field outside an aggregate raises SExprBadScope during
    // the walk.
    return evaluator.Eval(*m_root, nullptr, nullptr);
}

ExprType ExprExpression::ResultType() const
{
    return m_root ? m_root->type : ExprType::Unknown;
}

ExprScope ExprExpression::Scope() const
{
    return m_root ? m_root->scope : ExprScope::Constant;
}

QVariant ExprExpression::Evaluate(const ExprRecord& record) const
{
    if (!m_root)
        throw EExprError(ExprErrorKind::SExprNothing);
    // Refused up front by the scope of the whole tree; constant expressions pass, as they need no
    // fields.
    if (m_root->scope == ExprScope::Aggregate)
        throw EExprError(ExprErrorKind::SExprNoAggFilter);
    return Evaluator(m_text, m_settings, m_clock).Eval(*m_root, &record, nullptr);
}

bool ExprExpression::Matches(const ExprRecord& record) const
{
    const QVariant result = Evaluate(record);
    // A filter accepts a record on a definite true: NULL and results not readable as a boolean
    // both count as no match.
    return !IsNull(result) && ExprValues::ToBoolean(result, m_settings.trueText, m_settings.falseText).value_or(false);
}

QVariant ExprExpression::EvaluateAggregate(const ExprRecordGroup& group) const
{
    if (!m_root)
        throw EExprError(ExprErrorKind::SExprNothing);
    // A plain per-record expression has no single value for a group. Constants and aggregates are
    // both allowed, so 1 + 1 evaluates here too.
    if (m_root->scope == ExprScope::Field)
        throw EExprError(ExprErrorKind::SExprNotAgg);
    return Evaluator(m_text, m_settings, m_clock).Eval(*m_root, nullptr, &group);
}
