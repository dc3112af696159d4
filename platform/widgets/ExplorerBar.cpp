/*
 * Keeps groups and items in ordered lists, flattens the expanded part of the group tree into a
 * list of row rectangles, and uses these rows for painting, hit tests and hints alike. A change
 * that affects the rows runs Relayout before Invalidate, because painting reads the stored rows.
 * Groups and items report their own destruction to the bar, which then removes the raw pointers to
 * them from its lists and rows. The mouse handlers record a press and act at the release, as a
 * click or as the end of a drag.
 */
#include "platform/widgets/ExplorerBar.h"
#include "platform/ui/EventBoundary.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

namespace {
constexpr int kMargin = 4;
constexpr int kIndent = 12;
constexpr int kButtonSize = 16;
constexpr int kLinkIndent = 8;
} // namespace

// --- styles

void TExplorerBarStyle::SetColor(TColor color)
{
    // The flag is needed because the colour alone can't show whether it was set: assigning the
    // default clBtnFace still counts as assigned and overwrites the styles below.
    m_color = color;
    m_colorAssigned = true;
}

void TExplorerBarStyle::SetColor2(TColor color)
{
    m_color2 = color;
    m_color2Assigned = true;
}

void TExplorerBarStyle::SetTextColor(TColor color)
{
    m_textColor = color;
    m_textColorAssigned = true;
}

void TExplorerBarStyle::SetFont(const QString& family, int pointSize, bool bold)
{
    m_font = QFont(family, pointSize);
    m_font.setBold(bold);
    m_fontAssigned = true;
}

// The repository owns the style as its QObject parent. Names are not checked for duplicates;
// FindStyle returns the one added first.
TExplorerBarStyle* TExplorerBarStyleRepository::Add(const QString& name)
{
    auto* style = new TExplorerBarStyle(this);
    style->setObjectName(name);
    m_styles.append(style);
    Q_EMIT Changed();
    return style;
}

TExplorerBarStyle* TExplorerBarStyleRepository::FindStyle(const QString& name) const
{
    for (TExplorerBarStyle* style : m_styles) {
        if (style->Name().compare(name, Qt::CaseInsensitive) == 0)
            return style;
    }
    return nullptr;
}

void TExplorerBarStyleRepository::Clear()
{
    // The list is emptied before the styles are freed, so nobody can reach a dying style through
    // it. The slots hold QPointers, which become null by themselves; Changed then makes the bar
    // lay out again, as header fonts may differ.
    const QList<TExplorerBarStyle*> styles = std::exchange(m_styles, {});
    qDeleteAll(styles);
    Q_EMIT Changed();
}

// --- items

TExplorerBarItem::~TExplorerBarItem()
{
    if (TExplorerBar* bar = Bar())
        bar->ForgetItem(this);
}

// The bar is found through the QObject parent, so there is no second pointer to keep in step. The
// result is nullptr for an item that has no parent yet or a parent of another class.
TExplorerBar* TExplorerBarItem::Bar() const
{
    return qobject_cast<TExplorerBar*>(parent());
}

void TExplorerBarItem::SetCaption(const QString& caption)
{
    // A repaint is enough here: the height of a link row depends on the bar's font, not on the
    // caption.
    m_caption = caption;
    if (TExplorerBar* bar = Bar())
        bar->update();
}

void TExplorerBarItem::SetImageIndex(int index)
{
    m_imageIndex = index;
    if (TExplorerBar* bar = Bar())
        bar->update();
}

// --- groups

TExplorerBarGroup::~TExplorerBarGroup()
{
    if (TExplorerBar* bar = Bar())
        bar->ForgetGroup(this);
}

TExplorerBar* TExplorerBarGroup::Bar() const
{
    return qobject_cast<TExplorerBar*>(parent());
}

// The common end of the setters that can alter rows. Without a bar it does nothing, so a group can
// be filled before it is adopted.
void TExplorerBarGroup::Changed()
{
    if (TExplorerBar* bar = Bar()) {
        bar->Relayout();
        bar->Invalidate();
    }
}

