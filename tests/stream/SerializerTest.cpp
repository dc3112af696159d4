// The dashboard serializer: its registries and call-backs, page frames read in place, the
// developer hints, and pages kept in the component options with the rights they need.
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Controls/QorSerializer.h"
#include "Komponenten/Z48Control.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/stream/StreamTestClasses.h"
#include "tests/support/TestSession.h"
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// A method owner publishing a handler of the same name as the page's.
class TStreamHandlers : public TComponent
{
    Q_OBJECT
public:
    using TComponent::TComponent;
    // Records the call instead of acting on it, so a test can tell from the two lists which object
    // a click reached.
    Q_INVOKABLE QOR_HANDLER void PanelClick(QObject* sender) { clicks.append(sender); }
    QList<QObject*> clicks;
};

// A page frame with a handler.
class TStreamPage : public TQorFrame
{
    Q_OBJECT
public:
    explicit TStreamPage(QObject* owner = nullptr) : TQorFrame(owner) {}
    Q_INVOKABLE QOR_HANDLER void PanelClick(QObject* sender) { clicks.append(sender); }
    QList<QObject*> clicks;
};

// Each test gets its own database, data module and serializer, while class registration is shared
// by the whole process. Members are destroyed in reverse order, so the serializer goes before the
// database it was used with.
class SerializerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // gtest calls this again for each round of a repeated run, but the class registry outlives
        // the round, so registration is done only the first time.
        static bool done = false;
        if (done)
            return;
        done = true;
        QorStreamRules::RegisterClasses(); // as the package start-up does
        ClassRegistry::Register<TStreamPanel>();
        // Known to the class registry but left out of the serializer's list in SetUp. That
        // difference is what ClassAliasesAndTheAllowList relies on.
        ClassRegistry::Register<TStreamNotAllowed>();
        ClassRegistry::Register<TStreamPage>();
        ClassRegistry::Register<TZ48Control>();
        // QLineEdit has no constructor taking a QObject owner, so it needs a factory of its own
        // that creates it bare and records the owner afterwards.
        ClassRegistry::RegisterClass(&QLineEdit::staticMetaObject, [](QObject* owner) -> QObject* {
            auto* edit = new QLineEdit;
            Components::SetOwner(edit, owner);
            return edit;
        });
    }

    void SetUp() override
    {
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        // The serializer's own allow list, separate from the registry above. A class missing here
        // is not created from a text even though the registry could build it.
        serializer.RegisterClass({&TStreamPanel::staticMetaObject, &TStreamPage::staticMetaObject,
                                  &TZ48Control::staticMetaObject, &QLineEdit::staticMetaObject});
    }

    // One test loads the rights of another login, so the user is reset here too and not only
    // before the next test. The data module is released while the database still exists.
    void TearDown() override
    {
        ResetCurrentUser();
        dm.reset();
    }

    std::unique_ptr<TStreamPage> page(const QString& name)
    {
        auto p = std::make_unique<TStreamPage>();
        Components::SetName(p.get(), name);
        return p;
    }

    // Gives nullptr when the component found is not a TStreamPanel. Tests look panels up again
    // after each read, because reading replaces the components.
    static TStreamPanel* panel(QObject* owner, const char* name)
    {
        return qobject_cast<TStreamPanel*>(Components::FindComponent(owner, QLatin1String(name)));
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    TQorSerializer serializer;
};

TEST_F(SerializerTest, ReadIntoAFrameFreesItsComponentsAndKeepsItsName)
{
    auto frame = page(QStringLiteral("Sales"));
    // A QPointer turns null when its object is destroyed, so the list shows that the old
    // components were really freed, even though a new A has the same name as an old one.
    QList<QPointer<QObject>> old;
    for (const char* name : {"A", "B", "C"}) {
        auto* p = new TStreamPanel(frame.get());
        Components::SetName(p, QLatin1String(name));
        old.append(p);
    }
    serializer.ReadDFM(QStringLiteral("object Other: TStreamPage\n"
                                      "  object A: TStreamPanel\n    Caption = 'new'\n  end\n"
                                      "end\n"),
                       frame.get());
    for (const QPointer<QObject>& o : old)
        EXPECT_TRUE(o.isNull());
    // The text calls its root Other, but the frame keeps the name it had. Only components below
    // the root take their names from the text.
    EXPECT_EQ(frame->objectName(), QStringLiteral("Sales"));
    ASSERT_EQ(Components::ComponentCount(frame.get()), 1);
    EXPECT_EQ(panel(frame.get(), "A")->Caption, QStringLiteral("new"));
    EXPECT_FALSE(serializer.HasErrors());
}

