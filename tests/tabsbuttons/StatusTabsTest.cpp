// The status bar family's store rules and container replacement, the tab control's data,
// stored visibility and save names, the radio group's remembered choice and the enum
// combo over real record-parameter rows.
#include "tests/tabsbuttons/TabsButtonsForm.h"

#include "Komponenten/Controls/QorControls.EnumCombo.h"
#include "Komponenten/Controls/QorControls.RadioGroup.h"
#include "Komponenten/Controls/QorControls.StatusBar.h"
#include "Komponenten/Controls/QorControls.Tabs.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/ClassRegistry.h"

// Runs controls of several form families through small tables of inputs and expected results, on
// the form, test database and last-value store that TabsButtonsTest sets up for each test. The
// form classes declared first exist for their class names and base classes, which the save-name
// test depends on. A typical test creates a control, gives it an owner with Components::SetOwner,
// sets its state and then asks for the derived result. Owner and parent widget are separate
// relations here, and several tests make them differ on purpose. Tests that unregister the control
// families register them again before they end, because TearDown unregisters them once more.
class TDashboardModul : public TZ48GrundForm
{
    Q_OBJECT
public:
    using TZ48GrundForm::TZ48GrundForm;
};
// No test creates this class itself; the save-name test reaches it as the base of
// TFormAssistPartKunde.
class TFormAssistPart : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};
// Stands for a concrete assistant part: a tab control placed on it is expected to save under
// "Grid1" alone, without the path in front.
class TFormAssistPartKunde : public TFormAssistPart
{
    Q_OBJECT
public:
    using TFormAssistPart::TFormAssistPart;
};

namespace {

using StatusTabs = TabsButtonsTest;

TEST_F(StatusTabs, ClassesAreCreatedByNameWithTheirOwner)
{
    // These names must match the registered class names exactly, since the loop compares them with
    // the Qt meta-object's className().
    for (const char* name : {"TQorStatusBar", "TQorStatusBarContainerControl", "TQorBevelGroupBox", "TQorTabControl",
                             "TQorRadioGroup", "TQorRecnoEnumComboBox", "TQorButton2", "TQorMemo", "TQorRichEdit",
                             "TQorSplitter", "TQorBalloonHint"}) {
        SCOPED_TRACE(name);
        QObject* o = ClassRegistry::Create(name, form);
        // ASSERT leaves the test on a null result, because the next lines dereference the object.
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->metaObject()->className(), name);
        EXPECT_EQ(Components::Owner(o), form);
        delete o;
    }
    QorControlsFamilies::Unregister();
    EXPECT_THROW(ClassRegistry::Create("TQorButton2", form), EClassNotFound);
    // The families must be back before TearDown, which calls Unregister again.
    QorControlsFamilies::Register();
}

// An empty bar is never stored. Otherwise the panels are stored when _StorePanels is set, when a
// module form owns the bar, or when the count is not 10. So 10 panels on a plain form without the
// flag are left out, while 9 are written.
TEST_F(StatusTabs, StatusBarStoresPanelsOnlyWhereTheyDiffer)
{
    // TSomeModule derives from TModulForm, which is what makes it count as a module form. It has
    // no parent, so the test deletes it itself.
    auto* modul = new TSomeModule();
    struct Case
    {
        bool modulOwner;
        bool storePanels;
        int panels;
        bool stored;
    } cases[] = {{false, false, 10, false}, {false, true, 10, true}, {false, false, 9, true},
                 {true, false, 10, true},   {true, true, 0, false},  {false, true, 0, false}};
    for (const Case& c : cases) {
        // Message prints bools as words, so the first row is traced as "falsefalse10".
        SCOPED_TRACE(testing::Message() << c.modulOwner << c.storePanels << c.panels);
        TQorStatusBar bar;
        Components::SetOwner(&bar, c.modulOwner ? static_cast<QObject*>(modul) : form);
        bar._StorePanels = c.storePanels;
        for (int i = 0; i < c.panels; ++i)
            EXPECT_NE(bar.Panels().Add(), nullptr);
        EXPECT_EQ(bar.Panels().Count(), c.panels);
        EXPECT_EQ(bar.IsPanelsStored(), c.stored);
        // The bar lives on the stack while its owner outlives the loop pass, so the ownership is
        // dissolved before the bar is destroyed.
        Components::SetOwner(&bar, nullptr);
    }
    delete modul;
}

