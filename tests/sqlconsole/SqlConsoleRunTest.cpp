// The run path in the foreground: statements without rows through SELECT, test runs that
// never commit (and the texts they refuse), EXPLAIN options, what a selection runs, the
// error's place in the editor, the run log and suggestions for a missing function.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Gorvath280/DM1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "rtl/UQorRtl.Dialogs.h"
#include <QTabWidget>
#include <QTableWidget>
#include <QImage>
#include <QDialog>

namespace {

// Drives the SQL console form against a live PostgreSQL server and checks what a user would see
// afterwards: grid, labels, log and editor selection. A test puts text into the memo, starts a run
// through a button, menu item or key, and then reads the form's state. Whether data really changed
// is asked through mainDb(), not through the form's own result, so a wrong display and a wrong
// effect show up separately. Replies to message boxes are queued in answers before the step that
// asks for them.
class SqlConsoleRun : public SqlConsoleTest
{
protected:
    // All three rows start with v = 0, so sum(v) tells how often an update ran. The table calls
    // has no key, so a statement executed twice leaves two rows instead of failing on a duplicate.
    void SetUp() override
    {
        SqlConsoleTest::SetUp();
        mainDb().ExecSql(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, v integer);"
                                        "INSERT INTO t VALUES (1, 0), (2, 0), (3, 0);"
                                        "CREATE TABLE calls (n integer)"));
    }
    // The table name is appended without quotes, so pass a plain lower-case name. The query goes
    // through mainDb() and leaves the form's grid and log as they were.
    int count(const QString& table) { return mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM ") + table); }
};

TEST_F(SqlConsoleRun, StatementsWithoutRowsShowRowsAffectedAndRunOnce)
{
    // The update is deliberately not repeatable: one run turns three zeros into a sum of 3, a
    // second run would make it 6. An assignment such as v = 1 would hide a double execution.
    select(QStringLiteral("UPDATE t SET v = v + 1"));
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_EQ(header(0), QStringLiteral("RowsAffected"));
    EXPECT_EQ(cell(0, 0).toLongLong(), 3);
    EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT sum(v) FROM t")), 3); // once, not twice
    EXPECT_EQ(form->DataSizeLabel()->text(), QStringLiteral("no data"));

    // The SELECT inside the INSERT delivers nothing to the client, so this statement too must end
    // in the RowsAffected display.
    select(QStringLiteral("INSERT INTO calls SELECT 1"));
    EXPECT_EQ(cell(0, 0).toLongLong(), 1);
    EXPECT_EQ(count(QStringLiteral("calls")), 1);

    // ExecSql counts the rows it changed.
    exec(QStringLiteral("DELETE FROM calls"));
    // exec() reports its count in the label, whereas a select() run shows it as a one-row grid.
    EXPECT_TRUE(form->DataSizeLabel()->text().endsWith(QStringLiteral("1 affected Rows")));
    EXPECT_TRUE(log().startsWith(QStringLiteral("########## "))) << log().toStdString();
    EXPECT_EQ(count(QStringLiteral("calls")), 0);
}

TEST_F(SqlConsoleRun, TestRunsNeverCommit)
{
    // RETURNING gives the insert a result row, so the grid has something to show even though the
    // insert itself is undone.
    run(item("miTransact"), QStringLiteral("INSERT INTO calls VALUES (1) RETURNING n"));
    EXPECT_EQ(rows(), 1) << log().toStdString();
    EXPECT_TRUE(form->SqlTimeLabel()->text().endsWith(QStringLiteral(" (Transaction)")));
    EXPECT_EQ(count(QStringLiteral("calls")), 0);

    // Without rows: the count shows, the row is gone again.
    run(item("miTransact"), QStringLiteral("INSERT INTO calls VALUES (2)"));
    EXPECT_EQ(header(0), QStringLiteral("RowsAffected"));
    EXPECT_EQ(count(QStringLiteral("calls")), 0);

    // A failing one leaves nothing and the connection out of any transaction.
    run(item("miTransact"), QStringLiteral("INSERT INTO t VALUES (4, 0), (1, 0)"));
    // Row 4 would be fine on its own, but id 1 already exists. The count of 3 below shows that the
    // good row did not survive the bad one.
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("EPgError"))) << log().toStdString();
    EXPECT_EQ(count(QStringLiteral("t")), 3);
    // PostgreSQL rejects further statements in a failed transaction until it is ended, so a
    // transaction left open here would block the next run.
    EXPECT_FALSE(form->ExecConnection().GetQorDatabase().InTransaction());
}

