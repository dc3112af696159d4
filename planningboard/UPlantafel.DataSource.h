#pragma once
#include "Vinterra280Export.h"
// The planning board's data source unit: the container that loads the master records of
// the resource timeline for a period, the seven level data sets of each resource, the
// sub-view groups that line the resources' rows up, and the per-resource sub-view data
// source that the planning-board grid view reads from.
//
// Locks: each sub-view data source has a reentrant data lock (its data container's FLock)
// around every access to its level data sets; the container's FLockEx guards the master
// records and information rows. Order: group row lock, then data lock, then FLockEx.
#include "planningboard/UPlantafel.DataSourceTypes.h"
#include "platform/data/DataTypes.h"
#include "platform/grid/GridCustomDataSource.h"
#include "platform/ui/Component.h"

#include <QDateTime>
#include <QHash>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TClientDataSet;
class TDataSet;
class TIndexDefs;
class TPgQuery;
class TQorBalancedTree;
class TPlantafelContainerDataSource;
class TPlantafelSubViewGroup;
class TPlantafelSubViewDataSource;

namespace UPlantafel::DataSource {

// "<prefix>_<suffix>_<yyyy_mm_dd_hh_nn_ss_zzz>_<address in hex>": the component name of
// an internal data set or provider; address is that of the variable that will hold it.
VINTERRA280_EXPORT QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address);
VINTERRA280_EXPORT QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address,
                                const QDateTime& now);

} // namespace UPlantafel::DataSource

// Lines that tell their owner before every change (so the owner can close first).
class VINTERRA280_EXPORT TPlantafelStrings
{
public:
    std::function<void()> OnChanging;

    const QStringList& Lines() const { return FLines; }
    int Count() const { return int(FLines.size()); }
    QString Text() const; // lines joined, each ended by CR LF
    void SetText(const QString& text);
    void Add(const QString& line);
    void Clear();
    void Assign(const QStringList& lines);

private:
    void Changing()
    {
        if (OnChanging)
            OnChanging();
    }
    QStringList FLines;
};

// One item of AdditionalParams: a statement parameter's name and value.
struct TPlantafelParam
{
    QString Name;
    QVariant Value;
};

// The parameter collection of AdditionalParams; FOnChanging runs before every item
// notification (add, extract, delete) with the collection as sender. Changing an item's
// value does not notify.
class VINTERRA280_EXPORT TPlantafelParams
{
public:
    std::function<void(TPlantafelParams& sender)> FOnChanging;

    int Count() const { return int(FItems.size()); }
    TPlantafelParam& operator[](int i) { return FItems[size_t(i)]; }
    const TPlantafelParam& operator[](int i) const { return FItems[size_t(i)]; }
    TPlantafelParam& Add(const QString& name, const QVariant& value = {});
    void Delete(int index);
    void Clear();
    TPlantafelParam* FindParam(const QString& name);

private:
    void Notify()
    {
        if (FOnChanging)
            FOnChanging(*this);
    }
    std::vector<TPlantafelParam> FItems;
};

// One level of a resource: its data set (a cursor over shared rows) and how its index
// keys map onto the aggregation fields.
struct VINTERRA280_EXPORT TPlantafelGroupingLevelInfo
{
    TPlantafelGroupingDepth Level = ptglNone;
    TPlantafelGroupingDepth LevelGrouping = ptglNone;
    int GrpLvlStateIdx = 0;
    int GrpStateLvl = 0;
    TPlantafelAggregation Sorting;
    TPlantafelAggregation Aggregation;
    TConstArray ActiveRange;
    TConstArray ActiveRangeLow;
    TConstArray ActiveRangeHigh;
    int RecIdentFldVal = -1;
    int RecIdentFldIdx = -1;
    // Owned by the entry it was made for; copies of an entry share it.
    std::shared_ptr<TClientDataSet> CDS;
};
using TPlantafelGroupingsInfo = std::array<TPlantafelGroupingLevelInfo, kPlantafelGroupingDepthCount>;

// An aggregate the grids ask for: its expression and the key at whose groups it is kept.
class VINTERRA280_EXPORT TPlantafelAggregateMapping
{
public:
    QString Expression;
    TPlantafelAggregationField GroupingLevel = ptfldResource;
    // Per depth: the position of the item's aggregate in that level's aggregates, or -1.
    std::array<int, kPlantafelGroupingDepthCount> FMapping{-1, -1, -1, -1, -1, -1, -1};
    TPlantafelAggregationFieldSet FDependentFlds;

