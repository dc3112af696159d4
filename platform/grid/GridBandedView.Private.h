#pragma once
// The state behind TGridBandedView, one part per job; only the view's own sources include
// this. Geometry: where bands and cells sit in a record. Editing: the open in-place editor.
// Find panel, filter panel, navigator: their widgets. Drag: a pressed header on its way to
// becoming a drag.
#include "platform/grid/GridBandedView.h"

#include <QHash>
#include <QPointer>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QWidget;
class TGridFilterBox;
class TGridFilterDropDown;
class TNavigatorBar;

struct TGridCellSlot
{
    int column;
    QRect rect; // relative to the record's top-left corner of the band area
};

struct TGridBandSlot
{
    int band;
    int x;
    int width;
};

// Bands side by side, each with its rows of cells; recomputed by Relayout.
struct TGridViewGeometry
{
    std::vector<TGridBandSlot> bandSlots;
    std::vector<TGridCellSlot> cellSlots;
    int columnRows = 1;
    int bandAreaWidth = 0;
};

// The open in-place editor: the plain line edit or a cell editor's widget.
struct TGridEditingState
{
    QWidget* editor = nullptr;
    std::unique_ptr<TGridCellEditor> cell; // set while the editor is not the plain line edit
    int row = -1;
    int column = -1;
};

struct TGridFindPanelState
{
    QLineEdit* edit = nullptr;
};

struct TGridFilterPanelState
{
    TGridFilterBox* box = nullptr;
    QPointer<TGridFilterDropDown> dropDown;
    QLineEdit* rowEditor = nullptr;
    int rowColumn = -1;
    QString rowError;
};

struct TGridNavigatorState
{
    QWidget* panel = nullptr;
    TNavigatorBar* bar = nullptr;
    QLabel* info = nullptr;
};

struct TGridHeaderDragState
{
    int pressColumn = -1;
    bool inGroupBox = false;
    QPoint pressPos;
    Qt::KeyboardModifiers modifiers;
    bool dragging = false;
};

struct TGridBandedView::TPrivate
{
    std::unique_ptr<TGridDataController> controller;
    TGridViewOptions options;
    std::vector<TGridBand> bands;
    std::vector<std::unique_ptr<TGridColumn>> columns;
    TGridViewGeometry geometry;
    int focusedColumn = -1;
    int anchorRow = -1;
    int updateCount = 0;
    QHash<QString, TGridStyle> styles;
    TGridEditRepository editRepository;
    QString storeName;
    TGridFindPanelState find;
    TGridEditingState editing;
    TGridNavigatorState navigator;
    QHash<quint32, QPointer<QMenu>> popupMenus;
    TGridFilterPanelState filter;
    TGridHeaderDragState drag;
};
