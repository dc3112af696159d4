// The synchronisation window's grids: state images, row colours and hints, column sync,
// the two options with the stored layouts, the foreign-table label, the debug question,
// the keys of the connection edits, the editor jumps, the update-script link and what
// closing the window does.
#include "tests/sync/SyncFixture.h"

#include "Komponenten/Controls/QorGridLayout.h"
#include "Komponenten/USysModule.h"
#include "System/LExportsHalvek.h"
#include "System/UDbUpdates.h"
#include "System/USyncro.Form.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Heskel280/UF2EditForm.h"
#include "outside/Heskel280/UPrint.h"
#include "outside/Nashek280/UMainMenuAbstract.h"
#include "Komponenten/Controls/QorGridView.h"
#include "platform/data/Field.h"
#include "platform/ui/Application.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Utils.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace USyncro;

namespace {

// The host's main form with its main-menu window, as far as the window reaches them.
class TTestMenuForm : public TFormMainMenuAbstract
{
public:
    using TFormMainMenuAbstract::TFormMainMenuAbstract;
    QTreeWidget* MenuTree() const override { return nullptr; }
    QWidget* StartCurrentEntry() override { return nullptr; }
    // Counts the calls in place of opening an editor, so a test can tell that the jump got as far
    // as the host's menu window.
    void EditCurrentEntry() override { ++edits; }
    int edits = 0;
};

} // namespace

// Adds to the synchronisation fixture what the window itself needs: a login tied to an employee, a
// settings cache in step with the database, and the module that holds the state images. Tests call
// Open, load the grids through the form's own handlers, and find records by sync_id and columns by
// field name, since positions can change with sorting and layout.
class SyncGridTest : public SyncTest
{
protected:
    // The order matters: the rows are written first, then CurrentUser is loaded and the settings
    // cache emptied, so both read the new rows. Loaded earlier, the user would have no employee
    // number and no layout could be stored for it.
    void SetUp() override
    {
        SyncTest::SetUp();
        db.exec(QStringLiteral("UPDATE settings SET s_inha = '%1' WHERE s_vari = 'TavrinVersion'").arg(UQorRtl::Constants::TavrinClientVersion));
        // The test login is employee 7, so layouts can be stored for it.
        db.exec("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (7, 'T', session_user)");
        CurrentUser().Load();
        TDM1::Cache_ClearSettingCache();
        // DMSys can already exist when a test starts. ownDMSys notes who created it, and TearDown
        // finalises only a module made here.
        if (!DMSys) {
            TDMSys::ModulInitialize(nullptr);
            ownDMSys = true;
        }
    }
    void TearDown() override
    {
        // DebuggerPresent is a static hook shared by the tests; one that replaced it would
        // otherwise decide the debug question for those after it.
        TFormSyncro::DebuggerPresent = [] { return UQorRtl::Utils::IsDebuggerPresent(); };
        SyncTest::TearDown();
        if (ownDMSys)
            TDMSys::ModulFinalize();
    }
    // Points the window at the central test database. The change handler is called by hand after
    // the last edit is filled, so it runs with all four values in place. Tests that need the
    // window gone before their end delete it themselves.
    TFormSyncro* Open()
    {
        auto* form = UModulFunctions::CreateOrGetModule<TFormSyncro>();
        form->show();
        form->EdSyncServer->setText(TestDatabase::host());
        form->EdSyncPort->setText(QString::number(TestDatabase::port()));
        form->EdSyncDB->setText(centralName);
        form->EdSyncUser->setText(TestDatabase::user());
        form->EdSyncServerChange(form->EdSyncServer);
        return form;
    }
    // The grid row of a sync_id (-1 for none).
    static int RowOf(TDataSet& q, const QString& id)
    {
        // The result is a record index from 0. SetRecNo counts from 1, and a grid call needs
        // DataController().RowOfRecord in between, because the grid has an order and a filter of
        // its own.
        for (int i = 0; i < q.RecordCount(); ++i)
            if (q.RecordValue(i, *q.FieldByName("sync_id")).toString() == id)
                return i;
        return -1;
    }
    // Gives the index for TQorGridView::Column, or -1 when the view has no column for the field.
    // It is the position in the list and says nothing about where the column stands on the screen;
    // PlaceOf answers that.
    static int ColumnOf(TQorGridView* view, const QString& field)
    {
        const TGridColumn* c = view->ColumnByFieldName(field);
        return c ? view->ColumnIndex(c) : -1;
    }
    // The place of a column among the shown order of its row of columns.
    static int PlaceOf(TQorGridView* view, const QString& field)
    {
        const TGridColumn* c = view->ColumnByFieldName(field);
        int place = 0;
        // Counting the columns with a smaller ColIndex in the same band and row gives the place
        // even where ColIndex has gaps: 0, 3 and 7 become places 0, 1 and 2. Hidden columns count
        // too. The field must have a column in this view.
        for (int i = 0; i < view->ColumnCount(); ++i)
            if (view->Column(i).RowIndex == c->RowIndex && view->Column(i).BandIndex == c->BandIndex && view->Column(i).ColIndex < c->ColIndex)
                ++place;
        return place;
    }
    // A exists on both sides, older locally and flagged f2_localmodified; B is local only and
    // deleted; C is central only and names the standard 'nix', which is not seeded here, so it
    // brings a dependency.
    void SeedLookUps()
    {
        central->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, f2_modified) VALUES ('A', 'M', 'F1', '2024-02-01')");
        central->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, f2_standard, f2_modified) VALUES ('C', 'M', 'F3', 'nix', '2024-01-01')");
        local->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, f2_modified, f2_localmodified) VALUES ('A', 'M', 'F1', '2024-01-01', true)");
        local->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, f2_modified, f2_deleted) VALUES ('B', 'M', 'F2', '2024-01-01', true)");
    }
    bool ownDMSys = false;
};

