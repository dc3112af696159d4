#include "platform/data/ClientDataSet.h"
#include "platform/data/SortKeyColumn.h"

#include "platform/data/DataSetExpr.h"
#include "platform/data/ValueCompare.h"
#include "platform/expr/ExprError.h"
#include "platform/expr/ExprExpression.h"
#include "platform/expr/ExprValues.h"

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <mutex>
#include <numeric>

namespace {

QString Label(const TDataSet& ds)
{
    return ds.Name().isEmpty() ? QString::fromLatin1(ds.metaObject()->className()) : ds.Name();
}

bool ListContains(const QString& list, const QString& name)
{
    for (const QString& item : list.split(u';', Qt::SkipEmptyParts))
        if (item.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The rows of one group, as the expression engine reads them for an aggregate. Field
// positions are resolved to store columns once per group, not once per value.
class TGroupRows : public ExprRecordGroup
{
public:
    TGroupRows(const TClientDataSet& ds, int first, int last)
        : m_ds(ds), m_store(*ds.StorePtr()), m_first(first), m_last(last)
    {
        m_columns.reserve(size_t(ds.FieldCount()));
        for (const TField* field : ds.Fields())
            m_columns.push_back(field->FieldNo() - 1);
    }
    qsizetype RecordCount() const override { return m_last - m_first; }
    QVariant FieldValue(qsizetype row, int fieldIndex) const override
    {
        const int column = m_columns[size_t(fieldIndex)];
        return column < 0 ? QVariant() : m_store.Value(m_ds.RowAtPosition(m_first + int(row)), column);
    }

private:
    const TClientDataSet& m_ds;
    const TRowStore& m_store;
    std::vector<int> m_columns;
    int m_first;
    int m_last;
};

// One row, as the expression engine reads it for an aggregate's argument: from the store
// (a row in the view) or from values in column order (a row's values before an edit).
class TRowRecord : public ExprRecord
{
public:
    TRowRecord(const std::vector<int>& columns, const TRowStore* store, TRowId row, const TRecordValues* values)
        : m_columns(columns), m_store(store), m_row(row), m_values(values)
    {
    }
    QVariant FieldValue(int fieldIndex) const override
    {
        const int column = fieldIndex >= 0 && size_t(fieldIndex) < m_columns.size() ? m_columns[size_t(fieldIndex)] : -1;
        if (column < 0)
            return {};
        return m_values ? m_values->value(column) : m_store->Value(m_row, column);
    }

private:
    const std::vector<int>& m_columns;
    const TRowStore* m_store;
    TRowId m_row;
    const TRecordValues* m_values;
};

// One index field's values for all rows being sorted, in a form that compares fast.
// The key values of the rows being ordered: read in place from the store, no copy.
void LoadSortKey(TSortKeyColumn& key, TFieldType type, const TRowStore& store, int column, const std::vector<TRowId>& rows)
{
    key.Prepare(type, rows.size());
    QVariant scratch;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QVariant* stored = store.StoredValue(rows[i], column);
        if (!stored) {
            scratch = store.Value(rows[i], column);
            stored = &scratch;
        }
        key.Set(i, *stored);
    }
}

} // namespace

// ---------------------------------------------------------------- index definitions

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    if (Find(name))
        throw EDatabaseError(QStringLiteral("Der Indexname '%1' ist doppelt vorhanden").arg(name));
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    m_defs.push_back(def);
    return m_defs.back();
}

int TIndexDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_defs[size_t(i)];
}

// ---------------------------------------------------------------- the shared order

// One order of a store's rows: the sorted rows list that every cursor with the same index
// and filter walks (or a cursor's own view, for a cursor that cannot share), the group
// bounds derived from it and the running states of the aggregates kept over it. A change of
// the store is applied once (the first cursor told applies it, the rest find it done) and
// remembered, so each cursor moves its position and range bounds by arithmetic.
struct TSharedOrder
{
    using Key = TClientDataSet::Key;
    // The last change: the row, where it left (-1: it was not in the order) and where it
    // entered, counted after it left (-1: it is not in the order now).
    struct TChange
    {
        TRowId row = -1;
        int removedAt = -1;
        int insertedAt = -1;
    };

    TSharedOrder(const TRowStore& store, TClientDataSet::KeySpec key, std::shared_ptr<TRowOrder> rows)
        : store(store), key(std::move(key)), rows(std::move(rows)), storeVersion(store.Version())
    {
    }

    const TRowStore& store;
    const TClientDataSet::KeySpec key;
    const std::shared_ptr<TRowOrder> rows;
    quint64 storeVersion; // the store change the rows follow
    quint64 version = 0;  // grows with every change applied
    TChange last;
    // Guards what is built lazily (the aggregate states): cursors sharing
    // the order may be read from different threads, each under its own lock.
    std::mutex lock;

    int Size() const { return int(rows->size()); }
    int Fields() const { return int(key.columns.size()); }

    int CompareField(int i, const QVariant& a, const QVariant& b) const
    {
        const int c = ValueCompare::Compare(key.types[i], a, b, key.caseInsensitive[i]);
        return key.descending[i] ? -c : c;
    }
    // A key field of a stored row, read in place when it is materialised.
    const QVariant& FieldOf(TRowId row, int i, QVariant& scratch) const
    {
        if (const QVariant* stored = store.StoredValue(row, key.columns[i]))
            return *stored;
        scratch = store.Value(row, key.columns[i]);
        return scratch;
    }
    int CompareKeys(const Key& a, const Key& b, int length = -1) const
    {
        const int count = length < 0 ? Fields() : std::min(length, Fields());
        for (int i = 0; i < count; ++i)
            if (const int c = CompareField(i, a[i], b[i]))
                return c;
        return 0;
    }
    // A row's first `length` key fields (all when -1) against a key of at least that length.
    int CompareRowToKey(TRowId row, const Key& k, int length = -1) const
    {
        const int count = length < 0 ? Fields() : std::min(length, Fields());
        QVariant scratch;
        for (int i = 0; i < count; ++i)
            if (const int c = CompareField(i, FieldOf(row, i, scratch), k[i]))
                return c;
        return 0;
    }
    int CompareRows(TRowId a, TRowId b, int length = -1) const
    {
        const int count = length < 0 ? Fields() : std::min(length, Fields());
        QVariant sa, sb;
        for (int i = 0; i < count; ++i)
            if (const int c = CompareField(i, FieldOf(a, i, sa), FieldOf(b, i, sb)))
                return c;
        return 0;
    }
    Key KeyOfRow(TRowId row, int length = -1) const
    {
        const int count = length < 0 ? Fields() : std::min(length, Fields());
        Key k;
        k.reserve(count);
        for (int i = 0; i < count; ++i)
            k.append(store.Value(row, key.columns[i]));
        return k;
    }
    Key KeyOfValues(const TRecordValues& values, int length = -1) const
    {
        const int count = length < 0 ? Fields() : std::min(length, Fields());
        Key k;
        k.reserve(count);
        for (int i = 0; i < count; ++i)
            k.append(values.value(key.columns[i]));
        return k;
    }

