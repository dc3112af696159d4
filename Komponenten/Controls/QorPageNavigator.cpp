/*
 * Turns the activation of a group in an explorer bar into a page switch, and registers the bar,
 * its groups and its items so that stored pages can create them. Header clicks, SetActiveGroup and
 * the right click in edit mode meet in DoGroupMouseUp, which decides on expanding, records the
 * active and the previous group, moves the active style and hands over to SetActive. The pages
 * themselves are shown by ShowPages, called from SetActive or DoActiveGroupChanged. The group
 * marked here (m_activeGroup) is kept apart from the kit's own ActiveGroup(). Changes to groups
 * and items end in Rebuild by way of a posted or sent message.
 */
#include "Komponenten/Controls/QorPageNavigator.h"

#include <QScopeGuard>
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Controls/QorGridSpecialColumns.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScopeGuard>
#include <mutex>

namespace {

// The sheet is the active page of its page control (a sheet outside one counts as shown).
bool pageShown(const TQorTabSheet* sheet)
{
    // A null sheet counts as shown too, so a group without an inner sheet does not look hidden to
    // SetActive.
    const TKitPageControl* control = sheet ? sheet->PageControl() : nullptr;
    return !control || control->ActivePage() == sheet;
}

void showPage(TQorTabSheet* sheet)
{
    if (TKitPageControl* control = sheet ? sheet->PageControl() : nullptr)
        control->SetActivePage(sheet);
}

// The header states that carry the active mark. Setting and clearing both loop over this list, so
// a slot added here is also taken off the previous group.
constexpr int kActiveStyleSlots[] = {ExplorerBarStyles::ActiveHeader, ExplorerBarStyles::ActiveHeaderHot,
                                     ExplorerBarStyles::ActiveHeaderPressed};

void registerClassesOnce()
{
    Messages::Reserve(WM_UPDATE_SUBITEMS);
    const QMetaObject* meta = &TQorPageNavigator::staticMetaObject;
    ClassRegistry::RegisterClass(meta, [](QObject* owner) -> QObject* {
        // The widget parent is set only when the owner is itself a widget; the component owner is
        // set separately, so a non-widget owner still owns the navigator.
        auto* navigator = new TQorPageNavigator(qobject_cast<QWidget*>(owner));
        if (owner)
            Components::SetOwner(navigator, owner);
        return navigator;
    });
    ClassRegistry::SetStreamable(meta);
    // Groups and items join their navigator through SetParentComponent.
    ClassRegistry::RegisterClass(&TQorPageNavigatorGroup::staticMetaObject, [](QObject* owner) -> QObject* {
        auto* group = new TQorPageNavigatorGroup;
        Components::SetOwner(group, owner);
        return group;
    });
    ClassRegistry::SetStreamable(&TQorPageNavigatorGroup::staticMetaObject);
    ClassRegistry::RegisterClass(&TQorPageNavigatorItem::staticMetaObject, [](QObject* owner) -> QObject* {
        auto* item = new TQorPageNavigatorItem;
        Components::SetOwner(item, owner);
        return item;
    });
    ClassRegistry::SetStreamable(&TQorPageNavigatorItem::staticMetaObject);
    QorStreamRules::AddExplicitBounds(meta);
}

} // namespace

// Called by the package start-up (and by tests that stream without it); later calls change
// nothing.
void QorPageNavigator::RegisterClasses()
{
    // The flag counts as done only when registerClassesOnce returns normally; if it throws, the
    // next call runs it again. Callers on other threads wait until the running call has finished.
    static std::once_flag once;
    std::call_once(once, registerClassesOnce);
}

// --- group

TQorPageNavigatorGroup::TQorPageNavigatorGroup(QObject* parent)
    : TExplorerBarGroup(parent)
    , m_links(TCollection::Of<TQorPageNavigatorLink>(this))
{
}

TQorPageNavigatorGroup* TQorPageNavigatorGroup::_ParentGroup() const
{
    return static_cast<TQorPageNavigatorGroup*>(ParentGroup());
}

