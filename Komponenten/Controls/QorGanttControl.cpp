/*
 * Paints the chart, the resource sheet or the timeline of a Gantt frame onto the viewport and
 * turns mouse and key input into focus changes, scrolling to a task and resizing of columns.
 * Tasks, columns, the active view and the timescale unit are read from FFrame at each paint; the
 * control keeps the focused rows, the first visible date and the running drag. The vertical
 * position is the scroll bar's value counted in rows, the horizontal one is a date that XOf
 * converts to pixels. Painting and hit testing must agree on the same geometry, so bars and
 * columns are measured through shared helpers. The scroll range has to be recomputed when the view
 * or the number of rows changes.
 */
#include "Komponenten/Controls/QorGanttFrame.Shared.h"

// --- TQorGanttControl -----------------------------------------------------------------

TQorGanttControl::TQorGanttControl(TGanttFrame* frame, QWidget* parent)
    : QAbstractScrollArea(parent), FFrame(frame)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over the splitter and the column grips.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Time is scrolled through FFirstVisible, so the horizontal bar has no range of its own.
    horizontalScrollBar()->setRange(0, 0);
}

// Length of one timescale unit in days, from an hour (0) to a year (8). Months and longer are
// averages, 365.25 / 12 = 30.4375, and serve only for scaling: the ticks follow the calendar, so a
// month of 31 days is drawn slightly wider than UnitPixels() and February narrower. Units out of
// range are clamped.
double TQorGanttControl::UnitDays(int unit)
{
    static const double days[] = {1.0 / 24, 0.25, 1, 7, 10, 30.4375, 91.3125, 182.625, 365.25};
    return days[qBound(0, unit, 8)];
}

// The row is stored unchecked, so the caller has to keep it within the tasks. An unchanged row
// returns early, which spares the frame a repeated notification.
void TQorGanttControl::SetFocusedRow(int row)
{
    if (row == FFocusedRow)
        return;
    FFocusedRow = row;
    viewport()->update();
    FFrame->FocusedRowChanged();
}

void TQorGanttControl::SetFirstVisible(double date)
{
    FFirstVisible = date;
    viewport()->update();
}

// Date at the right edge of the chart, the inverse of XOf at that edge. With 700 pixels of chart,
// 50 pixels per unit and unit 3 (weeks), that is 14 units or 98 days after FFirstVisible. If the
// sheet fills the viewport, the result equals FFirstVisible.
double TQorGanttControl::LastVisible() const
{
    const int chartWidth = qMax(0, viewport()->width() - FFrame->ColumnSheetWidth());
    return FFirstVisible + double(chartWidth) / UnitPixels() * UnitDays(FFrame->TimescaleUnit());
}

// One scroll step is one row, and the header takes the height of one row. For a viewport 210 high,
// rows of 20 and 30 tasks, (210 - 20) / 20 = 9 rows fit and the range ends at 21. At least one row
// counts as visible, so the page step stays positive in a tiny window.
void TQorGanttControl::UpdateScrollRange()
{
    const int rows = FFrame->ActiveView() == gvResourceSheet ? int(FFrame->Resources().size()) : FFrame->TaskCount();
    const int visible = qMax(1, (viewport()->height() - RowHeight()) / RowHeight());
    verticalScrollBar()->setRange(0, qMax(0, rows - visible));
    verticalScrollBar()->setPageStep(visible);
    viewport()->update();
}

// Converts a date to a viewport x. Dates before FFirstVisible give values left of chartLeft, so
// the painters clip or test the result. With unit 3, a date one day after FFirstVisible lies a
// seventh of UnitPixels() to the right.
int TQorGanttControl::XOf(double date, int chartLeft) const
{
    const double units = (date - FFirstVisible) / UnitDays(FFrame->TimescaleUnit());
    return chartLeft + int(std::lround(units * UnitPixels()));
}

QString TQorGanttControl::CellText(const TGanttTask& task, const TGanttColumn& column) const
{
    const auto date = [](double d) {
        // An unassigned date shows as an empty cell.
        return Assigned(d) ? FromDayNumber(d).toString(QStringLiteral("dd.MM.yy HH:mm")) : QString();
    };
    switch (column.Type) {
    case gctExtendetValue: {
        auto* value = const_cast<TGanttTask&>(task).FindValue(column.Caption);
        return value ? value->Value.toString() : QString();
    }
    case gctName: return task.Name;
    case gctStart: return date(task.Start);
    case gctFinish: return date(task.Finish);
    case gctDuration:
        // Dates are day numbers, so the difference is a duration in days: a day and a half reads
        // "1.50".
        return (Assigned(task.Start) && Assigned(task.Finish)) ? QString::number(task.Finish - task.Start, 'f', 2) : QString();
    case gctPercentComplete: return QString::number(task.PercentComplete) + QLatin1Char('%');
    case gctResourceName: return FFrame->Task_Resource_Get(task.GUID);
    case gctPredecessors: {
        QStringList uids;
        // Lists the stored UIDs, for example "4;7", without looking the tasks up, whereas the
        // painter draws no line for a UID it cannot resolve.
        for (const TGanttLink& l : task.Predecessors)
            uids << QString::number(l.PredecessorUID);
        return uids.join(QLatin1Char(';'));
    }
    default: return {};
    }
}

