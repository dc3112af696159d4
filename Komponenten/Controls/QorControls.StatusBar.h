#pragma once
#include "Brevant280Export.h"
// The module status bar and its panel, panel style and container classes. Module forms
// get their standard ten panels and five standard containers from their base form, so a
// form file stores them only where it differs: the "stored only when" rules below decide
// what the form text writes.
#include "platform/widgets/StatusBar.h"

#include <QStringList>

class TQorStatusBar;

class BREVANT280_EXPORT TQorStatusBarPanel : public TStatusBarPanel
{
    Q_OBJECT

public:
    using TStatusBarPanel::TStatusBarPanel;
};

// The panel collection of a status bar, seen as a list of TQorStatusBarPanel.
class BREVANT280_EXPORT TQorStatusBarPanels
{
public:
    explicit TQorStatusBarPanels(TQorStatusBar* bar)
        : m_bar(bar)
    {
    }
    int Count() const;
    TQorStatusBarPanel* Item(int index) const;
    TQorStatusBarPanel* Add();

private:
    TQorStatusBar* m_bar;
};

class BREVANT280_EXPORT TQorStatusBar : public TKitStatusBar
{
    Q_OBJECT
    Q_PROPERTY(bool _StorePanels MEMBER _StorePanels)

public:
    explicit TQorStatusBar(QWidget* parent = nullptr);
    bool _StorePanels = false;
    TQorStatusBarPanels Panels() { return TQorStatusBarPanels(this); }
    // The module form's status bar holds this many panels.
    static constexpr int StandardPanelCount = 10;
    // Panels are stored when there is one and the owner is a module form, _StorePanels is
    // set or the count is not the standard one.
    bool IsPanelsStored() const;

protected:
    TStatusBarPanel* CreatePanel() override;
};

class BREVANT280_EXPORT TQorStatusBarTextPanelStyle : public TStatusBarTextPanelStyle
{
    Q_OBJECT

public:
    using TStatusBarTextPanelStyle::TStatusBarTextPanelStyle;
};

class BREVANT280_EXPORT TQorStatusBarContainerControl : public TStatusBarContainerControl
{
    Q_OBJECT

public:
    explicit TQorStatusBarContainerControl(QWidget* parent = nullptr);
    // The containers every module form's status bar has.
    static const QStringList StandardNames;
    // Left is stored when it is not 0, Visible when it is False; both only when the owner is
    // a module form or the container is none of the standard ones.
    bool IsLeftStored() const;
    bool IsVisibleStored() const;

private:
    bool storedByOwnerOrName() const;
};

class BREVANT280_EXPORT TQorStatusBarContainerPanelStyle : public TStatusBarContainerPanelStyle
{
    Q_OBJECT

public:
    // Replaces the plain container by a TQorStatusBarContainerControl owned by the status
    // bar's owner (at design time under the old container's name).
    explicit TQorStatusBarContainerPanelStyle(TStatusBarPanel* panel);
};

namespace QorControlsStatusBar {
inline const QString TextPanelStyleName = QStringLiteral("Text Panel QOR");
inline const QString ContainerPanelStyleName = QStringLiteral("Container Panel QOR");
// The package start-up registers both styles by name; the shutdown removes them.
BREVANT280_EXPORT void RegisterPanelStyles();
BREVANT280_EXPORT void UnregisterPanelStyles();
// The form-text rules of the classes above (Left and Visible of containers).
BREVANT280_EXPORT void RegisterStreamRules();
} // namespace QorControlsStatusBar
