/*
 * Groups the records of a dataset by their row and column values, sums the data fields for each
 * pair of groups and shows the result as a table. RefreshData computes a new TGridPivotData and
 * hands it to the model, so changed records or fields show after the next refresh. The calculation
 * makes one pass: groups are numbered as they first appear and each record goes into its cell and
 * three totals; the groups are then sorted and the cells renumbered to match. The model maps its
 * last row and last columns to group -1, the totals.
 */
#include "platform/grid/GridPivot.h"

#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"

#include <QHash>
#include <QHeaderView>
#include <QScopeGuard>
#include <algorithm>
#include <numeric>

namespace {

// The sort is stable, so fields with the same AreaIndex keep their order in the list.
QList<TPivotField> visibleOf(const QList<TPivotField>& fields, TPivotArea area)
{
    QList<TPivotField> out;
    for (const TPivotField& f : fields)
        if (f.Area == area && f.Visible)
            out << f;
    std::stable_sort(out.begin(), out.end(), [](const TPivotField& a, const TPivotField& b) { return a.AreaIndex < b.AreaIndex; });
    return out;
}

// Groups of one area: the distinct keys in the data controller's order.
struct TGroups {
    QList<TField*> fields;
    bool caseInsensitive = true;
    // Maps the hash text of a key to its index in keys, as numbered before Sort.
    QHash<QString, int> byHash;
    QList<QVariantList> keys;

    // Returns the number of the key's group and adds the group when it is new. Numbers follow
    // first appearance: records with A, B, A get 0, 1, 0. An area without fields has an empty key,
    // so all its records share group 0.
    int Add(const QVariantList& key)
    {
        QString hash;
        // The separator ends each part, so that the parts "ab" and "c" do not give the same text
        // as "a" and "bc".
        for (int i = 0; i < key.size(); ++i)
            hash += ValueCompare::HashKey(fields[i]->DataType(), key[i], caseInsensitive) + QChar(0x1f);
        if (auto it = byHash.constFind(hash); it != byHash.constEnd())
            return *it;
        // The first key met stands for the group; later keys with the same hash do not change the
        // values shown.
        keys << key;
        return *byHash.insert(hash, int(keys.size()) - 1);
    }
    // The new position of each group after sorting.
    QList<int> Sort()
    {
        // order lists old group numbers by new place, position is its inverse. Keys C, A, B give
        // order 1, 2, 0 and position 2, 0, 1: old group 0 (C) moves to place 2.
        QList<int> order(keys.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (int i = 0; i < fields.size(); ++i)
                if (const int c = ValueCompare::Compare(fields[i]->DataType(), keys[a][i], keys[b][i], caseInsensitive); c != 0)
                    return c < 0;
            return false;
        });
        QList<int> position(keys.size());
        QList<QVariantList> sorted;
        for (int i = 0; i < order.size(); ++i) {
            position[order[i]] = i;
            sorted << keys[order[i]];
        }
        // From here on byHash still holds the old numbers, so Add must not follow Sort.
        keys = sorted;
        return position;
    }
};

} // namespace

// ---------------------------------------------------------------- TGridPivotData