TEST_F(SqlConsoleRun, TestRunsRefuseTransactionControl)
{
    // Refusal depends on real statements, not on the bare words: COMMIT inside a literal, a
    // comment or dollar quotes is allowed, and so are the BEGIN ATOMIC and END of a function body.
    // Case does not matter, and "end" counts because PostgreSQL treats END as COMMIT.
    const struct {
        const char* sql;
        bool refused;
    } cases[] = {
        {"COMMIT;", true},
        {"begin; INSERT INTO calls VALUES (1)", true},
        {"INSERT INTO calls VALUES (1);\nend", true},
        {"SELECT 'COMMIT' AS c", false},
        {"SELECT 1 AS c -- COMMIT", false},
        {"SELECT $$COMMIT$$ AS c", false},
        {"CREATE FUNCTION atomic_f() RETURNS integer LANGUAGE sql BEGIN ATOMIC SELECT 1; END", false},
    };
    for (const auto& c : cases) {
        // The log collects entries over several runs, so it is emptied first. Otherwise the
        // refusal of an earlier case would still be found when an accepted one is checked.
        form->LastErrors()->clear();
        run(item("miTransact"), QString::fromUtf8(c.sql));
        EXPECT_EQ(log().contains(QStringLiteral("Test-Lauf nicht möglich")), c.refused) << c.sql << "\n" << log().toStdString();
        // Holds for refused cases as well: the INSERT standing before "end" or after "begin" must
        // not have been carried out on its own.
        EXPECT_EQ(count(QStringLiteral("calls")), 0) << c.sql;
    }
    // The function of the test run was rolled back with it.
    EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'atomic_f'")), 0);

    // A transaction already open on the console's connection.
    exec(QStringLiteral("BEGIN"));
    // The precondition for the next check: BEGIN sent through exec() must still be open when the
    // test run starts. A rollback by the test run would also discard whatever the user had done in
    // that transaction.
    ASSERT_TRUE(form->ExecConnection().GetQorDatabase().InTransaction());
    form->LastErrors()->clear();
    run(item("miTransact"), QStringLiteral("INSERT INTO calls VALUES (1)"));
    EXPECT_TRUE(log().contains(QStringLiteral("bereits eine Transaktion offen"))) << log().toStdString();
    // Ends the transaction opened by hand, since the refused test run leaves it to the user.
    exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(count(QStringLiteral("calls")), 0);
}

TEST_F(SqlConsoleRun, ExplainByServerVersion)
{
    // The cases sit on both sides of the two limits: TIMING is added from 90200 (9.2) and SUMMARY
    // from 100000 (10), so 90199 and 99999 are the last numbers without them. An override of 0
    // means the connected server's own version is used.
    const struct {
        int version;
        const char* start;
    } cases[] = {
        {90199, "EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON) SELECT"},
        {90200, "EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON) SELECT"},
        {99999, "EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON) SELECT"},
        {100000, "EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON, SUMMARY ON) SELECT"},
        {0, "EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON, SUMMARY ON) SELECT"}, // PostgreSQL 15 itself
    };
    for (const auto& c : cases) {
        form->ServerVersionOverride = c.version;
        run(item("miAnalyzeEx"), QStringLiteral("SELECT * FROM t"));
        EXPECT_TRUE(form->LocalQuery()->SQL().startsWith(QString::fromUtf8(c.start))) << c.version;
        // 0 needs its own condition: it is smaller than 90200 but stands for the real server.
        if (c.version >= 90200 || c.version == 0) {
            // The real server takes every list from 9.2 on.
            EXPECT_GT(rows(), 0) << c.version << log().toStdString();
            EXPECT_EQ(header(0), QStringLiteral("QUERY PLAN"));
        }
    }
    // Puts the real version back explicitly, so the plain EXPLAIN check does not depend on which
    // case comes last in the table.
    form->ServerVersionOverride = 0;
    run(item("miAnalyze"), QStringLiteral("SELECT * FROM t"));
    EXPECT_EQ(form->LocalQuery()->SQL(), QStringLiteral("EXPLAIN ANALYZE SELECT * FROM t"));
    EXPECT_GT(rows(), 0);
}