// Parsing has to finish before anything in the frame is touched, otherwise a bad text would leave
// the page empty. The frame is used for both texts, so the second one also finds it unharmed.
TEST_F(SerializerTest, ATextThatDoesNotParseLeavesTheFrameAsItWas)
{
    auto frame = page(QStringLiteral("Sales"));
    auto* kept = new TStreamPanel(frame.get());
    Components::SetName(kept, QStringLiteral("Kept"));
    const QString tooBig = QStringLiteral("object P: TStreamPage\n") + QString(FormText::MaxTextChars, u' ') + QStringLiteral("end\n");
    for (const QString& text : {QStringLiteral("object P: TStreamPage\n  Caption = 'open\nend\n"), tooBig}) {
        try {
            serializer.ReadDFM(text, frame.get());
            ADD_FAILURE() << "read";
        } catch (const EFormTextError& e) {
            EXPECT_EQ(e.Line(), text.size() > 1000 ? 1 : 2);
        }
        // Compares the pointer, so a new component of the same name would not pass.
        EXPECT_EQ(Components::FindComponent(frame.get(), QStringLiteral("Kept")), kept);
        EXPECT_EQ(frame->objectName(), QStringLiteral("Sales"));
    }
}

// Both objects publish PanelClick. With a page that has the method, the page gets the click and
// the registered owner gets none; with a plain frame the search goes on to the owner.
TEST_F(SerializerTest, HandlersOfTheRootWinOverMethodOwners)
{
    TStreamHandlers handlers;
    Components::SetName(&handlers, QStringLiteral("Handlers"));
    // With false only the object itself is registered. It lives on the stack and dies before the
    // serializer, which works because freed owners are forgotten.
    serializer.RegisterMethodes(&handlers, false);
    auto frame = page(QStringLiteral("Sales"));
    serializer.ReadDFM(QStringLiteral("object P: TStreamPage\n  object A: TStreamPanel\n    OnClick = PanelClick\n  end\nend\n"),
                       frame.get());
    Q_EMIT panel(frame.get(), "A")->OnClick(nullptr);
    EXPECT_EQ(frame->clicks.size(), 1);
    EXPECT_EQ(handlers.clicks.size(), 0);

    // A handler only a method owner publishes goes to it, and is written back by name.
    auto plain = std::make_unique<TQorFrame>();
    Components::SetName(plain.get(), QStringLiteral("Plain"));
    // SetUp does not list the plain frame class, so it is added to the allow list for this test.
    serializer.RegisterClass({&TQorFrame::staticMetaObject});
    // The handler is written in lower case on purpose: the lookup ignores case, and the check on
    // WriteDFM below expects the method's declared spelling and not the one that was read.
    serializer.ReadDFM(QStringLiteral("object P: TQorFrame\n  object A: TStreamPanel\n    OnClick = panelclick\n  end\nend\n"),
                       plain.get());
    Q_EMIT panel(plain.get(), "A")->OnClick(nullptr);
    EXPECT_EQ(handlers.clicks.size(), 1);
    EXPECT_TRUE(serializer.WriteDFM(plain.get()).contains(QLatin1String("OnClick = PanelClick")));
}

