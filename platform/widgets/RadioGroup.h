#pragma once
#include "QorPlatformWidgetsExport.h"
// The radio group: a framed group of radio buttons of which at most one is chosen, read
// and set by index (-1: none). Descendants make their own item class.
#include <QGroupBox>
#include <QList>
#include <QRadioButton>

class QORPLATFORMWIDGETS_EXPORT TRadioGroupItem : public QRadioButton
{
    Q_OBJECT

public:
    explicit TRadioGroupItem(QWidget* parent = nullptr);
};

class QORPLATFORMWIDGETS_EXPORT TRadioGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
    explicit TRadioGroupBox(QWidget* parent = nullptr);
    ~TRadioGroupBox() override;
    int ItemCount() const { return int(m_items.size()); }
    TRadioGroupItem* Item(int index) const;
    TRadioGroupItem* AddItem(const QString& caption);
    void ClearItems();
    // -1 when none is chosen; an index outside the items chooses none.
    int ItemIndex() const;
    void SetItemIndex(int index);

Q_SIGNALS:
    void ItemIndexChanged(int index);

protected:
    virtual TRadioGroupItem* CreateItem();

private:
    QList<TRadioGroupItem*> m_items;
};
