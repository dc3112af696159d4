#pragma once
#include "QorPlatformGridExport.h"
// The data controller of a grid: it shows the records of any dataset through record
// orders of its own and reads every value from the dataset on demand (it copies no
// record). Filter criteria and the find text choose records, the sorting and the grouping
// order them, group rows (expandable, per level) stand above their records. Focus follows
// the dataset's cursor and moves it; the multi-selection is kept by bookmark, so it survives
// re-sorting, regrouping and data changes. In grid mode the records keep the dataset's
// order and nothing is filtered, sorted or grouped here.
//
// A change of the dataset's data or view rebuilds the orders lazily (on the next question),
// a mere cursor move only moves the focus.
#include "platform/data/DataTypes.h"
#include "platform/grid/GridExactSum.h"
#include "platform/grid/GridFilterCriteria.h"
#include "platform/grid/GridFindText.h"
#include "platform/grid/GridNumberFormat.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TField;
class ExprExpression;

// Bad input to the grid kit: an unknown column, a sorting text with unknown fields ...
class QORPLATFORMGRID_EXPORT EGridError : public Exception
{
    QOR_EXCEPTION(EGridError, Exception)
};

struct QORPLATFORMGRID_EXPORT TGridSortItem
{
    QString FieldName;
    bool Descending = false;
    bool operator==(const TGridSortItem&) const = default;
};

enum class TGridSummaryKind { None, Sum, Min, Max, Count, Average };

struct QORPLATFORMGRID_EXPORT TGridSummaryItem
{
    QString FieldName;   // empty for a count of records
    TGridSummaryKind Kind = TGridSummaryKind::Sum;
    QString Format;      // number syntax ("#,##0.00"); empty: plain value
    QString ColumnName;  // the column the summary is shown under (footer, group row)
    bool operator==(const TGridSummaryItem&) const = default;
};

enum class TGridRowKind { Data, Group };

struct QORPLATFORMGRID_EXPORT TGridRowInfo
{
    TGridRowKind Kind = TGridRowKind::Data;
    int Level = 0;            // group level; data rows stand one level below the last group
    int RecordIndex = -1;     // data rows: position in the dataset's view (as RecordValue)
    int GroupIndex = -1;      // group rows
    bool Expanded = false;    // group rows
    bool IsGroup() const { return Kind == TGridRowKind::Group; }
};

class QORPLATFORMGRID_EXPORT TGridDataController
{
public:
    using TNotify = std::function<void()>;

    TGridDataController();
    virtual ~TGridDataController();
    TGridDataController(const TGridDataController&) = delete;
    TGridDataController& operator=(const TGridDataController&) = delete;

    // How often the whole order was built (an edit that only moves one record does not count).
    int BuildCount() const { return m_buildCount; }

    // --- binding
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The bound dataset when it is open, else null.
    TDataSet* DataSet() const;
    bool Active() const { return DataSet() != nullptr; }

    // --- record orders
    bool GridMode() const { return m_gridMode; }
    void SetGridMode(bool on);
    const QList<TGridSortItem>& Sorting() const { return m_sorting; }
    // Raises EGridError for a field the dataset does not have.
    void SetSorting(const QList<TGridSortItem>& sorting);
    const QStringList& Grouping() const { return m_grouping; }
    void SetGrouping(const QStringList& fieldNames);
    TGridFilterCriteria& Filter() { return m_filter; }
    const TGridFilterCriteria& Filter() const { return m_filter; }
    // The last filters applied (most recent first, at most ten).
    const TGridFilterHistory& FilterHistory() const { return m_filterHistory; }
    TGridFilterHistory& FilterHistory() { return m_filterHistory; }
    // The last filter that could not be used when the records were chosen: only criteria
    // set while no dataset was open can get that far (the filter then lets all rows pass).
    const QString& FilterError() const { return m_filterError; }
    // The filter's change handler: checks the criteria against the open dataset and
    // rebuilds. Criteria that cannot apply (unknown field, a value that does not fit the
    // field's type) are put back to the filter in force and EGridFilterError is raised.
    void FilterChanged();
    const QString& FindText() const { return m_findText; }
    void SetFindText(const QString& text, bool extendedSyntax = true);
    // The fields the find text looks in, with the captions it also answers to.
    void SetFindFields(const QStringList& fieldNames, const QStringList& captions = {});
    // Display text of a value for find, best fit and painting; the view installs its own.
    std::function<QString(const TField& field, const QVariant& value)> DisplayTextHook;
    QString DisplayText(const TField& field, const QVariant& value) const;