// A reference may lead out of the page being read: the first part names a registered instance, in
// any case, and the rest a component inside it.
TEST_F(SerializerTest, ReferencesThroughRegisteredInstances)
{
    auto other = page(QStringLiteral("OtherPage"));
    auto* target = new TStreamPanel(other.get());
    Components::SetName(target, QStringLiteral("Target"));
    serializer.RegisterInstance({other.get()});
    auto frame = page(QStringLiteral("Sales"));
    serializer.ReadDFM(QStringLiteral("object P: TStreamPage\n"
                                      "  object A: TStreamPanel\n    Buddy = otherpage.Target\n  end\n"
                                      "  object B: TStreamPanel\n    Buddy = OtherPage.Target.X\n  end\n"
                                      "end\n"),
                       frame.get());
    EXPECT_EQ(panel(frame.get(), "A")->Buddy, target);
    // Target exists but has nothing called X. The reference stays null instead of stopping at
    // Target, and the error names the full path.
    EXPECT_EQ(panel(frame.get(), "B")->Buddy, nullptr);
    ASSERT_EQ(serializer.ReadErrors().size(), 1);
    EXPECT_EQ(serializer.ReadErrors()[0].message, QStringLiteral("Komponente OtherPage.Target.X nicht gefunden"));
    // A freed instance is forgotten.
    other.reset();
    // The instance was never unregistered, so the serializer has to notice the destruction by
    // itself and must not hand out a dangling pointer.
    EXPECT_EQ(serializer.RegisteredInstance(QStringLiteral("OtherPage")), nullptr);
}

// With true the owned components are registered too, down through all levels: the page, its
// handlers object and the one below that make three.
TEST_F(SerializerTest, MethodOwnersAreVisitedOnceAndForgottenWhenFreed)
{
    auto f = page(QStringLiteral("F"));
    auto* sub = new TStreamHandlers(f.get());
    new TStreamHandlers(sub);
    serializer.RegisterMethodes(f.get(), true);
    // The second call must add nothing, or the count below would be six.
    serializer.RegisterMethodes(f.get(), true);
    EXPECT_EQ(serializer.MethodOwners().size(), 3);
    serializer.UnregisterMethodes(sub);
    // Unregistering takes out just the given object. The one it owns stays, which leaves the page
    // and the innermost object.
    EXPECT_EQ(serializer.MethodOwners().size(), 2);
    f.reset(); // frees what it owns as well
    EXPECT_TRUE(serializer.MethodOwners().isEmpty());
}

TEST_F(SerializerTest, ClassAliasesAndTheAllowList)
{
    // From now on TcxLabel in a text creates a TStreamPanel, although no class of that name is
    // registered.
    serializer.RegisterClassAlias(&TStreamPanel::staticMetaObject, QStringLiteral("TcxLabel"));
    auto frame = page(QStringLiteral("Sales"));
    ScriptedAnswerer answers; // not a development system: errors are logged only
    // The component N is skipped but reading goes on with D behind it. There deleteLater is a slot
    // each QObject has, yet it is refused as a handler, so a text cannot bind an event to just any
    // method.
    serializer.ReadDFM(QStringLiteral("object P: TStreamPage\n"
                                      "  object L: TcxLabel\n  end\n"
                                      "  object N: TStreamNotAllowed\n  end\n"
                                      "  object D: TStreamPanel\n    OnClick = deleteLater\n  end\n"
                                      "end\n"),
                       frame.get());
    EXPECT_TRUE(qobject_cast<TStreamPanel*>(Components::FindComponent(frame.get(), QStringLiteral("L"))));
    EXPECT_EQ(Components::FindComponent(frame.get(), QStringLiteral("N")), nullptr);
    EXPECT_TRUE(serializer.HasErrors());
    // The alias causes no error, which leaves two: one for the class that is not allowed and one
    // for the handler, in that order.
    ASSERT_EQ(serializer.ReadErrors().size(), 2);
    EXPECT_EQ(serializer.ReadErrors()[0].property, QStringLiteral("TStreamNotAllowed"));
    EXPECT_EQ(serializer.ReadErrors()[1].property, QStringLiteral("OnClick"));
    EXPECT_TRUE(answers.shown.isEmpty());
    // The allow list accepts only classes the class registry knows, and the fixture never
    // registers TStreamFont.
    EXPECT_THROW(serializer.RegisterClass({&TStreamFont::staticMetaObject}), EClassNotFound);
}

