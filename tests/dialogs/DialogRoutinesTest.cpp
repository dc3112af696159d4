// The dialog routines answered from a script: results per answer, the standard and the
// custom form, unattended runs, the terminating path, the error-ignore window, the task
// dialog with command buttons and the facade hooks.
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace TavrinUtils;

namespace {

// Runs the dialog routines against scripted answers and checks what they return, what was shown
// and what was logged. A test queues its answers with Then, calls the routine and reads the
// dialogs from answers.shown, where they pile up in the order they appeared. Queueing comes first,
// because a modal routine returns after its dialog has been answered. The fixture brackets a test
// with InitializeDialogs and FinalizeDialogs, and TakeEvents and Logged look into the event log.
QStringList TakeEvents()
{
    QStringList events;
    TDM1::GetZ48Events(&events, true);
    return events;
}

// Compares just the end of an event, so whatever precedes the message in a log entry does not
// matter. An empty list gives false.
bool Logged(const QStringList& events, const QString& text)
{
    return std::any_of(events.cbegin(), events.cend(), [&](const QString& e) { return e.endsWith(text); });
}

// The unattended flag, the terminated flag and UseLatestCommonDialogs outlive a test, so they are
// reset on both sides: a test that stops at a failed ASSERT skips its own later lines, but
// TearDown still runs. GoogleTest builds a new fixture object per test, so the indexes into
// answers.shown count from 0.
class DialogRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDialogs();
        SetUnattended(false);
        QorApplication::SetTerminated(false);
        UseLatestCommonDialogs = true;
        TakeEvents();
    }
    void TearDown() override
    {
        SetUnattended(false);
        QorApplication::SetTerminated(false);
        UseLatestCommonDialogs = true;
        FinalizeDialogs();
        EXPECT_TRUE(answers.ScriptDone());
    }
    ScriptedAnswerer answers;
};

struct AnswerCase
{
    const char* name;
    // Held as a callable because the dialog must not open while the table is being built; the loop
    // queues the answer first and calls it afterwards.
    std::function<bool()> ask;
    int answer;
    bool expected;
};

// Yes and OK come back as true and No as false. RaiseWarning is an OK message by default and
// becomes a Yes/No question when its second argument is true, so it appears with three different
// answers.
TEST_F(DialogRoutines, EachRoutineReturnsItsAnswer)
{
    const AnswerCase cases[] = {
        {"RaiseQuestionYes Yes", [] { return RaiseQuestionYes("q"); }, mrYes, true},
        {"RaiseQuestionYes No", [] { return RaiseQuestionYes("q"); }, mrNo, false},
        {"RaiseQuestion Yes", [] { return RaiseQuestion("q", 0); }, mrYes, true},
        {"RaiseQuestion captions No", [] { return RaiseQuestion("q", "Speichern", "Verwerfen", true); }, mrNo, false},
        {"RaiseInformation", [] { return RaiseInformation("i"); }, mrOk, true},
        {"RaiseError", [] { return RaiseError("e"); }, mrOk, true},
        {"RaiseWarning OK", [] { return RaiseWarning("w"); }, mrOk, true},
        {"RaiseWarning Yes", [] { return RaiseWarning("w", true, true); }, mrYes, true},
        {"RaiseWarning No", [] { return RaiseWarning("w", true, false); }, mrNo, false},
        {"RaiseDelete Yes", [] { return RaiseDelete("Auftrag 4711"); }, mrYes, true},
        {"RaiseDelete No", [] { return RaiseDelete(); }, mrNo, false},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        answers.Then(c.answer);
        EXPECT_EQ(c.ask(), c.expected);
    }
}

