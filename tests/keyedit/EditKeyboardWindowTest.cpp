// The window "Keyboard-Layouts" on a test database: opened by its entry point, a layout
// edited through the edits and posted, refused edits, the keyboard's layout requests, the
// mapping capture, the shortcut keyboard's clicks and its missing layout, the key-string
// dialog and the logging box.
#include "tests/system/SystemFixture.h"
#include "tests/support/DemoData.h"

#include "Komponenten/VirtKeyboard.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "platform/widgets/KitControls.h"
#include "System/LExportsHalvek.h"
#include "System/UEditKeyboard.h"
#include "System/UEditKeyboard_KeyStrEditor.h"
#include "outside/Fendril280/UKeyLayout.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "platform/ui/Component.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Three keys at indexes 0 to 2: A without a position, B at PosX 40, C at PosX 80. Each line is a
// key id, then its parts separated by semicolons, where None and Shift give the string for that
// state. The shortcut page loads the layout named QWERTZ, so a test that opens the window without
// storing it gets a message first.
const char* const kQwertz = "A=None:a;Shift:A\r\nB=None:b;PosX:40\r\nC=None:c;PosX:80";

// Drives the real editor window on the fixture's database. A test stores its rows first, since the
// window reads them when it opens, then works through the form's controls. Edits show up in the
// form's data set at once and in the table only after Post, so the two are checked separately.
// Answers to dialogs are queued with answers.Then before the action that raises the dialog.
class EditKeyboardWindow : public SystemTest
{
protected:
    void Store(const QString& name, const QString& text)
    {
        // Apostrophes in the text are doubled for the SQL literal, while the name goes in as it is
        // and must not contain one. The two-argument arg() fills both places in one pass, so a
        // percent sign with a digit in the layout text is not taken for a placeholder.
        db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data) VALUES ('%1', '%2')")
                    .arg(name, QString(text).replace(u'\'', QStringLiteral("''"))));
    }
    QString StoredText(const QString& name)
    {
        // Reads the table and not the form's data set, so an edit is seen here only once it has
        // been posted.
        return db.scalar(QStringLiteral("SELECT kblay_data FROM keyboard_layouts WHERE kblay_name = '%1'").arg(name)).toString();
    }

    TFormEditKeyboard* Open()
    {
        QWidget* w = LExportsHalvek::RunEntry("EditKeyboard", {});
        auto* form = qobject_cast<TFormEditKeyboard*>(w);
        // A fatal assertion cannot be used in a function that returns a value. The caller
        // therefore gets null if the entry opened something else, and has to assert on it before
        // using the form.
        EXPECT_NE(form, nullptr);
        return form;
    }

    // The layout page on the layout of that name.
    TFormEditKeyboard* OpenOn(const QString& name)
    {
        TFormEditKeyboard* form = Open();
        // The page comes first, then the row. The last check makes sure the row's text has been
        // loaded into the editor before a test touches the edits.
        form->Pages->setCurrentWidget(form->pageKeyLayout);
        EXPECT_TRUE(form->sqlKeyLayout->LocateIC(QStringLiteral("kblay_name"), name));
        EXPECT_TRUE(form->FLayoutLoadet());
        return form;
    }

    static QStringList Keys(TFormEditKeyboard* form)
    {
        // The ids come in the order of the list, which sorting can change. A key's index on the
        // keyboard is not the list row but the item's UserRole data.
        QStringList ids;
        for (int i = 0; i < form->listLayoutButtons->count(); ++i)
            ids << form->listLayoutButtons->item(i)->text();
        return ids;
    }
};

} // namespace

