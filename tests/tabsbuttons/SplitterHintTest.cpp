// TQorSplitter's remembered position and closed state, its limits, the hot zone of a
// control with a minimum size and the reset menu; TQorBalloonHint's anchors.
#include "tests/tabsbuttons/TabsButtonsForm.h"

#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "Komponenten/Controls/QorControls.Splitter.h"
#include "Komponenten/QorMainMenu.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/widgets/BalloonHint.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>

namespace {

// Gives the tests a splitter on a panel of 200 by 400 with a minimum size of 30 and the saving of
// its position switched on. Tests that need another layout build their own.
class SplitterHint : public TabsButtonsTest
{
protected:
    TQorSplitter* splitter(TSplitterAlign align = salLeft)
    {
        panel = add<QWidget>("panel");
        panel->setGeometry(0, 0, 200, 400);
        auto* s = add<TQorSplitter>("spl");
        s->SetMinSize(30);
        s->SetAlignSplitter(align);
        s->SetControl(panel);
        s->SetSavePosition(true);
        return s;
    }
    // Set by splitter() and null until then.
    QWidget* panel = nullptr;
};

// Closed state and position are stored under two keys. The position is the size to open to, so it
// survives closing.
TEST_F(SplitterHint, ClosedOnFirstStartThenRememberedPosition)
{
    TQorSplitter* s = splitter();
    // The key is built from the form's class name and the splitter's object name, so a renamed
    // splitter loses its stored position.
    EXPECT_EQ(s->PositionKey(), "TTabsButtonsForm.spl.Position");
    // Takes effect here because nothing is stored yet; the later load with "F" stored leaves the
    // splitter open.
    s->_CloseOnFirstStart = true;
    s->LoadCompSettings(form);
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(panel->width(), 0);
    s->OpenSplitter();
    s->SetControlSize(250);
    s->SaveCompSettings(form);
    EXPECT_EQ(TavrinCommon::LoadLastVal(s->ClosedKey()), "F");
    EXPECT_EQ(TavrinCommon::LoadLastVal(s->PositionKey()), "250");

    // Moved away from 250, so that the width after loading can come only from the stored value.
    panel->resize(100, 400);
    s->LoadCompSettings(form);
    EXPECT_FALSE(s->IsClosed());
    EXPECT_EQ(panel->width(), 250);

    s->CloseSplitter();
    s->SaveCompSettings(form);
    EXPECT_EQ(TavrinCommon::LoadLastVal(s->ClosedKey()), "T");
    // The panel has width 0 now, yet 250 is stored; saving the 0 would leave nothing to open to.
    EXPECT_EQ(TavrinCommon::LoadLastVal(s->PositionKey()), "250");
    s->OpenSplitter();
    s->SetControlSize(120);
    // Loading replaces both the open state and the size of 120: the splitter closes and will
    // reopen at 250.
    s->LoadCompSettings(form);
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(s->PositionAfterOpen(), 250);

    // Switched off: nothing is loaded or saved.
    s->SetSavePosition(false);
    s->OpenSplitter();
    s->SaveCompSettings(form);
    // The splitter is open, so a save would have written "F"; the old "T" shows that none took
    // place.
    EXPECT_EQ(TavrinCommon::LoadLastVal(s->ClosedKey()), "T");
}

// A stored size may come from a larger window. It is cut to the parent's size less the splitter
// and the minimum, and the minimum wins if that leaves less: 20 - 5 - 30 = -15 becomes 30.
TEST_F(SplitterHint, RestoredSizeFitsTheParent)
{
    struct Case
    {
        TSplitterAlign align;
        int parentSize;
        const char* remembered;
        int expected;
    } cases[] = {
        {salLeft, 600, "900", 565},  // 600 - splitter 5 - minimum 30
        {salLeft, 20, "900", 30},    // never below the minimum
        {salLeft, 600, "300", 300},
        {salLeft, 600, "breit", 200}, // no number: the current size
        {salTop, 400, "900", 365},
        {salRight, 600, "900", 565},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.align) << " " << c.remembered);
        auto* host = add<QWidget>("host");
        const bool horizontal = c.align == salLeft || c.align == salRight;
        // parentSize goes to the direction in which the splitter moves; the other side has a fixed
        // size that plays no part in the result.
        host->resize(horizontal ? c.parentSize : 600, horizontal ? 400 : c.parentSize);
        auto* ctl = new QWidget(host);
        ctl->setGeometry(0, 0, 200, 200);
        auto* s = new TQorSplitter(host);
        s->setObjectName("spl");
        s->SetMinSize(30);
        s->SetAlignSplitter(c.align);
        s->SetControl(ctl);
        s->SetSavePosition(true);
        // The value is stored after the object name is set, because the name is part of the key.
        TavrinCommon::SaveLastVal(s->PositionKey(), c.remembered);
        s->LoadCompSettings(form);
        EXPECT_EQ(s->ControlSize(), c.expected);
        // Takes the control and splitter with it, so the next round can use the same names again.
        delete host;
    }
}

