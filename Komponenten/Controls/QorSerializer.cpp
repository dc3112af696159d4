/*
 * Turns a component tree into form text and back, and keeps such texts in the component options.
 * The caller fills the registries of classes, instances and method owners first; WriteDFM and
 * ReadDFM then consult them through callbacks handed to the form writer and reader. Errors met on
 * the way are remembered in FHasErrors, and on a develop system they raise one error at the end of
 * the run. Registered instances and method owners are watched, so that a destroyed one drops out
 * of the registries by itself.
 */
#include "Komponenten/Controls/QorSerializer.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "platform/ui/ClassRegistry.h"
#include "rtl/ULogHelper.h"

namespace {

// Null gives an empty name, so that ReadDFM can build its message without a root.
QString classNameOf(const QObject* o)
{
    return o ? QString::fromLatin1(o->metaObject()->className()) : QString();
}

// Clears the running flag whatever happens.
struct RunningGuard
{
    // The destructor sets false, not the earlier value, so two guards on the same flag must not
    // overlap. The flag is held by reference and must outlive the guard.
    explicit RunningGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningGuard() { m_flag = false; }
    bool& m_flag;
};

} // namespace

TQorSerializer::TQorSerializer(QObject* owner)
    : TComponent(owner)
{
}

TQorSerializer::~TQorSerializer()
{
    // The callbacks given to Watch hold this serializer, so they are taken back before it goes; an
    // object destroyed later must not reach Forget any more.
    for (QObject* o : FInstances)
        Components::RemoveFreeNotification(o, this);
    for (QObject* o : std::as_const(FMethods))
        Components::RemoveFreeNotification(o, this);
}

void TQorSerializer::Watch(QObject* component)
{
    Components::FreeNotification(component, this, [this](QObject* gone) { Forget(gone); });
}

void TQorSerializer::Forget(QObject* component)
{
    // Compares pointers instead of looking up the name: the object may have been renamed since it
    // was registered, or registered under two names. erase() hands back the next position, so the
    // loop steps on only when nothing was removed.
    for (auto it = FInstances.begin(); it != FInstances.end();) {
        if (it.value() == component)
            it = FInstances.erase(it);
        else
            ++it;
    }
    FMethods.removeAll(component);
}

// ------------------------------------------------------------------------- registries

void TQorSerializer::RegisterClass(const QList<const QMetaObject*>& classes)
{
    for (const QMetaObject* meta : classes) {
        if (!meta)
            continue;
        // The lookup by name has to give this very class, since objects are later created by name.
        // The first class that fails ends the call; those before it in the list stay registered.
        if (ClassRegistry::FindClass(QLatin1String(meta->className())) != meta)
            throw EClassNotFound(QStringLiteral("Class %1 cannot be created by name").arg(QLatin1String(meta->className())));
        FClasses.insert(QString::fromLatin1(meta->className()).toLower(), meta);
    }
}

void TQorSerializer::RegisterClassAlias(const QMetaObject* aliasClass, const QString& orgClassName)
{
    if (!aliasClass)
        return;
    // The check uses the alias class's own name; orgClassName may name a class that does not exist
    // here. An entry already under that key is replaced.
    if (ClassRegistry::FindClass(QLatin1String(aliasClass->className())) != aliasClass)
        throw EClassNotFound(QStringLiteral("Class %1 cannot be created by name").arg(QLatin1String(aliasClass->className())));
    FClasses.insert(orgClassName.toLower(), aliasClass);
}

void TQorSerializer::UnregisterClass(const QList<const QMetaObject*>& classes)
{
    // Removes by the class's own name. An entry made by RegisterClassAlias has orgClassName as its
    // key and stays.
    for (const QMetaObject* meta : classes) {
        if (meta)
            FClasses.remove(QString::fromLatin1(meta->className()).toLower());
    }
}

void TQorSerializer::ClearClasses()
{
    FClasses.clear();
}

void TQorSerializer::RegisterInstance(const QList<QObject*>& instances)
{
    for (QObject* o : instances) {
        if (!o)
            continue;
        // The key is the name at this moment; a later rename does not move the entry, and a second
        // instance of the same name replaces the first.
        FInstances.insert(o->objectName().toLower(), o);
        Watch(o);
    }
}

