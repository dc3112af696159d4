// The grid control on a real database: the active-view rule, the F2 definitions of a
// module, the navigator's button set, the search routine, the find panel in grid mode,
// the text and code editors, posting when the focus leaves, popup menus and the font rule.
#include "GridControlFixture.h"

#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/UFastSearch.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/grid/GridBandedView.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace {

using GridControlTest = GridControlDbTest;

TEST_F(GridControlTest, APlainActiveViewIsNoGrid)
{
    TQorDBGrid2 grid;
    grid.setObjectName(QStringLiteral("grdPlain"));
    auto* plain = new QWidget();
    grid.AddView(plain);
    // The argument says how to report that no banded view is active: true gives null, false raises
    // an error that names the grid. While designing, false gives null too.
    EXPECT_EQ(grid.MyGrid(true), nullptr);
    try {
        grid.MyGrid(false);
        FAIL() << "no error without a banded view";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("grdPlain.MyGrid: Result = nil"))) << e.Message().toStdString();
    }
    // These two queries answer false without a banded view instead of raising MyGrid's error.
    EXPECT_FALSE(grid.FindPanelVisible());
    EXPECT_FALSE(grid._Navigator());
    grid.Designing = true;
    EXPECT_EQ(grid.MyGrid(false), nullptr);
    // Painted while designed, the plain view gives way to the system's banded view.
    grid.resize(200, 100);
    grid.show();
    grid.grab();
    auto* replaced = qobject_cast<TQorGridView*>(grid.ActiveView());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->objectName(), QStringLiteral("grdPlain_View0"));
    EXPECT_EQ(grid.Views().size(), 1);
}

TEST_F(GridControlTest, LoadF2TurnsColumnsIntoLookUpAndFastSearchColumns)
{
    db.exec(QStringLiteral("INSERT INTO f2standard (f2s_name, f2s_query) VALUES ('std1', 'SELECT shared')"));
    // Column a has a fast-search and a look-up definition. The row for b differs in case from the
    // real names and must still match. Column c's fast search refers to the shared query std1,
    // which overrides its own. For d one row is deleted and the other belongs to another module,
    // so d must get no button.
    db.exec(QStringLiteral(
        "INSERT INTO f2poss (modulname, feldname, fastf2, f2_query, f2_standard, f2_deleted) VALUES "
        " ('O''Hara', 'tvMaina', true, 'SELECT own a', NULL, false),"
        " ('O''Hara', 'tvMaina', false, 'SELECT look a', NULL, false),"
        " ('o''hara', 'TVMAINB', false, 'SELECT look b', NULL, false),"
        " ('O''Hara', 'tvMainc', true, 'SELECT own c', 'std1', false),"
        " ('O''Hara', 'tvMainc', false, 'SELECT look c', NULL, false),"
        " ('O''Hara', 'tvMaind', false, 'SELECT look d', NULL, true),"
        " ('Other', 'tvMaind', false, 'SELECT other', NULL, false)"));
    TGridOnForm f;
    // The apostrophe would end a string literal early if the name were pasted into the SQL text.
    f.form->F2ModuleName = QStringLiteral("O'Hara");
    auto buttons = [](const QVariantList& kinds) {
        QVariantList list;
        for (const QVariant& k : kinds)
            list << QVariantMap{{QStringLiteral("Kind"), k}, {QStringLiteral("Visible"), true}};
        return list;
    };
    TGridColumn& a = *f.main->ColumnByFieldName(QStringLiteral("a"));
    a.Editor.Kind = QStringLiteral("blob");
    // Two buttons, the first not a drop-down, so LoadF2 appends a third; column c below starts
    // with a drop-down and gets none.
    a.Editor.Properties[QStringLiteral("Buttons")] = buttons({QStringLiteral("glyph"), QStringLiteral("ellipsis")});
    TGridColumn& c = *f.main->ColumnByFieldName(QStringLiteral("c"));
    c.Editor.Kind = QStringLiteral("button");
    c.Editor.Properties[QStringLiteral("Buttons")] = buttons({QStringLiteral("down")});
    f.grid->LoadF2();

    // The last fast-search column in column order wins, with its shared query.
    EXPECT_EQ(f.grid->FastSearchColumn, QStringLiteral("tvMainc"));
    EXPECT_EQ(f.grid->FastSearchSQL, QStringLiteral("SELECT shared"));

    auto kinds = [](const TGridColumn& col) {
        QStringList list;
        for (const QVariant& b : col.Editor.Properties.value(QStringLiteral("Buttons")).toList())
            list << b.toMap().value(QStringLiteral("Kind")).toString();
        return list;
    };
    EXPECT_EQ(kinds(a), (QStringList{"glyph", "ellipsis", "down"}));
    // A blob editor gets its handler under OnInitPopup, whereas b, turned into a button editor,
    // gets one under OnButtonClick with the form stored beside it.
    EXPECT_EQ(a.Editor.Properties.value(QStringLiteral("OnInitPopup")).toString(), QStringLiteral("FieldEditTxtBtClick"));
    const TGridColumn& b = *f.main->ColumnByFieldName(QStringLiteral("b"));
    EXPECT_EQ(b.Editor.Kind, QStringLiteral("button"));
    EXPECT_EQ(kinds(b), QStringList{"down"});
    EXPECT_EQ(b.Editor.Properties.value(QStringLiteral("OnButtonClick")).toString(),
              QStringLiteral("TQorColumnHandler.F2ButtonCode"));
    EXPECT_EQ(b.Editor.Properties.value(QStringLiteral("OnButtonClickObject")).value<QObject*>(), f.form);
    EXPECT_EQ(kinds(c), QStringList{"down"}); // the first button is a drop-down already
    const TGridColumn& d = *f.main->ColumnByFieldName(QStringLiteral("d"));
    EXPECT_NE(d.Editor.Kind, QStringLiteral("button")); // only a deleted definition
    EXPECT_TRUE(d.Editor.Properties.value(QStringLiteral("Buttons")).toList().isEmpty());
}

