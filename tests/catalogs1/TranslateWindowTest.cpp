// The UI-text window: automatic numbers, the range end, duplicates, deletion marks, the
// reload to all module windows, the synchronisation button, the page change.
#include "CatalogFixture.h"

#include "System/UTranslate.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Heskel280/UTopLabelFrame.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

// Drives the translation window against a seeded text0 table and checks the outcome in its
// datasets as well as in the database. A test opens the form with Open, moves sqlSmallText to a
// row or inserts through InsertText, and then compares what the window did. Questions the window
// asks are answered from the shared answers object, so a reply has to be queued with Then before
// the call that asks, and the boxes shown are inspected afterwards. The order inside a test
// matters, because later steps build on the rows and the current record left by earlier ones.
class TranslateWindow : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // The gaps carry the tests: 5002 is free between 5001 and 5003, 7002 closes the block
        // opened at 7000, and 950 and 1005 lie on either side of 1000. The text 'zehn' is the
        // partner for the duplicate check.
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (5000, 'a'), (5001, 'b'), (5003, 'c'), "
                "(7000, 'TEXT0: Kalender'), (7001, 'k1'), (7002, 'TEXT0: Kalender ENDE'), (950, 'neun'), (1005, 'zehn')");
    }
    TFormTranslate* Open()
    {
        auto* form = TForm::Create<TFormTranslate>(mainForm);
        form->show();
        return form;
    }
    // Inserts a text on the German page and posts it; the number the window proposed.
    static int InsertText(TFormTranslate* form, const QString& text)
    {
        form->sqlSmallText->Insert();
        // Read directly after Insert and before any value is set, so this is the number the window
        // filled in itself.
        const int nr = form->sqlSmallText->AsInteger(QStringLiteral("t_nr"));
        form->sqlSmallText->SetValue(QStringLiteral("t_feld0"), text);
        form->sqlSmallText->Post();
        return nr;
    }
};

TEST_F(TranslateWindow, ModeOneProposesTheNextFreeNumberTwice)
{
    TFormTranslate* form = Open();
    form->cbTextNrMode->setCurrentIndex(1);
    // the insert starts from the current row's number
    ASSERT_TRUE(form->sqlSmallText->Locate(QStringLiteral("t_nr"), 5000));
    // Starting at 5000, 5001 is taken and 5002 is the first gap.
    EXPECT_EQ(InsertText(form, QStringLiteral("neu 1")), 5002);
    EXPECT_EQ(form->edLastTextNr->text(), QStringLiteral("5002"));
    // Counting goes on after 5002; 5003 exists already, so the result is 5004.
    EXPECT_EQ(InsertText(form, QStringLiteral("neu 2")), 5004);
    EXPECT_EQ(db.scalar("SELECT t_feld0 FROM text0 WHERE t_nr = 5004").toString(), QStringLiteral("neu 2"));
    EXPECT_TRUE(form->FModified);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(TranslateWindow, ModeTwoPastTheRangesEndWarnsAndStillGivesTheNumber)
{
    TFormTranslate* form = Open();
    form->cbTextNrMode->setCurrentIndex(2);
    // The number after 7001 is held by the closing row 7002, so the next free one is 7003, outside
    // the block.
    form->edLastTextNr->setText(QStringLiteral("7001"));
    answers.Then(8);
    EXPECT_EQ(InsertText(form, QStringLiteral("jenseits")), 7003);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("ACHTUNG, Ende dieses Nummernbereichs erreicht.\nNeue Nummer liegt bereits außerhalb."));
    // The box offers the one result 8, so the user can acknowledge the warning but not refuse the
    // number; the row is stored afterwards.
    EXPECT_EQ(ResultsOf(answers.shown[0]), QList<int>({8}));
    EXPECT_EQ(db.count("SELECT 1 FROM text0 WHERE t_nr = 7003"), 1);
}

TEST_F(TranslateWindow, SelectLastNrLooksOneHundredNumbersDown)
{
    TFormTranslate* form = Open();
    EXPECT_TRUE(form->SelectLastNr(1000));
    // 1005 lies above the limit of 1000 and is passed over; 950 is within the hundred below it.
    EXPECT_EQ(form->sqlSmallText->AsInteger(QStringLiteral("t_nr")), 950);
    // With 950 gone the nearest lower number is 800, which is 200 below 1000 and therefore not
    // found. The change bypasses the dataset, hence the Refresh before the next search.
    db.exec("DELETE FROM text0 WHERE t_nr = 950; INSERT INTO text0 (t_nr, t_feld0) VALUES (800, 'acht')");
    form->sqlSmallText->Refresh();
    EXPECT_FALSE(form->SelectLastNr(1000));
    // 0 takes the number of the edit
    form->edLastTextNr->setText(QStringLiteral("5002"));
    // No row 5002 exists here, so the search settles on the nearest lower one, 5001.
    EXPECT_TRUE(form->SelectLastNr(0));
    EXPECT_EQ(form->sqlSmallText->AsInteger(QStringLiteral("t_nr")), 5001);
}

