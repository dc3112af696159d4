// The page navigator over page controls on a real session: group look-up, the coalesced
// rebuild, group clicks that show and expand pages, edit-mode right clicks, the active
// group and its style (rendered and checked by pixels), the start-up group, the stored
// popup menu, and the renaming of a dashboard page with everything named after it.
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorPageNavigator.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "outside/Fendril280/UUserRights.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/stream/FormStream.h"
#include "platform/ui/Menus.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

// The form class of dashboard modules, as the navigator and the pages know it by name.
class TDashboardModul : public TZ48GrundForm
{
    Q_OBJECT
public:
    using TZ48GrundForm::TZ48GrundForm;
};

// Layout frames of a page: grid frames keep their own save names.
class TLayoutFrameGrid : public TQorFrame
{
    Q_OBJECT
public:
    using TQorFrame::TQorFrame;
};

// The rename test relies on the difference to the grid frame: a view in this frame takes its save
// name from dashboard, page and frame name, as in Dash1_Umsatz_Chart1, while a view in the grid
// frame keeps what it had.
class TLayoutFrameChart : public TQorFrame
{
    Q_OBJECT
public:
    using TQorFrame::TQorFrame;
};

namespace {

// Delivery is synchronous: sendEvent runs the handlers before it returns and takes no ownership,
// so the event can live on the stack and a test can check the result on its next line.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Positions are in the coordinates of the widget. The press lists its button among those held
// down, while the release passes NoButton, because by then the button is up again.
void click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

// Counts the rebuild messages that reach the navigator.
class RebuildCounter : public QObject
{
public:
    // Public so that a test can set it back to zero between two phases without installing a new
    // filter.
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The message number serves directly as the Qt event type, so other events such as paints
        // or mouse moves leave the count alone.
        if (event->type() == QEvent::Type(WM_UPDATE_SUBITEMS))
            ++count;
        // Returning false lets the message travel on to the navigator. With true the filter would
        // swallow it, and the rebuild being counted would not take place.
        return false;
    }
};

class PageNavigatorTest : public ::testing::Test
{
protected:
    // Classes are registered and the user reset before the session is connected, and the form is
    // built last, on top of all of them. TearDown undoes this in the opposite order.
    void SetUp() override
    {
        QorPageNavigator::RegisterClasses(); // as the package start-up does
        QorStreamRules::RegisterClasses();
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        // The DashName parameter is where the first part of the save names in the rename test
        // comes from: Dash1 gives Dash1_Umsatz_Chart1.
        form = std::make_unique<TDashboardModul>(nullptr, QStringList{QStringLiteral("DashName=Dash1")},
                                                 QStringLiteral("*"), false);
        form->resize(700, 500);
        pages = new TQorPageControl2(form.get());
        Components::SetOwner(pages, form.get());
        pages->setGeometry(260, 0, 440, 500);
        nav = new TQorPageNavigator(form.get());
        // The bar ends at x 250 and the pages begin at 260, so they do not overlap. The width of
        // 250 is also the ExplicitWidth that the property test looks for in the written text.
        nav->setGeometry(0, 0, 250, 500);
        form->show();
    }

    // The form goes first and takes its child widgets with it, so they are destroyed while the
    // session still exists. The raw pointers pages and nav are invalid from then on.
    void TearDown() override
    {
        form.reset();
        dm.reset();
        ResetCurrentUser();
    }

    // Without a control the sheet goes into the main page control. Tests pass another one to get
    // sheets nested on a second level.
    TQorTabSheet* sheet(const QString& name, TQorPageControl2* control = nullptr)
    {
        auto* s = new TQorTabSheet(control ? control : pages);
        Components::SetName(s, name);
        return s;
    }

    // Goes through _AddGroup, so the navigator has already rebuilt itself when this returns. A
    // null page leaves the group without a sheet, which the start-up test depends on.
    TQorPageNavigatorGroup* group(const QString& caption, TQorPageNavigatorGroup* parent = nullptr,
                                  TQorTabSheet* page = nullptr)
    {
        TQorPageNavigatorGroup* g = nav->_AddGroup(parent);
        g->SetCaption(caption);
        g->SetGroupTabSheet(page);
        return g;
    }

    // The point is in navigator coordinates, so it fits only clicks sent to nav. It is computed
    // afresh for each click because expanding or folding a group can move the headers below it.
    QPoint header(const TExplorerBarGroup* g) const { return nav->HeaderRect(g).center(); }

    // Declared ahead of dm and form, so it is destroyed after them: members go in reverse order of
    // declaration.
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TDashboardModul> form;
    TQorPageControl2* pages = nullptr;
    TQorPageNavigator* nav = nullptr;
};

