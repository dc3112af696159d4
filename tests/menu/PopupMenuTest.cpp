// The context menu against a real database: the items it builds for the record under the
// cursor (links, notes, print settings, explanation and exception items), the clicks of
// its items, auto-fill and header marking, through a test view over a dataset.
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/UDataModul_Brevant.h"
#include "Komponenten/UPrintSettings.h"
#include "Komponenten/USysModule.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Form.h"
#include "platform/ui/ShiftState.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/menu/TestMenuGrid.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// Drives TQorPopupMenu through a fixture with a test database, a query over the table artikel, a
// test grid and a menu attached to that grid. A typical test stores link definitions with
// setLinks, picks a column with focus and calls shown, which builds the run-time items and returns
// the captions of the resulting menu. Clicks then leave their trace in the recorded module starts,
// in the scripted answers or in the database. Changes made by plain SQL need a reload of the texts
// or aliases, or query.ReOpen for records, before the next build.
class Recorded : public QObject, public IQorMenuForm {
    Q_OBJECT
    Q_INTERFACES(IQorMenuForm)
public:
    using QObject::QObject;
    // The number is stored as text so that a test can compare all four arguments as one list.
    void MenuCreate(const QString& t, const QString& d, int r, const QString& c) override { args = {t, d, QString::number(r), c}; }
    void Show() override { shownForm = true; }
    QStringList args;
    bool shownForm = false;
};

// The host's look-up form, as far as the menu cares: its class name.
class TF2Form : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// One call of the module start hook. The caller is kept only to compare its address.
struct StartCall {
    QString modul;
    QStringList params;
    TForm* caller;
};

