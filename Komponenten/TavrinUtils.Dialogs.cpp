/*
 * Shows the program's messages and questions and turns the pressed button into a modal result. The
 * message and question shortcuts build a button list and end in Ask, which logs and takes the
 * default when unattended, shows a plain system box while the application terminates, and
 * otherwise builds a form, modal or not. RaiseQuestionEx runs a task dialog of its own and leaves
 * the answer in the shared RaiseQuestionExResult, to be read straight after the call.
 * InitializeDialogs hooks these routines into RtlDialog, so that code knowing only RtlDialog can
 * ask; each call is paired with one FinalizeDialogs.
 */
#include "Komponenten/TavrinUtils.Dialogs.h"

#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/UQorCustomTaskDialog.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/HotKeyText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/PlainText.h"
#include "rtl/ULogHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QCursor>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <cstdio>

#if __has_include("outside/Fendril280/UTavrinClasses.h")
#include "outside/Fendril280/UTavrinClasses.h"
// Set only when the business layer's header is present; the QorClassAskUserRec hook below is
// compiled under it, so the dialogs also build without that layer.
#define QOR_HAS_BUSINESS_LAYER 1
#endif

namespace TavrinUtils {

// When false, RaiseQuestionEx asks a simple Yes/No question instead of showing the task dialog;
// its command buttons are then not offered.
bool UseLatestCommonDialogs = true;
// Holds the answer of the latest RaiseQuestionEx only. The next call overwrites it, so a caller
// copies what it needs before anything else can ask.
TRaiseQuestionExResultR RaiseQuestionExResult;
// Called with the form's HelpKeyword property, "Link: " included, when Help is pressed on a custom
// form. It may stay empty; the click then does nothing.
std::function<void(const QString&)> OnHelp;
// Milliseconds for RaiseErrorIgnore, replaceable because it is a variable. The steady clock does
// not jump when the system time is changed; cut to 32 bits, the count wraps after about 49.7 days.
std::function<quint32()> TickCount = [] {
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
};

namespace {

const QString kCaption = QStringLiteral("TAVRIN ERP");
// Five minutes: 5 * 60 * 1000 ms.
constexpr quint32 kIgnoreWindowMs = 300000;

// Messages carry data ("Müller & Söhne"): only a hot-key marker goes, "&&" becomes "&".
QString StripHotkey(const QString& text)
{
    return HotKeyText::StripHotkey(text);
}

QString Translate(const QString& text)
{
    return TavrinCommon::makeText(text, QStringLiteral("*"));
}

// The hour glass goes off while the dialog is open and returns as it was.
class TCursorForDialog
{
public:
    // The hour glass state is read in the initialiser, before the body switches it off; read
    // later, it would be false in every case and the destructor could not bring the hour glass
    // back.
    TCursorForDialog()
        : m_wasHourGlass(TDM1::HourGlassDepth() > 0)
    {
        TDM1::ScreenCursorSwitchToHoureGlass(false);
        // An override cursor may still be active after the switch. Qt keeps these on a stack, so
        // an arrow is pushed on top rather than removing an entry that belongs to somebody else.
        if (qApp && QGuiApplication::overrideCursor()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
            m_pushed = true;
        }
    }
    ~TCursorForDialog()
    {
        // Undone in reverse order: first the own arrow is popped, then the hour glass may come
        // back. The other way round, the pop could take away the new hour glass and leave the
        // arrow.
        if (m_pushed)
            QGuiApplication::restoreOverrideCursor();
        TDM1::ScreenCursorSwitchToHoureGlass(m_wasHourGlass);
    }
    TCursorForDialog(const TCursorForDialog&) = delete;
    TCursorForDialog& operator=(const TCursorForDialog&) = delete;

private:
    bool m_wasHourGlass;
    bool m_pushed = false;
};

// The focus goes back to the control that had it before the dialog.
class TFocusKeeper
{
public:
    TFocusKeeper()
        : m_control(QApplication::focusWidget())
    {
    }
    ~TFocusKeeper()
    {
        // The QPointer is null when nothing had the focus or the control was destroyed while the
        // dialog was open. A control hidden or disabled meanwhile is left alone.
        if (m_control && m_control->isVisible() && m_control->isEnabled())
            m_control->setFocus();
    }
    TFocusKeeper(const TFocusKeeper&) = delete;
    TFocusKeeper& operator=(const TFocusKeeper&) = delete;

private:
    QPointer<QWidget> m_control;
};

// Names the log line after the shortcut that would have asked. Only a lone OK without a caption of
// its own counts as a message: "OK" with mtWarning gives "RaiseWarning: ", while "Yes|No" with
// mtWarning stays "RaiseQuestion: ".
QString UnattendedLogText(const QStringList& lines, TMsgDlgType type, const QString& msg)
{
    QString prefix = QStringLiteral("RaiseQuestion: ");
    if (lines.join(u'\n').trimmed().toUpper() == QLatin1String("OK")) {
        switch (type) {
        case mtInformation: prefix = QStringLiteral("RaiseInformation: "); break;
        case mtWarning: prefix = QStringLiteral("RaiseWarning: "); break;
        case mtError: prefix = QStringLiteral("RaiseError: "); break;
        default: break;
        }
    }
    return prefix + msg;
}

// The default the dialog would really offer: a default that the list does not hold
// becomes the list's first button, as on the screen. Help and Abort keep their fixed
// answer Abort.
TMsgDlgBtn OfferedDefault(const QStringList& lines, TMsgDlgBtn defaultBtn)
{
    if (defaultBtn == mbHelp || defaultBtn == mbAbort)
        return defaultBtn;
    TMsgDlgButtons set;
    for (const QString& line : lines) {
        // Only the part before "=" names the button: "Yes=Ja" is looked up as "Yes". Unknown names
        // are passed over here, and Help is left out because it does not answer the question.
        const QString name = line.section(u'=', 0, 0).trimmed();
        if (const auto button = ButtonByName(name); button && *button != mbHelp)
            set |= *button;
    }
    // A list without a single usable button is answered as if it offered OK.
    if (!set)
        return mbOK;
    MessageDialog::Normalise(set, defaultBtn);
    return defaultBtn;
}

// A button without a modal result becomes mrAbort, so an unattended caller gets a definite answer
// and not mrNone.
int DefaultResult(TMsgDlgBtn defaultBtn)
{
    const int result = MessageDialog::ModalResultOf(defaultBtn);
    return result == mrNone ? int(mrAbort) : result;
}

QMessageBox::Icon BoxIcon(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A plain, ownerless, application-modal box; returns the modal result of the pressed button.
int SystemBox(const QString& text, QMessageBox::Icon icon, const QList<TMsgDlgBtn>& buttons, int msgDlgType)
{
    QMessageBox box(icon, kCaption, text, QMessageBox::NoButton, nullptr);
    // The message may hold outside text: shown as it stands, no links, no pictures.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    TShownDialog record;
    record.Kind = TShownDialogKind::SystemBox;
    record.Caption = kCaption;
    record.Text = text;
    record.Icon = msgDlgType;
    // Maps each button back to its modal result, because the box itself only reports which button
    // was clicked.
    QHash<QAbstractButton*, int> results;
    for (TMsgDlgBtn b : buttons) {
        const int result = MessageDialog::ModalResultOf(b);
        QPushButton* button = box.addButton(MessageDialog::ButtonCaption(b),
                                            b == mbNo ? QMessageBox::NoRole : QMessageBox::YesRole);
        button->setObjectName(UQorDialogAnswerer::ButtonName(result));
        results.insert(button, result);
        record.Buttons.append({button->text(), result, false, {}});
    }
    // The first button is the recorded default, so the list must not be empty.
    record.DefaultResult = MessageDialog::ModalResultOf(buttons.constFirst());
    return UQorDialogAnswerer::Execute(box, record, [&box, &results] {
        box.exec();
        // If no button of the list was clicked, the lookup falls back to mrCancel.
        return results.value(box.clickedButton(), int(mrCancel));
    });
}

// While the application terminates only OK and Yes/No boxes are possible.
int RaiseWhileTerminating(const QStringList& lines, TMsgDlgType type, const QString& msg)
{
    // The whole list is compared, captions included: "Yes|No" matches as "Yes,No", but "Yes=Ja|No"
    // does not and ends in the ABORT box below.
    const QString commaText = lines.join(u',');
    if (commaText.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0
        || commaText.compare(QLatin1String("Yes,No"), Qt::CaseInsensitive) == 0) {
        TDM1::LogEvent(QStringLiteral("RaiseQuestion(") + commaText + QStringLiteral(") after Terminate: ") + msg, true);
        const bool ok = lines.constFirst().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
        const int answer = SystemBox(msg, BoxIcon(type), ok ? QList<TMsgDlgBtn>{mbOK} : QList<TMsgDlgBtn>{mbYes, mbNo},
                                     type);
        // No is not an answer the terminating path knows: it stays Abort.
        return answer == mrOk || answer == mrYes ? answer : int(mrAbort);
    }
    // Any other list cannot be offered now. The user still sees the message together with the
    // wanted buttons, but only OK can be pressed and the caller gets mrAbort whatever happens.
    const QString list = lines.join(u'\n').trimmed().replace(u'\n', u'|');
    TDM1::LogEvent(QStringLiteral("RaiseQuestion(") + list + QStringLiteral(") but Terminated: ") + msg, true);
    SystemBox(QStringLiteral("RaiseQuestionBtn: Dialog-Anzeige nicht möglich.\nTavrin wird gerade beendet und "
                             "Ausnahmebehandlung nur für Dialoge mit OK oder YES|NO implementiert.\nResult=ABORT -> ")
                  + list + QStringLiteral("\n\n----------\n\n") + msg,
              QMessageBox::Critical, {mbOK}, mtError);
    return mrAbort;
}

// Takes the caption from the program's texts by number. If the text starts with "?xtt", the
// button's name is added, as in "?xtt5 (Yes)", so the user can still tell the buttons apart.
QString StandardCaptionFor(const TButtonListEntry& entry)
{
    QString caption = TavrinCommon::makeText(ButtonCaptionTextNr(entry.Button), QStringLiteral("*"));
    if (caption.startsWith(QLatin1String("?xtt")))
        caption += QStringLiteral(" (") + entry.Name + u')';
    return caption;
}

// Tells whether the caption already marks a hot key. "&&" is a literal ampersand and is skipped as
// a pair: "A && B" gives false, "A && &B" gives true. A single "&" at the very end marks nothing.
bool HasAccelerator(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] != u'&')
                return true;
            ++i;
        }
    }
    return false;
}

