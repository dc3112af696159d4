#pragma once
// How the expression engine reaches fields. The engine knows no dataset: whoever parses
// or evaluates an expression implements these small interfaces over its own rows.
//
//  * ExprFieldResolver is asked once per field name while parsing. It answers the field's
//    index (any non-negative number the implementer chooses, usually the field's position;
//    it is handed back unchanged when values are read, and it is the bit set in the
//    dependency set), its type and whether it is calculated.
//  * ExprRecord gives one row's value of a field by that index. A SQL NULL is a null
//    QVariant. Expected payloads: bool, integers/double (also for Currency and Bcd),
//    QDate / TTimeOfDay / QDateTime / TTimestamp for the temporal types, QString for strings and memos
//    (QByteArray is accepted for blobs and memos and read as UTF-8).
//  * ExprRecordGroup gives the rows of one group for aggregates: their number and a value
//    by row and field index.
//
// All three are only borrowed for the duration of the call that receives them.
#include "platform/expr/ExprTypes.h"

#include <QString>
#include <QVariant>
#include <optional>

struct ExprFieldInfo
{
    int index = -1;
    ExprType type = ExprType::Unknown;
    int size = 0; // declared size of string fields, 0 when unknown
    bool calculated = false; // a calculated field: no aggregate may read it
};

class ExprFieldResolver
{
public:
    virtual ~ExprFieldResolver() = default;
    // The field of that name, or nothing when there is none (the parser then raises the
    // field-not-found error).
    virtual std::optional<ExprFieldInfo> FindField(const QString& name) const = 0;
};

class ExprRecord
{
public:
    virtual ~ExprRecord() = default;
    virtual QVariant FieldValue(int fieldIndex) const = 0;
};

class ExprRecordGroup
{
public:
    virtual ~ExprRecordGroup() = default;
    virtual qsizetype RecordCount() const = 0;
    virtual QVariant FieldValue(qsizetype row, int fieldIndex) const = 0;
};
