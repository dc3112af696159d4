// The control interfaces and the form controller's model: interface ids, registration,
// option normalisation, one controller per business object, clean-up on destruction.
#include "tests/controller/TestControls.h"

#include "Komponenten/UFastSearch.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QWindow>
#include <QCheckBox>
#include <memory>

namespace {

// qt_metacast compares its argument with the ids of the interfaces a class lists in Q_INTERFACES.
// TTestKeyEdit lists ITavrinControl and answers; a bare QLineEdit does not, so both ways of asking
// give null. The last two checks pin further ids as literal strings, so an edited id shows up
// here.
TEST(ControlInterfaces, AskedByTheirIdsAPlainEditAnswersNo)
{
    TTestKeyEdit edit;
    QLineEdit plain;
    EXPECT_NE(edit.qt_metacast("{E82A48D8-A84B-4E95-9132-E1DC79860E65}"), nullptr);
    // ITavrinControl is the second base of the edit, so its address differs from that of the
    // QLineEdit part. The static_cast makes the comparison use the interface's own address.
    EXPECT_EQ(SupportsTavrinControl(&edit), static_cast<ITavrinControl*>(&edit));
    EXPECT_EQ(plain.qt_metacast("{E82A48D8-A84B-4E95-9132-E1DC79860E65}"), nullptr);
    EXPECT_EQ(SupportsTavrinControl(&plain), nullptr);
    EXPECT_EQ(SupportsTavrinControl(nullptr), nullptr);
    EXPECT_STREQ(qobject_interface_iid<ITavrinControlIsDisabled*>(), "{F7CBEA8F-B7E3-4395-9CB9-DEE0F5D13750}");
    EXPECT_STREQ(qobject_interface_iid<ITavrinF2Control*>(), "{8AAB211A-3D25-4361-ACAF-E93815A94026}");
}

// Moves one edit through same controller, other controller and none, checking after each step that
// the lists on the controllers agree with what the edit itself reports.
TEST(ControlInterfaces, SetMyControlKeepsOneEntryAndUnregisters)
{
    TZ48Control a, b;
    TTestKeyEdit edit;
    edit.SetMyControl(&a);
    edit.SetMyControl(&a);
    // If the repeated call had appended a second entry, this count would be 2.
    EXPECT_EQ(a.RegisteredObjects().count(&edit), 1);
    // Writing the property ends in SetMyControl as well, so the change from a to b has to take the
    // edit out of a's list before b alone holds it. The variant must carry exactly TZ48Control*,
    // the declared type of the property.
    edit.setProperty("Z48Control", QVariant::fromValue<TZ48Control*>(&b));
    EXPECT_TRUE(a.RegisteredObjects().isEmpty());
    EXPECT_EQ(b.RegisteredObjects().size(), 1);
    EXPECT_EQ(edit.GetMyControl(), &b);
    edit.SetMyControl(nullptr);
    EXPECT_TRUE(b.RegisteredObjects().isEmpty());
}

// Covers both orders of destruction: a control that dies before its controller, and a controller
// that dies before its controls. Neither side may keep a pointer to the other afterwards.
TEST(ControlInterfaces, FreedControllerEmptiesEveryControlAndFreedControlLeavesTheList)
{
    TTestKeyEdit e1, e2;
    // Held by pointer so that it can be destroyed in mid-test while e1 and e2 are still alive.
    auto c = std::make_unique<TZ48Control>();
    e1.SetMyControl(c.get());
    {
        // Destroyed at the end of this block, which has to bring the list from three entries down
        // to two without any call to SetMyControl(nullptr).
        TTestKeyEdit shortLived;
        shortLived.SetMyControl(c.get());
        e2.SetMyControl(c.get());
        EXPECT_EQ(c->RegisteredObjects().size(), 3);
    }
    EXPECT_EQ(c->RegisteredObjects().size(), 2);
    // Makes e1 a key as well as a registered control, so the destruction below meets a control
    // that the controller knows in both roles.
    c->SetControlEdit(0, &e1);
    c.reset();
    EXPECT_EQ(e1.GetMyControl(), nullptr);
    EXPECT_EQ(e2.GetMyControl(), nullptr);
    EXPECT_EQ(e1.property("Z48Control").value<TZ48Control*>(), nullptr);
}

TEST(FormController, NewControllerDefaults)
{
    TZ48Control c;
    // The new mode is the only option set at the start. SetOptions takes a complete set and not an
    // addition, which is why the tests that need AutoSearch or AutoInsert pass NewControlMode
    // along with them.
    EXPECT_EQ(c.GetOptions(), quint32(NewControlMode));
    EXPECT_TRUE(c.RegisteredObjects().isEmpty());
    EXPECT_TRUE(c.EditControlsList().isEmpty());
    EXPECT_FALSE(c.IsInsertWithoutQuestion());
}

// One row of the normalisation test: the options in place beforehand, the component state then
// switched on, the options assigned under that state and the options read back.
struct OptionCase {
    const char* what;
    int state; // component state of the controller
    quint32 before;
    quint32 set;
    // Puts a check box instead of a key edit at index 1, which the row's text calls key 2.
    bool keyIsCheckBox;
    quint32 expected;
};

// Rules apply while csDesigning is set and csReading is not; the run-time and reading rows get
// back exactly what they assigned. The digit at the end of an option is the zero-based key index:
// a check box at index 1 costs the options ending in 1, and since only indexes 0 to 2 are filled,
// those ending in 3 and 4 go too. Clearing NewControlMode leaves just AutoSearch of the fifth
// row's options.
TEST(FormController, OptionsAreNormalisedOnlyAtDesignTime)
{
    const OptionCase cases[] = {
        {"design: AutoInsert needs AutoSearch", Components::csDesigning, NewControlMode, NewControlMode | AutoInsert, false,
         NewControlMode},
        {"run time: stored unchanged", 0, NewControlMode, NewControlMode | AutoInsert, false, NewControlMode | AutoInsert},
        {"reading: stored unchanged", Components::csDesigning | Components::csReading, NewControlMode,
         NewControlMode | AutoInsert, false, NewControlMode | AutoInsert},
        {"design: DoOnEnterIfEmpty2 adds the new mode", Components::csDesigning, 0, DoOnEnterIfEmpty2, false,
         DoOnEnterIfEmpty2 | NewControlMode},
        {"design: clearing the new mode clears members 8..20", Components::csDesigning,
         NewControlMode | DoOnEnterIfEmpty2 | AllowEmptyControl1 | ClearIfPrevChanged4 | AutoSearch,
         DoOnEnterIfEmpty2 | AllowEmptyControl1 | ClearIfPrevChanged4 | AutoSearch, false, AutoSearch},
        {"design: NoAutoSave adds NoAutoSaveOnEnter", Components::csDesigning, NewControlMode, NewControlMode | NoAutoSave,
         false, NewControlMode | NoAutoSave | NoAutoSaveOnEnter},
        {"design: a check box as key 2 keeps none of its options", Components::csDesigning, NewControlMode,
         NewControlMode | AllowEmptyControl1 | DoOnEnterIfEmpty1 | ClearIfPrevChanged1 | LoadAfterChange1, true,
         NewControlMode},
        {"design: options of an unassigned key are dropped", Components::csDesigning, NewControlMode,
         NewControlMode | DoOnEnterIfEmpty3 | LoadAfterChange4, false, NewControlMode},
    };
    for (const OptionCase& tc : cases) {
        SCOPED_TRACE(tc.what);
        TZ48Control c;
        TTestKeyEdit k1, k2, k3;
        QCheckBox box;
        c.SetControlEdit(0, &k1);
        c.SetControlEdit(1, tc.keyIsCheckBox ? static_cast<QWidget*>(&box) : &k2);
        c.SetControlEdit(2, &k3);
        c.SetOptions(tc.before); // at run time: stored as given
        // The state comes after the first SetOptions, otherwise the starting options would be
        // normalised too. The fifth row, for one, would lose ClearIfPrevChanged4 at once, because
        // index 4 has no control.
        Components::IncludeState(&c, tc.state);
        c.SetOptions(tc.set);
        EXPECT_EQ(c.GetOptions(), tc.expected);
    }
}

// The lookup climbs the parent chain from the given object: the object itself and three parents
// count. From l3 the third step reaches the registered edit, from l4 it ends at l1. It does not
// look downwards, so host, the edit's own parent, is not registered.
TEST(FormController, RegisteredCountsUpToTheGreatGrandparent)
{
    TZ48Control c;
    // Declared after the controller and therefore destroyed first, together with the whole chain
    // below it, so the edit leaves the list while the controller still exists.
    QWidget top;
    TTestKeyEdit* registered = nullptr;
    auto* host = new QWidget(&top);
    registered = new TTestKeyEdit(host);
    registered->SetMyControl(&c);
    auto* l1 = new QWidget(registered);
    auto* l2 = new QWidget(l1);
    auto* l3 = new QWidget(l2);
    auto* l4 = new QWidget(l3);
    const struct { QObject* w; bool expected; } cases[] = {
        {registered, true}, {l1, true}, {l2, true}, {l3, true}, {l4, false}, {host, false}, {nullptr, false}, {&c, false}};
    for (const auto& tc : cases)
        EXPECT_EQ(c.isRegistered(tc.w), tc.expected) << (tc.w ? tc.w->metaObject()->className() : "null");
}

// The old names count from zero with the zero left out: ControlEd fills index 0 and ControlEd3
// fills index 3. The return value tells whether the name was taken as an old one; Options is
// refused.
TEST(FormController, OldPropertyNamesAreReadIntoTheKeys)
{
    TZ48Control c;
    TTestKeyEdit k1, k4;
    EXPECT_TRUE(c.ReadOldProperty("ControlEd", QVariant::fromValue<QObject*>(&k1)));
    EXPECT_TRUE(c.ReadOldProperty("ControlEd3", QVariant::fromValue<QObject*>(&k4)));
    EXPECT_TRUE(c.ReadOldProperty("AutoTabControl", QVariant(true)));
    EXPECT_FALSE(c.ReadOldProperty("Options", QVariant(1)));
    EXPECT_EQ(c.ControlEdit(0), &k1);
    EXPECT_EQ(c.ControlEdit(3), &k4);
    EXPECT_EQ(c.EditControlsList().size(), 1); // stops at the first unassigned key
    // This index counts from one, unlike ControlEdit: the edit at index 3 gives 4, which leaves 0
    // free to mean that the object is not a key.
    EXPECT_EQ(c.GetControlEditIndex(&k4), 4);
    EXPECT_EQ(c.GetControlEditIndex(nullptr), 0);
}

// The whole text is compared, with the class and method names in front, so renaming either of them
// in the message fails here.
TEST(FormController, ShowControlWindowWithoutControllerRaises)
{
    try {
        TZ48Control::ShowControlWindow(nullptr);
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below does not swallow it.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "TTopLabelFrame.moBearbeitenSondfuncClick/TZ48Control.ShowControlWindow: QorClass.Z48Control nicht zugewiesen");
    }
}

