/*
 * Gives QObjects an owner, a checked name, free notifications and state flags without needing a
 * common base class. Owner links and notifications live in one table keyed by object address,
 * names in objectName, state and tag in dynamic properties. An object enters the table when it
 * first needs an entry, and its destroyed signal then runs the clean-up: tell the receivers, leave
 * the owner, free what it still owns. The end of loading is passed down the same ownership tree.
 */
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include <QHash>
#include <QPointer>
#include <vector>

namespace {

struct Notification
{
    QPointer<QObject> receiver;
    std::function<void(QObject*)> notify;
};

struct Node
{
    QPointer<QObject> owner;
    QList<QPointer<QObject>> owned;
    std::vector<Notification> notifications;
};

// Ownership data of every component that has an owner, owns something or wants free
// notifications; an entry goes when its object is destroyed.
QHash<const QObject*, Node>& nodes()
{
    static QHash<const QObject*, Node> table;
    return table;
}

void componentDestroyed(QObject* object);

// The reference holds only until the table changes again, because another insertion can move the
// nodes. The destroyed signal is connected once, together with the new entry.
Node& nodeFor(QObject* object)
{
    auto it = nodes().find(object);
    if (it == nodes().end()) {
        it = nodes().insert(object, Node{});
        QObject::connect(object, &QObject::destroyed, [object] { componentDestroyed(object); });
    }
    return *it;
}

// Adds no entry, so mere queries leave the table as it is.
const Node* findNode(const QObject* object)
{
    auto it = nodes().constFind(object);
    return it == nodes().constEnd() ? nullptr : &*it;
}

void componentDestroyed(QObject* object)
{
    auto it = nodes().find(object);
    if (it == nodes().end())
        return;
    // Taken out of the table first, because the callbacks and the freeing below can change the
    // table and invalidate the iterator.
    Node node = std::move(*it);
    nodes().erase(it);

    for (const Notification& n : node.notifications) {
        if (n.receiver && n.notify)
            EventBoundary::Run([&] { n.notify(object); });
    }
    if (node.owner) {
        auto ownerIt = nodes().find(node.owner.data());
        // Qt clears QPointers before it emits destroyed, so the dying object's own item shows up
        // as null here.
        if (ownerIt != nodes().end())
            ownerIt->owned.removeIf([object](const QPointer<QObject>& p) { return p.isNull() || p.data() == object; });
    }
    // The owner frees what it still owns; a component freed earlier (a child widget
    // deleted with its parent) has already left the list.
    for (const QPointer<QObject>& child : node.owned) {
        if (!child)
            continue;
        auto childIt = nodes().find(child.data());
        if (childIt != nodes().end())
            childIt->owner = nullptr;
        EventBoundary::Run([&] { Components::Free(child.data()); });
    }
}

// Accepts ASCII letters, digits and underscores, with no digit in front: "Edit1" passes, "1Edit"
// and "A.B" do not. Keeping the dot out leaves it free as the separator in FullName.
bool isValidIdent(const QString& name)
{
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    for (QChar c : name) {
        if (!(c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber())))
            return false;
    }
    return true;
}

} // namespace