void TQorGanttControl::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    switch (FFrame->ActiveView()) {
    case gvChart: PaintChart(p, viewport()->rect()); break;
    case gvResourceSheet: PaintResourceSheet(p, viewport()->rect()); break;
    case gvTimeline: PaintTimeline(p, viewport()->rect()); break;
    }
}

void TQorGanttControl::PaintChart(QPainter& p, const QRect& area)
{
    const int rh = RowHeight();
    // The sheet may be set wider than the viewport; it is then cut to it and no chart area
    // remains.
    const int sheet = qMin(FFrame->ColumnSheetWidth(), area.width());
    const int first = verticalScrollBar()->value();
    // The extra row covers the one cut off at the lower edge: a height of 210 with rows of 20
    // gives 9 full rows and a tenth partial one.
    const int rows = qMax(0, (area.height() - rh) / rh + 1);
    const int unit = FFrame->TimescaleUnit();

    // Header: column captions and the timescale.
    PaintSheetHeader(p, area.width());
    // Starts at the tick at or before FFirstVisible, so the cell cut by the sheet's edge still
    // gets its caption. The loop ends only because each next tick lies further right.
    for (double d = TimescaleTick(unit, FFirstVisible); XOf(d, sheet) < area.width(); d = NextTimescaleTick(unit, d)) {
        const int tx = XOf(d, sheet);
        const int next = XOf(NextTimescaleTick(unit, d), sheet);
        if (next <= sheet)
            continue;
        p.setPen(QColor(0xD0, 0xD0, 0xD0));
        // A tick left of the sheet's edge has no line, which would otherwise run down through the
        // sheet's cells.
        if (tx >= sheet)
            p.drawLine(tx, 0, tx, area.height());
        p.setPen(Qt::black);
        p.save();
        // Each caption stays inside its own cell, shortened when the full one does not fit.
        const QRect cell = QRect(tx + 2, 0, next - tx - 2, rh).intersected(QRect(sheet, 0, area.width() - sheet, rh));
        p.setClipRect(cell);
        p.drawText(QRect(tx + 2, 0, next - tx - 2, rh), Qt::AlignVCenter | Qt::AlignLeft,
                   FittedTimescaleLabel(unit, d, next - tx, p.fontMetrics()));
        p.restore();
    }

    // Rows: the sheet's cells, then the bars in the chart area, then the links; each part
    // under one clip, and cell texts laid out once and kept while they are shown.
    const int visibleRows = qMax(0, qMin(rows, FFrame->TaskCount() - first));
    const QFontMetrics metrics = p.fontMetrics();
    const int textTop = (rh - metrics.height()) / 2;
    // Setting a clip replaces the earlier one, so the sheet and later the chart area each get
    // their own rectangle, and neither can paint into the other or into the header.
    p.setClipRect(QRect(0, rh, sheet, area.height() - rh));
    for (int r = 0; r < visibleRows; ++r) {
        const int index = first + r;
        const TGanttTask& task = *FFrame->TaskAt(index);
        const int y = rh + r * rh;
        if (index == FFocusedRow)
            p.fillRect(QRect(0, y, sheet, rh), QColor(0xCC, 0xE0, 0xFF));
        p.setPen(QColor(0xD0, 0xD0, 0xD0));
        p.drawLine(0, y + rh - 1, sheet - 1, y + rh - 1);
        p.drawLine(FFrame->RowHeaderWidth(), y, FFrame->RowHeaderWidth(), y + rh - 1);
        int cx = SheetColumnsLeft();
        p.setPen(Qt::black);
        for (const auto& c : FFrame->ChartColumns()) {
            if (!c->Visible)
                continue;
            // Each outline level below the first shifts the name by 12 pixels: level 3 gives 24,
            // and a column of 100 then leaves 100 - 4 - 24 = 72 pixels for the text. When nothing
            // is left, the text is dropped.
            const int indent = c->Type == gctName ? (task.OutlineLevel - 1) * 12 : 0;
            const int width = c->Width - 4 - indent;
            if (width > 0) {
                const QString text = CellText(task, *c);
                if (!text.isEmpty())
                    p.drawStaticText(cx + 2 + indent, y + textTop, CellStaticText(text, width, p.font(), metrics));
            }
            cx += c->Width;
        }
    }
    p.setClipRect(QRect(sheet, rh, area.width() - sheet, area.height() - rh));
    for (int r = 0; r < visibleRows; ++r) {
        const TGanttTask& task = *FFrame->TaskAt(first + r);
        if (task.Blank || !Assigned(task.Start))
            continue;
        const int y = rh + r * rh;
        const int x1 = XOf(task.Start, sheet);
        const QColor colour = task.Color == clDefault ? QColor(0x4F, 0x81, 0xBD) : Graphics::ToQColor(task.Color);
        if (task.Milestone) {
            const int cy = y + rh / 2;
            const QPolygon diamond({QPoint(x1, cy - 6), QPoint(x1 + 6, cy), QPoint(x1, cy + 6), QPoint(x1 - 6, cy)});
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(diamond);
        } else {
            // QRect::right() is the last pixel inside the rectangle, so one is added to get the
            // exclusive end. Taking the end from BarRect keeps the drawn bar in line with the area
            // that reacts to the mouse.
            const int x2 = BarRect(task, r, sheet).right() + 1;
            if (task.Summary) {
                p.fillRect(QRect(x1, y + 4, x2 - x1, 5), Qt::black);
            } else {
                p.fillRect(QRect(x1, y + 4, x2 - x1, rh - 8), colour);
                // Progress is a strip of 3 pixels along the middle of the bar: 25 percent of an 80
                // pixel bar gives 20. Values above 100 are cut so that the strip does not run past
                // the bar.
                if (task.PercentComplete > 0)
                    p.fillRect(QRect(x1, y + rh / 2 - 1, (x2 - x1) * qMin(task.PercentComplete, 100) / 100, 3),
                               colour.darker(160));
            }
        }
    }

    // Finish-to-start links, after all bars so that no bar hides a line: from the
    // predecessor's end to the successor's start, ending in an arrowhead at the bar.
    p.save();
    p.setClipRect(QRect(sheet, rh, area.width() - sheet, area.height() - rh));
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::darkGray);
    for (int r = 0; r < visibleRows; ++r) {
        const TGanttTask& task = *FFrame->TaskAt(first + r);
        if (task.Blank || !Assigned(task.Start) || task.Predecessors.empty())
            continue;
        const int y = rh + r * rh;
        // A milestone's diamond reaches 6 pixels to either side of its date, so the line has to
        // end at its left tip and, below, start at the right tip of a predecessor.
        const int x1 = XOf(task.Start, sheet) - (task.Milestone ? 6 : 0);
        for (const TGanttLink& link : task.Predecessors) {
            const TGanttTask* from = FFrame->Task_Find_ByUID(link.PredecessorUID);
            if (!from || !Assigned(from->Start))
                continue;
            // The predecessor may be scrolled out of view: with first at 10 and the predecessor at
            // index 7 this is -3, the line starts above the viewport, and the clip cuts it off.
            const int fromRow = FFrame->IndexOfTask(from) - first;
            const int fy = rh + fromRow * rh + rh / 2;
            // A predecessor without a finish is linked from its start.
            const int fx = XOf(from->Milestone || !Assigned(from->Finish) ? from->Start : from->Finish, sheet)
                           + (from->Milestone ? 6 : 0);
            p.drawPolyline(LinkRoute(QPoint(fx, fy), QPoint(x1, y + rh / 2), y, rh));
            p.drawPolygon(LinkArrowHead(QPoint(x1, y + rh / 2)));
        }
    }
    p.restore();
}

