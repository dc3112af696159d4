// The painter of the banded grid view: what the viewport shows, part by part.
#include "platform/grid/GridViewPainter.h"
#include "platform/grid/GridBandedView.Private.h"
#include "platform/grid/GridColumnFilter.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/grid/GridValueText.h"

#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

// Paints rows first, top to bottom from TopRow(), and then the fixed strips around them: group-by
// box, headers, filter row, footer and navigator. Each strip works out its own rectangle in
// viewport coordinates, so a new strip also needs its height counted in DataTop() or DataBottom(),
// or the rows will be painted underneath it.
void TGridViewPainter::Paint()
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    EventBoundary::Run([&] {
        QPainter painter(m_view.viewport());
        painter.fillRect(m_view.viewport()->rect(), m_view.palette().color(QPalette::Base));
        const int rows = d.controller->RowCount();
        const int top = d.DataTop();
        int y = top;
        const int bottom = d.DataBottom();
        const int width = m_view.viewport()->width();
        const int recordHeight = m_view.RecordHeight(); // every data row's; group rows ask their own
        painter.save();
        // The last row may start above bottom and end below it. With bottom at 300 and a row of
        // height 20 at y = 290, the clip cuts off its lower ten pixels, so the row does not run
        // into the strips below.
        painter.setClipRect(QRect(0, top, width, bottom - top));
        // Stops at the first row that starts at or below bottom, so the cost depends on the rows
        // on screen and not on RowCount().
        for (int r = m_view.TopRow(); r < rows && y < bottom; ++r) {
            const TGridRowInfo info = d.controller->RowInfo(r);
            // Group rows can differ in height from group to group, so a row's y is the running sum
            // of the heights above it and cannot be computed as index times height.
            const int h = info.IsGroup() ? m_view.GroupRowHeightOf(info.GroupIndex) : recordHeight;
            const QRect rect(0, y, width, h);
            if (info.IsGroup())
                m_view.DrawGroupRow(painter, r, info, rect);
            else
                m_view.DrawDataRow(painter, r, info, rect);
            y += h;
        }
        // The clip must be gone before the strips are painted, because they lie outside the data
        // area and would be cut away entirely.
        painter.restore();
        GroupByBox(painter);
        Headers(painter);
        d.filter.PaintRow(painter);
        Footer(painter);
        Navigator(painter);
    });
}

// Draws the indicator cell at the left edge of a row. A data row shows a check box when
// CheckBoxSelection is on and otherwise an arrow if it has the focus. A group row has no check
// box, so it gets the focus arrow in both modes.
void TGridViewPainter::Indicator(QPainter& painter, int row, const QRect& rect, bool group)
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    if (!d.options.ShowIndicator)
        return;
    // The box starts at x = 0 without the horizontal scroll offset, so the indicator stays in
    // place while the cells scroll.
    const QRect box(0, rect.top(), d.options.IndicatorWidth, rect.height());
    painter.fillRect(box, m_view.palette().color(QPalette::Button));
    painter.setPen(m_view.palette().color(QPalette::Mid));
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    if (d.options.CheckBoxSelection && !group) {
        // The box is at most 10 pixels wide and keeps 4 pixels of the indicator free: a width of
        // 20 gives 10, a width of 12 gives 8.
        const int s = std::min(box.width() - 4, 10);
        const QRect check(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
        painter.setPen(m_view.palette().color(QPalette::ButtonText));
        painter.drawRect(check);
        // drawRect's outline reaches one pixel past the rectangle. For s = 10 it runs at offsets 0
        // and 10 while this fill covers 2 to 8, which leaves a gap of one pixel on each side.
        if (d.controller->IsRowSelected(row))
            painter.fillRect(check.adjusted(2, 2, -1, -1), m_view.palette().color(QPalette::ButtonText));
    } else if (row == d.ShownFocusedRow()) {
        painter.setBrush(m_view.palette().color(QPalette::ButtonText));
        painter.setPen(Qt::NoPen);
        const QPoint c = box.center();
        const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)};
        painter.drawPolygon(tri, 3);
        // The brush has to be reset because the painter is shared: GroupRow draws its expand
        // button with drawRect right after this and would get a filled square. The pen is left at
        // NoPen, so whoever draws lines next must set one.
        painter.setBrush(Qt::NoBrush);
    }
}

