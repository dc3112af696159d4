#pragma once
#include "QorPlatformGridExport.h"
// Filter criteria of a grid, compiled against one dataset and evaluated record by record.
// Each condition is checked once, when compiled, by the expression engine (field known,
// value of a fitting type); comparisons then run on the stored values without a text in
// between. "contains", "does not contain", "begins with" and "ends with" match the user's
// text literally (a '%' or '_' in it is that character, not a wildcard), case blind; an
// explicit LIKE keeps its pattern. Logic is SQL's: a condition on a missing value is
// unknown, and a record passes only when the whole filter is true.
#include "platform/grid/GridFilterCriteria.h"

#include <memory>
#include <optional>
#include <vector>

class TDataSet;

class QORPLATFORMGRID_EXPORT TGridFilterMatcher
{
public:
    // Raises EGridFilterError naming the field and the value of a condition that cannot
    // be applied to this dataset (unknown field, a value that does not fit its type).
    TGridFilterMatcher(const TGridFilterCriteria& criteria, const TDataSet& dataSet);
    ~TGridFilterMatcher();
    TGridFilterMatcher(const TGridFilterMatcher&) = delete;
    TGridFilterMatcher& operator=(const TGridFilterMatcher&) = delete;

    bool IsEmpty() const { return m_root == nullptr; }
    // True when the record at this position of the dataset's view passes.
    bool Matches(int recordIndex) const;

    struct TNode;

private:
    const TDataSet& m_ds;
    std::unique_ptr<TNode> m_root;
};