    // Where a row with this key and id stands (or would stand). The row itself compares
    // equal to the key: when it is being re-placed or removed, the store already holds its
    // new values (or none) while the order still has it at the place of its old key.
    int LowerBound(const Key& k, TRowId row) const
    {
        return int(rows->PartitionPoint([&](TRowId candidate) {
            const int c = candidate == row ? 0 : CompareRowToKey(candidate, k);
            return c < 0 || (c == 0 && candidate < row);
        }));
    }
    // Where a row not in the order would stand by its stored values.
    int PlaceOf(TRowId row) const
    {
        return int(rows->PartitionPoint([&](TRowId candidate) {
            const int c = CompareRows(candidate, row);
            return c < 0 || (c == 0 && candidate < row);
        }));
    }
    int PrefixLowerBound(const Key& k) const
    {
        const int length = int(k.size());
        return int(rows->PartitionPoint([&](TRowId candidate) { return CompareRowToKey(candidate, k, length) < 0; }));
    }
    int PrefixUpperBound(const Key& k) const
    {
        const int length = int(k.size());
        return int(rows->PartitionPoint([&](TRowId candidate) { return CompareRowToKey(candidate, k, length) <= 0; }));
    }
    std::pair<int, int> GroupBounds(int pos, int level) const
    {
        const int n = Size();
        if (level <= 0 || Fields() == 0 || pos < 0 || pos >= n)
            return {0, n};
        const TRowOrder& list = *rows;
        const TRowId pivot = list[size_t(pos)];
        auto same = [&](size_t at) { return CompareRows(list[at], pivot, level) == 0; };
        // Groups are mostly small (and callers mostly stand on a group's first row): gallop
        // from the row outwards before searching, both ways.
        size_t first = size_t(pos);
        size_t step = 1;
        while (first > 0 && same(first - 1)) {
            const size_t back = std::min(step, first);
            if (!same(first - back)) {
                first = list.PartitionPoint(first - back, first,
                                            [&](TRowId candidate) { return CompareRows(candidate, pivot, level) != 0; });
                break;
            }
            first -= back;
            step *= 2;
        }
        size_t last = size_t(pos) + 1;
        step = 1;
        while (last < size_t(n) && same(last)) {
            const size_t ahead = std::min(step, size_t(n) - last);
            if (!same(last + ahead - 1)) {
                last = list.PartitionPoint(last, last + ahead,
                                           [&](TRowId candidate) { return CompareRows(candidate, pivot, level) == 0; });
                break;
            }
            last += ahead;
            step *= 2;
        }
        return {int(first), int(last)};
    }

    // --- aggregate states kept over the order, by TAggregate::GroupsKey
    TAggregateGroups* FindGroups(const QString& groupsKey) const
    {
        for (const auto& [k, groups] : aggregates)
            if (k == groupsKey)
                return groups.get();
        return nullptr;
    }
    TAggregateGroups* SetGroups(const QString& groupsKey, std::unique_ptr<TAggregateGroups> groups);
    void AggregatesEnter(TRowId row);
    void AggregatesLeave(const TRecordValues& values);

    // --- changes, each applied once per store change
    bool Applied() const { return storeVersion == store.Version(); }
    void Noted(const TChange& change)
    {
        last = change;
        storeVersion = store.Version();
        ++version;
    }
    void Insert(TRowId row, bool accepted)
    {
        TChange change{row, -1, -1};
        if (accepted) {
            change.insertedAt = PlaceOf(row);
            rows->insert(size_t(change.insertedAt), row);
            AggregatesEnter(row);
        }
        Noted(change);
    }
    void Update(TRowId row, const TRecordValues& oldValues, bool accepted)
    {
        TChange change{row, -1, -1};
        const Key oldKey = KeyOfValues(oldValues);
        const int oldPos = LowerBound(oldKey, row);
        const bool was = oldPos < Size() && (*rows)[size_t(oldPos)] == row;
        if (was) {
            change.removedAt = oldPos;
            AggregatesLeave(oldValues);
        }
        if (!accepted) {
            if (was)
                rows->erase(size_t(oldPos));
        } else if (was && CompareRowToKey(row, oldKey) == 0) {
            change.insertedAt = oldPos; // same key, same row id: it keeps its place
        } else if (was) {
            // The row moves: only the rows between its old and new place shift.
            auto before = [&](TRowId candidate) {
                const int c = CompareRows(candidate, row);
                return c < 0 || (c == 0 && candidate < row);
            };
            if (oldPos + 1 < Size() && before((*rows)[size_t(oldPos) + 1])) { // to the right
                const size_t to = rows->PartitionPoint(size_t(oldPos) + 1, rows->size(), before);
                change.insertedAt = int(to) - 1;
            } else { // to the left, or staying
                change.insertedAt = int(rows->PartitionPoint(0, size_t(oldPos), before));
            }
            rows->move(size_t(oldPos), size_t(change.insertedAt));
        } else {
            change.insertedAt = PlaceOf(row);
            rows->insert(size_t(change.insertedAt), row);
        }
        if (accepted)
            AggregatesEnter(row);
        Noted(change);
    }
    void Delete(TRowId row, const TRecordValues& oldValues)
    {
        TChange change{row, -1, -1};
        const int pos = LowerBound(KeyOfValues(oldValues), row);
        if (pos < Size() && (*rows)[size_t(pos)] == row) {
            rows->erase(size_t(pos));
            change.removedAt = pos;
            AggregatesLeave(oldValues);
        }
        Noted(change);
    }
    // A cursor's own unsorted view changed in place (the base cursor placed the row).
    void Touched() { ++version; }

private:
    std::vector<std::pair<QString, std::unique_ptr<TAggregateGroups>>> aggregates;
};

// ---------------------------------------------------------------- aggregates