// Two unknown properties in one read lead to one dialog, as the details go to the log. Reading and
// writing each show their own hint.
TEST_F(SerializerTest, DevelopmentSystemsShowOneHintPerCall)
{
    TavrinCommon::SetSetting("IsDevelopSystem", true);
    auto frame = page(QStringLiteral("Sales"));
    ScriptedAnswerer answers;
    // Two answers are prepared, one for the hint from reading and one for the hint from writing.
    answers.Then(mrOk).Then(mrOk);
    serializer.ReadDFM(QStringLiteral("object P: TStreamPage\n  Unknown1 = 1\n  Unknown2 = 2\nend\n"), frame.get());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text,
              QStringLiteral("DEVELOP-HINT > [TQorSerializer.ReadDFM]: Sales: TStreamPage\r\nFehler beim Laden der DFM - siehe Log"));

    // A handler bound to an object that is neither a method owner nor the root has no name.
    TStreamHandlers stranger;
    auto* a = new TStreamPanel(frame.get());
    Components::SetName(a, QStringLiteral("A"));
    // Bound directly and not through a text, because reading would not find a handler on an object
    // the serializer does not know. Writing then has no name to put down, so it leaves the event
    // out and reports an error.
    StreamState::BindEvent(a, StreamProperties::FindEvent(a->metaObject(), QStringLiteral("OnClick")), &stranger,
                           StreamProperties::FindHandler(&stranger, QStringLiteral("PanelClick"),
                                                         StreamProperties::FindEvent(a->metaObject(), QStringLiteral("OnClick"))));
    const QString text = serializer.WriteDFM(frame.get());
    EXPECT_FALSE(text.contains(QLatin1String("OnClick")));
    EXPECT_TRUE(text.contains(QLatin1String("Unknown1 = 1"))) << "what was not understood is written back";
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[1].Text,
              QStringLiteral("DEVELOP-HINT > TQorSerializer(TStreamPage Sales): \r\nFehler beim Speichern der DFM - siehe Log"));
    // The serializer has taken over the name of the frame it last worked on.
    EXPECT_EQ(serializer.objectName(), QStringLiteral("Sales"));
}

// Follows a page through save, list, load and delete, and checks that parts this program does not
// understand survive the trip through the database.
TEST_F(SerializerTest, PagesAreStoredForEverybodyAndListed)
{
    EXPECT_TRUE(serializer.FindPages(QStringLiteral("Sales")).isEmpty());
    // A page that does not exist gives an empty text and no exception. The comparison does not
    // tell a null QString from an empty one, as Qt treats both as equal.
    EXPECT_EQ(serializer.LoadFromDB(QStringLiteral("Sales"), QStringLiteral("Page1")), QString());

    auto frame = page(QStringLiteral("Page1"));
    auto* p = new TStreamPanel(frame.get());
    p->setParent(frame.get());
    Components::SetName(p, QStringLiteral("Panel1"));
    p->Caption = QStringLiteral("Umsatz 'heute'\r\n€");
    // Holds a property the page does not have and a tile of an unknown class. Both have to be kept
    // and written out again, or saving would destroy what another version of the page had stored.
    const QString lossy = QStringLiteral("object Page1: TStreamPage\n"
                                         "  Future = [x]\n"
                                         "  object Panel1: TStreamPanel\n    Caption = 'x'\n  end\n"
                                         "  object Tile: TNoSuchTile\n    Size = 3\n  end\n"
                                         "end\n");
    serializer.ReadDFM(lossy, frame.get());
    // Reading has freed the panel that p points to, so p must not be used any more. The caption is
    // set on the new panel of the same name, with quotes, a line break and a character outside
    // Latin-1.
    panel(frame.get(), "Panel1")->Caption = QStringLiteral("Umsatz 'heute'\r\n€");
    serializer.SaveToDB(QStringLiteral("Sales"), QStringLiteral("Page1"), serializer.WriteDFM(frame.get()));
    serializer.SaveToDB(QStringLiteral("Sales"), QStringLiteral("Page2"), QStringLiteral("object Page2: TStreamPage\nend\n"));
    EXPECT_EQ(serializer.FindPages(QStringLiteral("Sales")), (QStringList{QStringLiteral("Page1"), QStringLiteral("Page2")}));
    // A null co_minr marks a row that belongs to no single user, and both saved pages have one.
    EXPECT_EQ(db.count("SELECT 1 FROM component_options WHERE co_minr IS NULL"), 2);

    auto copy = page(QStringLiteral("Page1"));
    serializer.ReadDFM(serializer.LoadFromDB(QStringLiteral("Sales"), QStringLiteral("Page1")), copy.get());
    EXPECT_EQ(panel(copy.get(), "Panel1")->Caption, QStringLiteral("Umsatz 'heute'\r\n€"));
    // Written from the copy, which got everything from the stored text, so the unknown parts must
    // have come through two writes and two reads.
    const QString again = serializer.WriteDFM(copy.get());
    EXPECT_TRUE(again.contains(QLatin1String("  Future = [x]\n")));
    EXPECT_TRUE(again.contains(QLatin1String("  object Tile: TNoSuchTile\n    Size = 3\n  end\n")));

    serializer.DeleteOnDB(QStringLiteral("Sales"), QStringLiteral("Page1"));
    EXPECT_EQ(serializer.FindPages(QStringLiteral("Sales")), QStringList{QStringLiteral("Page2")});
}

