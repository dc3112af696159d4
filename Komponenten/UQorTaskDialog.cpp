/*
 * Turns an exception into a task dialog and hands the caller a yes-or-no answer.
 * _QorShowExceptionDialog first settles the cases that need no dialog, then ShowModel has
 * BuildExceptionDialogModel work out captions, texts and buttons as plain data, Apply copies them
 * into a TQorTaskDialog, and DoExecute fits the text to the monitor and runs it. The order
 * matters: Apply takes the report's screenshot before the dialog appears, and DoExecute measures
 * the texts that Apply has set. The pressed button goes back through the model, which knows which
 * one counts as agreement. Initialize and Finalize hook this path into the runtime's exception
 * hook and the event boundary.
 */
#include "Komponenten/UQorTaskDialog.h"

#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorTaskDialogEmbeddedForm.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/db/PgError.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

namespace {

// Texts put together here get CR LF, while the splitting code accepts CR LF and plain LF, so
// messages from either source can be mixed.
const QString kCrLf = QStringLiteral("\r\n");

bool IsBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Cuts white space at the end only; unlike trimmed() it keeps the indentation of the first line.
QString RightTrimmed(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    s.truncate(n);
    return s;
}

// Starts with e itself and follows InnerException, so a matching class is found at any depth of
// the nesting.
bool ChainHolds(const Exception& e, const QString& className)
{
    for (const Exception* x = &e; x; x = x->InnerException()) {
        if (x->InheritsFrom(className))
            return true;
    }
    return false;
}

// "name[class]" of a referenced object, with fallbacks instead of errors.
QString Describe(const QObject* object)
{
    if (!object)
        return QStringLiteral("?[?]");
    const QString name = object->objectName().isEmpty() ? QStringLiteral("<noname>") : object->objectName();
    return name + u'[' + QString::fromLatin1(object->metaObject()->className()) + u']';
}

QString ApplicationTitle()
{
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QStringLiteral("TAVRIN ERP") : title;
}

// Screenshots for mail reports live in private folders until the program ends.
std::vector<std::unique_ptr<QTemporaryDir>>& ReportFolders()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    return folders;
}

// Returns the path of the written file, or an empty string when the folder, the file or the PNG
// encoding fails. On such an early return the QTemporaryDir is still local and removes itself and
// its content.
QString SavePrivatePng(const QImage& image)
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return {};
    const QString path = folder->filePath(QStringLiteral("screenshot.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Access is narrowed to the owner before the first byte of the picture is written, not
    // afterwards.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!image.save(&file, "PNG"))
        return {};
    file.close();
    // Handing the folder over keeps the file on disk after this function returns. Without it the
    // QTemporaryDir would be destroyed here and the returned path would point to nothing.
    ReportFolders().push_back(std::move(folder));
    return path;
}

} // namespace

// ------------------------------------------------------------------------ text helpers