void TExplorerBarGroup::SetCaption(const QString& caption)
{
    m_caption = caption;
    Changed();
}

void TExplorerBarGroup::SetExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Changed();
}

void TExplorerBarGroup::SetShowExpandButton(bool show)
{
    if (m_showExpandButton == show)
        return;
    m_showExpandButton = show;
    Changed();
}

void TExplorerBarGroup::AddChild(TExplorerBarGroup* child)
{
    // Refusing an ancestor keeps the groups a tree; a cycle would make LayoutGroup recurse without
    // end. Two groups without a bar compare equal here, so they can be nested before adoption.
    if (!child || child == this || child->IsAncestorOf(this) || child->Bar() != Bar())
        return;
    // Taking the child out first keeps it from being listed twice. If it is already a child of
    // this group, the call moves it to the end.
    if (child->m_parentGroup)
        child->m_parentGroup->m_children.removeAll(child);
    child->m_parentGroup = this;
    m_children.append(child);
    Changed();
}

// The walk starts at the parent, so a group is not its own ancestor, and nullptr gives false.
bool TExplorerBarGroup::IsAncestorOf(const TExplorerBarGroup* group) const
{
    for (const TExplorerBarGroup* g = group ? group->ParentGroup() : nullptr; g; g = g->ParentGroup()) {
        if (g == this)
            return true;
    }
    return false;
}

void TExplorerBarGroup::AddLink(TExplorerBarItem* item)
{
    // Only the bar's own items: it drops their links when they go.
    if (!item || !Bar() || item->Bar() != Bar())
        return;
    // The same item may be linked more than once in a group; IndexOfLink then finds the first of
    // these links.
    m_links.append(item);
    Changed();
}

void TExplorerBarGroup::RemoveLink(int index)
{
    if (index < 0 || index >= m_links.size())
        return;
    m_links.removeAt(index);
    Changed();
}

void TExplorerBarGroup::ClearLinks()
{
    m_links.clear();
    Changed();
}

int TExplorerBarGroup::IndexOfLink(const TExplorerBarItem* item) const
{
    return int(m_links.indexOf(const_cast<TExplorerBarItem*>(item)));
}

void TExplorerBarGroup::SetCustomStyle(int slot, TExplorerBarStyle* style)
{
    // Passing nullptr empties the slot. The slot doesn't own the style: it holds a QPointer, which
    // reads as nullptr once the style is freed.
    if (style)
        m_customStyles.insert(slot, style);
    else
        m_customStyles.remove(slot);
    Changed();
}

// --- the bar

TExplorerBar::TExplorerBar(QWidget* parent)
    : QWidget(parent)
    , m_styles(new TExplorerBarStyleRepository(this))
{
    // Without tracking, move events would arrive only while a button is down and the hot header
    // could not follow the mouse.
    setMouseTracking(true);
    // Qt then skips erasing the background, which obliges paintEvent to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_styles, &TExplorerBarStyleRepository::Changed, this, [this] {
        Relayout();
        Invalidate();
    });
}

TExplorerBar::~TExplorerBar()
{
    // Groups and items tell the bar when they go; they go while it is still a bar.
    const QList<TExplorerBarGroup*> groups = m_groups;
    // Copies are needed because each destructor calls back and removes its object from the member
    // list.
    const QList<TExplorerBarItem*> items = m_items;
    qDeleteAll(groups);
    qDeleteAll(items);
}

TExplorerBarGroup* TExplorerBar::CreateGroup()
{
    return new TExplorerBarGroup(this);
}

TExplorerBarItem* TExplorerBar::CreateItem()
{
    return new TExplorerBarItem(this);
}