TEST_F(SyncGridTest, StateImagesRowColoursAndHints)
{
    SeedLookUps();
    TFormSyncro* form = Open();
    form->ListBoxSyncSelect->setCurrentRow(synctable_f2poss);
    form->BtLoadClick(form->BtLoad, lmLoadAll);
    TSyncroQuery& lq = *form->Syncro.LocalQuery;
    TSyncroQuery& sq = *form->Syncro.ServerQuery;
    const QColor red(0xF7, 0xB6, 0xA6), gray(0xC8, 0xC8, 0xC8);
    // An invalid QColor stands for no colour of its own. A is red in the local grid alone, where
    // the older row carries the f2_localmodified mark, while its central copy stays plain. B is
    // gray as a deleted row, and C sets the dependency flag beside its image and adds a second
    // line to its hint.
    const struct
    {
        bool local;
        const char* id;
        int image;
        bool dependency;
        QColor color;
        QString hint;
    } cases[] = {
        {true, "A", UpdateIcon_LocalOlder, false, red, "LocalOlder"},
        {false, "A", UpdateIcon_LocalOlder, false, QColor(), "LocalOlder"},
        {true, "B", UpdateIcon_NewDeleted, false, gray, "Gelöscht\nNewDeleted"},
        {false, "C", UpdateIcon_New, true, QColor(), "New\nDependency: SF2"},
    };
    for (const auto& c : cases) {
        TDataSet& q = c.local ? static_cast<TDataSet&>(lq) : sq;
        const int row = RowOf(q, c.id);
        ASSERT_GE(row, 0) << c.id;
        bool dependency = false;
        EXPECT_EQ(form->StateImage(c.local, row, &dependency), c.image) << c.id;
        EXPECT_EQ(dependency, c.dependency) << c.id;
        EXPECT_EQ(form->RowColor(c.local, row), c.color) << c.id;
        EXPECT_EQ(form->StateHint(c.local, row).trimmed(), c.hint) << c.id;
    }

    // Any state value: the cached row takes it (never the database).
    const int a = RowOf(lq, "A");
    lq.SetRecNo(a + 1);
    // 7 is no known state and gives the unknown image with the hint Unknown; NULL gives the same
    // image but Unknown2, so the two can be told apart. State 0 has an image and no hint.
    const struct
    {
        QVariant state;
        int image;
        QString hint;
    } states[] = {
        {3, UpdateIcon_NewConflict, "NewConflict"}, {-9, UpdateIcon_NewDeleted, "NewDeleted"}, {-8, UpdateIcon_Deleted, "Deleted"},
        {-2, UpdateIcon_RealModify, "RealModify"},  {0, UpdateIcon_Equal, ""},                 {7, UpdateIcon__Unknown, "Unknown"},
        {QVariant(), UpdateIcon__Unknown, "Unknown2"},
    };
    for (const auto& s : states) {
        // The field is changed through Edit and Post in the cached record, so one row can take
        // each state in turn without a seeded pair for it.
        lq.Edit();
        lq.FieldByName("sync_state")->SetValue(s.state);
        lq.Post();
        EXPECT_EQ(form->StateImage(true, a), s.image) << s.state.toString().toStdString();
        EXPECT_EQ(form->StateHint(true, a), s.hint) << s.state.toString().toStdString();
    }
    // The loop ends on NULL, so the state has to go back to LocalOlder before the screen shot is
    // searched for that image.
    lq.Edit();
    lq.FieldByName("sync_state")->SetValue(UpdateState_LocalOlder);
    lq.Post();

    // On the screen: the state image in the state column, the row colours behind the cells.
    TQorGridView* view = form->GridLocal;
    const int stateCol = ColumnOf(view, "sync_state");
    ASSERT_GE(stateCol, 0);
    // The focus away from the state column, so no focus frame crosses the state cell.
    view->SetFocusedColumn(ColumnOf(view, "modulname"));
    const int aRow = view->DataController().RowOfRecord(a);
    view->MakeRowVisible(aRow);
    view->resize(900, 400);
    const QImage shot = view->viewport()->grab().toImage();
    const QImage icon = DMSys->ImageListHot->Image(UpdateIcon_LocalOlder).toImage();
    const QRect stateCell = view->CellRect(aRow, stateCol);
    ASSERT_FALSE(stateCell.isEmpty());
    int checked = 0;
    // The image is drawn two pixels in from the cell's top left corner, and both loops stop at the
    // cell's edge, where it is cut off. Only fully opaque pixels are compared, since half
    // transparent ones mix with the row colour behind them.
    for (int y = 0; y < icon.height() && stateCell.top() + 2 + y < stateCell.bottom(); ++y)
        for (int x = 0; x < icon.width() && stateCell.left() + 2 + x < stateCell.right(); ++x)
            if (qAlpha(icon.pixel(x, y)) == 255) {
                EXPECT_EQ(QColor(shot.pixel(stateCell.left() + 2 + x, stateCell.top() + 2 + y)), QColor(icon.pixel(x, y))) << x << ',' << y;
                ++checked;
            }
    // Without this, an image that is transparent throughout or a cell too small to hold a pixel of
    // it would pass with nothing compared.
    EXPECT_GT(checked, 0);
    // Beside the 16-pixel image the state cell shows the row's colour, as the cells do.
    EXPECT_EQ(QColor(shot.pixel(stateCell.left() + 19, stateCell.top() + 1)), red);
    const QRect grayCell = view->CellRect(view->DataController().RowOfRecord(RowOf(lq, "B")), stateCol);
    ASSERT_FALSE(grayCell.isEmpty());
    // The image covers offsets 2 to 17, so offset 19 is already bare background, and one pixel
    // below the top edge keeps clear of the image as well.
    EXPECT_EQ(QColor(shot.pixel(grayCell.left() + 19, grayCell.top() + 1)), gray);
    // The other cells of a row take its colour too.
    const QRect nameCell = view->CellRect(view->DataController().RowOfRecord(RowOf(lq, "B")), ColumnOf(view, "feldname"));
    ASSERT_FALSE(nameCell.isEmpty());
    EXPECT_EQ(QColor(shot.pixel(nameCell.right() - 2, nameCell.top() + 1)), gray);

    // The legend shows the states with their numbers.
    EXPECT_TRUE(form->imUpdateState->toolTip().startsWith("UpdateStates:  (2, -9,   1, 0, -1,   -8, -, 3)"));
}