class PopupMenu : public ::testing::Test
{
protected:
    // Connects first, because the user rights, the SQL statements and the query all work on that
    // session. The grid and the menu are created last, when the query has its records, and are
    // then attached to each other in both directions.
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        dm = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
        ResetCurrentUser();
        CurrentRights().LoadRights(TestDatabase::user());
        // Starts each test outside administrator mode, in which link captions would carry the
        // source field, as in "Artikel  (A-1) [ak_nr]".
        CurrentRights().UndoAdmin();
        // Reads the member at each query, so a test can press or release Shift between two builds
        // by setting it.
        ShiftState::SetShiftQuery([this] { return shift; });
        // Records the request and returns null, so no module window opens and code after the start
        // must cope with having none.
        QorDBControls::DoStartModuleByClass = [this](const QString& m, const QStringList& p, TForm* c, QObject* reserved) -> TForm* {
            EXPECT_EQ(reserved, nullptr);
            starts.append({m, p, c});
            return nullptr;
        };
        db.exec("CREATE TABLE artikel (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " ak_nr varchar(20), ak_bez varchar(80), ld_code varchar(4), menge numeric,"
                " menu_tablename varchar(40), menu_tablename_2 varchar(40), menu_dbrid_2 bigint)");
        db.exec("INSERT INTO artikel (ak_nr, ak_bez, menge) VALUES ('A-1', 'Welle', 1), ('A-2', 'Nabe', 2), ('A-3', 'Welle', 3)");
        // The section number of a link definition is looked up among these texts: a section [4711]
        // gives the caption "Artikel".
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (4711, 'Artikel'), (4712, 'Lager'), (4713, 'Bestellung'),"
                " (3282, 'Abgang'), (6075, 'Meine Maschinen')");
        TDM1::ReloadTextX();
        form.setObjectName("FormArt");
        query.SetSql("select * from artikel order by ak_nr");
        query.FSetSqlTable("artikel");
        query.Load();
        grid = new TTestMenuGrid(&query, IQorMenuTarget::tkGridView, &form);
        grid->setObjectName("GridArt");
        Components::SetOwner(grid, &form);
        menu = new TQorPopupMenu(&form);
        menu->setObjectName("PopupArt");
        grid->menu = menu;
        menu->SetPopupComponent(grid);
    }
    // The hooks are static and some of them capture the fixture or locals of a test, so they must
    // be cleared before those are gone. The session is released only after the rights and the
    // package have been wound up.
    void TearDown() override
    {
        QorDBControls::DoStartModuleByClass = nullptr;
        TQorMenuItem::MenuFormClass = nullptr;
        ShiftState::SetShiftQuery({});
        ResetCurrentUser();
        UBrevantPackage::PackageFinalize();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
        EXPECT_TRUE(answers.ScriptDone());
    }

    // Adds a row and keeps those already there, so a test that wants a fresh set deletes the rows
    // first. The dollar quotes let a definition contain quote characters unescaped, and filling
    // all three markers in one call leaves a percent sign in the text alone. An empty table name
    // is stored as NULL. The reload makes the new row visible to the next build.
    void setLinks(const QString& field, const QString& text, const QString& table = "artikel")
    {
        db.exec(QStringLiteral("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_linkmodules) VALUES ('%1', %2, $$%3$$)")
                    .arg(field, table.isEmpty() ? QStringLiteral("NULL") : "'" + table + "'", text));
        TDM1::ReloadFieldAlias();
    }
    // Gives the position of the field in the dataset, which the test grid uses as its column
    // number.
    int column(const QString& field) const { return query.DataSetOf()->Fields().IndexOf(query.FieldByName(field)); }
    void focus(const QString& field) { grid->focused = column(field); }

    // Captions of the visible top-level items as the built menu shows them.
    QStringList shown()
    {
        // The order matters: the run-time items must exist before the popup step runs, and the
        // QMenu is made from the tree only after both. The captions are copied out because the
        // built menu dies on return.
        menu->BuildRunTimeItems();
        menu->DoPopup(menu);
        const auto built = menu->BuildMenu();
        QStringList out;
        for (QAction* a : built->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // Searches one level only and returns the first match, or null when there is none or when the
    // match is not a TQorMenuItem. Items in a submenu need that submenu as parent.
    TQorMenuItem* byCaption(const QString& caption, TMenuItem* parent = nullptr)
    {
        for (TMenuItem* i : (parent ? parent : menu->Items())->Items())
            if (i->Caption() == caption)
                return qobject_cast<TQorMenuItem*>(i);
        return nullptr;
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    bool shift = false;
    QList<StartCall> starts;
    TForm form;
    TQorClass2 query;
    TTestMenuGrid* grid = nullptr;
    TQorPopupMenu* menu = nullptr;
};


TEST_F(PopupMenu, TheRealGridControlIsMarkedAndItsPopupLinksTheFocusedField)
{
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n");
    menu->_LoadFieldLinkModules = true;
    auto* real = new TQorDBGrid2(&form);
    real->setObjectName("grdArt");
    auto* view = new TQorGridView();
    view->SetName("tvArt");
    view->SetDataSource(&query);
    view->CreateAllColumns();
    real->AddView(view);
    real->SetPopupMenu(menu);
    // The system data module holds the link style, the link picture and the odd-row style.
    const auto dmsys = std::make_unique<TDMSys>();
    // Without these checks a missing style would compare equal to an unmarked column further down.
    ASSERT_NE(QorDBControls::StyleLink, nullptr);
    ASSERT_NE(QorDBControls::StyleLinkIcon, nullptr);
    ASSERT_NE(QorDM_Brevant, nullptr);
    // The menu, the view with its columns and the styles have to be in place by now, as the
    // columns are expected to be marked once this has run.
    real->Loaded();
    // Maps a field to the column number of the view, which is a different lookup from the
    // fixture's column().
    const auto col = [&](const char* field) { return view->ColumnIndex(view->ColumnByFieldName(field)); };
    IQorMenuTarget* target = view;
    EXPECT_EQ(target->ColumnContentStyle(col("ak_nr")), QorDBControls::StyleLink);
    EXPECT_EQ(target->ColumnHeaderGlyph(col("ak_nr")), QorDBControls::StyleLinkIcon);
    EXPECT_EQ(target->ColumnContentStyle(col("ak_bez")), nullptr);
    EXPECT_FALSE(view->ColumnByFieldName("menu_tablename")->Visible);
    EXPECT_FALSE(view->ColumnByFieldName("menu_dbrid_2")->Visible);
    EXPECT_TRUE(view->ColumnByFieldName("ak_nr")->Visible);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(target->OddStyle(), QorDM_Brevant->StyleOdd.data());

    // The popup on the view links the focused field of the focused record.
    query.Locate("ak_nr", "A-2");
    // Both the column and the record count: ak_nr is focused on the record A-2, so the definition
    // ak=ak_nr yields the parameter ak with the value A-2.
    view->SetFocusedColumn(col("ak_nr"));
    menu->SetPopupComponent(view);
    menu->BuildRunTimeItems();
    QStringList modules;
    // Items without a module name, such as separators, are passed over, so the list holds links
    // only.
    for (TMenuItem* i : menu->Items()->Items())
        if (auto* q = qobject_cast<TQorMenuItem*>(i); q && !q->AutoLinkModulName().isEmpty())
            modules << q->AutoLinkModulName() + ":" + q->AutoLinkFieldValues().join(u'=');
    EXPECT_EQ(modules, QStringList({"TFormArtikel:ak=A-2"}));

    // Another column focused: no link.
    view->SetFocusedColumn(col("ak_bez"));
    menu->BuildRunTimeItems();
    for (TMenuItem* i : menu->Items()->Items())
        if (auto* q = qobject_cast<TQorMenuItem*>(i))
            EXPECT_TRUE(q->AutoLinkModulName().isEmpty()) << q->Caption().toStdString();
}

} // namespace

TEST_F(PopupMenu, DefaultsGiveAnEmptyMenuAndTheExplanationNamesTheMissingField)
{
    EXPECT_TRUE(shown().isEmpty());
    menu->_ShowErrorIfNotFound = true;
    // Three stages of the same search: art_ident is no field of the query, menu_tablename is a
    // field but empty, and ak_bez holds "Welle", for which no links are stored.
    const struct { QString identKey; QString expected; } cases[] = {
        {"art_ident", "Feld \"art_ident\" wurde nicht gefunden."},
        {"menu_tablename", "In \"menu_tablename\" wurde keine Verlinkung angegeben."},
        {"ak_bez", "Keine Verlinkungen für \"Welle\" vorhanden."},
    };
    for (const auto& c : cases) {
        menu->_IdentKeyFieldName = c.identKey;
        menu->_IdentValueFieldName = "ak_nr";
        const QStringList items = shown();
        ASSERT_EQ(items, QStringList{c.expected}) << c.identKey.toStdString();
        // The explanation is there to be read, so it must not be clickable.
        EXPECT_FALSE(byCaption(c.expected)->Enabled());
    }
}

TEST_F(PopupMenu, TheArticleLinkStartsItsModuleWithTheRecordValues)
{
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak_nr=ak_nr\n");
    menu->_LoadFieldLinkModules = true;
    focus("ak_nr");
    EXPECT_EQ(shown(), QStringList{"Artikel  (A-1)"});
    // The field name in the log may be in upper or lower case; both forms are accepted.
    EXPECT_TRUE(menu->LastBuildLog().contains("added Item=TFormArtikel@ak_nr:A-1 [Source artikel.AK_NR]")
                || menu->LastBuildLog().contains("added Item=TFormArtikel@ak_nr:A-1 [Source artikel.ak_nr]"))
        << menu->LastBuildLog().toStdString();
    TQorMenuItem* item = byCaption("Artikel  (A-1)");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsAutoLink());
    EXPECT_EQ(item->ImageIndex(), 92);
    item->Click();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].modul, "TFormArtikel");
    EXPECT_EQ(starts[0].params, (QStringList{"ak_nr", "A-1"}));
    EXPECT_EQ(reinterpret_cast<QWidget*>(starts[0].caller), &form);

    // Opening twice gives the same items once; an administrator sees the source field.
    EXPECT_EQ(shown(), QStringList{"Artikel  (A-1)"});
    // Runs only when the test user may become administrator; otherwise the caption with the source
    // field is left unchecked.
    if (CurrentRights().CheckAdminAllowed()) {
        CurrentRights().DoAdmin(true, false);
        EXPECT_EQ(shown(), QStringList{"Artikel  (A-1) [ak_nr]"});
        CurrentRights().UndoAdmin();
    }
}

