#pragma once
// Safe class tests on objects that may be null: they answer instead of crashing.
#include <QString>

#include <initializer_list>

class QObject;
struct QMetaObject;

class TObjectHelper
{
public:
    TObjectHelper() = delete;

    // True when the object's class is one of the listed classes or inherits from one; the
    // list is scanned in order. A null object matches only a null entry.
    static bool ClassIs(const QObject* object, std::initializer_list<const QMetaObject*> classes);

    // The class name; for a null object defaultText followed by "[nil]", and defaultText
    // followed by "[except]" when the class cannot be read.
    static QString SecureClassName(const QObject* object, const QString& defaultText);

    // The object's class, nullptr for a null object.
    static const QMetaObject* SecureClassType(const QObject* object);
};
