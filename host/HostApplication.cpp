/*
 * Runs the program from the parsed command line to its exit code. Login comes first, then the main
 * form, the menu and the optional start of an entry, the keyboard and the screenshot. After that
 * the event loop runs, or with --quit the form is closed at once. The session and the main form
 * live on Run's stack, so the order of declarations and of the final cleanup matters. Failures of
 * the optional steps collect in exitCode, which is returned only with --quit.
 */
#include "host/HostApplication.h"

#include "host/FormMainMenu.h"
#include "host/HauptForm.h"
#include "host/FormPassword.h"
#include "host/HostErrors.h"
#include "host/HostLogin.h"
#include "host/HostSession.h"
#include "Komponenten/ImExp/UImpExp.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "rtl/ULogHelper.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QSettings>
#include <cstdio>

namespace {

const QString kOpenMenu = QStringLiteral("open-menu");
const QString kScreenshot = QStringLiteral("screenshot");
const QString kQuit = QStringLiteral("quit");
const QString kModuleDir = QStringLiteral("module-dir");
const QString kKeyboard = QStringLiteral("keyboard");

} // namespace

int HostApplication::Run(QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("TAVRIN ERP: main program with the main menu."));
    parser.addHelpOption();
    HostLogin::AddOptions(parser);
    parser.addOption({kOpenMenu, QStringLiteral("Start the menu entry with this id or caption."), QStringLiteral("id|text")});
    parser.addOption({kScreenshot, QStringLiteral("Save a picture of the main window to this PNG file."), QStringLiteral("file")});
    parser.addOption({kQuit, QStringLiteral("End after the other options ran (no dialogs; errors go to the log and stderr).")});
    parser.addOption({kModuleDir, QStringLiteral("Folder of the module files (default: the program's folder)."), QStringLiteral("folder")});
    parser.addOption({kKeyboard, QStringLiteral("Open the on-screen keyboard with this layout (the demo has \"Deutsch\")."), QStringLiteral("layout")});
    // process() ends the program itself for --help and for an unknown option, so the code below
    // sees only a command line that parsed.
    parser.process(app);

    const bool quit = parser.isSet(kQuit);
    // Set before the login, so that Report already knows whether it may open a dialog when the
    // login fails.
    HostErrors::SetUnattended(quit);
    HostErrors::InstallBoundaryHandler();
    if (parser.isSet(kModuleDir))
        TavrinCommon::SetModuleFolder(parser.value(kModuleDir));
    std::fprintf(stderr, "TavrinERP: log folder %s\n", qPrintable(TTavrinLog::GetCSVLogPath()));

    // Only host, port, database and user are kept here; never a password.
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrin"), QStringLiteral("TavrinERP"));
    THostSession session;
    THostLogin login;
    try {
        login = HostLogin::Resolve(parser, QProcessEnvironment::systemEnvironment(), stored);
        // With --quit the prompt is an empty function, so a login that needs a password raises
        // instead of waiting for input.
        session.Login(login, quit ? THostSession::PasswordPrompt() : THostSession::PasswordPrompt(&TFormPassword::Ask));
    } catch (const EAbort&) {
        // A cancelled password prompt arrives as EAbort and ends the run without an error message.
        return ExitLoginFailed;
    } catch (...) {
        HostErrors::Report(HostErrors::CurrentMessage());
        return ExitLoginFailed;
    }
    // Reached only after a successful login, so settings that could not connect never replace the
    // stored ones.
    HostLogin::Store(stored, login);

    // The configuration transfer compares customer rows with the installation's customer.
    UImpExp::ImpExp_CustomerName = [] { return DM1 ? DM1->FGetKunde() : QString(); };
    // Declared after session and therefore destroyed before it; the menu inside the form is built
    // on that session.
    THauptForm mainForm(session);
    TFormMainMenu& menu = *mainForm.MainMenu();
    QorApplication::SetMainForm(&mainForm);
    mainForm.show();
    int exitCode = 0;
    // A menu that cannot be read is reported, but the program goes on with its main window.
    try {
        menu.ReloadMenu();
    } catch (...) {
        HostErrors::Report(QStringLiteral("Das Hauptmenü kann nicht gelesen werden:\n") + HostErrors::CurrentMessage(),
                           &mainForm);
    }
    if (parser.isSet(kOpenMenu) && !menu.OpenEntryReported(parser.value(kOpenMenu)))
        exitCode = ExitEntryFailed;
    if (parser.isSet(kKeyboard) && !menu.OpenKeyboardReported(parser.value(kKeyboard)))
        exitCode = ExitEntryFailed;

    if (parser.isSet(kScreenshot)) {
        // Lets pending layout and paint events run, so the picture shows the window as it stands
        // after the steps above.
        QApplication::processEvents();
        const QString file = parser.value(kScreenshot);
        if (mainForm.Screenshot().save(file, "PNG")) {
            std::fprintf(stderr, "TavrinERP: screenshot saved to %s\n", qPrintable(file));
        } else {
            HostErrors::Report(QStringLiteral("Das Bild des Hauptfensters kann nicht nach \"%1\" gespeichert werden").arg(file));
            // Replaces a code set earlier: a failed entry (3) followed by a failed picture ends
            // with 4.
            exitCode = ExitScreenshotFailed;
        }
    }
    int result = exitCode;
    if (!quit)
        result = app.exec();
    // After exec() the user has usually closed the form already. Closing it again does not repeat
    // the module shutdown, because ShutdownModules returns early once it has run.
    if (!mainForm.close()) {
        // A form kept its unsaved data open and nobody is there to decide: say so and end
        // with a code that tells the caller, rather than as if all had been closed.
        HostErrors::Report(QStringLiteral("Beenden nicht möglich: ") + menu.LastMessage(), &mainForm);
        if (quit)
            exitCode = ExitCloseRefused;
    }
    // mainForm is a local variable, so the global pointer to it has to be cleared before Run
    // returns and destroys it.
    QorApplication::SetMainForm(nullptr);
    UImpExp::ImpExp_CustomerName = nullptr;
    return quit ? exitCode : result;
}