namespace UQorTaskDialog {

// Looks at the outermost exception alone: a user-friendly text further down the chain is not
// searched for.
QString GetExceptionMessageShort(const Exception& e)
{
    const auto* q = dynamic_cast<const EQorException*>(&e);
    const QString text = q && !q->UserFriendlyMsg().isEmpty() ? q->UserFriendlyMsg() : e.Message();
    return TavrinCommon::XTTExpandAll(text.trimmed());
}

QString GetExceptionTaskDlgTitle(const Exception& e)
{
    const auto* q = dynamic_cast<const EQorException*>(&e);
    return q ? TavrinCommon::XTTExpandAll(q->GetExceptionTitle()) : QString();
}

// Each inner exception is indented two blanks more than the one around it, and the further lines
// of a message two blanks more than its class name. An outer error with message "a\nb" and an
// inner one with "c" give "Outer: a", "  b", "  Inner: c".
QString UnrollExceptionMessagesTextTree(const Exception& e)
{
    QStringList lines;
    int level = 0;
    for (const Exception* x = &e; x; x = x->InnerException(), ++level) {
        const QString indent(level * 2, u' ');
        const QStringList messageLines = x->Message().split(QRegularExpression(QStringLiteral("\r?\n")));
        lines.append(indent + x->ClassName() + QStringLiteral(": ") + messageLines.value(0));
        for (qsizetype i = 1; i < messageLines.size(); ++i)
            lines.append(indent + QStringLiteral("  ") + messageLines[i]);
    }
    return lines.join(kCrLf);
}

bool HasKeyViolation(const Exception& e)
{
    for (const Exception* x = &e; x; x = x->InnerException()) {
        // The code is the SQLSTATE that PostgreSQL reports for a unique violation. The whole chain
        // is searched because the database error is often wrapped in another exception.
        if (const auto* pg = dynamic_cast<const EPgError*>(x); pg && pg->ErrorCode() == QLatin1String("23505"))
            return true;
    }
    return false;
}

// The width is 70 % and the height 60 % of the monitor, but on wide monitors the width is taken
// from a limited value. 1920 x 1080 gives 1344 x 648. 3840 x 2160 has a smaller side of 2160, so
// the width counts as 2160 / 3 * 4 = 2880 and the result is 2016 x 1296. Without a monitor fixed
// values apply.
QRect MaxTextRect(const QScreen* monitor)
{
    if (!monitor)
        return {0, 0, 560, 360};
    const QSize size = monitor->size();
    const int smaller = std::min(size.width(), size.height());
    // Below 1600 the limit is a flat 1920: a 3440 x 1440 monitor is treated as 1920 wide and gets
    // 1344, not 2408.
    const int l = smaller < 1600 ? 1920 : smaller / 3 * 4;
    return {0, 0, std::min(size.width(), l) / 10 * 7, size.height() / 10 * 6};
}

int LongestLine(const QString& text)
{
    int longest = 0;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n"))))
        longest = std::max<int>(longest, int(line.size()));
    return longest;
}

// Works in two passes: the first drops whole lines by counting them unwrapped, the second measures
// the word-wrapped text and shortens it further if long lines still make it too high.
QString FitText(const QString& text, const QFontMetrics& metrics, const QRect& rect)
{
    // The height of a text line as the wrapped layout below measures it.
    const int lineHeight = metrics.lineSpacing();
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    QStringList kept;
    int height = 0;
    bool cut = false;
    for (const QString& line : lines) {
        // With a line height of 16 and a rectangle 100 high, six lines (96) are kept and the
        // seventh, which would reach 112, sets the cut.
        if (height + lineHeight > rect.height()) {
            cut = true;
            break;
        }
        kept.append(line);
        height += lineHeight;
    }
    if (cut && !kept.isEmpty()) {
        kept.last().chop(1);
        kept.last() += QStringLiteral("...");
    }
    QString result = kept.join(kCrLf);
    auto fits = [&](const QString& s) {
        // The measuring rectangle is made far taller than needed, so that only the width shapes
        // the wrapping and the resulting height can be compared with the real limit.
        return metrics.boundingRect(QRect(0, 0, rect.width(), 1 << 20), Qt::TextWordWrap, s).height() <= rect.height();
    };
    if (!fits(result)) {
        // The longest prefix that, with "...", still fits once wrapped.
        qsizetype lo = 0;
        qsizetype hi = result.size();
        while (lo < hi) {
            // Rounding up is needed for the loop to end: with lo 4 and hi 5, mid is 5 and either
            // branch closes the gap, while rounding down would give 4 and leave lo unchanged for
            // ever. If no prefix fits, lo stays 0 and just "..." remains.
            const qsizetype mid = (lo + hi + 1) / 2;
            if (fits(result.left(mid) + QStringLiteral("...")))
                lo = mid;
            else
                hi = mid - 1;
        }
        result = result.left(lo) + QStringLiteral("...");
    }
    return result;
}

// Creates no widgets and only reads the exception, the options and whether a mail sender is
// installed, so what the dialog will say is decided apart from showing it.
TExceptionDialogModel BuildExceptionDialogModel(const Exception& e, const QString& additionalInfo,
                                                const QString& additionalDetailInfo, TQorShowExceptionOptions options)
{
    using O = TQorShowExceptionOption;
    TExceptionDialogModel m;
    if (ChainHolds(e, QStringLiteral("EQorBaseUserNotify")) || options.testFlag(O::sxoNotice)) {
        m.Caption = ApplicationTitle() + QStringLiteral(" - ") + TavrinCommon::makeText(2237, QStringLiteral("Fehlermeldung"));
        m.Icon = mtWarning;
    } else {
        m.Caption = ApplicationTitle() + QStringLiteral(" - ") + TavrinCommon::makeText(10118, QStringLiteral("Fehler"));
        m.Icon = mtError;
    }
    if (options.testFlag(O::sxoUnhandled))
        m.Caption += QStringLiteral(" (") + TavrinCommon::makeText(31243, QStringLiteral("unbehandelt")) + u')';
    m.Title = GetExceptionTaskDlgTitle(e);
    m.Footer = e.ClassName();
    // The addresses are compared: when BaseException gives back e itself there is no deeper cause,
    // and the class name is not repeated in brackets.
    if (const Exception& base = e.BaseException(); &base != &e)
        m.Footer += QStringLiteral(" (") + base.ClassName() + u')';

    // The first matching option wins, in the order retry, cancel, yes. The affirmative button is
    // the one that makes the result true, so with sxoCancelClose it is Cancel that yields true and
    // Close that yields false.
    if (options.testFlag(O::sxoRetryClose)) {
        m.Buttons = {mrRetry, mrClose};
        m.DefaultButton = m.AffirmativeButton = mrRetry;
    } else if (options.testFlag(O::sxoCancelClose)) {
        m.Buttons = {mrCancel, mrClose};
        m.DefaultButton = m.AffirmativeButton = mrCancel;
    } else if (options.testFlag(O::sxoYesCancel)) {
        m.Buttons = {mrYes, mrCancel};
        // Here the default differs from the affirmative button: confirming without a choice leads
        // to Cancel, and Yes must be picked on purpose.
        m.DefaultButton = mrCancel;
        m.AffirmativeButton = mrYes;
    } else {
        m.Buttons = {mrClose};
        // AffirmativeButton stays 0, which ResultFor reads as "nothing to decide" and answers with
        // true.
        m.DefaultButton = mrClose;
    }
    // A unique-key violation anywhere in the chain gets no mail button, even when a sender is
    // installed.
    m.OfferMail = bool(TQorTaskDialog::FQorSendMail) && !options.testFlag(O::sxoNoMail) && !HasKeyViolation(e);
    m.ShowDetails = !options.testFlag(O::sxoNoDetails);
    if (m.ShowDetails)
        m.ExpandCaption = TavrinCommon::makeText(11790, QStringLiteral("Mehr"));

    if (const auto* q = dynamic_cast<const EQorException*>(&e)) {
        const QString message = TavrinCommon::XTTExpandAll(q->Message());
        QString text;
        if (!q->UserFriendlyMsg().isEmpty())
            text = TavrinCommon::XTTExpandAll(q->UserFriendlyMsg());
        else if (!q->Message().isEmpty())
            text = message;
        else
            text = QStringLiteral("UNKNOWN");
        // The caller's information comes first, separated from the exception's own text by a blank
        // line.
        m.Text = IsBlank(additionalInfo) ? text : additionalInfo.trimmed() + kCrLf + kCrLf + text;
        if (m.ShowDetails) {
            m.CallStack = q->CallStack();
            if (const auto* t = dynamic_cast<const EQorThreadException*>(q)) {
                QString stacks;
                for (const QString& s : t->Stacks())
                    stacks += s + kCrLf + kCrLf;
                // The stacks of a thread exception are put before its own call stack, each
                // followed by a blank line.
                m.CallStack.prepend(stacks);
            }
            QString detail;
            if (!q->Message().isEmpty())
                detail += message + kCrLf;
            if (!q->ContextMsg().isEmpty())
                detail += TavrinCommon::XTTExpandAll(q->ContextMsg()) + kCrLf;
            if (!IsBlank(additionalDetailInfo))
                detail += kCrLf + kCrLf + additionalDetailInfo.trimmed() + kCrLf;
            if (q->ContextObj() || q->Sender())
                detail += kCrLf;
            if (q->ContextObj())
                detail += QStringLiteral("ContextObj: ") + Describe(q->ContextObj()) + kCrLf;
            if (q->Sender())
                detail += QStringLiteral("Sender: ") + Describe(q->Sender()) + kCrLf;
            m.DetailText = detail;
        }
    } else {
        // For exceptions outside the EQorException family, additional information of more than 50
        // characters replaces the message in the main text, since the message is then found on the
        // detail page. With 50 characters or fewer, or without details, both are shown together,
        // as the message would otherwise appear nowhere in the main text.
        if (IsBlank(additionalInfo))
            m.Text = e.Message();
        else if (additionalInfo.size() <= 50 || !m.ShowDetails)
            m.Text = additionalInfo.trimmed() + kCrLf + kCrLf + TavrinCommon::XTTExpandAll(e.Message());
        else
            m.Text = additionalInfo;
        if (m.ShowDetails) {
            m.DetailText = e.Message();
            m.CallStack = UQorRtl::Exception::QorGetCallStack(&e);
        }
    }
    // Filled even when details are switched off, because the mail report uses it as well.
    m.ExceptionNesting = UnrollExceptionMessagesTextTree(e);
    return m;
}

} // namespace UQorTaskDialog

