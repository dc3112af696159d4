#pragma once
#include "Brevant280Export.h"
// Actions captioned by text number: a caption written as a text reference ("xtt1234")
// becomes the text number, so menus and buttons bound to the action show the translation.
#include "platform/ui/Component.h"

#include <QAction>
#include <functional>

class BREVANT280_EXPORT TQorAction : public QAction
{
    Q_OBJECT
    Q_PROPERTY(int _TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(QString Caption READ text WRITE SetCaption)

public:
    explicit TQorAction(QObject* owner = nullptr);

    int TextNr() const { return m_textNr; }
    // A positive number sets the translated caption; a failure is shown as error dialog.
    void SetTextNr(int value);
    // A text reference sets the text number; any other caption is taken as it is.
    void SetCaption(const QString& caption);

    // Runs OnExecute; an error carries the step "<full name>.Execute". Triggering the
    // action (menu, shortcut) runs it too.
    bool Execute();
    std::function<void(QObject* sender)> OnExecute;

private:
    int m_textNr = 0;
};

class BREVANT280_EXPORT TQorActionList : public TComponent
{
    Q_OBJECT

public:
    explicit TQorActionList(QObject* owner = nullptr);
    // The actions the list owns, in creation order.
    QList<TQorAction*> Actions() const;
    // A new action owned by the list.
    TQorAction* AddAction(const QString& name);
};
