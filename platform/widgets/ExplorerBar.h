#pragma once
#include "QorPlatformWidgetsExport.h"
// The explorer bar: a column of group headers, each painted in two colours with an expand
// button, whose expanded content lists its child groups and links to items. An item can be
// linked into several groups. Headers take their look from a named style repository: the
// bar's default styles and each group's custom styles, stacked (see ExplorerBarStyles).
// In edit mode groups are moved by dragging a header onto another one.
//
// Groups and items belong to the bar (Qt children); the collections keep their order,
// which is also the order of top-level groups on screen.
#include "platform/ui/Graphics.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class TExplorerBar;
class TExplorerBarItem;

// A named look: background in two colours (left to right), caption font and text colour,
// each only when assigned. Stacked styles overwrite only what they assign.
class QORPLATFORMWIDGETS_EXPORT TExplorerBarStyle : public QObject
{
    Q_OBJECT
public:
    explicit TExplorerBarStyle(QObject* parent = nullptr) : QObject(parent) {}

    QString Name() const { return objectName(); }
    bool ColorAssigned() const { return m_colorAssigned; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool Color2Assigned() const { return m_color2Assigned; }
    TColor Color2() const { return m_color2; }
    void SetColor2(TColor color);
    bool TextColorAssigned() const { return m_textColorAssigned; }
    TColor TextColor() const { return m_textColor; }
    void SetTextColor(TColor color);
    bool FontAssigned() const { return m_fontAssigned; }
    const QFont& Font() const { return m_font; }
    // size in points.
    void SetFont(const QString& family, int pointSize, bool bold = false);

private:
    TColor m_color = clBtnFace;
    TColor m_color2 = clBtnFace;
    TColor m_textColor = clWindowText;
    QFont m_font;
    bool m_colorAssigned = false;
    bool m_color2Assigned = false;
    bool m_textColorAssigned = false;
    bool m_fontAssigned = false;
};

// The styles a bar can use, in the order they were made; owns them.
class QORPLATFORMWIDGETS_EXPORT TExplorerBarStyleRepository : public QObject
{
    Q_OBJECT
public:
    explicit TExplorerBarStyleRepository(QObject* parent = nullptr) : QObject(parent) {}

    TExplorerBarStyle* Add(const QString& name);
    int Count() const { return int(m_styles.size()); }
    TExplorerBarStyle* Style(int index) const { return m_styles.value(index); }
    // The style of that name (letter case ignored), or nullptr.
    TExplorerBarStyle* FindStyle(const QString& name) const;
    // Frees every style; slots that used them fall back to what lies below.
    void Clear();

Q_SIGNALS:
    void Changed();

private:
    QList<TExplorerBarStyle*> m_styles;
};

// Style slots. Default slots belong to the bar, custom slots to a group. A header is
// painted with the default header style (the active-header style for the bar's active
// group), then the group's own header style, then, while the group is active, its active
// style and, while hot or pressed, that one's variant on top.
namespace ExplorerBarStyles {
inline constexpr int GroupHeader = 3;          // custom: the group's own header
inline constexpr int DefaultHeader = 6;        // default: every header
inline constexpr int DefaultHeaderActive = 7;  // default: the active group's header
inline constexpr int ActiveHeader = 8;         // custom: header while the group is active
inline constexpr int ActiveHeaderPressed = 9;  // custom: ... and pressed
inline constexpr int ActiveHeaderHot = 10;     // custom: ... and under the mouse
} // namespace ExplorerBarStyles

// A link target with caption, hint and image.
class QORPLATFORMWIDGETS_EXPORT TExplorerBarItem : public QObject
{
    Q_OBJECT
public:
    explicit TExplorerBarItem(QObject* parent = nullptr) : QObject(parent) {}
    ~TExplorerBarItem() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TExplorerBar* Bar() const;

private:
    QString m_caption;
    QString m_hint;
    int m_imageIndex = -1;
};

class QORPLATFORMWIDGETS_EXPORT TExplorerBarGroup : public QObject
{
    Q_OBJECT
public:
    explicit TExplorerBarGroup(QObject* parent = nullptr) : QObject(parent) {}
    ~TExplorerBarGroup() override;