TEST_F(EditKeyboardWindow, EntryPointOpensTheWindowOwnedByTheMainFormWithTheShortcutKeyboard)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    // Code 66 with state 4 is Ctrl+B, so it belongs to key index 1 of the layout.
    db.exec(QStringLiteral("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue) VALUES (66, 4, 'x')"));
    TFormEditKeyboard* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Keyboard-Layouts"));
    EXPECT_EQ(form->Owner(), mainForm);
    EXPECT_EQ(form->Pages->currentWidget(), form->pageShortCut);
    EXPECT_EQ(form->keyShortCuts->KeyCount(), 3);
    // "Alles anzeigen": the key with a shortcut is marked, the modifier boxes are off.
    EXPECT_TRUE(form->keyShortCuts->GetKey(1)->Highlight());
    // C has no shortcut row, so the mark has to follow the shortcuts and not just the presence of
    // a key.
    EXPECT_FALSE(form->keyShortCuts->GetKey(2)->Highlight());
    EXPECT_FALSE(form->cbShortCutsCtrl->isEnabled());
    // The grid shows code and state by their names.
    QStringList shown;
    // The columns are walked in grid order, so the expected list also requires the code column to
    // stand before the state column.
    for (int i = 0; i < form->gridShortCut->ColumnCount(); ++i) {
        const TGridColumn& c = form->gridShortCut->Column(i);
        if (c.FieldName == QLatin1String("kbsc_keycode") || c.FieldName == QLatin1String("kbsc_keystate"))
            shown << form->gridShortCut->DisplayText(c, 0, form->sqlShortCut->AsVariant(c.FieldName));
    }
    EXPECT_EQ(shown, QStringList({"B", "Ctrl"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, CodeAndStateAreEditedInTheGridThroughDropDownsOnTheirLists)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    db.exec(QStringLiteral("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue) VALUES (66, 4, 'x')"));
    TFormEditKeyboard* form = Open();
    ASSERT_NE(form, nullptr);
    TQorGridView* grid = form->gridShortCut;
    // Each column's drop-down shows the stored value by name and writes the picked row's key.
    struct Case
    {
        const char* field;
        // The key stored before the edit, which the opened drop-down must have as its value.
        QVariant shown;
        // The text of the row to pick. The drop-down lists names, while the field receives the key
        // that belongs to the name.
        const char* pick;
        int stored;
    };
    const Case cases[] = {
        {"kbsc_keycode", 66, "C", 67},
        {"kbsc_keystate", 4, "Ctrl+Alt / Alt Gr", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The column is searched by field name, so the test does not depend on the column order.
        // If the field is missing the index stays -1 and the assertion stops the test before the
        // grid gets it.
        int column = -1;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Column(i).FieldName == QLatin1String(c.field))
                column = i;
        ASSERT_GE(column, 0);
        grid->SetFocusedRow(0);
        grid->SetFocusedColumn(column);
        ASSERT_TRUE(grid->ShowEditor());
        auto* combo = qobject_cast<TLookupCombo*>(grid->Editor());
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->EditValue().toInt(), c.shown.toInt());
        const int row = combo->findText(QString::fromUtf8(c.pick), Qt::MatchExactly);
        ASSERT_GE(row, 0);
        // Qt emits activated only for a choice made by the user, not when the index is set from
        // code, so the signal is sent by hand to act as a pick.
        Q_EMIT combo->activated(row);
        EXPECT_FALSE(grid->Editing());
        // The pick has closed the editor and the new value is in the data set's row, but the table
        // still has the old one until the Post after the loop.
        EXPECT_EQ(form->sqlShortCut->AsInteger(QString::fromLatin1(c.field)), c.stored);
    }
    form->sqlShortCut->Post();
    // Both fields are checked in one number: 67 * 10 + 6 = 676. The table has a single row, so the
    // scalar cannot come from another one.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT kbsc_keycode * 10 + kbsc_keystate FROM keyboard_shortcuts")).toInt(), 676);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, TheLayoutGridComesUpWithItsStoredLayout)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    // The column is looked up at each use, because the first form is deleted halfway and a kept
    // pointer would point into it.
    const auto nameColumn = [](TFormEditKeyboard* form) { return form->gridKeyLayout->ColumnByFieldName(QStringLiteral("kblay_name")); };
    TFormEditKeyboard* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(nameColumn(form), nullptr);
    // The width is derived from the current one, so it differs from what a new window starts with
    // and cannot be matched by the default.
    const int width = nameColumn(form)->Width + 37;
    nameColumn(form)->Width = width;
    form->gridKeyLayout->ItemsChanged();
    form->gridKeyLayoutCX->GridLayoutSave(gltGlobal, false, nullptr, false, false);
    // The second window is built anew, so it can have the changed width only from the saved grid
    // layout.
    delete form;

    form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(nameColumn(form), nullptr);
    EXPECT_EQ(nameColumn(form)->Width, width);
    EXPECT_FALSE(form->gridKeyLayout->LoadedGridLayout().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, AMissingShortcutLayoutIsToldAndLeavesTheKeyboardEmpty)
{
    // No layout is stored here. The answer has to be queued before Open, because the message
    // appears while the window is being opened.
    answers.Then(1);
    TFormEditKeyboard* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Das Layout \"QWERTZ\" für die ShortCuts wurde nicht richtig geladen."));
    // The failed load does not stop the window from opening. It only leaves the shortcut keyboard
    // without keys.
    EXPECT_EQ(form->keyShortCuts->KeyCount(), 0);
}

