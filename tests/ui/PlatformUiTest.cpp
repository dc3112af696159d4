// The component and form model of the platform: ownership apart from parents, names,
// free notifications, the class registry, the event boundary, checked focus, the
// hour-glass cursor, window messages, paint-only event processing and form steps.
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Focus.h"
#include "platform/ui/Form.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/Messages.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

// The owner goes to Components::SetOwner and not to the QWidget constructor, so a new panel has an
// owner but no parent widget. The registry test creates a panel with an owner and reads that owner
// back.
class TTestPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTestPanel(QObject* owner = nullptr) { Components::SetOwner(this, owner); }
};

// Q_OBJECT gives this class a meta-object of its own whose superclass is TTestPanel; the
// InheritsFrom checks need that chain. The inherited constructor lets it be created with an owner
// like its base.
class TTestSpecialPanel : public TTestPanel
{
    Q_OBJECT
public:
    using TTestPanel::TTestPanel;
};

// Records what the event boundary hands to the application's handler.
class BoundaryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each entry has the form class:message, so EConvertError("bad number") is recorded as
        // "EConvertError:bad number".
        EventBoundary::OnException = [this](const Exception& e) { handled.append(e.ClassName() + u':' + e.Message()); };
    }
    // The handler captures this and is stored outside the fixture, so it must be gone before the
    // fixture is destroyed. This also clears a handler that a test body put in its place.
    void TearDown() override { EventBoundary::OnException = nullptr; }
    QStringList handled;
};

TEST(Components, OwnerFreesOwnedEvenWhenParentedElsewhere)
{
    QWidget parent;
    auto* owner = new TComponent;
    QPointer<QWidget> control = new QWidget(&parent);
    // From here on the control has two different masters: the widget parent for display and the
    // component owner for its lifetime.
    Components::SetOwner(control, owner);

    EXPECT_EQ(Components::Owner(control), owner);
    EXPECT_EQ(control->parent(), &parent);
    EXPECT_EQ(Components::OwnedComponents(owner), QList<QObject*>{control.data()});

    delete owner;
    EXPECT_TRUE(control.isNull());
    // The control must also have left its parent's child list, because ~QWidget deletes the
    // children still listed and would delete this one a second time.
    EXPECT_TRUE(parent.children().isEmpty());
}

TEST(Components, ParentFreeingAComponentRemovesItFromItsOwner)
{
    TComponent owner;
    auto* parent = new QWidget;
    QPointer<QWidget> control = new QWidget(parent);
    control->setObjectName("Edit1");
    Components::SetOwner(control, &owner);

    // Qt deletes the control here as a child of the parent, without the owner taking part. The
    // owner must still drop its entry, since it lives on and would otherwise keep a dangling
    // pointer.
    delete parent;
    EXPECT_TRUE(control.isNull());
    EXPECT_EQ(Components::ComponentCount(&owner), 0);
    EXPECT_EQ(Components::FindComponent(&owner, "Edit1"), nullptr);
}

TEST(Components, ChangingOwnerMovesTheComponent)
{
    TComponent first, second;
    auto* c = new TComponent(&first);
    Components::SetOwner(c, &second);
    EXPECT_EQ(Components::ComponentCount(&first), 0);
    EXPECT_EQ(Components::OwnedComponents(&second), QList<QObject*>{c});
    // The second component already owns c, so making c its owner would close a ring in which each
    // owns the other.
    EXPECT_THROW(Components::SetOwner(&second, c), EComponentError);
}

TEST(Components, FindComponentIgnoresCaseAndNamesStayUnique)
{
    TComponent form;
    form.SetName("FormX");
    auto* edit = new TComponent(&form);
    edit->SetName("EditName");
    auto* other = new TComponent(&form);

    EXPECT_EQ(form.FindComponent("editname"), edit);
    EXPECT_EQ(form.FindComponent("Missing"), nullptr);
    // The component "other" still has no name at this point, so this also checks that an empty
    // search text does not match an unnamed component.
    EXPECT_EQ(form.FindComponent(""), nullptr);
    EXPECT_THROW(other->SetName("EDITNAME"), EComponentError);
    // A refused name changes nothing: the component stays unnamed as it was before the call.
    EXPECT_TRUE(other->Name().isEmpty());
    // A name may not start with a digit, nor contain a dot, which FullName uses to separate the
    // parts of a path.
    EXPECT_THROW(other->SetName("1abc"), EComponentError);
    EXPECT_THROW(other->SetName("a.b"), EComponentError);
    other->SetName("Edit_2");
    EXPECT_EQ(form.FindComponent("edit_2"), other);

    // A named component cannot join an owner that has the name already.
    TComponent stranger;
    stranger.SetName("EditName");
    EXPECT_THROW(Components::SetOwner(&stranger, &form), EComponentError);
    // The clash is found without leaving a half-made link: the stranger keeps its name and still
    // has no owner.
    EXPECT_EQ(stranger.Owner(), nullptr);
}

