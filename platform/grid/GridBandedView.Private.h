#pragma once
// The inside of TGridBandedView; only the view's own sources and its job classes include
// this. The state: items, geometry (where bands and cells sit in a record), focus, styles,
// the navigator's widgets and a pressed header on its way to becoming a drag. The jobs with
// behaviour of their own are classes the view owns: the find panel, the filter panel, the
// editing controller and the painter. What is left here are the layout and focus helpers
// the public header need not show.
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridEditController.h"
#include "platform/grid/GridFilterPanel.h"
#include "platform/grid/GridFindPanel.h"
#include "platform/grid/GridViewPainter.h"

#include <QHash>
#include <QPointer>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QWidget;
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
    // A header edge being dragged: the column, where the press was and its width then.
    int sizingColumn = -1;
    int sizingStartX = 0;
    int sizingStartWidth = 0;
};

struct TGridBandedView::TPrivate
{
    explicit TPrivate(TGridBandedView& view);

    TGridBandedView& q;
    std::unique_ptr<TGridDataController> controller;
    TGridViewOptions options;
    std::vector<TGridBand> bands;
    std::vector<std::unique_ptr<TGridColumn>> columns;
    TGridViewGeometry geometry;
    int focusedColumn = -1;
    bool noFocusedRow = false;
    int anchorRow = -1;
    int updateCount = 0;
    QHash<QString, TGridStyle> styles;
    TGridEditRepository editRepository;
    QString storeName;
    TGridNavigatorState navigator;
    QHash<quint32, QPointer<QMenu>> popupMenus;
    TGridHeaderDragState drag;
    TGridFindPanel find;
    TGridFilterPanel filter;
    TGridEditController editing;
    TGridViewPainter painter;

    // Layout: heights of the parts from top to bottom, the rows on screen.
    void Relayout();
    void UpdateScrollBars();
    int HeaderHeight() const;
    int GroupByBoxHeight() const;
    int FooterHeight() const;
    int NavigatorHeight() const;
    int DataTop() const;
    int DataBottom() const;
    int IndentLevels() const;
    int RowHeight(int row) const;
    int RowAt(int y) const;
    int RowTop(int row) const; // -1 when not on screen
    // The focused row as painted: -1 while the view shows none.
    int ShownFocusedRow() const;
    // The column whose header's right edge lies under the point (-1: none).
    int SizingColumnAt(const QPoint& p) const;

    // The controller's events and what the items tell it.
    void ControllerLayoutChanged();
    void SyncControllerFromItems();

    // Input.
    void MoveFocus(int row, Qt::KeyboardModifiers modifiers);
    void ClickHeader(int column, Qt::KeyboardModifiers modifiers);

    // The navigator's widgets, created on first use and kept live while painting.
    void SyncNavigator();
};
