#include "platform/data/DataSetModel.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

#include <QBrush>
#include <QColor>
#include <QFont>

// Turns dataset events into model signals. A changed record repaints its row; rows
// appended at the end (a streamed result growing) are inserted rows, so the view keeps its
// place and work per batch stays the batch's; anything larger (scroll, post, delete,
// filter) resets the model, which is cheap because the model holds nothing but the
// column list.
class TDataSetModel::TModelLink : public TDataLink
{
public:
    explicit TModelLink(TDataSetModel& model) : m_model(model) {}

    // The row count the model last told its views.
    int KnownRows = 0;

    void DataEvent(TDataEvent event, qintptr info) override
    {
        // A data change with info > 0: rows were appended after the first info - 1 rows.
        if (event == deDataSetChange && info > 0 && Active() && !Editing()) {
            const TDataSet* ds = DataSet();
            const int before = int(info - 1);
            const int now = ds ? ds->RecordCount() : 0;
            if (ds && before == KnownRows && now >= before && !m_model.m_columns.isEmpty()) {
                if (now > before) {
                    m_model.beginInsertRows(QModelIndex(), before, now - 1);
                    KnownRows = now;
                    m_model.endInsertRows();
                }
                return;
            }
        }
        TDataLink::DataEvent(event, info);
    }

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
            if (field->Visible() || m_showHidden)
                m_columns.append(field);
    m_link->KnownRows = DataSet() ? DataSet()->RecordCount() : 0;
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
    const TField* field = orientation == Qt::Horizontal && section >= 0 && section < m_columns.size() ? m_columns[section] : nullptr;
    if (field && !field->Visible()) {
        // A hidden field shown on request: its header says so.
        if (role == Qt::FontRole) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(128, 128, 128));
    }
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return field ? QVariant(m_fieldNameCaptions ? field->FieldName() : field->DisplayLabel()) : QVariant();
    return section + 1;
}

void TDataSetModel::SetShowHidden(bool on)
{
    if (m_showHidden == on)
        return;
    m_showHidden = on;
    Reset();
}

void TDataSetModel::SetFieldNameCaptions(bool on)
{
    if (m_fieldNameCaptions == on)
        return;
    m_fieldNameCaptions = on;
    if (!m_columns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}
