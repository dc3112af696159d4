#pragma once
#include "QorPlatformStreamExport.h"
// Components to form text and back.
//
// The writer writes a root with everything it owns (nested as the controls are nested),
// each property only when it differs from a fresh instance of the class; components the
// class's constructor made are written as `inherited`, components that own components of
// their own as `inline` with those inside.
//
// The reader parses the whole text before it creates anything. Classes come only from the
// reader's own look-up or from classes marked streamable in the ClassRegistry; properties
// only from the stored-property list; handlers only from methods marked QOR_HANDLER;
// component references are resolved once everything is read. Anything else is a read
// error: nothing of it is created or bound, and its text is kept with its owner so that
// writing the component again gives it back. Components carry csLoading and csReading
// while they are read; each gets Loaded (an invokable "Loaded()") once at the end.
#include "platform/stream/FormText.h"
#include "platform/stream/StreamProperties.h"
#include <QList>
#include <QObject>
#include <functional>

class QORPLATFORMSTREAM_EXPORT TFormWriter
{
public:
    // Names the handler of a bound event; the default is the name it was bound under.
    std::function<QString(QObject* component, const StreamState::TBinding& binding)> OnFindMethodName;

    QString Write(QObject* root);
    FormText::TObjectNode WriteTree(QObject* root);
};

struct QORPLATFORMSTREAM_EXPORT TReadError
{
    QObject* component = nullptr; // the component the error was met on (nullptr: none created)
    QString property;             // property path or class name
    QString message;
    int line = 0;
};

class QORPLATFORMSTREAM_EXPORT TFormReader
{
public:
    // Class look-up before the ClassRegistry's streamable classes (the class must still be
    // registered in the ClassRegistry, which creates it); nullptr: not found here.
    std::function<const QMetaObject*(const QString& className)> OnFindClass;
    // Reference look-up before the default one (a name among the components of the owner
    // being read, or Owner.Name); nullptr: not found here.
    std::function<QObject*(const QString& reference)> OnFindComponent;
    // The object whose handler of that name gets the event; nullptr: the root's. The
    // handler must be marked QOR_HANDLER on that object whatever this returns.
    std::function<QObject*(const QString& handler, const QMetaMethod& event)> OnFindMethod;
    // Each read error; reading goes on. Errors() lists them all as well.
    std::function<void(const TReadError& error)> OnError;

    // Parses text (raising EFormTextError before anything is touched) and reads it. With
    // a root, the text's root properties and components go into it; otherwise the root is
    // created from its class.
    QObject* Read(const QString& text, QObject* root = nullptr);
    QObject* ReadTree(const FormText::TObjectNode& tree, QObject* root = nullptr);

    const QList<TReadError>& Errors() const { return m_errors; }
    bool HasErrors() const { return !m_errors.isEmpty(); }
    QObject* Root() const { return m_root; }

private:
    struct Fixup
    {
        QObject* component;
        QObject* target;
        QMetaProperty property;
        FormText::TPropertyNode node;
        QObject* ownerRoot;
        StreamProperties::ReferenceHook apply; // an old name; set instead of property
    };

    void readBody(const FormText::TObjectNode& node, QObject* component, QObject* ownerRoot);
    void readChild(const FormText::TObjectNode& node, QObject* parent, QObject* ownerRoot);
    void readProperty(QObject* component, const FormText::TPropertyNode& p, QObject* ownerRoot);
    void readCollection(QObject* target, const QMetaProperty& prop, const FormText::TPropertyNode& p, QObject* ownerRoot);
    const QMetaObject* resolveClass(const QString& name, QString& why) const;
    QObject* resolveReference(const QString& text, QObject* ownerRoot) const;
    void error(QObject* component, const QString& property, const QString& message, int line);
    void startLoading(QObject* component);

    QObject* m_root = nullptr;
    QList<TReadError> m_errors;
    std::vector<Fixup> m_fixups;
    QList<QObject*> m_loading;
};
