/*
 * Finds, reuses, starts and closes top-level forms without keeping a list of its own:
 * ModuleWindows walks the application's windows afresh and sorts them by an activation stamp
 * stored on each. The event filter and BringToFront draw these stamps from one counter, so the
 * window used last sorts first. Searching by class, closing and reusing build on
 * WindowsOfExactClass, which narrows that sorted list.
 */
#include "outside/Heskel280/UModulFunctions.h"

#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace UModulFunctions {

namespace {

// The activation stamp of a window, kept as a dynamic property (0: never activated).
constexpr char kActivated[] = "_qorActivated";
// Incremented before use, so the first stamp is 1 and 0 stays free for windows never activated. It
// has no lock and belongs to the GUI thread.
qint64 g_activationClock = 0;

class TActivationTracker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && qobject_cast<TForm*>(widget))
                widget->setProperty(kActivated, ++g_activationClock);
        }
        // False lets the event travel on; the filter only watches.
        return false;
    }
};

// The tracker is a child of qApp. If the application deletes it first, this pointer turns null and
// RemoveActivationTracking does nothing.
QPointer<TActivationTracker> g_tracker;

bool Alive(const QWidget* window)
{
    return !(Components::State(window) & Components::csDestroying);
}

QList<TForm*> WindowsOfExactClass(const QString& className)
{
    QList<TForm*> result;
    for (TForm* form : ModuleWindows(nullptr)) {
        // Compares the class's own name, case-sensitively: a search for TModulForm does not find
        // an open TPrintForm, although that derives from it.
        if (QLatin1String(form->metaObject()->className()) == className)
            result << form;
    }
    return result;
}

} // namespace

QList<TForm*> ModuleWindows(const QMetaObject* formClass)
{
    QList<TForm*> forms;
    for (QWidget* window : QorApplication::TopLevelWindows()) {
        auto* form = qobject_cast<TForm*>(window);
        if (!form || !Alive(form))
            continue;
        if (formClass && !form->metaObject()->inherits(formClass))
            continue;
        forms << form;
    }
    // Stable: equal stamps (never activated) keep the order of creation.
    std::stable_sort(forms.begin(), forms.end(), [](const TForm* a, const TForm* b) {
        // A missing property reads as 0. Stamps 3, 0, 7, 0 become 7, 3, 0, 0, with the two zeros
        // in their former order.
        return a->property(kActivated).toLongLong() > b->property(kActivated).toLongLong();
    });
    return forms;
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    if (auto* form = qobject_cast<TForm*>(window))
        form->Show();
    else
        window->show();
    if (window->isMinimized())
        window->showNormal();
    // Stamped here as well, because activateWindow is only a request and its event may come later
    // or not at all. A search right after this call already finds the window first.
    window->setProperty(kActivated, ++g_activationClock);
    window->raise();
    window->activateWindow();
}

TForm* FindModule(const QString& className, bool bringToFront)
{
    const QList<TForm*> found = WindowsOfExactClass(className);
    TForm* form = found.isEmpty() ? nullptr : found.first();
    if (form && bringToFront)
        BringToFront(form);
    return form;
}

TForm* FindModule(const QMetaObject* formClass, bool bringToFront)
{
    if (!formClass)
        return nullptr;
    return FindModule(QLatin1String(formClass->className()), bringToFront);
}

bool CloseModule(const QString& className, bool freeNow)
{
    bool allClosed = true;
    std::exception_ptr firstError;
    for (TForm* form : WindowsOfExactClass(className)) {
        // Close may delete the form, so the pointer must be checked before the form is used again.
        QPointer<TForm> guard(form);
        try {
            // A hidden window (the log window before it is shown) is closed all the same.
            const bool closed = form->Close();
            if (!guard)
                continue; // freed by its own close step
            if (!closed) {
                allClosed = false;
                continue;
            }
            if (freeNow)
                guard->Free();
        } catch (...) {
            // The other windows are still closed; the first error reaches the caller.
            if (!firstError)
                firstError = std::current_exception();
            if (guard && guard->isVisible())
                allClosed = false;
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    // True as well when no window of the class was open.
    return allClosed;
}

bool CloseModule(const QMetaObject* formClass, bool freeNow)
{
    // A null class means there is nothing to close and counts as success.
    return !formClass || CloseModule(QLatin1String(formClass->className()), freeNow);
}

TForm* CreateOrGetModuleWith(const QMetaObject* formClass, const QString& name, bool alwaysNew, bool show,
                             const std::function<TForm*()>& create)
{
    TForm* form = nullptr;
    if (!alwaysNew) {
        // The candidates come in screen order, so among several matches the most recently used
        // wins. An empty name accepts the first one.
        for (TForm* candidate : WindowsOfExactClass(QLatin1String(formClass->className()))) {
            if (name.isEmpty() || candidate->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                form = candidate;
                break;
            }
        }
    }
    if (!form) {
        form = create();
        if (!form)
            throw Exception(QStringLiteral("CreateOrGetModule: das Formular %1 wurde nicht erzeugt")
                                .arg(QLatin1String(formClass->className())));
        // Only a new window is named; a later call with the same name then finds it.
        if (!name.isEmpty())
            form->SetName(name);
    }
    if (show)
        BringToFront(form);
    return form;
}

QWidget* StartModule(const QString& moduleFile, const QString& entryName, const QString& formClassName,
                     const QStringList& params)
{
    // Without a class name nothing can be looked up, so the entry point is started each time.
    if (!formClassName.isEmpty()) {
        if (TForm* open = FindModule(formClassName, true))
            return open;
    }
    return TavrinCommon::StartLibraryProcList(moduleFile, entryName, params);
}

void InstallActivationTracking()
{
    // A second call installs nothing, which keeps one activation from being stamped twice. Without
    // an application object there is nothing to filter.
    if (!g_tracker && qApp) {
        g_tracker = new TActivationTracker(qApp);
        qApp->installEventFilter(g_tracker);
    }
}

void RemoveActivationTracking()
{
    if (g_tracker) {
        qApp->removeEventFilter(g_tracker);
        delete g_tracker.data();
    }
}

} // namespace UModulFunctions
