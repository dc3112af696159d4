/*
 * Shows tiles in groups side by side and lets the user click, drag and rename. Setters on groups
 * and tiles store their value and tell the view, which repaints and, where a tile is concerned,
 * also marks its cached rectangles stale. One packing pass rebuilds these when geometry is next
 * asked for; painting, hit testing and the size hint read the same result. Links run both ways,
 * from view to group to tile and back, so destructors and moves must keep both ends in step.
 */
#include "platform/widgets/TileView.h"

#include "platform/ui/EventBoundary.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <vector>

// ------------------------------------------------------------------------- TTileViewGroup

TTileViewGroup::TTileViewGroup(QObject* owner)
    : TComponent(owner)
{
}

TTileViewGroup::~TTileViewGroup()
{
    // Items live in their group: they go with it.
    while (!m_items.isEmpty()) {
        TTileViewItem* item = m_items.takeLast();
        // With the back link cut, the tile's destructor neither searches this list nor asks for a
        // new layout for each tile.
        item->m_group = nullptr;
        delete item;
    }
    // The view's list must not keep the address of a freed group.
    if (m_view)
        m_view->detachGroup(this);
}

void TTileViewGroup::SetCaption(const QString& caption)
{
    m_caption = caption;
    // A repaint is enough: the caption area has a fixed height and the text is elided to the
    // group's width, so no tile moves.
    if (m_view)
        m_view->update();
}

QList<TTileViewItem*> TTileViewGroup::Items() const
{
    return m_items;
}

int TTileViewGroup::Index() const
{
    return m_view ? int(m_view->m_groups.indexOf(const_cast<TTileViewGroup*>(this))) : -1;
}

QObject* TTileViewGroup::ParentComponent() const
{
    return m_view.data();
}

void TTileViewGroup::SetParentComponent(QObject* parent)
{
    auto* view = qobject_cast<TTileView*>(parent);
    if (!view)
        throw EComponentError(QStringLiteral("%1: eine Kachelgruppe gehört in eine Kachelansicht").arg(Components::FullName(this)));
    // Appending keeps the order in which groups are read. GroupCount may already include this
    // group; attachGroup clamps the index after taking it out.
    view->InsertGroup(this, view->GroupCount());
}

// ------------------------------------------------------------------------- TTileViewItem

TTileViewItem::TTileViewItem(QObject* owner)
    : TComponent(owner)
{
}

TTileViewItem::~TTileViewItem()
{
    if (m_group) {
        // Items usually go from the end (clearing, freeing a page): look there first.
        const qsizetype at = m_group->m_items.lastIndexOf(this);
        if (at >= 0)
            m_group->m_items.removeAt(at);
        // The cached rectangles still use this tile's address as a key, so they must be rebuilt
        // before ItemAt could return it.
        if (TTileView* view = m_group->View())
            view->relayout();
    }
}

TTileView* TTileViewItem::View() const
{
    return m_group ? m_group->View() : nullptr;
}

int TTileViewItem::IndexInGroup() const
{
    return m_group ? int(m_group->m_items.indexOf(const_cast<TTileViewItem*>(this))) : -1;
}

void TTileViewItem::SetSize(int size)
{
    // Raises before storing, so a refused value leaves the tile as it was. CellSpan would lay out
    // a number outside the range as 4x4.
    if (size < Small || size > ExtraLarge)
        throw EConvertError(QStringLiteral("%1: Kachelgröße %2 liegt nicht zwischen 0 und 3").arg(Components::FullName(this)).arg(size));
    m_size = size;
    changed();
}

void TTileViewItem::SetRowCount(int rows)
{
    // The limit also protects the layout: two rows make a regular tile 2x4 cells, and the firstRow
    // table in layoutNow has room for spans up to 4 only.
    if (rows < 1 || rows > 2)
        throw EConvertError(QStringLiteral("%1: Zeilenzahl %2 ist weder 1 noch 2").arg(Components::FullName(this)).arg(rows));
    m_rowCount = rows;
    changed();
}

void TTileViewItem::SetText1(const QString& text)
{
    m_text1 = text;
    changed();
}

void TTileViewItem::SetText1FontSize(int points)
{
    // Clamped rather than refused, unlike size and row count: 0 becomes 1 and 500 becomes 200.
    // QFont needs a point size above 0.
    m_fontSize = qBound(1, points, 200);
    changed();
}

void TTileViewItem::SetChecked(bool checked)
{
    m_checked = checked;
    changed();
}

void TTileViewItem::SetGlyphPicture(const QImage& picture)
{
    m_picture = picture;
    changed();
}

