// The package start-up fills the lower packages' hooks with this package's routines, and the
// last shutdown stops the package's background work and clears them again.
#include "Komponenten/QorKeyboard.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/UQorPopupList.h"
#include "Komponenten/USysModule.h"
#include "outside/Fendril280/Classutils.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UQorReport_AfterDokumentDoks.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UTavrinPython.h"
#include "outside/Gorvath280/BackgroundTasks.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Messages.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <latch>
#include <thread>

namespace {

// Records the load-trace records of the package.
class LoadTrace
{
public:
    // The old sink is copied before the body overwrites it. The new one captures this, so the
    // object must stay where it is until its destructor has put the old sink back.
    LoadTrace()
        : m_saved(TTavrinLog::FLogSink)
    {
        TTavrinLog::FLogSink.Mode = 1;
        TTavrinLog::FLogSink.Proc = [this](QObject*, TQorLogEntryType, TTavrinLogLevel, qint64, const QString& function,
                                           const QString&, const QString& message) -> qint64 {
            // Other log calls also arrive here while the object lives. They are answered in the
            // same way but not kept.
            if (function == QLatin1String("DoLoadLog"))
                records << message;
            return 1;
        };
    }
    ~LoadTrace() { TTavrinLog::FLogSink = m_saved; }
    int Count(const QString& stage) const
    {
        int n = 0;
        // Comparing from the start and with the blank keeps the stages apart: "UNLOAD ..."
        // contains "LOAD " but does not begin with it, so it is not counted as a load.
        for (const QString& r : records)
            n += r.startsWith(stage + u' ') ? 1 : 0;
        return n;
    }
    QStringList records;

private:
    TTavrinLogSink m_saved;
};

// Replaces the development-environment test and the program folder for one test.
class Environment
{
public:
    // The initialisers save both functions before the body replaces them. The lambdas hold copies
    // of the arguments, so a temporary folder string passed in may go away at once.
    Environment(bool ide, const QString& folder)
        : m_ide(USysModule::FIsIDEProcess)
        , m_folder(USysModule::FProgramFolder)
    {
        USysModule::FIsIDEProcess = [ide] { return ide; };
        USysModule::FProgramFolder = [folder] { return folder; };
    }
    // The functions are process-wide, so they are put back here. The object has to be created
    // before the start-up and has to outlive the shutdown that it is meant to influence.
    ~Environment()
    {
        USysModule::FIsIDEProcess = m_ide;
        USysModule::FProgramFolder = m_folder;
    }

private:
    std::function<bool()> m_ide;
    std::function<QString()> m_folder;
};

const QString kDesignTimeFailure =
    QStringLiteral("Pellin280.bpl nicht geladen\n\nTDM1, TDMSys, TQorClass2, ... wurden nicht initialisiert");

// A module form with an edit "kunde" holding "O'Brien".
std::unique_ptr<TZ48GrundForm> FormWithEdit()
{
    // "Gruppe=7" comes back later as the value "7" of the query parameter Gruppe, while the edit
    // supplies the parameter kunde. One form thus covers both sources of values.
    auto form = std::make_unique<TZ48GrundForm>(nullptr, QStringLiteral("Gruppe=7"), QStringLiteral("*"), false);
    form->setObjectName(QStringLiteral("FormKunde"));
    auto* edit = new QLineEdit(QStringLiteral("O'Brien"), form.get());
    edit->setObjectName(QStringLiteral("kunde"));
    // The Qt parent given to the constructor makes the form delete the edit. The owner is a
    // separate link and is set in addition.
    Components::SetOwner(edit, form.get());
    return form;
}

// One hook of a lower package together with the proof that the routine behind it does its work,
// not merely that something was assigned.
struct HookRow
{
    const char* name;
    // A function and not a stored bool, because the same row is asked twice: it must give true
    // before the probe and false after the shutdown.
    std::function<bool()> filled;
    // Reaches the routine and checks what it did.
    std::function<void(ScriptedAnswerer&)> probe;
};

QVariant readThroughPython(QObject* form)
{
    QVariant value;
    TTavrinPython::_GetValueFromEdit(form, QStringLiteral("kunde"), QString(), value, false);
    return value;
}

} // namespace

