#pragma once
#include "Brevant280Export.h"
// The one place where the dialog routines show a dialog they have built. Normally the
// dialog runs modal and the user answers. A test installs an answerer instead: it gets a
// record of the dialog (caption, text, buttons, default, icon) and answers from a script.
// The answer presses a button that the built dialog really offers, so the whole road up
// to the user's click runs as in production, and no test ever waits on a window.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QDialogButtonBox;
class QWidget;

enum class TShownDialogKind {
    Message,   // the message dialog of the dialog routines (standard or custom form)
    Task,      // a task dialog with command buttons
    SystemBox, // the plain box while the application terminates
    Exception, // the exception dialog
    File,      // an open, save or folder dialog (the answerer picks the file on Dialog)
    Input,     // a dialog with fields to fill (the answerer fills them on Dialog)
};

struct TShownButton
{
    QString Caption;
    int ModalResult = 0; // 0 for buttons that do not close (help, mail)
    bool Command = false; // a command link of a task dialog
    QString Hint;
};

struct TShownDialog
{
    TShownDialogKind Kind = TShownDialogKind::Message;
    // "standard", "classic" or "custom" for message dialogs: which form the rules chose.
    QString Style;
    QString Caption;
    QString Title;
    QString Text;
    QString Footer;
    QString ExpandedText;
    QString VerificationText;
    bool VerificationChecked = false;
    int Icon = -1; // TMsgDlgType, -1 for none
    QList<TShownButton> Buttons;
    int DefaultResult = 0;
    QWidget* Dialog = nullptr; // the built dialog, valid while the answerer runs
};

struct TDialogAnswer
{
    int ModalResult = 0;             // the button to press, by its modal result
    bool VerificationChecked = false; // the state to leave the verification box in
};

using TDialogAnswerer = std::function<TDialogAnswer(const TShownDialog& dialog)>;

namespace UQorDialogAnswerer {

// Installs the answerer for the process (tests only); an empty one removes it.
BREVANT280_EXPORT void Install(TDialogAnswerer answerer);
bool Installed();

// Runs the built dialog: modal through showModal, or, with an answerer, by pressing the
// answered button (found among the dialog's buttons by its "btn<result>" name; an answer
// the dialog does not offer raises). Returns the dialog's result after the press.
// Without an answerer in an unattended run nothing waits: the dialog is not shown,
// noted on standard error, and counts as cancelled.
BREVANT280_EXPORT int Execute(QWidget& dialog, TShownDialog& record, const std::function<int()>& showModal);
// The same for a Qt dialog whose accepting button is named "btn1" and whose rejecting
// one "btn2": OK when the dialog ended accepted, else Cancel.
BREVANT280_EXPORT int ExecuteDialog(QDialog& dialog, TShownDialog& record);
// Names the accepting and rejecting buttons of a button box "btn1" and "btn2" and
// lists them in the record.
BREVANT280_EXPORT void NameButtons(QDialogButtonBox& box, TShownDialog& record);

// A one-line input box run through the answerer: the prompt as plain text, the edit
// (named "edValue") holding value; the text entered, or nothing when cancelled.
BREVANT280_EXPORT std::optional<QString> InputLine(const QString& caption, const QString& prompt, const QString& value,
                                                   QWidget* parent = nullptr);

// The object name that marks a button giving the modal result.
BREVANT280_EXPORT QString ButtonName(int modalResult);

} // namespace UQorDialogAnswerer
