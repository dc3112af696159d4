/*
 * Turns live QObject components into a tree of text nodes and builds or updates components from
 * such a tree. On writing, collect flattens a component's stored state into a property list, and
 * TreeWriter emits just the entries that differ from a prototype instance of the same class. On
 * reading, properties are applied before the children of a node are created, and references to
 * components wait in m_fixups until the whole tree exists. The loading states are then cleared and
 * Loaded is called. A property or child node that is refused is reported and kept with its
 * component, so that a later write can put it out again.
 */
#include "platform/stream/FormStream.h"
#include "platform/ui/StoredCondition.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

using namespace FormText;
using namespace StreamProperties;

namespace {

using TValueMap = QHash<QString, TValue>; // lower-cased property path -> value

// What a fresh instance of a class holds: the defaults a written component is compared with.
struct Prototype
{
    // Stays empty while the instance is still being built and when none can be created.
    TValueMap values;
    // Lets the writer recognise such a component as inherited and compare it with what the
    // constructor set, not with a bare instance of its class.
    QHash<QString, TValueMap> children; // components its constructor made, by lower-cased name
};

// The signature must be in Qt's normalized form, such as "SetParentComponent(QObject*)" without
// spaces, because indexOfMethod compares it literally. Inherited methods are found too.
bool hasInvokable(const QObject* object, const char* signature)
{
    return object->metaObject()->indexOfMethod(signature) >= 0;
}

// Gives a bare name to the owner root, to its own components and to a target whose owner is
// missing or unnamed. Otherwise one owner name goes in front: Query1 owned by Data becomes
// "Data.Query1", the two-part form that resolveReference splits again.
QString referenceText(const QObject* target, const QObject* ownerRoot)
{
    const QString name = target->objectName();
    const QObject* owner = Components::Owner(target);
    if (target == ownerRoot || owner == ownerRoot || !owner || owner->objectName().isEmpty())
        return name;
    return owner->objectName() + u'.' + name;
}

// Declared ahead because collect and defaultsOfItem call each other when a collection is written,
// and prototypeOf needs it as well.
void collect(const QObject* object, const QString& prefix, const QObject* ownerRoot, std::vector<TPropertyNode>& out,
             int depth, TFormWriter* writer);

// If a name occurs twice, in whatever case, the later value wins.
TValueMap toMap(const std::vector<TPropertyNode>& properties)
{
    TValueMap map;
    for (const TPropertyNode& p : properties)
        map.insert(p.name.toLower(), p.value);
    return map;
}

// Keeps the order of the input. A property the defaults don't know counts as differing, so an
// empty map lets everything through.
std::vector<TPropertyNode> differing(const std::vector<TPropertyNode>& all, const TValueMap& defaults)
{
    std::vector<TPropertyNode> result;
    for (const TPropertyNode& p : all) {
        auto it = defaults.constFind(p.name.toLower());
        if (it == defaults.constEnd() || *it != p.value)
            result.push_back(p);
    }
    return result;
}

// How the reader creates a component of the text: the root on its own, every other one by
// name for its owner, which makes a widget owner the Qt parent of many controls. A control
// created as a child starts at 100x30, one created on its own at 640x480, so defaults are
// taken from an instance created the same way or a size equal to the other default is lost.
enum class TCreation { Root, ForWidgetOwner, ForObjectOwner };

// Must match what readChild passes to ClassRegistry::Create, which is the owner root and not the
// parent in the text.
TCreation creationUnder(const QObject* ownerRoot)
{
    return ownerRoot->isWidgetType() ? TCreation::ForWidgetOwner : TCreation::ForObjectOwner;
}

using PrototypeKey = std::pair<const QMetaObject*, int>; // class, TCreation

// The shared_ptr keeps a Prototype at a fixed address, so a reference returned by prototypeOf
// survives when a later class is inserted and the hash rehashes.
QHash<PrototypeKey, std::shared_ptr<Prototype>>& prototypes()
{
    static QHash<PrototypeKey, std::shared_ptr<Prototype>> cache;
    return cache;
}

// Keyed by the item class alone: the first collection that meets a class supplies the defaults for
// the items of that class in other collections too.
QHash<const QMetaObject*, TValueMap>& itemDefaults()
{
    static QHash<const QMetaObject*, TValueMap> cache;
    return cache;
}

// Builds the defaults once for each pair of class and creation mode by creating a throwaway
// instance and running collect on it, the same routine that later reads the real component. Both
// sides thus pass through the same conversions and can be compared value by value.
const Prototype& prototypeOf(const QMetaObject* meta, TCreation creation)
{
    const PrototypeKey key{meta, int(creation)};
    auto it = prototypes().constFind(key);
    if (it != prototypes().constEnd())
        return **it;
    auto proto = std::make_shared<Prototype>();
    prototypes().insert(key, proto); // a class whose constructor writes itself sees an empty one
    // Declared before the instance so that the instance goes first.
    std::unique_ptr<QObject> scratchOwner;
    // TCreation::Root leaves the owner null, as ReadTree does when it creates a root.
    if (creation == TCreation::ForWidgetOwner)
        scratchOwner = std::make_unique<QWidget>();
    else if (creation == TCreation::ForObjectOwner)
        scratchOwner = std::make_unique<QObject>();
    std::unique_ptr<QObject> instance;
    // Creation goes by name, so the name must lead back to this very meta object; otherwise an
    // instance of some other class would supply the defaults.
    if (ClassRegistry::FindClass(QLatin1String(meta->className())) == meta) {
        try {
            instance.reset(ClassRegistry::Create(QLatin1String(meta->className()), scratchOwner.get()));
        } catch (const std::exception&) {
            // Not creatable by name: every property counts as differing.
        }
    }
    // Repeats the setParent step of readChild, so that whatever a widget changes when it gets a
    // parent is already part of the defaults.
    if (instance && scratchOwner && scratchOwner->isWidgetType() && instance->isWidgetType()
        && !hasInvokable(instance.get(), "SetParentComponent(QObject*)"))
        static_cast<QWidget*>(instance.get())->setParent(static_cast<QWidget*>(scratchOwner.get()));
    if (instance) {
        std::vector<TPropertyNode> all;
        // The instance serves as its own owner root, so references inside it come out as bare
        // names, just as in a real root. Without a writer, no OnFindMethodName callback is asked
        // about a throwaway object.
        collect(instance.get(), QString(), instance.get(), all, 0, nullptr);
        proto->values = toMap(all);
        // These are collected against the instance too. Unnamed ones are left out because
        // emitChildren finds them again by name.
        for (QObject* child : Components::OwnedComponents(instance.get())) {
            if (child->objectName().isEmpty())
                continue;
            std::vector<TPropertyNode> values;
            collect(child, QString(), instance.get(), values, 0, nullptr);
            proto->children.insert(child->objectName().toLower(), toMap(values));
        }
    }
    return *proto;
}

const TValueMap& defaultsOfItem(const TCollection* collection, const QObject* item)
{
    const QMetaObject* meta = item->metaObject();
    auto it = itemDefaults().constFind(meta);
    if (it != itemDefaults().constEnd())
        return *it;
    // The empty entry goes in before the prototype is built: an item class that holds a collection
    // of its own class would otherwise recurse without end. It also stays as the result when
    // NewPrototype returns null, and the item is then written in full.
    itemDefaults().insert(meta, {});
    std::unique_ptr<QObject> fresh = collection->NewPrototype();
    if (fresh) {
        std::vector<TPropertyNode> all;
        collect(fresh.get(), QString(), fresh.get(), all, 0, nullptr);
        // Looked up afresh, since the nested collect may have added other item classes and moved
        // the entries of the hash.
        itemDefaults()[meta] = toMap(all);
    }
    return itemDefaults()[meta];
}

// Appends the stored state of an object to out, each name led by prefix. Declared properties come
// first, then values from write hooks, event bindings and finally the properties a former read
// could not apply. A sub-object goes through the same four steps under its longer prefix.
void collect(const QObject* object, const QString& prefix, const QObject* ownerRoot, std::vector<TPropertyNode>& out,
             int depth, TFormWriter* writer)
{
    // Depth grows with each sub-object and collection item, so objects that refer to each other as
    // sub-objects end in an exception instead of a stack overflow.
    if (depth > FormText::MaxDepth)
        throw Exception(QStringLiteral("Eigenschaft %1 zu tief verschachtelt").arg(prefix));
    for (const QMetaProperty& prop : StoredProperties(object->metaObject())) {
        if (!StoredCondition::IsStored(object, prop))
            continue;
        const QString name = prefix + QLatin1String(prop.name());
        switch (RoleOf(object, prop)) {
        case TObjectRole::SubObject:
            // A sub-object gets no node of its own: the Size of a Font is added to the same list
            // as "Font.Size", the dotted path that readProperty walks back down. A null sub-object
            // adds nothing.
            if (const QObject* sub = prop.read(object).value<QObject*>())
                collect(sub, name + u'.', ownerRoot, out, depth + 1, writer);
            break;
        case TObjectRole::Collection: {
            const auto* coll = qobject_cast<const TCollection*>(prop.read(object).value<QObject*>());
            if (!coll)
                break;
            TValue value;
            value.kind = TValue::Collection;
            for (int i = 0; i < coll->Count(); ++i) {
                const QObject* item = coll->Item(i);
                std::vector<TPropertyNode> all;
                collect(item, QString(), ownerRoot, all, depth + 1, writer);
                // An item equal to its defaults still adds an entry with no properties, so the
                // number and order of items survive a round trip.
                value.collection.push_back({differing(all, defaultsOfItem(coll, item))});
            }
            // An empty collection is added as well. If the constructor fills the collection, the
            // empty value differs from the prototype and is written, and the reader then clears
            // it.
            out.push_back({name, value});
            break;
        }
        case TObjectRole::Reference: {
            // A null reference is stated as nil, so it can override one the constructor set. A
            // target without a name is skipped, because the text could not identify it.
            const QObject* target = prop.read(object).value<QObject*>();
            if (!target)
                out.push_back({name, TValue::OfIdent(QStringLiteral("nil"))});
            else if (!target->objectName().isEmpty())
                out.push_back({name, TValue::OfIdent(referenceText(target, ownerRoot))});
            break;
        }
        case TObjectRole::NotObject:
            // A value that ToValue cannot express is left out without an error.
            if (std::optional<TValue> v = ToValue(prop, prop.read(object)))
                out.push_back({name, *v});
            break;
        }
    }
    // Hooks work with names relative to their object, hence the separate list: the prefix must be
    // added to their entries alone, not to those already in out.
    std::vector<TPropertyNode> own;
    RunWriteHooks(object, own);
    for (TPropertyNode& p : own) {
        p.name.prepend(prefix);
        out.push_back(std::move(p));
    }
    // OnFindMethodName may replace the stored handler name, and an empty answer suppresses the
    // event.
    for (const StreamState::TBinding& b : StreamState::Bindings(object)) {
        QString handler = b.handler;
        if (writer && writer->OnFindMethodName)
            handler = writer->OnFindMethodName(const_cast<QObject*>(object), b);
        if (!handler.isEmpty())
            out.push_back({prefix + b.event, TValue::OfIdent(handler)});
    }
    // Copied first, because the prefix must not end up in the list StreamState holds.
    for (const TPropertyNode& kept : StreamState::KeptProperties(object)) {
        TPropertyNode p = kept;
        p.name.prepend(prefix);
        out.push_back(std::move(p));
    }
}

// The component a component is written inside: its parent component when the class names
// one (menu items in their menu), else the nearest Qt ancestor among the owner's own
// components; a component that owns components holds only those, so others skip it.
QObject* textParent(QObject* component, QObject* ownerRoot, const QSet<QObject*>& owned)
{
    QObject* p = nullptr;
    // A class with this method decides alone; a null answer places the component directly under
    // the owner root.
    if (hasInvokable(component, "ParentComponent()"))
        QMetaObject::invokeMethod(component, "ParentComponent", Qt::DirectConnection, Q_RETURN_ARG(QObject*, p));
    else
        p = component->parent();
    // Climbs past ancestors that are not components of this owner, such as the inner viewport
    // widget of a scroll area, so a control inside it is still written under the scroll area.
    for (; p; p = p->parent()) {
        if (p == ownerRoot)
            return ownerRoot;
        if (owned.contains(p) && Components::ComponentCount(p) == 0)
            return p;
    }
    return ownerRoot;
}

// Walks the components by owner and, within one owner, by the parent they have in the text.
// writeOwned starts a new owner, emitChildren stays within the current one, and both share a depth
// counter.
class TreeWriter
{
public:
    explicit TreeWriter(TFormWriter* writer)
        : m_writer(writer)
    {
    }