TEST_F(EditKeyboardWindow, AKeyEditedThroughItsEditGoesIntoTheRowAndIsPosted)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a\r\nK2=None:b;PosX:40"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    EXPECT_EQ(Keys(form), QStringList({"K1", "K2"}));
    form->listLayoutButtons->setCurrentRow(1);
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("K2"));
    // KeyEdits is indexed by the shift state: 0 is None, 1 is Shift.
    EXPECT_EQ(form->KeyEdits[0]->text(), QStringLiteral("b"));
    EXPECT_EQ(form->edPosX->text(), QStringLiteral("40"));
    EXPECT_EQ(form->edWidth->text(), QString()); // 40 shows the text hint
    EXPECT_EQ(form->keyKeyLayout->Highlight(), 1);

    // setText is enough to carry the string into the row. It needs no Enter or change of focus,
    // and it puts the data set into edit state by itself.
    form->KeyEdits[1]->setText(QStringLiteral("@"));
    EXPECT_TRUE(form->sqlKeyLayout->FInEdit());
    EXPECT_TRUE(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")).contains(QLatin1String("Shift:@")));
    form->sqlKeyLayout->Post();
    // Before the Post only the data set had the new string. This reads it back from the table.
    EXPECT_TRUE(StoredText(QStringLiteral("DE")).contains(QLatin1String("Shift:@")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, RenamingAKeyToAnExistingIdIsRefusedAndTheRowKeepsItsText)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    const QString stored = QStringLiteral("K1=None:a\r\nK2=None:b;PosX:40");
    Store(QStringLiteral("DE"), stored);
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    form->listLayoutButtons->setCurrentRow(1);
    form->edKeyID->setText(QStringLiteral("K1"));
    // A new id is taken over when editing is finished. Qt sends that signal on Enter or when the
    // focus leaves, not from setText, so the test emits it.
    Q_EMIT form->edKeyID->editingFinished();
    ASSERT_EQ(errors.size(), 1);
    // After the refusal there is one reported error, the row's text is the same byte for byte, and
    // the id edit has gone back from K1 to K2.
    EXPECT_EQ(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")).toUtf8(), stored.toUtf8());
    EXPECT_EQ(Keys(form), QStringList({"K1", "K2"}));
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("K2"));
}

TEST_F(EditKeyboardWindow, TheKeyboardsLayoutRequestsOnlyMoveTheRow)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a"));
    Store(QStringLiteral("Num"), QStringLiteral("1=None:1"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    // Even a request that succeeds ends in EAbort: the row has moved to the layout, and the
    // exception keeps the caller from going on. The name is found regardless of case, "num"
    // leading to "Num".
    EXPECT_THROW(form->LayoutRequest(QStringLiteral("num")), EAbort);
    EXPECT_EQ(form->sqlKeyLayout->AsString(QStringLiteral("kblay_name")), QStringLiteral("Num"));
    EXPECT_EQ(Keys(form), QStringList({"1"}));
    // EAbort is caught before the general Exception, so a silent abort cannot pass for an error
    // with a message. The same order is used for the second request below.
    try {
        form->LayoutRequest(QStringLiteral("Gibt es nicht"));
        FAIL();
    } catch (const EAbort&) {
        FAIL() << "silent";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Layout nicht gefunden"));
    }
    // "DE" exists, so the refusal that follows can only come from the edit state. Moving to
    // another row would involve the unsaved one.
    form->sqlKeyLayout->Edit();
    try {
        form->LayoutRequest(QStringLiteral("DE"));
        FAIL();
    } catch (const EAbort&) {
        FAIL() << "silent";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Layout ist nicht gespeichert."));
    }
    EXPECT_EQ(form->sqlKeyLayout->AsString(QStringLiteral("kblay_name")), QStringLiteral("Num"));
    form->sqlKeyLayout->Cancel();
}

TEST_F(EditKeyboardWindow, MappingCaptureTakesThePressedKeysCodeAndEscLeavesItUnchanged)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    // The key events and the focus handling of the capture need the window to be the active one.
    form->activateWindow();
    const QString before = form->sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    form->lbMap->click();
    EXPECT_TRUE(form->FMapping);
    // Press and release are sent separately: the text must be unchanged after the press already,
    // and the capture must be over after the release.
    QTest::keyPress(form->cbMap, Qt::Key_Escape);
    EXPECT_EQ(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")), before);
    QTest::keyRelease(form->cbMap, Qt::Key_Escape);
    EXPECT_FALSE(form->FMapping);

    form->lbMap->click();
    QTest::keyPress(form->cbMap, Qt::Key_F5);
    QTest::keyRelease(form->cbMap, Qt::Key_F5);
    EXPECT_FALSE(form->FMapping);
    // F5 has the virtual-key code 116 (0x74). The drop-down's data and the Mapping part of the
    // text both have it as a decimal number.
    EXPECT_EQ(form->cbMap->currentData().toInt(), 116);
    EXPECT_TRUE(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")).contains(QLatin1String("Mapping:116")))
        << form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, ArrowKeysInThePositionEditMoveTheKey)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a;PosX:958"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    // One Ctrl+Right takes the key from 958 to 960. The edit, the key on the keyboard and the
    // row's text must then agree on the new position.
    QTest::keyClick(form->edPosX, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(form->edPosX->text(), QStringLiteral("960"));
    EXPECT_EQ(form->keyKeyLayout->GetKey(0)->PosX(), 960);
    EXPECT_TRUE(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")).contains(QLatin1String("PosX:960")));
}

TEST_F(EditKeyboardWindow, ShortcutClicksSelectRowsOrWriteTheKeyInEditState)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    // Two shortcuts, B without a modifier and C with Ctrl (state 4). A, code 65, has none and
    // serves as the key to be refused.
    db.exec(QStringLiteral("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue) VALUES (66, 0, 'b'), (67, 4, 'c')"));
    TFormEditKeyboard* form = Open();
    TVirtKeyButton* a = form->keyShortCuts->GetKey(0);
    TVirtKeyButton* c = form->keyShortCuts->GetKey(2);
    // Outside edit state: a click positions the grid, a key without shortcut is refused.
    form->sqlShortCut->First();
    // Code and state are searched together: 67 with Ctrl finds the row 67/4 and moves the grid
    // from the first row to it.
    EXPECT_EQ(form->ShortCutKeyEvent(ksVirtualKey, c, 67, TVirtShiftState(ssCtrl), true), cVirtKeyHandled);
    EXPECT_EQ(form->sqlShortCut->AsString(QStringLiteral("kbsc_keyvalue")), QStringLiteral("c"));
    // The refusal shows in two ways, a result other than cVirtKeyHandled and a row that stays on
    // "c".
    EXPECT_NE(form->ShortCutKeyEvent(ksVirtualKey, a, 65, {}, true), cVirtKeyHandled);
    EXPECT_EQ(form->sqlShortCut->AsString(QStringLiteral("kbsc_keyvalue")), QStringLiteral("c"));
    EXPECT_FALSE(form->ShortCutKeyAllowed(ksRealKey, c, 67, {}));

    // In edit state a click writes the key's code and the clicked state.
    form->sqlShortCut->Append();
    EXPECT_EQ(form->ShortCutKeyEvent(ksVirtualKey, a, 65, TVirtShiftState(ssCtrl), true), cVirtKeyHandled);
    EXPECT_EQ(form->sqlShortCut->AsInteger(QStringLiteral("kbsc_keycode")), 65);
    EXPECT_EQ(form->sqlShortCut->AsInteger(QStringLiteral("kbsc_keystate")), 4);
    // Ctrl clicked in edit state leaves its box alone.
    form->cbShortCutsFull->setChecked(false);
    // The modifier boxes are disabled while all shortcuts are shown, so that view is left first.
    // The box's state is noted instead of assumed.
    const bool ctrl = form->cbShortCutsCtrl->isChecked();
    // 17 is the virtual-key code of Ctrl. The test layout has no Ctrl key, so button A is passed
    // along with that code. The row must not take the 17 either, as the count after the Post looks
    // for 65 with state 4.
    form->ShortCutKeyEvent(ksVirtualKey, a, 17, {}, true);
    EXPECT_EQ(form->cbShortCutsCtrl->isChecked(), ctrl);
    form->sqlShortCut->Post();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM keyboard_shortcuts WHERE kbsc_keycode = 65 AND kbsc_keystate = 4")), 1);
    EXPECT_TRUE(answers.shown.isEmpty()); // the balloon hint after the insert is no dialog
}

TEST_F(EditKeyboardWindow, KeyStringDialogTakesCaptionPartsAndItsButtons)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    // In the key string "x::Ix" the double colon separates the key code x from the caption Ix. The
    // dialog shows the two in separate edits.
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a;CtrlShift:x::Ix"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    // State 5 is Shift (1) plus Ctrl (4), which the dialog's title spells out as "Ctrl+Shift".
    QLineEdit* edit = form->StateToEditControl(5);
    QString caption;
    QString keyCode;
    QString shownCaption;
    int button = 0;
    // A fixed place for the window puts its centre at (549, 429). A dialog that kept its own
    // position would miss that by more than the one pixel allowed for rounding.
    form->setGeometry(100, 80, 900, 700);
    QPoint dialogCentre;
    // Takes the place of running the dialog modally. It reads what the editor filled in, clicks
    // the button selected by the variable and returns the dialog's result. It captures locals by
    // reference, so it has to be reset before the test ends; the checks up to there are EXPECTs,
    // which do not leave the function early.
    TFormEditKeyStr::Execute = [&](TFormEditKeyStr* dialog) {
        dialogCentre = dialog->geometry().center();
        caption = dialog->windowTitle();
        keyCode = dialog->edKeyCode->text();
        shownCaption = dialog->edCaption->text();
        switch (button) {
        case 0: dialog->edKeyCode->setText(QStringLiteral("y")); dialog->btSave->click(); break;
        case 1: dialog->edKeyCode->setText(QStringLiteral("z")); dialog->btClose->click(); break;
        default: dialog->btDelete->click(); break;
        }
        return dialog->ModalResult();
    };
    form->EditKeyStr(edit);
    EXPECT_EQ(caption, QStringLiteral("DE -> K1   (Ctrl+Shift)"));
    // Centred on the editor window, whatever its own size.
    EXPECT_LE((dialogCentre - form->geometry().center()).manhattanLength(), 1) << dialogCentre.x() << "," << dialogCentre.y();
    EXPECT_EQ(keyCode, QStringLiteral("x"));
    EXPECT_EQ(shownCaption, QStringLiteral("Ix"));
    // Save joins the two parts again: the code is now y and the caption is kept.
    EXPECT_EQ(edit->text(), QStringLiteral("y::Ix"));
    button = 1;
    form->EditKeyStr(edit);
    // Close drops the z typed into the dialog.
    EXPECT_EQ(edit->text(), QStringLiteral("y::Ix"));
    button = 2;
    form->EditKeyStr(edit);
    EXPECT_EQ(edit->text(), QString());
    TFormEditKeyStr::Execute = nullptr;
    // After Delete the state disappears from the layout text altogether and does not stay behind
    // as an empty CtrlShift part.
    EXPECT_FALSE(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")).contains(QLatin1String("CtrlShift")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, KeyStringDialogKeepsACaptionOnlyStringAndEntersCodes)
{
    std::unique_ptr<TFormEditKeyStr> dialog(TForm::Create<TFormEditKeyStr>(mainForm));
    dialog->LoadKeyStr(QStringLiteral("::"));
    // Both parts of "::" are empty. The caption edit shows a blank, so that an empty caption stays
    // different from no caption and KeyStr can give the separator back.
    EXPECT_EQ(dialog->edCaption->text(), QStringLiteral(" "));
    EXPECT_TRUE(dialog->KeyStr().contains(QLatin1String("::"))) << dialog->KeyStr().toStdString();
    dialog->LoadKeyStr(QStringLiteral("A"));
    // The dialog is never shown here, so isVisible would be false for all its controls.
    // isVisibleTo tells whether the label would appear along with the dialog.
    EXPECT_TRUE(dialog->lbKeyCodeOrd->isVisibleTo(dialog.get()));
    EXPECT_EQ(dialog->lbKeyCodeOrd->text(), QStringLiteral("65"));
    EXPECT_EQ(dialog->lbKeyCodeHex->text(), QStringLiteral("$41"));
    // The marker belongs to a caption and "A" has none. It becomes available when a caption is
    // entered at the end of the test.
    EXPECT_FALSE(dialog->cbFontMarker->isEnabled());
    QString proposed;
    QString entry = QStringLiteral("$263A");
    // The value works in both directions: it comes in as the proposed code and goes out as the
    // entered one. Returning true stands for OK.
    TFormEditKeyStr::AskCode = [&](const QString& c, const QString& p, QString& value) {
        EXPECT_EQ(c, QStringLiteral("Ordinalen Zeichencode eingeben"));
        EXPECT_EQ(p, QStringLiteral("Dezimal oder $Hexadezimal"));
        proposed = value;
        value = entry;
        return true;
    };
    dialog->EnterKeyCode();
    // The proposal is the current character as $ and four hexadecimal digits, so "A" (65) becomes
    // $0041.
    EXPECT_EQ(proposed, QStringLiteral("$0041"));
    EXPECT_EQ(dialog->edKeyCode->text(), QString(QChar(0x263A)));
    // The lambda reads this variable by reference, so the next call enters text that is no number.
    // It must throw and leave the character from the first entry in place.
    entry = QStringLiteral("abc");
    EXPECT_THROW(dialog->EnterKeyCode(), EConvertError);
    EXPECT_EQ(dialog->edKeyCode->text(), QString(QChar(0x263A)));
    TFormEditKeyStr::AskCode = nullptr;
    dialog->edCaption->setText(QStringLiteral("Sm"));
    EXPECT_TRUE(dialog->cbFontMarker->isEnabled());
}

TEST_F(EditKeyboardWindow, LoggingWritesNumberedLinesOfTheEditorsEvents)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    form->CheckBox2->setChecked(true);
    EXPECT_TRUE(form->Memo1->isVisibleTo(form));
    form->btCreateKey->click();
    EXPECT_EQ(Keys(form).size(), 2);
    const QStringList lines = form->Memo1->toPlainText().split(u'\n');
    // A log line starts with its number and the time, followed by "* " and the event. Any line may
    // match, since other events can be logged around the click.
    const QRegularExpression re(QStringLiteral("^\\d+ \\d\\d:\\d\\d \\* CreateKey\\.Click"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return re.match(l).hasMatch(); }))
        << form->Memo1->toPlainText().toStdString();
    form->CheckBox2->setChecked(false);
    // The logging handler is a static member shared by the keyboards. If it stayed set, it would
    // outlive the form whose memo it writes to.
    EXPECT_FALSE(bool(TVirtKeyboard::FOnLogging));
}

TEST_F(EditKeyboardWindow, LoggingCountsScrollsAndDataChangesAndTellsShowingAndHiding)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a"));
    Store(QStringLiteral("EN"), QStringLiteral("K1=None:b"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    form->CheckBox2->setChecked(true);
    // Number and time vary from line to line, so lines are compared from the "* " to their end.
    // The memo is read anew at each call to include the latest lines.
    const auto hasLine = [form](const QString& tail) {
        const QStringList lines = form->Memo1->toPlainText().split(u'\n');
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(QStringLiteral("* ") + tail); });
    };

    // After-scrolls count in the last four digits, data changes in units of 10000.
    const qint64 before = Components::Tag(form->sqlKeyLayout);
    ASSERT_TRUE(form->sqlKeyLayout->LocateIC(QStringLiteral("kblay_name"), QStringLiteral("EN")));
    const qint64 scrolled = Components::Tag(form->sqlKeyLayout);
    // Locating a row may scroll more than once, so the count only has to grow. The part above
    // 10000 must stay as it was.
    EXPECT_GT(scrolled % 10000, before % 10000);
    EXPECT_EQ(scrolled / 10000, before / 10000);
    EXPECT_TRUE(hasLine(QStringLiteral("sqlKeyLayout.AfterScroll %1").arg(scrolled))) << form->Memo1->toPlainText().toStdString();
    form->sqlKeyLayout->Edit();
    form->sqlKeyLayout->SetValue(QStringLiteral("kblay_data"), QStringLiteral("K1=None:c"));
    const qint64 changed = Components::Tag(form->sqlKeyLayout);
    // A tag of 20003 would mean two data changes and three scrolls. Edit and SetValue together
    // count as one change, making it 30003.
    EXPECT_EQ(changed / 10000, scrolled / 10000 + 1);
    EXPECT_EQ(changed % 10000, scrolled % 10000);
    EXPECT_TRUE(hasLine(QStringLiteral("sqlKeyLayout.DataChange %1").arg(changed))) << form->Memo1->toPlainText().toStdString();
    form->sqlKeyLayout->Cancel();

    // Hiding is refused while "Tastatur immer anzeigen" is checked; both answers are logged.
    struct Case
    {
        bool alwaysShown;
        bool allowed;
        const char* line;
    };
    // The handlers are called directly, so the keyboard does not really have to be hidden or shown
    // for the check.
    for (const Case& c : {Case{true, false, "KeyLayout.Hide False"}, Case{false, true, "KeyLayout.Hide True"}}) {
        form->cbShowPreview->setChecked(c.alwaysShown);
        // Starts as true, so a refusal can only come from the handler.
        bool allowed = true;
        form->keyKeyLayout->OnHide(form->keyKeyLayout, ksSystem, allowed);
        EXPECT_EQ(allowed, c.allowed);
        EXPECT_TRUE(hasLine(QString::fromLatin1(c.line))) << c.line;
    }
    bool shown = true;
    form->keyKeyLayout->OnShow(form->keyKeyLayout, ksSystem, shown);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hasLine(QStringLiteral("KeyLayout.Visible")));
    form->CheckBox2->setChecked(false);
}

