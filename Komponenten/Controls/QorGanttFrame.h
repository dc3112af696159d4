#pragma once
#include "Brevant280Export.h"
// A read-only planning display fed by code: tasks under caller-chosen string IDs, groups,
// blank rows, finish-to-start links, resources and their assignments, named custom values
// on tasks and resources, a chart view with nine timescale units, a resource view and a
// timeline. On top of it, the order-structure tree arranges production-order positions and
// their operations (see BeginUpdate/EndUpdate).
#include "Brevant280Export.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QPolygon>
#include <QStaticText>
#include <QHash>
#include <QList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QToolButton;
class QMenu;

enum TGanttColumnType {
    gctExtendetValue, gctIndicator, gctName, gctMode, gctDuration, gctStart, gctFinish, gctDateTime,
    gctPredecessors, gctResourceName, gctPercentComplete, gctPopupTree, gctResourceType, gctResourceGroup
};
enum TGanttResetColumns { grcNone, grcPlantafel, grcDefault, grcSystemDefault };
enum TGanttItemTypeFlag { gitBlank = 1, gitSummary = 2, gisNotDisplayOnTimeline = 4, gisAutoCollapse = 8 };
using TGanttItemTypes = int;
enum TAutoABKTreeMode { atmOrphanedDelete, atmOrphanedIgnore, atmOrphanedAutoCorrect };
enum TGanttLinkType { ltFinishToFinish, ltFinishToStart, ltStartToFinish, ltStartToStart };
enum TGanttView { gvChart, gvResourceSheet, gvTimeline };

class BREVANT280_EXPORT EGanttError : public Exception
{
    QOR_EXCEPTION(EGanttError, Exception)
};

// Definition levels of custom values.
inline constexpr int GanttLevelTask = 20;
inline constexpr int GanttLevelResource = 21;

struct TGanttExtValue
{
    QString ValueGUID; // the value's name
    int FieldID = 0;
    QVariant Value;
};

struct TGanttLink
{
    int PredecessorUID = -1;
    TGanttLinkType Type = ltFinishToStart;
};

// Dates are day numbers from 1899-12-30; NaN is "unassigned".
struct BREVANT280_EXPORT TGanttTask
{
    int UID = -1;
    QString GUID; // the caller's task ID
    QString Name;
    double Start = qQNaN();
    double Finish = qQNaN();
    int OutlineLevel = 1;
    bool Summary = false;
    bool Milestone = false;
    bool Blank = false;
    bool ShowOnTimeline = true;
    int PercentComplete = 0;
    TColor Color = clDefault;
    QList<TGanttLink> Predecessors;
    QList<TGanttExtValue> Values;

    // The last value entry with that name, or nullptr.
    TGanttExtValue* FindValue(const QString& name);
};

struct TGanttResource
{
    int UID = -1;
    QString GUID;
    QString Name;
    QList<TGanttExtValue> Values;
    TGanttExtValue* FindValue(const QString& name);
};

struct TGanttAssignment
{
    int TaskUID = -1;
    int ResourceUID = -1;
};

struct TGanttAttribute
{
    int FieldID = 0;
    int Level = GanttLevelTask;
    QString FieldName;
};

struct TGanttColumn
{
    QString Caption;
    TGanttColumnType Type = gctName;
    int Width = 100;
    bool Visible = true;
    QString ClassName;
};

// What lies under a point of the display.
enum class TGanttHitArea {
    None,          // outside everything (the timeline, empty space)
    Corner,        // the top-left header cell: quick column customisation
    RowHeader,     // the row indicators left of the sheet
    RowBorder,     // the border between two row headers, where the stock control resizes rows
    ColumnHeader,  // a column caption
    HeaderGrip,    // the right border of a column caption (resizes the column)
    SheetCell,     // a cell of the sheet
    Splitter,      // the border between sheet and chart
    Timescale,     // the timescale above the chart
    ChartArea,     // the chart's rows outside every bar
    TaskBar,       // a task's bar or milestone
};

struct TGanttHit
{
    TGanttHitArea Area = TGanttHitArea::None;
    int Row = -1;    // the task (or resource) row, -1 in headers
    int Column = -1; // index into the sheet's columns for headers, grips and cells
};