TEST_F(PopupMenu, LinkDefinitionRules)
{
    // Long enough to meet both limits. Each value is first cut to 25 characters, then the joined
    // text to 35: 25, one blank and 9 more. The parameters passed to the module keep all 40.
    const QString forty(40, u'x');
    // The parameters listed are those of the first item only, even where a definition gives two
    // items.
    const struct { QString def; QStringList items; QStringList params; } cases[] = {
        // literal: every double quote removed
        {"[4711]\nModulName=TFormA\np=\"x\"y\n", {"Artikel  (xy)"}, {"p", "xy"}},
        // a 40-character value gives 25 characters; a 50-character caption is cut to 35
        {"[4711]\nModulName=TFormA\np=\"" + forty + "\"\nq=\"" + forty + "\"\n",
         {"Artikel  (" + QString(25, u'x') + " " + QString(9, u'x') + ")"}, {"p", forty, "q", forty}},
        // a required field the data set lacks drops the link
        {"[4711]\nModulName=TFormA\np=no_such_field\n", {}, {}},
        // an optional one does not
        {"[4711]\nModulName=TFormA\np=@no_such_field\nak=ak_nr\n", {"Artikel  (A-1)"}, {"p", "", "ak", "A-1"}},
        // ld_code on an empty field is "E" and, with no other value, drops out of the caption
        {"[4711]\nModulName=TFormA\nld_code=@ld_code\n", {"Artikel"}, {"ld_code", "E"}},
        // special names pass the field name and add nothing to the caption
        {"[4711]\nModulName=TFormA\nMakeF2=ak_bez\nak=ak_nr\n", {"Artikel  (A-1)"}, {"MakeF2", "ak_bez", "ak", "A-1"}},
        // the machine link follows a 3282 definition whose first parameter is ab_ix
        {"[3282]\nModulName=TFormBearbAbg\nab_ix=ak_nr\n", {"Abgang  (A-1)", "Meine Maschinen  (A-1)"}, {"ab_ix", "A-1"}},
        // image from the definition, sorted captions, the same definition twice gives one item
        {"[4713]\nModulName=TFormC\nImageIndex=7\nak=ak_nr\n[4712]\nModulName=TFormB\nak=ak_nr\n[4712]\nModulName=TFormB\nak=ak_nr\n",
         {"Bestellung  (A-1)", "Lager  (A-1)"}, {"ak", "A-1"}},
    };
    menu->_LoadFieldLinkModules = true;
    focus("ak_nr");
    for (const auto& c : cases) {
        // Removes the definition of the previous case, whose links would otherwise appear as well.
        db.exec("DELETE FROM fieldalias");
        setLinks("ak_nr", c.def);
        const QStringList items = shown();
        EXPECT_EQ(items, c.items) << c.def.toStdString();
        if (!c.items.isEmpty()) {
            TQorMenuItem* item = byCaption(c.items.first());
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->AutoLinkFieldValues(), c.params) << c.def.toStdString();
        }
    }
    // Relies on the items of the last case still being in the menu after the loop; only the
    // definition of Bestellung sets an image number.
    EXPECT_EQ(byCaption("Bestellung  (A-1)")->ImageIndex(), 7);
    db.exec("DELETE FROM fieldalias");
    setLinks("ak_nr", "[3282]\nModulName=TFormBearbAbg\nab_ix=ak_nr\n");
    shown();
    TQorMenuItem* machines = byCaption("Meine Maschinen  (A-1)");
    ASSERT_NE(machines, nullptr);
    // The second link has its own module, picture and parameter name, but takes over the value of
    // ab_ix.
    EXPECT_EQ(machines->AutoLinkModulName(), "TFormMyMaschines");
    EXPECT_EQ(machines->AutoLinkFieldValues(), (QStringList{"mymaschines_ab_ix", "A-1"}));
    EXPECT_EQ(machines->ImageIndex(), 301);
}

