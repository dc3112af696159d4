/*
 * Keeps a tree of menu items and turns it into a fresh QMenu for each popup. Popup fires OnPopup
 * first, so a handler can still change the items, then builds the menu from the visible ones and
 * hands it to the replacement function or to exec. A triggered action leads back to its item's
 * Click. Insert, Remove and the destructor keep the parent and child links in step; later changes
 * to an item do not reach a menu already built.
 */
#include "platform/ui/Menus.h"
#include "platform/ui/Application.h"

#include "platform/ui/EventBoundary.h"
#include "platform/ui/Graphics.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>

// ------------------------------------------------------------------ TMenuItem

TMenuItem::TMenuItem(QObject* owner)
    : TComponent(owner)
{
}

TMenuItem::~TMenuItem()
{
    if (m_parent)
        m_parent->m_items.removeIf([this](const QPointer<TMenuItem>& p) { return p.isNull() || p.data() == this; });
    // Sub-items go with the item, as the menu tree is one unit for its users.
    const auto items = m_items;
    // The list is emptied and each child's parent link cut before the delete, so a child's
    // destructor does not search this item again. The guarded pointers skip children that an
    // earlier delete in the loop has freed.
    m_items.clear();
    for (const QPointer<TMenuItem>& item : items) {
        if (item) {
            item->m_parent = nullptr;
            delete item.data();
        }
    }
}

void TMenuItem::SetChecked(bool checked)
{
    m_checked = checked;
    // Unchecking leaves the siblings alone, so a group may have no checked item. Siblings are
    // written directly, without another round of SetChecked.
    if (checked && RadioItem && m_parent) {
        for (TMenuItem* sibling : m_parent->Items())
            if (sibling != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex)
                sibling->m_checked = false;
    }
}

int TMenuItem::Count() const
{
    return int(Items().size());
}

QList<TMenuItem*> TMenuItem::Items() const
{
    QList<TMenuItem*> result;
    result.reserve(m_items.size());
    for (const QPointer<TMenuItem>& item : m_items)
        if (item)
            result.append(item.data());
    return result;
}

TMenuItem* TMenuItem::Item(int index) const
{
    const QList<TMenuItem*> items = Items();
    // The index counts live items: with three of them, 0 to 2 are valid, and an empty item rejects
    // every index.
    if (index < 0 || index >= items.size())
        throw EComponentError(QStringLiteral("Menüeintrag %1 außerhalb von 0..%2").arg(index).arg(items.size() - 1));
    return items.at(index);
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    return int(Items().indexOf(const_cast<TMenuItem*>(item)));
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item)
        return;
    // An item has one parent at a time; to move it, call Remove first, as SetMenuIndex does.
    if (item == this || item->m_parent)
        throw EComponentError(QStringLiteral("Menüeintrag %1 ist bereits eingefügt").arg(item->objectName()));
    // Dead entries go before the index is clamped, so it counts live items. With two items, index
    // 5 becomes 2 and appends; a negative index inserts at the front.
    m_items.removeIf([](const QPointer<TMenuItem>& p) { return p.isNull(); });
    index = qBound(0, index, int(m_items.size()));
    m_items.insert(index, item);
    item->m_parent = this;
}

void TMenuItem::Remove(TMenuItem* item)
{
    if (!item || item->m_parent != this)
        return;
    m_items.removeIf([item](const QPointer<TMenuItem>& p) { return p.isNull() || p.data() == item; });
    item->m_parent = nullptr;
}

void TMenuItem::Clear()
{
    // Items returns a copy, so the loop is not disturbed when each item's destructor takes it out
    // of m_items.
    for (TMenuItem* item : Items())
        delete item;
}

