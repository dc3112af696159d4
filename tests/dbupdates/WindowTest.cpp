// The update window around the executor: the list and its 90-day filter, inserting,
// posting, links and rights.
#include "tests/dbupdates/DbUpdatesFixture.h"

#include "Komponenten/Controls/QorTreeList.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/grid/TreeListNode.h"
#include "System/LExportsHalvek.h"

#include <QCheckBox>

// Drives the update window through its public members and handlers, and checks the outcome in the
// database, the dialogs and a grabbed picture. Settings and starting rows are mostly written
// before the window opens, because opening it loads the list. Dialog answers are queued before the
// call that raises the dialog. A test that destroys the form itself, or fails to open it, sets the
// form pointer to null, so that no stale pointer stays in the fixture.
TEST_F(DbUpdatesTest, ProjectLinksOpenOnlyWebAddressesAndPositiveIssueNumbers)
{
    db.exec("UPDATE settings SET s_inha = 'http://tracker.example/issues/' WHERE s_vari = 'DBUpdates.IssueUrlPrefix'");
    OpenForm();
    // The field is split at semicolons and each part is judged alone, so "0;-5;abc" yields nothing
    // at all. "httpd.sh" and "http:relative" show that beginning with http is not enough, and " 77
    // " that blanks around a number are ignored. The prefix is stored with http, yet the issue
    // links come out with https.
    const struct
    {
        const char* projekt;
        QStringList links;
    } cases[] = {
        {"123;456", {"https://tracker.example/issues/123", "https://tracker.example/issues/456"}},
        {"https://host.example/p?q=1", {"https://host.example/p?q=1"}},
        {"httpd.sh", {}},
        {"file:///etc/passwd", {}},
        {"0;-5;abc", {}},
        {"http:relative", {}},
        {" 77 ", {"https://tracker.example/issues/77"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form->ProjectLinks(c.projekt), c.links) << c.projekt;
}

TEST_F(DbUpdatesTest, CILinkEncodesTheIdWithTheColonEscaped)
{
    db.exec("UPDATE settings SET s_inha = 'https://ci.example/sources/dbupdates/edit/?q=' WHERE s_vari = 'DBUpdates.CIUrl'");
    OpenForm();
    EXPECT_EQ(form->CIUpdateLink("A:1"), "https://ci.example/sources/dbupdates/edit/?q=A%3A1");
    // A raw ampersand would end the q parameter and begin another one, so it becomes %26, and the
    // space becomes %20 rather than a plus sign.
    EXPECT_EQ(form->CIUpdateLink("a b&c"), "https://ci.example/sources/dbupdates/edit/?q=a%20b%26c");
}

TEST_F(DbUpdatesTest, CustomerMaskMatchesWithoutCaseAndPercentAsWildcard)
{
    // The mask has to cover the whole name, so "ACME" rejects "ACMEX". A dot stands for itself and
    // not for any character as in a regular expression, and a lone percent sign matches even an
    // empty customer.
    const struct
    {
        const char* mask;
        const char* customer;
        bool match;
    } cases[] = {{"ACME", "acme", true}, {"AC%", "Acme GmbH", true}, {"ACME", "ACMEX", false},
                 {"A.ME", "ACME", false}, {"%", "", true},          {"B%", "ACME", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TFormDBUpdates::CustomerMatches(c.mask, c.customer), c.match) << c.mask << " / " << c.customer;
}


TEST_F(DbUpdatesTest, AFailingFilteredLoadIsShownRepairedAndRetriedUnfilteredOnce)
{
    AddScript("100", {}, "SELECT 1");
    // The replacement keeps the function's name and result type but divides by zero when it runs,
    // so the filtered load fails while the table stays readable.
    db.exec("CREATE OR REPLACE FUNCTION dbupdates__filtered__nodes__upd_ids__get() RETURNS SETOF varchar "
            "LANGUAGE sql AS $$ SELECT (1/0)::varchar $$");
    answers.Then(mrClose);
    OpenForm();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains("division by zero") || answers.shown[0].ExpandedText.contains("division by zero"))
        << ShownTexts().toStdString();
    // The unchecked box together with the one row shows that the list came from the unfiltered
    // retry. The single log entry below shows that the repair ran once.
    EXPECT_FALSE(form->cbUpdatesFilter->isChecked());
    EXPECT_EQ(form->QueryDBUpdates->RecordCount(), 1);
    EXPECT_EQ(Log(), QStringList{"DBRID_ExecuteQuick"});
    // The first window is deleted by hand, so that the second OpenForm starts from nothing and
    // runs into the renamed table.
    delete form;
    form = nullptr;

    // When the unfiltered load fails as well, the error reaches the caller.
    db.exec("ALTER TABLE dbupdates RENAME TO dbupdates_gone");
    answers.Then(mrClose);
    EXPECT_THROW(OpenForm(), Exception);
    form = nullptr;
    EXPECT_TRUE(answers.ScriptDone());
}

TEST_F(DbUpdatesTest, AFailingReloadAfterSwitchingTheFilterLeavesTheBoxUnchecked)
{
    AddScript("100", {}, "SELECT 1");
    OpenForm();
    form->show();
    form->cbUpdatesFilter->setChecked(false);
    // setChecked does not emit clicked, so the handler is called directly after the box is set.
    form->cbUpdatesFilterClick();
    db.exec("CREATE OR REPLACE FUNCTION dbupdates__filtered__nodes__upd_ids__get() RETURNS SETOF varchar "
            "LANGUAGE sql AS $$ SELECT (1/0)::varchar $$");
    form->cbUpdatesFilter->setChecked(true);
    // Here the error reaches the caller, unlike on opening, where the load is retried. The box
    // must still fall back to unchecked, so that it does not claim a filter that never loaded.
    EXPECT_THROW(form->cbUpdatesFilterClick(), Exception);
    EXPECT_FALSE(form->cbUpdatesFilter->isChecked());
}

TEST_F(DbUpdatesTest, SearchingAnOldScriptSwitchesThe90DayFilterOff)
{
    AddScript("100", {}, "SELECT 1");
    AddScript("050", {}, "SELECT 1");
    // All three dates are moved back 200 days, so that none of them can place the script inside
    // the 90 days.
    db.exec("UPDATE dbupdates SET upd_donedat = now() - interval '200 days', insert_date = now() - interval '200 days', "
            "modified_date = now() - interval '200 days' WHERE upd_id = '050'");
    OpenForm();
    EXPECT_TRUE(form->cbUpdatesFilter->isChecked());
    EXPECT_EQ(form->QueryDBUpdates->RecordCount(), 1);
    // 050 is not in the filtered list of one row, so finding it takes a reload without the filter,
    // after which it is also the current row.
    EXPECT_TRUE(form->SearchUpdate("050"));
    EXPECT_FALSE(form->cbUpdatesFilter->isChecked());
    EXPECT_EQ(form->QueryDBUpdates->AsString("upd_id"), "050");
    EXPECT_FALSE(form->SearchUpdate("999"));
}

TEST_F(DbUpdatesTest, ANewScriptJoinsTheGroupOfTheCurrentRowAndKeepsOnlyTheIssueNumber)
{
    db.exec("UPDATE settings SET s_inha = 'https://tracker.example/issues/' WHERE s_vari = 'DBUpdates.IssueUrlPrefix'");
    OpenForm();
    // An empty list gives a top-level row.
    const struct
    {
        const char* current; // row the insert starts from ("" none)
        const char* id;
        const char* parent;
        const char* projekt;
        const char* stored;
    } cases[] = {
        {"", "100", "", "http://tracker.example/issues/123", "123"},
        {"100", "101", "100", "https://tracker.example/issues/77;78", "77;78"},
        {"101", "102", "100", "https://other.example/issues/5", "https://other.example/issues/5"},
    };
    // The cases build on one another and must stay in this order: 101 is inserted from row 100,
    // and 102 from row 101. As 101 has a parent itself, 102 becomes its sibling under 100 and not
    // its child.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (*c.current)
            ASSERT_TRUE(form->QueryDBUpdates->Locate("upd_id", QString(c.current)));
        form->QueryDBUpdates->Insert();
        form->QueryDBUpdates->SetValue("upd_id", QString(c.id));
        form->QueryDBUpdates->SetValue("upd_projekt", QString(c.projekt));
        form->QueryDBUpdates->Post();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT coalesce(upd_parent, '') FROM dbupdates WHERE upd_id = '%1'").arg(c.id)).toString(),
                  c.parent);
        // Only the configured address is cut off, whether written with http or https:
        // ".../issues/77;78" is stored as "77;78", while an address on another host is kept whole.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT upd_projekt FROM dbupdates WHERE upd_id = '%1'").arg(c.id)).toString(), c.stored);
        // The test never sets this field, so the value has to come from the insert itself.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT upd_minver FROM dbupdates WHERE upd_id = '%1'").arg(c.id)).toString(),
                  "26.01.00.00");
        EXPECT_EQ(form->QueryDBUpdates->AsString("upd_id"), c.id);
        EXPECT_FALSE(form->FWarNeuAngelegt);
    }
    // The audit columns come from the database.
    EXPECT_EQ(db.scalar("SELECT insert_by FROM dbupdates WHERE upd_id = '101'").toString(), TestDatabase::user());
    // All three inserted scripts are still open, and the button's caption counts them.
    EXPECT_TRUE(form->btExecuteDBUpdates->text().endsWith("(3)"));
}

