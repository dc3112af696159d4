#pragma once
#include "Brevant280Export.h"
// The navigation bar of dashboard forms: an explorer bar whose groups stand for pages.
// A group names the tab sheet of its page and optionally an inner sheet; clicking it
// shows both, marks it as the active group with its own header style and expands it when
// its page was not shown yet. Whenever the bar is invalidated a self-posted message works
// out again which groups can be expanded; a burst of invalidations ends in one rebuild.
// In the dashboard forms the navigator is "DashboardMenu" inside "DashboardMenuFrame",
// and the group of page N is named "menu_" + N.
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StoredCondition.h"
#include "platform/widgets/ExplorerBar.h"

#include <QPointer>

class TQorPageNavigator;
class TQorPageNavigatorItem;

// One link of a group as stored text keeps it: the item by name.
class BREVANT280_EXPORT TQorPageNavigatorLink : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TQorPageNavigatorItem* Item MEMBER Item)
public:
    explicit TQorPageNavigatorLink(QObject* parent = nullptr) : QObject(parent) {}
    QPointer<TQorPageNavigatorItem> Item;
};

// Groups and items are components of the navigator's owner, so a stored page holds them;
// in stored text they stand inside their navigator.
class BREVANT280_EXPORT TQorPageNavigatorGroup : public TExplorerBarGroup, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(int _TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(int _TextNrHint READ TextNrHint WRITE SetTextNrHint)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(TQorTabSheet* _GroupTabSheet READ GroupTabSheet WRITE SetGroupTabSheet)
    Q_PROPERTY(TQorTabSheet* _SubTabSheet READ SubTabSheet WRITE SetSubTabSheet)
    Q_PROPERTY(TQorPageNavigatorGroup* _ParentGroup READ _ParentGroup WRITE Set_ParentGroup)
    Q_PROPERTY(TCollection* Links READ Links)
    Q_PROPERTY(int SmallImageIndex READ SmallImageIndex WRITE SetSmallImageIndex)

public:
    explicit TQorPageNavigatorGroup(QObject* parent = nullptr);

    // The group's picture among the navigator's small images; -1: none.
    int SmallImageIndex() const { return m_smallImageIndex; }
    void SetSmallImageIndex(int index) { m_smallImageIndex = index; }

    // The group this one is a child group of (nullptr: a top-level group).
    TQorPageNavigatorGroup* _ParentGroup() const;
    void Set_ParentGroup(TQorPageNavigatorGroup* group);
    // The links as stored text writes and reads them; while the group is read they are
    // taken over once the item names are resolved (Loaded).
    TCollection* Links() const;
    Q_INVOKABLE void Loaded();
    Q_INVOKABLE QObject* ParentComponent() const;
    Q_INVOKABLE void SetParentComponent(QObject* parent);

    // Above 0 the caption (hint) becomes the UI text of that number; negative becomes 0.
    int TextNr() const { return m_textNr; }
    void SetTextNr(int value);
    int TextNrHint() const { return m_textNrHint; }
    void SetTextNrHint(int value);

    // The page's sheet and an inner sheet shown after it; cleared when the sheet goes.
    TQorTabSheet* GroupTabSheet() const { return m_groupTabSheet; }
    void SetGroupTabSheet(TQorTabSheet* sheet) { m_groupTabSheet = sheet; }
    TQorTabSheet* SubTabSheet() const { return m_subTabSheet; }
    void SetSubTabSheet(TQorTabSheet* sheet) { m_subTabSheet = sheet; }

    // Set by the dashboard module once the page frame is loaded.
    bool FrameLoaded = false;
    // Kept for the dashboard module.
    QString OriginalHash;
    // The name of the first dashboard frame the group's sheet owns; empty without one.
    QString FrameName() const;

    // Caption and hint are stored only without a text number.
    bool IsPropertyStored(const char* property) const override;

private:
    int m_textNr = 0;
    int m_textNrHint = 0;
    int m_smallImageIndex = -1;
    QPointer<TQorTabSheet> m_groupTabSheet;
    QPointer<TQorTabSheet> m_subTabSheet;
    TCollection* m_links;
};

class BREVANT280_EXPORT TQorPageNavigatorItem : public TExplorerBarItem, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(int _TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TQorTabSheet* _SubTabSheet READ SubTabSheet WRITE SetSubTabSheet)
    Q_PROPERTY(TQorTabSheet* _GroupTabSheet READ GroupTabSheet STORED false)
    // The link's picture among the navigator's small images; -1: none.
    Q_PROPERTY(int SmallImageIndex READ ImageIndex WRITE SetImageIndex)

