// The menu components of the platform (items, separators, the built Qt menu), the INI text
// that keeps its order, caption ordering and the held-Shift query.
#include "platform/ui/CaptionSort.h"
#include "platform/ui/Component.h"
#include "platform/ui/IniText.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShiftState.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>

namespace {

// Exercises the platform's menu tree and the QMenu built from it, then the INI text, caption
// sorting, the Shift query and the loaded notification of components. Most menu tests hang items
// under a parent with the helper below and read captions back from the built menu, where a
// separator shows as a dash. An item's owner and its parent in the tree are two separate
// relations. Tests that replace a static hook or the default locale put it back before they end.
TMenuItem* item(QObject* owner, TMenuItem* parent, const QString& caption, const QString& name = {})
{
    auto* i = new TMenuItem(owner);
    i->SetCaption(caption);
    if (!name.isEmpty())
        i->SetName(name);
    parent->Add(i);
    return i;
}

QStringList texts(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST(Menus, SeparatorsCollapseAndInvisibleItemsStayOut)
{
    QObject owner;
    TPopupMenu menu(&owner);
    TMenuItem* root = menu.Items();
    item(&owner, root, "-");
    item(&owner, root, "A");
    item(&owner, root, "-");
    item(&owner, root, "-");
    item(&owner, root, "Hidden")->SetVisible(false);
    item(&owner, root, "-");
    item(&owner, root, "B");
    item(&owner, root, "-");
    item(&owner, root, "C")->SetVisible(false);
    const auto built = menu.BuildMenu();
    // The first dash has nothing before it and the last has only the invisible C after it, so both
    // go. Between A and B only the invisible item stands among three dashes, which become one.
    EXPECT_EQ(texts(*built), (QStringList{"A", "-", "B"}));
}

TEST(Menus, BuiltActionsCarryStateSubmenusAndRadioGroups)
{
    QObject owner;
    TPopupMenu menu(&owner);
    TMenuItem* root = menu.Items();
    TMenuItem* check = item(&owner, root, "Check", "itCheck");
    check->SetChecked(true);
    TMenuItem* off = item(&owner, root, "Off");
    off->SetEnabled(false);
    TMenuItem* def = item(&owner, root, "Default");
    def->Default = true;
    TMenuItem* sub = item(&owner, root, "Sub");
    TMenuItem* r1 = item(&owner, sub, "R1");
    TMenuItem* r2 = item(&owner, sub, "R2");
    // Both items need the radio flag and the same group before they are checked, or checking r2
    // would have no group in which to clear r1.
    for (TMenuItem* r : {r1, r2}) {
        r->RadioItem = true;
        r->GroupIndex = 1;
    }
    r1->SetChecked(true);
    r2->SetChecked(true); // a radio item checks its group out
    EXPECT_FALSE(r1->Checked());

    const auto built = menu.BuildMenu();
    const QList<QAction*> actions = built->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->objectName(), "itCheck");
    EXPECT_TRUE(actions[0]->isCheckable() && actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->font().bold());
    ASSERT_NE(actions[3]->menu(), nullptr);
    const QList<QAction*> radios = actions[3]->menu()->actions();
    ASSERT_EQ(radios.size(), 2);
    // Checked first because two missing groups would also compare as equal.
    ASSERT_NE(radios[0]->actionGroup(), nullptr);
    EXPECT_EQ(radios[0]->actionGroup(), radios[1]->actionGroup());
    EXPECT_TRUE(radios[1]->isChecked());
}

TEST(Menus, TriggeringRunsTheItemClickAndFreedItemsLeaveTheTree)
{
    QObject owner;
    TPopupMenu menu(&owner);
    TMenuItem* a = item(&owner, menu.Items(), "A");
    a->AutoCheck = true;
    QStringList clicked;
    a->OnClick = [&](QObject* sender) { clicked << static_cast<TMenuItem*>(sender)->Caption(); };
    TMenuItem* sub = item(&owner, menu.Items(), "Sub");
    // The QPointer turns null when the item is destroyed, so the test can see the deletion without
    // touching freed memory. The child is owned by owner, not by sub, so its end must come through
    // the menu tree.
    QPointer<TMenuItem> child = item(&owner, sub, "Child");

    auto built = menu.BuildMenu();
    built->actions()[0]->trigger();
    EXPECT_EQ(clicked, QStringList{"A"});
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(a->GetParentMenu(), &menu);

    // Freeing an item takes it out of its parent and frees its sub-items with it.
    delete sub;
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(menu.Items()->Count(), 1);
    // The action of an item freed after the build does nothing.
    built = menu.BuildMenu();
    // The built menu still holds an action for this item, and triggering it must no longer reach
    // the handler: the click count stays at one.
    delete a;
    EXPECT_NO_THROW(built->actions().value(0)->trigger());
    EXPECT_EQ(clicked.size(), 1);
}

TEST(Menus, MenuIndexMovesKeepTheOthersInOrder)
{
    QObject owner;
    TPopupMenu menu(&owner);
    for (const char* c : {"A", "B", "C", "D"})
        item(&owner, menu.Items(), c);
    // The new index counts in the list without the moved item: B leaves A, C, D behind and lands
    // at position 3, the end.
    menu.Items()->Item(1)->SetMenuIndex(3);
    QStringList order;
    for (TMenuItem* i : menu.Items()->Items())
        order << i->Caption();
    EXPECT_EQ(order, (QStringList{"A", "C", "D", "B"}));
    // Four items make 0 to 3 the valid indexes.
    EXPECT_THROW(menu.Items()->Item(9), EComponentError);
}

TEST(Menus, PopupShowsThroughTheReplaceableShowStep)
{
    QObject owner;
    TPopupMenu menu(&owner);
    item(&owner, menu.Items(), "A");
    int popups = 0;
    menu.OnPopup = [&](QObject*) { ++popups; };
    QPoint shownAt;
    // The replaced step only notes the position, so no menu opens and waits for input during the
    // test.
    TPopupMenu::SetShowMenu([&](QMenu&, const QPoint& at) { shownAt = at; });
    menu.Popup(10, 20);
    TPopupMenu::SetShowMenu({});
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(shownAt, QPoint(10, 20));
    ASSERT_NE(menu.LastShownMenu(), nullptr);
    EXPECT_EQ(texts(*menu.LastShownMenu()), QStringList{"A"});
}

TEST(IniText, KeepsSectionAndLineOrderAndRoundTrips)
{
    // Mixes the cases a reader must cope with: a comment, a line before the first section, both
    // kinds of line end, blanks around the equals sign, a blank line, an empty value and a key
    // without an equals sign.
    const QString text = "; comment\nignored=before section\n[20]\r\nzeta=1\nModulName = TFormB\nalpha=\"x\"y\n\n[10]\nb=\nnovalue\n";
    const QList<TIniSection> sections = IniText::Parse(text);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].Name, "20");
    ASSERT_EQ(sections[0].Lines.size(), 3);
    EXPECT_EQ(sections[0].Lines[0].first, "zeta");
    // The key keeps its trailing blank as written, yet the lookup below finds it without that
    // blank and in lower case. The value keeps its leading blank.
    EXPECT_EQ(sections[0].Lines[1].first, "ModulName ");
    EXPECT_EQ(sections[0].Lines[2].second, "\"x\"y");
    EXPECT_EQ(sections[0].Value("modulname"), " TFormB");
    EXPECT_TRUE(sections[1].Has("novalue"));
    EXPECT_EQ(sections[1].Value("novalue"), "");
    EXPECT_EQ(IniText::Parse(IniText::Write(sections)).size(), 2);
    // Compares two written texts, not the input, because the comment and the line before the first
    // section are already dropped by the first parse.
    EXPECT_EQ(IniText::Write(IniText::Parse(IniText::Write(sections))), IniText::Write(sections));
    // The text has 200 characters and the limit passed is 100.
    EXPECT_THROW(IniText::Parse(QString(200, u'x'), 100), EIniTextError);
}