// Returns the laid-out text for a cell, building it on first use. The reference points into the
// cache, which a later call may clear, so use it before calling again.
const QStaticText& TQorGanttControl::CellStaticText(const QString& text, int width, const QFont& font,
                                                   const QFontMetrics& metrics) const
{
    // Entries are shortened and laid out for one font, so a change of font invalidates them all.
    // The size limit stops the cache from growing while the user scrolls through many tasks or
    // drags a column through many widths.
    if (font != FTextCacheFont || FTextCache.size() > 8192) {
        FTextCache.clear();
        FTextCacheFont = font;
    }
    // The width belongs to the key because the same text is cut differently in a narrower column.
    // The separator keeps width 7 with text "2x" apart from width 72 with text "x".
    const QString key = QString::number(width) + QLatin1Char('\x1f') + text;
    auto it = FTextCache.find(key);
    if (it == FTextCache.end()) {
        // Text from data is shown as it stands, cut with an ellipsis to its cell.
        QStaticText shown(metrics.elidedText(text, Qt::ElideRight, width));
        shown.setTextFormat(Qt::PlainText);
        shown.setPerformanceHint(QStaticText::AggressiveCaching);
        shown.prepare(QTransform(), font);
        it = FTextCache.insert(key, shown);
    }
    return *it;
}

