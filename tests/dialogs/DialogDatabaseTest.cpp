// Dialog routines with a logged-in session: "once" notices remembered per user, and
// translated texts in the exception dialog and in button captions.
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorTaskDialog.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

using namespace TavrinUtils;

namespace {

class DialogDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = ConnectTestSession(db);
        TDM1::ReloadTextX();
        InitializeDialogs();
    }
    void TearDown() override
    {
        FinalizeDialogs();
        TDM1::ReloadTextX();
        dm.reset();
        EXPECT_TRUE(answers.ScriptDone());
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
};

TEST_F(DialogDatabase, InformationOnceIsHiddenForGoodAfterNoToAll)
{
    answers.Then(mrOk);
    EXPECT_TRUE(RaiseInformationOnce("Grid.Filter", "Neu: Filter", true));
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "NEUE FUNKTION: Neu: Filter");
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{mrOk, mrNoToAll}));
    EXPECT_FALSE(TavrinCommon::ExistsLastVal("RaiseInformationOnce.Hide.Grid.Filter"));

    answers.Then(mrNoToAll);
    EXPECT_TRUE(RaiseInformationOnce("Grid.Filter", "Neu: Filter", false));
    EXPECT_EQ(answers.shown[1].Text, "Neu: Filter");
    EXPECT_TRUE(TavrinCommon::LoadLastValBool("RaiseInformationOnce.Hide.Grid.Filter"));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM lastvalues WHERE lv_key = 'RaiseInformationOnce.Hide.Grid.Filter'").toInt(), 1);

    // From now on: no dialog, still true; other idents are asked on.
    EXPECT_TRUE(RaiseInformationOnce("Grid.Filter", "Neu: Filter", false));
    EXPECT_EQ(answers.shown.size(), 2);
    answers.Then(mrOk);
    EXPECT_TRUE(RaiseInformationOnce("Grid.Layout", "Neu: Layout", false));
    EXPECT_EQ(answers.shown.size(), 3);
}

TEST_F(DialogDatabase, TextsAreTranslatedAndMissingOnesNamed)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (2237, 'Hinweis'), (31174, 'Alle ignorieren'), "
            "(2731, 'Ja'), (2732, 'Nein')");
    TDM1::ReloadTextX();

    EQorException e(QStringLiteral("xtt2237"));
    EXPECT_EQ(UQorTaskDialog::BuildExceptionDialogModel(e, {}, {}, {}).Text, "Hinweis");
    EXPECT_EQ(UQorTaskDialog::BuildExceptionDialogModel(EQorBaseUserNotify("n"), {}, {}, {}).Title, "Hinweis");

    // The All caption comes from the text table; Ignore has no text and names its button.
    quint32 stamp = 0;
    answers.Then(mrIgnore);
    RaiseErrorIgnore("Fehler", &stamp);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Style, "custom");
    EXPECT_EQ(answers.shown[0].Buttons[0].Caption, "&?xtt13235 (Ignore)");
    EXPECT_EQ(answers.shown[0].Buttons[1].Caption, "&Alle ignorieren");

    // A caption equal to the translated standard caption keeps the standard dialog.
    answers.Then(mrYes);
    EXPECT_TRUE(RaiseQuestion("q", "Ja", "Nein", true));
    EXPECT_EQ(answers.shown[1].Style, "standard");
}

} // namespace