TEST(CaptionSort, LocaleAwareAndCaseSensitive)
{
    // Must be taken before setDefault, as a default-constructed QLocale copies the default of that
    // moment.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    QStringList captions{"b", "B", "a", "Ä", "A"};
    CaptionSort::Sort(captions);
    // Letters group together whatever their case or accent; upper and lower stay apart.
    EXPECT_EQ(captions.indexOf("a") / 2, 0);
    // By code point Ä would come after b; the German order puts it with the other A letters.
    EXPECT_LT(captions.indexOf("Ä"), captions.indexOf("b"));
    EXPECT_NE(CaptionSort::Compare("a", "A"), 0);
    EXPECT_LT(CaptionSort::Compare("Artikel", "Bestellung"), 0);
}

TEST(ShiftState, TestsAnswerTheQuery)
{
    ShiftState::SetShiftQuery([] { return true; });
    EXPECT_TRUE(ShiftState::ShiftHeld());
    ShiftState::SetShiftQuery([] { return false; });
    EXPECT_FALSE(ShiftState::ShiftHeld());
    ShiftState::SetShiftQuery({});
    EXPECT_FALSE(ShiftState::ShiftHeld()); // offscreen: nothing is held
}

namespace {
// Notes what a component sees while it is being notified: its state flags, the number of calls and
// its place in a list shared with other probes. The order pointer must be set before the
// notification, since Loaded uses it unchecked.
class LoadedProbe : public TComponent, public Components::IComponentLoaded
{
public:
    using TComponent::TComponent;
    void Loaded() override { stateAtLoaded = Components::State(this); ++calls; order->append(objectName()); }
    int calls = 0;
    // All bits are set in -1, so a probe that was never notified fails the test for cleared flags.
    int stateAtLoaded = -1;
    QStringList* order = nullptr;
};
} // namespace

TEST(Components, LoadedRunsOwnedFirstWithLoadingStateCleared)
{
    QStringList order;
    LoadedProbe root;
    root.setObjectName("root");
    root.order = &order;
    auto* child = new LoadedProbe(&root);
    child->setObjectName("child");
    child->order = &order;
    Components::IncludeState(&root, Components::csLoading);
    // The child carries two flags, and both must be gone by the time its own Loaded runs, not just
    // after the whole notification.
    Components::IncludeState(child, Components::csLoading | Components::csReading);
    Components::NotifyLoaded(&root);
    EXPECT_EQ(order, (QStringList{"child", "root"}));
    EXPECT_EQ(child->stateAtLoaded & (Components::csLoading | Components::csReading), 0);
    EXPECT_EQ(root.calls, 1);
}