TEST_F(DialogRoutines, RecordsCaptionTextButtonsDefaultAndIcon)
{
    // The answers are used in this order: No for the question, OK for the error, No for the
    // question with its own captions.
    answers.Then(mrNo).Then(mrOk).Then(mrNo);
    RaiseQuestionYes("Weiter?", true);
    RaiseError("&Kaputt && defekt");
    RaiseQuestion("Speichern?", "Speichern", "Verwerfen", false);

    ASSERT_EQ(answers.shown.size(), 3);
    const TShownDialog& q = answers.shown[0];
    EXPECT_EQ(q.Caption, "TAVRIN ERP");
    EXPECT_EQ(q.Text, "Weiter?");
    EXPECT_EQ(ResultsOf(q), (QList<int>{mrYes, mrNo}));
    EXPECT_EQ(q.DefaultResult, mrNo);
    EXPECT_EQ(q.Icon, mtConfirmation);
    EXPECT_EQ(q.Style, "standard");

    const TShownDialog& e = answers.shown[1];
    EXPECT_EQ(e.Text, "Kaputt & defekt"); // hot keys stripped
    EXPECT_EQ(e.Icon, mtError);
    EXPECT_EQ(ResultsOf(e), (QList<int>{mrOk}));

    const TShownDialog& c = answers.shown[2];
    // Own captions rule out the standard form. The custom form puts an ampersand in front of them,
    // so the first letter becomes the accelerator.
    EXPECT_EQ(c.Style, "custom");
    ASSERT_EQ(c.Buttons.size(), 2);
    EXPECT_EQ(c.Buttons[0].Caption, "&Speichern");
    EXPECT_EQ(c.Buttons[1].Caption, "&Verwerfen");
    EXPECT_EQ(c.DefaultResult, mrYes);
}

// An ampersand directly before a letter or digit is dropped and a doubled one becomes a single
// one; before a blank, a percent sign or the end of the text it stays. In "&&&1 & 2" the first two
// give one ampersand, the third vanishes before the 1, and the one between blanks remains, leaving
// "&1 & 2".
TEST_F(DialogRoutines, MessagesLoseOnlyHotKeyMarkers)
{
    struct Case
    {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("Müller & Söhne"), QStringLiteral("Müller & Söhne")},
        {QStringLiteral("&Speichern"), QStringLiteral("Speichern")},
        {QStringLiteral("A && B"), QStringLiteral("A & B")},
        {QStringLiteral("Preis &"), QStringLiteral("Preis &")},
        {QStringLiteral("&&&1 & 2"), QStringLiteral("&1 & 2")},
        {QStringLiteral("5 &% Rabatt"), QStringLiteral("5 &% Rabatt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        answers.Then(mrOk);
        RaiseError(c.text);
        EXPECT_EQ(answers.shown.last().Text, c.shown);
        // Titles and texts of the task dialog follow the same rule.
        answers.Then(mrOk);
        RaiseQuestionEx(c.text, c.text, {}, {}, {}, mrOk, {_tcbOk});
        EXPECT_EQ(answers.shown.last().Title, c.shown);
        EXPECT_EQ(answers.shown.last().Text, c.shown);
    }
}

TEST_F(DialogRoutines, ListWithOwnCaptionAnswersWithItsButton)
{
    answers.Then(mrIgnore);
    EXPECT_EQ(RaiseQuestionBtn("m", "Yes|No|Ignore=heute nicht", mbIgnore, mtWarning), mrIgnore);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Buttons.last().Caption, "&heute nicht");
    EXPECT_EQ(answers.shown[0].DefaultResult, mrIgnore);

    // A caller's list is rewritten to its prepared lines.
    QStringList lines{"OK", "Cancel=Zurück"};
    answers.Then(mrCancel);
    EXPECT_EQ(RaiseQuestionBtn("m", lines, mbOK, mtInformation), mrCancel);
    // The bare name gains the DEFAULT marker, while the entry with its own caption is left as it
    // was.
    EXPECT_EQ(lines, (QStringList{"OK=DEFAULT", "Cancel=Zurück"}));
}

// The list is the same in both calls and just the default moves. Cancel has Ignore after it, which
// leads to the classic form; Ignore is the last button and keeps the standard one.
TEST_F(DialogRoutines, DefaultFollowedByAnotherButtonUsesTheClassicForm)
{
    answers.Then(mrCancel).Then(mrIgnore);
    RaiseQuestionBtn("m", "Cancel|Ignore", mbCancel, mtWarning);
    RaiseQuestionBtn("m", "Cancel|Ignore", mbIgnore, mtWarning);
    EXPECT_EQ(answers.shown[0].Style, "classic");
    EXPECT_EQ(answers.shown[1].Style, "standard");
}