TEST_F(SyncGridTest, ColumnsFollowTheSetAndTheOtherGrid)
{
    SeedLookUps();
    TFormSyncro* form = Open();
    form->ListBoxSyncSelect->setCurrentRow(synctable_f2poss);
    form->BtLoadClick(form->BtLoad, lmLoadAll);
    for (TQorGridView* view : {form->GridLocal, form->GridServer}) {
        // f2_stamp is hidden since sync_id already shows the same value. A hidden column must
        // still exist in the grid, which the ASSERT_GE below demands, so leaving a column out does
        // not count as hiding it.
        const struct
        {
            const char* field;
            bool hidden;
        } cases[] = {
            {"sync_state", false}, {"sync_user", false}, {"sync_modified", false}, {"sync_id", false}, {"f2_stamp", true},
            {"sync_key2", true},   {"sync_depend", true}, {"sync_fulldiff", true}, {"insert_date", true}, {"f2_modified", true},
            {"f2_deleted", true},  {"lm", true},          {"vartxtnr", true},      {"modulname", false},
        };
        for (const auto& c : cases) {
            const int col = ColumnOf(view, c.field);
            ASSERT_GE(col, 0) << c.field;
            EXPECT_EQ(!view->Column(col).Visible, c.hidden) << view->objectName().toStdString() << ' ' << c.field;
        }
        EXPECT_EQ(view->Column(ColumnOf(view, "sync_state")).Width, 22);
        EXPECT_LE(view->Column(ColumnOf(view, "f2rckfields")).Width, 80);
    }
    // Resizing or moving a column in one grid does the same to the other's column of that field.
    TQorGridView* lv = form->GridLocal;
    TQorGridView* sv = form->GridServer;
    lv->Column(ColumnOf(lv, "feldname")).Width = 123;
    // The resize handler is called directly with the grid and the column index; it has to find the
    // other grid's column by field, as the indexes of the two need not match.
    form->GridColumnSizeChanged(lv, ColumnOf(lv, "feldname"));
    EXPECT_EQ(sv->Column(ColumnOf(sv, "feldname")).Width, 123);
    // Were feldname already first, the move would prove nothing.
    ASSERT_NE(PlaceOf(sv, "feldname"), 0);
    int first = -1;
    for (int i = 0; i < lv->ColumnCount(); ++i)
        if (PlaceOf(lv, lv->Column(i).FieldName) == 0)
            first = i;
    ASSERT_GE(first, 0);
    // Unlike the resize, no handler is called here: the move itself has to carry over to the
    // central grid.
    lv->MoveColumn(ColumnOf(lv, "feldname"), first);
    EXPECT_EQ(PlaceOf(lv, "feldname"), 0);
    EXPECT_EQ(PlaceOf(sv, "feldname"), 0);
    // And back behind another column: the same place again.
    lv->MoveColumn(ColumnOf(lv, "feldname"), ColumnOf(lv, "modulname"), true);
    EXPECT_EQ(PlaceOf(sv, "feldname"), PlaceOf(lv, "feldname"));
}