void TTileViewItem::SetGlyphImages(TImageList* images)
{
    m_images = images;
    changed();
}

void TTileViewItem::SetGlyphImageIndex(int index)
{
    // Every negative index becomes -1, which ShownGlyph takes as no image.
    m_imageIndex = qMax(-1, index);
    changed();
}

QPixmap TTileViewItem::ShownGlyph() const
{
    if (!m_picture.isNull())
        return QPixmap::fromImage(m_picture);
    // The list is held by a QPointer, so one freed elsewhere leaves the tile without a glyph
    // instead of with a dangling pointer.
    if (m_images && m_imageIndex >= 0)
        return m_images->Image(m_imageIndex);
    return {};
}

void TTileViewItem::DoClick(Qt::KeyboardModifiers)
{
    Q_EMIT OnClick(this);
}

QObject* TTileViewItem::ParentComponent() const
{
    return m_group.data();
}

void TTileViewItem::SetParentComponent(QObject* parent)
{
    auto* group = qobject_cast<TTileViewGroup*>(parent);
    // The group must already be in a view, because the view's MoveItem does the linking; groups
    // therefore have to be placed before their tiles.
    if (!group || !group->View())
        throw EComponentError(QStringLiteral("%1: eine Kachel gehört in eine Gruppe einer Kachelansicht").arg(Components::FullName(this)));
    group->View()->MoveItem(this, group, group->ItemCount());
}

void TTileViewItem::changed()
{
    // A tile outside a view just keeps the value; MoveItem asks for the layout when it joins one.
    if (TTileView* view = View())
        view->relayout();
}

// ------------------------------------------------------------------------- TTileView