    // The root is compared with an instance created without an owner, and the same prototype tells
    // which of its components are inherited.
    TObjectNode Root(QObject* root)
    {
        const Prototype& proto = prototypeOf(root->metaObject(), TCreation::Root);
        TObjectNode node = nodeOf(root, TObjectNode::Object, proto.values, root);
        writeOwned(node, root, proto, 1);
        appendKept(node, root);
        return node;
    }

private:
    // Holds csWriting on the component while its properties are read, so getters and hooks can
    // tell that they run for a write. Children are added by the caller after the guard has ended.
    TObjectNode nodeOf(QObject* component, TObjectNode::Kind kind, const TValueMap& defaults, QObject* ownerRoot)
    {
        Components::TStateGuard writing(component, Components::csWriting);
        TObjectNode node;
        node.kind = kind;
        node.name = component->objectName();
        node.className = QLatin1String(component->metaObject()->className());
        std::vector<TPropertyNode> all;
        collect(component, QString(), ownerRoot, all, 0, m_writer);
        node.properties = differing(all, defaults);
        return node;
    }

    // Adds the nodes the reader could not turn into components. They follow the live children,
    // whatever their place was in the text read before.
    static void appendKept(TObjectNode& node, const QObject* component)
    {
        for (const TObjectNode& kept : StreamState::KeptObjects(component))
            node.children.push_back(kept);
    }