    QString DisplayName() const { return {}; }
    void Assign(const TPlantafelAggregateMapping& other)
    {
        Expression = other.Expression;
        GroupingLevel = other.GroupingLevel;
    }
};

class VINTERRA280_EXPORT TPlantafelAggregatesMapping
{
public:
    explicit TPlantafelAggregatesMapping(void* owner = nullptr) : FOwner(owner) {}
    TPlantafelAggregateMapping& Add();
    int Count() const { return int(FItems.size()); }
    TPlantafelAggregateMapping& Items(int i) const { return *FItems[size_t(i)]; }
    // First item with that grouping level whose expression equals ignoring case, else -1.
    int IndexOf(const QString& expression, TPlantafelAggregationField groupingLevel) const;
    TPlantafelAggregateMapping* Find(const QString& expression, TPlantafelAggregationField groupingLevel) const;
    void Clear() { FItems.clear(); }
    void Assign(const TPlantafelAggregatesMapping& other);
    void* Owner() const { return FOwner; }

private:
    void* FOwner;
    std::vector<std::unique_ptr<TPlantafelAggregateMapping>> FItems;
};

// The seven level data sets of one sub-view data source and the lock around them.
class VINTERRA280_EXPORT TPlantafelDataContainer
{
public:
    TPlantafelDataContainer();
    virtual ~TPlantafelDataContainer();

    static void CreateIndexCDS(TClientDataSet& dataSet, TPlantafelAggregation& sorting, const QString& name,
                               const QList<int>& fieldPositions, int groupingLevel, int indexOptions,
                               const TAggregationFldMapping& mapping, const TDataSet* namesFrom = nullptr);
    static void FinalizeGroupingsInfo(TPlantafelGroupingsInfo& levels);
    // Copies the level layout and clones a cursor for every level (also the group-state and
    // record-ident fields, so counting and locating work on the copy).
    void CloneGroupingsInfo(TPlantafelGroupingsInfo& destination) const;
    std::unique_ptr<TPlantafelDataContainer> Clone() const;
    static bool OpenCDSFrom(TDataSet& source, TClientDataSet& destination, const TIndexDefs* indexDefs,
                            const TClientDataSet* aggregatesFrom, bool noData);
    static void CloseCDS(TClientDataSet& dataSet);
    static void CreateAggregatesCDS(TClientDataSet& dataSet, const QString& nameFormat, const QString& expression,
                                    int firstLevel, int lastLevel, const QString& indexName);

    QRecursiveMutex FLock;
    TPlantafelGroupingsInfo FGroupingLevelsInfo;
};

// The planning board's rows for a period: master records, information rows, groups.
class VINTERRA280_EXPORT TPlantafelContainerDataSource : public TComponent
{
    Q_OBJECT

public:
    explicit TPlantafelContainerDataSource(QObject* owner = nullptr);
    ~TPlantafelContainerDataSource() override;

    // --- properties
    bool Active() const { return FActive; }
    virtual void SetActive(bool value);
    QDateTime StartDate() const { return FStartDate; }
    virtual void SetStartDate(const QDateTime& value);
    QDateTime EndDate() const { return FEndDate; }
    virtual void SetEndDate(const QDateTime& value);
    TPlantafelStrings& ResIDSelectSQL() { return FResIDSelectSQL; }
    virtual void SetResIDSelectSQL(const QStringList& lines);
    TPlantafelStrings& AdditionalMacros() { return FAdditionalMacros; }
    virtual void SetAdditionalMacros(const QStringList& lines);
    TPlantafelParams& AdditionalParams() { return FAdditionalParams; }
    virtual void SetAdditionalParams(const TPlantafelParams& params);
    bool NextOpenWithoutEx() const { return FNextOpenWithoutEx; }
    void SetNextOpenWithoutEx(bool on) { FNextOpenWithoutEx = on; }
    QString FldNameResourceID() const { return GetFldNameResourceID(); }
    QString FldNameRecordID() const { return GetFldNameRecordID(); }
    TClientDataSet& MasterData() const { return *FMasterRecords; }
    TClientDataSet& MasterDataEx() const { return *FMasterRecordsEx; }

