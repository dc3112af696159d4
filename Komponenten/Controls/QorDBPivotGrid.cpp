/*
 * Sets the pivot grid's defaults when it is built and, on request, captions its fields; a field
 * without a field name keeps its caption.
 */
#include "Komponenten/Controls/QorDBPivotGrid.h"

#include "outside/Gorvath280/DM1.h"

#include <QFont>

TQorDBPivotGrid::TQorDBPivotGrid(QWidget* parent)
    : TGridPivotGrid(parent)
{
    setFont(QFont(QStringLiteral("Arial"), 9));
    CaseInsensitive = true;
}

void TQorDBPivotGrid::CheckCaptionHeaders()
{
    for (TPivotField& field : Fields())
        if (!field.FieldName.isEmpty())
            field.Caption = TDM1::GetFieldAlias(field.FieldName);
}
