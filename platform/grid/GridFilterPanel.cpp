// The filter panel: header drop-downs, the filter row and its editor, the filter box, the
// builder. A row text that is no value of its column changes nothing and says why.
#include "platform/grid/GridFilterPanel.h"
#include "platform/grid/GridBandedView.Private.h"
#include "platform/grid/GridColumnFilter.h"
#include "platform/grid/GridFilterWidgets.h"

#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/PlainText.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TGridFilterPanel::TGridFilterPanel(TGridBandedView& view) : m_view(view) {}

// Can be called again: the former box is deleted and the new one takes the controller current at
// that moment. It starts hidden until PlaceBox finds something to show.
void TGridFilterPanel::AttachBox()
{
    delete m_box;
    m_box = new TGridFilterBox(*m_view.m_impl->controller, &m_view);
    m_box->OnCustomize = [this] { ShowBuilder(); };
    m_box->hide();
}

void TGridFilterPanel::UpdateBox()
{
    if (!m_box)
        return;
    // isHidden reports the box's own state even while the view itself is not on screen, where
    // isVisible would be false. It is read before the update, so that a layout is asked for only
    // when the box appears or goes.
    const bool wasShown = !m_box->isHidden();
    m_box->UpdateFromFilter();
    if (wasShown != (BoxHeight() > 0))
        m_view.m_impl->Relayout();
}

// Zero means the box is not shown. UpdateBox and PlaceBox both decide by this height, so they
// cannot disagree.
int TGridFilterPanel::BoxHeight() const
{
    return m_box && m_view.m_impl->options.ShowFilterBox && m_box->HasContent() ? m_box->sizeHint().height() : 0;
}

void TGridFilterPanel::PlaceBox()
{
    if (!m_box)
        return;
    const bool show = BoxHeight() > 0;
    m_box->CustomizeButton = m_view.m_impl->options.FilterBoxCustomizeButton;
    if (show) {
        const QRect vp = m_view.viewport()->geometry();
        // bottom() is the last row inside the viewport, hence the + 1: a viewport from 0 with
        // height 200 ends at 199 and the box starts at 200.
        m_box->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), BoxHeight());
    }
    m_box->setVisible(show);
}

// An empty rectangle means no button. For a header from x 0 to 99 the button covers 86 to 97,
// leaving two pixels at the right edge.
QRect TGridFilterPanel::ButtonRect(int column) const
{
    if (!m_view.m_impl->options.ShowFilterButtons || column < 0 || column >= m_view.ColumnCount() || !m_view.Column(column).Filterable)
        return {};
    const QRect header = m_view.HeaderRect(column);
    if (header.isEmpty())
        return {};
    return QRect(header.right() - 13, header.top() + 1, 12, header.height() - 2);
}

TGridFilterDropDown* TGridFilterPanel::ShowDropDown(int column)
{
    TGridDataController& controller = *m_view.m_impl->controller;
    if (column < 0 || column >= m_view.ColumnCount() || !m_view.Column(column).Filterable || !controller.Field(m_view.Column(column).FieldName))
        return nullptr;
    // An earlier drop-down is closed first, so the panel tracks one at a time.
    if (m_dropDown)
        m_dropDown->close();
    auto* dropDown = new TGridFilterDropDown(controller, m_view.Column(column).FieldName, &m_view);
    dropDown->OnCustomize = [this] { ShowBuilder(); };
    const QRect header = m_view.HeaderRect(column);
    // Narrow columns still get a usable list: a header of 90 pixels opens one 180 wide, a header
    // of 250 one 250 wide.
    dropDown->resize(std::max(header.width(), 180), 240);
    dropDown->move(m_view.viewport()->mapToGlobal(header.bottomLeft()));
    m_dropDown = dropDown;
    dropDown->show(); // a popup: it closes on any click outside, nothing waits on it
    return dropDown;
}

TGridFilterDropDown* TGridFilterPanel::DropDown() const
{
    return m_dropDown;
}

int TGridFilterPanel::RowHeight() const
{
    return m_view.m_impl->options.ShowFilterRow ? m_view.LineHeight() : 0;
}

// The row lies directly above the data: with data from 60 and a line height of 20 it starts at 40.
int TGridFilterPanel::RowTop() const
{
    return m_view.m_impl->DataTop() - RowHeight();
}

// Follows horizontal scrolling: with the data area at 20, a scroll of 50 and a slot at 100 the
// cell starts at 70. Columns without a slot on the first line get an empty rectangle, and so no
// editor either.
QRect TGridFilterPanel::RowRect(int column) const
{
    const TGridBandedView::TPrivate& d = *m_view.m_impl;
    if (!d.options.ShowFilterRow)
        return {};
    const int left = m_view.DataLeft() - m_view.horizontalScrollBar()->value();
    for (const TGridCellSlot& slot : d.geometry.cellSlots)
        if (slot.column == column && slot.rect.top() == 0)
            return QRect(left + slot.rect.left(), RowTop(), slot.rect.width(), RowHeight());
    return {};
}