// Nothing registers on library load: the streamable classes of the controls unit appear
// with the start-up and stay for the rest of the process.
TEST(PackageStartup, TheStreamedControlClassesAreRegisteredByTheStartUpNotOnLoad)
{
    const QStringList names{QStringLiteral("TQorTileControl"), QStringLiteral("TQorTileControlItem"),
                            QStringLiteral("TQorPageNavigator"), QStringLiteral("TQorPageNavigatorGroup"),
                            QStringLiteral("TQorDashboardFrame")};
    // Holds only while nothing earlier in the same process has run the start-up, since the classes
    // stay registered afterwards. This test therefore has to run before the others in this file.
    for (const QString& name : names)
        EXPECT_EQ(ClassRegistry::FindClass(name), nullptr) << qPrintable(name) << " registered before the start-up";
    UBrevantPackage::PackageInitialize();
    for (const QString& name : names)
        EXPECT_NE(ClassRegistry::FindClass(name), nullptr) << qPrintable(name) << " missing after the start-up";
    UBrevantPackage::PackageFinalize();
    UBrevantPackage::PackageInitialize(); // a second start-up registers nothing twice
    UBrevantPackage::PackageFinalize();
    for (const QString& name : names)
        EXPECT_NE(ClassRegistry::FindClass(name), nullptr) << qPrintable(name);
}