// A control with a minimum width cannot shrink to 0, so closed means being at its minimum here.
// The position to reopen at is then read from the stored value.
TEST_F(SplitterHint, HotZoneKeepsAControlWithAMinimumSize)
{
    TQorSplitter* s = splitter();
    panel->setMinimumWidth(120);
    panel->resize(300, 400);
    // Differs from the present width of 300 on purpose: reopening at 280 proves that the stored
    // value was used.
    TavrinCommon::SaveLastValInt(s->PositionKey(), 280);
    s->HotZoneClick();
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(panel->width(), 120);
    EXPECT_EQ(s->PositionAfterOpen(), 280);
    s->HotZoneClick();
    EXPECT_EQ(panel->width(), 280);

    panel->setMinimumWidth(0); // without a minimum the kit collapses it
    s->HotZoneClick();
    EXPECT_EQ(panel->width(), 0);
}

// The reset deletes both stored values and also switches saving off, so that a later save does not
// write the position straight back.
TEST_F(SplitterHint, ResetMenuForgetsThePosition)
{
    TQorSplitter* s = splitter();
    ASSERT_NE(s->ResetMenu(), nullptr);
    ASSERT_EQ(s->ResetMenu()->Items()->Count(), 1);
    auto* item = qobject_cast<TQorMenuItem*>(s->ResetMenu()->Items()->Item(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TextNr(), 17860);
    // Switching saving off and on again must not add a second reset entry.
    s->SetSavePosition(false);
    s->SetSavePosition(true);
    EXPECT_EQ(s->ResetMenu()->Items()->Count(), 1); // made once

    // The context menu pops up only while the position is saved.
    int shown = 0;
    // The hook counts the pop-ups in place of opening a menu, which would wait for the user.
    TPopupMenu::SetShowMenu([&](QMenu&, const QPoint&) { ++shown; });
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(5, 5));
    QApplication::sendEvent(s, &ev);
    EXPECT_EQ(shown, 1);

    // Stores both values first, so that there is something for the reset to delete.
    s->SaveCompSettings(form);
    answers.Then(mrOk);
    item->Click();
    EXPECT_FALSE(s->SavePosition());
    EXPECT_TRUE(TavrinCommon::LoadLastVal(s->PositionKey()).isEmpty());
    EXPECT_TRUE(TavrinCommon::LoadLastVal(s->ClosedKey()).isEmpty());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text,
              TavrinCommon::makeText(17861, "Daten gelöscht.\nUrsprüngliche Position ist beim nächsten Öffnen des Moduls verfügbar."));
    // The same event brings no menu now, because the reset has ended the saving; the count stays
    // at 1.
    QApplication::sendEvent(s, &ev);
    EXPECT_EQ(shown, 1);
    TPopupMenu::SetShowMenu(nullptr);
}