TEST_F(EditKeyboardWindow, DemoLayoutShowsItsShortcutsAndAMarkedKeyListWithTheSelectedKeyHighlighted)
{
    // The demo data brings its own QWERTZ layout, so nothing is stored by hand here.
    LoadDemoData(db);
    TFormEditKeyboard* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_GT(form->keyShortCuts->KeyCount(), 40);
    int marked = 0;
    for (int i = 0; i < form->keyShortCuts->KeyCount(); ++i)
        marked += form->keyShortCuts->GetKey(i)->Highlight() ? 1 : 0;
    EXPECT_EQ(marked, 4); // E, M, D and Q carry the demo's shortcuts

    // A large window lets many list items be painted completely. Those that are not are left out
    // of the colour check below.
    form->resize(1400, 1000);
    form->Pages->setCurrentWidget(form->pageKeyLayout);
    ASSERT_TRUE(form->sqlKeyLayout->LocateIC(QStringLiteral("kblay_name"), QStringLiteral("QWERTZ")));
    // An exact match is needed, since other ids may contain a Q as well.
    const QList<QListWidgetItem*> q = form->listLayoutButtons->findItems(QStringLiteral("Q"), Qt::MatchExactly);
    ASSERT_EQ(q.size(), 1);
    form->listLayoutButtons->setCurrentItem(q[0]);
    EXPECT_EQ(form->keyKeyLayout->Highlight(), q[0]->data(Qt::UserRole).toInt());
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("Q"));
    // Lets pending layout and paint events run before the list is captured as a picture.
    QApplication::processEvents();

    // The list as painted: the yellow and red markers where the keys' mappings say so.
    const QImage shot = form->listLayoutButtons->viewport()->grab().toImage();
    const QColor yellow(255, 255, 128), red(247, 182, 166);
    int coloured = 0;
    for (int i = 0; i < form->listLayoutButtons->count(); ++i) {
        QListWidgetItem* item = form->listLayoutButtons->item(i);
        const QRect r = form->listLayoutButtons->visualItemRect(item);
        // The selected item is painted as a selection, which would cover its marker, and an item
        // partly outside the picture has no reliable pixel.
        if (item == q[0] || !shot.rect().contains(r))
            continue;
        const TVirtKeyButton* key = form->keyKeyLayout->GetKey(item->data(Qt::UserRole).toInt());
        // Yellow comes first: a key with IsAutoMapping is yellow whatever its number. Red is left
        // for the others whose AutoMapping is below 1, and the rest get an invalid colour, meaning
        // no marker.
        const QColor expected = key->IsAutoMapping() ? yellow : key->AutoMapping() < 1 ? red : QColor();
        // The pixel lies just inside the bottom left corner, where the item's text does not reach.
        const QColor got = shot.pixelColor(r.left() + 1, r.bottom() - 1);
        if (expected.isValid()) {
            EXPECT_EQ(got, expected) << item->text().toStdString();
            ++coloured;
        } else {
            EXPECT_NE(got, yellow) << item->text().toStdString();
            EXPECT_NE(got, red) << item->text().toStdString();
        }
    }
    // Without this the test would also pass if the loop had skipped every marked key.
    EXPECT_GT(coloured, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, ImportTakesTheKeysOfTheChosenLayoutAndAnIdenticalOneLeavesTheRowAlone)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("@Comment=eigen\r\nK1=None:a\r\nK2=None:b;PosX:40"));
    // The same text as "DE" under another name, while "Num" has other keys and no comment of its
    // own.
    Store(QStringLiteral("Kopie"), QStringLiteral("@Comment=eigen\r\nK1=None:a\r\nK2=None:b;PosX:40"));
    Store(QStringLiteral("Num"), QStringLiteral("1=None:1\r\n2=None:2;PosX:40"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    QString choose;
    // Runs while the look-up dialog is open and moves it to the wanted layout before the queued
    // answer closes it. The name is captured by reference, so it is set before each click.
    answers.whileShown = [&choose](const TShownDialog& d) {
        auto* f2 = qobject_cast<TF2Form*>(d.Dialog);
        ASSERT_NE(f2, nullptr);
        ASSERT_TRUE(f2->Query()->Locate(QStringLiteral("kblay_name"), choose));
    };
    choose = QStringLiteral("Kopie");
    answers.Then(1);
    form->btLoadLayout->click();
    // The imported keys equal the present ones, so the row is not even put into edit state.
    EXPECT_FALSE(form->sqlKeyLayout->FInEdit());
    EXPECT_EQ(Keys(form), QStringList({"K1", "K2"}));

    choose = QStringLiteral("Num");
    answers.Then(1);
    form->btLoadLayout->click();
    EXPECT_TRUE(form->sqlKeyLayout->FInEdit());
    EXPECT_EQ(Keys(form), QStringList({"1", "2"}));
    // Kept for the cancelled look-up below, which must leave exactly this unsaved text.
    const QString text = form->sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    EXPECT_TRUE(text.contains(QLatin1String("@Comment=eigen"))) << text.toStdString(); // the own settings stay
    EXPECT_FALSE(text.contains(QLatin1String("K1="))) << text.toStdString();

    // A cancelled look-up changes nothing.
    answers.Then(2);
    form->btLoadLayout->click();
    EXPECT_EQ(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")), text);
    // The handler refers to a local variable and must not stay set after the test.
    answers.whileShown = nullptr;
    form->sqlKeyLayout->Cancel();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, SavingAsPicturesWritesBothFilesOpensThemAndAsksAboutTheOtherExistingFile)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    // K1 has a string for Ctrl besides None, which gives the first picture its second row.
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a;Ctrl:x\r\nK2=None:b;PosX:40"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    QTemporaryDir dir;
    // The second picture takes its name from the chosen one without the trailing underscore:
    // layout_.png leads to layout.png.
    const QString chosen = dir.filePath(QStringLiteral("layout_.png"));
    QStringList clients;
    const auto savedDialog = RtlDialog::FRaiseSaveDialog;
    // Replaces the file dialog. The chosen name is handed back through RaiseDialogFileName, and
    // true means the dialog was accepted. The previous handler is put back at the end.
    RtlDialog::FRaiseSaveDialog = [&](QObject*, const QString& client, const QString&, const QString& ext, const QString&,
                                      const QString& filter, const QString&, bool) {
        clients << client + u'|' + ext + u'|' + filter;
        RtlDialog::RaiseDialogFileName = chosen;
        return true;
    };
    QStringList opened;
    // Records the files that would be opened, so no picture viewer is started during the test.
    TavrinCommon::_DoExecuteAndWait = [&opened](const QString& file, const QString&, bool) {
        opened << file;
        return 0;
    };

    form->btExportLayout->click();
    EXPECT_EQ(clients, QStringList{QStringLiteral("TFormEditKeyboard|png|PNG (*.png)|*.png")});
    EXPECT_EQ(opened, QStringList({chosen, dir.filePath(QStringLiteral("layout.png"))}));
    const QImage first(chosen);
    const int w = form->keyKeyLayout->width(), h = form->keyKeyLayout->height();
    // Two keyboards stand one above the other with 3 pixels around and between them. For a
    // keyboard of 200 by 100 the picture is 206 wide and 3 + 100 + 3 + 100 + 3 = 209 high.
    EXPECT_EQ(first.size(), QSize(w + 6, h + 6 + h + 3)); // None and Ctrl rows, no num-off strings
    // Here two keyboards stand side by side, so the same 200 give 3 + 200 + 3 + 200 + 3 = 409.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("layout.png"))).width(), 2 * w + 9);

    // layout.png exists and the dialog did not ask about it: No writes nothing.
    QFile::remove(chosen);
    opened.clear();
    answers.Then(7);
    form->btExportLayout->click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains(dir.filePath(QStringLiteral("layout.png")))) << answers.shown[0].Text.toStdString();
    // The chosen file was removed beforehand, so its absence shows that No gives up both pictures
    // and not just the one asked about.
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_TRUE(opened.isEmpty());

    // With the ShowExtKey box unchecked only the first picture is written.
    QFile::remove(dir.filePath(QStringLiteral("layout.png")));
    // No answer is queued for this export: with the second picture left out, there is no other
    // file to ask about. Changing the box also edits the layout's options, which is why the row is
    // cancelled at the end.
    form->cbShowExtKey->setCheckState(Qt::Unchecked);
    form->btExportLayout->click();
    EXPECT_EQ(opened, QStringList{chosen});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("layout.png"))));

    RtlDialog::FRaiseSaveDialog = savedDialog;
    TavrinCommon::_DoExecuteAndWait = nullptr;
    form->sqlKeyLayout->Cancel();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, AFontFileOutsideTheProgramFolderIsRefusedByName)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("@Font=Name:NoSuchFontXyz;File:../x.ttf\r\nK1=None:a"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    // The File part of the @Font line is also available as a field of its own, with the path as
    // written.
    ASSERT_EQ(form->sqlKeyLayout->AsString(QStringLiteral("kblay_fontfilename")), QStringLiteral("../x.ttf"));
    // The menu items get their state in this call, so it has to come before they are checked.
    form->UpdateFontMenu();
    EXPECT_TRUE(form->miLoadFontFile->isEnabled());
    EXPECT_FALSE(form->miRemoveFontFile->isEnabled());
    form->miLoadFontFile->trigger();
    ASSERT_EQ(errors.size(), 1);
    // The message must quote the file as the layout names it, so the user can find the entry.
    EXPECT_TRUE(errors[0].contains(QLatin1String("\"../x.ttf\""))) << errors[0].toStdString();
}