    // Sorts the components of one owner by text parent in a single pass and then emits them from
    // the owner down. Siblings keep the order in which OwnedComponents lists them.
    void writeOwned(TObjectNode& into, QObject* ownerRoot, const Prototype& ownerProto, int depth)
    {
        if (depth > FormText::MaxDepth)
            throw Exception(QStringLiteral("Komponenten von %1 zu tief verschachtelt").arg(Components::FullName(ownerRoot)));
        const QList<QObject*> owned = Components::OwnedComponents(ownerRoot);
        const QSet<QObject*> ownedSet(owned.begin(), owned.end());
        QHash<QObject*, QList<QObject*>> byParent;
        for (QObject* c : owned)
            byParent[textParent(c, ownerRoot, ownedSet)].append(c);
        emitChildren(into, ownerRoot, ownerRoot, ownerProto, byParent, depth);
    }

    void emitChildren(TObjectNode& into, QObject* parent, QObject* ownerRoot, const Prototype& ownerProto,
                      const QHash<QObject*, QList<QObject*>>& byParent, int depth)
    {
        if (depth > FormText::MaxDepth)
            throw Exception(QStringLiteral("Komponenten von %1 zu tief verschachtelt").arg(Components::FullName(ownerRoot)));
        for (QObject* c : byParent.value(parent)) {
            const QString key = c->objectName().toLower();
            // The constructor will make this component again, so it is compared with the
            // constructor's result. If the constructor captions a button "OK" and it still says
            // so, the caption is not written, although it differs from that of a bare button.
            const bool inherited = !key.isEmpty() && ownerProto.children.contains(key);
            const bool ownsComponents = Components::ComponentCount(c) > 0;
            // Inherited takes precedence over Inline, so such a node does not show that it owns
            // components; readBody asks the live component instead.
            const TObjectNode::Kind kind = inherited ? TObjectNode::Inherited
                                                     : (ownsComponents ? TObjectNode::Inline : TObjectNode::Object);
            // Needed for an inherited component too: writeOwned uses the prototype of its class to
            // recognise the components its own constructor made.
            const Prototype& proto = prototypeOf(c->metaObject(), creationUnder(ownerRoot));
            TObjectNode node = nodeOf(c, kind, inherited ? ownerProto.children.value(key) : proto.values, ownerRoot);
            // A component that owns others becomes the owner root for its subtree, with its own
            // grouping and reference names. Otherwise the same byParent map serves the next level.
            if (ownsComponents)
                writeOwned(node, c, proto, depth + 1);
            else
                emitChildren(node, c, ownerRoot, ownerProto, byParent, depth + 1);
            appendKept(node, c);
            into.children.push_back(std::move(node));
        }
    }

