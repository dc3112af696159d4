// Shared main of every test program: a real QApplication on the offscreen platform,
// so widgets, timers and queued events behave as in the running system.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A modal window that nobody answers would hang the test program until CTest kills it.
// Tests answer dialogs through the dialog answerer; a modal window that stays up longer
// than this grace period is a test fault: it is reported as a failure and closed.
void WatchForUnansweredModals(QApplication& app)
{
    constexpr int graceMs = 10000;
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
        if (since->elapsed() < graceMs)
            return;
        ADD_FAILURE() << "an unanswered modal window was left open: \""
                      << modal->windowTitle().toStdString() << "\" (" << modal->metaObject()->className() << ")";
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        *seen = nullptr;
    });
    timer->start(500);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    WatchForUnansweredModals(app);
    return RUN_ALL_TESTS();
}