    // --- rows (group rows and visible data rows in display order)
    int RowCount() const;
    TGridRowInfo RowInfo(int row) const;
    // Records that pass filter and find, in display order.
    int FilteredRecordCount() const;
    int FilteredRecordIndex(int position) const;
    // Position of a dataset record among the filtered records, -1 when filtered out.
    int FilteredPosition(int recordIndex) const;
    QVariant RecordValue(int recordIndex, const TField& field) const;
    QVariant RecordValue(int recordIndex, const QString& fieldName) const;
    QVariant Value(int row, const QString& fieldName) const;
    TField* Field(const QString& fieldName) const; // null when unknown

    // --- groups
    int GroupCount() const;
    int GroupLevelCount() const { return int(m_grouping.size()); }
    QVariant GroupValue(int groupIndex) const;
    int GroupLevel(int groupIndex) const;
    // The dataset record indexes of a group row's records, in display order.
    QList<int> GroupRecordIndexes(int groupIndex) const;
    // The row of a group (-1 when a parent is collapsed).
    int GroupRow(int groupIndex) const;
    void SetExpanded(int row, bool expanded, bool recursive = false);
    void FullExpand();
    void FullCollapse();

    // --- focus
    int FocusedRow() const;
    // Focuses a row; a data row moves the dataset's cursor to its record.
    void SetFocusedRow(int row);
    int FocusedRecordIndex() const;
    // The row that shows a dataset record (expanding its groups), -1 when filtered out.
    int RowOfRecord(int recordIndex, bool expand = true);

    // --- selection
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);
    bool IsRowSelected(int row) const;
    void SelectRow(int row, bool selected);
    void SelectRange(int fromRow, int toRow, bool selected);
    void SelectAll();
    void ClearSelection();
    // Every row that is not a group row gets the opposite state.
    void InvertSelection();
    int SelectedRowCount() const;
    // The i-th selected row in display order (-1 beyond the count).
    int SelectedRow(int i) const;
    int SelectedRecordIndex(int i) const;
    // Nested BeginSelectionUpdate/EndSelectionUpdate raise one change event.
    void BeginSelectionUpdate() { ++m_selectionUpdate; }
    void EndSelectionUpdate();

    // --- summaries
    QList<TGridSummaryItem>& FooterSummaries() { return m_footerSummaries; }
    QList<TGridSummaryItem>& GroupSummaries() { return m_groupSummaries; }
    const QList<TGridSummaryItem>& FooterSummaries() const { return m_footerSummaries; }
    const QList<TGridSummaryItem>& GroupSummaries() const { return m_groupSummaries; }
    void SummariesChanged();
    // Sum and Average: an exact TDecimal; Count: qlonglong; Min and Max: the field's value.
    QVariant FooterSummaryValue(int item) const;
    QVariant GroupSummaryValue(int groupIndex, int item) const;
    QString FooterSummaryText(int item) const;
    QString GroupSummaryText(int groupIndex, int item) const;
    // The format a summary value is written with (subclasses choose their own defaults).
    virtual QString SummaryValueFormat(const TGridSummaryItem& item, bool footer) const;
    QString SummaryText(const TGridSummaryItem& item, const QVariant& value, bool footer) const;
    TGridNumberFormatSettings NumberFormat;

    // --- change notification
    TNotify OnLayoutChanged;     // rows changed (rebuild, expand, collapse)
    TNotify OnDataChanged;       // values of the shown rows changed, rows unchanged
    TNotify OnFocusedRowChanged;
    TNotify OnSelectionChanged;
    TNotify OnActiveChanged;     // the dataset was opened or closed (or another bound)

    // Rebuilds now if anything changed (done lazily by every question otherwise).
    void Refresh() const;
    // Marks the orders stale (called by the data link on data changes).
    void Invalidate();

