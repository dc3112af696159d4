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
#include <QDate>
#include <QString>
#include <QVariant>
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
QORPLATFORMDATA_EXPORT int CompareGeneral(TFieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive);
inline int Compare(TFieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive = false)
{
    // Indexes, groups and searches compare stored key values millions of times: two
    // non-null values held in the field's own storage type are compared in place, without
    // converting either. Everything else takes the general path (same order).
    if (!a.data_ptr().is_null && !b.data_ptr().is_null) {
        const int ta = a.typeId();
        if (ta == b.typeId()) {
            switch (type) {
            case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
                if (ta == QMetaType::Int) {
                    const int x = *static_cast<const int*>(a.constData()), y = *static_cast<const int*>(b.constData());
                    return x < y ? -1 : (x > y ? 1 : 0);
                }
                if (ta == QMetaType::LongLong) {
                    const qlonglong x = *static_cast<const qlonglong*>(a.constData());
                    const qlonglong y = *static_cast<const qlonglong*>(b.constData());
                    return x < y ? -1 : (x > y ? 1 : 0);
                }
                break;
            case ftDate:
                if (ta == QMetaType::QDate) {
                    const QDate& x = *static_cast<const QDate*>(a.constData());
                    const QDate& y = *static_cast<const QDate*>(b.constData());
                    return x < y ? -1 : (x > y ? 1 : 0);
                }
                break;
            case ftTimeStamp:
                if (ta == QMetaType::fromType<TTimestamp>().id())
                    return static_cast<const TTimestamp*>(a.constData())->Compare(*static_cast<const TTimestamp*>(b.constData()));
                break;
            case ftString: case ftWideString: case ftFixedChar: case ftMemo: case ftWideMemo:
                if (ta == QMetaType::QString) {
                    const int c = QString::compare(*static_cast<const QString*>(a.constData()),
                                                   *static_cast<const QString*>(b.constData()),
                                                   caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
                    return c < 0 ? -1 : (c > 0 ? 1 : 0);
                }
                break;
            default: break;
            }
        }
    }
    return CompareGeneral(type, a, b, caseInsensitive);
}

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