TEST_F(EditKeyboardWindow, AdministratorModeListsDeletedRowsGreyWithTemplatesColouredAndBackAgain)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data, kblay_kunde, kblay_deleted) VALUES "
                           "('Vorlage', 'A=None:a', 'VORLAGE', false), ('Weg', 'A=None:a', NULL, true), "
                           "('WegVorlage', 'A=None:a', 'VORLAGE', true)"));
    TFormEditKeyboard* form = Open();
    // The two rows that are not deleted, QWERTZ and Vorlage.
    EXPECT_EQ(form->sqlKeyLayout->RecordCount(), 2);
    const auto deletedColumnVisible = [form] {
        for (int i = 0; i < form->gridKeyLayout->ColumnCount(); ++i)
            if (form->gridKeyLayout->Column(i).FieldName == QLatin1String("kblay_deleted"))
                return form->gridKeyLayout->Column(i).Visible;
        // A missing column counts as hidden. The check for true in administrator mode makes sure
        // it really exists.
        return false;
    };
    EXPECT_FALSE(deletedColumnVisible());

    form->IsAdminListenerEvent(TQorDM_Gorvath::IsAdminOn);
    EXPECT_EQ(form->sqlKeyLayout->RecordCount(), 4);
    EXPECT_TRUE(deletedColumnVisible());
    struct Case
    {
        const char* name;
        QColor colour; // invalid: unchanged
    };
    // WegVorlage is both a template and deleted, and the expected grey shows that the deleted
    // state wins over the template colour.
    const Case cases[] = {{"QWERTZ", QColor()}, {"Vorlage", QColor(247, 182, 166)}, {"Weg", QColor(128, 128, 128)},
                          {"WegVorlage", QColor(128, 128, 128)}};
    TDataSet* ds = form->sqlKeyLayout->DataSetOf();
    for (const Case& c : cases) {
        int record = -1;
        // The draw handler is given a record index of the data set, so the row is searched there
        // by name and not taken from its place in the grid.
        for (int i = 0; i < ds->RecordCount(); ++i)
            if (ds->RecordValue(i, *ds->FieldByName(QStringLiteral("kblay_name"))).toString() == QLatin1String(c.name))
                record = i;
        ASSERT_GE(record, 0) << c.name;
        TGridCellDrawInfo info;
        info.RecordIndex = record;
        bool done = false;
        form->gridKeyLayout->OnCustomDrawCell(*form->gridKeyLayout, info, done);
        // The draw info starts with an invalid colour, so an untouched one equals QColor().
        EXPECT_EQ(info.BrushColor, c.colour) << c.name;
    }

    form->IsAdminListenerEvent(TQorDM_Gorvath::IsAdminOff);
    EXPECT_EQ(form->sqlKeyLayout->RecordCount(), 2);
    EXPECT_FALSE(deletedColumnVisible());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, UpAndDownInAKeyStringEditWalkTheKeysWithinTheList)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a\r\nK2=None:b;PosX:40"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    form->listLayoutButtons->setCurrentRow(0);
    QLineEdit* none = form->KeyEdits[0];
    // On the first key Up has nowhere to go and does not wrap around to the last one. The second
    // Down below does the same at the end of the list.
    QTest::keyClick(none, Qt::Key_Up);
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("K1"));
    QTest::keyClick(none, Qt::Key_Down);
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("K2"));
    EXPECT_EQ(none->text(), QStringLiteral("b"));
    QTest::keyClick(none, Qt::Key_Down);
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("K2"));
    // Walking fills the edits with another key's strings. That must not count as typing, or every
    // step would put the row into edit state.
    EXPECT_FALSE(form->sqlKeyLayout->FInEdit());
}

