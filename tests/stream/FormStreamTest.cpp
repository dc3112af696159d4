// Components through form text: values, sub-objects, collections, references and events
// round-trip; only what differs from a fresh instance is written; whatever a text names
// outside the allow-lists is a read error, creates or binds nothing and is written back.
#include "platform/stream/FormStream.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/stream/StreamTestClasses.h"
#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <QHash>
#include <limits>
#include <optional>
#include <memory>

namespace {

class FormStream : public ::testing::Test
{
protected:
    // The class registry and the property rules hold for the whole process. Repeated test runs
    // call this function again, so the flag keeps the classes and hooks from being registered
    // twice.
    static void SetUpTestSuite()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        ClassRegistry::Register<TStreamPanel>();
        ClassRegistry::Register<TStreamForm>();
        ClassRegistry::Register<TStreamFrame>();
        // Registered but missing from the SetStreamable calls below. The tests use it as a class
        // that can be created by name and still has to be refused when a text asks for it.
        ClassRegistry::Register<TStreamNotAllowed>();
        // This class gets its own creation function: the constructor receives just the parent, so
        // the owner is set separately. An owner that is not a widget gives no parent but is still
        // recorded as owner.
        ClassRegistry::RegisterClass(&TStreamControl::staticMetaObject, [](QObject* owner) -> QObject* {
            auto* control = new TStreamControl(qobject_cast<QWidget*>(owner));
            if (owner)
                Components::SetOwner(control, owner);
            return control;
        });
        ClassRegistry::SetStreamable(&TStreamControl::staticMetaObject);
        ClassRegistry::SetStreamable(&TStreamPanel::staticMetaObject);
        ClassRegistry::SetStreamable(&TStreamForm::staticMetaObject);
        ClassRegistry::SetStreamable(&TStreamFrame::staticMetaObject);
        StreamProperties::SetNeverStored(&TStreamPanel::staticMetaObject, {QStringLiteral("Hidden")});
        // An old name still read, never written.
        StreamProperties::AddReadHook(&TStreamPanel::staticMetaObject, [](QObject* o, const FormText::TPropertyNode& p) {
            // Returning false hands the property on to the normal reading. Returning true marks it
            // as done, so an old name that is taken over here raises no error.
            if (p.name.compare(QLatin1String("OldCaption"), Qt::CaseInsensitive) != 0)
                return false;
            // The cast relies on the hook being registered for TStreamPanel.
            static_cast<TStreamPanel*>(o)->Caption = p.value.text;
            return true;
        });
    }

    std::unique_ptr<TStreamForm> newForm(const QString& name = QStringLiteral("Form1"))
    {
        auto form = std::make_unique<TStreamForm>();
        Components::SetName(form.get(), name);
        return form;
    }

    // Owner and parent are two different things here. The form owns each panel, which is how
    // FindComponent finds it by name, while the parent decides where the writer nests it. A panel
    // inside another panel is therefore still looked up on the form.
    TStreamPanel* addPanel(QWidget* form, const QString& name, QWidget* parent = nullptr)
    {
        auto* panel = new TStreamPanel(form);
        panel->setParent(parent ? parent : form);
        Components::SetName(panel, name);
        return panel;
    }

    // Gives null if the name is missing or belongs to another class, which the callers either
    // assert or compare.
    TStreamPanel* panel(QObject* form, const char* name)
    {
        return qobject_cast<TStreamPanel*>(Components::FindComponent(form, QLatin1String(name)));
    }

    QString write(QObject* root) { return TFormWriter().Write(root); }

    // Bounds as readable text for failure messages.
    static std::string bounds(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }
};

TEST_F(FormStream, FreshComponentsWriteNoValues)
{
    auto form = newForm();
    addPanel(form.get(), QStringLiteral("Panel1"));
    // The whole text is compared, so a single default value written by mistake fails the test. The
    // comparison also fixes the indent of two blanks per level.
    EXPECT_EQ(write(form.get()), QStringLiteral("object Form1: TStreamForm\n"
                                                "  object Panel1: TStreamPanel\n"
                                                "  end\n"
                                                "end\n"));
}