TEST_F(DbUpdatesTest, APlainUserSeesTheListReadOnly)
{
    AddScript("100", {}, "SELECT 1");
    // The admin right is withdrawn before the window opens, so that it is built for a plain user
    // from the start.
    CurrentRights().DoAdmin(false, false);
    CurrentRights().UnloadRights();
    OpenForm();
    EXPECT_EQ(form->QueryDBUpdates->RecordCount(), 1);
    EXPECT_FALSE(form->TreeDBUpdates->Options().Editing);
    // Switching off editing in the tree is not enough: the dataset has to refuse as well, and so
    // do the handlers when called directly.
    EXPECT_THROW(form->QueryDBUpdates->Edit(), Exception);
    EXPECT_THROW(form->miSyncroUploadClick(), Exception);
    EXPECT_THROW(form->btDBRIDClick(), Exception);
}

TEST_F(DbUpdatesTest, TheEntryPointReusesTheOpenWindowAndRefreshesItsList)
{
    AddScript("100", {}, "SELECT 1");
    QWidget* first = LExportsHalvek::RunEntry("DBUPDATES", {});
    auto* window = qobject_cast<TFormDBUpdates*>(first);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->QueryDBUpdates->RecordCount(), 1);
    AddScript("200", {}, "SELECT 1");
    // The row added behind the window's back shows what the second call does: the same pointer
    // means reuse, and the count going from 1 to 2 means a reload.
    EXPECT_EQ(LExportsHalvek::RunEntry("DBUPDATES", {}), first);
    EXPECT_EQ(window->QueryDBUpdates->RecordCount(), 2);
    // The window was opened through the entry point and not by OpenForm, so it is closed through
    // the module functions here.
    EXPECT_TRUE(UModulFunctions::CloseModule(&TFormDBUpdates::staticMetaObject, true));
    EXPECT_TRUE(UModulFunctions::ModuleWindows(&TFormDBUpdates::staticMetaObject).isEmpty());
}

