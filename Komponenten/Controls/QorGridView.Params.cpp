// The view's side of the typed-parameter and special columns; the state and the work live
// in TQorGridSpecialColumns, a child of the view.
#include "Komponenten/Controls/QorGridSpecialColumns.h"
#include "Komponenten/Controls/QorGridView.h"

// The methods below that need the view's own state fetch their helper here, so they share the one
// object that belongs to this view.
TQorGridSpecialColumns& TQorGridView::SpecialColumns()
{
    return TQorGridSpecialColumns::Of(*this);
}

void TQorGridView::InitRecnoParamColumns(TGridColumn& column)
{
    SpecialColumns().InitRecnoParamColumns(column);
}

void TQorGridView::InitFieldProzFertigColumn(TGridColumn& column)
{
    SpecialColumns().InitFieldProzFertigColumn(column);
}

void TQorGridView::InitAbZuTypeColumn(TGridColumn& column)
{
    SpecialColumns().InitAbZuTypeColumn(column);
}

// Takes a pointer, unlike its neighbours, and hands it on unchecked: what null means is decided by
// the helper.
void TQorGridView::InitPrintSettingsColumn(TGridColumn* column)
{
    SpecialColumns().InitPrintSettingsColumn(column);
}

void TQorGridView::InitIconStatusColumn(TGridColumn& column)
{
    SpecialColumns().InitIconStatusColumn(column);
}

// This and the two methods below depend on the column name alone and call the helper class
// directly, without the view's helper object.
bool TQorGridView::IsIconStatusColumn(const QString& columnName)
{
    return TQorGridSpecialColumns::IsIconStatusColumn(columnName);
}

int TQorGridView::GetIconStatusIndex(const QString& columnName)
{
    return TQorGridSpecialColumns::GetIconStatusIndex(columnName);
}

int TQorGridView::GetIconStatusImageIndex(const QString& columnName)
{
    return TQorGridSpecialColumns::GetIconStatusImageIndex(columnName);
}
