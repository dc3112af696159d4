/*
 * Turns filter criteria into a tree of nodes bound to one dataset and tells for a record whether
 * it passes. CompileGroup walks the groups, and CompileItem checks each condition through the
 * expression parser, then picks how it will run: literal text match, direct number comparison or
 * parsed expression. Evaluate walks that tree for one record and yields true, false or unknown;
 * Matches lets only true through. A condition that does not fit is refused while compiling, before
 * a record is tested. The nodes keep plain pointers to the dataset's fields, so dataset and fields
 * must outlive the matcher.
 */
#include "platform/grid/GridFilterMatch.h"

#include "platform/core/Decimal.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetExpr.h"
#include "platform/data/ValueCompare.h"
#include "platform/expr/ExprError.h"
#include "platform/expr/ExprExpression.h"
#include "platform/expr/ExprValues.h"

#include <QStringMatcher>

namespace {

// Three-valued result of a condition: false, true or unknown (a missing value).
enum class TTruth : quint8 { False, True, Unknown };

TTruth Not(TTruth t)
{
    // Unknown stays unknown when negated, so a record with a missing value is not let in by
    // turning a group round.
    return t == TTruth::Unknown ? t : (t == TTruth::True ? TTruth::False : TTruth::True);
}

// A record of the dataset by position, for the expression engine.
class TRecordAt : public ExprRecord
{
public:
    explicit TRecordAt(const TDataSet& ds) : m_ds(ds) {}
    void SetIndex(int index) { m_index = index; }
    // fieldIndex is a position in the dataset's field list, and the record is the one last given
    // to SetIndex.
    QVariant FieldValue(int fieldIndex) const override { return m_ds.RecordValue(m_index, *m_ds.Fields()[fieldIndex]); }

private:
    const TDataSet& m_ds;
    int m_index = 0;
};

// Gives -1, 0 or 1 by comparing, not by subtracting: the difference of two qint64 values far apart
// could overflow.
template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsIntegerField(TFieldType type)
{
    return type == ftSmallint || type == ftWord || type == ftInteger || type == ftAutoInc || type == ftLargeint;
}

// Reads straight from the variant's storage, which is valid only because the type id was tested
// first. For other types it returns false and leaves out untouched, so the caller chooses the
// fallback.
bool ReadInteger(const QVariant& v, qint64& out)
{
    switch (v.typeId()) {
    case QMetaType::Int: out = *static_cast<const int*>(v.constData()); return true;
    case QMetaType::LongLong: out = *static_cast<const qlonglong*>(v.constData()); return true;
    default: return false;
    }
}

// The text of a stored value (memo bytes are UTF-8).
QString TextOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString();
    return value.toString();
}

QString ValueText(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("NULL") : TextOf(value);
}

} // namespace

// One compiled group or condition; kind tells which members count. A Literal node uses needle and,
// for the two contains operators, matcher. A FastCompare node uses compareOp and the one constant
// that number selects. Only an Expression node still holds its expression.
struct TGridFilterMatcher::TNode
{
    enum class Kind { Group, Literal, FastCompare, Expression };
    Kind kind = Kind::Expression;
    // group
    TGridFilterBoolOperator boolOp = TGridFilterBoolOperator::And;
    std::vector<std::unique_ptr<TNode>> children;
    // conditions
    const TField* field = nullptr;
    TGridFilterOperator op = TGridFilterOperator::Equal;
    // literal text
    QString needle;
    std::unique_ptr<QStringMatcher> matcher;
    // fast compare of a stored number with a constant of the field's kind
    enum class Number { Integer, Real, Decimal } number = Number::Integer;
    ExprOperator compareOp = ExprOperator::Equal;
    qint64 integer = 0;
    double real = 0;
    TDecimal decimal;
    // everything else: the engine's own evaluation of the condition
    std::unique_ptr<ExprExpression> expression;
};