TEST_F(DialogRoutines, HelpKeywordAddsAHelpButtonThatOpensTheKeyword)
{
    QString opened;
    OnHelp = [&](const QString& keyword) { opened = keyword; };
    // Runs while the dialog is open, before the scripted Yes closes it. The Help button carries
    // result 0, so clicking it calls OnHelp without ending the dialog.
    answers.whileShown = [](const TShownDialog& d) {
        d.Dialog->findChild<QPushButton*>(UQorDialogAnswerer::ButtonName(0))->click();
    };
    answers.Then(mrYes);
    EXPECT_TRUE(RaiseQuestionYes("q", false, "Auftrag"));
    // OnHelp outlives the test and its lambda refers to a local string, so it has to be cleared
    // before the test returns.
    OnHelp = nullptr;
    EXPECT_EQ(opened, "Link: Auftrag");
    EXPECT_EQ(answers.shown[0].Style, "custom");
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{mrYes, mrNo, 0}));
}

TEST_F(DialogRoutines, UnknownButtonIsReportedAndSkipped)
{
    // The report about Bogus is a dialog of its own and comes first, so it takes the OK; the
    // question with the two remaining buttons then gets the No.
    answers.Then(mrOk).Then(mrNo);
    EXPECT_EQ(RaiseQuestionBtn("m", "Yes|Bogus|No", mbYes, mtConfirmation), mrNo);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, "function RaiseQuestionBtn: unbekannter Button :Bogus");
    EXPECT_EQ(ResultsOf(answers.shown[1]), (QList<int>{mrYes, mrNo}));
}

TEST_F(DialogRoutines, FailureWhileShowingIsLoggedAndAnswersAbort)
{
    answers.Then(mrRetry); // not offered: the press fails inside the routine
    // The routine catches the failure itself: the caller gets mrAbort instead of an exception, and
    // the message text goes to the log.
    EXPECT_EQ(RaiseQuestionBtn("m", "Yes|No", mbYes, mtConfirmation), mrAbort);
    EXPECT_FALSE(TakeEvents().filter("RaiseQuestion-Error: m").isEmpty());
}

TEST_F(DialogRoutines, BeforeLoginMessagesStillReachTheUser)
{
    ASSERT_EQ(DM1, nullptr);
    answers.Then(mrOk);
    EXPECT_TRUE(RaiseInformation("vor dem Login"));
    EXPECT_EQ(answers.shown.size(), 1);
}

struct UnattendedCase
{
    const char* list;
    TMsgDlgBtn def;
    TMsgDlgType type;
    int result;
    const char* logged;
};

// Without a user the routine answers with the default button. A lone OK is logged under the name
// that fits its type, so mtError gives RaiseError, while mtConfirmation and lists with several
// buttons give RaiseQuestion. The entry " ok " shows that blanks and letter case do not stop it
// from counting as a lone OK. Help as the default gives Abort.
TEST_F(DialogRoutines, UnattendedRunsAnswerWithTheDefaultAndLog)
{
    SetUnattended(true);
    const UnattendedCase cases[] = {
        {"Yes|No", mbNo, mtConfirmation, mrNo, "RaiseQuestion: m"},
        {"Yes|No", mbYes, mtWarning, mrYes, "RaiseQuestion: m"},
        {"OK", mbOK, mtError, mrOk, "RaiseError: m"},
        {"OK", mbOK, mtInformation, mrOk, "RaiseInformation: m"},
        {" ok ", mbOK, mtWarning, mrOk, "RaiseWarning: m"},
        {"OK", mbOK, mtConfirmation, mrOk, "RaiseQuestion: m"},
        {"Ignore|All=xtt31174", mbAll, mtError, mrAll, "RaiseQuestion: m"},
        {"Yes|No", mbHelp, mtConfirmation, mrAbort, "RaiseQuestion: m"},
        {"Abort|Retry", mbAbort, mtError, mrAbort, "RaiseQuestion: m"},
    };
    for (const UnattendedCase& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(RaiseQuestionBtn("m", c.list, c.def, c.type), c.result);
        EXPECT_TRUE(Logged(TakeEvents(), QString::fromUtf8(c.logged)));
    }
    EXPECT_FALSE(RaiseQuestionYes("q", true));
    EXPECT_TRUE(RaiseQuestionYes("q", false));
    // The task dialog answers with its default too, also a command button.
    EXPECT_TRUE(RaiseQuestionEx("t", "m", {"a", "b"}, {}, {}, -2, {_tcbCancel}));
    EXPECT_EQ(RaiseQuestionExResult.Result, -2);
    // true is the answer for marking, so an unattended run does not choose real deletion.
    EXPECT_TRUE(RaiseDeleteMarkable(false));
    EXPECT_TRUE(answers.shown.isEmpty());
}

