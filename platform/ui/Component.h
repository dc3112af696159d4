#pragma once
#include "QorPlatformUiExport.h"
// Components: objects with a name and an owner. The owner is kept apart from Qt's
// parent, because for widgets the parent decides where a control is painted while the
// owner decides who frees it and in whose name space it is found (a form owns the
// controls of its frames and panels although they are parented to those).
//
// Any QObject can take part (forms and controls are QWidgets, non-visual components
// derive from TComponent). Main thread only.
#include "platform/core/Exception.h"
#include <QObject>
#include <QString>
#include <functional>

// A component name that is already taken among the owner's components, and the like.
class QORPLATFORMUI_EXPORT EComponentError : public Exception
{
    QOR_EXCEPTION(EComponentError, Exception)
};

namespace Components {

// Makes owner the owner of component (nullptr: no owner). The owner frees the
// components it still owns when it is destroyed.
QORPLATFORMUI_EXPORT void SetOwner(QObject* component, QObject* owner);
QORPLATFORMUI_EXPORT QObject* Owner(const QObject* component);

// The components owned by owner, in the order they were given to it.
QORPLATFORMUI_EXPORT QList<QObject*> OwnedComponents(const QObject* owner);
QORPLATFORMUI_EXPORT int ComponentCount(const QObject* owner);

// The owned component with the given name (letter case ignored), or nullptr.
QORPLATFORMUI_EXPORT QObject* FindComponent(const QObject* owner, const QString& name);

QString Name(const QObject* component);
// Sets the name; raises EComponentError when another component of the same owner has it
// already or the name is not a valid identifier. An empty name is always allowed.
QORPLATFORMUI_EXPORT void SetName(QObject* component, const QString& name);

// The owner path of a component, top owner first, names joined by "." ("FormX.Panel1.Edit1").
// Unnamed owners are left out; empty for nullptr or when nothing on the path has a name.
QORPLATFORMUI_EXPORT QString FullName(const QObject* component);

// Calls notify(component) when component is destroyed, while receiver still exists.
// One notification per receiver; a second call replaces the first.
QORPLATFORMUI_EXPORT void FreeNotification(QObject* component, QObject* receiver, std::function<void(QObject*)> notify);
QORPLATFORMUI_EXPORT void RemoveFreeNotification(QObject* component, QObject* receiver);

// A free integer that code attaches to a component (kept as the dynamic property "Tag",
// so form text streams it like any other property); 0 when never set.
QORPLATFORMUI_EXPORT qint64 Tag(const QObject* component);
QORPLATFORMUI_EXPORT void SetTag(QObject* component, qint64 tag);

// Graphic controls have no window of their own in the system's model (labels, connector
// lines): look-ups that walk windowed controls skip widgets marked so.
QORPLATFORMUI_EXPORT void SetGraphicControl(QObject* control, bool graphic = true);
QORPLATFORMUI_EXPORT bool IsGraphicControl(const QObject* control);

// Frees a component: forms run their destroy step first, see TForm::Free.
void Free(QObject* component);

// What a component is going through, so that timers and handlers can stay quiet while a
// form is built, streamed, torn down or shown in a designer.
enum TComponentStateFlag {
    csLoading = 0x01,
    csReading = 0x02,
    csWriting = 0x04,
    csDestroying = 0x08,
    csDesigning = 0x10,
    csDesignInstance = 0x20,
};
using TComponentState = int;
QORPLATFORMUI_EXPORT TComponentState State(const QObject* component);
QORPLATFORMUI_EXPORT void IncludeState(QObject* component, TComponentState flags);
QORPLATFORMUI_EXPORT void ExcludeState(QObject* component, TComponentState flags);

// Sets flags for the life of the guard and takes back those it added.
class QORPLATFORMUI_EXPORT TStateGuard
{
public:
    TStateGuard(QObject* component, TComponentState flags);
    ~TStateGuard();
    TStateGuard(const TStateGuard&) = delete;
    TStateGuard& operator=(const TStateGuard&) = delete;

private:
    QObject* m_component;
    TComponentState m_added;
};

// The notification after a component was read (form text or code that fills properties
// before use): components implementing it finish what depends on their read properties.
class IComponentLoaded
{
public:
    virtual ~IComponentLoaded() = default;
    virtual void Loaded() = 0;
};

// Ends the loading of component and of everything it owns (depth first): clears csLoading
// and csReading, then calls Loaded on those implementing IComponentLoaded, owner last.
QORPLATFORMUI_EXPORT void NotifyLoaded(QObject* component);

} // namespace Components

// Base of non-visual components: owned, named, never parented.
class QORPLATFORMUI_EXPORT TComponent : public QObject
{
    Q_OBJECT
public:
    explicit TComponent(QObject* owner = nullptr);
    ~TComponent() override;

    QObject* Owner() const { return Components::Owner(this); }
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { Components::SetName(this, name); }
    QObject* FindComponent(const QString& name) const { return Components::FindComponent(this, name); }
    QString FullName() const { return Components::FullName(this); }
};