void TQorSerializer::UnregisterInstance(const QList<QObject*>& instances)
{
    for (QObject* o : instances) {
        if (o)
            FInstances.remove(o->objectName().toLower());
    }
}

void TQorSerializer::ClearInstance()
{
    FInstances.clear();
}

void TQorSerializer::RegisterMethodes(QObject* parentInstance, bool withSubInstances)
{
    // A parent already in the list returns at once, even if its owned components were not added
    // before. A parent comes before its components, and ReadDFM depends on the order of the list
    // when several owners have the same handler.
    if (!parentInstance || FMethods.contains(parentInstance))
        return;
    FMethods.append(parentInstance);
    Watch(parentInstance);
    if (withSubInstances) {
        for (QObject* c : Components::OwnedComponents(parentInstance))
            RegisterMethodes(c, true);
    }
}

void TQorSerializer::UnregisterMethodes(QObject* parentInstance)
{
    // Takes out this object alone; components that withSubInstances added stay in the list.
    FMethods.removeAll(parentInstance);
}

void TQorSerializer::ClearMethodes()
{
    FMethods.clear();
}

// ------------------------------------------------------------------------- writing

QString TQorSerializer::FindMethodName(QObject* root, QObject* component, const StreamState::TBinding& binding)
{
    // The text holds only the handler's name, so the receiver must be a registered method owner or
    // the root itself and must have a handler that fits the event. Otherwise the result is empty.
    QObject* receiver = binding.receiver;
    auto publishes = [&](QObject* owner) {
        if (owner != receiver)
            return false;
        const QMetaMethod event = StreamProperties::FindEvent(component->metaObject(), binding.event);
        return StreamProperties::FindHandler(owner, binding.handler, event).isValid();
    };
    for (QObject* owner : std::as_const(FMethods)) {
        if (publishes(owner))
            return binding.handler;
    }
    if (publishes(root))
        return binding.handler;
    // Elsewhere the missing handler just gives the empty name. On a develop system the flag lets
    // the writer go on and makes WriteDFM raise afterwards.
    if (UQorRtl::Utils::IsDevelopSystem()) {
        TTavrinLog::LogMessage(pllError, QStringLiteral("TQorSerializer.DoFindMethodName(%1): Name des Events nicht gefunden. $%2 in %3 %4")
                                             .arg(root->objectName(), binding.handler, Components::FullName(receiver),
                                                  Components::FullName(component) + u'.' + binding.event));
        FHasErrors = true;
    }
    return {};
}

QString TQorSerializer::WriteDFM(QObject* component)
{
    if (!component)
        throw Exception(QStringLiteral("TQorSerializer.WriteDFM: no component"));
    SetName(component->objectName());
    FHasErrors = false;
    QString text;
    {
        RunningGuard running(FRunning);
        TFormWriter writer;
        writer.OnFindMethodName = [&](QObject* c, const StreamState::TBinding& b) { return FindMethodName(component, c, b); };
        text = writer.Write(component);
    }
    // Checked after the whole text is written, so that the log lists all the events without a
    // handler and not just the first. The finished text is then not returned.
    if (FHasErrors && UQorRtl::Utils::IsDevelopSystem()) {
        const QString name = component->objectName();
        TavrinUtils::RaiseError(QStringLiteral("DEVELOP-HINT > %1(%2%3): \r\nFehler beim Speichern der DFM - siehe Log")
                                    .arg(classNameOf(this), classNameOf(component), name.isEmpty() ? QString() : u' ' + name));
    }
    return text;
}

// ------------------------------------------------------------------------- reading

