// Standard look-ups, payment types, field aliases and the main-menu editor as windows.
#include "CatalogFixture.h"

#include "Komponenten/Controls/QorGridView.h"
#include "System/UFieldAliases.h"
#include "System/UMainMenuEdit.h"
#include "System/UStandardF2.h"
#include "System/UZahlArten.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Nashek280/UMainMenuAbstract.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

class CatalogWindows : public CatalogTest
{
};

TEST_F(CatalogWindows, LookUpQueriesInformAboutClausesAndAreSavedAllTheSame)
{
    auto* form = TForm::Create<TFormStandardF2>(mainForm);
    form->show();
    ASSERT_TRUE(form->F2Standard->Locate(QStringLiteral("f2s_name"), QStringLiteral("Kunden")));
    form->F2Standard->Edit();
    form->F2Standard->SetValue(QStringLiteral("f2s_query"), QStringLiteral("SELECT * FROM kunden where aktiv"));
    form->F2Standard->Post();
    // The lower-case "where" is not taken for a clause, so this Post shows nothing and needs no
    // queued answer.
    EXPECT_TRUE(answers.shown.isEmpty());
    form->F2Standard->Edit();
    form->F2Standard->SetValue(QStringLiteral("f2s_query"), QStringLiteral("SELECT * FROM kunden ORDER BY 1"));
    answers.Then(1);
    form->F2Standard->Post();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Im StandardF2-Fenster sollte kein WHERE/GROUP BY/ORDER BY usw. stehen!"));
    // The message informs but does not refuse; the query is stored in spite of it.
    EXPECT_EQ(db.scalar("SELECT f2s_query FROM f2standard WHERE f2s_name = 'Kunden'").toString(),
              QStringLiteral("SELECT * FROM kunden ORDER BY 1"));
    // the Null entry heads the type list
    ASSERT_TRUE(form->SQLdrsType->FGetActive());
    form->SQLdrsType->First();
    EXPECT_TRUE(form->SQLdrsType->AsVariant(QStringLiteral("drs_type")).isNull());
}

TEST_F(CatalogWindows, APaymentTypesTextTakesItsTypeAndAnEmptyParentDisablesIt)
{
    auto* form = TForm::Create<TFormZahlungsArten>(mainForm);
    form->show();
    form->OpenTable();
    // Without a payment type there is nothing a text could belong to, so the grid for the texts
    // starts disabled.
    EXPECT_FALSE(form->QorDBGridZahlArtLangCX->isEnabled());

    form->ServSqlZahlArt->Insert();
    // A new type that is not posted yet still counts as no parent; only the Post below opens the
    // grid.
    EXPECT_FALSE(form->QorDBGridZahlArtLangCX->isEnabled());
    form->ServSqlZahlArt->SetValue(QStringLiteral("za_id"), 7);
    form->ServSqlZahlArt->SetValue(QStringLiteral("za_bez"), QStringLiteral("Bar"));
    form->ServSqlZahlArt->Post();
    EXPECT_TRUE(form->QorDBGridZahlArtLangCX->isEnabled());
    ASSERT_TRUE(form->zahlart_lang->FGetActive());

    form->zahlart_lang->Insert();
    // The number 7 comes from the parent row as soon as the insert starts, before the test sets a
    // field.
    EXPECT_EQ(form->zahlart_lang->AsInteger(QStringLiteral("zal_za_id")), 7);
    form->zahlart_lang->SetValue(QStringLiteral("zal_spr_key"), QStringLiteral("EN"));
    form->zahlart_lang->SetValue(QStringLiteral("zal_txt"), QStringLiteral("Cash"));
    form->zahlart_lang->Post();
    EXPECT_EQ(db.scalar("SELECT zal_za_id || '|' || zal_txt FROM zahlart_lang").toString(), QStringLiteral("7|Cash"));
}

