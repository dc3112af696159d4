#pragma once
#include "Brevant280Export.h"
// Filling user-defined SQL from a form: the bind parameters of a query whose names are
// control names (or field names, or start parameters of a module form), and the text
// placeholders "<#name#>" of a statement text.
//
// A parameter or placeholder name is a control's name path, a field name or a start
// parameter. Special names: "Self" (the component itself), "modulname" (the calling form's
// class name) and names ending in "__FullTextFilter" (a grid's full-text filter). The first
// "_no_manual" in a parameter name is dropped before the look-up, so one control can feed
// several parameters.
#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;
class TDataSet;
class TQorQuery2;
class TServSQL2;

namespace TavrinUtils {

// From a form, frame or control (a module form's start parameters first, then its
// controls, then the frames it owns).
BREVANT280_EXPORT void FillQueryParamsWithFormValues(TQorQuery2* query, QObject* component, const QString& debugInfo,
                                   bool addPercent = false, bool override = false);
// From name=value lines.
BREVANT280_EXPORT void FillQueryParamsWithFormValues(TQorQuery2* query, const QStringList& strings, const QString& debugInfo,
                                   bool addPercent = false, bool override = false);
// The same for the query of an SQL component of the business layer.
BREVANT280_EXPORT void FillQueryParamsWithFormValues(TServSQL2* sql, QObject* component, const QString& debugInfo,
                                   bool addPercent = false, bool override = false);
BREVANT280_EXPORT void FillQueryParamsWithFormValues(TServSQL2* sql, const QStringList& strings, const QString& debugInfo,
                                   bool addPercent = false, bool override = false);
// From the current record of a dataset; onlyThisFields ("a;b" or "a,b") limits the fields.
BREVANT280_EXPORT void FillQueryParamsWithFormValues(TQorQuery2* query, TDataSet* dataSet, const QString& debugInfo,
                                   const QString& onlyThisFields, bool override);

// Replaces the placeholders "<#name#>" in value: Null as NULL, numbers in the C locale,
// everything else as an escaped string literal. Names not found on the component come
// from srcQuery, then from the owned frames, then from the link query (linkSQL, whose own
// placeholders are filled the same way first).
BREVANT280_EXPORT void FillStringParamsWithFormValuesOrDataSources(QString& value, QObject* component, TQorQuery2* srcQuery,
                                                 const QString& debugInfo, const QString& linkSQL = {},
                                                 bool addPercent = false);

// The value of the control, field or start parameter editName seen from frameOrForm; true
// when one was found. Never raises.
bool GetValueFromEdit(QObject* frameOrForm, const QString& editName, const QString& subName, QVariant& value,
                      bool useParamsIfEmpty);
bool GetValueFromEdit(QObject* frameOrForm, const QString& editName, QVariant& value, bool useParamsIfEmpty);
QVariant GetValueFromEdit(QObject* frameOrForm, const QString& editName, const QString& subName,
                          bool useParamsIfEmpty);
QVariant GetValueFromEdit(QObject* frameOrForm, const QString& editName, bool useParamsIfEmpty);

// A diagnostic text: the component and the value sources below it.
BREVANT280_EXPORT QString FillQuery_GetFullNameAndSubSources(QObject* component, const QString& offset = {});

// The SQL text of a placeholder value (NULL, a C-locale number or an escaped literal);
// false for a text with a NUL character, which no literal can carry.
BREVANT280_EXPORT bool PlaceholderLiteral(const QVariant& value, QString& literal);

} // namespace TavrinUtils
