// The settings dialog: the tree and its pages built from the definitions, the warnings, the
// leave question, read-only users, and the configuration lines of the items.
#include "tests/settings/SettingsFixture.h"

#include "Komponenten/Controls/QorControls.Memo.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "System/LExportsHalvek.h"
#include "System/UTavrinEinstellungenDyn.h"
#include "outside/Heskel280/UF2Form.h"
#include "platform/core/Exception.h"
#include "platform/grid/TreeListNode.h"
#include "platform/widgets/LayoutControl.h"

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// These are the dialog results the tests hand to answers.Then. An answer is queued before the
// action that opens the dialog, because the dialog is shown and answered inside that action.
constexpr int kOK = 1;
constexpr int kCancel = 2;
constexpr int kIgnore = 5;
constexpr int kYes = 6;
constexpr int kNo = 7;

// The demo definitions (one group, a page with every kind of control, the two frames).
void LoadDemoDefinitions(TestDatabase& db)
{
    // ASSERT_TRUE returns from this helper only. If the script can't be opened, the test is marked
    // as failed but its body still runs on, without the demo definitions.
    QFile file(QStringLiteral(QOR_SOURCE_DIR "/db/demo/260_settingsdyn.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    db.exec(QString::fromUtf8(file.readAll()));
}

} // namespace

class SettingsDialog : public SettingsTest
{
protected:
    // HelpHandler is static and outlives a single test, and one test stores a lambda there that
    // refers to a local list. Clearing it here also covers a test that an ASSERT ends early. It is
    // done before the fixture's own clean-up.
    void TearDown() override
    {
        TFormEinstellungenDyn::HelpHandler = nullptr;
        SettingsTest::TearDown();
    }

    // Starts the dialog by its registered entry name, so the tests also cover what the entry point
    // does, such as focusing the first entry. EXPECT_NE doesn't stop anything, so a failed start
    // returns nullptr and the caller has to check the pointer before using it.
    TFormEinstellungenDyn* Open(const QStringList& params = {})
    {
        QWidget* w = LExportsHalvek::RunEntry("EINSTELLUNGENDYN", params);
        auto* form = qobject_cast<TFormEinstellungenDyn*>(w);
        EXPECT_NE(form, nullptr);
        return form;
    }

    // Focuses the node of the item (building its page on first focus).
    static void Select(TFormEinstellungenDyn* form, int itemId)
    {
        // Walks the nodes in tree order and compares the item id column, so a test doesn't depend
        // on a node's position.
        for (TTreeListNode* n = form->mTree->FirstNode(); n; n = n->GetNext()) {
            if (n->Values(TFormEinstellungenDyn::colItemId).toInt() == itemId) {
                // Moving the focus leaves the current page. If that page has changed values, the
                // leave question appears within this call, so its answer must already be queued.
                form->mTree->SetFocusedNode(n);
                return;
            }
        }
        ADD_FAILURE() << "no node for item " << itemId;
    }

    // Looks a component up by its object name, which ends in the item id, as in strEdit_11 for
    // item 11. The result is nullptr if the name is missing or the object has another type.
    template <class T>
    static T* Find(QObject* form, const QString& name)
    {
        return form->findChild<T*>(name);
    }

    // Reads the value from the table and not from the control, so a test can tell a stored value
    // from one that is only displayed.
    QString Setting(const QString& name)
    {
        return db.scalar(QStringLiteral("SELECT s_inha FROM settings WHERE s_vari = %1").arg(Lit(name))).toString();
    }
};

// The text helpers are static and need neither a form nor definitions.
TEST_F(SettingsDialog, CaptionAndHintTexts)
{
    TItem item;
    item.SettingsName = QStringLiteral("AppTitle");
    struct Case { TItemTypes type; const char* hint; const char* expected; };
    // The hint is trimmed and gets a line of its own only if something is left. "  zweite Zeile  "
    // becomes the second line "zweite Zeile", while "" and " " leave the automatic line alone.
    const Case hints[] = {
        {itString, "", "< AppTitle: String >"},
        {itInteger, "  zweite Zeile  ", "< AppTitle: Integer >\nzweite Zeile"},
        {itUnknown, " ", "< AppTitle: [undefiniert] >"},
        {itUndefined, "x", "< AppTitle: Undefined >\nx"},
    };
    for (const Case& c : hints) {
        item.SettingsType = c.type;
        EXPECT_EQ(TFormEinstellungenDyn::CreateAutoHint(item, QString::fromUtf8(c.hint)), QString::fromUtf8(c.expected));
    }
    // The second argument is added in brackets after an underscore. If it is empty, underscore and
    // brackets are dropped too.
    EXPECT_EQ(TFormEinstellungenDyn::CreateCaption(QStringLiteral("Item_Button_4"), QStringLiteral("Hilfe")),
              QStringLiteral("Item_Button_4_(Hilfe)"));
    EXPECT_EQ(TFormEinstellungenDyn::CreateCaption(QStringLiteral("Item_Button_4"), QString()), QStringLiteral("Item_Button_4"));
}

// The demo page: every kind of control under its component name, placed in the layout
// group of its parent, and the node at index 1 selected by the entry point.
TEST_F(SettingsDialog, DemoPageBuildsEveryControl)
{
    LoadDemoDefinitions(db);
    // Adds a bound field with an integer setting to page 10. The setting type shows up in the
    // component name: this one is expected as intDBEdit_7.
    Row(7, QStringLiteral("DBEdit"), 10, QStringLiteral("Ganzzahl gebunden"), QStringLiteral("IntBound"), QStringLiteral("Integer"));
    // The value has to be stored before Open, since opening already builds page 10 and fills its
    // controls.
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('AppTitle', 'Tavrin Demo')"));
    const int adkBefore = db.count(QStringLiteral("SELECT 1 FROM adk"));
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->btExit->isEnabled());
    EXPECT_TRUE(form->btSave->isEnabled());
    EXPECT_FALSE(form->windowTitle().contains(QStringLiteral("nicht editierbar")));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM adk")), adkBefore); // "#" is a seed row
    ASSERT_NE(form->mTree->FocusedNode(), nullptr);
    EXPECT_EQ(form->mTree->FocusedNode()->Values(TFormEinstellungenDyn::colItemId).toInt(), 10);
    EXPECT_EQ(form->mTree->FocusedNode()->ImageIndex, 1);

    struct Case { const char* control; const char* group; };
    // The group follows the item's direct parent, not the page. intEdit_21 lies in LayoutGroup_20
    // and CheckBox_24 in LayoutGroup_23, the group of the tab sheet, while PageControl_22 itself
    // lies directly in the page's LayoutGroup_10.
    const Case cases[] = {
        {"strEdit_11", "LayoutGroup_10"},  {"intEdit_12", "LayoutGroup_10"},  {"Edit_13", "LayoutGroup_10"},
        {"CheckBox_14", "LayoutGroup_10"}, {"PickEdit_15", "LayoutGroup_10"}, {"PickEdit_16", "LayoutGroup_10"},
        {"Label_17", "LayoutGroup_10"},    {"Button_18", "LayoutGroup_10"},   {"DBEdit_19", "LayoutGroup_10"},
        {"intEdit_21", "LayoutGroup_20"},  {"PageControl_22", "LayoutGroup_10"}, {"CheckBox_24", "LayoutGroup_23"},
        {"Table_25", "LayoutGroup_10"},    {"MultiEnum_26", "LayoutGroup_10"}, {"intDBEdit_7", "LayoutGroup_10"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.control);
        QWidget* control = Find<QWidget>(form, name);
        ASSERT_NE(control, nullptr) << c.control;
        // Each control has a layout item named "Item_" plus the control's name, which links the
        // control to its group. Both pointers are asserted because the next checks dereference
        // them.
        auto* li = Find<TLayoutItem>(form, QStringLiteral("Item_") + name);
        ASSERT_NE(li, nullptr) << c.control;
        EXPECT_EQ(li->Group()->objectName(), QString::fromLatin1(c.group)) << c.control;
        EXPECT_EQ(li->Control(), control);
    }
    EXPECT_NE(Find<TQorTabSheet>(form, QStringLiteral("TabSheet_23")), nullptr);
    EXPECT_NE(Find<TServSQL2>(form, QStringLiteral("TServSQL_25")), nullptr);
    auto* title = Find<TQorEditEx>(form, QStringLiteral("strEdit_11"));
    EXPECT_EQ(title->text(), QStringLiteral("Tavrin Demo"));
    EXPECT_EQ(title->maxLength(), 40);
    // The first line is the automatic one from CreateAutoHint, and the item's own hint text
    // follows below it.
    EXPECT_EQ(title->toolTip(), QStringLiteral("< AppTitle: String >\nTitel\nim Hauptfenster"));
    EXPECT_EQ(Find<TLayoutItem>(form, QStringLiteral("Item_strEdit_11"))->CaptionOptions()->Width(), 160);
    EXPECT_EQ(Find<TQorCheckBoxEx>(form, QStringLiteral("CheckBox_14"))->Color(), Graphics::StringToColor(QStringLiteral("clInfoBk")));
    // The log stays hidden as long as building the page gives no warning.
    // PageBuildingWarningsAndProgress checks the opposite case.
    EXPECT_TRUE(form->mLog->isHidden());
    // Selecting the entry again builds nothing twice.
    Select(form, 30);
    Select(form, 10);
    // A second build would leave two widgets with the same name, so the count shows that the page
    // was reused.
    EXPECT_EQ(form->findChildren<QWidget*>(QStringLiteral("strEdit_11")).size(), 1);
}