TEST_F(SqlConsoleRun, FifteenSelectedCharactersRunAlone)
{
    // A selection counts as the text to run from 15 characters on; a shorter one is ignored and
    // the whole memo is taken.
    TQorSQLMemo* memo = form->MemoSql();
    const QString first = QStringLiteral("SELECT 111 AS a");   // 15 characters
    memo->SetText(QStringLiteral("SELECT 1 AS whole\n") + first);
    // "SELECT 1 AS whole" has 17 characters and the line break is the 18th, so offset 18 is the
    // start of the second line.
    const int at = 18;
    // One character short: this selects "SELECT 111 AS " without the final a.
    memo->SetSelection(at, 14);
    EXPECT_TRUE(form->AktivesMemoDoAll());
    EXPECT_FALSE(form->AktivesMemoName().contains(QStringLiteral("[selected]")));
    memo->SetSelection(at, 15);
    EXPECT_FALSE(form->AktivesMemoDoAll());
    EXPECT_EQ(form->AktivesMemoSQL(), first);
    EXPECT_EQ(form->AktivesMemoName(), QStringLiteral("1 \"SQL [selected]\""));
    // The two lines have no semicolon between them, so sending the whole memo would be a syntax
    // error. One row with 111 therefore proves that just the selection was sent.
    form->btSelectClick(form->SelectButton());
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_EQ(header(0), QStringLiteral("a"));
    EXPECT_EQ(cell(0, 0).toInt(), 111);
    EXPECT_TRUE(form->SourceName().endsWith(QStringLiteral("[selected]\"")));
}