    // --- groups and data sources
    virtual TPlantafelSubViewDataSource* GetSubViewDataSource(int groupIndex, int resourceId) const;
    virtual TPlantafelSubViewDataSource* GetSubViewDataSource(const QString& groupName, int resourceId) const;
    virtual TPlantafelSubViewDataSource* GetSubViewDataSourceByIndex(int groupIndex, int dataSourceIndex) const;
    virtual TPlantafelSubViewGroup* GetGroup(const QString& name) const;
    virtual TPlantafelSubViewGroup* GetGroup(int index) const;
    virtual int GetGroupCount() const { return int(FGroups.size()); }
    virtual int GetSubViewDataSourceCount(int groupIndex) const;
    virtual void ClearGroups();
    virtual bool HasGroup(const QString& name) const { return GetGroup(name) != nullptr; }
    using TGroupFactory = std::function<std::unique_ptr<TPlantafelSubViewGroup>(TPlantafelContainerDataSource&,
                                                                                 const QString&)>;
    virtual TPlantafelSubViewGroup* AddGroup(const QString& name, const TGroupFactory& groupClass);
    virtual TPlantafelSubViewGroup* AddGroup(const QString& name);
    virtual TPlantafelSubViewDataSource* AddSubViewDataSource(const QString& groupName, int resourceId);
    virtual void RemoveSubViewDataSource(const QString& groupName, int resourceId);
    virtual void ClearSubViewDataSources(const QString& groupName);
    virtual void SetResIDSelectSQLFromUsedResources();

    // --- levels (used by the groups)
    virtual void AddAggregates(TPlantafelGroupingLevelInfo& entry, TPlantafelAggregatesMapping& aggregates);
    virtual void InitCDSForDepth(TPlantafelGroupingLevelInfo& entry, TClientDataSet& masterRecords,
                                 TClientDataSet& grouping, TPlantafelAggregatesMapping& aggregates,
                                 const QString& filter);
    virtual void InitGroupingInfo(TPlantafelGroupingsInfo& levels, TClientDataSet& masterRecords,
                                  TClientDataSet& grouping, TPlantafelAggregatesMapping& aggregates,
                                  const QString& filter);
    virtual void CreateGroupingsBase(TClientDataSet& destination);
    virtual void CreateGroupings(TPlantafelSubViewMode mode, TClientDataSet& destination);
    virtual QVariant GetUniqueKey(const TDataSet& dataSet) const;

    virtual QString GetFldNameResourceID() const { return FMappingAggFlds[ptfldResource].Name; }
    virtual QString GetFldNameRecordID() const { return FMappingRecordID.Name; }
    virtual void RefreshMasterRecordsEx();
    virtual void RefreshMasterRecordsEx(const QString& paramName, const QVariant& paramValue);

    // --- state the groups read
    QRecursiveMutex& FLockEx() const { return m_lockEx; }
    TPlantafelGroupingDepth FTopLevel = ptglYearWeek;
    TAggregationFldMapping FMappingAggFlds;
    TFieldMappingInfo FMappingRecordID;
    TEntitySortFldMapping FMappingSortFld;
    TEntitySortFldMapping FMappingSortEx;
    TGrpDepthFldMapping FMappingDepthFlds;
    int FExLinkMasterFldIdx = -1;
    int FExLinkMasterFldExIdx = -1;
    // Position of an information-row field by name, -1 when absent (under FLockEx).
    int FieldIndexEx(const QString& name) const;

    virtual void OnChanging_ResIDSelectSQL();
    virtual void OnChanging_AdditionalMacros();
    virtual void OnChanging_AdditionalParams(TPlantafelParams& sender);

protected:
    virtual void InternalOpen();
    virtual void CalcEntitySorted();

private:
    void AssignMappingNames();
    void PrepareQuery(TPgQuery& query, const QString& statementName);
    void ClearMasterRecords();

    std::unique_ptr<TClientDataSet> FMasterRecords;
    std::unique_ptr<TClientDataSet> FMasterRecordsEx;
    std::unique_ptr<TPgQuery> FMasterRecordsExSrc;
    std::unique_ptr<TQorBalancedTree> FFldLookUpEx;
    mutable QRecursiveMutex m_lockEx;
    std::vector<std::unique_ptr<TPlantafelSubViewGroup>> FGroups;
    QDateTime FStartDate;
    QDateTime FEndDate;
    TPlantafelStrings FResIDSelectSQL;
    TPlantafelStrings FAdditionalMacros;
    TPlantafelParams FAdditionalParams;
    bool FActive = false;
    bool FNextOpenWithoutEx = false;
    // Macro values of the last prepared Core statement, handed to the Info statement.
    QHash<QString, QString> m_macroValues;
};