// The audit-log button opens the look-up configured for the form and the button, with the
// focused node's item id as "mtcItemID"; without such a look-up it says which one is missing.
TEST_F(SettingsDialog, AuditLogButtonPassesTheFocusedItem)
{
    LoadDemoDefinitions(db);
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    // The look-up is found by module name and field name. Asking the form for its module name
    // keeps the f2poss row below in step with what the button searches for.
    const QString modul = UF2Form::ModulNameOf(form);
    ASSERT_FALSE(modul.isEmpty());
    // No f2poss row exists yet, so the click has to raise EF2Error and name the button in its
    // message. Reaching ADD_FAILURE means that nothing was raised.
    try {
        form->ToolButtonAuditLogMouseDown();
        ADD_FAILURE() << "no look-up defined, yet nothing raised";
    } catch (const EF2Error& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ToolButtonAuditLog"))) << e.Message().toStdString();
    }
    // The query returns just the row whose id equals mtcItemID, so the row seen in the look-up
    // shows which item id was passed.
    db.exec(QStringLiteral("INSERT INTO f2poss (modulname, feldname, f2_query) VALUES (%1, 'ToolButtonAuditLog', "
                           "'SELECT sd_id, sd_name FROM settingsdyn WHERE sd_id = CAST(:mtcItemID AS integer)')")
                .arg(Lit(modul)));
    QVariantHash seen;
    // The row is copied while the look-up is on screen, since the button call returns only after
    // the dialog has been answered. The cast skips dialogs of other types.
    answers.whileShown = [&seen](const TShownDialog& d) {
        if (auto* f2 = qobject_cast<TF2Form*>(d.Dialog))
            seen = f2->CurrentRow();
    };
    struct Case { int item; const char* name; };
    const Case cases[] = {{10, "Anzeige und Kasse"}, {30, "Dokumente"}, {40, "Hilfe"}};
    for (const Case& c : cases) {
        Select(form, c.item);
        // Without this, a look-up that never opened could pass with the row of the case before.
        seen.clear();
        answers.Then(kCancel);
        form->ToolButtonAuditLogMouseDown();
        EXPECT_EQ(seen.value(QStringLiteral("sd_id")).toInt(), c.item);
        EXPECT_EQ(seen.value(QStringLiteral("sd_name")).toString(), QString::fromUtf8(c.name));
    }
    // The callback writes to the local variable seen, so it is detached before that variable goes
    // out of scope.
    answers.whileShown = nullptr;
}

