/*
 * Compiles a dataset's filter text into a predicate that tests one row at a time, and maps field
 * types, field lookups and filter options to the expression engine's own. The text is parsed once,
 * with field names resolved to positions in Fields(). A parsed tree of a simple enough shape is
 * also flattened into a list of tests that read the row store directly; otherwise the predicate
 * evaluates the tree through the record adapter. Both paths have to accept the same rows, so a
 * change in how the engine compares numbers or treats NULL needs a matching change in the stored
 * tests.
 */
#include "platform/data/DataSetExpr.h"

#include "platform/expr/ExprNode.h"
#include "platform/expr/ExprValues.h"

#include <cmath>

namespace DataSetExpr {

namespace {

// The common filter, tested on the stored values in place: AND, OR, NOT, IS [NOT] NULL and
// comparisons of a stored field with a number, three-valued as the engine evaluates them.
// Any other shape is left to the engine (Build answers false).
class TStoredFilter
{
public:
    // After false the list may be half built, so Test must not be called on it. After true the
    // root stands at index 0, where Test starts by default.
    bool Build(const TDataSet& dataSet, const ExprNode& root)
    {
        m_tests.clear();
        return Add(dataSet, root, 0) >= 0;
    }

    // 1 true, 0 false, -1 unknown (NULL).
    int Test(const TRowStore& store, TRowId row, int at = 0) const
    {
        const TTest& test = m_tests[size_t(at)];
        switch (test.kind) {
        case TTest::And:
        case TTest::Or: {
            const bool isAnd = test.kind == TTest::And;
            const int left = Test(store, row, test.left);
            // A left side that settles the answer skips the right one: false for AND, true for OR.
            // Unknown does not settle it, since NULL AND false is still false and NULL OR true is
            // still true.
            if (left == (isAnd ? 0 : 1))
                return left;
            const int right = Test(store, row, test.right);
            if (right == (isAnd ? 0 : 1))
                return right;
            // Neither side was decisive, so without an unknown both are 1 for AND or both 0 for
            // OR, and left is the answer.
            return left < 0 || right < 0 ? -1 : left;
        }
        case TTest::Not: {
            const int inner = Test(store, row, test.left);
            // Unknown has to stay -1 here; 1 - (-1) would give 2.
            return inner < 0 ? -1 : 1 - inner;
        }
        case TTest::IsNull:
        case TTest::IsNotNull: {
            const QVariant* stored = store.StoredValue(row, test.column);
            const bool isNull = stored ? ExprValues::IsNull(*stored) : ExprValues::IsNull(store.Value(row, test.column));
            // One equality serves both kinds: for IsNotNull the left side is false, so a non-null
            // value gives false == false and the result 1.
            return (test.kind == TTest::IsNull) == isNull ? 1 : 0;
        }
        case TTest::Compare: {
            // Declared outside the if because stored may point at it until the comparison is done.
            QVariant scratch;
            const QVariant* stored = store.StoredValue(row, test.column);
            if (!stored) {
                scratch = store.Value(row, test.column);
                stored = &scratch;
            }
            int order;
            switch (stored->typeId()) {
            case QMetaType::Double: {
                const double v = *static_cast<const double*>(stored->constData());
                // CompareIntegerToReal takes the integer first, so its sign is turned to order the
                // stored value against the constant: for stored 2.5 and constant 3 it puts 3
                // above, and the negation says below.
                order = test.integer ? -ExprValues::CompareIntegerToReal(test.i, v) : ExprValues::CompareReals(v, test.d);
                break;
            }
            case QMetaType::Int:
            case QMetaType::LongLong: {
                const qint64 v = stored->typeId() == QMetaType::Int ? *static_cast<const int*>(stored->constData())
                                                                     : *static_cast<const qlonglong*>(stored->constData());
                // Two integers are compared as integers, because a double cannot tell
                // 9007199254740993 from 9007199254740992.
                order = test.integer ? (v < test.i ? -1 : (v > test.i ? 1 : 0)) : ExprValues::CompareIntegerToReal(v, test.d);
                break;
            }
            default: {
                if (ExprValues::IsNull(*stored))
                    return -1;
                // A value that cannot be compared as a number counts as unknown, like NULL, so a
                // NOT around the comparison does not let the row in either.
                if (!ExprValues::CompareValuesAsNumbers(*stored, test.constant, order))
                    return -1;
                break;
            }
            }
            // The range check depends on the comparison operators standing together in
            // ExprOperator, from Equal to GreaterEqual.
            if (test.op < ExprOperator::Equal || test.op > ExprOperator::GreaterEqual)
                return -1;
            return ExprComparisonHolds(test.op, order) ? 1 : 0;
        }
        }
        return -1;
    }

private:
    // One node of the flattened tree. left and right are indexes into m_tests and column is a
    // zero-based store column, with -1 for unused. The number is read from i when integer is set
    // and from d otherwise; constant serves stored types other than int, qlonglong and double.
    // kind must stay the first member, because Add's brace initialisers set only that one.
    struct TTest
    {
        enum Kind { And, Or, Not, IsNull, IsNotNull, Compare } kind;
        int left = -1;
        int right = -1;
        int column = -1;
        ExprOperator op = ExprOperator::None;
        bool integer = false;
        qint64 i = 0;
        double d = 0;
        QVariant constant;
    };

