/*
 * Turns a dataset's records into the rows a grid shows: filtered, searched, sorted, grouped and
 * summed up, while the dataset keeps its own order. A change marks the result stale or notes one
 * record to place; the next read passes through EnsureBuilt, which places that record or runs
 * Build: filter, order, positions, groups, rows. m_order maps positions to record indexes, a group
 * is a range of positions, and m_rows mixes group headers with positions. Focus and selection are
 * held by bookmark, row id and group key, so they outlive a rebuild. The link brings the dataset's
 * events in, the On... handlers pass changes on to the view.
 */
#include "platform/grid/GridDataController.h"
#include "platform/grid/GridSummary.h"
#include "platform/grid/GridFilterMatch.h"
#include "platform/grid/GridValueText.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSetExpr.h"
#include "platform/data/DataSource.h"
#include "platform/data/SortKeyColumn.h"
#include "platform/data/ValueCompare.h"
#include "platform/expr/ExprError.h"
#include "platform/expr/ExprValues.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

// ------------------------------------------------------------------ helpers

namespace {

// One key field's values for the records being ordered; text case-blind, folded once.
void LoadSortKey(TSortKeyColumn& key, const TDataSet& ds, const TField& field, const std::vector<qint32>& records)
{
    // Set before Prepare, and the same in CompareRecords: the full sort and the placing of a
    // single record must order texts alike. The caller has set descending by then.
    key.textOrder = TSortKeyColumn::TextOrder::Collated;
    key.Prepare(field.DataType(), records.size());
    // Slot i belongs to records[i], not to record i; BuildOrder sorts slots and translates them
    // back.
    for (size_t i = 0; i < records.size(); ++i)
        key.Set(i, ds.RecordValue(records[i], field));
}

// The number behind a summary value as a decimal, for formatting. Null and types not listed give
// nullopt, and SummaryText then falls back to the display text.
std::optional<TDecimal> AsDecimal(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>();
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Short:
        return TDecimal(qint64(value.toLongLong()));
    case QMetaType::Double: case QMetaType::Float: {
        // A sum of one term: the double becomes a decimal by the same conversion that the summing
        // class applies.
        TGridExactSum one;
        one.AddDouble(value.toDouble());
        return one.Sum();
    }
    default: return std::nullopt;
    }
}

} // namespace

// ------------------------------------------------------------------ link

struct TGridDataController::TGroup
{
    int level = 0;
    int begin = 0; // range of positions in m_order
    int end = 0;
    // Index of the enclosing group in m_groups, -1 at the top level.
    int parent = -1;
    // With the groups A, A1, A2, B at indexes 0 to 3, A holds 3, A1 2, A2 3 and B 4.
    int subtreeEnd = 0; // index after the last group of this group's subtree (pre-order)
    QVariant value;
    // The path of values from the top group down to this one. It names the same group after a
    // rebuild, when the indexes may have shifted; expansion, focus and selection therefore store
    // keys.
    QString key;
    // Filled on demand by the const GroupSummaryValue, hence mutable.
    mutable std::vector<QVariant> summaries;
    mutable bool summariesValid = false;
};

// Takes the dataset's events in for the controller and decides what each costs: a full rebuild,
// the placing of one record, a move of the focus, or a repaint.
class TGridDataController::TLink : public TDataLink
{
public:
    explicit TLink(TGridDataController& owner) : m_owner(owner) {}

protected:
    void ActiveChanged() override
    {
        // Comes first: SyncFocusFromDataSet may look up a row and so build at once, and the
        // counters of another dataset could by chance equal the ones seen last.
        m_owner.Invalidate();
        m_owner.SyncFocusFromDataSet();
        m_owner.DoActiveChanged();
        if (m_owner.OnActiveChanged)
            m_owner.OnActiveChanged();
    }
    void LayoutChanged() override { m_owner.Invalidate(); }
    void DataSetChanged() override
    {
        TDataSet* ds = m_owner.DataSet();
        const bool stale = !ds || m_owner.m_dirty || ds->ViewVersion() != m_owner.m_seenViewVersion
                           || ds->StorePtr()->Version() != m_owner.m_seenStoreVersion
                           || ds->RecordCount() != m_owner.m_seenRecordCount;
        // A posted edit that changed nothing but its own record only moves that record.
        const int edited = m_owner.m_editRecord;
        // The edit must have begun at the store version the rows were built from, and the version
        // must now be exactly one higher. Built at 7, edit begun at 7, now 8: the record alone is
        // moved. At 9 something else changed as well, and everything is rebuilt. The bookmark
        // proves that the index still means the edited record.
        if (stale && ds && !m_owner.m_dirty && edited >= 0 && ds->State() == dsBrowse
            && ds->ViewVersion() == m_owner.m_seenViewVersion && ds->RecordCount() == m_owner.m_seenRecordCount
            && m_owner.m_editStoreVersion == m_owner.m_seenStoreVersion
            && ds->StorePtr()->Version() == m_owner.m_seenStoreVersion + 1
            && ds->RecordBookmark(edited) == m_owner.m_editBookmark) {
            // Only noted here; MoveEditedRecord does the work at the next read. It is noted before
            // OnLayoutChanged, so a handler that reads rows at once already gets the new order.
            m_owner.m_pendingMove = edited;
            m_owner.m_pendingInsert = false;
            m_owner.m_footerValid = false;
            m_owner.m_selectedRowsValid = false;
            if (m_owner.OnLayoutChanged)
                m_owner.OnLayoutChanged();
        } else if (stale && ds && !m_owner.m_dirty && ds->State() == dsBrowse && m_owner.m_seenRecordCount > 0
                   && ds->RecordCount() == m_owner.m_seenRecordCount + 1
                   && ds->StorePtr()->Version() == m_owner.m_seenStoreVersion + 1
                   && ds->CurrentIndex() == ds->RecordCount() - 1
                   && ds->RecordBookmark(ds->RecordCount() - 2) == m_owner.m_lastRecordBookmark) {
            // One record appended behind the last one: every other record kept its index.
            m_owner.m_pendingMove = ds->CurrentIndex();
            // Makes MoveEditedRecord hand the record to PlaceAppendedRecord. The condition above
            // compared the bookmark of the last record but one with that of the former last
            // record, to notice a record inserted further up.
            m_owner.m_pendingInsert = true;
            m_owner.m_footerValid = false;
            m_owner.m_selectedRowsValid = false;
            if (m_owner.OnLayoutChanged)
                m_owner.OnLayoutChanged();
        } else if (stale) {
            m_owner.Invalidate();
        }
        // The edit is over. It is forgotten after the comparison above, which still needs it.
        if (ds && ds->State() == dsBrowse)
            m_owner.m_editRecord = -1;
        m_owner.SyncFocusFromDataSet();
    }
    void DataSetScrolled(int) override { m_owner.SyncFocusFromDataSet(); }
    void RecordChanged(TField*) override
    {
        if (m_owner.OnDataChanged)
            m_owner.OnDataChanged();
    }
    void EditingChanged() override
    {
        TDataSet* ds = m_owner.DataSet();
        if (ds && ds->State() == dsEdit && ds->CurrentIndex() >= 0) {
            // The index alone would not do: bookmark and store version let DataSetChanged check
            // later that nothing else happened between the start of the edit and its post.
            m_owner.m_editRecord = ds->CurrentIndex();
            m_owner.m_editBookmark = ds->RecordBookmark(m_owner.m_editRecord);
            m_owner.m_editStoreVersion = ds->StorePtr()->Version();
        } else if (!ds || ds->State() != dsBrowse) {
            // A return to browse keeps the edit record, since DataSetChanged needs it to recognise
            // the post and clears it itself.
            m_owner.m_editRecord = -1;
        }
        RecordChanged(nullptr);
    }

private:
    TGridDataController& m_owner;
};