TEST_F(PopupMenu, UnusedLinksGoIntoTheirSubmenuUnlessShiftIsHeld)
{
    // Leaves the link to TFormA without a value for its only parameter, while the link to TFormB
    // still has A-1.
    db.exec("UPDATE artikel SET ak_bez = NULL");
    // The query still holds the old values until it is opened again.
    query.ReOpen();
    setLinks("ak_nr", "[4711]\nModulName=TFormA\nb=ak_bez\n[4712]\nModulName=TFormB\nak=ak_nr\n");
    menu->_LoadFieldLinkModules = true;
    focus("ak_nr");
    const QString unusedCaption = TavrinCommon::makeText(26276, "*");
    const QString incomplete = " " + TavrinCommon::makeText(17218, "[neu anlegen / unvollständige Parameter]");
    EXPECT_EQ(shown(), (QStringList{"Lager  (A-1)", unusedCaption}));
    TQorMenuItem* sub = byCaption(unusedCaption);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->ImageIndex(), 302);
    ASSERT_EQ(sub->Count(), 1);
    // The item has no value to show in brackets, so the note on missing parameters follows the
    // caption directly.
    EXPECT_EQ(sub->Item(0)->Caption(), "Artikel" + incomplete);
    EXPECT_FALSE(sub->Item(0)->Enabled());
    shift = true;
    // With Shift held the link without a value stands in the main list, enabled and in its sorted
    // place before Lager.
    EXPECT_EQ(shown(), (QStringList{"Artikel", "Lager  (A-1)"}));
    EXPECT_TRUE(byCaption("Artikel")->Enabled());
}

TEST_F(PopupMenu, IdentRenamingAndAllFields)
{
    db.exec("ALTER TABLE artikel ADD COLUMN ident varchar(40), ADD COLUMN ident_value varchar(40)");
    // The ident field names a table and field, and ident_value holds the value. The links are thus
    // looked up for lager.lg_aknr, though the query has no such field, and the definition's
    // lg_aknr is filled with A-1.
    db.exec("UPDATE artikel SET ident = 'lager.lg_aknr', ident_value = ak_nr");
    query.ReOpen();
    setLinks("lg_aknr", "[4712]\nModulName=TFormLager\nak=lg_aknr\n", "lager");
    menu->_IdentKeyFieldName = "ident";
    menu->_IdentValueFieldName = "ident_value";
    EXPECT_EQ(shown(), QStringList{"Lager  (A-1)"});
    EXPECT_TRUE(menu->LastBuildLog().contains("ident renamed=artikel.ident_value>lager.lg_aknr")) << menu->LastBuildLog().toStdString();
    EXPECT_EQ(TQorPopupMenu::GetKeyName("lager.lg_aknr"), "lg_aknr");
    EXPECT_EQ(TQorPopupMenu::GetKeyName("lg_aknr"), "lg_aknr");
    // The second argument is the fallback table and is used only when the key has no table part
    // before a dot.
    EXPECT_EQ(TQorPopupMenu::GetKeyTable("lager.lg_aknr", "x"), "lager");
    EXPECT_EQ(TQorPopupMenu::GetKeyTable("lg_aknr", "x"), "x");

    // "field" alone keeps the table.
    db.exec("UPDATE artikel SET ident = 'ak_nr'");
    query.ReOpen();
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n");
    EXPECT_EQ(shown(), QStringList{"Artikel  (A-1)"});
    EXPECT_TRUE(menu->LastBuildLog().contains("ident renamed=artikel.ident_value>artikel.ak_nr"));

    // All fields: every field's links in one sorted group.
    menu->_IdentValueFieldName.clear();
    menu->_LoadAllLinkModules = true;
    setLinks("ak_bez", "[4713]\nModulName=TFormBez\nb=ak_bez\n");
    // The lager link stored earlier is absent: it belongs to another table and to a field that
    // artikel lacks.
    EXPECT_EQ(shown(), (QStringList{"Artikel  (A-1)", "Bestellung  (Welle)"}));
}

TEST_F(PopupMenu, OneBadDefinitionAmongFiftyEndsInTheExceptionItem)
{
    menu->_LoadAllLinkModules = true;
    for (int i = 0; i < 50; ++i) {
        db.exec(QStringLiteral("ALTER TABLE artikel ADD COLUMN f%1 varchar(10) DEFAULT 'v%1'").arg(i));
        // Number 37 gets a section name that is no number; the others run from 5000 to 5049.
        const QString section = i == 37 ? QStringLiteral("zwölf") : QString::number(5000 + i);
        db.exec(QStringLiteral("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_linkmodules) VALUES ('f%1', 'artikel', $$[%2]\nModulName=TFormX\nv=f%1\n$$)")
                    .arg(i).arg(section));
    }
    // The rows were inserted directly, so one reload after the loop takes in all fifty.
    TDM1::ReloadFieldAlias();
    query.ReOpen();
    const QStringList items = shown();
    ASSERT_FALSE(items.isEmpty());
    // Only the last item is checked, because links built before the bad definition may stand in
    // front of it.
    EXPECT_EQ(items.last(), "EXCEPTION » Log");
    EXPECT_FALSE(byCaption("EXCEPTION » Log")->Enabled());
}

