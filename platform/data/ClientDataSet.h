#pragma once
#include "QorPlatformDataExport.h"
// The in-memory client dataset: a dataset over rows it holds itself, with indexes over
// several fields, ranges, key search, group positions, aggregates per group, clone
// cursors over shared rows and filter expressions.
//
// Rows come from CreateDataSet() (empty, from FieldDefs), LoadFromDataSet() (structure
// and rows of any open dataset) or CloneCursor() (the rows of another client dataset,
// shared: a change through any cursor is seen by all). Closing drops this cursor's hold
// on the rows.
//
// Order: the current index (IndexName from IndexDefs, or IndexFieldNames "a;b"), else
// the order of arrival. Equal keys keep the order of arrival. Descending fields reverse
// their order (NULL then comes last); case-insensitive fields compare ignoring case.
// Ranges, key searches, group positions and aggregates work on the current index.
//
// Cursors over one store with equal index fields, index options and filter (and no master
// link or filter event) share one order of the rows, its group bounds and the running
// states of equal aggregates: the first builds it, the others attach to it. Ranges and
// positions stay per cursor. A change through any cursor re-places the row in each shared
// order once (no re-sort, no scan of the view) and every cursor follows by arithmetic on
// its position and range bounds.
#include "platform/data/DataSet.h"

#include <QHash>
#include <map>
#include <memory>

class TClientDataSet;
class ExprExpression;

enum TIndexOption {
    ixPrimary = 0x01,
    ixUnique = 0x02,
    ixDescending = 0x04,
    ixCaseInsensitive = 0x08,
    ixExpression = 0x10,
    ixNonMaintained = 0x20
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

struct TIndexDef
{
    QString Name;
    QString Fields;        // "a;b"
    QString DescFields;    // fields of Fields sorted descending
    QString CaseInsFields; // fields of Fields compared ignoring case
    TIndexOptions Options;
    // Number of leading fields for which group positions and aggregates are kept.
    int GroupingLevel = 0;
};

class QORPLATFORMDATA_EXPORT TIndexDefs
{
public:
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = {});
    void Clear() { m_defs.clear(); }
    int Count() const { return int(m_defs.size()); }
    const TIndexDef& operator[](int i) const { return m_defs[size_t(i)]; }
    TIndexDef& operator[](int i) { return m_defs[size_t(i)]; }
    int IndexOf(const QString& name) const;
    const TIndexDef* Find(const QString& name) const;

private:
    std::vector<TIndexDef> m_defs;
};

// A value kept over the rows of each group of the current index: an aggregate
// expression (SUM, AVG, MIN, MAX, COUNT and arithmetic over them), the number of leading
// index fields that form its groups (0: all rows), and optionally the index it belongs
// to (not in use while another index is current). Groups take the rows that pass the
// filter; a range does not cut them.
//
// The first value asked for a group builds the group's running state from its rows (see
// ExprAggregateState), so a first value costs its group, not the view. From then on
// inserts, edits and deletes through any cursor over the rows add and remove the row's
// values in the group it leaves and the group it enters: SUM, COUNT and AVG cost no
// rescan; MIN and MAX rescan only their group, and only when the removed value was its
// extreme. Rebuilding the view (filter, index, master record or reload) drops the states;
// the next value builds them again.
// Cursors sharing an order (see TClientDataSet) share the states of equal aggregates.
struct TAggregateGroups;
struct TSharedOrder;

class QORPLATFORMDATA_EXPORT TAggregate
{
public:
    explicit TAggregate(TClientDataSet& dataSet);
    ~TAggregate();

    QString AggregateName;
    int GroupingLevel = 0;
    QString IndexName;
    bool Visible = true;

    const QString& Expression() const { return m_expression; }
    void SetExpression(const QString& text);
    bool Active() const { return m_active; }
    void SetActive(bool on) { m_active = on; }
    // Active, aggregates on, the dataset open, and its index fits the aggregate.
    bool InUse() const;
    // The value for the current record's group; null when not in use or without records.
    QVariant Value() const;
    TClientDataSet& DataSet() const { return m_dataSet; }

private:
    friend class TClientDataSet;
    const ExprExpression& Parsed() const;
    // The key of this aggregate's running states in its order: expression, level and the
    // store columns its field numbers stand for.
    const QString& GroupsKey() const;

    TClientDataSet& m_dataSet;
    QString m_expression;
    bool m_active = true;
    mutable std::unique_ptr<ExprExpression> m_parsed;
    mutable quint64 m_parsedFor = 0;
    mutable QString m_columnsKey;
    mutable QString m_groupsKey;
    mutable int m_groupsKeyLevel = -1;
};

class QORPLATFORMDATA_EXPORT TAggregates
{
public:
    explicit TAggregates(TClientDataSet& dataSet) : m_dataSet(dataSet) {}
    TAggregate* Add();
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TAggregate* operator[](int i) const { return m_items[size_t(i)].get(); }
    int IndexOf(const QString& name) const;
    TAggregate* Find(const QString& name) const;

private:
    TClientDataSet& m_dataSet;
    std::vector<std::unique_ptr<TAggregate>> m_items;
};