TEST(FormController, SetControlEditWithoutChangesRunsNoKeyLogic)
{
    TZ48Control c;
    TTestKeyEdit k1;
    // The link is needed besides the key assignment below: the edit reports its text changes to
    // the linked controller, and without the link the counter would stay 0 in either case.
    k1.SetMyControl(&c);
    c.SetControlEdit(0, &k1);
    int changes = 0;
    c.OnChange = [&](TZ48Control*, QObject*, bool) { ++changes; };
    c.SetControlEditWithoutChanges(&k1, "A1", false);
    EXPECT_EQ(k1.text(), "A1");
    EXPECT_EQ(changes, 0);
    // A plain setText emits textChanged and reaches OnChange again, which shows that the
    // suppression lasted only for the call above.
    k1.setText("A2");
    EXPECT_EQ(changes, 1);
}

// Codes for the left and top sides become a plain border, and a corner keeps only its right or
// bottom part: bottom-left turns into bottom, top-right into right. A code outside the sizing
// group, here 1, passes through unchanged.
TEST(FastSearch, HitTestResizesOnlyRightAndBottom)
{
    using F = TFormFastSearch;
    const struct { int in, out; } cases[] = {
        {F::HTLEFT, F::HTBORDER}, {F::HTTOP, F::HTBORDER}, {F::HTTOPLEFT, F::HTBORDER}, {F::HTBOTTOMLEFT, F::HTBOTTOM},
        {F::HTTOPRIGHT, F::HTRIGHT}, {F::HTRIGHT, F::HTRIGHT}, {F::HTBOTTOM, F::HTBOTTOM},
        {F::HTBOTTOMRIGHT, F::HTBOTTOMRIGHT}, {1, 1}};
    for (const auto& tc : cases)
        EXPECT_EQ(F::HitTest(tc.in), tc.out) << tc.in;
}

