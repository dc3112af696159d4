#pragma once
// The fixture of the system module's tests: a session on a fresh test database, the
// dialog routines with a scripted answerer, the module-forms package started, a shown main
// form (the owner of the windows that entry points give the main form), the module folder
// where Halvek.M lies, and a record of the load trace and of errors that reached the event
// boundary. Windows of the module find what they need here; a window's tests derive from
// SystemTest and add their own rows to `db`.
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "rtl/ULogHelper.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// The records of the load trace (DoLoadLog) while it lives.
class LoadTraceRecorder
{
public:
    LoadTraceRecorder()
        : m_saved(TTavrinLog::FLogSink)
    {
        TTavrinLog::FLogSink.Mode = 1;
        TTavrinLog::FLogSink.Proc = [this](QObject*, TQorLogEntryType, TTavrinLogLevel, qint64, const QString& function,
                                           const QString&, const QString& message) -> qint64 {
            if (function == QLatin1String("DoLoadLog"))
                records << message;
            return 1;
        };
    }
    ~LoadTraceRecorder() { TTavrinLog::FLogSink = m_saved; }
    LoadTraceRecorder(const LoadTraceRecorder&) = delete;
    LoadTraceRecorder& operator=(const LoadTraceRecorder&) = delete;

    int Count(const QString& stage, const QString& fileSuffix) const
    {
        int n = 0;
        for (const QString& r : records)
            n += (r.startsWith(stage + u' ') && r.endsWith(fileSuffix, Qt::CaseInsensitive)) ? 1 : 0;
        return n;
    }
    QStringList records;

private:
    TTavrinLogSink m_saved;
};

class TSystemTestMainForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

class SystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath(QStringLiteral("lastvalues.ini")));
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        TavrinUtils::InitializeDialogs();
        Heskel280Package::PackageInitialize();
        errors.clear();
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
        mainForm = new TSystemTestMainForm();
        mainForm->setObjectName(QStringLiteral("FormMain"));
        mainForm->resize(900, 600);
        mainForm->show();
        QorApplication::SetMainForm(mainForm);
        // Halvek.M lies beside the host program.
        TavrinCommon::SetModuleFolder(QStringLiteral(QOR_BIN_DIR));
    }

    void TearDown() override
    {
        // Windows the test left open go first: their code may live in the module.
        for (TForm* form : UModulFunctions::ModuleWindows()) {
            if (form != mainForm)
                delete form;
        }
        QorApplication::SetMainForm(nullptr);
        delete mainForm;
        TavrinCommon::SetModuleFolder({});
        EventBoundary::OnException = nullptr;
        Heskel280Package::PackageFinalize();
        TavrinUtils::FinalizeDialogs();
        EXPECT_TRUE(answers.ScriptDone());
        dm.reset();
        ResetCurrentUser();
        TavrinCommon::SetLocalStoreFile({});
    }

    // Runs the events posted so far (deferred deletes included).
    static void ProcessDeferred()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList errors;
    TForm* mainForm = nullptr;
};