TExplorerBarGroup* TExplorerBar::AddGroup(TExplorerBarGroup* parentGroup)
{
    TExplorerBarGroup* group = CreateGroup();
    // Set again in case an overridden CreateGroup chose another parent. It has to come before
    // AddChild, which compares the bars of both groups.
    group->setParent(this);
    m_groups.append(group);
    // When child groups are not allowed, the new group stays at the top level and the parent is
    // ignored.
    if (parentGroup && m_allowChildGroups)
        parentGroup->AddChild(group);
    Relayout();
    Invalidate();
    return group;
}

TExplorerBarItem* TExplorerBar::AddItem()
{
    TExplorerBarItem* item = CreateItem();
    item->setParent(this);
    // No layout is needed yet: an item gets a row only when a group links to it.
    m_items.append(item);
    return item;
}

void TExplorerBar::AdoptGroup(TExplorerBarGroup* group)
{
    // A group already in the collection is left where it is. Child groups of an adopted group are
    // not added to the collection along with it.
    if (!group || m_groups.contains(group))
        return;
    group->setParent(this);
    m_groups.append(group);
    Relayout();
    Invalidate();
}

void TExplorerBar::AdoptItem(TExplorerBarItem* item)
{
    if (!item || m_items.contains(item))
        return;
    item->setParent(this);
    m_items.append(item);
}

int TExplorerBar::IndexOfGroup(const TExplorerBarGroup* group) const
{
    return int(m_groups.indexOf(const_cast<TExplorerBarGroup*>(group)));
}

// A group whose parent was freed has a null parent pointer and so appears here as a top-level
// group.
QList<TExplorerBarGroup*> TExplorerBar::RootGroups() const
{
    QList<TExplorerBarGroup*> roots;
    for (TExplorerBarGroup* g : m_groups) {
        if (!g->ParentGroup())
            roots.append(g);
    }
    return roots;
}

void TExplorerBar::DeleteGroup(TExplorerBarGroup* group)
{
    if (!group || !m_groups.contains(group))
        return;
    // Children are freed before their parent, because ForgetGroup would otherwise turn them into
    // top-level groups. The copy is needed since each freed child removes itself from m_children.
    const QList<TExplorerBarGroup*> children = group->m_children;
    for (TExplorerBarGroup* child : children)
        DeleteGroup(child);
    delete group;
}

void TExplorerBar::DeleteItem(TExplorerBarItem* item)
{
    // The list is searched by address, so an item of another bar is ignored.
    if (item && m_items.contains(item))
        delete item;
}

void TExplorerBar::ClearGroups()
{
    const QList<TExplorerBarGroup*> groups = m_groups;
    qDeleteAll(groups);
}

void TExplorerBar::ClearItems()
{
    const QList<TExplorerBarItem*> items = m_items;
    qDeleteAll(items);
}

bool TExplorerBar::MoveGroupBefore(TExplorerBarGroup* group, TExplorerBarGroup* target)
{
    if (!group || !target || group == target || group->IsAncestorOf(target) || !m_groups.contains(group)
        || !m_groups.contains(target))
        return false;
    // Two orders have to change together: m_children decides the order below a parent, m_groups
    // the order of the top-level groups.
    if (group->m_parentGroup)
        group->m_parentGroup->m_children.removeAll(group);
    group->m_parentGroup = target->m_parentGroup;
    if (TExplorerBarGroup* parent = target->m_parentGroup)
        parent->m_children.insert(parent->m_children.indexOf(target), group);
    // Removing first makes the target's index fit the shortened list. With A, B, C and A moved
    // before C, the list becomes B, C, the index of C is 1, and the insert gives B, A, C.
    m_groups.removeAll(group);
    m_groups.insert(m_groups.indexOf(target), group);
    Relayout();
    Invalidate();
    return true;
}

// Called from the group's destructor while its members still exist. The layout at the end is
// required, since the old rows hold raw pointers to the dying group.
void TExplorerBar::ForgetGroup(TExplorerBarGroup* group)
{
    m_groups.removeAll(group);
    if (TExplorerBarGroup* parent = group->m_parentGroup)
        parent->m_children.removeAll(group);
    // The remaining children become top-level groups; with a parent still set they would be
    // missing from RootGroups.
    for (TExplorerBarGroup* child : std::as_const(group->m_children))
        child->m_parentGroup = nullptr;
    group->m_children.clear();
    Relayout();
    Invalidate();
}