TEST(PackageStartup, EveryHookIsFilledWithItsRoutineAndEmptyAfterTheLastShutdown)
{
    TestDatabase db;
    const auto session = ConnectTestSession(db);
    ScriptedAnswerer answers;
    // With the development environment switched off, the start-up does not try to load the
    // design-time package, so no message about it can use up a scripted answer.
    const Environment environment(false, QString());
    UBrevantPackage::PackageInitialize();
    TDMSys::ModulInitialize(nullptr); // the host's call after the lower modules
    const auto form = FormWithEdit();
    QTemporaryDir folder;
    const QString started = folder.filePath(QStringLiteral("gestartet"));

    // All hooks are filled before the first probe runs, so a row may use the routine of a later
    // row, as the one for FunctionRTFAppend does. The capturing lambdas refer to the form and the
    // path by reference, so both are declared before the table.
    const HookRow rows[] = {
        {"TavrinCommon::GetComponentName", [] { return bool(TavrinCommon::GetComponentName); },
         [&](ScriptedAnswerer&) {
             EXPECT_TRUE(TavrinCommon::GetComponentName(form->findChild<QLineEdit*>()).contains("kunde"));
         }},
        {"RtlDialog::FRaiseOpenDialog", [] { return bool(RtlDialog::FRaiseOpenDialog); },
         [](ScriptedAnswerer& a) {
             // The scripted cancel both closes the dialog and settles the expected answer: a
             // cancelled choice comes back as false.
             a.Then(mrCancel);
             EXPECT_FALSE(RtlDialog::RaiseOpenDialog(nullptr, "t", "", "", "", "", "Öffnen", false));
         }},
        {"RtlDialog::FRaiseSaveDialog", [] { return bool(RtlDialog::FRaiseSaveDialog); },
         [](ScriptedAnswerer& a) {
             a.Then(mrCancel);
             EXPECT_FALSE(RtlDialog::RaiseSaveDialog(nullptr, "t", "", "", "", "", "Speichern", false));
         }},
        {"RtlDialog::FRaiseDirDialog", [] { return bool(RtlDialog::FRaiseDirDialog); },
         [](ScriptedAnswerer& a) {
             a.Then(mrCancel);
             EXPECT_FALSE(RtlDialog::RaiseDirDialog(nullptr, "t", "", "Ordner"));
         }},
        {"TQorDatabase::FQorPopupTable",
         [] { return TQorDatabase::FQorPopupTable.MenuClass && bool(TQorDatabase::FQorPopupTable.TableName); },
         [](ScriptedAnswerer&) {
             // The lower package gets just the meta-object of the menu class here. The row counts
             // as filled only when this and the TableName function are both present.
             EXPECT_EQ(TQorDatabase::FQorPopupTable.MenuClass.load(), &TQorPopupMenu::staticMetaObject);
             TQorPopupMenu menu;
             // The menu is empty and belongs to no table, which must not lead to an exception.
             EXPECT_NO_THROW(TQorDatabase::FQorPopupTable.TableName(&menu));
         }},
        {"RtlDialog::FLoadForm", [] { return bool(RtlDialog::FLoadForm); },
         [](ScriptedAnswerer&) {
             // The caller takes over the form that is returned, so the unique_ptr closes and frees
             // it at the end of the probe.
             std::unique_ptr<QObject> wait(RtlDialog::LoadForm(nullptr, 10, "Bitte warten", "Laden", false));
             EXPECT_NE(wait, nullptr);
         }},
        {"EQorException::FQorShowExceptionDialog", [] { return bool(EQorException::FQorShowExceptionDialog); },
         [](ScriptedAnswerer& a) {
             a.Then(mrOk);
             const Exception e(QStringLiteral("Fehler im Test"));
             EQorException::FQorShowExceptionDialog(&e, {}, {}, {});
             // Which part of the dialog carries the message is left open. Either place proves that
             // the exception reached the routine.
             EXPECT_TRUE(a.shown.last().Text.contains("Fehler im Test") ||
                         a.shown.last().ExpandedText.contains("Fehler im Test"));
         }},
        {"TDM1::DMSysScreenCursorSwitchToProc", [] { return bool(TDM1::DMSysScreenCursorSwitchToProc); },
         [](ScriptedAnswerer&) {
             // Qt keeps override cursors on a stack. Finding none after the second call shows that
             // it took back exactly what the first one had set.
             TDM1::ScreenCursorSwitchToHoureGlass(true);
             EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
             TDM1::ScreenCursorSwitchToHoureGlass(false);
             EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
         }},
        {"Classutils::FunctionRTFAppend", [] { return bool(Classutils::FunctionRTFAppend); },
         [](ScriptedAnswerer&) {
             // Both inputs are built through the neighbouring hook, so this probe needs that one
             // to be filled too.
             const QString both = Classutils::FunctionRTFAppend(Classutils::FunctionRTFFromString("eins"),
                                                                Classutils::FunctionRTFFromString("zwei"));
             EXPECT_TRUE(both.contains("eins") && both.contains("zwei")) << both.toStdString();
         }},
        {"Classutils::FunctionRTFFromString", [] { return bool(Classutils::FunctionRTFFromString); },
         [](ScriptedAnswerer&) { EXPECT_TRUE(Classutils::FunctionRTFFromString("Hallo").startsWith("{\\rtf")); }},
        {"RtlDialog::FRaiseQuestionYes", [] { return bool(RtlDialog::FRaiseQuestionYes); },
         [](ScriptedAnswerer& a) {
             a.Then(mrYes);
             EXPECT_TRUE(RtlDialog::RaiseQuestionYes("Weiter?"));
             EXPECT_EQ(a.shown.last().Text, "Weiter?");
         }},
        {"RtlDialog::FRaiseInformation", [] { return bool(RtlDialog::FRaiseInformation); },
         [](ScriptedAnswerer& a) {
             a.Then(mrOk);
             RtlDialog::RaiseInformation("Zur Kenntnis");
             EXPECT_EQ(a.shown.last().Text, "Zur Kenntnis");
         }},
        {"RtlDialog::FRaiseError", [] { return bool(RtlDialog::FRaiseError); },
         [](ScriptedAnswerer& a) {
             a.Then(mrOk);
             RtlDialog::RaiseError("Kaputt");
             EXPECT_EQ(a.shown.last().Text, "Kaputt");
         }},
        {"RtlDialog::FRaiseErrorIgnore", [] { return bool(RtlDialog::FRaiseErrorIgnore); },
         [](ScriptedAnswerer& a) {
             a.Then(mrIgnore);
             const qsizetype before = a.shown.size();
             RtlDialog::RaiseErrorIgnore("Übergehbar");
             // Inside a lambda an ASSERT leaves just the lambda, not the test. That is enough to
             // skip the look at the last dialog when no new one was added.
             ASSERT_EQ(a.shown.size(), before + 1);
             EXPECT_TRUE(a.shown.last().Text.contains("Übergehbar"));
         }},
        {"RtlDialog::FRaiseCriticalError", [] { return bool(RtlDialog::FRaiseCriticalError); },
         [](ScriptedAnswerer& a) {
             a.Then(mrOk);
             const qsizetype before = a.shown.size();
             // The message is shown first and the exception follows, so the dialog is counted
             // after the throw has been caught.
             EXPECT_ANY_THROW(RtlDialog::RaiseCriticalError("Schwer"));
             EXPECT_EQ(a.shown.size(), before + 1);
         }},
        {"RtlDialog::FRaiseQuestionEx", [] { return bool(RtlDialog::FRaiseQuestionEx); },
         [](ScriptedAnswerer& a) {
             a.Then(mrYes);
             EXPECT_TRUE(RtlDialog::RaiseQuestionEx("Frage", "Ja oder nein?", {}, {}, {}, _tcbYes, {_tcbYes, _tcbNo}, {},
                                                    false));
             EXPECT_EQ(a.shown.last().Text, "Ja oder nein?");
         }},
        {"RtlDialog::FGetValueFromEdit", [] { return bool(RtlDialog::FGetValueFromEdit); },
         [&](ScriptedAnswerer&) {
             QVariant value;
             // The return value tells whether the edit was found; its content comes back through
             // the reference argument.
             EXPECT_TRUE(RtlDialog::GetValueFromEdit(form.get(), "kunde", "", value, false));
             EXPECT_EQ(value.toString(), "O'Brien");
         }},
        {"TavrinCommon::_DoExecuteAndWait", [] { return bool(TavrinCommon::_DoExecuteAndWait); },
         [&](ScriptedAnswerer&) {
             // One argument with a blank and a quote: split into arguments, never given to a shell.
             const QString target = started + QStringLiteral(" x'y");
             // The double quotes hold the path together. Split at its blank it would become two
             // arguments, touch would create two other files, and the target would never appear.
             TavrinCommon::DoExecute(QStringLiteral("touch"), QStringLiteral("\"%1\"").arg(target));
             QElapsedTimer clock;
             clock.start();
             // The file is polled for because the program may still be running when the call
             // returns. The wait ends after five seconds, and the check below then reports the
             // missing file.
             while (!QFile::exists(target) && clock.elapsed() < 5000)
                 QThread::msleep(10);
             EXPECT_TRUE(QFile::exists(target));
         }},
        {"TTavrinPython::_GetValueFromEdit", [] { return bool(TTavrinPython::_GetValueFromEdit); },
         [&](ScriptedAnswerer&) { EXPECT_EQ(readThroughPython(form.get()).toString(), "O'Brien"); }},
        {"TTavrinPython::_FillQueryParamsWithFormValues",
         [] { return bool(TTavrinPython::_FillQueryParamsWithFormValues); },
         [&](ScriptedAnswerer&) {
             TQorQuery2 query;
             query.SetSQL(QStringLiteral("SELECT CAST(:kunde AS text) AS k"));
             // The parameter is matched to the edit by name. The apostrophe has to arrive
             // unchanged, without being doubled or escaped on the way.
             TTavrinPython::_FillQueryParamsWithFormValues(&query, form.get(), "Test", false, false);
             EXPECT_EQ(query.ParamByName("kunde").AsString(), "O'Brien");
         }},
        {"TQorReport_AfterDokumentDoks::_FillQueryParamsWithFormValues",
         [] { return bool(TQorReport_AfterDokumentDoks::_FillQueryParamsWithFormValues); },
         [&](ScriptedAnswerer&) {
             TQorQuery2 query;
             query.SetSQL(QStringLiteral("SELECT CAST(:Gruppe AS text) AS g"));
             // No edit of the form is called Gruppe. The value can come only from the parameter
             // text given to the form's constructor.
             TQorReport_AfterDokumentDoks::_FillQueryParamsWithFormValues(&query, form.get(), "Test", false, false);
             EXPECT_EQ(query.ParamByName("Gruppe").AsString(), "7");
         }},
        {"TQorReport_AfterDokumentDoks::_FillQuery_GetFullNameAndSubSources",
         [] { return bool(TQorReport_AfterDokumentDoks::_FillQuery_GetFullNameAndSubSources); },
         [&](ScriptedAnswerer&) {
             EXPECT_TRUE(TQorReport_AfterDokumentDoks::_FillQuery_GetFullNameAndSubSources(form.get(), {})
                             .contains("FormKunde"));
         }},
        {"QorClassAskUserRec::FCall", [] { return bool(QorClassAskUserRec::FCall); },
         [](ScriptedAnswerer& a) {
             a.Then(mrNo);
             QorClassAskUserRec rec;
             rec.Title = QStringLiteral("Klasse");
             rec.Msg = QStringLiteral("Übernehmen?");
             rec.Call();
             // The pressed button is returned in the record itself, so a caller has to read Result
             // after Call.
             EXPECT_EQ(rec.Result, int(mrNo));
             EXPECT_EQ(a.shown.last().Text, "Übernehmen?");
         }},
        {"TavrinCommon::_CreateQorTimer", [] { return bool(TavrinCommon::_CreateQorTimer); },
         [](ScriptedAnswerer&) {
             EXPECT_NE(TavrinCommon::_CreateQorTimer("Probe", [](QObject*) {}, 1000), nullptr);
         }},
        {"TDokument::_PrintDocument", [] { return bool(TDokument::_PrintDocument); },
         [](ScriptedAnswerer&) {
             // The second argument is the printer name. An empty one is accepted, while a name
             // that matches no printer gives false instead of an exception or a dialog.
             EXPECT_TRUE(TDokument::_PrintDocument("bild.png", "", nullptr, true));
             EXPECT_FALSE(TDokument::_PrintDocument("bild.png", "Kein Drucker dieses Namens", nullptr, true));
         }},
    };
    for (const HookRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A fatal check, because the probe would otherwise call an empty hook and hide which row
        // was at fault.
        ASSERT_TRUE(row.filled());
        row.probe(answers);
    }

    UBrevantPackage::PackageFinalize();
    EXPECT_EQ(DMSys, nullptr) << "the system unit's shutdown ends the package data module";
    for (const HookRow& row : rows)
        EXPECT_FALSE(row.filled()) << row.name;
    // These hooks have no row in the table, so just their emptiness after the shutdown is checked
    // here.
    for (const bool filled :
         {bool(EventBoundary::OnException), bool(TQorKeyboard::FLoadLayoutText), bool(TavrinCommonVcl::GReaderErrorProc),
          bool(RtlDialog::FStartScreenSetStartStatusIDE)})
        EXPECT_FALSE(filled);
    // An empty hook must not be passed over in silence: the facade throws, and the message starts
    // with the name of the function that was called.
    try {
        RtlDialog::RaiseError(QStringLiteral("x"));
        ADD_FAILURE() << "RaiseError without the package must fail";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("RaiseError: TavrinUtils ist nicht geladen.")) << e.Message().toStdString();
    }
    // Unlike the dialogs, the text lookup does not fail without the package. It falls back to the
    // reference itself, "xtt" followed by the number, so 5 gives "xtt5".
    EXPECT_EQ(RtlDialog::MakeText(5), QStringLiteral("xtt5"));
}

