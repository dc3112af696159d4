// The widget kit's tab bar (colours by pixel, bold active tab, images, per-tab data),
// status bar (style registry, panel layout, containers), radio group, check combo and its
// splitter, kit splitter and balloon-hint window.
#include "platform/ui/Graphics.h"
#include "platform/widgets/BalloonHint.h"
#include "platform/widgets/CheckCombo.h"
#include "platform/widgets/RadioGroup.h"
#include "platform/widgets/Splitter.h"
#include "platform/widgets/StatusBar.h"
#include "platform/widgets/TabBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QTest>

namespace {

// Colour, image and values belong to the tab and not to its index, so they must travel with it
// when the order changes.
TEST(KitTabBar, TabsKeepTheirColourImageAndDataWhenMoved)
{
    TTabBar bar;
    bar.addTab("Alle");
    bar.addTab("Offen");
    bar.addTab("Erledigt");
    bar.SetTabColor(0, QColor(240, 255, 240));
    bar.SetTabColor(2, QColor(255, 0, 0));
    bar.SetTabValue(1, "id", "7");
    // Tabs 1 and 2 share the value on purpose: the search has to return the lowest index that
    // matches.
    bar.SetTabValue(2, "id", "7");
    TImageList images(nullptr, 16, 16);
    QPixmap px(16, 16);
    px.fill(Qt::blue);
    images.Add(px);
    bar.SetImages(&images);
    bar.SetTabImageIndex(1, 0);
    EXPECT_FALSE(bar.tabIcon(1).isNull());
    EXPECT_TRUE(bar.tabIcon(0).isNull());
    EXPECT_EQ(bar.TabIndexByValue("id", "7"), 1); // the first of two
    EXPECT_EQ(bar.TabIndexByValue("id", "8"), -1);

    // The order becomes Erledigt, Alle, Offen. "Offen" with its id 7 and its image now stands at
    // index 2, and "Erledigt" with the other id 7 at index 0.
    bar.moveTab(2, 0);
    EXPECT_EQ(bar.TabColor(0), QColor(255, 0, 0));
    EXPECT_EQ(bar.TabValue(0, "id"), "7");
    EXPECT_EQ(bar.TabIndexByValue("id", "7"), 0);
    bar.SetTabValue(0, "id", ""); // an empty value removes the name
    // With the id gone from tab 0, the search goes on to "Offen" at index 2.
    EXPECT_EQ(bar.TabIndexByValue("id", "7"), 2);
    EXPECT_EQ(bar.TabImageIndex(2), 0);
    // Out-of-range tabs hold nothing and take nothing.
    bar.SetTabColor(9, Qt::red);
    // The colour set on tab 9 was dropped, and reading it gives an invalid QColor instead of an
    // error.
    EXPECT_FALSE(bar.TabColor(9).isValid());
    EXPECT_TRUE(bar.TabValue(-1, "id").isEmpty());
}

// The active tab is drawn bold. If widths were measured with the normal font, the tabs would shift
// whenever another one became current.
TEST(KitTabBar, DrawsTabColoursAndMeasuresWithBoldSoSwitchingNeverMovesTabs)
{
    TTabBar bar;
    bar.addTab("Kunde");
    bar.addTab("Lieferant");
    bar.SetTabColor(0, QColor(240, 255, 240));
    bar.SetTabColor(1, QColor(200, 40, 40));
    bar.resize(bar.sizeHint());
    // Taken while tab 0 is current, to compare with the same tab once it is the bold one.
    const QRect second = bar.tabRect(1);
    bar.setCurrentIndex(1);
    EXPECT_EQ(bar.tabRect(1), second);
    const QImage img = bar.grab().toImage();
    img.save(QStringLiteral("tabsbuttons_tabbar.png")); // artefact of the run
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The label is drawn in the middle; near the tab's lower left corner its colour shows.
        const QRect r = bar.tabRect(i);
        EXPECT_EQ(img.pixelColor(r.left() + 4, r.bottom() - 3), bar.TabColor(i));
    }
    // Measured with the bold font: a tab is at least as wide as its bold text.
    QFont bold = bar.font();
    bold.setBold(true);
    // "At least" because a tab also has padding around its text.
    EXPECT_GE(bar.tabRect(1).width(), QFontMetrics(bold).horizontalAdvance("Lieferant"));
}