namespace {

using TNode = TGridFilterMatcher::TNode;

// Values wins over Value when it has entries, so a refused list of 1, 2 and 3 is shown as "1, 2,
// 3", and a null single value as NULL. It never returns, which lets CompileItem use the field
// pointer after its null check.
[[noreturn]] void Refuse(const TGridFilterItem& item, const QString& why)
{
    const QVariant shown = item.Values.isEmpty() ? item.Value : QVariant(QVariant(item.Values).toStringList().join(QStringLiteral(", ")));
    throw EGridFilterError(QStringLiteral("Filter auf das Feld \"%1\" mit dem Wert \"%2\" ist nicht anwendbar: %3")
                               .arg(item.FieldName, ValueText(shown), why));
}

std::unique_ptr<TNode> CompileItem(const TGridFilterItem& item, const TDataSet& ds)
{
    const TField* field = ds.FindField(item.FieldName);
    if (!field)
        Refuse(item, QStringLiteral("das Feld gibt es nicht"));
    auto node = std::make_unique<TNode>();
    node->field = field;
    node->op = item.Operator;
    ExprParseSettings settings;
    settings.filterOptions = ExprFilterOption::CaseInsensitive | ExprFilterOption::NoPartialCompare;
    const bool literal = GridFilterValues::IsLiteralTextOperator(item.Operator);
    try {
        // A literal text condition is checked as the LIKE it stands for (a text field), and
        // then matched here, character for character.
        TGridFilterItem checked = item;
        // The user's text is kept out of this LIKE, where a '%' would act as a wildcard. An empty
        // pattern is enough to have the field and the operator checked.
        if (literal) {
            checked.Operator = TGridFilterOperator::Like;
            checked.Value = QString();
        }
        node->expression = std::make_unique<ExprExpression>(
            ExprExpression::Parse(GridFilterValues::ItemExpression(checked), DataSetExpr::TFieldResolver(ds), settings));
    } catch (const EGridFilterError& error) {
        Refuse(item, error.Message());
    } catch (const Exception& error) {
        Refuse(item, error.Message());
    }
    if (literal) {
        node->kind = TNode::Kind::Literal;
        // A null value becomes an empty needle, which is found in a text such as "abc"; it does
        // not turn into a test for missing values.
        node->needle = item.Value.isNull() ? QString() : TextOf(item.Value);
        if (item.Operator == TGridFilterOperator::Contains || item.Operator == TGridFilterOperator::NotContains)
            node->matcher = std::make_unique<QStringMatcher>(node->needle, Qt::CaseInsensitive);
        // The parsed LIKE served only as the check; from here on Evaluate works with needle and
        // matcher.
        node->expression.reset();
        return node;
    }
    // A plain comparison of a stored number with a constant: read without the engine.
    const ExprNode* root = node->expression->Root();
    // Field left and constant right is required, because Evaluate orders the stored value against
    // the constant in that direction. Other shapes stay with the engine.
    if (root && root->kind == ExprNodeKind::Compare && root->args.size() == 2 && root->args[0]->kind == ExprNodeKind::Field
        && root->args[1]->kind == ExprNodeKind::Constant && !root->partialCompare) {
        const QVariant& constant = root->args[1]->value;
        const TFieldType type = field->DataType();
        bool fast = false;
        // Field type and constant type must agree. On an integer field the constant 5 is taken
        // over as qint64, while 2.5 is no integer variant and stays with the engine instead of
        // being cut to 2.
        if (IsIntegerField(type) && ReadInteger(constant, node->integer)) {
            node->number = TNode::Number::Integer;
            fast = true;
        } else if (type == ftFloat && constant.typeId() == QMetaType::Double) {
            node->number = TNode::Number::Real;
            node->real = constant.toDouble();
            fast = true;
        } else if (ValueCompare::IsDecimal(type) && constant.metaType() == QMetaType::fromType<TDecimal>()) {
            node->number = TNode::Number::Decimal;
            node->decimal = constant.value<TDecimal>();
            fast = true;
        }
        // Evaluate will read the field found by name, so the parsed expression must mean that same
        // field.
        if (fast && ds.Fields()[root->args[0]->fieldIndex] == field) {
            node->kind = TNode::Kind::FastCompare;
            // Copy the operator before the expression is released: root and constant point into
            // its tree.
            node->compareOp = root->op;
            node->expression.reset();
        }
    }
    return node;
}

// Returns null when nothing is left, so a group holding only empty groups vanishes as well. If it
// were kept, an empty NotAnd group would negate its starting value true and shut out every record.
std::unique_ptr<TNode> CompileGroup(const TGridFilterGroup& group, const TDataSet& ds)
{
    auto node = std::make_unique<TNode>();
    node->kind = TNode::Kind::Group;
    node->boolOp = group.BoolOperator;
    for (int i = 0; i < group.Count(); ++i) {
        const auto& child = group.Node(i);
        if (const auto* item = std::get_if<TGridFilterItem>(&child)) {
            node->children.push_back(CompileItem(*item, ds));
        } else if (auto sub = CompileGroup(*std::get<std::unique_ptr<TGridFilterGroup>>(child), ds)) {
            node->children.push_back(std::move(sub));
        }
    }
    // An empty group says nothing (as in the filter text, where it is left out).
    return node->children.empty() ? nullptr : std::move(node);
}

TTruth Evaluate(const TNode& node, const TDataSet& ds, int record, TRecordAt& at)
{
    switch (node.kind) {
    case TNode::Kind::Group: {
        const bool isOr = node.boolOp == TGridFilterBoolOperator::Or || node.boolOp == TGridFilterBoolOperator::NotOr;
        // Start from the value that leaves the outcome to the children: false for Or, true for
        // And.
        TTruth result = isOr ? TTruth::False : TTruth::True;
        for (const auto& child : node.children) {
            const TTruth t = Evaluate(*child, ds, record, at);
            // Only a deciding value ends the loop: true for Or, false for And. Unknown is
            // remembered but the search goes on, so unknown And false gives false, which NotAnd
            // turns into true. Unknown And true stays unknown, since true does not reset it.
            if (isOr ? t == TTruth::True : t == TTruth::False) {
                result = t;
                break;
            }
            if (t == TTruth::Unknown)
                result = TTruth::Unknown;
        }
        const bool negated = node.boolOp == TGridFilterBoolOperator::NotAnd || node.boolOp == TGridFilterBoolOperator::NotOr;
        return negated ? Not(result) : result;
    }
    case TNode::Kind::Literal: {
        const QVariant value = ds.RecordValue(record, *node.field);
        // Has to come before the hit is flipped for NotContains, or a missing value would pass as
        // not containing the text.
        if (value.isNull())
            return TTruth::Unknown;
        const QString text = TextOf(value);
        bool hit = false;
        switch (node.op) {
        case TGridFilterOperator::Contains:
        case TGridFilterOperator::NotContains: hit = node.matcher->indexIn(text) >= 0; break;
        case TGridFilterOperator::BeginsWith: hit = text.startsWith(node.needle, Qt::CaseInsensitive); break;
        case TGridFilterOperator::EndsWith: hit = text.endsWith(node.needle, Qt::CaseInsensitive); break;
        default: break;
        }
        if (node.op == TGridFilterOperator::NotContains)
            hit = !hit;
        return hit ? TTruth::True : TTruth::False;
    }
    case TNode::Kind::FastCompare: {
        const QVariant value = ds.RecordValue(record, *node.field);
        if (value.isNull())
            return TTruth::Unknown;
        int order = 0;
        switch (node.number) {
        case TNode::Number::Integer: {
            qint64 i = 0;
            // A value stored in another variant type than the two ReadInteger knows is converted
            // instead.
            if (!ReadInteger(value, i))
                i = value.toLongLong();
            order = Order(i, node.integer);
            break;
        }
        case TNode::Number::Real:
            order = ExprValues::CompareReals(value.typeId() == QMetaType::Double ? *static_cast<const double*>(value.constData())
                                                                                 : value.toDouble(),
                                             node.real);
            break;
        // The column may hold integers although the constant is a decimal; they are widened to
        // TDecimal, so 3 meets 3.00 by value. A value of another type counts as unknown.
        case TNode::Number::Decimal: {
            qint64 i = 0;
            if (value.metaType() == QMetaType::fromType<TDecimal>())
                order = static_cast<const TDecimal*>(value.constData())->Compare(node.decimal);
            else if (ReadInteger(value, i))
                order = TDecimal(i).Compare(node.decimal);
            else
                return TTruth::Unknown;
            break;
        }
        }
        // order is the stored value against the constant: stored 3 and constant 5 give -1, as a
        // Less condition wants.
        return ExprComparisonHolds(node.compareOp, order) ? TTruth::True : TTruth::False;
    }
    case TNode::Kind::Expression: {
        // The reader is shared by the whole walk, so it must point at this record before the
        // expression asks for a field.
        at.SetIndex(record);
        try {
            const QVariant result = node.expression->Evaluate(at);
            if (result.isNull())
                return TTruth::Unknown;
            return result.toBool() ? TTruth::True : TTruth::False;
        } catch (const Exception&) {
            return TTruth::Unknown; // a value the condition cannot take (overflow) fails its row only
        }
    }
    }
    return TTruth::Unknown;
}

} // namespace

TGridFilterMatcher::TGridFilterMatcher(const TGridFilterCriteria& criteria, const TDataSet& dataSet) : m_ds(dataSet)
{
    m_root = CompileGroup(criteria.Root(), dataSet);
}

// Defined here because the header only declares TNode, and unique_ptr needs the full type to
// delete it.
TGridFilterMatcher::~TGridFilterMatcher() = default;

bool TGridFilterMatcher::Matches(int recordIndex) const
{
    // No root means that no condition was left after compiling, so nothing can hold a record back.
    if (!m_root)
        return true;
    TRecordAt at(m_ds);
    return Evaluate(*m_root, m_ds, recordIndex, at) == TTruth::True;
}
