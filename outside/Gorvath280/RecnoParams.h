#pragma once
#include "Gorvath280Export.h"
// The record-parameter store of the database object: typed parameter values attached to
// records of any table (definitions in RecNoGroup, values in RecNoKeyword, one value per
// record id and parameter name).
//
// Record ids come as text, one id or several separated by ","; each must be a whole
// number. A parameter must be defined (looked up in the cached RecNoGroup, so a
// definition added in this session needs RefreshCache("RecNoGroup")). Bad input raises
// and writes nothing; a write to several records is one transaction.
#include "platform/core/Exception.h"

#include <QList>
#include <QString>

class TQorDatabase;

class GORVATH280_EXPORT IRecnoParamLoader
{
public:
    explicit IRecnoParamLoader(TQorDatabase& database) : m_database(database) {}

    // The text value of a parameter of one record; the default without a value.
    QString GetVarchar(const QString& pname, const QString& recId, const QString& defaultValue = {});
    // Enumeration values are stored as their codes.
    QString GetEnum(const QString& pname, const QString& recId, const QString& defaultValue = {}) { return GetVarchar(pname, recId, defaultValue); }
    // Writes the text as the parameter's value of each record (enumerations: the code or a
    // list of codes). keepExisting: a record that already has a value keeps it.
    void SetVarchar(const QString& pname, const QString& recIds, const QString& value, bool keepExisting);
    // Removes the parameter's value of each record.
    void Remove(const QString& pname, const QString& recIds);

    // The ids of a record-id text; raises EConvertError for anything but whole numbers.
    static QList<qint64> ParseRecIds(const QString& recIds);

private:
    void CheckDefined(const QString& pname) const;

    TQorDatabase& m_database;
};