// A panel gets its look from a style class found by name in a global registry. The container style
// gives the panel a widget of its own, placed on the bar and living as long as the panel.
TEST(KitStatusBar, StylesByNameTextAndContainerPanels)
{
    StatusBarPanelStyles::Register("Container X", [](TStatusBarPanel* p) { return new TStatusBarContainerPanelStyle(p); });
    // Names are compared without regard to case.
    EXPECT_TRUE(StatusBarPanelStyles::IsRegistered("container x"));
    TKitStatusBar bar;
    bar.resize(300, 22);
    TStatusBarPanel* text = bar.AddPanel();
    text->SetWidth(100);
    text->SetText("<b>Satz 1</b>");
    TStatusBarPanel* box = bar.AddPanel();
    // The width of 80 has no effect while this is the last panel, as that one fills the bar.
    box->SetWidth(80);
    box->SetPanelStyleClassName("Container X");
    auto* style = qobject_cast<TStatusBarContainerPanelStyle*>(box->PanelStyle());
    ASSERT_NE(style, nullptr);
    ASSERT_NE(style->Container(), nullptr);
    EXPECT_EQ(style->Container()->parentWidget(), &bar);
    // The panel starts at 100 and is 300 - 100 = 200 wide. A margin of 1 on each side leaves 198
    // by 20 at (101, 1).
    EXPECT_EQ(style->Container()->geometry(), QRect(101, 1, 198, 20)); // last panel takes the rest
    EXPECT_EQ(bar.PanelRect(0), QRect(0, 0, 100, 22));
    // An unknown name raises before the present style is replaced, so the panel keeps a usable
    // one.
    EXPECT_THROW(text->SetPanelStyleClassName("Nope"), Exception);
    EXPECT_TRUE(qobject_cast<TStatusBarTextPanelStyle*>(text->PanelStyle())); // unchanged

    // QPointer turns null when its widget is destroyed, which shows that deleting the panel also
    // deletes the container.
    QPointer<QWidget> container = style->Container();
    bar.DeletePanel(1);
    EXPECT_EQ(bar.PanelCount(), 1);
    EXPECT_TRUE(container.isNull());
    // The registry outlives the bar, so the entry is taken out again for the tests that follow.
    StatusBarPanelStyles::Unregister("Container X");
    EXPECT_FALSE(StatusBarPanelStyles::IsRegistered("Container X"));
}

TEST(KitRadioGroup, IndexChoosesOneOrNone)
{
    TRadioGroupBox group;
    group.AddItem("a");
    group.AddItem("b");
    group.AddItem("c");
    EXPECT_EQ(group.ItemIndex(), -1);
    QList<int> changes;
    QObject::connect(&group, &TRadioGroupBox::ItemIndexChanged, [&](int i) { changes << i; });
    // Four steps give three signals: 2, then 0 from the first click, nothing from the repeated
    // click, and -1 because 7 is beyond the three items and means no choice.
    group.SetItemIndex(2);
    group.Item(0)->click();
    group.Item(0)->click(); // a second click keeps the choice
    EXPECT_EQ(group.ItemIndex(), 0);
    group.SetItemIndex(7);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(changes, (QList<int>{2, 0, -1}));
}

// Blanks separate parts just as the delimiter does, unless they stand in double quotes. A comma is
// ordinary text when the delimiter is a semicolon. Inside quotes a doubled quote stands for one,
// so "x;""y""" is read as x;"y" in one part. Delimiters alone give no parts, not empty ones.
TEST(KitCheckCombo, DelimitedTextSplitter)
{
    struct Case
    {
        const char* text;
        char delimiter;
        QStringList parts;
    } cases[] = {
        {"r g", ';', {"r", "g"}},
        {"r;g", ';', {"r", "g"}},
        {"r,g", ';', {"r,g"}},
        {" \"a b\";c  ", ';', {"a b", "c"}},
        {"\"x;\"\"y\"\"\"", ';', {"x;\"y\""}},
        {";;", ';', {}},
        {"", ';', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DelimitedText::Split(QString::fromUtf8(c.text), QChar(c.delimiter)), c.parts);
    }
}

TEST(KitCheckCombo, ValueIsTheCheckedCodesAndBack)
{
    TCheckComboBox combo;
    combo.AddCheckItem("Rot", "R");
    combo.AddCheckItem("Grün", "G");
    combo.AddCheckItem("Blau", "B");
    // The codes are matched without regard to case and may be split by a blank. The value read
    // back uses the items' own codes and the delimiter, hence "G;B".
    combo.SetEditValue("g b");
    EXPECT_EQ(combo.States(), (QList<bool>{false, true, true}));
    EXPECT_EQ(combo.EditValue().toString(), "G;B");
    // The delimiter shapes the text only; the checked states stay as they are.
    combo.SetDelimiter(",");
    EXPECT_EQ(combo.EditValue().toString(), "G,B");
    combo.SetEditValue("");
    EXPECT_EQ(combo.EditValue().toString(), "");
}