// Worked out from the controller's filter on each call and not stored, so the row also shows
// conditions set elsewhere. An unknown field gives an empty text.
QString TGridFilterPanel::RowText(int column) const
{
    TGridDataController& controller = *m_view.m_impl->controller;
    const TField* field = controller.Field(m_view.Column(column).FieldName);
    return field ? GridColumnFilter::FilterRowText(controller.Filter(), *field) : QString();
}

void TGridFilterPanel::PaintRow(QPainter& painter) const
{
    const TGridBandedView::TPrivate& d = *m_view.m_impl;
    if (!d.options.ShowFilterRow)
        return;
    const QPalette& pal = m_view.palette();
    const int width = m_view.viewport()->width();
    const QRect row(0, RowTop(), width, RowHeight());
    painter.fillRect(row, pal.color(QPalette::Base));
    painter.save();
    // Columns scrolled to the left would otherwise be painted over the area before DataLeft.
    painter.setClipRect(QRect(m_view.DataLeft(), row.top(), width - m_view.DataLeft(), row.height()));
    for (const TGridCellSlot& slot : d.geometry.cellSlots) {
        if (slot.rect.top() != 0)
            continue; // one line: the columns of the first band row
        const QRect r = RowRect(slot.column);
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(pal.color(QPalette::Text));
        // The elide width takes off the same 3 pixels on each side as the text rectangle.
        painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(RowText(slot.column), Qt::ElideRight, r.width() - 6));
    }
    painter.restore();
}

bool TGridFilterPanel::ShowRowEditor(int column)
{
    const QRect rect = RowRect(column);
    if (rect.isEmpty() || !m_view.Column(column).Filterable || !m_view.m_impl->controller->Field(m_view.Column(column).FieldName))
        return false;
    // Must run before m_rowColumn is set, because closing an open editor resets it to -1. Text not
    // yet confirmed there is dropped.
    HideRowEditor();
    m_rowError.clear();
    m_rowColumn = column;
    m_rowEditor = new QLineEdit(m_view.viewport());
    m_rowEditor->setObjectName(QStringLiteral("edFilterRow"));
    m_rowEditor->setGeometry(rect);
    m_rowEditor->setText(RowText(column));
    m_rowEditor->show();
    m_rowEditor->setFocus();
    // A refused text leaves the editor open, so the user can correct it.
    ConnectGuarded(m_rowEditor, &QLineEdit::returnPressed, &m_view, [this] {
        if (ApplyRowText(m_rowColumn, m_rowEditor->text()))
            HideRowEditor();
    });
    return true;
}

void TGridFilterPanel::HideRowEditor()
{
    if (!m_rowEditor)
        return;
    m_rowEditor->hide();
    // Deleted later, not at once: this can run inside the editor's own returnPressed signal, which
    // still needs the object.
    m_rowEditor->deleteLater();
    m_rowEditor = nullptr;
    m_rowColumn = -1;
    m_view.setFocus();
}

// A column or field that does not exist is the caller's error and throws. A text the column cannot
// take is the user's: it returns false, with the reason kept in m_rowError and shown as the open
// editor's tooltip.
bool TGridFilterPanel::ApplyRowText(int column, const QString& text)
{
    if (column < 0 || column >= m_view.ColumnCount())
        throw EGridError(QStringLiteral("Das Raster hat keine Spalte %1").arg(column));
    TGridDataController& controller = *m_view.m_impl->controller;
    const TField* field = controller.Field(m_view.Column(column).FieldName);
    if (!field)
        throw EGridError(QStringLiteral("Das Raster hat keine Spalte \"%1\" zum Filtern").arg(m_view.Column(column).FieldName));
    try {
        GridColumnFilter::ApplyFilterRowText(controller.Filter(), *field, text);
    } catch (const EGridFilterError& e) {
        m_rowError = e.Message();
        if (m_rowEditor)
            m_rowEditor->setToolTip(PlainText::ToolTip(m_rowError));
        return false;
    }
    m_rowError.clear();
    // Repaint, since PaintRow takes its texts from the filter just changed.
    m_view.viewport()->update();
    return true;
}

// Returns false without opening anything while the controller is inactive; otherwise the result is
// the builder's own. The customize callbacks of the box and the drop-down both lead here.
bool TGridFilterPanel::ShowBuilder()
{
    TGridDataController& controller = *m_view.m_impl->controller;
    if (!controller.Active())
        return false;
    return TGridFilterBuilder::Execute(controller, &m_view);
}