TEST_F(SyncGridTest, TypedLettersSearchTheFocusedColumn)
{
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'Apfel', '2024-01-01'), (2, 'Birne', '2024-01-01'), "
                "(3, 'Banane', '2024-01-01')");
    TFormSyncro* form = Open();
    form->ListBoxSyncSelect->setCurrentRow(synctable_text0);
    form->BtLoadClick(form->BtLoad);
    TQorGridView* view = form->GridLocal;
    ASSERT_EQ(view->DataController().RowCount(), 3);
    view->SetFocusedRow(view->DataController().RowOfRecord(RowOf(*form->Syncro.LocalQuery, "1")));
    view->SetFocusedColumn(ColumnOf(view, "t_feld0"));
    const auto type = [&](Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(view, &press);
    };
    // Reads the current record of the query, which shows that the search moves the data set along
    // with the grid's focus.
    const auto focused = [&] { return form->Syncro.LocalQuery->FieldByName("t_feld0")->AsString(); };
    // A null text stands for either B row. Typing b and a lands on Banane; x would make "bax",
    // which no row has, and Backspace shortens the search to b, so i gives "bi" and Birne. Escape
    // must clear the search: otherwise A would extend it to "bia" and the focus would stay on
    // Birne instead of going to Apfel.
    const struct
    {
        Qt::Key key;
        const char* text;
        const char* focused; // the row's text afterwards
    } steps[] = {
        {Qt::Key_B, "b", nullptr},     // either of the two rows with B
        {Qt::Key_A, "a", "Banane"},    // "ba"
        {Qt::Key_X, "x", "Banane"},    // "bax" matches nothing: the row and "ba" stay
        {Qt::Key_Backspace, "\b", "Banane"}, // back to "b"
        {Qt::Key_I, "i", "Birne"},     // "bi"
        {Qt::Key_Escape, "\x1b", "Birne"},
        {Qt::Key_A, "A", "Apfel"},     // a fresh search, whatever the letter case
    };
    for (const auto& st : steps) {
        type(st.key, QString::fromLatin1(st.text));
        if (st.focused)
            EXPECT_EQ(focused(), st.focused) << st.text;
        else
            EXPECT_TRUE(focused().startsWith('B')) << focused().toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(SyncGridTest, SavedLayoutsAreRemovedForTheCurrentUserOnly)
{
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'lokal', '2024-01-01')");
    TFormSyncro* form = Open();
    EXPECT_FALSE(form->miAutoFilter->isChecked());
    EXPECT_TRUE(form->miAutoLayout->isChecked());
    form->ListBoxSyncSelect->setCurrentRow(synctable_text0);
    form->BtLoadClick(form->BtLoad);
    // An unusual width, so finding it again after the reload means that the stored layout was used
    // and not an automatic width.
    const int width = 77;
    form->GridLocal->Column(ColumnOf(form->GridLocal, "t_feld0")).Width = width;
    // The next load stores the local grid's layout for the user, and the load after uses it.
    form->BtLoadClick(form->BtLoad);
    // The owner is put into the statement as text. IS NOT DISTINCT FROM lets the word NULL match
    // the layouts for everybody, which a plain equals sign would never do, and rows marked
    // gl_deleted count as removed.
    const auto layouts = [&](const QString& owner) {
        return db.count(QStringLiteral("SELECT 1 FROM gridlayout g JOIN itemlist i ON i.il_id = g.gl_item WHERE i.il_group = 'TFormSyncro' "
                                       "AND g.gl_minr IS NOT DISTINCT FROM %1 AND NOT g.gl_deleted")
                            .arg(owner));
    };
    ASSERT_EQ(layouts("7"), 1);
    EXPECT_EQ(form->GridLocal->Column(ColumnOf(form->GridLocal, "t_feld0")).Width, width);
    // Another employee's layout and the layout for everybody of the same sets.
    db.exec("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (8, 'O', 'someone_else')");
    // Copies of employee 7's rows under other owners use the same gl_item, so a removal that
    // forgot the owner would take them too.
    db.exec("INSERT INTO gridlayout (gl_item, gl_minr, gl_layout) SELECT gl_item, 8, gl_layout FROM gridlayout WHERE gl_minr = 7");
    db.exec("INSERT INTO gridlayout (gl_item, gl_minr, gl_layout) SELECT gl_item, NULL, gl_layout FROM gridlayout WHERE gl_minr = 7");

    // Switching the option off and answering Yes removes the user's layouts only.
    answers.Then(mrYes);
    form->miAutoLayout->trigger();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "Layout-Speichern deaktiviert.\n\nGespeicherte Layouts jetzt löschen?\nWenn ja, dann wird zukünftig AutoWidth genutzt.");
    EXPECT_EQ(layouts("7"), 0);
    EXPECT_EQ(layouts("8"), 1);
    EXPECT_EQ(layouts("NULL"), 1);
    // Both options are the user's own.
    form->miAutoFilter->trigger();
    // The bool passed in is the opposite of the expected result for employee 7, so handing it
    // straight back would not pass. Employee 8 must not see the change.
    EXPECT_FALSE(QorDM_Gorvath()->GetCompOptionB("TFormSyncro", "SettingsPopup", "miAutoLayout", true, 7));
    EXPECT_TRUE(QorDM_Gorvath()->GetCompOptionB("TFormSyncro", "SettingsPopup", "miAutoFilter", false, 7));
    EXPECT_FALSE(QorDM_Gorvath()->GetCompOptionB("TFormSyncro", "SettingsPopup", "miAutoFilter", false, 8));
    // With the option off, a load stores nothing.
    form->BtLoadClick(form->BtLoad);
    EXPECT_EQ(layouts("7"), 0);
}