// The running states of one aggregate over an order: per group (by its leading key fields)
// one state per aggregate function node of the expression. The states own their parsed
// expression, so they outlive the cursor that built them while others share the order.
struct TAggregateGroups
{
    struct TGroup
    {
        qint64 rows = 0;
        std::vector<ExprAggregateState> states;
    };
    // A stored row looked up by its key fields without copying them into a key.
    struct TRowProbe
    {
        TRowId row;
    };
    struct TKeyLess
    {
        using is_transparent = void;
        const TSharedOrder* order;
        int level;
        bool operator()(const TSharedOrder::Key& a, const TSharedOrder::Key& b) const
        {
            return order->CompareKeys(a, b, level) < 0;
        }
        bool operator()(const TRowProbe& a, const TSharedOrder::Key& b) const
        {
            return order->CompareRowToKey(a.row, b, level) < 0;
        }
        bool operator()(const TSharedOrder::Key& a, const TRowProbe& b) const
        {
            return order->CompareRowToKey(b.row, a, level) > 0;
        }
    };

    TAggregateGroups(TSharedOrder& order, const TClientDataSet& ds, const QString& text, int level)
        : order(order), level(level), groups(TKeyLess{&order, level})
    {
        ExprParseSettings settings;
        settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate
                                 | ExprParserOption::DefaultExpression;
        expression = ExprExpression::Parse(text, DataSetExpr::TFieldResolver(ds), settings);
        nodes = expression.AggregateNodes();
        for (const ExprNode* node : nodes) {
            fresh.push_back(ExprExpression::NewAggregateState(*node));
            orders.push_back(expression.AggregateOrder(*node));
            const bool plainField = node->function != ExprFunction::CountStar && node->args.size() == 1
                && node->args.front()->kind == ExprNodeKind::Field;
            const int fieldIndex = plainField ? node->args.front()->fieldIndex : -1;
            fieldColumns.push_back(fieldIndex >= 0 && fieldIndex < ds.FieldCount()
                                       ? ds.Fields()[fieldIndex]->FieldNo() - 1
                                       : -1);
        }
        for (const TField* field : ds.Fields())
            columns.push_back(field->FieldNo() - 1);
    }

    // The argument value of function i for a row of the store or for values by column.
    QVariant ArgumentOf(size_t i, TRowId row, const TRecordValues* values) const
    {
        const ExprNode& node = *nodes[i];
        if (node.function == ExprFunction::CountStar)
            return QVariant(true); // any non-null value: the row counts
        if (fieldColumns[i] >= 0)
            return values ? values->value(fieldColumns[i]) : order.store.Value(row, fieldColumns[i]);
        return expression.EvaluateArgument(node, TRowRecord(columns, &order.store, row, values));
    }

    // Adds a row to state i, reading a stored value in place: numbers go to the typed
    // paths, MIN and MAX compare stored numbers without the order function.
    void AddRow(size_t i, TRowId row, ExprAggregateState& state) const
    {
        const ExprFunction function = nodes[i]->function;
        if (function == ExprFunction::CountStar) {
            state.AddRow();
            return;
        }
        const QVariant* stored = fieldColumns[i] >= 0 ? order.store.StoredValue(row, fieldColumns[i]) : nullptr;
        if (!stored) {
            state.Add(ArgumentOf(i, row, nullptr), orders[i]);
            return;
        }
        if (function == ExprFunction::Min || function == ExprFunction::Max) {
            state.AddStored(*stored, orders[i]);
            return;
        }
        if (!stored->isNull()) {
            switch (stored->typeId()) {
            case QMetaType::Int: state.AddInteger(*static_cast<const int*>(stored->constData())); return;
            case QMetaType::LongLong: state.AddInteger(*static_cast<const qlonglong*>(stored->constData())); return;
            case QMetaType::Double: state.AddReal(*static_cast<const double*>(stored->constData())); return;
            default: break;
            }
        }
        state.Add(*stored, orders[i]);
    }

    // State i of a group rebuilt from the group's rows. MIN and MAX of a large group keep
    // the group's values in order from now on, so the next removal of an extreme needs no
    // rescan; a small group is rescanned faster than its values are kept in order.
    static constexpr int kOrderedFrom = 4096;
    void Rescan(const TSharedOrder::Key& key, TGroup& group, size_t i) const
    {
        int first = 0, last = order.Size();
        if (level > 0) {
            first = order.PrefixLowerBound(key);
            last = order.PrefixUpperBound(key);
        }
        ExprAggregateState& state = group.states[i];
        state = fresh[i];
        if (last - first >= kOrderedFrom)
            state.BeginOrdered(orders[i]);
        auto it = order.rows->begin() + first;
        for (int pos = first; pos < last; ++pos, ++it)
            AddRow(i, *it, state);
        state.EndOrdered();
    }

    // A group's states made from its rows [first, last) of the order, when it is first
    // asked for: a first value costs its group, not the whole order.
    TGroup Scan(int first, int last) const
    {
        TGroup group{last - first, fresh};
        for (size_t i = 0; i < nodes.size(); ++i) {
            ExprAggregateState& state = group.states[i];
            if (last - first >= kOrderedFrom)
                state.BeginOrdered(orders[i]);
            auto it = order.rows->begin() + first;
            for (int pos = first; pos < last; ++pos, ++it)
                AddRow(i, *it, state);
            state.EndOrdered();
        }
        return group;
    }

    // A row entering or leaving changes its group's states when they were made; a group not
    // made yet is scanned with the row in place (or gone) when it is asked for.
    void Enter(TRowId row)
    {
        auto it = groups.find(TRowProbe{row});
        if (it == groups.end())
            return;
        ++it->second.rows;
        for (size_t i = 0; i < nodes.size(); ++i)
            it->second.states[i].Add(ArgumentOf(i, row, nullptr), orders[i]);
    }

    void Leave(const TRecordValues& values)
    {
        auto it = groups.find(order.KeyOfValues(values, level));
        if (it == groups.end())
            return;
        if (--it->second.rows == 0) {
            hasLastHit = false;
            groups.erase(it);
            return;
        }
        for (size_t i = 0; i < nodes.size(); ++i)
            it->second.states[i].Remove(ArgumentOf(i, -1, &values), orders[i]);
    }

    TSharedOrder& order;
    int level;
    ExprExpression expression;
    std::vector<const ExprNode*> nodes;
    std::vector<ExprAggregateState> fresh;
    std::vector<ExprAggregateState::Compare> orders;
    std::vector<int> fieldColumns; // per node: the store column of a plain field argument, else -1
    std::vector<int> columns; // per field index: its store column
    using TGroups = std::map<TSharedOrder::Key, TGroup, TKeyLess>;
    TGroups groups;

