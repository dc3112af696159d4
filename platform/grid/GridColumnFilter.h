#pragma once
#include "QorPlatformGridExport.h"
// The column side of a grid's filter criteria, shared by the header drop-downs, the filter
// row and the filter builder: the values a column offers, a user's text turned into a
// condition on a field (typed by the field, exactly: a decimal stays a decimal), and the
// conditions one column holds at the top of the criteria.
#include "platform/grid/GridFilterCriteria.h"

#include <QLocale>
#include <optional>

class TField;
class TGridDataController;

struct QORPLATFORMGRID_EXPORT TGridFilterValue
{
    QVariant Value;
    QString DisplayText;
};

// The distinct values of a column, ordered as the column sorts them.
struct QORPLATFORMGRID_EXPORT TGridFilterValueList
{
    QList<TGridFilterValue> Values; // without Null
    bool HasBlanks = false;         // some record holds Null
    bool Truncated = false;         // more distinct values than the list keeps
};

namespace GridColumnFilter {

// The drop-down keeps this many values at most; a larger list would not help anybody pick.
inline constexpr int kMaxValues = 10000;

// The distinct values of the field over every record of the dataset (not only those the
// filter lets pass: a drop-down must offer the values the filter currently hides); texts
// differing only in case are one value, as the filter treats them.
// Raises EGridError for an unknown field.
QORPLATFORMGRID_EXPORT TGridFilterValueList ValueList(const TGridDataController& controller, const QString& fieldName,
                                                      int maxValues = kMaxValues);

// The column's condition becomes "one of these values" (one value: equal, several: in
// list, none: no condition on the column); the filter becomes active. One change event.
QORPLATFORMGRID_EXPORT void SetValues(TGridFilterCriteria& criteria, const QString& fieldName,
                                      const QList<TGridFilterValue>& values);
// The column's condition becomes "is blank" or "is not blank".
QORPLATFORMGRID_EXPORT void SetBlanks(TGridFilterCriteria& criteria, const QString& fieldName, bool blanks);
// Removes every condition on the column (one change event, none when there was none).
QORPLATFORMGRID_EXPORT void Clear(TGridFilterCriteria& criteria, const QString& fieldName);
// The values the column's top-level equal or in-list condition picks (what a drop-down
// shows checked); empty when the column has no such condition.
QORPLATFORMGRID_EXPORT QList<QVariant> CheckedValues(const TGridFilterCriteria& criteria, const QString& fieldName);
// Whether any condition, also in nested groups, names the field.
QORPLATFORMGRID_EXPORT bool IsFiltered(const TGridFilterCriteria& criteria, const QString& fieldName);

// A text typed for a field as a value of the field's type: whole numbers as 64-bit
// integers, exact numerics as decimals, dates and times in the locale's short form or ISO.
// Raises EGridFilterError naming the text and the field when it is no such value.
QORPLATFORMGRID_EXPORT QVariant ValueFromText(const TField& field, const QString& text, const QLocale& locale = QLocale());
// The text ValueFromText reads back to the same value.
QORPLATFORMGRID_EXPORT QString TextFromValue(const TField& field, const QVariant& value, const QLocale& locale = QLocale());

// The filter row: a text typed under a column header as a condition. A leading operator
// ("=", "<>", "<", "<=", ">", ">=") chooses the comparison; a text of a text column with
// "%" or "_" is a like pattern, other texts of text columns match from the start; other
// columns compare for equality. Empty text: no condition (nullopt).
QORPLATFORMGRID_EXPORT std::optional<TGridFilterItem> ParseFilterRowText(const TField& field, const QString& text,
                                                                         const QLocale& locale = QLocale());
// Replaces the column's conditions by the one the text gives (none for an empty text).
// Raises EGridFilterError and changes nothing when the text is no value of the field.
QORPLATFORMGRID_EXPORT void ApplyFilterRowText(TGridFilterCriteria& criteria, const TField& field, const QString& text,
                                               const QLocale& locale = QLocale());
// The filter-row text of the column's top-level condition ("" when it has none or one the
// row cannot show); ParseFilterRowText of it gives that condition again.
QORPLATFORMGRID_EXPORT QString FilterRowText(const TGridFilterCriteria& criteria, const TField& field,
                                             const QLocale& locale = QLocale());

} // namespace GridColumnFilter