void TGridPivotData::Calculate(TDataSet& dataSet, const QList<TPivotField>& fields, bool caseInsensitive)
{
    m_rowFields = visibleOf(fields, TPivotArea::Row);
    m_columnFields = visibleOf(fields, TPivotArea::Column);
    m_dataFields = visibleOf(fields, TPivotArea::Data);
    // Old results go before anything can return or raise. A closed dataset or a value that is no
    // number thus leaves the new field lists with no groups and no cells.
    m_rowKeys.clear();
    m_columnKeys.clear();
    m_cells.clear();
    if (!dataSet.Active())
        return;

    TGroups rows, columns;
    rows.caseInsensitive = columns.caseInsensitive = caseInsensitive;
    // The fields stand in the order of the key parts; Add and Sort pair them by index.
    for (const TPivotField& f : m_rowFields)
        rows.fields << dataSet.FieldByName(f.FieldName);
    for (const TPivotField& f : m_columnFields)
        columns.fields << dataSet.FieldByName(f.FieldName);
    QList<TField*> data;
    for (const TPivotField& f : m_dataFields)
        data << dataSet.FieldByName(f.FieldName);

    // Raw cells by unsorted group numbers; totals are added alongside.
    std::map<std::pair<int, int>, Cell_> raw;
    // Creates the cell on first use with one sum per data field. References into a std::map
    // survive later insertions, which the loop below relies on when it holds four of them at once.
    const auto cellAt = [&](int r, int c) -> Cell_& {
        Cell_& cell = raw[{r, c}];
        if (cell.sums.empty())
            cell.sums.resize(size_t(data.size()));
        return cell;
    };

    const int current = dataSet.RecNo();
    dataSet.DisableControls();
    // Runs on every way out, also when a value raises, and returns to the old record before the
    // controls are enabled again.
    const auto restore = qScopeGuard([&] {
        if (current > 0)
            dataSet.SetRecNo(current);
        dataSet.EnableControls();
    });
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        QVariantList rowKey, columnKey;
        for (TField* f : rows.fields)
            rowKey << f->Value();
        for (TField* f : columns.fields)
            columnKey << f->Value();
        const int r = rows.Add(rowKey);
        const int c = columns.Add(columnKey);
        // A record in row group 2 and column group 1 counts in (2, 1), the row total (2, -1), the
        // column total (-1, 1) and the grand total (-1, -1).
        Cell_* targets[] = {&cellAt(r, c), &cellAt(r, -1), &cellAt(-1, c), &cellAt(-1, -1)};
        for (Cell_* t : targets)
            ++t->records;
        for (int d = 0; d < data.size(); ++d) {
            const QVariant value = data[d]->Value();
            // A null leaves the sum untouched, though the record has already been counted above.
            if (value.isNull())
                continue;
            for (Cell_* t : targets)
                if (!t->sums[size_t(d)].Add(value))
                    throw EConvertError(QStringLiteral("Pivot: Wert \"%1\" von Feld \"%2\" ist keine Zahl")
                                            .arg(data[d]->AsString().left(60), data[d]->FieldName()));
        }
    }

    const QList<int> rowPos = rows.Sort();
    const QList<int> columnPos = columns.Sort();
    m_rowKeys = rows.keys;
    m_columnKeys = columns.keys;
    // Moves the cells to the sorted group numbers; -1 stays as it is. Each old number has its own
    // new one, so no two cells meet at the same key.
    for (auto& [key, cell] : raw)
        m_cells.emplace(std::pair<int, int>{key.first < 0 ? -1 : rowPos[key.first], key.second < 0 ? -1 : columnPos[key.second]},
                        std::move(cell));
}

const TGridPivotData::Cell_* TGridPivotData::find(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? nullptr : &it->second;
}

// Tells a cell without values (nothing) from one whose values add up to 0.
std::optional<TDecimal> TGridPivotData::sumOf(const TGridExactSum& s)
{
    if (s.Count() == 0)
        return std::nullopt;
    return s.Sum();
}

std::optional<TDecimal> TGridPivotData::Cell(int row, int column, int data) const
{
    // Row or column -1 reads a total. A pair of groups that no record fell into has no cell, and a
    // data index out of range gives nothing too.
    const Cell_* c = find(row, column);
    return c && data >= 0 && data < int(c->sums.size()) ? sumOf(c->sums[size_t(data)]) : std::nullopt;
}

std::optional<TDecimal> TGridPivotData::RowTotal(int row, int data) const
{
    return Cell(row, -1, data);
}

std::optional<TDecimal> TGridPivotData::ColumnTotal(int column, int data) const
{
    return Cell(-1, column, data);
}

std::optional<TDecimal> TGridPivotData::GrandTotal(int data) const
{
    return Cell(-1, -1, data);
}

qint64 TGridPivotData::RecordCount(int row, int column) const
{
    const Cell_* c = find(row, column);
    return c ? c->records : 0;
}

// ---------------------------------------------------------------- TGridPivotModel

QString TGridPivotModel::GrandTotalCaption = QStringLiteral("Gesamtergebnis");

void TGridPivotModel::SetData(const TGridPivotData& data)
{
    // The number of rows and columns may change with the data, so views must drop their indexes
    // and ask again.
    beginResetModel();
    m_data = data;
    endResetModel();
}

int TGridPivotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_data.RowKeys().size()) + 1;
}

int TGridPivotModel::columnCount(const QModelIndex& parent) const
{
    // Three column groups and two data fields make (3 + 1) * 2 = 8 columns. Without data fields
    // each group still gets one column, which stays empty.
    return parent.isValid() ? 0 : (int(m_data.ColumnKeys().size()) + 1) * std::max<int>(1, int(m_data.DataFields().size()));
}

std::pair<int, int> TGridPivotModel::columnAt(int column) const
{
    // Must count columns per group as columnCount does. With three groups and two data fields,
    // column 5 is group 2, data field 1, and column 6 is the totals, data field 0.
    const int perGroup = std::max<int>(1, int(m_data.DataFields().size()));
    const int group = column / perGroup;
    return {group < m_data.ColumnKeys().size() ? group : -1, column % perGroup};
}

QString TGridPivotModel::keyText(const QVariantList& key)
{
    // A null keeps its place as an empty part, so the remaining parts still line up with their
    // fields.
    QStringList parts;
    for (const QVariant& v : key)
        parts << (v.isNull() ? QString() : v.toString());
    return parts.join(QStringLiteral(" | "));
}

QVariant TGridPivotModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole))
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // The row after the last group is the total row.
    const int row = index.row() < m_data.RowKeys().size() ? index.row() : -1;
    const auto [group, data] = columnAt(index.column());
    const std::optional<TDecimal> sum = m_data.Cell(row, group, data);
    if (!sum)
        return {};
    // The edit role hands out the decimal itself, the display role its text.
    return role == Qt::EditRole ? QVariant::fromValue(*sum) : QVariant(sum->ToString());
}

QVariant TGridPivotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section < m_data.RowKeys().size() ? keyText(m_data.RowKeys()[section]) : GrandTotalCaption;
    const auto [group, data] = columnAt(section);
    QString caption = group >= 0 ? keyText(m_data.ColumnKeys()[group]) : GrandTotalCaption;
    // Without data fields columnAt still returns data index 0, which the list does not have.
    const QString dataCaption = data < m_data.DataFields().size() ? m_data.DataFields()[data].DisplayCaption() : QString();
    // Several data fields need their caption to tell the columns of a group apart. A single one is
    // named only where the group has no text, as when there are no column fields.
    if (m_data.DataFields().size() > 1)
        caption += QStringLiteral(" - ") + dataCaption;
    else if (caption.isEmpty())
        caption = dataCaption;
    return caption;
}

// ---------------------------------------------------------------- TGridPivotGrid

TGridPivotGrid::TGridPivotGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new TGridPivotModel(this))
{
    // The model is a child of the grid, so Qt deletes it together with the grid.
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TGridPivotGrid::~TGridPivotGrid() = default;

TDataSource* TGridPivotGrid::DataSource() const
{
    return m_source.data();
}

void TGridPivotGrid::SetDataSource(TDataSource* source)
{
    // Held by a QPointer, which turns null when the source is destroyed. The table keeps its old
    // content until RefreshData.
    m_source = source;
}

TPivotField& TGridPivotGrid::AddField(const QString& fieldName, TPivotArea area, int areaIndex)
{
    TPivotField f;
    f.FieldName = fieldName;
    f.Area = area;
    // A negative index puts the field behind those of its area: with two row fields present, the
    // next row field gets 2. The returned reference points into m_fields and holds until that list
    // changes.
    if (areaIndex < 0)
        areaIndex = int(std::count_if(m_fields.begin(), m_fields.end(), [area](const TPivotField& x) { return x.Area == area; }));
    f.AreaIndex = areaIndex;
    m_fields << f;
    return m_fields.last();
}

void TGridPivotGrid::RefreshData()
{
    // Without a source or dataset the empty pivot still goes to the model, which clears the old
    // figures.
    TGridPivotData data;
    if (TDataSet* ds = m_source ? m_source->DataSet() : nullptr)
        data.Calculate(*ds, m_fields, CaseInsensitive);
    m_model->SetData(data);
}