// The custom form: the list's captions, wider buttons for long captions, help wiring.
void FitCustomForm(TForm& form, const TButtonList& list, const QString& helpKeyword, TShownDialog& record)
{
    form.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A modal form stays with the main form; a non-modal one belongs to its caller alone.
    QWidget* mainForm = QorApplication::MainForm();
    // setParent replaces the window flags, so the present ones, stay-on-top included, are handed
    // over again. Without Qt::Window the form would be embedded in the main form as a child
    // widget.
    if (!list.NonModal() && mainForm && mainForm->isVisible() && mainForm != &form)
        form.setParent(mainForm, form.windowFlags() | Qt::Window);
    if (list.LargeLayout)
        form.setMinimumWidth(400);
    if (!helpKeyword.isEmpty())
        form.setProperty("HelpKeyword", QString(QStringLiteral("Link: ") + helpKeyword));
    else
        form.setProperty("HelpContext", 100);

    int sum = 0;
    bool widthChanged = false;
    for (const TButtonListEntry& entry : list.Entries) {
        // Buttons are found by an object name made from their modal result, so changed or
        // translated captions do not matter. Entries without a button on the form are skipped.
        auto* button = form.findChild<QPushButton*>(UQorDialogAnswerer::ButtonName(MessageDialog::ModalResultOf(entry.Button)));
        if (!button)
            continue;
        if (entry.Button == mbHelp && !helpKeyword.isEmpty()) {
            // The keyword and OnHelp are read at the click, not now, so a handler set after the
            // form was built still works.
            QObject::connect(button, &QPushButton::clicked, &form, [&form] {
                if (OnHelp)
                    OnHelp(form.property("HelpKeyword").toString());
            });
        }
        // The size hint still belongs to the old caption, as the new text is set further down; the
        // text measurement below widens the button where needed.
        int width = button->sizeHint().width();
        if (list.LargeLayout) {
            width = 150;
            widthChanged = true;
        }
        QString caption = entry.Caption == QLatin1String("DEFAULT") ? StandardCaptionFor(entry) : entry.Caption;
        if (!HasAccelerator(caption))
            caption.prepend(u'&');
        button->setText(caption);
        // The text width plus 30 pixels, capped at 200. A text of 100 gives 130; one of 190 would
        // need 220, gets 200 and may be cut off, which is why the tool tip below repeats the whole
        // caption.
        const int wanted = std::min(QFontMetrics(button->font()).horizontalAdvance(caption) + 30, 200);
        if (wanted > width) {
            width = wanted;
            widthChanged = true;
        }
        if (width >= 200) {
            button->setToolTip(PlainText::ToolTip(caption));
            button->setCursor(Qt::WhatsThisCursor);
        }
        button->setFixedWidth(width);
        sum += width + 4;
    }
    // Each button counts its width plus a gap of 4, and one more gap closes the row. Three buttons
    // of 150 in the large layout need 3 * 154 + 4 = 466, which then outweighs the minimum of 400.
    if (widthChanged || list.LargeLayout)
        form.setMinimumWidth(std::max(form.minimumWidth(), sum + 4));
    // The record was filled with the standard captions before this call, so it takes over what the
    // buttons really show now.
    for (TShownButton& b : record.Buttons) {
        if (auto* button = form.findChild<QPushButton*>(UQorDialogAnswerer::ButtonName(b.ModalResult)))
            b.Caption = button->text();
    }
}

