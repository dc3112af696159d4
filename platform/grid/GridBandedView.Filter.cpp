// The filter panel of the banded grid view: header drop-downs, the filter row with its
// editor, the filter box under the rows and the filter builder.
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

// Holds the message of the last refused filter row text. A successful ApplyFilterRowText or a
// newly opened editor clears it.
const QString& TGridBandedView::FilterRowError() const { return m_impl->filter.rowError; }

TGridFilterBox* TGridBandedView::FilterBox() const { return m_impl->filter.box; }

// An empty rectangle means the column has no button. The index is checked before Column() is
// asked.
QRect TGridBandedView::FilterButtonRect(int column) const
{
    if (!m_impl->options.ShowFilterButtons || column < 0 || column >= ColumnCount() || !Column(column).Filterable)
        return {};
    const QRect header = HeaderRect(column);
    if (header.isEmpty())
        return {};
    // QRect::right() is the last pixel inside: for a header from 0 to 99 the button covers 86 to
    // 97, leaving two pixels free at the right and one at top and bottom.
    return QRect(header.right() - 13, header.top() + 1, 12, header.height() - 2);
}

// Finds the cell under a column in viewport coordinates, shifted by the scroll position: with the
// data starting at 20, a scroll of 50 and a slot at 100, the cell starts at 70. Columns below the
// first band line get an empty rectangle, which also keeps ShowFilterRowEditor from opening there.
QRect TGridBandedView::FilterRowRect(int column) const
{
    if (!m_impl->options.ShowFilterRow)
        return {};
    const int left = DataLeft() - horizontalScrollBar()->value();
    for (const TGridCellSlot& slot : m_impl->geometry.cellSlots)
        if (slot.column == column && slot.rect.top() == 0)
            return QRect(left + slot.rect.left(), FilterRowTop(), slot.rect.width(), FilterRowHeight());
    return {};
}

// Read back from the controller's filter, not from what was typed, so the row also follows changes
// made elsewhere. A column without a field shows nothing.
QString TGridBandedView::FilterRowText(int column) const
{
    const TField* field = m_impl->controller->Field(Column(column).FieldName);
    return field ? GridColumnFilter::FilterRowText(m_impl->controller->Filter(), *field) : QString();
}

void TGridBandedView::PaintFilterRow(QPainter& painter)
{
    if (!m_impl->options.ShowFilterRow)
        return;
    const QPalette& pal = palette();
    const QRect row(0, FilterRowTop(), viewport()->width(), FilterRowHeight());
    painter.fillRect(row, pal.color(QPalette::Base));
    painter.save();
    // Cells scrolled to the left would otherwise paint over the area before DataLeft(). The
    // background above is filled first, across the full width.
    painter.setClipRect(QRect(DataLeft(), row.top(), viewport()->width() - DataLeft(), row.height()));
    for (const TGridCellSlot& slot : m_impl->geometry.cellSlots) {
        if (slot.rect.top() != 0)
            continue; // one line: the columns of the first band row
        const QRect r = FilterRowRect(slot.column);
        painter.setPen(pal.color(QPalette::Mid));
        // drawRect draws one pixel past the rectangle's width and height, hence the -1.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(FilterRowText(slot.column), Qt::ElideRight, r.width() - 6));
    }
    painter.restore();
}

TGridFilterDropDown* TGridBandedView::ShowFilterDropDown(int column)
{
    if (column < 0 || column >= ColumnCount() || !Column(column).Filterable || !m_impl->controller->Field(Column(column).FieldName))
        return nullptr;
    // One drop-down at a time: the earlier one is closed before its pointer is replaced.
    if (m_impl->filter.dropDown)
        m_impl->filter.dropDown->close();
    auto* dropDown = new TGridFilterDropDown(*m_impl->controller, Column(column).FieldName, this);
    dropDown->OnCustomize = [this] { ShowFilterBuilder(); };
    const QRect header = HeaderRect(column);
    dropDown->resize(std::max(header.width(), 180), 240);
    // Placed in screen coordinates, since a popup is a window of its own.
    dropDown->move(viewport()->mapToGlobal(header.bottomLeft()));
    m_impl->filter.dropDown = dropDown;
    dropDown->show(); // a popup: it closes on any click outside, nothing waits on it
    return dropDown;
}

