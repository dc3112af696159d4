#pragma once
#include "QorPlatformUiExport.h"
// The class registry: classes that stored text names (form text, database rows) are
// created and tested only through it. A class is known by its C++ class name, which is
// what metaObject()->className() gives, and optionally by one further stored name (a
// qualified name such as "QorMainMenu.TQorMenuItem") under which the database keeps it.
#include "platform/core/Exception.h"
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>

class QORPLATFORMUI_EXPORT EClassNotFound : public Exception
{
    QOR_EXCEPTION(EClassNotFound, Exception)
};

class QORPLATFORMUI_EXPORT ClassRegistry
{
public:
    using Factory = std::function<QObject*(QObject* owner)>;

    // Registers T, created as new T(owner). T needs Q_OBJECT.
    template <class T>
    static void Register(const QString& storedName = {})
    {
        RegisterClass(&T::staticMetaObject, [](QObject* owner) -> QObject* { return new T(owner); }, storedName);
    }
    static void RegisterClass(const QMetaObject* meta, Factory factory, const QString& storedName = {});
    static void UnregisterClass(const QMetaObject* meta);

    // The registered class of that class or stored name (letter case ignored), or nullptr.
    static const QMetaObject* FindClass(const QString& name);
    // As FindClass, but raises EClassNotFound.
    static const QMetaObject* GetClass(const QString& name);

    // Creates a registered class by name; the owner becomes the new component's owner.
    static QObject* Create(const QString& name, QObject* owner = nullptr);

    // True when object is of the named class or derives from it. The name may be a stored
    // name of a registered class; otherwise the class names along object's class chain
    // are compared (letter case ignored).
    static bool InheritsFrom(const QObject* object, const QString& className);

    // Stored form text may create only classes marked streamable (page texts are written
    // once for every user; a class merely known to the registry is not enough).
    static void SetStreamable(const QMetaObject* meta, bool streamable = true);
    static bool IsStreamable(const QMetaObject* meta);

    // The name under which the database stores the class of object.
    static QString StoredClassName(const QObject* object);
    static QString StoredClassName(const QMetaObject* meta);
};
