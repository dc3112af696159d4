/*
 * Widget and object classes that give a property streamer one value of each shape: scalars, enums,
 * flags, lists, bytes, a nested object, collections and a reference to another component. Plain
 * values sit in public fields exposed as properties, while the font and the collections are made
 * in constructors and have no setter, so a reader must fill the existing object. Panels record
 * what they saw when Loaded ran, and the form collects the senders its slots receive.
 */
#pragma once
// Small component classes with one property of every streamed kind.
#include "platform/stream/StreamProperties.h"
#include "platform/ui/Component.h"
#include <QStringList>
#include <QWidget>

class TStreamFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int Size MEMBER Size)
public:
    explicit TStreamFont(QObject* parent = nullptr) : QObject(parent) {}
    QString Name = QStringLiteral("Tahoma");
    int Size = 8;
};

class TStreamItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(TCollection* SubItems READ SubItems)
public:
    // Sub-items have the same type as the item that holds them, so a tree of any depth can be
    // built.
    explicit TStreamItem(QObject* parent = nullptr) : QObject(parent), m_sub(TCollection::Of<TStreamItem>(this)) {}
    TCollection* SubItems() const { return m_sub; }
    QString Caption;
    int Width = 50;

private:
    TCollection* m_sub;
};

class TStreamPanel : public QWidget
{
    Q_OBJECT
public:
    enum TAlign { alNone, alTop, alClient };
    Q_ENUM(TAlign)
    enum TOption { opA = 1, opB = 2, opC = 4 };
    // The options are single bits, so a set is their sum: opA with opC is 5.
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

private:
    // Property declarations ignore the private section they stand in. Secret is marked STORED
    // false, so its meta-property reports it as not stored; Hidden is an ordinary stored property.
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(qint64 Big MEMBER Big)
    Q_PROPERTY(quint64 Unsigned MEMBER Unsigned)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(bool Active MEMBER Active)
    Q_PROPERTY(TAlign Align MEMBER Align)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(QByteArray Data MEMBER Data)
    Q_PROPERTY(TStreamFont* Font READ Font)
    Q_PROPERTY(TCollection* Items READ Items)
    Q_PROPERTY(TStreamPanel* Buddy MEMBER Buddy)
    Q_PROPERTY(int Secret MEMBER Secret STORED false)
    Q_PROPERTY(int Hidden MEMBER Hidden)

public:
    explicit TStreamPanel(QObject* owner = nullptr)
        : m_font(new TStreamFont(this)), m_items(TCollection::Of<TStreamItem>(this))
    {
        Components::SetOwner(this, owner);
    }
    TStreamFont* Font() const { return m_font; }
    TOptions GetOptions() const { return Options; }
    void SetOptions(TOptions options) { Options = options; }
    TCollection* Items() const { return m_items; }

    Q_INVOKABLE void Loaded()
    {
        // Copies the state and Buddy as they are during this call, so a Buddy assigned later
        // leaves buddyInLoaded null.
        ++loadedCalls;
        stateInLoaded = Components::State(this);
        buddyInLoaded = Buddy;
    }

    QString Caption;
    int Count = 0;
    qint64 Big = 0;
    quint64 Unsigned = 0;
    double Ratio = 1.0;
    bool Active = false;
    TAlign Align = alNone;
    // Starts non-empty, so an empty set differs from the default and cannot be mistaken for an
    // untouched property.
    TOptions Options = TOptions(opA);
    QStringList Lines;
    QByteArray Data;
    TStreamPanel* Buddy = nullptr;
    int Secret = 0;
    int Hidden = 0;

    int loadedCalls = 0;
    Components::TComponentState stateInLoaded = 0;
    TStreamPanel* buddyInLoaded = nullptr;

Q_SIGNALS:
    void OnClick(QObject* sender);

private:
    TStreamFont* m_font;
    TCollection* m_items;
};

// Registered for the class registry but never marked streamable.
class TStreamNotAllowed : public TStreamPanel
{
    Q_OBJECT
public:
    explicit TStreamNotAllowed(QObject* owner = nullptr) : TStreamPanel(owner) {}
};

// The root that handlers are looked up on.
class TStreamForm : public QWidget
{
    Q_OBJECT
public:
    explicit TStreamForm(QObject* owner = nullptr) { Components::SetOwner(this, owner); }
    Q_INVOKABLE QOR_HANDLER void PanelClick(QObject* sender) { clicks.append(sender); }
    // Same signature and effect as PanelClick but without the QOR_HANDLER tag.
    Q_INVOKABLE void NotAHandler(QObject* sender) { clicks.append(sender); }
    QList<QObject*> clicks;
};

// A frame whose constructor makes a component of its own.
class TStreamFrame : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER Title)
public:
    explicit TStreamFrame(QObject* owner = nullptr)
    {
        Components::SetOwner(this, owner);
        auto* inner = new TStreamPanel(this);
        // The panel's constructor passes its owner to SetOwner but not to QWidget, so the Qt
        // parent is set separately.
        inner->setParent(this);
        Components::SetName(inner, QStringLiteral("Inner"));
    }
    QString Title;
};

// A control created like the project's controls: a widget owner is also its Qt parent, so
// it starts at a child's size.
class TStreamControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Text MEMBER Text)
public:
    explicit TStreamControl(QWidget* parent = nullptr) : QWidget(parent) {}
    QString Text;
};