TEST_F(PageNavigatorTest, GroupsAndItemsAreFoundInCollectionOrder)
{
    TQorPageNavigatorGroup* a = group(QStringLiteral("A"));
    TQorPageNavigatorGroup* b = group(QStringLiteral("B"));
    TQorPageNavigatorGroup* c = group(QStringLiteral("C"), a);
    TQorPageNavigatorGroup* d = group(QStringLiteral("D"));
    // Indexes count only the children of the given parent. The collection holds A, B, C, D, but C
    // lies under A, so the top level is A, B, D and index 2 is D.
    EXPECT_EQ(nav->GetGroup(2, nullptr), d);
    EXPECT_EQ(nav->GetGroupCount(nullptr), 3);
    EXPECT_EQ(nav->GetGroup(0, a), c);
    EXPECT_EQ(nav->GetGroupCount(a), 1);
    // One past the last top-level group gives null and no error.
    EXPECT_EQ(nav->GetGroup(3, nullptr), nullptr);
    EXPECT_FALSE(c->FrameLoaded);

    // Items go to the given group, else to the last group of the collection.
    TQorPageNavigatorItem* i1 = nav->_AddItem(b);
    // D is the last group in the collection, so this item lands there, as the check on GetItem(0,
    // d) shows.
    TQorPageNavigatorItem* i2 = nav->_AddItem();
    EXPECT_EQ(nav->GetItemCount(b), 1);
    EXPECT_EQ(nav->GetItem(0, b), i1);
    EXPECT_EQ(nav->GetItem(0, d), i2);
    // Items belong to groups; asking for those of no group counts none, although two exist by now.
    EXPECT_EQ(nav->GetItemCount(nullptr), 0);

    // An item linked twice leaves both groups when removed.
    a->AddLink(i1);
    // The item sits in B through _AddItem and in A through the extra link. Removing it clears both
    // links, and only i2 in D is left, hence the item count of 1.
    nav->_RemoveItem(i1);
    EXPECT_EQ(nav->GetItemCount(a), 0);
    EXPECT_EQ(nav->GetItemCount(b), 0);
    EXPECT_EQ(nav->ItemCount(), 1);

    // Clearing a group's children removes them with their items.
    nav->_AddItem(c);
    // Only what lies under A goes: C and the item just put into it. A itself stays, and so does i2
    // in D, so the item count returns to 1.
    nav->_ClearGroups(a);
    EXPECT_EQ(nav->GetGroupCount(a), 0);
    EXPECT_EQ(nav->ItemCount(), 1);
    // Without an argument the whole collection is emptied. The group pointers taken above must not
    // be used after this.
    nav->_ClearGroups();
    EXPECT_EQ(nav->GroupCount(), 0);
    EXPECT_EQ(nav->ItemCount(), 0);

    // Without any group an item gets a new top-level group.
    TQorPageNavigatorItem* lone = nav->_AddItem();
    // ASSERT rather than EXPECT, because the next line uses the group at index 0.
    ASSERT_EQ(nav->GetGroupCount(), 1);
    EXPECT_EQ(nav->GetItem(0, nav->GetGroup(0)), lone);
}

TEST_F(PageNavigatorTest, ABurstOfInvalidationsRebuildsOnce)
{
    TQorPageNavigatorGroup* a = group(QStringLiteral("A"));
    TQorPageNavigatorGroup* b = group(QStringLiteral("B"));
    nav->_AddItem(a);
    nav->_AddItem(b);
    a->SetExpanded(true);
    b->SetExpanded(true);
    // Flushes whatever the set-up has queued, so that the counter installed below sees only
    // messages caused by the burst.
    QApplication::processEvents();
    EXPECT_TRUE(a->ShowExpandButton());

    RebuildCounter counter;
    nav->installEventFilter(&counter);
    // Clearing the items and the five invalidations after it each ask for a rebuild, yet a single
    // message may reach the navigator: six requests, a count of 1.
    nav->_ClearItems(b);
    for (int i = 0; i < 5; ++i)
        nav->Invalidate();
    EXPECT_TRUE(b->ShowExpandButton()); // nothing happens before the queue is processed
    QApplication::processEvents();
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(b->ShowExpandButton());
    // With its last item gone B has nothing to show, so the rebuild folds it as well as taking its
    // button. A still has an item and keeps both.
    EXPECT_FALSE(b->Expanded());
    EXPECT_TRUE(a->ShowExpandButton());
    EXPECT_TRUE(a->Expanded());

    // Adding is rebuilt before the call returns.
    counter.count = 0;
    TQorPageNavigatorGroup* c = group(QStringLiteral("C"), b);
    // At least one and not exactly one, since the helper also sets a caption and a sheet after
    // adding the group, and those may ask for rebuilds of their own.
    EXPECT_GE(counter.count, 1);
    // A subgroup is enough to give B its button back, even though B has no items. C is empty and
    // gets none.
    EXPECT_TRUE(b->ShowExpandButton());
    EXPECT_FALSE(c->ShowExpandButton());
    nav->removeEventFilter(&counter);
}