TTileView::TTileView(QWidget* parent)
    : QWidget(parent)
{
    // Moves then arrive only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
    // Promises Qt that every pixel is painted here; the fill at the start of paintEvent keeps that
    // promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TTileView::~TTileView()
{
    // Must come first: each group's destructor calls detachGroup, which would otherwise request a
    // layout from a view that is going away.
    m_destroying = true;
    while (!m_groups.isEmpty())
        delete m_groups.takeLast();
}

QList<TTileViewItem*> TTileView::AllItems() const
{
    QList<TTileViewItem*> all;
    for (TTileViewGroup* g : m_groups)
        all += g->m_items;
    return all;
}

int TTileView::ItemCount() const
{
    int n = 0;
    for (TTileViewGroup* g : m_groups)
        n += g->ItemCount();
    return n;
}

TTileViewGroup* TTileView::NewGroup()
{
    // Made unattached, with the owner reported for the view; AddGroup links it in afterwards, so
    // an override only has to construct its own type.
    return new TTileViewGroup(Components::Owner(this));
}

TTileViewItem* TTileView::NewItem()
{
    return new TTileViewItem(Components::Owner(this));
}

TTileViewGroup* TTileView::AddGroup()
{
    TTileViewGroup* group = NewGroup();
    InsertGroup(group, GroupCount());
    return group;
}

TTileViewItem* TTileView::AddItem(TTileViewGroup* group)
{
    if (!group || group->View() != this)
        throw EComponentError(QStringLiteral("%1: die Gruppe einer neuen Kachel muss zur Ansicht gehören").arg(Components::FullName(this)));
    // Made only after the check above, so a refused call leaves no stray tile behind.
    TTileViewItem* item = NewItem();
    MoveItem(item, group, group->ItemCount());
    return item;
}

void TTileView::InsertGroup(TTileViewGroup* group, int index)
{
    // A group is listed by one view at a time. Its tiles come along without further work, since
    // they find their view through the group.
    if (group->m_view && group->m_view != this)
        group->m_view->detachGroup(group);
    attachGroup(group, index);
}

void TTileView::attachGroup(TTileViewGroup* group, int index)
{
    // Taking the group out first makes the index count the remaining ones: A moved to index 2 in
    // A, B, C gives B, C, A. For a new group this does nothing.
    m_groups.removeOne(group);
    m_groups.insert(qBound(0, index, int(m_groups.size())), group);
    group->m_view = this;
    relayout();
}

void TTileView::detachGroup(TTileViewGroup* group)
{
    m_groups.removeOne(group);
    group->m_view = nullptr;
    if (!m_destroying)
        relayout();
}

void TTileView::MoveItem(TTileViewItem* item, TTileViewGroup* group, int index)
{
    if (!group || group->View() != this)
        throw EComponentError(QStringLiteral("%1: eine Kachel kann nur in eine Gruppe der Ansicht verschoben werden").arg(Components::FullName(this)));
    // The index applies after the removal. In a, b, c, dropping a on c (index 2) gives b, c, a,
    // and dropping c on a (index 0) gives c, a, b. An index equal to the old count is clamped to
    // the end.
    if (TTileViewGroup* from = item->m_group)
        from->m_items.removeOne(item);
    group->m_items.insert(qBound(0, index, int(group->m_items.size())), item);
    item->m_group = group;
    // A tile without an image list takes the view's; a list it already has is kept.
    if (!item->m_images)
        item->m_images = m_images;
    relayout();
}

void TTileView::ClearItems()
{
    for (TTileViewGroup* g : std::as_const(m_groups)) {
        // The loop ends because each tile's destructor removes the tile from this list. Going from
        // the end suits its search, which starts there.
        while (!g->m_items.isEmpty())
            delete g->m_items.last();
    }
    relayout();
}

void TTileView::SetBorderStyle(int style)
{
    m_borderStyle = style ? 1 : 0;
    update();
}

void TTileView::SetImages(TImageList* images)
{
    // Tiles already placed keep the list they have; MoveItem hands this one to those that join
    // later without their own.
    m_images = images;
    update();
}

QSize TTileView::CellSpan(int size, int rowCount)
{
    // A span of n cells measures n * 68 - 8 pixels, so a regular tile with one row is 128 x 128
    // and a large one 264 x 128. The row count has no effect on the two larger sizes.
    switch (size) {
    case TTileViewItem::Small: return {1, rowCount};
    case TTileViewItem::Regular: return {2, 2 * rowCount};
    case TTileViewItem::Large: return {4, 2};
    default: return {4, 4};
    }
}

// Changes only mark the layout stale; it is computed once when geometry is next asked for
// or painted, so that reading a page of many tiles does not lay it out per tile.
void TTileView::relayout()
{
    if (m_destroying)
        return;
    // updateGeometry is needed once per stale period, but the repaint below is requested each
    // time.
    if (!m_layoutStale) {
        m_layoutStale = true;
        updateGeometry();
    }
    update();
}

void TTileView::ensureLayout() const
{
    // The rectangles are a cache, so const getters may fill it on demand; hence the cast.
    if (m_layoutStale && !m_destroying)
        const_cast<TTileView*>(this)->layoutNow();
}

void TTileView::layoutNow()
{
    m_layoutStale = false;
    m_itemRects.clear();
    m_groupRects.clear();
    // A cell advances by 60 + 8 = 68 pixels and the last gap is taken off, so a group is 4 * 68 -
    // 8 = 264 wide. With three gaps between groups the first starts at x = 12 and the second at
    // 300.
    const int pitch = CellSize + Gap;
    const int groupWidth = GroupCells * pitch - Gap;
    int x = Margin;
    for (const TTileViewGroup* g : std::as_const(m_groups)) {
        const int top = Margin + CaptionHeight;
        // First fit from the top left in a grid four cells wide. Cells only fill up, so a
        // shape never fits above the row where the last tile of the same shape went: each
        // shape's search starts there, which keeps a group's layout linear in its tiles.
        std::vector<std::array<bool, GroupCells>> used;
        std::array<int, 5 * 5> firstRow{};
        // Starting at 1 gives an empty group the height of one row, 28 + 68 - 8 = 88 pixels, so a
        // tile can still be dropped there.
        int bottomRow = 1;
        for (const TTileViewItem* item : g->m_items) {
            const QSize span = CellSpan(item->m_size, item->m_rowCount);
            // One entry per shape: 2x2 uses 2 * 5 + 2 = 12, and 4x4 uses 24, the last one.
            int& start = firstRow[size_t(span.width() * 5 + span.height())];
            // Rows beyond used count as free, so the search ends. For two small tiles, a regular
            // and a small one: the first two take columns 0 and 1 of row 0, the regular one
            // columns 2 and 3 of rows 0 and 1, and the last goes to row 1, column 0.
            for (int row = start;; ++row) {
                bool placed = false;
                for (int col = 0; col + span.width() <= GroupCells; ++col) {
                    bool free = true;
                    for (int r = row; r < row + span.height() && free; ++r)
                        for (int c = col; c < col + span.width() && free; ++c)
                            free = r >= int(used.size()) || !used[r][c];
                    if (!free)
                        continue;
                    while (int(used.size()) < row + span.height())
                        used.push_back({});
                    for (int r = row; r < row + span.height(); ++r)
                        for (int c = col; c < col + span.width(); ++c)
                            used[r][c] = true;
                    m_itemRects.insert(item, QRect(x + col * pitch, top + row * pitch, span.width() * pitch - Gap,
                                                   span.height() * pitch - Gap));
                    bottomRow = qMax(bottomRow, row + span.height());
                    // Not row + 1: this row may still have room further right for the next tile of
                    // the same shape.
                    start = row;
                    placed = true;
                    break;
                }
                if (placed)
                    break;
            }
        }
        m_groupRects.insert(g, QRect(x, Margin, groupWidth, CaptionHeight + bottomRow * pitch - Gap));
        x += groupWidth + 3 * Gap;
    }
}

QRect TTileView::ItemRect(const TTileViewItem* item) const
{
    ensureLayout();
    // A tile that is not in this view gets a null rectangle.
    return m_itemRects.value(item);
}

QRect TTileView::GroupRect(const TTileViewGroup* group) const
{
    ensureLayout();
    return m_groupRects.value(group);
}

QRect TTileView::GroupCaptionRect(const TTileViewGroup* group) const
{
    const QRect r = GroupRect(group);
    return r.isNull() ? r : QRect(r.left(), r.top(), r.width(), CaptionHeight - Gap / 2);
}

TTileViewItem* TTileView::ItemAt(const QPoint& point) const
{
    ensureLayout();
    // The hash has no order, but packed tiles do not overlap, so at most one rectangle matches. A
    // point in a gap hits none.
    for (auto it = m_itemRects.constBegin(); it != m_itemRects.constEnd(); ++it)
        if (it.value().contains(point))
            return const_cast<TTileViewItem*>(it.key());
    return nullptr;
}

TTileViewGroup* TTileView::GroupAt(const QPoint& point) const
{
    for (TTileViewGroup* g : m_groups)
        if (GroupRect(g).contains(point))
            return g;
    return nullptr;
}

TTileViewGroup* TTileView::GroupCaptionAt(const QPoint& point) const
{
    for (TTileViewGroup* g : m_groups)
        if (GroupCaptionRect(g).contains(point))
            return g;
    return nullptr;
}

QFont TTileView::CaptionFont() const
{
    QFont captionFont = font();
    captionFont.setPointSize(11);
    return captionFont;
}

QString TTileView::ShownCaption(const TTileViewGroup* group, int width) const
{
    return QFontMetrics(CaptionFont()).elidedText(group->Caption(), Qt::ElideRight, width);
}

QSize TTileView::sizeHint() const
{
    ensureLayout();
    QRect all;
    for (const QRect& r : m_groupRects)
        all |= r;
    // Without groups the hint is one column with its margins, 4 * 68 + 24 = 296 wide.
    return all.isNull() ? QSize(GroupCells * (CellSize + Gap) + 2 * Margin, 200)
                        : QSize(all.right() + Margin, all.bottom() + Margin);
}

void TTileView::ItemClicked(TTileViewItem* item, Qt::KeyboardModifiers modifiers)
{
    item->DoClick(modifiers);
}

// ------------------------------------------------------------------------- mouse

void TTileView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressAt = event->position().toPoint();
    m_pressItem = ItemAt(m_pressAt);
    // At most one of the two is set, which lets the release tell a moved tile from a moved group.
    m_pressGroup = m_pressItem ? nullptr : GroupCaptionAt(m_pressAt);
    m_dragging = false;
}

