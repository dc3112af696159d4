#pragma once
#include "Brevant280Export.h"
// The exception dialog: every error of the system reaches the user here. A task dialog
// with caption, title, text, footer and buttons chosen from the exception and the
// options, and behind the "more" expander the detail form with the detail text, the call
// path and the exception nesting. An error report can go out by mail (with a screenshot
// of the program's own windows) when a mail sender is installed.
#include "platform/core/Hook.h"
#include "Komponenten/UQorCustomTaskDialog.h"
#include "rtl/UQorRtl.Exception.h"

#include <QImage>
#include <QRect>

class QFontMetrics;
class QScreen;
class TQorTaskDialogEmbeddedForm;

// What the dialog shows for an exception and the options.
struct TExceptionDialogModel
{
    QString Caption;
    TMsgDlgType Icon = mtError;
    QString Title;
    QString Text;
    QString Footer;
    QList<int> Buttons;       // modal results of the common buttons, in their order
    int DefaultButton = 0;
    int AffirmativeButton = 0; // the button that makes the result true; 0 with Close only
    bool OfferMail = false;
    bool ShowDetails = true;
    QString ExpandCaption;
    QString DetailText;
    QString CallStack;
    QString ExceptionNesting;

    // True for the affirmative button, and with Close only (nothing to decide).
    bool ResultFor(int pressed) const { return AffirmativeButton == 0 || pressed == AffirmativeButton; }
};

class BREVANT280_EXPORT TQorTaskDialog : public TCustomTaskDialog
{
public:
    TQorTaskDialog();
    ~TQorTaskDialog() override;

    // Receives errors instead of the dialog while set (the system module's form check).
    static Hook<void(const Exception& e)> FOnErrorDialog;
    // Sends the error report; nothing in this system fills it, and without it no mail
    // button is offered.
    using TSendMail = std::function<bool(const QString& recipient, const QString& subject, const QString& body,
                                         const QStringList& attachments)>;
    static Hook<TSendMail> FQorSendMail;
    // The recipient of error reports.
    static QString SupportAddress;

    // Fills the dialog from the model.
    void Apply(const TExceptionDialogModel& model);
    // Sizes the text to the monitor and runs the dialog.
    bool DoExecute(QWidget* parent);

    // The screenshot of the program's own top-level windows on a teal desktop; taken once.
    const QImage& MakeScreenshot(bool privacyFilter);
    const QImage& Screenshot() const { return FScreenshot; }
    // Sends the report through FQorSendMail; "mail not send" when that fails.
    void TavrinSendMailClick();

    QString FDetailText;
    QString FCallStack;
    QString FExceptionNesting;
    QRect FMaxTextRect;
    int FMinTextHeight = 8;
    int FDlgTextWidth = 80;

protected:
    QWidget* CreateExpandedArea(QWidget* dialog) override;
    void AfterConstructed(QWidget& dialog) override;

private:
    bool m_details = true;
    QImage FScreenshot;
    bool m_screenshotTaken = false;
    QPointer<TQorTaskDialogEmbeddedForm> FEmbeddedForm;
};

namespace UQorTaskDialog {

// The text of the dialog, its pages and its buttons for the exception and options.
BREVANT280_EXPORT TExceptionDialogModel BuildExceptionDialogModel(const Exception& e, const QString& additionalInfo,
                                                const QString& additionalDetailInfo, TQorShowExceptionOptions options);

// Shows the exception. True only for the affirmative button it offered (or with Close
// only); false when it could not be shown (also in unattended runs, which only log).
BREVANT280_EXPORT bool _QorShowExceptionDialog(const Exception* e, const QString& additionalInfo, const QString& additionalDetailInfo,
                             TQorShowExceptionOptions options);

// ---- text helpers ----
// The user text of the exception (its user-friendly text, else its message), expanded.
QString GetExceptionMessageShort(const Exception& e);
// The exception's own dialog title, expanded; empty for foreign exceptions.
QString GetExceptionTaskDlgTitle(const Exception& e);
// The messages of the chain of inner exceptions as an indented tree.
QString UnrollExceptionMessagesTextTree(const Exception& e);
// True when the chain holds a database error that is a unique-key violation.
bool HasKeyViolation(const Exception& e);
// 0, 0, maximum text width, maximum text height for a dialog on the monitor.
BREVANT280_EXPORT QRect MaxTextRect(const QScreen* monitor);
// The text cut to the lines that fit the rectangle's height ("..." marks the cut) and,
// word-wrapped to its width, shortened with "..." when it still does not fit.
BREVANT280_EXPORT QString FitText(const QString& text, const QFontMetrics& metrics, const QRect& rect);
// The longest line of a text, in characters (lines end with CR LF or LF).
BREVANT280_EXPORT int LongestLine(const QString& text);

// Installs the dialog as the exception hook of the runtime base and as the handler of
// the platform's event boundary; Finalize clears both. Counted like the other units.
BREVANT280_EXPORT void Initialize();
BREVANT280_EXPORT void Finalize();

} // namespace UQorTaskDialog