// Paints one record in layers: indicator and indents at fixed positions, then the cells inside a
// clip that starts at DataLeft(), then the preview line. Cell colours build up in order from
// palette, column style and selection before the view's CustomDrawCell gets the cell.
void TGridViewPainter::DataRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    Indicator(painter, row, rect, false);
    const int indentLeft = d.options.ShowIndicator ? d.options.IndicatorWidth : 0;
    // One indent part for each group level above the row. With an indicator of 12 and an indent of
    // 16, a row at level 2 gets parts at x = 12 and x = 28.
    for (int level = 0; level < info.Level; ++level)
        m_view.DrawIndentPart(painter, row, info, level,
                       QRect(indentLeft + level * d.options.IndentWidth, rect.top(), d.options.IndentWidth, rect.height()));
    // Asked once per row, not per cell: the row's cells share them.
    const int dataLeft = m_view.DataLeft();
    const int viewWidth = m_view.viewport()->width();
    // Slot rectangles are relative to the data area, and this offset moves them into the viewport.
    // With dataLeft 30 and a scroll position of 100 it is -70, so a slot at 80 with width 60
    // covers 10 to 69 and shows from 30 on.
    const int left = dataLeft - m_view.horizontalScrollBar()->value();
    const bool selected = d.controller->IsRowSelected(row);
    const bool focusedRow = row == d.ShownFocusedRow();
    const QPalette& pal = m_view.palette();
    painter.save();
    // IntersectClip keeps the clip set by Paint. Replacing it would let a half-visible last row
    // draw below the data area.
    painter.setClipRect(QRect(dataLeft, rect.top(), viewWidth - dataLeft, rect.height()), Qt::IntersectClip);
    for (const TGridCellSlot& slot : d.geometry.cellSlots) {
        const QRect bounds = slot.rect.translated(left, rect.top());
        // Slots outside the view are skipped before their value is read, so columns scrolled out
        // of sight cost no controller calls.
        if (bounds.right() < dataLeft || bounds.left() > viewWidth)
            continue;
        const TGridColumn& column = *d.columns[size_t(slot.column)];
        TGridCellDrawInfo cell;
        cell.Canvas = &painter;
        cell.Bounds = bounds;
        cell.Row = row;
        cell.RecordIndex = info.RecordIndex;
        cell.Column = slot.column;
        cell.Item = &column;
        const TField* field = d.controller->Field(column.FieldName);
        // A column whose FieldName matches no field still goes through DisplayText and the drawing
        // hooks, with a null value.
        cell.Value = field ? d.controller->RecordValue(info.RecordIndex, *field) : QVariant();
        cell.Text = m_view.DisplayText(column, info.RecordIndex, cell.Value);
        cell.Font = m_view.font();
        cell.Alignment = column.Alignment;
        // In single selection the focused row counts as selected. With MultiSelect the focus alone
        // does not highlight a row, so the user can tell the focused row from the selected ones.
        cell.Selected = selected || (focusedRow && !d.controller->MultiSelect());
        cell.Focused = focusedRow && slot.column == d.focusedColumn;
        cell.GridFocused = m_view.hasFocus();
        cell.BrushColor = pal.color(QPalette::Base);
        cell.FontColor = pal.color(QPalette::Text);
        // A style name that is not in d.styles is ignored, and a style replaces just what it
        // defines: an invalid colour leaves the palette colour in place.
        if (const auto style = d.styles.constFind(column.StyleName); !column.StyleName.isEmpty() && style != d.styles.constEnd()) {
            if (style->Color.isValid())
                cell.BrushColor = style->Color;
            if (style->TextColor.isValid())
                cell.FontColor = style->TextColor;
            if (style->HasFont)
                cell.Font = style->Font;
        }
        // Runs after the style so that the highlight wins over the column's colours. The style's
        // font is kept in a selected row.
        if (cell.Selected) {
            cell.BrushColor = pal.color(cell.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
            cell.FontColor = pal.color(cell.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
        }
        // When the hook sets done, the default background, content and focus drawing are all
        // skipped, so the hook must have drawn whatever it wants to be seen.
        bool done = false;
        m_view.CustomDrawCell(column, cell, done);
        if (!done)
            m_view.DefaultDrawCell(painter, cell, gdpBackground | gdpContent | gdpFocus);
        // Lines come after the cell, since its background fills the bounds and would cover them.
        // They are drawn for custom drawn cells too.
        if (d.options.GridLines) {
            painter.setPen(pal.color(QPalette::Midlight));
            painter.drawLine(bounds.topRight(), bounds.bottomRight());
            painter.drawLine(bounds.bottomLeft(), bounds.bottomRight());
        }
    }
    if (d.options.ShowPreview && !d.options.PreviewFieldName.isEmpty()) {
        // The preview line lies under all column lines of the record: with columnRows 2, a line
        // height of 20 and a row top of 100 it starts at y = 140. It uses left, so it scrolls
        // sideways with the cells.
        const QRect preview(left, rect.top() + d.geometry.columnRows * m_view.LineHeight(), d.geometry.bandAreaWidth, m_view.LineHeight());
        const TField* field = d.controller->Field(d.options.PreviewFieldName);
        const QString text = field ? d.controller->DisplayText(*field, d.controller->RecordValue(info.RecordIndex, *field)) : QString();
        painter.fillRect(preview, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::PlaceholderText));
        // The 15 pixels taken off the elide width are the margins of 12 and 3 from adjusted().
        // Change them together, or the text is cut too early or runs past its rectangle.
        painter.drawText(preview.adjusted(12, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, preview.width() - 15));
        painter.setPen(pal.color(QPalette::Midlight));
        painter.drawLine(preview.bottomLeft(), preview.bottomRight());
    }
    painter.restore();
}

