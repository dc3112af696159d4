#pragma once
#include "QorPlatformGridExport.h"
// The pivot kit: row, column and data fields over a dataset. The rows of the dataset are
// grouped by the values of the row fields and of the column fields; each cell holds the
// exact sum of every data field over its rows (through TGridExactSum, never a double),
// with totals per row, per column and overall. Group values are ordered as the data
// controller orders them, text without regard to case; null comes first.
//
// TGridPivotGrid shows such a pivot in a table: one row per row group (then a total row),
// one column per column group and data field (then the totals), headers from the fields'
// captions.
#include "platform/core/Decimal.h"
#include "platform/data/DataTypes.h"
#include "platform/grid/GridExactSum.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QVariant>
#include <map>
#include <optional>
#include <vector>

class TDataSet;
class TDataSource;

enum class TPivotArea { Row, Column, Data, Filter };

struct QORPLATFORMGRID_EXPORT TPivotField
{
    QString FieldName; // data-bound: the dataset field
    QString Caption;   // empty: the field name
    TPivotArea Area = TPivotArea::Row;
    int AreaIndex = 0; // order inside the area
    bool Visible = true;
    QString DisplayCaption() const { return Caption.isEmpty() ? FieldName : Caption; }
};

// The computed pivot of one dataset and one set of fields.
class QORPLATFORMGRID_EXPORT TGridPivotData
{
public:
    // Reads every record of the dataset (the current record stays current). Raises
    // EConvertError naming the field and the value when a data field holds no number.
    void Calculate(TDataSet& dataSet, const QList<TPivotField>& fields, bool caseInsensitive = true);

    // The visible fields of each area, in area order.
    const QList<TPivotField>& RowFields() const { return m_rowFields; }
    const QList<TPivotField>& ColumnFields() const { return m_columnFields; }
    const QList<TPivotField>& DataFields() const { return m_dataFields; }
    // The groups: one value per row (column) field each, in order.
    const QList<QVariantList>& RowKeys() const { return m_rowKeys; }
    const QList<QVariantList>& ColumnKeys() const { return m_columnKeys; }

    // Sums of data field `data`: nothing where no record (or only nulls) fell.
    std::optional<TDecimal> Cell(int row, int column, int data) const;
    std::optional<TDecimal> RowTotal(int row, int data) const;
    std::optional<TDecimal> ColumnTotal(int column, int data) const;
    std::optional<TDecimal> GrandTotal(int data) const;
    // Records counted in a cell (whatever the data fields hold).
    qint64 RecordCount(int row, int column) const;

private:
    struct Cell_ {
        std::vector<TGridExactSum> sums;
        qint64 records = 0;
    };
    const Cell_* find(int row, int column) const;
    static std::optional<TDecimal> sumOf(const TGridExactSum& s);

    QList<TPivotField> m_rowFields, m_columnFields, m_dataFields;
    QList<QVariantList> m_rowKeys, m_columnKeys;
    // -1 stands for "all" (the totals).
    std::map<std::pair<int, int>, Cell_> m_cells;
};

// The table model of a computed pivot.
class QORPLATFORMGRID_EXPORT TGridPivotModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetData(const TGridPivotData& data);
    const TGridPivotData& Data() const { return m_data; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString GrandTotalCaption; // "Gesamtergebnis"

private:
    // Which group and data field a column of the table shows (group -1: the totals).
    std::pair<int, int> columnAt(int column) const;
    static QString keyText(const QVariantList& key);

    TGridPivotData m_data;
};

// The pivot grid: fields over a data source's dataset, shown as a table.
class QORPLATFORMGRID_EXPORT TGridPivotGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TGridPivotGrid(QWidget* parent = nullptr);
    ~TGridPivotGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    QList<TPivotField>& Fields() { return m_fields; }
    const QList<TPivotField>& Fields() const { return m_fields; }
    TPivotField& AddField(const QString& fieldName, TPivotArea area, int areaIndex = -1);
    // Order of group values without regard to case (on by default).
    bool CaseInsensitive = true;

    // Computes the pivot from the dataset as it is now (nothing while it is closed).
    void RefreshData();
    const TGridPivotData& PivotData() const { return m_model->Data(); }
    TGridPivotModel* PivotModel() const { return m_model; }

private:
    QPointer<TDataSource> m_source;
    QList<TPivotField> m_fields;
    TGridPivotModel* m_model;
};