// Without a control there is no size to restore or store. Load and save each show a message and
// return without raising, which is why two answers are queued.
TEST_F(SplitterHint, WithoutAControlOnlyInforms)
{
    auto* s = add<TQorSplitter>("spl");
    s->SetSavePosition(true);
    answers.Then(mrOk).Then(mrOk);
    s->LoadCompSettings(form);
    s->SaveCompSettings(form);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text,
              "TTabsButtonsForm.spl.LoadCompSettings(Position): Nicht möglich, da kein Control zugewiesen wurde.");
    EXPECT_EQ(answers.shown[1].Text,
              "TTabsButtonsForm.spl.SaveCompSettings(Position): Nicht möglich, da kein Control zugewiesen wurde.");
    // The save gave up before writing, so no useless position is left for the next start.
    EXPECT_FALSE(TavrinCommon::ExistsLastVal(s->PositionKey()));
}

TEST_F(SplitterHint, BalloonHintAnchorsAndStaysOnTheMonitor)
{
    int askedMs = 0;
    std::function<void()> hide;
    auto saved = TBalloonHintWindow::StartHideTimer;
    TBalloonHintWindow::StartHideTimer = [&](QWidget*, int ms, std::function<void()> h) {
        askedMs = ms;
        hide = std::move(h);
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // 200 pixels below the top edge leave room for the hints that open above their target.
    form->move(screen.left() + 100, screen.top() + 200);
    auto* target = add<QWidget>("target");
    target->setGeometry(100, 100, 80, 20);
    show();
    TQorBalloonHint hint(form);
    using Show = void (TQorBalloonHint::*)(QWidget*, const QString&, const QString&, int);
    // The client points follow from the target's 80 by 20 pixels: the right edge is 80, the centre
    // 40 and the bottom 20. The top left hint is set in by 16 and opens below its anchor.
    struct Case
    {
        Show show;
        QPoint client;
        bool below;
    } cases[] = {
        {&TQorBalloonHint::ShowHintBottomRight, QPoint(80, 20), true},
        {&TQorBalloonHint::ShowHintTopLeft, QPoint(16, 0), true},
        {&TQorBalloonHint::ShowHintTopRight, QPoint(80, 0), false},
        {&TQorBalloonHint::ShowHintTopCenter, QPoint(40, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client.x());
        (hint.*c.show)(target, "Titel", "Bitte prüfen", 5);
        const QPoint anchor = target->mapToGlobal(c.client);
        EXPECT_EQ(hint.LastAnchor(), anchor);
        TBalloonHintWindow* w = hint.Window();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Title(), "Titel");
        // The hint adds a line break and a blank to the description it is given.
        EXPECT_EQ(w->Description(), "Bitte prüfen\r\n ");
        EXPECT_EQ(w->ShownBelow(), c.below);
        // QRect::bottom() is top + height - 1, so a hint that ends right at the anchor needs the +
        // 1 below.
        const QRect g = w->frameGeometry();
        if (c.below)
            EXPECT_EQ(g.top(), anchor.y());
        else
            EXPECT_EQ(g.bottom() + 1, anchor.y());
        EXPECT_TRUE(screen.contains(g));
        // The callers give seconds and the timer takes milliseconds: 5 becomes 5000.
        EXPECT_EQ(askedMs, 5000);
    }
    // At the top edge of the screen the hint forced above is moved back onto the monitor.
    form->move(screen.left() + 100, screen.top());
    target->move(100, 0);
    // Lets the moves take effect before the anchor is computed from the target's place on the
    // screen.
    QApplication::processEvents();
    hint.ShowHintTopCenter(target, "Titel", "Text", 2);
    // The anchor is at the top of the form, too high for a hint above it, so the window is pushed
    // down to the screen's edge.
    EXPECT_EQ(hint.Window()->frameGeometry().top(), screen.top());
    EXPECT_EQ(askedMs, 2000);
    ASSERT_TRUE(hide);
    hide();
    EXPECT_FALSE(hint.Window()->isVisible());
    TBalloonHintWindow::StartHideTimer = saved;
}

} // namespace