TEST_F(SqlConsoleRun, ErrorPlaceInTheEditor)
{
    // The server counts characters of the text sent; the editor's positions are characters.
    const struct {
        const char* text;
        const char* sender; // nullptr: the SELECT button
        // For the selected case 15 is the length of "SELECT 1 AS a;" plus its line break. The
        // server counts from the start of the selection, so the form has to add these 15 again.
        // For the two EXPLAIN senders it has to take off the prefix it put in front.
        int selectFrom;     // -1: no selection
    } cases[] = {
        {"SELECT 1,\n  nosuchcol FROM t", nullptr, -1},
        {"SELECT 'ä', 'äöü',\r\n nosuchcol FROM t", nullptr, -1},
        {"SELECT '😀😀', nosuchcol FROM t", nullptr, -1},
        {"SELECT 1 AS a;\nSELECT 'ä😀' AS x, nosuchcol FROM t", nullptr, 15},
        {"SELECT 'ä😀' AS x, nosuchcol FROM t", "miAnalyze", -1},
        {"SELECT 'ä😀' AS x, nosuchcol FROM t", "miAnalyzeEx", -1},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        TQorSQLMemo* memo = form->MemoSql();
        memo->SetText(text);
        const int length = int(text.toUcs4().size());
        // The previous case leaves the failing character selected, so the selection is set anew
        // for both kinds of case.
        if (c.selectFrom >= 0)
            memo->SetSelection(c.selectFrom, length - c.selectFrom);
        else
            memo->SetSelection(0, 0);
        // The sender decides the kind of run. The cast gives both branches of the conditional a
        // common pointer type.
        form->btSelectClick(c.sender ? item(c.sender) : static_cast<QObject*>(form->SelectButton()));
        // QString counts UTF-16 units, where an emoji takes two, so the text before the column is
        // converted to UCS-4 and counted there. With two emojis in the literal, indexOf() gives 15
        // but the expected position is 13.
        const int expected = int(text.left(text.indexOf(QStringLiteral("nosuchcol"))).toUcs4().size());
        EXPECT_EQ(memo->SelStart(), expected) << c.text;
        // Just the first character of the failing word is marked, not the whole name.
        EXPECT_EQ(memo->SelText(), QStringLiteral("n")) << c.text;
        EXPECT_EQ(rows(), 0);
        EXPECT_TRUE(form->SqlTimeLabel()->text().endsWith(QStringLiteral("msec  >  ERROR")));
    }
    // The log: newest entry first with the error class and message, on the Last Errors page.
    EXPECT_TRUE(log().startsWith(QStringLiteral("########## "))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("##### EPgError#####")));
    EXPECT_TRUE(log().contains(QStringLiteral("nosuchcol")));
    // The page has to switch by itself; nothing in the test selects it.
    EXPECT_EQ(form->ResultPages()->currentWidget()->objectName(), QStringLiteral("LastErrorsTabSheet"));
    // A good run goes back to the grid.
    select(QStringLiteral("SELECT 1"));
    EXPECT_EQ(form->ResultPages()->currentIndex(), 0);
}

