#include "platform/data/DataSetExpr.h"

namespace DataSetExpr {

ExprType ToExprType(TFieldType type)
{
    switch (type) {
    case ftString: return ExprType::String;
    case ftWideString: return ExprType::WideString;
    case ftFixedChar: return ExprType::FixedChar;
    case ftMemo: return ExprType::Memo;
    case ftWideMemo: return ExprType::WideMemo;
    case ftSmallint: return ExprType::SmallInt;
    case ftWord: return ExprType::Word;
    case ftInteger: return ExprType::Integer;
    case ftAutoInc: return ExprType::AutoInc;
    case ftLargeint: return ExprType::LargeInt;
    case ftFloat: return ExprType::Float;
    case ftBCD: case ftFMTBCD: return ExprType::Bcd;
    case ftCurrency: return ExprType::Currency;
    case ftBoolean: return ExprType::Boolean;
    case ftDate: return ExprType::Date;
    case ftTime: return ExprType::Time;
    case ftDateTime: return ExprType::DateTime;
    case ftTimeStamp: return ExprType::TimeStamp;
    case ftBlob: return ExprType::Blob;
    case ftBytes: return ExprType::Bytes;
    case ftVarBytes: return ExprType::VarBytes;
    case ftGuid: return ExprType::Guid;
    case ftVariant: case ftUnknown: return ExprType::Unsupported;
    }
    return ExprType::Unsupported;
}

std::optional<ExprFieldInfo> TFieldResolver::FindField(const QString& name) const
{
    const TField* field = m_dataSet.FindField(name);
    if (!field)
        return std::nullopt;
    ExprFieldInfo info;
    info.index = field->Index();
    info.type = ToExprType(field->DataType());
    info.size = field->Size();
    info.calculated = field->Calculated();
    return info;
}

QVariant TCurrentRecord::FieldValue(int fieldIndex) const
{
    return m_dataSet.Fields()[fieldIndex]->Value();
}

ExprFilterOptions ToExprOptions(TFilterOptions options)
{
    ExprFilterOptions result;
    if (options.testFlag(foCaseInsensitive))
        result |= ExprFilterOption::CaseInsensitive;
    if (options.testFlag(foNoPartialCompare))
        result |= ExprFilterOption::NoPartialCompare;
    return result;
}

TDataSet::TFilterCompiler DefaultFilterCompiler()
{
    return [](TDataSet& dataSet, const QString& text, TFilterOptions options) -> TDataSet::TFilterPredicate {
        ExprParseSettings settings;
        settings.parserOptions = ExprParserOption::ExtendedSyntax;
        settings.filterOptions = ToExprOptions(options);
        auto expression = std::make_shared<ExprExpression>(
            ExprExpression::Parse(text, TFieldResolver(dataSet), settings));
        return [expression](TDataSet& ds) { return expression->Matches(TCurrentRecord(ds)); };
    };
}

} // namespace DataSetExpr