void TTileView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_dragging)
        return;
    if ((event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Stays false when the matching option is off, so a press that wanders and is released over
    // the same tile still counts as a click. Once true, it holds until the release.
    m_dragging = (m_pressItem && ItemMoving) || (m_pressGroup && GroupMoving);
}

void TTileView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The press state is copied and cleared before anything runs, because a click handler may free
    // the tile or lead to further mouse events. The QPointers turn null if the object goes.
    const QPointer<TTileViewItem> pressed = m_pressItem;
    const QPointer<TTileViewGroup> pressedGroup = m_pressGroup;
    const bool dragged = m_dragging;
    m_pressItem = nullptr;
    m_pressGroup = nullptr;
    m_dragging = false;
    EventBoundary::Run([&] {
        if (dragged && pressed) {
            // A drop on another tile takes its place and one on free group space appends. On the
            // tile itself nothing happens: target is still in scope in the else branch, which
            // requires it to be null.
            if (TTileViewItem* target = ItemAt(at); target && target != pressed)
                MoveItem(pressed, target->Group(), target->IndexInGroup());
            else if (TTileViewGroup* group = GroupAt(at); group && !target)
                MoveItem(pressed, group, group->ItemCount());
        } else if (dragged && pressedGroup) {
            if (TTileViewGroup* target = GroupAt(at); target && target != pressedGroup)
                InsertGroup(pressedGroup, target->Index());
        } else if (pressed && ItemAt(at) == pressed) {
            ItemClicked(pressed, event->modifiers());
        }
    });
}

