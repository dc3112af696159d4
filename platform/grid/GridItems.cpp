/*
 * Maps properties class names to editor descriptions for the whole process, and picks the default
 * description for a field type. Registering and creating share one mutex and fold names to lower
 * case, so lookups ignore case. The edit repository is a separate hash held by each object, with
 * no lock and with names compared exactly.
 */
#include "platform/grid/GridItems.h"
#include "platform/grid/GridCellEditorFactory.h"

#include <QHash>
#include <mutex>

namespace {

struct TRegistry
{
    std::mutex lock;
    QHash<QString, TGridEditPropertiesRegistry::TFactory> factories;
};

// Built at first use, so static initialisers elsewhere can already register.
TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

} // namespace

void TGridEditPropertiesRegistry::Register(const QString& className, TFactory factory)
{
    TRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.factories.insert(className.toLower(), std::move(factory));
}

TGridEditorDescription TGridEditPropertiesRegistry::Create(const QString& className)
{
    // The factory is copied under the lock and run after it, so one that calls the registry itself
    // does not deadlock on the non-recursive mutex.
    TFactory factory;
    {
        TRegistry& r = Registry();
        std::lock_guard guard(r.lock);
        factory = r.factories.value(className.toLower());
    }
    if (!factory)
        throw EGridError(QStringLiteral("Editoreigenschaften-Klasse \"%1\" ist nicht registriert").arg(className));
    return factory();
}

bool TGridEditPropertiesRegistry::IsRegistered(const QString& className)
{
    TRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    return r.factories.contains(className.toLower());
}

// Overwrites an existing name; the reference points into the hash and holds only until its next
// change.
TGridEditorDescription& TGridEditRepository::Add(const QString& name, const TGridEditorDescription& description)
{
    return *m_items.insert(name, description);
}

const TGridEditorDescription* TGridEditRepository::Find(const QString& name) const
{
    const auto it = m_items.constFind(name);
    return it == m_items.constEnd() ? nullptr : &it.value();
}

TGridEditorDescription DefaultEditorFor(TFieldType type)
{
    TGridEditorDescription d;
    d.Kind = TGridCellEditorFactory::DefaultKind(type);
    d.ReadOnly = TGridCellEditorFactory::DefaultReadOnly(type);
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftBCD: case ftFMTBCD: case ftCurrency:
        d.Properties.insert(QStringLiteral("numeric"), true);
        break;
    default: break;
    }
    return d;
}