QObject* TQorSerializer::ReadDFM(const QString& dfm, QObject* component)
{
    FHasErrors = false;
    FReadErrors.clear();
    // The whole text parses before anything of the component is touched.
    const FormText::TObjectNode tree = FormText::Parse(dfm);
    // The text may carry another root name; a component handed in gets its own name back after
    // reading.
    const QString rememberedName = component ? component->objectName() : QString();
    if (component) {
        // The list is fetched anew after each deletion, because deleting one component can take
        // others with it and leave dead pointers in an older list.
        for (QList<QObject*> owned = Components::OwnedComponents(component); !owned.isEmpty();
             owned = Components::OwnedComponents(component))
            delete owned.first();
    }
    QObject* root = component;
    TFormReader reader;
    reader.OnFindClass = [this](const QString& className) { return FClasses.value(className.toLower()); };
    reader.OnFindComponent = [this](const QString& reference) -> QObject* {
        // For "Frame1.Edit1" the instance is looked up as "frame1" and Edit1 is then searched in
        // it. "Edit1" or "A.B.C" has no two parts and gives nullptr.
        const QStringList parts = reference.split(u'.');
        if (parts.size() != 2)
            return nullptr;
        QObject* instance = FInstances.value(parts[0].toLower());
        return instance ? Components::FindComponent(instance, parts[1]) : nullptr;
    };
    reader.OnFindMethod = [this, &reader](const QString& handler, const QMetaMethod& event) -> QObject* {
        QObject* found = nullptr;
        // There is no early exit: the last registered owner with a fitting handler wins, and the
        // root goes before them all. With a fit in owners A and B the result is B, and with one in
        // the root too, the root.
        for (QObject* owner : std::as_const(FMethods)) {
            if (StreamProperties::FindHandler(owner, handler, event).isValid())
                found = owner;
        }
        if (StreamProperties::FindHandler(reader.Root(), handler, event).isValid())
            found = reader.Root();
        return found;
    };
    reader.OnError = [this, &reader](const TReadError& e) {
        // Reading goes on after a logged error. The root may not exist yet when the first one
        // arrives, hence the test.
        TTavrinLog::LogMessage(pllError, QStringLiteral("TQorSerializer.DoReadError(%1)%2: %3")
                                             .arg(reader.Root() ? reader.Root()->objectName() : QString(), e.property,
                                                  QStringLiteral("line %1: %2").arg(e.line).arg(e.message)));
        FHasErrors = true;
        FReadErrors.append(e);
    };
    {
        RunningGuard running(FRunning);
        try {
            root = reader.ReadTree(tree, component);
        } catch (...) {
            // The name comes back on failure too, but the components freed above do not, and
            // whatever was read so far stays.
            if (component && component->objectName() != rememberedName)
                Components::SetName(component, rememberedName);
            throw;
        }
        if (component && component->objectName() != rememberedName)
            Components::SetName(component, rememberedName);
    }
    // The component is already filled when this raises; ReadErrors() still holds the single
    // errors.
    if (FHasErrors && UQorRtl::Utils::IsDevelopSystem()) {
        TavrinUtils::RaiseError(QStringLiteral("DEVELOP-HINT > [%1.ReadDFM]: %2: %3%4Fehler beim Laden der DFM - siehe Log")
                                    .arg(classNameOf(this), root ? root->objectName() : QString(), classNameOf(root),
                                         QStringLiteral("\r\n")));
    }
    return root;
}

// ------------------------------------------------------------------------- storage

void TQorSerializer::SaveToDB(const QString& dashboardName, const QString& pageIdentName, const QString& data)
{
    // The rights check has to come before the store is touched, since the text written here
    // applies to all users.
    CurrentRights().CanDoGUIAction(DashboardGroup, dashboardName, atWrite, true);
    QorDM_Gorvath()->SetCompOption(DashboardGroup, dashboardName, pageIdentName, data, AllUsers);
}

QString TQorSerializer::LoadFromDB(const QString& dashboardName, const QString& pageIdentName)
{
    return QorDM_Gorvath()->GetCompOption(DashboardGroup, dashboardName, pageIdentName, QString(), AllUsers);
}

void TQorSerializer::DeleteOnDB(const QString& dashboardName, const QString& pageIdentName)
{
    CurrentRights().CanDoGUIAction(DashboardGroup, dashboardName, atDelete, true);
    QorDM_Gorvath()->DeleteCompOption(DashboardGroup, dashboardName, pageIdentName, AllUsers);
}

QStringList TQorSerializer::FindPages(const QString& dashboardName)
{
    return QorDM_Gorvath()->FindCompOptions(DashboardGroup, dashboardName, AllUsers);
}