TEST_F(PopupMenu, NoteItemsForEachMenuTableAndRecordMenuClick)
{
    // Two menu tables on one record: the first goes with the record's own dbrid, the second has
    // its key 42 in menu_dbrid_2.
    db.exec("UPDATE artikel SET menu_tablename = 'artikel', menu_tablename_2 = 'lager', menu_dbrid_2 = 42");
    db.exec("INSERT INTO record_notes (rn_tablename, rn_dbrid, rn_text) SELECT 'artikel', dbrid, 'Hinweis' FROM artikel WHERE ak_nr = 'A-1'");
    query.ReOpen();
    const QStringList items = shown();
    ASSERT_EQ(items.size(), 2) << items.join("|").toStdString();
    TQorMenuItem* first = byCaption(items[0]);
    TQorMenuItem* second = byCaption(items[1]);
    EXPECT_TRUE(items[0].startsWith("Notizen ("));
    // Checked because the inserted note belongs to this table and record; nothing was stored for
    // lager and 42.
    EXPECT_TRUE(first->Checked());
    EXPECT_FALSE(second->Checked());
    EXPECT_EQ(second->ImageIndex(), 4);
    // The suffix tells the click which pair of fields to read, here menu_tablename_2 and
    // menu_dbrid_2, and leads to the arguments "lager" and "42" below.
    EXPECT_EQ(second->DataString, "_2");

    // Without a form class the click raises through its call-path step.
    try {
        second->Click();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("TMenuForm ist nicht initialisiert.")) << e.Message().toStdString();
    }
    QPointer<Recorded> made;
    // Captures a local by reference and is stored in a static member, which TearDown clears. The
    // form made here is owned by the object passed in, so the test does not delete it.
    TQorMenuItem::MenuFormClass = [&](QObject* owner) { made = new Recorded(owner); return made.data(); };
    second->Click();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent(), &form);
    EXPECT_EQ(made->args, (QStringList{"lager", "42", "0", ""}));
    EXPECT_TRUE(made->shownForm);
}

TEST_F(PopupMenu, PrintItemsShowAndToggleTheFlags)
{
    TPrintSettings ps(&form);
    ps.Set_QorClass2(&query);
    query.ReOpen();
    menu->Set_PrintSettings(&ps);
    // Sets the flag directly in the database, past the menu and the print settings object, so the
    // query has to be opened again to see it.
    db.exec("SELECT TReporting.recnokeyword__print_setting__set('artikel', 'psSubTotal', dbrid::text) FROM artikel WHERE ak_nr = 'A-1'");
    query.ReOpen();
    shown();
    QStringList names;
    for (int i = 0; i < PrintSettingCount; ++i) {
        auto* item = qobject_cast<TQorMenuItem*>(menu->ItemByName(TQorPopupMenu::PrintSettingsItemName(TPrintSetting(i))));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Checked(), i == psSubTotal);
        EXPECT_EQ(item->Caption(), ps.GetItemCaption(TPrintSetting(i)));
        names << item->objectName();
    }
    EXPECT_EQ(names, (QStringList{"pu_psPageBreak", "pu_psSubTotal", "pu_psPosTxt", "pu_psPriceMainPos"}));
    menu->ItemByName("pu_psPageBreak")->Click();
    // The stored list follows the order of the settings, not of the clicks: psPageBreak was added
    // last and stands first.
    EXPECT_EQ(query.AsString("ps_settings"), "psPageBreak,psSubTotal");
    // Builds the items again so that their check marks match the changed record before the next
    // click.
    shown();
    // The name is in capitals on purpose: the lookup ignores case.
    menu->ItemByName("PU_PSSUBTOTAL")->Click(); // checked: the click removes it
    EXPECT_EQ(query.AsString("ps_settings"), "psPageBreak");
}

TEST_F(PopupMenu, AnEditGetsNoGridItemsAndDesignItemsMoveBehindTheRunTimeOnes)
{
    TTestMenuGrid edit(&query, IQorMenuTarget::tkEdit, &form);
    edit.menu = menu;
    menu->SetPopupComponent(&edit);
    menu->_AutoFillEnabled = true;
    menu->_LoadAllLinkModules = true;
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n");
    // Auto-fill and all links are switched on and a link exists, yet an edit gets none of them.
    EXPECT_TRUE(shown().isEmpty());

    // Also takes the local edit out of the menu before it is destroyed at the end of the test.
    menu->SetPopupComponent(grid);
    auto* last = new TQorMenuItem(&form);
    last->SetCaption("Zuletzt");
    // This item is added before the other design item, so only the flag can put it last.
    last->_MoveAfterAutoLinks = true;
    menu->Items()->Add(last);
    auto* design = new TQorMenuItem(&form);
    design->SetCaption("Entwurf");
    menu->Items()->Add(design);
    const QStringList items = shown();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.last(), "Zuletzt");
    EXPECT_EQ(items.count("Artikel  (A-1)"), 1);
    // A second build must neither double the run-time items nor move the design items again.
    EXPECT_EQ(shown(), items);
}

