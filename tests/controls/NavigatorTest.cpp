// The record navigator over business datasets and queries: the question before input is
// discarded, Post and Cancel while browsing, grid mode through a view, Ctrl+Refresh of
// one record after another connection changed it, the designed mode after loading.
#include "tests/controls/ControlsTestForm.h"

#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/data/Field.h"

#include <QToolButton>

// A view of five rows for grid mode.
class TTestNavView : public QObject, public IQorNavigatorView
{
    Q_OBJECT
    Q_INTERFACES(IQorNavigatorView)
public:
    void NavigateFirst() override { row = 0; }
    void NavigatePrior() override { row = qMax(0, row - 1); }
    void NavigateNext() override { row = qMin(4, row + 1); }
    void NavigateLast() override { row = 4; }
    bool NavigateAtStart() const override { return row == 0; }
    bool NavigateAtEnd() const override { return row == 4; }
    int row = 0;
};

namespace {

class Navigator : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        db.exec("CREATE TABLE nv (dbrid serial PRIMARY KEY, nv_name text)");
        db.exec("INSERT INTO nv (nv_name) VALUES ('a'), ('b'), ('c')");
        cls = new TQorClass2(form);
        cls->setObjectName("Nv");
        cls->FSetSqlTable("nv");
        cls->BuildSQLImmediatly("*", "nv", "", "dbrid");
        cls->OpenTable(false);
        src = new TDataSource(form);
        src->SetDataSet(cls->DataSetOf());
        nav = add<TQorDBNavigator>("Nav", 0);
        nav->SetDataSource(src);
    }
    TQorClass2* cls = nullptr;
    TDataSource* src = nullptr;
    TQorDBNavigator* nav = nullptr;
};

TEST_F(Navigator, CancelAsksAndPostWhileBrowsingDoesNothing)
{
    EXPECT_EQ(cls->DBNavigator(), nav);
    EXPECT_TRUE(nav->Button(nbInsert)->toolTip().endsWith("\nmit optionalem Insert-F2"));
    EXPECT_TRUE(nav->Button(nbRefresh)->toolTip().endsWith("\nStrg+Klick = RefreshRecord"));
    EXPECT_EQ(nav->NavigationsMode(), nmGrid);
    TDataSet* ds = cls->DataSetOf();
    ds->Edit();
    ds->FieldByName("nv_name")->SetAsString("geändert");
    answers.Then(7); // No
    nav->BtnClick(nbCancel);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Eingaben verwerfen?"));
    EXPECT_EQ(ds->State(), dsEdit);
    answers.Then(6); // Yes
    nav->BtnClick(nbCancel);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("nv_name")->AsString(), QStringLiteral("a"));
    // Browsing: Post and Cancel do nothing, no question.
    nav->BtnClick(nbPost);
    nav->BtnClick(nbCancel);
    EXPECT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(nav->LastSuccessfulButton(), nbCancel);
    nav->SetDataSource(nullptr);
    EXPECT_EQ(cls->DBNavigator(), nullptr);
}

TEST_F(Navigator, GridModeMovesTheViewAndKeepsTheDesignedMode)
{
    TTestNavView view;
    nav->SetQorDBGrid(&view);
    nav->BtnClick(nbLast);
    EXPECT_EQ(view.row, 4);
    EXPECT_FALSE(nav->ButtonEnabled(nbNext));
    EXPECT_FALSE(nav->ButtonEnabled(nbLast));
    EXPECT_TRUE(nav->ButtonEnabled(nbFirst));
    EXPECT_EQ(cls->DataSetOf()->RecNo(), 1); // the dataset did not move
    nav->Loaded();
    EXPECT_EQ(nav->NavigationsMode(), nmGrid);
    nav->SetNavigationsMode(nmDatasource);
    nav->BtnClick(nbNext);
    EXPECT_EQ(cls->DataSetOf()->RecNo(), 2);
}

TEST_F(Navigator, CtrlRefreshReadsOnlyTheCurrentRecord)
{
    TQorQuery2* q = query("SELECT dbrid, nv_name, upper(nv_name) AS big FROM nv ORDER BY dbrid");
    auto* qs = new TDataSource(form);
    qs->SetDataSet(q);
    nav->SetDataSource(qs);
    q->Next(); // row b
    db.exec("UPDATE nv SET nv_name = nv_name || '2'"); // another connection changes all rows
    nav->BtnClick(nbPrior);
    nav->SetNavigationsMode(nmDatasource);
    nav->BtnClick(nbNext);
    const TNavigateBtn before = nav->LastSuccessfulButton();
    nav->Click(nbRefresh, Qt::ControlModifier); // ends with the silent abort
    EXPECT_EQ(nav->LastSuccessfulButton(), before);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(q->FieldByName("nv_name")->AsString(), QStringLiteral("b2"));
    EXPECT_EQ(q->FieldByName("big")->AsString(), QStringLiteral("B2"));
    q->First();
    EXPECT_EQ(q->FieldByName("nv_name")->AsString(), QStringLiteral("a")); // not read again
    // A vanished row raises and stays.
    db.exec("DELETE FROM nv WHERE nv_name = 'a2'");
    EXPECT_ANY_THROW(q->RefreshRecord());
    EXPECT_EQ(q->FieldByName("nv_name")->AsString(), QStringLiteral("a"));
}

} // namespace

#include "NavigatorTest.moc"
