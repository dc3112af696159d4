// Painting of the banded grid view: cells through the custom-draw handlers, data and group rows
// with their indent areas, headers, the group-by box, the footer and the navigator area.
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridBandedView.Private.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/grid/GridStoreEnvelope.h"
#include "platform/grid/GridValueText.h"
#include "platform/grid/GridFilterWidgets.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/PlainText.h"
#include "platform/widgets/KitControls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

QColor TGridBandedView::IndentColor(int level) const
{
    return palette().color(QPalette::Window).darker(100 + 6 * (level + 1));
}

void TGridBandedView::DefaultDrawCell(QPainter& painter, const TGridCellDrawInfo& info, TGridDrawParts parts)
{
    if (parts & gdpBackground) {
        painter.fillRect(info.Bounds, info.BrushColor);
    }
    if (parts & gdpContent) {
        painter.save();
        painter.setFont(info.Font);
        painter.setPen(info.FontColor);
        const QRect text = info.Bounds.adjusted(3, 0, -3, 0);
        if (info.Item && info.Item->Editor.Kind == GridEditorKind::Check && (info.Value.typeId() == QMetaType::Bool || info.Value.isNull())) {
            const int s = std::min(text.height() - 6, 13);
            const QRect box(text.center().x() - s / 2, text.center().y() - s / 2, s, s);
            painter.drawRect(box);
            if (info.Value.toBool()) {
                painter.drawLine(box.left() + 2, box.center().y(), box.center().x(), box.bottom() - 2);
                painter.drawLine(box.center().x(), box.bottom() - 2, box.right() - 2, box.top() + 2);
            }
        } else {
            // A number or date is shown whole or as a '###' mark (its value in the hint), never in part.
            const QString shown = GridValueText::FitText(info.Text, info.Value, painter.fontMetrics(), text.width());
            painter.drawText(text, int(info.Alignment) | Qt::TextSingleLine, shown);
        }
        painter.restore();
    }
    if ((parts & gdpFocus) && info.Focused) {
        painter.save();
        QPen pen(info.FontColor);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(info.Bounds.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void TGridBandedView::paintEvent(QPaintEvent*)
{
    EventBoundary::Run([&] {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        const int rows = m_impl->controller->RowCount();
        int y = DataTop();
        const int bottom = DataBottom();
        painter.save();
        painter.setClipRect(QRect(0, DataTop(), viewport()->width(), bottom - DataTop()));
        for (int r = TopRow(); r < rows && y < bottom; ++r) {
            const TGridRowInfo info = m_impl->controller->RowInfo(r);
            const int h = RowHeight(r);
            const QRect rect(0, y, viewport()->width(), h);
            if (info.IsGroup())
                DrawGroupRow(painter, r, info, rect);
            else
                DrawDataRow(painter, r, info, rect);
            y += h;
        }
        painter.restore();
        PaintGroupByBox(painter);
        PaintHeaders(painter);
        PaintFilterRow(painter);
        PaintFooter(painter);
        PaintNavigator(painter);
    });
}

void TGridBandedView::PaintIndicator(QPainter& painter, int row, const QRect& rect, bool group)
{
    if (!m_impl->options.ShowIndicator)
        return;
    const QRect box(0, rect.top(), m_impl->options.IndicatorWidth, rect.height());
    painter.fillRect(box, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    if (m_impl->options.CheckBoxSelection && !group) {
        const int s = std::min(box.width() - 4, 10);
        const QRect check(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawRect(check);
        if (m_impl->controller->IsRowSelected(row))
            painter.fillRect(check.adjusted(2, 2, -1, -1), palette().color(QPalette::ButtonText));
    } else if (row == m_impl->controller->FocusedRow()) {
        painter.setBrush(palette().color(QPalette::ButtonText));
        painter.setPen(Qt::NoPen);
        const QPoint c = box.center();
        const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)};
        painter.drawPolygon(tri, 3);
        painter.setBrush(Qt::NoBrush);
    }
}

void TGridBandedView::DrawIndentPart(QPainter& painter, int row, const TGridRowInfo& info, int level, const QRect& rect)
{
    painter.fillRect(rect, IndentColor(level));
    bool done = false;
    if (!m_impl->options.LevelIndentBackground.isNull()) {
        painter.drawTiledPixmap(rect, QPixmap::fromImage(m_impl->options.LevelIndentBackground));
    } else if (OnCustomDrawIndentArea) {
        TGridIndentInfo indent{row, info, level};
        painter.save();
        OnCustomDrawIndentArea(*this, painter, indent, rect, done);
        painter.restore();
    }
    // The level separator and the horizontal line belong to the grid, whatever the handler did.
    DrawIndentLines(painter, info, level, rect);
}

void TGridBandedView::DrawIndentLines(QPainter& painter, const TGridRowInfo& info, int level, const QRect& rect)
{
    // Filled one-pixel rectangles: they land inside the part (a 1-pixel pen would fall
    // half a pixel to the right, onto the first cell).
    const QColor line = palette().color(QPalette::Mid);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), line);
    if (info.IsGroup() || level + 1 == IndentLevels())
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
}

void TGridBandedView::CustomDrawCell(const TGridColumn& column, TGridCellDrawInfo& cell, bool& done)
{
    if (column.OnCustomDrawCell)
        column.OnCustomDrawCell(*this, cell, done);
    if (!done && OnCustomDrawCell)
        OnCustomDrawCell(*this, cell, done);
}

void TGridBandedView::DrawDataRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    PaintIndicator(painter, row, rect, false);
    const int indentLeft = m_impl->options.ShowIndicator ? m_impl->options.IndicatorWidth : 0;
    for (int level = 0; level < info.Level; ++level)
        DrawIndentPart(painter, row, info, level,
                       QRect(indentLeft + level * m_impl->options.IndentWidth, rect.top(), m_impl->options.IndentWidth, rect.height()));
    const int left = DataLeft() - horizontalScrollBar()->value();
    const bool selected = m_impl->controller->IsRowSelected(row);
    const bool focusedRow = row == m_impl->controller->FocusedRow();
    const QPalette& pal = palette();
    painter.save();
    painter.setClipRect(QRect(DataLeft(), rect.top(), viewport()->width() - DataLeft(), rect.height()), Qt::IntersectClip);
    for (const TGridCellSlot& slot : m_impl->geometry.cellSlots) {
        const QRect bounds = slot.rect.translated(left, rect.top());
        if (bounds.right() < DataLeft() || bounds.left() > viewport()->width())
            continue;
        const TGridColumn& column = *m_impl->columns[size_t(slot.column)];
        TGridCellDrawInfo cell;
        cell.Canvas = &painter;
        cell.Bounds = bounds;
        cell.Row = row;
        cell.RecordIndex = info.RecordIndex;
        cell.Column = slot.column;
        cell.Item = &column;
        const TField* field = m_impl->controller->Field(column.FieldName);
        cell.Value = field ? m_impl->controller->RecordValue(info.RecordIndex, *field) : QVariant();
        cell.Text = DisplayText(column, info.RecordIndex, cell.Value);
        cell.Font = font();
        cell.Alignment = column.Alignment;
        cell.Selected = selected || (focusedRow && !m_impl->controller->MultiSelect());
        cell.Focused = focusedRow && slot.column == m_impl->focusedColumn;
        cell.GridFocused = hasFocus();
        cell.BrushColor = pal.color(QPalette::Base);
        cell.FontColor = pal.color(QPalette::Text);
        if (const auto style = m_impl->styles.constFind(column.StyleName); !column.StyleName.isEmpty() && style != m_impl->styles.constEnd()) {
            if (style->Color.isValid())
                cell.BrushColor = style->Color;
            if (style->TextColor.isValid())
                cell.FontColor = style->TextColor;
            if (style->HasFont)
                cell.Font = style->Font;
        }
        if (cell.Selected) {
            cell.BrushColor = pal.color(cell.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
            cell.FontColor = pal.color(cell.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
        }
        bool done = false;
        CustomDrawCell(column, cell, done);
        if (!done)
            DefaultDrawCell(painter, cell, gdpBackground | gdpContent | gdpFocus);
        if (m_impl->options.GridLines) {
            painter.setPen(pal.color(QPalette::Midlight));
            painter.drawLine(bounds.topRight(), bounds.bottomRight());
            painter.drawLine(bounds.bottomLeft(), bounds.bottomRight());
        }
    }
    if (m_impl->options.ShowPreview && !m_impl->options.PreviewFieldName.isEmpty()) {
        const QRect preview(left, rect.top() + m_impl->geometry.columnRows * LineHeight(), m_impl->geometry.bandAreaWidth, LineHeight());
        const TField* field = m_impl->controller->Field(m_impl->options.PreviewFieldName);
        const QString text = field ? m_impl->controller->DisplayText(*field, m_impl->controller->RecordValue(info.RecordIndex, *field)) : QString();
        painter.fillRect(preview, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::PlaceholderText));
        painter.drawText(preview.adjusted(12, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, preview.width() - 15));
        painter.setPen(pal.color(QPalette::Midlight));
        painter.drawLine(preview.bottomLeft(), preview.bottomRight());
    }
    painter.restore();
}

void TGridBandedView::DrawGroupRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    PaintIndicator(painter, row, rect, true);
    const int indentLeft = m_impl->options.ShowIndicator ? m_impl->options.IndicatorWidth : 0;
    for (int level = 0; level < info.Level; ++level)
        DrawIndentPart(painter, row, info, level,
                       QRect(indentLeft + level * m_impl->options.IndentWidth, rect.top(), m_impl->options.IndentWidth, rect.height()));
    const QPalette& pal = palette();
    const int x = indentLeft + info.Level * m_impl->options.IndentWidth;
    const QRect area(x, rect.top(), rect.width() - x, rect.height());
    const bool selected = m_impl->controller->IsRowSelected(row) || row == m_impl->controller->FocusedRow();
    painter.fillRect(area, selected ? pal.color(QPalette::Highlight) : IndentColor(info.Level));
    // Expand button.
    const QRect button(x + 4, rect.center().y() - 4, 9, 9);
    painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    painter.drawRect(button);
    painter.drawLine(button.left() + 2, button.center().y(), button.right() - 2, button.center().y());
    if (!info.Expanded)
        painter.drawLine(button.center().x(), button.top() + 2, button.center().x(), button.bottom() - 2);
    // "Caption : value (summaries)"
    QString caption;
    const QList<TGridColumn*> grouped = GroupedColumns();
    const TGridColumn* column = info.Level < grouped.size() ? grouped[info.Level] : nullptr;
    const QVariant value = m_impl->controller->GroupValue(info.GroupIndex);
    if (column) {
        caption = ColumnCaption(*column) + QStringLiteral(" : ") + DisplayText(*column, -1, value);
    }
    QStringList summaries;
    for (int i = 0; i < m_impl->controller->GroupSummaries().size(); ++i) {
        const QString text = m_impl->controller->GroupSummaryText(info.GroupIndex, i);
        if (!text.isEmpty())
            summaries.append(text);
    }
    if (!summaries.isEmpty())
        caption += QStringLiteral(" (") + summaries.join(QStringLiteral(", ")) + u')';
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(area.adjusted(20, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(caption, Qt::ElideRight, area.width() - 23));
    painter.setFont(font());
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
}

void TGridBandedView::PaintGroupByBox(QPainter& painter)
{
    if (!m_impl->options.ShowGroupByBox)
        return;
    const QRect box(0, 0, viewport()->width(), GroupByBoxHeight());
    const QPalette& pal = palette();
    painter.fillRect(box, pal.color(QPalette::Dark));
    int x = 6;
    const QList<TGridColumn*> grouped = GroupedColumns();
    if (grouped.isEmpty()) {
        painter.setPen(pal.color(QPalette::BrightText));
        painter.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tr("Drag a column header here to group by that column"));
        return;
    }
    const QList<QRect> items = GroupByBoxItemRects();
    for (qsizetype i = 0; i < grouped.size(); ++i) {
        const QString text = ColumnCaption(*grouped[i]);
        const QRect item = items[i];
        painter.fillRect(item, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::ButtonText));
        painter.drawRect(item.adjusted(0, 0, -1, -1));
        painter.drawText(item, Qt::AlignCenter, text);
    }
    Q_UNUSED(x);
}

