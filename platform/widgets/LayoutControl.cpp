/*
 * Lays out captioned controls in nested groups inside a scroll area and can list them as a tree in
 * a customization window. Each group owns a grid: an item's label goes in column 0 and its control
 * in column 1, while a nested group spans both. The structure is kept in the QObject parentage,
 * not in separate lists: items are children of their group, nested groups are children of its box.
 * Items() and Groups() read it back, and AllItems() and Refill() walk it recursively from the
 * root.
 */
#include "platform/widgets/LayoutControl.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

TLayoutCaptionOptions::TLayoutCaptionOptions(QLabel* label, QObject* parent)
    : QObject(parent)
    , m_label(label)
{
    setObjectName(QStringLiteral("CaptionOptions"));
}

void TLayoutCaptionOptions::SetWidth(int width)
{
    m_width = qMax(0, width);
    if (m_width > 0)
        m_label->setFixedWidth(m_width);
    else {
        // setFixedWidth sets both minimum and maximum, so both are released again. A width of -5
        // is clamped to 0 and also ends here, giving the label its natural width.
        m_label->setMinimumWidth(0);
        m_label->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void TLayoutCaptionOptions::SetAlignHorz(TAlignHorz align)
{
    m_align = align;
    const Qt::Alignment h = align == taRightJustify ? Qt::AlignRight : align == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    m_label->setAlignment(h | Qt::AlignVCenter);
}

void TLayoutCaptionOptions::SetVisible(bool visible)
{
    m_visible = visible;
    // The parent is the item that created these options. Passing its own Visible() leaves its flag
    // unchanged and only runs apply() again.
    if (auto* item = qobject_cast<TLayoutItem*>(parent()))
        item->SetVisible(item->Visible()); // re-applies the caption's visibility
}

TLayoutItem::TLayoutItem(TLayoutGroup* group, QWidget* control, QLabel* label)
    : QObject(group)
    , m_group(group)
    , m_control(control)
    , m_label(label)
    , m_options(new TLayoutCaptionOptions(label, this))
{
}

TLayoutItem::~TLayoutItem() = default;

void TLayoutItem::SetCaption(const QString& caption)
{
    m_caption = caption;
    m_label->setText(caption); // plain text: captions come from data
}

void TLayoutItem::SetVisible(bool visible)
{
    m_visible = visible;
    apply();
}

void TLayoutItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    apply();
}

void TLayoutItem::apply()
{
    // The label needs all three conditions, the control only the item's own flag: a visible item
    // with an empty caption shows its control without a label.
    m_label->setVisible(m_visible && m_options->Visible() && !m_caption.isEmpty());
    m_label->setEnabled(m_enabled);
    if (m_control) {
        m_control->setVisible(m_visible);
        m_control->setEnabled(m_enabled);
    }
}

namespace {

// A group box that draws nothing without a border. A style sheet would do the same, but it
// hands every control of the group to the style-sheet style, which costs more than the
// controls themselves on a page of a few hundred.
class TLayoutGroupBox : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;
    bool border = true;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (border)
            QGroupBox::paintEvent(e);
    }
};

} // namespace

TLayoutGroup::TLayoutGroup(TLayoutControl* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new TLayoutGroupBox(this);
    outer->addWidget(m_box);
    m_grid = new QGridLayout(m_box);
    // Spare width goes to the controls; the caption column takes only what its labels need.
    m_grid->setColumnStretch(1, 1);
    applyFrame();
}

TLayoutItem* TLayoutGroup::CreateItem(QWidget* control, const QString& name)
{
    auto* label = new QLabel(m_box);
    label->setTextFormat(Qt::PlainText);
    // The item must be a direct child of the group, not of m_box, because Items() searches there.
    auto* item = new TLayoutItem(this, control, label);
    item->setObjectName(name);
    m_grid->addWidget(label, m_rows, 0);
    if (control) {
        control->setParent(m_box);
        m_grid->addWidget(control, m_rows, 1);
        // setParent hides a widget, so the control has to be shown again.
        control->show();
    }
    ++m_rows;
    // The first run of apply(), which brings label and control in line with the item's state.
    item->SetVisible(true);
    return item;
}

TLayoutGroup* TLayoutGroup::CreateGroup(const QString& name)
{
    auto* group = new TLayoutGroup(m_control, m_box);
    group->setObjectName(name);
    // Takes one row across both columns. After two items in rows 0 and 1 the group lands in row 2,
    // and the next item in row 3.
    m_grid->addWidget(group, m_rows++, 0, 1, 2);
    return group;
}