// ------------------------------------------------------------------ controller

TGridDataController::TGridDataController() : m_link(std::make_unique<TLink>(*this))
{
    NumberFormat = TGridNumberFormatSettings::FromLocale(QLocale());
    m_filter.OnChanged = [this] { FilterChanged(); };
}

TGridDataController::~TGridDataController() = default;

TDataSource* TGridDataController::DataSource() const
{
    return m_link->DataSource();
}

void TGridDataController::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    Invalidate();
    SyncFocusFromDataSet();
    DoDataSourceChanged();
}

// Null unless the link is active, so callers treat a closed dataset like none. Field and the
// checks in SetSorting and SetGrouping ask the link directly and thus also work on a closed
// dataset.
TDataSet* TGridDataController::DataSet() const
{
    return m_link->Active() ? m_link->DataSet() : nullptr;
}

// Builds nothing itself: several setters in a row cost one build at the next read, unless a
// handler reads rows in between. Until then m_order and m_groups hold the old state, so readers
// have to call EnsureBuilt first. A pending single move is dropped, as the full build covers it.
void TGridDataController::Invalidate()
{
    m_dirty = true;
    m_pendingMove = -1;
    m_footerValid = false;
    m_selectedRowsValid = false;
    if (OnLayoutChanged)
        OnLayoutChanged();
}

void TGridDataController::FilterChanged()
{
    // Criteria that cannot apply to the open dataset are refused as a whole: the filter in
    // force stays, so an unfiltered list never poses as the result.
    const TDataSet* ds = DataSet();
    if (ds && m_filter.Active() && !m_filter.IsEmpty()) {
        try {
            // Constructing the matcher is the check: it raises for criteria that do not fit the
            // dataset, and the object itself is not used.
            TGridFilterMatcher check(m_filter, *ds);
        } catch (const EGridFilterError&) {
            // The handler is set aside during the assignment, so restoring the old criteria cannot
            // lead back into this method, and is put back afterwards whatever the assignment left
            // there.
            TGridFilterCriteria::TChangedEvent handler = std::exchange(m_filter.OnChanged, nullptr);
            m_filter = m_appliedFilter;
            m_filter.OnChanged = std::move(handler);
            throw;
        }
    }
    m_appliedFilter = m_filter;
    m_appliedFilter.OnChanged = nullptr;
    Invalidate();
}

void TGridDataController::SetGridMode(bool on)
{
    // In grid mode the build steps pass the dataset's records through in their own order: no
    // filter, no find text, no sorting, no groups. The setters still store their values, which
    // take effect once the mode is off.
    if (m_gridMode != on) {
        m_gridMode = on;
        Invalidate();
    }
}

TField* TGridDataController::Field(const QString& fieldName) const
{
    const TDataSet* ds = m_link->DataSet();
    return ds ? ds->FindField(fieldName) : nullptr;
}

void TGridDataController::SetSorting(const QList<TGridSortItem>& sorting)
{
    // The names are checked before anything is stored, so a raise leaves the old sorting in force.
    // Without a dataset they are stored unchecked; a name the dataset turns out not to have is
    // skipped when the order is built.
    if (const TDataSet* ds = m_link->DataSet())
        for (const TGridSortItem& item : sorting)
            if (!ds->FindField(item.FieldName))
                throw EGridError(QStringLiteral("Sortierung: Feld \"%1\" nicht gefunden").arg(item.FieldName));
    m_sorting = sorting;
    Invalidate();
}

void TGridDataController::SetGrouping(const QStringList& fieldNames)
{
    if (const TDataSet* ds = m_link->DataSet())
        for (const QString& name : fieldNames)
            if (!ds->FindField(name))
                throw EGridError(QStringLiteral("Gruppierung: Feld \"%1\" nicht gefunden").arg(name));
    m_grouping = fieldNames;
    Invalidate();
}

void TGridDataController::SetFindText(const QString& text, bool extendedSyntax)
{
    m_findText = text;
    m_findExtended = extendedSyntax;
    Invalidate();
}

void TGridDataController::SetFindFields(const QStringList& fieldNames, const QStringList& captions)
{
    m_findFields = fieldNames;
    m_findCaptions = captions;
    // Without a find text the fields to search have no influence on the rows.
    if (!m_findText.isEmpty())
        Invalidate();
}

QString TGridDataController::DisplayText(const TField& field, const QVariant& value) const
{
    // BuildFilter searches this same text, so a hook decides what is found as well as what is
    // shown.
    if (DisplayTextHook)
        return DisplayTextHook(field, value);
    return GridValueText::Display(value, field.DataType(), NumberFormat);
}

