#pragma once
// Data types, scopes and options of the expression language.
#include <QFlags>

// The field types an expression distinguishes. A dataset maps its own field types onto
// these when it answers ExprFieldResolver::FindField.
enum class ExprType {
    Unknown, // the NULL constant, or a type no rule has fixed yet
    Boolean,
    SmallInt,
    Integer,
    Word,
    LargeInt,
    AutoInc,
    Float,
    Currency,
    Bcd,
    Date,
    Time,
    DateTime,
    TimeStamp,
    String,
    FixedChar,
    Guid,
    WideString,
    FixedWideChar,
    Blob,
    Memo,
    Graphic,
    WideMemo,
    Bytes,
    VarBytes,
    Unsupported // a field kind no expression may name (nested datasets, arrays, ...)
};

namespace ExprTypeInfo {
bool IsNumeric(ExprType type);
bool IsTemporal(ExprType type);
bool IsString(ExprType type); // narrow strings: String, FixedChar, Guid
bool IsWideString(ExprType type); // WideString, FixedWideChar
bool IsAnyString(ExprType type); // either of the two above
bool IsLargeObject(ExprType type); // Blob, Memo, Graphic, WideMemo
bool IsBytes(ExprType type);
} // namespace ExprTypeInfo

// What a node reads: row by row (Field), a whole group of rows (Aggregate), or nothing.
enum class ExprScope { Constant, Field, Aggregate };

enum class ExprParserOption {
    ExtendedSyntax = 0x01, // arithmetic and functions allowed
    Aggregate = 0x02, // the whole expression must be an aggregate
    DefaultExpression = 0x04, // the result need not be a Boolean
    FieldDependencies = 0x08 // mark the fields read in the caller's bit set
};
Q_DECLARE_FLAGS(ExprParserOptions, ExprParserOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ExprParserOptions)

enum class ExprFilterOption {
    CaseInsensitive = 0x01, // string comparisons and LIKE ignore letter case
    NoPartialCompare = 0x02 // a trailing '*' in a compared string constant is a plain character
};
Q_DECLARE_FLAGS(ExprFilterOptions, ExprFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ExprFilterOptions)