// Paints a group row as one bar across the viewport, starting behind its indents and not moved by
// horizontal scrolling. The bar holds the expand button and a bold caption made of column, group
// value and summaries.
void TGridViewPainter::GroupRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    Indicator(painter, row, rect, true);
    const int indentLeft = d.options.ShowIndicator ? d.options.IndicatorWidth : 0;
    for (int level = 0; level < info.Level; ++level)
        m_view.DrawIndentPart(painter, row, info, level,
                       QRect(indentLeft + level * d.options.IndentWidth, rect.top(), d.options.IndentWidth, rect.height()));
    const QPalette& pal = m_view.palette();
    const int x = indentLeft + info.Level * d.options.IndentWidth;
    const QRect area(x, rect.top(), rect.width() - x, rect.height());
    const bool selected = d.controller->IsRowSelected(row) || row == d.ShownFocusedRow();
    painter.fillRect(area, selected ? pal.color(QPalette::Highlight) : m_view.IndentColor(info.Level));
    // Expand button.
    const QRect button(x + 4, rect.center().y() - 4, 9, 9);
    painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    painter.drawRect(button);
    // The horizontal stroke alone is a minus for an expanded group. The vertical stroke below is
    // added for a collapsed one and makes it a plus.
    painter.drawLine(button.left() + 2, button.center().y(), button.right() - 2, button.center().y());
    if (!info.Expanded)
        painter.drawLine(button.center().x(), button.top() + 2, button.center().x(), button.bottom() - 2);
    // "Caption : value (summaries)"
    QString caption;
    const QList<TGridColumn*> grouped = m_view.GroupedColumns();
    // The level is the index into the grouped columns. If there is no column for it, the caption
    // is left with the summaries alone.
    const TGridColumn* column = info.Level < grouped.size() ? grouped[info.Level] : nullptr;
    const QVariant value = d.controller->GroupValue(info.GroupIndex);
    if (column) {
        // The group value belongs to no single record, so -1 is passed as the record index. An
        // override of DisplayText has to cope with that.
        caption = m_view.ColumnCaption(*column) + QStringLiteral(" : ") + m_view.DisplayText(*column, -1, value);
    }
    QStringList summaries;
    for (int i = 0; i < d.controller->GroupSummaries().size(); ++i) {
        const QString text = d.controller->GroupSummaryText(info.GroupIndex, i);
        // Empty texts are left out so that the list gets no stray separators, and with none left
        // the brackets are dropped too. A full caption reads like "City : Bonn (3, 120)".
        if (!text.isEmpty())
            summaries.append(text);
    }
    if (!summaries.isEmpty())
        caption += QStringLiteral(" (") + summaries.join(QStringLiteral(", ")) + u')';
    QFont bold = m_view.font();
    bold.setBold(true);
    // Set before fontMetrics() is asked, so the caption is measured in the bold font it is drawn
    // with. The inset of 20 clears the expand button, which ends at x + 12.
    painter.setFont(bold);
    painter.drawText(area.adjusted(20, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(caption, Qt::ElideRight, area.width() - 23));
    // This method does not save and restore the painter, so the bold font would otherwise carry
    // over into the rows and strips painted next.
    painter.setFont(m_view.font());
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
}

