#pragma once
// Value conversions the parser and the evaluator share. Temporal values are computed as
// day numbers counted from 1899-12-30 (fraction = time of day), as the system stores them.
#include "platform/expr/ExprTypes.h"

#include <QVariant>
#include <optional>

namespace ExprValues {
bool IsNull(const QVariant& value);
std::optional<double> ToNumber(const QVariant& value);
std::optional<double> ToDayNumber(const QVariant& value); // QDate/QTime/QDateTime, text, number
QVariant FromDayNumber(double days, ExprType type); // QDate, QTime or QDateTime by type
std::optional<QDateTime> ParseDateTime(const QString& text);
QString ToText(const QVariant& value); // bytes are read as UTF-8
std::optional<bool> ToBoolean(const QVariant& value, const QString& trueText, const QString& falseText);
// Converts a constant to the given type for comparison with a field of that type.
std::optional<QVariant> Coerce(const QVariant& value, ExprType type, const QString& trueText, const QString& falseText);
} // namespace ExprValues