// The display: a sheet of columns left, the bars over time right (or the resource sheet,
// or the timeline strip). It paints only the rows and the time span in view.
class BREVANT280_EXPORT TQorGanttControl : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TQorGanttControl(class TGanttFrame* frame, QWidget* parent = nullptr);

    int RowHeight() const { return 20; }
    // Pixels per timescale unit step and the length of a step in days.
    static double UnitDays(int unit);
    int UnitPixels() const { return 40; }
    // The timescale: the start of the cell holding a date, the start of the next cell and
    // the cell's caption, per unit (hours, quarter days, days, weeks, thirds of a month,
    // months, quarters, half years, years).
    static double TimescaleTick(int unit, double date);
    static double NextTimescaleTick(int unit, double tick);
    static QString TimescaleLabel(int unit, double tick);
    // The caption of a timescale cell of that width: the full one, or a shorter form when
    // it does not fit with a gap to the next cell, or nothing.
    static QString FittedTimescaleLabel(int unit, double tick, int cellWidth, const QFontMetrics& metrics);
    static constexpr int TimescaleGap = 6;
    // The line of a finish-to-start link from the predecessor's end to the point just before
    // the arrowhead that ends at the successor's start; a successor starting too early is
    // reached round the border of its row, so that the line enters the head from the left.
    static QPolygon LinkRoute(const QPoint& from, const QPoint& to, int toRowTop, int rowHeight);
    // The filled arrowhead whose tip touches the bar's start.
    static QPolygon LinkArrowHead(const QPoint& tip);
    static constexpr int LinkStub = 6;
    static constexpr int LinkArrowLength = 5;
    int FocusedRow() const { return FFocusedRow; }
    void SetFocusedRow(int row);
    // The focused row of the resource sheet.
    int ResourceFocusedRow() const { return FResourceFocusedRow; }
    void SetResourceFocusedRow(int row);

    // Hit test in viewport coordinates.
    TGanttHit HitTestAt(const QPoint& pos) const;
    // The cursor a stock Gantt control would show there (moving and sizing bars, splitter,
    // column and row sizing).
    Qt::CursorShape InheritedCursor(const TGanttHit& hit) const;
    // The cursor shown: nothing suggests that bars can be moved, a task bar shows the help
    // cursor (a double click shows its description), only the sheet's own sizing cursors stay.
    Qt::CursorShape GetCurrentCursor(const QPoint& pos) const;
    // Dragging starts only on the splitter, a column header grip or a column header.
    bool CanStartDragAndDrop(const QPoint& pos) const;
    // The menu of the top-left header cell: one checkable entry per column of the active sheet.
    QMenu* QuickCustomizationMenu();
    // Empties that menu: its entries point at columns that are about to go.
    void ClearQuickCustomizationMenu();
    // Left edge of the first sheet column (after the row headers) in viewport coordinates.
    int SheetColumnsLeft() const;
    // The chart's first visible date-time and the last one, for the current size.
    double FirstVisible() const { return FFirstVisible; }
    void SetFirstVisible(double date);
    double LastVisible() const;
    void UpdateScrollRange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintChart(class QPainter& p, const QRect& area);
    void PaintResourceSheet(QPainter& p, const QRect& area);
    void PaintTimeline(QPainter& p, const QRect& area);
    QString CellText(const TGanttTask& task, const TGanttColumn& column) const;
    int XOf(double date, int chartLeft) const;
    // The bar of the task in the given visible row (empty for blank and undated tasks).
    QRect BarRect(const TGanttTask& task, int visibleRow, int chartLeft) const;
    const std::vector<std::unique_ptr<TGanttColumn>>& ActiveColumns() const;
    void PaintSheetHeader(QPainter& p, int width);

    TGanttFrame* FFrame;
    int FFocusedRow = -1;
    int FResourceFocusedRow = -1;
    // A drag of the splitter or of a column grip in progress.
    TGanttHit FDrag;
    QMenu* FQuickMenu = nullptr;
    double FFirstVisible = 0;
    // Laid-out cell texts by width and text, for the font they were laid out in.
    const QStaticText& CellStaticText(const QString& text, int width, const QFont& font, const QFontMetrics& metrics) const;
    mutable QHash<QString, QStaticText> FTextCache;
    mutable QFont FTextCacheFont;
};