// Serves as a click routine that does nothing; the test needs an address to set, not a look-up.
void NoF2(QObject*, QObject*, int) {}

TEST_F(GridControlTest, LoadF2GivesPlainLookUpColumnsInitialisedButtonEdits)
{
    db.exec(QStringLiteral("INSERT INTO f2poss (modulname, feldname, fastf2, f2_query, f2_deleted) VALUES "
                           " ('Kasse', 'tvMaina', false, 'SELECT 1', false), ('Kasse', 'tvMainb', false, 'SELECT 2', false),"
                           " ('Kasse', 'tvMainc', false, 'SELECT 3', false), ('Kasse', 'tvMaind', false, 'SELECT 4', false)"));
    struct Case
    {
        const char* field;
        const char* kind;   // the editor before LoadF2 ("" = no properties)
        const char* mask;
        bool editable;
        const char* cls;    // the properties class after LoadF2
        int showEditButtons;
    };
    // Mask and editability decide the result. An editor without a mask becomes a button edit,
    // while "000" in c keeps its mask editor and gets no button. ShowEditButtons ends as 1 for the
    // columns that are not editable, b and d, and as 0 for a and c.
    const Case cases[] = {
        {"a", "", "", true, "TcxButtonEditProperties", 0},
        {"b", "mask", "", false, "TcxButtonEditProperties", 1}, // empty mask: a button edit, never-buttons kept for read-only
        {"c", "mask", "000", true, "", 0},                        // a real mask stays
        {"d", "", "", false, "TcxButtonEditProperties", 1},
    };
    // F2ButtonCode is shared by the whole program, so the old value is put back on leaving the
    // test, also when an ASSERT returns early.
    struct TRestore
    {
        TQorColumnHandler::TButtonClickCode saved = TQorColumnHandler::F2ButtonCode;
        ~TRestore() { TQorColumnHandler::F2ButtonCode = saved; }
    } restore;
    TQorColumnHandler::F2ButtonCode = &NoF2;
    TGridOnForm f;
    f.form->F2ModuleName = QStringLiteral("Kasse");
    for (const Case& c : cases) {
        TGridColumn& col = *f.main->ColumnByFieldName(QLatin1String(c.field));
        // Clears whatever CreateAllColumns set up, so each case starts from exactly the editor it
        // names.
        col.Editor = TGridEditorDescription();
        if (*c.kind) {
            col.Editor.Kind = QLatin1String(c.kind);
            col.Editor.Properties[QStringLiteral("EditMask")] = QLatin1String(c.mask);
        }
        col.Editable = c.editable;
    }
    f.grid->LoadF2();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const TGridColumn& col = *f.main->ColumnByFieldName(QLatin1String(c.field));
        EXPECT_EQ(col.Editor.Properties.value(QStringLiteral("Class")).toString(), QLatin1String(c.cls));
        EXPECT_EQ(col.ShowEditButtons, c.showEditButtons);
        const QVariantList buttons = col.Editor.Properties.value(QStringLiteral("Buttons")).toList();
        if (*c.cls) {
            // The idle glyph of fresh button-edit properties is gone; the look-up button remains.
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0].toMap().value(QStringLiteral("Kind")).toString(), QStringLiteral("down"));
            EXPECT_EQ(col.Editor.Kind, QStringLiteral("button"));
            EXPECT_TRUE(TQorColumnHandler::HasF2ButtonCode(col));
        } else {
            EXPECT_EQ(col.Editor.Kind, QStringLiteral("mask"));
            EXPECT_TRUE(buttons.isEmpty());
        }
    }
}