    // The group of a row: where it stands in `groups`, or where it would be inserted (its
    // lower bound) and false. Readers mostly walk the groups in order, so the group found
    // last or the one after it is tried first: two comparisons instead of a search.
    std::pair<TGroups::iterator, bool> Locate(const TRowProbe& probe)
    {
        if (hasLastHit) {
            auto it = lastHit;
            const int here = order.CompareRowToKey(probe.row, it->first, level);
            if (here == 0)
                return {it, true};
            if (here > 0) {
                ++it;
                const int next = it == groups.end() ? -1 : order.CompareRowToKey(probe.row, it->first, level);
                if (next == 0)
                    lastHit = it;
                if (next <= 0)
                    return {it, next == 0};
            }
        }
        auto it = groups.lower_bound(probe);
        const bool found = it != groups.end() && !groups.key_comp()(probe, it->first);
        if (found) {
            lastHit = it;
            hasLastHit = true;
        }
        return {it, found};
    }
    void Hit(TGroups::iterator it)
    {
        lastHit = it;
        hasLastHit = true;
    }

private:
    TGroups::iterator lastHit; // valid while hasLastHit; erasing a group forgets it
    bool hasLastHit = false;
};

TAggregateGroups* TSharedOrder::SetGroups(const QString& groupsKey, std::unique_ptr<TAggregateGroups> groups)
{
    for (auto& [k, kept] : aggregates)
        if (k == groupsKey) {
            kept = std::move(groups);
            return kept.get();
        }
    aggregates.emplace_back(groupsKey, std::move(groups));
    return aggregates.back().second.get();
}

// A state that cannot follow a change is dropped: the next value rebuilds it and reports
// what went wrong.
void TSharedOrder::AggregatesEnter(TRowId row)
{
    std::lock_guard guard(lock);
    for (size_t i = 0; i < aggregates.size();) {
        try {
            aggregates[i].second->Enter(row);
            ++i;
        } catch (...) {
            aggregates.erase(aggregates.begin() + qsizetype(i));
        }
    }
}

void TSharedOrder::AggregatesLeave(const TRecordValues& values)
{
    std::lock_guard guard(lock);
    for (size_t i = 0; i < aggregates.size();) {
        try {
            aggregates[i].second->Leave(values);
            ++i;
        } catch (...) {
            aggregates.erase(aggregates.begin() + qsizetype(i));
        }
    }
}

TAggregate::TAggregate(TClientDataSet& dataSet)
    : m_dataSet(dataSet)
{
}

TAggregate::~TAggregate() = default;

void TAggregate::SetExpression(const QString& text)
{
    m_expression = text;
    m_parsed.reset();
    m_groupsKeyLevel = -1;
}

bool TAggregate::InUse() const
{
    if (!m_active || !m_dataSet.AggregatesActive() || !m_dataSet.Active())
        return false;
    if (!IndexName.isEmpty() && IndexName.compare(m_dataSet.IndexName(), Qt::CaseInsensitive) != 0)
        return false;
    return GroupingLevel >= 0 && GroupingLevel <= m_dataSet.IndexFieldCount();
}

const ExprExpression& TAggregate::Parsed() const
{
    if (!m_parsed || m_parsedFor != quint64(m_dataSet.OpenGeneration())) {
        ExprParseSettings settings;
        settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate
                                 | ExprParserOption::DefaultExpression;
        m_parsed = std::make_unique<ExprExpression>(
            ExprExpression::Parse(m_expression, DataSetExpr::TFieldResolver(m_dataSet), settings));
        m_parsedFor = quint64(m_dataSet.OpenGeneration());
        // Field numbers stand for these store columns; cursors with other fields keep
        // states of their own.
        m_columnsKey.clear();
        for (const TField* field : m_dataSet.Fields())
            m_columnsKey += QString::number(field->FieldNo() - 1) + u',';
        m_groupsKeyLevel = -1;
    }
    return *m_parsed;
}

const QString& TAggregate::GroupsKey() const
{
    if (m_groupsKeyLevel != GroupingLevel) {
        m_groupsKey = QString::number(GroupingLevel) + u'|' + m_columnsKey + u'|' + m_expression;
        m_groupsKeyLevel = GroupingLevel;
    }
    return m_groupsKey;
}

QVariant TAggregate::Value() const
{
    if (!InUse())
        return {};
    const ExprExpression& expression = Parsed();
    const int pos = m_dataSet.CurrentPosition();
    if (pos < 0 || pos >= int(m_dataSet.m_view.size()))
        return expression.EvaluateAggregate(TGroupRows(m_dataSet, 0, 0));
    TSharedOrder& order = m_dataSet.Order();
    std::lock_guard guard(order.lock);
    const TAggregateGroups::TRowProbe probe{m_dataSet.RowAtPosition(pos)};
    TAggregateGroups* groups = order.FindGroups(GroupsKey());
    if (!groups)
        groups = order.SetGroups(GroupsKey(),
                                 std::make_unique<TAggregateGroups>(order, m_dataSet, m_expression, GroupingLevel));
    auto [group, found] = groups->Locate(probe);
    if (!found) {
        const auto [first, last] = order.GroupBounds(pos, std::min(GroupingLevel, order.Fields()));
        group = groups->groups.emplace_hint(group, order.KeyOfRow(probe.row, GroupingLevel), groups->Scan(first, last));
        groups->Hit(group);
    }
    for (size_t i = 0; i < groups->nodes.size(); ++i)
        if (group->second.states[i].NeedsRescan())
            groups->Rescan(group->first, group->second, i);
    const std::vector<ExprAggregateState>& states = group->second.states;
    const ExprExpression& own = groups->expression;
    return own.EvaluateWithAggregates([&](const ExprNode& node) -> QVariant {
        for (size_t i = 0; i < groups->nodes.size(); ++i)
            if (groups->nodes[i] == &node) {
                try {
                    return states[i].Result();
                } catch (const EExprError& e) {
                    throw EExprError::At(e.Kind(), e.Detail(), own.Text(), node.start, node.end);
                }
            }
        return {};
    });
}

TAggregate* TAggregates::Add()
{
    m_items.push_back(std::make_unique<TAggregate>(m_dataSet));
    return m_items.back().get();
}

int TAggregates::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->AggregateName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TAggregate* TAggregates::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_items[size_t(i)].get();
}