// Builds the line from a predecessor's end to the base of the arrowhead. Assuming a stub of 6 and
// an arrow length of 5, a link from x 100 to x 120 has its elbow at 106 and its head at 115 and
// goes directly; to x 105 the head is at 100, left of the elbow, so the line takes the detour and
// turns back at 94.
QPolygon TQorGanttControl::LinkRoute(const QPoint& from, const QPoint& to, int toRowTop, int rowHeight)
{
    const int elbow = from.x() + LinkStub;
    const int head = to.x() - LinkArrowLength;
    if (head >= elbow) // room: right, down (or up) beside the successor, right into the head
        return QPolygon({from, QPoint(elbow, from.y()), QPoint(elbow, to.y()), QPoint(head, to.y())});
    // The successor starts before the predecessor ends: round along the row border above
    // (or below) the successor's bar, back left of its start, then into the head.
    const int border = to.y() >= from.y() ? toRowTop : toRowTop + rowHeight - 1;
    const int before = head - LinkStub;
    return QPolygon({from, QPoint(elbow, from.y()), QPoint(elbow, border), QPoint(before, border), QPoint(before, to.y()),
                     QPoint(head, to.y())});
}

QPolygon TQorGanttControl::LinkArrowHead(const QPoint& tip)
{
    // The tip stops one pixel before the bar. The base thereby lies one pixel left of the point
    // where LinkRoute ends, so line and arrowhead overlap without a gap.
    const QPoint at(tip.x() - 1, tip.y());
    return QPolygon({at, QPoint(at.x() - LinkArrowLength, at.y() - 3), QPoint(at.x() - LinkArrowLength, at.y() + 3)});
}

// Picks the longest caption that fits, trying the full label first and then ever shorter forms.
// March 2024 in unit 5 tries "Mär 24", "Mär" and "3"; Monday 5 February 2024 in unit 2 tries "Mo
// 05.", "05." and "5". If even the last is too wide, the cell stays empty.
QString TQorGanttControl::FittedTimescaleLabel(int unit, double tick, int cellWidth, const QFontMetrics& metrics)
{
    const QString full = TimescaleLabel(unit, tick);
    const QDateTime at = FromDayNumber(tick);
    const QDate d = at.date();
    QStringList candidates{full};
    switch (qBound(0, unit, 8)) {
    case 0:
    case 1: candidates << at.toString(QStringLiteral("HH")); break;
    case 2: candidates << d.toString(QStringLiteral("dd.")) << d.toString(QStringLiteral("d")); break;
    case 3: candidates << QString::number(d.weekNumber()); break;
    case 4: candidates << d.toString(QStringLiteral("dd.")); break;
    // The shorter forms cut the full label at its first blank, so they depend on the wording of
    // TimescaleLabel: "Q2 2024" becomes "Q2".
    case 5: candidates << full.section(QLatin1Char(' '), 0, 0) << QString::number(d.month()); break;
    case 6:
    case 7: candidates << full.section(QLatin1Char(' '), 0, 0); break;
    default: candidates << d.toString(QStringLiteral("yy")); break;
    }
    // A gap to the next cell's caption stays free.
    for (const QString& text : std::as_const(candidates))
        if (metrics.horizontalAdvance(text) + TimescaleGap <= cellWidth)
            return text;
    return {};
}

void TQorGanttControl::PaintResourceSheet(QPainter& p, const QRect& area)
{
    const int rh = RowHeight();
    PaintSheetHeader(p, area.width());
    const int first = verticalScrollBar()->value();
    const auto& resources = FFrame->Resources();
    // The condition tests the top of the row, so a row cut off at the lower edge is still painted.
    for (int r = 0; rh + r * rh < area.height() && first + r < int(resources.size()); ++r) {
        const TGanttResource& res = *resources[size_t(first + r)];
        if (first + r == FResourceFocusedRow)
            p.fillRect(QRect(0, rh + r * rh, area.width(), rh), QColor(0xCC, 0xE0, 0xFF));
        int cx = SheetColumnsLeft();
        for (const auto& c : FFrame->ResourceColumns()) {
            if (!c->Visible)
                continue;
            // Only the name column has text here; other columns keep their width but stay empty.
            // The text is drawn with the black pen that PaintSheetHeader leaves behind.
            const QString text = c->Type == gctName ? res.Name : QString();
            p.drawText(QRect(cx + 2, rh + r * rh, c->Width - 4, rh), Qt::AlignVCenter | Qt::AlignLeft, text);
            cx += c->Width;
        }
    }
}