// ---------------------------------------------------------------------- the dialog

Hook<void(const Exception&)> TQorTaskDialog::FOnErrorDialog;
Hook<TQorTaskDialog::TSendMail> TQorTaskDialog::FQorSendMail;
QString TQorTaskDialog::SupportAddress = QStringLiteral("support@tavrin-erp.de");

// The size limit comes from the monitor the user is working on: that of the active form, else of
// the main form, else the primary one. It is fixed at construction, and MaxTextRect copes with a
// null monitor.
TQorTaskDialog::TQorTaskDialog()
{
    Kind = TShownDialogKind::Exception;
    const QScreen* monitor = nullptr;
    if (QWidget* active = QorApplication::ActiveForm())
        monitor = active->screen();
    else if (QWidget* mainForm = QorApplication::MainForm())
        monitor = mainForm->screen();
    else
        monitor = QGuiApplication::primaryScreen();
    FMaxTextRect = UQorTaskDialog::MaxTextRect(monitor);
}

TQorTaskDialog::~TQorTaskDialog() = default;

// Copies the model into the fields the dialog is built from, so it has to run before DoExecute.
// Buttons and custom buttons are reset first, which keeps a second call from adding to the first.
void TQorTaskDialog::Apply(const TExceptionDialogModel& model)
{
    Caption = model.Caption;
    Title = model.Title;
    Text = model.Text;
    Footer = model.Footer;
    MainIcon = model.Icon;
    CommonButtons = {};
    for (int b : model.Buttons) {
        switch (b) {
        case mrRetry: CommonButtons.include(_tcbRetry); break;
        case mrClose: CommonButtons.include(_tcbClose); break;
        case mrCancel: CommonButtons.include(_tcbCancel); break;
        case mrYes: CommonButtons.include(_tcbYes); break;
        default: break;
        }
    }
    DefaultButton = model.DefaultButton;
    m_details = model.ShowDetails;
    ExpandButtonCaption = model.ExpandCaption;
    FDetailText = model.DetailText;
    FCallStack = model.CallStack;
    FExceptionNesting = model.ExceptionNesting;
    CustomButtons.clear();
    if (model.OfferMail) {
        CustomButtons.append({QStringLiteral("eMail"), [this] { TavrinSendMailClick(); }});
        QElapsedTimer clock;
        clock.start();
        // Taken now, while the dialog is not yet visible, so the picture shows the program as it
        // was when the error occurred. It is skipped when no mail is offered, and the time it
        // takes is logged.
        MakeScreenshot(true);
        TDM1::LogEventFmt(QStringLiteral("QorShowExceptionDialog:MakeScreenshot (%d ms)"), {int(clock.elapsed())});
    }
}