// ------------------------------------------------------------------ building

void TGridDataController::Refresh() const
{
    EnsureBuilt();
}

void TGridDataController::EnsureBuilt() const
{
    const TDataSet* ds = DataSet();
    if (!ds) {
        // Clears what the closed dataset left behind, so that the counts are 0 and no record index
        // outlives its dataset.
        if (m_dirty || !m_order.empty() || !m_groups.empty()) {
            m_order.clear();
            m_positionOf.clear();
            m_groups.clear();
            m_rows.clear();
            m_rowOfPosition.clear();
            m_footerValid = false;
            m_dirty = false;
        }
        return;
    }
    // Has to come before the comparison below: a posted or appended record has raised the store
    // version, and the comparison would then rebuild everything. If the record cannot be placed,
    // the counters still differ and the full build follows.
    if (!m_dirty && m_pendingMove >= 0 && MoveEditedRecord())
        return;
    m_pendingMove = -1;
    // Compared although events set m_dirty: a read that comes before the dataset's event still
    // sees the current records.
    if (!m_dirty && ds->ViewVersion() == m_seenViewVersion && ds->StorePtr()->Version() == m_seenStoreVersion
        && ds->RecordCount() == m_seenRecordCount)
        return;
    Build();
}

// Takes in one record added behind the last one without a full build. The other records keep their
// indexes, so only positions from the insertion point on shift by one.
bool TGridDataController::PlaceAppendedRecord(int record) const
{
    const TDataSet* ds = DataSet();
    // With a filter or find text the record would have to be tested first, which is left to Build.
    // The remaining conditions are checked again because the dataset may have changed since the
    // record was noted.
    if (!ds || m_gridMode || (m_filter.Active() && !m_filter.IsEmpty()) || !m_findText.isEmpty()
        || ds->RecordCount() != m_seenRecordCount + 1 || ds->StorePtr()->Version() != m_seenStoreVersion + 1
        || record != ds->RecordCount() - 1 || m_positionOf.size() != size_t(m_seenRecordCount))
        return false;
    // The counters are taken over only after the checks: a refusal must leave them different, or
    // EnsureBuilt would keep the old rows.
    m_seenViewVersion = ds->ViewVersion();
    m_seenStoreVersion = ds->StorePtr()->Version();
    m_seenRecordCount = ds->RecordCount();
    m_lastRecordBookmark = ds->RecordBookmark(record);
    m_positionOf.push_back(-1);
    auto place = m_order.end();
    if (!m_sorting.isEmpty() || !m_grouping.isEmpty())
        place = std::upper_bound(m_order.begin(), m_order.end(), record,
                                 [this](qint32 added, qint32 other) { return CompareRecords(added, other) < 0; });
    const int to = int(place - m_order.begin());
    m_order.insert(place, record);
    // With m_order {2, 0, 1} and record 3 placed at 1, m_order becomes {2, 3, 0, 1} and
    // m_positionOf goes from {1, 2, 0} to {2, 3, 0, 1}.
    for (size_t p = size_t(to); p < m_order.size(); ++p)
        m_positionOf[size_t(m_order[p])] = qint32(p);
    BuildGroups();
    BuildRows();
    m_footerValid = false;
    m_selectedRowsValid = false;
    return true;
}

// Compares two records as BuildOrder would sort them: group fields, then sort fields, then record
// index. Both must use the same keys in the same sequence, because the binary searches that call
// this run over an order BuildOrder made.
int TGridDataController::CompareRecords(int a, int b) const
{
    const TDataSet& ds = *DataSet();
    auto compareBy = [&](const QString& name, bool descending) {
        const TField* field = ds.FindField(name);
        if (!field)
            return 0;
        // The sort's own key column, so both orders agree to the last rule (nulls, NaN, case).
        TSortKeyColumn key;
        key.textOrder = TSortKeyColumn::TextOrder::Collated;
        key.descending = descending;
        key.Prepare(field->DataType(), 2);
        key.Set(0, ds.RecordValue(a, *field));
        key.Set(1, ds.RecordValue(b, *field));
        return key.Compare(0, 1);
    };
    // A field counts once, at its first place. Grouped by City and sorted by City descending, then
    // Name, the keys are City descending and Name. The sorting entry lends its direction to the
    // group field.
    QStringList used;
    for (const QString& name : m_grouping) {
        bool descending = false;
        for (const TGridSortItem& s : m_sorting)
            if (s.FieldName.compare(name, Qt::CaseInsensitive) == 0)
                descending = s.Descending;
        if (used.contains(name, Qt::CaseInsensitive))
            continue;
        used.append(name);
        if (const int c = compareBy(name, descending))
            return c;
    }
    for (const TGridSortItem& s : m_sorting) {
        if (used.contains(s.FieldName, Qt::CaseInsensitive))
            continue;
        used.append(s.FieldName);
        if (const int c = compareBy(s.FieldName, s.Descending))
            return c;
    }
    return a < b ? -1 : (a > b ? 1 : 0); // ties keep the dataset's order
}