// Shows the marked tasks in a single band two rows high. There is no sheet in this view, so dates
// are measured from x 0. Tasks that overlap in time are painted over each other in list order, the
// later one on top.
void TQorGanttControl::PaintTimeline(QPainter& p, const QRect& area)
{
    const int rh = RowHeight();
    p.fillRect(QRect(0, rh, area.width(), rh * 2), QColor(0xE8, 0xEE, 0xF7));
    for (const auto& t : FFrame->Tasks()) {
        if (!t->ShowOnTimeline || t->Blank || !Assigned(t->Start))
            continue;
        const int x1 = XOf(t->Start, 0);
        // A bar is at least one pixel wide, so a task ending at or before its start remains
        // visible.
        const int x2 = qMax(x1 + 1, XOf(OrZero(t->Finish), 0));
        if (x2 < 0 || x1 > area.width())
            continue;
        p.fillRect(QRect(x1, rh + 4, x2 - x1, rh * 2 - 8),
                   t->Color == clDefault ? QColor(0x4F, 0x81, 0xBD) : Graphics::ToQColor(t->Color));
    }
}

void TQorGanttControl::keyPressEvent(QKeyEvent* event)
{
    // Insert and Delete would add or remove tasks in the control: the display is read-only.
    if (event->key() == Qt::Key_Insert || event->key() == Qt::Key_Delete) {
        event->accept();
        return;
    }
    const int rows = FFrame->TaskCount();
    // At the first or last row the key is passed on to the base class, which handles it as
    // scrolling.
    if (event->key() == Qt::Key_Down && FFocusedRow + 1 < rows) {
        SetFocusedRow(FFocusedRow + 1);
        return;
    }
    if (event->key() == Qt::Key_Up && FFocusedRow > 0) {
        SetFocusedRow(FFocusedRow - 1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The order of the tests decides who gets a click: the context menu, then a drag, then the corner
// menu, and only then the focus. A press on the splitter or a column header is therefore taken
// before it could move the focus. A right click without a popup menu falls through and focuses the
// row.
void TQorGanttControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const TGanttHit hit = HitTestAt(pos);
    if (event->button() == Qt::RightButton && FFrame->Popup()) {
        FFrame->Popup()->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && CanStartDragAndDrop(pos)) {
        FDrag = hit;
        return;
    }
    if (event->button() == Qt::LeftButton && hit.Area == TGanttHitArea::Corner) {
        QuickCustomizationMenu()->popup(event->globalPosition().toPoint());
        return;
    }
    if (FFrame->ActiveView() == gvResourceSheet) {
        // HitTestAt does not limit the row to the existing ones, so a click below the last row has
        // to be rejected here.
        if (hit.Row >= 0 && hit.Row < int(FFrame->Resources().size()))
            SetResourceFocusedRow(hit.Row);
        return;
    }
    if (FFrame->ActiveView() != gvChart)
        return;
    const bool onChart = hit.Area == TGanttHitArea::ChartArea || hit.Area == TGanttHitArea::TaskBar;
    const bool onRowHeader = hit.Area == TGanttHitArea::RowHeader || hit.Area == TGanttHitArea::RowBorder;
    if (hit.Row >= 0 && hit.Row < FFrame->TaskCount() && (onChart || onRowHeader || hit.Area == TGanttHitArea::SheetCell))
        SetFocusedRow(hit.Row);
    // A click on a row header or into the chart brings a focused task whose bar lies
    // outside the visible span into view.
    if ((onChart || onRowHeader) && FFocusedRow >= 0 && FFocusedRow < FFrame->TaskCount()) {
        const TGanttTask& t = *FFrame->TaskAt(FFocusedRow);
        // The view moves only if the bar lies entirely outside it. With days 100 to 114 visible, a
        // task from 120 to 125 makes 120 the first visible day, while one from 90 to 105 is partly
        // in view and changes nothing. Starts up to RealDateFrom are not scrolled to.
        if (Assigned(t.Start) && t.Start > RealDateFrom
            && (LastVisible() < t.Start || FFirstVisible > OrZero(Assigned(t.Finish) ? t.Finish : t.Start)))
            SetFirstVisible(t.Start);
    }
}

void TQorGanttControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (FDrag.Area == TGanttHitArea::Splitter) {
        // The splitter stops just right of the row headers and 10 pixels before the viewport's
        // edge. The inner qMax keeps the upper bound from falling below the lower one in a very
        // narrow window, which qBound requires.
        FFrame->ColumnSheet_Width_Set(qBound(FFrame->RowHeaderWidth() + 1, pos.x(), qMax(FFrame->RowHeaderWidth() + 1, viewport()->width() - 10)));
        return;
    }
    if (FDrag.Area == TGanttHitArea::HeaderGrip) {
        const auto& columns = ActiveColumns();
        if (FDrag.Column >= 0 && FDrag.Column < int(columns.size())) {
            // The new width is the distance from the column's left edge to the mouse, and that
            // edge is the sum of the visible columns before it. If the columns start at 31 and the
            // first is 100 wide, dragging the second one's grip to x 211 makes it 80 wide.
            int left = SheetColumnsLeft();
            for (int i = 0; i < FDrag.Column; ++i)
                left += columns[size_t(i)]->Visible ? columns[size_t(i)]->Width : 0;
            FFrame->Column_Width_Set(columns[size_t(FDrag.Column)].get(), pos.x() - left);
        }
        return;
    }
    viewport()->setCursor(GetCurrentCursor(pos));
}

void TQorGanttControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Ends the resize. Since moves are also reported without a button, a drag left in place would
    // go on changing widths.
    FDrag = {};
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TQorGanttControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const TGanttHit hit = HitTestAt(event->position().toPoint());
    if (FFrame->ActiveView() == gvChart && hit.Row >= 0 && hit.Row < FFrame->TaskCount())
        FFrame->ShowTaskInformation(FFrame->TaskAt(hit.Row));
}