// The control keeps its outer edge while its size changes, and the splitter of 5 pixels lies
// against the inner edge. With salRight in a parent 600 wide, a control of 300 starts at 300, so
// the splitter is at 300 - 5 = 295.
TEST(KitSplitter, SizesTheControlAndClosesThroughTheHotZone)
{
    struct Case
    {
        TSplitterAlign align;
        QRect control;
        QRect splitterAt300; // splitter after the control is sized to 300 (or 100 vertical)
    } cases[] = {
        {salLeft, QRect(0, 0, 200, 400), QRect(300, 0, 5, 400)},
        {salRight, QRect(400, 0, 200, 400), QRect(295, 0, 5, 400)},
        {salTop, QRect(0, 0, 600, 50), QRect(0, 100, 600, 5)},
        {salBottom, QRect(0, 350, 600, 50), QRect(0, 295, 600, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.align));
        QWidget parent;
        parent.resize(600, 400);
        auto* control = new QWidget(&parent);
        control->setGeometry(c.control);
        auto* splitter = new TKitSplitter(&parent);
        splitter->SetAlignSplitter(c.align);
        splitter->SetControl(control);
        splitter->SetControlSize(splitter->Horizontal() ? 300 : 100);
        EXPECT_EQ(splitter->geometry(), c.splitterAt300);
        // Closing sets the size to 0 but keeps the last open size, which the second click uses to
        // restore it.
        splitter->HotZoneClick();
        EXPECT_TRUE(splitter->IsClosed());
        EXPECT_EQ(splitter->ControlSize(), 0);
        EXPECT_EQ(splitter->PositionAfterOpen(), splitter->Horizontal() ? 300 : 100);
        splitter->HotZoneClick();
        EXPECT_FALSE(splitter->IsClosed());
        EXPECT_EQ(splitter->ControlSize(), splitter->Horizontal() ? 300 : 100);
    }
}

TEST(KitSplitter, DraggingStopsAtTheMinimumSize)
{
    QWidget parent;
    parent.resize(600, 400);
    auto* control = new QWidget(&parent);
    control->setGeometry(0, 0, 200, 400);
    auto* splitter = new TKitSplitter(&parent);
    splitter->SetMinSize(30);
    splitter->SetControl(control);
    parent.show();
    const QPoint onBar(2, 20); // outside the hot zone in the middle
    QTest::mousePress(splitter, Qt::LeftButton, {}, onBar);
    // The local position stays on the bar and just the global one moves 500 to the left, so the
    // drag must be measured in screen coordinates. 200 - 500 would be negative, and the minimum of
    // 30 applies.
    QMouseEvent move(QEvent::MouseMove, QPointF(onBar), splitter->mapToGlobal(QPointF(onBar - QPoint(500, 0))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, onBar);
    EXPECT_EQ(control->width(), 30);
}

TEST(KitBalloonHint, StaysOnTheMonitorAndHidesThroughTheTimer)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    int askedMs = 0;
    std::function<void()> hide;
    auto saved = TBalloonHintWindow::StartHideTimer;
    // The hook takes the place of a real timer: it notes the delay and keeps the callback, so the
    // test decides when the hint hides and need not wait.
    TBalloonHintWindow::StartHideTimer = [&](QWidget*, int ms, std::function<void()> h) {
        askedMs = ms;
        hide = std::move(h);
    };
    TBalloonHintWindow w;
    w.SetTitle("<i>Titel</i>");
    w.SetDescription("Text");
    // The three points leave no room above, no room below or to the right, and a start 50 pixels
    // off the left edge. Each time the window has to be shifted back onto the screen.
    struct Case
    {
        QPoint at;
        bool below;
    } cases[] = {{QPoint(screen.left() + 100, screen.top() + 5), false},
                 {QPoint(screen.right() - 3, screen.bottom() - 3), true},
                 {QPoint(screen.left() - 50, screen.top() + 100), true}};
    for (const Case& c : cases) {
        w.ShowAt(c.at, c.below);
        EXPECT_TRUE(screen.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y();
    }
    w.HideAfter(3000);
    EXPECT_EQ(askedMs, 3000);
    // Asking for the timer must not hide the window by itself; that happens when the callback
    // runs.
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(hide);
    hide();
    EXPECT_FALSE(w.isVisible());
    // The lambda refers to locals of this test, so the former hook is put back.
    TBalloonHintWindow::StartHideTimer = saved;
}

} // namespace
