/*
 * Translates between Qt meta-object properties and form-text values, and remembers per component
 * what its properties cannot hold. Rules registered for a class sit in one table keyed by its
 * meta-object; lookups walk the superclass chain, so a rule also counts for derived classes.
 * StoredProperties picks and caches what is streamed, RoleOf tells how a QObject pointer is
 * treated, and ToValue and FromValue convert plain values in opposite directions. An event goes
 * through FindEvent, FindHandler and BindEvent in that order, as each needs the result before it.
 * The binding records live in a second table until the component is destroyed.
 */
#include "platform/stream/StreamProperties.h"
#include "platform/ui/Component.h"
#include <QHash>
#include <QMetaEnum>
#include <QWidget>
#include <cmath>
#include <limits>

// ------------------------------------------------------------------------- TCollection

TCollection::TCollection(ItemFactory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory))
{
}

// Remaining items are freed by Qt as children of the collection. This holds only if the factory
// gives each item the parent it is handed.
TCollection::~TCollection() = default;

QObject* TCollection::Add()
{
    QObject* item = m_factory(this);
    m_items.append(item);
    // Keeps the list true when an item is deleted from outside, and Delete relies on it too. When
    // destroyed is emitted only the QObject part of the item is left, so the pointer is just
    // compared, not used.
    connect(item, &QObject::destroyed, this, [this](QObject* gone) { m_items.removeAll(gone); });
    return item;
}

QObject* TCollection::Item(int index) const
{
    // With three items the indexes 0 to 2 are valid. An empty collection raises for every index,
    // so callers never get null for a bad one.
    if (index < 0 || index >= m_items.size())
        throw Exception(QStringLiteral("Kollektionsindex %1 außerhalb des Bereichs (0..%2)").arg(index).arg(m_items.size() - 1));
    return m_items.at(index);
}

void TCollection::Delete(int index)
{
    // Item raises for a bad index before anything is deleted. The destroyed connection made in Add
    // takes the pointer out of m_items, and later items move down by one.
    delete Item(index);
}