// One grid row: the level it belongs to, the key values that select its block in that
// level, and its place within the block. Shared by all data sources of a group.
class VINTERRA280_EXPORT TPlantafelGridRowLink
{
public:
    TPlantafelGroupingDepth FDepth = ptglNone;
    TConstArray FDataRange;
    int FEntityOffset = 0;
    int FRIdx = 0;
};

struct TPlantafelAggregateValueLstEntry
{
    QVariant Value;
    QVariant Aggregate;
    QVariantList Flds;
};
using TPlantafelAggregateValueLst = QList<TPlantafelAggregateValueLstEntry>;

class TQorGridItemCustomDSDataBinding;

// A named set of per-resource data sources sharing mode, calendar, filter, aggregates and
// the table of grid rows.
class VINTERRA280_EXPORT TPlantafelSubViewGroup
{
public:
    TPlantafelSubViewGroup(TPlantafelContainerDataSource& container, const QString& name);
    virtual ~TPlantafelSubViewGroup();

    TPlantafelContainerDataSource& Container() const { return FContainer; }
    const QString& Name() const { return FName; }
    TPlantafelSubViewMode Mode() const { return FMode; }
    virtual void SetMode(TPlantafelSubViewMode mode);
    bool Active() const { return FActive; }
    virtual void SetActive(bool value);
    const TPlantafelAggregatesMapping& ActiveAggregatesMapping() const { return *FAggsMapping; }
    const TPlantafelAggregatesMapping& IncludedAggregates() const { return *FAggsIncluded; }
    const QString& Filter() const { return FFilter; }
    int DataSourceCount() const { return int(FDataSources.size()); }
    TPlantafelSubViewDataSource* DataSource(int i) const { return FDataSources[size_t(i)].get(); }
    TClientDataSet* Grouping() const { return FGrouping.get(); }

    virtual void CreateData();
    virtual void FreeData();
    virtual void InitGroupingInfo(TPlantafelGroupingsInfo& levels);
    virtual void LoadAggregates();
    virtual TPlantafelSubViewDataSource* GetSubViewDataSource(int resourceId) const;
    virtual TPlantafelSubViewDataSource* AddSubViewDataSource(int resourceId);
    virtual void RemoveSubViewDataSource(int resourceId);
    virtual void ClearSubViewDataSources();
    virtual void ClearLinks();

    virtual bool LocateRecordByRecordHandle(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link);
    virtual bool LocateRecordByRecordHandleInGrouping(TPlantafelSubViewDataSource& ds,
                                                      const TPlantafelGridRowLink* link,
                                                      TPlantafelGroupingDepth& groupingDepth, int mappingPos);
    virtual void SetRangeFromInfo(const TPlantafelGroupingLevelInfo& source, const TPlantafelGroupingLevelInfo& dest,
                                  TConstArray& rangeStart, TConstArray& rangeEnd, int length);
    virtual void SetRangeFromInfo(const TPlantafelGroupingLevelInfo& source, const TPlantafelGroupingLevelInfo& dest,
                                  TConstArray& range, int resourceId, int length);
    virtual void SetRangeFromInfo(const TPlantafelGroupingLevelInfo& source, const TPlantafelGroupingLevelInfo& dest,
                                  const TConstArray& sourceRange, TConstArray& range);
    virtual void SetRangeFromInfo(const TPlantafelGroupingLevelInfo& entry, int length, TConstArray& range);
    virtual void SetValuesInRange(const TPlantafelGroupingLevelInfo& entry, TPlantafelAggregationFieldSet fields,
                                  TConstArray& range, const QVariantList& values);
    virtual bool TransformRangeToGrouping(const TPlantafelGroupingsInfo& levels, TPlantafelGroupingDepth depth,
                                          TPlantafelAggregationFieldSet drop, const TConstArray& sourceRange,
                                          TConstArray& range);
    virtual int GetChildCountFor(TPlantafelSubViewDataSource& ds, TPlantafelGroupingDepth depth, bool flag,
                                 const TConstArray& range);
    using TCountCallback = void (TPlantafelSubViewGroup::*)(const TPlantafelGroupingLevelInfo&,
                                                            TPlantafelGroupingDepth, TPlantafelSubViewDataSource&,
                                                            const TConstArray&, const TConstArray&);
    virtual int GetCountForGroup(TPlantafelSubViewDataSource& ds, TPlantafelGroupingDepth startDepth,
                                 const TConstArray& rangeStart, const TConstArray& rangeEnd, bool includeGroup,
                                 bool recursive, TCountCallback callback);
    virtual void GetRecordCount_OnSub(const TPlantafelGroupingLevelInfo& entry, TPlantafelGroupingDepth nextDepth,
                                      TPlantafelSubViewDataSource& ds, const TConstArray& rangeStart,
                                      const TConstArray& rangeEnd);
    virtual int GetRecordCount(TPlantafelSubViewDataSource& ds);
    virtual QVariant GetRecordId(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link);
    virtual TPlantafelGridRowLink* GetRecordHandle(TPlantafelSubViewDataSource& ds, int rowIndex);
    virtual void LoadRecordHandles(TPlantafelSubViewDataSource& ds);
    virtual TQorGridItemCustomDSDataBinding* GetItemHandle(TPlantafelSubViewDataSource& ds, int itemIndex);
    virtual QVariant GetValue(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                              const TQorGridItemCustomDSDataBinding* item);
    virtual QVariant GetValueByFieldname(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                         const QString& fieldName);
    virtual QVariant GetAggregateValue(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                       TPlantafelDataSetTypeSet allowed, int mappingPos);
    virtual QVariant GetAggregateValue(TPlantafelSubViewDataSource& ds, int mappingPos, TPlantafelDataSetType type);
    virtual void GetAggregateValueLst(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                      TPlantafelAggregateValueLst& list, const QList<int>& fieldPositions,
                                      TPlantafelGroupingDepthSet allowedDepths, int mappingPos);
    virtual TGroupPosInds GetGroupState(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                        TPlantafelAggregationField field, TPlantafelDataSetTypeSet allowed);