    // FieldNo counts from 1, so FieldNo 3 is column 2. Calculated fields and fields without a
    // positive FieldNo give -1, which sends the whole filter to the engine.
    static int ColumnOf(const TDataSet& dataSet, const ExprNode& node)
    {
        if (node.kind != ExprNodeKind::Field || node.fieldIndex < 0 || node.fieldIndex >= dataSet.FieldCount())
            return -1;
        const TField* field = dataSet.Fields()[node.fieldIndex];
        return field->Calculated() || field->FieldNo() <= 0 ? -1 : field->FieldNo() - 1;
    }

    // Index of the test made from the node, -1 when the node has another shape.
    int Add(const TDataSet& dataSet, const ExprNode& node, int depth)
    {
        // The depth limit also bounds the recursion in Test, which walks down the same tree.
        if (depth > 32 || m_tests.size() > 256) // long generated filters go to the engine
            return -1;
        // Taken before the children are added, so a parent comes before its children and the root
        // gets 0.
        const int at = int(m_tests.size());
        switch (node.kind) {
        case ExprNodeKind::Binary: {
            if (node.op != ExprOperator::And && node.op != ExprOperator::Or)
                return -1;
            m_tests.push_back({node.op == ExprOperator::And ? TTest::And : TTest::Or});
            const int left = Add(dataSet, *node.args[0], depth + 1);
            const int right = left < 0 ? -1 : Add(dataSet, *node.args[1], depth + 1);
            if (right < 0)
                return -1;
            // The entry is looked up again by index because adding the children can reallocate the
            // vector, which would leave an earlier reference dangling.
            m_tests[size_t(at)].left = left;
            m_tests[size_t(at)].right = right;
            return at;
        }
        case ExprNodeKind::Unary: {
            if (node.op != ExprOperator::Not)
                return -1;
            m_tests.push_back({TTest::Not});
            const int inner = Add(dataSet, *node.args[0], depth + 1);
            if (inner < 0)
                return -1;
            m_tests[size_t(at)].left = inner;
            return at;
        }
        case ExprNodeKind::NullTest: {
            const int column = ColumnOf(dataSet, *node.args[0]);
            if (column < 0)
                return -1;
            TTest test{node.op == ExprOperator::IsNull ? TTest::IsNull : TTest::IsNotNull};
            test.column = column;
            m_tests.push_back(test);
            return at;
        }
        case ExprNodeKind::Compare: {
            // Test can only order two numbers, so more than one compare mode, a mode other than
            // Numeric or a partial match is refused.
            if (node.compareModes.size() != 1 || node.compareModes.front() != ExprCompareMode::Numeric
                || node.partialCompare)
                return -1;
            const ExprNode* field = node.args[0].get();
            const ExprNode* constant = node.args[1].get();
            ExprOperator op = node.op;
            if (field->kind == ExprNodeKind::Constant) { // 500 < amount is amount > 500
                std::swap(field, constant);
                // Equality reads the same both ways and keeps its operator. With constants on both
                // sides the swap still leaves a constant in field, and ColumnOf refuses it.
                switch (op) {
                case ExprOperator::Less: op = ExprOperator::Greater; break;
                case ExprOperator::LessEqual: op = ExprOperator::GreaterEqual; break;
                case ExprOperator::Greater: op = ExprOperator::Less; break;
                case ExprOperator::GreaterEqual: op = ExprOperator::LessEqual; break;
                default: break;
                }
            }
            const int column = ColumnOf(dataSet, *field);
            if (column < 0 || constant->kind != ExprNodeKind::Constant)
                return -1;
            const std::optional<ExprValues::Number> number = ExprValues::ToExactNumber(constant->value);
            if (!number)
                return -1;
            TTest test{TTest::Compare};
            test.column = column;
            test.op = op;
            test.integer = number->integer;
            test.i = number->i;
            test.d = number->d;
            test.constant = number->ToVariant();
            m_tests.push_back(test);
            return at;
        }
        default:
            return -1;
        }
    }

