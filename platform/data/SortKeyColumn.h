#pragma once
#include "QorPlatformDataExport.h"
// One sort key's values for the records being ordered, held in a form that compares fast:
// integers, dates and wall-clock date-times as 64-bit integers, floats as doubles (NaN after
// every number), text as strings; exact numerics, times and timestamps as values that ValueCompare
// orders by every digit and microsecond. Nulls come first. Shared by the client dataset's
// index and the grid's sort so both order records the same way.
#include "platform/data/DataTypes.h"

#include <QCollator>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

struct QORPLATFORMDATA_EXPORT TSortKeyColumn
{
    enum Kind { Integer, Real, Text, Other };

    // How text compares: as stored, ignoring case, or case-folded once at load (fastest when
    // case never matters); or as the user reads it, case ignored: by the UI locale's
    // collation (sort keys made once at load), values it calls equal ordered by their
    // case-folded code units, so values that differ never mix.
    enum class TextOrder { CaseSensitive, CaseInsensitive, Folded, Collated };

    Kind kind = Other;
    TFieldType type = ftUnknown;
    bool descending = false;
    TextOrder textOrder = TextOrder::CaseSensitive;
    std::vector<qint64> integers;
    std::vector<double> reals;
    std::vector<QString> texts;
    std::vector<std::optional<QCollatorSortKey>> collationKeys;
    std::vector<QVariant> others;
    std::vector<quint8> nulls;

    // Sizes the column for count values of the field type.
    void Prepare(TFieldType fieldType, size_t count);
    // Stores the key of record i.
    void Set(size_t i, const QVariant& value);
    // -1, 0 or 1 for records a and b, descending already applied.
    int Compare(size_t a, size_t b) const;
};