// Rounds a date down to the start of its unit. In unit 1, 14:35 becomes 12:00, as 14 / 6 * 6 = 12.
double TQorGanttControl::TimescaleTick(int unit, double date)
{
    const QDateTime at = FromDayNumber(date);
    const QDate day = at.date();
    QDateTime tick;
    switch (qBound(0, unit, 8)) {
    case 0: tick = QDateTime(day, QTime(at.time().hour(), 0)); break;
    case 1: tick = QDateTime(day, QTime(at.time().hour() / 6 * 6, 0)); break;
    case 2: tick = QDateTime(day, QTime(0, 0)); break;
    // dayOfWeek() is 1 for Monday, so a Wednesday (3) goes back two days.
    case 3: tick = QDateTime(day.addDays(1 - day.dayOfWeek()), QTime(0, 0)); break;
    // Unit 4 divides a month at the 1st, 11th and 21st, so the 17th becomes the 11th. The last
    // part takes the rest of the month, 8 to 11 days.
    case 4: tick = QDateTime(QDate(day.year(), day.month(), day.day() >= 21 ? 21 : day.day() >= 11 ? 11 : 1), QTime(0, 0)); break;
    case 5: tick = QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0)); break;
    // For May, (5 - 1) / 3 * 3 + 1 = 4, the first month of its quarter.
    case 6: tick = QDateTime(QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1), QTime(0, 0)); break;
    case 7: tick = QDateTime(QDate(day.year(), day.month() <= 6 ? 1 : 7, 1), QTime(0, 0)); break;
    default: tick = QDateTime(QDate(day.year(), 1, 1), QTime(0, 0)); break;
    }
    return ToDayNumber(tick);
}

// Expects a tick made by TimescaleTick: units are added without aligning again, so another date
// would keep its offset. Steps from the first of a month need no shortening of the day, as a step
// from the 31st would.
double TQorGanttControl::NextTimescaleTick(int unit, double tick)
{
    const QDateTime at = FromDayNumber(tick);
    switch (qBound(0, unit, 8)) {
    case 0: return ToDayNumber(at.addSecs(3600));
    case 1: return ToDayNumber(at.addSecs(6 * 3600));
    case 2: return ToDayNumber(at.addDays(1));
    case 3: return ToDayNumber(at.addDays(7));
    case 4: {
        const QDate d = at.date();
        // Goes from the 1st to the 11th, to the 21st and then to the 1st of the next month; adding
        // the month to the 1st also carries 21 December into January.
        return ToDayNumber(QDateTime(d.day() >= 21 ? QDate(d.year(), d.month(), 1).addMonths(1)
                                                  : QDate(d.year(), d.month(), d.day() >= 11 ? 21 : 11),
                                     QTime(0, 0)));
    }
    case 5: return ToDayNumber(at.addMonths(1));
    case 6: return ToDayNumber(at.addMonths(3));
    case 7: return ToDayNumber(at.addMonths(6));
    default: return ToDayNumber(at.addYears(1));
    }
}