bool TGridDataController::MoveEditedRecord() const
{
    const TDataSet* ds = DataSet();
    // Both notes are taken and cleared before any check, so a failed attempt is not repeated at
    // the next read.
    const int record = m_pendingMove;
    const bool inserted = m_pendingInsert;
    m_pendingMove = -1;
    m_pendingInsert = false;
    if (inserted)
        return PlaceAppendedRecord(record);
    if (!ds || m_gridMode || (m_filter.Active() && !m_filter.IsEmpty()) || !m_findText.isEmpty()
        || ds->ViewVersion() != m_seenViewVersion || ds->RecordCount() != m_seenRecordCount
        || ds->StorePtr()->Version() != m_seenStoreVersion + 1 || record < 0 || size_t(record) >= m_positionOf.size())
        return false;
    // A record that is not among the rows has no place to move from.
    const int from = m_positionOf[size_t(record)];
    if (from < 0)
        return false;
    m_seenStoreVersion = ds->StorePtr()->Version();
    // Without sorting and grouping a changed value moves nothing; the new store version and the
    // dropped totals are enough.
    if (!m_sorting.isEmpty() || !m_grouping.isEmpty()) {
        // The record must be out before the search: with its new value at its old place the range
        // would no longer be sorted, and the binary search needs it sorted.
        m_order.erase(m_order.begin() + from);
        // Upper bound: the first record that sorts after the moved one.
        const auto place = std::upper_bound(m_order.begin(), m_order.end(), record,
                                            [this](qint32 moved, qint32 other) { return CompareRecords(moved, other) < 0; });
        const int to = int(place - m_order.begin());
        m_order.insert(place, record);
        // Positions outside the two places stay as they were. A record going from 5 to 2 changes
        // just 2 to 5, since removal and insertion cancel out beyond them.
        for (int p = qMin(from, to); p <= qMax(from, to); ++p)
            m_positionOf[size_t(m_order[size_t(p)])] = p;
        // Run even if the place stayed the same, as the new value may belong to another group. The
        // new groups start without cached summaries, so their totals are computed afresh.
        BuildGroups();
        BuildRows();
    }
    m_footerValid = false;
    m_selectedRowsValid = false;
    return true;
}

void TGridDataController::Build() const
{
    ++m_buildCount;
    const TDataSet* ds = DataSet();
    // Counters and flags are set before the steps run. A display hook that asks for rows during
    // BuildFilter then finds the state up to date and does not start a second build inside this
    // one.
    m_seenViewVersion = ds->ViewVersion();
    m_seenStoreVersion = ds->StorePtr()->Version();
    m_seenRecordCount = ds->RecordCount();
    m_lastRecordBookmark = m_seenRecordCount > 0 ? ds->RecordBookmark(m_seenRecordCount - 1) : TBookmark();
    m_dirty = false;
    m_footerValid = false;
    m_selectedRowsValid = false;
    BuildFilter();
    BuildOrder();
    // The inverse of m_order, so it has to follow BuildOrder; -1 marks a record the filter left
    // out. Four records with m_order {3, 0} give {1, -1, -1, 0}.
    m_positionOf.assign(size_t(m_seenRecordCount), -1);
    for (size_t i = 0; i < m_order.size(); ++i)
        m_positionOf[size_t(m_order[i])] = qint32(i);
    BuildGroups();
    BuildRows();
}

void TGridDataController::BuildFilter() const
{
    const TDataSet& ds = *DataSet();
    const int n = ds.RecordCount();
    // Starts with the records in dataset order. Grid mode leaves it at that, and so does a build
    // without filter and find text.
    m_order.resize(size_t(n));
    std::iota(m_order.begin(), m_order.end(), 0);
    m_filterError.clear();
    if (m_gridMode)
        return;

    std::unique_ptr<TGridFilterMatcher> matcher;
    if (m_filter.Active() && !m_filter.IsEmpty()) {
        try {
            matcher = std::make_unique<TGridFilterMatcher>(m_filter, ds);
            // A matcher without conditions would accept each record anyway; dropping it saves the
            // test per record.
            if (matcher->IsEmpty())
                matcher.reset();
            m_filterHistory.Add(m_filter);
        } catch (const Exception& error) {
            // Only criteria set while no dataset was open get here (applying them checks);
            // shown by the filter box.
            m_filterError = error.Message();
        }
    }
    const TGridFindText find(m_findText, m_findExtended);
    QList<TField*> findFields;
    QStringList findCaptions;
    if (!find.IsEmpty()) {
        // Without chosen find fields the visible ones are searched.
        const QStringList names = m_findFields.isEmpty() ? [&] {
            QStringList all;
            for (TField* f : ds.Fields())
                if (f->Visible())
                    all.append(f->FieldName());
            return all;
        }() : m_findFields;
        // Captions pair with names by index, so a name the dataset lacks drops its own caption and
        // does not shift the others. Where the caption list is shorter, the field's label is used.
        for (qsizetype i = 0; i < names.size(); ++i)
            if (TField* f = ds.FindField(names[i])) {
                findFields.append(f);
                findCaptions.append(i < m_findCaptions.size() ? m_findCaptions[i] : f->DisplayLabel());
            }
    }
    if (!matcher && find.IsEmpty())
        return;

    // Compacts in place. If records 1 and 4 of five pass, m_order begins {1, 4} and is cut to 2.
    // kept cannot overtake i, and the loop tests i itself, so no entry still needed is
    // overwritten.
    size_t kept = 0;
    for (int i = 0; i < n; ++i) {
        bool accept = !matcher || matcher->Matches(i);
        // The search runs only on records that passed the filter, and a text is made when the
        // match asks for it, as formatting costs more than the filter test.
        if (accept && !find.IsEmpty())
            accept = find.Matches(
                int(findFields.size()),
                [&](int c) { return DisplayText(*findFields[c], ds.RecordValue(i, *findFields[c])); },
                [&](int c, const QString& name) {
                    // A column can be named by its field name or by the caption the user sees, in
                    // either case regardless of upper and lower case.
                    return findFields[c]->FieldName().compare(name, Qt::CaseInsensitive) == 0
                        || findCaptions[c].compare(name, Qt::CaseInsensitive) == 0;
                });
        if (accept)
            m_order[kept++] = i;
    }
    m_order.resize(kept);
}