// Common path of the button questions. A modal question, or one answered without a form, returns
// no Form and a final Result; a non-modal one returns the Form and a Result that its buttons fill
// in later. An Exception on the way is logged, not passed on.
TNonModalQuestion Ask(const QString& rawMsg, const QStringList& rawLines, QStringList* rewrite, TMsgDlgBtn defaultBtn,
                      TMsgDlgType dlgType, const QString& helpKeyword)
{
    WaitBeforeNextInput(false);
    // mrAbort is the answer if an Exception strikes before a button is known. The value is shared
    // because the click handlers of a non-modal form write it after this function has returned.
    TNonModalQuestion outcome{nullptr, std::make_shared<int>(mrAbort)};
    int& result = *outcome.Result;
    QString msg = rawMsg;
    try {
        msg = Translate(StripHotkey(rawMsg));
        TCursorForDialog cursor;
        // Checked before termination and before any window is built, so a batch run never waits
        // for a click. The caller's button list stays unchanged on this way and on the terminating
        // one.
        if (Unattended()) {
            LogUnattended(UnattendedLogText(rawLines, dlgType, msg), dlgType == mtError);
            result = DefaultResult(OfferedDefault(rawLines, defaultBtn));
            return outcome;
        }
        if (QorApplication::Terminated()) {
            result = RaiseWhileTerminating(rawLines, dlgType, msg);
            return outcome;
        }

        TButtonList list = PrepareButtonList(rawLines, helpKeyword, TButtonCaptionTranslator::FromTexts());
        // RaiseQuestionBtn passes the same list as rawLines and as rewrite, so this assignment
        // also changes rawLines. From here on only list may be read.
        if (rewrite)
            *rewrite = list.Lines;
        // Each unknown name brings up its own error box, which runs through Ask again with a plain
        // OK. The question itself then goes on with the buttons that were recognised.
        for (const QString& name : std::as_const(list.UnknownNames))
            RaiseError(QStringLiteral("function RaiseQuestionBtn: unbekannter Button :") + name);

        // Created before the form, and so destroyed after it: for a modal question the focus
        // returns only once the dialog is gone.
        TFocusKeeper focus;
        TShownDialog record;
        record.Kind = TShownDialogKind::Message;
        record.Caption = kCaption;
        record.Text = msg;
        record.Icon = dlgType;
        TMsgDlgButtons set = list.Set;
        TMsgDlgBtn def = defaultBtn;
        // May change both the set and the default, so the copies are passed in. The style check
        // below still needs the caller's defaultBtn.
        MessageDialog::Normalise(set, def);
        record.DefaultResult = MessageDialog::ModalResultOf(def);
        std::unique_ptr<TForm> form(MessageDialog::Create(msg, dlgType, set, def));
        form->setWindowTitle(kCaption);
        for (TMsgDlgBtn b : MessageDialog::ButtonsInOrder(set))
            record.Buttons.append({MessageDialog::ButtonCaption(b), MessageDialog::ModalResultOf(b), false, {}});

        if (list.Standard) {
            // A default followed by another button of the set needs the classic form.
            const QList<TMsgDlgBtn> order = MessageDialog::ButtonsInOrder(set);
            // If the order is Yes, No, a default of Yes is followed by No and gives "classic",
            // while a default of No is last and gives "standard". A default outside the set also
            // gives "standard".
            const bool classic = set.testFlag(defaultBtn) && order.constLast() != defaultBtn;
            record.Style = classic ? QStringLiteral("classic") : QStringLiteral("standard");
        } else {
            record.Style = QStringLiteral("custom");
            FitCustomForm(*form, list, helpKeyword, record);
        }
        form->adjustSize();

        if (list.NonModal()) {
            // The answer reaches the caller through the shared result, never through a
            // variable of the caller that might be gone by then.
            for (TMsgDlgBtn b : MessageDialog::ButtonsInOrder(set)) {
                const int r = MessageDialog::ModalResultOf(b);
                // A button without a modal result gets no handler here, so pressing it neither
                // answers nor hides the form.
                if (auto* button = form->findChild<QPushButton*>(UQorDialogAnswerer::ButtonName(r)); button && r != mrNone) {
                    QObject::connect(button, &QPushButton::clicked, form.get(),
                                     [answer = outcome.Result, r, f = form.get()] {
                                         *answer = r;
                                         f->hide();
                                     });
                }
            }
            // Replaces the initial mrAbort, so a caller that looks at the result can tell an open
            // question from an aborted one.
            result = 0;
            // In any other non-modal mode the form is handed over unshown, and the caller shows
            // it.
            if (list.Mode == QLatin1String("Show"))
                form->Show();
            // Moving the pointer does not move the form, so the raw pointer held by the click
            // handlers stays valid. The caller owns the form from here on, and the handlers end
            // with its buttons.
            outcome.Form = std::move(form);
            return outcome;
        }
        result = UQorDialogAnswerer::Execute(*form, record, [&form] { return form->ShowModal(); });
        // A form closed without an answer counts as Cancel, which keeps mrNone free for the
        // non-modal case in RaiseQuestionBtn.
        if (result == mrNone)
            result = mrCancel;
    } catch (const Exception& e) {
        TDM1::LogEvent(QStringLiteral("RaiseQuestion-Error: ") + msg, e);
    }
    return outcome;
}

} // namespace

