/*
 * Answers questions about the running application from process-wide state held in function-local
 * statics. An event filter, installed while the application object starts up, numbers widgets as
 * they are created, and the window list is sorted by these numbers. The terminated flag can be
 * raised by code or by Qt's aboutToQuit signal, which is connected on the first call that reads or
 * sets the flag.
 */
#include "platform/ui/Application.h"
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <atomic>

namespace {

// Qt keeps its top-level widgets in no particular order; every widget announces its
// creation with a Create event, which numbers it here.
class CreationOrder : public QObject
{
public:
    using QObject::QObject;

    static QHash<const QObject*, quint64>& Serials()
    {
        static QHash<const QObject*, quint64> serials;
        return serials;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Create && object->isWidgetType() && !Serials().contains(object)) {
            // Numbers start at 1, which leaves 0 for widgets that have none.
            Serials().insert(object, ++m_counter);
            // A later widget may get the same address and would otherwise inherit the old number.
            connect(object, &QObject::destroyed, this, [object] { Serials().remove(object); });
        }
        return false;
    }

private:
    quint64 m_counter = 0;
};

void watchCreation()
{
    qApp->installEventFilter(new CreationOrder(qApp)); // goes with the application
}
Q_COREAPP_STARTUP_FUNCTION(watchCreation)

QPointer<QWidget>& mainForm()
{
    // The QPointer turns null when the form is destroyed, so MainForm gives nullptr from then on.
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
    // Without an application object nothing is marked as connected, so a later call tries again.
    if (connected || !qApp)
        return;
    connected = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { terminatedFlag() = true; });
}

} // namespace

QList<QWidget*> QorApplication::TopLevelWindows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isWindow())
            windows.append(w);
    }
    const auto& serials = CreationOrder::Serials();
    std::stable_sort(windows.begin(), windows.end(),
                     [&](QWidget* a, QWidget* b) { return serials.value(a, 0) < serials.value(b, 0); });
    return windows;
}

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
    // Raised before quit, so that code still running while the loop ends already sees it.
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