TEST_F(TranslateWindow, ADuplicateAnsweredNoStaysInEditAndStoresNothing)
{
    TFormTranslate* form = Open();
    form->cbTextNrMode->setCurrentIndex(0);
    form->sqlSmallText->Insert();
    form->sqlSmallText->SetValue(QStringLiteral("t_nr"), 6000);
    // Differs from the stored 'zehn' in case and outer blanks only, and still has to count as a
    // duplicate.
    form->sqlSmallText->SetValue(QStringLiteral("t_feld0"), QStringLiteral(" ZEHN "));
    answers.Then(7);
    EXPECT_ANY_THROW(form->sqlSmallText->Post());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Dieser Text existiert bereits. Soll wirklich gespeichert werden?"));
    // The refused Post keeps the entered row open, which is why the second Post below can store it
    // without entering the values again.
    EXPECT_TRUE(form->sqlSmallText->FInEdit());
    EXPECT_EQ(db.count("SELECT 1 FROM text0 WHERE t_nr = 6000"), 0);
    answers.Then(6);
    form->sqlSmallText->Post();
    EXPECT_EQ(db.count("SELECT 1 FROM text0 WHERE t_nr = 6000"), 1);
}

TEST_F(TranslateWindow, DeletingMarksFirstAndAMarkedTextOffersOnlyTheDelete)
{
    TFormTranslate* form = Open();
    ASSERT_TRUE(form->sqlSmallText->Locate(QStringLiteral("t_nr"), 5001));
    answers.Then(-1); // mark
    // Marking also ends in an exception: the record must not be deleted, so Delete is broken off
    // after the text has been replaced in the edit buffer.
    EXPECT_ANY_THROW(form->sqlSmallText->Delete());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Buttons.size(), 3); // mark, delete, cancel
    ASSERT_TRUE(form->sqlSmallText->FInEdit());
    EXPECT_EQ(form->sqlSmallText->AsString(QStringLiteral("t_feld0")), QStringLiteral("*DELETED*"));
    // The mark reaches the table only with this Post.
    form->sqlSmallText->Post();
    EXPECT_EQ(db.scalar("SELECT t_feld0 FROM text0 WHERE t_nr = 5001").toString(), QStringLiteral("*DELETED*"));

    // The same reply hits another command now, because the mark command is no longer offered in
    // front of the delete.
    answers.Then(-1); // the only command now: delete
    form->sqlSmallText->Delete();
    EXPECT_EQ(answers.shown[1].Buttons.size(), 2); // delete, cancel
    EXPECT_EQ(db.count("SELECT 1 FROM text0 WHERE t_nr = 5001"), 0);
}

namespace {
class TReloadProbe : public TModulForm
{
public:
    using TModulForm::TModulForm;
    QStringList got;
    void ReloadEvent(const QString& what) override
    {
        // The base class handles the event first, so the probe records without replacing the
        // normal behaviour.
        TModulForm::ReloadEvent(what);
        got << what;
    }
};
} // namespace

TEST_F(TranslateWindow, ReloadReachesEveryOpenModuleWindowAndSyncStartsTheSynchronisation)
{
    TFormTranslate* form = Open();
    auto* a = TForm::Create<TReloadProbe>(mainForm);
    auto* b = TForm::Create<TReloadProbe>(mainForm);
    a->show();
    b->show();
    form->btReload->trigger();
    EXPECT_EQ(a->got, QStringList({"LANG"}));
    EXPECT_EQ(b->got, QStringList({"LANG"}));

    QStringList calls;
    const auto saved = TFormTranslate::StartModule;
    // Records the call instead of opening a module; the null result stands for no window.
    TFormTranslate::StartModule = [&calls](const QString& file, const QString& proc) -> QWidget* {
        calls << file + u'|' + proc;
        return nullptr;
    };
    form->btSync->trigger();
    // StartModule is static and outlives the test, while the lambda refers to the local calls.
    // Left in place, it would write to a destroyed list on a later call.
    TFormTranslate::StartModule = saved;
    EXPECT_EQ(calls, QStringList({"HALVEK.M|EXPIMP"}));
}

TEST_F(TranslateWindow, ThePageChangeCarriesTheNumber)
{
    TFormTranslate* form = Open();
    ASSERT_TRUE(form->sqlSmallText->Locate(QStringLiteral("t_nr"), 1005));
    form->PCMain->setCurrentIndex(1);
    // The second page has a dataset of its own, which must be open before its number can be
    // compared.
    ASSERT_TRUE(form->sqlText0->FGetActive());
    EXPECT_EQ(form->sqlText0->AsInteger(QStringLiteral("t_nr")), 1005);
    ASSERT_TRUE(form->sqlText0->Locate(QStringLiteral("t_nr"), 5003));
    // The way back is tested with a different number, so a page that merely kept its old row 1005
    // would fail.
    form->PCMain->setCurrentIndex(0);
    EXPECT_EQ(form->sqlSmallText->AsInteger(QStringLiteral("t_nr")), 5003);
    // the ranges page lists the range and selects the login's row
    form->PCMain->setCurrentIndex(2);
    ASSERT_TRUE(form->sqlNumCircles->FGetActive());
    EXPECT_EQ(form->sqlNumCircles->RecordCount(), 1);
}