TEST_F(CatalogWindows, AliasRowsAreTrimmedMarkedAndTheCacheReloadedOnClose)
{
    // The row is added before the window exists, so it is there when the list is first read.
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_hint) VALUES ('KUNDE', 'alt')");
    auto* form = TForm::Create<TFormFieldAlias>(mainForm);
    form->show();
    ASSERT_TRUE(form->ServSql1->FGetActive());
    ASSERT_TRUE(form->ServSql1->Locate(QStringLiteral("fa_fieldname"), QStringLiteral("KUNDE")));
    form->ServSql1->Edit();
    form->ServSql1->SetValue(QStringLiteral("fa_hint"), QStringLiteral("  abc  "));
    form->ServSql1->SetValue(QStringLiteral("fa_editformat"), QStringLiteral("   "));
    form->ServSql1->Post();
    // Text is trimmed and a field of blanks becomes Null during Post, without a call from the
    // test.
    EXPECT_EQ(db.scalar("SELECT fa_hint || '|' || (fa_editformat IS NULL) FROM fieldalias").toString(), QStringLiteral("abc|true"));

    answers.Then(-1); // mark
    // Marking replaces the deletion: Delete is broken off by an exception and the marker waits in
    // the row until the Post below stores it.
    EXPECT_ANY_THROW(form->ServSql1->Delete());
    form->ServSql1->Post();
    EXPECT_EQ(db.scalar("SELECT fa_constraints FROM fieldalias").toString(), QStringLiteral("*DELETED*"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

namespace {

// The host's main-menu window, as far as the editor uses it.
class THostMenu : public TFormMainMenuAbstract
{
public:
    // The tests use neither a tree nor the starting of entries, so these overrides only make the
    // class complete.
    QTreeWidget* MenuTree() const override { return nullptr; }
    QWidget* StartCurrentEntry() override { return nullptr; }
    void EditCurrentEntry() override {}
    void RefreshMenu() override
    {
        // Counts first and then runs the inherited refresh, so the host's data really follows the
        // editor.
        ++refreshes;
        TFormMainMenuAbstract::RefreshMenu();
    }
    int refreshes = 0;
};

class THostMain : public HauptFormAbstract
{
};

} // namespace

class MainMenuEditor : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // A node without action, an entry with action 4 that still carries a library it does not
        // use, and an entry with action 0 and a real library. Both entries lie under node 1000.
        db.exec("INSERT INTO mainmenu (mm_id, mm_parent, mm_posi, mm_text, mm_action, mm_proc, mm_library) VALUES "
                "(1000, NULL, 1, 'Knoten', NULL, NULL, NULL), (1001, 1000, 1, 'Tabelle', 4, '12', 'old'), "
                "(1002, 1000, 2, 'Modul', 0, 'DOSQL', 'Halvek.M')");
        // Ids given by hand do not move the sequence. Set to 2000, it hands out 2001 next, clear
        // of the three rows above.
        db.exec("SELECT setval(pg_get_serial_sequence('mainmenu', 'mm_id'), 2000)");
    }
    TFormMainMenuEdit* Open()
    {
        // The entries must be in the table by now, since the window reads them when it opens.
        auto* form = TForm::Create<TFormMainMenuEdit>(mainForm);
        form->show();
        return form;
    }
};

TEST_F(MainMenuEditor, ColumnsFollowTheActionOfTheRow)
{
    TFormMainMenuEdit* form = Open();
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1001));
    // action 4 uses no library, but an old value may still be cleared
    EXPECT_TRUE(form->GridMainMenuCX->ColumnByFieldName(QStringLiteral("mm_library"))->Editable);
    EXPECT_EQ(form->lbAction->text(), QStringLiteral("EditTable"));
    // Changed past the window, which therefore keeps the old value until RefreshMenu; the row is
    // then located again before its columns are checked.
    db.exec("UPDATE mainmenu SET mm_library = NULL WHERE mm_id = 1001");
    form->RefreshMenu();
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1001));
    EXPECT_FALSE(form->GridMainMenuCX->ColumnByFieldName(QStringLiteral("mm_library"))->Editable);
    EXPECT_TRUE(form->GridMainMenuCX->ColumnByFieldName(QStringLiteral("mm_sql"))->Editable);
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1000));
    // The node's Null action uses no SQL and the field is empty, so neither reason to edit it
    // holds.
    EXPECT_FALSE(form->GridMainMenuCX->ColumnByFieldName(QStringLiteral("mm_sql"))->Editable);
}

