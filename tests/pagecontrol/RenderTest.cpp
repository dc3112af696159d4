// A page control with coloured, bold and iconed tabs rendered offscreen: kept as a test
// artefact and checked by its pixels (the tab backgrounds of the filled states, a plain
// tab in the style's own look, an icon drawn on the tab).
#include "tests/pagecontrol/PageControlFixture.h"

#include "platform/widgets/TabBar.h"

#include <QDir>
#include <QImage>

namespace {

using Render = PageControlTest;

// The colour found most often inside r.
QColor dominant(const QImage& img, const QRect& r)
{
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

TEST_F(Render, TabsShowTheirStatesByColourAndIcon)
{
    TQorPageControl2* pc = pageControl({"tsKopf", "tsPos", "tsNotiz", "tsLeer"});
    sheet(pc, 0)->Set_TextNr(100);
    sheet(pc, 1)->Set_TextNr(200);
    sheet(pc, 2)->Set_TextNr(500);
    pc->SetPageColor(sheet(pc, 0), filled_checked);
    pc->SetPageColor(sheet(pc, 1), filled_checked_highlight);
    pc->SetPageColor(sheet(pc, 2), filled_checked_grayed);
    pc->SetPageColor(sheet(pc, 3), filled_unchecked);
    pc->SetActivePageIndex(1);
    form->show();
    form->grab();
    const QImage img = form->grab().toImage();
    const QString dir = QStringLiteral(QOR_BIN_DIR "/../artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + QStringLiteral("/pagecontrol_tabs.png")));

    TTabBar* bar = pc->KitTabBar();
    EXPECT_TRUE(bar->BoldActiveTab());
    EXPECT_EQ(pc->tabText(1), "&2 " + TavrinCommon::makeText(200, "*"));
    const QPoint origin = bar->mapTo(form, QPoint(0, 0));
    struct Case
    {
        int tab;
        QColor color;
    };
    const Case cases[] = {{0, QColor(200, 200, 200)}, {1, QColor(247, 182, 166)}, {2, QColor(200, 200, 200)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        const QRect r = bar->tabRect(c.tab).translated(origin).adjusted(3, 3, -3, -3);
        ASSERT_TRUE(img.rect().contains(r));
        EXPECT_EQ(dominant(img, r), c.color);
    }
    // The plain tab keeps the style's look: neither grey 200 nor the highlight.
    const QRect plain = bar->tabRect(3).translated(origin).adjusted(3, 3, -3, -3);
    const QColor plainColor = dominant(img, plain);
    EXPECT_NE(plainColor, QColor(200, 200, 200));
    EXPECT_NE(plainColor, QColor(247, 182, 166));

    // The icon of image 28 (checked) is drawn on the first tab.
    const QColor icon = images->Image(28).toImage().pixelColor(8, 8);
    const QRect tab0 = bar->tabRect(0).translated(origin);
    bool found = false;
    for (int y = tab0.top(); y <= tab0.bottom() && !found; ++y)
        for (int x = tab0.left(); x <= tab0.right() && !found; ++x)
            found = QColor(img.pixel(x, y)) == icon;
    EXPECT_TRUE(found);
    form->hide();
}

} // namespace