// No F2 definition is stored and no module name set, yet LoadF2 still adjusts the view. It works
// on the active view, so each view is activated before its call.
TEST_F(GridControlTest, LoadF2HidesEditButtonsOfAViewThatDoesNotEdit)
{
    TGridOnForm f(true);
    f.detail->Options().Editing = false;
    f.grid->SetActiveView(f.detail);
    f.grid->LoadF2();
    EXPECT_EQ(f.detail->Options().ShowEditButtons, 0);
    f.grid->SetActiveView(f.main);
    f.grid->LoadF2();
    EXPECT_EQ(f.main->Options().ShowEditButtons, 1);
}

TEST_F(GridControlTest, ColumnHandlerReadsTheDataSourceTheViewIsBoundTo)
{
    TGridOnForm f;
    TQorGridViewColumnHandler* handler = f.main->ColumnHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Query(), &f.source);
    TDataSource other;
    other.SetDataSet(&f.cds);
    // The handler was fetched once and must follow each rebinding, so it cannot hold on to the
    // source it first saw. other goes out of scope before f, and by then the view is unbound from
    // it.
    f.main->SetDataSource(&other);
    EXPECT_EQ(handler->Query(), &other);
    f.main->SetDataSource(nullptr);
    EXPECT_EQ(handler->Query(), nullptr);
}