public:
    explicit TQorPageNavigatorItem(QObject* parent = nullptr) : TExplorerBarItem(parent) {}

    int TextNr() const { return m_textNr; }
    void SetTextNr(int value);
    TQorTabSheet* SubTabSheet() const { return m_subTabSheet; }
    void SetSubTabSheet(TQorTabSheet* sheet) { m_subTabSheet = sheet; }
    // Items have no page sheet of their own: always nullptr (noted in the debug log, since
    // the property inspector and the writer read every property).
    TQorTabSheet* GroupTabSheet() const;

    Q_INVOKABLE QObject* ParentComponent() const;
    Q_INVOKABLE void SetParentComponent(QObject* parent);

    bool IsPropertyStored(const char* property) const override;

private:
    int m_textNr = 0;
    QPointer<TQorTabSheet> m_subTabSheet;
};

class BREVANT280_EXPORT TQorPageNavigator : public TExplorerBar, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(TQorPageNavigatorGroup* _ActiveGroupOnStartup READ ActiveGroupOnStartup WRITE SetActiveGroupOnStartup)
    Q_PROPERTY(TPopupMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)

public:
    // Styles made by InitStyles, in this order.
    static inline const QString StyleGroupHeader = QStringLiteral("Style_GroupHeader");
    static inline const QString StyleGroupHeaderActive = QStringLiteral("Style_GroupHeaderActive");
    static inline const QString StyleChildCaptionActive = QStringLiteral("Style_ChildCaptionActive");
    // The header style of child groups made by _AddGroup, when the repository has it.
    static inline const QString StyleChildHeader = QStringLiteral("Style_PageNavigator_HeaderActive");

    explicit TQorPageNavigator(QWidget* parent = nullptr);

    // --- the active group (not the kit's: the one marked with the active style)
    TQorPageNavigatorGroup* _ActiveGroup() const { return m_activeGroup; }
    TQorPageNavigatorGroup* ActiveGroupPrev() const { return m_activeGroupPrev; }
    // A group becomes the active one and is clicked; nullptr does nothing.
    void SetActiveGroup(TQorPageNavigatorGroup* value);
    TQorPageNavigatorGroup* ActiveGroupOnStartup() const { return m_activeGroupOnStartup; }
    // Activates the group at once when it has its sheet (or is nullptr); otherwise the
    // next group click counts as the start-up activation.
    void SetActiveGroupOnStartup(TQorPageNavigatorGroup* group);
    bool ActivationOnStartupPending() const { return m_doActiveOnStartupLater; }

    // In edit mode groups are dragged and dropped and a right click activates a group.
    bool _Editing() const { return DragDropFlags() & fAllowDragGroup; }
    void Set_Editing(bool on);

    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu) { m_popupMenu = menu; }

    // Repaints and posts the rebuild message.
    void Invalidate() override;
    void InitStyles();
    void ClearStyles();

    // --- groups and items
    TQorPageNavigatorGroup* _AddGroup(TQorPageNavigatorGroup* parentGroup = nullptr);
    TQorPageNavigatorItem* _AddItem(TQorPageNavigatorGroup* parentGroup = nullptr);
    void _ClearGroups(TQorPageNavigatorGroup* parentGroup = nullptr);
    void _ClearItems(TQorPageNavigatorGroup* parentGroup = nullptr);
    void _RemoveGroup(TQorPageNavigatorGroup* group);
    void _RemoveItem(TQorPageNavigatorItem* item);
    int GetGroupCount(TQorPageNavigatorGroup* parentGroup = nullptr) const;
    TQorPageNavigatorGroup* GetGroup(int index, TQorPageNavigatorGroup* parentGroup = nullptr) const;
    int GetItemCount(TQorPageNavigatorGroup* parentGroup) const;
    TQorPageNavigatorItem* GetItem(int index, TQorPageNavigatorGroup* parentGroup) const;

    // Shows a group's pages as the group click does (child groups, the kit's active group).
    void SetActive(TQorPageNavigatorGroup* group);
    void DoRegisterComponent(QObject* sender) { Q_EMIT OnRegisterComponent(sender); }

    // The menu is stored unless it belongs to a dashboard module form.
    bool IsPropertyStored(const char* property) const override;

Q_SIGNALS:
    void OnRegisterComponent(QObject* sender);

protected:
    TExplorerBarGroup* CreateGroup() override;
    TExplorerBarItem* CreateItem() override;
    void DoGroupMouseUp(TExplorerBarGroup* group) override;
    void DoActiveGroupChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Rebuild();
    void ShowPages(TQorPageNavigatorGroup* group);
    void ApplyActiveStyle();
    void Post();
    void SendRebuild();

    QPointer<TQorPageNavigatorGroup> m_activeGroup;
    QPointer<TQorPageNavigatorGroup> m_activeGroupPrev;
    QPointer<TQorPageNavigatorGroup> m_activeGroupOnStartup;
    bool m_doActiveOnStartupLater = false;
    bool m_activatedByCall = false;
    QPointer<TPopupMenu> m_popupMenu;
};