class BREVANT280_EXPORT TGanttFrame : public TFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Settings READ Settings WRITE SetSettings)
public:
    using TGanttSelectionChangedEvent = std::function<void(QObject* sender, const QString& taskID)>;

    explicit TGanttFrame(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TGanttFrame() override;

    TGanttSelectionChangedEvent OnSelectionChanged;

    // Columns
    void Column_Reset(TGanttResetColumns reset);
    TGanttColumn* Column_Find_ByName(const QString& colName);
    TGanttColumn* Column_Find_ByType(TGanttColumnType colType);
    TGanttColumn* Column_Add(const QString& colName, TGanttColumnType colType, int width);
    void ColumnSheet_Width_Set(int width);
    int ColumnSheetWidth() const { return FSheetWidth; }
    int RowHeaderWidth() const { return FRowHeaderWidth; }
    // A column's new width, as the user sets it by dragging its header grip.
    void Column_Width_Set(TGanttColumn* column, int width);
    using Columns = std::vector<std::unique_ptr<TGanttColumn>>;
    const Columns& ChartColumns() const { return FChartColumns; }
    const Columns& ResourceColumns() const { return FResourceColumns; }
    static QString ColumnTypeName(TGanttColumnType type);

    // Custom values
    void CustomValue_Register(const QString& valueName, bool registerOnRessources, bool clearBeforeAdd);
    void CustomValue_Set(const QString& taskID, const QString& valueName, const QVariant& value, bool isResource = false);
    QVariant CustomValue_Get(const QString& taskID, const QString& valueName, bool isResource = false);
    QVariant Task_Value_Get(const QString& taskID, const QString& valName);
    void Task_Value_Set(const QString& taskID, const QString& valName, const QVariant& value);
    void Task_Value_Set(const QString& taskID, const QStringList& valNamedValues);
    const QList<TGanttAttribute>& Attributes() const { return FAttributes; }

    // Tasks
    TGanttTask* Task_Add(TGanttItemTypes mode, const QString& parentTaskID, const QString& taskIDOrEmpty,
                         const QString& caption, double start, double finish, int percent, TColor eventColor);
    TGanttTask* Task_Add(const QString& taskIDOrEmpty, const QString& caption, double start, double finish, TColor eventColor);
    TGanttTask* Task_AddInto(const QString& parentTaskID, const QString& taskIDOrEmpty, const QString& caption,
                             double start, double finish, TColor eventColor);
    TGanttTask* Task_Group_Add(const QString& taskIDOrEmpty, const QString& caption, double start, double finish,
                               TColor eventColor);
    TGanttTask* Task_Group_AddInto(const QString& parentTaskID, const QString& taskIDOrEmpty, const QString& caption,
                                   double start, double finish, TColor eventColor);
    TGanttTask* Task_Blank_Add(const QString& parentTaskID);
    void Task_Connection_Add(const QString& fromTaskID, const QString& toTaskID);
    void Task_Clear();
    TGanttTask* Task_Find_ByID(const QString& taskID) const;
    TGanttTask* Task_Find_ByValue(const QString& valName, const QVariant& value) const;
    TGanttTask* Task_Find_ByUID(int uid) const { return FTaskByUID.value(uid); }
    TGanttTask* Task_Find_By_abix(int value) const { return Task_Find_ByID(QString::number(value)); }
    QString Task_Resource_Get(const QString& taskID) const;
    void Task_Resource_Set(const QString& taskID, int resID);
    void Task_Resource_Set(const QString& taskID, const QString& resName);
    TGanttResource* Resource_Find_ByName(const QString& resName) const;
    TGanttResource* Resource_FindOrAdd(const QString& resName);

    // Identity of tasks and resources: reading is safe on nullptr (empty text, -1), writing
    // to nullptr is an error. A task's new ID or UID is taken into the look-up indexes.
    static QString TaskGUID(const TGanttTask* task) { return task ? task->GUID : QString(); }
    static int TaskUID(const TGanttTask* task) { return task ? task->UID : -1; }
    void Task_SetGUID(TGanttTask* task, const QString& guid);
    void Task_SetUID(TGanttTask* task, int uid);
    static QString ResourceGUID(const TGanttResource* res) { return res ? res->GUID : QString(); }
    static int ResourceUID(const TGanttResource* res) { return res ? res->UID : -1; }
    static void Resource_SetGUID(TGanttResource* res, const QString& guid);
    static void Resource_SetUID(TGanttResource* res, int uid);

    int TaskCount() const { return int(FTasks.size()); }
    TGanttTask* TaskAt(int index) const { return FTasks.at(size_t(index)).get(); }
    // The task's position in the list (kept in an index rebuilt after changes), or -1.
    int IndexOfTask(const TGanttTask* task) const;
    const std::vector<std::unique_ptr<TGanttTask>>& Tasks() const { return FTasks; }
    const std::vector<std::unique_ptr<TGanttResource>>& Resources() const { return FResources; }
    const QList<TGanttAssignment>& Assignments() const { return FAssignments; }

    // Selection
    void Task_Selected_Clear();
    void Task_Selected_Set(const QString& taskID, bool clearLast = false);
    QString Task_Selected_Get() const;
    TGanttTask* Task_Selected_GetItem() const;
    QStringList Task_Selected_List() const;

    // Dates
    double StartDate() const;
    void SetStartDate(double date);
    double EndDate() const;
    double Task_Date_First() const;
    double Task_Date_Last() const;

    // Views
    bool View_Select(const QString& viewName);
    QString View_Name() const;
    TGanttView ActiveView() const { return FView; }
    int TimescaleUnit() const { return FChartUnit; }
    void SetTimescaleUnit(int unit);
    int TimelineUnit() const { return FTimelineUnit; }

    // Updates
    void Data_Update_Begin();
    void Data_Update_End();
    bool Updating() const { return FUpdateCount > 0; }

    // The order-structure tree
    void BeginUpdate(bool aAutoABKTree);
    void EndUpdate(TAutoABKTreeMode aMode);
    QString Task_Add__ABKTree(TGanttItemTypes aMode, const QString& aParentID, const QString& aNodeID,
                              const QString& aCaption, double aat, double aet, int aPerecentComplete, TColor aColor);
    QString Task_Add__abk(int aparent_abix, int aabix, const QString& aapnr, const QString& adisplaycaption,
                          const QString& aakbez, double aat, double aet, TColor aColor);
    QString Task_AddInto__ab2__by__abk(int aparent_abix, int aabix, int aa2n, const QString& aaknr,
                                       const QString& aa2_subject, const QString& aa2w_resource_ks,
                                       const QString& aa2w_resource_caption, const QString& arowident, bool aa2_ausw,
                                       double aat, double aet, TColor aColor);
    QString Task_AddInto__ab2__by__resource(int abix, int a2n, const QString& a2ks, const QString& akbez,
                                            const QString& a2_subject, const QString& rowident, bool a2_ausw,
                                            double start, double finish, TColor aColor);
    static QString Task_Ident_Genereate__by_abix_a2n(int abix, int a2n, const QString& rowident);
    void AutoBuildABKTree(TAutoABKTreeMode aMode);

    // Settings and diagnostics
    QString Settings() const { return {}; }
    void SetSettings(const QString& text);
    // Shows the settings dialog modally and returns nullptr; when the dialog is already
    // open it is focused and returned.
    class TGanttSettings* Settings_Show();
    QString GetDebugText() const;

    TQorGanttControl* Gantt() const { return FGantt; }
    QToolButton* ButtonViewMode() const { return FBtViewMode; }
    QMenu* Popup() const { return FPopup; }

    // Menu and toolbar actions.
    void JumpFirst();
    void JumpLast();
    void ZoomIn() { SetTimescaleUnit(qMin(FChartUnit + 1, 8)); }
    void ZoomOut() { SetTimescaleUnit(qMax(FChartUnit - 1, 0)); }
    // What a double click on a task does: its "Description" in a message box.
    void ShowTaskInformation(const TGanttTask* task);
    void FocusedRowChanged();
    // Paints the display again with its current contents.
    void Refresh() { Repaint(); }

private:
    void RemoveTask(TGanttTask* task);
    void Reindex();
    void RemoveAllColumns();
    void AddSystemDefaultColumns();
    void Repaint();

    int FAutoID = 0;
    bool FAutoABKTree = false;
    int FUpdateCount = 0;
    int FNextTaskUID = 1;
    int FNextResourceUID = 1;
    int FNextFieldID = 188743731; // the first custom field number of the original file format
    std::vector<std::unique_ptr<TGanttTask>> FTasks;
    QHash<QString, TGanttTask*> FTaskByID;
    QHash<int, TGanttTask*> FTaskByUID;
    std::vector<std::unique_ptr<TGanttResource>> FResources;
    QList<TGanttAssignment> FAssignments;
    // Positions in FAssignments per task UID, in order; built again after removals.
    const QList<qsizetype>& AssignmentsOf(int taskUID) const;
    mutable QHash<int, QList<qsizetype>> FAssignmentIndex;
    mutable bool FAssignmentIndexDirty = true;
    QList<TGanttAttribute> FAttributes;
    Columns FChartColumns;
    Columns FResourceColumns;
    int FSheetWidth = 239;
    int FRowHeaderWidth = 35;
    TGanttView FView = gvChart;
    int FChartUnit = 2;
    int FTimelineUnit = 0;
    TQorGanttControl* FGantt = nullptr;
    QToolButton* FBtViewMode = nullptr;
    QMenu* FPopup = nullptr;
    mutable QHash<const TGanttTask*, int> FIndexOf;
    mutable bool FIndexDirty = true;
};

// The settings dialog of the Gantt frame. Its view buttons switch the frame's view at
// once; the custom timescale group is shown but not editable.
class BREVANT280_EXPORT TGanttSettings : public TForm
{
    Q_OBJECT
public:
    // owner must be a TGanttFrame.
    explicit TGanttSettings(QObject* owner);
    ~TGanttSettings() override;

    TGanttFrame* Frame() const { return FFrame; }
    QString RememberedSettings() const { return FSettings; }
    // Checks the view buttons after the frame's view.
    void UpdateViewButtons();

private:
    void ViewButtonClicked(const QString& viewName);

    TGanttFrame* FFrame;
    QString FSettings;
    int FChangeCount = 0;
};