TEST_F(DbUpdatesTest, ClosingOffersToEnableDisabledTriggersAndToCreateDroppedViews)
{
    db.exec("CREATE FUNCTION t_noop() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$");
    db.exec("CREATE TRIGGER t_noop BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION t_noop()");
    // Only the definition is stored and no view v_t is created, which is the state the window
    // takes for dropped views. Both this and the disabled trigger must exist before the window
    // opens, as the two menu checks are read right after it is shown.
    db.exec("INSERT INTO tsystem.view_definitions (vd_name, vd_sql) VALUES ('v_t', 'SELECT v FROM t')");
    db.exec("ALTER TABLE t DISABLE TRIGGER t_noop");
    OpenForm();
    form->show();
    EXPECT_TRUE(form->miTriggersDisable->Checked());
    EXPECT_TRUE(form->miViewsDrop->Checked());
    answers.Then(mrYes).Then(mrYes);
    form->close();
    // Lets the deferred work of closing run before the pointer is cleared and the results are
    // checked.
    ProcessDeferred();
    form = nullptr;
    ASSERT_EQ(answers.shown.size(), 2) << ShownTexts().toStdString();
    EXPECT_EQ(answers.shown[0].Text, "Trigger sind deaktiviert.\nJetzt aktivieren?");
    EXPECT_EQ(answers.shown[1].Text, "Alle Views sind gelöscht.\nJetzt erstellen?");
    EXPECT_EQ(db.count("SELECT * FROM tsystem.database__triggers_inaktiv__get()"), 0);
    EXPECT_EQ(db.count("SELECT * FROM pg_views WHERE viewname = 'v_t'"), 1);
}

