#include "platform/ui/Application.h"
#include <QApplication>
#include <QPointer>
#include <atomic>

namespace {

QPointer<QWidget>& mainForm()
{
    static QPointer<QWidget> form;
    return form;
}

std::atomic<bool>& unattendedFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

bool& terminatedFlag()
{
    static bool flag = false;
    return flag;
}

// The flag also goes up when Qt leaves the main loop by itself (last window closed).
void watchQuit()
{
    static bool connected = false;
    if (connected || !qApp)
        return;
    connected = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { terminatedFlag() = true; });
}

} // namespace

QWidget* QorApplication::MainForm()
{
    return mainForm().data();
}

void QorApplication::SetMainForm(QWidget* form)
{
    mainForm() = form;
}

QWidget* QorApplication::ActiveForm()
{
    return QApplication::activeWindow();
}

QWidget* QorApplication::ActiveControl()
{
    return QApplication::focusWidget();
}

bool QorApplication::Terminated()
{
    watchQuit();
    return terminatedFlag() || !qApp || QCoreApplication::closingDown();
}

void QorApplication::SetTerminated(bool terminated)
{
    watchQuit();
    terminatedFlag() = terminated;
}

void QorApplication::Terminate()
{
    SetTerminated(true);
    QCoreApplication::quit();
}

bool QorApplication::Unattended()
{
    return unattendedFlag();
}

void QorApplication::SetUnattended(bool unattended)
{
    unattendedFlag() = unattended;
}
