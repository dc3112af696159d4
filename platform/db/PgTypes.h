#pragma once
#include "QorPlatformDbExport.h"
// PostgreSQL type numbers and the conversions between Qt values and the server's text
// and binary forms.
#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"

#include <QByteArray>
#include <QVariant>
#include <functional>

namespace PgTypes {

using Oid = unsigned int;

// Built-in type numbers (pg_type.oid) the layer knows by name.
enum : Oid {
    Bool = 16,
    Bytea = 17,
    Char = 18,
    Name = 19,
    Int8 = 20,
    Int2 = 21,
    Int4 = 23,
    Text = 25,
    ObjectId = 26,
    Json = 114,
    Xml = 142,
    Float4 = 700,
    Float8 = 701,
    Money = 790,
    Bpchar = 1042,
    Varchar = 1043,
    Date = 1082,
    Time = 1083,
    Timestamp = 1114,
    TimestampTz = 1184,
    Interval = 1186,
    TimeTz = 1266,
    Numeric = 1700,
    Uuid = 2950,
    Jsonb = 3802,
};

// The value type a column of the given type reads as: numeric as TDecimal, timestamp
// and timestamptz as TTimestamp, time and timetz as TTimeOfDay, the rest as plain Qt types.
QMetaType QtTypeOf(Oid type);

// One parameter as libpq takes it.
struct TPgParamValue {
    QByteArray data;
    Oid type = 0;    // 0: let the server infer it, as for an untyped literal
    int format = 0;  // 0 text, 1 binary
    bool isNull = true;
};

// A Qt value as a bound parameter: NULL for a null value, bytes as binary bytea,
// everything else as text (TDecimal, TTimestamp and TTimeOfDay exactly as the server writes them,
// doubles by their shortest exact text). Raises EConvertError for values without a
// text form and for text holding a NUL character, which the server cannot store.
TPgParamValue ToParam(const QVariant& value);

// A value as an SQL literal for the simple protocol; `quote` turns text into an escaped
// string literal (the connection's escaping). Bytes become a bytea literal.
QORPLATFORMDB_EXPORT QString ToLiteral(const QVariant& value, const std::function<QString(const QString&)>& quote);

// Parses the server's text form of a value of the given type. bytea arrives in hex form.
// Raises EConvertError for a value the client type cannot hold (a date of infinity).
QORPLATFORMDB_EXPORT QVariant FromText(Oid type, const char* text, int length);
// As FromText, naming the column in the error.
QORPLATFORMDB_EXPORT QVariant FromText(Oid type, const char* text, int length, const char* columnName);

// Raises EConvertError when the text holds a NUL character or half a surrogate pair,
// neither of which the server can store; `what` names the value.
QORPLATFORMDB_EXPORT void CheckNoNul(const QString& text, const QString& what);

QORPLATFORMDB_EXPORT QByteArray DecodeBytea(const char* text, int length);
// Dates also BC ("0044-03-15 BC" is year -44) and after 9999; invalid for anything else.
QORPLATFORMDB_EXPORT QDate ParseDate(const char* text, int length);
// time and timetz to the microsecond, 24:00:00 included; nothing for anything else.
QORPLATFORMDB_EXPORT std::optional<TTimeOfDay> ParseTime(const char* text, int length);

} // namespace PgTypes
