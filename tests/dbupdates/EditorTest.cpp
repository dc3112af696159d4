// The update window's editors: the SQL editor on upd_sql (the cell's button and a double
// click on a row), the change log on upd_id and the F2 look-ups of the cells.
#include "tests/dbupdates/DbUpdatesFixture.h"

#include "Komponenten/Controls/QorColumnHandler.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Pomrel280/UFormEditSQL.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/grid/GridItems.h"
#include "platform/grid/TreeListNode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// What the SQL editor showed while it was up.
struct TEditorSeen
{
    bool shown = false;
    QString text;
    bool readOnly = false;
    // Null is also a valid result for a user who may not run SQL, so check shown before reading
    // anything from this value.
    TQorConnection* connection = nullptr;
};

} // namespace

// Drives the window the way a user does, through focus, a mouse event or the cell's button
// handler. The editors are modal, so the answer and the observer must both be set before the call
// that opens one.
class DbUpdatesEditorTest : public DbUpdatesTest
{
protected:
    void SetUp() override
    {
        DbUpdatesTest::SetUp();
        UFormEditSQL::InitializeUnit();
    }
    void TearDown() override
    {
        // The observers capture locals of the test body by reference, and those are gone by now,
        // so the callback is dropped before anything else is torn down.
        answers.whileShown = nullptr;
        UFormEditSQL::FinalizeUnit();
        DbUpdatesTest::TearDown();
    }

    // Moves the tree to a row and column and then checks that the dataset followed. A failed
    // ASSERT leaves just this helper, not the calling test.
    void Focus(const char* id, const char* field = "upd_bez")
    {
        TTreeListNode* node = form->TreeDBUpdates->FindNodeByKey(QString(id));
        ASSERT_NE(node, nullptr) << id;
        form->TreeDBUpdates->MakeNodeVisible(node);
        ASSERT_TRUE(form->TreeDBUpdates->SetFocusedNode(node));
        form->TreeDBUpdates->SetFocusedColumn(
            form->TreeDBUpdates->ColumnIndex(form->TreeDBUpdates->ColumnByFieldName(QString(field))));
        ASSERT_EQ(form->QueryDBUpdates->AsString("upd_id"), id);
    }

    // Needs a window that has been shown and laid out, because the click position comes from the
    // cell's rectangle on screen.
    void DoubleClick(const char* id)
    {
        TTreeListNode* node = form->TreeDBUpdates->FindNodeByKey(QString(id));
        const int column = form->TreeDBUpdates->ColumnIndex(form->TreeDBUpdates->ColumnByFieldName("upd_bez"));
        const QPoint at = form->TreeDBUpdates->CellRect(node, column).center();
        QWidget* viewport = form->TreeDBUpdates->viewport();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers synchronously, so a dialog opened by the double click has been
        // answered and closed when this returns.
        QApplication::sendEvent(viewport, &click);
    }

    // The button of the upd_sql cell, as its editor calls it.
    void ClickSqlButton()
    {
        const TGridColumn* column = form->TreeDBUpdates->ColumnByFieldName("upd_sql");
        ASSERT_NE(column, nullptr);
        // The column's properties keep the handler as a plain number holding the function's
        // address. A missing property converts to 0 and so to a null pointer, which the next check
        // catches before the call.
        const auto code = reinterpret_cast<TQorColumnHandler::TButtonClickCode>(
            quintptr(column->Editor.Properties.value("OnButtonClickCode").toULongLong()));
        ASSERT_NE(code, nullptr);
        code(column->Editor.Properties.value("OnButtonClickObject").value<QObject*>(), form->TreeDBUpdates, 0);
    }

    // Records the SQL editor and lets `inside` work in it before its button is pressed.
    void WatchEditor(TEditorSeen& seen, std::function<void(TFormEditSQL&)> inside = {})
    {
        // seen is captured by reference and must outlive the callback, while inside is copied.
        // Dialogs of other types pass through unrecorded.
        answers.whileShown = [&seen, inside](const TShownDialog& d) {
            auto* editor = qobject_cast<TFormEditSQL*>(d.Dialog);
            if (!editor)
                return;
            // The state is recorded before inside runs, so seen.text is the text the editor opened
            // with, not what the test typed.
            seen.shown = true;
            seen.text = editor->SqlText();
            seen.readOnly = editor->ReadOnly();
            seen.connection = editor->Connection();
            if (inside)
                inside(*editor);
        };
    }
};