// Shows either a prompt, when nothing is grouped, or one button-like box per grouped column. The
// texts come from GroupedColumns() and the places from GroupByBoxItemRects().
void TGridViewPainter::GroupByBox(QPainter& painter)
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    if (!d.options.ShowGroupByBox)
        return;
    const QRect box(0, 0, m_view.viewport()->width(), d.GroupByBoxHeight());
    const QPalette& pal = m_view.palette();
    painter.fillRect(box, pal.color(QPalette::Dark));
    int x = 6;
    const QList<TGridColumn*> grouped = m_view.GroupedColumns();
    if (grouped.isEmpty()) {
        painter.setPen(pal.color(QPalette::BrightText));
        painter.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ziehen Sie einen Spaltenkopf hierher, um nach dieser Spalte zu gruppieren"));
        return;
    }
    const QList<QRect> items = m_view.GroupByBoxItemRects();
    for (qsizetype i = 0; i < grouped.size(); ++i) {
        const QString text = m_view.ColumnCaption(*grouped[i]);
        // The two lists are read in parallel, so GroupByBoxItemRects() must return at least one
        // rectangle per grouped column, in the same order.
        const QRect item = items[i];
        painter.fillRect(item, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::ButtonText));
        // One pixel is taken off because drawRect's outline reaches a pixel past its rectangle;
        // this keeps it inside the item.
        painter.drawRect(item.adjusted(0, 0, -1, -1));
        painter.drawText(item, Qt::AlignCenter, text);
    }
    Q_UNUSED(x);
}

