// The root form class, the window helpers, the wait form and the menu-loop messages.
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/ULoadForm.h"
#include "Komponenten/UQorPopupList.h"
#include "Komponenten/UQorVCL.ClassHelper.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Focus.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace TavrinCommonVcl;

// A form of the system whose steps fail as told.
class TFormX : public TQorBaseForm
{
    Q_OBJECT
public:
    // The failing OnCreate is assigned in the constructor body, so it is in place before the
    // create step that TForm::Create runs on the finished object.
    explicit TFormX(QObject* owner, const QString& name = "FormX", bool failCreate = false)
        : TQorBaseForm(owner)
    {
        // Error messages from the form's steps start with this object name, so it is set before a
        // step can fail.
        setObjectName(name);
        if (failCreate)
            OnCreate = [] { throw Exception("create failed"); };
    }
};

// Records what reaches the exception dialog and the question hook.
class FormFixture : public testing::Test
{
protected:
    // Both hooks are static and capture this, so they must not outlive the fixture object;
    // TearDown clears them.
    void SetUp() override
    {
        EQorException::FQorShowExceptionDialog = [this](const Exception* e, const QString& msg, const QString&,
                                                        TQorShowExceptionOptions options) {
            // The hook may be called with a null exception. Then the one being handled is fetched,
            // and current keeps it alive until its text has been recorded.
            const Exception* shown = e;
            std::unique_ptr<Exception> current;
            if (!shown) {
                current = Exception::FromCurrent();
                shown = current.get();
            }
            // Records one string per dialog as title, message and an optional mark, for example
            // "FormX.CloseQuery|Daten nicht gespeichert|unhandled". Tests compare the whole
            // string, so a change of this format breaks them.
            shownDialogs.append(msg + u'|' + (shown ? shown->Message() : QString())
                                + (options.testFlag(TQorShowExceptionOption::sxoUnhandled) ? "|unhandled" : ""));
            return true;
        };
        // Reads answerYes at the time of the call, so a test can switch the answer between two
        // questions.
        RtlDialog::FRaiseQuestionYes = [this](const QString& msg, bool, const QString&) {
            questions.append(msg);
            return answerYes;
        };
    }
    void TearDown() override
    {
        EQorException::FQorShowExceptionDialog = nullptr;
        RtlDialog::FRaiseQuestionYes = nullptr;
        // A test may have put in a lambda that refers to its own locals. It is replaced here,
        // before a later call could reach variables that are gone.
        TLoadForm::ExitProcess = [](int code) { std::_Exit(code); };
    }
    QStringList shownDialogs;
    QStringList questions;
    bool answerYes = false;
};