void TExplorerBar::ForgetItem(TExplorerBarItem* item)
{
    m_items.removeAll(item);
    // Rows refer to links by index, so after this removal they have to be rebuilt before the next
    // paint or hit test.
    for (TExplorerBarGroup* g : std::as_const(m_groups))
        g->m_links.removeAll(item);
    Relayout();
    Invalidate();
}

void TExplorerBar::SetActiveGroup(TExplorerBarGroup* group)
{
    if (group == m_activeGroup)
        return;
    // Stored before the notification, so a handler that asks for ActiveGroup gets the new one.
    // nullptr is accepted and means no active group.
    m_activeGroup = group;
    Relayout(); // header fonts may differ
    update();
    DoActiveGroupChanged();
}

void TExplorerBar::DoActiveGroupChanged()
{
    Q_EMIT ActiveGroupChanged();
}

void TExplorerBar::DoGroupMouseUp(TExplorerBarGroup* group)
{
    // The active group changes first, then the expansion, and GroupClicked comes last, so its
    // receivers see the toggled state. Clicking the group that is already active still toggles it.
    SetActiveGroup(group);
    if (group && group->ShowExpandButton())
        group->SetExpanded(!group->Expanded());
    Q_EMIT GroupClicked(group);
}

void TExplorerBar::SetShowSpecialGroup(bool show)
{
    m_showSpecialGroup = show;
    Relayout();
    Invalidate();
}

void TExplorerBar::SetGroupSpacing(int pixels)
{
    m_groupSpacing = qMax(0, pixels);
    Relayout();
    Invalidate();
}

void TExplorerBar::SetSmallImages(TImageList* images)
{
    m_smallImages = images;
    Relayout();
    Invalidate();
}

void TExplorerBar::SetDefaultStyle(int slot, TExplorerBarStyle* style)
{
    if (style)
        m_defaultStyles.insert(slot, style);
    else
        m_defaultStyles.remove(slot);
    Relayout();
    Invalidate();
}

TExplorerBar::THeaderLook TExplorerBar::HeaderLook(const TExplorerBarGroup* group) const
{
    THeaderLook look;
    look.color = palette().button().color();
    look.color2 = look.color.lighter(115);
    look.textColor = palette().buttonText().color();
    look.font = font();
    look.font.setBold(true);
    // Overwrites only assigned parts. If slot 6 sets colour and font and slot 7 sets just the text
    // colour, an active header keeps the colour and font of slot 6 and takes the text colour of
    // slot 7.
    auto apply = [&look](const TExplorerBarStyle* style) {
        if (!style)
            return;
        if (style->ColorAssigned())
            look.color = Graphics::ToQColor(style->Color());
        if (style->Color2Assigned())
            look.color2 = Graphics::ToQColor(style->Color2());
        if (style->TextColorAssigned())
            look.textColor = Graphics::ToQColor(style->TextColor());
        if (style->FontAssigned())
            look.font = style->Font();
    };
    // Without a group the result is the plain palette look, with no style applied.
    if (!group)
        return look;
    const bool active = group == m_activeGroup;
    // The special group differs from the others by what the styles leave unassigned.
    if (m_showSpecialGroup && !m_groups.isEmpty() && group == RootGroups().value(0)) {
        look.color = palette().highlight().color();
        look.color2 = look.color.lighter(130);
        look.textColor = palette().highlightedText().color();
    }
    apply(DefaultStyle(ExplorerBarStyles::DefaultHeader));
    if (active)
        apply(DefaultStyle(ExplorerBarStyles::DefaultHeaderActive));
    apply(group->CustomStyle(ExplorerBarStyles::GroupHeader));
    if (active) {
        apply(group->CustomStyle(ExplorerBarStyles::ActiveHeader));
        // Pressed takes precedence over hot, so the two variants are not stacked on each other.
        if (group == m_pressedGroup)
            apply(group->CustomStyle(ExplorerBarStyles::ActiveHeaderPressed));
        else if (group == m_hotGroup)
            apply(group->CustomStyle(ExplorerBarStyles::ActiveHeaderHot));
    }
    return look;
}

