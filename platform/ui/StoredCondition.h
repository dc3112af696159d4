#pragma once
// Properties stored only under a condition ("the caption only without a text number").
// Qt 6 keeps a property's STORED attribute as a constant, so a class whose stored set
// depends on the object's state answers per object through this interface; form-text
// writers ask IsStored before writing a property.
#include <QMetaProperty>
#include <QObject>

class IStoredCondition
{
public:
    virtual ~IStoredCondition() = default;
    // False when the named property, STORED in the class, is left out for this object.
    virtual bool IsPropertyStored(const char* property) const = 0;
};

namespace StoredCondition {

// The property's STORED attribute and the object's condition.
inline bool IsStored(const QObject* object, const QMetaProperty& property)
{
    if (!property.isStored())
        return false;
    const auto* condition = dynamic_cast<const IStoredCondition*>(object);
    return !condition || condition->IsPropertyStored(property.name());
}

// By name; false for a property the class does not have.
inline bool IsStored(const QObject* object, const char* property)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(property);
    return index >= 0 && IsStored(object, meta->property(index));
}

} // namespace StoredCondition