class QORPLATFORMDATA_EXPORT TClientDataSet : public TDataSet
{
    Q_OBJECT
    friend struct TAggregateGroups;
    friend struct TSharedOrder;
    friend class TAggregate;

public:
    explicit TClientDataSet(QObject* owner = nullptr);
    ~TClientDataSet() override;

    // --- filling
    // Creates an empty dataset from FieldDefs (or from the persistent fields) and opens it.
    void CreateDataSet();
    // Closes, then copies the field structure and (unless noData) the rows of the open
    // source dataset's view, and opens.
    void LoadFromDataSet(TDataSet& source, bool noData = false);
    // Deletes all rows (of every cursor sharing them).
    void EmptyDataSet();
    // Makes this a cursor over the source's rows. reset: no index, filter or range;
    // otherwise keepSettings keeps this cursor's own settings, else the source's are taken.
    void CloneCursor(TClientDataSet& source, bool reset, bool keepSettings = false);
    // The change log is not kept; the switch is remembered for callers that set it.
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool on) { m_logChanges = on; }

    // --- indexes
    TIndexDefs& IndexDefs() { return m_indexDefs; }
    const TIndexDefs& IndexDefs() const { return m_indexDefs; }
    const QString& IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& names);
    int IndexFieldCount() const { return int(m_key.columns.size()); }
    TField* IndexField(int i) const;
    // Grouping level of the current index (its definition's, or its field count for IndexFieldNames).
    int IndexGroupingLevel() const;

    // --- ranges and key search (on the current index; keys may be shorter than the index)
    void SetRange(const QVariantList& startKeys, const QVariantList& endKeys);
    void CancelRange();
    bool RangeActive() const { return m_rangeActive; }
    bool FindKey(const QVariantList& keys);
    void FindNearest(const QVariantList& keys);

    // --- groups and aggregates
    // Position of the current record within its group of equal first `level` index fields.
    TGroupPosInds GetGroupState(int level) const;
    TAggregates& Aggregates() { return m_aggregates; }
    bool AggregatesActive() const { return m_aggregatesActive; }
    void SetAggregatesActive(bool on) { m_aggregatesActive = on; }

    // Bounds [first, last) of the group of `level` leading index fields around an absolute
    // view position; the whole view for level 0.
    std::pair<int, int> GroupBounds(int pos, int level) const;
    // The absolute view position of the current record (-1 when none).
    int CurrentPosition() const { return m_pos; }
    int OpenGeneration() const { return m_openGeneration; }
    // A value of a row of the view by absolute position, for aggregate evaluation.
    QVariant ValueAtPosition(int pos, const TField& field) const;
    TRowId RowAtPosition(int pos) const { return m_view[size_t(pos)]; }
    // Whether this cursor walks the same order as another (shares its rows list).
    bool SharesOrderWith(const TClientDataSet& other) const
    {
        return Active() && other.Active() && m_view.Shared() == other.m_view.Shared();
    }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void BuildView() override;
    int PlaceInsertedRow(TRowId row, int insertAt) override;
    int PlaceUpdatedRow(TRowId row, const TRecordValues& oldValues) override;
    void RemoveDeletedRow(TRowId row, const TRecordValues& oldValues) override;
    int FollowInsert(TRowId row, TRowId before) override;
    int FollowUpdate(TRowId row, const TRecordValues& oldValues) override;
    int FollowDelete(TRowId row, const TRecordValues& oldValues) override;
    int ViewPosition(TRowId row) const override;
    void ValidateRow(const TRecordValues& values, TRowId replacing) override;
    QString DetailFieldNames() const override;

private:
    struct KeySpec
    {
        QList<int> columns;
        QList<TFieldType> types;
        QList<bool> descending;
        QList<bool> caseInsensitive;
        bool unique = false;
    };
    using Key = QList<QVariant>;

    void ResolveIndex();
    void IndexChanged();
    void SortView();
    void ApplyRange();
    Key ConvertKeys(const QVariantList& keys) const;

    // The order this cursor walks (shared or its own), made anew when the view was replaced.
    TSharedOrder& Order() const;
    // The key under which equal cursors share an order; empty when this one cannot share.
    QString OrderSignature() const;
    // Moves position and range bounds past the order's changes this cursor has not seen.
    // keepRemovedPlace: a current row that was removed leaves the position where it stood.
    void FollowOrder(bool keepRemovedPlace);

    TIndexDefs m_indexDefs;
    QString m_indexName;
    QString m_indexFieldNames;
    KeySpec m_key;
    bool m_indexed = false;

    bool m_rangeActive = false;
    Key m_rangeStart;
    Key m_rangeEnd;

    TAggregates m_aggregates;
    bool m_aggregatesActive = false;
    bool m_logChanges = true;
    int m_openGeneration = 0;

    std::shared_ptr<TRowStore> m_pendingStore; // set by CloneCursor/LoadFromDataSet for the next open
    mutable std::shared_ptr<TSharedOrder> m_order;
    mutable quint64 m_orderSeen = 0; // the order's changes this cursor has followed
};
