// The navigator of the banded grid view: its buttons bound to the rows and the dataset.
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

// Counts from one for the reader: focused row 4 of 10 gives "5 / 10". Without rows it is "0 / 0",
// and a focused row of -1 also shows as 0.
QString TGridBandedView::NavigatorText() const
{
    const int rows = m_impl->controller->RowCount();
    const int focused = rows > 0 ? m_impl->controller->FocusedRow() + 1 : 0;
    return QStringLiteral("%1 / %2").arg(focused).arg(rows);
}

// Builds the panel on the first call, then on each call places it, sets the buttons from the rows
// and the dataset state, and shows it. Since it ends by showing the panel, call it only when the
// navigator should be seen.
void TGridBandedView::TPrivate::SyncNavigator()
{
    if (!navigator.panel) {
        navigator.panel = new QWidget(q.viewport());
        auto* layout = new QHBoxLayout(navigator.panel);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(4);
        navigator.bar = new TNavigatorBar(navigator.panel);
        navigator.bar->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh});
        navigator.info = new QLabel(navigator.panel);
        navigator.info->setTextFormat(Qt::PlainText);
        layout->addWidget(navigator.bar);
        layout->addWidget(navigator.info);
        layout->addStretch(1);
        // Connected once, inside the creation block; connecting on each call would run a click
        // several times.
        ConnectGuarded(navigator.bar, &TNavigatorBar::ButtonClicked, &q, [this](int kind, Qt::KeyboardModifiers) {
            q.NavigatorClick(kind);
        });
    }
    navigator.panel->setGeometry(0, DataBottom() + FooterHeight(), q.viewport()->width(), NavigatorHeight());
    const int rows = controller->RowCount();
    const int row = controller->FocusedRow();
    TDataSet* ds = controller->DataSet();
    // Without a dataset these flags are all false, which leaves just the four movement buttons to
    // depend on the row count.
    const bool editing = ds && (ds->State() == dsEdit || ds->State() == dsInsert);
    const bool browse = ds && ds->State() == dsBrowse;
    const bool canModify = ds && options.Editing && ds->CanModify();
    const bool hasRecord = ds && !ds->IsEmpty();
    // In the first row of several, first and prior are off; in the last, next and last are off. A
    // single row turns off all four.
    navigator.bar->SetButtonEnabled(nbFirst, rows > 0 && row > 0);
    navigator.bar->SetButtonEnabled(nbPrior, rows > 0 && row > 0);
    navigator.bar->SetButtonEnabled(nbNext, rows > 0 && row < rows - 1);
    navigator.bar->SetButtonEnabled(nbLast, rows > 0 && row < rows - 1);
    navigator.bar->SetButtonEnabled(nbInsert, canModify);
    navigator.bar->SetButtonEnabled(nbDelete, canModify && hasRecord);
    // Needs browse state, so it goes off once a record is being edited, while delete stays
    // available.
    navigator.bar->SetButtonEnabled(nbEdit, canModify && browse && hasRecord);
    navigator.bar->SetButtonEnabled(nbPost, editing);
    navigator.bar->SetButtonEnabled(nbCancel, editing);
    navigator.bar->SetButtonEnabled(nbRefresh, browse);
    navigator.info->setText(q.NavigatorText());
    navigator.panel->show();
}

// Checks the limits again instead of relying on the buttons being disabled, so it can also be
// called directly with a kind.
void TGridBandedView::NavigatorClick(int kind)
{
    TDataSet* ds = m_impl->controller->DataSet();
    const int rows = m_impl->controller->RowCount();
    const int row = m_impl->controller->FocusedRow();
    switch (kind) {
    case nbFirst: if (rows > 0) SetFocusedRow(0); break;
    case nbPrior: if (row > 0) SetFocusedRow(row - 1); break;
    case nbNext: if (row < rows - 1) SetFocusedRow(row + 1); break;
    case nbLast: if (rows > 0) SetFocusedRow(rows - 1); break;
    // The open cell editor is closed with its value kept before a new record starts.
    case nbInsert: HideEditor(true); if (ds) ds->Insert(); break;
    case nbDelete:
        // The editor's value is dropped, since its record is about to go.
        HideEditor(false);
        // A handler that returns true has dealt with the deletion itself, so the dataset's own
        // Delete is skipped. With no handler, or false, the current record is deleted if there is
        // one.
        if (!(OnNavigatorDelete && OnNavigatorDelete(*this)) && ds && !ds->IsEmpty())
            ds->Delete();
        break;
    case nbEdit: if (ds) ds->Edit(); break;
    // The state is read after the editor has closed, because closing it can change the dataset;
    // Post is called only for a record still being edited or inserted.
    case nbPost: HideEditor(true); if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Post(); break;
    case nbCancel: HideEditor(false); if (ds) ds->Cancel(); break;
    case nbRefresh: HideEditor(true); if (ds) ds->Refresh(); break;
    default: break;
    }
    // Only refreshes an existing panel. Without this test a call from code would create and show a
    // navigator that was not there.
    if (m_impl->navigator.panel)
        m_impl->SyncNavigator();
    viewport()->update();
}
