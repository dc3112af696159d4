// TAVRIN ERP main program: logs in, shows the main menu and starts module entry points.
#include "host/HostApplication.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("TavrinERP"));
    return HostApplication::Run(app);
}