TEST(PackageStartup, OnlyTheLastOfSeveralShutdownsEmptiesTheHooksAndLogsTheUnload)
{
    ScriptedAnswerer answers;
    LoadTrace trace;
    // The count of open start-ups is process-wide. An earlier test that left one open would
    // falsify all the counts below, so the test stops here in that case.
    ASSERT_FALSE(UBrevantPackage::PackageInitialized());
    UBrevantPackage::PackageInitialize();
    UBrevantPackage::PackageInitialize();
    // The second start-up just raises the count: it neither fills the hooks again nor logs another
    // load.
    EXPECT_EQ(trace.Count("LOAD"), 1) << trace.records.join(" | ").toStdString();
    EXPECT_TRUE(trace.records.value(0).contains("Brevant280")) << "the record names the package's file";

    UBrevantPackage::PackageFinalize();
    EXPECT_TRUE(UBrevantPackage::PackageInitialized()) << "one start-up is still open";
    EXPECT_TRUE(bool(RtlDialog::FRaiseError));
    EXPECT_TRUE(bool(TavrinCommon::_CreateQorTimer));
    EXPECT_EQ(trace.Count("UNLOAD"), 0);
    // Between the two shutdowns a hook must not only be set but still work, so a question is
    // really asked and answered.
    answers.Then(mrYes);
    EXPECT_TRUE(RtlDialog::RaiseQuestionYes(QStringLiteral("Weiter?")));

    UBrevantPackage::PackageFinalize();
    EXPECT_FALSE(UBrevantPackage::PackageInitialized());
    EXPECT_EQ(trace.Count("UNLOAD"), 1);
    EXPECT_FALSE(bool(RtlDialog::FRaiseError));
    EXPECT_FALSE(bool(TavrinCommon::_CreateQorTimer));
    EXPECT_FALSE(bool(EventBoundary::OnException));

    UBrevantPackage::PackageFinalize(); // unmatched: changes nothing
    EXPECT_FALSE(UBrevantPackage::PackageInitialized());
    EXPECT_EQ(trace.Count("UNLOAD"), 1);
    EXPECT_EQ(trace.Count("LOAD"), 1);

    // A new start after the end works like the first one.
    UBrevantPackage::PackageInitialize();
    // The trace keeps its records for the whole test, so the new start shows up as a second load
    // beside the first.
    EXPECT_EQ(trace.Count("LOAD"), 2);
    EXPECT_TRUE(bool(RtlDialog::FRaiseError));
    UBrevantPackage::PackageFinalize();
    EXPECT_FALSE(bool(RtlDialog::FRaiseError));
}

