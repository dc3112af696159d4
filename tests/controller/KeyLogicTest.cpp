// The form controller's key-field logic on a shown form over a real business dataset:
// focus held on missing keys, search and insert on leaving the keys, posting when the
// focus leaves the area, the question before a changed record is dropped.
#include "tests/controller/TestControls.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UFastSearch.h"
#include "outside/Fendril280/UUserRights.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include "outside/Gorvath280/TavrinCommon.Settings.h"

namespace {

// A shown form with three linked edits and one plain one. Only key1 is a key at first; key2 and
// data merely belong to the controller's area, and outside is the place to go for leaving it.
// Moving the focus between them drives the logic under test.
class KeyLogic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        TavrinUtils::InitializeDialogs();
        db.exec("CREATE TABLE art (dbrid serial PRIMARY KEY, ak_nr varchar(20) NOT NULL UNIQUE, ak_bez varchar(80))");
        db.exec("INSERT INTO art (ak_nr, ak_bez) VALUES ('A1', 'Schraube'), ('A2', 'Mutter')");
        errors.clear();
        // The edits run their focus and change handlers inside EventBoundary::Run, so an exception
        // there does not reach the test as a throw. It arrives here, and tests check the collected
        // messages.
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };

        form = new TForm();
        form->setObjectName("FormArt");
        form->resize(300, 200);
        key1 = new TTestKeyEdit(form, "EdNr");
        key2 = new TTestKeyEdit(form, "EdNr2");
        data = new TTestKeyEdit(form, "EdBez");
        outside = new QLineEdit(form);
        outside->setObjectName("EdAussen");
        key1->move(0, 0);
        key2->move(0, 30);
        data->move(0, 60);
        outside->move(0, 90);
        art = new TQorClass2(form);
        art->setObjectName("Art");
        art->FSetSqlTable("art");
        art->BuildSQLImmediatly("*", "art", "ak_nr = :ak_nr", "ak_nr");
        // Ties key index 0 to the SQL parameter ak_nr. Without it a search by key 1 throws, as the
        // set-up error test shows.
        art->SetFieldIsParam(0, "ak_nr");
        ctrl = new TZ48Control(form);
        ctrl->setObjectName("Z48");
        ctrl->SetQorClass(art);
        ctrl->SetControlEdit(0, key1);
        for (TTestKeyEdit* e : {key1, key2, data})
            e->SetMyControl(ctrl);
        form->show();
        // Focus events and focusWidget() depend on the form being the active window.
        QApplication::setActiveWindow(form);
        // Starts outside the area, so the first step into a key is a real entry.
        outside->setFocus(Qt::OtherFocusReason);
    }
    void TearDown() override
    {
        // Taken away before the form goes, because deleting a focused edit may still run handlers
        // and the lambda refers to this fixture.
        EventBoundary::OnException = nullptr;
        // Deletes the edits, the dataset and the controller as children, while the session they
        // work over is still open.
        delete form;
        TavrinUtils::FinalizeDialogs();
        // An answer that was queued but not used up means that an expected question did not come.
        EXPECT_TRUE(answers.ScriptDone());
        dm.reset();
        ResetCurrentUser();
        TavrinCommon::SetLocalStoreFile({});
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Puts text into a key without running the key logic.
    void type(TTestKeyEdit* e, const QString& text) { ctrl->SetControlEditWithoutChanges(e, text, false); }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList errors;
    TForm* form = nullptr;
    TTestKeyEdit* key1 = nullptr;
    TTestKeyEdit* key2 = nullptr;
    TTestKeyEdit* data = nullptr;
    QLineEdit* outside = nullptr;
    TQorClass2* art = nullptr;
    TZ48Control* ctrl = nullptr;
};