// ---------------------------------------------------------------- client dataset

TClientDataSet::TClientDataSet(QObject* owner)
    : TDataSet(owner)
    , m_aggregates(*this)
{
}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::InternalOpen()
{
    ++m_openGeneration;
    if (!m_pendingStore)
        throw EDatabaseError(QStringLiteral("%1: Datenlieferant oder Datenpaket fehlt").arg(Label(*this)));
    SetSharedStore(std::move(m_pendingStore));
    m_pendingStore.reset();
}

void TClientDataSet::InternalClose()
{
    m_order.reset();
    m_orderSeen = 0;
    m_rangeActive = false;
    m_indexed = false;
    m_key = {};
}

void TClientDataSet::CreateDataSet()
{
    CheckInactive();
    if (FieldDefs().Count() == 0)
        for (TField* field : Fields())
            if (!field->Calculated())
                FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    if (FieldDefs().Count() == 0)
        throw EDatabaseError(QStringLiteral("%1: Die Felddefinitionen fehlen").arg(Label(*this)));
    m_pendingStore = std::make_shared<TRowStore>(FieldDefs().Types());
    Open();
}

void TClientDataSet::LoadFromDataSet(TDataSet& source, bool noData)
{
    source.CheckActive();
    if (&source == this)
        throw EDatabaseError(QStringLiteral("%1: Eine Datenmenge kann nicht aus sich selbst geladen werden").arg(Label(*this)));
    Close();
    FieldDefs().Clear();
    const TFields& fields = source.Fields();
    for (TField* field : fields)
        FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    auto store = std::make_shared<TRowStore>(FieldDefs().Types());
    if (!noData) {
        const int count = source.RecordCount();
        store->Reserve(count);
        // Stored fields of rows in browse state are read straight from the source's rows
        // (the row found once per row, not per cell); the current record of a source being
        // edited and calculated fields go through RecordValue.
        const TRowStore* rows = source.StorePtr();
        const int current = source.State() == dsBrowse ? source.RecNo() - 1 : -2;
        std::vector<int> columns;
        for (TField* field : fields)
            columns.push_back(rows && !field->Calculated() && field->FieldNo() > 0 ? field->FieldNo() - 1 : -1);
        for (int i = 0; i < count; ++i) {
            TRecordValues values;
            values.reserve(fields.Count());
            const TRowId row = source.State() == dsBrowse && i != current ? source.RecordBookmark(i).Row : -1;
            for (int f = 0; f < fields.Count(); ++f)
                values.append(row >= 0 && columns[size_t(f)] >= 0 ? rows->Value(row, columns[size_t(f)])
                                                                 : source.RecordValue(i, *fields[f]));
            store->AppendRow(std::move(values));
        }
    }
    m_pendingStore = std::move(store);
    Open();
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    Store().Clear(nullptr);
}

void TClientDataSet::CloneCursor(TClientDataSet& source, bool reset, bool keepSettings)
{
    source.CheckActive();
    if (&source == this)
        throw EDatabaseError(QStringLiteral("%1: Eine Datenmenge kann sich nicht selbst klonen").arg(Label(*this)));
    Close();
    FieldDefs() = source.FieldDefs();
    m_pendingStore = source.SharedStore();
    if (reset) {
        m_indexName.clear();
        m_indexFieldNames.clear();
        m_rangeActive = false;
        SetFiltered(false);
        SetMasterSource(nullptr);
    } else if (!keepSettings) {
        m_indexDefs = source.m_indexDefs;
        m_indexName = source.m_indexName;
        m_indexFieldNames = source.m_indexFieldNames;
        SetFilter(source.Filter());
        SetFilterOptions(source.FilterOptions());
        OnFilterRecord = source.OnFilterRecord;
        SetFiltered(source.Filtered());
        m_aggregatesActive = source.m_aggregatesActive;
    }
    Open();
    if (!reset && !keepSettings) {
        if (source.m_rangeActive) {
            m_rangeActive = true;
            m_rangeStart = source.m_rangeStart;
            m_rangeEnd = source.m_rangeEnd;
            ApplyRange();
            ViewChanged();
        }
        const TBookmark here = source.GetBookmark();
        if (BookmarkValid(here))
            GotoBookmark(here);
        else
            First();
    }
}

// ---------------------------------------------------------------- indexes

void TClientDataSet::SetIndexName(const QString& name)
{
    m_indexName = name;
    m_indexFieldNames.clear();
    IndexChanged();
}

void TClientDataSet::SetIndexFieldNames(const QString& names)
{
    m_indexFieldNames = names;
    m_indexName.clear();
    IndexChanged();
}

void TClientDataSet::IndexChanged()
{
    m_rangeActive = false;
    if (!Active())
        return;
    CheckBrowseMode();
    Resync(true);
}

TField* TClientDataSet::IndexField(int i) const
{
    if (i < 0 || i >= m_key.columns.size())
        return nullptr;
    return FindField(FieldDefs()[m_key.columns[i]].Name);
}

int TClientDataSet::IndexGroupingLevel() const
{
    if (!m_indexFieldNames.isEmpty())
        return IndexFieldCount();
    if (const TIndexDef* def = m_indexDefs.Find(m_indexName))
        return def->GroupingLevel;
    return 0;
}

void TClientDataSet::ResolveIndex()
{
    m_key = {};
    m_indexed = false;
    QString fields, descFields, caseInsFields;
    TIndexOptions options;
    if (!m_indexFieldNames.isEmpty()) {
        fields = m_indexFieldNames;
    } else if (!m_indexName.isEmpty()) {
        const TIndexDef* def = m_indexDefs.Find(m_indexName);
        if (!def)
            throw EDatabaseError(QStringLiteral("%1: Index '%2' nicht gefunden").arg(Label(*this), m_indexName));
        fields = def->Fields;
        descFields = def->DescFields;
        caseInsFields = def->CaseInsFields;
        options = def->Options;
    } else {
        return;
    }
    for (const QString& item : fields.split(u';', Qt::SkipEmptyParts)) {
        const QString name = item.trimmed();
        const int column = FieldDefs().IndexOf(name);
        if (column < 0)
            throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(Label(*this), name));
        m_key.columns.append(column);
        m_key.types.append(FieldDefs()[column].DataType);
        m_key.descending.append(options.testFlag(ixDescending) || ListContains(descFields, name));
        m_key.caseInsensitive.append(options.testFlag(ixCaseInsensitive) || ListContains(caseInsFields, name));
    }
    m_key.unique = options.testFlag(ixUnique) || options.testFlag(ixPrimary);
    m_indexed = !m_key.columns.isEmpty();
}

