#pragma once
#include "Brevant280Export.h"
// The system's pivot grid: the grid kit's pivot over a data source, in the system's font,
// grouping text without regard to case, its data-bound fields captioned by field alias.
#include "platform/grid/GridPivot.h"

class BREVANT280_EXPORT TQorDBPivotGrid : public TGridPivotGrid
{
    Q_OBJECT

public:
    explicit TQorDBPivotGrid(QWidget* parent = nullptr);

    // Gives every data-bound field the caption of its field alias (the field name
    // without one).
    void CheckCaptionHeaders();
};