TEST_F(SyncGridTest, AutoFilterShowsTheCurrentUsersLocalRows)
{
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified, modified_by) VALUES (1, 'meins', '2024-01-01', session_user), "
                "(2, 'fremd', '2024-01-01', 'someone_else')");
    TFormSyncro* form = Open();
    // Set before the load, which is what applies the filter; switching it off below is followed by
    // a load as well.
    form->miAutoFilter->setChecked(true);
    form->ListBoxSyncSelect->setCurrentRow(synctable_text0);
    form->BtLoadClick(form->BtLoad);
    TSyncroQuery& lq = *form->Syncro.LocalQuery;
    // A filtered record is still in the query, so RowOf finds it, and only its position among the
    // shown rows turns negative.
    const auto hidden = [&](const char* id) { return form->GridLocal->DataController().FilteredPosition(RowOf(lq, id)) < 0; };
    EXPECT_FALSE(hidden("1"));
    EXPECT_TRUE(hidden("2"));
    form->miAutoFilter->setChecked(false);
    form->BtLoadClick(form->BtLoad);
    EXPECT_FALSE(hidden("2"));
}

TEST_F(SyncGridTest, ForeignTablesLabelDebugQuestionAndEditKeys)
{
    // text0 read from another database through a foreign table: the label names it.
    db.exec("CREATE EXTENSION IF NOT EXISTS postgres_fdw");
    // Defining the server and the table opens no connection; the label takes the database name
    // from the server's options, not from reading the foreign table.
    db.exec(QStringLiteral("CREATE SERVER fremd FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host 'localhost', dbname '%1', port '5432')").arg(centralName));
    db.exec("CREATE SCHEMA fremd");
    db.exec("CREATE FOREIGN TABLE fremd.text0 (t_nr integer) SERVER fremd");
    // Hook and answer must be ready before Open, because the question is asked while the window
    // comes up.
    TFormSyncro::DebuggerPresent = [] { return true; };
    answers.Then(mrYes);
    TFormSyncro* form = Open();
    EXPECT_EQ(form->lbForeignTables->text(), "ForeignTables:  text0 @" + centralName);
    EXPECT_FALSE(form->lbForeignTables->isHidden());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.startsWith("Syncho im DebugModus ausführen?"));
    EXPECT_TRUE(UImpExp::ImpExp_DBUpdateDebugMode);
    // Deleting the form has to take the global debug flag back, or later loads would keep running
    // in debug mode.
    delete form;
    EXPECT_FALSE(UImpExp::ImpExp_DBUpdateDebugMode);

    // A foreign-table read that fails hides the label.
    db.exec("DROP FUNCTION tsystem.fdw__get_server_options(varchar, OUT varchar, OUT text)");
    TFormSyncro::DebuggerPresent = [] { return false; };
    form = Open();
    EXPECT_TRUE(form->lbForeignTables->isHidden());

    // Esc and F5 in a connection edit bring its default back.
    const struct
    {
        QLineEdit* edit;
        int key;
        QString expected;
    } keys[] = {
        {form->EdSyncPort, 116, "5432"},
        {form->EdSyncDB, 27, "TAVRIN-18.08"},
        {form->EdSyncServer, 116, TFormSyncro::DefaultHost()},
    };
    // 116 is the key code of F5, 27 that of Esc and 65 that of the letter A. Each edit first gets
    // another text, so the default can only come from the key.
    for (const auto& k : keys) {
        k.edit->setText("anders");
        form->EdSyncDefaultKeyUp(k.edit, 65); // another key changes nothing
        EXPECT_EQ(k.edit->text(), "anders");
        form->EdSyncDefaultKeyUp(k.edit, k.key);
        EXPECT_EQ(k.edit->text(), k.expected);
    }
}