TClientDataSet::Key TClientDataSet::ConvertKeys(const QVariantList& keys) const
{
    if (!m_indexed)
        throw EDatabaseError(QStringLiteral("%1: Derzeit ist kein Index aktiv").arg(Label(*this)));
    if (keys.size() > m_key.columns.size())
        throw EDatabaseError(QStringLiteral("%1: %2 Schlüsselwerte für einen Index mit %3 Feldern")
                                 .arg(Label(*this)).arg(keys.size()).arg(m_key.columns.size()));
    Key key;
    for (int i = 0; i < keys.size(); ++i)
        key.append(ValueCompare::ConvertKey(m_key.types[i], keys[i]));
    return key;
}

// ---------------------------------------------------------------- the sorted view

QString TClientDataSet::OrderSignature() const
{
    // A filter event or a master link can accept rows differently per cursor; a filter over
    // calculated fields reads this cursor's own handlers.
    if (HasMaster() || OnFilterRecord || (Filtered() && HasCalcFields()))
        return {};
    QString signature = QStringLiteral("order");
    for (int i = 0; i < m_key.columns.size(); ++i)
        signature += u'|' + QString::number(m_key.columns[i]) + (m_key.descending[i] ? u'd' : u'a')
                     + (m_key.caseInsensitive[i] ? u'i' : u's');
    signature += m_key.unique ? QStringLiteral("|u") : QStringLiteral("|n");
    if (Filtered() && !Filter().isEmpty())
        signature += u'|' + QString::number(int(FilterOptions())) + u'|' + Filter();
    return signature;
}

TSharedOrder& TClientDataSet::Order() const
{
    // A view replaced behind the order's back (a failed filter change restores the old
    // list) gets an order of its own.
    if (!m_order || m_order->rows != m_view.Shared()) {
        m_order = std::make_shared<TSharedOrder>(*StorePtr(), m_indexed ? m_key : KeySpec{}, m_view.Shared());
        m_orderSeen = 0;
    }
    return *m_order;
}

void TClientDataSet::FollowOrder(bool keepRemovedPlace)
{
    TSharedOrder& order = Order();
    if (m_orderSeen == order.version)
        return;
    const int size = order.Size();
    if (m_orderSeen + 1 != order.version) { // changes missed: start over
        m_orderSeen = order.version;
        ApplyRange();
        ViewChanged();
        m_pos = m_hi > m_lo ? m_lo : -1;
        return;
    }
    m_orderSeen = order.version;
    const TSharedOrder::TChange& change = order.last;
    const int removed = change.removedAt, inserted = change.insertedAt;
    if (m_pos >= 0) {
        if (m_pos == removed) {
            if (inserted >= 0 || !keepRemovedPlace)
                m_pos = inserted;
        } else {
            if (removed >= 0 && removed < m_pos)
                --m_pos;
            if (inserted >= 0 && inserted <= m_pos)
                ++m_pos;
        }
    }
    if (!m_rangeActive || !m_indexed) {
        m_lo = 0;
        m_hi = size;
    } else {
        if (removed >= 0) {
            if (removed < m_lo)
                --m_lo;
            if (removed < m_hi)
                --m_hi;
        }
        if (inserted >= 0) {
            if (inserted < m_lo) {
                ++m_lo;
                ++m_hi;
            } else if (inserted > m_lo && inserted < m_hi) {
                ++m_hi;
            } else if (inserted == m_lo || inserted == m_hi) {
                // On a bound: the row's key tells whether it falls before, in or after the range.
                if (order.CompareRowToKey(change.row, m_rangeStart, int(m_rangeStart.size())) < 0) {
                    ++m_lo;
                    ++m_hi;
                } else if (order.CompareRowToKey(change.row, m_rangeEnd, int(m_rangeEnd.size())) <= 0) {
                    ++m_hi;
                }
            }
        }
    }
    ViewChanged();
}

void TClientDataSet::BuildView()
{
    ResolveIndex();
    TRowStore& store = Store();
    const QString signature = m_indexed ? OrderSignature() : QString();
    if (!signature.isEmpty()) {
        // Another cursor keeps this order up to date: walk it instead of sorting again.
        auto found = std::static_pointer_cast<TSharedOrder>(store.FindShared(signature));
        if (found && found->Applied()) {
            m_view.Share(found->rows);
            m_order = std::move(found);
            m_orderSeen = m_order->version;
            ApplyRange();
            ViewChanged();
            return;
        }
    }
    TDataSet::BuildView();
    if (m_indexed)
        SortView();
    auto order = std::make_shared<TSharedOrder>(store, m_indexed ? m_key : KeySpec{}, m_view.Shared());
    if (!signature.isEmpty())
        store.SetShared(signature, order);
    m_order = std::move(order);
    m_orderSeen = 0;
    ApplyRange();
    ViewChanged();
}

