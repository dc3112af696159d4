#pragma once
#include "QorPlatformDataExport.h"
// The dataset: a cursor over the rows of a row store, with fields, states, events,
// locate, bookmarks, filters, data links and master-detail links.
//
// How a subclass supplies rows (a query dataset, for example):
//  - override InternalOpen(): fill FieldDefs() and call CreateStore() (which makes an
//    empty TRowStore with the field definitions' column types), then hand the rows over:
//    Store().AppendSource(source) for a lazily converted bulk result (see IRowSource in
//    RowStore.h), or Store().AppendRow(values) per row. Open() then creates the fields,
//    builds the cursor's view and moves to the first row. Store().Reserve(n) first when
//    the row count is known.
//  - override InternalInsertRow / InternalUpdateRow / InternalDeleteRow to write the
//    change to the database. They run before the change reaches the store; an exception
//    there leaves the dataset in its edit or insert state with the entered values (or,
//    for a delete, on the row), so the user can correct and post again. The values are
//    in field-definition order; InternalInsertRow and InternalUpdateRow may change them
//    (a key the server assigned, values a trigger changed), and the store keeps what
//    they leave there.
//  - override InternalClose() to release the result (the store is released by Close()).
//  - override MasterChanged() to re-query with the master's values instead of filtering
//    the loaded rows (the default) when a master source is set.
//  - InternalRefresh(): reload rows; the default rebuilds the view from the store.
//
// Cached updates: with CachedUpdates on, the write hooks are deferred; ApplyUpdates()
// runs them in the order of the changes, CancelUpdates() undoes the pending changes.
#include "platform/data/DataTypes.h"
#include "platform/data/Field.h"
#include "platform/data/RowOrder.h"
#include "platform/data/RowStore.h"

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class TDataLink;

// The rows a cursor walks, in view order. Sorted client datasets share one list among the
// cursors with the same order (see TClientDataSet); assigning a vector or clearing gives
// this cursor a list of its own and leaves the shared one alone. The list is a block
// order (see TRowOrder): a row placed or removed does not move the whole list.
class TViewRows
{
public:
    using List = TRowOrder;
    TViewRows() : m_rows(std::make_shared<List>()) {}
    TViewRows(const TViewRows&) = delete;
    TViewRows& operator=(const TViewRows&) = delete;
    TViewRows& operator=(std::vector<TRowId> rows)
    {
        m_rows = std::make_shared<List>(std::move(rows));
        return *this;
    }
    operator const List&() const { return *m_rows; }
    void clear() { m_rows = std::make_shared<List>(); }
    size_t size() const { return m_rows->size(); }
    bool empty() const { return m_rows->empty(); }
    TRowId operator[](size_t i) const { return (*m_rows)[i]; }
    List::const_iterator begin() const { return m_rows->begin(); }
    List::const_iterator end() const { return m_rows->end(); }
    void insert(size_t pos, TRowId row) { m_rows->insert(pos, row); }
    void erase(size_t pos) { m_rows->erase(pos); }
    void push_back(TRowId row) { m_rows->push_back(row); }
    // The list itself, to share it with another cursor.
    const std::shared_ptr<List>& Shared() const { return m_rows; }
    void Share(std::shared_ptr<List> rows) { m_rows = std::move(rows); }

private:
    std::shared_ptr<List> m_rows;
};

enum TDataAction { daFail, daAbort, daRetry };

