#pragma once
#include "QorPlatformDataExport.h"
// Data sources connect a dataset to data links (controls, item models, detail datasets).
// A dataset tells its data sources of every change; each source passes the event to its
// links, which react through the virtual handlers below.
#include "platform/data/DataTypes.h"

#include <QObject>
#include <functional>
#include <vector>

class TDataSet;
class TDataLink;
class TField;

class QORPLATFORMDATA_EXPORT TDataSource : public QObject
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TDataSource&)>;
    using TDataChangeEvent = std::function<void(TDataSource&, TField* field)>;

    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    // Dataset state; dsInactive without a dataset or while disabled.
    TDataSetState State() const;
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool on) { m_autoEdit = on; }
    void Edit();

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

    // Called by the dataset.
    void DataEvent(TDataEvent event, qintptr info);

private:
    friend class TDataLink;
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    void NotifyLinks(TDataEvent event, qintptr info);

    TDataSet* m_dataSet = nullptr;
    std::vector<TDataLink*> m_links;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_lastState = dsInactive;
};

class QORPLATFORMDATA_EXPORT TDataLink
{
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The dataset is open and the source enabled.
    bool Active() const { return m_active; }
    // The dataset is in edit or insert state.
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // Starts editing through the source when allowed; true when the dataset is editing.
    bool Edit();

    // Called by the data source with every event; links that want the raw events override
    // it and call the inherited step, which dispatches to the handlers below.
    virtual void DataEvent(TDataEvent event, qintptr info);
    void UpdateState();

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    // The whole data changed (or the link is notified without details); the default
    // treats it as a change of the current record.
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    // The current record changed; field is the changed field or null for the whole record.
    virtual void RecordChanged(TField* field) {}
    // Write pending control values into the fields (before a post).
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(TField* field) {}

private:
    TDataSource* m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
};
