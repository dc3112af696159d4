// TavrinRurEvuzo: runs the local start-up script of an installation and hands over to
// the main program.
#include "launcher/UFormRurEvuzoSplashScreen.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// A signal that asks the launcher to end is written into this pipe and handled on the
// main thread, where the running script can be ended properly.
int signalPipe[2] = { -1, -1 };

void OnEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

constexpr int EndSignals[] = { SIGTERM, SIGINT, SIGHUP };

void CatchEndSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : EndSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // The script gets the program's own arguments as the bytes they came in, whether they
    // are valid text or not, and all of them: Qt sees none, so options of its own among
    // them ("-platform x") are neither taken away nor acted on.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    int qtArgc = 1;
    char* qtArgv[] = { argv[0], nullptr };

    CatchEndSignals();
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("TavrinRurEvuzo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin RurEvuzo"));

    int result = 0;
    int endSignal = 0;
    {
        TFormRurEvuzoSplashScreen form(TRurEvuzoStart::FromEnvironment(arguments));
        // Ended from outside, the launcher first ends the script's process group (it owns
        // it), then itself with the same signal.
        std::unique_ptr<QSocketNotifier> signalNotifier;
        if (signalPipe[0] >= 0) {
            signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
            QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &form, [&form, &endSignal] {
                unsigned char number = 0;
                while (::read(signalPipe[0], &number, 1) == 1)
                    endSignal = number;
                form.close();
            });
        }
        form.show();
        result = app.exec();
        form.Shutdown();
    }
    if (endSignal != 0) {
        ::signal(endSignal, SIG_DFL);
        ::raise(endSignal);
    }
    return result;
}
