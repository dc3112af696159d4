#pragma once
#include "Brevant280Export.h"
// The Gantt frame's data: tasks, links, resources, assignments, custom values, columns and
// hit results, with their enumerations and the frame's error class.
#include "platform/core/Exception.h"
#include "platform/ui/Graphics.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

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