TEST_F(DbUpdatesTest, TheTreeMarksLockedAndTooNewScriptsInTheirCells)
{
    // The database is ahead of this client: a script between the two is too new for the
    // client only (yellow), one beyond both too new for the database as well (red).
    db.exec("UPDATE settings SET s_inha = '26.03.00.00' WHERE s_vari = 'TavrinVersion'");
    // The null QVariant leaves the group without SQL of its own, so whatever is open about it
    // comes from its children.
    AddScript("100", {}, QVariant());
    AddScript("101", "100", "SELECT 1", "upd_minver = '26.02.00.00'");
    AddScript("102", "100", "SELECT 1", "upd_minver = '26.04.00.00'");
    AddScript("103", "100", "SELECT 1", "upd_sperr = true, upd_donedat = currenttime()");
    AddScript("104", "100", "SELECT 1", "upd_donedat = currenttime()");
    OpenForm();
    form->resize(1400, 600);
    form->show();
    form->TreeDBUpdates->FullExpand();
    // No cell of the group row is compared, so its focus painting does no harm. It is also the row
    // from which the search at the end sets out.
    form->TreeDBUpdates->SetFocusedNode(form->TreeDBUpdates->FindNodeByKey("100"));
    QApplication::processEvents();
    const QImage shot = form->grab().toImage();
    auto colourAt = [&](const char* id, const char* field) {
        TTreeListNode* node = form->TreeDBUpdates->FindNodeByKey(QString(id));
        const int column = form->TreeDBUpdates->ColumnIndex(form->TreeDBUpdates->ColumnByFieldName(field));
        const QRect cell = form->TreeDBUpdates->CellRect(node, column);
        // A point in the cell's lower right corner, clear of its text.
        const QPoint p = form->TreeDBUpdates->viewport()->mapTo(form, cell.bottomRight() - QPoint(3, 2));
        // The point is found in window coordinates and then scaled to picture pixels: with a ratio
        // of 2, (400, 150) is read at (800, 300).
        return QColor(shot.pixel(p * shot.devicePixelRatio()));
    };
    const QColor red(247, 182, 166);
    const QColor yellow(255, 255, 128);
    EXPECT_EQ(colourAt("101", "upd_minver"), yellow);
    EXPECT_EQ(colourAt("102", "upd_minver"), red);
    EXPECT_EQ(colourAt("103", "upd_txt"), red);
    // The lock colours the version cell too, and the next check shows that a done date alone does
    // not make a row red.
    EXPECT_EQ(colourAt("103", "upd_minver"), red);
    EXPECT_NE(colourAt("104", "upd_txt"), red);
    EXPECT_NE(colourAt("104", "upd_minver"), yellow);
    // Open and locked scripts keep their group open: the search walks through them.
    EXPECT_TRUE(form->HasOpenUpdates(form->TreeDBUpdates->FindNodeByKey("100")));
    EXPECT_TRUE(form->HasOpenUpdates(form->TreeDBUpdates->FindNodeByKey("103")));
    EXPECT_FALSE(form->HasOpenUpdates(form->TreeDBUpdates->FindNodeByKey("104")));
    // The tree shows the newest first; the executed 104 is passed over, the locked 103 not.
    for (const char* next : {"103", "102", "101", "100"}) {
        // Each click goes on from the focused row. From 100 the search passes 104 and stops at
        // 103, then at 102 and 101, and the fourth click wraps round to the group, which counts as
        // open through its children.
        form->btSearchOpenClick();
        EXPECT_EQ(form->TreeDBUpdates->FocusedNode()->Values(0).toString(), next);
    }
}
