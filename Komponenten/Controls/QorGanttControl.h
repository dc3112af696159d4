#pragma once
#include "Brevant280Export.h"
// The Gantt frame's chart control: the sheet of columns, the bars over time, the resource
// sheet and the timeline strip.
#include "Komponenten/Controls/QorGanttTypes.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QPolygon>
#include <QStaticText>

class TGanttFrame;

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
