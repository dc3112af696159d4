#pragma once
#include "Brevant280Export.h"
// Dashboard pages as component text: TQorSerializer writes a page frame with everything
// it owns as form text and reads it back, resolving classes, component references and
// event handlers first through its own registries; it stores, loads, deletes and lists
// the texts in the component options (group "TDashboardModul", item = dashboard name,
// option = page ident name, user -1 = everybody).
//
// Page texts are written once for every user: only classes registered here or marked
// streamable in the ClassRegistry are created and only methods marked QOR_HANDLER are
// bound; whatever else a text names is logged as a read error and kept as text, so that
// saving the page again loses nothing.
#include "platform/stream/FormStream.h"
#include "platform/ui/Component.h"
#include <QHash>
#include <QList>
#include <QStringList>

class TFrame;

class BREVANT280_EXPORT TQorSerializer : public TComponent
{
    Q_OBJECT
public:
    explicit TQorSerializer(QObject* owner = nullptr);
    ~TQorSerializer() override;

    // The class registry (key: class name in lower case). An alias registers aliasClass
    // under orgClassName, so that a text naming orgClassName is read as aliasClass. A
    // class must be known to the ClassRegistry, which creates it.
    void RegisterClass(const QList<const QMetaObject*>& classes);
    void RegisterClassAlias(const QMetaObject* aliasClass, const QString& orgClassName);
    void UnregisterClass(const QList<const QMetaObject*>& classes);
    void ClearClasses();

    // Instances (key: component name in lower case) that two-part references Owner.Name
    // are resolved against.
    void RegisterInstance(const QList<QObject*>& instances);
    void UnregisterInstance(const QList<QObject*>& instances);
    void ClearInstance();

    // Method owners whose handlers events may be bound to, in registration order.
    void RegisterMethodes(QObject* parentInstance, bool withSubInstances);
    void UnregisterMethodes(QObject* parentInstance);
    void ClearMethodes();

    QString WriteDFM(QObject* component);
    // Reads dfm into component (whose own components are freed first, once the text
    // parsed) or, without one, into a new root of the text's class. A text that does not
    // parse raises EFormTextError and leaves component untouched.
    QObject* ReadDFM(const QString& dfm, QObject* component);

    // Saving and deleting need the write or delete right on ("TDashboardModul", dashboard).
    void SaveToDB(const QString& dashboardName, const QString& pageIdentName, const QString& data);
    QString LoadFromDB(const QString& dashboardName, const QString& pageIdentName);
    void DeleteOnDB(const QString& dashboardName, const QString& pageIdentName);
    QStringList FindPages(const QString& dashboardName);

    bool HasErrors() const { return FHasErrors; }
    // The read errors of the last ReadDFM, for callers that show them.
    const QList<TReadError>& ReadErrors() const { return FReadErrors; }

    const QMetaObject* RegisteredClass(const QString& name) const { return FClasses.value(name.toLower()); }
    QObject* RegisteredInstance(const QString& name) const { return FInstances.value(name.toLower()); }
    const QList<QObject*>& MethodOwners() const { return FMethods; }

    static inline const QString DashboardGroup = QStringLiteral("TDashboardModul");
    static constexpr int AllUsers = -1;

private:
    void Watch(QObject* component);
    void Forget(QObject* component);
    QString FindMethodName(QObject* root, QObject* component, const StreamState::TBinding& binding);

    QHash<QString, const QMetaObject*> FClasses;
    QHash<QString, QObject*> FInstances;
    QList<QObject*> FMethods;
    bool FRunning = false; // a ReadDFM or WriteDFM is under way
    bool FHasErrors = false;
    QList<TReadError> FReadErrors;
};