TEST_F(PageNavigatorTest, AClickShowsThePageAndExpandsOnlyTheFirstTime)
{
    // The styles must exist before the clicks, otherwise the comparison of header styles further
    // down would only find null.
    nav->InitStyles();
    TQorTabSheet* pageA = sheet(QStringLiteral("page_A"));
    TQorTabSheet* pageB = sheet(QStringLiteral("page_B"));
    auto* innerPages = new TQorPageControl2(form.get());
    Components::SetOwner(innerPages, form.get());
    TQorTabSheet* innerFirst = sheet(QStringLiteral("inner_first"), innerPages);
    TQorTabSheet* inner = sheet(QStringLiteral("inner_B"), innerPages);
    // Starts on the other inner sheet, so that the change to inner_B at the end of the test can be
    // seen.
    innerPages->SetActivePage(innerFirst);
    pages->SetActivePage(pageA);
    TQorPageNavigatorGroup* a = group(QStringLiteral("A"), nullptr, pageA);
    TQorPageNavigatorGroup* b = group(QStringLiteral("B"), nullptr, pageB);
    // B needs content here: a group without items or subgroups is folded again by the rebuild, and
    // the click could not leave it expanded.
    nav->_AddItem(b);
    b->SetExpanded(false);

    // The sheet of B is not the active one, so this click does three things: it shows page_B,
    // opens the group and makes it the active one.
    click(nav, header(b));
    EXPECT_EQ(pages->ActivePage(), pageB);
    EXPECT_TRUE(b->Expanded());
    EXPECT_EQ(nav->_ActiveGroup(), b);
    EXPECT_EQ(nav->ActiveGroup(), b);

    // Its page is shown now: the second click folds it as any bar would.
    click(nav, header(b));
    EXPECT_FALSE(b->Expanded());
    EXPECT_EQ(pages->ActivePage(), pageB);

    // Another group takes the active style from the one before.
    b->SetSubTabSheet(inner);
    // A has no items, so this click is about the page and the style only. B becomes the previous
    // group and has to give up the style in all of its header slots.
    click(nav, header(a));
    EXPECT_EQ(pages->ActivePage(), pageA);
    EXPECT_EQ(nav->_ActiveGroup(), a);
    EXPECT_EQ(nav->ActiveGroupPrev(), b);
    TExplorerBarStyle* caption = nav->StyleRepository().FindStyle(TQorPageNavigator::StyleChildCaptionActive);
    // The normal, hot and pressed headers have separate slots. Missing one of them would make the
    // header change its look under the mouse, or leave the old group partly highlighted.
    for (int slot : {ExplorerBarStyles::ActiveHeader, ExplorerBarStyles::ActiveHeaderHot, ExplorerBarStyles::ActiveHeaderPressed}) {
        EXPECT_EQ(a->CustomStyle(slot), caption);
        EXPECT_EQ(b->CustomStyle(slot), nullptr);
    }
    // Back to B: its page, then its inner sheet is shown.
    nav->SetActiveGroup(b);
    EXPECT_EQ(pages->ActivePage(), pageB);
    EXPECT_EQ(innerPages->ActivePage(), inner);
}

TEST_F(PageNavigatorTest, RightClickActivatesOnlyInEditMode)
{
    TQorPageNavigatorGroup* a = group(QStringLiteral("A"), nullptr, sheet(QStringLiteral("page_A")));
    TQorPageNavigatorGroup* b = group(QStringLiteral("B"), nullptr, sheet(QStringLiteral("page_B")));
    // Gives both cases the same start: A is active, and only a right click that is honoured can
    // change that.
    nav->SetActiveGroup(a);
    struct Case
    {
        bool editing;
        TQorPageNavigatorGroup* active;
        int dragDropFlags;
    } cases[] = {{false, a, 0}, {true, b, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editing);
        // The cases share one navigator, so their order matters. The run without editing comes
        // first and must leave A active; the second then moves the activation to B.
        nav->Set_Editing(c.editing);
        EXPECT_EQ(nav->_Editing(), c.editing);
        EXPECT_EQ(nav->DragDropFlags(), c.dragDropFlags);
        click(nav, header(b), Qt::RightButton);
        EXPECT_EQ(nav->_ActiveGroup(), c.active);
    }
}

