// Shared main of every test program: a real QApplication on the offscreen platform,
// so widgets, timers and queued events behave as in the running system.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include "tests/support/ModalWatch.h"

namespace {

constexpr int DefaultGraceMs = 10000;
int g_graceMs = DefaultGraceMs;
QPointer<QTimer> g_watchTimer;

// The watcher looks several times per grace period, so a window is closed soon after its
// time is up, however short the period.
int PollIntervalMs()
{
    return std::clamp(g_graceMs / 5, 5, 500);
}

// A modal window that nobody answers would hang the test program until CTest kills it.
// Tests answer dialogs through the dialog answerer; a modal window that stays up longer
// than the grace period is a test fault: it is reported as a failure and closed.
void WatchForUnansweredModals(QApplication& app)
{
    auto* timer = new QTimer(&app);
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(timer, &QTimer::timeout, &app, [seen, since] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            *seen = nullptr;
            return;
        }
        if (seen->data() != modal) {
            *seen = modal;
            since->start();
            return;
        }
        if (since->elapsed() < g_graceMs)
            return;
        ADD_FAILURE() << "an unanswered modal window was left open: \""
                      << modal->windowTitle().toStdString() << "\" (" << modal->metaObject()->className() << ")";
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        *seen = nullptr;
    });
    g_watchTimer = timer;
    timer->start(PollIntervalMs());
}

} // namespace

namespace QorTestSupport {

int UnansweredModalGraceMs()
{
    return g_graceMs;
}

void SetUnansweredModalGraceMs(int graceMs)
{
    g_graceMs = graceMs > 0 ? graceMs : DefaultGraceMs;
    if (g_watchTimer)
        g_watchTimer->setInterval(PollIntervalMs());
}

} // namespace QorTestSupport

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    WatchForUnansweredModals(app);
    return RUN_ALL_TESTS();
}
