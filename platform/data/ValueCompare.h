#pragma once
#include "QorPlatformDataExport.h"
// Value conversion, comparison and hashing by field type, shared by fields, locate
// indexes, client-dataset indexes and key searches, so that all of them agree on what
// "equal" and "less" mean.
#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataTypes.h"

#include <QCollator>
#include <optional>

namespace ValueCompare {

// The QVariant type a value of this field type is held in (QString, int, qlonglong,
// double, bool, QDate, TTimeOfDay, QDateTime, TTimestamp, TDecimal, QByteArray).
QMetaType StorageType(TFieldType type);

// Converts a value to the storage type of the field type; a null stays null.
// Raises EConvertError naming the value when it cannot be converted.
QORPLATFORMDATA_EXPORT QVariant Convert(TFieldType type, const QVariant& value);

// Like Convert, but answers false instead of raising.
bool TryConvert(TFieldType type, const QVariant& value, QVariant& result);

// A search key (Locate, FindKey, FindNearest, SetRange) for a field of this type: as
// Convert, except that an integer key for a floating-point field stays an integer, so
// that it is compared with the stored numbers by its exact value (2^53 + 1 matches no
// double). Compare and HashKey take both forms.
QORPLATFORMDATA_EXPORT QVariant ConvertKey(TFieldType type, const QVariant& value);
bool TryConvertKey(TFieldType type, const QVariant& value, QVariant& result);

// Orders two stored values of one field type: null first, then by value.
QORPLATFORMDATA_EXPORT int Compare(TFieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive = false);

// A text that is equal for two values exactly when they match in a locate.
QORPLATFORMDATA_EXPORT QString HashKey(TFieldType type, const QVariant& value, bool caseInsensitive);

QORPLATFORMDATA_EXPORT bool IsNumeric(TFieldType type);
// Field types held exactly as TDecimal (the server's numeric).
QORPLATFORMDATA_EXPORT bool IsDecimal(TFieldType type);
// A value as an exact decimal: decimals as they are, integers exactly, doubles by their
// shortest text, text parsed (a decimal comma accepted); nothing for anything else.
std::optional<TDecimal> ToDecimal(const QVariant& value);
// A value as a timestamp (ftTimeStamp's storage): timestamps as they are, local QDateTime
// as wall clock, other QDateTime as instants, dates at midnight, text in ISO form.
std::optional<TTimestamp> ToTimestamp(const QVariant& value);
// A value as a time of day (ftTime's storage): times as they are, QTime, the time of a
// QDateTime or TTimestamp (its wall clock, every microsecond), text as TTimeOfDay::Parse
// reads it.
QORPLATFORMDATA_EXPORT std::optional<TTimeOfDay> ToTimeOfDay(const QVariant& value);
QORPLATFORMDATA_EXPORT bool IsText(TFieldType type);

// Text in the order the user reads it: the UI locale's collation (QLocale(), see
// UiLocale), with or without case. Texts the collation calls equal are ordered by code
// unit (case folded when case is ignored): 0 only for texts that are equal as compared.
QORPLATFORMDATA_EXPORT int CollatedCompare(const QString& a, const QString& b, bool caseInsensitive);
// The collation's sort key of a text: two keys compare as the texts do by the collation.
QORPLATFORMDATA_EXPORT QCollatorSortKey CollationKey(const QString& text, bool caseInsensitive);
// Compare for the values of one field as a list shows them: text collated (as above),
// everything else as Compare.
QORPLATFORMDATA_EXPORT int DisplayCompare(TFieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive);

} // namespace ValueCompare