class QORPLATFORMDATA_EXPORT TDataSet : public QObject, protected IRowStoreObserver
{
    Q_OBJECT

public:
    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
    using TDataSetErrorEvent = std::function<void(TDataSet&, const Exception& error, TDataAction& action)>;
    // Compiles a filter text into a test of the dataset's current (filtered) record.
    using TFilterPredicate = std::function<bool(TDataSet&)>;
    using TFilterCompiler = std::function<TFilterPredicate(TDataSet&, const QString& text, TFilterOptions)>;

    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // --- opening and state
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active);
    TDataSetState State() const { return m_state; }
    void CheckActive() const;
    void CheckInactive() const;

    // --- fields
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    const TFields& Fields() const { return m_fields; }
    int FieldCount() const { return m_fields.Count(); }
    // Raises EDatabaseError naming the dataset and the field when there is no such field.
    TField* FieldByName(const QString& name) const;
    TField* FindField(const QString& name) const;
    // Adds a persistent field (kept over Close); calculated fields are added this way.
    TField* AddField(std::unique_ptr<TField> field);
    template <class F, class... Args>
    F* CreateField(Args&&... args)
    {
        return static_cast<F*>(AddField(std::make_unique<F>(std::forward<Args>(args)...)));
    }
    // Resolves "a;b;c" to fields; raises for an unknown name.
    QList<TField*> GetFieldList(const QString& names) const;
    QVariant FieldValue(const QString& name) const { return FieldByName(name)->Value(); }
    void SetFieldValue(const QString& name, const QVariant& value) { FieldByName(name)->SetValue(value); }
    void ClearFields();

    // --- navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const;
    int RecordCount() const;
    // 1-based number of the current record in the view; -1 when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);

    // --- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);
    bool Modified() const { return m_modified; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    virtual bool CanModify() const { return !m_readOnly; }
    // Posts a pending edit when fields were changed, else cancels it.
    void CheckBrowseMode();
    // Lets the data links write their pending control values into the fields; raises
    // outside edit and insert mode (as Post does).
    void UpdateRecord();
    void Refresh();

    // --- locate
    // keyFields "a;b"; keyValues a single value or a QVariantList with one value per field.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    bool LocateIC(const QString& keyFields, const QVariant& keyValues);
    // The value(s) of resultFields of the first matching record, without moving; null when none.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // --- bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // --- filters
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);
    const QString& Filter() const { return m_filterText; }
    // Changing the filter text, options or flag of an open dataset compiles the new text
    // and rebuilds the view first; when that fails, text, options, flag and view stay
    // exactly as they were and the error (its class kept) says the filter was not changed.
    void SetFilter(const QString& text);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);
    // Compiles filter texts; the expression engine unless replaced (empty: texts cannot be applied).
    static TFilterCompiler FilterCompiler;

    // --- data links
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // --- master-detail
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    const QString& MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString& fields);
    // The detail's fields matched against the master fields; the master field names when empty.
    const QString& DetailFields() const { return m_detailFields; }
    void SetDetailFields(const QString& fields);

    // --- calculated fields
    bool AutoCalcFields() const { return m_autoCalcFields; }
    void SetAutoCalcFields(bool on) { m_autoCalcFields = on; }

    // --- cached updates
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool on);
    bool UpdatesPending() const { return !m_updateLog.empty(); }
    void ApplyUpdates();
    void CancelUpdates();

    // --- reading any record of the view (for item models); index 0-based in the view
    QVariant RecordValue(int index, const TField& field) const;
    // 0-based index of the current record in the view, -1 when none.
    int CurrentIndex() const { return m_pos < 0 ? -1 : m_pos - m_lo; }
    // The bookmark of the record at a position of the current view (0-based, as
    // RecordValue), and the position of a bookmarked record (-1 when it is not in view):
    // grids keep focus and selection by bookmark across re-sorting and data changes.
    TBookmark RecordBookmark(int index) const;
    int BookmarkIndex(const TBookmark& bookmark) const;

    // --- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;
    TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;

    // --- used by fields and data sources
    QVariant GetFieldValue(const TField& field) const;
    void SetFieldValue(TField& field, const QVariant& value);
    QVariant GetOldFieldValue(const TField& field) const;
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void DataEvent(TDataEvent event, qintptr info = 0);

    // The stored row a filter is being tested on (-1 outside filtering, and while the
    // values under test are not stored yet).
    TRowId FilterRow() const { return m_tempState == dsFilter ? m_tempRow : -1; }

    // Grows with every change of the view; cached results over the view compare it.
    quint64 ViewVersion() const { return m_viewVersion; }
    // The store the cursor reads (shared with clone cursors); null while inactive.
    TRowStore* StorePtr() const { return m_store.get(); }

