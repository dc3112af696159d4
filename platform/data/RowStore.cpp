/*
 * Keeps rows column by column behind integer row ids: m_slots maps an id to a materialised slot,
 * to a cell range of a bulk source, or to a deletion mark. Inserts and updates first collect the
 * observers' decisions, which may raise, then change values, order and locate indexes, and tell
 * the observers last. The bulk path skips the deciding and the telling, so its caller finishes
 * with NotifyReset. The version counter ties a decision to the state it was taken in, and the
 * mutexes cover only what concurrent readers build lazily or share, not changes to rows.
 */
#include "platform/data/RowStore.h"

#include "platform/data/ValueCompare.h"

#include <exception>
#include <algorithm>
#include <numeric>

// m_columns takes its size from m_types because the parameter has been moved from by then. This
// relies on m_types being declared before m_columns.
TRowStore::TRowStore(QList<TFieldType> columnTypes)
    : m_types(std::move(columnTypes))
    , m_columns(size_t(m_types.size()))
{
}

bool TRowStore::IsLive(TRowId row) const
{
    return row >= 0 && row < Capacity() && m_slots[size_t(row)] != kDeleted;
}

int TRowStore::Capacity() const
{
    return int(m_slots.size());
}

void TRowStore::Reserve(int rows)
{
    m_slots.reserve(size_t(rows));
    // Once the rows are linked, m_order is only a copy that NaturalOrder() reserves and refills
    // itself.
    if (!m_linked)
        m_order.reserve(size_t(rows));
    for (auto& column : m_columns)
        column.reserve(size_t(rows));
}