    // Not owned; passed to collect for its OnFindMethodName callback.
    TFormWriter* m_writer;
};

} // namespace

// ------------------------------------------------------------------------- TFormWriter

FormText::TObjectNode TFormWriter::WriteTree(QObject* root)
{
    if (!root)
        throw Exception(QStringLiteral("Nichts zu schreiben"));
    TreeWriter writer(this);
    return writer.Root(root);
}

QString TFormWriter::Write(QObject* root)
{
    return FormText::Write(WriteTree(root));
}

// ------------------------------------------------------------------------- TFormReader

QObject* TFormReader::Read(const QString& text, QObject* root)
{
    // The text is parsed as a whole before a component is touched, so an exception from the parser
    // leaves root as it was.
    const TObjectNode tree = Parse(text);
    return ReadTree(tree, root);
}

// Records the problem and returns, so reading goes on with the next property or component. The
// line is 0 when no text line applies, as for a failed Loaded.
void TFormReader::error(QObject* component, const QString& property, const QString& message, int line)
{
    TReadError e{component, property, message, line};
    m_errors.append(e);
    if (OnError)
        OnError(e);
}

// The order of m_loading is the order of the text, a parent before its children, and ReadTree
// later calls Loaded in that order.
void TFormReader::startLoading(QObject* component)
{
    Components::IncludeState(component, Components::csLoading | Components::csReading);
    m_loading.append(component);
}