protected:
    // Subclass hooks (see the header comment).
    virtual void InternalOpen();
    virtual void InternalClose() {}
    virtual void InternalRefresh();
    virtual void InternalInsertRow(TRecordValues& values) {}
    virtual void InternalUpdateRow(TRowId row, const TRecordValues& oldValues, TRecordValues& values) {}
    virtual void InternalDeleteRow(TRowId row, const TRecordValues& values) {}
    virtual void MasterChanged();
    // Detail field names matched against MasterFields: DetailFields, else the master names.
    virtual QString DetailFieldNames() const;
    // Reads the master's current key into the detail condition (call before BuildView).
    void PrepareMasterKey();
    bool HasMaster() const { return !m_masterSource.isNull() && !m_masterFields.isEmpty(); }

    void CreateStore();
    TRowStore& Store() { return *m_store; }
    const std::shared_ptr<TRowStore>& SharedStore() const { return m_store; }
    void SetSharedStore(std::shared_ptr<TRowStore> store);

    // --- the view: the rows the cursor walks, m_view[m_lo .. m_hi), current at m_pos.
    // Builds the ordered list of visible rows into m_view and sets m_lo/m_hi.
    virtual void BuildView();
    // Places a row that was just inserted; insertAt is the absolute view position the
    // insert began at (m_hi for an append). Returns its position or -1 when not visible.
    virtual int PlaceInsertedRow(TRowId row, int insertAt);
    // Re-places a row whose values changed; returns its position or -1 when no longer visible.
    virtual int PlaceUpdatedRow(TRowId row, const TRecordValues& oldValues);
    // Removes a deleted row from the view.
    virtual void RemoveDeletedRow(TRowId row, const TRecordValues& oldValues);
    // True when the row passes master-detail and filter conditions. For a row being written
    // this is the decision taken before the write (see StoreDecideRow), so placing the row
    // cannot fail once it is stored.
    bool RowAccepted(TRowId row);
    bool HasRowConditions() const;
    // Absolute position of the row in m_view, -1 when not there. The default builds a map
    // of the view once per change; sorted views find rows by key instead.
    virtual int ViewPosition(TRowId row) const;
    void ViewChanged()
    {
        m_rowPosValid = false;
        ++m_viewVersion;
    }
    // Checks a record about to be written through any cursor over the same store (values
    // in column order); `replacing` is the row being edited, -1 for a new one. Raises to
    // refuse it (a key violation, say).
    virtual void ValidateRow(const TRecordValues& values, TRowId replacing) {}
    // Rebuilds the view, keeping the current row when it stays visible; notifies links.
    void Resync(bool keepPosition = true);
    // Moves to an absolute view position with scroll events; false when BeforeScroll aborted.
    void MoveToPosition(int pos);
    TRowId CurrentRow() const { return m_pos >= 0 ? m_view[size_t(m_pos)] : -1; }

    virtual void DoOnNewRecord();
    void CalculateFields();
    std::vector<QVariant> CalcValuesFor(TRowId row) const;
    bool HasCalcFields() const { return m_calcFieldCount > 0; }
    void SetState(TDataSetState state);
    void CreateFields();
    void DestroyFields();

    // IRowStoreObserver: changes made through another cursor over the same store.
    void StoreRowInserted(TRowId row, TRowId before) override;
    // Follow a change made through another cursor: place the row and return the absolute
    // position the current record now has (-1: none; a deleted current row answers its old
    // position). A view shared with other cursors may already show the change when a
    // cursor hears of it, so such a cursor cannot find its current row by reading the view.
    virtual int FollowInsert(TRowId row, TRowId before);
    virtual int FollowUpdate(TRowId row, const TRecordValues& oldValues);
    virtual int FollowDelete(TRowId row, const TRecordValues& oldValues);
    void StoreRowUpdated(TRowId row, const TRecordValues& oldValues) override;
    void StoreRowDeleted(TRowId row, const TRecordValues& oldValues) override;
    void StoreReset() override;
    void StoreCheckRow(const TRecordValues& values, TRowId replacing) override { ValidateRow(values, replacing); }
    void StoreDecideRow(const TRecordValues& values, TRowId row) override;

    TViewRows m_view;
    int m_lo = 0;
    int m_hi = 0;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;

