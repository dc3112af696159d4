/*
 * Finds out whether a widget can take the keyboard focus and says in words what prevents it.
 * Obstacles() climbs from the target to its window and gathers a line for each hidden or disabled
 * widget. CanFocus() and Set() both rest on that list, so they agree on the answer.
 */
#include "platform/ui/Focus.h"
#include "platform/ui/Component.h"

namespace Focus {

QString Describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(nil)");
    QString name = Components::FullName(widget);
    if (name.isEmpty()) {
        QStringList parts;
        // Prepending while climbing puts the outermost name first, as in Form.Panel.Edit; widgets
        // without a name are skipped.
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty())
                parts.prepend(w->objectName());
        }
        name = parts.isEmpty() ? QStringLiteral("(unnamed)") : parts.join(u'.');
    }
    return name + QStringLiteral(" (") + QLatin1String(widget->metaObject()->className()) + u')';
}

QStringList Obstacles(const QWidget* target)
{
    QStringList result;
    if (!target)
        return {QStringLiteral("kein Steuerelement")};
    // The window itself is still checked, then the walk ends: the state of a dialog's parent
    // window is not reported.
    for (const QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // isHidden: hidden by hide() or a window never shown; WA_Disabled: disabled itself,
        // not merely through a disabled parent (that parent is named on its own).
        if (w->isHidden())
            result.append(QStringLiteral("ausgeblendet: ") + Describe(w));
        if (w->testAttribute(Qt::WA_Disabled))
            result.append(QStringLiteral("gesperrt: ") + Describe(w));
    }
    return result;
}

bool CanFocus(const QWidget* target)
{
    return Obstacles(target).isEmpty();
}

void Set(QWidget* target, Qt::FocusReason reason)
{
    // A null target yields an entry too, so setFocus() below is never reached with a null pointer.
    const QStringList obstacles = Obstacles(target);
    if (!obstacles.isEmpty()) {
        throw EInvalidOperation(QStringLiteral("Ein gesperrtes oder unsichtbares Fenster kann nicht den Fokus erhalten\r\nSteuerelement: ")
                                + Describe(target) + QStringLiteral("\r\n") + obstacles.join(QStringLiteral("\r\n")));
    }
    target->setFocus(reason);
}

} // namespace Focus
