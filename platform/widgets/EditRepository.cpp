/*
 * Keeps two separate tables, one of edit properties and one of filter editor factories, both keyed
 * by the lower-case name so that lookups ignore letter case. Removing a name from one table leaves
 * the other as it was. Creation looks the name up, raises when no factory is found, and otherwise
 * hands the parent to the factory.
 */
#include "platform/widgets/EditRepository.h"

#include "platform/core/Exception.h"

#include <QHash>
#include <map>

namespace {
struct Store
{
    std::map<QString, TEditPropertiesEntry> entries; // lower-case name
    QHash<QString, std::function<QWidget*(QWidget*)>> filters;
};
// Built on first use, so registrations made during static initialisation already find it.
Store& store()
{
    static Store s;
    return s;
}
} // namespace

void TEditRepository::Register(TEditPropertiesEntry entry)
{
    // The key is taken first because the move below empties entry.
    const QString key = entry.Name.toLower();
    store().entries[key] = std::move(entry);
}

void TEditRepository::Unregister(const QString& name)
{
    store().entries.erase(name.toLower());
}

const TEditPropertiesEntry* TEditRepository::Find(const QString& name)
{
    const auto it = store().entries.find(name.toLower());
    return it == store().entries.end() ? nullptr : &it->second;
}

QStringList TEditRepository::Names()
{
    QStringList names;
    // The map is sorted by key, so names come out in lower-case order with their registered
    // spelling.
    for (const auto& [key, e] : store().entries)
        names << e.Name;
    return names;
}

QWidget* TEditRepository::Create(const QString& name, QWidget* parent)
{
    const TEditPropertiesEntry* e = Find(name);
    if (!e || !e->Factory)
        throw Exception(QStringLiteral("Editoreigenschaften \"%1\" sind nicht registriert").arg(name));
    return e->Factory(parent);
}

void TEditRepository::RegisterFilterEditor(const QString& name, std::function<QWidget*(QWidget*)> factory)
{
    store().filters.insert(name.toLower(), std::move(factory));
}

void TEditRepository::UnregisterFilterEditor(const QString& name)
{
    store().filters.remove(name.toLower());
}

bool TEditRepository::HasFilterEditor(const QString& name)
{
    return store().filters.contains(name.toLower());
}

QWidget* TEditRepository::CreateFilterEditor(const QString& name, QWidget* parent)
{
    // A missing name yields an empty function, which the test below treats like an empty factory.
    const auto f = store().filters.value(name.toLower());
    if (!f)
        throw Exception(QStringLiteral("Kein Filtereditor für \"%1\"").arg(name));
    return f(parent);
}
