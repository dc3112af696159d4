// The exception dialog: what it shows for nested errors, which buttons it offers and
// what it answers, the silent cases, unattended runs, threads, the event boundary and
// the mail report.
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorTaskDialog.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/db/PgError.h"
#include "platform/ui/EventBoundary.h"
#include "tests/dialogs/ScriptedAnswerer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

using O = TQorShowExceptionOption;
using namespace UQorTaskDialog;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// SQLSTATE 23505 is PostgreSQL's unique violation. The mail test depends on it: this error sits at
// the bottom of the chain and has to suppress the mail offer even when a sender is set.
EPgError KeyViolation()
{
    TPgErrorInfo info;
    info.severity = "ERROR";
    info.sqlState = "23505";
    info.message = "duplicate key value violates unique constraint \"artikel_pkey\"";
    return EPgError(info);
}

// A database error wrapped twice on its way up through two event handlers.
EQorException NestedError(const Exception& inner)
{
    // InsertStackInfo is expected to throw from inside each catch block. The inner call leaves as
    // a new exception that the outer handler picks up, and the outer call's exception is returned
    // by value. The step added last comes first in the message, so Button1 stands before Grid.
    try {
        try {
            inner.Raise();
        } catch (...) {
            TQorExceptionHelper::InsertStackInfo("FormArtikel.Grid.OnDblClick");
        }
    } catch (...) {
        try {
            TQorExceptionHelper::InsertStackInfo("FormArtikel.Button1.OnClick");
        } catch (const EQorException& e) {
            return e;
        }
    }
    // Reached when InsertStackInfo returns instead of throwing, so a helper that no longer
    // rethrows stops the test here rather than handing back a half-built chain.
    throw std::logic_error("not nested");
}

bool Show(const Exception& e, TQorShowExceptionOptions options)
{
    // Call sites may pass a temporary such as EAbort("a"): it lives until the end of the full
    // expression, so the address taken here holds for the whole call.
    return _QorShowExceptionDialog(&e, {}, {}, options);
}

// Brings the units up in SetUp and takes them down in the reverse order in TearDown, with attended
// mode as the starting point for each test.
class ExceptionDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Initialize();
        TavrinUtils::InitializeDialogs();
        TavrinUtils::SetUnattended(false);
        // No list is passed, so nothing is read here. The call is made to empty the event list, so
        // that the unattended test finds its own entry and not one from an earlier test.
        TDM1::GetZ48Events(nullptr, true);
    }
    void TearDown() override
    {
        TavrinUtils::SetUnattended(false);
        // The hooks are static and outlive the test, while some tests install lambdas that capture
        // their locals by reference. Left set, they would be called later with dangling
        // references.
        TQorTaskDialog::FQorSendMail = nullptr;
        TQorTaskDialog::FOnErrorDialog = nullptr;
        TavrinUtils::FinalizeDialogs();
        Finalize();
        // Catches a dialog that failed to appear: its scripted answer would be left over, even in
        // a test that never looks at the list of shown dialogs.
        EXPECT_TRUE(answers.ScriptDone());
    }
    // As a member it exists before SetUp and until after TearDown. GoogleTest builds a new fixture
    // for each test, so neither the script nor the shown list carries over.
    ScriptedAnswerer answers;
};

// Works on the model alone. Nothing is shown, so no answer is scripted.
TEST_F(ExceptionDialog, ModelOfANestedErrorShowsMessageClassCallPathAndChain)
{
    const EQorException e = NestedError(KeyViolation());
    const TExceptionDialogModel m = BuildExceptionDialogModel(e, {}, {}, {});

    EXPECT_EQ(m.Icon, mtError);
    EXPECT_TRUE(m.Caption.endsWith(" - Fehler"));
    // The user reads the database's message; the steps stay in the technical message.
    EXPECT_EQ(m.Text, e.UserFriendlyMsg());
    EXPECT_TRUE(m.Text.startsWith("duplicate key"));
    EXPECT_TRUE(e.Message().startsWith("FormArtikel.Button1.OnClick:\r\nFormArtikel.Grid.OnDblClick:\r\nduplicate key"));
    EXPECT_EQ(m.Footer, "EQorException (EPgError)");
    EXPECT_EQ(m.CallStack, e.CallStack());
    // One section for each of the two wrappers. The database error below them has its own class
    // name as prefix and is checked separately.
    EXPECT_EQ(m.CallStack.count("EQorException:"), 2);
    EXPECT_TRUE(m.CallStack.contains("EPgError:"));
    EXPECT_TRUE(m.DetailText.startsWith(e.Message() + kCrLf));
    // The messages contain line breaks themselves, so an entry can take more than one line. The
    // lower entries are therefore found by their indent, two blanks for each level of nesting, and
    // not by a fixed index.
    const QStringList nesting = m.ExceptionNesting.split(kCrLf);
    ASSERT_GE(nesting.size(), 3);
    EXPECT_TRUE(nesting[0].startsWith("EQorException: FormArtikel.Button1.OnClick:"));
    EXPECT_TRUE(nesting.filter(QRegularExpression("^  EQorException: FormArtikel.Grid.OnDblClick:")).size() == 1);
    EXPECT_TRUE(nesting.filter(QRegularExpression("^    EPgError: duplicate key")).size() == 1);
    EXPECT_EQ(m.Buttons, QList<int>{mrClose});
    EXPECT_TRUE(m.ShowDetails);
    EXPECT_EQ(m.ExpandCaption, "Mehr");
}

