#pragma once
#include "QorPlatformGridExport.h"
// Filter criteria of a grid: conditions on columns joined in and/or/not groups, with an
// active flag, a readable filter text, update brackets and a change event. Each condition
// is checked by the one expression engine (a number meets a number by value, so 1 equals
// 1.0) and evaluated by TGridFilterMatcher (GridFilterMatch.h). They are stored as versioned
// JSON; the reader is strict and bounded (size, depth, item count) and writing and reading
// back gives equal criteria.
#include "platform/core/Exception.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

// Stored filter bytes that cannot be read (not ours, damaged, too large, too deep).
class QORPLATFORMGRID_EXPORT EGridFilterError : public Exception
{
    QOR_EXCEPTION(EGridFilterError, Exception)
};

enum class TGridFilterOperator {
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Like,
    NotLike,
    Between,
    NotBetween,
    InList,
    NotInList,
    Contains,
    NotContains,
    BeginsWith,
    EndsWith,
    IsNull,
    IsNotNull
};

enum class TGridFilterBoolOperator { And, Or, NotAnd, NotOr };

struct QORPLATFORMGRID_EXPORT TGridFilterItem
{
    QString FieldName;
    TGridFilterOperator Operator = TGridFilterOperator::Equal;
    // One value, or two (between) or several (in list) in Values.
    QVariant Value;
    QList<QVariant> Values;
    QString DisplayValue;
    bool operator==(const TGridFilterItem& other) const;
};

class QORPLATFORMGRID_EXPORT TGridFilterGroup
{
public:
    using TNode = std::variant<TGridFilterItem, std::unique_ptr<TGridFilterGroup>>;

    TGridFilterGroup() = default;
    TGridFilterGroup(const TGridFilterGroup& other);
    TGridFilterGroup& operator=(const TGridFilterGroup& other);
    TGridFilterGroup(TGridFilterGroup&&) = default;
    TGridFilterGroup& operator=(TGridFilterGroup&&) = default;

    TGridFilterBoolOperator BoolOperator = TGridFilterBoolOperator::And;

    int Count() const { return int(m_nodes.size()); }
    bool IsEmpty() const { return m_nodes.empty(); }
    const TNode& Node(int i) const { return m_nodes[size_t(i)]; }
    TGridFilterItem& AddItem(TGridFilterItem item);
    TGridFilterGroup& AddGroup(TGridFilterBoolOperator op);
    void Remove(int i);
    void Clear() { m_nodes.clear(); }
    // Removes every condition on the field, also in nested groups; empty groups go too.
    void RemoveField(const QString& fieldName);

    bool operator==(const TGridFilterGroup& other) const;

private:
    std::vector<TNode> m_nodes;
};

class QORPLATFORMGRID_EXPORT TGridFilterCriteria
{
public:
    using TChangedEvent = std::function<void()>;

    TGridFilterCriteria() = default;
    TGridFilterCriteria(const TGridFilterCriteria& other) : m_root(other.m_root), m_active(other.m_active) {}
    TGridFilterCriteria& operator=(const TGridFilterCriteria& other);

    TGridFilterGroup& Root() { return m_root; }
    const TGridFilterGroup& Root() const { return m_root; }
    bool Active() const { return m_active; }
    void SetActive(bool on);
    bool IsEmpty() const { return m_root.IsEmpty(); }

    // Changes between BeginUpdate and the matching EndUpdate raise one change event.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    // Call after changing Root() directly.
    void Changed();
    void Clear();
    // Adds a condition to the root group (and activates the filter).
    TGridFilterItem& AddItem(const QString& fieldName, TGridFilterOperator op, const QVariant& value,
                             const QString& displayValue = {});

    // The criteria as a text of the expression language ("" when empty). Raises
    // EGridFilterError for a field name that cannot be written (with ']').
    QString ExpressionText() const;
    // A readable text for the filter box ("[Name] = 'x' AND ...").
    QString FilterText() const;

    // Versioned JSON; FromJson raises EGridFilterError for anything it cannot read
    // completely (nothing is half applied: the criteria stay as they were).
    QByteArray ToJson() const;
    void LoadFromJson(const QByteArray& bytes);
    static TGridFilterCriteria FromJson(const QByteArray& bytes);

    bool operator==(const TGridFilterCriteria& other) const
    {
        return m_active == other.m_active && m_root == other.m_root;
    }

    TChangedEvent OnChanged;

    static constexpr int kFormatVersion = 1;
    static constexpr qsizetype kMaxBytes = 1 << 20;
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxItems = 10000;

private:
    TGridFilterGroup m_root;
    bool m_active = true;
    int m_updateCount = 0;
    bool m_changedPending = false;
};

// The last filters applied, most recent first, at most Capacity (ten unless changed; 0
// switches the list off), none twice.
class QORPLATFORMGRID_EXPORT TGridFilterHistory
{
public:
    static constexpr int kCapacity = 10;
    void Add(const TGridFilterCriteria& criteria);
    int Count() const { return int(m_items.size()); }
    const TGridFilterCriteria& Item(int i) const { return m_items[size_t(i)]; }
    void Clear() { m_items.clear(); }
    int Capacity() const { return m_capacity; }
    void SetCapacity(int capacity);

private:
    std::vector<TGridFilterCriteria> m_items;
    int m_capacity = kCapacity;
};

namespace GridFilterValues {
// A value as a literal of the expression language.
QORPLATFORMGRID_EXPORT QString Literal(const QVariant& value);
QORPLATFORMGRID_EXPORT QString OperatorName(TGridFilterOperator op);
// One condition as a text of the expression language (values as literals).
QORPLATFORMGRID_EXPORT QString ItemExpression(const TGridFilterItem& item);
// True for the operators that match the user's text literally (contains, does not
// contain, begins with, ends with); the language has no LIKE escape to write them exactly.
QORPLATFORMGRID_EXPORT bool IsLiteralTextOperator(TGridFilterOperator op);
} // namespace GridFilterValues
