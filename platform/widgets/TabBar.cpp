/*
 * Stores a colour, an image index and named texts for each tab in a variant map in the tab's data,
 * and draws the tabs from it. The setters read the whole record with info, change one part and
 * write it back with store. Images are resolved separately: applyImage turns the stored index into
 * a tab icon, so indexes may be set before the image list is there.
 */
#include "platform/widgets/TabBar.h"

#include "platform/ui/Graphics.h"

#include <QStyleOptionTab>
#include <QStylePainter>

// The per-tab information travels in the tab's data slot, so it moves with its tab when
// tabs are inserted, removed or moved.
namespace {
const char* const kInfoColor = "color";
const char* const kInfoImage = "image";
} // namespace

TTabBar::TTabBar(QWidget* parent)
    : QTabBar(parent)
{
    setDrawBase(true);
    setElideMode(Qt::ElideNone);
    // Tabs are as wide as their captions, as in the system's tab controls.
    setExpanding(false);
}

TTabBar::TTabInfo TTabBar::info(int index) const
{
    TTabInfo result;
    const QVariantMap map = tabData(index).toMap();
    result.color = map.value(QLatin1String(kInfoColor)).value<QColor>();
    result.imageIndex = map.value(QLatin1String(kInfoImage), -1).toInt();
    // The leading = keeps named values apart from the two fixed keys: a value named color is
    // stored as =color and cannot overwrite the tab's colour.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (it.key().startsWith(u'='))
            result.values.insert(it.key().mid(1), it.value().toString());
    return result;
}

void TTabBar::store(int index, const TTabInfo& info)
{
    QVariantMap map;
    if (info.color.isValid())
        map.insert(QLatin1String(kInfoColor), info.color);
    map.insert(QLatin1String(kInfoImage), info.imageIndex);
    for (auto it = info.values.constBegin(); it != info.values.constEnd(); ++it)
        map.insert(u'=' + it.key(), it.value());
    // Replaces the tab's data as a whole, so an entry that info does not read is lost at the next
    // change.
    setTabData(index, map);
}

void TTabBar::SetTabColor(int index, const QColor& color)
{
    if (index < 0 || index >= count())
        return;
    TTabInfo i = info(index);
    i.color = color;
    store(index, i);
    update();
}

QColor TTabBar::TabColor(int index) const
{
    return index < 0 || index >= count() ? QColor() : info(index).color;
}

void TTabBar::SetImages(TImageList* images)
{
    m_images = images;
    // The icons are copies made from the former list, so each tab looks its stored index up again;
    // with a null list the icons are cleared but the indexes stay.
    for (int i = 0; i < count(); ++i)
        applyImage(i);
}

void TTabBar::SetTabImageIndex(int index, int imageIndex)
{
    if (index < 0 || index >= count())
        return;
    TTabInfo i = info(index);
    i.imageIndex = imageIndex;
    store(index, i);
    applyImage(index);
}

int TTabBar::TabImageIndex(int index) const
{
    return index < 0 || index >= count() ? -1 : info(index).imageIndex;
}

void TTabBar::applyImage(int index)
{
    const int image = info(index).imageIndex;
    setTabIcon(index, m_images && image >= 0 ? m_images->Icon(image) : QIcon());
}

void TTabBar::SetTabValue(int index, const QString& name, const QString& value)
{
    if (index < 0 || index >= count() || name.isEmpty())
        return;
    TTabInfo i = info(index);
    if (value.isEmpty())
        i.values.remove(name);
    else
        i.values.insert(name, value);
    store(index, i);
}

QString TTabBar::TabValue(int index, const QString& name) const
{
    return index < 0 || index >= count() ? QString() : info(index).values.value(name);
}

int TTabBar::TabIndexByValue(const QString& name, const QString& value) const
{
    for (int i = 0; i < count(); ++i)
        if (info(i).values.value(name) == value && info(i).values.contains(name))
            return i;
    return -1;
}

void TTabBar::SetBoldActiveTab(bool on)
{
    m_boldActive = on;
    updateGeometry();
    update();
}

QSize TTabBar::tabSizeHint(int index) const
{
    const QSize plain = QTabBar::tabSizeHint(index);
    if (!m_boldActive)
        return plain;
    QFont bold = font();
    bold.setBold(true);
    // Added to every tab, current or not. A caption 40 wide in the normal font and 46 in bold
    // makes its tab 6 wider; a bold font that is narrower changes nothing.
    const int extra = QFontMetrics(bold).horizontalAdvance(tabText(index)) - fontMetrics().horizontalAdvance(tabText(index));
    return plain + QSize(qMax(0, extra), 0);
}

void TTabBar::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    // The current tab last, so that its shape overlaps its neighbours as the style expects.
    QList<int> order;
    // With four tabs and tab 1 current, the order is 0, 2, 3, 1.
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex())
            order.append(i);
    if (currentIndex() >= 0)
        order.append(currentIndex());
    for (int i : order) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        p.drawControl(QStyle::CE_TabBarTabShape, opt);
        const QColor color = info(i).color;
        // Painted between shape and label, so the colour covers the style's background but not the
        // caption or icon. The inset leaves the tab's border visible, and on the current tab the
        // fill reaches the bottom edge.
        if (color.isValid())
            p.fillRect(opt.rect.adjusted(2, 2, -2, i == currentIndex() ? 0 : -1), color);
        QFont f = font();
        f.setBold(m_boldActive && i == currentIndex());
        p.setFont(f);
        // The option still carries the metrics of the bar's normal font; they must match the font
        // set on the painter for the label to be laid out in bold.
        opt.fontMetrics = QFontMetrics(f);
        p.drawControl(QStyle::CE_TabBarTabLabel, opt);
    }
}