// Sends press and release directly, so the widget has handled both on return. Typed letters come
// from text, not from the key code, which is how a capital arrives without Shift.
void KeyTo(QWidget* to, Qt::Key key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

TEST_F(GridControlTest, FastSearchFillsThePopupFromThreeCharactersAndPagesIntoTheEditor)
{
    db.exec(QStringLiteral("CREATE TABLE fsart (nr text PRIMARY KEY)"));
    db.exec(QStringLiteral("INSERT INTO fsart VALUES ('ABC1'), ('ABC2'), ('ABC3'), ('XY')"));
    TGridOnForm f;
    f.grid->FastSearchColumn = QStringLiteral("tvMainb");
    // Self receives the text typed so far; with "ABC" the pattern is "ABC%", which finds ABC1 to
    // ABC3 and leaves out XY.
    f.grid->FastSearchSQL = QStringLiteral("SELECT nr FROM fsart WHERE nr LIKE :Self || '%' ORDER BY nr");
    f.form->show();
    // DoEnter prepares the popup form, so column and query are set before it.
    f.grid->DoEnter();
    ASSERT_NE(f.grid->FastSearchForm, nullptr);
    TFormFastSearch* popup = f.grid->FastSearchForm;
    f.main->SetFocusedRow(0);
    f.main->SetFocusedColumn(f.main->ColumnIndex(f.main->ColumnByFieldName(QStringLiteral("b"))));
    ASSERT_TRUE(f.main->ShowEditor());
    auto* edit = qobject_cast<QLineEdit*>(f.main->Editor());
    ASSERT_NE(edit, nullptr);

    // Two characters do not search yet; the third does.
    KeyTo(edit, Qt::Key_A, QStringLiteral("A"));
    KeyTo(edit, Qt::Key_B, QStringLiteral("B"));
    // The first letter replaced the cell's "eins", and typing put the dataset into edit mode.
    EXPECT_EQ(edit->text(), QStringLiteral("AB"));
    EXPECT_EQ(f.cds.State(), dsEdit);
    EXPECT_FALSE(popup->isVisible());
    // -1 means that no search belongs to a record yet; after the third letter it is the number of
    // the record being edited.
    EXPECT_EQ(f.grid->FastSearchRow, -1);
    KeyTo(edit, Qt::Key_C, QStringLiteral("C"));
    ASSERT_TRUE(popup->isVisible()) << errors.join('\n').toStdString();
    auto* query = qobject_cast<TQorQuery2*>(f.grid->FastSearchQuery->DataSetOf());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->ParamByName(QStringLiteral("Self")).AsString(), QStringLiteral("ABC"));
    // The configured query has no LIMIT, so the search has to add one, and not one per keystroke.
    EXPECT_EQ(query->SQL().count(QStringLiteral("LIMIT"), Qt::CaseInsensitive), 1);
    EXPECT_EQ(query->RecordCount(), 3);
    EXPECT_EQ(f.grid->FastSearchRow, f.cds.RecNo());
    EXPECT_EQ(f.grid->FastSearchLastText, QStringLiteral("ABC"));

    // Up and Down page through the popup into the editor: the first key takes the current row.
    const struct
    {
        Qt::Key key;
        const char* text;
    } pages[] = {{Qt::Key_Down, "ABC1"}, {Qt::Key_Down, "ABC2"}, {Qt::Key_Down, "ABC3"}, {Qt::Key_Down, "ABC3"},
                 {Qt::Key_Up, "ABC2"}, {Qt::Key_Up, "ABC1"}};
    // The fourth Down finds no further row and stays on ABC3, so the first Up leads to ABC2.
    for (const auto& p : pages) {
        KeyTo(edit, p.key);
        EXPECT_EQ(edit->text(), QLatin1String(p.text));
        // The picked text is selected, so the next typed letter replaces it.
        EXPECT_EQ(edit->selectedText(), QLatin1String(p.text));
        // QLineEdit clears the modified flag when its text is set from code, so paging has to set
        // it again.
        EXPECT_TRUE(edit->isModified());
        EXPECT_EQ(f.grid->FastSearchLastText, QLatin1String(p.text));
        EXPECT_EQ(f.main->FocusedRow(), 0); // the grid's focus stays on the row
        EXPECT_TRUE(f.main->Editing());
    }
    // Another record hides the popup; the editor posted the picked text on the way.
    f.main->SetFocusedRow(1);
    EXPECT_FALSE(popup->isVisible());
    // The dataset now stands on record 2, whose own text is untouched; the picked text is found on
    // the record left behind.
    EXPECT_EQ(f.cds.FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("zwei"));
    f.cds.First();
    EXPECT_EQ(f.cds.FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("ABC1"));
    f.main->SetFocusedRow(0);
    ASSERT_TRUE(f.main->ShowEditor());
    // Fetched anew, because the editor from before belonged to the edit that has ended.
    edit = qobject_cast<QLineEdit*>(f.main->Editor());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // For capital Latin letters the Qt key code equals the Unicode value, so the cast gives the
    // right key.
    for (QChar ch : QStringLiteral("ABC"))
        KeyTo(edit, Qt::Key(ch.unicode()), QString(ch));
    ASSERT_TRUE(popup->isVisible());
    KeyTo(edit, Qt::Key_Down);
    // A row clicked in the popup goes into the editor; Enter posts it.
    QTableView* list = popup->FastSearchGrid();
    // The click handler takes the current row, so row 1 is made current before it is called: ABC2.
    list->setCurrentIndex(list->model()->index(1, 0));
    popup->FastSearchGridClick();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("ABC2"));
    EXPECT_EQ(f.grid->FastSearchLastText, QStringLiteral("ABC2"));
    KeyTo(edit, Qt::Key_Return);
    EXPECT_EQ(f.cds.FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("ABC2"));
    // Another column hides the popup and searches nothing.
    f.main->SetFocusedColumn(f.main->ColumnIndex(f.main->ColumnByFieldName(QStringLiteral("c"))));
    ASSERT_TRUE(f.main->ShowEditor());
    edit = qobject_cast<QLineEdit*>(f.main->Editor());
    // Four letters, past the three that start a search in the fast-search column.
    for (QChar ch : QStringLiteral("ABCD"))
        KeyTo(edit, Qt::Key(ch.unicode()), QString(ch));
    EXPECT_FALSE(popup->isVisible());
    // Errors inside event handlers are gathered rather than thrown, so the test would not notice
    // them without this check.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(GridControlTest, FastSearchPopupGoesAboveACellWhenItDoesNotFitBelow)
{
    db.exec(QStringLiteral("CREATE TABLE fsart (nr text PRIMARY KEY)"));
    db.exec(QStringLiteral("INSERT INTO fsart VALUES ('ABC1'), ('ABC2')"));
    TGridOnForm f;
    // Fills the list up to 40 rows, too many for a grid 400 pixels high, so the second pass finds
    // a row near the bottom edge.
    for (int i = 4; i <= 40; ++i)
        f.cds.AppendRecord({i, QStringLiteral("row%1").arg(i), QString(), 0.5});
    f.grid->FastSearchColumn = QStringLiteral("tvMainb");
    f.grid->FastSearchSQL = QStringLiteral("SELECT nr FROM fsart WHERE nr LIKE :Self || '%' ORDER BY nr");
    f.form->show();
    f.grid->DoEnter();
    ASSERT_NE(f.grid->FastSearchForm, nullptr);
    TFormFastSearch* popup = f.grid->FastSearchForm;
    const int col = f.main->ColumnIndex(f.main->ColumnByFieldName(QStringLiteral("b")));
    for (const bool nearBottom : {false, true}) {
        SCOPED_TRACE(nearBottom);
        // The pass before left an open editor and an edited record; both are dropped before
        // another row is tried.
        f.main->HideEditor(false);
        f.cds.Cancel();
        int row = 0;
        if (nearBottom) // the last row whose cell lies wholly inside the grid
            for (int r = 0; r < 40; ++r) {
                // An empty rectangle marks a row that is off screen. Later matches overwrite
                // earlier ones, so the lowest row that fits remains. The position is mapped into
                // the grid, as the popup is placed in grid coordinates.
                const QRect cell = f.main->CellRect(r, col);
                if (!cell.isEmpty() && f.main->viewport()->mapTo(f.grid, cell.bottomLeft()).y() < f.grid->height() - 2)
                    row = r;
            }
        f.main->SetFocusedRow(row);
        f.main->SetFocusedColumn(col);
        ASSERT_TRUE(f.main->ShowEditor());
        auto* edit = qobject_cast<QLineEdit*>(f.main->Editor());
        for (QChar ch : QStringLiteral("ABC"))
            KeyTo(edit, Qt::Key(ch.unicode()), QString(ch));
        ASSERT_TRUE(popup->isVisible());
        const QRect cell = f.main->CellRect(row, col);
        const QPoint cellInGrid = f.main->viewport()->mapTo(f.grid, cell.topLeft());
        EXPECT_EQ(popup->x(), cellInGrid.x());
        // With a cell at y = 300, 20 pixels high, and a popup of 150, above means 300 + 20 - 150 -
        // 20 = 150, so the popup ends at the cell's top edge; below would be 323.
        if (nearBottom)
            EXPECT_EQ(popup->y(), cellInGrid.y() + 20 - popup->height() - cell.height());
        else
            EXPECT_EQ(popup->y(), cellInGrid.y() + 23);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(GridControlTest, NavigatorShowsExactlyTheFiveButtons)
{
    TGridOnForm f;
    f.form->show();
    f.grid->SetNavigator(true);
    ASSERT_TRUE(f.grid->_Navigator());
    QList<TNavigateBtn> shown;
    // isVisibleTo asks about the button itself, whatever state the windows above it are in. The
    // list comes out in the order of TNavigateBtn, and the comparison fixes the exact set.
    for (int k = 0; k < TNavigatorBar::ButtonKinds; ++k)
        if (f.grid->DBNav()->Button(TNavigateBtn(k))->isVisibleTo(f.grid->DBNav()))
            shown << TNavigateBtn(k);
    EXPECT_EQ(shown, (QList<TNavigateBtn>{nbInsert, nbDelete, nbPost, nbCancel, nbRefresh}));
    EXPECT_EQ(f.grid->DBNav()->DataSource(), &f.source);
    f.grid->SetNavigator(false);
    EXPECT_FALSE(f.grid->_Navigator());
}

TEST_F(GridControlTest, SearchRoutineFindsDisplayTextsAndSkipsHiddenColumns)
{
    struct Case
    {
        const char* text;
        bool matchCase;
        bool down;
        bool onlyVisible;
        bool hideC;
        int start;
        int expectedRow; // -1: nothing found
    };
    // The search begins next to the start row and does not wrap: from row 0, "apfel" skips "Apfel"
    // and finds "apfelmus" in row 2, while with matching case "Apfel" finds nothing. Searching up
    // from row 2 reaches "eins" in row 0; up from row 0 there is nothing left.
    const Case cases[] = {
        {"apfel", false, true, true, false, 0, 2},  {"Apfel", true, true, true, false, 0, -1},
        {"apfel", false, true, true, true, 0, -1},  {"apfel", false, true, false, true, 0, 2},
        {"APFEL", true, true, false, true, 0, -1},  {"eins", false, false, true, false, 2, 0},
        {"zwei", false, false, true, false, 0, -1},
    };
    TGridOnForm f;
    for (const Case& c : cases) {
        f.main->ColumnByFieldName(QStringLiteral("c"))->Visible = !c.hideC;
        // Visible is set straight on the column, so the view is told before the search looks at
        // its columns.
        f.main->ItemsChanged();
        f.main->SetFocusedRow(c.start);
        QObject* hit = f.grid->FindNextData(QString::fromLatin1(c.text), c.matchCase, c.down, c.onlyVisible, false, nullptr);
        EXPECT_EQ(hit != nullptr, c.expectedRow >= 0) << c.text;
        // A failed search leaves the focus where it started.
        EXPECT_EQ(f.main->FocusedRow(), c.expectedRow >= 0 ? c.expectedRow : c.start) << c.text;
    }
}

TEST_F(GridControlTest, FindPanelAsksBeforeLoadingAllRowsInGridMode)
{
    TGridOnForm f;
    f.form->show();
    f.main->DataController().SetGridMode(true);
    // The answer is queued before the call, since the question is answered inside it. 7 refuses:
    // no panel, and grid mode stays. 6 agrees: grid mode ends and the panel shows.
    answers.Then(7);
    f.grid->FindPanelShow(true);
    EXPECT_FALSE(f.grid->FindPanelVisible());
    EXPECT_TRUE(f.main->DataController().GridMode());
    answers.Then(6);
    f.grid->FindPanelShow(true);
    EXPECT_TRUE(f.grid->FindPanelVisible());
    EXPECT_FALSE(f.main->DataController().GridMode());
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_TRUE(answers.shown[0].Text.startsWith(QStringLiteral("MyGrid.DataController.DataModeController.GridMode")));
    // The filter ignores case: "birne" leaves the one record with "Birne".
    f.grid->SetFullTextFilter(QStringLiteral("birne"));
    EXPECT_EQ(f.grid->GetFullTextFilter(), QStringLiteral("birne"));
    EXPECT_EQ(f.main->DataController().RowCount(), 1);
}

// The text and code editors over a dataset with a memo, its rich-text companion and a
// labelled note.
class GridEditorTest : public GridControlDbTest
{
protected:
    void SetUp() override
    {
        GridControlDbTest::SetUp();
        memos.FieldDefs().Add(QStringLiteral("memo"), ftMemo);
        memos.FieldDefs().Add(QStringLiteral("memo_rtf"), ftMemo);
        memos.FieldDefs().Add(QStringLiteral("note"), ftMemo);
        memos.CreateDataSet();
        memos.FieldByName(QStringLiteral("note"))->SetDisplayLabel(QStringLiteral("Notiz"));
        memoSource.SetDataSet(&memos);
        f.main->SetDataSource(&memoSource);
        // The form came with columns a to d. Deleting index 0 repeatedly moves the rest up until
        // none is left; then the memo fields get their columns.
        while (f.main->ColumnCount())
            f.main->DeleteColumn(0);
        f.main->CreateAllColumns();
        QorDBControls::GetMemoFormConstructor = [](QObject* owner) { return new TAbstractMemoForm(owner); };
        // Records the call as "name|text|readOnly|isRtf|cursor" and hands back the prepared texts,
        // even when accept is false. A cancelled edit therefore delivers changed text, and the
        // grid has to be the one that ignores it.
        RtlDialog::FEditText2 = [this](const QString& name, QString& text, QString& rtf, bool readOnly, bool isRtf, QChar,
                                       int cursor, bool) {
            calls << QStringLiteral("%1|%2|%3|%4|%5").arg(name, text).arg(readOnly).arg(isRtf).arg(cursor);
            text = newText;
            rtf = newRtf;
            return accept;
        };
        RtlDialog::FEditSql = [this](QObject*, bool readOnly, const QString& language) {
            calls << language + u'|' + QString::number(readOnly);
            return true;
        };
    }
    void TearDown() override
    {
        // The hooks are global and two of them capture this, so they are cleared before the
        // fixture goes.
        QorDBControls::GetMemoFormConstructor = nullptr;
        RtlDialog::FEditText2 = nullptr;
        RtlDialog::FEditSql = nullptr;
        GridControlDbTest::TearDown();
    }
    void Focus(const QString& field)
    {
        f.main->SetFocusedRow(0);
        f.main->SetFocusedColumn(f.main->ColumnIndex(f.main->ColumnByFieldName(field)));
    }
    // Declared ahead of f, so dataset and source are destroyed after the form whose view reads
    // them.
    TClientDataSet memos;
    TDataSource memoSource;
    TGridOnForm f;
    QStringList calls;
    QString newText;
    QString newRtf;
    bool accept = true;
};

// The click handler ends with EAbort after success, cancel and refusal alike, so the outcome is
// read from the fields and the recorded calls.
TEST_F(GridEditorTest, TextButtonWritesPlainTextAndAlwaysEndsSilently)
{
    // No record and no insert: nothing is shown.
    EXPECT_THROW(f.grid->FieldEditTxtBtClick(nullptr), EAbort);
    EXPECT_TRUE(calls.isEmpty());

    memos.AppendRecord({QStringLiteral("alt"), QVariant(), QStringLiteral("n")});
    Focus(QStringLiteral("memo"));
    newText.clear();
    // With no plain text returned, the memo's text is taken from the rich text, which itself goes
    // to memo_rtf.
    newRtf = TavrinUtils::RTFFromString(QStringLiteral("Hallo Welt"));
    EXPECT_THROW(f.grid->FieldEditTxtBtClick(nullptr), EAbort);
    // Editable (0) and in rich-text mode (1), because memo has its companion memo_rtf; note has
    // none and is shown with 0 further down.
    EXPECT_EQ(calls.value(0), QStringLiteral("memo|alt|0|1|99999"));
    EXPECT_EQ(f.grid->MemoForm()->windowTitle(), QStringLiteral("Zusatztext  ~ memo"));
    EXPECT_EQ(memos.FieldValue(QStringLiteral("memo")).toString(), QStringLiteral("Hallo Welt"));
    EXPECT_TRUE(memos.FieldValue(QStringLiteral("memo_rtf")).toString().startsWith(QStringLiteral("{\\rtf")));

    // With both texts empty the field becomes null, not an empty text.
    newText.clear();
    newRtf.clear();
    EXPECT_THROW(f.grid->FieldEditTxtBtClick(nullptr), EAbort);
    EXPECT_TRUE(memos.FieldByName(QStringLiteral("memo"))->IsNull());

    Focus(QStringLiteral("note"));
    newText = QStringLiteral("neu");
    accept = false; // Cancel in the editor changes nothing
    EXPECT_THROW(f.grid->FieldEditTxtBtClick(nullptr), EAbort);
    EXPECT_EQ(f.grid->MemoForm()->windowTitle(), QStringLiteral("Notiz"));
    EXPECT_EQ(memos.FieldValue(QStringLiteral("note")).toString(), QStringLiteral("n"));

    accept = true;
    memos.FieldByName(QStringLiteral("note"))->SetReadOnly(true);
    EXPECT_THROW(f.grid->FieldEditTxtBtClick(nullptr), EAbort);
    EXPECT_TRUE(calls.last().contains(QStringLiteral("|1|0|99999"))); // shown read-only
    // accept is true and "neu" comes back, yet the read-only field keeps "n".
    EXPECT_EQ(memos.FieldValue(QStringLiteral("note")).toString(), QStringLiteral("n"));
}

TEST_F(GridEditorTest, CodeButtonsOpenTheCodeEditorInTheirLanguage)
{
    memos.AppendRecord({QStringLiteral("SELECT 1"), QVariant(), QVariant()});
    Focus(QStringLiteral("memo"));
    // Plain functions, not member-function pointers: GCC 12's vptr check of a call through
    // a member-function pointer reads an unset stack slot in the sanitized build.
    using THandler = void (*)(TQorDBGrid2&);
    const std::pair<THandler, const char*> handlers[] = {
        {[](TQorDBGrid2& g) { g.FieldEditSqlBtClick(nullptr); }, ""},
        {[](TQorDBGrid2& g) { g.FieldEditPasBtClick(nullptr); }, "PAS"},
        {[](TQorDBGrid2& g) { g.FieldEditDfmBtClick(nullptr); }, "DFM"},
        {[](TQorDBGrid2& g) { g.FieldEditPyBtClick(nullptr); }, "PY"},
        {[](TQorDBGrid2& g) { g.FieldEditXmlBtClick(nullptr); }, "XML"},
        {[](TQorDBGrid2& g) { g.FieldEditIniBtClick(nullptr); }, "INI"},
        {[](TQorDBGrid2& g) { g.FieldEditTxt2BtClick(nullptr); }, "TXT"},
    };
    for (const auto& [handler, language] : handlers) {
        // Cleared per handler, so the list proves that one click opens one editor. The 0 says that
        // the text may be edited.
        calls.clear();
        EXPECT_THROW(handler(*f.grid), EAbort);
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(language) + QStringLiteral("|0")});
    }
}

