// TAVRIN ERP main program: logs in, shows the main menu and starts module entry points.
#include "host/HostApplication.h"
#include "platform/ui/UiLocale.h"
#ifdef TAVRIN_HOST_WITH_BREVANT
#include "Komponenten/UBrevantPackage.h"
#endif

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("TavrinERP"));
    UiLocale::Apply(); // before any window: every view shows dates, numbers and order alike
#ifdef TAVRIN_HOST_WITH_BREVANT
    // The shared components' start-up: dialogs, wait form and exception dialog reach the user.
    UBrevantPackage::PackageInitialize();
#endif
    const int exitCode = HostApplication::Run(app);
#ifdef TAVRIN_HOST_WITH_BREVANT
    UBrevantPackage::PackageFinalize();
#endif
    return exitCode;
}
