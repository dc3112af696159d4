#pragma once
#include "Brevant280Export.h"
// A read-only planning display fed by code: tasks under caller-chosen string IDs, groups,
// blank rows, finish-to-start links, resources and their assignments, named custom values
// on tasks and resources, a chart view with nine timescale units, a resource view and a
// timeline. On top of it, the order-structure tree arranges production-order positions and
// their operations (see BeginUpdate/EndUpdate).
#include "Brevant280Export.h"
#include "Komponenten/Controls/QorGanttControl.h"
#include "Komponenten/Controls/QorGanttSettings.h"
#include "Komponenten/Controls/QorGanttTypes.h"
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