void TGridBandedView::PaintHeaders(QPainter& painter)
{
    const QPalette& pal = palette();
    const int top = GroupByBoxHeight();
    const int line = LineHeight();
    const int left = DataLeft() - horizontalScrollBar()->value();
    const QRect all(0, top, viewport()->width(), HeaderHeight());
    if (all.height() <= 0)
        return;
    painter.fillRect(all, pal.color(QPalette::Button));
    painter.save();
    painter.setClipRect(QRect(DataLeft(), top, viewport()->width() - DataLeft(), HeaderHeight()));
    int y = top;
    if (m_impl->options.ShowBandHeaders) {
        for (const TGridBandSlot& slot : m_impl->geometry.bandSlots) {
            const QRect r(left + slot.x, y, slot.width, line);
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.setPen(pal.color(QPalette::ButtonText));
            painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextSingleLine, m_impl->bands[size_t(slot.band)].Caption);
        }
        y += line;
    }
    if (m_impl->options.ShowHeaders) {
        for (const TGridCellSlot& slot : m_impl->geometry.cellSlots) {
            const TGridColumn& c = *m_impl->columns[size_t(slot.column)];
            QRect r = slot.rect.translated(left, y);
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.setPen(pal.color(QPalette::ButtonText));
            QRect text = r.adjusted(3, 0, -3, 0);
            if (m_impl->options.ShowFilterButtons && c.Filterable) {
                // The filter button: a funnel-like triangle, filled while the column filters.
                const QRect button(r.right() - 13, r.top() + 1, 12, r.height() - 2);
                const QPoint m = button.center();
                const QPoint tri[3] = {QPoint(m.x() - 4, m.y() - 2), QPoint(m.x() + 4, m.y() - 2), QPoint(m.x(), m.y() + 3)};
                const bool filtered = GridColumnFilter::IsFiltered(m_impl->controller->Filter(), c.FieldName);
                painter.setBrush(filtered ? pal.color(QPalette::Highlight) : Qt::NoBrush);
                painter.drawPolygon(tri, 3);
                painter.setBrush(Qt::NoBrush);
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
                text.setRight(text.right() - 14);
            }
            if (const QPixmap* glyph = HeaderGlyph(slot.column); glyph && !glyph->isNull()) {
                const QSize size = glyph->deviceIndependentSize().toSize();
                painter.drawPixmap(QPoint(text.left(), r.top() + (r.height() - size.height()) / 2), *glyph);
                text.setLeft(text.left() + size.width() + 2);
            }
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(ColumnCaption(c), Qt::ElideRight, text.width()));
        }
    }
    painter.restore();
    if (m_impl->options.ShowIndicator) {
        const QRect corner(0, top, DataLeft(), HeaderHeight());
        painter.fillRect(corner, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawRect(corner.adjusted(0, 0, -1, -1));
    }
}