// The right band is four pixels wide: with a width of 464, x from 460 to 463 hits it and 459 is
// client area. A corner reaches further along its edge, so x = 455 close to the bottom still sizes
// both ways. x = 464 lies just outside the popup.
TEST(FastSearch, EdgesOfThePopupResizeOnlyRightAndBottom)
{
    using F = TFormFastSearch;
    const QSize size(464, 121);
    const struct { QPoint at; int code; Qt::Edges edges; } cases[] = {
        {{463, 60}, F::HTRIGHT, Qt::RightEdge},
        {{460, 60}, F::HTRIGHT, Qt::RightEdge},
        {{459, 60}, F::HTCLIENT, {}},
        {{200, 120}, F::HTBOTTOM, Qt::BottomEdge},
        {{463, 120}, F::HTBOTTOMRIGHT, Qt::RightEdge | Qt::BottomEdge},
        {{455, 119}, F::HTBOTTOMRIGHT, Qt::RightEdge | Qt::BottomEdge}, // the corner reaches along the edge
        {{0, 60}, F::HTBORDER, {}},                                      // left: a plain border
        {{200, 0}, F::HTBORDER, {}},                                     // top
        {{0, 0}, F::HTBORDER, {}},                                       // top-left
        {{0, 120}, F::HTBOTTOM, Qt::BottomEdge},                         // bottom-left sizes the bottom only
        {{463, 0}, F::HTRIGHT, Qt::RightEdge},                           // top-right sizes the right only
        {{200, 60}, F::HTCLIENT, {}},
        {{464, 60}, F::HTNOWHERE, {}},
    };
    for (const auto& c : cases) {
        // Three steps in a row: the position gives a raw code, HitTest reduces it to what may be
        // sized, and EdgesOf turns the result into Qt edges. A border code ends as an empty set.
        const int code = F::HitTest(F::HitTestAt(size, c.at));
        EXPECT_EQ(code, c.code) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(F::EdgesOf(code), c.edges) << c.at.x() << "," << c.at.y();
    }
}