void TGridDataController::BuildOrder() const
{
    if (m_gridMode)
        return;
    const TDataSet& ds = *DataSet();
    std::vector<TSortKeyColumn> keys;
    QStringList used;
    auto addKey = [&](const QString& name, bool descending) {
        if (used.contains(name, Qt::CaseInsensitive))
            return;
        const TField* field = ds.FindField(name);
        if (!field)
            return; // checked when set; a field gone since then orders nothing
        // A field named again would add a key that decides nothing, since its first key has
        // already found the values equal.
        used.append(name);
        keys.emplace_back();
        keys.back().descending = descending;
        LoadSortKey(keys.back(), ds, *field, m_order);
    };
    // Group fields come before the sort fields, so that records of one group lie side by side;
    // BuildGroups relies on that and compares neighbours only.
    for (const QString& name : m_grouping) {
        bool descending = false;
        for (const TGridSortItem& s : m_sorting)
            if (s.FieldName.compare(name, Qt::CaseInsensitive) == 0)
                descending = s.Descending;
        addKey(name, descending);
    }
    for (const TGridSortItem& s : m_sorting)
        addKey(s.FieldName, s.Descending);
    if (keys.empty())
        return;
    // Sorts slot numbers, because slot i of a key holds the value of m_order[i]. With m_order {4,
    // 7, 9} and sorted slots {2, 0, 1} the result is {9, 4, 7}.
    std::vector<quint32> order(m_order.size());
    std::iota(order.begin(), order.end(), 0u);
    // Ties keep the dataset's order: the sort is stable by construction.
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        for (const TSortKeyColumn& key : keys) {
            const int c = key.Compare(a, b);
            if (c != 0)
                return c < 0;
        }
        // BuildFilter left m_order ascending, so the lower slot is the lower record index, the
        // same last rule as in CompareRecords.
        return a < b;
    });
    std::vector<qint32> sorted(m_order.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = m_order[order[i]];
    m_order.swap(sorted);
}

void TGridDataController::BuildGroups() const
{
    m_groups.clear();
    if (m_gridMode || m_grouping.isEmpty() || m_order.empty())
        return;
    const TDataSet& ds = *DataSet();
    QList<const TField*> fields;
    for (const QString& name : m_grouping)
        if (const TField* f = ds.FindField(name))
            fields.append(f);
    // Counts the fields found, which may be fewer than m_grouping names.
    const int levels = int(fields.size());
    if (levels == 0)
        return;
    // Pre-order: a group is followed by its subgroups, so rows are one walk.
    // The parent's key travels by value: a push_back below moves m_groups, so a reference
    // into it would dangle.
    std::function<void(int, int, int, int, QString)> split = [&](int level, int begin, int end, int parent,
                                                                const QString parentKey) {
        const TField& field = *fields[level];
        int start = begin;
        QVariant startValue = ds.RecordValue(m_order[size_t(begin)], field);
        // Runs one step past the last position, where no value is read and the group still open is
        // closed. Values A, A, B at positions 0 to 2 give [0, 2) at p = 2 and [2, 3) at p = 3.
        for (int p = begin; p <= end; ++p) {
            QVariant value;
            if (p < end) {
                value = ds.RecordValue(m_order[size_t(p)], field);
                if (p == begin || ValueCompare::Compare(field.DataType(), startValue, value, true) == 0)
                    continue;
            }
            TGroup group;
            group.level = level;
            group.begin = start;
            group.end = p;
            group.parent = parent;
            group.value = startValue;
            // The separator keeps the levels apart. The suffix for Null keeps a Null group from
            // sharing its key with a value that has the same hash text.
            group.key = parentKey + QChar(0x1f) + ValueCompare::HashKey(field.DataType(), startValue, true)
                + (startValue.isNull() ? QStringLiteral("\x1eN") : QString());
            // Index and key are taken before the move empties the group; the recursion needs both.
            const int index = int(m_groups.size());
            const QString key = group.key;
            m_groups.push_back(std::move(group));
            if (level + 1 < levels)
                split(level + 1, start, p, index, key);
            // After the recursion the subgroups are in the list, so its size is the end of this
            // subtree. The group is looked up by index again because the list may have moved.
            m_groups[size_t(index)].subtreeEnd = int(m_groups.size());
            start = p;
            startValue = value;
        }
    };
    split(0, 0, int(m_order.size()), -1, QString());
}

// Lists the visible rows from the groups and their expansion, without touching filter, order or
// groups. With A [0, 2) expanded and B [2, 3) collapsed, m_rows is {-1, 0, 1, -2} and
// m_rowOfPosition {1, 2, -1}.
void TGridDataController::BuildRows() const
{
    m_rows.clear();
    m_rowOfPosition.clear();
    m_selectedRowsValid = false;
    // Ungrouped, both lists stay empty and the row number is the position itself; RowCount,
    // RowInfo and RowOfPosition follow that rule.
    if (m_groups.empty())
        return;
    m_rowOfPosition.assign(m_order.size(), -1);
    const int levels = int(m_grouping.size());
    size_t g = 0;
    while (g < m_groups.size()) {
        const TGroup& group = m_groups[g];
        // A group is stored as -index - 1, so that group 0 becomes -1 and does not collide with
        // position 0. RowInfo, GroupRow and FocusedRow turn it back.
        m_rows.push_back(-qint32(g) - 1);
        const bool expanded = m_expandedGroups.contains(group.key);
        if (!expanded) {
            // Skips the subgroups as well, whatever their own state; their keys stay, so they
            // reappear as they were.
            g = size_t(group.subtreeEnd);
            continue;
        }
        // Records follow the innermost group. The second test covers a group field the dataset
        // lacks: m_grouping then counts more levels than were split, and the innermost group is
        // known by having no subgroups.
        if (group.level + 1 == levels || group.subtreeEnd == int(g) + 1)
            for (int p = group.begin; p < group.end; ++p) {
                m_rowOfPosition[size_t(p)] = qint32(m_rows.size());
                m_rows.push_back(p);
            }
        ++g;
    }
}

// ------------------------------------------------------------------ rows

int TGridDataController::RowCount() const
{
    EnsureBuilt();
    return m_groups.empty() ? int(m_order.size()) : int(m_rows.size());
}

TGridRowInfo TGridDataController::RowInfo(int row) const
{
    EnsureBuilt();
    TGridRowInfo info;
    if (row < 0 || row >= RowCount())
        return info;
    const int levels = m_groups.empty() ? 0 : int(m_grouping.size());
    const qint32 entry = m_groups.empty() ? row : m_rows[size_t(row)];
    if (entry >= 0) {
        info.Kind = TGridRowKind::Data;
        // One step below the innermost group: grouped by two fields, headers have levels 0 and 1
        // and records level 2.
        info.Level = levels;
        info.RecordIndex = m_order[size_t(entry)];
        return info;
    }
    const int g = -entry - 1;
    info.Kind = TGridRowKind::Group;
    info.GroupIndex = g;
    info.Level = m_groups[size_t(g)].level;
    info.Expanded = m_expandedGroups.contains(m_groups[size_t(g)].key);
    return info;
}

