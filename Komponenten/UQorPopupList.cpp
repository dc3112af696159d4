/*
 * Turns the showing and hiding of top-level pop-up menus into messages to the active form, by way
 * of one event filter on the application. Install must come after the application object exists;
 * without it the call does nothing.
 */
#include "Komponenten/UQorPopupList.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace {
// Becomes null by itself when the list is deleted, by Uninstall or with the application that owns
// it, so Install can then create a new one.
QPointer<TExPopupList>& instance()
{
    static QPointer<TExPopupList> list;
    return list;
}

bool isTopLevelMenu(QObject* watched)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    // A sub-menu opens from another menu; its loop is that menu's loop.
    return menu && !qobject_cast<QMenu*>(menu->parentWidget());
}
} // namespace

void TExPopupList::Install()
{
    if (instance() || !qApp)
        return;
    auto* list = new TExPopupList;
    list->setParent(qApp);
    qApp->installEventFilter(list);
    instance() = list;
}

void TExPopupList::Uninstall()
{
    delete instance().data();
}

bool TExPopupList::Installed()
{
    return !instance().isNull();
}

bool TExPopupList::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && isTopLevelMenu(watched)) {
        EventBoundary::Run([type] {
            // Looked up anew for each event; without an active form the message is dropped.
            QWidget* form = QorApplication::ActiveForm();
            if (!form)
                return;
            if (type == QEvent::Show) {
                Messages::Send(form, CM_ENTERMENULOOP);
            } else {
                Messages::Send(form, CM_MENUCLOSED, 0xFFFF, 0);
                Messages::Send(form, CM_EXITMENULOOP);
            }
        });
    }
    // The filter only watches: every event goes on to its receiver.
    return false;
}