TEST_F(FormStream, EveryValueKindSurvivesARoundTrip)
{
    auto form = newForm();
    TStreamPanel* p = addPanel(form.get(), QStringLiteral("Panel1"));
    TStreamPanel* other = addPanel(form.get(), QStringLiteral("Panel2"), p);
    p->Caption = QStringLiteral("Grüße 'x'\r\n");
    p->Count = -7;
    // The smallest value has no positive counterpart in 64 signed bits, so it breaks a reader that
    // reads the digits first and then applies the sign. The largest unsigned value in turn does
    // not fit into a signed number.
    p->Big = std::numeric_limits<qint64>::min();
    p->Unsigned = std::numeric_limits<quint64>::max();
    // The value is later compared exactly, so the text needs enough digits to give back the same
    // double.
    p->Ratio = -1.25e-200;
    p->Active = true;
    p->Align = TStreamPanel::alClient;
    p->Options = TStreamPanel::TOptions(TStreamPanel::opB | TStreamPanel::opC);
    // The empty line in the middle counts as an entry and must not be dropped.
    p->Lines = {QStringLiteral("SELECT *"), QString(), QStringLiteral("FROM t")};
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end. Three special bytes, a blank and six letters make 10.
    p->Data = QByteArray("\x00\x01\xFF binary", 10);
    p->Font()->Name = QStringLiteral("Arial");
    auto* item = static_cast<TStreamItem*>(p->Items()->Add());
    item->Caption = QStringLiteral("first");
    static_cast<TStreamItem*>(item->SubItems()->Add())->Width = 9;
    // An item without changes still has to be written, or the copy would have one item instead of
    // two.
    p->Items()->Add(); // all defaults
    // The reference points to a panel nested in p itself, so the object does not exist yet when p
    // is read first.
    p->Buddy = other;
    p->setGeometry(10, 20, 300, 40);
    p->setProperty("Tag", qint64(77));
    // The empty set differs from the default and has to be written as []. Left out, it would come
    // back as the default options.
    other->Options = {};
    const QString text = write(form.get());

    auto copy = newForm();
    TFormReader reader;
    reader.Read(text, copy.get());
    EXPECT_FALSE(reader.HasErrors()) << text.toStdString();
    TStreamPanel* q = panel(copy.get(), "Panel1");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->parent(), copy.get());
    EXPECT_EQ(q->Caption, p->Caption);
    EXPECT_EQ(q->Count, -7);
    EXPECT_EQ(q->Big, p->Big);
    EXPECT_EQ(q->Unsigned, p->Unsigned);
    EXPECT_EQ(q->Ratio, p->Ratio);
    EXPECT_TRUE(q->Active);
    EXPECT_EQ(q->Align, TStreamPanel::alClient);
    EXPECT_EQ(q->Options, p->Options);
    EXPECT_EQ(q->Lines, p->Lines);
    EXPECT_EQ(q->Data, p->Data);
    EXPECT_EQ(q->Font()->Name, QStringLiteral("Arial"));
    // These counts are asserted, because the lines below access the items by index.
    ASSERT_EQ(q->Items()->Count(), 2);
    auto* qi = static_cast<TStreamItem*>(q->Items()->Item(0));
    EXPECT_EQ(qi->Caption, QStringLiteral("first"));
    ASSERT_EQ(qi->SubItems()->Count(), 1);
    EXPECT_EQ(static_cast<TStreamItem*>(qi->SubItems()->Item(0))->Width, 9);
    EXPECT_EQ(q->Buddy, panel(copy.get(), "Panel2"));
    // The nesting is restored along with the reference: Panel2 is again a child of Panel1, not of
    // the form.
    EXPECT_EQ(q->Buddy->parent(), q);
    EXPECT_EQ(q->Buddy->Options, TStreamPanel::TOptions());
    EXPECT_EQ(q->geometry(), QRect(10, 20, 300, 40));
    EXPECT_EQ(q->property("Tag").toLongLong(), 77);
    // Writing the copy gives the same text, so properties that are not compared one by one above
    // are covered as well if they were written.
    EXPECT_EQ(write(copy.get()), text);
    EXPECT_TRUE(text.contains(QLatin1String("  Options = [opB, opC]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("    Options = []\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("  Font.Name = 'Arial'\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Font.Size"))) << "a default stays unwritten";
}