// Widths are estimated as characters times the width of "n", with at least 80 characters. If "n"
// is 7 pixels and the longest line has 100 characters, the text gets 700 and the dialog 796
// pixels; 300 characters would need 2100 and are held to the monitor's limit, for instance 1344.
bool TQorTaskDialog::DoExecute(QWidget* parent)
{
    FDlgTextWidth = std::max({80, UQorTaskDialog::LongestLine(Title), UQorTaskDialog::LongestLine(Text)});
    if (m_details)
        FDlgTextWidth = std::max(FDlgTextWidth, UQorTaskDialog::LongestLine(FDetailText));
    const QFontMetrics metrics(QApplication::font());
    const int nWidth = std::max(1, metrics.horizontalAdvance(u'n'));
    DialogWidth = std::min(nWidth * FDlgTextWidth + 96, FMaxTextRect.width());
    MaxTextWidth = std::min(nWidth * FDlgTextWidth, FMaxTextRect.width());
    // Needs MaxTextWidth from the line before. It overwrites Text, so a mail sent from the dialog
    // carries the shortened text as well.
    Text = UQorTaskDialog::FitText(Text, metrics, QRect(0, 0, MaxTextWidth, FMaxTextRect.height()));
    return Execute(parent);
}

QWidget* TQorTaskDialog::CreateExpandedArea(QWidget* dialog)
{
    auto* form = new TQorTaskDialogEmbeddedForm(dialog, dialog);
    // Qt::Widget turns the form from a window of its own into a child embedded in the dialog.
    form->setWindowFlags(Qt::Widget);
    form->SetTexts(FDetailText, FCallStack, FExceptionNesting);
    FEmbeddedForm = form;
    return form;
}