TEST_F(SerializerTest, SavingAndDeletingNeedTheRight)
{
    // Saved while no rule exists yet, so it succeeds. The text also serves below to show that the
    // refused save and delete changed nothing.
    serializer.SaveToDB(QStringLiteral("Sales"), QStringLiteral("Page1"), QStringLiteral("object Page1: TStreamPage\nend\n"));
    // The rule names the dashboard Sales as its subobject. From then on saving and deleting there
    // need a login that has been granted it.
    db.exec("INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_subobject, ru_action, ru_condition, ru_forbidden, ru_isactive) "
            "VALUES (1, 'Dashboard Sales', 'GUI', 'TDashboardModul', 'Sales', 99, NULL, false, true)");
    CurrentRights().LoadRights(QStringLiteral("anna")); // a login without the rule
    EXPECT_THROW(serializer.SaveToDB(QStringLiteral("Sales"), QStringLiteral("Page1"), QStringLiteral("object X: T\nend\n")), EUserRights);
    EXPECT_THROW(serializer.DeleteOnDB(QStringLiteral("Sales"), QStringLiteral("Page1")), EUserRights);
    // Loading is not tied to the right, so the page can still be read, with its first content.
    EXPECT_EQ(serializer.LoadFromDB(QStringLiteral("Sales"), QStringLiteral("Page1")), QStringLiteral("object Page1: TStreamPage\nend\n"));
    // Another dashboard is governed by no rule.
    EXPECT_NO_THROW(serializer.SaveToDB(QStringLiteral("Stock"), QStringLiteral("Page1"), QStringLiteral("x")));
}

TEST_F(SerializerTest, ControllerOldNamesAndFrameBounds)
{
    auto frame = page(QStringLiteral("Sales"));
    // Ctl refers to Edit2 before that component appears in the text, so references can only be
    // resolved once all components exist.
    serializer.ReadDFM(QStringLiteral("object P: TStreamPage\n"
                                      "  ExplicitLeft = 3\n"
                                      "  object Ctl: TZ48Control\n    ControlEd1 = Edit2\n    AutoTabControl = True\n  end\n"
                                      "  object Edit1: QLineEdit\n  end\n"
                                      "  object Edit2: QLineEdit\n  end\n"
                                      "end\n"),
                       frame.get());
    // The old property names and the explicit bounds have to be read without an error. On failure
    // the first message is printed, and the check for an empty list keeps the index valid.
    EXPECT_FALSE(serializer.HasErrors()) << (serializer.ReadErrors().isEmpty() ? "" : serializer.ReadErrors()[0].message.toStdString());
    auto* ctl = qobject_cast<TZ48Control*>(Components::FindComponent(frame.get(), QStringLiteral("Ctl")));
    ASSERT_TRUE(ctl);
    // ControlEd1 arrives as entry 1 of the controller's edits.
    EXPECT_EQ(ctl->ControlEdit(1), Components::FindComponent(frame.get(), QStringLiteral("Edit2")));
    frame->setGeometry(5, 6, 700, 80);
    const QString text = serializer.WriteDFM(frame.get());
    // The old names are accepted when reading but are not written back, not even as text that was
    // not understood.
    EXPECT_FALSE(text.contains(QLatin1String("ControlEd1")));
    EXPECT_FALSE(text.contains(QLatin1String("AutoTabControl")));
    // The bounds come from the frame's present geometry, so the 3 that was read for ExplicitLeft
    // gives way to 5. The order is left, top, width, height.
    EXPECT_TRUE(text.contains(QLatin1String("  ExplicitLeft = 5\n  ExplicitTop = 6\n  ExplicitWidth = 700\n  ExplicitHeight = 80\n")))
        << text.toStdString();
}

} // namespace

#include "SerializerTest.moc"
