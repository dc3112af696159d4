#pragma once
#include "QorPlatformDataExport.h"
// The in-memory row store behind every dataset.
//
// A store holds rows of a fixed column list. Rows come in two ways:
//  - in bulk from an IRowSource (AppendSource): the store keeps the source and asks it
//    for a value only when a cell is read, so a query dataset can hand over a libpq
//    result without converting a single cell up front (fetching a million rows costs
//    one pointer per row here);
//  - one by one as materialised values (AppendRow / InsertRow), for edits and copies.
// A row that is edited is materialised from then on; its source cell is never read again.
//
// Row ids are stable for the life of the store (deleted ids are never reused), so they
// serve as bookmarks and as entries of indexes that several cursors (clones) keep over
// the same store. Cursors register as observers and hear of every change made through
// any of them.
//
// Reading values is safe from several threads at once while nobody changes the store
// (cursors over one store may be read by different threads, each under its own lock).
//
// The store also keeps the hash indexes that Locate builds on first use per column set
// and case mode, and maintains them on every insert, update and delete.
#include "platform/data/DataTypes.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <vector>

// Rows handed over in bulk. Value() is called lazily, possibly many times for one cell,
// and must return a null QVariant for SQL NULL and otherwise a value of the storage type
// of the column's field type (see ValueCompare::StorageType): QString for text, int for
// ftInteger/ftSmallint, qlonglong for ftLargeint, double for ftFloat/ftBCD/ftCurrency,
// bool, QDate, TTimeOfDay, QDateTime, QByteArray for blobs.
class IRowSource
{
public:
    virtual ~IRowSource() = default;
    virtual int RowCount() const = 0;
    virtual QVariant Value(int row, int column) const = 0;
};

// Told of every change of a store; cursors over the store implement it.
class IRowStoreObserver
{
public:
    virtual ~IRowStoreObserver() = default;
    // A row was added; it stands before `before` in the natural order (-1: at the end).
    virtual void StoreRowInserted(TRowId row, TRowId before) = 0;
    virtual void StoreRowUpdated(TRowId row, const TRecordValues& oldValues) = 0;
    virtual void StoreRowDeleted(TRowId row, const TRecordValues& oldValues) = 0;
    // Everything changed (emptied, reloaded).
    virtual void StoreReset() = 0;
    // A row is about to be written (replacing: the row edited, -1 for a new one); raising
    // refuses it, so a unique index of any cursor over the store holds.
    virtual void StoreCheckRow(const TRecordValues& values, TRowId replacing) {}
    // A row is about to be written with these values under this id (the row edited, or the
    // id a new row gets). The observer decides now whether it will show the row, while
    // refusing is still possible: raising refuses the write. The insert or update that
    // follows carries DecisionSerial() as WriteSerial() while it is told and placed.
    virtual void StoreDecideRow(const TRecordValues& values, TRowId row) {}
};

class QORPLATFORMDATA_EXPORT TRowStore
{
public:
    explicit TRowStore(QList<TFieldType> columnTypes);
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;

    int ColumnCount() const { return int(m_types.size()); }
    TFieldType ColumnType(int column) const { return m_types[column]; }
    const QList<TFieldType>& ColumnTypes() const { return m_types; }

    // Number of row ids handed out so far (live and deleted); ids run from 0 to this - 1.
    int Capacity() const;
    int LiveCount() const { return m_live; }
    bool IsLive(TRowId row) const;

    // Live rows in natural order (order of arrival, with rows inserted before others).
    // Rebuilt on demand after a delete or an insert before another row: those only relink.
    const std::vector<TRowId>& NaturalOrder() const;
    // The live row after this one in natural order (-1 at the end).
    TRowId NaturalSuccessor(TRowId row) const;

    // Bulk loading; observers are not told (call NotifyReset once loading is done).
    void Reserve(int rows);
    void AppendSource(std::shared_ptr<const IRowSource> source);
    TRowId AppendRow(TRecordValues values);

    QVariant Value(TRowId row, int column) const;
    // The materialised value of a cell without copying it; null for a row still read from
    // its source (or deleted): scans then fall back to Value().
    const QVariant* StoredValue(TRowId row, int column) const
    {
        const qint32 slot = m_slots[size_t(row)];
        return slot >= 0 ? &m_columns[size_t(column)][size_t(slot)] : nullptr;
    }
    TRecordValues Row(TRowId row) const;

    // Writes one cell of a loaded row without telling anybody, for a pass that fills a
    // column over all rows after loading (the row is materialised first). The caller calls
    // NotifyReset once done, as after bulk loading.
    void SetLoadedValue(TRowId row, int column, QVariant value);