TEST_F(GridControlTest, LeavingTheGridPostsAfterAskingTheBusinessDataset)
{
    db.exec(QStringLiteral("CREATE TABLE gc_items (dbrid serial PRIMARY KEY, name text)"));
    db.exec(QStringLiteral("INSERT INTO gc_items (name) VALUES ('alt')"));
    struct Case
    {
        int answer;
        bool dialog;
        const char* stored;
    };
    // Answer 6 posts "neu", 7 drops the edit and "alt" stays. With the dialog switched off "neu"
    // is posted without a question, although the dataset is set to ask before a post.
    const Case cases[] = {{6, true, "neu"}, {7, true, "alt"}, {0, false, "neu"}};
    for (const Case& c : cases) {
        db.exec(QStringLiteral("UPDATE gc_items SET name = 'alt'"));
        TGridOnForm f;
        auto* business = new TQorClass(f.form);
        business->SetSql(QStringLiteral("SELECT dbrid, name FROM gc_items"));
        business->FSetSqlTable(QStringLiteral("gc_items"));
        business->_AskBeforePost = true;
        business->OpenTable();
        f.main->SetDataSource(business);
        f.grid->_AutoPostOnExit_Dialog = c.dialog;
        business->Edit();
        business->SetValue(QStringLiteral("name"), QStringLiteral("neu"));
        // An answer is queued just when a question is due; one left over would fail TearDown.
        if (c.dialog)
            answers.Then(c.answer);
        f.grid->DoExit();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM gc_items")).toString(), QString::fromLatin1(c.stored));
        // Editing is over in each case, also after a refusal.
        EXPECT_FALSE(business->FInEdit());
    }
}