TEST_F(PopupMenu, AutoFillAsksThenWritesOnlyDifferingRowsByKey)
{
    menu->_AutoFillEnabled = true;
    focus("ak_bez");
    // The question to the user shows this caption trimmed, as "Name".
    grid->captions[column("ak_bez")] = " Name ";
    // Gives three different values: Welle, Nabe and Hülse. The question counts all 3 selected
    // cells, but only two of them differ from the value to be written.
    db.exec("UPDATE artikel SET ak_bez = 'Hülse' WHERE ak_nr = 'A-3'");
    query.ReOpen();
    query.First(); // Welle, the value; differ
    grid->SelectRows({0, 1, 2});
    const QString fill = TavrinCommon::makeText(15630, "*");
    shown();
    TQorMenuItem* item = byCaption(fill);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->Enabled());

    // The answer must be queued before the click, because the click asks its question at once.
    answers.Then(mrNo);
    item->Click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "Die 3 Zellen in \"Name\" wirklich mit \"Welle\" auffüllen?");
    EXPECT_EQ(answers.shown[0].DefaultResult, mrNo);
    // After the answer no, only A-1 holds the value, as before.
    EXPECT_EQ(db.count("SELECT 1 FROM artikel WHERE ak_bez = 'Welle'"), 1);

    // Makes each written row visible by adding 100 to menge. Filling should leave A-1 at 1 and
    // bring A-2 to 102 and A-3 to 103, so two rows end above 100.
    db.exec("CREATE FUNCTION artikel_touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.menge := NEW.menge + 100; RETURN NEW; END $$");
    db.exec("CREATE TRIGGER artikel_touch BEFORE UPDATE ON artikel FOR EACH ROW EXECUTE FUNCTION artikel_touch()");
    answers.Then(mrYes);
    item->Click();
    EXPECT_EQ(db.count("SELECT 1 FROM artikel WHERE ak_bez = 'Welle'"), 3);
    // Only the two rows that differed were written (the trigger marks written rows).
    EXPECT_EQ(db.count("SELECT 1 FROM artikel WHERE menge > 100"), 2);
    EXPECT_EQ(db.count("SELECT 1 FROM artikel WHERE ak_nr = 'A-1' AND menge > 100"), 0);

    // A failing row leaves every row as it was.
    db.exec("UPDATE artikel SET ak_bez = ak_nr");
    // Refuses the value X for A-3 only. The existing rows must already satisfy it when it is
    // added, which is why ak_bez was set to ak_nr first.
    db.exec("ALTER TABLE artikel ADD CONSTRAINT no_a3 CHECK (ak_nr <> 'A-3' OR ak_bez <> 'X')");
    db.exec("UPDATE artikel SET ak_bez = 'X' WHERE ak_nr = 'A-1'");
    query.ReOpen();
    query.First();
    grid->SelectRows({0, 1, 2});
    // Makes sure the selection covers A-3 after the reopening; without that row nothing would
    // fail.
    ASSERT_EQ(grid->SelectedRecordKeys().size(), 3);
    shown();
    answers.Then(mrYes);
    EXPECT_THROW(byCaption(fill)->Click(), Exception);
    // Only A-1, set beforehand, holds X. A count of 2 would mean that A-2 was written and kept
    // although A-3 was refused.
    EXPECT_EQ(db.count("SELECT 1 FROM artikel WHERE ak_bez = 'X'"), 1);
    EXPECT_EQ(query.RecordCount(), 3);
}

TEST_F(PopupMenu, AutoFillIsOfferedOnlyWhereItCanWrite)
{
    menu->_AutoFillEnabled = true;
    focus("ak_bez");
    const QString fill = TavrinCommon::makeText(15630, "*");
    grid->SelectRows({0});
    shown();
    EXPECT_FALSE(byCaption(fill)->Enabled()); // one row
    grid->SelectRows({0, 1});
    // Two rows are selected now, so the read-only column is the only thing that still disables the
    // item.
    grid->readOnlyColumns.insert(column("ak_bez"));
    shown();
    EXPECT_FALSE(byCaption(fill)->Enabled());
    grid->readOnlyColumns.clear();
    shown();
    EXPECT_TRUE(byCaption(fill)->Enabled());
}

TEST_F(PopupMenu, MenuItemClickRules)
{
    auto* item = new TQorMenuItem(&form);
    item->setObjectName("itLink");
    menu->Items()->Add(item);
    item->SetIsAutoLink("TFormArtikel", {"ak_nr", "A-9"});
    int handled = 0;
    // The item has both a link and a handler; the click runs the handler and leaves the link
    // alone.
    item->OnClick = [&](QObject*) { ++handled; };
    item->Click();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(starts.isEmpty()); // a handler replaces the link

    item->OnClick = nullptr;
    item->Click();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].params, (QStringList{"ak_nr", "A-9"}));

    // A link without module name is still a run-time item; IsAutoLink keeps its meaning.
    item->SetIsAutoLink("", {"x", "y"});
    EXPECT_FALSE(item->IsAutoLink());
    EXPECT_TRUE(item->IsRunTimeItem());
    EXPECT_TRUE(item->AutoLinkFieldValues().isEmpty());

    // The empty hook is a clear error with the call-path step.
    QorDBControls::DoStartModuleByClass = nullptr;
    try {
        // Sets the module name again, which the step above had emptied; without it the click would
        // not get as far as the missing hook.
        item->SetIsAutoLink("TFormArtikel", {});
        item->Click();
        FAIL() << "no error";
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("DoStartModuleByClass")) << e.Message().toStdString();
        // The prefix is made of the form's name, the item's name and the step that failed.
        EXPECT_TRUE(e.Message().startsWith("FormArt.itLink.Click:")) << e.Message().toStdString();
    }
}

TEST_F(PopupMenu, ALinkFromTheLookUpFormTellsItsListener)
{
    TF2Form lookup;
    lookup.setObjectName("F2Form");
    auto* f2menu = new TQorPopupMenu(&lookup);
    auto* item = new TQorMenuItem(f2menu);
    f2menu->Items()->Add(item);
    item->SetIsAutoLink("TFormArtikel", {"ak_nr", "A-1"});
    QList<QObject*> told;
    // The module is null here, because the fixture's start hook returns none; the listener is told
    // all the same.
    TQorPopupMenu::FOnF2LinkOpened = [&](QWidget* form, TQorMenuItem* i, TForm* module) { told << form << i; Q_UNUSED(module); };
    item->Click();
    // The listener is static and holds a reference to a local list, so it is cleared before the
    // list goes.
    TQorPopupMenu::FOnF2LinkOpened = nullptr;
    EXPECT_EQ(told, (QList<QObject*>{&lookup, item}));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(reinterpret_cast<QWidget*>(starts[0].caller), &lookup);
    EXPECT_FALSE(lookup.isMinimized()); // the module is no window inside the look-up form's area
}