TGridFilterDropDown* TGridBandedView::FilterDropDown() const
{
    return m_impl->filter.dropDown;
}

bool TGridBandedView::ShowFilterRowEditor(int column)
{
    // The rectangle is tested first: an index that no slot carries gives an empty one, so Column()
    // is not asked for it.
    const QRect rect = FilterRowRect(column);
    if (rect.isEmpty() || !Column(column).Filterable || !m_impl->controller->Field(Column(column).FieldName))
        return false;
    // Must come before the new state is set, because it resets rowColumn to -1 and drops the
    // editor pointer.
    HideFilterRowEditor();
    m_impl->filter.rowError.clear();
    m_impl->filter.rowColumn = column;
    m_impl->filter.rowEditor = new QLineEdit(viewport());
    m_impl->filter.rowEditor->setObjectName(QStringLiteral("edFilterRow"));
    m_impl->filter.rowEditor->setGeometry(rect);
    m_impl->filter.rowEditor->setText(FilterRowText(column));
    m_impl->filter.rowEditor->show();
    m_impl->filter.rowEditor->setFocus();
    // Enter closes the editor only when the text was accepted. After a refusal it stays open with
    // the typed text and the error as its tooltip, ready to be corrected.
    ConnectGuarded(m_impl->filter.rowEditor, &QLineEdit::returnPressed, this, [this] {
        if (ApplyFilterRowText(m_impl->filter.rowColumn, m_impl->filter.rowEditor->text()))
            HideFilterRowEditor();
    });
    return true;
}

QLineEdit* TGridBandedView::FilterRowEditor() const
{
    return m_impl->filter.rowEditor;
}

// Closes without applying the text; ApplyFilterRowText has to be called before it. Does nothing
// when no editor is open.
void TGridBandedView::HideFilterRowEditor()
{
    if (!m_impl->filter.rowEditor)
        return;
    m_impl->filter.rowEditor->hide();
    // Deleted later because this can run inside the editor's own returnPressed signal, where a
    // direct delete would destroy the sender in mid-call.
    m_impl->filter.rowEditor->deleteLater();
    m_impl->filter.rowEditor = nullptr;
    m_impl->filter.rowColumn = -1;
    setFocus();
}

// Two kinds of failure: an unknown column or field is a caller's error and raises EGridError,
// while text the filter cannot take is the user's and gives false with the message in rowError.
bool TGridBandedView::ApplyFilterRowText(int column, const QString& text)
{
    if (column < 0 || column >= ColumnCount())
        throw EGridError(QStringLiteral("The grid has no column %1").arg(column));
    const TField* field = m_impl->controller->Field(Column(column).FieldName);
    if (!field)
        throw EGridError(QStringLiteral("The grid has no column \"%1\" to filter").arg(Column(column).FieldName));
    try {
        GridColumnFilter::ApplyFilterRowText(m_impl->controller->Filter(), *field, text);
    } catch (const EGridFilterError& e) {
        m_impl->filter.rowError = e.Message();
        if (m_impl->filter.rowEditor)
            m_impl->filter.rowEditor->setToolTip(PlainText::ToolTip(m_impl->filter.rowError));
        return false;
    }
    m_impl->filter.rowError.clear();
    // Repaints so the row shows the text as the filter now gives it back.
    viewport()->update();
    return true;
}

// False without an active controller; otherwise the dialog's own result.
bool TGridBandedView::ShowFilterBuilder()
{
    if (!m_impl->controller->Active())
        return false;
    return TGridFilterBuilder::Execute(*m_impl->controller, this);
}

void TGridBandedView::UpdateFilterBox()
{
    if (!m_impl->filter.box)
        return;
    // isHidden() tells whether the box itself was hidden. isVisible() would also be false while
    // the whole view is not on screen, and each update would then look like a change.
    const bool wasShown = !m_impl->filter.box->isHidden();
    m_impl->filter.box->UpdateFromFilter();
    // A new layout is needed only when the box appears or disappears, not when just its text
    // changes.
    if (wasShown != (FilterBoxHeight() > 0))
        Relayout();
}