    TExplorerBar* Bar() const;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool expanded);
    bool ShowExpandButton() const { return m_showExpandButton; }
    void SetShowExpandButton(bool show);
    // Has child groups or links.
    bool Expandable() const { return !m_children.isEmpty() || !m_links.isEmpty(); }

    TExplorerBarGroup* ParentGroup() const { return m_parentGroup; }
    int ChildCount() const { return int(m_children.size()); }
    TExplorerBarGroup* Child(int index) const { return m_children.value(index); }
    // Makes child the last child group of this one (taking it from its former parent);
    // ignored for a group of another bar or one this group lies inside.
    void AddChild(TExplorerBarGroup* child);
    bool IsAncestorOf(const TExplorerBarGroup* group) const;

    // Links: the items shown in this group, in order; a freed item leaves its links.
    int LinkCount() const { return int(m_links.size()); }
    TExplorerBarItem* Link(int index) const { return m_links.value(index); }
    // Links an item of the same bar (others are ignored).
    void AddLink(TExplorerBarItem* item);
    void RemoveLink(int index);
    void ClearLinks();
    int IndexOfLink(const TExplorerBarItem* item) const;

    TExplorerBarStyle* CustomStyle(int slot) const { return m_customStyles.value(slot); }
    void SetCustomStyle(int slot, TExplorerBarStyle* style);

private:
    friend class TExplorerBar;
    void Changed();

    QString m_caption;
    QString m_hint;
    bool m_expanded = true;
    bool m_showExpandButton = true;
    QPointer<TExplorerBarGroup> m_parentGroup;
    QList<TExplorerBarGroup*> m_children;
    QList<TExplorerBarItem*> m_links;
    QHash<int, QPointer<TExplorerBarStyle>> m_customStyles;
};

class QORPLATFORMWIDGETS_EXPORT TExplorerBar : public QWidget
{
    Q_OBJECT
public:
    // Drag and drop of links and groups.
    enum TDragDropFlag { fAllowDragLink = 1, fAllowDropLink = 2, fAllowDragGroup = 4, fAllowDropGroup = 8 };

    explicit TExplorerBar(QWidget* parent = nullptr);
    ~TExplorerBar() override;

    // --- collections
    // A new group at the end of the collection; with parentGroup it becomes that group's
    // last child.
    TExplorerBarGroup* AddGroup(TExplorerBarGroup* parentGroup = nullptr);
    TExplorerBarItem* AddItem();
    // Takes a group or item made elsewhere (read from stored text) into the bar, at the end.
    void AdoptGroup(TExplorerBarGroup* group);
    void AdoptItem(TExplorerBarItem* item);
    int GroupCount() const { return int(m_groups.size()); }
    TExplorerBarGroup* Group(int index) const { return m_groups.value(index); }
    int IndexOfGroup(const TExplorerBarGroup* group) const;
    // The top-level groups in collection order.
    QList<TExplorerBarGroup*> RootGroups() const;
    int ItemCount() const { return int(m_items.size()); }
    TExplorerBarItem* Item(int index) const { return m_items.value(index); }
    // Frees group with its child groups (its linked items stay).
    void DeleteGroup(TExplorerBarGroup* group);
    // Frees item and its links in every group.
    void DeleteItem(TExplorerBarItem* item);
    void ClearGroups();
    void ClearItems();
    // Moves group before target: among target's siblings, at target's place in the
    // collection. False when target lies inside group.
    bool MoveGroupBefore(TExplorerBarGroup* group, TExplorerBarGroup* target);

    // --- the active group
    TExplorerBarGroup* ActiveGroup() const { return m_activeGroup; }
    // Makes group the active one and runs the active-group step when it changed.
    void SetActiveGroup(TExplorerBarGroup* group);

    // --- options
    int DragDropFlags() const { return m_dragDropFlags; }
    void SetDragDropFlags(int flags) { m_dragDropFlags = flags; }
    bool ShowSpecialGroup() const { return m_showSpecialGroup; }
    void SetShowSpecialGroup(bool show);
    int GroupSpacing() const { return m_groupSpacing; }
    void SetGroupSpacing(int pixels);
    bool ShowGroupHints() const { return m_showGroupHints; }
    void SetShowGroupHints(bool show) { m_showGroupHints = show; }
    bool ShowLinkHints() const { return m_showLinkHints; }
    void SetShowLinkHints(bool show) { m_showLinkHints = show; }
    bool AllowChildGroups() const { return m_allowChildGroups; }
    void SetAllowChildGroups(bool allow) { m_allowChildGroups = allow; }
    TImageList* SmallImages() const { return m_smallImages; }
    void SetSmallImages(TImageList* images);