TEST_F(PageNavigatorTest, RemovingTheActiveGroupLeavesNoneUntilTheNextClick)
{
    nav->InitStyles();
    TQorPageNavigatorGroup* a = group(QStringLiteral("A"), nullptr, sheet(QStringLiteral("page_A")));
    TQorPageNavigatorGroup* b = group(QStringLiteral("B"), nullptr, sheet(QStringLiteral("page_B")));
    nav->SetActiveGroup(a);
    // The navigator must drop its reference together with the group. The click below would
    // otherwise try to take the style from a group that no longer exists.
    nav->_RemoveGroup(a);
    EXPECT_EQ(nav->_ActiveGroup(), nullptr);
    click(nav, header(b));
    EXPECT_EQ(nav->_ActiveGroup(), b);
    EXPECT_EQ(b->CustomStyle(ExplorerBarStyles::ActiveHeader),
              nav->StyleRepository().FindStyle(TQorPageNavigator::StyleChildCaptionActive));
}

// Activation and styling are separate steps: a group can be active while no styles exist, its
// slots then stay null, and InitStyles catches up for the group that is active at that time.
TEST_F(PageNavigatorTest, AClickBeforeTheStylesAppliesNoStyle)
{
    TQorPageNavigatorGroup* a = group(QStringLiteral("A"), nullptr, sheet(QStringLiteral("page_A")));
    click(nav, header(a));
    EXPECT_EQ(nav->_ActiveGroup(), a);
    EXPECT_EQ(a->CustomStyle(ExplorerBarStyles::ActiveHeader), nullptr);
    // InitStyles gives the active group its style afterwards.
    nav->InitStyles();
    // Index 2 is the last of the three styles and the same one the other tests find by the name
    // StyleChildCaptionActive, so the order in which InitStyles adds them matters.
    EXPECT_EQ(a->CustomStyle(ExplorerBarStyles::ActiveHeader), nav->StyleRepository().Style(2));
    EXPECT_EQ(nav->StyleRepository().Count(), 3);
}

TEST_F(PageNavigatorTest, TheStartUpGroupWaitsForItsSheet)
{
    TQorTabSheet* pageA = sheet(QStringLiteral("page_A"));
    TQorTabSheet* pageB = sheet(QStringLiteral("page_B"));
    pages->SetActivePage(pageA);
    TQorPageNavigatorGroup* a = group(QStringLiteral("A"), nullptr, pageA);
    TQorPageNavigatorGroup* b = group(QStringLiteral("B"));
    nav->_AddItem(a);
    nav->_AddItem(b);
    // A is open and its page is shown, the very state in which an ordinary click would fold it.
    // This makes the effect of the pending start-up visible.
    a->SetExpanded(true);

    // Without a sheet the group is only remembered...
    nav->SetActiveGroupOnStartup(b);
    EXPECT_EQ(nav->ActiveGroupOnStartup(), b);
    EXPECT_EQ(nav->_ActiveGroup(), nullptr);
    // The flag stays set until a click uses it up or a later start-up group with a sheet is
    // activated.
    EXPECT_TRUE(nav->ActivationOnStartupPending());
    // ...and the next click expands even a group whose page is shown already (a plain
    // click on it would fold it).
    click(nav, header(a));
    EXPECT_TRUE(a->Expanded());
    // The first click has used up the pending start-up, so the same click on the same header now
    // folds the group.
    click(nav, header(a));
    EXPECT_FALSE(a->Expanded());
    EXPECT_FALSE(nav->ActivationOnStartupPending());

    // With a sheet it is activated at once.
    b->SetGroupTabSheet(pageB);
    nav->SetActiveGroupOnStartup(b);
    EXPECT_EQ(nav->_ActiveGroup(), b);
    EXPECT_EQ(pages->ActivePage(), pageB);
    EXPECT_FALSE(nav->ActivationOnStartupPending());
}