    void SetIsProfilingActive(bool on);
    bool IsProfilingActive() const { return FIsProfilingActive.load(); }
    void Profiling_Start();
    void Profiling_Stop();
    qint64 StopWatch() const { return FStopWatch.load(); } // nanoseconds
    qint64 StopWatchCount() const { return FStopWatchCount.load(); }
    qint64 NatCmpCnt() const { return FNatCmpCnt.load(); }
    void CountNativeCompare() { ++FNatCmpCnt; }
    void IncludeAggregate(const QString& expression, TPlantafelAggregationField groupingLevel);
    void ApplyClientSideFilter(const QString& filter);
    static bool DepthIsGroupingOnly(TPlantafelGroupingDepth depth);

    // The row table's lock: taken before any data lock by everything that builds or reads
    // the links and the record count.
    QRecursiveMutex& RowLock() const { return m_rowLock; }
    int LinkCount() const;

private:
    // A copy of the link's range with its resource key set to the data source's resource.
    TConstArray RangeForDataSource(const TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink& link) const;
    bool IsOwnLink(const TPlantafelGridRowLink* link) const;
    QVariant ValueNotLocated(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink& link, int fieldPos);
    QVariant ReadValue(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link, int fieldPos,
                       int fieldPosEx, const QString& fieldName, int kind,
                       const TQorGridItemCustomDSDataBinding* item);
    void ReportMissing(TPlantafelSubViewDataSource& ds, const QString& name);

    TPlantafelContainerDataSource& FContainer;
    std::vector<std::unique_ptr<TPlantafelSubViewDataSource>> FDataSources;
    TPlantafelSubViewMode FMode = ptsvmCalendarWeekGroupedFirstWeekDays;
    QString FName;
    bool FActive = false;
    std::unique_ptr<TClientDataSet> FGrouping;
    std::map<int, std::unique_ptr<TPlantafelGridRowLink>> FLinks;
    std::unique_ptr<TPlantafelAggregatesMapping> FAggsMapping;
    std::unique_ptr<TPlantafelAggregatesMapping> FAggsIncluded;
    QString FFilter;
    int FRecordCount = -1;
    std::atomic<bool> FIsProfilingActive{false};
    std::atomic<qint64> FStopWatch{0};
    std::atomic<qint64> FStopWatchCount{0};
    std::atomic<qint64> FNatCmpCnt{0};
    std::mutex m_stopWatchLock;
    int m_stopWatchDepth = 0;
    qint64 m_stopWatchStarted = 0;
    mutable QRecursiveMutex m_rowLock;
    quint64 m_linksGeneration = 0; // grows whenever the row table is dropped
};

// How a grid column reads a planning-board data source: the field it shows, its kind and,
// for aggregates, the expression and key. Positions are resolved by LoadRecordHandles.
enum class TQorGridItemCustomDSFieldKind { Data, Calculated, InternalCalculated, Aggregate, Lookup };

class VINTERRA280_EXPORT TQorGridItemCustomDSDataBinding : public TGridItemDataBinding
{
public:
    using TCalcEvent = std::function<QVariant(TQorGridItemCustomDSDataBinding&, TClientDataSet&)>;