TEST_F(PopupMenu, LoadItemsFromQueryWithRemoveEntryAndSecondLoad)
{
    auto* parent = new TQorMenuItem(&form);
    parent->setObjectName("itParent");
    menu->Items()->Add(parent);
    // The row of NULLs becomes two items, the remove entry and a line, so three rows give four
    // items. The last row has no icon number and ends with image index -1.
    const QString sql = "SELECT * FROM (VALUES (NULL::text, NULL::text, NULL::int), ('Welle', 'w', 5), ('Nabe', 'n', NULL)) v(menubez, menudata, menuicon)";
    int clicks = 0;
    // With true as last argument an item is named after its menudata, as in LoadItems_w; a row
    // without data falls back to its number, as in LoadItems_1.
    parent->LoadItemsFromQuery(sql, [&](QObject*) { ++clicks; }, true);
    ASSERT_EQ(parent->Count(), 4);
    auto* remove = qobject_cast<TQorMenuItem*>(parent->Item(0));
    EXPECT_EQ(remove->TextNr(), 17318);
    EXPECT_EQ(remove->ImageIndex(), 41);
    EXPECT_TRUE(parent->Item(1)->IsLine());
    EXPECT_EQ(parent->Item(2)->objectName(), "LoadItems_w");
    EXPECT_EQ(parent->Item(2)->ImageIndex(), 5);
    EXPECT_EQ(parent->Item(3)->ImageIndex(), -1);
    EXPECT_EQ(remove->objectName(), "LoadItems_1");
    parent->Item(2)->Click();
    EXPECT_EQ(clicks, 1);

    // With false the names come from the row numbers. The first load already used LoadItems_1, so
    // row one becomes LoadItems_100, while rows two and three keep 2 and 3.
    parent->LoadItemsFromQuery(sql, [](QObject*) {}, false);
    ASSERT_EQ(parent->Count(), 8);
    EXPECT_EQ(parent->Item(4)->objectName(), "LoadItems_100");
    // Only taken numbers move: the first row's number is taken, the others' are not.
    EXPECT_EQ(parent->Item(6)->objectName(), "LoadItems_2");
    EXPECT_EQ(parent->Item(7)->objectName(), "LoadItems_3");
    EXPECT_FALSE(qobject_cast<TQorMenuItem*>(parent->Item(6))->IsRunTimeItem());
}

TEST_F(PopupMenu, CheckButtonRemembersItsStatePerUser)
{
    {
        // The inner block destroys this form before the second one is made. Both use the same form
        // and button names, so the second button can learn the state only from what was stored.
        TForm f;
        f.setObjectName("FormTools");
        auto* b = new TQorToolCheckButton(&f);
        Components::SetOwner(b, &f);
        b->setObjectName("btnFilter");
        b->SaveDownState = true;
        // The names and SaveDownState must be set before this call, as the remembered state is
        // expected to be in place right after it.
        Components::NotifyLoaded(&f);
        EXPECT_TRUE(b->Down()); // nothing remembered: the default
        b->click();
        EXPECT_FALSE(b->Down());
    }
    TForm f;
    f.setObjectName("FormTools");
    auto* b = new TQorToolCheckButton(&f);
    Components::SetOwner(b, &f);
    b->setObjectName("btnFilter");
    b->SaveDownState = true;
    Components::NotifyLoaded(&f);
    EXPECT_FALSE(b->Down());
}

TEST_F(PopupMenu, BuiltInLinkOfALabelLikeControlReadsItsInputs)
{
    auto* item = new TQorMenuItem(&form);
    item->setObjectName("itPermInv");
    menu->Items()->Add(item);
    // Choosing a built-in link also gives the item that link's text number and picture.
    item->_LinkModul()->SetLinkToModul(lmLagPermInv);
    EXPECT_EQ(item->TextNr(), 3084);
    EXPECT_EQ(item->ImageIndex(), 22);
    item->_LinkModul()->LinkToModulControlNames = "lg_aknr";
    item->_LinkModul()->Execute();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].modul, "TFormPermInv");
    EXPECT_EQ(starts[0].params, (QStringList{"ak_nr", "lg_aknr", "MakeF2", "lg_ort:1"}));
    item->_LinkModul()->SetLinkToModul(lmArtikel);
    // Changing the link must not leave the text number 3084 of the previous one behind.
    EXPECT_EQ(item->TextNr(), 0);
    EXPECT_EQ(LinkToModulParams(lmLagzu).Input, QStringLiteral("ld_code;ld_auftg;ld_pos"));
}