TEST_F(DialogRoutines, WhileTerminatingOnlyPlainBoxesAreShown)
{
    QorApplication::SetTerminated(true);
    answers.Then(mrNo).Then(mrYes).Then(mrOk);
    EXPECT_EQ(RaiseQuestionBtn("m", "Yes|No", mbYes, mtConfirmation), mrAbort); // No stays Abort
    EXPECT_EQ(RaiseQuestionBtn("m", "yes|no", mbYes, mtConfirmation), mrYes);
    EXPECT_EQ(RaiseQuestionBtn("m", "OK", mbOK, mtError), mrOk);
    // Read once, since both checks below look into the same batch. The two Yes/No calls write the
    // same entry, so either of them satisfies the first check.
    const QStringList events = TakeEvents();
    EXPECT_TRUE(Logged(events, "RaiseQuestion(Yes,No) after Terminate: m"));
    EXPECT_TRUE(Logged(events, "RaiseQuestion(OK) after Terminate: m"));
    ASSERT_EQ(answers.shown.size(), 3);
    for (const TShownDialog& d : answers.shown) {
        EXPECT_EQ(d.Kind, TShownDialogKind::SystemBox);
        EXPECT_EQ(d.Caption, "TAVRIN ERP");
    }
    EXPECT_EQ(answers.shown[2].Icon, mtError);

    // Other lists cannot be asked: an error box explains it and the answer is Abort.
    answers.Then(mrOk);
    EXPECT_EQ(RaiseQuestionBtn("m", "Yes|No|Cancel", mbYes, mtConfirmation), mrAbort);
    EXPECT_TRUE(answers.shown.last().Text.startsWith("RaiseQuestionBtn: Dialog-Anzeige nicht möglich."));
    EXPECT_TRUE(answers.shown.last().Text.contains("Result=ABORT -> Yes|No|Cancel"));
    EXPECT_TRUE(Logged(TakeEvents(), "RaiseQuestion(Yes|No|Cancel) but Terminated: m"));
}