void TQorPageNavigatorGroup::Set_ParentGroup(TQorPageNavigatorGroup* group)
{
    // A null group is ignored, so this setter cannot turn a child group back into a top-level one.
    if (group)
        group->AddChild(this);
}

TCollection* TQorPageNavigatorGroup::Links() const
{
    // Outside reading the collection mirrors the links; while reading it is filled by the
    // reader and its item references are resolved only at the end.
    if (Components::State(this) & Components::csLoading)
        return m_links;
    // The collection is refilled only when it differs from the real links, so its entries stay the
    // same objects between calls while nothing changes. With links A and B and a collection
    // holding only A, the counts 1 and 2 differ and both entries are made anew.
    bool same = m_links->Count() == LinkCount();
    for (int i = 0; same && i < LinkCount(); ++i)
        same = static_cast<TQorPageNavigatorLink*>(m_links->Item(i))->Item == Link(i);
    if (!same) {
        m_links->Clear();
        for (int i = 0; i < LinkCount(); ++i)
            static_cast<TQorPageNavigatorLink*>(m_links->Add())->Item = static_cast<TQorPageNavigatorItem*>(Link(i));
    }
    return m_links;
}

void TQorPageNavigatorGroup::Loaded()
{
    // Clearing first keeps a second call from doubling the links. Entries whose item is null are
    // skipped: three entries with one unresolved give two links, and the next call of Links
    // outside reading drops the empty entry as well.
    ClearLinks();
    for (int i = 0; i < m_links->Count(); ++i) {
        auto* link = static_cast<TQorPageNavigatorLink*>(m_links->Item(i));
        if (link->Item)
            AddLink(link->Item);
    }
}

QObject* TQorPageNavigatorGroup::ParentComponent() const
{
    return Bar();
}

void TQorPageNavigatorGroup::SetParentComponent(QObject* parent)
{
    // Called by the reader: no exception may leave it. A group read outside a navigator
    // stays a bare component of its owner.
    if (auto* navigator = qobject_cast<TQorPageNavigator*>(parent))
        navigator->AdoptGroup(this);
}

void TQorPageNavigatorGroup::SetTextNr(int value)
{
    // Setting 0, or a negative value such as -5 that becomes 0, leaves the present caption in
    // place; IsPropertyStored then lets it be stored as ordinary text again.
    m_textNr = qMax(0, value);
    if (m_textNr > 0)
        SetCaption(TavrinCommon::makeText(m_textNr, QStringLiteral("*")));
}

void TQorPageNavigatorGroup::SetTextNrHint(int value)
{
    m_textNrHint = qMax(0, value);
    if (m_textNrHint > 0)
        SetHint(TavrinCommon::makeText(m_textNrHint, QStringLiteral("*")));
}

QString TQorPageNavigatorGroup::FrameName() const
{
    if (!m_groupTabSheet)
        return {};
    for (QObject* o : Components::OwnedComponents(m_groupTabSheet)) {
        if (qobject_cast<TQorDashboardFrame*>(o))
            return o->objectName();
    }
    return {};
}

bool TQorPageNavigatorGroup::IsPropertyStored(const char* property) const
{
    // With a text number the caption can be made again from _TextNr, so storing it as well would
    // freeze the text of one moment. The hint follows its own number independently.
    if (qstrcmp(property, "Caption") == 0)
        return m_textNr == 0;
    if (qstrcmp(property, "Hint") == 0)
        return m_textNrHint == 0;
    return true;
}

// --- item

void TQorPageNavigatorItem::SetTextNr(int value)
{
    m_textNr = qMax(0, value);
    if (m_textNr > 0)
        SetCaption(TavrinCommon::makeText(m_textNr, QStringLiteral("*")));
}