TEST_F(MainMenuEditor, ProcedureMakesAnEntryAndNoProcedureANode)
{
    TFormMainMenuEdit* form = Open();
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1000));
    form->SqlMainMenu->Edit();
    form->SqlMainMenu->FieldByName(QStringLiteral("mm_proc"))->SetValue(QStringLiteral("USERS"));
    form->SqlMainMenu->Post();
    // Post changes the action along with the procedure: the node had Null and becomes 0. Clearing
    // the procedure below leads back to Null.
    EXPECT_EQ(db.scalar("SELECT mm_action FROM mainmenu WHERE mm_id = 1000").toString(), QStringLiteral("0"));
    form->SqlMainMenu->Edit();
    form->SqlMainMenu->FieldByName(QStringLiteral("mm_proc"))->SetValue(QVariant());
    form->SqlMainMenu->Post();
    EXPECT_TRUE(db.scalar("SELECT mm_action FROM mainmenu WHERE mm_id = 1000").isNull());
}

TEST_F(MainMenuEditor, ALibraryWithAPathIsRefusedAndNothingStored)
{
    TFormMainMenuEdit* form = Open();
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1002));
    form->SqlMainMenu->Edit();
    form->SqlMainMenu->FieldByName(QStringLiteral("mm_library"))->SetValue(QStringLiteral("../../tmp/evil.so"));
    // The name is checked before anything is written, so the row keeps 'Halvek.M'.
    EXPECT_ANY_THROW(form->SqlMainMenu->Post());
    EXPECT_EQ(db.scalar("SELECT mm_library FROM mainmenu WHERE mm_id = 1002").toString(), QStringLiteral("Halvek.M"));
}

TEST_F(MainMenuEditor, DeleteMarksOnYesAndDeletesOnNo)
{
    TFormMainMenuEdit* form = Open();
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1002));
    answers.Then(6);
    // Answer 6 is Yes: the row is marked instead of removed, Delete ends with an exception, and
    // the following Post stores the mark in mm_kunde. Answer 7 further down is No and removes the
    // row at once.
    EXPECT_ANY_THROW(form->SqlMainMenu->Delete());
    form->SqlMainMenu->Post();
    EXPECT_EQ(db.scalar("SELECT mm_kunde FROM mainmenu WHERE mm_id = 1002").toString(), QStringLiteral("DELETED"));
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1001));
    answers.Then(7);
    form->SqlMainMenu->Delete();
    EXPECT_EQ(db.count("SELECT 1 FROM mainmenu WHERE mm_id = 1001"), 0);
    // a marked entry goes without a question
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1002));
    form->SqlMainMenu->Delete();
    EXPECT_EQ(db.count("SELECT 1 FROM mainmenu WHERE mm_id = 1002"), 0);
    // Three deletions but two questions: the entry already marked went without one.
    EXPECT_EQ(answers.shown.size(), 2);
}