    QString FieldName;
    TQorGridItemCustomDSFieldKind FieldKind = TQorGridItemCustomDSFieldKind::Data;
    QString AggExpression;
    TPlantafelAggregationField AggGroupingLevel = ptfldResource;
    QString DisplayFormat;
    TCalcEvent OnCalc;
    // Resolved positions: in the level data sets (or the active aggregates) and in the
    // information rows; -1 when absent.
    std::atomic<int> FieldIndex{-1};
    std::atomic<int> FieldIndexEx{-1};

    // Takes field name, kind, format and calculation of another binding of this class (not
    // its aggregate) and resolves anew.
    void Assign(const TGridItemDataBinding& source) override;
};

// The data source of one planning-board grid view for one resource; read-only.
class VINTERRA280_EXPORT TPlantafelSubViewDataSource : public TGridCustomDataSource
{
public:
    TPlantafelSubViewDataSource(TPlantafelSubViewGroup& group, int resourceId);
    ~TPlantafelSubViewDataSource() override;

    TPlantafelSubViewGroup& Group() const { return FGroup; }
    int ResourceID() const { return FResourceID; }
    bool Active() const { return FActive; }
    virtual void SetActive(bool value);
    virtual void CreateData();
    TPlantafelDataContainer* Data() const { return FData.get(); }
    void SetData(std::unique_ptr<TPlantafelDataContainer> data);
    QRecursiveMutex& DataLock() const;

    // --- provider-mode data source
    void AppendRecord() override;
    void DeleteRecord(void* recordHandle) override;
    QString GetDisplayText(void* recordHandle, void* itemHandle) override;
    void* GetItemHandle(int itemIndex) override;
    int GetRecordCount() override;
    QVariant GetRecordId(void* recordHandle) override;
    void* GetRecordHandle(int recordIndex) override;
    QVariant GetValue(void* recordHandle, void* itemHandle) override;
    void InsertRecord(void* recordHandle) override;
    bool IsMultiThreadingSupported() override { return FActive; }
    bool IsNativeCompare() override { return false; }
    bool IsNativeCompareFunc() override { return false; }
    bool IsRecordIdSupported() override { return true; }
    void LoadRecordHandles() override;
    int NativeCompareFunc(void* recordHandle1, void* recordHandle2, void* itemHandle) override;
    void SetValue(void* recordHandle, void* itemHandle, const QVariant& value) override;
    void DataChanged() override;

    const QList<TGridCustomDataProvider*>& GetProviders() const { return Providers(); }
    int GetFieldIndex(const QString& name) const;
    int GetFieldIndexEx(const QString& name) const;
    QVariant GetValueByFieldname(void* recordHandle, const QString& fieldName);
    static QString GetDisplayTextFromValue(const QVariant& value, const QString& format);
    QString GetDisplayTextByFieldname(void* recordHandle, const QString& fieldName);
    QVariant GetAggregateValue(void* recordHandle, int mappingPos, TPlantafelDataSetTypeSet allowed);
    QVariant GetAggregateValue(int mappingPos, TPlantafelDataSetType type);
    void GetAggregateValueLst(void* recordHandle, int mappingPos, TPlantafelGroupingDepthSet allowedDepths,
                              const QList<int>& fieldPositions, TPlantafelAggregateValueLst& list);
    TGroupPosInds GetGroupState(void* recordHandle, TPlantafelAggregationField field,
                                TPlantafelDataSetTypeSet allowed);
    // A private cursor over all master rows, freed with its last holder.
    std::shared_ptr<IPlantafelCustomDataSourceDataSet> GetSourceDataSet();
    bool IsProfilingActive() const { return FGroup.IsProfilingActive(); }
    QString FullName() const;

    // Names already reported as missing since the last activation (under the data lock).
    QSet<QString> FReportedMssingFlds;
    // Where the last locate of a grid row left this source's cursor (under the data lock):
    // cells of one row located again with nothing changed in between cost no search.
    struct TLocated
    {
        const void* link = nullptr;
        quint64 links = 0;
        const TClientDataSet* cds = nullptr;
        quint64 view = 0;
        quint64 store = 0;
        int pos = -1;
    };
    TLocated FLocated;

private:
    TPlantafelSubViewGroup& FGroup;
    int FResourceID;
    std::unique_ptr<TPlantafelDataContainer> FData;
    std::unique_ptr<TQorBalancedTree> FFldLookUp;
    bool FActive = false;
};