TEST_F(DbUpdatesEditorTest, TheSqlEditorShowsUpdSqlReadOnlyUnlessEditedAndRunsOnTheUpdateConnection)
{
    AddScript("100", {}, "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);");
    // Not null but whitespace alone, which has to count as no SQL at all.
    AddScript("101", {}, "  \n ");
    OpenForm();
    form->resize(1200, 500);
    form->show();
    QApplication::processEvents();

    // A double click on a row with SQL while the list is browsed: read-only, nothing written.
    Focus("100");
    TEditorSeen seen;
    WatchEditor(seen);
    answers.Then(mrCancel);
    DoubleClick("100");
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);");
    EXPECT_TRUE(seen.readOnly);
    EXPECT_EQ(seen.connection, form->UpdatesConn);
    EXPECT_FALSE(form->QueryDBUpdates->FInEdit());
    EXPECT_EQ(db.count("SELECT * FROM t"), 0);

    // A row with blank SQL opens no editor (the answerer fails on any dialog).
    Focus("101");
    DoubleClick("101");
    form->TreeDBUpdates->HideEditor(false);
    // The one queued Cancel was used up by the first double click; nothing is queued for the
    // second row, so a dialog there would have failed.
    EXPECT_TRUE(answers.ScriptDone());

    // The cell's button while the row is edited: writable; its own run goes to the update
    // connection at once, and OK writes the text into the field, posted with the row.
    Focus("100", "upd_sql");
    form->QueryDBUpdates->Edit();
    // Cleared so that the values from the read-only pass can't satisfy the checks below; the
    // observer refers to this same object.
    seen = {};
    bool ran = false;
    // Three texts are in play: the stored one, the one run inside the editor, and the last one
    // set, which OK takes over. Running the second must not make it the field's value.
    WatchEditor(seen, [&ran](TFormEditSQL& editor) {
        editor.SetSqlText("INSERT INTO runlog (what) VALUES ('from the editor')");
        ran = editor.RunSql();
        editor.SetSqlText("INSERT INTO t VALUES (3);");
    });
    answers.Then(mrOk);
    ClickSqlButton();
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.readOnly);
    EXPECT_EQ(seen.connection, form->UpdatesConn);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Log(), QStringList{"from the editor"});
    form->QueryDBUpdates->Post();
    EXPECT_EQ(db.scalar("SELECT upd_sql FROM dbupdates WHERE upd_id = '100'").toString(), "INSERT INTO t VALUES (3);");
    // The new text was stored but not executed, so t is still empty.
    EXPECT_EQ(db.count("SELECT * FROM t"), 0);
}

TEST_F(DbUpdatesEditorTest, APlainUserReadsTheSqlWithoutAConnectionToRunIt)
{
    AddScript("100", {}, "SELECT 1;");
    // Rights are withdrawn before the window is created, so it opens as it would for a plain user.
    CurrentRights().DoAdmin(false, false);
    CurrentRights().UnloadRights();
    OpenForm();
    TEditorSeen seen;
    WatchEditor(seen);
    answers.Then(mrCancel);
    // Called directly, without focus or a visible window; the row it shows is the dataset's
    // current one, here the single script.
    form->EditUpdSql();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "SELECT 1;");
    EXPECT_TRUE(seen.readOnly);
    EXPECT_EQ(seen.connection, nullptr);
}