// Returns null and fills why on failure. A null answer from OnFindClass falls through to the
// registry; the IsStreamable test applies to names looked up there.
const QMetaObject* TFormReader::resolveClass(const QString& name, QString& why) const
{
    if (OnFindClass) {
        if (const QMetaObject* meta = OnFindClass(name)) {
            // The caller creates by class name, so a meta object the registry does not hold under
            // its own name could not be instantiated.
            if (ClassRegistry::FindClass(QLatin1String(meta->className())) != meta) {
                why = QStringLiteral("Klasse %1 kann nicht erzeugt werden").arg(name);
                return nullptr;
            }
            return meta;
        }
    }
    const QMetaObject* meta = ClassRegistry::FindClass(name);
    if (!meta) {
        why = QStringLiteral("Klasse %1 nicht gefunden").arg(name);
        return nullptr;
    }
    if (!ClassRegistry::IsStreamable(meta)) {
        why = QStringLiteral("Klasse %1 darf nicht aus gespeichertem Text gelesen werden").arg(name);
        return nullptr;
    }
    return meta;
}

// Reads into the given root or creates one from the class in the tree; a created root belongs to
// the caller on return. An unusable root class throws, whereas problems with single properties and
// children are collected in m_errors.
QObject* TFormReader::ReadTree(const FormText::TObjectNode& tree, QObject* root)
{
    m_errors.clear();
    m_fixups.clear();
    m_loading.clear();
    m_root = nullptr;
    // Owns a new root until the end, so an exception on the way destroys it. It stays empty when
    // the caller supplied the root.
    std::unique_ptr<QObject> created;
    if (!root) {
        QString why;
        const QMetaObject* meta = resolveClass(tree.className, why);
        if (!meta)
            throw EFormTextError(QStringLiteral("Zeile %1: %2").arg(tree.line).arg(why), tree.line, 1);
        created.reset(ClassRegistry::Create(QLatin1String(meta->className())));
        root = created.get();
        if (!tree.name.isEmpty())
            Components::SetName(root, tree.name);
    }
    // Must be set before readBody, which uses it as the default receiver of event handlers.
    m_root = root;
    QList<QPointer<QObject>> loading;
    try {
        startLoading(root);
        readBody(tree, root, root);
        // Runs after the whole tree is built, so a label may name an edit field that comes later
        // in the text.
        for (const Fixup& f : m_fixups) {
            const QString text = f.node.value.text;
            QObject* target = OnFindComponent ? OnFindComponent(text) : nullptr;
            if (!target)
                target = resolveReference(text, f.ownerRoot);
            // Null for a reference taken by a hook, and for a property type without a meta object;
            // the class check below is then skipped.
            const QMetaObject* wanted = f.apply ? nullptr : f.property.metaType().metaObject();
            if (!target) {
                error(f.component, f.node.name, QStringLiteral("Komponente %1 nicht gefunden").arg(text), f.node.line);
            } else if (f.apply) {
                try {
                    // The hook belongs to the object at the end of the path, so it gets the last
                    // segment: "Source" for "Grid.Source".
                    f.apply(f.target, f.node.name.section(u'.', -1), target);
                } catch (const std::exception& e) {
                    error(f.component, f.node.name, QString::fromUtf8(e.what()), f.node.line);
                    target = nullptr;
                }
            } else if (wanted && !target->metaObject()->inherits(wanted)) {
                error(f.component, f.node.name,
                      QStringLiteral("Komponente %1 ist kein %2").arg(text, QLatin1String(wanted->className())), f.node.line);
                target = nullptr;
            } else if (!f.property.write(f.target, QVariant(f.property.metaType(), &target))) {
                error(f.component, f.node.name, QStringLiteral("konnte nicht gesetzt werden"), f.node.line);
                target = nullptr;
            }
            // A null target marks failure in each branch above. The node is kept on the component
            // with its full dotted name, not on the sub-object it was meant for.
            if (!target)
                StreamState::KeepProperty(f.component, f.node);
        }
    } catch (...) {
        // Clears the states before the exception leaves, or a root supplied by the caller would
        // stay marked as loading.
        for (QObject* c : std::as_const(m_loading))
            Components::ExcludeState(c, Components::csLoading | Components::csReading);
        m_root = nullptr;
        throw;
    }
    // A Loaded method may delete other components. The QPointers turn null then and the loops
    // below skip them.
    for (QObject* c : std::as_const(m_loading))
        loading.append(c);
    // A separate pass: by the first Loaded call no component is marked as reading any more, while
    // those whose turn is still to come keep csLoading.
    for (const QPointer<QObject>& c : std::as_const(loading)) {
        if (c)
            Components::ExcludeState(c, Components::csReading);
    }
    for (const QPointer<QObject>& c : std::as_const(loading)) {
        if (!c)
            continue;
        Components::ExcludeState(c, Components::csLoading);
        if (hasInvokable(c, "Loaded()")) {
            try {
                QMetaObject::invokeMethod(c, "Loaded", Qt::DirectConnection);
            } catch (const std::exception& e) {
                error(c, QStringLiteral("Loaded"), QString::fromUtf8(e.what()), 0);
            }
        }
    }
    // Ownership passes to the caller here.
    created.release();
    return root;
}