TQorTabSheet* TQorPageNavigatorItem::GroupTabSheet() const
{
    TTavrinLog::Debug(QStringLiteral("TQorPageNavigatorItem._GroupTabSheet: items have no page sheet (%1)")
                          .arg(Components::FullName(Bar())));
    return nullptr;
}

QObject* TQorPageNavigatorItem::ParentComponent() const
{
    return Bar();
}

void TQorPageNavigatorItem::SetParentComponent(QObject* parent)
{
    // Any other parent is ignored, and the item then stays a component of its owner without
    // joining a bar.
    if (auto* navigator = qobject_cast<TQorPageNavigator*>(parent))
        navigator->AdoptItem(this);
}

bool TQorPageNavigatorItem::IsPropertyStored(const char* property) const
{
    if (qstrcmp(property, "Caption") == 0)
        return m_textNr == 0;
    return true;
}

// --- navigator

TQorPageNavigator::TQorPageNavigator(QWidget* parent)
    : TExplorerBar(parent)
{
    SetAllowChildGroups(true);
    SetShowGroupHints(true);
    SetShowLinkHints(true);
    SetSmallImages(TQorGridSpecialColumns::FImageListHot);
    SetShowSpecialGroup(true);
    SetGroupSpacing(10);
    Set_Editing(false);
}

void TQorPageNavigator::Set_Editing(bool on)
{
    // The drag flags are the only record of edit mode: _Editing reads them back, so changing them
    // elsewhere also switches the right-click activation.
    SetDragDropFlags(on ? fAllowDragGroup | fAllowDropGroup : 0);
}

bool TQorPageNavigator::IsPropertyStored(const char* property) const
{
    if (qstrcmp(property, "PopupMenu") == 0) {
        // No menu, or a menu without an owner, is not stored either. The comparison takes the
        // exact class name, so a derived class with its own meta object does not match.
        QObject* owner = m_popupMenu ? Components::Owner(m_popupMenu) : nullptr;
        return owner && qstrcmp(owner->metaObject()->className(), "TDashboardModul") != 0;
    }
    return true;
}

TExplorerBarGroup* TQorPageNavigator::CreateGroup()
{
    // The static casts from kit groups to TQorPageNavigatorGroup in this class depend on this
    // override; CreateItem does the same for items.
    auto* group = new TQorPageNavigatorGroup(this);
    Components::SetOwner(group, Components::Owner(this));
    return group;
}

TExplorerBarItem* TQorPageNavigator::CreateItem()
{
    auto* item = new TQorPageNavigatorItem(this);
    Components::SetOwner(item, Components::Owner(this));
    return item;
}

void TQorPageNavigator::Post()
{
    Messages::Post(this, WM_UPDATE_SUBITEMS);
}

void TQorPageNavigator::SendRebuild()
{
    Messages::Send(this, WM_UPDATE_SUBITEMS);
}

void TQorPageNavigator::Invalidate()
{
    TExplorerBar::Invalidate();
    Post();
}

bool TQorPageNavigator::event(QEvent* event)
{
    // The message is consumed here and does not reach the kit. Rebuild runs inside the event
    // boundary because Qt does not support exceptions thrown out of an event handler.
    if (TMessageEvent* message = Messages::AsMessage(event); message && message->Msg() == WM_UPDATE_SUBITEMS) {
        EventBoundary::Run([this] { Rebuild(); });
        return true;
    }
    return TExplorerBar::event(event);
}

void TQorPageNavigator::Rebuild()
{
    // A group that cannot be expanded is also folded, so it does not stay open without a button to
    // close it. The removal of posted messages has to stay behind this loop: Invalidate posts a
    // message for each change, and a rebuild that left one queued would cause the next.
    for (int i = GroupCount() - 1; i >= 0; --i) {
        TExplorerBarGroup* group = Group(i);
        const bool expandable = group->Expandable();
        group->SetShowExpandButton(expandable);
        if (!expandable)
            group->SetExpanded(false);
    }
    // The changes above invalidated the bar again, and a burst of invalidations may be
    // queued: one rebuild covers them all.
    QCoreApplication::removePostedEvents(this, WM_UPDATE_SUBITEMS);
}