TEST_F(SyncGridTest, EditorJumpsAndTheUpdateScriptLink)
{
    local->exec("INSERT INTO dbupdates (upd_id, upd_bez, modified_date) VALUES ('a:1 b', 'lokal', '2024-01-01')");
    TFormSyncro* form = Open();
    form->ListBoxSyncSelect->setCurrentRow(synctable_dbupdates);
    form->EdVersion->clear();
    form->BtLoadClick(form->BtLoad);
    ASSERT_EQ(form->Syncro.LocalQuery->RecordCount(), 1);
    form->Syncro.LocalQuery->First();

    // Update scripts: the update window searches the row's script.
    form->miShowEditorClick(true);
    auto* updates = qobject_cast<TFormDBUpdates*>(UModulFunctions::FindModule(&TFormDBUpdates::staticMetaObject, false));
    ASSERT_TRUE(updates);
    EXPECT_TRUE(updates->isVisible());
    EXPECT_EQ(updates->QueryDBUpdates->FieldByName("upd_id")->AsString(), "a:1 b");

    // The link of the script on the integration server.
    db.exec("DELETE FROM settings WHERE s_vari = 'DBUpdates.CIUrl'");
    db.exec("INSERT INTO settings (s_vari, s_inha) VALUES ('DBUpdates.CIUrl', 'https://ci.example/sources/dbupdates/edit/?q=')");
    // The address is read through the settings cache, which may still hold the value from before.
    TDM1::Cache_ClearSettingCache();
    QStringList opened;
    TFormDBUpdates::OpenUrl = [&](const QString& url) { opened << url; };
    form->miCIUpdateLinkClick(true);
    // The colon in the id a:1 b becomes %3A and the blank %20, and the encoded id is appended to
    // the stored address.
    EXPECT_EQ(opened, QStringList{"https://ci.example/sources/dbupdates/edit/?q=a%3A1%20b"});
    delete updates;

    // Look-up definitions: a look-up editor over all modules, on the row's definition.
    local->exec("INSERT INTO mainmenu (mm_id, mm_text, mm_proc) VALUES (2710, 'F2-Editor', 'F2EDIT')");
    // Two definitions, with the cursor put on the second: an editor that simply stood on its first
    // row would fail the check.
    local->exec("INSERT INTO f2poss (f2_stamp, modulname, feldname, f2_modified) VALUES ('x1', 'M', 'A', '2024-01-01'), ('x2', 'M', 'B', '2024-01-01')");
    form->ListBoxSyncSelect->setCurrentRow(synctable_f2poss);
    form->BtLoadClick(form->BtLoad);
    ASSERT_TRUE(form->Syncro.LocalQuery->Locate("sync_id", "x2"));
    form->miShowEditorClick(true);
    auto* editor = qobject_cast<TF2EditForm*>(UModulFunctions::FindModule(&TF2EditForm::staticMetaObject, false));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->F2Poss->FieldByName("f2_stamp")->AsString(), "x2");
    EXPECT_EQ(editor->F2Poss->Params()[0].AsString(), "%");
    delete editor;

    // Without the main-menu row the look-up editor cannot be found.
    local->exec("DELETE FROM mainmenu WHERE mm_id = 2710");
    try {
        form->miShowEditorClick(true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Haupmenüeintrag mm_id=2710 nicht gefunden.");
    }

    // Reports: the print window on the row's report.
    local->exec("INSERT INTO reports (r_stamp, r_modul, r_detail, r_modified) VALUES ('r1', 'M', 'eins', '2024-01-01'), "
                "('r2', 'M', 'zwei', '2024-01-01')");
    form->ListBoxSyncSelect->setCurrentRow(synctable_reports);
    form->BtLoadClick(form->BtLoad);
    ASSERT_TRUE(form->Syncro.LocalQuery->Locate("sync_id", "r2"));
    form->miShowEditorClick(true);
    auto* print = qobject_cast<TPrintForm*>(UModulFunctions::FindModule(&TPrintForm::staticMetaObject, false));
    ASSERT_TRUE(print);
    EXPECT_EQ(print->QorReport1->FieldByName("r_stamp")->AsString(), "r2");
    delete print;

    // The main-menu set needs the host's main-menu window.
    local->exec("INSERT INTO mainmenu (mm_id, mm_text, mm_modified) VALUES (5, 'Menü', '2024-01-01')");
    form->ListBoxSyncSelect->setCurrentRow(synctable_mainmenu);
    form->BtLoadClick(form->BtLoad);
    // Located by mm_id because this set's sync_id is mm_stamp, which the insert above does not
    // give.
    ASSERT_TRUE(form->Syncro.LocalQuery->Locate("mm_id", 5));
    answers.Then(mrOk);
    // The message box has already told the user, so the jump ends with the silent EAbort.
    EXPECT_THROW(form->miShowEditorClick(true), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "kein Hauptmenü vorhanden");
}