TEST_F(FormStream, NotStoredPropertiesAreNeitherWrittenNorRead)
{
    auto form = newForm();
    TStreamPanel* p = addPanel(form.get(), QStringLiteral("Panel1"));
    p->Secret = 5;
    // Hidden is excluded by the SetNeverStored call in the setup.
    p->Hidden = 6;
    const QString text = write(form.get());
    EXPECT_FALSE(text.contains(QLatin1String("Secret")));
    EXPECT_FALSE(text.contains(QLatin1String("Hidden")));

    auto copy = newForm();
    TFormReader reader;
    // A property that is not written is not accepted from a text either. Both lines become errors,
    // and the values stay at 0.
    reader.Read(QStringLiteral("object F: TStreamForm\n object P: TStreamPanel\n  Secret = 1\n  Hidden = 2\n end\nend\n"), copy.get());
    ASSERT_EQ(reader.Errors().size(), 2);
    EXPECT_EQ(reader.Errors()[0].property, QStringLiteral("Secret"));
    EXPECT_EQ(reader.Errors()[1].line, 4);
    EXPECT_EQ(panel(copy.get(), "P")->Secret, 0);
    EXPECT_EQ(panel(copy.get(), "P")->Hidden, 0);
}

TEST_F(FormStream, OldNamesAreReadButNotWritten)
{
    auto form = newForm();
    TFormReader reader;
    reader.Read(QStringLiteral("object F: TStreamForm\n object P: TStreamPanel\n  OldCaption = 'old'\n end\nend\n"), form.get());
    EXPECT_FALSE(reader.HasErrors());
    EXPECT_EQ(panel(form.get(), "P")->Caption, QStringLiteral("old"));
    // The hook moved the text into Caption, so the writer sees just that property and saves it
    // under the current name.
    const QString text = write(form.get());
    EXPECT_FALSE(text.contains(QLatin1String("OldCaption")));
    EXPECT_TRUE(text.contains(QLatin1String("Caption = 'old'")));
}

TEST_F(FormStream, EventsBindOnlyToDeclaredHandlers)
{
    auto form = newForm();
    std::vector<TReadError> errors;
    TFormReader reader;
    // The callback receives the errors during the reading, in the order of the text.
    reader.OnError = [&](const TReadError& e) { errors.push_back(e); };
    // deleteLater is a genuine slot of QObject, so a reader that bound whatever name it can find
    // would let a text delete components. Only the handler of Good is accepted; the other three
    // give one error each.
    reader.Read(QStringLiteral("object F: TStreamForm\n"
                               " object Good: TStreamPanel\n  OnClick = PanelClick\n end\n"
                               " object Bad: TStreamPanel\n  OnClick = deleteLater\n end\n"
                               " object Plain: TStreamPanel\n  OnClick = NotAHandler\n end\n"
                               " object Other: TStreamPanel\n  OnClick = Missing\n end\n"
                               "end\n"),
                form.get());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].component, panel(form.get(), "Bad"));
    EXPECT_EQ(errors[0].property, QStringLiteral("OnClick"));
    EXPECT_EQ(errors[0].line, 6);
    // All four signals are sent, but just one click must arrive, the one from Good.
    for (const char* name : {"Good", "Bad", "Plain", "Other"})
        Q_EMIT panel(form.get(), name)->OnClick(panel(form.get(), name));
    // deleteLater acts only when its event is delivered. Without this call a wrong binding would
    // go unnoticed, as the panel would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(panel(form.get(), "Bad")) << "deleteLater was not bound";
    ASSERT_EQ(form->clicks.size(), 1);
    EXPECT_EQ(form->clicks[0], panel(form.get(), "Good"));
    // Bound and unbound handler names come back as they were.
    const QString text = write(form.get());
    EXPECT_TRUE(text.contains(QLatin1String("    OnClick = PanelClick\n")));
    EXPECT_TRUE(text.contains(QLatin1String("    OnClick = deleteLater\n")));
    EXPECT_TRUE(text.contains(QLatin1String("    OnClick = NotAHandler\n")));
}