// Entries 60 and 65 hold ten and eleven items, one on each side of the limit for progress
// messages. Entry 70 collects items that can't be built, followed by a good one, to show that a
// bad item doesn't stop the page.
TEST_F(SettingsDialog, PageBuildingWarningsAndProgress)
{
    Row(5, QStringLiteral("Group"), 0, QStringLiteral("Allgemein"));
    Row(65, QStringLiteral("MenuItem"), 5, QStringLiteral("Elf"));
    for (int i = 0; i < 11; ++i)
        Row(100 + i, QStringLiteral("Edit"), 65, QStringLiteral("e%1").arg(i + 1), QStringLiteral("E%1").arg(i), QStringLiteral("String"));
    Row(60, QStringLiteral("MenuItem"), 5, QStringLiteral("Zehn"));
    for (int i = 0; i < 10; ++i)
        Row(200 + i, QStringLiteral("Edit"), 60, QStringLiteral("z%1").arg(i + 1), QStringLiteral("Z%1").arg(i), QStringLiteral("String"));
    Row(70, QStringLiteral("MenuItem"), 5, QStringLiteral("Fehler"));
    // Both the kind "Foo" and the type "Bar" are unknown. This item ends up as a line in the log
    // and not as a dialog.
    Row(71, QStringLiteral("Foo"), 70, QStringLiteral("seltsam"), {}, QStringLiteral("Bar"));
    // No class is registered for this frame. It leaves no widget, no dialog and no log line,
    // unlike the next frame, whose class exists but throws.
    Row(72, QStringLiteral("Frame"), 70, QStringLiteral("Nichtda"));
    Row(73, QStringLiteral("Frame"), 70, QStringLiteral("Kaputt"));
    Row(74, QStringLiteral("Edit"), 70, QStringLiteral("danach"), QStringLiteral("Danach"), QStringLiteral("String"));
    // Later groups end the tree.
    Row(8, QStringLiteral("Group"), 0, QStringLiteral("Zweite Gruppe"));
    Row(80, QStringLiteral("MenuItem"), 8, QStringLiteral("Unsichtbar"));
    // The factory throws while the page is being built, which must lead to one message for item 73
    // and not end the build.
    UTavrinEinstellungenDyn::RegisterFrameClass(QStringLiteral("UKaputt.TKaputt"), [](QObject*) -> QWidget* {
        throw Exception(QStringLiteral("Rahmen nicht erzeugbar"));
    });

    QStringList progress;
    // The form is created directly and not through Open, so that OnProgress is set before
    // CreateTree runs and before a page is built.
    auto* form = new TFormEinstellungenDyn(nullptr);
    form->OnProgress = [&](const QString& text) { progress << text; };
    form->CreateTree();
    form->show();
    // Counted are group 5 and its entries 65, 60 and 70. Group 8 and its entry 80 are not.
    EXPECT_EQ(form->mTree->AbsoluteCount(), 4); // group and three entries
    Select(form, 60);
    EXPECT_NE(Find<QWidget>(form, QStringLiteral("strEdit_209")), nullptr);
    // Ten items are still built without progress messages.
    EXPECT_TRUE(progress.isEmpty());
    Select(form, 65);
    // Eleven items give one message each. The size is asserted because last() must not be called
    // on an empty list.
    ASSERT_EQ(progress.size(), 11);
    EXPECT_EQ(progress.last(), QStringLiteral("Processing: 11 / 10 (e11)"));

    answers.Then(kOK);
    Select(form, 70);
    ASSERT_EQ(answers.shown.size(), 1);
    // The message gives the item id and the last index of the full list, hence the count minus
    // one.
    const int last = form->Settings->ItemsCount() - 1;
    EXPECT_EQ(answers.shown.at(0).Text,
              // The full list is read before any list is held: no parent positions in it.
              QStringLiteral("TFormEinstellungenDyn.CreateItem: Rahmen nicht erzeugbar\n(id: 73/%1): Kaputt [itFrame] ParentPos: -1, "
                             "Verlinkung: ")
                  .arg(last));
    EXPECT_NE(Find<QWidget>(form, QStringLiteral("strEdit_74")), nullptr); // the next item is still built
    EXPECT_EQ(Find<QWidget>(form, QStringLiteral("Nichtda")), nullptr);
    EXPECT_FALSE(form->mLog->isHidden());
    // Comparing the whole text also shows that neither of the two frames added a line. The type
    // name from the definition appears with "it" in front, so "Bar" is reported as "itBar".
    EXPECT_EQ(form->mLog->toPlainText(), QStringLiteral("Warnung: SettingsType \"itBar\" wurde noch nicht implementiert! {71, seltsam}"));
}

