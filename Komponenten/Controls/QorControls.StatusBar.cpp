/*
 * Supplies the status bar's own panel and container classes and decides which of their properties
 * go into the form text. CreatePanel and the registered panel styles make the bar build these
 * classes, and the container style swaps a plain container for the derived one while it is
 * constructed. The stored-rules compare an object with what a module form already provides, and
 * the hooks from RegisterStreamRules apply them when containers are written and read.
 */
#include "Komponenten/Controls/QorControls.StatusBar.h"

#include "Komponenten/Controls/QorControls.Internal.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/Component.h"

using namespace QorControlsInternal;

int TQorStatusBarPanels::Count() const
{
    return m_bar->PanelCount();
}

TQorStatusBarPanel* TQorStatusBarPanels::Item(int index) const
{
    // The cast gives null when the panel is not a TQorStatusBarPanel, so callers must allow for
    // that.
    return qobject_cast<TQorStatusBarPanel*>(m_bar->Panel(index));
}

TQorStatusBarPanel* TQorStatusBarPanels::Add()
{
    return qobject_cast<TQorStatusBarPanel*>(m_bar->AddPanel());
}

TQorStatusBar::TQorStatusBar(QWidget* parent)
    : TKitStatusBar(parent)
{
}

TStatusBarPanel* TQorStatusBar::CreatePanel()
{
    return new TQorStatusBarPanel(this);
}

bool TQorStatusBar::IsPanelsStored() const
{
    if (PanelCount() < 1)
        return false;
    // Example: ten panels on a bar outside a module form with _StorePanels off are not stored, but
    // nine or eleven are.
    return OwnerIsModulForm(this) || _StorePanels || PanelCount() != StandardPanelCount;
}

// ---------------------------------------------------------------- containers

const QStringList TQorStatusBarContainerControl::StandardNames{
    QStringLiteral("StatusBar1ContainerAuditLog"), QStringLiteral("StatusBar1ContainerBtWvod"),
    QStringLiteral("StatusBar1ContainerBtDoku"), QStringLiteral("StatusBar1ContainerBtHistorie"),
    QStringLiteral("StatusBar1ContainerBtSoftlink")};

TQorStatusBarContainerControl::TQorStatusBarContainerControl(QWidget* parent)
    : TStatusBarContainerControl(parent)
{
}

bool TQorStatusBarContainerControl::storedByOwnerOrName() const
{
    // The name decides only when the owner is not a module form. Case is ignored, so a standard
    // name in other capitals still counts as standard.
    return OwnerIsModulForm(this) || !StandardNames.contains(objectName(), Qt::CaseInsensitive);
}

bool TQorStatusBarContainerControl::IsLeftStored() const
{
    return x() != 0 && storedByOwnerOrName();
}

bool TQorStatusBarContainerControl::IsVisibleStored() const
{
    // isHidden() reports the container's own hidden state. isVisible() would also be false while
    // the surrounding form is not shown, and would then store Visible=False for ordinary
    // containers.
    return isHidden() && storedByOwnerOrName();
}

TQorStatusBarContainerPanelStyle::TQorStatusBarContainerPanelStyle(TStatusBarPanel* panel)
    : TStatusBarContainerPanelStyle(panel)
{
    // A container that already has the right class is kept, along with its name and owner.
    if (qobject_cast<TQorStatusBarContainerControl*>(Container()))
        return;
    // The name is read before the old container is deleted, and deleting it first also frees that
    // name for the replacement.
    QWidget* old = ReleaseContainer();
    const QString name = old ? old->objectName() : QString();
    delete old;
    TKitStatusBar* bar = StatusBar();
    auto* container = new TQorStatusBarContainerControl(bar);
    // The container is owned by the bar's owner, although its parent widget is the bar.
    if (bar)
        Components::SetOwner(container, Components::Owner(bar));
    SetContainer(container);
    if (bar && IsDesigning(bar) && !name.isEmpty()) {
        try {
            Components::SetName(container, name);
        } catch (const Exception&) {
            // A name the owner already uses: the designer names the container itself.
        }
    }
}

namespace QorControlsStatusBar {

void RegisterPanelStyles()
{
    StatusBarPanelStyles::Register(TextPanelStyleName,
                                   [](TStatusBarPanel* p) { return new TQorStatusBarTextPanelStyle(p); });
    StatusBarPanelStyles::Register(ContainerPanelStyleName,
                                   [](TStatusBarPanel* p) { return new TQorStatusBarContainerPanelStyle(p); });
}

void UnregisterPanelStyles()
{
    StatusBarPanelStyles::Unregister(TextPanelStyleName);
    StatusBarPanelStyles::Unregister(ContainerPanelStyleName);
}

void RegisterStreamRules()
{
    using FormText::TPropertyNode;
    using FormText::TValue;
    const QMetaObject* meta = &TQorStatusBarContainerControl::staticMetaObject;
    // The widget bounds are written by the base rule; Left is taken out again where the
    // container's rule says it is not stored, and Visible added where it is.
    StreamProperties::AddWriteHook(meta, [](const QObject* o, std::vector<TPropertyNode>& out) {
        // The cast relies on the hook being registered for this class's meta-object.
        const auto* c = static_cast<const TQorStatusBarContainerControl*>(o);
        if (!c->IsLeftStored())
            std::erase_if(out, [](const TPropertyNode& p) { return p.name.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0; });
        // Only the value False is ever added; for a container that is not stored as hidden, this
        // hook writes no Visible entry.
        if (c->IsVisibleStored())
            out.push_back({QStringLiteral("Visible"), TValue::OfIdent(QStringLiteral("False"))});
    });
    // Returning false leaves the property to other handling; true reports it as consumed. Visible
    // must be an identifier, so a quoted string or a number raises the conversion error.
    StreamProperties::AddReadHook(meta, [](QObject* o, const TPropertyNode& p) {
        if (p.name.compare(QLatin1String("Visible"), Qt::CaseInsensitive) != 0)
            return false;
        if (p.value.kind != TValue::Ident)
            throw EConvertError(QStringLiteral("Visible: True or False expected"));
        static_cast<QWidget*>(o)->setHidden(p.value.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
        return true;
    });
}

} // namespace QorControlsStatusBar