TEST_F(FormStream, ClassesOutsideTheAllowListCreateNothingAndAreKept)
{
    auto form = newForm();
    TStreamPanel* keep = addPanel(form.get(), QStringLiteral("Kept"));
    const QString lossy = QStringLiteral("object Form1: TStreamForm\n"
                                         "  Unknown = 'x'#13\n"
                                         "  object Panel1: TStreamPanel\n"
                                         "    Caption = 'known'\n"
                                         "    Mystery.Deep = [a, b]\n"
                                         "    object Evil: TStreamNotAllowed\n"
                                         "      Caption = 'evil'\n"
                                         "    end\n"
                                         "  end\n"
                                         "  object Odd: TNoSuchClass\n"
                                         "    object Nested: TStreamPanel\n"
                                         "    end\n"
                                         "  end\n"
                                         "end\n");
    // Deleted before the reading, so the component count below includes just what the reader
    // created.
    delete keep;
    TFormReader reader;
    reader.Read(lossy, form.get());
    // Two unknown properties and two refused classes. What lies inside a refused object, such as
    // the caption of Evil or the panel Nested, is kept without an error of its own.
    ASSERT_EQ(reader.Errors().size(), 4);
    // The messages differ for a class that is registered but not allowed and for one that is not
    // known at all.
    EXPECT_EQ(reader.Errors()[2].message, QStringLiteral("Klasse TStreamNotAllowed darf nicht aus gespeichertem Text gelesen werden"));
    EXPECT_EQ(reader.Errors()[3].message, QStringLiteral("Klasse TNoSuchClass nicht gefunden"));
    EXPECT_EQ(Components::ComponentCount(form.get()), 1) << "only Panel1 was created";
    EXPECT_EQ(form->findChildren<TStreamNotAllowed*>().size(), 0);

    // Saved and read again, the unknown lines are still there.
    const QString saved = write(form.get());
    for (const char* line : {"  Unknown = 'x'#13\n", "    Mystery.Deep = [a, b]\n", "    object Evil: TStreamNotAllowed\n",
                             "      Caption = 'evil'\n", "  object Odd: TNoSuchClass\n", "    object Nested: TStreamPanel\n"})
        EXPECT_TRUE(saved.contains(QLatin1String(line))) << line << "\n" << saved.toStdString();
    auto again = newForm();
    TFormReader second;
    second.Read(saved, again.get());
    // The kept lines are no more valid than before, so reading them again raises the same four
    // errors.
    EXPECT_EQ(second.Errors().size(), 4);
    // From the second pass on the text no longer changes, so repeated saving neither loses nor
    // doubles the kept lines.
    EXPECT_EQ(write(again.get()), saved);
}

TEST_F(FormStream, ReferencesResolveAfterTheWholeText)
{
    auto form = newForm();
    TFormReader reader;
    // A names a panel that comes later in the text, B puts the name of the root in front, and C
    // names nothing that exists.
    reader.Read(QStringLiteral("object Form1: TStreamForm\n"
                               "  object A: TStreamPanel\n    Buddy = C\n  end\n"
                               "  object B: TStreamPanel\n    Buddy = Form1.A\n  end\n"
                               "  object C: TStreamPanel\n    Buddy = Nowhere\n  end\n"
                               "end\n"),
                form.get());
    EXPECT_EQ(panel(form.get(), "A")->Buddy, panel(form.get(), "C"));
    EXPECT_EQ(panel(form.get(), "B")->Buddy, panel(form.get(), "A"));
    EXPECT_EQ(panel(form.get(), "C")->Buddy, nullptr);
    ASSERT_EQ(reader.Errors().size(), 1);
    // The missing target is an error, not an exception: the other references are still set, and
    // the name is kept for writing.
    EXPECT_EQ(reader.Errors()[0].message, QStringLiteral("Komponente Nowhere nicht gefunden"));
    EXPECT_TRUE(write(form.get()).contains(QLatin1String("Buddy = Nowhere")));
    // Loaded ran once per component, after every reference was set, with csReading gone.
    EXPECT_EQ(panel(form.get(), "A")->loadedCalls, 1);
    EXPECT_EQ(panel(form.get(), "A")->buddyInLoaded, panel(form.get(), "C"));
    // csLoading is gone as well by then, so Loaded sees the component in its normal state.
    EXPECT_EQ(panel(form.get(), "A")->stateInLoaded & (Components::csLoading | Components::csReading), 0);
    EXPECT_EQ(Components::State(form.get()) & Components::csLoading, 0);
}

TEST_F(FormStream, BadValuesAreReadErrorsAndKept)
{
    auto form = newForm();
    TFormReader reader;
    // Six values fail: a number too large for Count, a number for a Boolean, an unknown enum
    // value, an unknown set element, a number in a list of texts and a value for a sub-object. The
    // second Count is valid and takes effect, so an error does not stop the reading.
    reader.Read(QStringLiteral("object F: TStreamForm\n object P: TStreamPanel\n"
                               "  Count = 99999999999\n  Active = 1\n  Align = alNowhere\n  Options = [opZ]\n"
                               "  Lines = (1)\n  Font = 3\n  Count = 4\n end\nend\n"),
                form.get());
    EXPECT_EQ(reader.Errors().size(), 6);
    EXPECT_EQ(panel(form.get(), "P")->Count, 4);
    EXPECT_TRUE(write(form.get()).contains(QLatin1String("Align = alNowhere")));
}