// While key 1 is empty the focus ends there, whether it moves on to key 2 or into the data, by tab
// or by click, from inside or from outside.
TEST_F(KeyLogic, MissingKeyHoldsTheFocusForTabAndClick)
{
    ctrl->SetControlEdit(1, key2);
    const struct { const char* what; bool startInKey1; QWidget* KeyLogic::*target; Qt::FocusReason reason; } cases[] = {
        {"tab from empty key 1 to key 2", true, nullptr, Qt::TabFocusReason},
        {"click from empty key 1 into the data", true, nullptr, Qt::MouseFocusReason},
        {"click from outside into the data", false, nullptr, Qt::MouseFocusReason},
        {"tab from outside into key 2", false, nullptr, Qt::TabFocusReason},
    };
    int i = 0;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        type(key1, "");
        type(key2, "");
        // Leaving the area first makes each row start with a fresh entry.
        outside->setFocus();
        if (tc.startInKey1) {
            key1->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(focused(), key1);
        }
        // Chosen by position: rows 0 and 3 go to key2, rows 1 and 2 to data. A row inserted in
        // between shifts this choice.
        QWidget* target = (i == 0 || i == 3) ? static_cast<QWidget*>(key2) : data;
        target->setFocus(tc.reason);
        EXPECT_EQ(focused(), key1);
        ++i;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// type() fills the key silently, so the search can only come from the focus move. That move calls
// DoExit on key1 and then DoEnter on data, yet OnLeaveCtrlEdit fires once. A record that was found
// raises no question.
TEST_F(KeyLogic, FoundKeyLoadsTheRecordWhenTheFocusLeavesTheKeys)
{
    ctrl->SetOptions(NewControlMode | AutoSearch | AutoInsert);
    int leaves = 0;
    ctrl->OnLeaveCtrlEdit = [&](TZ48Control*) { ++leaves; };
    key1->setFocus();
    type(key1, "A2");
    data->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focused(), data);
    EXPECT_FALSE(art->IsEmpty());
    EXPECT_EQ(art->AsString("ak_bez"), "Mutter");
    EXPECT_EQ(leaves, 1);
    EXPECT_TRUE(answers.shown.isEmpty());
}