TEST(FastSearch, PressNearAnEdgeStartsTheWindowManagersResize)
{
    TFormFastSearch popup;
    popup.show();
    // A widget has a window handle only once its native window exists, hence the show() before.
    // This assertion can end the test, so it stands before the shared hook is replaced.
    ASSERT_NE(popup.windowHandle(), nullptr);
    QList<Qt::Edges> started;
    QWindow* startedFor = nullptr;
    // The hook is static and shared by all popups, so it is saved here and put back before the
    // test ends; otherwise later tests would call a lambda whose captured locals are gone.
    const auto saved = TFormFastSearch::StartSystemResize;
    TFormFastSearch::StartSystemResize = [&](QWindow* w, Qt::Edges edges) {
        startedFor = w;
        started << edges;
        return true;
    };
    // Presses land on the list's viewport, which covers the popup.
    QWidget* viewport = popup.FastSearchGrid()->viewport();
    // Takes a point in popup coordinates and maps it to the viewport that receives the event.
    // sendEvent delivers at once, so the recorded edges are complete when the call returns. The
    // release ends each press before the next one begins.
    const auto press = [&](QPoint inPopup) {
        const QPoint local = viewport->mapFrom(&popup, inPopup);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(local), QPointF(viewport->mapToGlobal(local)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(local), QPointF(viewport->mapToGlobal(local)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &r);
    };
    // Three pixels in from the far side lies within the four-pixel band.
    press({popup.width() - 3, 60});
    press({200, popup.height() - 3});
    press({popup.width() - 3, popup.height() - 3});
    press({3, 60});   // left edge: nothing
    press({200, 3});  // top edge: nothing
    press({200, 60}); // inside: the list's own click
    TFormFastSearch::StartSystemResize = saved;
    EXPECT_EQ(startedFor, popup.windowHandle());
    // Six presses, three entries: the left edge, the top edge and the inside never reach the hook.
    EXPECT_EQ(started, QList<Qt::Edges>({Qt::RightEdge, Qt::BottomEdge, Qt::RightEdge | Qt::BottomEdge}));
}

TEST(FastSearch, WithoutWindowManagerThePopupFollowsTheMouse)
{
    TFormFastSearch popup;
    popup.show();
    const auto saved = TFormFastSearch::StartSystemResize;
    // Returning false says that no system resize was started, and the popup then has to do the
    // sizing itself from the mouse moves.
    TFormFastSearch::StartSystemResize = [](QWindow*, Qt::Edges) { return false; };
    QWidget* viewport = popup.FastSearchGrid()->viewport();
    const QSize before = popup.size();
    // A move carries no causing button, only those held down. On a release the button is already
    // missing from the held ones, so callers pass NoButton there.
    const auto send = [&](QEvent::Type type, QPoint inPopup, Qt::MouseButtons held) {
        const QPoint local = viewport->mapFrom(&popup, inPopup);
        QMouseEvent e(type, QPointF(local), QPointF(viewport->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    const QPoint corner(before.width() - 2, before.height() - 2);
    // Hovering an edge shows its sizing cursor; leaving it gives the list its own back.
    send(QEvent::MouseMove, corner, Qt::NoButton);
    EXPECT_EQ(viewport->cursor().shape(), Qt::SizeFDiagCursor);
    send(QEvent::MouseMove, {2, 50}, Qt::NoButton);
    // The attribute being off means that the viewport has no cursor of its own any more, which is
    // more than showing an arrow again.
    EXPECT_FALSE(viewport->testAttribute(Qt::WA_SetCursor));
    send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    send(QEvent::MouseMove, corner + QPoint(30, 20), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, corner + QPoint(30, 20), Qt::NoButton);
    // The size grows by the distance between press and release, so grabbing two pixels inside the
    // corner causes no jump.
    EXPECT_EQ(popup.size(), before + QSize(30, 20));
    EXPECT_TRUE(popup.FResized);
    // A drag from the left edge sizes nothing, and never below the minimum.
    const QSize grown = popup.size();
    send(QEvent::MouseButtonPress, {2, 50}, Qt::LeftButton);
    send(QEvent::MouseMove, {-40, 50}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {-40, 50}, Qt::NoButton);
    EXPECT_EQ(popup.size(), grown);
    const QPoint right(grown.width() - 2, 50);
    send(QEvent::MouseButtonPress, right, Qt::LeftButton);
    // Pulling the right edge 1000 pixels to the left ends at the minimum width and not at a
    // smaller or negative one.
    send(QEvent::MouseMove, right - QPoint(1000, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, right - QPoint(1000, 0), Qt::NoButton);
    EXPECT_EQ(popup.width(), popup.minimumWidth());
    TFormFastSearch::StartSystemResize = saved;
}

// Owner and parent are set apart on purpose of the lookup by name: inForm sits on the panel but
// belongs to the form, while inFrame belongs to the frame. A dotted name leads through the frame,
// and an unknown name gives null.
TEST(FastSearch, FindF2ComponentLooksInFormThenControlThenFrames)
{
    TForm form;
    form.setObjectName("FormA");
    auto* panel = new QWidget(&form);
    panel->setObjectName("Panel1");
    Components::SetOwner(panel, &form);
    auto* inForm = new QLineEdit(panel);
    inForm->setObjectName("EdKunde");
    Components::SetOwner(inForm, &form);
    auto* frame = new TFrame(panel, panel);
    frame->setObjectName("Frame1");
    auto* inFrame = new QLineEdit(frame);
    inFrame->setObjectName("EdFrame");
    Components::SetOwner(inFrame, frame);

    EXPECT_EQ(UFastSearch::FindF2Component(panel, inForm, "EdKunde"), inForm);
    EXPECT_EQ(UFastSearch::FindF2Component(panel, inForm, "Frame1.EdFrame"), inFrame);
    // Also found without the frame's name in front, although its owner is the frame and not the
    // form.
    EXPECT_EQ(UFastSearch::FindF2Component(panel, inForm, "EdFrame"), inFrame);
    EXPECT_EQ(UFastSearch::FindF2Component(panel, inForm, "Nirgends"), nullptr);
}

} // namespace