void TGridBandedView::PaintFooter(QPainter& painter)
{
    if (!m_impl->options.ShowFooter)
        return;
    const QPalette& pal = palette();
    const QRect footer(0, DataBottom(), viewport()->width(), FooterHeight());
    painter.fillRect(footer, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(footer.topLeft(), footer.topRight());
    const int left = DataLeft() - horizontalScrollBar()->value();
    painter.save();
    painter.setClipRect(QRect(DataLeft(), footer.top(), viewport()->width() - DataLeft(), footer.height()));
    const auto& items = m_impl->controller->FooterSummaries();
    // Texts first: a sum wider than its column may use the empty footer room to its left.
    struct TFooterCell
    {
        QRect rect;
        QString text;
    };
    std::vector<TFooterCell> cells;
    for (const TGridCellSlot& slot : m_impl->geometry.cellSlots) {
        if (slot.rect.top() != 0)
            continue; // the footer shows one line: the columns of the first band row
        const TGridColumn& c = *m_impl->columns[size_t(slot.column)];
        QStringList texts;
        for (int i = 0; i < items.size(); ++i) {
            const QString owner = items[i].ColumnName.isEmpty() ? items[i].FieldName : items[i].ColumnName;
            if (owner.compare(c.Name, Qt::CaseInsensitive) == 0 || owner.compare(c.FieldName, Qt::CaseInsensitive) == 0)
                texts.append(m_impl->controller->FooterSummaryText(i));
        }
        cells.push_back({QRect(left + slot.rect.left(), footer.top() + 1, slot.rect.width(), footer.height() - 2),
                         texts.join(QStringLiteral("; "))});
    }
    std::sort(cells.begin(), cells.end(), [](const TFooterCell& a, const TFooterCell& b) { return a.rect.left() < b.rect.left(); });
    painter.setPen(pal.color(QPalette::ButtonText));
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].text.isEmpty())
            continue;
        QRect r = cells[i].rect.adjusted(3, 0, -3, 0);
        const int needed = painter.fontMetrics().horizontalAdvance(cells[i].text);
        // Widen over the empty cells to the left (never over another sum, never into the indicator).
        const int floor = i > 0 && !cells[i - 1].text.isEmpty() ? cells[i - 1].rect.right() + 4 : DataLeft() + 3;
        int reach = r.left();
        for (size_t j = i; j-- > 0 && needed > r.right() - reach + 1;) {
            if (!cells[j].text.isEmpty())
                break;
            reach = cells[j].rect.left() + 3;
        }
        r.setLeft(std::max(std::min(reach, r.left()), std::min(floor, r.left())));
        const QString shown = GridValueText::FitText(cells[i].text, QVariant(0), painter.fontMetrics(), r.width());
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

void TGridBandedView::PaintNavigator(QPainter& painter)
{
    if (!m_impl->options.ShowNavigator) {
        if (m_impl->navigator.panel)
            m_impl->navigator.panel->hide();
        return;
    }
    const QRect bar(0, DataBottom() + FooterHeight(), viewport()->width(), NavigatorHeight());
    painter.fillRect(bar, palette().color(QPalette::Button));
    SyncNavigator();
}

const QPixmap* TGridBandedView::HeaderGlyph(int) const
{
    return nullptr;
}