// Activation at start-up must leave the group open whatever its state was before. It may not act
// like a click, which would fold an open group whose page is already shown.
TEST_F(PageNavigatorTest, TheActiveGroupIsShownOpenWithItsItems)
{
    // "Verkauf" is the page shown first; the bar starts with it active.
    TQorTabSheet* sales = sheet(QStringLiteral("page_Verkauf"));
    TQorTabSheet* stock = sheet(QStringLiteral("page_Lager"));
    pages->SetActivePage(sales);
    TQorPageNavigatorGroup* verkauf = group(QStringLiteral("Verkauf"), nullptr, sales);
    TQorPageNavigatorGroup* lager = group(QStringLiteral("Lager"), nullptr, stock);
    for (int i = 0; i < 3; ++i)
        nav->_AddItem(verkauf);
    nav->_AddItem(lager);
    lager->SetExpanded(false);
    // Lets the queued rebuild run first, so that it cannot change the expanded state that each
    // case sets below.
    QApplication::processEvents();
    const struct {
        const char* label;
        TQorPageNavigatorGroup* group;
        bool expandedBefore;
    } cases[] = {
        {"open group whose page is shown", verkauf, true},
        {"folded group whose page is not shown", lager, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Sets the state of the case explicitly, so that it does not depend on what the rebuild or
        // the case before left behind.
        c.group->SetExpanded(c.expandedBefore);
        nav->SetActiveGroupOnStartup(c.group);
        QApplication::processEvents();
        EXPECT_EQ(nav->_ActiveGroup(), c.group);
        EXPECT_EQ(pages->ActivePage(), c.group->GroupTabSheet());
        EXPECT_TRUE(c.group->Expanded());
        // Guards the loop below, which would pass without checking anything if the group had no
        // items.
        ASSERT_GT(nav->GetItemCount(c.group), 0);
        for (int i = 0; i < nav->GetItemCount(c.group); ++i)
            EXPECT_FALSE(nav->LinkRect(c.group, i).isEmpty()) << i;
    }
    // A click on the header of the open active group still folds it, as any bar does.
    click(nav, header(lager));
    EXPECT_FALSE(lager->Expanded());
}

TEST_F(PageNavigatorTest, PropertiesAndRegistration)
{
    // The popup menu is stored unless a dashboard module form owns it.
    TDashboardModul other(nullptr);
    Components::SetName(&other, QStringLiteral("DashForm"));
    TForm plain(nullptr);
    Components::SetName(&plain, QStringLiteral("OtherForm"));
    struct Case
    {
        // Three owners are tried: a dashboard module form, any other form, and none. Only the menu
        // of the other form is to be stored.
        QObject* owner;
        bool stored;
    } cases[] = {{&other, false}, {&plain, true}, {nullptr, false}};
    TQorFrame holder(nullptr);
    Components::SetName(&holder, QStringLiteral("Holder"));
    // The writer starts at the holder, so the navigator has to be owned by it to appear in the
    // text. Its widget parent is still the form, and so its size is unchanged.
    Components::SetOwner(nav, &holder);
    Components::SetName(nav, QStringLiteral("Menu"));
    for (const Case& c : cases) {
        TPopupMenu menu(c.owner);
        Components::SetName(&menu, QStringLiteral("pm"));
        nav->SetPopupMenu(&menu);
        // Asked twice on purpose: here through the stored condition alone, and below through the
        // text of the writer, which has to come to the same answer.
        EXPECT_EQ(StoredCondition::IsStored(nav, "PopupMenu"), c.stored);
        // The written page says the same, with the navigator's explicit bounds.
        const QString text = TFormWriter().Write(&holder);
        EXPECT_EQ(text.contains(QLatin1String("PopupMenu")), c.stored) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("ExplicitWidth = 250"))) << text.toStdString();
        // The menu lives on the stack of this iteration, so the navigator lets go of it before it
        // is destroyed.
        nav->SetPopupMenu(nullptr);
    }
    // Takes the navigator out of the holder, a local that is destroyed at the end of this test,
    // before the form and its children are.
    Components::SetOwner(nav, nullptr);

    // Captions and hints by text number are stored only without one.
    TQorPageNavigatorGroup* g = group(QStringLiteral("plain"));
    EXPECT_TRUE(StoredCondition::IsStored(g, "Caption"));
    g->SetTextNr(-5);
    // Negative numbers are clamped to 0, which stands for no text number, so the caption remains
    // stored.
    EXPECT_EQ(g->TextNr(), 0);
    // The two numbers work independently: one for the hint stops the storing of the hint and
    // leaves the caption alone.
    g->SetTextNrHint(1);
    EXPECT_TRUE(StoredCondition::IsStored(g, "Caption"));
    EXPECT_FALSE(StoredCondition::IsStored(g, "Hint"));

    // The page frame on the group's sheet names the group's frame.
    TQorTabSheet* page = sheet(QStringLiteral("page_Sales"));
    g->SetGroupTabSheet(page);
    EXPECT_EQ(g->FrameName(), QString());
    // A plain frame is the first child of the sheet, so the look-up has to go by type and cannot
    // simply take the first frame it meets.
    new TQorFrame(page); // not a page frame
    auto* frame = new TQorDashboardFrame(page);
    Components::SetName(frame, QStringLiteral("Sales"));
    EXPECT_EQ(g->FrameName(), QStringLiteral("Sales"));
    // Deleting the sheet takes its frames along. The group must notice this and return null and an
    // empty name instead of a stale pointer.
    delete page;
    EXPECT_EQ(g->GroupTabSheet(), nullptr);
    EXPECT_EQ(g->FrameName(), QString());

    // An item has no sheet of its own and says so only in the log.
    ScriptedAnswerer answers;
    TQorPageNavigatorItem* item = nav->_AddItem(g);
    EXPECT_EQ(item->property("_GroupTabSheet").value<TQorTabSheet*>(), nullptr);
    // The answerer records the dialogs shown, so an empty list proves that reading the property
    // opened none.
    EXPECT_TRUE(answers.shown.isEmpty());

    QSignalSpy registered(nav, &TQorPageNavigator::OnRegisterComponent);
    nav->DoRegisterComponent(g);
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered.at(0).at(0).value<QObject*>(), g);
}

