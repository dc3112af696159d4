#include "platform/widgets/RadioGroup.h"

#include <QVBoxLayout>

TRadioGroupItem::TRadioGroupItem(QWidget* parent)
    : QRadioButton(parent)
{
    // The group decides exclusivity, so that "none chosen" stays possible.
    setAutoExclusive(false);
}

TRadioGroupBox::TRadioGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    new QVBoxLayout(this);
}

TRadioGroupBox::~TRadioGroupBox()
{
    // The items go while the group's list still exists: Qt would free them only after it,
    // and their destruction reports to the group.
    ClearItems();
}

TRadioGroupItem* TRadioGroupBox::Item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

TRadioGroupItem* TRadioGroupBox::CreateItem()
{
    return new TRadioGroupItem(this);
}

TRadioGroupItem* TRadioGroupBox::AddItem(const QString& caption)
{
    TRadioGroupItem* item = CreateItem();
    item->setParent(this);
    item->setText(caption);
    layout()->addWidget(item);
    m_items.append(item);
    // A click always chooses its item (a second click does not take it back).
    connect(item, &QRadioButton::clicked, this, [this, item] { SetItemIndex(int(m_items.indexOf(item))); });
    connect(item, &QObject::destroyed, this, [this, item] { m_items.removeOne(item); });
    return item;
}

void TRadioGroupBox::ClearItems()
{
    const QList<TRadioGroupItem*> items = m_items;
    m_items.clear();
    qDeleteAll(items);
}

int TRadioGroupBox::ItemIndex() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->isChecked())
            return i;
    return -1;
}

void TRadioGroupBox::SetItemIndex(int index)
{
    const int before = ItemIndex();
    for (int i = 0; i < m_items.size(); ++i) {
        QSignalBlocker block(m_items.at(i));
        m_items.at(i)->setChecked(i == index);
    }
    const int now = ItemIndex();
    if (now != before)
        Q_EMIT ItemIndexChanged(now);
}