    std::vector<TTest> m_tests;
};

} // namespace

ExprType ToExprType(TFieldType type)
{
    switch (type) {
    case ftString: return ExprType::String;
    case ftWideString: return ExprType::WideString;
    case ftFixedChar: return ExprType::FixedChar;
    case ftMemo: return ExprType::Memo;
    case ftWideMemo: return ExprType::WideMemo;
    case ftSmallint: return ExprType::SmallInt;
    case ftWord: return ExprType::Word;
    case ftInteger: return ExprType::Integer;
    case ftAutoInc: return ExprType::AutoInc;
    case ftLargeint: return ExprType::LargeInt;
    case ftFloat: return ExprType::Float;
    case ftBCD: case ftFMTBCD: return ExprType::Bcd;
    case ftCurrency: return ExprType::Currency;
    case ftBoolean: return ExprType::Boolean;
    case ftDate: return ExprType::Date;
    case ftTime: return ExprType::Time;
    case ftDateTime: return ExprType::DateTime;
    case ftTimeStamp: return ExprType::TimeStamp;
    case ftBlob: return ExprType::Blob;
    case ftBytes: return ExprType::Bytes;
    case ftVarBytes: return ExprType::VarBytes;
    case ftGuid: return ExprType::Guid;
    case ftVariant: case ftUnknown: return ExprType::Unsupported;
    }
    return ExprType::Unsupported;
}

// The index returned here is the one FieldValue later receives, so both must count positions in
// Fields().
std::optional<ExprFieldInfo> TFieldResolver::FindField(const QString& name) const
{
    const TField* field = m_dataSet.FindField(name);
    if (!field)
        return std::nullopt;
    ExprFieldInfo info;
    info.index = field->Index();
    info.type = ToExprType(field->DataType());
    info.size = field->Size();
    info.calculated = field->Calculated();
    return info;
}

// There is no range check: the index must come from FindField on the same dataset, with its field
// list unchanged since.
QVariant TCurrentRecord::FieldValue(int fieldIndex) const
{
    return m_dataSet.Fields()[fieldIndex]->Value();
}

ExprFilterOptions ToExprOptions(TFilterOptions options)
{
    ExprFilterOptions result;
    if (options.testFlag(foCaseInsensitive))
        result |= ExprFilterOption::CaseInsensitive;
    if (options.testFlag(foNoPartialCompare))
        result |= ExprFilterOption::NoPartialCompare;
    return result;
}

TDataSet::TFilterCompiler DefaultFilterCompiler()
{
    return [](TDataSet& dataSet, const QString& text, TFilterOptions options) -> TDataSet::TFilterPredicate {
        ExprParseSettings settings;
        settings.parserOptions = ExprParserOption::ExtendedSyntax;
        settings.filterOptions = ToExprOptions(options);
        // Held by shared pointer so that copies of the predicate share one parsed expression. The
        // resolver is a temporary that lives only through the parse.
        auto expression = std::make_shared<ExprExpression>(
            ExprExpression::Parse(text, TFieldResolver(dataSet), settings));
        auto stored = std::make_shared<TStoredFilter>();
        if (expression->Root() && stored->Build(dataSet, *expression->Root()))
            return [expression, stored](TDataSet& ds) {
                const TRowId row = ds.FilterRow();
                // Only 1 accepts the row, so unknown rejects it like false: a NULL amount fails
                // both amount > 5 and NOT (amount > 5). Without a row number or a store the parsed
                // expression decides instead, which is why this predicate keeps it too.
                if (row >= 0 && ds.StorePtr())
                    return stored->Test(*ds.StorePtr(), row) == 1;
                return expression->Matches(TCurrentRecord(ds));
            };
        return [expression](TDataSet& ds) { return expression->Matches(TCurrentRecord(ds)); };
    };
}

} // namespace DataSetExpr
