#pragma once
#include "Vinterra280Export.h"
// The planning board's grid view: a banded view over one sub-view data source, whose
// columns are bound by field name, field kind and aggregate expression, whose data rows
// get the shared indent-area painting, and whose layout is kept in the grid layout store
// per form and per user or for everybody.
#include "planningboard/UPlantafel.DataSource.h"
#include "Komponenten/QorDevExControlsInterfaces.h"
#include "platform/grid/GridBandedView.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class TDataSource;
class TPlantafelViewDataSet;

// Level indents of the view's rows: the expand button's place and the width of a level.
class VINTERRA280_EXPORT TQorGridViewCustomDSTableViewInfo
{
public:
    int FExtraLevelIndent = 0;
    struct TExpandButtonParams
    {
        int ButtonIndent = 0;
        int LevelIndent = 0;
    };
    // The smallest width a finger hits at a scale factor (1.0 = 96 dpi).
    static int TouchableSize(double scaleFactor);
    TExpandButtonParams CalculateExpandButtonParams(int expandButtonSize, bool touchMode, double scaleFactor) const;
};

class VINTERRA280_EXPORT TQorGridViewCustomDS : public TGridBandedView,
                                                public IDevExOnCustomDrawIndentArea,
                                                public TGridCustomDataProvider
{
    Q_OBJECT
    Q_INTERFACES(IDevExOnCustomDrawIndentArea)

public:
    enum TLayoutStateFlag {
        glsNoLayoutLoaded = 0x01,
        glsUserLayout = 0x02,
        glsGlobalLayout = 0x04,
        glsModifiedLayout = 0x08,
        glsError = 0x10
    };
    Q_DECLARE_FLAGS(TLayoutState, TLayoutStateFlag)

    explicit TQorGridViewCustomDS(QWidget* parent = nullptr);
    ~TQorGridViewCustomDS() override;

    // --- data
    TPlantafelSubViewDataSource* CustomDataSource() const { return m_source; }
    void SetCustomDataSource(TPlantafelSubViewDataSource* source);
    // A column with its binding; the column's name is its key in stored layouts.
    TGridColumn& CreateItem(const QString& name, int bandIndex = 0);
    TQorGridItemCustomDSDataBinding* DataBinding(const TGridColumn& column) const;
    TQorGridItemCustomDSDataBinding* DataBinding(int column) const;
    // The caption a column shows when none is set: its field name.
    QString DefaultCaption(const TGridColumn& column) const;

    // --- provider side
    int ItemCount() const override;
    TGridItemDataBinding* ItemBinding(int index) const override;
    void BeginFullUpdate() override;
    void EndFullUpdate() override;
    void DataChanged(TGridDataChange change, int itemIndex, int recordIndex) override;

    // --- stored layouts
    QString _LayoutSaveName;
    QString GetLayoutSaveName() const;
    const QString& _LoadetGridLayout() const { return FLoadetGridLayout; }
    const QByteArray& LoadetGridLayoutData() const { return FLoadetGridLayoutData; }
    QByteArray GetLayoutData() const;
    // Applies stored bytes; unreadable bytes raise and leave the view as it was.
    void SetLayoutData(const QByteArray& bytes);
    void SaveLayout(bool global, bool checkRights);
    void SaveLayout(bool global, bool checkRights, const QString& layoutName);
    bool LoadLayout(bool global, bool resetFields);
    bool LoadLayout(bool global, bool resetFields, const QString& layoutName);
    void DeleteLayout(bool global, bool checkRights);
    void DeleteLayout(bool global, bool checkRights, const QString& layoutName);
    TLayoutState GetLayoutState() const;
    void UpdateLoadetGridLayoutDataWithCurrent();

    // --- indents
    TOnCustomDrawIndentArea GetOnCustomDrawIndentArea() override { return FOnCustomDrawIndentArea; }
    void SetOnCustomDrawIndentArea(TOnCustomDrawIndentArea handler) override { FOnCustomDrawIndentArea = std::move(handler); }
    TQorGridViewCustomDSTableViewInfo& ViewInfo() { return m_viewInfo; }
    // Sets the level indent from the view information for the touch mode and scale.
    void UpdateLevelIndent(bool touchMode, double scaleFactor, int expandButtonSize = 9);

    // Stored with the form; this view does not call it.
    std::function<void(QObject* sender, int row, int& height)> OnGetGroupCellHeight;

    // The module name layouts are filed under: the class name of the form holding the view.
    QString FormClassName() const;

protected:
    void DrawIndentPart(QPainter& painter, int row, const TGridRowInfo& info, int level, const QRect& rect) override;

private:
    friend class TPlantafelViewDataSet;
    void Reload();
    QString FullNameOr(const QString& fallbackClass) const;

    TPlantafelSubViewDataSource* m_source = nullptr;
    std::map<QString, std::unique_ptr<TQorGridItemCustomDSDataBinding>> m_bindings; // by column name
    std::unique_ptr<TPlantafelViewDataSet> m_dataSet;
    std::unique_ptr<TDataSource> m_dataSourceLink;
    int m_fullUpdate = 0;
    bool m_reloadPending = false;
    QString FLoadetGridLayout;
    QByteArray FLoadetGridLayoutData;
    TOnCustomDrawIndentArea FOnCustomDrawIndentArea;
    TQorGridViewCustomDSTableViewInfo m_viewInfo;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TQorGridViewCustomDS::TLayoutState)

namespace UPlantafel::GridViewCustomDS {
// The grid's registry of view classes: description and factory by class name.
struct TRegisteredView
{
    QString ClassName;
    QString Description;
    std::function<TGridBandedView*(QWidget* parent)> Create;
};
VINTERRA280_EXPORT const QList<TRegisteredView>& RegisteredViews();
// The package's start-up and shut-down, counted: the first start registers the view
// ("Plantafel View") and its class, the last shut-down removes both.
VINTERRA280_EXPORT void PackageStartup();
VINTERRA280_EXPORT void PackageShutdown();
} // namespace UPlantafel::GridViewCustomDS