int TExplorerBar::HeaderHeight(const TExplorerBarGroup* group) const
{
    // The height follows the stacked font, so a style change can move all rows below. A font 16
    // pixels high gives a header of 26.
    return QFontMetrics(HeaderLook(group).font).height() + 10;
}

// Rebuilds all rows from scratch and makes pointers from RowAt invalid. With two collapsed groups,
// headers of 26 and a spacing of 6, y runs 4, 30, 36, 62, and the content height is 66.
void TExplorerBar::Relayout()
{
    m_rows.clear();
    int y = kMargin;
    bool first = true;
    for (TExplorerBarGroup* g : RootGroups()) {
        if (!first)
            y += m_groupSpacing;
        first = false;
        LayoutGroup(g, 0, y);
    }
    m_contentHeight = y + kMargin;
    // Tells a surrounding layout that sizeHint may have changed.
    updateGeometry();
}

void TExplorerBar::LayoutGroup(TExplorerBarGroup* group, int depth, int& y)
{
    // In a bar 200 wide, a top-level header starts at 4 and is 192 wide; at depth 1 it starts at
    // 16 and is 180 wide. The right edge is the same at each depth, and a narrow bar gives width 0
    // instead of a negative one.
    const int left = kMargin + depth * kIndent;
    const int width = qMax(0, this->width() - left - kMargin);
    m_rows.append(TRow{group, -1, depth, QRect(left, y, width, HeaderHeight(group))});
    // y is shared by reference through the recursion, so each call continues below the last row of
    // the one before.
    y += m_rows.last().rect.height();
    if (!group->Expanded() || !group->Expandable())
        return;
    // Child groups come before the group's own links, with a gap of 2 above each child.
    for (TExplorerBarGroup* child : std::as_const(group->m_children)) {
        y += 2;
        LayoutGroup(child, depth + 1, y);
    }
    const int linkHeight = qMax(20, fontMetrics().height() + 6);
    for (int i = 0; i < group->LinkCount(); ++i) {
        m_rows.append(TRow{group, i, depth, QRect(left + kLinkIndent, y, qMax(0, width - kLinkIndent), linkHeight)});
        y += linkHeight;
    }
    y += kMargin;
}

// A null rectangle means the group has no row, which IsGroupShown relies on. A header squeezed to
// width 0 still counts as shown, because isNull needs the height to be 0 too.
QRect TExplorerBar::HeaderRect(const TExplorerBarGroup* group) const
{
    for (const TRow& row : m_rows) {
        if (row.group == group && row.link < 0)
            return row.rect;
    }
    return {};
}