void TFormReader::readBody(const FormText::TObjectNode& node, QObject* component, QObject* ownerRoot)
{
    // Drops what an earlier read left behind; otherwise the next write would put out stale nodes
    // beside the new ones.
    StreamState::ClearKept(component);
    for (const TPropertyNode& p : node.properties)
        readProperty(component, p, ownerRoot);
    // Children of a plain object node are placed in it but owned by the surrounding owner root. An
    // inline node owns its children, as does an inherited one that already has components, which
    // matches how emitChildren chose the kind.
    QObject* childOwner = ownerRoot;
    if (component != ownerRoot
        && (node.kind == TObjectNode::Inline
            || (node.kind == TObjectNode::Inherited && Components::ComponentCount(component) > 0)))
        childOwner = component;
    for (const TObjectNode& child : node.children)
        readChild(child, component, childOwner);
}

void TFormReader::readChild(const FormText::TObjectNode& node, QObject* parent, QObject* ownerRoot)
{
    QObject* component = nullptr;
    // A plain object node creates a new component without looking for one; the other kinds first
    // look for an existing one of that name under the owner.
    if (node.kind != TObjectNode::Object && !node.name.isEmpty()) {
        if (QObject* existing = Components::FindComponent(ownerRoot, node.name)) {
            if (!ClassRegistry::InheritsFrom(existing, node.className)) {
                error(parent, node.className,
                      QStringLiteral("%1 ist ein %2, kein %3").arg(node.name, QLatin1String(existing->metaObject()->className()), node.className),
                      node.line);
                // Keeps the node with its whole subtree, since its children have no place to go.
                StreamState::KeepObject(parent, node);
                return;
            }
            component = existing;
        }
    }
    if (!component) {
        // An inherited component should have come from the owner's constructor, so none is created
        // in its place.
        if (node.kind == TObjectNode::Inherited) {
            error(parent, node.className, QStringLiteral("geerbte Komponente %1 nicht gefunden").arg(node.name), node.line);
            StreamState::KeepObject(parent, node);
            return;
        }
        QString why;
        const QMetaObject* meta = resolveClass(node.className, why);
        if (!meta) {
            error(parent, node.className, why, node.line);
            StreamState::KeepObject(parent, node);
            return;
        }
        // Holds the component while SetName can still throw, for instance over a name it does not
        // accept.
        std::unique_ptr<QObject> fresh;
        try {
            fresh.reset(ClassRegistry::Create(QLatin1String(meta->className()), ownerRoot));
            if (!node.name.isEmpty())
                Components::SetName(fresh.get(), node.name);
        } catch (const std::exception& e) {
            // Destroyed before error runs, so an OnError handler does not meet the half-made
            // component under its owner.
            fresh.reset();
            error(parent, node.className, QString::fromUtf8(e.what()), node.line);
            StreamState::KeepObject(parent, node);
            return;
        }
        component = fresh.release();
        // The counterpart of textParent: a class with this method places itself, and other widgets
        // move into the parent widget. It happens before readBody, so properties are applied to a
        // component already in its place.
        if (hasInvokable(component, "SetParentComponent(QObject*)"))
            QMetaObject::invokeMethod(component, "SetParentComponent", Qt::DirectConnection, Q_ARG(QObject*, parent));
        else if (component->isWidgetType() && parent->isWidgetType())
            static_cast<QWidget*>(component)->setParent(static_cast<QWidget*>(parent));
    }
    startLoading(component);
    readBody(node, component, ownerRoot);
}