// Trace of the window of 300000 ticks: All at 1000 sets the stamp to 1000. The error at 301000
// lies exactly at the limit, stays hidden and moves the stamp there; the one at 601000 is hidden
// likewise. At 901001 the distance is 300001, so the dialog comes back, and Ignore sets the stamp
// to 0.
TEST_F(DialogRoutines, ErrorIgnoreWindowIsProlongedByEverySuppressedError)
{
    quint32 now = 1000;
    // Replaces the clock so that the test sets the time. The lambda refers to a local variable,
    // which is why TickCount is cleared at the end.
    TickCount = [&now] { return now; };
    quint32 stamp = 0;

    answers.Then(mrAll);
    RaiseErrorIgnore("e1", &stamp);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{mrIgnore, mrAll}));
    EXPECT_EQ(answers.shown[0].DefaultResult, mrIgnore);
    EXPECT_EQ(stamp, 1000u);

    now += 300000; // at the edge of the window: suppressed, window restarts
    RaiseErrorIgnore("e2", &stamp);
    now += 300000;
    RaiseErrorIgnore("e3", &stamp);
    EXPECT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(stamp, now);

    now += 300001; // past the window: shown again; Ignore ends the suppression
    answers.Then(mrIgnore);
    RaiseErrorIgnore("e4", &stamp);
    EXPECT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(stamp, 0u);
    answers.Then(mrIgnore);
    RaiseErrorIgnore("e5", &stamp);
    EXPECT_EQ(answers.shown.size(), 3);

    // The tick count may wrap between two errors.
    stamp = 0xFFFFFF00u;
    now = 0x100;
    // The unsigned difference 0x100 - 0xFFFFFF00 wraps to 0x200, which is 512 ticks and well
    // inside the window.
    RaiseErrorIgnore("e6", &stamp);
    EXPECT_EQ(answers.shown.size(), 3);

    // Without a stamp: one error with Ignore only.
    answers.Then(mrIgnore);
    RaiseErrorIgnore("e7");
    EXPECT_EQ(ResultsOf(answers.shown.last()), (QList<int>{mrIgnore}));
    TickCount = nullptr;
}

TEST_F(DialogRoutines, TaskDialogGivesCommandResultsAndVerification)
{
    // The second argument ticks the verification box. A command's result is its negated position
    // in the caption list, so Eins is -1 and Drei is -3 although the empty second caption produces
    // no button.
    answers.Then(-3, true);
    EXPECT_TRUE(RaiseQuestionEx("Titel", "Text", {"Eins", "", "Drei"}, {"lang eins", "", "lang drei"}, "mehr", -1,
                                {_tcbCancel}, "Nicht mehr fragen", false));
    // An empty caption is left out and keeps the numbering of the others.
    EXPECT_EQ(RaiseQuestionExResult.Result, -3);
    ASSERT_EQ(answers.shown.size(), 1);
    const TShownDialog& d = answers.shown[0];
    EXPECT_EQ(d.Kind, TShownDialogKind::Task);
    EXPECT_EQ(d.Caption, "TAVRIN ERP");
    EXPECT_EQ(d.Title, "Titel");
    EXPECT_EQ(d.ExpandedText, "mehr");
    EXPECT_EQ(d.VerificationText, "Nicht mehr fragen");
    EXPECT_EQ(ResultsOf(d), (QList<int>{-1, -3, mrCancel}));
    EXPECT_EQ(d.Buttons[1].Hint, "lang drei");
    EXPECT_EQ(d.DefaultResult, -1);
    EXPECT_TRUE(RaiseQuestionExResult.VerificationChecked);

    answers.Then(-1);
    EXPECT_TRUE(RaiseQuestionEx("Titel", "Text", {"Eins", "", "Drei"}, {}, {}, -1, {_tcbCancel}));
    // RaiseQuestionExResult is overwritten by the next call, so it has to be read before another
    // dialog is asked. The facade keeps the plain result number as well.
    EXPECT_EQ(RaiseQuestionExResult.Result, -1);
    EXPECT_EQ(RtlDialog::FRaiseQuestionExResult, -1);
    EXPECT_FALSE(RaiseQuestionExResult.VerificationChecked);

    answers.Then(mrNo);
    EXPECT_FALSE(RaiseQuestionEx("t", "m", {}, {}, {}, mrYes, {_tcbYes, _tcbNo}));
    EXPECT_EQ(RtlDialog::FRaiseQuestionExResult, mrNo);
}

TEST_F(DialogRoutines, DeleteMarkableAnswers)
{
    // The answer -1 serves the first and the last call with different outcomes: first it means
    // marking and gives true, for a record already marked it means deleting and gives false.
    // Cancel gives neither and raises EAbort.
    answers.Then(-1).Then(-2).Then(mrCancel).Then(-1);
    EXPECT_TRUE(RaiseDeleteMarkable(false));
    EXPECT_FALSE(RaiseDeleteMarkable(false));
    EXPECT_THROW(RaiseDeleteMarkable(false), EAbort);
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{-1, -2, mrCancel}));
    EXPECT_EQ(answers.shown[0].Text, "Als Gelöscht markieren oder richtig löschen?");

    // Already marked: the one command left is the delete answer.
    EXPECT_FALSE(RaiseDeleteMarkable(true));
    EXPECT_EQ(ResultsOf(answers.shown[3]), (QList<int>{-1, mrCancel}));
    EXPECT_EQ(answers.shown[3].Buttons[0].Caption, "Löschen");
}

