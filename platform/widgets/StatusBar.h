#pragma once
#include "QorPlatformWidgetsExport.h"
// The status bar of module windows: a row of panels, each drawn by a panel style. Styles
// are known by name in a registry (the form text names the style of a panel), so a package
// can add its own kinds; the text style shows a text, the container style holds a
// container widget in which a form puts its own controls (buttons of the module bar).
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class TKitStatusBar;
class TStatusBarPanel;

// Holds the controls of a container panel; parented to the status bar.
class QORPLATFORMWIDGETS_EXPORT TStatusBarContainerControl : public QWidget
{
    Q_OBJECT

public:
    explicit TStatusBarContainerControl(QWidget* parent = nullptr);
};

class QORPLATFORMWIDGETS_EXPORT TStatusBarPanelStyle : public QObject
{
    Q_OBJECT

public:
    explicit TStatusBarPanelStyle(TStatusBarPanel* panel);
    TStatusBarPanel* Panel() const { return m_panel; }
    TKitStatusBar* StatusBar() const;
    // Places what the style shows inside the panel's rectangle.
    virtual void Layout(const QRect& rect);
    virtual void Paint(QPainter& painter, const QRect& rect);

private:
    TStatusBarPanel* m_panel;
};

class QORPLATFORMWIDGETS_EXPORT TStatusBarTextPanelStyle : public TStatusBarPanelStyle
{
    Q_OBJECT

public:
    using TStatusBarPanelStyle::TStatusBarPanelStyle;
    void Paint(QPainter& painter, const QRect& rect) override;
};

class QORPLATFORMWIDGETS_EXPORT TStatusBarContainerPanelStyle : public TStatusBarPanelStyle
{
    Q_OBJECT

public:
    // Makes a plain container parented to the status bar.
    explicit TStatusBarContainerPanelStyle(TStatusBarPanel* panel);
    ~TStatusBarContainerPanelStyle() override;
    QWidget* Container() const { return m_container.data(); }
    // Takes a new container (the style frees it with itself); the old one is freed.
    void SetContainer(QWidget* container);
    // Hands the container out without freeing it; the style has none afterwards.
    QWidget* ReleaseContainer();
    void Layout(const QRect& rect) override;

private:
    QPointer<QWidget> m_container;
};

// The registry of panel styles by name (letter case ignored).
namespace StatusBarPanelStyles {
using TFactory = std::function<TStatusBarPanelStyle*(TStatusBarPanel* panel)>;
QORPLATFORMWIDGETS_EXPORT void Register(const QString& name, TFactory factory);
QORPLATFORMWIDGETS_EXPORT void Unregister(const QString& name);
QORPLATFORMWIDGETS_EXPORT bool IsRegistered(const QString& name);
QORPLATFORMWIDGETS_EXPORT QStringList Names();
} // namespace StatusBarPanelStyles

class QORPLATFORMWIDGETS_EXPORT TStatusBarPanel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(QString PanelStyleClassName READ PanelStyleClassName WRITE SetPanelStyleClassName)

public:
    explicit TStatusBarPanel(TKitStatusBar* bar);
    ~TStatusBarPanel() override;
    TKitStatusBar* StatusBar() const { return m_bar; }
    int Index() const;
    QString Text() const { return m_text; }
    void SetText(const QString& text);
    int Width() const { return m_width; }
    void SetWidth(int width);
    // The style by its registered name; an empty name is the text style. Raises for a
    // name that is not registered.
    QString PanelStyleClassName() const { return m_styleName; }
    void SetPanelStyleClassName(const QString& name);
    TStatusBarPanelStyle* PanelStyle() const { return m_style; }

private:
    TKitStatusBar* m_bar;
    QString m_text;
    int m_width = 50;
    QString m_styleName;
    TStatusBarPanelStyle* m_style = nullptr;
};

class QORPLATFORMWIDGETS_EXPORT TKitStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit TKitStatusBar(QWidget* parent = nullptr);
    ~TKitStatusBar() override;
    int PanelCount() const { return int(m_panels.size()); }
    TStatusBarPanel* Panel(int index) const;
    // Appends a panel; a descendant's panel class comes from CreatePanel.
    TStatusBarPanel* AddPanel();
    void DeletePanel(int index);
    void ClearPanels();
    // The rectangle of a panel (the last one takes the rest of the bar).
    QRect PanelRect(int index) const;
    QSize sizeHint() const override;
    void LayoutPanels();

protected:
    virtual TStatusBarPanel* CreatePanel();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TStatusBarPanel;
    QList<TStatusBarPanel*> m_panels;
};