TEST_F(SyncGridTest, JumpsIntoWindowsNotInTheTreeNameWhatIsMissing)
{
    // The host's main form with a main-menu window whose editor is not part of the tree.
    HauptFormAbstract main;
    // The menu and the main form live on the stack, so the application's main form is put back
    // before they go out of scope.
    TTestMenuForm menu;
    main.SetMainMenuForm(&menu);
    QorApplication::SetMainForm(&main);
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'lokal', '2024-01-01')");
    local->exec("INSERT INTO mainmenu (mm_id, mm_text, mm_modified) VALUES (5, 'Menü', '2024-01-01')");
    local->exec("INSERT INTO runtimeforms (rtf_name, rtf_modul, modified_date) VALUES ('Maske', 'M', '2024-01-01')");
    local->exec("INSERT INTO systemsqlstatement (sql_name, sql_modified) VALUES ('Abfrage', '2024-01-01')");
    local->exec("INSERT INTO f2standard (f2s_name, modified_date) VALUES ('Standard', '2024-01-01')");
    // Taken once before the loop; a case whose entry is registered is skipped, as its jump would
    // find a window rather than fail.
    const QStringList registered = LExportsHalvek::RegisteredEntries();
    const struct
    {
        TSyncroTableItems set;
        const char* entry;    // the module entry the jump starts (empty: none)
        const char* missing;  // what the error must name
    } cases[] = {
        {synctable_text0, "TRANSLATE", "TFormTranslate"},
        {synctable_f2standard, "F2STANDARD", "TFormStandardF2"},
        {synctable_systemsqlstatement, "EditTable", "TFormEditTable"},
        {synctable_runtimemorms, "", "MARBECK.M"},
        {synctable_mainmenu, "", "TFormMainMenuEdit"},
    };
    TFormSyncro* form = Open();
    int tried = 0;
    for (const auto& c : cases) {
        // A window that is in the tree by now is tested with it.
        if (*c.entry && registered.contains(QString::fromLatin1(c.entry)))
            continue;
        form->ListBoxSyncSelect->setCurrentRow(c.set);
        form->BtLoadClick(form->BtLoad, lmLoadAll);
        ASSERT_GE(form->Syncro.LocalQuery->RecordCount(), 1) << c.missing;
        form->Syncro.LocalQuery->First();
        // Measured for each case, because the depth is a shared counter and only the difference
        // matters: a jump that throws must leave it as it was.
        const int hourGlass = TDM1::HourGlassDepth();
        try {
            form->miShowEditorClick(true);
            ADD_FAILURE() << "no error for " << c.missing;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.missing))) << e.Message().toStdString();
            if (*c.entry)
                EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.entry))) << e.Message().toStdString();
        }
        // The hour-glass is off again whatever happened.
        EXPECT_EQ(TDM1::HourGlassDepth(), hourGlass) << c.missing;
        ++tried;
    }
    EXPECT_GE(tried, 2); // the form designer and the menu editor lie outside the tree for good
    // Only the main-menu case reaches EditCurrentEntry, and its call is counted although the jump
    // ends in an error.
    EXPECT_EQ(menu.edits, 1);
    QorApplication::SetMainForm(mainForm);
    delete form;
}