void TTileView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so m_pressItem stays null and the second
    // release makes no further click.
    if (TTileViewGroup* group = GroupCaptionAt(event->position().toPoint()); group && GroupRenaming)
        StartGroupRename(group);
}

void TTileView::StartGroupRename(TTileViewGroup* group)
{
    if (!GroupRenaming || !group || group->View() != this)
        return;
    // An editor still open is closed without taking its text, so one rename runs at a time.
    finishRename(false);
    m_renameGroup = group;
    auto* editor = new QLineEdit(this);
    editor->setObjectName(QStringLiteral("TileGroupRename"));
    editor->setText(group->Caption());
    editor->setGeometry(GroupCaptionRect(group));
    editor->selectAll();
    // The signal comes on Return and on loss of focus, so clicking elsewhere also takes the text.
    connect(editor, &QLineEdit::editingFinished, this, [this] { finishRename(true); });
    m_renameEditor = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void TTileView::finishRename(bool take)
{
    QLineEdit* editor = m_renameEditor.data();
    if (!editor)
        return;
    // Cleared before hide(), which can take the focus away and raise editingFinished again; the
    // nested call then finds no editor and returns.
    m_renameEditor = nullptr;
    if (take && m_renameGroup)
        m_renameGroup->SetCaption(editor->text());
    m_renameGroup = nullptr;
    editor->hide();
    // Deferred, because this can run inside a signal of the editor itself.
    editor->deleteLater();
}

// ------------------------------------------------------------------------- painting

void TTileView::paintEvent(QPaintEvent*)
{
    ensureLayout();
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1f, 0x2a, 0x3a));
    if (m_borderStyle) {
        p.setPen(QPen(QColor(0x9a, 0xb0, 0xc8), 1));
        // drawRect reaches one pixel beyond the rectangle's width and height, so both are reduced
        // by one to keep the frame inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setRenderHint(QPainter::Antialiasing);

    const QFont captionFont = CaptionFont();
    for (const TTileViewGroup* g : std::as_const(m_groups)) {
        const QRect caption = GroupCaptionRect(g);
        p.setFont(captionFont);
        p.setPen(QColor(0xe8, 0xee, 0xf4));
        // A caption wider than its group ends in an ellipsis rather than being cut off.
        const QRect captionText = caption.adjusted(2, 0, 0, 0);
        p.drawText(captionText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   ShownCaption(g, captionText.width()));
        if (GroupMoving) {
            // Edit mode: the group's area is outlined so drops can be aimed at it.
            p.setPen(QPen(QColor(0x6a, 0x80, 0x98), 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            // Four pixels out on each side stays clear of the next group's outline, as groups
            // stand 24 apart.
            p.drawRect(GroupRect(g).adjusted(-4, -4, 4, 4));
        }
        for (const TTileViewItem* item : g->m_items) {
            const QRect r = ItemRect(item);
            p.fillRect(r, item->m_checked ? QColor(0x1e, 0x6f, 0xc8) : QColor(0x2b, 0x57, 0x9a));
            const QPixmap glyph = item->ShownGlyph();
            if (!glyph.isNull()) {
                // Fits the glyph into 60 percent of the tile without enlarging it. In a 128 x 128
                // tile the box is 77 x 77: a 200 x 100 glyph shrinks to 77 x 38, while a 32 x 32
                // one keeps its size.
                const QSize fit = glyph.size().scaled(r.size() * 0.6, Qt::KeepAspectRatio).boundedTo(glyph.size());
                // Centred at two fifths of the height, which leaves the lower part to the text.
                const QRect target(QPoint(r.center().x() - fit.width() / 2, r.top() + (r.height() * 2 / 5) - fit.height() / 2), fit);
                p.drawPixmap(target, glyph);
            }
            QFont textFont = font();
            textFont.setPointSize(item->m_fontSize);
            p.setFont(textFont);
            p.setPen(Qt::white);
            p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, item->m_text1);
            if (item->m_checked) {
                p.setPen(QPen(QColor(0xff, 0xd0, 0x40), 3));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(1, 1, -2, -2));
                QPainterPath corner;
                // QRect's right edge is the last column inside, so + 1 reaches the tile's border;
                // both legs of the triangle are 18 pixels long.
                corner.moveTo(r.topRight() + QPoint(1, 0));
                corner.lineTo(r.topRight() + QPoint(-17, 0));
                corner.lineTo(r.topRight() + QPoint(1, 18));
                corner.closeSubpath();
                p.fillPath(corner, QColor(0xff, 0xd0, 0x40));
            }
        }
    }
}
