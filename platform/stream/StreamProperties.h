#pragma once
#include "QorPlatformStreamExport.h"
// The property layer of form-text streaming: which properties of a class are stored, how
// their values become text values and back, which signals are events and which methods
// stored text may bind to them, and per-class hooks for what a class writes itself or
// still reads under an old name.
//
// Stored properties are the Q_PROPERTYs of our own classes marked STORED (Qt's own
// classes are left out: their dozens of properties are no part of a stored form), minus
// the names a class declares never stored. Events are the signals named On... of a class.
#include "platform/stream/FormText.h"
#include <QList>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

// Marks a method that stored text may bind to an event, by name:
//   Q_INVOKABLE QOR_HANDLER void Button1Click(QObject* sender);
// Nothing else is ever bound (a text naming deleteLater is a read error).
#ifndef Q_MOC_RUN
#define QOR_HANDLER
#endif

// An ordered list of items of one class, owned by the collection and streamed as
// < item ... end >. Items are QObjects whose stored properties are written like a
// component's.
class QORPLATFORMSTREAM_EXPORT TCollection : public QObject
{
    Q_OBJECT
public:
    using ItemFactory = std::function<QObject*(QObject* parent)>;
    explicit TCollection(ItemFactory factory, QObject* parent = nullptr);
    ~TCollection() override;

    template <class T>
    static TCollection* Of(QObject* parent)
    {
        return new TCollection([](QObject* p) -> QObject* { return new T(p); }, parent);
    }

    QObject* Add();
    int Count() const { return int(m_items.size()); }
    QObject* Item(int index) const;
    void Delete(int index);
    void Clear();
    // A free-standing item to compare defaults with; the caller owns it.
    std::unique_ptr<QObject> NewPrototype() const;

private:
    ItemFactory m_factory;
    QList<QObject*> m_items;
};

namespace StreamProperties {

using FormText::TPropertyNode;
using FormText::TValue;

// Properties a class writes itself (extra bounds and the like), appended after its stored
// properties. Hooks of base classes run first.
using WriteHook = std::function<void(const QObject* object, std::vector<TPropertyNode>& out)>;
// Properties a class still reads although it does not store them (old names). Returns
// true when it took the property; raises for a bad value.
using ReadHook = std::function<bool(QObject* object, const TPropertyNode& property)>;

// Old names that held a component reference: read as references (resolved once the
// whole text is read, like any reference) and handed to apply; never written.
using ReferenceHook = std::function<void(QObject* object, const QString& name, QObject* target)>;

QORPLATFORMSTREAM_EXPORT void SetNeverStored(const QMetaObject* meta, const QStringList& names);
QORPLATFORMSTREAM_EXPORT void AddWriteHook(const QMetaObject* meta, WriteHook hook);
QORPLATFORMSTREAM_EXPORT void AddReadHook(const QMetaObject* meta, ReadHook hook);
QORPLATFORMSTREAM_EXPORT void AddReferenceReadHook(const QMetaObject* meta, const QStringList& names, ReferenceHook apply);
// The reference hook of object's class (or a base class) for that name; empty when none.
QORPLATFORMSTREAM_EXPORT ReferenceHook FindReferenceReadHook(const QObject* object, const QString& name);
QORPLATFORMSTREAM_EXPORT void RunWriteHooks(const QObject* object, std::vector<TPropertyNode>& out);
QORPLATFORMSTREAM_EXPORT bool RunReadHooks(QObject* object, const TPropertyNode& property);

// The stored properties of a class, base classes first.
QORPLATFORMSTREAM_EXPORT QList<QMetaProperty> StoredProperties(const QMetaObject* meta);
// The stored property of that name (letter case ignored); invalid when there is none.
QORPLATFORMSTREAM_EXPORT QMetaProperty FindStoredProperty(const QMetaObject* meta, const QString& name);

// How a QObject-valued property of object is streamed: as its own nested properties (a
// sub-object the object made for itself: its Qt child, owned by nobody else), as a
// collection, or as a reference to another component by name.
enum class TObjectRole { NotObject, SubObject, Collection, Reference };
QORPLATFORMSTREAM_EXPORT TObjectRole RoleOf(const QObject* object, const QMetaProperty& property);

// A plain value as text value; nullopt for types that are not streamed.
QORPLATFORMSTREAM_EXPORT std::optional<TValue> ToValue(const QMetaProperty& property, const QVariant& value);
// A text value as a value of the property's type; raises EConvertError when it does not fit.
QORPLATFORMSTREAM_EXPORT QVariant FromValue(const QMetaProperty& property, const TValue& value);

// Events: the signals of a class named On followed by a capital letter.
QORPLATFORMSTREAM_EXPORT QMetaMethod FindEvent(const QMetaObject* meta, const QString& name);
// The method of receiver marked QOR_HANDLER with that name (letter case ignored) whose
// arguments fit the event; invalid when there is none.
QORPLATFORMSTREAM_EXPORT QMetaMethod FindHandler(const QObject* receiver, const QString& name, const QMetaMethod& event);

} // namespace StreamProperties

// What streaming keeps with a component beyond its properties: the events bound by name,
// and what a partial read could not apply (unknown properties, objects of classes not
// allowed), so that writing the component again loses nothing.
namespace StreamState {

struct TBinding
{
    QString event;
    QPointer<QObject> receiver;
    QString handler;
};

// Connects event to handler of receiver and records the names; replaces an earlier binding.
QORPLATFORMSTREAM_EXPORT void BindEvent(QObject* component, const QMetaMethod& event, QObject* receiver,
                                        const QMetaMethod& handler);
QORPLATFORMSTREAM_EXPORT void UnbindEvent(QObject* component, const QString& event);
QORPLATFORMSTREAM_EXPORT QList<TBinding> Bindings(const QObject* component);

QORPLATFORMSTREAM_EXPORT const std::vector<FormText::TPropertyNode>& KeptProperties(const QObject* component);
QORPLATFORMSTREAM_EXPORT const std::vector<FormText::TObjectNode>& KeptObjects(const QObject* component);
QORPLATFORMSTREAM_EXPORT void KeepProperty(QObject* component, const FormText::TPropertyNode& property);
QORPLATFORMSTREAM_EXPORT void KeepObject(QObject* component, const FormText::TObjectNode& object);
QORPLATFORMSTREAM_EXPORT void ClearKept(QObject* component);

} // namespace StreamState
