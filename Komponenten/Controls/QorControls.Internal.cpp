/*
 * Answers small questions for the visual controls: which caption to show, who owns a component,
 * which state it is in and what to call it in an error step. The functions keep no state of their
 * own.
 */
#include "Komponenten/Controls/QorControls.Internal.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

namespace QorControlsInternal {

QString CaptionFor(int textNr, const QString& caption)
{
    if (textNr > 0)
        return TavrinCommon::makeText(textNr, QStringLiteral("*"));
    return TDM1::GetFieldAlias(caption);
}

bool OwnerIsModulForm(const QObject* component)
{
    // A component without an owner, like a null component, counts as not being on a module form.
    const QObject* owner = component ? Components::Owner(component) : nullptr;
    return owner && ClassRegistry::InheritsFrom(owner, QStringLiteral("TModulForm"));
}

bool IsLoadingOrReading(const QObject* component)
{
    return Components::State(component) & (Components::csLoading | Components::csReading);
}

bool IsDesigning(const QObject* component)
{
    return Components::State(component) & Components::csDesigning;
}

QString StepName(const QObject* component, const QString& fallback)
{
    const QString name = Components::FullName(component);
    return name.isEmpty() ? fallback : name;
}

} // namespace QorControlsInternal