TEST_F(ExceptionDialog, MailIsOfferedOnlyWithASenderAndNeverForKeyViolations)
{
    const EQorException keyViolation = NestedError(KeyViolation());
    const EQorException plain("kaputt");
    // Has to run before the sender is assigned below. The same exception is then checked again, so
    // the hook is the single difference between the two answers.
    EXPECT_FALSE(BuildExceptionDialogModel(plain, {}, {}, {}).OfferMail);
    TQorTaskDialog::FQorSendMail = [](auto&&...) { return true; };
    EXPECT_TRUE(BuildExceptionDialogModel(plain, {}, {}, {}).OfferMail);
    EXPECT_FALSE(BuildExceptionDialogModel(plain, {}, {}, O::sxoNoMail).OfferMail);
    // The sender is set and no option forbids mail, so the refusal can come only from the key
    // violation, which lies two wrappers deep. The chain decides, not the class of the outermost
    // exception.
    EXPECT_FALSE(BuildExceptionDialogModel(keyViolation, {}, {}, {}).OfferMail);
}

TEST_F(ExceptionDialog, NoticeInTheChainGetsTheWarningCaption)
{
    EQorException outer("aussen");
    // The outer exception is an ordinary error that would get the error icon on its own. The
    // notice below it turns the icon into a warning, and sxoUnhandled adds the suffix to the
    // caption.
    outer.SetInnerException(std::make_shared<EQorBaseUserNotify>("Bitte erst speichern"));
    const TExceptionDialogModel m = BuildExceptionDialogModel(outer, {}, {}, O::sxoUnhandled);
    EXPECT_EQ(m.Icon, mtWarning);
    EXPECT_TRUE(m.Caption.endsWith(" - Fehlermeldung (unbehandelt)"));
    EXPECT_EQ(m.Footer, "EQorException (EQorBaseUserNotify)");
    EXPECT_EQ(BuildExceptionDialogModel(EQorException("x"), {}, {}, O::sxoNotice).Icon, mtWarning);
    // Its own title is the notice's text reference, expanded where a text exists.
    EXPECT_EQ(BuildExceptionDialogModel(EQorBaseUserNotify("n"), {}, {}, {}).Title, "xtt2237");
}