// The number of dialogs shown adds up over the whole test: 1 after No, 2 after Yes, still 2 after
// leaving an unchanged page, and 3 after closing.
TEST_F(SettingsDialog, LeaveQuestionSavesOrDrops)
{
    LoadDemoDefinitions(db);
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('AppTitle', 'alt')"));
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    // This pointer is used through all the page changes below, which works because a page is kept
    // and not rebuilt when its entry is focused again.
    auto* title = Find<TQorEditEx>(form, QStringLiteral("strEdit_11"));
    ASSERT_NE(title, nullptr);

    // No: nothing written; back on the page the stored value shows again.
    title->setText(QStringLiteral("verworfen"));
    answers.Then(kNo);
    Select(form, 30);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(Setting(QStringLiteral("AppTitle")), QStringLiteral("alt"));
    Select(form, 10);
    // The same edit control has to be refilled from the table on return. Otherwise the dropped
    // text would still stand there and count as a change.
    EXPECT_EQ(title->text(), QStringLiteral("alt"));

    // Yes: the page is saved.
    title->setText(QStringLiteral("neu"));
    answers.Then(kYes);
    Select(form, 30);
    EXPECT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(Setting(QStringLiteral("AppTitle")), QStringLiteral("neu"));
    // Unchanged: no question.
    Select(form, 10);
    Select(form, 30);
    EXPECT_EQ(answers.shown.size(), 2);

    // Closing with a changed page asks once.
    Select(form, 10);
    title->setText(QStringLiteral("beim Schließen"));
    answers.Then(kYes);
    // Closing goes through the same question as changing the page, and Yes has to write the value
    // before the form is gone.
    form->close();
    EXPECT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(Setting(QStringLiteral("AppTitle")), QStringLiteral("beim Schließen"));
}