TEST(Components, FullNameFollowsOwnersAndSkipsUnnamedOnes)
{
    TComponent form;
    form.SetName("FormX");
    auto* frame = new TComponent(&form);
    frame->SetName("FrameA");
    auto* edit = new TComponent(frame);
    edit->SetName("EditA");
    // An owner without a name adds neither a part nor a dot, so the path of Inner goes straight
    // from FrameA to Inner.
    auto* unnamed = new TComponent(frame);
    auto* inner = new TComponent(unnamed);
    inner->SetName("Inner");

    EXPECT_EQ(edit->FullName(), "FormX.FrameA.EditA");
    EXPECT_EQ(inner->FullName(), "FormX.FrameA.Inner");
    // Both a null component and one without name or owner give an empty path instead of an error.
    EXPECT_EQ(Components::FullName(nullptr), "");
    EXPECT_EQ(TComponent().FullName(), "");
}

TEST(Components, FreeNotificationReachesLiveReceiversOnly)
{
    QObject receiver;
    auto* watched = new TComponent;
    auto* gone = new QObject;
    QList<QObject*> notified;
    int goneCalls = 0;
    Components::FreeNotification(watched, &receiver, [&](QObject* c) { notified.append(c); });
    Components::FreeNotification(watched, gone, [&](QObject*) { ++goneCalls; });
    // This receiver dies before the watched component, which must cancel its registration; the
    // counter would show a callback made on behalf of a dead receiver.
    delete gone;

    // The address is saved as a plain QObject pointer before the delete and is only compared
    // afterwards, never dereferenced.
    QObject* address = watched;
    delete watched;
    EXPECT_EQ(notified, QList<QObject*>{address});
    EXPECT_EQ(goneCalls, 0);

    auto* again = new TComponent;
    int calls = 0;
    Components::FreeNotification(again, &receiver, [&](QObject*) { ++calls; });
    // Removal is by the pair of component and receiver, so no handle to the callback has to be
    // kept.
    Components::RemoveFreeNotification(again, &receiver);
    delete again;
    EXPECT_EQ(calls, 0);
}

TEST(ClassRegistry, CreatesByClassOrStoredNameAndTestsClasses)
{
    // Without an argument the class is stored under its own name; with one, the given text, here
    // with a unit prefix, becomes the name that StoredClassName returns.
    ClassRegistry::Register<TTestPanel>();
    ClassRegistry::Register<TTestSpecialPanel>("TestUnit.TTestSpecialPanel");
    TComponent owner;

    // The lookup ignores case. The owner is declared before this pointer, so the panel is
    // destroyed first and leaves the owner's list; in the reverse order the owner would free it
    // and the pointer would free it again.
    std::unique_ptr<QObject> plain(ClassRegistry::Create("ttestpanel", &owner));
    ASSERT_TRUE(plain);
    EXPECT_STREQ(plain->metaObject()->className(), "TTestPanel");
    EXPECT_EQ(Components::Owner(plain.get()), &owner);

    std::unique_ptr<QObject> special(ClassRegistry::Create("TestUnit.TTestSpecialPanel"));
    ASSERT_TRUE(special);
    EXPECT_EQ(ClassRegistry::StoredClassName(special.get()), "TestUnit.TTestSpecialPanel");
    EXPECT_EQ(ClassRegistry::StoredClassName(plain.get()), "TTestPanel");

    // The ancestor may be given as the plain class name, as the stored name or as a Qt base class
    // that this test does not register. A null object inherits from nothing.
    EXPECT_TRUE(ClassRegistry::InheritsFrom(special.get(), "TTestPanel"));
    EXPECT_TRUE(ClassRegistry::InheritsFrom(special.get(), "TestUnit.TTestSpecialPanel"));
    EXPECT_TRUE(ClassRegistry::InheritsFrom(special.get(), "QWidget"));
    EXPECT_FALSE(ClassRegistry::InheritsFrom(plain.get(), "TTestSpecialPanel"));
    EXPECT_FALSE(ClassRegistry::InheritsFrom(nullptr, "QObject"));

    // Create and GetClass throw for an unknown name, while FindClass answers with null and leaves
    // the decision to the caller.
    EXPECT_THROW(ClassRegistry::Create("TNoSuchClass"), EClassNotFound);
    EXPECT_THROW(ClassRegistry::GetClass("TNoSuchClass"), EClassNotFound);
    EXPECT_EQ(ClassRegistry::FindClass("TestUnit.TTestSpecialPanel"), &TTestSpecialPanel::staticMetaObject);
    ClassRegistry::UnregisterClass(&TTestSpecialPanel::staticMetaObject);
    EXPECT_EQ(ClassRegistry::FindClass("TTestSpecialPanel"), nullptr);
}