TEST_F(FormStream, FrameComponentsAreWrittenAsInheritedAndReusedOnRead)
{
    auto form = newForm();
    // The frame's constructor already creates the panel Inner, which is why it can be changed
    // below without being added first.
    auto* frame = new TStreamFrame(form.get());
    frame->setParent(form.get());
    Components::SetName(frame, QStringLiteral("Frame1"));
    frame->Title = QStringLiteral("page");
    panel(frame, "Inner")->Caption = QStringLiteral("changed");
    auto* extra = new TStreamPanel(frame);
    // The frame owns Extra, but its place is inside Inner. It is written there, among the contents
    // of an inherited component.
    extra->setParent(panel(frame, "Inner"));
    Components::SetName(extra, QStringLiteral("Extra"));
    const QString text = write(form.get());
    // Three keywords tell the reader what to do: inline starts a frame, inherited refers to a
    // component the frame creates itself, and object stands for one that has to be created.
    EXPECT_EQ(text, QStringLiteral("object Form1: TStreamForm\n"
                                   "  inline Frame1: TStreamFrame\n"
                                   "    Title = 'page'\n"
                                   "    inherited Inner: TStreamPanel\n"
                                   "      Caption = 'changed'\n"
                                   "      object Extra: TStreamPanel\n"
                                   "      end\n"
                                   "    end\n"
                                   "  end\n"
                                   "end\n"));
    auto copy = newForm();
    TFormReader reader;
    reader.Read(text, copy.get());
    EXPECT_FALSE(reader.HasErrors());
    QObject* frameCopy = Components::FindComponent(copy.get(), QStringLiteral("Frame1"));
    ASSERT_TRUE(frameCopy);
    // A reader that created Inner again would end up with three components in the frame.
    EXPECT_EQ(Components::ComponentCount(frameCopy), 2) << "Inner reused, Extra added";
    EXPECT_EQ(panel(frameCopy, "Inner")->Caption, QStringLiteral("changed"));
    EXPECT_EQ(panel(frameCopy, "Extra")->parent(), panel(frameCopy, "Inner"));
    EXPECT_EQ(write(copy.get()), text);
}

TEST_F(FormStream, ATextThatDoesNotParseLeavesTheRootUntouched)
{
    auto form = newForm();
    addPanel(form.get(), QStringLiteral("Panel1"))->Caption = QStringLiteral("before");
    TFormReader reader;
    // The quote is never closed. The whole text is parsed before anything is applied, so neither
    // the new panel nor any property reaches the form.
    EXPECT_THROW(reader.Read(QStringLiteral("object F: TStreamForm\n object P: TStreamPanel\n  Caption = 'x\n end\nend\n"), form.get()),
                 EFormTextError);
    EXPECT_EQ(Components::ComponentCount(form.get()), 1);
    EXPECT_EQ(panel(form.get(), "Panel1")->Caption, QStringLiteral("before"));
    // No loading flag may remain behind after the exception.
    EXPECT_EQ(Components::State(form.get()), 0);
}

TEST_F(FormStream, RootIsCreatedOnlyFromAnAllowedClass)
{
    TFormReader reader;
    // Without a root argument the reader creates the root from the text and hands it to the
    // caller, who has to delete it. Its name is taken from the text as well.
    std::unique_ptr<QObject> root(reader.Read(QStringLiteral("object Page: TStreamForm\n object P: TStreamPanel\n end\nend\n")));
    ASSERT_TRUE(qobject_cast<TStreamForm*>(root.get()));
    EXPECT_EQ(root->objectName(), QStringLiteral("Page"));
    EXPECT_EQ(Components::ComponentCount(root.get()), 1);
    // For a root a class that is not allowed is an exception and not a collected error, since
    // there would be no object to continue with.
    EXPECT_THROW(reader.Read(QStringLiteral("object X: TStreamNotAllowed\nend\n")), EFormTextError);
    EXPECT_THROW(reader.Read(QStringLiteral("object X: QWidget\nend\n")), EFormTextError);
}