TEST_F(DbUpdatesEditorTest, TheChangeLogIsTheLookUpOfTheIdColumnForTheCurrentScript)
{
    AddScript("100", {}, "SELECT 1;");
    AddScript("101", {}, "SELECT 2;");
    const QString column = "col_upd_id";
    // The look-up is registered under module and column name. Its :upd_id parameter has to be
    // filled from the current record, which is why two scripts exist and just one may come back.
    db.exec(QStringLiteral("INSERT INTO f2poss (modulname, feldname, f2_query) VALUES ('TFormDBUpdates', '%1', "
                           "'SELECT upd_id, insert_by FROM dbupdates WHERE upd_id = :upd_id')")
                .arg(column));
    OpenForm();
    form->show();
    ASSERT_TRUE(form->QueryDBUpdates->Locate("upd_id", QString("101")));
    QStringList rows;
    answers.whileShown = [&rows](const TShownDialog& d) {
        if (auto* f2 = qobject_cast<TF2Form*>(d.Dialog)) {
            // Reads the look-up's rows while the dialog is still open, since its query is reached
            // through the dialog.
            for (f2->Query()->First(); !f2->Query()->Eof(); f2->Query()->Next())
                rows << f2->Query()->FieldByName("upd_id")->AsString();
            EXPECT_EQ(f2->ComponentName, "col_upd_id");
            EXPECT_EQ(f2->ModulName, "TFormDBUpdates");
        }
    };
    answers.Then(mrCancel);
    form->miAEnderLogbuchClick();
    EXPECT_EQ(rows, QStringList{"101"});
    EXPECT_EQ(answers.shown.size(), 1);
}

TEST_F(DbUpdatesEditorTest, AnF2ChoiceIsWrittenOnlyWhileTheRowIsBeingEdited)
{
    AddScript("100", {}, "SELECT 1;", "upd_kunde = 'ACME'");
    AddScript("101", {}, "SELECT 1;", "upd_kunde = 'BETA'");
    OpenForm();
    form->resize(1200, 500);
    form->show();
    QApplication::processEvents();
    // The browsing case comes first and must leave BETA in place, so the editing case starts from
    // the same value. The field stored is what the table holds after the case.
    const struct
    {
        const char* name;
        bool editing;
        bool error;
        const char* stored;
    } cases[] = {
        {"browsing", false, true, "BETA"},
        {"editing", true, false, "ACME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per case so that index 0 is the look-up and index 1, if present, the error
        // message.
        answers.shown.clear();
        Focus("101", "upd_kunde");
        if (c.editing)
            form->QueryDBUpdates->Edit();
        ASSERT_TRUE(form->TreeDBUpdates->ShowEditor());
        auto* editor = qobject_cast<QLineEdit*>(form->TreeDBUpdates->InplaceEditor());
        ASSERT_NE(editor, nullptr);
        const bool editingBefore = form->QueryDBUpdates->FInEdit();
        // Opening the cell editor must not put the dataset into edit mode by itself; otherwise the
        // browsing case would test nothing.
        ASSERT_EQ(editingBefore, c.editing);
        // The standard look-up 10 lists the customers; ACME is chosen.
        answers.whileShown = [](const TShownDialog& d) {
            if (auto* f2 = qobject_cast<TF2Form*>(d.Dialog))
                ASSERT_TRUE(f2->Query()->Locate("kunde", QString("ACME")));
        };
        answers.Then(mrOk);
        // The refusal is a second dialog after the look-up and needs its own answer.
        if (c.error)
            answers.Then(mrOk);
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(form, &f2);
        answers.whileShown = nullptr;
        ASSERT_GE(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0].Text, "Standard 10");
        if (c.error) {
            ASSERT_EQ(answers.shown.size(), 2);
            EXPECT_TRUE(answers.shown[1].Text.contains("DBU-Datensatz nicht im Editmodus")) << ShownTexts().toStdString();
            // Taken back: the editor is closed without posting and the row unchanged.
            EXPECT_FALSE(form->TreeDBUpdates->IsEditing());
            EXPECT_EQ(form->QueryDBUpdates->AsString("upd_kunde"), "BETA");
            EXPECT_FALSE(form->QueryDBUpdates->FInEdit());
        } else {
            EXPECT_EQ(answers.shown.size(), 1);
            ASSERT_TRUE(form->TreeDBUpdates->IsEditing());
            // So far the choice is just in the cell editor; HideEditor(true) passes it to the
            // field and Post writes it to the table.
            EXPECT_EQ(editor->text(), "ACME");
            form->TreeDBUpdates->HideEditor(true);
            form->QueryDBUpdates->Post();
        }
        // Moving on and back posts nothing more.
        Focus("100", "upd_kunde");
        // Read from the table rather than the grid, after leaving the row, so a late post
        // triggered by the move would show up here.
        EXPECT_EQ(db.scalar("SELECT upd_kunde FROM dbupdates WHERE upd_id = '101'").toString(), c.stored);
    }
}
