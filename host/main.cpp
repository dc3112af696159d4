// TAVRIN ERP main program: logs in, shows the main menu and starts module entry points.
#include "host/HostApplication.h"
#include "host/HostPackages.h"
#include "platform/ui/UiLocale.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("TavrinERP"));
    UiLocale::Apply(); // before any window: every view shows dates, numbers and order alike
    // The shared components' start-up (dialogs, wait form and exception dialog reach the
    // user), then the packages built on them. The modules are shut down by the main form.
    HostPackages::StartAll();
    const int exitCode = HostApplication::Run(app);
    HostPackages::StopAll();
    return exitCode;
}