int TMenuItem::MenuIndex() const
{
    return m_parent ? m_parent->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(int index)
{
    TMenuItem* parent = m_parent.data();
    if (!parent)
        return;
    // Insert refuses an item that has a parent, so it is taken out first and the index means the
    // position after removal: in A, B, C, moving A to 2 gives B, C, A.
    parent->Remove(this);
    parent->Insert(index, this);
}

TPopupMenu* TMenuItem::GetParentMenu() const
{
    // Only the root knows its popup menu, so the search climbs to the top; a tree without a popup
    // menu gives nullptr.
    const TMenuItem* item = this;
    while (item->m_parent)
        item = item->m_parent.data();
    return item->m_menu.data();
}

void TMenuItem::Click()
{
    // The mark changes before the handler runs, so the handler sees the new state. A radio item
    // clicked again stays checked.
    if (AutoCheck || RadioItem)
        SetChecked(RadioItem ? true : !m_checked);
    // A handler may free its own item (and with it OnClick): the call runs on a copy.
    if (const auto handler = OnClick)
        handler(this);
}

// ------------------------------------------------------------------ TPopupMenu

namespace {
TPopupMenu::TShowMenu& showMenu()
{
    static TPopupMenu::TShowMenu show;
    return show;
}

void addItems(QMenu& menu, const TMenuItem& parent, const TImageList* images)
{
    // The groups belong to one call, and each submenu is a call of its own, so equal GroupIndex
    // values on different levels do not affect each other.
    QHash<int, QActionGroup*> groups;
    bool lastWasLine = true; // no separator at the start
    // The last separator added while no item has followed it. For "-", A, "-", "-", B, "-" the
    // first and fourth entries add nothing, B confirms the separator after A, and the last one is
    // removed after the loop. Hidden items are skipped earlier and so do not count as content
    // between lines.
    QAction* pendingLine = nullptr;
    for (TMenuItem* item : parent.Items()) {
        if (!item->Visible())
            continue;
        if (item->IsLine()) {
            if (!lastWasLine)
                pendingLine = menu.addSeparator();
            lastWasLine = true;
            continue;
        }
        lastWasLine = false;
        pendingLine = nullptr;
        QAction* action = nullptr;
        if (item->Count() > 0) {
            QMenu* sub = menu.addMenu(item->Caption());
            addItems(*sub, *item, images);
            action = sub->menuAction();
        } else {
            action = menu.addAction(item->Caption());
            // The built menu can outlive the item; a trigger then does nothing.
            QPointer<TMenuItem> guarded(item);
            QObject::connect(action, &QAction::triggered, action, [guarded] {
                EventBoundary::Run([&] {
                    if (guarded)
                        guarded->Click();
                });
            });
        }
        action->setObjectName(item->objectName());
        action->setEnabled(item->Enabled());
        action->setToolTip(item->Hint);
        if (item->Checked() || item->AutoCheck || item->RadioItem) {
            action->setCheckable(true);
            action->setChecked(item->Checked());
        }
        if (item->RadioItem) {
            QActionGroup*& group = groups[item->GroupIndex];
            if (!group)
                group = new QActionGroup(&menu);
            group->addAction(action);
        }
        if (item->Default) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        // An index outside the image list, such as the initial -1, leaves the action without an
        // icon.
        if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count())
            action->setIcon(images->Icon(item->ImageIndex()));
    }
    if (pendingLine) // no separator at the end
        menu.removeAction(pendingLine);
}
} // namespace

TPopupMenu::TPopupMenu(QObject* owner)
    : TComponent(owner)
    , m_root(new TMenuItem(this))
{
    m_root->m_menu = this;
}

TPopupMenu::~TPopupMenu()
{
    m_lastShown.reset();
    delete m_root;
}

void TPopupMenu::DoPopup(QObject* sender)
{
    if (OnPopup)
        OnPopup(sender ? sender : this);
}

void TPopupMenu::Popup(int x, int y)
{
    DoPopup(this);
    // This frees the menu shown before; the new one stays alive after exec for LastShownMenu.
    m_lastShown = BuildMenu();
    if (showMenu())
        showMenu()(*m_lastShown, QPoint(x, y));
    else if (!QorApplication::Unattended()) // nobody could choose: an unattended run never waits
        m_lastShown->exec(QPoint(x, y));
}

// The caller owns the result. With a parent given, it must be released before the parent is
// destroyed, as Qt would delete it too.
std::unique_ptr<QMenu> TPopupMenu::BuildMenu(QWidget* parent) const
{
    auto menu = std::make_unique<QMenu>(parent);
    menu->setObjectName(objectName());
    addItems(*menu, *m_root, m_images.data());
    return menu;
}

void TPopupMenu::SetShowMenu(TShowMenu show)
{
    showMenu() = std::move(show);
}