// Each failing step must arrive as an EQorException whose message is the form name, the step name,
// a line break and the original text.
TEST_F(FormFixture, FailingStepsAddFormNameAndStepToTheCallPath)
{
    try {
        TForm::Create<TFormX>(nullptr, "FormX", true);
        FAIL() << "create must raise";
    } catch (const EQorException& e) {
        EXPECT_EQ(e.Message(), "FormX.DoCreate:\r\ncreate failed");
        // The wrapper carries the path, while the inner exception keeps the plain text without the
        // prefix.
        ASSERT_NE(e.InnerException(), nullptr);
        EXPECT_EQ(e.InnerException()->Message(), "create failed");
    }

    struct Case
    {
        QString name;
        std::function<void(TFormX*)> arm;
        std::function<void(TFormX*)> act;
        QString expected;
    };
    // A form without a name is reported under the base class name TQorBaseForm, although the
    // object is a TFormX. The hide case shows the form before arming OnHide, so that Hide has a
    // visible form to act on.
    const std::vector<Case> cases = {
        {"FormX", [](TFormX* f) { f->OnShow = [] { throw Exception("no data"); }; },
         [](TFormX* f) { f->Show(); }, "FormX.DoShow:\r\nno data"},
        {"", [](TFormX* f) { f->OnShow = [] { throw Exception("no data"); }; },
         [](TFormX* f) { f->Show(); }, "TQorBaseForm.DoShow:\r\nno data"},
        {"FormX", [](TFormX* f) { f->Show(); f->OnHide = [] { throw Exception("busy"); }; },
         [](TFormX* f) { f->Hide(); }, "FormX.DoHide:\r\nbusy"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TFormX> form(TForm::Create<TFormX>(nullptr, c.name));
        // Armed after creation, so that the exception comes from the step under test and not from
        // the create step.
        c.arm(form.get());
        try {
            c.act(form.get());
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run; FAIL
            // would leave the test here.
            ADD_FAILURE() << "step must raise: " << qPrintable(c.expected);
        } catch (const EQorException& e) {
            EXPECT_EQ(e.Message(), c.expected);
            EXPECT_TRUE(e.CallStack().contains("EQorException")) << qPrintable(e.CallStack());
        }
    }

    // Held as a raw pointer because Free destroys the form itself; a smart pointer would delete it
    // a second time.
    TFormX* doomed = TForm::Create<TFormX>(nullptr);
    // QPointer turns null when its object is destroyed. It shows below that the form is gone even
    // though its destroy step raised.
    QPointer<TFormX> guard(doomed);
    doomed->OnDestroy = [] { throw Exception("cleanup failed"); };
    try {
        doomed->Free();
        FAIL() << "destroy must raise";
    } catch (const EQorException& e) {
        EXPECT_EQ(e.Message(), "FormX.DoDestroy:\r\ncleanup failed");
    }
    EXPECT_TRUE(guard.isNull());
}

TEST_F(FormFixture, AbortInAStepStaysASilentCancel)
{
    std::unique_ptr<TFormX> form(TForm::Create<TFormX>(nullptr));
    form->OnShow = [] { Abort(); };
    // The cancel must come out of Show as EQorCancel, so a caller can tell it from a failed step.
    EXPECT_THROW(form->Show(), EQorCancel);
}

TEST_F(FormFixture, FailingCloseQueryIsShownAndKeepsTheFormOpen)
{
    std::unique_ptr<TFormX> form(TForm::Create<TFormX>(nullptr));
    form->Show();
    // The handler throws without touching its bool parameter, so the exception alone has to count
    // as a refusal to close.
    form->OnCloseQuery = [](bool&) { throw Exception("Daten nicht gespeichert"); };
    EXPECT_FALSE(form->Close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(shownDialogs, QStringList{"FormX.CloseQuery|Daten nicht gespeichert|unhandled"});

    // Closed by the window manager: the same, and nothing reaches Qt.
    shownDialogs.clear();
    // A new QCloseEvent starts out accepted. Finding it not accepted afterwards proves that the
    // form refused it.
    QCloseEvent close;
    QCoreApplication::sendEvent(form.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(shownDialogs.size(), 1);

    // A failing close step is shown and the form closes.
    shownDialogs.clear();
    // The query has to be cleared first, or it would veto the close before OnClose is reached.
    // Unlike the query, a failing OnClose does not stop the form from closing.
    form->OnCloseQuery = nullptr;
    form->OnClose = [](TCloseAction&) { throw Exception("log failed"); };
    EXPECT_TRUE(form->Close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(shownDialogs, QStringList{"FormX.DoClose|log failed|unhandled"});
}

TEST_F(FormFixture, FocusOnAHiddenControlIsExplainedOnTheWayUp)
{
    std::unique_ptr<TFormX> form(TForm::Create<TFormX>(nullptr));
    auto* edit = new QLineEdit(form.get());
    edit->setObjectName("EditA");
    // The owner is set apart from the Qt parent; the full name expected below, FormX.EditA, runs
    // through the form.
    Components::SetOwner(edit, form.get());
    form->Show();
    // The form stays visible and the edit alone is hidden, so the message must name the edit as
    // the hidden control.
    edit->hide();
    try {
        try {
            Focus::Set(edit);
        } catch (...) {
            // Called inside the handler with just a text, so it works on the exception being
            // handled. It must raise again with the text in front, otherwise control would reach
            // FAIL below.
            TQorExceptionHelper::InsertStackInfo(Components::FullName(edit) + ".SetFocus");
        }
        FAIL() << "focus must raise";
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().startsWith("FormX.EditA.SetFocus:\r\nEin gesperrtes oder unsichtbares Fenster kann nicht den Fokus erhalten"));
        EXPECT_TRUE(e.Message().contains("ausgeblendet: FormX.EditA (QLineEdit)"));
        // The exception that arrives is an EQorException; the original type EInvalidOperation
        // survives in the call stack and in the inner exception.
        EXPECT_TRUE(e.CallStack().contains("EInvalidOperation")) << qPrintable(e.CallStack());
        ASSERT_NE(e.InnerException(), nullptr);
        EXPECT_EQ(e.InnerException()->ClassName(), "EInvalidOperation");
    }
}

TEST_F(FormFixture, WaitFormShowsProgressAndText)
{
    // With a step count of 1 and no text, both the bar and the text stay hidden; the second form
    // below, with 2 steps and a text, shows them. An empty title is replaced by the default one.
    std::unique_ptr<TLoadForm> plain(ULoadForm::LoadFormInit(nullptr, 1, "", "", false));
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(plain->ProgressBar1->isHidden());
    EXPECT_TRUE(plain->ProgressText->isHidden());
    EXPECT_EQ(plain->windowTitle(), " Einen Moment bitte ...");

    // Declared before the form it owns. Locals are destroyed in reverse order, so the form goes
    // first and its owner afterwards.
    TFormX owner(nullptr);
    owner.Show();
    std::unique_ptr<TLoadForm> form(ULoadForm::LoadFormInit(&owner, 2, "Lade Daten", "Import", false));
    EXPECT_EQ(Components::Owner(form.get()), &owner);
    EXPECT_EQ(form->windowTitle(), " Import");
    EXPECT_FALSE(form->ProgressBar1->isHidden());
    EXPECT_EQ(form->ProgressBar1->maximum(), 2);
    EXPECT_EQ(form->ProgressText->text(), " Lade Daten");

    // The text "*" keeps the current text, and true moves the bar on by one, here from 0 to 1. The
    // next call does the reverse: new text, same position.
    form->NextStep("*", true);
    EXPECT_EQ(form->ProgressText->text(), " Lade Daten");
    EXPECT_EQ(form->ProgressBar1->value(), 1);
    form->NextStep("Schritt 2", false);
    EXPECT_EQ(form->ProgressText->text(), " Schritt 2");
    EXPECT_EQ(form->ProgressBar1->value(), 1);

    // The rows run on the same form, so each starts from the state the row before left: 1 of 2
    // becomes 5 of 10, then 3 of 10, then 8 of 10.
    const struct { int pos, max, wantPos, wantMax; } steps[] = {
        {5, 10, 5, 10}, // a position beyond the old maximum
        {3, 0, 3, 10},  // no new maximum
        {8, 7, 8, 10},  // a maximum below the position is ignored
    };
    for (const auto& s : steps) {
        form->NextStep("*", s.pos, s.max);
        EXPECT_EQ(form->ProgressBar1->value(), s.wantPos);
        EXPECT_EQ(form->ProgressBar1->maximum(), s.wantMax);
    }
    EXPECT_EQ(form->ProgressText->text(), " Schritt 2");
}

TEST_F(FormFixture, WaitFormThatMayNotCloseAsksBeforeEndingTheProcess)
{
    std::unique_ptr<TLoadForm> form(ULoadForm::LoadFormInit(nullptr, 0, "", "", false));
    QList<int> exits;
    // Replaced before the first key press, because ending the process for real would end the test
    // run too. The codes are collected instead.
    TLoadForm::ExitProcess = [&](int code) { exits.append(code); };

    QCloseEvent close;
    // The close event is refused without a question: the list checked after the first Esc holds a
    // single entry.
    QCoreApplication::sendEvent(form.get(), &close);
    EXPECT_TRUE(form->isVisible());

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    answerYes = false;
    QCoreApplication::sendEvent(form.get(), &esc);
    EXPECT_EQ(questions, QStringList{"Terminate Process / Anwendung beenden?"});
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(form->isVisible());

    answerYes = true;
    // sendEvent does not take ownership of the event, so the same object can be sent again, this
    // time with the answer yes.
    QCoreApplication::sendEvent(form.get(), &esc);
    EXPECT_EQ(exits, QList<int>{1}) << "ending the process reports failure";

    // The ban covers the user's ways of closing; a call of Close from code still closes the form.
    form->Close();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FormFixture, WaitFormThatMayCloseClosesOnEscAndServesTheFacade)
{
    // Initialize connects RtlDialog::LoadForm to the wait form and Finalize disconnects it. A form
    // created in between stays usable, while a later call returns null, as the last check shows.
    ULoadForm::Initialize();
    std::unique_ptr<QObject> created(RtlDialog::LoadForm(nullptr, 3, "x", "", true));
    ULoadForm::Finalize();
    auto* form = qobject_cast<TLoadForm*>(created.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ProgressBar1->maximum(), 3);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The last argument of LoadForm was true, so Esc closes the form directly and no question is
    // recorded.
    QCoreApplication::sendEvent(form, &esc);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(RtlDialog::LoadForm(nullptr, 3, "x", "", true), nullptr);
}

TEST(WindowHelpers, ComponentNameWalksFramesUpToTheForm)
{
    TFormX form(nullptr);
    auto* frame = new TFrame(&form, &form);
    frame->setObjectName("FrameA");
    auto* edit = new QLineEdit(frame);
    edit->setObjectName("EditA");

    // The name starts with the class of the form, not its object name, followed by the frame and
    // the control. An optional last argument is appended as one more part.
    EXPECT_EQ(GetComponentName(edit), "TFormX.FrameA.EditA");
    EXPECT_EQ(GetComponentName(edit, "Width"), "TFormX.FrameA.EditA.Width");
    EXPECT_EQ(GetComponentName(&form, "Width"), "TFormX.Width");
    // For a frame itself the result is the form class alone; the frame's name appears when a
    // control inside it is asked for.
    EXPECT_EQ(GetComponentName(frame), "TFormX");

    FormAlternativeClassName = [](const QWidget*) { return QStringLiteral("TFormAlt"); };
    EXPECT_EQ(GetComponentName(edit), "TFormAlt.FrameA.EditA");
    // The hook is shared by the whole program. Left in place, it would change the class names that
    // later tests expect.
    FormAlternativeClassName = nullptr;

    // With no form above the control there is no class name to put in front, so the path starts at
    // the control.
    QWidget loose;
    auto* looseEdit = new QLineEdit(&loose);
    looseEdit->setObjectName("EditB");
    EXPECT_EQ(GetComponentName(looseEdit, "W"), "EditB.W");
}

TEST(WindowHelpers, HooksAreInstalledAndCleared)
{
    TFormX form(nullptr);
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("EditA");
    Initialize();
    // ASSERT leaves the test here if the hook was not installed, before the next line would call
    // an empty one.
    ASSERT_TRUE(TavrinCommon::GetComponentName);
    EXPECT_EQ(TavrinCommon::GetComponentName(edit), "TFormX.EditA");
    EXPECT_TRUE(RtlDialog::FRaiseOpenDialog && RtlDialog::FRaiseSaveDialog && RtlDialog::FRaiseDirDialog);
    Finalize();
    EXPECT_FALSE(TavrinCommon::GetComponentName || RtlDialog::FRaiseOpenDialog || RtlDialog::FRaiseDirDialog);
}

TEST(WindowHelpers, ReaderErrorIsHandledOnlyForOldCreateOrder)
{
    QStringList received;
    GReaderErrorProc = [&](const QString& msg) { received.append(msg); };
    bool handled = false;
    TQorBaseForm::ReaderError("oldcreateorder", "Property does not exist", handled);
    EXPECT_TRUE(handled);
    // Reset because the second call is expected to leave the flag alone; the true from the first
    // call would hide that.
    handled = false;
    TQorBaseForm::ReaderError("Caption", "bad value", handled);
    EXPECT_FALSE(handled);
    // The lambda refers to the local list, so it is removed before the list goes out of scope.
    GReaderErrorProc = nullptr;
    EXPECT_EQ(received, QStringList{"Property does not exist"});
}

// Runs the event loop until the condition holds; the dialogs close from a short timer.
// Outside a running event loop deferred deletes wait, so they are delivered here.
static bool processUntil(const std::function<bool()>& condition)
{
    // Gives up after 200 rounds of 20 ms, about 4 seconds. The condition is checked before each
    // round, so one that already holds costs no waiting.
    for (int i = 0; i < 200 && !condition(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Checked once more, so that a change in the last round still counts and a timeout returns
    // false.
    return condition();
}

TEST(WindowHelpers, NonModalMessageWritesTheAnswerOrLetsTheCallerCloseIt)
{
    // Finds a dialog by the text of its label among the visible top-level windows. It returns null
    // once the dialog is closed or hidden, so the tests search anew instead of keeping an old
    // pointer.
    auto dialogWith = [](const QString& text) -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* label = w->findChild<QLabel*>("Message");
            if (w->isVisible() && label && label->text() == text)
                return w;
        }
        return nullptr;
    };
    // Zero means that no answer has been given yet. The dialog writes the answer here, so the
    // caller waits for a value other than zero.
    auto result = std::make_shared<int>(0);
    // mbHelp is not among the offered buttons, so the default moves to the first one, btn6.
    NonModalMessageDlg(result, "Weiter?", mbYes | mbNo, mbHelp, mtConfirmation);
    QWidget* dialog = dialogWith("Weiter?");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QPushButton*>("btn6")->isDefault()) << "a default outside the set becomes the first";
    EXPECT_EQ(*result, 0);
    dialog->findChild<QPushButton*>("btn7")->click();
    EXPECT_TRUE(processUntil([&] { return *result != 0; }));
    EXPECT_EQ(*result, mrNo);
    EXPECT_TRUE(processUntil([&] { return !dialogWith("Weiter?"); }));

    auto second = std::make_shared<int>(0);
    NonModalMessageDlg(second, "Bitte warten", mtInformation);
    ASSERT_NE(dialogWith("Bitte warten"), nullptr);
    *second = 42; // the caller closes it and keeps its value
    EXPECT_TRUE(processUntil([&] { return !dialogWith("Bitte warten"); }));
    EXPECT_EQ(*second, 42);
    // The dialog is already gone, so this call just resets the value to 0, which makes the
    // variable ready for another message.
    NonModalMessageDlgClose(*second);
    EXPECT_EQ(*second, 0);

    // A result the caller set closes the dialog at once through NonModalMessageDlgClose.
    auto third = std::make_shared<int>(0);
    NonModalMessageDlg(third, "Dritte", mtInformation);
    *third = mrOk;
    NonModalMessageDlgClose(*third);
    EXPECT_EQ(*third, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialogWith("Dritte"), nullptr);
    // Checked again after the deferred delete, since a closing dialog must not write a late answer
    // over the reset value.
    EXPECT_EQ(*third, 0);

    // The caller may drop its result while the dialog is open; the answer then goes nowhere.
    {
        auto dropped = std::make_shared<int>(0);
        NonModalMessageDlg(dropped, "Vergessen", mbYes | mbNo, mbYes, mtConfirmation);
    }
    QWidget* orphan = dialogWith("Vergessen");
    ASSERT_NE(orphan, nullptr);
    orphan->findChild<QPushButton*>("btn6")->click();
    EXPECT_TRUE(processUntil([&] { return !dialogWith("Vergessen"); }));
}

TEST(WindowHelpers, CorrectedRectKeepsTheWindowOnItsArea)
{
    const QRect monitor(0, 0, 1920, 1080);
    const struct { QRect in; QRect out; } cases[] = {
        {{-150, 100, 1000, 600}, {-150, 100, 1000, 600}}, // less than a fifth outside: stays
        {{-250, 100, 1000, 600}, {0, 100, 1000, 600}},
        {{100, -10, 800, 600}, {100, 0, 800, 600}},       // never above the top
        {{1500, 100, 800, 600}, {1120, 100, 800, 600}},   // 1500 + 800 - 160 > 1920: fully inside
        {{100, 800, 800, 600}, {100, 480, 800, 600}},     // 800 + 600 - 200 > 1080
        {{0, 0, 2500, 1500}, {0, 0, 1920, 1080}},         // shrunk to the area
    };
    // The margins are a fifth of the width and a third of the height. For width 1000 the margin is
    // 200, so x = -150 stays and x = -250 moves to 0. For height 600 it is 200: 800 + 600 - 200 =
    // 1200 exceeds 1080, so y becomes 1080 - 600 = 480.
    for (const auto& c : cases)
        EXPECT_EQ(CorrectedWindowRect(c.in, monitor, c.in.width() / 5, c.in.height() / 3), c.out) << c.in.x();

    TFormX form(nullptr);
    form.setGeometry(10, 10, 200, 100);
    form.showMaximized();
    // Taken after maximizing, because the check is that a maximized window is left as it is.
    const QRect before = form.geometry();
    CorrectWindowPosition(&form);
    EXPECT_EQ(form.geometry(), before);
}

TEST(WindowHelpers, SaveDialogDerivesTypeFromTheDefaultFileName)
{
    // With no folder, type or filter given, all of them come from the file name: the folder is
    // split off and pdf becomes both extension and filter. The filter index counts from 1.
    const TFileDialogSetup save = PrepareFileDialog(TFileDialogKind::Save, "/tmp/out/report.pdf", "", "", "");
    EXPECT_EQ(save.nameFilters, QStringList{"Files (*.pdf)"});
    EXPECT_EQ(save.defaultExt, "pdf");
    EXPECT_EQ(save.selectedFilter, 1);
    EXPECT_EQ(save.folder, "/tmp/out");
    EXPECT_EQ(save.fileName, "report.pdf");

    // The type "*.CSV" selects the second filter regardless of case and changes daten.txt to
    // daten.csv, while the default extension keeps its capitals. The filter string is split into
    // pairs of name and patterns, with semicolons turned into blanks.
    const TFileDialogSetup typed = PrepareFileDialog(TFileDialogKind::Save, "daten.txt", "*.CSV", "/var/tmp/",
                                                     "Text|*.txt|CSV-Dateien|*.csv;*.tsv");
    EXPECT_EQ(typed.folder, "/var/tmp");
    EXPECT_EQ(typed.defaultExt, "CSV");
    EXPECT_EQ(typed.selectedFilter, 2);
    EXPECT_EQ(typed.fileName, "daten.csv");
    EXPECT_EQ(typed.nameFilters, (QStringList{"Text (*.txt)", "CSV-Dateien (*.csv *.tsv)"}));

    // With nothing to derive from, the filter falls back to all files, and index 0 means that none
    // was selected.
    const TFileDialogSetup open = PrepareFileDialog(TFileDialogKind::Open, "", "", "", "");
    EXPECT_EQ(open.nameFilters, QStringList{"Alle Dateien (*.*)"});
    EXPECT_EQ(open.selectedFilter, 0);
}

TEST(WindowHelpers, SplitScreenAndFrameInForm)
{
    TFormX left(nullptr), right(nullptr);
    QWidget plain;
    // Both windows must be forms; a plain widget is refused with an exception.
    EXPECT_THROW(DoSplitScreen(&left, &plain), Exception);
    DoSplitScreen(&left, &right);
    // QRect::right() is left + width - 1, so the 1 is added to get the first column of the right
    // window.
    EXPECT_EQ(left.geometry().right() + 1, right.geometry().left());
    EXPECT_EQ(left.height(), right.height());

    TComponent owner;
    auto* frame = new TFrame(&owner);
    frame->setObjectName("FrameA");
    QPointer<TFrame> frameGuard(frame);
    TForm* form = ShowFrameInForm(frame, "Titel", fmGetForm);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(frame->parentWidget(), form);
    // Ownership runs against the widget tree: the form is the parent widget of the frame, but the
    // frame is the owner of the form.
    EXPECT_EQ(Components::Owner(form), frame);
    EXPECT_TRUE(frame->objectName().isEmpty());
    form->Show();
    form->Close();
    // The form is deleted later through a posted event, which is delivered here. A Qt parent
    // deletes its children, so the frame must have been detached by then to survive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frameGuard.isNull()) << "without fmShowAndDestroyFrame the frame stays";
    EXPECT_EQ(frame->parentWidget(), nullptr);

    ShowFrameInForm(frame, "Titel", fmShowAndDestroyFrame);
    // The form is reached through the frame, whose window() is the frame itself if it has no
    // parent; the check below rules that out.
    QWidget* shown = frame->window();
    ASSERT_NE(shown, frame);
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frameGuard.isNull());
}

TEST(ClassHelper, FindComponentPathSkipsSelfAndFallsBackToChildControls)
{
    TFormX form(nullptr);
    auto* panel = new QWidget(&form);
    panel->setObjectName("Panel1");
    Components::SetOwner(panel, &form);
    // The lookup by owner cannot find this edit under the panel, so the first path below needs the
    // search through child controls. It also shows that a leading Self is skipped and that case
    // does not matter.
    auto* edit = new QLineEdit(panel); // a child control, not owned by the panel
    edit->setObjectName("Edit1");

    EXPECT_EQ(TWinControlHelper::FindComponentPath(&form, "Self.Panel1.edit1"), edit);
    EXPECT_EQ(TWinControlHelper::FindComponentPath(&form, "Panel1"), panel);
    // A path that breaks off yields null, not the last component that was found.
    EXPECT_EQ(TWinControlHelper::FindComponentPath(&form, "Panel1.Missing"), nullptr);
    EXPECT_EQ(TWinControlHelper::FindComponentPath(&form, ""), nullptr);
    EXPECT_EQ(TWinControlHelper::SecureParent(edit), panel);
    EXPECT_EQ(TWinControlHelper::SecureParent(nullptr), nullptr);
}

// A form that records the menu-loop messages it gets.
class TMenuForm : public TQorBaseForm
{
public:
    QList<int> messages;
    // Menu-loop messages arrive as Qt events. They are recorded and end here; other events must go
    // on to the base class, or the form would stop working as a window.
    bool event(QEvent* e) override
    {
        if (TMessageEvent* m = Messages::AsMessage(e)) {
            messages.append(m->Msg());
            return true;
        }
        return TQorBaseForm::event(e);
    }
};

TEST(PopupList, ActiveFormHearsMenuLoopStartAndEnd)
{
    TExPopupList::Install();
    TMenuForm form;
    form.Show();
    // The messages go to the active form, so this one is made active and checked before a menu
    // opens.
    QApplication::setActiveWindow(&form);
    ASSERT_EQ(QorApplication::ActiveForm(), &form);

    QMenu menu;
    menu.addAction("Eintrag");
    QMenu* sub = menu.addMenu("Unter");
    sub->addAction("Mehr");
    menu.popup(QPoint(10, 10));
    // Opening and hiding the submenu while the outer menu is open adds no message: the loop spans
    // the outer menu, and its end is reported when that one hides.
    sub->popup(QPoint(40, 40));
    sub->hide();
    EXPECT_EQ(form.messages, QList<int>{CM_ENTERMENULOOP});
    menu.hide();
    EXPECT_EQ(form.messages, (QList<int>{CM_ENTERMENULOOP, CM_MENUCLOSED, CM_EXITMENULOOP}));
    TExPopupList::Uninstall();
    EXPECT_FALSE(TExPopupList::Installed());
    // After Uninstall the same steps leave the count at 3, so the form no longer hears of menus.
    menu.popup(QPoint(10, 10));
    menu.hide();
    EXPECT_EQ(form.messages.size(), 3);
}

#include "FormsTest.moc"