QList<TLayoutItem*> TLayoutGroup::Items() const
{
    return findChildren<TLayoutItem*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<TLayoutGroup*> TLayoutGroup::Groups() const
{
    // Direct children only, so groups nested deeper are reported by their own parent group.
    return m_box->findChildren<TLayoutGroup*>(QString(), Qt::FindDirectChildrenOnly);
}

void TLayoutGroup::SetCaption(const QString& caption)
{
    m_caption = caption;
    applyFrame();
}

void TLayoutGroup::SetShowBorder(bool on)
{
    m_border = on;
    applyFrame();
}

void TLayoutGroup::SetShowCaption(bool on)
{
    m_showCaption = on;
    applyFrame();
}

void TLayoutGroup::applyFrame()
{
    // The cast relies on the constructor, which always creates m_box as a TLayoutGroupBox.
    static_cast<TLayoutGroupBox*>(m_box)->border = m_border;
    m_box->setFlat(!m_border);
    // Without a border the title is emptied even when the caption is switched on; m_caption keeps
    // the text, so it returns with the border.
    m_box->setTitle(m_border && m_showCaption ? m_caption : QString());
    m_box->update();
    m_grid->setContentsMargins(m_border ? 9 : 0, m_border ? 9 : 0, m_border ? 9 : 0, m_border ? 9 : 0);
}

TLayoutControl::TLayoutControl(QWidget* parent)
    : QWidget(parent)
{
    // The items scroll inside the control, so a long page never makes the window taller
    // than the screen.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("Content"));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(4, 4, 4, 4);
    m_root = new TLayoutGroup(this, m_content);
    m_root->SetShowBorder(false);
    layout->addWidget(m_root);
    // The stretch takes the spare height and keeps the groups at the top.
    layout->addStretch(1);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);
}

void TLayoutControl::BeginUpdate()
{
    if (m_updating++ > 0)
        return;
    // isHidden() asks for the content's own state; isVisible() would also be false while the
    // window is not on screen yet.
    m_contentShown = !m_content->isHidden();
    m_content->hide();
}

void TLayoutControl::EndUpdate()
{
    // Calls nest: after two BeginUpdate calls the first EndUpdate leaves the count at 1 and the
    // content hidden, the second shows it. An EndUpdate without a BeginUpdate is ignored.
    if (m_updating == 0 || --m_updating > 0)
        return;
    if (m_contentShown)
        m_content->show();
}

TLayoutControl::~TLayoutControl()
{
    // The form's parent is the window around the control, so without this it could outlive the
    // control it points to.
    delete m_form.data();
}

QList<TLayoutItem*> TLayoutControl::AllItems() const
{
    QList<TLayoutItem*> all;
    std::function<void(TLayoutGroup*)> walk = [&](TLayoutGroup* g) {
        // A group's own items come before those of its subgroups: with item A, group G holding B,
        // then item C, the result is A, C, B.
        all += g->Items();
        for (TLayoutGroup* sub : g->Groups())
            walk(sub);
    };
    walk(m_root);
    return all;
}

void TLayoutControl::SetCustomization(bool on)
{
    if (!on) {
        delete m_form.data();
        return;
    }
    if (m_form)
        return;
    m_form = new TLayoutCustomizeForm(this);
    // Called before show(), so whatever the handler adds to the form is there when it first
    // appears.
    if (OnCustomization)
        OnCustomization(this, m_form);
    m_form->show();
}

TLayoutCustomizeForm::TLayoutCustomizeForm(TLayoutControl* control)
    : QDialog(control->window())
    , m_control(control)
{
    setObjectName(QStringLiteral("LayoutCustomizeForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("ItemsTree"));
    m_tree->setHeaderLabels({QStringLiteral("Element"), QStringLiteral("Tag")});
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("ItemsPopupMenu"));
    // The position is in viewport coordinates; mapping it through the tree itself would ignore the
    // header.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_tree->viewport()->mapToGlobal(pos)); });
    resize(600, 600);
    Refill();
}

void TLayoutCustomizeForm::Refill()
{
    m_tree->clear();
    std::function<void(TLayoutGroup*, QTreeWidgetItem*)> walk = [&](TLayoutGroup* g, QTreeWidgetItem* parent) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        node->setText(0, g->Caption().isEmpty() ? g->objectName() : g->Caption());
        node->setText(1, QString::number(g->Tag()));
        // Groups and items are both stored as QObject pointers, which SelectedItem() tells apart
        // by a cast. The tree does not follow later changes, so call Refill() after adding or
        // deleting any.
        node->setData(0, Qt::UserRole, QVariant::fromValue<QObject*>(g));
        for (TLayoutItem* item : g->Items()) {
            auto* leaf = new QTreeWidgetItem(node);
            leaf->setText(0, item->Caption().isEmpty() ? item->objectName() : item->Caption());
            leaf->setText(1, QString::number(item->Tag()));
            leaf->setData(0, Qt::UserRole, QVariant::fromValue<QObject*>(item));
        }
        for (TLayoutGroup* sub : g->Groups())
            walk(sub, node);
    };
    walk(m_control->Root(), nullptr);
    m_tree->expandAll();
}

TLayoutItem* TLayoutCustomizeForm::SelectedItem() const
{
    QTreeWidgetItem* current = m_tree->currentItem();
    // Null when nothing is current and also when the current node is a group.
    return current ? qobject_cast<TLayoutItem*>(current->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
}