// A container with a standard name on a plain form stores neither value, even at left 120 and
// hidden. With another name, or on a module form, Left is stored when it is not 0 and Visible when
// the container is hidden.
TEST_F(StatusTabs, ContainersStoreLeftAndVisibleOnlyOffTheStandard)
{
    auto* modul = new TSomeModule();
    struct Case
    {
        bool modulOwner;
        // The second row spells its standard name in different case and is still expected to be
        // recognised.
        const char* name;
        int left;
        bool hidden;
        bool leftStored;
        bool visibleStored;
    } cases[] = {
        {false, "StatusBar1ContainerBtDoku", 120, true, false, false},
        {false, "statusbar1containerAUDITLOG", 120, true, false, false},
        {false, "ContainerMine", 120, true, true, true},
        {false, "ContainerMine", 0, false, false, false},
        {true, "StatusBar1ContainerBtDoku", 120, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQorStatusBarContainerControl container;
        Components::SetOwner(&container, c.modulOwner ? static_cast<QObject*>(modul) : form);
        container.setObjectName(c.name);
        // Top is 2 in each row and must appear in the output each time, which shows that the
        // exemption covers Left and Visible alone.
        container.move(c.left, 2);
        container.setHidden(c.hidden);
        EXPECT_EQ(container.IsLeftStored(), c.leftStored);
        EXPECT_EQ(container.IsVisibleStored(), c.visibleStored);
        // The form text writes exactly what the rules say.
        std::vector<FormText::TPropertyNode> out;
        // Collects the properties the container would write, so the result of the Is...Stored
        // methods is checked against the real output too.
        StreamProperties::RunWriteHooks(&container, out);
        auto has = [&](const char* n) {
            return std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.name == QLatin1String(n); });
        };
        EXPECT_EQ(has("Left"), c.leftStored);
        EXPECT_EQ(has("Visible"), c.visibleStored);
        EXPECT_TRUE(has("Top"));
        Components::SetOwner(&container, nullptr);
    }
    delete modul;
}

TEST_F(StatusTabs, ContainerStyleMakesTheModuleContainerOwnedByTheForm)
{
    auto* bar = add<TQorStatusBar>("StatusBar1");
    TStatusBarPanel* text = bar->AddPanel();
    text->SetPanelStyleClassName(QorControlsStatusBar::TextPanelStyleName);
    EXPECT_TRUE(qobject_cast<TQorStatusBarTextPanelStyle*>(text->PanelStyle()));
    TStatusBarPanel* panel = bar->AddPanel();
    // The style is looked up by name, and this all-lower-case spelling has to find it.
    panel->SetPanelStyleClassName("container panel qor");
    auto* style = qobject_cast<TQorStatusBarContainerPanelStyle*>(panel->PanelStyle());
    ASSERT_NE(style, nullptr);
    auto* container = qobject_cast<TQorStatusBarContainerControl*>(style->Container());
    ASSERT_NE(container, nullptr);
    // The form owns the container although the bar is its parent widget, so ownership does not
    // follow the widget tree.
    EXPECT_EQ(Components::Owner(container), form);
    EXPECT_EQ(container->parentWidget(), bar);
    // Only one container lives per panel: the plain one was freed.
    EXPECT_EQ(bar->findChildren<TStatusBarContainerControl*>().size(), 1);

    // Without the registered families, choosing the container style must throw, even on a panel
    // that already has it. EXPECT_THROW does not leave the test on failure, so the Register call
    // below is reached either way.
    QorControlsFamilies::Unregister();
    EXPECT_THROW(panel->SetPanelStyleClassName(QorControlsStatusBar::ContainerPanelStyleName), Exception);
    QorControlsFamilies::Register();
}

