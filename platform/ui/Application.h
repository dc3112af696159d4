#pragma once
#include "QorPlatformUiExport.h"
// What forms need to know about the running application: the main form, the active form
// and control, and whether the application is terminating (long loops stop then).
#include <QWidget>

class QORPLATFORMUI_EXPORT QorApplication
{
public:
    static QWidget* MainForm();
    static void SetMainForm(QWidget* form);

    // The application's top-level windows in the order they were created (forms and any
    // other window alike); windows made before the application object come first.
    static QList<QWidget*> TopLevelWindows();

    // The active top-level window, or nullptr when none of ours is active.
    static QWidget* ActiveForm();
    // The widget that has the keyboard focus, or nullptr.
    static QWidget* ActiveControl();

    // True once the application was told to terminate or is shutting down.
    static bool Terminated();
    static void SetTerminated(bool terminated);
    // Sets the flag and ends the main event loop.
    static void Terminate();

    // The one switch of the process for runs without a user at the screen (--quit, batch
    // runs): no window waits for an answer then; questions take their default answer and
    // errors go to the log and standard error.
    static bool Unattended();
    static void SetUnattended(bool unattended);
};
