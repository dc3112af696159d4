#pragma once
#include "Brevant280Export.h"
// The dialog routines: the one family through which every part of the system asks,
// informs and warns the user. RaiseQuestionBtn is the general message dialog with a
// button list written as text, RaiseQuestionEx the task dialog with command buttons; the
// others are thin routines on them. Every dialog is captioned "TAVRIN ERP". In unattended
// mode (an explicit switch of the process) nothing is shown: the dialog is logged and
// answered with its default button. While the application terminates only plain boxes
// are shown. Main thread only.
#include "Komponenten/TavrinUtils.ButtonList.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class TForm;

namespace TavrinUtils {

// ---- process switches ----
// Unattended runs (no user at the screen): dialogs are logged and answered by default.
// The switch is the process's one (QorApplication::Unattended); these forward to it.
BREVANT280_EXPORT void SetUnattended(bool unattended);
bool Unattended();
// Notes a dialog that an unattended run did not show: the event log, the log file for
// errors, and standard error.
BREVANT280_EXPORT void LogUnattended(const QString& text, bool isError);
// Whether task dialogs are used; without them RaiseQuestionEx asks a Yes/No question.
extern BREVANT280_EXPORT bool UseLatestCommonDialogs;
// The tick count in milliseconds that RaiseErrorIgnore measures with; tests replace it.
extern BREVANT280_EXPORT std::function<quint32()> TickCount;
// Opens the help of a keyword ("Link: <keyword>"); empty unless the host fills it.
extern BREVANT280_EXPORT std::function<void(const QString& helpKeyword)> OnHelp;

// ---- the message dialog ----
// A dialog left open for the modes Show and Hide: the caller owns the form; the answer
// arrives in the shared result (0 until a button is pressed).
struct TNonModalQuestion
{
    std::unique_ptr<TForm> Form;
    std::shared_ptr<int> Result;
};

// Shows the message with the buttons of the list and returns the modal result (Abort
// when nothing could be shown). A caller's list is rewritten to its prepared lines.
// Lists with a Mode line belong to RaiseQuestionBtnNonModal: here their form is dropped
// and 0 returned.
BREVANT280_EXPORT int RaiseQuestionBtn(const QString& msg, QStringList& buttons, TMsgDlgBtn defaultBtn, TMsgDlgType dlgType,
                     const QString& helpKeyword = {});
BREVANT280_EXPORT int RaiseQuestionBtn(const QString& msg, const QString& buttons, TMsgDlgBtn defaultBtn, TMsgDlgType dlgType,
                     const QString& helpKeyword = {});
// The same for lists with "Mode=Show" (shown, not waited for) or "Mode=Hide" (unshown).
// Without such a mode, or when nothing is shown, Form is empty and Result holds the
// modal result.
BREVANT280_EXPORT TNonModalQuestion RaiseQuestionBtnNonModal(const QString& msg, const QString& buttons, TMsgDlgBtn defaultBtn,
                                           TMsgDlgType dlgType, const QString& helpKeyword = {});

// ---- the task dialog ----
struct TRaiseQuestionExResultR
{
    int Result = 0;
    bool VerificationChecked = false;
};
// The outcome of the last RaiseQuestionEx.
extern BREVANT280_EXPORT TRaiseQuestionExResultR RaiseQuestionExResult;

// defaultButton: the modal result of a common button, or -(i+1) for command button i.
// True unless the dialog ended with Cancel or No or was not shown.
BREVANT280_EXPORT bool RaiseQuestionEx(const QString& title, const QString& msg, const QStringList& commandButton,
                     const QStringList& commandButtonLongText, const QString& longMsg, int defaultButton,
                     _TTaskDialogCommonButtons buttons, const QString& optionCheckText = {},
                     bool optionCheckTextChecked = false);

// ---- thin routines ----
BREVANT280_EXPORT bool RaiseQuestionYes(const QString& msg, bool noIsDefault = false, const QString& helpKeyword = {});
BREVANT280_EXPORT bool RaiseQuestion(const QString& msg, const QString& yesCaption, const QString& noCaption, bool noIsDefault,
                   const QString& helpKeyword = {});
BREVANT280_EXPORT bool RaiseQuestion(const QString& msg, const QString& yesCaption, const QString& noCaption, int def_0_is_no,
                   const QString& helpKeyword = {});
BREVANT280_EXPORT bool RaiseQuestion(const QString& msg, bool noIsDefault = false, const QString& helpKeyword = {});
BREVANT280_EXPORT bool RaiseQuestion(const QString& msg, int def_0_is_no, const QString& helpKeyword = {});
BREVANT280_EXPORT bool RaiseInformation(const QString& msg);
// Shows the notice until the user hides it for good (remembered per user under
// "RaiseInformationOnce.Hide." + ident).
BREVANT280_EXPORT bool RaiseInformationOnce(const QString& ident, const QString& msg, bool newFunctionCaption = false);
BREVANT280_EXPORT bool RaiseWarning(const QString& msg, bool yesNo = false, bool noIsDefault = false);
BREVANT280_EXPORT bool RaiseError(const QString& msg);
// With lastError: after "All" further errors stamped with it are suppressed while they
// follow each other within five minutes.
BREVANT280_EXPORT void RaiseErrorIgnore(const QString& msg, quint32* lastError = nullptr);
// Shows the error, then raises the silent abort.
[[noreturn]] BREVANT280_EXPORT void RaiseCriticalError(const QString& msg);
BREVANT280_EXPORT bool RaiseDelete(const QString& msg = {});
// True: only mark as deleted; false: delete the record; any other answer aborts.
BREVANT280_EXPORT bool RaiseDeleteMarkable(bool isDeleted);

// Drops type-ahead (Esc, Enter) so that it does not answer the next dialog.
void WaitBeforeNextInput(bool inclFKeys);

// Installs the routines into the dialog facade (and the business layer's question
// record); Finalize clears them. Counted: only the first Initialize and the matching
// last Finalize act.
BREVANT280_EXPORT void InitializeDialogs();
BREVANT280_EXPORT void FinalizeDialogs();

} // namespace TavrinUtils