// A slot is one index shared by all columns. A freed slot is reused before the columns grow, and
// the caller must fill the result through StoreValues.
qint32 TRowStore::NewSlot()
{
    if (!m_freeSlots.empty()) {
        const qint32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    // Without columns each row gets slot 0, which is not negative and so still counts as
    // materialised.
    const qint32 slot = m_columns.empty() ? 0 : qint32(m_columns.front().size());
    for (auto& column : m_columns)
        column.emplace_back();
    return slot;
}

void TRowStore::StoreValues(qint32 slot, TRecordValues&& values)
{
    // A record shorter than the column list is padded with nulls and extra values are ignored.
    // DeleteRow uses this by passing an empty record to null a whole slot.
    for (int c = 0; c < ColumnCount(); ++c)
        m_columns[size_t(c)][size_t(slot)] = c < values.size() ? std::move(values[c]) : QVariant();
}

void TRowStore::AppendSource(std::shared_ptr<const IRowSource> source)
{
    const int count = source->RowCount();
    if (count <= 0)
        return;
    const TRowId first = Capacity();
    // Segments are added with rising first ids, which keeps m_segments sorted for the binary
    // search in SegmentOf. With 5 ids handed out, a source of 3 rows starts at 5 and covers ids 5
    // to 7.
    m_segments.push_back({first, std::move(source)});
    // m_slots has to grow before the linking below, because LinkBefore sizes the link arrays by
    // Capacity().
    m_slots.resize(m_slots.size() + size_t(count), kFromSource);
    if (!m_linked) {
        const size_t oldSize = m_order.size();
        m_order.resize(oldSize + size_t(count));
        std::iota(m_order.begin() + qsizetype(oldSize), m_order.end(), first);
    } else {
        for (TRowId row = first; row < first + count; ++row)
            LinkBefore(row, -1);
    }
    m_live += count;
    // Extending the indexes would read the key cells of all new rows from the source; dropping
    // them leaves that to the next LocateCandidates.
    m_locateIndexes.clear();
    ++m_version;
    m_writeSerial = 0;
}

TRowId TRowStore::AppendRow(TRecordValues values)
{
    const TRowId row = Capacity();
    if (m_freeSlots.empty()) { // the bulk path: one push per column, no default first
        m_slots.push_back(m_columns.empty() ? 0 : qint32(m_columns.front().size()));
        for (int c = 0; c < ColumnCount(); ++c)
            m_columns[size_t(c)].push_back(c < values.size() ? std::move(values[c]) : QVariant());
    } else {
        const qint32 slot = NewSlot();
        StoreValues(slot, std::move(values));
        m_slots.push_back(slot);
    }
    if (!m_linked)
        m_order.push_back(row);
    else
        LinkBefore(row, -1);
    ++m_live;
    // Only valid once the row is in m_slots, since the index key is read back through Value().
    IndexAdd(row);
    ++m_version;
    m_writeSerial = 0;
    return row;
}

const std::vector<TRowId>& TRowStore::NaturalOrder() const
{
    if (m_linked) {
        // The stale flag is tested under the lock, so a second reader waits for a running rebuild
        // and then finds it done. Unlinked, m_order is current and readers never write it.
        std::lock_guard lock(m_orderMutex);
        if (m_orderStale) {
            m_order.clear();
            m_order.reserve(size_t(m_live));
            for (TRowId row = m_head; row >= 0; row = m_next[size_t(row)])
                m_order.push_back(row);
            m_orderStale = false;
        }
    }
    return m_order;
}

TRowId TRowStore::NaturalSuccessor(TRowId row) const
{
    if (!IsLive(row))
        return -1;
    if (m_linked)
        return m_next[size_t(row)];
    return row + 1 < Capacity() ? row + 1 : -1; // unlinked: every id arrived at the end, none left
}

// Turns m_order into a doubly linked list once; later calls return at once. Order 0, 1, 2 gives
// m_next 1, 2, -1 and m_prev -1, 0, 1, with head 0 and tail 2. A row that has an id but is not yet
// in m_order keeps -1 on both sides until LinkBefore places it.
void TRowStore::Link()
{
    if (m_linked)
        return;
    m_next.assign(size_t(Capacity()), -1);
    m_prev.assign(size_t(Capacity()), -1);
    TRowId previous = -1;
    for (TRowId row : m_order) {
        m_prev[size_t(row)] = previous;
        if (previous >= 0)
            m_next[size_t(previous)] = row;
        else
            m_head = row;
        previous = row;
    }
    m_tail = previous;
    m_linked = true;
    m_orderStale = false;
}

// Puts row in front of before, or at the tail when before is negative. With order 0, 1, 2, placing
// 3 before 1 finds previous 0, then sets m_next[0] and m_prev[1] to 3, giving 0, 3, 1, 2. The row
// must not be linked yet, and before must be.
void TRowStore::LinkBefore(TRowId row, TRowId before)
{
    // Ids handed out since the last call have no link entries yet.
    if (m_next.size() < size_t(Capacity())) {
        m_next.resize(size_t(Capacity()), -1);
        m_prev.resize(size_t(Capacity()), -1);
    }
    const TRowId previous = before < 0 ? m_tail : m_prev[size_t(before)];
    m_prev[size_t(row)] = previous;
    m_next[size_t(row)] = before;
    if (previous >= 0)
        m_next[size_t(previous)] = row;
    else
        m_head = row;
    if (before >= 0)
        m_prev[size_t(before)] = row;
    else
        m_tail = row;
    m_orderStale = true;
}

void TRowStore::Unlink(TRowId row)
{
    // Both neighbours are read before the row's own links are reset; a missing neighbour means the
    // head or tail moves instead.
    const TRowId previous = m_prev[size_t(row)], next = m_next[size_t(row)];
    if (previous >= 0)
        m_next[size_t(previous)] = next;
    else
        m_head = next;
    if (next >= 0)
        m_prev[size_t(next)] = previous;
    else
        m_tail = previous;
    m_next[size_t(row)] = m_prev[size_t(row)] = -1;
    m_orderStale = true;
}

const TRowStore::Segment& TRowStore::SegmentOf(TRowId row) const
{
    // Finds the first segment that starts after the row; the one before it holds the row. With
    // segments starting at 0 and 100, row 42 stops at the second and yields the first. Only meant
    // for rows marked kFromSource, which guarantees that such a segment exists.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                               [](TRowId r, const Segment& s) { return r < s.first; });
    return *(it - 1);
}

QVariant TRowStore::Value(TRowId row, int column) const
{
    // The id is not range checked here, so it must lie between 0 and Capacity() - 1.
    const qint32 slot = m_slots[size_t(row)];
    if (slot >= 0)
        return m_columns[size_t(column)][size_t(slot)];
    if (slot == kDeleted)
        return {};
    const Segment& segment = SegmentOf(row);
    // Sources count their rows from 0: id 105 in a segment starting at 100 is source row 5.
    return segment.source->Value(row - segment.first, column);
}

TRecordValues TRowStore::Row(TRowId row) const
{
    TRecordValues values;
    values.reserve(ColumnCount());
    for (int c = 0; c < ColumnCount(); ++c)
        values.append(Value(row, c));
    return values;
}

void TRowStore::SetLoadedValue(TRowId row, int column, QVariant value)
{
    qint32& slot = m_slots[size_t(row)];
    if (slot == kDeleted)
        return;
    if (slot == kFromSource) {
        // The whole row is copied while its slot still says kFromSource, because Row() reads
        // through that mark. NewSlot does not touch m_slots, so the reference stays valid.
        TRecordValues values = Row(row);
        slot = NewSlot();
        StoreValues(slot, std::move(values));
    }
    m_columns[size_t(column)][size_t(slot)] = std::move(value);
    // The indexes may hold the row under its former value, and they are not corrected cell by cell
    // here.
    m_locateIndexes.clear();
    ++m_version;
    m_writeSerial = 0;
}

void TRowStore::DecideRow(const TRecordValues& values, TRowId row)
{
    m_decision.valid = false;
    m_writeSerial = 0;
    ++m_decisionSerial;
    for (IRowStoreObserver* observer : std::vector(m_observers))
        observer->StoreDecideRow(values, row);
    // Recorded only after all observers have accepted. If one raises, valid stays false and the
    // next write asks again.
    m_decision = {true, m_version, row, values};
}

void TRowStore::EnsureDecided(const TRecordValues& values, TRowId row)
{
    // A writer that changed the values after CheckRow (a key the server assigned) or
    // skipped it gets the decisions taken now, still before anything changes.
    if (!m_decision.valid || m_decision.version != m_version || m_decision.row != row || m_decision.values != values)
        DecideRow(values, row);
    // A decision serves one write. Its serial becomes the write serial, by which observers told of
    // the change can recognise what they decided.
    m_decision.valid = false;
    m_writeSerial = m_decisionSerial;
}

template <class Tell>
void TRowStore::TellObservers(IRowStoreObserver* origin, Tell tell)
{
    // Every observer hears of a change that was made, whatever another one does with it.
    // An observer removed while others are told (a cursor closed by an event) is skipped;
    // the search for it is only made once one was removed.
    std::exception_ptr first;
    const quint64 removals = m_observerRemovals;
    for (IRowStoreObserver* observer : std::vector(m_observers)) {
        if (observer == origin
            || (m_observerRemovals != removals
                && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()))
            continue;
        try {
            tell(observer);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    // The change itself is complete by now, so an exception leaving here does not mean that the
    // row was not written.
    if (first)
        std::rethrow_exception(first);
}

TRowId TRowStore::InsertRow(TRecordValues values, TRowId before, IRowStoreObserver* origin)
{
    const TRowId row = Capacity();
    // This may raise, so it comes before the first change to slots, order or indexes.
    EnsureDecided(values, row);
    const qint32 slot = NewSlot();
    StoreValues(slot, std::move(values));
    m_slots.push_back(slot);
    // The new id is already in m_slots, so IsLive(row) is true and before == row must be ruled out
    // separately, or the row would be linked to itself. A deleted or unknown before also means the
    // end.
    const bool atEnd = before < 0 || before == row || !IsLive(before);
    if (atEnd && !m_linked) {
        m_order.push_back(row);
    } else {
        Link();
        LinkBefore(row, atEnd ? -1 : before);
    }
    ++m_live;
    IndexAdd(row);
    ++m_version;
    // Observers get the position actually used: if before named a deleted row, they are told -1.
    TellObservers(origin, [&](IRowStoreObserver* observer) { observer->StoreRowInserted(row, atEnd ? -1 : before); });
    return row;
}

void TRowStore::UpdateRow(TRowId row, TRecordValues values, IRowStoreObserver* origin)
{
    EnsureDecided(values, row);
    // Copied before the slot is overwritten: the old values locate the row's index buckets and are
    // then passed to the observers.
    TRecordValues oldValues = Row(row);
    IndexRemove(row, oldValues);
    qint32& slot = m_slots[size_t(row)];
    if (slot < 0)
        slot = NewSlot(); // a row read from its source is materialised on its first change
    StoreValues(slot, std::move(values));
    IndexAdd(row);
    ++m_version;
    TellObservers(origin, [&](IRowStoreObserver* observer) { observer->StoreRowUpdated(row, oldValues); });
}

void TRowStore::DeleteRow(TRowId row, IRowStoreObserver* origin)
{
    TRecordValues oldValues = Row(row);
    IndexRemove(row, oldValues);
    qint32& slot = m_slots[size_t(row)];
    // A row still read from its source owns no slot, so there is nothing to give back.
    if (slot >= 0) {
        StoreValues(slot, {}); // release the values
        m_freeSlots.push_back(slot);
    }
    slot = kDeleted;
    // Link() must run while m_order still contains the row, so that Unlink finds its neighbours.
    Link();
    Unlink(row);
    --m_live;
    ++m_version;
    m_writeSerial = 0;
    TellObservers(origin, [&](IRowStoreObserver* observer) { observer->StoreRowDeleted(row, oldValues); });
}

// Emptying m_slots makes ids start at 0 again, so an id kept from before the call no longer stands
// for the same row.
void TRowStore::Clear(IRowStoreObserver* origin)
{
    m_slots.clear();
    for (auto& column : m_columns)
        column.clear();
    m_freeSlots.clear();
    m_segments.clear();
    m_order.clear();
    m_orderStale = false;
    m_linked = false;
    m_next.clear();
    m_prev.clear();
    m_head = m_tail = -1;
    m_live = 0;
    m_locateIndexes.clear();
    // The version goes on counting instead of restarting, so results cached before the call still
    // compare as stale.
    ++m_version;
    NotifyReset(origin);
}

void TRowStore::NotifyReset(IRowStoreObserver* origin)
{
    m_locateIndexes.clear();
    ++m_version;
    m_writeSerial = 0;
    TellObservers(origin, [](IRowStoreObserver* observer) { observer->StoreReset(); });
}

void TRowStore::CheckRow(const TRecordValues& values, TRowId replacing)
{
    // An earlier decision is void from here on. All observers check the row before the first one
    // decides, and a refusal in either pass leaves no valid decision.
    m_decision.valid = false;
    for (IRowStoreObserver* observer : std::vector(m_observers))
        observer->StoreCheckRow(values, replacing);
    // A new row is decided under the id InsertRow will compute. With Capacity() 12 the decision is
    // for row 12, and EnsureDecided accepts it if values and version still match.
    DecideRow(values, replacing >= 0 ? replacing : Capacity());
}

void TRowStore::AddObserver(IRowStoreObserver* observer)
{
    // Adding an observer twice has no effect, so it is told of a change once.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TRowStore::RemoveObserver(IRowStoreObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    // This count is how a running TellObservers notices that its copy of the list may name a
    // removed observer.
    ++m_observerRemovals;
}

// The values stand in the order of index.columns, not of the store's columns: with columns 3 and
// 1, the first value belongs to column 3. Missing values count as null.
QString TRowStore::KeyOf(const LocateIndex& index, const TRecordValues& values) const
{
    QString key;
    for (int i = 0; i < index.columns.size(); ++i) {
        if (i > 0)
            key += QChar(0x1F);
        const int column = index.columns[i];
        key += ValueCompare::HashKey(m_types[column], values.value(i), index.caseInsensitive);
    }
    return key;
}

QString TRowStore::KeyOfRow(const LocateIndex& index, TRowId row) const
{
    TRecordValues values;
    values.reserve(index.columns.size());
    for (int column : index.columns)
        values.append(Value(row, column));
    return KeyOf(index, values);
}

void TRowStore::IndexAdd(TRowId row)
{
    for (auto& index : m_locateIndexes) {
        auto& bucket = index->buckets[KeyOfRow(*index, row)];
        // Buckets stay in ascending id order even when an updated row returns with a lower id:
        // adding 5 to 2, 9 gives 2, 5, 9.
        bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), row), row);
    }
}