// German captions for a tick. FittedTimescaleLabel cuts some of them at the blank, so keep the
// part that matters most in front of it.
QString TQorGanttControl::TimescaleLabel(int unit, double tick)
{
    static const char* const days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    static const char* const months[] = {"Jan", "Feb", "M\u00E4r", "Apr", "Mai", "Jun",
                                         "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    const QDateTime at = FromDayNumber(tick);
    const QDate d = at.date();
    switch (qBound(0, unit, 8)) {
    case 0:
    case 1: return at.toString(QStringLiteral("HH:mm"));
    case 2: return QString::fromLatin1(days[d.dayOfWeek() - 1]) + d.toString(QStringLiteral(" dd."));
    // weekNumber() counts ISO weeks, so the week starting on Monday 30 December 2024 is "KW 1".
    case 3: return QStringLiteral("KW %1").arg(d.weekNumber());
    case 4: return d.toString(QStringLiteral("dd.MM."));
    // The month names are decoded as UTF-8 because of the umlaut in "Mär"; the day names are plain
    // ASCII.
    case 5: return QString::fromUtf8(months[d.month() - 1]) + d.toString(QStringLiteral(" yy"));
    case 6: return QStringLiteral("Q%1 %2").arg((d.month() - 1) / 3 + 1).arg(d.year());
    case 7: return QStringLiteral("H%1 %2").arg(d.month() <= 6 ? 1 : 2).arg(d.year());
    default: return QString::number(d.year());
    }
}

int TQorGanttControl::SheetColumnsLeft() const
{
    // The extra pixel is the line that separates the row headers from the first column.
    return FFrame->RowHeaderWidth() + 1;
}

// Column indexes from HitTestAt refer to this list, hidden columns included, so whoever uses such
// an index must take the column from here as well.
const std::vector<std::unique_ptr<TGanttColumn>>& TQorGanttControl::ActiveColumns() const
{
    return FFrame->ActiveView() == gvResourceSheet ? FFrame->ResourceColumns() : FFrame->ChartColumns();
}

void TQorGanttControl::PaintSheetHeader(QPainter& p, int width)
{
    const int rh = RowHeight();
    p.fillRect(QRect(0, 0, width, rh), QColor(0xF0, 0xF0, 0xF0));
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    // The corner cell opens the quick column customisation: a small list mark.
    for (int i = 0; i < 3; ++i)
        p.drawLine(FFrame->RowHeaderWidth() / 2 - 5, 6 + i * 4, FFrame->RowHeaderWidth() / 2 + 5, 6 + i * 4);
    int x = SheetColumnsLeft();
    p.drawLine(x - 1, 0, x - 1, rh - 1);
    for (const auto& c : ActiveColumns()) {
        if (!c->Visible)
            continue;
        p.setPen(Qt::black);
        p.drawText(QRect(x + 2, 0, c->Width - 4, rh), Qt::AlignVCenter | Qt::AlignLeft, c->Caption);
        // Moving x first puts the separator on the column's last pixel, inside the strip that
        // HitTestAt treats as its grip.
        x += c->Width;
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.drawLine(x - 1, 0, x - 1, rh - 1);
    }
    p.setPen(Qt::black);
}

// Rectangle of a task's bar, where visibleRow counts from the first row shown. A task without a
// bar gives an empty rectangle, which contains no point, so it cannot be hit. A milestone gets the
// 13 x 13 square around its diamond, 6 pixels to either side of the centre.
QRect TQorGanttControl::BarRect(const TGanttTask& task, int visibleRow, int chartLeft) const
{
    if (task.Blank || !Assigned(task.Start))
        return {};
    const int rh = RowHeight();
    const int y = rh + visibleRow * rh;
    const int x1 = XOf(task.Start, chartLeft);
    if (task.Milestone)
        return QRect(x1 - 6, y + rh / 2 - 6, 13, 13);
    const int x2 = qMax(x1 + 1, XOf(OrZero(task.Finish), chartLeft));
    return QRect(x1, y + 4, x2 - x1, rh - 8);
}

// Tells which part of the control lies under a point. Row and column are -1 where they do not
// apply, and the row may exceed the last task or resource, so callers check it. The timeline and
// points outside the viewport give a default hit.
TGanttHit TQorGanttControl::HitTestAt(const QPoint& pos) const
{
    TGanttHit hit;
    const TGanttView view = FFrame->ActiveView();
    if (view == gvTimeline || !viewport()->rect().contains(pos))
        return hit;
    const int rh = RowHeight();
    const int sheet = view == gvChart ? qMin(FFrame->ColumnSheetWidth(), viewport()->width()) : viewport()->width();
    constexpr int grip = 3;
    // The splitter takes the first pixels right of the sheet, a column's grip the last
    // pixels of the column, so the last column stays sizable next to the splitter.
    if (view == gvChart && pos.x() >= sheet && pos.x() < sheet + grip)
        return {TGanttHitArea::Splitter, -1, -1};
    if (pos.x() >= sheet) {
        if (pos.y() < rh)
            return {TGanttHitArea::Timescale, -1, -1};
        hit.Area = TGanttHitArea::ChartArea;
        // Adds the scroll position to the row on screen: with rows of 20 scrolled by 5, y 65 gives
        // (65 - 20) / 20 = 2 and so row 7.
        hit.Row = verticalScrollBar()->value() + (pos.y() - rh) / rh;
        if (hit.Row < FFrame->TaskCount()
            && BarRect(*FFrame->TaskAt(hit.Row), hit.Row - verticalScrollBar()->value(), sheet).contains(pos))
            hit.Area = TGanttHitArea::TaskBar;
        return hit;
    }
    const bool header = pos.y() < rh;
    if (!header)
        hit.Row = verticalScrollBar()->value() + (pos.y() - rh) / rh;
    if (pos.x() < SheetColumnsLeft()) {
        if (header)
            return {TGanttHitArea::Corner, -1, -1};
        // The two outermost pixels on each side of a row count as its border: 0, 1, 18 and 19 in a
        // row 20 high.
        const int inRow = (pos.y() - rh) % rh;
        hit.Area = (inRow <= 1 || inRow >= rh - 2) ? TGanttHitArea::RowBorder : TGanttHitArea::RowHeader;
        return hit;
    }
    int x = SheetColumnsLeft();
    const auto& columns = ActiveColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i]->Visible)
            continue;
        const int right = x + columns[i]->Width;
        if (header && pos.x() >= right - grip && pos.x() < right)
            return {TGanttHitArea::HeaderGrip, -1, int(i)};
        if (pos.x() < right) {
            hit.Area = header ? TGanttHitArea::ColumnHeader : TGanttHitArea::SheetCell;
            hit.Column = int(i);
            return hit;
        }
        x = right;
    }
    // Right of the last column the area keeps its default but the row is set, so a click there
    // still focuses a row in the resource sheet, though not in the chart.
    return hit;
}