void TCollection::Clear()
{
    // takeLast removes the pointer before the delete, so the loop shortens the list itself and the
    // destroyed handler finds nothing left to remove.
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

std::unique_ptr<QObject> TCollection::NewPrototype() const
{
    // The factory must cope with a null parent. The prototype is not entered in m_items, so it
    // does not count as an item.
    return std::unique_ptr<QObject>(m_factory(nullptr));
}

namespace StreamProperties {

namespace {

// What was registered for one class itself. Inheritance is not resolved here; the lookups below
// gather it from the superclass chain.
struct ClassRules
{
    // Replaced as a whole by SetNeverStored, while the hook lists below only grow.
    QStringList neverStored;
    std::vector<WriteHook> writeHooks;
    std::vector<ReadHook> readHooks;
    std::vector<std::pair<QStringList, ReferenceHook>> referenceHooks;
};

QHash<const QMetaObject*, ClassRules>& rules()
{
    // Created on first use, so a registration made from a static initialiser finds the table
    // ready.
    static QHash<const QMetaObject*, ClassRules> table;
    return table;
}

// Qt's own classes (QObject, QWidget, QFrame, ...) contribute no stored properties.
bool isQtClass(const QMetaObject* meta)
{
    const char* name = meta->className();
    // The second letter must be a capital: QWidget counts as a Qt class, a name like QorPanel does
    // not.
    return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z';
}

bool neverStored(const QMetaObject* meta, const char* name)
{
    const QString n = QLatin1String(name);
    // Starting at the given class lets a derived class suppress a property of its base without
    // changing the base or its other descendants.
    for (const QMetaObject* m = meta; m; m = m->superClass()) {
        auto it = rules().constFind(m);
        if (it != rules().constEnd() && it->neverStored.contains(n, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::vector<const QMetaObject*> chainBaseFirst(const QMetaObject* meta)
{
    // superClass leads from derived to base, so each class is put in front: for C derived from B
    // derived from A the result is A, B, C.
    std::vector<const QMetaObject*> chain;
    for (const QMetaObject* m = meta; m; m = m->superClass())
        chain.insert(chain.begin(), m);
    return chain;
}

// Bounds of a widget, as Left/Top/Width/Height like the original controls store them.
void registerBuiltIns()
{
    // Without this flag each run would add another set of hooks, and Left, Top, Width and Height
    // would be written several times.
    static bool done = false;
    if (done)
        return;
    done = true;
    rules()[&QWidget::staticMetaObject].writeHooks.push_back([](const QObject* object, std::vector<TPropertyNode>& out) {
        // The cast holds because hooks filed under QWidget run only for objects whose class chain
        // contains QWidget.
        const QWidget* w = static_cast<const QWidget*>(object);
        const QRect g = w->geometry();
        out.push_back({QStringLiteral("Left"), TValue::OfInteger(g.x())});
        out.push_back({QStringLiteral("Top"), TValue::OfInteger(g.y())});
        out.push_back({QStringLiteral("Width"), TValue::OfInteger(g.width())});
        out.push_back({QStringLiteral("Height"), TValue::OfInteger(g.height())});
    });
    rules()[&QWidget::staticMetaObject].readHooks.push_back([](QObject* object, const TPropertyNode& p) {
        static const QStringList names{QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"), QStringLiteral("Height")};
        const int which = int(names.indexOf(p.name));
        if (which < 0 && !names.contains(p.name, Qt::CaseInsensitive))
            return false;
        // The name is ours at this point, so a bad value raises instead of being offered to other
        // hooks. The range must be checked before the narrowing to int below.
        if (p.value.kind != TValue::Integer || p.value.integer < -1000000 || p.value.integer > 1000000)
            throw EConvertError(QStringLiteral("%1: Ganzzahl zwischen -1000000 und 1000000 erwartet").arg(p.name));
        QWidget* w = static_cast<QWidget*>(object);
        // The four properties arrive one at a time, so each changes the current geometry and keeps
        // the rest. moveLeft and moveTop shift the rectangle with its size, while setWidth and
        // setHeight hold the top left corner. From 10, 10, 100, 50 a Left of 30 gives 30, 10, 100,
        // 50. A negative size becomes 0.
        QRect g = w->geometry();
        const int v = int(p.value.integer);
        const QString n = p.name.toLower();
        if (n == QLatin1String("left"))
            g.moveLeft(v);
        else if (n == QLatin1String("top"))
            g.moveTop(v);
        else if (n == QLatin1String("width"))
            g.setWidth(qMax(0, v));
        else
            g.setHeight(qMax(0, v));
        w->setGeometry(g);
        return true;
    });
    // The free integer every component carries (a dynamic property, see Components::Tag).
    rules()[&QObject::staticMetaObject].writeHooks.push_back([](const QObject* object, std::vector<TPropertyNode>& out) {
        // A missing property gives an invalid variant, which converts to 0, so unset and 0 look
        // the same and neither is written.
        const qint64 tag = object->property("Tag").toLongLong();
        if (tag != 0)
            out.push_back({QStringLiteral("Tag"), TValue::OfInteger(tag)});
    });
    rules()[&QObject::staticMetaObject].readHooks.push_back([](QObject* object, const TPropertyNode& p) {
        if (p.name.compare(QLatin1String("Tag"), Qt::CaseInsensitive) != 0)
            return false;
        if (p.value.kind != TValue::Integer)
            throw EConvertError(QStringLiteral("Tag: Ganzzahl erwartet"));
        object->setProperty("Tag", p.value.integer);
        return true;
    });
}

} // namespace

namespace {

// Stored properties per class, worked out once: reading and writing ask for every property.
QHash<const QMetaObject*, QList<QMetaProperty>>& storedCache()
{
    static QHash<const QMetaObject*, QList<QMetaProperty>> cache;
    return cache;
}

} // namespace

void SetNeverStored(const QMetaObject* meta, const QStringList& names)
{
    rules()[meta].neverStored = names;
    // The whole cache goes, not just the entry of meta, because the lists of derived classes
    // depend on these names as well.
    storedCache().clear();
}

void AddWriteHook(const QMetaObject* meta, WriteHook hook)
{
    // The cache of stored properties can stay, since hooks have no part in it.
    rules()[meta].writeHooks.push_back(std::move(hook));
}

void AddReadHook(const QMetaObject* meta, ReadHook hook)
{
    rules()[meta].readHooks.push_back(std::move(hook));
}

void AddReferenceReadHook(const QMetaObject* meta, const QStringList& names, ReferenceHook apply)
{
    rules()[meta].referenceHooks.push_back({names, std::move(apply)});
}

ReferenceHook FindReferenceReadHook(const QObject* object, const QString& name)
{
    // The nearest class wins: a derived class that registers the same name hides the hook of its
    // base.
    for (const QMetaObject* m = object->metaObject(); m; m = m->superClass()) {
        auto it = rules().constFind(m);
        if (it == rules().constEnd())
            continue;
        for (const auto& [names, hook] : it->referenceHooks) {
            if (names.contains(name, Qt::CaseInsensitive))
                return hook;
        }
    }
    return {};
}

void RunWriteHooks(const QObject* object, std::vector<TPropertyNode>& out)
{
    // The built-in rules are registered on demand, so this must come before the table is searched.
    registerBuiltIns();
    for (const QMetaObject* m : chainBaseFirst(object->metaObject())) {
        auto it = rules().constFind(m);
        if (it == rules().constEnd())
            continue;
        // The list is walked in place, so a hook must not register further rules while it runs.
        for (const WriteHook& hook : it->writeHooks)
            hook(object, out);
    }
}

bool RunReadHooks(QObject* object, const TPropertyNode& property)
{
    registerBuiltIns();
    // Runs from the object's own class to its bases, the reverse of RunWriteHooks, so a derived
    // class can take a property before its base sees it. Within a class the hooks are asked in the
    // order of registration, and the first to return true ends the search.
    for (const QMetaObject* m = object->metaObject(); m; m = m->superClass()) {
        auto it = rules().constFind(m);
        if (it == rules().constEnd())
            continue;
        for (const ReadHook& hook : it->readHooks) {
            if (hook(object, property))
                return true;
        }
    }
    return false;
}

QList<QMetaProperty> StoredProperties(const QMetaObject* meta)
{
    auto cached = storedCache().constFind(meta);
    if (cached != storedCache().constEnd())
        return *cached;
    QList<QMetaProperty> result;
    for (const QMetaObject* m : chainBaseFirst(meta)) {
        if (isQtClass(m))
            continue;
        // propertyOffset is where the class's own properties begin. Starting at 0 would repeat
        // inherited properties for each class in the chain and bring back those of the Qt classes
        // skipped above.
        for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
            const QMetaProperty p = m->property(i);
            // The exclusion is asked for meta, the class being streamed, not for m, which declares
            // the property. Otherwise a derived class could not exclude an inherited one.
            if (!p.isStored() || !p.isReadable() || neverStored(meta, p.name()))
                continue;
            // Plain values must be writable to come back; sub-objects are filled in place.
            if (!p.isWritable() && !(p.metaType().flags() & QMetaType::PointerToQObject))
                continue;
            result.append(p);
        }
    }
    storedCache().insert(meta, result);
    return result;
}

QMetaProperty FindStoredProperty(const QMetaObject* meta, const QString& name)
{
    // Searching the filtered list means that a property left out of writing is not found by name
    // here either.
    const QList<QMetaProperty> stored = StoredProperties(meta);
    for (const QMetaProperty& p : stored) {
        if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0)
            return p;
    }
    return {};
}

TObjectRole RoleOf(const QObject* object, const QMetaProperty& property)
{
    if (!(property.metaType().flags() & QMetaType::PointerToQObject))
        return TObjectRole::NotObject;
    const QMetaObject* target = property.metaType().metaObject();
    // The declared type settles this without reading the value, so it also holds while the pointer
    // is null.
    if (target && target->inherits(&TCollection::staticMetaObject))
        return TObjectRole::Collection;
    // Without a setter the pointer cannot be replaced, so only the content of the object behind it
    // can be streamed.
    if (!property.isWritable())
        return TObjectRole::SubObject;
    // For a writable pointer the present value decides, so two objects of one class can get
    // different answers for the same property. A null pointer counts as a reference.
    QObject* value = property.read(object).value<QObject*>();
    if (value && value->parent() == object && !Components::Owner(value)) {
        // Catches a collection behind a property declared with a more general type, which the
        // check of the declared type cannot see.
        if (qobject_cast<TCollection*>(value))
            return TObjectRole::Collection;
        return TObjectRole::SubObject;
    }
    return TObjectRole::Reference;
}

namespace {

bool isIntegerType(int id)
{
    // Bool and enum properties are missing here because both converters deal with them before they
    // ask.
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// The range a property of that integer type can hold.
void integerRange(int id, qint64& low, qint64& high)
{
    // Starts with the full 64-bit range, which the cases then narrow. The limits of long come from
    // the platform, as it has 32 bits on Windows and 64 on 64-bit Linux.
    low = std::numeric_limits<qint64>::min();
    high = std::numeric_limits<qint64>::max();
    switch (id) {
    case QMetaType::Int: low = std::numeric_limits<int>::min(); high = std::numeric_limits<int>::max(); break;
    case QMetaType::UInt: low = 0; high = std::numeric_limits<uint>::max(); break;
    case QMetaType::Short: low = std::numeric_limits<short>::min(); high = std::numeric_limits<short>::max(); break;
    case QMetaType::UShort: low = 0; high = std::numeric_limits<ushort>::max(); break;
    case QMetaType::Long: low = std::numeric_limits<long>::min(); high = std::numeric_limits<long>::max(); break;
    case QMetaType::ULong: low = 0; break;
    case QMetaType::Char: low = std::numeric_limits<char>::min(); high = std::numeric_limits<char>::max(); break;
    case QMetaType::SChar: low = std::numeric_limits<signed char>::min(); high = std::numeric_limits<signed char>::max(); break;
    case QMetaType::UChar: low = 0; high = std::numeric_limits<uchar>::max(); break;
    default: break; // LongLong; ULongLong travels as its bit pattern
    }
}

// Being noreturn, it lets FromValue go on after a failed check without a dummy return value.
[[noreturn]] void mismatch(const QMetaProperty& p, const QString& what)
{
    throw EConvertError(QStringLiteral("%1: %2 erwartet").arg(QLatin1String(p.name()), what));
}

} // namespace

std::optional<TValue> ToValue(const QMetaProperty& property, const QVariant& value)
{
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        if (e.isFlag()) {
            QStringList names;
            qint64 covered = 0;
            for (int i = 0; i < e.keyCount(); ++i) {
                const qint64 bit = e.value(i);
                // Only keys with exactly one bit are used; zero and combined keys are passed over.
                // With A=1, B=2 and AB=3 the value 3 becomes [A, B]. The value 5 covers only bit
                // 1, so it is stored as the number 5. The value 0 gives an empty set.
                if (bit != 0 && (bit & (bit - 1)) == 0 && (v & bit) == bit) {
                    names.append(QLatin1String(e.key(i)));
                    covered |= bit;
                }
            }
            if (covered != v) // bits without a name: keep the number, nothing is lost
                return TValue::OfInteger(v);
            return TValue::OfSet(names);
        }
        if (const char* key = e.valueToKey(int(v)))
            return TValue::OfIdent(QLatin1String(key));
        return TValue::OfInteger(v);
    }
    const int id = property.metaType().id();
    if (id == QMetaType::Bool)
        return TValue::OfIdent(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    if (isIntegerType(id)) {
        // Values above the signed range turn negative: a ULongLong of 18446744073709551615 is
        // stored as -1, and FromValue casts it back.
        if (id == QMetaType::ULongLong || id == QMetaType::ULong)
            return TValue::OfInteger(qint64(value.toULongLong()));
        return TValue::OfInteger(value.toLongLong());
    }
    switch (id) {
    case QMetaType::Double:
    case QMetaType::Float:
        return TValue::OfFloat(value.toDouble());
    case QMetaType::QString:
        return TValue::OfString(value.toString());
    case QMetaType::QChar:
        return TValue::OfString(QString(value.toChar()));
    case QMetaType::QByteArray:
        return TValue::OfBinary(value.toByteArray());
    case QMetaType::QStringList: {
        TValue list;
        list.kind = TValue::List;
        for (const QString& s : value.toStringList())
            list.items.push_back(TValue::OfString(s));
        return list;
    }
    default:
        // No exception here, unlike FromValue: an empty result leaves the decision to the caller.
        return std::nullopt;
    }
}

QVariant FromValue(const QMetaProperty& property, const TValue& value)
{
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        qint64 v = 0;
        // Numbers are taken for enums and flags alike, because ToValue falls back to them for
        // values without a name.
        if (value.kind == TValue::Integer) {
            v = value.integer;
        } else if (!e.isFlag() && value.kind == TValue::Ident) {
            bool found = false;
            for (int i = 0; i < e.keyCount() && !found; ++i) {
                if (value.text.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) {
                    v = e.value(i);
                    found = true;
                }
            }
            if (!found)
                throw EConvertError(QStringLiteral("%1: \"%2\" ist kein Wert von %3")
                                        .arg(QLatin1String(property.name()), value.text, QLatin1String(e.name())));
        } else if (e.isFlag() && value.kind == TValue::Set) {
            for (const QString& name : value.names) {
                bool found = false;
                for (int i = 0; i < e.keyCount() && !found; ++i) {
                    if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) {
                        // Names are combined by OR, so a repeated name changes nothing and an
                        // empty set gives 0. Combined keys are accepted although ToValue does not
                        // write them: with AB=3, [AB] reads as 3.
                        v |= e.value(i);
                        found = true;
                    }
                }
                if (!found)
                    throw EConvertError(QStringLiteral("%1: \"%2\" ist kein Element von %3")
                                            .arg(QLatin1String(property.name()), name, QLatin1String(e.name())));
            }
        } else {
            mismatch(property, e.isFlag() ? QStringLiteral("set") : QStringLiteral("identifier"));
        }
        // The upper bound is that of uint so that flags using the top bit fit: 2147483648 passes
        // and keeps its bit pattern as a negative int.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<uint>::max())
            mismatch(property, QStringLiteral("Wert im Bereich"));
        QVariant result = QVariant::fromValue(int(v));
        result.convert(property.metaType());
        return result;
    }
    const int id = property.metaType().id();
    if (id == QMetaType::Bool) {
        if (value.kind == TValue::Ident && value.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (value.kind == TValue::Ident && value.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        mismatch(property, QStringLiteral("True oder False"));
    }
    if (isIntegerType(id)) {
        if (value.kind != TValue::Integer)
            mismatch(property, QStringLiteral("integer"));
        qint64 low = 0;
        qint64 high = 0;
        integerRange(id, low, high);
        // Checked before the conversion, so a value is refused rather than cut: 40000 for a short
        // raises because the limit is 32767.
        if (value.integer < low || value.integer > high)
            throw EConvertError(QStringLiteral("%1: %2 außerhalb des Bereichs").arg(QLatin1String(property.name())).arg(value.integer));
        QVariant result = (id == QMetaType::ULongLong || id == QMetaType::ULong) ? QVariant(quint64(value.integer))
                                                                                 : QVariant(value.integer);
        result.convert(property.metaType());
        return result;
    }
    switch (id) {
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = 0;
        // A whole number is accepted too, so 2 and 2.0 read the same.
        if (value.kind == TValue::Float)
            d = value.number;
        else if (value.kind == TValue::Integer)
            d = double(value.integer);
        else
            mismatch(property, QStringLiteral("number"));
        if (id == QMetaType::Float)
            return QVariant(float(d));
        return QVariant(d);
    }
    case QMetaType::QString:
        if (value.kind != TValue::String)
            mismatch(property, QStringLiteral("string"));
        return value.text;
    case QMetaType::QChar:
        // The size counts UTF-16 units, so a character that needs a surrogate pair is refused like
        // an empty string.
        if (value.kind != TValue::String || value.text.size() != 1)
            mismatch(property, QStringLiteral("ein Zeichen"));
        return value.text.at(0);
    case QMetaType::QByteArray:
        if (value.kind != TValue::Binary)
            mismatch(property, QStringLiteral("Binärdaten"));
        return value.bytes;
    case QMetaType::QStringList: {
        if (value.kind != TValue::List)
            mismatch(property, QStringLiteral("Liste von Zeichenketten"));
        QStringList list;
        for (const TValue& item : value.items) {
            // One item of another kind rejects the whole list; nothing is returned in part.
            if (item.kind != TValue::String)
                mismatch(property, QStringLiteral("Liste von Zeichenketten"));
            list.append(item.text);
        }
        return list;
    }
    default:
        throw EConvertError(QStringLiteral("%1: Werte vom Typ %2 werden nicht gespeichert")
                                .arg(QLatin1String(property.name()), QLatin1String(property.typeName())));
    }
}

QMetaMethod FindEvent(const QMetaObject* meta, const QString& name)
{
    // The length test comes first because at(2) needs a third character. Online fails the capital
    // test, OnClick passes.
    if (name.size() < 3 || !name.startsWith(QLatin1String("On")) || !name.at(2).isUpper())
        return {};
    // Indexes run from base to derived, so going backwards finds the signal of the most derived
    // class first.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal && name == QLatin1String(m.name()))
            return m;
    }
    return {};
}

QMetaMethod FindHandler(const QObject* receiver, const QString& name, const QMetaMethod& event)
{
    if (!receiver || !event.isValid())
        return {};
    const QMetaObject* meta = receiver->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = meta->method(i);
        // moc records QOR_HANDLER as the tag of the method, while the compiler sees an empty
        // macro. An unmarked method has an empty tag and is passed over whatever its name.
        if (qstrcmp(m.tag(), "QOR_HANDLER") != 0 || m.methodType() == QMetaMethod::Signal)
            continue;
        if (name.compare(QLatin1String(m.name()), Qt::CaseInsensitive) != 0)
            continue;
        // The handler may take fewer arguments than the signal, but those it takes must match.
        // When they do not, the search goes on to overloads and base classes.
        if (QMetaObject::checkConnectArgs(event, m))
            return m;
    }
    return {};
}

} // namespace StreamProperties

// ------------------------------------------------------------------------- StreamState

namespace StreamState {

namespace {

// Side data of one component, held outside the object so that any QObject can have it without a
// special base class.
struct Extras
{
    struct Bound
    {
        TBinding binding;
        // Kept so that UnbindEvent can drop exactly this connection and leave others on the same
        // signal alone.
        QMetaObject::Connection connection;
    };
    std::vector<Bound> bindings;
    std::vector<FormText::TPropertyNode> properties;
    std::vector<FormText::TObjectNode> objects;
};

QHash<const QObject*, Extras>& table()
{
    static QHash<const QObject*, Extras> t;
    return t;
}

// Creates the entry on first use. The reference is good only until another component gets an
// entry, since a growing QHash may move its contents.
Extras& extrasOf(QObject* component)
{
    auto it = table().find(component);
    if (it == table().end()) {
        it = table().insert(component, Extras());
        // Connected once, when the entry is made. Without it a new object at the same address
        // would inherit the bindings and kept nodes of the old one.
        QObject::connect(component, &QObject::destroyed, [component] { table().remove(component); });
    }
    return *it;
}

// Looks without creating, so asking about a component leaves no empty entry behind.
const Extras* findExtras(const QObject* component)
{
    auto it = table().constFind(component);
    return it == table().constEnd() ? nullptr : &*it;
}

} // namespace

void BindEvent(QObject* component, const QMetaMethod& event, QObject* receiver, const QMetaMethod& handler)
{
    const QString name = QLatin1String(event.name());
    // Must come before the connect, or the old and the new handler would both run. If the connect
    // then fails, the exception leaves the event unbound.
    UnbindEvent(component, name);
    Extras& e = extrasOf(component);
    QMetaObject::Connection c = QObject::connect(component, event, receiver, handler);
    if (!c)
        throw Exception(QStringLiteral("Das Ereignis %1 kann nicht an %2 gebunden werden").arg(name, QLatin1String(handler.name())));
    e.bindings.push_back({{name, receiver, QLatin1String(handler.name())}, c});
}

void UnbindEvent(QObject* component, const QString& event)
{
    auto it = table().find(component);
    if (it == table().end())
        return;
    // The predicate also disconnects: each matching record loses its connection and is then
    // erased, so the list and the live connections stay in step.
    std::erase_if(it->bindings, [&](const Extras::Bound& b) {
        if (b.binding.event.compare(event, Qt::CaseInsensitive) != 0)
            return false;
        QObject::disconnect(b.connection);
        return true;
    });
}

QList<TBinding> Bindings(const QObject* component)
{
    QList<TBinding> result;
    if (const Extras* e = findExtras(component)) {
        for (const Extras::Bound& b : e->bindings) {
            // The QPointer turns null when the receiver is destroyed. Such a record stays in the
            // list but is not reported, so no handler of a vanished object gets written.
            if (b.binding.receiver)
                result.append(b.binding);
        }
    }
    return result;
}

const std::vector<FormText::TPropertyNode>& KeptProperties(const QObject* component)
{
    // A shared empty list allows returning a reference for components without an entry. A
    // reference into the table should be used or copied before anything is kept or bound for
    // another component.
    static const std::vector<FormText::TPropertyNode> none;
    const Extras* e = findExtras(component);
    return e ? e->properties : none;
}

const std::vector<FormText::TObjectNode>& KeptObjects(const QObject* component)
{
    static const std::vector<FormText::TObjectNode> none;
    const Extras* e = findExtras(component);
    return e ? e->objects : none;
}

void KeepProperty(QObject* component, const FormText::TPropertyNode& property)
{
    // Nodes are appended in the order of the calls without a check for duplicates, so keeping the
    // same property twice gives two entries.
    extrasOf(component).properties.push_back(property);
}

void KeepObject(QObject* component, const FormText::TObjectNode& object)
{
    // Stores a copy of the whole subtree, children included, so the parsed tree may go away
    // afterwards.
    extrasOf(component).objects.push_back(object);
}

void ClearKept(QObject* component)
{
    auto it = table().find(component);
    if (it == table().end())
        return;
    // Only the kept nodes go. Event bindings share the entry and must survive, so the entry itself
    // is not removed.
    it->properties.clear();
    it->objects.clear();
}

} // namespace StreamState