// The key is built from the record passed in, because the row must be found under the values it
// was indexed with.
void TRowStore::IndexRemove(TRowId row, const TRecordValues& values)
{
    for (auto& index : m_locateIndexes) {
        TRecordValues key;
        for (int column : index->columns)
            key.append(values.value(column));
        auto it = index->buckets.find(KeyOf(*index, key));
        if (it == index->buckets.end())
            continue;
        auto& bucket = it.value();
        bucket.erase(std::remove(bucket.begin(), bucket.end(), row), bucket.end());
        // Without this, keys that no row has any more would pile up in the hash.
        if (bucket.empty())
            index->buckets.erase(it);
    }
}

std::vector<TRowId> TRowStore::LocateCandidates(const QList<int>& columns, const TRecordValues& key,
                                                bool caseInsensitive)
{
    // Held for building and lookup alike. The result is returned as a copy, so the caller reads it
    // without the lock.
    std::lock_guard lock(m_locateMutex);
    LocateIndex* index = nullptr;
    for (auto& candidate : m_locateIndexes)
        if (candidate->columns == columns && candidate->caseInsensitive == caseInsensitive)
            index = candidate.get();
    if (!index) {
        auto built = std::make_unique<LocateIndex>();
        built->columns = columns;
        built->caseInsensitive = caseInsensitive;
        built->buckets.reserve(qsizetype(m_live));
        // Walking the ids upwards lets push_back produce the same ascending buckets that IndexAdd
        // maintains.
        for (TRowId row = 0; row < Capacity(); ++row)
            if (m_slots[size_t(row)] != kDeleted)
                built->buckets[KeyOfRow(*built, row)].push_back(row);
        // The pointer stays valid after the move, since only ownership of the index passes to the
        // vector.
        index = built.get();
        m_locateIndexes.push_back(std::move(built));
    }
    auto it = index->buckets.constFind(KeyOf(*index, key));
    return it == index->buckets.constEnd() ? std::vector<TRowId>() : it.value();
}

std::shared_ptr<void> TRowStore::FindShared(const QString& key) const
{
    std::lock_guard lock(m_sharedMutex);
    const auto it = m_shared.constFind(key);
    // An entry whose object has expired gives null, just like an unknown key.
    return it == m_shared.constEnd() ? nullptr : it->lock();
}

void TRowStore::SetShared(const QString& key, const std::shared_ptr<void>& object)
{
    std::lock_guard lock(m_sharedMutex);
    // Entries hold weak pointers and stay behind when their object dies, so each call clears out
    // the expired ones first.
    for (auto it = m_shared.begin(); it != m_shared.end();)
        it = it->expired() ? m_shared.erase(it) : std::next(it);
    m_shared.insert(key, object);
}
