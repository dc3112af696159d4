#pragma once
#include "QorPlatformGridExport.h"
// One summary (count, sum, average, minimum, maximum) over the values of a column, as grid
// footers and group rows and tree-list footers show it: the values are added one by one,
// nulls count for nothing, sums are exact and the minimum and maximum order as the column
// sorts its text.
#include "platform/grid/GridDataController.h"
#include "platform/grid/GridExactSum.h"

#include <QVariant>

class QORPLATFORMGRID_EXPORT TGridSummaryAccumulator
{
public:
    // type: the column's field type (ftUnknown for values of no field); a sum or average
    // over a field type that is no number has no result.
    TGridSummaryAccumulator(TGridSummaryKind kind, TFieldType type);
    // False when no value can change the result (a sum over text, no kind): callers skip
    // reading values.
    bool WantsValues() const { return m_wants; }
    void Add(const QVariant& value);
    // Null without a value (a count is 0).
    QVariant Result() const;

private:
    TGridSummaryKind m_kind;
    TFieldType m_type;
    bool m_wants = true;
    qlonglong m_count = 0;
    TGridExactSum m_sum;
    QVariant m_best;
};
