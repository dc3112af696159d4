// Keys of the grid view's in-place editor on a real session: a cell value remembered once
// when the editor closes with a posted value (not per keystroke, never for passwords), F5
// bringing it back, keyboard-shortcut texts in text cells and Ctrl+Enter in memo cells.
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorGridView.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Fendril280/UUserRights.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Form.h"
#include "tests/support/TestSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TGridKeysForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

class QorGridViewKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath(QStringLiteral("lastvalues.ini")));
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 40);
        cds.FieldDefs().Add(QStringLiteral("note"), ftMemo);
        cds.CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            cds.AppendRecord({i, QStringLiteral("n%1").arg(i), QStringLiteral("memo %1").arg(i)});
        cds.First();
        source.SetDataSet(&cds);
        form.setObjectName(QStringLiteral("FormKeys"));
        form.resize(500, 300);
        view = new TQorGridView(&form);
        view->SetName(QStringLiteral("tvKeys"));
        view->resize(500, 300);
        view->SetDataSource(&source);
        view->CreateAllColumns();
        form.show();
    }
    void TearDown() override { ResetCurrentUser(); }

    QLineEdit* Edit(int row, const char* field)
    {
        view->SetFocusedRow(row);
        view->SetFocusedColumn(view->ColumnIndex(view->ColumnByFieldName(QString::fromLatin1(field))));
        if (!view->ShowEditor())
            return nullptr;
        return qobject_cast<QLineEdit*>(view->Editor());
    }
    static void Key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(to, &release);
    }
    static void Type(QWidget* to, const QString& text)
    {
        for (QChar ch : text)
            Key(to, Qt::Key(ch.toUpper().unicode()), {}, QString(ch));
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    TClientDataSet cds;
    TDataSource source;
    TGridKeysForm form;
    TQorGridView* view = nullptr;
};

TEST_F(QorGridViewKeysTest, CellValueIsRememberedOnceWhenTheEditorClosesAndF5BringsItBack)
{
    const QString key = view->CellValueKey(*view->ColumnByFieldName(QStringLiteral("name")));
    EXPECT_EQ(key, QStringLiteral("TGridKeysForm~tvKeys~tvKeysname")); // the column's component name
    QLineEdit* edit = Edit(0, "name");
    ASSERT_NE(edit, nullptr);
    edit->clear();
    Type(edit, QStringLiteral("abc"));
    EXPECT_FALSE(TavrinCommon::ExistsLastVal(key)); // not per keystroke
    view->HideEditor(false);                         // cancelled: nothing remembered
    EXPECT_FALSE(TavrinCommon::ExistsLastVal(key));

    edit = Edit(0, "name");
    edit->setText(QStringLiteral("Müller & Co"));
    Key(edit, Qt::Key_Return);
    view->HideEditor(false); // Enter went on to the next cell, whose editor is not under test
    EXPECT_EQ(TavrinCommon::LoadLastVal(key), QStringLiteral("Müller & Co"));
    cds.Post();

    // Another row: F5 in its editor loads the remembered value into the field and the editor.
    edit = Edit(2, "name");
    ASSERT_NE(edit, nullptr);
    Key(edit, Qt::Key_F5);
    EXPECT_EQ(cds.State(), dsEdit);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Müller & Co"));
    EXPECT_EQ(edit->text(), QStringLiteral("Müller & Co"));
    view->HideEditor(true);
    cds.Post();
    EXPECT_EQ(cds.RecordValue(view->DataController().FocusedRecordIndex(), *cds.FieldByName(QStringLiteral("name"))).toString(),
              QStringLiteral("Müller & Co"));

    // Without automatic editing F5 leaves the record alone.
    source.SetAutoEdit(false);
    edit = Edit(1, "name");
    Key(edit, Qt::Key_F5);
    EXPECT_EQ(cds.State(), dsBrowse);
    view->HideEditor(false);
}

TEST_F(QorGridViewKeysTest, PasswordCellsAreNeverRemembered)
{
    TGridColumn& name = *view->ColumnByFieldName(QStringLiteral("name"));
    name.Editor.Properties.insert(QStringLiteral("EchoMode"), QStringLiteral("Password"));
    QLineEdit* edit = Edit(0, "name");
    edit->setText(QStringLiteral("geheim"));
    view->HideEditor(true);
    EXPECT_FALSE(TavrinCommon::ExistsLastVal(view->CellValueKey(name)));
    cds.Cancel();
}

TEST_F(QorGridViewKeysTest, ShortcutTextReplacesTheSelectionOfATextCell)
{
    // F2 is virtual key 113; Ctrl is 4.
    db.exec("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue) VALUES (113, 4, 'Hallo')");
    QorDM_Gorvath()->RefreshShortcuts();
    QLineEdit* edit = Edit(1, "name");
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("abXYcd"));
    edit->setSelection(2, 2);
    Key(edit, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("abHallocd"));
    EXPECT_EQ(edit->cursorPosition(), 7);
    EXPECT_EQ(cds.State(), dsBrowse); // the view does not start editing the record itself
    Key(edit, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier); // no text for that state
    EXPECT_EQ(edit->text(), QStringLiteral("abHallocd"));
    view->HideEditor(false);
}

TEST_F(QorGridViewKeysTest, CtrlEnterInAMemoCellOpensTheMemoWindow)
{
    int created = 0;
    QorDBControls::GetMemoFormConstructor = [&](QObject* owner) {
        ++created;
        return new TAbstractMemoForm(owner);
    };
    QList<QString> opened;
    view->OnBlobInitPopup = [&](QObject* sender, const TGridColumn& column) {
        EXPECT_EQ(sender, view);
        opened.append(column.FieldName);
    };
    view->ColumnByFieldName(QStringLiteral("note"))->Editor.Kind = QStringLiteral("memo");
    QLineEdit* edit = Edit(0, "note");
    ASSERT_NE(edit, nullptr);
    Key(edit, Qt::Key_Return, Qt::ControlModifier);
    Key(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(created, 1); // one memo window, kept
    EXPECT_NE(view->MemoForm(), nullptr);
    EXPECT_EQ(opened, (QList<QString>{QStringLiteral("note"), QStringLiteral("note")}));
    EXPECT_TRUE(view->Editing()); // Ctrl+Enter does not close the editor
    view->HideEditor(false);

    edit = Edit(0, "name"); // a text cell: Ctrl+Enter is no memo key there
    Key(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(opened.size(), 2);
    QorDBControls::GetMemoFormConstructor = nullptr;
    view->HideEditor(false);
    cds.Cancel();
}

} // namespace

#include "QorGridViewKeysTest.moc"