TEST(PackageStartup, AWorkerCallingTheFacadeDuringShutdownGetsTheRoutineOrTheNotLoadedError)
{
    UBrevantPackage::PackageInitialize();

    // A background task that is still running when the shutdown starts: the shutdown waits
    // for it, so the hooks it uses are still there.
    std::latch taskStarted(1);
    std::atomic<bool> taskCallSucceeded{false};
    std::atomic<bool> taskEnded{false};
    // The task refers to locals of the test by reference. That holds because the shutdown below
    // returns only after the task has ended, which is checked right after it.
    TBackgroundTasks::Start(nullptr, QStringLiteral("probe"), nullptr, [&](int, QObject*, const QString&, QObject*) {
        taskStarted.count_down();
        // Holds the task long enough for the shutdown to begin in the meantime, so that its call
        // falls into the waiting phase.
        QThread::msleep(200);
        QVariant value;
        try {
            // Without a form the routine answers false, whereas an empty hook would throw and
            // leave the flag unset. The flag therefore becomes true only if the routine itself
            // ran.
            taskCallSucceeded = RtlDialog::GetValueFromEdit(nullptr, QStringLiteral("kunde"), {}, value, false) == false;
        } catch (...) {
        }
        taskEnded = true;
    });

    // A thread that calls the facade in a loop, before, during and after the shutdown.
    std::atomic<bool> stop{false};
    std::atomic<bool> finalized{false};
    // The results are kept apart by whether a call began before or after the shutdown had
    // returned. How many calls meet the error during the shutdown depends on timing, so notLoaded
    // is not checked.
    std::atomic<int> succeeded{0}, notLoaded{0}, notLoadedAfter{0}, succeededAfter{0}, otherErrors{0};
    std::thread worker([&] {
        while (!stop) {
            // Read before the call is made. A call that begins during the shutdown and ends after
            // it is then counted as "before", so the "after" counters hold only calls that began
            // once the shutdown had returned.
            const bool after = finalized;
            try {
                QVariant value;
                RtlDialog::GetValueFromEdit(nullptr, QStringLiteral("kunde"), {}, value, false);
                ++(after ? succeededAfter : succeeded);
            } catch (const Exception& e) {
                if (e.Message().startsWith(QLatin1String("GetValueFromEdit: TavrinUtils ist nicht geladen.")))
                    ++(after ? notLoadedAfter : notLoaded);
                else
                    ++otherErrors;
            } catch (...) {
                ++otherErrors;
            }
        }
    });
    // Both threads must be at work before the shutdown starts: the task has signalled, and the
    // loop has reached the routine at least once. Otherwise the test could pass without any
    // overlap.
    taskStarted.wait();
    while (succeeded == 0)
        QThread::yieldCurrentThread();

    UBrevantPackage::PackageFinalize();
    EXPECT_TRUE(taskEnded) << "the shutdown returns only after the running task has ended";
    EXPECT_TRUE(taskCallSucceeded) << "the task still found the routine";
    finalized = true;
    // Waits for a hundred refused calls, so that the check for no success after the shutdown rests
    // on real attempts.
    while (notLoadedAfter < 100)
        QThread::yieldCurrentThread();
    stop = true;
    // The worker uses the counters by reference and they are read below, so it has to be finished
    // first. Destroying a std::thread that was not joined would also end the program.
    worker.join();

    EXPECT_GT(succeeded.load(), 0);
    EXPECT_EQ(succeededAfter.load(), 0) << "no call after the shutdown reaches the routine";
    EXPECT_EQ(otherErrors.load(), 0) << "a call meets the routine or the not-loaded error, nothing else";
}

