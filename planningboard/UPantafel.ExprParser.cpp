/*
 * Checks an expression text by parsing it against the fields of a data set with the platform's
 * expression engine. TPlantafelExprParser keeps the text and the decimal separator of the current
 * locale and passes them to a TPlantafelFilterExpr, whose Build holds the resulting node tree and
 * lets the engine mark the fields read in the caller's bit array. A text given to the constructor
 * is parsed there, so a bad expression surfaces as an exception while the parser is being built.
 */
#include "planningboard/UPantafel.ExprParser.h"

#include "platform/expr/ExprError.h"

#include <QLocale>

TPlantafelFilterExpr::TPlantafelFilterExpr(const ExprFieldResolver& dataSet, ExprFilterOptions options,
                                           ExprParserOptions parserOptions, const QString& fieldName,
                                           QBitArray* dependentFields, bool unicodeEnabled)
    : FDataSet(dataSet)
    , FOptions(options)
    , FParserOptions(parserOptions)
    , FFieldName(fieldName)
    , FDependentFields(dependentFields)
    , FUnicodeEnabled(unicodeEnabled)
{
}

void TPlantafelFilterExpr::Build(const QString& text, QChar decimalSeparator, const QString& strTrue,
                                 const QString& strFalse)
{
    // Emptied before the parse, so that a text that fails leaves no nodes of the previous
    // expression behind.
    FNodes = ExprExpression();
    ExprParseSettings settings;
    settings.parserOptions = FParserOptions;
    settings.filterOptions = FOptions;
    settings.decimalSeparator = decimalSeparator;
    settings.trueText = strTrue;
    settings.falseText = strFalse;
    try {
        FNodes = ExprExpression::Parse(text, FDataSet, settings, FDependentFields);
    } catch (const EExprError& e) {
        // The caller skips an aggregate over a missing field and lets everything else pass.
        if (e.Kind() == ExprErrorKind::SFieldNotFound)
            throw EPlantafelExprException(e.Message());
        throw;
    }
}

TPlantafelExprParser::TPlantafelExprParser(const ExprFieldResolver& dataSet, const QString& text,
                                           ExprFilterOptions filterOptions, ExprParserOptions parserOptions,
                                           const QString& fieldName, QBitArray* dependentFields, bool unicodeEnabled)
    : FDataSet(dataSet)
    , FDecimalSeparator(QLocale().decimalPoint().at(0))
    , FStrTrue(QStringLiteral("True"))
    , FStrFalse(QStringLiteral("False"))
    , FFilter(std::make_unique<TPlantafelFilterExpr>(dataSet, filterOptions, parserOptions, fieldName, dependentFields,
                                                     unicodeEnabled))
    , FParserOptions(parserOptions)
    , FFieldName(fieldName)
    , FDependentFields(dependentFields)
    , FUnicodeEnabled(unicodeEnabled)
{
    // With an empty text the filter stays without nodes until SetExprParams brings one.
    if (!text.isEmpty())
        SetExprParams(text, filterOptions, parserOptions, fieldName);
}

void TPlantafelExprParser::SetExprParams(const QString& text, ExprFilterOptions filterOptions,
                                         ExprParserOptions parserOptions, const QString& fieldName)
{
    FText = text;
    FParserOptions = parserOptions;
    FFieldName = fieldName;
    // The filter takes its options in its constructor, so new options need a new object. It
    // replaces the old one before the parse: a reference from an earlier Filter() call ends here,
    // even if Build throws.
    FFilter = std::make_unique<TPlantafelFilterExpr>(FDataSet, filterOptions, parserOptions, fieldName,
                                                     FDependentFields, FUnicodeEnabled);
    FFilter->Build(text, FDecimalSeparator, FStrTrue, FStrFalse);
}