// Resolves a dotted path and tries the last segment as stored property, event, reference hook and
// read hook, in that order. The component stays the one errors are reported for, while target
// moves down to the sub-object that receives the value.
void TFormReader::readProperty(QObject* component, const FormText::TPropertyNode& p, QObject* ownerRoot)
{
    auto unknown = [&](const QString& message) {
        error(component, p.name, message, p.line);
        StreamState::KeepProperty(component, p);
    };
    try {
        const QStringList segments = p.name.split(u'.');
        QObject* target = component;
        // Stops before the last segment: "Font.Size" takes one step to the Font object, and a
        // plain "Width" takes none.
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            const QMetaProperty prop = FindStoredProperty(target->metaObject(), segments[i]);
            QObject* sub = prop.isValid() && RoleOf(target, prop) == TObjectRole::SubObject ? prop.read(target).value<QObject*>() : nullptr;
            if (!sub) {
                // When the path breaks off, the component's own hooks get the property with its
                // full name before it counts as unknown.
                if (!RunReadHooks(component, p))
                    unknown(QStringLiteral("unbekannte Eigenschaft"));
                return;
            }
            target = sub;
        }
        const QString last = segments.last();
        const QMetaProperty prop = FindStoredProperty(target->metaObject(), last);
        if (prop.isValid()) {
            switch (RoleOf(target, prop)) {
            case TObjectRole::Collection:
                readCollection(target, prop, p, ownerRoot);
                return;
            case TObjectRole::SubObject:
                unknown(QStringLiteral("eine Objekteigenschaft nimmt ihre Eigenschaften einzeln auf"));
                return;
            case TObjectRole::Reference:
                if (p.value.kind != TValue::Ident) {
                    unknown(QStringLiteral("Komponentenname erwartet"));
                } else if (p.value.text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) {
                    // nil needs no lookup, so it is written at once and not queued.
                    QObject* none = nullptr;
                    prop.write(target, QVariant(prop.metaType(), &none));
                } else {
                    // The empty last member marks a fixup that is written through the property; a
                    // reference hook fills it instead.
                    m_fixups.push_back({component, target, prop, p, ownerRoot, {}});
                }
                return;
            case TObjectRole::NotObject:
                if (!prop.write(target, FromValue(prop, p.value)))
                    unknown(QStringLiteral("konnte nicht gesetzt werden"));
                return;
            }
        }
        // Reached when no stored property has this name, so a property hides an event of the same
        // name.
        const QMetaMethod event = FindEvent(target->metaObject(), last);
        if (event.isValid()) {
            if (p.value.kind != TValue::Ident) {
                unknown(QStringLiteral("Name einer Ereignisbehandlung erwartet"));
                return;
            }
            // OnFindMethod may direct the handler to another object; without an answer it is
            // sought on the root.
            QObject* receiver = OnFindMethod ? OnFindMethod(p.value.text, event) : nullptr;
            if (!receiver)
                receiver = m_root;
            const QMetaMethod handler = FindHandler(receiver, p.value.text, event);
            if (!handler.isValid()) {
                unknown(QStringLiteral("keine Ereignisbehandlung %1 für dieses Ereignis").arg(p.value.text));
                return;
            }
            StreamState::BindEvent(target, event, receiver, handler);
            return;
        }
        if (StreamProperties::ReferenceHook apply = FindReferenceReadHook(target, last)) {
            if (p.value.kind != TValue::Ident)
                unknown(QStringLiteral("Komponentenname erwartet"));
            else
                m_fixups.push_back({component, target, QMetaProperty(), p, ownerRoot, std::move(apply)});
            return;
        }
        // Hooks of a sub-object expect the short name, since collect added the prefix after they
        // had written: "Font.Extra" reaches the Font object as "Extra".
        if (!RunReadHooks(target, segments.size() == 1 ? p : TPropertyNode{last, p.value, p.line}))
            unknown(QStringLiteral("unbekannte Eigenschaft"));
    } catch (const std::exception& e) {
        // Failed conversions, setters and hooks end here, so one bad value costs one property and
        // not the whole read.
        unknown(QString::fromUtf8(e.what()));
    }
}