TEST(PackageStartup, AWorkerThatOutlivesTheBoundIsLoggedAndThenMeetsEmptyHooks)
{
    // The bound is a process-wide setting and is put back on the last line. The checks in between
    // are all EXPECTs, so a failing one does not skip that line.
    const int savedBound = UBrevantPackage::WorkerJoinBoundMs;
    UBrevantPackage::WorkerJoinBoundMs = 50;
    UBrevantPackage::PackageInitialize();
    // Keeps the worker blocked until the shutdown has given up on it. The test thus depends on the
    // order of events and not on how fast the worker is.
    std::latch release(1);
    std::atomic<int> result{0};
    TBackgroundTasks::Start(nullptr, QStringLiteral("slow"), nullptr, [&](int, QObject*, const QString&, QObject*) {
        release.wait();
        try {
            RtlDialog::RaiseError(QStringLiteral("spät"));
            result = 1;
        } catch (const Exception& e) {
            // The codes tell the outcomes apart: 1 means the routine was still reached, 2 the
            // not-loaded error, 3 some other error, and 0 that none of these was recorded.
            result = e.Message().startsWith(QLatin1String("RaiseError: TavrinUtils ist nicht geladen.")) ? 2 : 3;
        }
    });
    QElapsedTimer clock;
    clock.start();
    UBrevantPackage::PackageFinalize();
    // The limit is far above the 50 ms bound, to leave room for the rest of the shutdown on a slow
    // machine. A wait without a bound would never return, since the worker is released only
    // further down.
    EXPECT_LT(clock.elapsed(), 2000) << "the shutdown waits no longer than its bound";
    EXPECT_FALSE(bool(RtlDialog::FRaiseError));
    release.count_down();
    // The worker writes to locals of this test, so it must have ended before the result is read
    // and before the function returns.
    TBackgroundTasks::WaitForAll();
    EXPECT_EQ(result.load(), 2) << "the late worker takes the not-loaded path";
    UBrevantPackage::WorkerJoinBoundMs = savedBound;
}

