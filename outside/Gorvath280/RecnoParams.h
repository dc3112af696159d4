#pragma once
#include "Gorvath280Export.h"
// The record-parameter store of the database object: typed parameter values attached to
// records of any table (definitions in RecNoGroup, values in RecNoKeyword, one value per
// record id and parameter name).
//
// Record ids come as text, one id or several separated by ",", or as a list of texts;
// each must be a whole number. They travel to the server as one bound text[] parameter,
// never spliced into the statement. A parameter must be defined (looked up in the cached
// RecNoGroup, so a definition added in this session needs RefreshCache("RecNoGroup")).
// Bad input raises and writes nothing; a write to several records is one statement.
//
// Values are stored as text in one form that every reader here reads back: booleans as
// "True"/"False", numbers as the server writes them (exact decimals, never through a
// double), timestamps and dates as the server's ISO text. A stored text that does not
// read as the type asked for raises with the parameter's name.
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TQorDatabase;

class GORVATH280_EXPORT IRecnoParamLoader
{
public:
    explicit IRecnoParamLoader(TQorDatabase& database) : m_database(database) {}

    // --- reads (one record; the default without a value or for an empty one)
    // The text value of a parameter of one record; the default without a value.
    QString GetVarchar(const QString& pname, const QString& recId, const QString& defaultValue = {});
    // Enumeration values are stored as their codes.
    QString GetEnum(const QString& pname, const QString& recId, const QString& defaultValue = {}) { return GetVarchar(pname, recId, defaultValue); }
    bool GetBoolean(const QString& pname, const QString& recId, bool defaultValue = false);
    qint64 GetInteger(const QString& pname, const QString& recId, qint64 defaultValue = 0);
    TDecimal GetNumeric(const QString& pname, const QString& recId, const TDecimal& defaultValue = {});
    // Nothing without a value (and no default given).
    std::optional<TTimestamp> GetTimestamp(const QString& pname, const QString& recId,
                                           std::optional<TTimestamp> defaultValue = std::nullopt);
    // The date part of the stored value.
    std::optional<TTimestamp> GetDate(const QString& pname, const QString& recId,
                                      std::optional<TTimestamp> defaultValue = std::nullopt);

    // --- writes (one record or several)
    // Writes the text as the parameter's value of each record (enumerations: the code or a
    // list of codes). keepExisting: a record that already has a value keeps it.
    void SetVarchar(const QString& pname, const QString& recIds, const QString& value, bool keepExisting);
    void SetVarchar(const QString& pname, const QStringList& recIds, const QString& value, bool keepExisting);
    void SetBoolean(const QString& pname, const QStringList& recIds, bool value, bool keepExisting = false);
    void SetInteger(const QString& pname, const QStringList& recIds, qint64 value, bool keepExisting = false);
    void SetNumeric(const QString& pname, const QStringList& recIds, const TDecimal& value, bool keepExisting = false);
    // Also used for dates (a timestamp at midnight).
    void SetTimestamp(const QString& pname, const QStringList& recIds, const TTimestamp& value, bool keepExisting = false);
    // Removes the parameter's value of each record.
    void Remove(const QString& pname, const QString& recIds);
    void Remove(const QString& pname, const QStringList& recIds);

    // The ids of a record-id text; raises EConvertError for anything but whole numbers.
    static QList<qint64> ParseRecIds(const QString& recIds);
    static QList<qint64> ParseRecIds(const QStringList& recIds);

    // The stored forms of typed values (and their readers), shared with the callers that
    // show them.
    static QString BooleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
    static std::optional<bool> ReadBoolean(const QString& text);

private:
    void CheckDefined(const QString& pname) const;
    // The stored text of one record; nothing without a value.
    std::optional<QString> storedText(const QString& pname, const QString& recId);
    void write(const QString& pname, const QList<qint64>& ids, const QString& value, bool keepExisting);
    [[noreturn]] static void badValue(const QString& pname, const QString& text, const char* type);

    TQorDatabase& m_database;
};