// A widget whose event handler throws what it is told to, inside the boundary.
class ThrowingWidget : public QWidget
{
public:
    std::function<void()> onEvent;
    bool event(QEvent* e) override
    {
        // Only QEvent::User triggers the body; other events keep their QWidget handling. The
        // result is true even when the body threw, because Run keeps the exception from leaving
        // this method.
        if (e->type() == QEvent::User && onEvent) {
            EventBoundary::Run(onEvent);
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(BoundaryFixture, ExceptionInAnEventHandlerStopsAtTheBoundary)
{
    ThrowingWidget w;
    // A platform exception keeps its class name, a standard one is reported as "Exception", and
    // Abort ends the handler silently. An empty expected text stands for no call of the handler at
    // all, not for an empty message.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[] { throw EConvertError("bad number"); }, "EConvertError:bad number"},
        {[] { throw std::runtime_error("std failure"); }, "Exception:std failure"},
        {[] { Abort(); }, ""},
        {[] {}, ""},
    };
    for (const auto& [body, expected] : cases) {
        handled.clear();
        w.onEvent = body;
        QEvent e(QEvent::User);
        EXPECT_TRUE(QCoreApplication::sendEvent(&w, &e));
        EXPECT_EQ(handled, expected.isEmpty() ? QStringList{} : QStringList{expected});
    }
}

TEST_F(BoundaryFixture, GuardedSlotAndMissingHandlerDoNotLetExceptionsThrough)
{
    QObject sender;
    ConnectGuarded(&sender, &QObject::objectNameChanged, &sender, [](const QString& name) {
        throw Exception("slot failed for " + name);
    });
    // Setting the name emits objectNameChanged within this call, so the slot has already thrown
    // and been reported when the next line checks the list.
    sender.setObjectName("X");
    EXPECT_EQ(handled, QStringList{"Exception:slot failed for X"});

    EventBoundary::OnException = nullptr;
    // Run returns false when the body threw. With no handler set, the exception must still not
    // leave Run, nor may one thrown by the handler itself, as the next case shows.
    EXPECT_FALSE(EventBoundary::Run([] { throw Exception("only logged"); }));
    EventBoundary::OnException = [](const Exception&) { throw Exception("handler broken"); };
    EXPECT_FALSE(EventBoundary::Run([] { throw Exception("handler fails too"); }));
}

TEST(Focus, HiddenOrDisabledTargetRaisesAndNamesEveryObstacle)
{
    TForm form;
    form.SetName("FormX");
    auto* panel = new QWidget(&form);
    panel->setObjectName("Panel1");
    auto* edit = new QLineEdit(panel);
    edit->setObjectName("Edit1");
    // Both controls get the form as owner although the edit sits inside the panel. FullName
    // follows owners, so the message says FormX.Edit1 and not FormX.Panel1.Edit1.
    Components::SetOwner(panel, &form);
    Components::SetOwner(edit, &form);
    form.Show();

    EXPECT_TRUE(Focus::CanFocus(edit));
    EXPECT_NO_THROW(Focus::Set(edit));

    // The two obstacles lie on different ancestors, the panel hidden and the form disabled, so the
    // message has to walk the whole parent chain and not stop at the first hit.
    panel->hide();
    form.setEnabled(false);
    try {
        Focus::Set(edit);
        FAIL() << "focus on a hidden control must raise";
    } catch (const EInvalidOperation& e) {
        EXPECT_TRUE(e.Message().contains("Steuerelement: FormX.Edit1 (QLineEdit)")) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains("ausgeblendet: FormX.Panel1 (QWidget)"));
        EXPECT_TRUE(e.Message().contains("gesperrt: FormX (TForm)"));
        // The edit is invisible only because its panel is hidden. Just the control that was hidden
        // itself may be named, or the message would point to the wrong place.
        EXPECT_FALSE(e.Message().contains("ausgeblendet: FormX.Edit1"));
    }
    EXPECT_THROW(Focus::Set(nullptr), EInvalidOperation);
    // With the form enabled and the panel shown again, the hidden form is the one obstacle left.
    form.hide();
    form.setEnabled(true);
    panel->show();
    EXPECT_EQ(Focus::Obstacles(edit), QStringList{"ausgeblendet: FormX (TForm)"});
}

TEST(HourGlass, NestedPairsRestoreTheCursorOnlyAtTheEnd)
{
    // The later checks compare with no override cursor, so one left over from elsewhere would make
    // them meaningless.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    HourGlass::Start();
    {
        // Start gives depth 1 and the guard raises it to 2. Its destructor brings it back to 1 at
        // the closing brace, so the wait cursor must still be there afterwards.
        HourGlassGuard inner;
        EXPECT_EQ(HourGlass::Depth(), 2);
    }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    HourGlass::Stop();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    HourGlass::Stop(); // unbalanced: ignored
    // The extra Stop must not take the depth to -1, or the following Start would only reach 0
    // instead of 1.
    EXPECT_EQ(HourGlass::Depth(), 0);
    HourGlass::Start();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    HourGlass::Set(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

class MessageReceiver : public QObject
{
public:
    QList<std::pair<int, qintptr>> received;
    bool event(QEvent* e) override
    {
        // AsMessage gives null for an event that is not a window message, which then takes the
        // normal QObject path.
        if (TMessageEvent* m = Messages::AsMessage(e)) {
            received.append({m->Msg(), m->WParam});
            // The sum goes back to the sender as the return value of Send: 40 + 2 gives 42.
            m->Result = m->WParam + m->LParam;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(Messages, SendAndPostCarryNumbersAndParameters)
{
    MessageReceiver r;
    EXPECT_EQ(Messages::Send(&r, WM_USER + 5, 40, 2), 42);
    // Post only queues the message, so the receiver still has one entry until sendPostedEvents
    // delivers the second.
    Messages::Post(&r, 0xAFFF, 7);
    EXPECT_EQ(r.received.size(), 1);
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.received.size(), 2);
    EXPECT_EQ(r.received[1], std::make_pair(0xAFFF, qintptr(7)));
    // Sending to no receiver is allowed and gives 0, whereas a message number such as 12 is
    // refused with an exception.
    EXPECT_EQ(Messages::Send(nullptr, WM_USER + 1), 0);
    EXPECT_THROW(Messages::Send(&r, 12), Exception);
    // registerEventType returns the wanted number if it is free. After Reserve it has to return a
    // different one, so Qt cannot give the number of a window message to another event.
    Messages::Reserve(WM_USER + 1);
    EXPECT_NE(QEvent::registerEventType(WM_USER + 1), WM_USER + 1);
}

class KeyCounter : public QWidget
{
public:
    int keys = 0;
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST(EventLoop, PaintOnlyProcessingKeepsOrDiscardsPendingInput)
{
    KeyCounter w;
    w.show();
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    // With true, the waiting key press is thrown away and not just postponed: the full event
    // processing that follows finds nothing to deliver.
    EventLoop::ProcessPaintEvents(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.keys, 0);

    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
    EventLoop::ProcessEventsFor(&w);
    EXPECT_EQ(w.keys, 1);

    KeyCounter other;
    other.show();
    // Input for another window is discarded while w is being served, so the later processEvents
    // does not deliver this key either.
    QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c"));
    EventLoop::ProcessEventsFor(&w);
    QCoreApplication::processEvents();
    EXPECT_EQ(other.keys, 0);
}

// A form whose create step throws when told to.
class TStepForm : public TForm
{
    Q_OBJECT
public:
    // Create runs the create step before it returns, so a caller could not set OnCreate in time;
    // the constructor has to do it.
    explicit TStepForm(QObject* owner, bool failCreate = false)
        : TForm(owner)
    {
        setObjectName("StepForm");
        if (failCreate)
            OnCreate = [] { throw Exception("create failed"); };
    }
};

TEST_F(BoundaryFixture, FormStepExceptionsReachTheCallerNotQt)
{
    try {
        TForm::Create<TStepForm>(nullptr, true);
        FAIL() << "create must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "create failed");
    }

    int destroyed = 0;
    TStepForm* form = TForm::Create<TStepForm>(nullptr);
    QObject::connect(form, &QObject::destroyed, [&] { ++destroyed; });
    form->OnShow = [] { throw Exception("show failed"); };
    EXPECT_THROW(form->Show(), Exception);
    // The show step failed after the form had appeared, and the exception does not hide it again.
    EXPECT_TRUE(form->isVisible());

    form->OnCloseQuery = [](bool&) { throw Exception("check failed"); };
    EXPECT_THROW(form->Close(), Exception);
    EXPECT_TRUE(form->isVisible()) << "a failed close query keeps the form open";

    // Closed by Qt (window manager): the failure goes to the boundary's handler.
    form->OnCloseQuery = [](bool& canClose) { canClose = false; throw Exception("again"); };
    QCloseEvent close;
    QCoreApplication::sendEvent(form, &close);
    EXPECT_EQ(handled, QStringList{"Exception:again"});
    EXPECT_TRUE(form->isVisible());

    form->OnCloseQuery = nullptr;
    // With caNone the form stays open and Close returns false; without a handler the next Close
    // succeeds and hides the form.
    form->OnClose = [](TCloseAction& a) { a = caNone; };
    EXPECT_FALSE(form->Close());
    form->OnClose = nullptr;
    EXPECT_TRUE(form->Close());
    EXPECT_FALSE(form->isVisible());

    form->OnDestroy = [] { throw Exception("destroy failed"); };
    // The exception reaches the caller of Free, yet the form is still destroyed, and exactly once.
    EXPECT_THROW(form->Free(), Exception);
    EXPECT_EQ(destroyed, 1);
}

TEST(Form, OwnerFreesItsFormsThroughTheDestroyStep)
{
    auto* owner = new TComponent;
    TForm* form = TForm::Create<TForm>(owner);
    int destroySteps = 0;
    // A counter instead of a flag, so that a destroy step run twice would be noticed as well.
    form->OnDestroy = [&] { ++destroySteps; };
    QPointer<TForm> guard(form);
    delete owner;
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(destroySteps, 1);
}

TEST(Form, CloseWithFreeActionReleasesAndModalResultEndsShowModal)
{
    TForm* form = TForm::Create<TForm>(nullptr);
    QPointer<TForm> guard(form);
    form->OnClose = [](TCloseAction& a) { a = caFree; };
    form->Show();
    EXPECT_TRUE(form->Close());
    // Close with caFree only schedules the deletion. Sending the DeferredDelete events carries it
    // out here, without a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    TForm modal;
    // The timer is set before ShowModal blocks and fires inside its event loop. Without it nothing
    // would set a result and the call would not return.
    QTimer::singleShot(0, &modal, [&] { modal.SetModalResult(mrYes); });
    EXPECT_EQ(modal.ShowModal(), mrYes);
    EXPECT_FALSE(modal.isVisible());
}

TEST(Application, TerminatedFlagAndMainForm)
{
    EXPECT_FALSE(QorApplication::Terminated());
    QorApplication::SetTerminated(true);
    EXPECT_TRUE(QorApplication::Terminated());
    // The flag belongs to the whole process, so it is put back for whatever runs next.
    QorApplication::SetTerminated(false);
    QWidget main;
    QorApplication::SetMainForm(&main);
    EXPECT_EQ(QorApplication::MainForm(), &main);
    // The widget ends with this test, so the application must not keep its address.
    QorApplication::SetMainForm(nullptr);
}

TEST(Application, TopLevelWindowsInCreationOrder)
{
    // Many windows, so that Qt's own unordered list would show another order by chance.
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < 40; ++i) {
        if (i % 3 == 0)
            windows.push_back(std::make_unique<TForm>());
        else
            windows.push_back(std::make_unique<QWidget>());
    }
    // A child that later becomes a window of its own keeps its place of creation.
    auto* child = new QWidget(windows[5].get());
    // Created after the child, so the child belongs between the first 40 windows and this last
    // one.
    windows.push_back(std::make_unique<QWidget>());
    child->setParent(nullptr);
    // Without a parent nobody would delete the child any more, so this pointer takes it over.
    std::unique_ptr<QWidget> childOwner(child);
    windows.erase(windows.begin() + 7); // a closed window leaves the list
    QList<QWidget*> expected;
    for (const auto& w : windows) {
        // Removing the window at index 7 leaves the last element in place, so the child is
        // expected just before it.
        if (w == windows.back())
            expected.append(child);
        expected.append(w.get());
    }
    QList<QWidget*> ours;
    for (QWidget* w : QorApplication::TopLevelWindows()) {
        // The process may have other top-level windows; they are left out, and the order of the
        // remaining ones is what counts.
        if (expected.contains(w))
            ours.append(w);
    }
    EXPECT_EQ(ours, expected);
}

#include "PlatformUiTest.moc"
