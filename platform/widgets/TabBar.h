#pragma once
#include "QorPlatformWidgetsExport.h"
// The tab bar of tab controls and page controls: a tab row whose tabs each carry their own
// colour, an image from an image list and name=value data, with the active tab drawn in
// bold. Tab widths are measured with the bold font, so switching tabs never moves them.
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTabBar>

#include "platform/ui/Graphics.h"

class QORPLATFORMWIDGETS_EXPORT TTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TTabBar(QWidget* parent = nullptr);

    // The background of a tab; an invalid colour draws the style's own tab.
    void SetTabColor(int index, const QColor& color);
    QColor TabColor(int index) const;
    // The image of a tab by its index in Images (-1: none).
    void SetImages(TImageList* images);
    TImageList* Images() const { return m_images.data(); }
    void SetTabImageIndex(int index, int imageIndex);
    int TabImageIndex(int index) const;
    // Per-tab data: values by name; an empty value removes the name. Out-of-range tabs
    // hold nothing.
    void SetTabValue(int index, const QString& name, const QString& value);
    QString TabValue(int index, const QString& name) const;
    // The first tab whose value under name equals value exactly, or -1.
    int TabIndexByValue(const QString& name, const QString& value) const;

    bool BoldActiveTab() const { return m_boldActive; }
    void SetBoldActiveTab(bool on);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* e) override;

private:
    struct TTabInfo
    {
        QColor color;
        int imageIndex = -1;
        QHash<QString, QString> values;
    };
    TTabInfo info(int index) const;
    void store(int index, const TTabInfo& info);
    void applyImage(int index);

    QPointer<TImageList> m_images;
    bool m_boldActive = true;
};
