#pragma once
#include "QorPlatformGridExport.h"
// Provider mode of the grid kit: a view that asks a data source object for its rows
// instead of reading a dataset. The data source answers counts, record and item handles,
// values, display texts and record ids; the views attached to it (providers) list their
// items (columns) with a data binding each, and are told when the data changed.
//
// Writes are refused by default: a read-only data source raises from every write call.
#include "platform/core/Exception.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

// What a grid column reads: subclassed by data sources that need more than a name.
class QORPLATFORMGRID_EXPORT TGridItemDataBinding
{
public:
    virtual ~TGridItemDataBinding() = default;
    // Takes the settings of another binding; the base copies nothing.
    virtual void Assign(const TGridItemDataBinding& source) { (void)source; }
};

// How the data changed, numbered as the control kit numbers it.
enum class TGridDataChange : int { Record = 0, Item = 1, Records = 2, Items = 3, Data = 4 };

class TGridCustomDataSource;

// A view's side of provider mode: its items and a data change to take in.
class QORPLATFORMGRID_EXPORT TGridCustomDataProvider
{
public:
    virtual ~TGridCustomDataProvider();
    virtual int ItemCount() const = 0;
    virtual TGridItemDataBinding* ItemBinding(int index) const = 0;
    // Nested full update around several changes; the view refreshes at the outermost end.
    virtual void BeginFullUpdate() = 0;
    virtual void EndFullUpdate() = 0;
    virtual void DataChanged(TGridDataChange change, int itemIndex, int recordIndex) = 0;

    TGridCustomDataSource* DataSource() const { return m_dataSource; }

private:
    friend class TGridCustomDataSource;
    TGridCustomDataSource* m_dataSource = nullptr;
};

class QORPLATFORMGRID_EXPORT TGridCustomDataSource
{
public:
    virtual ~TGridCustomDataSource();

    virtual int GetRecordCount() = 0;
    virtual void* GetRecordHandle(int recordIndex) = 0;
    virtual void* GetItemHandle(int itemIndex);
    virtual QVariant GetValue(void* recordHandle, void* itemHandle) = 0;
    virtual QString GetDisplayText(void* recordHandle, void* itemHandle);
    virtual QVariant GetRecordId(void* recordHandle);
    virtual bool IsRecordIdSupported() { return false; }
    virtual bool IsMultiThreadingSupported() { return false; }
    virtual bool IsNativeCompare() { return false; }
    virtual bool IsNativeCompareFunc() { return false; }
    virtual int NativeCompareFunc(void* recordHandle1, void* recordHandle2, void* itemHandle);
    virtual void LoadRecordHandles() {}
    // Writes; the base refuses them.
    virtual void AppendRecord();
    virtual void InsertRecord(void* recordHandle);
    virtual void DeleteRecord(void* recordHandle);
    virtual void SetValue(void* recordHandle, void* itemHandle, const QVariant& value);
    // Tells every attached view that all data changed.
    virtual void DataChanged();

    // The views attached to this data source, in order of attachment.
    const QList<TGridCustomDataProvider*>& Providers() const { return m_providers; }
    void AttachProvider(TGridCustomDataProvider* provider);
    void DetachProvider(TGridCustomDataProvider* provider);

private:
    QList<TGridCustomDataProvider*> m_providers;
};

// A write through a read-only data source.
class QORPLATFORMGRID_EXPORT EGridReadOnlyDataSource : public Exception
{
    QOR_EXCEPTION(EGridReadOnlyDataSource, Exception)
};
