#include "rtl/UQorRtl.ClassHelper.h"

#include <QMetaObject>
#include <QObject>

// Nothing here throws (an object that is no longer alive crashes rather than raises), so
// there is nothing to catch.
bool TObjectHelper::ClassIs(const QObject* object, std::initializer_list<const QMetaObject*> classes)
{
    const QMetaObject* type = object ? object->metaObject() : nullptr;
    for (const QMetaObject* wanted : classes) {
        if (!wanted) {
            if (!object)
                return true;
            continue;
        }
        if (type && type->inherits(wanted))
            return true;
    }
    return false;
}

QString TObjectHelper::SecureClassName(const QObject* object, const QString& defaultText)
{
    if (!object)
        return defaultText + QLatin1String("[nil]");
    try {
        return QString::fromLatin1(object->metaObject()->className());
    } catch (...) {
        return defaultText + QLatin1String("[except]");
    }
}

const QMetaObject* TObjectHelper::SecureClassType(const QObject* object)
{
    return object ? object->metaObject() : nullptr;
}
