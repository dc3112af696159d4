#pragma once
#include "QorPlatformUiExport.h"
// Menus as components. A menu item is an owned, named component with a caption, an image
// index, check, radio group and default marks and sub-items; a popup menu holds the top
// items under a root item. The Qt menu is built from the items on demand and shown as a
// separate step, so code (and tests) can inspect exactly what would be shown without
// entering a blocking exec.
//
// Item lifetime: an item is freed by its owner (Components) or by the item it is a
// sub-item of; freeing an item frees its sub-items and takes it out of its parent.
#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;

class TPopupMenu;

class QORPLATFORMUI_EXPORT TMenuItem : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    // A caption of "-" makes the item a separator line.
    bool IsLine() const { return m_caption == QLatin1String("-"); }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    // Clicking toggles Checked (or, for a radio item, checks it and clears its group).
    bool AutoCheck = false;
    // Items of one parent with RadioItem and the same GroupIndex check one another out.
    bool RadioItem = false;
    int GroupIndex = 0;
    // Shown in bold; a double click on the owning control would run it.
    bool Default = false;
    QString Hint;

    // The handler of a click; set by the item's user. The sender is the item.
    std::function<void(QObject* sender)> OnClick;

    // Sub-items, in menu order.
    int Count() const;
    TMenuItem* Item(int index) const;
    QList<TMenuItem*> Items() const;
    int IndexOf(const TMenuItem* item) const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out of this item's sub-items without freeing it.
    void Remove(TMenuItem* item);
    // Frees every sub-item.
    void Clear();
    TMenuItem* Parent() const { return m_parent.data(); }
    // Position among the parent's items; moving keeps the other items' order.
    int MenuIndex() const;
    void SetMenuIndex(int index);

    // The popup menu this item belongs to (through its parents), or nullptr.
    TPopupMenu* GetParentMenu() const;

    // The click: automatic check, then OnClick. Descendants override it for their own
    // dispatch and call this for the plain behaviour.
    virtual void Click();

private:
    friend class TPopupMenu;
    QString m_caption;
    int m_imageIndex = -1;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_visible = true;
    QPointer<TMenuItem> m_parent;
    QList<QPointer<TMenuItem>> m_items;
    QPointer<TPopupMenu> m_menu; // set on the root item of a popup menu only
};

class QORPLATFORMUI_EXPORT TPopupMenu : public TComponent
{
    Q_OBJECT

public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;

    // The invisible root; its sub-items are the menu's top items.
    TMenuItem* Items() const { return m_root; }
    TImageList* Images() const { return m_images.data(); }
    void SetImages(TImageList* images) { m_images = images; }

    // The component the menu was last popped up for.
    QObject* PopupComponent() const { return m_popupComponent.data(); }
    void SetPopupComponent(QObject* component) { m_popupComponent = component; }

    std::function<void(QObject* sender)> OnPopup;

    // Prepares the items (fires OnPopup) and shows the built menu at the screen point.
    virtual void Popup(int x, int y);
    // The preparation before showing: OnPopup. Descendants extend it.
    virtual void DoPopup(QObject* sender);

    // The Qt menu for the visible items as they are now: separators at the start, at the
    // end and after another separator are left out, an item with sub-items becomes a
    // submenu, radio items of a group share an action group, the default item is bold.
    // Triggering an action runs the item's Click inside the event boundary.
    std::unique_ptr<QMenu> BuildMenu(QWidget* parent = nullptr) const;

    // Shows a built menu; runs QMenu::exec unless a test replaced it.
    using TShowMenu = std::function<void(QMenu& menu, const QPoint& at)>;
    static void SetShowMenu(TShowMenu show);
    // The menu last shown through Popup, until the next one (for inspection).
    QMenu* LastShownMenu() const { return m_lastShown.get(); }

private:
    TMenuItem* m_root;
    QPointer<TImageList> m_images;
    QPointer<QObject> m_popupComponent;
    std::unique_ptr<QMenu> m_lastShown;
};