TEST_F(ExceptionDialog, TextsOfSystemAndForeignExceptions)
{
    // Declared before the exception that receives its address, so it is destroyed after it.
    QObject sender;
    sender.setObjectName("EditKunde");
    EQorException withUser("Kunde fehlt", "FK kunde_id", &sender, nullptr);
    TExceptionDialogModel m = BuildExceptionDialogModel(withUser, "  Beim Speichern  ", "  Satz 12 ", {});
    // The first additional text is trimmed, placed before the exception's own text and separated
    // by one blank line: "  Beim Speichern  " loses its blanks on both sides.
    EXPECT_EQ(m.Text, "Beim Speichern\r\n\r\nKunde fehlt");
    // The second additional text goes to the details, after the exception's detail message, and
    // the sender follows as object name plus class in brackets. The comparison is exact, so a
    // changed number of line breaks in between fails here.
    EXPECT_EQ(m.DetailText, "FK kunde_id\r\n\r\n\r\nSatz 12\r\n\r\nSender: EditKunde[QObject]\r\n");
    EXPECT_EQ(BuildExceptionDialogModel(EQorException(QString()), {}, {}, {}).Text, "UNKNOWN");

    EQorThreadException thread("im Thread", "", {"stack A", " ", "stack B"});
    // The entry holding a single blank is dropped: "stack B" follows "stack A" after one blank
    // line, with no gap left for the entry between them.
    EXPECT_TRUE(BuildExceptionDialogModel(thread, {}, {}, {}).CallStack.startsWith("stack A\r\n\r\nstack B\r\n\r\n"));

    const Exception foreign("Division durch null");
    // The two lengths lie on either side of the limit for a plain Exception. With 50 characters
    // the exception's message is appended to the additional text; with 51 the additional text
    // stands alone. Under sxoNoDetails the message is appended at 51 as well.
    const QString info50(50, u'a');
    const QString info51(51, u'a');
    EXPECT_EQ(BuildExceptionDialogModel(foreign, info50, {}, {}).Text, info50 + "\r\n\r\nDivision durch null");
    EXPECT_EQ(BuildExceptionDialogModel(foreign, info51, {}, {}).Text, info51);
    EXPECT_EQ(BuildExceptionDialogModel(foreign, info51, {}, O::sxoNoDetails).Text, info51 + "\r\n\r\nDivision durch null");
    EXPECT_EQ(BuildExceptionDialogModel(foreign, {}, {}, {}).Text, "Division durch null");

    // The same exception produced a detail text with its sender above, so the empty fields come
    // from the option and not from missing data.
    const TExceptionDialogModel bare = BuildExceptionDialogModel(withUser, {}, {}, O::sxoNoDetails);
    EXPECT_FALSE(bare.ShowDetails);
    EXPECT_TRUE(bare.DetailText.isEmpty());
    EXPECT_TRUE(bare.CallStack.isEmpty());
    EXPECT_TRUE(bare.ExpandCaption.isEmpty());
}

// One run of the dialog: the options going in, the buttons and default expected, the button the
// script presses and the answer the caller must get.
struct ResultCase
{
    const char* name;
    TQorShowExceptionOptions options;
    QList<int> buttons;
    int defaultButton;
    int pressed;
    bool result;
};

TEST_F(ExceptionDialog, TrueOnlyForTheAffirmativeButtonItOffered)
{
    // The default is the affirmative button for Retry and Cancel, but for Yes/Cancel it is Cancel.
    // With both sxoRetryClose and sxoCancelClose set, Cancel is not offered at all. A lone Close
    // counts as affirmative, so pressing it gives true.
    const ResultCase cases[] = {
        {"Retry", O::sxoRetryClose, {mrRetry, mrClose}, mrRetry, mrRetry, true},
        {"Retry closed", O::sxoRetryClose, {mrRetry, mrClose}, mrRetry, mrClose, false},
        {"Cancel", O::sxoCancelClose, {mrCancel, mrClose}, mrCancel, mrCancel, true},
        {"Cancel closed", O::sxoCancelClose, {mrCancel, mrClose}, mrCancel, mrClose, false},
        {"Yes", O::sxoYesCancel, {mrYes, mrCancel}, mrCancel, mrYes, true},
        {"Yes cancelled", O::sxoYesCancel, {mrYes, mrCancel}, mrCancel, mrCancel, false},
        {"Retry wins", O::sxoRetryClose | O::sxoCancelClose, {mrRetry, mrClose}, mrRetry, mrRetry, true},
        {"Close only", {}, {mrClose}, mrClose, mrClose, true},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        answers.Then(c.pressed);
        const EQorException e("x");
        EXPECT_EQ(UQorRtl::Exception::QorShowExceptionDialog(&e, {}, {}, c.options), c.result);
        const TShownDialog& d = answers.shown.last();
        EXPECT_EQ(d.Kind, TShownDialogKind::Exception);
        QList<int> closing;
        for (const TShownButton& b : d.Buttons) {
            // A modal result of 0 marks a button that does not end the dialog. Both lists are
            // sorted afterwards, so the table fixes which buttons exist but not their order.
            if (b.ModalResult != 0)
                closing.append(b.ModalResult);
        }
        std::sort(closing.begin(), closing.end());
        QList<int> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(closing, expected);
        EXPECT_EQ(d.DefaultResult, c.defaultButton);
    }
}