TEST_F(StatusTabs, TabDataIsKeyedByTabAndNameAndComparedExactly)
{
    auto* tabs = add<TQorTabControl>("tabs");
    // A new tab control starts hidden, with both of its change events switched on.
    EXPECT_TRUE(tabs->isHidden());
    EXPECT_TRUE(tabs->onChangeEvent_Active && tabs->onVisibleChangeEvent_Active);
    for (const char* t : {"A", "B", "C"})
        tabs->addTab(t);
    EXPECT_EQ(tabs->GetTabIndexByData("id", ""), -1); // no data list yet
    EXPECT_TRUE(tabs->GetData(0, "id").isEmpty());

    tabs->SetData(0, "id", "Abc");
    tabs->SetData(1, "id", "abc");
    tabs->SetData(2, "id", "abc");
    // Tab 0 holds "Abc" and does not match, so values are compared with case. Tabs 1 and 2 both
    // match and the lower index wins.
    EXPECT_EQ(tabs->GetTabIndexByData("id", "abc"), 1);
    EXPECT_EQ(tabs->GetTabIndexByData("id", "ABC"), -1);
    // The data name ignores case, unlike the value: "ID" reads what was set under "id".
    EXPECT_EQ(tabs->GetData(1, "ID"), "abc");

    // Invalid tabs and empty names share the empty key.
    tabs->SetData(3, "id", "beyond");
    struct Case
    {
        int idx;
        const char* name;
    } invalid[] = {{3, "id"}, {-1, "id"}, {0, ""}, {99, "x"}};
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.idx);
        EXPECT_EQ(tabs->DataKey(c.idx, c.name), "");
        EXPECT_EQ(tabs->GetData(c.idx, c.name), "beyond");
    }
    // A valid key is the tab index, an underscore and the data name.
    EXPECT_EQ(tabs->DataKey(2, "id"), "2_id");
    tabs->SetData(1, "id", ""); // removes the value
    // With the value of tab 1 gone, the same search moves on to tab 2.
    EXPECT_EQ(tabs->GetTabIndexByData("id", "abc"), 2);
}

TEST_F(StatusTabs, VisibilityIsStoredOnceDeletedAndReportsItsChanges)
{
    auto* tabs = add<TQorTabControl>("tabs");
    int changes = 0;
    tabs->OnVisibleChange = [&](QObject* sender) {
        EXPECT_EQ(sender, tabs);
        ++changes;
    };
    // In Qt a child is visible only while its parent is, so the form is shown first. The tab
    // control itself starts hidden, so this adds no change and the two calls below give exactly 2.
    show();
    tabs->setVisible(true);
    tabs->setVisible(false);
    EXPECT_EQ(changes, 2);

    // The group is the class name of the form, whereas the save name comes from object names.
    const QString group = tabs->FilterTab_SaveGroup(nullptr);
    EXPECT_EQ(group, "TTabsButtonsForm");
    EXPECT_EQ(tabs->FilterTab_SaveName(), "FormTest"); // owned by the form itself: no dot to cut at
    auto options = [&] {
        return db.count("SELECT 1 FROM component_options WHERE lower(co_name) = 'tabfiltershow'");
    };
    EXPECT_FALSE(tabs->Visibility_Load(nullptr));
    tabs->Visibility_Save(nullptr, true);
    tabs->Visibility_Save(nullptr, true);
    // Saving true twice leaves one row, so the second save must not add another.
    EXPECT_EQ(options(), 1);
    EXPECT_TRUE(tabs->Visibility_Load(nullptr));
    EXPECT_TRUE(tabs->isActive);
    tabs->Visibility_Save(nullptr, false);
    // False is represented by the absence of a row. Loading then returns false, as it did before
    // the first save, and isActive follows.
    EXPECT_EQ(options(), 0);
    EXPECT_FALSE(tabs->Visibility_Load(nullptr));
    EXPECT_FALSE(tabs->isActive);
}

