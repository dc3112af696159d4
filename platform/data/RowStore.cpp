#include "platform/data/RowStore.h"

#include "platform/data/ValueCompare.h"

#include <algorithm>
#include <numeric>

TRowStore::TRowStore(QList<TFieldType> columnTypes)
    : m_types(std::move(columnTypes))
{
}

bool TRowStore::IsLive(TRowId row) const
{
    return row >= 0 && row < Capacity() && !m_deleted[size_t(row)];
}

void TRowStore::Reserve(int rows)
{
    m_rows.reserve(size_t(rows));
    m_deleted.reserve(size_t(rows));
    m_order.reserve(size_t(rows));
}

void TRowStore::AppendSource(std::shared_ptr<const IRowSource> source)
{
    const int count = source->RowCount();
    if (count <= 0)
        return;
    const TRowId first = Capacity();
    m_segments.push_back({first, std::move(source)});
    m_rows.resize(m_rows.size() + size_t(count));
    m_deleted.resize(m_deleted.size() + size_t(count), false);
    const size_t oldSize = m_order.size();
    m_order.resize(oldSize + size_t(count));
    std::iota(m_order.begin() + qsizetype(oldSize), m_order.end(), first);
    m_locateIndexes.clear();
    ++m_version;
}

TRowId TRowStore::AppendRow(TRecordValues values)
{
    values.resize(ColumnCount());
    const TRowId row = Capacity();
    m_rows.push_back(std::make_unique<TRecordValues>(std::move(values)));
    m_deleted.push_back(false);
    m_order.push_back(row);
    IndexAdd(row);
    ++m_version;
    return row;
}

const TRowStore::Segment& TRowStore::SegmentOf(TRowId row) const
{
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                               [](TRowId r, const Segment& s) { return r < s.first; });
    return *(it - 1);
}

QVariant TRowStore::Value(TRowId row, int column) const
{
    const auto& materialised = m_rows[size_t(row)];
    if (materialised)
        return (*materialised)[column];
    const Segment& segment = SegmentOf(row);
    return segment.source->Value(row - segment.first, column);
}

TRecordValues TRowStore::Row(TRowId row) const
{
    const auto& materialised = m_rows[size_t(row)];
    if (materialised)
        return *materialised;
    TRecordValues values;
    values.reserve(ColumnCount());
    const Segment& segment = SegmentOf(row);
    for (int c = 0; c < ColumnCount(); ++c)
        values.append(segment.source->Value(row - segment.first, c));
    return values;
}

TRowId TRowStore::InsertRow(TRecordValues values, TRowId before, IRowStoreObserver* origin)
{
    values.resize(ColumnCount());
    const TRowId row = Capacity();
    m_rows.push_back(std::make_unique<TRecordValues>(std::move(values)));
    m_deleted.push_back(false);
    auto at = before < 0 ? m_order.end() : std::find(m_order.begin(), m_order.end(), before);
    m_order.insert(at, row);
    IndexAdd(row);
    ++m_version;
    for (IRowStoreObserver* observer : std::vector(m_observers))
        if (observer != origin)
            observer->StoreRowInserted(row, at == m_order.end() ? -1 : before);
    return row;
}

void TRowStore::UpdateRow(TRowId row, TRecordValues values, IRowStoreObserver* origin)
{
    values.resize(ColumnCount());
    TRecordValues oldValues = Row(row);
    IndexRemove(row, oldValues);
    m_rows[size_t(row)] = std::make_unique<TRecordValues>(std::move(values));
    IndexAdd(row);
    ++m_version;
    for (IRowStoreObserver* observer : std::vector(m_observers))
        if (observer != origin)
            observer->StoreRowUpdated(row, oldValues);
}

void TRowStore::DeleteRow(TRowId row, IRowStoreObserver* origin)
{
    TRecordValues oldValues = Row(row);
    IndexRemove(row, oldValues);
    m_deleted[size_t(row)] = true;
    m_rows[size_t(row)].reset();
    m_rows[size_t(row)] = std::make_unique<TRecordValues>(); // never read the source again
    m_order.erase(std::find(m_order.begin(), m_order.end(), row));
    ++m_version;
    for (IRowStoreObserver* observer : std::vector(m_observers))
        if (observer != origin)
            observer->StoreRowDeleted(row, oldValues);
}

void TRowStore::Clear(IRowStoreObserver* origin)
{
    m_rows.clear();
    m_deleted.clear();
    m_segments.clear();
    m_order.clear();
    m_locateIndexes.clear();
    ++m_version;
    NotifyReset(origin);
}

void TRowStore::NotifyReset(IRowStoreObserver* origin)
{
    m_locateIndexes.clear();
    ++m_version;
    for (IRowStoreObserver* observer : std::vector(m_observers))
        if (observer != origin)
            observer->StoreReset();
}

void TRowStore::AddObserver(IRowStoreObserver* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TRowStore::RemoveObserver(IRowStoreObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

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
        bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), row), row);
    }
}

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
        if (bucket.empty())
            index->buckets.erase(it);
    }
}

const std::vector<TRowId>& TRowStore::LocateCandidates(const QList<int>& columns, const TRecordValues& key,
                                                       bool caseInsensitive)
{
    LocateIndex* index = nullptr;
    for (auto& candidate : m_locateIndexes)
        if (candidate->columns == columns && candidate->caseInsensitive == caseInsensitive)
            index = candidate.get();
    if (!index) {
        auto built = std::make_unique<LocateIndex>();
        built->columns = columns;
        built->caseInsensitive = caseInsensitive;
        built->buckets.reserve(qsizetype(m_order.size()));
        for (TRowId row = 0; row < Capacity(); ++row)
            if (!m_deleted[size_t(row)])
                built->buckets[KeyOfRow(*built, row)].push_back(row);
        index = built.get();
        m_locateIndexes.push_back(std::move(built));
    }
    static const std::vector<TRowId> none;
    auto it = index->buckets.constFind(KeyOf(*index, key));
    return it == index->buckets.constEnd() ? none : it.value();
}