// Paints the band line, then the column headers, and last the corner above the indicator. Inside a
// header the space is given out from the right: filter button, sort mark, and the caption with its
// glyph gets what remains.
void TGridViewPainter::Headers(QPainter& painter)
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    const QPalette& pal = m_view.palette();
    const int top = d.GroupByBoxHeight();
    const int line = m_view.LineHeight();
    // The same offset as in DataRow. The two must stay equal, or headers and cells drift apart
    // when scrolling.
    const int left = m_view.DataLeft() - m_view.horizontalScrollBar()->value();
    const QRect all(0, top, m_view.viewport()->width(), d.HeaderHeight());
    if (all.height() <= 0)
        return;
    painter.fillRect(all, pal.color(QPalette::Button));
    painter.save();
    // Keeps headers that are scrolled to the left out of the corner area. The clip has to be
    // lifted again before the corner is painted.
    painter.setClipRect(QRect(m_view.DataLeft(), top, m_view.viewport()->width() - m_view.DataLeft(), d.HeaderHeight()));
    int y = top;
    if (d.options.ShowBandHeaders) {
        for (const TGridBandSlot& slot : d.geometry.bandSlots) {
            const QRect r(left + slot.x, y, slot.width, line);
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.setPen(pal.color(QPalette::ButtonText));
            painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextSingleLine, d.bands[size_t(slot.band)].Caption);
        }
        // Column headers move down by one line when bands are shown. Without bands they start at
        // the top of the header area.
        y += line;
    }
    if (d.options.ShowHeaders) {
        for (const TGridCellSlot& slot : d.geometry.cellSlots) {
            const TGridColumn& c = *d.columns[size_t(slot.column)];
            QRect r = slot.rect.translated(left, y);
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            // The column's header style: background, text colour and font of this header only.
            const auto style = c.HeaderStyleName.isEmpty() ? d.styles.constEnd() : d.styles.constFind(c.HeaderStyleName);
            // constEnd() stands for both cases, no style name and an unknown one, so the iterator
            // may be dereferenced just where styled is true.
            const bool styled = style != d.styles.constEnd();
            if (styled && style->Color.isValid())
                painter.fillRect(r.adjusted(1, 1, -1, -1), style->Color);
            painter.setPen(styled && style->TextColor.isValid() ? style->TextColor : pal.color(QPalette::ButtonText));
            // Saved per header, so that one column's style font does not carry over to the next
            // caption.
            painter.save();
            if (styled && style->HasFont)
                painter.setFont(style->Font);
            QRect text = r.adjusted(3, 0, -3, 0);
            if (d.options.ShowFilterButtons && c.Filterable) {
                // The filter button: a funnel-like triangle, filled while the column filters.
                const QRect button(r.right() - 13, r.top() + 1, 12, r.height() - 2);
                const QPoint m = button.center();
                const QPoint tri[3] = {QPoint(m.x() - 4, m.y() - 2), QPoint(m.x() + 4, m.y() - 2), QPoint(m.x(), m.y() + 3)};
                // Asks the controller's current filter by field name, so columns that share a
                // field show the same filled or empty mark.
                const bool filtered = GridColumnFilter::IsFiltered(d.controller->Filter(), c.FieldName);
                painter.setBrush(filtered ? pal.color(QPalette::Highlight) : Qt::NoBrush);
                painter.drawPolygon(tri, 3);
                painter.setBrush(Qt::NoBrush);
                // Both r and text shrink, which puts the sort mark to the left of the button. For
                // r.right() = 99 the button covers 86 to 97, r then ends at 85 and text at 82.
                r.setRight(button.left() - 1);
                text.setRight(r.right() - 3);
            }
            if (c.SortOrder != TGridSortOrder::None) {
                // Sort mark: a small triangle at the right, pointing up for ascending.
                const QPoint m(r.right() - 8, r.center().y());
                const bool up = c.SortOrder == TGridSortOrder::Ascending;
                const QPoint tri[3] = {QPoint(m.x() - 4, up ? m.y() + 2 : m.y() - 2), QPoint(m.x() + 4, up ? m.y() + 2 : m.y() - 2),
                                       QPoint(m.x(), up ? m.y() - 3 : m.y() + 3)};
                painter.setBrush(pal.color(QPalette::ButtonText));
                painter.drawPolygon(tri, 3);
                painter.setBrush(Qt::NoBrush);
                // Makes room for the mark. Continuing with r ending at 85, the triangle spans 73
                // to 81 and the caption ends at 68.
                text.setRight(text.right() - 14);
            }
            if (const QPixmap* glyph = m_view.HeaderGlyph(slot.column); glyph && !glyph->isNull()) {
                // The logical size is needed here: a pixmap 32 pixels wide with a device pixel
                // ratio of 2 takes up 16 units of the header.
                const QSize size = glyph->deviceIndependentSize().toSize();
                painter.drawPixmap(QPoint(text.left(), r.top() + (r.height() - size.height()) / 2), *glyph);
                text.setLeft(text.left() + size.width() + 2);
            }
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(m_view.ColumnCaption(c), Qt::ElideRight, text.width()));
            painter.restore();
        }
    }
    painter.restore();
    if (d.options.ShowIndicator) {
        // Covers everything left of the data, including the indent columns, because DataLeft() is
        // its width.
        const QRect corner(0, top, m_view.DataLeft(), d.HeaderHeight());
        painter.fillRect(corner, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawRect(corner.adjusted(0, 0, -1, -1));
    }
}