TEST_F(StatusTabs, SaveNamesForDashboardsAndTheAssistant)
{
    // Dashboard: DashboardModul1.DashboardPages.page_P1.F1.Grid1 -> D1.page_P1.F1.Grid1
    auto* dash = new TDashboardModul(nullptr, QStringList{"DashName=D1"}, "DashName", false);
    dash->setObjectName("DashboardModul1");
    QObject* owner = dash;
    // Each component owns the next one, so after the loop owner points to Grid1, the end of the
    // chain.
    for (const char* n : {"DashboardPages", "page_P1", "F1", "Grid1"}) {
        auto* c = new TComponent(owner);
        c->setObjectName(n);
        owner = c;
    }
    auto* tabs = new TQorTabControl(dash);
    // The parent widget stays dash while the owner becomes Grid1. The save name follows the owner
    // chain, with the module's name replaced by its DashName and DashboardPages dropped.
    Components::SetOwner(tabs, owner);
    EXPECT_EQ(tabs->FilterTab_SaveName(), "D1.page_P1.F1.Grid1");
    EXPECT_EQ(tabs->FilterTab_SaveGroup(nullptr), "TDashboardModul");
    delete dash;

    // Assistant parts drop their host path; other forms keep it after the first dot.
    struct Case
    {
        bool assistPart;
        const char* expected;
    } cases[] = {{true, "Grid1"}, {false, "FormAssistentMain.ScrollBox1.Part1.Grid1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The two classes share only the base TForm, so the conditional needs one branch cast to
        // TForm* to have a common type.
        TForm* partForm = c.assistPart ? static_cast<TForm*>(new TFormAssistPartKunde()) : new TTabsButtonsForm();
        auto* root = new TComponent();
        // This first segment is cut off in both cases, up to and including the first dot.
        root->setObjectName("HauptForm");
        QObject* o = root;
        for (const char* n : {"FormAssistentMain", "ScrollBox1", "Part1", "Grid1"}) {
            auto* comp = new TComponent(o);
            comp->setObjectName(n);
            o = comp;
        }
        auto* t = new TQorTabControl(partForm);
        Components::SetOwner(t, o);
        EXPECT_EQ(t->FilterTab_SaveName(), c.expected);
        // Deleting the form first destroys t as its child widget, before the chain that owns t
        // goes.
        delete partForm;
        delete root;
    }
}

TEST_F(StatusTabs, RadioGroupRemembersItsChoice)
{
    auto make = [&](const QString& name) {
        auto* rg = add<TQorRadioGroup>(name);
        for (int i = 0; i < 3; ++i)
            rg->AddItem(QStringLiteral("Item %1").arg(i));
        // Index 1 differs from the stored 2 and from the fallback 0, so the outcome shows where
        // the index came from.
        rg->SetItemIndex(1); // designed index
        return rg;
    };
    // The key is the form's class name, a tilde and the control's name. Values must be in the
    // store before NotifyLoaded runs.
    TavrinCommon::SaveLastValInt("TTabsButtonsForm~rg", 2);
    TavrinCommon::SaveLastVal("TTabsButtonsForm~rgBad", "zwei");
    struct Case
    {
        const char* name;
        bool save;
        // A stored 2 is taken over, the unreadable "zwei" gives 0, and a missing entry keeps the
        // designed 1. With _SaveLastValue off, the stored 2 is ignored.
        int index;
    } cases[] = {{"rg", true, 2}, {"rgBad", true, 0}, {"rgNone", true, 1}, {"rg", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQorRadioGroup* rg = make(c.name);
        rg->_SaveLastValue = c.save;
        Components::NotifyLoaded(rg);
        EXPECT_EQ(rg->ItemIndex(), c.index);
        // Deleted at once because the name "rg" is used again in the last row.
        delete rg;
    }

    TQorRadioGroup* rg = make("rgExit");
    rg->_SaveLastValue = true;
    rg->SetMyControl(ctrl);
    rg->move(0, 0);
    rg->resize(200, 120);
    show();
    // show() has put the focus on the outside edit, so the group is really entered here and left
    // again two lines below.
    rg->Item(0)->setFocus();
    rg->Item(0)->click();
    outside->setFocus();
    EXPECT_EQ(TavrinCommon::LoadLastVal("TTabsButtonsForm~rgExit"), "0");
    EXPECT_TRUE(log.contains("exit rgExit")) << log.join("|").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();

    rg->SetTextNr(-4);
    EXPECT_EQ(rg->TextNr(), 0);
    // The row has to exist before SetTextNr, which is expected to set the title immediately.
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (5218, 'Abbrechen')");
    rg->SetTextNr(5218); // changes at once, not at the next paint
    EXPECT_EQ(rg->title(), "Abbrechen");
    rg->QorItem(1)->SetTextNr(5218);
    EXPECT_EQ(rg->Item(1)->text(), rg->title());
}

TEST_F(StatusTabs, EnumComboListsTheParameterValuesAndConvertsBothWays)
{
    // Only "farbe" is a usable parameter with values: "leer" has none, "exkl" is exclusive and
    // "andere" belongs to another table.
    db.exec("INSERT INTO RecNoGroup (reg_pname, reg_paramtype, reg_exclusive, reg_tablename) VALUES "
            "('farbe', 'ptENUM', false, 'settingsdyn'), ('leer', 'ptENUM', false, 'settingsdyn'), "
            "('exkl', 'ptENUM', true, 'settingsdyn'), ('andere', 'ptENUM', false, 'artikel')");
    // Inserted in descending rege_pos, so the expected order R, G, B proves sorting by position
    // and not by insertion or code.
    db.exec("INSERT INTO RecNoEnums (rege_reg_pname, rege_code, rege_bez, rege_pos) VALUES "
            "('farbe', 'B', 'Blau', 3), ('farbe', 'G', 'Grün', 2), ('farbe', 'R', 'Rot', 1), "
            "('exkl', 'X', 'x', 1), ('andere', 'Y', 'y', 1)");
    auto* combo = add<TQorRecnoEnumComboBox>("combo");
    combo->SetParameterName("farbe");
    ASSERT_EQ(combo->ItemCount(), 3);
    EXPECT_EQ((QStringList{combo->ShortDescription(0), combo->ShortDescription(1), combo->ShortDescription(2)}),
              (QStringList{"R", "G", "B"}));
    EXPECT_EQ(combo->Description(1), "Grün");

    struct Case
    {
        const char* value;
        QList<bool> states;
        QVariant back;
    } cases[] = {
        {"r g", {true, true, false}, "R;G"},
        {"g;R", {true, true, false}, "R;G"},
        {"r,g", {false, false, false}, ""},
        {"\"b\"", {false, false, true}, "B"},
    };
    // Spaces and semicolons separate codes, case and quotes do not matter, and the result lists
    // the codes in item order: "g;R" comes back as "R;G". A comma does not separate, so "r,g"
    // matches no item and gives an empty string.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        combo->SetEditValue(c.value);
        EXPECT_EQ(combo->States(), c.states);
        EXPECT_EQ(combo->EditValue(), c.back);
    }

    combo->SetParameterName("leer"); // no values: one empty item
    ASSERT_EQ(combo->ItemCount(), 1);
    EXPECT_EQ(combo->ShortDescription(0), "");

    for (const char* unknown : {"gibtsnicht", "exkl", "andere"}) {
        SCOPED_TRACE(unknown);
        // The answer must be queued before the call that opens the dialog; TearDown checks that
        // the script was used up.
        answers.Then(mrOk);
        combo->SetParameterName(unknown);
        EXPECT_EQ(combo->ItemCount(), 0);
        // An empty list gives an invalid QVariant, unlike a filled list with nothing checked,
        // which gives an empty string.
        EXPECT_FALSE(combo->EditValue().isValid()); // no states: unassigned
        ASSERT_FALSE(answers.shown.isEmpty());
        EXPECT_EQ(answers.shown.last().Text,
                  QStringLiteral("TQorRecnoEnumComboBox.SetParameterName: Parameter \"%1\" wurde nicht gefunden").arg(unknown));
    }
}

} // namespace

#include "StatusTabsTest.moc"