namespace {

// Keys of up to four integer-like fields packed with their row: sorted in place, they
// keep each comparison within one cache line (the common case: ids, groups, dates).
struct TPackedKey
{
    qint64 values[4];
    quint32 nulls;
    TRowId row;
};

int BitWidth(quint64 value)
{
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Integer keys whose value ranges fit, together with the row id, into 64 bits: each row
// becomes one number (keys from the most significant bits down, NULL as the lowest code,
// descending keys mirrored, the row id last, so equal keys keep their row order) and the
// numbers are radix-sorted, a byte per pass. The common index over small codes, ids or
// dates sorts a million rows in a few passes over memory instead of 20 million
// comparisons. The keys are read from the store in place; any value that is not a stored
// int or qlonglong leaves the rows to the comparison sorts.
template <class TKey>
void RadixSort(std::vector<TKey>& keys, int bits)
{
    std::vector<TKey> scratch(keys.size());
    for (int shift = 0; shift < bits; shift += 8) {
        size_t counts[257] = {};
        for (TKey key : keys)
            ++counts[((key >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        for (TKey key : keys)
            scratch[counts[(key >> shift) & 0xFF]++] = key;
        keys.swap(scratch);
    }
}

bool IntegerAt(const TRowStore& store, TRowId row, int column, qint64& value, bool& isNull)
{
    const QVariant* stored = store.StoredValue(row, column);
    if (!stored)
        return false;
    switch (stored->typeId()) {
    case QMetaType::Int: value = *static_cast<const int*>(stored->constData()); isNull = false; return true;
    case QMetaType::LongLong: value = *static_cast<const qlonglong*>(stored->constData()); isNull = false; return true;
    default:
        isNull = stored->isNull();
        value = 0;
        return isNull;
    }
}

bool SortRadix(const TRowStore& store, const QList<int>& keyColumns, const QList<TFieldType>& types,
               const QList<bool>& descending, std::vector<TRowId>& rows)
{
    const size_t n = rows.size();
    if (n < 2048 || keyColumns.size() > 8)
        return false; // std::sort is as fast here
    for (TFieldType type : types)
        if (type != ftSmallint && type != ftWord && type != ftInteger && type != ftAutoInc && type != ftLargeint)
            return false;
    struct Code
    {
        qint64 min;
        quint64 top; // the largest code; codes run from 0 (NULL) to top
        int bits;
    };
    std::vector<Code> codes;
    int total = 0;
    for (int c = 0; c < keyColumns.size(); ++c) {
        qint64 min = std::numeric_limits<qint64>::max(), max = std::numeric_limits<qint64>::min();
        for (TRowId row : rows) {
            qint64 v;
            bool isNull;
            if (!IntegerAt(store, row, keyColumns[c], v, isNull))
                return false;
            if (!isNull) {
                min = std::min(min, v);
                max = std::max(max, v);
            }
        }
        if (min > max) // all NULL
            min = max = 0;
        if (__int128(max) - __int128(min) >= (__int128(1) << 62))
            return false;
        const quint64 top = quint64(max - min) + 1;
        codes.push_back({min, top, BitWidth(top)});
        total += codes.back().bits;
    }
    const int rowBits = BitWidth(quint64(*std::max_element(rows.begin(), rows.end())));
    total += rowBits;
    if (total > 64)
        return false;
    auto sort = [&](auto zero) {
        using TKey = decltype(zero);
        std::vector<TKey> keys(n);
        for (size_t i = 0; i < n; ++i) {
            TKey key = 0;
            for (int c = 0; c < keyColumns.size(); ++c) {
                const Code& code = codes[size_t(c)];
                qint64 v;
                bool isNull;
                IntegerAt(store, rows[i], keyColumns[c], v, isNull);
                quint64 value = isNull ? 0 : quint64(v - code.min) + 1;
                if (descending[c])
                    value = code.top - value; // NULL last
                key = TKey((quint64(key) << code.bits) | value);
            }
            keys[i] = TKey((quint64(key) << rowBits) | quint64(rows[i]));
        }
        RadixSort(keys, total);
        const quint64 rowMask = (quint64(1) << rowBits) - 1;
        for (size_t i = 0; i < n; ++i)
            rows[i] = TRowId(quint64(keys[i]) & rowMask);
    };
    if (total <= 32)
        sort(quint32(0));
    else if (total < 64)
        sort(quint64(0));
    else
        return false;
    return true;
}

bool SortPacked(const std::vector<TSortKeyColumn>& columns, std::vector<TRowId>& rows)
{
    if (columns.size() > 4)
        return false;
    for (const TSortKeyColumn& column : columns)
        if (column.kind != TSortKeyColumn::Integer)
            return false;
    const size_t n = rows.size();
    // Filled right below: no zeroing of a million keys first.
    std::unique_ptr<TPackedKey[]> keys(new TPackedKey[n]);
    for (size_t i = 0; i < n; ++i) {
        TPackedKey& key = keys[i];
        key.nulls = 0;
        key.row = rows[i];
        for (size_t c = 0; c < columns.size(); ++c) {
            key.values[c] = columns[c].integers[i];
            if (columns[c].nulls[i])
                key.nulls |= 1u << c;
        }
    }
    std::sort(keys.get(), keys.get() + n, [&](const TPackedKey& a, const TPackedKey& b) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const bool na = a.nulls & (1u << c), nb = b.nulls & (1u << c);
            int r;
            if (na || nb)
                r = na == nb ? 0 : (na ? -1 : 1);
            else
                r = a.values[c] < b.values[c] ? -1 : (a.values[c] > b.values[c] ? 1 : 0);
            if (r != 0)
                return columns[c].descending ? r > 0 : r < 0;
        }
        return a.row < b.row;
    });
    for (size_t i = 0; i < n; ++i)
        rows[i] = keys[i].row;
    return true;
}

} // namespace

void TClientDataSet::SortView()
{
    std::vector<TRowId> rows = m_view.Shared()->ToVector(); // the cursor's own list, just built
    if (SortRadix(*StorePtr(), m_key.columns, m_key.types, m_key.descending, rows)) {
        m_view = std::move(rows);
        return;
    }
    const size_t n = rows.size();
    std::vector<TSortKeyColumn> columns(size_t(m_key.columns.size()));
    for (size_t c = 0; c < columns.size(); ++c) {
        columns[c].descending = m_key.descending[int(c)];
        columns[c].textOrder = m_key.caseInsensitive[int(c)] ? TSortKeyColumn::TextOrder::CaseInsensitive
                                                             : TSortKeyColumn::TextOrder::CaseSensitive;
        LoadSortKey(columns[c], m_key.types[int(c)], *StorePtr(), m_key.columns[int(c)], rows);
    }
    if (SortPacked(columns, rows)) {
        m_view = std::move(rows);
        return;
    }
    std::vector<quint32> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        for (const TSortKeyColumn& column : columns) {
            const int c = column.Compare(a, b);
            if (c != 0)
                return c < 0;
        }
        return rows[a] < rows[b];
    });
    std::vector<TRowId> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[order[i]];
    m_view = std::move(sorted);
}

void TClientDataSet::ApplyRange()
{
    if (!m_rangeActive || !m_indexed) {
        m_lo = 0;
        m_hi = int(m_view.size());
        return;
    }
    const TSharedOrder& order = Order();
    m_lo = order.PrefixLowerBound(m_rangeStart);
    m_hi = std::max(m_lo, order.PrefixUpperBound(m_rangeEnd));
}

int TClientDataSet::ViewPosition(TRowId row) const
{
    if (!m_indexed)
        return TDataSet::ViewPosition(row);
    if (row < 0 || !StorePtr() || !StorePtr()->IsLive(row))
        return -1;
    const TSharedOrder& order = Order();
    const int pos = order.LowerBound(order.KeyOfRow(row), row);
    return pos < int(m_view.size()) && m_view[size_t(pos)] == row ? pos : -1;
}