TEST_F(GridControlTest, PopupMenusFollowTheGridUnlessAViewHasItsOwn)
{
    TGridOnForm f(true);
    TPopupMenu gridMenu;
    TPopupMenu ownMenu;
    TPopupMenu nextMenu;
    f.grid->SetPopupMenu(&gridMenu);
    EXPECT_EQ(f.grid->GetPopupMenu(), &gridMenu);
    EXPECT_EQ(f.grid->ViewPopupMenu(f.main), &gridMenu);
    f.grid->SetViewPopupMenu(f.detail, &ownMenu);
    // main has no menu of its own and switches to the new one; detail keeps its own.
    f.grid->SetPopupMenu(&nextMenu);
    EXPECT_EQ(f.grid->ViewPopupMenu(f.main), &nextMenu);
    EXPECT_EQ(f.grid->ViewPopupMenu(f.detail), &ownMenu);

    // A right click on a cell pops the view's menu up for that view.
    QStringList popped;
    // Replaces the showing of menus, so no real menu opens and waits for input. The handler refers
    // to locals of this test, so it is removed again after the click.
    TPopupMenu::SetShowMenu([&](QMenu&, const QPoint&) { popped << QStringLiteral("shown"); });
    nextMenu.OnPopup = [&](QObject*) { popped << nextMenu.PopupComponent()->objectName(); };
    f.form->show();
    const QRect cell = f.main->CellRect(0, 0);
    ASSERT_FALSE(cell.isEmpty());
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), f.main->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(f.main->viewport(), &event);
    TPopupMenu::SetShowMenu(nullptr);
    // OnPopup runs first and already sees the clicked view as PopupComponent.
    EXPECT_EQ(popped, (QStringList{"tvMain", "shown"}));

    // Entering a grid with a menu shows the hand cursor.
    EXPECT_NE(f.grid->cursor().shape(), Qt::PointingHandCursor);
    f.grid->DoEnter();
    EXPECT_EQ(f.grid->cursor().shape(), Qt::PointingHandCursor);

    f.grid->SetPopupMenu(nullptr);
    EXPECT_EQ(f.grid->GetPopupMenu(), nullptr);
    // Without a grid menu a view that follows the grid has none either, while a view's own menu
    // stays.
    EXPECT_EQ(f.grid->ViewPopupMenu(f.main), nullptr);
    EXPECT_EQ(f.grid->ViewPopupMenu(f.detail), &ownMenu);
}