int TGridDataController::FilteredRecordCount() const
{
    EnsureBuilt();
    return int(m_order.size());
}

int TGridDataController::FilteredRecordIndex(int position) const
{
    EnsureBuilt();
    return position >= 0 && size_t(position) < m_order.size() ? m_order[size_t(position)] : -1;
}

int TGridDataController::FilteredPosition(int recordIndex) const
{
    EnsureBuilt();
    return recordIndex >= 0 && size_t(recordIndex) < m_positionOf.size() ? m_positionOf[size_t(recordIndex)] : -1;
}

QVariant TGridDataController::RecordValue(int recordIndex, const TField& field) const
{
    const TDataSet* ds = DataSet();
    return ds ? ds->RecordValue(recordIndex, field) : QVariant();
}

QVariant TGridDataController::RecordValue(int recordIndex, const QString& fieldName) const
{
    const TField* field = Field(fieldName);
    if (!field)
        throw EGridError(QStringLiteral("Feld \"%1\" nicht gefunden").arg(fieldName));
    return RecordValue(recordIndex, *field);
}

QVariant TGridDataController::Value(int row, const QString& fieldName) const
{
    const TGridRowInfo info = RowInfo(row);
    if (info.IsGroup()) {
        const TGroup& group = m_groups[size_t(info.GroupIndex)];
        // A group row has a value for its own group field only; other columns get Null.
        return m_grouping.value(group.level).compare(fieldName, Qt::CaseInsensitive) == 0 ? group.value : QVariant();
    }
    return info.RecordIndex >= 0 ? RecordValue(info.RecordIndex, fieldName) : QVariant();
}

// ------------------------------------------------------------------ groups

int TGridDataController::GroupCount() const
{
    EnsureBuilt();
    return int(m_groups.size());
}

QVariant TGridDataController::GroupValue(int groupIndex) const
{
    EnsureBuilt();
    return groupIndex >= 0 && size_t(groupIndex) < m_groups.size() ? m_groups[size_t(groupIndex)].value : QVariant();
}

int TGridDataController::GroupLevel(int groupIndex) const
{
    EnsureBuilt();
    return groupIndex >= 0 && size_t(groupIndex) < m_groups.size() ? m_groups[size_t(groupIndex)].level : -1;
}

QString TGridDataController::GroupKey(int groupIndex) const
{
    // Does not build first, unlike GroupValue: the index has to come from rows already built, as
    // in SelectRow, where RowInfo has just seen to that.
    return groupIndex >= 0 && size_t(groupIndex) < m_groups.size() ? m_groups[size_t(groupIndex)].key : QString();
}

QList<int> TGridDataController::GroupRecordIndexes(int groupIndex) const
{
    EnsureBuilt();
    QList<int> records;
    if (groupIndex < 0 || size_t(groupIndex) >= m_groups.size())
        return records;
    // The range of an outer group spans its subgroups, so their records are included, in sorted
    // order and whether expanded or not.
    const TGroup& group = m_groups[size_t(groupIndex)];
    records.reserve(group.end - group.begin);
    for (int p = group.begin; p < group.end; ++p)
        records.append(m_order[size_t(p)]);
    return records;
}

int TGridDataController::GroupRow(int groupIndex) const
{
    EnsureBuilt();
    // -1 results for a group inside a collapsed one, since it has no row.
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r] == -qint32(groupIndex) - 1)
            return int(r);
    return -1;
}

void TGridDataController::SetExpanded(int row, bool expanded, bool recursive)
{
    const TGridRowInfo info = RowInfo(row);
    if (!info.IsGroup())
        return;
    const TGroup& group = m_groups[size_t(info.GroupIndex)];
    // In pre-order the subtree is one run of indexes, so a recursive change is a plain loop up to
    // subtreeEnd.
    const int last = recursive ? group.subtreeEnd : info.GroupIndex + 1;
    for (int g = info.GroupIndex; g < last; ++g) {
        if (expanded)
            m_expandedGroups.insert(m_groups[size_t(g)].key);
        else
            m_expandedGroups.remove(m_groups[size_t(g)].key);
    }
    BuildRows();
    if (OnLayoutChanged)
        OnLayoutChanged();
}

void TGridDataController::FullExpand()
{
    EnsureBuilt();
    for (const TGroup& group : m_groups)
        m_expandedGroups.insert(group.key);
    BuildRows();
    if (OnLayoutChanged)
        OnLayoutChanged();
}

void TGridDataController::FullCollapse()
{
    EnsureBuilt();
    // Also forgets groups the filter hides at present, so they come back collapsed.
    m_expandedGroups.clear();
    BuildRows();
    if (OnLayoutChanged)
        OnLayoutChanged();
}

// Expects rows already built and a position from FilteredPosition; a larger one would read past
// the list. -1 passes through, which lets callers chain the two lookups.
int TGridDataController::RowOfPosition(int position) const
{
    if (position < 0)
        return -1;
    return m_groups.empty() ? position : m_rowOfPosition[size_t(position)];
}

int TGridDataController::RowOfRecord(int recordIndex, bool expand)
{
    const int position = FilteredPosition(recordIndex);
    if (position < 0)
        return -1;
    int row = RowOfPosition(position);
    if (row >= 0 || !expand)
        return row;
    // Expand the groups that hold the record: the innermost group is the last one (in
    // pre-order) whose range holds the position.
    bool changed = false;
    int g = -1;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const TGroup& group = m_groups[i];
        if (position >= group.begin && position < group.end)
            g = int(i);
        else if (group.begin > position)
            break;
    }
    // Opens the whole chain up to the top level, because a single collapsed ancestor would still
    // hide the record.
    for (; g >= 0; g = m_groups[size_t(g)].parent)
        if (!m_expandedGroups.contains(m_groups[size_t(g)].key)) {
            m_expandedGroups.insert(m_groups[size_t(g)].key);
            changed = true;
        }
    if (changed) {
        BuildRows();
        if (OnLayoutChanged)
            OnLayoutChanged();
    }
    return RowOfPosition(position);
}

// ------------------------------------------------------------------ focus