void TQorTaskDialog::AfterConstructed(QWidget& dialog)
{
    // Room for fifteen lines, as the placeholder text of the expander reserves it.
    FMinTextHeight = QFontMetrics(dialog.font()).lineSpacing() * 15;
    // FEmbeddedForm is a QPointer: it is null when no expanded area was created and becomes null
    // by itself once the form is destroyed.
    if (FEmbeddedForm)
        FEmbeddedForm->setMinimumHeight(FMinTextHeight);
    if (!m_details) {
        // The button is found by its object name, so the name here must stay equal to the one the
        // base dialog assigns.
        if (QWidget* expander = dialog.findChild<QWidget*>(QStringLiteral("ExpandButton")))
            expander->hide();
    }
}

const QImage& TQorTaskDialog::MakeScreenshot(bool privacyFilter)
{
    if (m_screenshotTaken)
        return FScreenshot;
    // Set before the screen is looked up, so a failed attempt is not repeated; later calls return
    // the stored image, possibly null, whatever filter they ask for.
    m_screenshotTaken = true;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return FScreenshot;
    const QRect desktop = screen->virtualGeometry();
    if (!privacyFilter) {
        FScreenshot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888);
        return FScreenshot;
    }
    // Only the program's own top-level windows; everything else is painted over in teal.
    QImage image(desktop.size(), QImage::Format_RGB888);
    image.fill(QColor(0, 128, 128));
    QPainter painter(&image);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden windows and those with a parent widget are not drawn.
        if (!w->isVisible() || w->parentWidget() || !w->isWindow())
            continue;
        // Screen coordinates are shifted to image coordinates, as the virtual desktop may begin at
        // negative values. With a second monitor to the left its origin can be (-1920, 0), and a
        // window at (-1800, 50) is drawn at (120, 50).
        painter.drawPixmap(w->geometry().topLeft() - desktop.topLeft(), w->grab());
    }
    painter.end();
    FScreenshot = image;
    return FScreenshot;
}

// Builds the report from the dialog's fields and the screenshot taken by Apply. DM1 may be absent,
// in which case the user line is left out and the mail setting is not read.
void TQorTaskDialog::TavrinSendMailClick()
{
    if (!FQorSendMail)
        return;
    QString subject = QStringLiteral("TAVRIN-ERROR");
    QString body = QStringLiteral("TAVRIN ERP ") + QCoreApplication::applicationVersion() + kCrLf;
    if (DM1)
        body += QStringLiteral("User:  ") + DM1->FGetUsername() + kCrLf;
    body += QSysInfo::prettyProductName() + QStringLiteral(", Qt ") + QString::fromLatin1(qVersion()) + kCrLf;
    body += RightTrimmed(Text) + kCrLf + kCrLf + QString(108, u'-') + kCrLf + kCrLf + RightTrimmed(FDetailText)
          + kCrLf + kCrLf + RightTrimmed(FCallStack) + kCrLf + kCrLf + RightTrimmed(FExceptionNesting);
    int method = 0;
    // An error while reading the setting must not stop the report, so it falls back to 0.
    try {
        method = DM1 ? TavrinCommon::GetIntegerSetting(QStringLiteral("MailSendMethod"), 0) : 0;
    } catch (const Exception&) {
        method = 0;
    }
    if (method == 5)
        body = QStringLiteral("<pre><font face=\"monospace\">") + body + QStringLiteral("</font></pre>");
    QStringList attachments;
    if (!FScreenshot.isNull()) {
        const QString path = SavePrivatePng(FScreenshot);
        // If the picture could not be saved, the report goes out without an attachment.
        if (!path.isEmpty())
            attachments.append(path);
    }
    if (!FQorSendMail(SupportAddress, subject, body, attachments))
        TavrinUtils::RaiseError(QStringLiteral("mail not send"));
}

// ------------------------------------------------------------------- the entry point