// A control's bounds come back as they were whatever they are, also when they equal the
// size a widget has before anyone sizes it (640x480 on its own, 100x30 as a child).
TEST_F(FormStream, BoundsOfControlsSurviveARoundTrip)
{
    struct Case
    {
        const char* name;
        const char* className;
        std::optional<QRect> bounds; // nullopt: never sized
    };
    // The sizes 640x480 and 100x30 are the critical ones: a writer that compares with an untouched
    // widget could take them for unset and leave them out. Mixed combines the width of one with
    // the height of the other, and both classes are tested, as each is created in its own way.
    const Case cases[] = {
        {"TopLevelSize", "TStreamControl", QRect(0, 0, 640, 480)},
        {"TopLevelSizeMoved", "TStreamControl", QRect(8, 16, 640, 480)},
        {"ChildSize", "TStreamControl", QRect(0, 0, 100, 30)},
        {"ChildSizeMoved", "TStreamControl", QRect(-5, 40, 100, 30)},
        {"NeverSized", "TStreamControl", std::nullopt},
        {"Mixed", "TStreamControl", QRect(0, 0, 640, 30)},
        {"Other", "TStreamControl", QRect(12, 34, 250, 60)},
        {"Empty", "TStreamControl", QRect(3, 4, 0, 0)},
        {"PanelChildSize", "TStreamPanel", QRect(0, 0, 100, 30)},
        {"PanelTopLevelSize", "TStreamPanel", QRect(0, 0, 640, 480)},
        {"PanelNeverSized", "TStreamPanel", std::nullopt},
    };
    auto form = newForm();
    QHash<QString, QRect> expected;
    for (const Case& c : cases) {
        auto* w = static_cast<QWidget*>(ClassRegistry::Create(QLatin1String(c.className), form.get()));
        // The parent is set explicitly, so each control is a child of the form before it gets its
        // bounds.
        w->setParent(form.get());
        Components::SetName(w, QLatin1String(c.name));
        if (c.bounds)
            w->setGeometry(*c.bounds);
        // The expected value is read back from the control and not taken from the table. Rows
        // without bounds thus have one too, the geometry the control has by itself.
        expected.insert(QLatin1String(c.name), w->geometry());
    }
    const QString text = write(form.get());

    auto copy = newForm();
    TFormReader reader;
    reader.Read(text, copy.get());
    EXPECT_FALSE(reader.HasErrors()) << text.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = qobject_cast<QWidget*>(Components::FindComponent(copy.get(), QLatin1String(c.name)));
        ASSERT_TRUE(w);
        // Geometry is relative to the parent, so equal numbers mean the same place only under the
        // same form.
        EXPECT_EQ(w->parentWidget(), copy.get());
        EXPECT_EQ(bounds(w->geometry()), bounds(expected.value(QLatin1String(c.name)))) << text.toStdString();
    }
    EXPECT_EQ(write(copy.get()).toStdString(), text.toStdString());
    // What a control never changed stays unwritten.
    EXPECT_TRUE(text.contains(QLatin1String("  object NeverSized: TStreamControl\n  end\n"))) << text.toStdString();
    // Panels follow the same rule: no bounds appear in the text if none were set.
    EXPECT_TRUE(text.contains(QLatin1String("  object PanelNeverSized: TStreamPanel\n  end\n"))) << text.toStdString();
}

// A root the reader creates itself starts on its own; its bounds come back as written.
TEST_F(FormStream, BoundsOfATopLevelFrameSurviveARoundTrip)
{
    const std::optional<QRect> cases[] = {std::nullopt, QRect(0, 0, 640, 480), QRect(0, 0, 100, 30),
                                          QRect(20, 30, 100, 30), QRect(0, 0, 800, 600)};
    for (const std::optional<QRect>& set : cases) {
        // Each round uses a new frame without a parent, so bounds set in one round cannot
        // influence the next.
        TStreamFrame frame;
        Components::SetName(&frame, QStringLiteral("Frame1"));
        if (set)
            frame.setGeometry(*set);
        const QString text = write(&frame);
        SCOPED_TRACE(text.toStdString());
        TFormReader reader;
        // No root is passed in, so the copy starts without a parent like the original. The pointer
        // owns it and deletes it at the end of the round.
        std::unique_ptr<QObject> root(reader.Read(text));
        auto* copy = qobject_cast<TStreamFrame*>(root.get());
        ASSERT_TRUE(copy);
        EXPECT_FALSE(reader.HasErrors());
        // The unsized case is covered too: with no bounds in the text, the new frame has to arrive
        // at the same geometry by itself.
        EXPECT_EQ(bounds(copy->geometry()), bounds(frame.geometry()));
        EXPECT_EQ(write(copy).toStdString(), text.toStdString());
    }
}

} // namespace
