// In-place editing in the banded grid view: the editor a column asks for and the hooks a
// derived view refines; the work itself is the editing controller's (GridEditController.cpp).
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridBandedView.Private.h"

bool TGridBandedView::Editing() const { return m_impl->editing.Editing(); }

int TGridBandedView::EditColumn() const { return m_impl->editing.Column(); }

int TGridBandedView::EditRow() const { return m_impl->editing.Row(); }

QWidget* TGridBandedView::Editor() const { return m_impl->editing.Editor(); }

bool TGridBandedView::ShowEditor() { return m_impl->editing.Show(); }

// NavigatorClick passes true before inserting, posting or refreshing, and false before deleting or
// cancelling.
void TGridBandedView::HideEditor(bool post) { m_impl->editing.Hide(post); }

// The first answer wins: the column's own handler, then the view's, then the column's fixed
// description. A handler declines by returning null. The result is a reference to what the handler
// pointed to, so that description must outlive the call.
const TGridEditorDescription& TGridBandedView::EditorFor(const TGridColumn& column, int recordIndex) const
{
    // The handlers take a view they may change, though this method is const.
    auto& self = const_cast<TGridBandedView&>(*this);
    if (column.OnGetProperties)
        if (const TGridEditorDescription* d = column.OnGetProperties(self, column, recordIndex))
            return *d;
    if (OnGetProperties)
        if (const TGridEditorDescription* d = self.OnGetProperties(self, column, recordIndex))
            return *d;
    return column.Editor;
}

// The base view supplies no editor of its own; a derived view overrides this to return one.
std::unique_ptr<TGridCellEditor> TGridBandedView::CreateCellEditor(const TGridColumn&, const TGridEditorDescription&,
                                                                   TField*, QWidget*)
{
    return nullptr;
}

bool TGridBandedView::EditKeyDown(QWidget*, QKeyEvent&)
{
    return false;
}

void TGridBandedView::EditKeyUp(QWidget*, QKeyEvent&) {}

void TGridBandedView::EditorClosed(QWidget*, bool) {}

// Returning true stops the event before it reaches the watched object, so the controller gets
// first choice.
bool TGridBandedView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_impl->editing.FilterKey(watched, event))
        return true;
    return QAbstractScrollArea::eventFilter(watched, event);
}