namespace Components {

void SetOwner(QObject* component, QObject* owner)
{
    if (!component)
        return;
    Node& node = nodeFor(component);
    if (node.owner == owner)
        return;
    // Runs before any link is changed, so a refused call keeps the old owner. If A owns B,
    // SetOwner(A, B) visits B, then A, and raises.
    for (QObject* o = owner; o; o = Owner(o)) {
        if (o == component)
            throw EComponentError(QStringLiteral("Eine Komponente kann sich nicht selbst besitzen"));
    }
    if (node.owner) {
        auto ownerIt = nodes().find(node.owner.data());
        if (ownerIt != nodes().end())
            ownerIt->owned.removeIf([component](const QPointer<QObject>& p) { return p.isNull() || p.data() == component; });
    }
    node.owner = owner;
    if (owner) {
        const QString name = component->objectName();
        QObject* clash = name.isEmpty() ? nullptr : FindComponent(owner, name);
        if (clash && clash != component) {
            // The old owner was left above, so after this error the component has no owner.
            nodeFor(component).owner = nullptr;
            throw EComponentError(QStringLiteral("Eine Komponente mit dem Namen %1 existiert bereits").arg(name));
        }
        // This can grow the table, so node must not be used from here on.
        nodeFor(owner).owned.append(component);
    }
}

QObject* Owner(const QObject* component)
{
    const Node* node = findNode(component);
    return node ? node->owner.data() : nullptr;
}

// Returns a copy, so the list itself stays intact while ownership changes, but its plain pointers
// do not notice a deletion.
QList<QObject*> OwnedComponents(const QObject* owner)
{
    QList<QObject*> result;
    if (const Node* node = findNode(owner)) {
        for (const QPointer<QObject>& p : node->owned) {
            if (p)
                result.append(p.data());
        }
    }
    return result;
}

int ComponentCount(const QObject* owner)
{
    return int(OwnedComponents(owner).size());
}

QObject* FindComponent(const QObject* owner, const QString& name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    if (const Node* node = findNode(owner)) {
        for (const QPointer<QObject>& p : node->owned) {
            if (p && p->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return p.data();
        }
    }
    return nullptr;
}

QString Name(const QObject* component)
{
    return component ? component->objectName() : QString();
}

void SetName(QObject* component, const QString& name)
{
    if (!component || component->objectName() == name)
        return;
    if (!name.isEmpty()) {
        if (!isValidIdent(name))
            throw EComponentError(QStringLiteral("\"%1\" ist kein gültiger Komponentenname").arg(name));
        // Without an owner there is nothing to clash with yet; SetOwner checks the name later.
        // Finding the component itself is fine, so "edit1" can become "Edit1".
        QObject* clash = FindComponent(Owner(component), name);
        if (clash && clash != component)
            throw EComponentError(QStringLiteral("Eine Komponente mit dem Namen %1 existiert bereits").arg(name));
    }
    component->setObjectName(name);
}

QString FullName(const QObject* component)
{
    QStringList parts;
    for (const QObject* c = component; c; c = Owner(c)) {
        if (!c->objectName().isEmpty())
            parts.prepend(c->objectName());
    }
    return parts.join(u'.');
}

// The object is already being destroyed when notify runs, so the pointer serves to identify it,
// not to call methods of its class.
void FreeNotification(QObject* component, QObject* receiver, std::function<void(QObject*)> notify)
{
    if (!component || !receiver)
        return;
    Node& node = nodeFor(component);
    for (Notification& n : node.notifications) {
        if (n.receiver == receiver) {
            n.notify = std::move(notify);
            return;
        }
    }
    std::erase_if(node.notifications, [](const Notification& n) { return n.receiver.isNull(); });
    node.notifications.push_back({receiver, std::move(notify)});
}

void RemoveFreeNotification(QObject* component, QObject* receiver)
{
    auto it = nodes().find(component);
    if (it != nodes().end())
        std::erase_if(it->notifications, [receiver](const Notification& n) { return n.receiver.isNull() || n.receiver == receiver; });
}

qint64 Tag(const QObject* component)
{
    return component ? component->property("Tag").toLongLong() : 0;
}

void SetTag(QObject* component, qint64 tag)
{
    if (component)
        component->setProperty("Tag", tag);
}

void SetGraphicControl(QObject* control, bool graphic)
{
    if (control)
        control->setProperty("qorGraphicControl", graphic);
}

bool IsGraphicControl(const QObject* control)
{
    return control && control->property("qorGraphicControl").toBool();
}

void Free(QObject* component)
{
    if (auto* form = qobject_cast<TForm*>(component))
        form->Free();
    else {
        // Set before the delete, so that code run by the destructors can see it through State.
        if (component)
            IncludeState(component, csDestroying);
        delete component;
    }
}

namespace {
constexpr const char* kStateProperty = "_qorComponentState";
}

TComponentState State(const QObject* component)
{
    return component ? component->property(kStateProperty).toInt() : 0;
}

void IncludeState(QObject* component, TComponentState flags)
{
    if (component)
        component->setProperty(kStateProperty, State(component) | flags);
}

void ExcludeState(QObject* component, TComponentState flags)
{
    // Clears only the given flags: 0x0B without 0x03 leaves 0x08.
    if (component)
        component->setProperty(kStateProperty, State(component) & ~flags);
}

void NotifyLoaded(QObject* component)
{
    if (!component)
        return;
    // The Loaded call of one component may free another, so the list holds guarded pointers.
    QList<QPointer<QObject>> owned_;
    for (QObject* o : OwnedComponents(component))
        owned_.append(o);
    for (const QPointer<QObject>& owned : owned_)
        if (owned)
            NotifyLoaded(owned.data());
    ExcludeState(component, csLoading | csReading);
    if (auto* loaded = dynamic_cast<IComponentLoaded*>(component))
        loaded->Loaded();
}

// Remembers only the flags that were not set before: with 0x01 present, a guard for 0x03 adds and
// later removes just 0x02, so guards can nest. The component must outlive the guard.
TStateGuard::TStateGuard(QObject* component, TComponentState flags)
    : m_component(component)
    , m_added(flags & ~State(component))
{
    IncludeState(component, m_added);
}

TStateGuard::~TStateGuard()
{
    ExcludeState(m_component, m_added);
}

} // namespace Components

TComponent::TComponent(QObject* owner)
{
    // The object has no name yet, so no clash can arise here; SetName checks it later.
    Components::SetOwner(this, owner);
}

// The clean-up hangs on the destroyed signal, which QObject's destructor emits.
TComponent::~TComponent() = default;