TEST_F(SqlConsoleRun, SuggestionsForAMissingFunction)
{
    // The names differ in their second letter, so both would match f_o if the underscore worked as
    // a LIKE wildcard. That is what the second part of the test relies on.
    mainDb().ExecSql(QStringLiteral("CREATE FUNCTION foo_bar(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1';"
                                    "CREATE FUNCTION fxo_bar(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1'"));
    // The function exists but takes an integer, so the call fails on the argument type and the
    // suggestion has to show the signature that does exist.
    select(QStringLiteral("SELECT foo_bar('x'::text)"));
    EXPECT_TRUE(log().contains(QStringLiteral("Vorschläge:\npublic.foo_bar(INTEGER)"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("fxo_bar")));

    // "_" is no wildcard: nothing starts with "f_o".
    form->LastErrors()->clear();
    select(QStringLiteral("SELECT f_o(1)"));
    // Makes sure the error was logged at all; without it the missing suggestion below would prove
    // nothing.
    EXPECT_TRUE(log().contains(QStringLiteral("f_o"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Vorschläge")));

    // Any server language: the place in the statement names the function.
    form->LastErrors()->clear();
    // The setting lasts for the session, so it applies to the next run on the console's
    // connection.
    exec(QStringLiteral("SET lc_messages = 'C'"));
    // foo_ba is a mere beginning of foo_bar, and with a schema in front. The expected text with
    // its argument type cannot come from the statement itself.
    select(QStringLiteral("SELECT public.foo_ba(1)"));
    EXPECT_TRUE(log().contains(QStringLiteral("public.foo_bar(INTEGER)"))) << log().toStdString();
}

TEST_F(SqlConsoleRun, ParametersGoWithTheRunAndNullMatchesNothing)
{
    // Left at "<NULL>" the parameter is sent as NULL: no row, no error.
    select(QStringLiteral("SELECT * FROM t WHERE id = :wert"));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(header(0), QStringLiteral("id")) << log().toStdString(); // a result, not an error
    // The value is set between two runs of the same text: click() starts the run again without new
    // text, now with id = 1.
    form->SetParamValue(QStringLiteral("wert"), QStringLiteral("1"));
    click(form->SelectButton());
    EXPECT_EQ(rows(), 1) << log().toStdString();
}

TEST_F(SqlConsoleRun, ResetWithoutSenderDoesNotConnect)
{
    // A null sender clears the shown source without running anything. The connection is opened by
    // the first real run, as the last check shows.
    form->btSelectClick(nullptr);
    EXPECT_FALSE(form->ExecConnection().Connected());
    EXPECT_EQ(form->CurDataSource(), nullptr);
    select(QStringLiteral("SELECT 1"));
    EXPECT_TRUE(form->ExecConnection().Connected());
}

TEST_F(SqlConsoleRun, TabRulesAndPositionLabel)
{
    QTabWidget* pages = form->SQLPages();
    // Up to 35 tabs; from 30 on a warning, the 36th is refused.
    while (pages->count() < UExecSql::kTabWarning)
        ASSERT_NE(form->AddPage(false, QStringLiteral("neu")), nullptr);
    // The 30 tabs so far came without a question. From here on one reply is queued for each
    // further tab, because the warning is shown again every time.
    answers.Then(mrOk);
    ASSERT_NE(form->AddPage(false, QStringLiteral("neu")), nullptr);
    EXPECT_TRUE(answers.shown.last().Text.contains(QStringLiteral("Ist es nicht langsam genug? (30)")));
    while (pages->count() < UExecSql::kMaxTabs) {
        answers.Then(mrOk);
        ASSERT_NE(form->AddPage(false, QStringLiteral("neu")), nullptr);
    }
    // The refusal is a message box too and needs a reply, although no tab is added.
    answers.Then(mrOk);
    EXPECT_EQ(form->AddPage(false, QStringLiteral("neu")), nullptr);
    EXPECT_TRUE(answers.shown.last().Text.contains(QStringLiteral("Tabs sind voll")));
    EXPECT_EQ(pages->count(), UExecSql::kMaxTabs);
    // The caption is padded with three blanks on both sides; the question further down shows the
    // bare name.
    EXPECT_EQ(pages->tabText(1), QStringLiteral("   neu   "));

    // Removing: an empty tab goes without a question, a filled one only on yes.
    pages->setCurrentIndex(2);
    form->miRemovePageClick();
    EXPECT_EQ(pages->count(), UExecSql::kMaxTabs - 1);
    pages->setCurrentIndex(2);
    form->AktivesMemo()->SetText(QStringLiteral("SELECT 1"));
    answers.Then(mrNo);
    form->miRemovePageClick();
    EXPECT_EQ(pages->count(), UExecSql::kMaxTabs - 1);
    // The question counts pages from 1, so index 2 appears as page 3.
    EXPECT_TRUE(answers.shown.last().Text.startsWith(QStringLiteral("Seite 3 \"neu\" löschen?")));
    pages->setCurrentIndex(0);
    form->miRemovePageClick(); // the first tab stays
    EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("SQLTabSheet"));

    // Position: 1-based line and column, 0-based offset, characters not bytes.
    TQorSQLMemo* memo = form->MemoSql();
    memo->SetText(QStringLiteral("SELECT\nä😀x"));
    // The line break ends the first 7 characters, and ä, the emoji and x bring the caret to 10,
    // the end of the text. The column is 10 - 7 + 1 = 4. In UTF-16 units the same place would be
    // 11.
    memo->SetSelection(10, 0);
    form->UpdateMemoPos();
    EXPECT_EQ(form->MemoPosLabel()->text(), QStringLiteral("Position 2:4 (10)"));
}

TEST_F(SqlConsoleRun, CloseAsksWhileTriggersAreDisabled)
{
    // The trigger is disabled in the database through mainDb(), so the form has to find this out
    // from the server when it closes.
    mainDb().ExecSql(QStringLiteral("CREATE FUNCTION trg_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
                                    "CREATE TRIGGER trg_t BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION trg_f();"
                                    "ALTER TABLE t DISABLE TRIGGER trg_t"));
    answers.Then(mrNo);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown.first().Text.contains(QStringLiteral("TRIGGERS ARE DISABLED!")));
    EXPECT_TRUE(answers.shown.first().Text.endsWith(QStringLiteral("Close?")));
    EXPECT_TRUE(form->isVisible());
    // With the trigger enabled again, closing asks nothing: no reply is queued and the number of
    // shown messages stays at 1.
    mainDb().ExecSql(QStringLiteral("ALTER TABLE t ENABLE TRIGGER trg_t"));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(answers.shown.size(), 1);
}

TEST_F(SqlConsoleRun, FieldInsertionBlankRule)
{
    TQorSQLMemo* memo = form->MemoSql();
    // A blank goes in front of the name if it would otherwise merge with the word before the
    // caret. The underscore belongs to a word, so "a_" gets one; an opening bracket, an existing
    // blank and an empty text do not.
    const struct {
        const char* text;
        int caret;
        const char* result;
    } cases[] = {
        {"SELECT", 6, "SELECT name"},
        {"SELECT ", 7, "SELECT name"},
        {"f(", 2, "f(name"},
        {"a_", 2, "a_ name"},
        {"", 0, "name"},
    };
    for (const auto& c : cases) {
        memo->SetText(QString::fromUtf8(c.text));
        memo->SetSelection(c.caret, 0);
        form->InsertAtCaret(QStringLiteral("name"), false);
        EXPECT_EQ(memo->Text(), QString::fromUtf8(c.result)) << c.text;
    }
}

} // namespace

namespace {

TEST_F(SqlConsoleRun, DropDownShortcutsRunTheirItem)
{
    form->MemoSql()->SetText(QStringLiteral("SELECT * FROM t"));
    QKeyEvent altX(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier);
    // The event goes straight to the form, so the shortcut has to work while the menu holding the
    // item is closed.
    QApplication::sendEvent(form, &altX);
    EXPECT_TRUE(form->SourceName().startsWith(QStringLiteral("Analyze: "))) << form->SourceName().toStdString();
    EXPECT_TRUE(form->LocalQuery()->SQL().startsWith(QStringLiteral("EXPLAIN ANALYZE ")));
    QKeyEvent altT(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier);
    form->MemoSql()->SetText(QStringLiteral("INSERT INTO calls VALUES (7)"));
    QApplication::sendEvent(form, &altT);
    EXPECT_TRUE(form->SqlTimeLabel()->text().endsWith(QStringLiteral(" (Transaction)"))) << form->SqlTimeLabel()->text().toStdString();
    EXPECT_EQ(count(QStringLiteral("calls")), 0);
}

TEST_F(SqlConsoleRun, ResultFiguresFieldsAndTables)
{
    // A default-constructed QLocale copies the current default, so this keeps it for restoring.
    // German is forced for the run because the label's separators are compared literally.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    select(QStringLiteral("SELECT g FROM generate_series(1, 1500) g"));
    const QString size = form->DataSizeLabel()->text();
    // The label text is already copied, so the default can go back before the checks. The FormatN0
    // check then builds its expected value with the restored locale.
    QLocale::setDefault(saved);
    EXPECT_TRUE(size.startsWith(QStringLiteral("1 x 1.500  ("))) << size.toStdString();
    EXPECT_TRUE(size.endsWith(QStringLiteral("+0,0 MB)"))) << size.toStdString();
    EXPECT_EQ(UExecSql::FormatN0(1234567.4), QLocale().toString(qint64(1234567)));

    // The fields list names each column's table; computed columns have none.
    mainDb().ExecSql(QStringLiteral("CREATE TABLE u (uid integer, t_id integer)"));
    // u is written without a schema on purpose: the fields list still says public.u, while
    // LoadetSqlTables keeps the names as they stand in the statement.
    select(QStringLiteral("SELECT t.id, u.uid, t.v + 1 AS calc FROM public.t JOIN u ON u.t_id = t.id"));
    QTableWidget* fields = form->FieldsList();
    ASSERT_EQ(fields->rowCount(), 3);
    EXPECT_EQ(fields->item(0, 2)->text(), QStringLiteral("id"));
    EXPECT_EQ(fields->item(0, 7)->text(), QStringLiteral("public.t"));
    EXPECT_EQ(fields->item(1, 7)->text(), QStringLiteral("public.u"));
    EXPECT_EQ(fields->item(2, 7)->text(), QString());
    EXPECT_EQ(form->property("LoadetSqlTables").toString(), QStringLiteral("#public.t u"));
}

TEST_F(SqlConsoleRun, EmptyTextCellsAreSilverNullCellsNot)
{
    select(QStringLiteral("SELECT ''::text AS leer, NULL::text AS nichts, 'x'::text AS text"));
    ASSERT_EQ(rows(), 1) << log().toStdString();
    QTableView* view = form->DBGrid();
    // A selected or current cell would be painted in highlight colours, so both are cleared before
    // the picture is taken.
    view->clearSelection();
    view->setCurrentIndex({});
    QApplication::processEvents();
    const QImage image = view->viewport()->grab().toImage();
    const auto pixel = [&](int column) {
        const QPoint at = view->visualRect(grid()->index(0, column)).center();
        // visualRect() gives logical coordinates, the picture has device pixels; at a ratio of 2
        // the point (50, 10) is read at (100, 20).
        return image.pixelColor(at * image.devicePixelRatio());
    };
    EXPECT_EQ(pixel(0), QColor(192, 192, 192));
    EXPECT_NE(pixel(1), QColor(192, 192, 192));
    EXPECT_NE(pixel(2).rgb(), QColor(192, 192, 192).rgb());
}

TEST_F(SqlConsoleRun, FindTwiceClosesAndFindsTheNextMatch)
{
    TQorSQLMemo* memo = form->MemoSql();
    memo->SetText(QStringLiteral("SELECT a1, b, a22 FROM t"));
    memo->SetSelection(0, 0);
    const auto press = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(memo, &event);
    };
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(form->FindDialog());
    EXPECT_EQ(form->FindDialog()->windowTitle(), QStringLiteral("Suchen"));
    press(Qt::Key_F, Qt::ControlModifier);
    // Closing may finish later in the event loop, so pending work is run before checking that the
    // dialog is gone.
    ProcessDeferred();
    EXPECT_FALSE(form->FindDialog()); // the second Ctrl+F closed it
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(form->ReplaceDialog());
    EXPECT_EQ(form->ReplaceDialog()->windowTitle(), QStringLiteral("RegEx-Ersetzen"));
    press(Qt::Key_F, Qt::ControlModifier); // the other dialog closes
    ProcessDeferred();
    EXPECT_FALSE(form->ReplaceDialog());
    ASSERT_TRUE(form->FindDialog());

    // Plain text: "a" twice, then the regular expression a\d\d.
    EXPECT_TRUE(form->FindNext(QStringLiteral("a"), false, false, false, true));
    EXPECT_EQ(memo->SelStart(), 7);
    // The search goes on behind the hit just selected at 7, so the next a is the one at 14.
    EXPECT_TRUE(form->FindNext(QStringLiteral("a"), false, false, false, true));
    EXPECT_EQ(memo->SelStart(), 14);
    memo->SetSelection(0, 0);
    // a1 is passed over because a comma follows its single digit.
    EXPECT_TRUE(form->FindNext(QStringLiteral("a\\d\\d"), true, false, false, true));
    EXPECT_EQ(memo->SelText(), QStringLiteral("a22"));
    // a1 becomes x, and in a22 the match a2 is replaced, which leaves x2: two replacements. The
    // selection stood on a22, yet a1 before it is replaced too, so the whole text is covered.
    EXPECT_EQ(form->ReplaceAll(QStringLiteral("a(\\d)"), QStringLiteral("x"), true, false, false), 2);
    EXPECT_EQ(memo->Text(), QStringLiteral("SELECT x, b, x2 FROM t"));
}

TEST_F(SqlConsoleRun, DoubleClickOpensTheEditorOrZooms)
{
    QObject* edited = nullptr;
    // The hook is shared by the whole program, so it is kept here and put back right after the one
    // double click that uses it.
    const auto saved = RtlDialog::FEditSql;
    RtlDialog::FEditSql = [&](QObject* field, bool readOnly, const QString&) {
        // Stays null for a read-only call, so the later comparison shows both that the memo was
        // passed and that it may be edited.
        edited = readOnly ? nullptr : field;
        return true;
    };
    QWidget* viewport = form->MemoSql()->viewport();
    const auto doubleClick = [&](Qt::KeyboardModifiers mods) {
        // In a scrolling editor mouse events arrive at the viewport, not at the memo itself, hence
        // the target and the coordinates.
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QApplication::sendEvent(viewport, &event);
    };
    doubleClick(Qt::NoModifier);
    RtlDialog::FEditSql = saved;
    EXPECT_EQ(edited, form->MemoSql());
    EXPECT_FALSE(form->Zoomed());

    item("miDoubleClickIsZoom")->Click();
    doubleClick(Qt::NoModifier);
    EXPECT_TRUE(form->Zoomed());
    doubleClick(Qt::NoModifier);
    EXPECT_FALSE(form->Zoomed());
    // With "Zoom mit Strg" only Ctrl+double click zooms.
    item("miZoomWithControl")->Click();
    doubleClick(Qt::NoModifier);
    EXPECT_FALSE(form->Zoomed());
    doubleClick(Qt::ControlModifier);
    EXPECT_TRUE(form->Zoomed());
}

TEST_F(SqlConsoleRun, LongExecuteShowsTheBalloon)
{
    exec(QStringLiteral("SELECT 1"));
    EXPECT_EQ(form->Balloon(), nullptr); // a quick one shows none
    // With a limit of -1 even a run measured at 0 ms counts as long, so the test needs no slow
    // statement.
    form->LongRunMs = -1;
    exec(QStringLiteral("SELECT 1"));
    ASSERT_NE(form->Balloon(), nullptr);
    ASSERT_NE(form->Balloon()->Window(), nullptr);
    EXPECT_EQ(form->Balloon()->Window()->Title(), QStringLiteral("Query executed"));
    EXPECT_EQ(form->Balloon()->Window()->Description().trimmed(), QStringLiteral("OK"));
}

TEST_F(SqlConsoleRun, InfoListAndLiteralConversion)
{
    // The text is compared exactly as the form writes it, including its spelling.
    EXPECT_EQ(form->InfoValue(QStringLiteral("₪ tavrin.userlogin")), QStringLiteral("< undefinied >"));
    EXPECT_EQ(form->InfoValue(QStringLiteral("₪ Database")), dm->FGetDB());
    EXPECT_EQ(form->InfoValue(QStringLiteral("TSystem.Tavrinversion()")), mainDb().LoadStr(QStringLiteral("SELECT TSystem.Tavrinversion()")));
    select(QStringLiteral("SELECT 1"));
    EXPECT_EQ(form->InfoValue(QStringLiteral("₪ DBCalls")), QLocale().toString(mainDb().DBCalls()));

    TQorSQLMemo* memo = form->MemoSql();
    memo->SetText(QStringLiteral("SELECT 'a'\r\nFROM t"));
    form->miTextConvertClick();
    // Inner quotes are doubled, and the line break turns into a blank before the closing quote
    // plus #10. The second click recognises the literal and restores the text, with that blank
    // gone and \r\n back in place.
    EXPECT_EQ(memo->Text(), QStringLiteral("    'SELECT ''a'' '#10\r\n  + 'FROM t'"));
    form->miTextConvertClick();
    EXPECT_EQ(memo->Text(), QStringLiteral("SELECT 'a'\r\nFROM t"));
}

} // namespace