    // Changes that observers hear of; `origin` is not told (it updated itself). Every
    // observer has decided on the new values before anything changes (see CheckRow); when
    // one refuses, nothing changes. Once the change is made every observer is told, even
    // when one of them raises; the first error is raised after the last one was told.
    TRowId InsertRow(TRecordValues values, TRowId before, IRowStoreObserver* origin);
    void UpdateRow(TRowId row, TRecordValues values, IRowStoreObserver* origin);
    void DeleteRow(TRowId row, IRowStoreObserver* origin);
    void Clear(IRowStoreObserver* origin);
    void NotifyReset(IRowStoreObserver* origin = nullptr);

    // Asks every cursor whether the row may be written and lets each decide whether it will
    // show it (see IRowStoreObserver::StoreCheckRow, StoreDecideRow). A write with the same
    // values that follows with nothing changed in between does not ask again.
    void CheckRow(const TRecordValues& values, TRowId replacing);
    // The id the next new row gets.
    TRowId NextRowId() const { return Capacity(); }
    // The serial of the decisions being taken (during StoreDecideRow), and that of the
    // decisions the last insert or update was written under; 0 once anything else changed.
    quint64 DecisionSerial() const { return m_decisionSerial; }
    quint64 WriteSerial() const { return m_writeSerial; }

    void AddObserver(IRowStoreObserver* observer);
    void RemoveObserver(IRowStoreObserver* observer);

    // Rows whose values in the given columns match the key values (already converted to
    // the columns' types) in the given case mode, in ascending row id order. Safe to call
    // from cursors on several threads while nobody changes the store.
    std::vector<TRowId> LocateCandidates(const QList<int>& columns, const TRecordValues& key,
                                                bool caseInsensitive);

    // Objects the cursors over this store share (a sorted order of its rows, say), by key;
    // an object lives while a cursor holds it.
    std::shared_ptr<void> FindShared(const QString& key) const;
    void SetShared(const QString& key, const std::shared_ptr<void>& object);

    // Grows with every change; lets cursors tell whether cached results are stale.
    quint64 Version() const { return m_version; }

private:
    struct Segment
    {
        TRowId first;
        std::shared_ptr<const IRowSource> source;
    };
    struct LocateIndex
    {
        QList<int> columns;
        bool caseInsensitive;
        QHash<QString, std::vector<TRowId>> buckets;
    };

    // The decision taken by CheckRow, valid while the store is unchanged.
    struct Decision
    {
        bool valid = false;
        quint64 version = 0;
        TRowId row = -1;
        TRecordValues values;
    };
    void DecideRow(const TRecordValues& values, TRowId row);
    void EnsureDecided(const TRecordValues& values, TRowId row);
    template <class Tell>
    void TellObservers(IRowStoreObserver* origin, Tell tell);

    QString KeyOf(const LocateIndex& index, const TRecordValues& values) const;
    QString KeyOfRow(const LocateIndex& index, TRowId row) const;
    void IndexAdd(TRowId row);
    void IndexRemove(TRowId row, const TRecordValues& values);
    const Segment& SegmentOf(TRowId row) const;
    qint32 NewSlot();
    void StoreValues(qint32 slot, TRecordValues&& values);

    QList<TFieldType> m_types;
    // Per row id: the slot of its materialised values in m_columns, kFromSource when it
    // is read from its segment, kDeleted once deleted. Values are kept by column, so a
    // scan of one field touches one array.
    static constexpr qint32 kFromSource = -1;
    static constexpr qint32 kDeleted = -2;
    std::vector<qint32> m_slots;
    std::vector<std::vector<QVariant>> m_columns;
    std::vector<qint32> m_freeSlots;
    std::vector<Segment> m_segments;
    // The natural order: while rows only arrive at the end, m_order is it. The first delete
    // or insert before another row links the rows (m_next, m_prev by row id) and from then
    // on m_order is a copy rebuilt when asked for, so such a change costs no shift.
    void Link();
    void Unlink(TRowId row);
    void LinkBefore(TRowId row, TRowId before);
    mutable std::vector<TRowId> m_order;
    mutable bool m_orderStale = false;
    mutable std::mutex m_orderMutex; // guards rebuilding m_order for readers on several threads
    bool m_linked = false;
    std::vector<TRowId> m_next;
    std::vector<TRowId> m_prev;
    TRowId m_head = -1;
    TRowId m_tail = -1;
    int m_live = 0;
    std::vector<IRowStoreObserver*> m_observers;
    quint64 m_observerRemovals = 0;
    std::vector<std::unique_ptr<LocateIndex>> m_locateIndexes;
    std::mutex m_locateMutex; // guards building and reading the locate indexes
    QHash<QString, std::weak_ptr<void>> m_shared;
    mutable std::mutex m_sharedMutex;
    quint64 m_version = 0;
    Decision m_decision;
    quint64 m_decisionSerial = 0;
    quint64 m_writeSerial = 0;
};