    // --- styles
    TExplorerBarStyleRepository& StyleRepository() { return *m_styles; }
    TExplorerBarStyle* DefaultStyle(int slot) const { return m_defaultStyles.value(slot); }
    void SetDefaultStyle(int slot, TExplorerBarStyle* style);
    // What a header is painted with at the moment (after stacking, see ExplorerBarStyles).
    struct THeaderLook
    {
        QColor color;
        QColor color2;
        QColor textColor;
        QFont font;
    };
    THeaderLook HeaderLook(const TExplorerBarGroup* group) const;

    // --- geometry, for hit tests and callers that place things over the bar
    QRect HeaderRect(const TExplorerBarGroup* group) const;
    QRect ExpandButtonRect(const TExplorerBarGroup* group) const;
    QRect LinkRect(const TExplorerBarGroup* group, int linkIndex) const;
    TExplorerBarGroup* GroupAt(const QPoint& pos) const;
    // The group and link index under pos; false when there is no link.
    bool LinkAt(const QPoint& pos, TExplorerBarGroup** group, int* linkIndex) const;
    // The hint shown at pos (group or link hint as the options allow), empty for none.
    QString HintAt(const QPoint& pos) const;
    // Whether group has a visible row (its ancestors are expanded).
    bool IsGroupShown(const TExplorerBarGroup* group) const;
    QSize sizeHint() const override;
    // Asks for a repaint; every change of groups, links and styles comes through here.
    virtual void Invalidate();

Q_SIGNALS:
    void GroupClicked(TExplorerBarGroup* group);
    void LinkClicked(TExplorerBarGroup* group, TExplorerBarItem* item);
    void ActiveGroupChanged();
    void GroupMoved(TExplorerBarGroup* group);

protected:
    // The classes of new groups and items.
    virtual TExplorerBarGroup* CreateGroup();
    virtual TExplorerBarItem* CreateItem();
    // A click on a group header: makes the group active and toggles its expansion when it
    // shows an expand button. Runs inside the event boundary.
    virtual void DoGroupMouseUp(TExplorerBarGroup* group);
    // The active group changed.
    virtual void DoActiveGroupChanged();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class TExplorerBarGroup;
    friend class TExplorerBarItem;
    struct TRow
    {
        TExplorerBarGroup* group = nullptr;
        int link = -1; // -1: the group's header
        int depth = 0;
        QRect rect;
    };
    void Relayout();
    void LayoutGroup(TExplorerBarGroup* group, int depth, int& y);
    int HeaderHeight(const TExplorerBarGroup* group) const;
    const TRow* RowAt(const QPoint& pos) const;
    void ForgetGroup(TExplorerBarGroup* group);
    void ForgetItem(TExplorerBarItem* item);
    void PaintHeader(QPainter& p, const TRow& row) const;
    void PaintLink(QPainter& p, const TRow& row) const;

    QList<TExplorerBarGroup*> m_groups;
    QList<TExplorerBarItem*> m_items;
    QList<TRow> m_rows;
    int m_contentHeight = 0;
    QPointer<TExplorerBarGroup> m_activeGroup;
    TExplorerBarStyleRepository* m_styles;
    QHash<int, QPointer<TExplorerBarStyle>> m_defaultStyles;
    QPointer<TImageList> m_smallImages;
    int m_dragDropFlags = 0;
    bool m_showSpecialGroup = false;
    int m_groupSpacing = 0;
    bool m_showGroupHints = false;
    bool m_showLinkHints = false;
    bool m_allowChildGroups = true;
    // Mouse state.
    QPointer<TExplorerBarGroup> m_hotGroup;
    QPointer<TExplorerBarGroup> m_pressedGroup;
    int m_pressedLink = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    QPointer<TExplorerBarGroup> m_dropTarget;
};
