#include "platform/data/DataSetModel.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

// Turns dataset events into model signals. A changed record repaints its row; anything
// larger (scroll, post, delete, filter) resets the model, which is cheap because the
// model holds nothing but the column list.
class TDataSetModel::TModelLink : public TDataLink
{
public:
    explicit TModelLink(TDataSetModel& model) : m_model(model) {}

protected:
    void ActiveChanged() override { m_model.Reset(); }
    void LayoutChanged() override { m_model.Reset(); }
    void DataSetChanged() override { m_model.Reset(); }
    void DataSetScrolled(int) override {}
    void RecordChanged(TField*) override { m_model.CurrentRecordChanged(); }
    void EditingChanged() override { m_model.CurrentRecordChanged(); }

private:
    TDataSetModel& m_model;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_link(std::make_unique<TModelLink>(*this))
{
}

TDataSetModel::~TDataSetModel() = default;

TDataSource* TDataSetModel::DataSource() const
{
    return m_link->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    Reset();
}

TDataSet* TDataSetModel::DataSet() const
{
    return m_link->Active() ? m_link->DataSet() : nullptr;
}

TField* TDataSetModel::FieldAt(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : nullptr;
}

void TDataSetModel::Reset()
{
    beginResetModel();
    m_columns.clear();
    if (TDataSet* ds = DataSet())
        for (TField* field : ds->Fields())
            if (field->Visible())
                m_columns.append(field);
    endResetModel();
}

void TDataSetModel::CurrentRecordChanged()
{
    TDataSet* ds = DataSet();
    if (!ds || m_columns.isEmpty())
        return;
    if (ds->State() == dsInsert) { // the new record is not a row yet
        Reset();
        return;
    }
    const int row = ds->CurrentIndex();
    if (row >= 0)
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    const TDataSet* ds = DataSet();
    return parent.isValid() || !ds ? 0 : ds->RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    const TDataSet* ds = DataSet();
    if (!ds || !index.isValid() || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // No exception may leave a model call: a failing calculated field shows empty.
    try {
        const QVariant value = ds->RecordValue(index.row(), *m_columns[index.column()]);
        return value;
    } catch (...) {
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns[section]->DisplayLabel()) : QVariant();
    return section + 1;
}