void TQorPageNavigator::InitStyles()
{
    TExplorerBarStyleRepository& repo = StyleRepository();
    // Clearing also drops styles added by others, including one named StyleChildHeader, which is
    // not made here; it has to be added after this call for _AddGroup to find it.
    repo.Clear();
    TExplorerBarStyle* header = repo.Add(StyleGroupHeader);
    header->SetColor(clActiveCaption);
    header->SetColor2(clBtnFace);
    header->SetFont(QStringLiteral("Segoe UI"), 11, true);
    TExplorerBarStyle* active = repo.Add(StyleGroupHeaderActive);
    active->SetColor(clActiveCaption);
    active->SetColor2(0xC0DCC0);
    active->SetFont(QStringLiteral("Segoe UI"), 11, true);
    // This must remain the third style added, because ApplyActiveStyle fetches it by index 2 and
    // not by name.
    TExplorerBarStyle* caption = repo.Add(StyleChildCaptionActive);
    caption->SetFont(QStringLiteral("Segoe UI"), 9, true);
    caption->SetTextColor(clBlue);
    SetDefaultStyle(ExplorerBarStyles::DefaultHeader, header);
    SetDefaultStyle(ExplorerBarStyles::DefaultHeaderActive, active);
    // A group activated before this call receives the new style here, without waiting for the next
    // activation.
    if (m_activeGroup) {
        for (int slot : kActiveStyleSlots)
            m_activeGroup->SetCustomStyle(slot, caption);
    }
}

void TQorPageNavigator::ClearStyles()
{
    StyleRepository().Clear();
}

TQorPageNavigatorGroup* TQorPageNavigator::_AddGroup(TQorPageNavigatorGroup* parentGroup)
{
    auto* group = static_cast<TQorPageNavigatorGroup*>(AddGroup(parentGroup));
    if (parentGroup) {
        group->SetCustomStyle(ExplorerBarStyles::GroupHeader, StyleRepository().FindStyle(StyleChildHeader));
        group->FrameLoaded = false;
    }
    SendRebuild();
    return group;
}

TQorPageNavigatorItem* TQorPageNavigator::_AddItem(TQorPageNavigatorGroup* parentGroup)
{
    // Without a parent group the item goes to the last group of the bar, for example index 2 of 3;
    // an empty bar gets a group first.
    TExplorerBarGroup* group = parentGroup;
    if (!group)
        group = GroupCount() > 0 ? Group(GroupCount() - 1) : AddGroup();
    auto* item = static_cast<TQorPageNavigatorItem*>(AddItem());
    try {
        group->AddLink(item);
    } catch (...) {
        // An item that could not be linked is deleted, since no group would show it.
        delete item;
        const QString name = Components::FullName(this);
        TQorExceptionHelper::InsertStackInfo((name.isEmpty() ? QStringLiteral("TQorPageNavigator") : name)
                                             + QStringLiteral("._AddItem"));
    }
    SendRebuild();
    return item;
}

void TQorPageNavigator::_ClearGroups(TQorPageNavigatorGroup* parentGroup)
{
    if (parentGroup) {
        // Counting down keeps the remaining indexes valid while each removal shortens the list.
        for (int i = parentGroup->ChildCount() - 1; i >= 0; --i)
            _RemoveGroup(static_cast<TQorPageNavigatorGroup*>(parentGroup->Child(i)));
    } else {
        ClearGroups();
        ClearItems();
    }
    Post();
}

void TQorPageNavigator::_ClearItems(TQorPageNavigatorGroup* parentGroup)
{
    if (parentGroup) {
        for (int i = parentGroup->LinkCount() - 1; i >= 0; --i) {
            // The item is fetched before its link goes, because afterwards index i no longer leads
            // to it. The items themselves are deleted, not just the links.
            TExplorerBarItem* item = parentGroup->Link(i);
            parentGroup->RemoveLink(i);
            DeleteItem(item);
        }
    } else {
        for (int i = 0; i < GroupCount(); ++i)
            Group(i)->ClearLinks();
        ClearItems();
    }
    Post();
}

