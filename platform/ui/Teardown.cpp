/*
 * Marks an object for teardown through a dynamic property, which needs no registry and vanishes
 * with the object; a null object counts as not going away.
 */
#include "platform/ui/Teardown.h"

#include <QObject>
#include <QVariant>

namespace Teardown {

namespace {
constexpr const char* kMarker = "_qorTearingDown";
}

void Begin(QObject* object)
{
    if (object)
        object->setProperty(kMarker, true);
}

bool IsGoingAway(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent())
        if (o->property(kMarker).toBool())
            return true;
    return false;
}

} // namespace Teardown
