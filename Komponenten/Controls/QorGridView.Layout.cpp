// The grid view's columns as a whole: creating them with or without the stored layout, the
// whole rebuild, the layout state the grid control reports, and the field aliases an
// opened dataset brings.
#include "Komponenten/Controls/QorGridView.h"

#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/QorMenuTarget.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Component.h"

// The nearest grid control above the view loads its default layout into it. A view outside a grid
// control reports false, as if no layout had been loaded. The hook is a replaceable function, and
// callers check it for being empty.
std::function<bool(TQorGridView&)> TQorGridView::GridLayoutLoadHook = [](TQorGridView& view) {
    for (QObject* owner = view.parent(); owner; owner = owner->parent())
        if (auto* grid = qobject_cast<TQorDBGrid2*>(owner))
            return grid->GridLayoutLoad(gltDefault, false, &view, false);
    return false;
};
// Does nothing for a view without a column handler.
std::function<void(TQorGridView&)> TQorGridView::InitColumnsHook = [](TQorGridView& view) {
    if (TQorGridViewColumnHandler* handler = view.ColumnHandler())
        handler->InitColumns();
};
std::function<void(TQorGridView&)> TQorGridView::LoadFieldAliasHook = [](TQorGridView& view) {
    TQorColumnHandler::InternalLoadFieldAlias(&view, GetFieldAliasViewTableName(view.DataSource()),
                                              TQorColumnHandler::dmCaption_Auto);
};

// Aliases are read from a database table, so without a connected DM1 the columns keep the captions
// they have.
void TQorGridDBDataController::DoActiveChanged()
{
    if (!m_view || !DataSet() || !DM1 || !DM1->Connected())
        return;
    if (TQorGridView::LoadFieldAliasHook)
        TQorGridView::LoadFieldAliasHook(*m_view);
}

// The handler learns of the new source even while the form is loading; only the marking waits for
// a finished form.
void TQorGridDBDataController::DoDataSourceChanged()
{
    if (!m_view)
        return;
    if (TQorGridViewColumnHandler* handler = m_view->ColumnHandler())
        handler->SetQuery(DataSource());
    if (Components::State(m_view) & (Components::csLoading | Components::csDesigning))
        return;
    // The link-module marks belong to the grid control that shows this view.
    if (QWidget* grid = m_view->parentWidget(); grid && qobject_cast<IQorMenuTarget*>(grid))
        TQorPopupMenu::MarkHeaderForLinkModules(grid);
}

// With a layout wanted, the result tells whether one was loaded; otherwise it is true. The update
// lock is released on the error path too, or the view would stay frozen.
bool TQorGridView::CreateAllItemsAndLayout(bool missingItemsOnly, bool loadGridLayout)
{
    // A threaded open here waits inside the open itself: a dataset never arrives half opened.
    BeginUpdate();
    try {
        CreateAllColumns(missingItemsOnly);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    if (loadGridLayout)
        return GridLayoutLoadHook && GridLayoutLoadHook(*this);
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    const bool businessObject = ds && qobject_cast<TQorClass2*>(ds);
    // A business object with an active handler sets up its own columns. Any other dataset, or an
    // inactive handler, gets the field aliases.
    if (businessObject && m_columnHandler && m_columnHandler->Active()) {
        if (InitColumnsHook)
            InitColumnsHook(*this);
    } else if (LoadFieldAliasHook) {
        LoadFieldAliasHook(*this);
    }
    return true;
}

// Columns are initialised last, after the layout was loaded, so the handler works on the columns
// as they finally stand.
void TQorGridView::LayoutUpdate()
{
    BeginUpdate();
    try {
        // Deleting from the end keeps the remaining indexes valid.
        while (ColumnCount() > 0)
            DeleteColumn(ColumnCount() - 1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    CreateAllItemsAndLayout(false, true);
    // The link-module marks belong to the grid control that shows this view.
    if (QWidget* grid = parentWidget(); grid && qobject_cast<IQorMenuTarget*>(grid))
        TQorPopupMenu::MarkHeaderForLinkModules(grid);
    if (InitColumnsHook)
        InitColumnsHook(*this);
}

// The result is the position in the enumeration: 0 no layout, 1 layout, 2 global layout, 3
// modified, 4 error. "Modified" comes from comparing the view's present layout bytes with those
// loaded.
int TQorGridView::GridLayoutState(bool loadedIsGlobal, const std::function<bool()>& storedLayoutExists) const
{
    enum { glsNoLayoutLoaded, glsLayout, glsGlobalLayout, glsModifiedLayout, glsError };
    try {
        if (!LoadedGridLayout().isEmpty()) {
            if (GetLayoutData() == LoadedGridLayoutData())
                return loadedIsGlobal ? glsGlobalLayout : glsLayout;
            return glsModifiedLayout;
        }
        // Nothing was loaded although a stored layout exists: the view differs from it and so
        // counts as modified.
        return storedLayoutExists && storedLayoutExists() ? glsModifiedLayout : glsNoLayoutLoaded;
    } catch (const std::exception&) {
        return glsError;
    }
}

// The move may have emptied a band or filled one; the index is checked because it may name no
// column.
void TQorGridView::ColumnPosChanged(int column)
{
    TGridBandedView::ColumnPosChanged(column);
    if (column >= 0 && column < ColumnCount())
        Band_Hide_IfNoColumnVisible(Column(column));
}