int TGridDataController::FocusedRow() const
{
    EnsureBuilt();
    const TDataSet* ds = DataSet();
    if (!ds)
        return -1;
    // A focused group takes precedence over the remembered record. It is found by key, and there
    // is no focused row while it is filtered out or lies in a collapsed group.
    if (!m_focusedGroup.isEmpty()) {
        for (size_t r = 0; r < m_rows.size(); ++r)
            if (m_rows[r] < 0 && m_groups[size_t(-m_rows[r] - 1)].key == m_focusedGroup)
                return int(r);
        return -1;
    }
    const int position = FilteredPosition(ds->BookmarkIndex(m_focusedRecord));
    return RowOfPosition(position);
}

int TGridDataController::FocusedRecordIndex() const
{
    const TDataSet* ds = DataSet();
    return ds && m_focusedGroup.isEmpty() ? ds->BookmarkIndex(m_focusedRecord) : -1;
}

void TGridDataController::SetFocusedRow(int row)
{
    const TGridRowInfo info = RowInfo(row);
    TDataSet* ds = DataSet();
    if (!ds || row < 0 || row >= RowCount())
        return;
    if (info.IsGroup()) {
        // A group row has no record, so the dataset's cursor stays where it is.
        m_focusedGroup = GroupKey(info.GroupIndex);
    } else {
        m_focusedGroup.clear();
        m_focusedRecord = ds->RecordBookmark(info.RecordIndex);
        if (ds->CurrentIndex() >= 0 && ds->CurrentIndex() != info.RecordIndex) {
            // MoveBy reports back through the link; the flag makes SyncFocusFromDataSet ignore
            // that, as the focus is already set and is announced once below.
            m_movingCursor = true;
            try {
                ds->MoveBy(info.RecordIndex - ds->CurrentIndex());
            } catch (...) {
                // Cleared before the call that follows, which would otherwise return without doing
                // anything.
                m_movingCursor = false;
                SyncFocusFromDataSet(); // a refused post keeps the cursor, and the focus with it
                throw;
            }
            m_movingCursor = false;
        }
    }
    if (OnFocusedRowChanged)
        OnFocusedRowChanged();
}

void TGridDataController::SyncFocusFromDataSet()
{
    if (m_movingCursor)
        return;
    TDataSet* ds = DataSet();
    const int index = ds ? ds->CurrentIndex() : -1;
    const TBookmark bookmark = index >= 0 ? ds->RecordBookmark(index) : TBookmark();
    // The same record with no group focused is no change, so no event is sent. While a group has
    // the focus the test fails, and the next dataset event hands the focus back to the current
    // record.
    if (bookmark == m_focusedRecord && m_focusedGroup.isEmpty())
        return;
    // Set before RowOfRecord, which may expand groups and call OnLayoutChanged; a handler asking
    // for the focused row then gets the new one.
    m_focusedRecord = bookmark;
    m_focusedGroup.clear();
    if (index >= 0)
        RowOfRecord(index, true);
    if (OnFocusedRowChanged)
        OnFocusedRowChanged();
}

// ------------------------------------------------------------------ selection

void TGridDataController::SetMultiSelect(bool on)
{
    m_multiSelect = on;
    if (!on)
        ClearSelection();
}

bool TGridDataController::RecordSelected(int recordIndex) const
{
    const TDataSet* ds = DataSet();
    // Held by row id, so a record stays selected while sorting changes or the filter hides it.
    // SelectedRowCount, however, counts rows that are shown.
    return ds && m_selectedRecords.contains(ds->RecordBookmark(recordIndex).Row);
}

bool TGridDataController::IsRowSelected(int row) const
{
    const TGridRowInfo info = RowInfo(row);
    if (info.IsGroup())
        return m_selectedGroups.contains(GroupKey(info.GroupIndex));
    return info.RecordIndex >= 0 && RecordSelected(info.RecordIndex);
}

void TGridDataController::SelectRow(int row, bool selected)
{
    const TGridRowInfo info = RowInfo(row);
    const TDataSet* ds = DataSet();
    if (!ds || row < 0 || row >= RowCount())
        return;
    // With single selection a newly selected row replaces the others; deselecting leaves them
    // alone.
    if (selected && !m_multiSelect) {
        m_selectedRecords.clear();
        m_selectedGroups.clear();
    }
    if (info.IsGroup()) {
        const QString key = GroupKey(info.GroupIndex);
        // insert and remove return different types; the casts to void give both branches the same
        // one.
        selected ? (void)m_selectedGroups.insert(key) : (void)m_selectedGroups.remove(key);
    } else {
        const TRowId id = ds->RecordBookmark(info.RecordIndex).Row;
        selected ? (void)m_selectedRecords.insert(id) : (void)m_selectedRecords.remove(id);
    }
    NotifySelection();
}

void TGridDataController::SelectRange(int fromRow, int toRow, bool selected)
{
    BeginSelectionUpdate();
    const int step = fromRow <= toRow ? 1 : -1;
    // Both ends belong to the range, in either direction: 5 to 3 takes 5, 4, 3, and equal ends
    // take one row. Without multiple selection the last row visited, toRow, is the one that
    // remains.
    for (int r = fromRow;; r += step) {
        SelectRow(r, selected);
        if (r == toRow)
            break;
    }
    EndSelectionUpdate();
}

void TGridDataController::SelectAll()
{
    BeginSelectionUpdate();
    const TDataSet* ds = DataSet();
    const int rows = RowCount();
    if (ds && m_multiSelect)
        for (int r = 0; r < rows; ++r) {
            const TGridRowInfo info = RowInfo(r);
            if (!info.IsGroup())
                m_selectedRecords.insert(ds->RecordBookmark(info.RecordIndex).Row);
        }
    NotifySelection();
    EndSelectionUpdate();
}

void TGridDataController::ClearSelection()
{
    if (m_selectedRecords.isEmpty() && m_selectedGroups.isEmpty())
        return;
    m_selectedRecords.clear();
    m_selectedGroups.clear();
    NotifySelection();
}