TEST_F(EditKeyboardWindow, DeletingAKeyAsksAndLeavingThePageAsksToSave)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a\r\nK2=None:b;PosX:40\r\nK3=None:c;PosX:80"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    form->listLayoutButtons->setCurrentRow(1);
    answers.Then(7); // "Taste löschen?" No
    form->btDeleteKey->click();
    EXPECT_EQ(Keys(form), QStringList({"K1", "K2", "K3"}));
    // 6 is Yes and 7 is No, for this question and for the one about saving.
    answers.Then(6);
    form->btDeleteKey->click();
    EXPECT_EQ(Keys(form), QStringList({"K1", "K3"}));
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("K3")); // the key at the old position
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Taste löschen?"));

    // The row is in edit: leaving the page asks; No stays on the page, Yes posts.
    answers.Then(7);
    // The page change is taken back while the question is answered with No, so the current page is
    // checked afterwards instead of assumed.
    form->Pages->setCurrentWidget(form->pageShortCut);
    EXPECT_EQ(form->Pages->currentWidget(), form->pageKeyLayout);
    EXPECT_TRUE(form->sqlKeyLayout->FInEdit());
    // The header stays with the layout page while the change is refused, then follows.
    EXPECT_EQ(form->TopLabel()->DataSource(), form->sqlKeyLayout);
    EXPECT_EQ(form->TopLabel()->QorDBGrid(), form->gridKeyLayout);
    answers.Then(6);
    form->Pages->setCurrentWidget(form->pageShortCut);
    EXPECT_EQ(form->Pages->currentWidget(), form->pageShortCut);
    EXPECT_EQ(form->TopLabel()->DataSource(), form->sqlShortCut);
    EXPECT_EQ(form->TopLabel()->QorDBGrid(), form->gridShortCut);
    EXPECT_EQ(form->TopLabel()->HintTextNr(), 17682);
    EXPECT_FALSE(form->sqlKeyLayout->FInEdit());
    // Yes has posted the row, so the deleted key is gone from the table and not only from the
    // list.
    EXPECT_FALSE(StoredText(QStringLiteral("DE")).contains(QLatin1String("K2=")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, OptionEditsGoIntoTheLayoutText)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    // The third state means that the layout text has no entry for the option. In the same way an
    // empty font size shows the default as a placeholder.
    EXPECT_EQ(form->cbShowExtKey->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(form->edFontSize->placeholderText(), QStringLiteral("9"));
    form->edFontSize->setText(QStringLiteral("12"));
    form->meComment->setPlainText(QStringLiteral("Kasse"));
    const QString text = form->sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    EXPECT_TRUE(form->sqlKeyLayout->FInEdit());
    EXPECT_TRUE(text.contains(QLatin1String("Size:12"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("@Comment=Kasse"))) << text.toStdString();
    // Only options that were really set are written. The others stay out of the text even when it
    // is rebuilt for another change.
    EXPECT_FALSE(text.contains(QLatin1String("@ShowExtKey"))) << text.toStdString();
    form->cbShowExtKey->setCheckState(Qt::Checked);
    EXPECT_TRUE(form->sqlKeyLayout->AsString(QStringLiteral("kblay_data")).contains(QLatin1String("@ShowExtKey=True")));
    EXPECT_EQ(form->FLoadOptions().toInt(), 39);
    form->sqlKeyLayout->Cancel(); // the stored layout shows again
    EXPECT_EQ(form->edFontSize->text(), QString());
    EXPECT_EQ(form->cbShowExtKey->checkState(), Qt::PartiallyChecked);
    // The next key change works on the stored text, not on the discarded options.
    form->KeyEdits[1]->setText(QStringLiteral("X"));
    const QString after = form->sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    EXPECT_TRUE(after.contains(QLatin1String("Shift:X"))) << after.toStdString();
    // If the cancelled options were still kept in the editor, rebuilding the text for the key
    // change would bring Size and the comment back.
    EXPECT_FALSE(after.contains(QLatin1String("Size:12"))) << after.toStdString();
    EXPECT_FALSE(after.contains(QLatin1String("Kasse"))) << after.toStdString();
    form->sqlKeyLayout->Cancel();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(EditKeyboardWindow, AModifierOnTheLayoutKeyboardMovesToTheKeyStringEditOfThatState)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    // "None:::Shift" is the state None with the key string "::Shift", that is no key code but the
    // caption Shift. 16 is the virtual-key code of Shift.
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a\r\nShift=Mapping:16;None:::Shift;PosX:40"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    form->activateWindow();
    form->KeyEdits[0]->setFocus();
    QApplication::processEvents();
    // If the window did not get the focus, the check for the moved focus below would mean nothing,
    // so the test stops here.
    ASSERT_EQ(QApplication::focusWidget(), form->KeyEdits[0]);
    TVirtKeyButton* shift = form->keyKeyLayout->FindKey(QStringLiteral("Shift"));
    ASSERT_NE(shift, nullptr);
    // The press moves the focus to the edit for state 1 but is not reported as handled, whereas
    // the release is.
    EXPECT_NE(form->LayoutKeyEvent(shift, 16, {}, true), cVirtKeyHandled);
    EXPECT_EQ(QApplication::focusWidget(), form->StateToEditControl(1));
    EXPECT_EQ(form->LayoutKeyEvent(shift, 16, {}, false), cVirtKeyHandled);
    // Another key selects itself in the list.
    EXPECT_EQ(form->LayoutKeyEvent(form->keyKeyLayout->FindKey(QStringLiteral("K1")), 65, {}, true), cVirtKeyHandled);
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("K1"));
}

TEST_F(EditKeyboardWindow, PreviewModesFollowTheFocusAndTheSortButtonsReorderTheList)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("B=None:b\r\nA=None:a;PosX:40"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    // The list starts in the order of the layout text, not of the alphabet, and the index sort has
    // to bring this order back.
    EXPECT_EQ(Keys(form), QStringList({"B", "A"}));
    form->btAlphaSort->click();
    EXPECT_EQ(Keys(form), QStringList({"A", "B"}));
    form->btIndexSort->click();
    EXPECT_EQ(Keys(form), QStringList({"B", "A"}));

    form->activateWindow();
    struct Step
    {
        QWidget* focus;
        const char* title;
        // The shift state the keyboard must show, or -1 for the input mode, where its options are
        // checked instead.
        int state;
    };
    const Step steps[] = {
        {form->StateToEditControl(4), "&Vorschau (KeyEdit-Modus)", 4},
        {form->StateToEditControl(7), "&Vorschau (KeyEdit-Modus)", 7},
        {form->edLayoutPreview, "&Vorschau (Eingabemodus)", -1},
        {form->edKeyID, "&Vorschau", 0},
    };
    for (const Step& st : steps) {
        st.focus->setFocus();
        // The preview follows focus events, which have to be delivered before title and state are
        // read.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), st.focus) << st.title;
        EXPECT_EQ(form->gbPreview->title(), QString::fromUtf8(st.title));
        if (st.state >= 0) {
            EXPECT_EQ(form->keyKeyLayout->ShiftState().toInt(), st.state) << st.title;
        } else {
            EXPECT_EQ(int(form->keyKeyLayout->Options().toInt()), 507);
        }
    }
    // The last step has left the input mode for the id edit, so the selected key is highlighted on
    // the keyboard.
    EXPECT_EQ(form->keyKeyLayout->Highlight(), form->SelectedKeyIndex());
    // "Tastatur immer anzeigen" refuses hiding.
    bool allowed = true;
    form->keyKeyLayout->OnHide(form->keyKeyLayout, ksSystem, allowed);
    EXPECT_FALSE(allowed);
}

TEST_F(EditKeyboardWindow, NewKeysGoBehindTheSelectedKeyOrOnANewLine)
{
    Store(QStringLiteral("QWERTZ"), QString::fromLatin1(kQwertz));
    Store(QStringLiteral("DE"), QStringLiteral("K1=None:a\r\nK2=None:b;PosX:40"));
    TFormEditKeyboard* form = OpenOn(QStringLiteral("DE"));
    form->listLayoutButtons->setCurrentRow(0);
    form->miCreateKeyNewLine->trigger();
    EXPECT_EQ(form->edKeyID->text(), QStringLiteral("New1")); // the new key is selected and loaded
    const TVirtKeyButton* below = form->keyKeyLayout->FindKey(QStringLiteral("New1"));
    ASSERT_NE(below, nullptr);
    // Both existing keys lie in the top row, so a new line starts at 40 or lower down. A gap
    // between the rows is allowed.
    EXPECT_GE(below->PosY(), 40);
    // Creating New1 has selected it, so the selection goes back to K1 before the next key is
    // placed behind it.
    form->listLayoutButtons->setCurrentRow(0);
    form->miCreateKeyBehind->trigger();
    const TVirtKeyButton* behind = form->keyKeyLayout->FindKey(QStringLiteral("New2"));
    ASSERT_NE(behind, nullptr);
    EXPECT_LT(behind->PosY(), 40);
    // K1 is followed directly by K2 at 40, which with the default width of 40 ends at 80. The new
    // key must not lie on top of it, so it starts at 80 or further right.
    EXPECT_GE(behind->PosX(), 80);
    const QString text = form->sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    EXPECT_TRUE(text.contains(QLatin1String("New1=")) && text.contains(QLatin1String("New2="))) << text.toStdString();
    form->sqlKeyLayout->Cancel();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}