void TQorPageNavigator::_RemoveGroup(TQorPageNavigatorGroup* group)
{
    if (!group)
        return;
    // The items must go before the group: they are reached through its links, which are lost with
    // it.
    _ClearItems(group);
    DeleteGroup(group);
    m_activeGroup = nullptr;
    Post();
}

void TQorPageNavigator::_RemoveItem(TQorPageNavigatorItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < GroupCount(); ++i) {
        TExplorerBarGroup* group = Group(i);
        // The index is looked up again after every removal because positions shift and a group may
        // link the item more than once. With links A, B, A, removing A finds index 0, then 1, then
        // -1. Only when no group refers to the item is it deleted.
        for (int link = group->IndexOfLink(item); link >= 0; link = group->IndexOfLink(item))
            group->RemoveLink(link);
    }
    DeleteItem(item);
    Post();
}

int TQorPageNavigator::GetGroupCount(TQorPageNavigatorGroup* parentGroup) const
{
    // Without a parent only top-level groups are counted, whereas the kit's GroupCount() is used
    // elsewhere for the whole bar. Indexes for GetGroup must come from this count.
    return parentGroup ? parentGroup->ChildCount() : int(RootGroups().size());
}

TQorPageNavigatorGroup* TQorPageNavigator::GetGroup(int index, TQorPageNavigatorGroup* parentGroup) const
{
    // Among the top-level groups an index out of range gives nullptr.
    TExplorerBarGroup* group = parentGroup ? parentGroup->Child(index) : RootGroups().value(index);
    return static_cast<TQorPageNavigatorGroup*>(group);
}

int TQorPageNavigator::GetItemCount(TQorPageNavigatorGroup* parentGroup) const
{
    return parentGroup ? parentGroup->LinkCount() : 0;
}

TQorPageNavigatorItem* TQorPageNavigator::GetItem(int index, TQorPageNavigatorGroup* parentGroup) const
{
    return parentGroup ? static_cast<TQorPageNavigatorItem*>(parentGroup->Link(index)) : nullptr;
}

void TQorPageNavigator::SetActiveGroup(TQorPageNavigatorGroup* value)
{
    if (!value)
        return;
    // Activating the group that is already active makes both fields equal; ApplyActiveStyle checks
    // for that and does not strip the style.
    m_activeGroupPrev = m_activeGroup;
    m_activeGroup = value;
    // Made active by a call, not by a click on its header: the header click's folding does
    // not apply, so an open group whose page is shown already stays open.
    const bool before = m_activatedByCall;
    // The old value is restored, not simply false, so a GroupClicked handler that activates
    // another group leaves the outer call's mode intact. The scope guard also restores it when an
    // exception passes.
    m_activatedByCall = true;
    const auto restore = qScopeGuard([this, before] { m_activatedByCall = before; });
    DoGroupMouseUp(value);
}

void TQorPageNavigator::SetActiveGroupOnStartup(TQorPageNavigatorGroup* group)
{
    m_activeGroupOnStartup = group;
    // A group without a sheet is only remembered. The pending flag does not name a group: it makes
    // the next activation of any group expand it, even if its page is already shown, and
    // DoGroupMouseUp then clears it.
    if (!group || group->GroupTabSheet())
        SetActiveGroup(group);
    else
        m_doActiveOnStartupLater = true;
}

void TQorPageNavigator::mousePressEvent(QMouseEvent* event)
{
    // The kit handles the press first. Activation through SetActiveGroup then avoids the folding
    // of a header click.
    TExplorerBar::mousePressEvent(event);
    if (!_Editing() || event->button() != Qt::RightButton)
        return;
    if (auto* group = qobject_cast<TQorPageNavigatorGroup*>(GroupAt(event->position().toPoint())))
        EventBoundary::Run([&] { SetActiveGroup(group); });
}

