// The drawing hooks of the banded grid view a derived view refines (cells through the
// custom-draw handlers, indent areas, header glyphs) and the default cell drawing; the
// painting itself is the painter's (GridViewPainter.cpp).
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
    if (info.IsGroup() || level + 1 == m_impl->IndentLevels())
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
}

void TGridBandedView::CustomDrawCell(const TGridColumn& column, TGridCellDrawInfo& cell, bool& done)
{
    if (column.OnCustomDrawCell)
        column.OnCustomDrawCell(*this, cell, done);
    if (!done && OnCustomDrawCell)
        OnCustomDrawCell(*this, cell, done);
}







const QPixmap* TGridBandedView::HeaderGlyph(int) const
{
    return nullptr;
}

void TGridBandedView::paintEvent(QPaintEvent*)
{
    m_impl->painter.Paint();
}

void TGridBandedView::DrawDataRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    m_impl->painter.DataRow(painter, row, info, rect);
}

void TGridBandedView::DrawGroupRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    m_impl->painter.GroupRow(painter, row, info, rect);
}
