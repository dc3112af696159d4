// The find panel of the banded grid view: a line edit over the rows whose text the data
// controller searches for.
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

QLineEdit* TGridBandedView::FindEdit() const { return m_impl->find.edit; }

// The edit is shown before Relayout(), so the layout runs with the panel's new state, and focus
// comes last, when the edit has its place.
void TGridBandedView::ShowFindPanel()
{
    m_impl->find.edit->show();
    Relayout();
    m_impl->find.edit->setFocus();
}

void TGridBandedView::HideFindPanel()
{
    // Clearing text that was there emits textChanged, so anything connected to it sees the search
    // end. Reopening starts with an empty edit.
    m_impl->find.edit->clear();
    m_impl->find.edit->hide();
    Relayout();
    setFocus();
}

bool TGridBandedView::FindPanelVisible() const
{
    // Also false while the view itself is not on screen, even if the panel was opened.
    return m_impl->find.edit->isVisible();
}

void TGridBandedView::ApplyFindText(const QString& text)
{
    // The syntax option is read at each call, so changing it has no effect on a search already set
    // until the text is applied again.
    m_impl->controller->SetFindText(text, m_impl->options.ExtendedFindSyntax);
}