void SetUnattended(bool unattended)
{
    QorApplication::SetUnattended(unattended);
}

bool Unattended()
{
    return QorApplication::Unattended();
}

// Leaves a trace of a message nobody sees: every text goes to the event log and to stderr, errors
// also to TTavrinLog.
void LogUnattended(const QString& text, bool isError)
{
    TDM1::LogEvent(text, false);
    if (isError)
        TTavrinLog::Error(text);
    std::fprintf(stderr, "unattended: %s\n", qPrintable(text));
}

void WaitBeforeNextInput(bool)
{
    // While Shift or Ctrl is held the user is in the middle of a chord: leave it alone.
    if (qApp && (QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        return;
    // Type-ahead (an Enter or Esc meant for the previous window) must not answer the dialog.
    TavrinCommonVcl::RemoveUserMessages(true);
}

// Writes the prepared lines back into the caller's list, which the overload with a "|" string does
// not do. mrNone means that the list asked for a non-modal form.
int RaiseQuestionBtn(const QString& msg, QStringList& buttons, TMsgDlgBtn defaultBtn, TMsgDlgType dlgType,
                     const QString& helpKeyword)
{
    TNonModalQuestion q = Ask(msg, buttons, &buttons, defaultBtn, dlgType, helpKeyword);
    return q.Form ? int(mrNone) : *q.Result;
}

int RaiseQuestionBtn(const QString& msg, const QString& buttons, TMsgDlgBtn defaultBtn, TMsgDlgType dlgType,
                     const QString& helpKeyword)
{
    TNonModalQuestion q = Ask(msg, SplitButtonList(buttons), nullptr, defaultBtn, dlgType, helpKeyword);
    return q.Form ? int(mrNone) : *q.Result;
}

TNonModalQuestion RaiseQuestionBtnNonModal(const QString& msg, const QString& buttons, TMsgDlgBtn defaultBtn,
                                           TMsgDlgType dlgType, const QString& helpKeyword)
{
    return Ask(msg, SplitButtonList(buttons), nullptr, defaultBtn, dlgType, helpKeyword);
}

// True for every answer except Cancel and No, so command buttons count as yes. Which one was
// pressed is only in RaiseQuestionExResult: -1 for the first command, -2 for the second. An
// Exception is logged and answered as Cancel.
bool RaiseQuestionEx(const QString& title, const QString& msg, const QStringList& commandButton,
                     const QStringList& commandButtonLongText, const QString& longMsg, int defaultButton,
                     _TTaskDialogCommonButtons buttons, const QString& optionCheckText, bool optionCheckTextChecked)
{
    WaitBeforeNextInput(false);
    const QString tTitle = Translate(StripHotkey(title));
    const QString tMsg = Translate(StripHotkey(msg));
    const QString tLong = Translate(longMsg);
    // Every way out passes through here, so both shared results and the return value agree and no
    // answer of an earlier question is left standing.
    auto finish = [](int result, bool checked) {
        RaiseQuestionExResult = {result, checked};
        RtlDialog::FRaiseQuestionExResult = result;
        return result != mrCancel && result != mrNo;
    };

    // A batch run must not hang on a task dialog: answer as the other routines do.
    if (Unattended()) {
        LogUnattended(QStringLiteral("RaiseQuestion: ") + tMsg, false);
        // The default is returned as given, so a caller chooses what a batch run does by its
        // defaultButton.
        return finish(defaultButton, optionCheckTextChecked);
    }
    if (!UseLatestCommonDialogs) {
        const QString first = commandButton.isEmpty() ? QString() : Translate(commandButton.constFirst());
        const QString more = (first.isEmpty() && tLong.isEmpty()) ? QString() : TavrinCommon::makeText(11789, QStringLiteral("*"));
        // Only mrNo makes No the default here; any other default, command buttons included,
        // preselects Yes.
        const bool yes = RaiseQuestion(tMsg + QStringLiteral("\r\n\r\n") + more, defaultButton == mrNo);
        return finish(yes ? mrYes : mrNo, false);
    }

    TCursorForDialog cursor;
    TFocusKeeper focus;
    try {
        TCustomTaskDialog dialog;
        dialog.Caption = kCaption;
        dialog.Title = tTitle;
        dialog.Text = tMsg;
        for (int i = 0; i < commandButton.size(); ++i) {
            if (commandButton[i].isEmpty())
                continue;
            const QString hint = i < commandButtonLongText.size() ? Translate(commandButtonLongText[i]) : QString();
            // The number follows the position in the caller's list, not the count of shown
            // buttons. With "A", "" and "C" the empty entry is skipped and C still answers -3.
            dialog.CommandButtons.append({Translate(commandButton[i]), hint, -(i + 1)});
        }
        dialog.ExpandButtonCaption = tLong.isEmpty() ? QString() : TavrinCommon::makeText(11790, QStringLiteral("Mehr"));
        dialog.ExpandedText = tLong;
        dialog.CommonButtons = buttons;
        dialog.DefaultButton = defaultButton;
        dialog.MainIcon = mtInformation;
        dialog.VerificationText = optionCheckText;
        dialog.VerificationChecked = optionCheckTextChecked;
        if (dialog.Execute(QorApplication::ActiveForm()))
            return finish(dialog.ModalResult(), dialog.VerificationChecked);
    } catch (const Exception& e) {
        TDM1::LogEvent(QStringLiteral("RaiseQuestionEx-Error: ") + tMsg, e);
    }
    return finish(mrCancel, false);
}

bool RaiseQuestionYes(const QString& msg, bool noIsDefault, const QString& helpKeyword)
{
    return RaiseQuestionBtn(msg, QStringLiteral("Yes|No"), noIsDefault ? mbNo : mbYes, mtConfirmation, helpKeyword)
        == mrYes;
}

bool RaiseQuestion(const QString& msg, const QString& yesCaption, const QString& noCaption, bool noIsDefault,
                   const QString& helpKeyword)
{
    return RaiseQuestionBtn(msg, QStringLiteral("Yes=") + yesCaption + QStringLiteral("|No=") + noCaption,
                            noIsDefault ? mbNo : mbYes, mtConfirmation, helpKeyword)
        == mrYes;
}

// Turns the number into the flag: 0 makes No the default, any other value Yes.
bool RaiseQuestion(const QString& msg, const QString& yesCaption, const QString& noCaption, int def_0_is_no,
                   const QString& helpKeyword)
{
    return RaiseQuestion(msg, yesCaption, noCaption, def_0_is_no == 0, helpKeyword);
}

bool RaiseQuestion(const QString& msg, bool noIsDefault, const QString& helpKeyword)
{
    // "DEFAULT" is the placeholder that FitCustomForm replaces with the standard caption of the
    // button.
    return RaiseQuestion(msg, QStringLiteral("DEFAULT"), QStringLiteral("DEFAULT"), noIsDefault, helpKeyword);
}

bool RaiseQuestion(const QString& msg, int def_0_is_no, const QString& helpKeyword)
{
    return RaiseQuestion(msg, def_0_is_no == 0, helpKeyword);
}

bool RaiseInformation(const QString& msg)
{
    return RaiseQuestionBtn(msg, QStringLiteral("OK"), mbOK, mtInformation) == mrOk;
}

// True when the notice was confirmed or had been switched off earlier, so a caller cannot tell the
// two apart. The choice is remembered per ident; two notices with the same ident are hidden
// together.
bool RaiseInformationOnce(const QString& ident, const QString& msg, bool newFunctionCaption)
{
    const QString key = QStringLiteral("RaiseInformationOnce.Hide.") + ident;
    bool hidden = false;
    try {
        hidden = TavrinCommon::LoadLastValBool(key, false);
    } catch (const Exception& e) {
        // Without remembered values (before login) the notice is simply shown.
        TDM1::LogEvent(QStringLiteral("RaiseInformationOnce: ") + key, e);
    }
    if (hidden)
        return true;
    const QString text = newFunctionCaption ? QStringLiteral("NEUE FUNKTION: ") + msg : msg;
    const int answer = RaiseQuestionBtn(text, QStringLiteral("OK|NoToAll=xtt21369"), mbOK, mtInformation);
    if (answer == mrNoToAll) {
        try {
            // If saving fails, the call still succeeds and the notice simply appears again next
            // time.
            TavrinCommon::SaveLastValBool(key, true);
        } catch (const Exception& e) {
            TDM1::LogEvent(QStringLiteral("RaiseInformationOnce: ") + key, e);
        }
    }
    return answer == mrOk || answer == mrNoToAll;
}

// With yesNo, true means Yes; without it, true means OK. noIsDefault has an effect only with
// yesNo.
bool RaiseWarning(const QString& msg, bool yesNo, bool noIsDefault)
{
    const int answer = yesNo ? RaiseQuestionBtn(msg, QStringLiteral("Yes|No"), noIsDefault ? mbNo : mbYes, mtWarning)
                             : RaiseQuestionBtn(msg, QStringLiteral("OK"), mbOK, mtWarning);
    return answer == mrOk || answer == mrYes;
}

bool RaiseError(const QString& msg)
{
    return RaiseQuestionBtn(msg, QStringLiteral("OK"), mbOK, mtError) == mrOk;
}

// Without lastError the box is shown on every call. With it, 0 means "show", and another value is
// the time of the last silenced error. Each silenced error renews the five minutes: after All at
// 1000, errors at 200000 and 450000 both stay silent, being 199000 and 250000 apart. Only a longer
// pause brings the box back.
void RaiseErrorIgnore(const QString& msg, quint32* lastError)
{
    if (!lastError) {
        RaiseQuestionBtn(msg, QStringLiteral("Ignore"), mbIgnore, mtError);
        return;
    }
    const quint32 now = TickCount();
    // Unsigned difference: right across a wrap of the tick count.
    if (*lastError != 0 && quint32(now - *lastError) <= kIgnoreWindowMs) {
        *lastError = now;
        return;
    }
    // All starts the silence from the moment of the answer, so the time the box stood open does
    // not count; any other answer resets the value to 0.
    const int answer = RaiseQuestionBtn(msg, QStringLiteral("Ignore|All=xtt31174"), mbIgnore, mtError);
    *lastError = answer == mrAll ? TickCount() : 0;
}

// The answer of the box does not matter: Abort follows in any case, so code after a call to this
// routine must not be needed for cleaning up.
void RaiseCriticalError(const QString& msg)
{
    RaiseError(msg);
    Abort();
}

// No is the default, so a stray Enter or an unattended run deletes nothing.
bool RaiseDelete(const QString& msg)
{
    QString text = QStringLiteral("Datensatz löschen?");
    if (!msg.isEmpty())
        text += QStringLiteral("\r\n\r\n") + Translate(StripHotkey(msg));
    return RaiseQuestionBtn(text, QStringLiteral("Yes|No"), mbNo, mtConfirmation) == mrYes;
}

// True means mark as deleted, false means really delete; Cancel leaves through Abort, so false
// must never be read as "do nothing". A record already marked offers only the real deletion.
bool RaiseDeleteMarkable(bool isDeleted)
{
    const QString title = TavrinCommon::makeText(17247, QStringLiteral("Löschen"));
    QStringList commands{TavrinCommon::makeText(31252, QStringLiteral("als Gelöscht markieren")),
                         TavrinCommon::makeText(17247, QStringLiteral("Löschen"))};
    QStringList longTexts{
        TavrinCommon::makeText(31253, QStringLiteral("Nur das Gelöschtkennzeichen für die Synchronisierung setzen.")),
        TavrinCommon::makeText(31254, QStringLiteral("Datensatz richtig löschen.\nWenn er hochgeladen war, wird er bei "
                                                     "der nächsten Synchronisation neu runtergeladen."))};
    QString msg = TavrinCommon::makeText(31251, QStringLiteral("Als Gelöscht markieren oder richtig löschen?"));
    int markResult = -1;
    int deleteResult = -2;
    if (isDeleted) {
        msg = TavrinCommon::makeText(31255, QStringLiteral("Datensatz löschen? (ist bereits als gelöscht markiert)"));
        // With the first command gone, the real deletion moves up from -2 to -1, so its expected
        // result changes along with the lists. Both lists must lose the same entry, as captions
        // and long texts are matched by position.
        commands.removeFirst();
        longTexts.removeFirst();
        markResult = 0; // not offered
        deleteResult = -1;
    }
    RaiseQuestionEx(title, msg, commands, longTexts, {}, -1, {_tcbCancel});
    const int answer = RaiseQuestionExResult.Result;
    if (markResult != 0 && answer == markResult)
        return true;
    if (answer == deleteResult)
        return false;
    // No value is returned after this, so the function relies on Abort not coming back.
    Abort();
}

namespace {

// Counts the open InitializeDialogs calls, so that several users can share the hooks.
int g_initCount = 0;

#ifdef QOR_HAS_BUSINESS_LAYER
// Passes the record's question to RaiseQuestionEx and copies the shared answer back at once,
// before another question can overwrite it. With mrNo as default, an unattended run answers false.
bool QorClassAskUserRecCall(QorClassAskUserRec& rec)
{
    const bool result = RaiseQuestionEx(rec.Title, rec.Msg, rec.CommandButton, rec.CommandButtonLongText, rec.LongMsg,
                                        mrNo, {_tcbYes, _tcbNo});
    rec.Result = RaiseQuestionExResult.Result;
    rec.VerificationChecked = RaiseQuestionExResult.VerificationChecked;
    return result;
}
#endif

} // namespace

void InitializeDialogs()
{
    // Only the first call installs the hooks. After two calls the count is 2, and the first
    // FinalizeDialogs leaves them in place.
    if (g_initCount++ > 0)
        return;
    RtlDialog::FRaiseQuestionYes = [](const QString& msg, bool noIsDefault, const QString& helpKeyword) {
        return RaiseQuestionYes(msg, noIsDefault, helpKeyword);
    };
    RtlDialog::FRaiseInformation = [](const QString& msg) { return RaiseInformation(msg); };
    RtlDialog::FRaiseError = [](const QString& msg) { return RaiseError(msg); };
    RtlDialog::FRaiseErrorIgnore = [](const QString& msg, quint32* lastError) { RaiseErrorIgnore(msg, lastError); };
    RtlDialog::FRaiseCriticalError = [](const QString& msg) { RaiseCriticalError(msg); };
    // The facade's common buttons have the same order as ours.
    RtlDialog::FRaiseQuestionEx = [](const QString& title, const QString& msg, const QStringList& commandButton,
                                     const QStringList& commandButtonLongText, const QString& longMsg,
                                     _TTaskDialogCommonButton defaultButton, _TTaskDialogCommonButtons buttons,
                                     const QString& optionCheckText, bool checked) {
        return RaiseQuestionEx(title, msg, commandButton, commandButtonLongText, longMsg,
                               TaskDialogButtonResult(defaultButton), buttons, optionCheckText, checked);
    };
#ifdef QOR_HAS_BUSINESS_LAYER
    QorClassAskUserRec::FCall = QorClassAskUserRecCall;
#endif
}

void FinalizeDialogs()
{
    // A call without a matching InitializeDialogs is ignored, which keeps the count from going
    // below 0. The hooks are cleared only when the last user leaves.
    if (g_initCount == 0 || --g_initCount > 0)
        return;
    RtlDialog::FRaiseQuestionYes = nullptr;
    RtlDialog::FRaiseInformation = nullptr;
    RtlDialog::FRaiseError = nullptr;
    RtlDialog::FRaiseErrorIgnore = nullptr;
    RtlDialog::FRaiseCriticalError = nullptr;
    RtlDialog::FRaiseQuestionEx = nullptr;
#ifdef QOR_HAS_BUSINESS_LAYER
    QorClassAskUserRec::FCall = nullptr;
#endif
}

} // namespace TavrinUtils