void TFormReader::readCollection(QObject* target, const QMetaProperty& prop, const FormText::TPropertyNode& p, QObject* ownerRoot)
{
    auto* coll = qobject_cast<TCollection*>(prop.read(target).value<QObject*>());
    // Caught in readProperty, which reports the message and keeps the property.
    if (!coll || p.value.kind != TValue::Collection)
        throw EConvertError(QStringLiteral("%1: Kollektion erwartet").arg(p.name));
    // The text holds the complete list, so items from the constructor or an earlier read must go
    // first or they would be doubled.
    coll->Clear();
    for (const TCollectionItemNode& itemNode : p.value.collection) {
        QObject* item = coll->Add();
        // Each item acts as the component for its own properties, so a bad one is reported for the
        // item and the remaining ones are still read.
        for (const TPropertyNode& ip : itemNode.properties)
            readProperty(item, ip, ownerRoot);
    }
}

// Finds the target of a reference, ignoring case when it compares object names itself. A single
// name is sought near its owner first and then in the root, so an inner component hides one of the
// same name further out.
QObject* TFormReader::resolveReference(const QString& text, QObject* ownerRoot) const
{
    const QStringList parts = text.split(u'.');
    auto named = [](QObject* o, const QString& n) { return o && o->objectName().compare(n, Qt::CaseInsensitive) == 0; };
    if (parts.size() == 1) {
        if (named(ownerRoot, text))
            return ownerRoot;
        if (QObject* c = Components::FindComponent(ownerRoot, text))
            return c;
        if (named(m_root, text))
            return m_root;
        return Components::FindComponent(m_root, text);
    }
    // referenceText puts at most one owner name in front, so longer paths are not resolved.
    if (parts.size() != 2)
        return nullptr;
    // The first part may name the root, one of its components or one of the nearer owner's.
    QObject* owner = named(m_root, parts[0]) ? m_root : Components::FindComponent(m_root, parts[0]);
    if (!owner)
        owner = Components::FindComponent(ownerRoot, parts[0]);
    // Last resort: another open window by that name, which allows references from one form to a
    // component of another. The first match wins.
    if (!owner) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (named(w, parts[0])) {
                owner = w;
                break;
            }
        }
    }
    return owner ? Components::FindComponent(owner, parts[1]) : nullptr;
}