TEST_F(GridControlTest, FontIsTheLabelFontOnePointLargerAndStoredOnlyWhenChanged)
{
    TGridOnForm f;
    const QFont label = QorDBControls::QorLabelFont();
    EXPECT_EQ(f.grid->font().family(), label.family());
    EXPECT_EQ(f.grid->font().pointSizeF(), label.pointSizeF() + 1);
    EXPECT_FALSE(f.grid->IsFontStored());
    QFont bold = f.grid->font();
    // Family and size stay as they were; a change of weight alone makes the font count as changed.
    bold.setBold(true);
    f.grid->setFont(bold);
    EXPECT_TRUE(f.grid->IsFontStored());
}

TEST_F(GridControlTest, ControllerRegistrationFollowsTheProperty)
{
    TGridOnForm f;
    auto* ctrl = new TZ48Control(f.form);
    f.grid->SetMyControl(ctrl);
    EXPECT_TRUE(ctrl->isRegistered(f.grid));
    f.grid->SetMyControl(nullptr);
    EXPECT_FALSE(ctrl->isRegistered(f.grid));
    f.grid->SetMyControl(ctrl);
    // Deleting the controller must clear the grid's pointer to it, which would dangle otherwise.
    delete ctrl;
    EXPECT_EQ(f.grid->GetMyControl(), nullptr);
}

} // namespace

namespace {

TEST_F(GridControlTest, EnteringSkipsAnExpandedGroupRowWhenAsked)
{
    TGridOnForm f;
    f.main->GroupByColumn(*f.main->ColumnByFieldName(QStringLiteral("c")), 0);
    // Expanded, so that row 1 is the first record of the group and the focus has a row to move to.
    f.main->DataController().SetExpanded(0, true);
    f.main->SetFocusedRow(0);
    ASSERT_TRUE(f.main->DataController().RowInfo(0).IsGroup());
    f.grid->DoEnter(); // off by default: the group row keeps the focus
    EXPECT_EQ(f.main->FocusedRow(), 0);
    f.grid->_NotFocusGroupRows = true;
    f.grid->DoEnter();
    EXPECT_EQ(f.main->FocusedRow(), 1);
    EXPECT_FALSE(f.main->DataController().RowInfo(1).IsGroup());
}

} // namespace