// After No the dataset stays empty and the focus returns to the key. After Yes a new record exists
// that already carries the typed key, and the focus goes on to data.
TEST_F(KeyLogic, MissingRecordOffersToInsert)
{
    ctrl->SetOptions(NewControlMode | AutoSearch | AutoInsert);
    const struct { int answer; bool inserted; QWidget* KeyLogic::*expectFocus; } cases[] = {
        {mrNo, false, nullptr}, {mrYes, true, nullptr}};
    for (const auto& tc : cases) {
        type(key1, "");
        outside->setFocus();
        key1->setFocus();
        type(key1, tc.inserted ? "NEU2" : "NEU1");
        // Queued beforehand, since the question is asked and answered inside setFocus.
        answers.Then(tc.answer);
        data->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(answers.shown.isEmpty());
        EXPECT_EQ(answers.shown.last().Text, "Keine Daten gefunden. Neu anlegen?");
        EXPECT_EQ(art->FGetNeuAngelegt(), tc.inserted);
        if (tc.inserted) {
            EXPECT_EQ(art->AsString("ak_nr"), "NEU2");
            EXPECT_EQ(focused(), data);
        } else {
            EXPECT_TRUE(art->IsEmpty());
            EXPECT_EQ(focused(), key1);
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Same options as in the test above, where a missing record leads to a question; here the record
// is created straight away and no dialog is shown.
TEST_F(KeyLogic, InsertWithoutQuestionAfterMakeInsertWithoutQuestion)
{
    ctrl->SetOptions(NewControlMode | AutoSearch | AutoInsert);
    type(key1, "AUTO");
    ctrl->MakeInsertWithoutQuestion(key1, true);
    EXPECT_TRUE(answers.shown.isEmpty());
    EXPECT_TRUE(art->FGetNeuAngelegt());
    EXPECT_EQ(art->AsString("ak_nr"), "AUTO");
}

// Load is called directly and not through a focus change, so the exception reaches the test
// instead of the errors list.
TEST_F(KeyLogic, AutoSearchSetUpErrors)
{
    TTestKeyEdit k2(form), k3(form), k4(form);
    type(key1, "A1");
    const struct { const char* what; int keys; bool withClass; const char* text; } cases[] = {
        {"four keys", 4, true, "TZ48Control.AutoSearch: maximal 3 ControlEdits"},
        {"no business object", 1, false, "TZ48Control.AutoSearch: QorClass fehlt"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        TZ48Control c(form);
        c.SetOptions(NewControlMode | AutoSearch);
        c.SetControlEdit(0, key1);
        TTestKeyEdit* extra[] = {&k2, &k3, &k4};
        for (int i = 1; i < tc.keys; ++i) {
            // Each extra key gets some text, so an empty key cannot be the reason for the failure.
            extra[i - 1]->setText("x");
            c.SetControlEdit(i, extra[i - 1]);
        }
        TQorClass2 own(form);
        if (tc.withClass) {
            own.BuildSQLImmediatly("*", "art", "ak_nr = :ak_nr", "ak_nr");
            c.SetQorClass(&own);
        }
        try {
            c.Load(nullptr, false);
            FAIL() << "no error";
        } catch (const Exception& e) {
            // The message holds both the text of the inner AutoSearch step and the name of the
            // Load call around it.
            EXPECT_TRUE(e.Message().contains(tc.text)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(".Load")) << e.Message().toStdString();
        }
    }
    {
        TZ48Control c(form);
        c.SetOptions(NewControlMode | AutoSearch | AutoInsert);
        c.SetControlEdit(0, key1);
        // The same SQL as the fixture's dataset, but without SetFieldIsParam: no field is tied to
        // the key.
        TQorClass2 noParam(form);
        noParam.BuildSQLImmediatly("*", "art", "ak_nr = :ak_nr", "ak_nr");
        c.SetQorClass(&noParam);
        EXPECT_THROW(c.Load(nullptr, false), Exception);
    }
}

TEST_F(KeyLogic, LeavingTheAreaPostsUnlessNoAutoSave)
{
    const struct { quint32 options; const char* expected; } cases[] = {
        {NewControlMode | AutoSearch, "geändert"}, {NewControlMode | AutoSearch | NoAutoSave, "Schraube"}};
    for (const auto& tc : cases) {
        // The first row posts its change, so the stored text is put back before every pass.
        db.exec("UPDATE art SET ak_bez = 'Schraube' WHERE ak_nr = 'A1'");
        ctrl->SetOptions(tc.options);
        outside->setFocus();
        key1->setFocus();
        type(key1, "A1");
        data->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(art->IsEmpty());
        art->Edit();
        art->SetValue("ak_bez", "geändert");
        // The outside edit has no controller, so this move leaves the area. It posts the open
        // change, except with NoAutoSave, where the table keeps the old text.
        outside->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'A1'").toString(), tc.expected);
        // Under NoAutoSave the record is still being edited here and has to be closed before the
        // test goes on.
        art->Cancel();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The post runs inside DoExit, fails on the unique key and is reported through the event boundary.
// The focus goes back to data, and the record stays in edit with the rejected value so that it can
// be corrected.
TEST_F(KeyLogic, FailingPostKeepsTheRecordAndReturnsTheFocus)
{
    ctrl->SetOptions(NewControlMode | AutoSearch);
    key1->setFocus();
    type(key1, "A1");
    data->setFocus(Qt::TabFocusReason);
    art->Edit();
    art->SetValue("ak_nr", "A2"); // unique violation on post
    outside->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(focused(), data);
    EXPECT_TRUE(art->FInEdit());
    EXPECT_EQ(art->AsString("ak_nr"), "A2");
    // Exactly one error: sending the focus back does not try to post again.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("DoExit")) << errors.first().toStdString();
    EXPECT_EQ(db.count("SELECT 1 FROM art WHERE ak_nr = 'A1'"), 1);
}

// Returning to the key asks nothing yet; only the changed key text does. No drops the change, Yes
// posts it, and in both cases the record is out of edit afterwards.
TEST_F(KeyLogic, KeyChangeOverAChangedRecordAsks)
{
    ctrl->SetOptions(NewControlMode | AutoSearch | NoAutoSave);
    art->_AskBeforePost = true;
    // No comes first because it leaves the stored text alone; after Yes the table holds the new
    // text and the other check would fail.
    const struct { int answer; const char* stored; } cases[] = {{mrNo, "Schraube"}, {mrYes, "neu"}};
    for (const auto& tc : cases) {
        type(key1, "");
        outside->setFocus();
        key1->setFocus();
        type(key1, "A1");
        data->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(art->IsEmpty());
        art->Edit();
        art->SetValue("ak_bez", "neu");
        key1->setFocus(Qt::MouseFocusReason);
        answers.Then(tc.answer);
        // Uses setText and not type(), which would keep the change from the controller.
        key1->setText("A2"); // the user types a new key
        EXPECT_FALSE(art->FInEdit());
        EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'A1'").toString(), tc.stored);
    }
    EXPECT_EQ(answers.shown.size(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The popup is a window of its own but counts as part of the area: the controller stays entered
// and still names data as its last control.
TEST_F(KeyLogic, FocusIntoThePopupChangesNothing)
{
    ctrl->SetOptions(NewControlMode | AutoSearch);
    key1->setFocus();
    type(key1, "A1");
    data->setFocus(Qt::TabFocusReason);
    art->Edit();
    art->SetValue("ak_bez", "offen");
    auto* popup = new TFormFastSearch(data, form);
    popup->show();
    QApplication::setActiveWindow(popup);
    popup->FastSearchGrid()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(ctrl->Entered());
    EXPECT_EQ(ctrl->FLastControl, data);
    EXPECT_TRUE(art->FInEdit());
    // NoAutoSave is not set, so a real exit would have written the new text.
    EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'A1'").toString(), "Schraube");
    art->Cancel();
}

} // namespace