TEST_F(SettingsDialog, PlainUserSeesReadOnlyPages)
{
    LoadDemoDefinitions(db);
    // The login comes before Open, so that the form and its first page are built with this user's
    // rights.
    LoginPlainUser();
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" (nicht editierbar)")));
    EXPECT_TRUE(form->btSave->isHidden());
    EXPECT_TRUE(form->btLayoutStructure->isHidden());
    EXPECT_FALSE(form->mTree->Column(TFormEinstellungenDyn::colItemId).Visible);
    // The kinds of control are locked in different ways: edit and check box become read-only,
    // while the button is disabled.
    EXPECT_TRUE(Find<TQorEditEx>(form, QStringLiteral("strEdit_11"))->isReadOnly());
    EXPECT_TRUE(Find<TQorCheckBoxEx>(form, QStringLiteral("CheckBox_14"))->ReadOnly());
    EXPECT_FALSE(Find<TQorButtonEx>(form, QStringLiteral("Button_18"))->isEnabled());
}

TEST_F(SettingsDialog, HelpLinksOpenOnlyWebAddresses)
{
    QStringList opened;
    // The handler takes the place of the real help call, so the test records the keyword and opens
    // nothing.
    TFormEinstellungenDyn::HelpHandler = [&](const QString& keyword) { opened << keyword; };
    struct Case { const char* keyword; bool opens; };
    // A plain keyword without a scheme is passed on, as are http, https and mailto addresses.
    // Other schemes are refused, with or without the "Link: " prefix, and so is an empty keyword.
    const Case cases[] = {
        {"Einstellungen", true},
        {"Link: http://hilfe.local:212/info", true},
        {"https://example.org/a?b=c", true},
        {"mailto:support@example.org", true},
        {"file:///etc/passwd", false},
        {"Link: file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        // The return value and the handler have to agree: true goes with exactly one call, false
        // with none.
        EXPECT_EQ(TFormEinstellungenDyn::OpenHelpKeyword(QString::fromLatin1(c.keyword)), c.opens) << c.keyword;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.keyword;
    }

    LoadDemoDefinitions(db);
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    opened.clear();
    auto* button = Find<TQorButtonEx>(form, QStringLiteral("Button_18"));
    ASSERT_NE(button, nullptr);
    // The click takes the keyword from the button's own definition and must reach the same
    // handler, without raising an error.
    button->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Einstellungen")});
    EXPECT_TRUE(errors.isEmpty());
}

// The tree's node colours on a built page, read from the painted tree.
TEST_F(SettingsDialog, TreeNodeColoursOnScreen)
{
    LoadDemoDefinitions(db);
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    // A fixed size and processed events make sure that the tree is laid out and painted before
    // pixels are read from it.
    form->resize(1000, 700);
    QApplication::processEvents();
    // Takes the colour of a top-level row three pixels in from its right edge at half height, to
    // hit the background and not the caption. The image is grabbed anew on each call, so a change
    // of focus is seen.
    auto pixelOf = [&](int row) {
        const QModelIndex index = form->mTree->model()->index(row, 0);
        const QRect r = form->mTree->visualRect(index);
        const QImage image = form->mTree->viewport()->grab().toImage();
        return QColor(image.pixel(r.right() - 3, r.center().y()));
    };
    // The entry point has focused an entry below the group, so row 0 shows its unfocused colour
    // here.
    EXPECT_EQ(pixelOf(0), QColor(221, 255, 221)); // the group, not focused
    Select(form, 5);
    QApplication::processEvents();
    EXPECT_EQ(pixelOf(0), QColor(170, 153, 153)); // focused node with children

    // An empty colour means that the node gets no brush of its own. That is the case for a node
    // without children, even when it is focused.
    struct Case { bool children; bool focused; TItemTypes type; std::optional<QColor> color; };
    const Case cases[] = {
        {false, true, itGroup, std::nullopt},
        {true, false, itMenuItem, QColor(221, 255, 255)},
        {true, false, itGroup, QColor(221, 255, 221)},
        {true, true, itMenuItem, QColor(170, 153, 153)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormEinstellungenDyn::NodeBrushColor(c.children, c.focused, c.type), c.color);
}

// Configuration lines, each on its own control of one page.
TEST_F(SettingsDialog, ConfigurationLines)
{
    // These texts are what the numbers in the xttItems line of item 92 are replaced with.
    db.exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0) VALUES (17370, 'Internes Hilfefenster'), (17371, 'Standardbrowser')"));
    // "x" is no integer, so pick edit 96 must end up with nothing selected.
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('IntPick', 'x')"));
    // The stored statement is a string inside another SQL string, so its inner quotes are doubled
    // twice over.
    db.exec(QStringLiteral("INSERT INTO systemsqlstatement (sql_name, sql_sql) VALUES ('Test.Knopf', "
                           "'INSERT INTO settings (s_vari, s_inha) VALUES (''Geklickt'', ''ja'')')"));
    Row(5, QStringLiteral("Group"), 0, QStringLiteral("Allgemein"));
    Row(90, QStringLiteral("MenuItem"), 5, QStringLiteral("Zeilen"));
    // The list is split at the comma and the parts are not trimmed: "a, b" gives "a" and " b".
    Row(91, QStringLiteral("PickEdit"), 90, QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("String"), QStringLiteral("[properties]\nItems=a, b"));
    // Numbers are looked up in text0, and an entry that is no number, such as "frei", is kept as
    // text.
    Row(92, QStringLiteral("PickEdit"), 90, QStringLiteral("p2"), QStringLiteral("P2"), QStringLiteral("String"),
        QStringLiteral("[properties]\nxttItems=17370,17371,frei"));
    // The section name is matched without regard to case, and the Hint under [other] must be
    // ignored. A semicolon in the hint starts a new line, and "li." addresses the layout item
    // instead of the control.
    Row(93, QStringLiteral("Edit"), 90, QStringLiteral("e3"), QStringLiteral("E3"), QStringLiteral("String"),
        QStringLiteral("[other]\nHint=nein\n[Properties]\nHint=first; second\nli.Visible=False\nColor=clRed\nAnchors=[akLeft,akRight]"));
    // There is no section header, so the line has no effect and the tooltip keeps just its
    // automatic part.
    Row(94, QStringLiteral("Edit"), 90, QStringLiteral("e4"), QStringLiteral("E4"), QStringLiteral("String"), QStringLiteral("Hint=ohne Abschnitt"));
    Row(95, QStringLiteral("Button"), 90, QStringLiteral("Knopf"), {}, {}, QStringLiteral("[properties]\n_StandardSQL=Test.Knopf"));
    Row(96, QStringLiteral("PickEdit"), 90, QStringLiteral("p6"), QStringLiteral("IntPick"), QStringLiteral("Integer"),
        QStringLiteral("[properties]\nItems=eins,zwei"));
    // Two bad lines stand before a good one. Each is reported and skipped, and the MaxLength of 12
    // is still applied.
    Row(97, QStringLiteral("Edit"), 90, QStringLiteral("e7"), QStringLiteral("E7"), QStringLiteral("String"),
        QStringLiteral("[properties]\nWidth=abc\nGibtsNicht=1\nProperties.MaxLength=12"));
    Row(98, QStringLiteral("Edit"), 90, QStringLiteral("e8"), QStringLiteral("E8"), QStringLiteral("String"),
        QStringLiteral("[properties]\nProperties.PasswordChar=ab"));
    Row(99, QStringLiteral("Edit"), 90, QStringLiteral("e9"), QStringLiteral("E9"), QStringLiteral("String"),
        QStringLiteral("[properties]\nProperties.PasswordChar=*"));

    // An administrator sees the bad lines, each once.
    CurrentRights().DoAdmin(true, false);
    // One answer for each expected message: two for item 97 and one for item 98, in the order of
    // the items.
    answers.Then(kIgnore).Then(kIgnore).Then(kIgnore);
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(answers.shown.size(), 3);
    EXPECT_TRUE(answers.shown.at(0).Text.endsWith(QStringLiteral("strEdit_97 width E7: EConvertError\n\"abc\" ist kein gültiger ganzzahliger Wert")))
        << answers.shown.at(0).Text.toStdString();
    EXPECT_TRUE(answers.shown.at(1).Text.endsWith(QStringLiteral("strEdit_97: Property gibtsnicht / E7 not found.\n\nGibtsNicht=1")))
        << answers.shown.at(1).Text.toStdString();
    // A wide character takes exactly one character.
    EXPECT_TRUE(answers.shown.at(2).Text.endsWith(QStringLiteral("E8: EConvertError\nto many chars"))) << answers.shown.at(2).Text.toStdString();
    // The refused value "ab" leaves the field in normal display, whereas the single character "*"
    // below turns it into a password field.
    EXPECT_EQ(Find<TQorEditEx>(form, QStringLiteral("strEdit_98"))->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Find<TQorEditEx>(form, QStringLiteral("strEdit_99"))->echoMode(), QLineEdit::Password);

    EXPECT_EQ(Find<TQorPickEditEx>(form, QStringLiteral("PickEdit_91"))->Items(), (QStringList{QStringLiteral("a"), QStringLiteral(" b")}));
    EXPECT_EQ(Find<TQorPickEditEx>(form, QStringLiteral("PickEdit_92"))->Items(),
              (QStringList{QStringLiteral("Internes Hilfefenster"), QStringLiteral("Standardbrowser"), QStringLiteral("frei")}));
    auto* e3 = Find<TQorEditEx>(form, QStringLiteral("strEdit_93"));
    EXPECT_EQ(e3->toolTip(), QStringLiteral("< E3: String >\nfirst\nsecond"));
    EXPECT_FALSE(Find<TLayoutItem>(form, QStringLiteral("Item_strEdit_93"))->Visible());
    EXPECT_EQ(e3->Color(), Graphics::StringToColor(QStringLiteral("clRed")));
    EXPECT_EQ(int(e3->Anchors()), int(UTavrinEinstellungenDynTypes::akLeft | UTavrinEinstellungenDynTypes::akRight));
    EXPECT_EQ(Find<TQorEditEx>(form, QStringLiteral("strEdit_94"))->toolTip(), QStringLiteral("< E4: String >"));
    EXPECT_EQ(Find<TQorPickEditEx>(form, QStringLiteral("PickEdit_96"))->currentIndex(), -1);
    EXPECT_EQ(Find<TQorEditEx>(form, QStringLiteral("strEdit_97"))->maxLength(), 12);

    auto* button = Find<TQorButtonEx>(form, QStringLiteral("Button_95"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->FStandardSQL, QStringLiteral("Test.Knopf"));
    // Building the page must not run the button's statement; the row appears only after the click.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM settings WHERE s_vari = 'Geklickt'")), 0);
    button->click();
    EXPECT_EQ(Setting(QStringLiteral("Geklickt")), QStringLiteral("ja"));
    delete form;

    // A plain user gets no message for the same lines.
    LoginPlainUser();
    // Drops the administrator's three messages, so that the check below is about the second form
    // alone.
    answers.shown.clear();
    TFormEinstellungenDyn* plain = Open();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(answers.shown.isEmpty());
}

TEST_F(SettingsDialog, ConfigurationReaderIsBounded)
{
    using UTavrinEinstellungenDyn::ReadPropertiesSection;
    // The key is trimmed but the value is not, and the first equals sign divides them: "Hint=="
    // gives the value "=". Lines without an equals sign are skipped. A later [properties] section
    // is read as well, so "last" follows "Hint" although [next] lies between them.
    const auto lines = ReadPropertiesSection(QStringLiteral("a=1\r\n[PROPERTIES]\r\n  Items = x,y\r\n\r\nnoequals\r\n; comment\r\n"
                                                            "Hint==\r\n[next]\r\nb=2\r\n[properties]\r\nlast=z"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), qMakePair(QStringLiteral("Items"), QStringLiteral(" x,y")));
    EXPECT_EQ(lines.at(1), qMakePair(QStringLiteral("Hint"), QStringLiteral("=")));
    EXPECT_EQ(lines.at(2), qMakePair(QStringLiteral("last"), QStringLiteral("z")));
    EXPECT_TRUE(ReadPropertiesSection(QStringLiteral("Items=x")).isEmpty());

    // Fifty lines more than allowed are offered. The surplus is dropped without an error and the
    // result holds exactly kMaxLines entries.
    QString big = QStringLiteral("[properties]\n");
    for (int i = 0; i < UTavrinEinstellungenDyn::kMaxLines + 50; ++i)
        big += QStringLiteral("k%1=v\n").arg(i);
    EXPECT_EQ(ReadPropertiesSection(big).size(), UTavrinEinstellungenDyn::kMaxLines);
}

// "Layoutstruktur": the customization form with its item tree and the "Definition" entry,
// which opens the table editor on the item's row; that editor is not part of the module
// yet, so the start reports the missing entry.
TEST_F(SettingsDialog, LayoutStructureAndDefinition)
{
    LoadDemoDefinitions(db);
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    auto* control = Find<TLayoutControl>(form, QStringLiteral("LayoutControl_10"));
    ASSERT_NE(control, nullptr);
    // Shift and the right button alone are not enough. The customization form appears only when
    // Ctrl is held as well.
    form->pSaveMouseUp(Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(control->CustomizeForm(), nullptr);
    form->pSaveMouseUp(Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
    TLayoutCustomizeForm* custom = control->CustomizeForm();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->size(), QSize(600, 600));
    EXPECT_FALSE(control->AllowQuickCustomize);
    QAction* definition = nullptr;
    QStringList names;
    // Collects the names in menu order, so that the comparison below also fails on an extra entry
    // or a changed order.
    for (QAction* a : custom->ItemsPopupMenu()->actions()) {
        names << a->objectName();
        if (a->objectName() == QLatin1String("miDefinition"))
            definition = a;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("miEditSeparator"), QStringLiteral("miDefinition")}));
    ASSERT_NE(definition, nullptr);

    // The item of "Titel der Anwendung" (tag 11) selected in the tree.
    QTreeWidgetItem* target = nullptr;
    // Each tree item carries its layout object in the user data of column 0. Comparing the
    // pointers finds the right one without relying on captions.
    for (QTreeWidgetItemIterator it(custom->ItemsTree()); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).value<QObject*>() == Find<TLayoutItem>(form, QStringLiteral("Item_strEdit_11")))
            target = *it;
    }
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text(1), QStringLiteral("11"));
    custom->ItemsTree()->setCurrentItem(target);
    // The entry works on the current tree item, so the selection has to be made first. The failed
    // start arrives in the errors list and doesn't leave trigger() as an exception.
    definition->trigger();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("EditTable"))) << errors.at(0).toStdString();
}