TEST_F(SyncGridTest, ClosingAfterAMenuDownloadRefreshesTheMainMenuAndRemovesOwnBlobFiles)
{
    HauptFormAbstract main;
    TTestMenuForm menu;
    main.SetMainMenuForm(&menu);
    QorApplication::SetMainForm(&main);
    menu.SqlMainMenu();
    const int before = menu.SqlMainMenu()->RecordCount();
    central->exec("INSERT INTO mainmenu (mm_id, mm_text, mm_modified) VALUES (900, 'Zentral', '2024-01-01')");

    // The temporary folder: a .blob file of the user's own, one of another kind, and a link.
    QTemporaryDir temp;
    // Path_Temp belongs to the session and outlives the test, so it is put back before the
    // temporary folder disappears.
    const QString saved = UQorRtl::Constants::CurrentSession_UConstants()->Path_Temp;
    UQorRtl::Constants::CurrentSession_UConstants()->Path_Temp = temp.path() + u'/';
    // Capital letters in the ending: the clean-up must match .blob in either letter case.
    QFile own(temp.filePath("a.BLOB"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    QFile other(temp.filePath("b.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // The link's target lies in another folder. Closing the window may not follow the link and
    // remove the file behind it.
    QTemporaryDir outside;
    QFile target(outside.filePath("c.blob"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), temp.filePath("link.blob")));

    TFormSyncro* form = Open();
    form->ListBoxSyncSelect->setCurrentRow(synctable_mainmenu);
    form->BtLoadClick(form->BtLoad);
    ASSERT_EQ(form->Syncro.ServerQuery->RecordCount(), 1);
    form->UpOrDownLoad(tkDownload);
    ASSERT_EQ(local->text("SELECT mm_text FROM mainmenu WHERE mm_id = 900"), "Zentral");
    // Closing does both jobs: it reloads the main menu after a download of that set, and deletes
    // the user's .blob files from the temporary folder.
    form->close();
    EXPECT_EQ(menu.SqlMainMenu()->RecordCount(), before + 1);
    EXPECT_FALSE(QFile::exists(temp.filePath("a.BLOB")));
    EXPECT_TRUE(QFile::exists(temp.filePath("b.txt")));
    EXPECT_TRUE(QFile::exists(target.fileName()));
    UQorRtl::Constants::CurrentSession_UConstants()->Path_Temp = saved;
    QorApplication::SetMainForm(mainForm);
    delete form;
}