QRect TExplorerBar::ExpandButtonRect(const TExplorerBarGroup* group) const
{
    const QRect header = HeaderRect(group);
    if (header.isNull() || !group->ShowExpandButton())
        return {};
    // For a header at 4, 4 of size 192 by 26, right() is 195 and the centre is at y 16, so the
    // button starts at 175, 8.
    return QRect(header.right() - kButtonSize - 4, header.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
}

QRect TExplorerBar::LinkRect(const TExplorerBarGroup* group, int linkIndex) const
{
    for (const TRow& row : m_rows) {
        if (row.group == group && row.link == linkIndex)
            return row.rect;
    }
    return {};
}

bool TExplorerBar::IsGroupShown(const TExplorerBarGroup* group) const
{
    return !HeaderRect(group).isNull();
}

// The pointer leads into m_rows and is good only until the next Relayout. Gaps between rows give
// nullptr.
const TExplorerBar::TRow* TExplorerBar::RowAt(const QPoint& pos) const
{
    for (const TRow& row : m_rows) {
        if (row.rect.contains(pos))
            return &row;
    }
    return nullptr;
}

TExplorerBarGroup* TExplorerBar::GroupAt(const QPoint& pos) const
{
    const TRow* row = RowAt(pos);
    return row && row->link < 0 ? row->group : nullptr;
}

// Either output may be nullptr when the caller doesn't need it, and both stay untouched when the
// result is false.
bool TExplorerBar::LinkAt(const QPoint& pos, TExplorerBarGroup** group, int* linkIndex) const
{
    const TRow* row = RowAt(pos);
    if (!row || row->link < 0)
        return false;
    if (group)
        *group = row->group;
    if (linkIndex)
        *linkIndex = row->link;
    return true;
}

QString TExplorerBar::HintAt(const QPoint& pos) const
{
    const TRow* row = RowAt(pos);
    if (!row)
        return {};
    if (row->link < 0)
        return m_showGroupHints ? row->group->Hint() : QString();
    if (!m_showLinkHints)
        return {};
    const TExplorerBarItem* item = row->group->Link(row->link);
    return item ? item->Hint() : QString();
}

void TExplorerBar::Invalidate()
{
    update();
}

QSize TExplorerBar::sizeHint() const
{
    return QSize(200, qMax(m_contentHeight, 50));
}

void TExplorerBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Row widths are computed from the widget's width, so they have to be rebuilt.
    Relayout();
}

void TExplorerBar::PaintHeader(QPainter& p, const TRow& row) const
{
    const THeaderLook look = HeaderLook(row.group);
    QLinearGradient gradient(row.rect.topLeft(), row.rect.topRight());
    gradient.setColorAt(0, look.color);
    gradient.setColorAt(1, look.color2);
    p.fillRect(row.rect, gradient);
    // The line lies on the upper edge because a dropped group is inserted before the target.
    if (row.group == m_dropTarget) {
        p.fillRect(QRect(row.rect.left(), row.rect.top(), row.rect.width(), 2), palette().highlight());
    }

    QRect textRect = row.rect.adjusted(8, 0, -8, 0);
    const QRect button = ExpandButtonRect(row.group);
    if (!button.isNull()) {
        textRect.setRight(button.left() - 4);
        // Saved and restored so that antialiasing and the wider pen don't carry over to the
        // caption and later rows.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(look.textColor, 1.5));
        p.drawEllipse(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5));
        // A chevron pointing up folds the group, one pointing down opens it.
        const QPointF c = QRectF(button).center();
        // y grows downwards: with d = -2 the ends lie 2 below the centre and the tip 2 above it,
        // so the chevron points up; d = 2 reverses this.
        const qreal d = row.group->Expanded() ? -2 : 2;
        QPainterPath chevron;
        chevron.moveTo(c.x() - 4, c.y() - d);
        chevron.lineTo(c.x(), c.y() + d);
        chevron.lineTo(c.x() + 4, c.y() - d);
        p.drawPath(chevron);
        p.restore();
    }
    p.setPen(look.textColor);
    p.setFont(look.font);
    const QString caption = QFontMetrics(look.font).elidedText(row.group->Caption(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
}

void TExplorerBar::PaintLink(QPainter& p, const TRow& row) const
{
    const TExplorerBarItem* item = row.group->Link(row.link);
    if (!item)
        return;
    QRect textRect = row.rect.adjusted(4, 0, -4, 0);
    if (m_smallImages && item->ImageIndex() >= 0) {
        const QPixmap image = m_smallImages->Image(item->ImageIndex());
        if (!image.isNull()) {
            // The size in device-independent pixels keeps the text offset right on scaled screens:
            // a pixmap 32 wide with ratio 2 takes up 16.
            const QSize size = image.deviceIndependentSize().toSize();
            p.drawPixmap(QPoint(textRect.left(), row.rect.center().y() - size.height() / 2), image);
            textRect.setLeft(textRect.left() + size.width() + 4);
        }
    }
    p.setPen(palette().link().color());
    p.setFont(font());
    const QString caption = fontMetrics().elidedText(item->Caption(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
}

void TExplorerBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    for (const TRow& row : std::as_const(m_rows)) {
        if (row.link < 0)
            PaintHeader(p, row);
        else
            PaintLink(p, row);
    }
}

void TExplorerBar::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // The state is reset before the button is checked, so pressing another button also cancels a
    // pending left click or drag.
    m_pressPos = event->position().toPoint();
    m_dragging = false;
    m_dropTarget = nullptr;
    m_pressedGroup = nullptr;
    m_pressedLink = -1;
    if (event->button() != Qt::LeftButton)
        return;
    TExplorerBarGroup* group = nullptr;
    int link = -1;
    if (LinkAt(m_pressPos, &group, &link)) {
        // The group is stored for a link press too; m_pressedLink at 0 or above is what tells it
        // from a header press.
        m_pressedGroup = group;
        m_pressedLink = link;
    } else {
        m_pressedGroup = GroupAt(m_pressPos);
    }
    update();
}

void TExplorerBar::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    TExplorerBarGroup* hot = GroupAt(pos);
    if (hot != m_hotGroup) {
        m_hotGroup = hot;
        update();
    }
    // Dragging starts from a header only; a press on a link ends here.
    if (!(event->buttons() & Qt::LeftButton) || !m_pressedGroup || m_pressedLink >= 0)
        return;
    // The distance test keeps a slightly shaky click from becoming a drag. Once begun, the drag
    // lasts until the release, even if the mouse returns to the start.
    if (!m_dragging && (m_dragDropFlags & fAllowDragGroup)
        && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging) {
        // Both flags are needed to move a group: with fAllowDragGroup alone a drag starts but has
        // no target. The pressed group and the groups inside it are no targets either.
        TExplorerBarGroup* target = (m_dragDropFlags & fAllowDropGroup) ? hot : nullptr;
        if (target == m_pressedGroup || (target && m_pressedGroup->IsAncestorOf(target)))
            target = nullptr;
        if (target != m_dropTarget) {
            m_dropTarget = target;
            update();
        }
    }
}

void TExplorerBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    // The members are cleared before any handler runs, so a nested mouse event starts from a fresh
    // state. The QPointers become null if a group is freed meanwhile.
    QPointer<TExplorerBarGroup> pressed = std::exchange(m_pressedGroup, nullptr);
    const int pressedLink = std::exchange(m_pressedLink, -1);
    const bool dragging = std::exchange(m_dragging, false);
    QPointer<TExplorerBarGroup> target = std::exchange(m_dropTarget, nullptr);
    update();
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    // A finished drag is not a click, even when it ends without a target.
    if (dragging) {
        if (target && MoveGroupBefore(pressed, target))
            Q_EMIT GroupMoved(pressed);
        return;
    }
    if (pressedLink >= 0) {
        TExplorerBarGroup* group = nullptr;
        int link = -1;
        // The release has to hit the same link of the same group; moving off before letting go
        // cancels the click.
        if (LinkAt(pos, &group, &link) && group == pressed && link == pressedLink)
            EventBoundary::Run([&] { Q_EMIT LinkClicked(group, group->Link(link)); });
        return;
    }
    if (GroupAt(pos) == pressed)
        EventBoundary::Run([&] { DoGroupMouseUp(pressed); });
}

void TExplorerBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No move event follows once the mouse is outside, so the hot header is reset here.
    if (m_hotGroup) {
        m_hotGroup = nullptr;
        update();
    }
}

bool TExplorerBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = HintAt(help->pos());
        if (hint.isEmpty()) {
            // Removes a tooltip still showing from a row the mouse was over before.
            QToolTip::hideText();
            event->ignore();
        } else {
            // Hints come from data: shown as plain text.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(hint), this);
        }
        return true;
    }
    return QWidget::event(event);
}