// A button's module link starts only a window the main menu offers.
TEST_F(SettingsDialog, ButtonModuleLinkNeedsAMainMenuEntry)
{
    // Only TFormDa gets a menu entry. TFormFremd is linked by button 22 but has none.
    db.exec(QStringLiteral("INSERT INTO mainmenu (mm_formclassname) VALUES ('TFormDa')"));
    Row(5, QStringLiteral("Group"), 0, QStringLiteral("Allgemein"));
    Row(20, QStringLiteral("MenuItem"), 5, QStringLiteral("Knöpfe"));
    Row(21, QStringLiteral("Button"), 20, QStringLiteral("da"), {}, {}, QStringLiteral("[properties]\n_LinkModul=TFormDa"));
    Row(22, QStringLiteral("Button"), 20, QStringLiteral("fremd"), {}, {}, QStringLiteral("[properties]\n_LinkModul=TFormFremd"));
    QStringList started;
    // The hook stands in for the real start: it records the class name and returns no form, so no
    // window opens.
    QorDBControls::DoStartModuleByClass = [&](const QString& m, const QStringList&, TForm*, QObject*) -> TForm* {
        started << m;
        return nullptr;
    };
    TFormEinstellungenDyn* form = Open();
    ASSERT_NE(form, nullptr);
    // The refused link is tried first, so that an empty list shows that the hook was not called at
    // all.
    Find<TQorButtonEx>(form, QStringLiteral("Button_22"))->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("TFormFremd")));
    EXPECT_TRUE(started.isEmpty());
    Find<TQorButtonEx>(form, QStringLiteral("Button_21"))->click();
    EXPECT_EQ(started, QStringList{QStringLiteral("TFormDa")});
    // The hook is global and refers to the local list, so it must not stay set after the test.
    QorDBControls::DoStartModuleByClass = nullptr;
}