private:
    class TMasterDataLink;
    struct PendingUpdate
    {
        enum Kind { Insert, Update, Delete } kind;
        TRowId row;
        TRecordValues oldValues;
        TRowId before = -1; // a deleted row's successor in natural order, to restore it there
    };

    void RunEvent(const TDataSetNotifyEvent& event);
    void BeginInsertAppend(bool append);
    void InternalPost();
    void CheckRequiredFields();
    void CheckCanModify() const;
    void CheckNotEmpty() const;
    void SetCurrentPosition(int pos);
    void ScrollTo(int pos, bool bofAfter, bool eofAfter);
    bool FilterAccepts(TRowId row);
    // Master-detail and filter conditions over values not stored yet (column order).
    bool ValuesAccepted(const TRecordValues& values);
    // A change through another cursor that this one could not follow (an event handler
    // raised) is reported at this cursor's next move, after its view was rebuilt.
    void DeferError();
    void RaiseDeferredError();
    void CompileFilter();
    // Sets text, options and flag as one step (see SetFilter).
    void ChangeFilter(const QString& text, TFilterOptions options, bool filtered);
    bool MasterAccepts(TRowId row) const;
    void FillDetailFieldsFromMaster();
    TRowId FindRow(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options);
    void RunWithErrorEvent(const TDataSetErrorEvent& handler, const std::function<void()>& step);

    TDataSetState m_state = dsInactive;
    TFieldDefs m_fieldDefs;
    TFields m_fields;
    std::vector<std::unique_ptr<TField>> m_ownedFields;
    int m_calcFieldCount = 0;
    std::shared_ptr<TRowStore> m_store;

    // Record buffers.
    TRecordValues m_editBuffer;
    TRowId m_editRow = -1;
    int m_insertAt = -1;
    bool m_modified = false;
    mutable std::vector<QVariant> m_calcValues;
    // Row read while filtering or calculating (the temporary states).
    mutable TRowId m_tempRow = -1;
    mutable std::vector<QVariant>* m_tempCalc = nullptr;
    mutable TDataSetState m_tempState = dsInactive;
    // Values of a row about to be written, read while deciding on it.
    const TRecordValues* m_candidate = nullptr;
    struct Decision
    {
        bool valid = false;
        TRowId row = -1;
        quint64 serial = 0;
        bool accepted = false;
    };
    Decision m_decision;
    std::exception_ptr m_deferredError;

    quint64 m_viewVersion = 0;
    mutable std::vector<int> m_rowPos;
    mutable bool m_rowPosValid = false;

    bool m_readOnly = false;
    bool m_autoCalcFields = true;
    bool m_filtered = false;
    QString m_filterText;
    TFilterOptions m_filterOptions;
    TFilterPredicate m_filterPredicate;
    bool m_filterCompiled = false;

    std::vector<TDataSource*> m_dataSources;
    void notifySources(TDataEvent event, qintptr info);
    int m_disableCount = 0;
    TDataSetState m_disableState = dsInactive;
    bool m_pendingChange = false;

    QPointer<TDataSource> m_masterSource; // cleared when the source is destroyed
    QList<int> m_masterColumns;
    TRecordValues m_masterKey;
    bool m_masterNone = true;
    std::unique_ptr<TMasterDataLink> m_masterLink;
    QString m_masterFields;
    QString m_detailFields;

    bool m_cachedUpdates = false;
    std::vector<PendingUpdate> m_updateLog;

    friend class TField;
};