TEST_F(DialogRoutines, WithoutTaskDialogsCommandButtonsCollapseIntoYesNo)
{
    UseLatestCommonDialogs = false;
    // The second Yes goes to RaiseDeleteMarkable: the fallback dialog has no numbered commands, so
    // neither the mark nor the delete answer can come back.
    answers.Then(mrYes).Then(mrYes);
    EXPECT_TRUE(RaiseQuestionEx("t", "Frage", {"a"}, {}, {}, mrNo, {_tcbYes, _tcbNo}));
    EXPECT_EQ(RaiseQuestionExResult.Result, mrYes);
    EXPECT_EQ(answers.shown[0].Kind, TShownDialogKind::Message);
    EXPECT_EQ(answers.shown[0].DefaultResult, mrNo);
    EXPECT_TRUE(answers.shown[0].Text.startsWith("Frage\r\n\r\n"));
    // So the mark-or-delete question can only abort.
    EXPECT_THROW(RaiseDeleteMarkable(false), EAbort);
}

TEST_F(DialogRoutines, CriticalErrorShowsThenAborts)
{
    answers.Then(mrOk);
    EXPECT_THROW(RaiseCriticalError("kritisch"), EAbort);
    EXPECT_EQ(answers.shown[0].Icon, mtError);
}

TEST_F(DialogRoutines, NonModalDialogHandsItsAnswerThroughTheSharedResult)
{
    // No answer is scripted, because the call returns with the form still open and the test clicks
    // the button itself. Until then the result is 0.
    TNonModalQuestion q = RaiseQuestionBtnNonModal("m", "OK|Cancel|Mode=Show", mbOK, mtInformation);
    ASSERT_TRUE(q.Form);
    EXPECT_TRUE(q.Form->isVisible());
    EXPECT_EQ(*q.Result, 0);
    std::shared_ptr<int> result = q.Result;
    q.Form->findChild<QPushButton*>(UQorDialogAnswerer::ButtonName(mrCancel))->click();
    EXPECT_EQ(*result, mrCancel);
    EXPECT_FALSE(q.Form->isVisible());
    q.Form.reset(); // the caller may drop the form; the result stays readable
    EXPECT_EQ(*result, mrCancel);

    TNonModalQuestion hidden = RaiseQuestionBtnNonModal("m", "OK|Mode=Hide", mbOK, mtInformation);
    ASSERT_TRUE(hidden.Form);
    EXPECT_FALSE(hidden.Form->isVisible());
}

// Uses no fixture, because the number of open start-ups must be exactly the two made here.
// Start-ups are counted: the hooks survive the first FinalizeDialogs and are cleared by the
// second, after which a facade call throws.
TEST(DialogHooks, StartUpFillsTheFacadeAndTheLastShutdownClearsIt)
{
    ScriptedAnswerer answers;
    InitializeDialogs();
    InitializeDialogs();
    answers.Then(mrOk).Then(mrNo).Then(mrOk);
    EXPECT_TRUE(RtlDialog::RaiseError("x"));
    EXPECT_FALSE(RtlDialog::RaiseQuestionYes("q"));
    EXPECT_TRUE(RtlDialog::RaiseInformation("i"));
    EXPECT_EQ(answers.shown[0].Icon, mtError);
    FinalizeDialogs();
    EXPECT_TRUE(bool(RtlDialog::FRaiseError)); // still one start-up open
    FinalizeDialogs();
    // Caught by hand because the message is checked too: it names the routine called and carries
    // the text that could not be shown.
    try {
        RtlDialog::RaiseError("x");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "RaiseError: TavrinUtils ist nicht geladen.\r\nx");
    }
}

} // namespace