void TQorPageNavigator::DoGroupMouseUp(TExplorerBarGroup* kitGroup)
{
    auto* group = qobject_cast<TQorPageNavigatorGroup*>(kitGroup);
    // This has to be worked out before the activation below, which can show the page through
    // DoActiveGroupChanged; asked afterwards, the page would count as shown and the group would
    // stay folded.
    const bool expand = (group && group->GroupTabSheet() && !pageShown(group->GroupTabSheet()))
                        || m_doActiveOnStartupLater;
    // Handlers of the click may delete the group, so it is touched again only while this pointer
    // is still set. A null group ends at the same check.
    QPointer<TExplorerBarGroup> guard = kitGroup;
    if (m_activatedByCall) {
        TExplorerBar::SetActiveGroup(kitGroup);
        if (guard)
            Q_EMIT GroupClicked(kitGroup);
    } else {
        TExplorerBar::DoGroupMouseUp(kitGroup);
    }
    if (!guard)
        return;
    if (expand && kitGroup->Expandable())
        kitGroup->SetExpanded(true);
    m_doActiveOnStartupLater = false;
    if (!group)
        return;
    // After SetActiveGroup the fields are already set and nothing moves here; after a click on B
    // while A is active, A becomes the previous group and B the active one. This must precede
    // ApplyActiveStyle, which reads both fields.
    if (group != m_activeGroup) {
        m_activeGroupPrev = m_activeGroup;
        m_activeGroup = group;
    }
    ApplyActiveStyle();
    SetActive(group);
}

void TQorPageNavigator::ApplyActiveStyle()
{
    // Without the styles of InitStyles there is nothing to apply.
    TExplorerBarStyle* caption = StyleRepository().Style(2);
    if (m_activeGroupPrev && m_activeGroupPrev != m_activeGroup) {
        // A null custom style returns the header to the bar's default. This is done even when
        // there is no caption style to give to the new group.
        for (int slot : kActiveStyleSlots)
            m_activeGroupPrev->SetCustomStyle(slot, nullptr);
    }
    if (m_activeGroup && caption) {
        for (int slot : kActiveStyleSlots)
            m_activeGroup->SetCustomStyle(slot, caption);
    }
}

void TQorPageNavigator::ShowPages(TQorPageNavigatorGroup* group)
{
    if (!group)
        return;
    // The outer page comes first and the inner sheet second, so if both sit in the same page
    // control the inner sheet is the one left showing. A sheet outside a page control is passed
    // over.
    if (TQorTabSheet* sheet = group->GroupTabSheet())
        showPage(sheet);
    if (TQorTabSheet* sheet = group->SubTabSheet())
        showPage(sheet);
}

void TQorPageNavigator::SetActive(TQorPageNavigatorGroup* group)
{
    if (!group)
        return;
    if (group->ParentGroup()) {
        // The qualified name is essential: the class's own SetActiveGroup hides the kit's, and
        // calling it here would run DoGroupMouseUp and come back to SetActive without end.
        TExplorerBar::SetActiveGroup(group);
        if (!pageShown(group->GroupTabSheet()) || !pageShown(group->SubTabSheet()) || ActiveGroup() != group)
            ShowPages(group);
    } else if (ActiveGroup() == group) {
        // The kit's active group does not change in this case, so no change notice can be relied
        // on to show the pages. It covers a click on the active header after another page was
        // brought to the front. In the last branch the pages are left to DoActiveGroupChanged.
        ShowPages(group);
    } else {
        TExplorerBar::SetActiveGroup(group);
    }
}

void TQorPageNavigator::DoActiveGroupChanged()
{
    // The cast gives null when the kit has no active group, and the pages then stay as they are.
    if (auto* group = qobject_cast<TQorPageNavigatorGroup*>(ActiveGroup()))
        ShowPages(group);
}