TEST_F(PageNavigatorTest, GroupsItemsAndLinksGoIntoThePageTextAndBack)
{
    TQorFrame holder(nullptr);
    Components::SetName(&holder, QStringLiteral("Holder"));
    auto* menu = new TQorPageNavigator(&holder);
    Components::SetOwner(menu, &holder);
    Components::SetName(menu, QStringLiteral("DashboardMenu"));
    menu->resize(200, 300);
    // Names and captions go in separately, since _ParentGroup and the links in the text refer to
    // names. The caption is decoded as UTF-8 because one of them holds an umlaut.
    auto add = [&](TQorPageNavigatorGroup* parent, const char* name, const char* caption) {
        TQorPageNavigatorGroup* g = menu->_AddGroup(parent);
        Components::SetName(g, QLatin1String(name));
        g->SetCaption(QString::fromUtf8(caption));
        return g;
    };
    // The umlaut and the quotes, like the line break in the hint of B, are characters the text
    // form has to encode and decode without loss.
    TQorPageNavigatorGroup* a = add(nullptr, "menu_A", "Umsätze 'A'");
    TQorPageNavigatorGroup* b = add(nullptr, "menu_B", "B");
    b->SetHint(QStringLiteral("line 1\r\nline 2"));
    TQorPageNavigatorGroup* c = add(a, "menu_C", "C");
    TQorPageNavigatorItem* x = menu->_AddItem(a);
    Components::SetName(x, QStringLiteral("itemX"));
    x->SetCaption(QStringLiteral("x"));
    // Puts the item of A into C as well. It must be written as one object with two links, or the
    // copy would come back with three items instead of two.
    c->AddLink(x);
    TQorPageNavigatorItem* y = menu->_AddItem(b);
    Components::SetName(y, QStringLiteral("itemY"));
    y->SetCaption(QStringLiteral("y"));
    b->SetSmallImageIndex(4);
    y->SetImageIndex(2);

    const QString text = TFormWriter().Write(&holder);
    // Groups and items stand inside their navigator, links name the items.
    for (const char* line : {"  object DashboardMenu: TQorPageNavigator", "    object menu_C: TQorPageNavigatorGroup",
                             "      _ParentGroup = menu_A", "          Item = itemX", "    object itemY: TQorPageNavigatorItem"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    TQorFrame copy(nullptr);
    // Takes the same name as the original, since the two written texts are compared as a whole at
    // the end.
    Components::SetName(&copy, QStringLiteral("Holder"));
    TFormReader reader;
    reader.Read(text, &copy);
    for (const TReadError& e : reader.Errors())
        ADD_FAILURE() << e.property.toStdString() << ": " << e.message.toStdString();

    auto* read = qobject_cast<TQorPageNavigator*>(Components::FindComponent(&copy, QStringLiteral("DashboardMenu")));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetGroupCount(), 2);
    TQorPageNavigatorGroup* a2 = read->GetGroup(0);
    TQorPageNavigatorGroup* b2 = read->GetGroup(1);
    ASSERT_EQ(read->GetGroupCount(a2), 1);
    TQorPageNavigatorGroup* c2 = read->GetGroup(0, a2);
    EXPECT_EQ(a2->objectName(), QStringLiteral("menu_A"));
    EXPECT_EQ(a2->Caption(), a->Caption());
    EXPECT_EQ(b2->Hint(), b->Hint());
    EXPECT_EQ(c2->objectName(), QStringLiteral("menu_C"));
    EXPECT_EQ(read->ItemCount(), 2);
    ASSERT_EQ(read->GetItemCount(a2), 1);
    ASSERT_EQ(read->GetItemCount(c2), 1);
    EXPECT_EQ(read->GetItem(0, a2), read->GetItem(0, c2)); // one item, linked twice
    EXPECT_EQ(read->GetItem(0, a2)->Caption(), QStringLiteral("x"));
    EXPECT_EQ(read->GetItem(0, b2)->objectName(), QStringLiteral("itemY"));
    // Pictures come back; an unset one stays unset.
    EXPECT_EQ(b2->SmallImageIndex(), 4);
    EXPECT_EQ(a2->SmallImageIndex(), -1);
    EXPECT_EQ(read->GetItem(0, b2)->ImageIndex(), 2);
    EXPECT_EQ(read->GetItem(0, a2)->ImageIndex(), -1);
    // Writing the copy must give the very same text. This also catches a property that was lost,
    // added or moved and that no check above names.
    EXPECT_EQ(TFormWriter().Write(&copy), text);
}

TEST_F(PageNavigatorTest, RenderedWithAnActiveGroup)
{
    nav->InitStyles();
    TQorPageNavigatorGroup* a = group(QStringLiteral("Umsatz"), nullptr, sheet(QStringLiteral("page_A")));
    TQorPageNavigatorGroup* b = group(QStringLiteral("Lager"), nullptr, sheet(QStringLiteral("page_B")));
    TQorPageNavigatorGroup* c = group(QStringLiteral("Einkauf"), nullptr, sheet(QStringLiteral("page_C")));
    nav->_AddItem(b)->SetCaption(QStringLiteral("Bestand"));
    // Works off the queued rebuilds before B is activated and the bar is drawn, so that the
    // picture shows the finished layout.
    QApplication::processEvents();
    nav->SetActiveGroup(b);
    const QImage image = nav->grab().toImage();
    image.save(QStringLiteral("dashboard_navigator.png")); // artefact of the run

    // Allows 4 steps per channel, because a pixel beside the edge of a gradient is not quite the
    // end colour: 0xC4 still counts as 0xC0, 0xC5 does not.
    auto near = [](QColor p, QColor q) {
        return qAbs(p.red() - q.red()) <= 4 && qAbs(p.green() - q.green()) <= 4 && qAbs(p.blue() - q.blue()) <= 4;
    };
    const QColor caption = Graphics::ToQColor(clActiveCaption);
    const QColor moneyGreen(0xC0, 0xDC, 0xC0);
    const QColor face = Graphics::ToQColor(clBtnFace);
    // Headers run from the caption colour to the face colour, the active one to money green.
    for (TQorPageNavigatorGroup* g : {a, b, c}) {
        SCOPED_TRACE(g->Caption().toStdString());
        const QRect r = nav->HeaderRect(g);
        // With a null rectangle the right edge would be -1 and the pixel look-ups below would fall
        // outside the image, so the test stops here.
        ASSERT_FALSE(r.isNull());
        EXPECT_TRUE(near(image.pixelColor(r.left(), r.top() + 1), caption));
        // The right edge of a QRect is its last column inside, so this pixel still belongs to the
        // header. B alone is expected to end in money green.
        EXPECT_TRUE(near(image.pixelColor(r.right(), r.top() + 1), g == b ? moneyGreen : face));
    }
    // The active group's caption is blue and smaller.
    const QRect rb = nav->HeaderRect(b);
    int blue = 0;
    for (int x = rb.left(); x < rb.center().x(); ++x)
        for (int y = rb.top(); y <= rb.bottom(); ++y) {
            const QColor p = image.pixelColor(x, y);
            // The comparison adds 1 or 0 per pixel. Money green does not count: its blue of 192
            // passes the limit of 180, but its red of 192 is not below 100.
            blue += p.blue() > 180 && p.red() < 100 && p.green() < 100;
        }
    EXPECT_GT(blue, 10);
    EXPECT_EQ(nav->HeaderLook(b).font.pointSize(), 9);
    EXPECT_EQ(nav->HeaderLook(a).font.pointSize(), 11);
}

TEST_F(PageNavigatorTest, RenamingAPageRenamesSheetGroupAndSaveNames)
{
    // Builds the chain of owners form, DashboardMenuFrame, DashboardMenu. The navigator keeps the
    // form as its widget parent.
    auto* menuFrame = new TFrame(form.get(), form.get());
    Components::SetName(menuFrame, QStringLiteral("DashboardMenuFrame"));
    Components::SetOwner(nav, menuFrame);
    Components::SetName(nav, QStringLiteral("DashboardMenu"));

    TQorTabSheet* page = sheet(QStringLiteral("page_Sales"));
    auto* frame = new TQorDashboardFrame(page, page);
    Components::SetName(frame, QStringLiteral("Sales"));
    TQorPageNavigatorGroup* mine = group(QStringLiteral("Sales"), nullptr, page);
    // Differs in case from the frame name on purpose. The name expected later is menu_Umsatz, so
    // neither the old prefix nor the old ending may survive the renaming.
    Components::SetName(mine, QStringLiteral("MENU_sales"));
    TQorPageNavigatorGroup* other = group(QStringLiteral("Other"));
    Components::SetName(other, QStringLiteral("menu_Other"));

    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    // Creating the data set opens it. A view linked to the source then has open data, which
    // decides whether its layout is loaded again.
    cds.CreateDataSet();
    cds.AppendRecord({1});
    TDataSource source;
    source.SetDataSet(&cds);

    struct Layout
    {
        const char* frameName;
        QObject* frame = nullptr;
        TQorGridView* view = nullptr;
        // Says whether the view is linked to the open data. Chart2 is not: its save names must
        // change all the same, but nothing may be reloaded for it.
        bool open;
    } layouts[] = {{"Chart1", nullptr, nullptr, true}, {"Chart2", nullptr, nullptr, false}, {"Grid1", nullptr, nullptr, true}};
    for (Layout& l : layouts) {
        QWidget* f = QLatin1String(l.frameName).startsWith(QLatin1String("Grid"))
                         ? static_cast<QWidget*>(new TLayoutFrameGrid(frame, frame))
                         : static_cast<QWidget*>(new TLayoutFrameChart(frame, frame));
        Components::SetName(f, QLatin1String(l.frameName));
        l.frame = f;
        l.view = new TQorGridView(f);
        Components::SetOwner(l.view, f);
        l.view->SetName(QStringLiteral("QorLayoutGridView"));
        // A marker value, so that a view whose names were left alone can be told from one whose
        // names were set or emptied.
        l.view->_LayoutSaveName = QStringLiteral("kept");
        l.view->_FilterSaveName = QStringLiteral("kept");
        if (l.open)
            l.view->SetDataSource(&source);
    }

    QStringList reloaded;
    // The hook is static and shared by all grid views. It is put back right after the renaming,
    // because the lambda refers to a local list that ends with this test.
    auto previous = TQorGridView::GridLayoutLoadHook;
    TQorGridView::GridLayoutLoadHook = [&](TQorGridView& view) {
        // Notes the save name as it is at the moment of loading. The entry
        // Chart1=Dash1_Umsatz_Chart1 therefore also proves that the new name was set before the
        // layout was fetched.
        reloaded << Components::Owner(&view)->objectName() + QLatin1Char('=') + view._LayoutSaveName;
        return false;
    };
    // One call sets off the whole chain: Sales becomes Umsatz, the sheet page_Umsatz, its group
    // menu_Umsatz, and the views in chart frames get new save names.
    frame->SetName(QStringLiteral("Umsatz"));
    TQorGridView::GridLayoutLoadHook = previous;

    EXPECT_EQ(frame->objectName(), QStringLiteral("Umsatz"));
    EXPECT_EQ(page->objectName(), QStringLiteral("page_Umsatz"));
    EXPECT_EQ(mine->objectName(), QStringLiteral("menu_Umsatz"));
    EXPECT_EQ(other->objectName(), QStringLiteral("menu_Other"));
    struct Expect
    {
        // Built as dashboard, page and layout frame joined by underscores, for instance Dash1,
        // Umsatz and Chart2. Grid1 keeps its marker although its data is open.
        const char* saveName;
    } expected[] = {{"Dash1_Umsatz_Chart1"}, {"Dash1_Umsatz_Chart2"}, {"kept"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(layouts[i].frameName);
        EXPECT_EQ(layouts[i].view->_LayoutSaveName, QLatin1String(expected[i].saveName));
        EXPECT_EQ(layouts[i].view->_FilterSaveName, QLatin1String(expected[i].saveName));
    }
    // Only the view with open data reloads its layout, under the new name.
    EXPECT_EQ(reloaded, QStringList{QStringLiteral("Chart1=Dash1_Umsatz_Chart1")});

    // Outside a tab sheet only the frame is renamed.
    auto loose = std::make_unique<TQorDashboardFrame>(form.get());
    Components::SetName(loose.get(), QStringLiteral("Loose"));
    // This frame sits directly on the form, so there is no sheet to rename, and the sheet of the
    // other frame must not be touched by mistake.
    loose->SetName(QStringLiteral("Umsatz2"));
    EXPECT_EQ(loose->objectName(), QStringLiteral("Umsatz2"));
    EXPECT_EQ(page->objectName(), QStringLiteral("page_Umsatz"));
}

} // namespace

#include "PageNavigatorTest.moc"
