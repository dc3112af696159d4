#pragma once
#include "QorPlatformDataExport.h"
// Connects datasets to the expression engine: the engine reaches a dataset's fields
// through the resolver and record adapters here (field index = position in Fields()).
#include "platform/data/DataSet.h"
#include "platform/expr/ExprExpression.h"

namespace DataSetExpr {

ExprType ToExprType(TFieldType type);

// Knows the fields of a dataset by name.
class QORPLATFORMDATA_EXPORT TFieldResolver : public ExprFieldResolver
{
public:
    explicit TFieldResolver(const TDataSet& dataSet) : m_dataSet(dataSet) {}
    std::optional<ExprFieldInfo> FindField(const QString& name) const override;

private:
    const TDataSet& m_dataSet;
};

// The dataset's current record (or the record under test while filtering).
class QORPLATFORMDATA_EXPORT TCurrentRecord : public ExprRecord
{
public:
    explicit TCurrentRecord(const TDataSet& dataSet) : m_dataSet(dataSet) {}
    QVariant FieldValue(int fieldIndex) const override;

private:
    const TDataSet& m_dataSet;
};

ExprFilterOptions ToExprOptions(TFilterOptions options);

// The filter compiler datasets use unless another one is installed.
TDataSet::TFilterCompiler DefaultFilterCompiler();

} // namespace DataSetExpr