// Paints one line of summaries under the columns in three passes: collect the texts per column,
// order the cells from left to right, then draw each text right-aligned, widened to the left where
// its column is too narrow.
void TGridViewPainter::Footer(QPainter& painter)
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    if (!d.options.ShowFooter)
        return;
    const QPalette& pal = m_view.palette();
    const QRect footer(0, d.DataBottom(), m_view.viewport()->width(), d.FooterHeight());
    painter.fillRect(footer, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(footer.topLeft(), footer.topRight());
    const int left = m_view.DataLeft() - m_view.horizontalScrollBar()->value();
    painter.save();
    painter.setClipRect(QRect(m_view.DataLeft(), footer.top(), m_view.viewport()->width() - m_view.DataLeft(), footer.height()));
    const auto& items = d.controller->FooterSummaries();
    // Texts first: a sum wider than its column may use the empty footer room to its left.
    struct TFooterCell
    {
        QRect rect;
        QString text;
    };
    std::vector<TFooterCell> cells;
    for (const TGridCellSlot& slot : d.geometry.cellSlots) {
        if (slot.rect.top() != 0)
            continue; // the footer shows one line: the columns of the first band row
        const TGridColumn& c = *d.columns[size_t(slot.column)];
        QStringList texts;
        for (int i = 0; i < items.size(); ++i) {
            // ColumnName decides where a summary appears, and FieldName is the fallback. The
            // result is compared with both the column's name and its field, so two columns on the
            // same field both show the sum.
            const QString owner = items[i].ColumnName.isEmpty() ? items[i].FieldName : items[i].ColumnName;
            if (owner.compare(c.Name, Qt::CaseInsensitive) == 0 || owner.compare(c.FieldName, Qt::CaseInsensitive) == 0)
                texts.append(d.controller->FooterSummaryText(i));
        }
        // Cells without text are kept in the list, since they are the free room that a wide
        // neighbour may use.
        cells.push_back({QRect(left + slot.rect.left(), footer.top() + 1, slot.rect.width(), footer.height() - 2),
                         texts.join(QStringLiteral("; "))});
    }
    // The widening below treats cells[i - 1] as the left neighbour, which holds only after sorting
    // by position.
    std::sort(cells.begin(), cells.end(), [](const TFooterCell& a, const TFooterCell& b) { return a.rect.left() < b.rect.left(); });
    painter.setPen(pal.color(QPalette::ButtonText));
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].text.isEmpty())
            continue;
        QRect r = cells[i].rect.adjusted(3, 0, -3, 0);
        const int needed = painter.fontMetrics().horizontalAdvance(cells[i].text);
        // Widen over the empty cells to the left (never over another sum, never into the indicator).
        const int floor = i > 0 && !cells[i - 1].text.isEmpty() ? cells[i - 1].rect.right() + 4 : m_view.DataLeft() + 3;
        int reach = r.left();
        // Walks left over empty cells until the text fits. With columns at 0, 60 and 120, each 60
        // wide, a text of 90 in the third starts with 123 to 176, which is 54 pixels. One step
        // sets reach to 63, giving 114, and the loop ends.
        for (size_t j = i; j-- > 0 && needed > r.right() - reach + 1;) {
            if (!cells[j].text.isEmpty())
                break;
            reach = cells[j].rect.left() + 3;
        }
        // floor limits how far the text may widen to the left, but it does not push the text out
        // of its own column: for a cell already scrolled past the indicator edge, r.left() stays
        // and the clip cuts it.
        r.setLeft(std::max(std::min(reach, r.left()), std::min(floor, r.left())));
        // QVariant(0) tells FitText to treat the text as a number, so a sum that does not fit
        // becomes '#' signs. Cut with an ellipsis, it could be read as a smaller amount.
        const QString shown = GridValueText::FitText(cells[i].text, QVariant(0), painter.fontMetrics(), r.width());
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

// Fills the strip below the footer and then lets SyncNavigator() bring the navigator in line with
// it.
void TGridViewPainter::Navigator(QPainter& painter)
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    if (!d.options.ShowNavigator) {
        // The panel is hidden explicitly, because painting over its place would not remove it. It
        // may still be null here.
        if (d.navigator.panel)
            d.navigator.panel->hide();
        return;
    }
    const QRect bar(0, d.DataBottom() + d.FooterHeight(), m_view.viewport()->width(), d.NavigatorHeight());
    painter.fillRect(bar, m_view.palette().color(QPalette::Button));
    d.SyncNavigator();
}