int TClientDataSet::PlaceInsertedRow(TRowId row, int insertAt)
{
    if (!m_indexed) {
        const int pos = TDataSet::PlaceInsertedRow(row, insertAt);
        Order().Touched();
        if (pos >= 0)
            Order().AggregatesEnter(row);
        return pos;
    }
    TSharedOrder& order = Order();
    if (!order.Applied())
        order.Insert(row, !HasRowConditions() || RowAccepted(row));
    FollowOrder(false);
    const int pos = order.last.row == row ? order.last.insertedAt : -1;
    return pos >= m_lo && pos < m_hi ? pos : -1;
}

int TClientDataSet::PlaceUpdatedRow(TRowId row, const TRecordValues& oldValues)
{
    if (!m_indexed) {
        const bool was = TDataSet::ViewPosition(row) >= 0;
        const int pos = TDataSet::PlaceUpdatedRow(row, oldValues);
        TSharedOrder& order = Order(); // a new one when the base rebuilt the view
        order.Touched();
        if (was)
            order.AggregatesLeave(oldValues);
        if (TDataSet::ViewPosition(row) >= 0)
            order.AggregatesEnter(row);
        return pos;
    }
    TSharedOrder& order = Order();
    if (!order.Applied())
        order.Update(row, oldValues, !HasRowConditions() || RowAccepted(row));
    FollowOrder(false);
    const int pos = order.last.row == row ? order.last.insertedAt : -1;
    return pos >= m_lo && pos < m_hi ? pos : -1;
}

void TClientDataSet::RemoveDeletedRow(TRowId row, const TRecordValues& oldValues)
{
    if (!m_indexed) {
        const bool was = TDataSet::ViewPosition(row) >= 0;
        TDataSet::RemoveDeletedRow(row, oldValues);
        Order().Touched();
        if (was)
            Order().AggregatesLeave(oldValues);
        return;
    }
    TSharedOrder& order = Order();
    if (!order.Applied())
        order.Delete(row, oldValues);
    FollowOrder(true);
}

int TClientDataSet::FollowInsert(TRowId row, TRowId before)
{
    if (!m_indexed)
        return TDataSet::FollowInsert(row, before);
    PlaceInsertedRow(row, -1);
    return m_pos;
}

int TClientDataSet::FollowUpdate(TRowId row, const TRecordValues& oldValues)
{
    if (!m_indexed)
        return TDataSet::FollowUpdate(row, oldValues);
    PlaceUpdatedRow(row, oldValues);
    return m_pos;
}

int TClientDataSet::FollowDelete(TRowId row, const TRecordValues& oldValues)
{
    if (!m_indexed)
        return TDataSet::FollowDelete(row, oldValues);
    RemoveDeletedRow(row, oldValues);
    return m_pos;
}

void TClientDataSet::ValidateRow(const TRecordValues& values, TRowId replacing)
{
    if (!m_indexed || !m_key.unique)
        return;
    const TSharedOrder& order = Order();
    const Key key = order.KeyOfValues(values);
    for (int pos = order.PrefixLowerBound(key); pos < int(m_view.size()); ++pos) {
        const TRowId other = m_view[size_t(pos)];
        if (order.CompareRowToKey(other, key) != 0)
            break;
        if (other != replacing)
            throw EDatabaseError(QStringLiteral("%1: Schlüsselverletzung").arg(Label(*this)));
    }
}

QString TClientDataSet::DetailFieldNames() const
{
    if (!DetailFields().isEmpty() || m_indexFieldNames.isEmpty())
        return TDataSet::DetailFieldNames();
    const int count = int(MasterFields().split(u';', Qt::SkipEmptyParts).size());
    return m_indexFieldNames.split(u';', Qt::SkipEmptyParts).mid(0, count).join(u';');
}

// ---------------------------------------------------------------- ranges and key search

void TClientDataSet::SetRange(const QVariantList& startKeys, const QVariantList& endKeys)
{
    CheckBrowseMode();
    Key start = ConvertKeys(startKeys);
    Key end = ConvertKeys(endKeys);
    m_rangeStart = std::move(start);
    m_rangeEnd = std::move(end);
    m_rangeActive = true;
    ApplyRange();
    ViewChanged();
    First();
}

void TClientDataSet::CancelRange()
{
    if (!m_rangeActive)
        return;
    CheckBrowseMode();
    const TRowId current = CurrentRow();
    m_rangeActive = false;
    ApplyRange();
    ViewChanged();
    const int pos = ViewPosition(current);
    m_pos = pos >= 0 ? pos : (m_hi > m_lo ? m_lo : -1);
    m_bof = m_pos <= m_lo;
    m_eof = m_pos < 0;
    CalculateFields();
    DataEvent(deDataSetChange);
}

bool TClientDataSet::FindKey(const QVariantList& keys)
{
    CheckBrowseMode();
    const Key key = ConvertKeys(keys);
    const TSharedOrder& order = Order();
    const int pos = std::max(order.PrefixLowerBound(key), m_lo);
    if (pos >= m_hi || order.CompareRowToKey(m_view[size_t(pos)], key, int(key.size())) != 0)
        return false;
    MoveToPosition(pos);
    return true;
}

void TClientDataSet::FindNearest(const QVariantList& keys)
{
    CheckBrowseMode();
    const Key key = ConvertKeys(keys);
    if (m_hi <= m_lo)
        return;
    MoveToPosition(std::min(std::max(Order().PrefixLowerBound(key), m_lo), m_hi - 1));
}

// ---------------------------------------------------------------- groups

std::pair<int, int> TClientDataSet::GroupBounds(int pos, int level) const
{
    if (level <= 0 || !m_indexed || pos < 0 || pos >= int(m_view.size()))
        return {0, int(m_view.size())};
    return Order().GroupBounds(pos, std::min(level, int(m_key.columns.size())));
}

TGroupPosInds TClientDataSet::GetGroupState(int level) const
{
    if (!Active() || m_pos < 0 || State() == dsInsert)
        return {};
    const auto [first, last] = GroupBounds(m_pos, level);
    TGroupPosInds result;
    if (m_pos == first)
        result |= gbFirst;
    if (m_pos == last - 1)
        result |= gbLast;
    if (!result)
        result = gbMiddle;
    return result;
}

QVariant TClientDataSet::ValueAtPosition(int pos, const TField& field) const
{
    if (pos < 0 || pos >= int(m_view.size()) || field.FieldNo() <= 0)
        return {};
    return StorePtr()->Value(m_view[size_t(pos)], field.FieldNo() - 1);
}
