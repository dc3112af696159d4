#pragma once
#include "QorPlatformDataExport.h"
// Shows the records of a dataset in a Qt item view. The model reads through a data link
// and owns no data: every question goes to the dataset's current view of its rows.
#include <QAbstractTableModel>
#include <memory>

class TDataSource;
class TDataSet;
class TField;

class QORPLATFORMDATA_EXPORT TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The visible fields in column order (with ShowHidden also the hidden ones, whose
    // headers are grey and italic).
    TField* FieldAt(int column) const;
    bool ShowHidden() const { return m_showHidden; }
    void SetShowHidden(bool on);
    // Headers show field names instead of display labels.
    bool FieldNameCaptions() const { return m_fieldNameCaptions; }
    void SetFieldNameCaptions(bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    class TModelLink;
    friend class TModelLink;
    void Reset();
    void CurrentRecordChanged();

    std::unique_ptr<TModelLink> m_link;
    QList<TField*> m_columns;
    bool m_showHidden = false;
    bool m_fieldNameCaptions = false;
};
