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

QString TGridBandedView::NavigatorText() const
{
    const int rows = m_impl->controller->RowCount();
    const int focused = rows > 0 ? m_impl->controller->FocusedRow() + 1 : 0;
    return QStringLiteral("%1 / %2").arg(focused).arg(rows);
}

void TGridBandedView::SyncNavigator()
{
    if (!m_impl->navigator.panel) {
        m_impl->navigator.panel = new QWidget(viewport());
        auto* layout = new QHBoxLayout(m_impl->navigator.panel);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(4);
        m_impl->navigator.bar = new TNavigatorBar(m_impl->navigator.panel);
        m_impl->navigator.bar->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh});
        m_impl->navigator.info = new QLabel(m_impl->navigator.panel);
        m_impl->navigator.info->setTextFormat(Qt::PlainText);
        layout->addWidget(m_impl->navigator.bar);
        layout->addWidget(m_impl->navigator.info);
        layout->addStretch(1);
        ConnectGuarded(m_impl->navigator.bar, &TNavigatorBar::ButtonClicked, this, [this](int kind, Qt::KeyboardModifiers) {
            NavigatorClick(kind);
        });
    }
    m_impl->navigator.panel->setGeometry(0, DataBottom() + FooterHeight(), viewport()->width(), NavigatorHeight());
    const int rows = m_impl->controller->RowCount();
    const int row = m_impl->controller->FocusedRow();
    TDataSet* ds = m_impl->controller->DataSet();
    const bool editing = ds && (ds->State() == dsEdit || ds->State() == dsInsert);
    const bool browse = ds && ds->State() == dsBrowse;
    const bool canModify = ds && m_impl->options.Editing && ds->CanModify();
    const bool hasRecord = ds && !ds->IsEmpty();
    m_impl->navigator.bar->SetButtonEnabled(nbFirst, rows > 0 && row > 0);
    m_impl->navigator.bar->SetButtonEnabled(nbPrior, rows > 0 && row > 0);
    m_impl->navigator.bar->SetButtonEnabled(nbNext, rows > 0 && row < rows - 1);
    m_impl->navigator.bar->SetButtonEnabled(nbLast, rows > 0 && row < rows - 1);
    m_impl->navigator.bar->SetButtonEnabled(nbInsert, canModify);
    m_impl->navigator.bar->SetButtonEnabled(nbDelete, canModify && hasRecord);
    m_impl->navigator.bar->SetButtonEnabled(nbEdit, canModify && browse && hasRecord);
    m_impl->navigator.bar->SetButtonEnabled(nbPost, editing);
    m_impl->navigator.bar->SetButtonEnabled(nbCancel, editing);
    m_impl->navigator.bar->SetButtonEnabled(nbRefresh, browse);
    m_impl->navigator.info->setText(NavigatorText());
    m_impl->navigator.panel->show();
}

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
    case nbInsert: HideEditor(true); if (ds) ds->Insert(); break;
    case nbDelete:
        HideEditor(false);
        if (!(OnNavigatorDelete && OnNavigatorDelete(*this)) && ds && !ds->IsEmpty())
            ds->Delete();
        break;
    case nbEdit: if (ds) ds->Edit(); break;
    case nbPost: HideEditor(true); if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Post(); break;
    case nbCancel: HideEditor(false); if (ds) ds->Cancel(); break;
    case nbRefresh: HideEditor(true); if (ds) ds->Refresh(); break;
    default: break;
    }
    if (m_impl->navigator.panel)
        SyncNavigator();
    viewport()->update();
}