TEST_F(PopupMenu, HeaderMarkingStylesHidesMenuColumnsAndGuardsReEntry)
{
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n");
    menu->_LoadFieldLinkModules = true;
    const int ak = column("ak_nr");
    grid->styles[column("ak_bez")] = QorDBControls::StyleLink;
    grid->glyphs[column("ak_bez")] = QorDBControls::StyleLinkIcon; // a stale mark
    TQorPopupMenu::MarkHeaderForLinkModules(grid);
    EXPECT_EQ(grid->styles.value(ak), QorDBControls::StyleLink);
    EXPECT_EQ(grid->glyphs.value(ak), QorDBControls::StyleLinkIcon);
    EXPECT_EQ(grid->glyphs.value(column("ak_bez")), nullptr);
    EXPECT_EQ(grid->styles.value(column("ak_bez")), nullptr);
    EXPECT_TRUE(grid->isColumnHidden(column("menu_tablename")));
    EXPECT_TRUE(grid->isColumnHidden(column("menu_dbrid_2")));
    EXPECT_FALSE(grid->isColumnHidden(ak));
    // Back at zero, so each begin of an update was matched by its end.
    EXPECT_EQ(grid->updates, 0);
    // The data module need not exist in this test, so the odd-row style is compared only when it
    // does.
    if (QorDM_Brevant)
        EXPECT_EQ(grid->odd, QorDM_Brevant->StyleOdd.data());
    // Marking the view from inside its own marking does nothing.
    int nested = 0;
    // Calls the marking again from within itself. The inner call must return before it begins an
    // update of its own, or this callback would call itself without end; one nested call and a
    // highest update count of 1 show that it did.
    grid->onBeginUpdate = [&] {
        ++nested;
        TQorPopupMenu::MarkHeaderForLinkModules(grid);
    };
    TQorPopupMenu::MarkHeaderForLinkModules(grid);
    // The callback refers to a local counter and would also run in the marking calls further down.
    grid->onBeginUpdate = nullptr;
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(grid->maxUpdates, 1);
    // A column whose links went away loses its mark.
    db.exec("DELETE FROM fieldalias");
    // Deleting the rows is not enough; the marking sees the change only after the aliases are
    // loaded again.
    TDM1::ReloadFieldAlias();
    TQorPopupMenu::MarkHeaderForLinkModules(grid);
    EXPECT_EQ(grid->glyphs.value(ak), nullptr);
    EXPECT_EQ(grid->styles.value(ak), nullptr);
    // An unsupported class is logged, not raised.
    QObject plain;
    EXPECT_NO_THROW(TQorPopupMenu::MarkHeaderForLinkModules(&plain));
}

TEST_F(PopupMenu, WronglyAttachedGridMenuIsShownToDevelopersButNeverUnderTheTextLock)
{
    grid->plainMenu = true;
    TQorMenuDestination dest;
    TQorPopupMenu::SearchDestination(grid, dest); // no development system: silent
    EXPECT_EQ(dest.Menu, menu);
    TavrinCommon::SetSetting(QStringLiteral("IsDevelopSystem"), true);
    // Exactly one answer is queued, for the direct search below. The later build must not ask, as
    // a dialog would wait for the user while the text lock is held.
    answers.Then(mrOk);
    TQorPopupMenu::SearchDestination(grid, dest);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.startsWith("TQorPopupMenu.SearchDestination for FormArt.GridArt:\n"))
        << answers.shown[0].Text.toStdString();
    EXPECT_TRUE(answers.shown[0].Text.endsWith("(diese Meldung ist nur in Develop-Systemen zu sehen)"));
    shown(); // the build holds the text lock: logged, not asked
    EXPECT_EQ(answers.shown.size(), 1);
}

TEST_F(PopupMenu, DesignTimeActionsAddAnItem)
{
    auto* first = new TQorMenuItem(&form);
    auto* second = new TQorMenuItem(&form);
    menu->Items()->Add(first);
    menu->Items()->Add(second);
    // Called on an item, true inserts the new one right behind it, at index 1 between first and
    // second. Called on the menu it appends, at index 3. False leaves the count at 4.
    first->DoOneItem(true);
    ASSERT_EQ(menu->Items()->Count(), 3);
    EXPECT_EQ(menu->Items()->Item(1)->Caption(), "new");
    EXPECT_EQ(Components::Owner(menu->Items()->Item(1)), &form);
    menu->DoOneItem(true);
    EXPECT_EQ(menu->Items()->Item(3)->Caption(), "new");
    first->DoOneItem(false);
    EXPECT_EQ(menu->Items()->Count(), 4);
}

TEST_F(PopupMenu, DatabaseHookGivesTheMenuDefaultTable)
{
    menu->_DefaultFieldAliasTableName = "lager";
    QString table;
    // A source without fields cannot name a table for x, so the answer has to come from the menu's
    // default.
    TDataSource none;
    EXPECT_TRUE(TQorDatabase::SearchFieldTableName(&none, "x", table, menu));
    EXPECT_EQ(table, "lager");
    EXPECT_TRUE(TQorDatabase::SearchFieldTableName(&query, "ak_nr", table, menu));
    // The table found through the query's own field wins over the default "lager".
    EXPECT_EQ(table, "artikel");
    // Stored class names resolve while the package is loaded.
    EXPECT_EQ(ClassRegistry::FindClass("QorMainMenu.TQorMenuItem"), &TQorMenuItem::staticMetaObject);
    EXPECT_NE(ClassRegistry::FindClass("TPrintSettings"), nullptr);
    UBrevantPackage::PackageFinalize();
    // The same call that succeeded above now finds nothing, since finalizing the package takes the
    // hook away.
    EXPECT_FALSE(TQorDatabase::SearchFieldTableName(&none, "x", table, menu));
    EXPECT_EQ(ClassRegistry::FindClass("QorMainMenu.TQorMenuItem"), nullptr);
    // Loads the package again, because TearDown finalizes it once more.
    UBrevantPackage::PackageInitialize();
}

TEST_F(PopupMenu, RendersABuiltMenuOffscreen)
{
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n");
    menu->_LoadFieldLinkModules = true;
    focus("ak_nr");
    menu->BuildRunTimeItems();
    const auto built = menu->BuildMenu();
    // The menu is never shown, so it is given its proper size here before the picture is taken.
    built->adjustSize();
    const QImage image = built->grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QString dir = QDir(QStringLiteral(QOR_BIN_DIR)).filePath("../artefacts");
    // Saving an image does not create directories, so the path must exist first.
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(QDir(dir).filePath("popup_menu.png")));
}

#include "PopupMenuTest.moc"
