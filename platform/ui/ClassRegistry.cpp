/*
 * Keeps a process-wide list of classes and finds them by meta object or, ignoring letter case, by
 * class name or stored name. Registration fills the list; creation, the ancestry test and the
 * streamable mark look entries up in it. A class has to be registered before it can be marked
 * streamable, and unregistering drops the mark together with the entry.
 */
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include <QHash>
#include <vector>

namespace {

struct Entry
{
    const QMetaObject* meta = nullptr;
    ClassRegistry::Factory factory;
    QString storedName;
    bool streamable = false;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

// The result points into the vector, so it holds only until a class is registered or unregistered.
const Entry* findEntry(const QString& name)
{
    for (const Entry& e : entries()) {
        if (name.compare(QLatin1String(e.meta->className()), Qt::CaseInsensitive) == 0
            || (!e.storedName.isEmpty() && name.compare(e.storedName, Qt::CaseInsensitive) == 0))
            return &e;
    }
    return nullptr;
}

const Entry* findEntry(const QMetaObject* meta)
{
    for (const Entry& e : entries()) {
        if (e.meta == meta)
            return &e;
    }
    return nullptr;
}

} // namespace

void ClassRegistry::RegisterClass(const QMetaObject* meta, Factory factory, const QString& storedName)
{
    if (!meta)
        return;
    // A class registered again gets the new factory and stored name but keeps its streamable mark.
    for (Entry& e : entries()) {
        if (e.meta == meta) {
            e.factory = std::move(factory);
            e.storedName = storedName;
            return;
        }
    }
    const QString className = QLatin1String(meta->className());
    // Both new names are tested against both names of each entry, because one lookup serves the
    // two kinds.
    if (findEntry(className) || (!storedName.isEmpty() && findEntry(storedName)))
        throw Exception(QStringLiteral("Die Klasse %1 ist bereits registriert").arg(storedName.isEmpty() ? className : storedName));
    entries().push_back({meta, std::move(factory), storedName, false});
}

void ClassRegistry::UnregisterClass(const QMetaObject* meta)
{
    std::erase_if(entries(), [meta](const Entry& e) { return e.meta == meta; });
}

const QMetaObject* ClassRegistry::FindClass(const QString& name)
{
    const Entry* e = findEntry(name);
    return e ? e->meta : nullptr;
}

const QMetaObject* ClassRegistry::GetClass(const QString& name)
{
    if (const QMetaObject* meta = FindClass(name))
        return meta;
    throw EClassNotFound(QStringLiteral("Klasse %1 nicht gefunden").arg(name));
}

QObject* ClassRegistry::Create(const QString& name, QObject* owner)
{
    const Entry* e = findEntry(name);
    if (!e)
        throw EClassNotFound(QStringLiteral("Klasse %1 nicht gefunden").arg(name));
    // A class may be registered with an empty factory; it can then be found and tested, but not
    // created.
    if (!e->factory)
        throw EClassNotFound(QStringLiteral("Die Klasse %1 kann nicht über ihren Namen erzeugt werden").arg(name));
    QObject* object = e->factory(owner);
    // A factory may have set the owner already, for instance through the constructor.
    if (object && owner && Components::Owner(object) != owner)
        Components::SetOwner(object, owner);
    return object;
}

bool ClassRegistry::InheritsFrom(const QObject* object, const QString& className)
{
    if (!object)
        return false;
    QString wanted = className;
    // Qt's class chain holds C++ class names, so a stored name is translated first; an
    // unregistered name is compared as given. For a QPushButton, "qwidget" matches at the third
    // step, after QPushButton and QAbstractButton.
    if (const Entry* e = findEntry(className))
        wanted = QLatin1String(e->meta->className());
    for (const QMetaObject* m = object->metaObject(); m; m = m->superClass()) {
        if (wanted.compare(QLatin1String(m->className()), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ClassRegistry::StoredClassName(const QMetaObject* meta)
{
    if (!meta)
        return {};
    const Entry* e = findEntry(meta);
    return e && !e->storedName.isEmpty() ? e->storedName : QString::fromLatin1(meta->className());
}

QString ClassRegistry::StoredClassName(const QObject* object)
{
    return object ? StoredClassName(object->metaObject()) : QString();
}

void ClassRegistry::SetStreamable(const QMetaObject* meta, bool streamable)
{
    for (Entry& e : entries()) {
        if (e.meta == meta) {
            e.streamable = streamable;
            return;
        }
    }
    // A null meta ends here too, since RegisterClass keeps no entry without one.
    throw EClassNotFound(QStringLiteral("Die Klasse %1 ist nicht registriert").arg(meta ? QLatin1String(meta->className()) : QLatin1String("nil")));
}

bool ClassRegistry::IsStreamable(const QMetaObject* meta)
{
    const Entry* e = findEntry(meta);
    return e && e->streamable;
}
