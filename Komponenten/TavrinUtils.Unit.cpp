/*
 * Connects this package with packages below it, which call up into it through function hooks.
 * InitializeUnit logs the load, sets up the dialog routines, fills the hooks with small forwarding
 * lambdas and sets up the GrundForm part. FinalizeUnit logs the unload and takes all of this back,
 * so the two must be kept in step: a hook added to one belongs in the other.
 */
#include "Komponenten/TavrinUtils.Unit.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormValues.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/TavrinUtils.h"
#include "outside/Fendril280/UQorReport_AfterDokumentDoks.h"
#include "outside/Fendril280/UTavrinPython.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <dlfcn.h>

namespace TavrinUtils {

// Asks the dynamic linker which file holds this function's own address, so the name is right
// whatever program loaded the package. Empty if the linker can't tell.
QString PackageFileName()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&PackageFileName), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).fileName();
}

void InitializeUnit()
{
    UQorRtl::Utils::DoLoadLog(QStringLiteral("LOAD"), PackageFileName());
    // The dialog routines (RaiseQuestionYes ... RaiseQuestionEx and the business layer's
    // question record).
    InitializeDialogs();
    RtlDialog::FGetValueFromEdit = [](QObject* frameOrForm, const QString& editName, const QString& subName,
                                      QVariant& value, bool includeParamsIfEmpty) {
        return GetValueFromEdit(frameOrForm, editName, subName, value, includeParamsIfEmpty);
    };
    // The parameters come as one text; they are split into arguments, never run by a shell.
    TavrinCommon::_DoExecuteAndWait = [](const QString& fileName, const QString& parameters, bool wait) {
        // splitCommand respects double quotes: a "b c" gives the two arguments a and b c. Without
        // waiting, the call returns -1 at once instead of an exit code.
        return DoExecuteAndWait(fileName, QProcess::splitCommand(parameters),
                                wait ? TExecuteOptions() : TExecuteOptions(eoNoWait));
    };
    TTavrinPython::_GetValueFromEdit = [](QObject* frameOrForm, const QString& editName, const QString& subName,
                                          QVariant& value, bool includeParamsIfEmpty) {
        return GetValueFromEdit(frameOrForm, editName, subName, value, includeParamsIfEmpty);
    };
    // One lambda serves both hooks below, so the Python side and the reports fill queries alike.
    const auto fillQuery = [](TQorQuery2* query, QObject* component, const QString& debugInfo, bool addPercent,
                              bool overrideValues) {
        FillQueryParamsWithFormValues(query, component, debugInfo, addPercent, overrideValues);
    };
    TTavrinPython::_FillQueryParamsWithFormValues = fillQuery;
    TQorReport_AfterDokumentDoks::_FillQueryParamsWithFormValues = fillQuery;
    TQorReport_AfterDokumentDoks::_FillQuery_GetFullNameAndSubSources = [](QObject* component,
                                                                           const QString& offset) {
        return FillQuery_GetFullNameAndSubSources(component, offset);
    };
    InitializeGrundForm();
}

void FinalizeUnit()
{
    UQorRtl::Utils::DoLoadLog(QStringLiteral("UNLOAD"), PackageFileName());
    FinalizeDialogs();
    // The lambdas' code lives in this shared object; a hook left filled after unloading would
    // point to code that is gone.
    RtlDialog::FGetValueFromEdit = nullptr;
    TavrinCommon::_DoExecuteAndWait = nullptr;
    TTavrinPython::_GetValueFromEdit = nullptr;
    TTavrinPython::_FillQueryParamsWithFormValues = nullptr;
    TQorReport_AfterDokumentDoks::_FillQueryParamsWithFormValues = nullptr;
    TQorReport_AfterDokumentDoks::_FillQuery_GetFullNameAndSubSources = nullptr;
    FinalizeGrundForm();
}

} // namespace TavrinUtils
