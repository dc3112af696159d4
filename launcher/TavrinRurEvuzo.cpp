// TavrinRurEvuzo: runs the local start-up script of an installation and hands over to
// the main program.
#include "launcher/UFormRurEvuzoSplashScreen.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Taken before Qt removes the options it knows, so the script gets every argument.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavrinRurEvuzo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin RurEvuzo"));

    int result = 0;
    {
        TFormRurEvuzoSplashScreen form(TRurEvuzoStart::FromEnvironment(arguments));
        form.show();
        result = app.exec();
        form.Shutdown();
    }
    return result;
}