protected:
    virtual void DoSelectionChanged();
    // The dataset was opened or closed (or another bound).
    virtual void DoActiveChanged() {}
    // Called after SetDataSource bound the controller to another data source.
    virtual void DoDataSourceChanged() {}

private:
    class TLink;
    struct TGroup;
    friend class TLink;

    void EnsureBuilt() const;
    void Build() const;
    // One edited record moved to its place by binary search; false when the change needs
    // the whole build (filters, another change, a moved dataset view).
    bool MoveEditedRecord() const;
    int CompareRecords(int a, int b) const;
    // One record appended behind the last one put in its place (or at the end unsorted).
    bool PlaceAppendedRecord(int record) const;
    void BuildFilter() const;
    void BuildOrder() const;
    void BuildGroups() const;
    void BuildRows() const;
    void SyncFocusFromDataSet();
    void NotifySelection();
    QVariant ComputeSummary(const TGridSummaryItem& item, int begin, int end) const;
    QString GroupKey(int groupIndex) const;
    int RowOfPosition(int position) const;
    bool RecordSelected(int recordIndex) const;

    std::unique_ptr<TLink> m_link;
    bool m_gridMode = false;
    QList<TGridSortItem> m_sorting;
    QStringList m_grouping;
    TGridFilterCriteria m_filter;
    TGridFilterCriteria m_appliedFilter; // the last criteria accepted
    QString m_findText;
    bool m_findExtended = true;
    QStringList m_findFields;
    QStringList m_findCaptions;
    bool m_multiSelect = false;
    QList<TGridSummaryItem> m_footerSummaries;
    QList<TGridSummaryItem> m_groupSummaries;

    // Built state (mutable: rebuilt lazily by const questions).
    mutable bool m_dirty = true;
    mutable quint64 m_seenViewVersion = 0;
    mutable quint64 m_seenStoreVersion = 0;
    mutable int m_seenRecordCount = -1;
    mutable QString m_filterError;
    mutable TGridFilterHistory m_filterHistory;
    mutable std::vector<qint32> m_order;        // filtered record indexes in display order
    mutable std::vector<qint32> m_positionOf;   // record index -> position in m_order, -1
    mutable std::vector<TGroup> m_groups;
    mutable std::vector<qint32> m_rows;         // >= 0 position in m_order, < 0 -(group + 1); empty: rows = m_order
    mutable std::vector<qint32> m_rowOfPosition; // only with groups
    mutable std::vector<QVariant> m_footerCache;
    mutable bool m_footerValid = false;
    // The record being edited and the store version before its post (incremental re-sort).
    int m_editRecord = -1;
    TBookmark m_editBookmark;
    quint64 m_editStoreVersion = 0;
    mutable int m_pendingMove = -1;
    mutable bool m_pendingInsert = false;      // m_pendingMove is a record appended at the end
    mutable TBookmark m_lastRecordBookmark;    // the last record of the view when last built
    mutable int m_buildCount = 0;

    QSet<QString> m_expandedGroups; // group keys
    QSet<TRowId> m_selectedRecords;
    QSet<QString> m_selectedGroups;
    mutable std::vector<int> m_selectedRowsCache;
    mutable bool m_selectedRowsValid = false;
    int m_selectionUpdate = 0;
    bool m_selectionPending = false;

    TBookmark m_focusedRecord;
    QString m_focusedGroup;
    bool m_movingCursor = false;
};
