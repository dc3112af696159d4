/*
 * Resolves dotted component paths, cursor positions and parents for window controls; each function
 * answers a null control with an empty result.
 */
#include "Komponenten/UQorVCL.ClassHelper.h"
#include "platform/ui/Component.h"
#include <QCursor>
#include <QWidget>

namespace TWinControlHelper {

QObject* FindComponentPath(QObject* self, const QString& namePath)
{
    if (!self || namePath.isEmpty())
        return nullptr;
    QObject* current = self;
    for (const QString& part : namePath.split(u'.')) {
        if (part.compare(QLatin1String("Self"), Qt::CaseInsensitive) == 0)
            continue;
        QObject* next = Components::FindComponent(current, part);
        // Only child widgets are tried here. For "Self.Panel1.Edit1" the first part is skipped,
        // Panel1 becomes the current object and Edit1 is then sought in it.
        if (!next && current->isWidgetType()) {
            for (QObject* child : current->children()) {
                if (child->isWidgetType() && child->objectName().compare(part, Qt::CaseInsensitive) == 0) {
                    next = child;
                    break;
                }
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return current;
}

QPoint GetMouseCursorClientPosFromMessage(const QWidget* self)
{
    return self ? self->mapFromGlobal(QCursor::pos()) : QPoint();
}

QWidget* SecureParent(const QWidget* self)
{
    return self ? self->parentWidget() : nullptr;
}

} // namespace TWinControlHelper