Qt::CursorShape TQorGanttControl::InheritedCursor(const TGanttHit& hit) const
{
    switch (hit.Area) {
    case TGanttHitArea::TaskBar: return Qt::SizeAllCursor;
    case TGanttHitArea::Splitter:
    case TGanttHitArea::HeaderGrip: return Qt::SplitHCursor;
    case TGanttHitArea::RowBorder: return Qt::SplitVCursor;
    case TGanttHitArea::SheetCell: return Qt::IBeamCursor;
    default: return Qt::ArrowCursor;
    }
}

// Narrows the cursors of InheritedCursor to what the control can do: row borders and cells fall
// back to the arrow, as rows are not resized and cells not edited here, and a bar shows the help
// cursor instead of the move cursor.
Qt::CursorShape TQorGanttControl::GetCurrentCursor(const QPoint& pos) const
{
    const TGanttHit hit = HitTestAt(pos);
    const Qt::CursorShape inherited = InheritedCursor(hit);
    if (inherited == Qt::ArrowCursor)
        return inherited;
    switch (hit.Area) {
    case TGanttHitArea::TaskBar: return Qt::WhatsThisCursor;
    case TGanttHitArea::Splitter:
    case TGanttHitArea::HeaderGrip:
    case TGanttHitArea::ColumnHeader: return inherited;
    default: return Qt::ArrowCursor;
    }
}

// True where a left press is taken as a drag. A plain column header counts too, although
// mouseMoveEvent resizes nothing for it; the press then leaves the focus alone.
bool TQorGanttControl::CanStartDragAndDrop(const QPoint& pos) const
{
    switch (HitTestAt(pos).Area) {
    case TGanttHitArea::Splitter:
    case TGanttHitArea::HeaderGrip:
    case TGanttHitArea::ColumnHeader: return true;
    default: return false;
    }
}

// The menu is created once, as a child of the control, and refilled on each call because the
// columns depend on the active view.
QMenu* TQorGanttControl::QuickCustomizationMenu()
{
    if (!FQuickMenu) {
        FQuickMenu = new QMenu(this);
        FQuickMenu->setObjectName(QStringLiteral("QuickCustomization"));
    }
    FQuickMenu->clear();
    for (const auto& c : ActiveColumns()) {
        TGanttColumn* column = c.get();
        QAction* action = FQuickMenu->addAction(column->Caption.isEmpty() ? column->ClassName : column->Caption);
        action->setCheckable(true);
        action->setChecked(column->Visible);
        // Connected after setChecked, so filling in the current state does not trigger a refresh.
        // The action keeps a plain pointer to the column, which must therefore outlive it.
        connect(action, &QAction::toggled, this, [this, column](bool on) {
            column->Visible = on;
            FFrame->Refresh();
        });
    }
    return FQuickMenu;
}

// Removes the actions and with them their column pointers; call it before columns are destroyed.
// Does nothing until the menu has been opened once.
void TQorGanttControl::ClearQuickCustomizationMenu()
{
    if (FQuickMenu) {
        FQuickMenu->hide();
        FQuickMenu->clear();
    }
}

// The resource sheet has a focused row of its own, so switching views loses neither selection. The
// frame is told through the same call as for tasks.
void TQorGanttControl::SetResourceFocusedRow(int row)
{
    if (row == FResourceFocusedRow)
        return;
    FResourceFocusedRow = row;
    viewport()->update();
    FFrame->FocusedRowChanged();
}

void TQorGanttControl::scrollContentsBy(int, int)
{
    // The header stays in place while the rows move, so the viewport is repainted instead of
    // shifted; the painters read the new position from the scroll bar.
    viewport()->update();
}

void TQorGanttControl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The number of rows that fit depends on the height, so range and page step have to follow
    // each resize.
    UpdateScrollRange();
}
