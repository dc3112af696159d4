#pragma once
#include "Vinterra280Export.h"
// The planning board's check of a user aggregate against a level data set: does the
// expression name only fields the data set has, is it a valid aggregate, and which fields
// does it read. A thin use of the platform's expression engine; it differs from the
// engine in one respect the caller relies on: a field name the data set lacks raises
// EPlantafelExprException, every other problem the engine's EExprError.
#include "platform/core/Exception.h"
#include "platform/expr/ExprExpression.h"

#include <QBitArray>
#include <memory>

// A field the data set does not have; the message is the field-not-found text.
class VINTERRA280_EXPORT EPlantafelExprException : public Exception
{
    QOR_EXCEPTION(EPlantafelExprException, Exception)
};

// Builds the node tree of one expression for a data set.
class TPlantafelFilterExpr
{
public:
    TPlantafelFilterExpr(const ExprFieldResolver& dataSet, ExprFilterOptions options, ExprParserOptions parserOptions,
                         const QString& fieldName, QBitArray* dependentFields, bool unicodeEnabled);

    // Parses the text; a previous tree is dropped first.
    void Build(const QString& text, QChar decimalSeparator, const QString& strTrue, const QString& strFalse);
    const ExprExpression& Nodes() const { return FNodes; }

private:
    const ExprFieldResolver& FDataSet;
    ExprFilterOptions FOptions;
    ExprParserOptions FParserOptions;
    QString FFieldName;
    QBitArray* FDependentFields; // the caller's, not owned
    bool FUnicodeEnabled;
    ExprExpression FNodes;
};

class VINTERRA280_EXPORT TPlantafelExprParser
{
public:
    // Parses the text at once when it is not empty; errors raise from here.
    TPlantafelExprParser(const ExprFieldResolver& dataSet, const QString& text, ExprFilterOptions filterOptions,
                         ExprParserOptions parserOptions, const QString& fieldName, QBitArray* dependentFields,
                         bool unicodeEnabled = true);

    void SetExprParams(const QString& text, ExprFilterOptions filterOptions, ExprParserOptions parserOptions,
                       const QString& fieldName);

    const TPlantafelFilterExpr& Filter() const { return *FFilter; }
    const QString& Text() const { return FText; }

private:
    const ExprFieldResolver& FDataSet;
    QChar FDecimalSeparator; // of the format settings at construction
    QString FStrTrue;
    QString FStrFalse;
    std::unique_ptr<TPlantafelFilterExpr> FFilter;
    QString FText;
    ExprParserOptions FParserOptions;
    QString FFieldName;
    QBitArray* FDependentFields; // the caller's, not owned
    bool FUnicodeEnabled;
};
