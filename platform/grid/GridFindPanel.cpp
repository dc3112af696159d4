// The find panel: its edit, its room above the rows, and the search it starts.
#include "platform/grid/GridFindPanel.h"
#include "platform/grid/GridBandedView.Private.h"

#include "platform/ui/EventBoundary.h"

#include <QLineEdit>
#include <algorithm>

TGridFindPanel::TGridFindPanel(TGridBandedView& view) : m_view(view)
{
    m_edit = new QLineEdit(&view);
    m_edit->setPlaceholderText(QStringLiteral("Suchen..."));
    m_edit->hide();
    // Every edit of the text, including the clear() in Hide(), reaches the view through this
    // connection.
    ConnectGuarded(m_edit, &QLineEdit::textChanged, &view, [&view](const QString& text) { view.ApplyFindText(text); });
}

bool TGridFindPanel::Visible() const
{
    return m_edit->isVisible();
}

void TGridFindPanel::Show()
{
    m_edit->show();
    // Height() counts only a visible edit, so the layout must be redone after show().
    m_view.m_impl->Relayout();
    m_edit->setFocus();
}

void TGridFindPanel::Hide()
{
    m_edit->clear();
    m_edit->hide();
    m_view.m_impl->Relayout();
    m_view.setFocus();
}

void TGridFindPanel::Apply(const QString& text)
{
    // The extended syntax option is read at each search, not stored here.
    const TGridBandedView::TPrivate& d = *m_view.m_impl;
    d.controller->SetFindText(text, d.options.ExtendedFindSyntax);
}

int TGridFindPanel::Height() const
{
    // The 6 pixels are the 3 above the edit set in Place() and 3 below it.
    return m_edit && m_edit->isVisible() ? m_edit->sizeHint().height() + 6 : 0;
}

void TGridFindPanel::Place(int viewWidth)
{
    // A view 200 wide gives an edit of 194; one 800 wide stops at 320.
    if (m_edit->isVisible())
        m_edit->setGeometry(3, 3, std::min(viewWidth - 6, 320), m_edit->sizeHint().height());
}