namespace {

// A form that records the menu-loop messages it gets.
class TMenuLoopForm : public TQorBaseForm
{
public:
    QList<int> messages;
    bool event(QEvent* e) override
    {
        // Message events are recorded and reported as handled, so they do not reach the base form.
        // Other events, such as showing and painting, take the normal way.
        if (TMessageEvent* m = Messages::AsMessage(e)) {
            messages.append(m->Msg());
            return true;
        }
        return TQorBaseForm::event(e);
    }
};

} // namespace

TEST(PackageStartup, OutsideTheDevelopmentEnvironmentThePopupListLivesFromStartUpToShutdown)
{
    // The folder is the one from which the next test loads the package successfully. That the
    // package stays unloaded here is therefore due to the environment and not to a missing file.
    const Environment environment(false, QStringLiteral(DESIGN_TIME_STANDIN_DIR));
    ScriptedAnswerer answers;
    TMenuLoopForm form;
    form.Show();
    QApplication::setActiveWindow(&form);
    // The menu messages are expected at the active form. If the platform did not activate this
    // one, the checks below would say nothing, so the test stops.
    ASSERT_EQ(QorApplication::ActiveForm(), &form);
    QMenu menu;
    menu.addAction(QStringLiteral("Eintrag"));

    UBrevantPackage::PackageInitialize();
    EXPECT_TRUE(TExPopupList::Installed());
    // Opening and hiding the menu is one complete menu loop, at whose end the popup list sends
    // CM_MENUCLOSED to the form.
    menu.popup(QPoint(10, 10));
    menu.hide();
    EXPECT_TRUE(form.messages.contains(CM_MENUCLOSED));
    // Gives a queued load the chance to run. Without this, the package would look unloaded merely
    // because its turn had not come.
    QCoreApplication::processEvents();
    EXPECT_FALSE(USysModule::DesignTimePackageLoaded()) << "never loaded outside the development environment";

    UBrevantPackage::PackageFinalize();
    EXPECT_FALSE(TExPopupList::Installed());
    // The message from the first menu is still in the list and would make the check after the
    // shutdown fail.
    form.messages.clear();
    menu.popup(QPoint(10, 10));
    menu.hide();
    EXPECT_FALSE(form.messages.contains(CM_MENUCLOSED));
    EXPECT_TRUE(answers.shown.isEmpty());
}

