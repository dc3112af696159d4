#pragma once
#include "Fendril280Export.h"
// The form-value routines the document reports use after a document was filed: they fill a
// report query's parameters from the form that started it and describe the value sources
// for diagnostics. The user-interface package fills both at its start-up; empty until then.
#include "platform/core/Hook.h"

#include <QString>

class QObject;
class TQorQuery2;

class FENDRIL280_EXPORT TQorReport_AfterDokumentDoks
{
public:
    TQorReport_AfterDokumentDoks() = delete;

    static Hook<void(TQorQuery2* query, QObject* component, const QString& debugInfo, bool addPercent,
                     bool overrideValues)>
        _FillQueryParamsWithFormValues;
    static Hook<QString(QObject* component, const QString& offset)> _FillQuery_GetFullNameAndSubSources;
};