TEST_F(MainMenuEditor, AnInsertUnderANodeShowsInTheHostMenu)
{
    THostMain main;
    THostMenu host;
    main.SetMainMenuForm(&host);
    // The editor finds its host through the application's main form, so the host has to be in
    // place before the editor is created.
    QorApplication::SetMainForm(&main);
    auto* form = TForm::Create<TFormMainMenuEdit>(nullptr);
    form->show();
    EXPECT_TRUE(host.EditorOpen());
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1002));
    // The cursor stands on entry 1002, not on a node; the new entry becomes its sibling and takes
    // over parent 1000.
    form->SqlMainMenu->Insert();
    form->SqlMainMenu->FieldByName(QStringLiteral("mm_text"))->SetValue(QStringLiteral("Neu"));
    form->SqlMainMenu->Post();
    EXPECT_EQ(db.scalar("SELECT mm_parent FROM mainmenu WHERE mm_text = 'Neu'").toString(), QStringLiteral("1000"));
    // How many refreshes a Post causes is left open, at least one; closing the editor below must
    // add exactly one.
    EXPECT_GE(host.refreshes, 1);
    EXPECT_EQ(host.SqlMainMenu()->CurrentMenuId(), form->SqlMainMenu->CurrentMenuId());
    const int before = host.refreshes;
    form->Free();
    EXPECT_FALSE(host.EditorOpen());
    EXPECT_EQ(host.refreshes, before + 1);
    // Main and host live on the stack. The fixture's main form is put back before they go, and
    // main lets go of host, which is destroyed first.
    QorApplication::SetMainForm(mainForm);
    main.SetMainMenuForm(nullptr);
}

TEST_F(MainMenuEditor, APlainUserCannotPost)
{
    const QString user = MakeUser();
    // The session has to change before the window opens, as the editing rights of the grid depend
    // on the login.
    LoginAs(user);
    TFormMainMenuEdit* form = Open();
    EXPECT_FALSE(form->GridMainMenuCX->Options().Editing);
    ASSERT_TRUE(form->SqlMainMenu->LocateMenuId(1002));
    // The test does not fix which of the three steps refuses, only that the change does not get
    // through.
    EXPECT_ANY_THROW({
        form->SqlMainMenu->Edit();
        form->SqlMainMenu->FieldByName(QStringLiteral("mm_text"))->SetValue(QStringLiteral("x"));
        form->SqlMainMenu->Post();
    });
    // If Edit succeeded and a later step failed, the data set is still being edited and has to be
    // released.
    if (form->SqlMainMenu->State() != dsBrowse)
        form->SqlMainMenu->Cancel();
    EXPECT_EQ(db.scalar("SELECT mm_text FROM mainmenu WHERE mm_id = 1002").toString(), QStringLiteral("Modul"));
}

TEST_F(CatalogWindows, NamesOverFortyCharactersAreDrawnYellow)
{
    db.exec(QStringLiteral("INSERT INTO fieldalias (fa_fieldname) VALUES ('0KURZ'), ('%1'), ('%2')")
                .arg(QString(40, u'A'), QString(41, u'B')));
    auto* form = TForm::Create<TFormFieldAlias>(mainForm);
    // A fixed, wide size, so that the name column lies within the part of the grid that is
    // grabbed.
    form->resize(1400, 600);
    form->show();
    // Lets the pending layout and paint events run before the cells are measured.
    QApplication::processEvents();
    TQorGridView* grid = form->GridAliasesCX;
    const TGridColumn* name = grid->ColumnByFieldName(QStringLiteral("fa_fieldname"));
    ASSERT_NE(name, nullptr);
    const int column = grid->ColumnIndex(name);
    const QImage shot = grid->viewport()->grab().toImage();
    const auto colourAt = [&](int row) {
        const QRect cell = grid->CellRect(row, column);
        EXPECT_FALSE(cell.isEmpty()) << row;
        // A point near the upper right corner of the cell shows its background rather than the
        // letters.
        return QColor(shot.pixel(cell.right() - 2, cell.top() + 1));
    };
    // row 0 holds the focus; rows 1 and 2 are the names of 40 and 41 characters
    EXPECT_NE(colourAt(1), QColor(255, 255, 128));
    EXPECT_EQ(colourAt(2), QColor(255, 255, 128));
}