TEST_F(ExceptionDialog, AbortsAreSilentUnlessAsked)
{
    EXPECT_TRUE(Show(EAbort("a"), {}));
    EXPECT_TRUE(Show(EQorCancel("c"), {}));
    // Staying silent does not cancel sxoAbortAfter: nothing is shown, yet the EAbort still reaches
    // the caller.
    EXPECT_THROW(Show(EAbort("a"), O::sxoAbortAfter), EAbort);
    EXPECT_TRUE(answers.shown.isEmpty());
    answers.Then(mrClose);
    EXPECT_TRUE(Show(EAbort("a"), O::sxoShowCancel));
    EXPECT_EQ(answers.shown.size(), 1);
}

TEST_F(ExceptionDialog, ExceptionBeingHandledIsUsedForNull)
{
    answers.Then(mrClose);
    try {
        throw EQorException("im Handler");
    } catch (...) {
        // The call has to stay inside the catch block, because an exception counts as the current
        // one only while its handler runs.
        EXPECT_TRUE(UQorRtl::Exception::QorShowExceptionDialog(nullptr));
    }
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "im Handler");
}

TEST_F(ExceptionDialog, FalseWhenItCouldNotBeShown)
{
    // Unattended: logged, nothing shown.
    TavrinUtils::SetUnattended(true);
    // With sxoRetryClose a true answer means "try again". Nobody is there to press the button, so
    // a caller that loops on true must get false.
    EXPECT_FALSE(Show(EQorException("nachts"), O::sxoRetryClose));
    QStringList events;
    TDM1::GetZ48Events(&events, true);
    EXPECT_FALSE(events.filter("QorShowExceptionDialog > EQorException: nachts").isEmpty());
    TavrinUtils::SetUnattended(false);

    // A failure while showing is logged and answers false; the abort after still comes.
    answers.Then(mrYes); // not offered
    EXPECT_THROW(Show(EQorException("x"), O::sxoAbortAfter),
                 EAbort);
    answers.Then(mrYes);
    EXPECT_FALSE(Show(EQorException("x"), {}));
    // Both failed attempts are in the list, so the answerer records a dialog before the unusable
    // answer makes it fail. The unattended call added nothing.
    EXPECT_TRUE(answers.shown.size() == 2);
}

TEST_F(ExceptionDialog, NonModalShowsAPlainMessageAndAnswersFalse)
{
    // The cast gives the temporary an address that can be passed. The exception is gone once this
    // statement ends while the window stays open, so the window needs its own copy of the text.
    EXPECT_FALSE(_QorShowExceptionDialog(&static_cast<const Exception&>(EQorException("ohne Warten")), "Import",
                                         {}, O::sxoNonModal));
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* label = w->findChild<QLabel*>("Message");
        if (w->isVisible() && label && label->text() == "Import\r\n\r\nohne Warten")
            shown = w;
    }
    ASSERT_NE(shown, nullptr);
    // A non-modal window has no scripted answer that would close it, so the test deletes it before
    // it can be mistaken for the next one.
    delete shown;
    EXPECT_THROW(_QorShowExceptionDialog(&static_cast<const Exception&>(EQorException("x")), {}, {},
                                         O::sxoNonModal | O::sxoAbortAfter),
                 EAbort);
    // topLevelWidgets returns its list by value, so deleting a window does not disturb the list
    // being walked.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->findChild<QLabel*>("Message"))
            delete w;
    }
    EXPECT_TRUE(answers.shown.isEmpty());
}

TEST_F(ExceptionDialog, ErrorHandlerHookReceivesErrorsInstead)
{
    QString received;
    TQorTaskDialog::FOnErrorDialog = [&](const Exception& e) { received = e.Message(); };
    // The hook replaces the dialog completely: no answer is scripted, nothing is recorded, and the
    // caller still gets true.
    EXPECT_TRUE(Show(EQorException("abgefangen"), {}));
    EXPECT_EQ(received, "abgefangen");
    EXPECT_TRUE(answers.shown.isEmpty());
}

TEST_F(ExceptionDialog, RefusesOtherThreads)
{
    QString message;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The exception must be caught inside the thread function, since one that leaves it would
        // end the program. Its message is carried out instead.
        try {
            Show(EQorException("x"), {});
        } catch (const Exception& e) {
            message = e.Message();
        }
    }));
    worker->start();
    // Waiting for the thread's end also makes it valid to read the message below without a lock.
    worker->wait();
    EXPECT_EQ(message, "QorShowExceptionDialog: Call in Thread");
}

