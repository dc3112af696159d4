// A form with a menu panel, a normal panel, a group box and buttons rendered offscreen:
// kept as a test artefact and checked by its pixels (panel colours, labels ending 13
// pixels before the menu panel's edge, captions drawn).
#include "tests/basiccontrols/BasicControlsFixture.h"

#include "Komponenten/Controls/QorControls.BitButtons.h"
#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/QorControls.h"

#include <QDir>
#include <QImage>

namespace {

using Render = BasicControlsTest;

// The rightmost column in the rows of r whose pixels differ from the background, or -1.
int rightmostInk(const QImage& img, const QRect& r, const QColor& background)
{
    for (int x = r.right(); x >= r.left(); --x) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QColor c(img.pixel(x, y));
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                    + qAbs(c.blue() - background.blue()) > 120)
                return x;
        }
    }
    return -1;
}

TEST_F(Render, MenuPanelFormByPixels)
{
    auto* menu = create<TQorPanel>(form, "pnMenu");
    menu->SetMenuPanel(true);
    menu->setGeometry(0, 0, 0, 400);
    menu->SetMenuPanel(true);
    QList<TQorLabel*> labels;
    const int numbers[] = {100, 101, 202};
    for (int i = 0; i < 3; ++i) {
        auto* l = new TQorLabel(menu);
        Components::SetOwner(l, form);
        l->move(10, 20 + 30 * i);
        l->SetTextNr(numbers[i]);
        labels << l;
    }
    auto* normal = create<TQorPanel>(form, "pnNormal");
    normal->setGeometry(230, 0, 370, 150);
    auto* group = create<TQorGroupBox>(form, "gbKunde");
    group->setGeometry(240, 160, 340, 120);
    group->SetCaption(QStringLiteral("kdnr"));
    auto* ok = create<TQorButton>(form, "btOk");
    ok->setGeometry(240, 300, 120, 30);
    ok->SetTextNr(1234);
    auto* sb = create<TQorSpeedButton>(form, "sbLf");
    sb->setGeometry(380, 300, 120, 30);
    sb->setText(QStringLiteral("lfnr"));

    form->show();
    // The first paint lays the labels out; the picture is the paint after it, as a shown
    // window repaints at once.
    form->grab();
    const QImage img = form->grab().toImage();
    const QString dir = QStringLiteral(QOR_BIN_DIR "/../artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + QStringLiteral("/basiccontrols_form.png")));

    const QColor menuColor = Graphics::ToQColor(QorControls::ColorMenuPanel);
    EXPECT_EQ(QColor(img.pixel(100, 380)), menuColor);
    EXPECT_EQ(QColor(img.pixel(400, 100)), Graphics::ToQColor(QorControls::ColorNormalPanel));
    EXPECT_EQ(QColor(img.pixel(400, 250)), Graphics::ToQColor(QorControls::ColorGroupBox));

    const int edge = menu->width() - TQorLabel::MenuPanelRightGap; // first column right of the text
    for (TQorLabel* l : labels) {
        const QRect row(menu->width() / 2, l->y(), menu->width() / 2 - 2, l->height());
        const int ink = rightmostInk(img, row, menuColor);
        SCOPED_TRACE(l->text().toStdString());
        EXPECT_LT(ink, edge);
        EXPECT_GE(ink, edge - 4); // right-aligned: the last glyph ends at the gap
    }
    EXPECT_EQ(group->Caption(), QStringLiteral("Kundennummer"));
    // The caption's upper half lies above the top edge line: ink there is the text.
    const QRect cap = group->CaptionRect().translated(group->pos());
    ASSERT_FALSE(cap.isNull());
    const QRect upper(cap.left(), cap.top(), cap.width() + 20, cap.height() / 2 - 1);
    const int capInk = rightmostInk(img, upper, Graphics::ToQColor(QorControls::ColorGroupBox));
    EXPECT_GT(capInk, cap.left() + cap.width() / 2);
    EXPECT_LE(capInk, cap.right() + 1);
    EXPECT_EQ(ok->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(sb->text(), QStringLiteral("Lieferant"));
}

} // namespace