void TGridDataController::InvertSelection()
{
    const TDataSet* ds = DataSet();
    if (!ds)
        return;
    BeginSelectionUpdate();
    const int rows = RowCount();
    for (int r = 0; r < rows; ++r) {
        const TGridRowInfo info = RowInfo(r);
        if (info.IsGroup())
            continue;
        const TRowId id = ds->RecordBookmark(info.RecordIndex).Row;
        // remove tells whether the id was there, so one lookup does for the toggle. Group headers
        // keep their state.
        if (!m_selectedRecords.remove(id))
            m_selectedRecords.insert(id);
    }
    NotifySelection();
    EndSelectionUpdate();
}

int TGridDataController::SelectedRowCount() const
{
    if (m_selectedRecords.isEmpty() && m_selectedGroups.isEmpty())
        return 0;
    // Must precede the test of the cache: a build clears m_selectedRowsValid, and row numbers from
    // before it would be wrong.
    EnsureBuilt();
    if (!m_selectedRowsValid) {
        m_selectedRowsCache.clear();
        const int rows = RowCount();
        for (int r = 0; r < rows; ++r)
            if (IsRowSelected(r))
                m_selectedRowsCache.push_back(r);
        m_selectedRowsValid = true;
    }
    return int(m_selectedRowsCache.size());
}

int TGridDataController::SelectedRow(int i) const
{
    // The call to SelectedRowCount also fills the cache that is read after it.
    return i >= 0 && i < SelectedRowCount() ? m_selectedRowsCache[size_t(i)] : -1;
}

int TGridDataController::SelectedRecordIndex(int i) const
{
    const int row = SelectedRow(i);
    return row < 0 ? -1 : RowInfo(row).RecordIndex;
}

void TGridDataController::EndSelectionUpdate()
{
    // Only the outermost end sends the event, and only if something was reported meanwhile. A
    // surplus end is ignored.
    if (m_selectionUpdate > 0 && --m_selectionUpdate == 0 && m_selectionPending)
        NotifySelection();
}

void TGridDataController::NotifySelection()
{
    // Dropped at once, even inside an update, so that reads between begin and end see the current
    // selection.
    m_selectedRowsValid = false;
    if (m_selectionUpdate > 0) {
        m_selectionPending = true;
        return;
    }
    m_selectionPending = false;
    DoSelectionChanged();
}

void TGridDataController::DoSelectionChanged()
{
    if (OnSelectionChanged)
        OnSelectionChanged();
}

// ------------------------------------------------------------------ summaries

void TGridDataController::SummariesChanged()
{
    // Only the cached totals are dropped and recomputed at the next read; order, groups and rows
    // do not depend on them.
    m_footerValid = false;
    for (const TGroup& group : m_groups)
        group.summariesValid = false;
    if (OnDataChanged)
        OnDataChanged();
}

// Computes one summary over the positions begin to end - 1 of m_order, so the filter is already
// applied and subgroups need no adding up.
QVariant TGridDataController::ComputeSummary(const TGridSummaryItem& item, int begin, int end) const
{
    const TDataSet& ds = *DataSet();
    const TField* field = item.FieldName.isEmpty() ? nullptr : ds.FindField(item.FieldName);
    if (!field) {
        // A count without a field counts records: positions 3 to 8 give 5, Null values or not.
        // Other kinds without a field, and a field the dataset lacks, give Null.
        if (item.Kind == TGridSummaryKind::Count && item.FieldName.isEmpty())
            return qlonglong(end - begin);
        return {};
    }
    TGridSummaryAccumulator summary(item.Kind, field->DataType());
    if (summary.WantsValues())
        for (int p = begin; p < end; ++p)
            summary.Add(ds.RecordValue(m_order[size_t(p)], *field));
    return summary.Result();
}

QVariant TGridDataController::FooterSummaryValue(int item) const
{
    EnsureBuilt();
    if (item < 0 || item >= m_footerSummaries.size() || !DataSet())
        return {};
    // The cache is not compared with the number of items, so SummariesChanged has to run after
    // m_footerSummaries changes and before the next read.
    if (!m_footerValid) {
        m_footerCache.clear();
        for (const TGridSummaryItem& s : m_footerSummaries)
            m_footerCache.push_back(ComputeSummary(s, 0, int(m_order.size())));
        // Covers the filtered records, including those in collapsed groups.
        m_footerValid = true;
    }
    return m_footerCache[size_t(item)];
}

QVariant TGridDataController::GroupSummaryValue(int groupIndex, int item) const
{
    EnsureBuilt();
    if (groupIndex < 0 || size_t(groupIndex) >= m_groups.size() || item < 0 || item >= m_groupSummaries.size())
        return {};
    const TGroup& group = m_groups[size_t(groupIndex)];
    // Worked out for a group when it is first asked for, so groups nobody looks at cost nothing.
    if (!group.summariesValid || group.summaries.size() != size_t(m_groupSummaries.size())) {
        group.summaries.clear();
        for (const TGridSummaryItem& s : m_groupSummaries)
            group.summaries.push_back(ComputeSummary(s, group.begin, group.end));
        group.summariesValid = true;
    }
    return group.summaries[size_t(item)];
}

QString TGridDataController::SummaryValueFormat(const TGridSummaryItem& item, bool) const
{
    return item.Format;
}

QString TGridDataController::SummaryText(const TGridSummaryItem& item, const QVariant& value, bool footer) const
{
    if (value.isNull())
        return {};
    const QString format = SummaryValueFormat(item, footer);
    // Numbers take the item's format. Others, such as the largest date or text, are shown as their
    // column shows them.
    if (const auto decimal = AsDecimal(value))
        return GridNumberFormat::Format(format, *decimal, NumberFormat);
    const TField* field = Field(item.FieldName);
    return field ? DisplayText(*field, value) : value.toString();
}

QString TGridDataController::FooterSummaryText(int item) const
{
    return item >= 0 && item < m_footerSummaries.size()
        ? SummaryText(m_footerSummaries[item], FooterSummaryValue(item), true)
        : QString();
}

QString TGridDataController::GroupSummaryText(int groupIndex, int item) const
{
    return item >= 0 && item < m_groupSummaries.size()
        ? SummaryText(m_groupSummaries[item], GroupSummaryValue(groupIndex, item), false)
        : QString();
}