TEST_F(ExceptionDialog, EventBoundaryErrorsReachTheUserAsUnhandled)
{
    answers.Then(mrClose);
    // The exception does not leave Run. The boundary shows it itself and marks it as unhandled,
    // which is where the caption suffix comes from.
    EventBoundary::Run([] { throw EQorException("im Slot"); });
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "im Slot");
    EXPECT_TRUE(answers.shown[0].Caption.endsWith("(unbehandelt)"));
    // Aborts stay quiet.
    EventBoundary::Run([] { Abort(); });
    EXPECT_EQ(answers.shown.size(), 1);
}

TEST_F(ExceptionDialog, MailReportCarriesTheTextsAndAPrivateScreenshot)
{
    QString recipient, body;
    QStringList attachments;
    QFileDevice::Permissions permissions;
    // Captured by reference, so the second half of the test can turn the same hook into a failing
    // sender.
    bool sendResult = true;
    TQorTaskDialog::FQorSendMail = [&](const QString& to, const QString&, const QString& text, const QStringList& files) {
        recipient = to;
        body = text;
        attachments = files;
        if (!files.isEmpty())
            permissions = QFile::permissions(files.first());
        return sendResult;
    };
    // Runs while the dialog is open, before the scripted answer closes it. The check of the kind
    // keeps the click away from message boxes, which need not have a button of that name.
    answers.whileShown = [](const TShownDialog& d) {
        if (d.Kind == TShownDialogKind::Exception)
            d.Dialog->findChild<QPushButton*>("btnCustom0")->click();
    };
    answers.Then(mrClose);
    EXPECT_TRUE(Show(EQorException("Bericht"), {}));
    EXPECT_EQ(recipient, TQorTaskDialog::SupportAddress);
    EXPECT_TRUE(body.contains("Bericht\r\n\r\n" + QString(108, u'-')));
    EXPECT_TRUE(body.contains("EQorException: Bericht"));
    ASSERT_EQ(attachments.size(), 1);
    // An exact comparison, not a test for single bits: any right for group or others fails it. On
    // Unix, Qt reports the rights of a 0600 file both as owner and as user.
    EXPECT_EQ(permissions, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(answers.shown[0].Buttons[0].Caption, "eMail");

    // A failed send says so and leaves the dialog open.
    sendResult = false;
    // The answers are used from the inside out: mrOk closes the message about the failed send,
    // then mrClose ends the exception dialog that is still open beneath it.
    answers.Then(mrOk).Then(mrClose);
    bool inner = false;
    answers.whileShown = [&](const TShownDialog& d) {
        if (d.Kind == TShownDialogKind::Exception && !inner) {
            inner = true;
            d.Dialog->findChild<QPushButton*>("btnCustom0")->click();
        }
    };
    EXPECT_TRUE(Show(EQorException("Bericht"), {}));
    // Index 0 is the dialog of the first half. Index 1 relies on the inner message being recorded
    // before the exception dialog from which it was opened.
    EXPECT_EQ(answers.shown[1].Text, "mail not send");
}

TEST(ExceptionDialogText, FitTextCutsLinesAndMarksTheCut)
{
    const QFontMetrics metrics(QGuiApplication::font());
    const int lineHeight = metrics.lineSpacing();
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("Zeile %1").arg(i));
    // The width of 2000 is far more than a line needs, so the height does the cutting: five line
    // spacings keep "Zeile 0" to "Zeile 4" of the 40 lines, and the end of the fifth gives way to
    // dots.
    const QString fitted = FitText(lines.join("\r\n"), metrics, QRect(0, 0, 2000, lineHeight * 5));
    const QStringList kept = fitted.split("\r\n");
    ASSERT_EQ(kept.size(), 5);
    EXPECT_EQ(kept[4], "Zeile ...");
    EXPECT_EQ(FitText("kurz", metrics, QRect(0, 0, 2000, lineHeight * 5)), "kurz");
    // The result is a number of characters, not the index of a line: the lines have 2, 4 and 1,
    // which gives 4.
    EXPECT_EQ(LongestLine("ab\r\nabcd\r\nc"), 4);
    // The size depends on the screen the test runs on, so the check is limited to the origin.
    EXPECT_EQ(MaxTextRect(nullptr).topLeft(), QPoint(0, 0));
}

} // namespace