TEST(PackageStartup, InsideTheDevelopmentEnvironmentTheDesignTimePackageIsLoadedFromTheProgramFolder)
{
    TestDatabase db;
    const auto session = ConnectTestSession(db);
    ScriptedAnswerer answers;
    QTemporaryDir empty;

    struct Case
    {
        const char* what;
        QString folder;
        bool withDMSys;
        bool loaded;
        // Serves twice: as the number of answers to script and as the number of dialogs that must
        // have appeared.
        int messages;
    };
    // A missing package data module stops the load quietly, while a missing file is reported to
    // the user. The second row therefore expects no message although nothing is loaded, and the
    // third expects exactly one.
    const Case cases[] = {
        {"the package beside the program", QStringLiteral(DESIGN_TIME_STANDIN_DIR), true, true, 0},
        {"no package data module yet", QStringLiteral(DESIGN_TIME_STANDIN_DIR), false, false, 0},
        {"no package in the program folder", empty.path(), true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answerer is shared by all passes, but the count and the index 0 below refer to the
        // current one.
        answers.shown.clear();
        for (int i = 0; i < c.messages; ++i)
            answers.Then(mrOk);
        // Made anew in each pass, ahead of the start-up that reads it. It goes away at the end of
        // the pass, after the package has been shut down.
        const Environment environment(true, c.folder);
        UBrevantPackage::PackageInitialize();
        // May come after the start-up, because the load is still waiting in the queue and looks
        // for the data module only when it runs.
        if (c.withDMSys)
            TDMSys::ModulInitialize(nullptr);
        EXPECT_FALSE(USysModule::DesignTimePackageLoaded()) << "the load waits for the main thread's queue";
        EXPECT_FALSE(TExPopupList::Installed()) << "the development environment keeps its own popup list";
        // The first round runs the queued load. The second one picks up what was posted in the
        // meantime, such as a follow-up of the load or of its message.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(USysModule::DesignTimePackageLoaded(), c.loaded);
        EXPECT_EQ(bool(RtlDialog::FStartScreenSetStartStatusIDE), c.loaded) << "the package's own start-up ran";
        // Fatal, because the text of the first dialog is read below and must not be taken from an
        // empty list.
        ASSERT_EQ(answers.shown.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(answers.shown[0].Text, kDesignTimeFailure);
        }

        UBrevantPackage::PackageFinalize();
        // Checked for all rows: the shutdown has to leave the same state whether the package was
        // loaded, skipped or not found.
        EXPECT_FALSE(USysModule::DesignTimePackageLoaded());
        EXPECT_FALSE(bool(RtlDialog::FStartScreenSetStartStatusIDE)) << "unloaded with the package";
        EXPECT_EQ(DMSys, nullptr);
    }
}

TEST(PackageStartup, KeyboardLayoutsComeFromTheLayoutTable)
{
    TestDatabase db;
    // The deleted flag is left out, so this row depends on the column's default counting as not
    // deleted.
    db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data) VALUES ('Ziffern', 'erste Zeile')"));
    // This name is later asked for in exactly the stored spelling, so the flag is the one reason
    // for the empty answer.
    db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data, kblay_deleted) VALUES ('Alt', 'x', true)"));
    const auto session = ConnectTestSession(db);

    UBrevantPackage::PackageInitialize();
    ASSERT_TRUE(bool(TQorKeyboard::FLoadLayoutText));
    // Stored as "Ziffern" and asked for as "ziffern": the lookup ignores upper and lower case.
    EXPECT_EQ(TQorKeyboard::FLoadLayoutText(QStringLiteral("ziffern")), QStringLiteral("erste Zeile"));
    EXPECT_EQ(TQorKeyboard::FLoadLayoutText(QStringLiteral("Alt")), QString()) << "deleted layouts are not found";
    // An unknown name gives an empty text and no error, so a caller cannot tell it from a deleted
    // layout. Qt treats null and empty strings as equal here, so either one passes.
    EXPECT_EQ(TQorKeyboard::FLoadLayoutText(QStringLiteral("Fehlt")), QString());
    UBrevantPackage::PackageFinalize();
}