namespace UQorTaskDialog {

namespace {

// Counts Initialize calls not yet matched by Finalize; the hooks are installed at the step from 0
// to 1 and cleared at the step back to 0.
int g_initCount = 0;

// A dialog that could not be run gives false; otherwise the model translates the pressed button.
bool ShowModel(const Exception& e, const QString& additionalInfo, const QString& additionalDetailInfo,
               TQorShowExceptionOptions options)
{
    const TExceptionDialogModel model = BuildExceptionDialogModel(e, additionalInfo, additionalDetailInfo, options);
    TQorTaskDialog dialog;
    dialog.Apply(model);
    QWidget* parent = QorApplication::ActiveForm();
    if (!parent)
        parent = QorApplication::MainForm();
    if (!dialog.DoExecute(parent))
        return false;
    return model.ResultFor(dialog.ModalResult());
}

} // namespace

// The checks run in a fixed order: cancel exceptions, thread, missing exception, non-modal
// message, installed hook, unattended run, dialog. Each step relies on the ones before it having
// been ruled out.
bool _QorShowExceptionDialog(const Exception* e, const QString& additionalInfo, const QString& additionalDetailInfo,
                             TQorShowExceptionOptions options)
{
    using O = TQorShowExceptionOption;
    // Owns the exception fetched from the running handler. It must live until the function ends
    // because e points into it.
    std::unique_ptr<Exception> handled;
    if (!e) {
        handled = Exception::FromCurrent();
        e = handled.get();
    }
    // Cancel exceptions pass silently and count as true. As this comes before the thread check,
    // they are accepted from worker threads too.
    if (e && TQorExceptionHelper::IsCancel(e) && !options.testFlag(O::sxoShowCancel)) {
        if (options.testFlag(O::sxoAbortAfter))
            Abort();
        return true;
    }
    // Widgets may be used only in the thread of the application object, so a call from elsewhere
    // raises an error instead of opening a dialog.
    if (!qApp || QThread::currentThread() != qApp->thread())
        throw EQorException(QStringLiteral("QorShowExceptionDialog: Call in Thread"));
    if (!e) {
        RtlDialog::RaiseError(
            QStringLiteral("QorShowExceptionDialog: E ist NIL und wurde auch nicht innerhalb von Except-End aufgerufen."));
        return true;
    }
    if (options.testFlag(O::sxoNonModal)) {
        QString text = IsBlank(additionalInfo) ? QString() : additionalInfo.trimmed() + kCrLf + kCrLf;
        text += GetExceptionMessageShort(*e);
        if (TavrinUtils::Unattended())
            TavrinUtils::LogUnattended(QStringLiteral("QorShowExceptionDialog: ") + text, true);
        else
            TavrinCommonVcl::NonModalMessageDlg(text, mtError);
        if (options.testFlag(O::sxoAbortAfter))
            Abort();
        // A non-modal message brings no answer, so the result is false.
        return false;
    }

    bool result = false;
    try {
        // An installed hook replaces both log and dialog, and the function returns without going
        // on to the steps below.
        if (TQorTaskDialog::FOnErrorDialog) {
            TQorTaskDialog::FOnErrorDialog(*e);
            return true;
        }
        if (TavrinUtils::Unattended()) {
            // Nobody could answer: the error goes to the log and counts as not shown.
            TDM1::LogEvent(QStringLiteral("QorShowExceptionDialog"), *e);
            TavrinUtils::LogUnattended(QStringLiteral("QorShowExceptionDialog: ") + GetExceptionMessageShort(*e), true);
        } else {
            result = ShowModel(*e, additionalInfo, additionalDetailInfo, options);
        }
    } catch (const Exception& failure) {
        // A cancel raised while the dialog runs is passed on unchanged. Other failures of the
        // display itself are logged and become false, so that reporting one error does not throw a
        // second one at the caller.
        if (TQorExceptionHelper::IsCancel(&failure))
            throw;
        TDM1::LogEvent(QStringLiteral("QorShowExceptionDialog"), failure);
        result = false;
    }
    // Stands behind the try block, so that what Abort throws does not pass through the catch
    // above.
    if (options.testFlag(O::sxoAbortAfter))
        Abort();
    return result;
}

void Initialize()
{
    if (g_initCount++ > 0)
        return;
    EQorException::FQorShowExceptionDialog = [](const Exception* e, const QString& msg, const QString& msg2,
                                                TQorShowExceptionOptions options) {
        return _QorShowExceptionDialog(e, msg, msg2, options);
    };
    // Errors that reach an event handler's boundary are shown as unhandled errors.
    EventBoundary::OnException = [](const Exception& e) {
        _QorShowExceptionDialog(&e, {}, {}, TQorShowExceptionOption::sxoUnhandled);
    };
}

// After two Initialize calls the first Finalize leaves the hooks in place and the second clears
// them. A surplus call at 0 returns before the counter can turn negative.
void Finalize()
{
    if (g_initCount == 0 || --g_initCount > 0)
        return;
    EQorException::FQorShowExceptionDialog = nullptr;
    EventBoundary::OnException = nullptr;
}

} // namespace UQorTaskDialog
