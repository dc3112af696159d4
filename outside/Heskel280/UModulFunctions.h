#pragma once
#include "Heskel280Export.h"
// Module windows: finding, reusing, closing and starting the windows that module entry
// points open. A module window is any top-level form (TForm) of the process; they have no
// owner area of their own, each is a window of its own.
//
// "Screen order" is the order in which the user last activated the windows, most recent
// first; windows never activated follow in the order they were created.
#include "platform/ui/Form.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct QMetaObject;

namespace UModulFunctions {

// The open module windows that are (or derive from) formClass, in screen order; nullptr
// for formClass lists every module window. Windows being destroyed are left out.
HESKEL280_EXPORT QList<TForm*> ModuleWindows(const QMetaObject* formClass = nullptr);

// The first open window of exactly that class in screen order (a derived class does not
// count), or nullptr. With bringToFront the window is shown, raised and activated.
HESKEL280_EXPORT TForm* FindModule(const QMetaObject* formClass, bool bringToFront);
HESKEL280_EXPORT TForm* FindModule(const QString& className, bool bringToFront);

// Closes every open window of exactly that class through its close query; with
// freeNow a closed window is deleted at once (needed before the code of its class goes
// away), else it frees itself as usual. True when no window of the class stays open.
HESKEL280_EXPORT bool CloseModule(const QMetaObject* formClass, bool freeNow);
HESKEL280_EXPORT bool CloseModule(const QString& className, bool freeNow);

// The open window of that class (and object name, when name is not empty), or a new one
// made by create(); with alwaysNew a new one is made in any case. With show the window
// is shown and brought to the front. A failing create passes its error on unchanged.
HESKEL280_EXPORT TForm* CreateOrGetModuleWith(const QMetaObject* formClass, const QString& name, bool alwaysNew,
                                              bool show, const std::function<TForm*()>& create);

// The same for a class F constructed with no owner.
template <class F>
F* CreateOrGetModule(const QString& name = {}, bool alwaysNew = false, bool show = false)
{
    return static_cast<F*>(CreateOrGetModuleWith(&F::staticMetaObject, name, alwaysNew, show,
                                                 [] { return static_cast<TForm*>(TForm::Create<F>(nullptr)); }));
}

// An open window of formClassName is shown and brought to the front and returned; else the
// entry point of the module file is started with the parameter lines and its result
// returned. Errors of the start pass on.
HESKEL280_EXPORT QWidget* StartModule(const QString& moduleFile, const QString& entryName,
                                      const QString& formClassName, const QStringList& params);

// Brings a window up: shown, raised and activated.
HESKEL280_EXPORT void BringToFront(QWidget* window);

// Notes the activations of top-level forms for the screen order (installed by the
// package start-up; without it the order is the order of creation).
HESKEL280_EXPORT void InstallActivationTracking();
HESKEL280_EXPORT void RemoveActivationTracking();

} // namespace UModulFunctions
