// The executor of the update window: runs of all and of one script, all or nothing per
// script, the failure reports, the statement lists and the marks.
#include "tests/dbupdates/DbUpdatesFixture.h"

#include "outside/Gorvath280/UQorDatabase.h"

namespace {

// Results of the version dialog's command buttons, numbered in the order in which the version test
// reads their notes.
const int kCmdCancel = -1; // "Abbrechen"
const int kCmdSkip = -2;   // "Überspringen"
const int kCmdRun = -3;    // "Dennoch einspielen"

} // namespace

// The open rows form a small tree: 090, and 100 with the children 101 and 102. Children run before
// their parent and siblings by id, which gives 090, 101, 102, 100, although 102 was inserted
// before 101.
TEST_F(DbUpdatesTest, RunOfAllRunsAGroupsScriptsBeforeItsRowInAscendingOrder)
{
    // A group row without SQL. It still counts as an open update and is marked done after its
    // children.
    AddScript("100", {}, QVariant());
    AddScript("102", "100", "INSERT INTO runlog (what) VALUES ('102');");
    AddScript("101", "100", "INSERT INTO runlog (what) VALUES ('101');");
    AddScript("090", {}, "INSERT INTO runlog (what) VALUES ('090');");
    // Already done, so it is neither counted nor run; the question says 4 for 090, 100, 101 and
    // 102.
    AddScript("200", {}, "INSERT INTO runlog (what) VALUES ('200');", "upd_donedat = currenttime()");
    OpenForm();
    answers.Then(mrYes);
    form->btExecuteDBUpdatesClick();
    EXPECT_EQ(form->FExecutedUpdates, (QStringList{"090", "101", "102", "100"}));
    // 100 is missing here because it has no SQL to write a log line, though it is in the executed
    // list above. The two row-id statements frame the scripts, one before the first and one after
    // the last.
    EXPECT_EQ(Log(), (QStringList{"DBRID_DBUpdateBeforeAll", "090", "101", "102", "DBRID_Execute"}));
    for (const char* id : {"090", "100", "101", "102", "200"})
        EXPECT_TRUE(Done(id)) << id;
    // Just the opening question was asked; a second dialog would mean a script reported a problem.
    EXPECT_EQ(answers.shown.size(), 1) << ShownTexts().toStdString();
    EXPECT_TRUE(answers.shown[0].Text.startsWith("Offene Updates ausführen (4) ?")) << answers.shown[0].Text.toStdString();
    // The run left nothing disabled and the row-id step reset its flag.
    EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'DoCREATEIDFIELD'").toString(), "F");
    // The button text carries the number of open updates and has to be refreshed after the run.
    EXPECT_TRUE(form->btExecuteDBUpdates->text().endsWith("(0)"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Every script of the table fails in its own way; 110 runs before 120 in a run of all.
TEST_F(DbUpdatesTest, AFailingScriptIsRolledBackLeftOpenAndReportedWithItsPosition)
{
    // The control script: its log line and done mark show whether the run went on after 110.
    const QString ok = "INSERT INTO runlog (what) VALUES ('120');";
    // Except for the ignored error, each case expects t empty, 110 open and 120 not run. The
    // failing done mark and the failing after statement belong here too: the script itself
    // succeeds, but a later step in the same transaction takes its insert back.
    const struct
    {
        const char* name;
        const char* sql;
        // With upd_noerr the failure is swallowed: the insert before the error is still rolled
        // back, yet 110 is marked done, 120 runs and no report appears.
        bool noErr;
        // The failing done mark divides by zero when :action is 'done' and by 1 otherwise, so the
        // error comes from setting the mark and not from the script.
        const char* statement; // statement replaced for the case ("" none)
        const char* statementSql;
        bool applied;       // the row of t is there afterwards
        bool done;          // 110 marked done
        bool runGoesOn;     // 120 ran
        // Positions count from 1 within the script text. Two spaces before SELECT 1/0 give column
        // 3, and nope after the seven characters of "SELECT " gives column 8.
        const char* shown;  // part of the report ("" no report)
    } cases[] = {
        {"division by zero", "INSERT INTO t VALUES (1);\n  SELECT 1/0;", false, "", "", false, false, false, "Zeile 2, Spalte 3"},
        {"syntax error", "INSERT INTO t VALUES (1);\nSELEKT 1;", false, "", "", false, false, false, "Zeile 2, Spalte 1"},
        {"unknown column", "INSERT INTO t VALUES (1);\nSELECT nope FROM t;", false, "", "", false, false, false, "Zeile 2, Spalte 8"},
        {"ignored error", "INSERT INTO t VALUES (1);\nSELECT 1/0;", true, "", "", false, true, true, ""},
        {"failing done mark", "INSERT INTO t VALUES (1);", false, "DBUPDATE_SetDoneDate",
         "SELECT TSystem.dbupdates__donedate__set(:dbrid, :action), 1/(CASE WHEN :action = 'done' THEN 0 ELSE 1 END);", false,
         false, false, "DoneDat: Einspieldaum konnte nicht gesetzt werden."},
        {"failing after statement", "INSERT INTO t VALUES (1);", false, "DBRID_DBUpdateAfter", "SELECT 1/0;", false, false, false,
         "Fehler beim Reaktivieren der Trigger."},
        {"rollback inside the pair", "BEGIN;\nINSERT INTO t VALUES (1);\nROLLBACK;\nCOMMIT;", false, "", "", false, false, false,
         "ROLLBACK in Zeile 3, Spalte 1"},
        {"second begin", "BEGIN;\nINSERT INTO t VALUES (1);\nCOMMIT;\nBEGIN;\nINSERT INTO t VALUES (2);\nCOMMIT;", false, "", "",
         false, false, false, "COMMIT in Zeile 3, Spalte 1"},
        {"commit answered with rollback", "BEGIN;\nINSERT INTO t VALUES (1);\nSELECT 1/0;\nCOMMIT;", false, "", "", false, false,
         false, "Zeile 3, Spalte 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM dbupdates; DELETE FROM runlog; DELETE FROM t");
        // An earlier case may have replaced one of these statements with a failing one, so both
        // are set back to working versions before each case.
        db.exec("DELETE FROM systemsqlstatement WHERE sql_name IN ('DBUPDATE_SetDoneDate', 'DBRID_DBUpdateAfter')");
        db.exec("INSERT INTO systemsqlstatement (sql_name, sql_sql) VALUES "
                "('DBUPDATE_SetDoneDate', 'SELECT TSystem.dbupdates__donedate__set(:dbrid, :action);'), "
                "('DBRID_DBUpdateAfter', 'SELECT TSystem.triggers__dbupdate__enable();')");
        // Tests the first character, so the empty string means that nothing is replaced.
        if (*c.statement)
            SetStatement(c.statement, c.statementSql);
        AddScript("110", {}, c.sql, c.noErr ? "upd_noerr = true" : QString());
        AddScript("120", {}, ok);
        OpenForm();
        // The list of shown dialogs grows over all cases, so each case counts from where it began.
        const int before = answers.shown.size();
        answers.Then(mrYes);
        // The report is a second dialog after the opening question, and an answer is queued for it
        // just in the cases that expect one.
        if (*c.shown)
            answers.Then(mrClose);
        form->btExecuteDBUpdatesClick();
        EXPECT_EQ(db.count("SELECT * FROM t"), c.applied ? 1 : 0);
        EXPECT_EQ(Done("110"), c.done);
        EXPECT_EQ(Done("120"), c.runGoesOn);
        QStringList log = Log();
        EXPECT_EQ(log.contains("120"), c.runGoesOn);
        // The row-id step runs after the run in any case.
        EXPECT_EQ(log.last(), "DBRID_Execute");
        if (*c.shown) {
            ASSERT_EQ(answers.shown.size(), before + 2) << ShownTexts().toStdString();
            const TShownDialog& d = answers.shown.last();
            EXPECT_EQ(d.Kind, TShownDialogKind::Exception);
            // The expected text may sit in the title, the message or the expandable details,
            // depending on the failure, so all three are searched together.
            const QString all = d.Title + '\n' + d.Text + '\n' + d.ExpandedText;
            EXPECT_TRUE(all.contains(c.shown)) << all.toStdString();
            EXPECT_TRUE(all.contains("Titel: Update 110")) << all.toStdString();
        } else {
            EXPECT_EQ(answers.shown.size(), before + 1) << ShownTexts().toStdString();
        }
        // Nothing stays disabled: the per-script switch ended with the transaction.
        EXPECT_EQ(db.count("SELECT * FROM tsystem.database__triggers_inaktiv__get()"), 0);
        delete form;
        // Cleared because TearDown deletes form again, and after the last case it would otherwise
        // still point to the deleted window.
        form = nullptr;
        ProcessDeferred();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// These scripts contain words that look like transaction control. Splitting at each semicolon or
// searching for COMMIT as plain text would break them or reject them.
TEST_F(DbUpdatesTest, ScriptsWithTheirOwnPairAtomicBodiesAndQuotedCommitRunAndAreMarkedInOneTransaction)
{
    // The script brings its own BEGIN and COMMIT, with blanks before the first and a line break
    // after the last, and must still be accepted as one pair.
    AddScript("301", {}, "  BEGIN;\nINSERT INTO t VALUES (1);\nINSERT INTO runlog (what) VALUES ('301');\nCOMMIT;\n");
    // The semicolons and the END inside BEGIN ATOMIC belong to the function body. An SQL function
    // returns the result of its last query, so f302() yields 2.
    AddScript("302", {},
              "CREATE FUNCTION f302() RETURNS integer LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; END;\n"
              "INSERT INTO t SELECT f302();");
    // COMMIT appears in a string inside the DO block, in a comment and in an inserted value; none
    // of them ends the transaction.
    AddScript("303", {},
              "DO $$ BEGIN PERFORM 'COMMIT'; END $$;\n-- COMMIT in a comment\nINSERT INTO runlog (what) VALUES ('COMMIT;');");
    OpenForm();
    answers.Then(mrYes);
    form->btExecuteDBUpdatesClick();
    EXPECT_EQ(form->FExecutedUpdates, (QStringList{"301", "302", "303"})) << ShownTexts().toStdString();
    for (const char* id : {"301", "302", "303"})
        EXPECT_TRUE(Done(id)) << id;
    // 1 from script 301 plus 2 from f302() in script 302.
    EXPECT_EQ(db.scalar("SELECT sum(v) FROM t").toInt(), 3);
    EXPECT_TRUE(Log().contains("COMMIT;"));
    EXPECT_EQ(answers.shown.size(), 1) << ShownTexts().toStdString();
}

TEST_F(DbUpdatesTest, BlankSqlIsClosedWithoutTransactionOrTriggerStatements)
{
    // Makes the statement that runs before a script leave a trace, so its absence from the log can
    // be checked.
    SetStatement("DBRID_DBUpdateBefore", "INSERT INTO runlog (what) VALUES ('before');");
    AddScript("400", {}, "  \n\t \n");
    OpenForm();
    answers.Then(mrYes);
    form->btExecuteDBUpdatesClick();
    EXPECT_TRUE(Done("400"));
    // The row-id steps of the run may still log; just the per-script statement must be missing,
    // since there is no SQL to prepare for.
    EXPECT_FALSE(Log().contains("before"));
}

TEST_F(DbUpdatesTest, ALockedScriptIsSkippedWithNoAndEndsTheRunWithCancel)
{
    for (const int answer : {mrNo, mrCancel}) {
        SCOPED_TRACE(answer);
        db.exec("DELETE FROM dbupdates; DELETE FROM runlog");
        AddScript("500", {}, "INSERT INTO runlog (what) VALUES ('500');", "upd_sperr = true, upd_txt = 'Vorsicht'");
        AddScript("510", {}, "INSERT INTO runlog (what) VALUES ('510');");
        OpenForm();
        // The first answer starts the run, the second goes to the question about the locked
        // script.
        answers.Then(mrYes).Then(answer);
        form->btExecuteDBUpdatesClick();
        const TShownDialog& d = answers.shown.last();
        // The script's upd_txt is appended to the question, so a warning stored with the script
        // reaches the user.
        EXPECT_EQ(d.Text, "\"Update 500\" ist gesperrt.\n\nSoll es dennoch eingespielt werden?\r\n\r\nVorsicht");
        EXPECT_EQ(ResultsOf(d), (QList<int>{mrYes, mrNo, mrCancel}));
        // Cancel is the default, so confirming the question without reading it does not run a
        // locked script.
        EXPECT_EQ(d.DefaultResult, mrCancel);
        EXPECT_FALSE(Done("500"));
        // No leaves 500 open and goes on to 510; Cancel leaves both open.
        EXPECT_EQ(Done("510"), answer == mrNo);
        // Even a cancelled run ends with the row-id step.
        EXPECT_EQ(Log().last(), "DBRID_Execute");
        delete form;
        form = nullptr;
        ProcessDeferred();
    }
}

TEST_F(DbUpdatesTest, AStatementListWhoseFirstLineFailsRunsTheRest)
{
    OpenForm();
    // An empty list must do nothing; an exception here is outside the try block and would fail the
    // test.
    form->ExecuteDBRIDCode("X", "");
    try {
        // The error of the first line is held back until the remaining lines have run, so the call
        // throws and "second" is in the log all the same.
        form->ExecuteDBRIDCode("Liste", "SELECT 1/0;\nINSERT INTO runlog (what) VALUES ('second');\n");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The message names the list and quotes the failing statement, followed by a blank line
        // and the server's error.
        EXPECT_TRUE(e.Message().startsWith("Liste:\r\nSELECT 1/0;\r\n\r\n")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("division by zero")) << e.Message().toStdString();
    }
    EXPECT_EQ(Log(), QStringList{"second"});
    // Reported by the list itself as an error to ignore.
    answers.Then(mrOk);
    // Unlike the call above, this one shows the error in a dialog and returns normally, hence the
    // OK queued for it.
    form->ExecuteDBRIDCodeAndHandleError("Liste", "SELECT 1/0;\nINSERT INTO runlog (what) VALUES ('third');", false);
    EXPECT_EQ(Log(), (QStringList{"second", "third"}));
    ASSERT_FALSE(answers.shown.isEmpty());
    EXPECT_TRUE(answers.shown.last().Text.startsWith("Liste:\nSELECT 1/0;")) << answers.shown.last().Text.toStdString();
}

TEST_F(DbUpdatesTest, ALostUpdateConnectionAppliesNothingAndStopsTheRun)
{
    // The script ends its own session half way.
    AddScript("600", {}, "INSERT INTO t VALUES (1);\nSELECT pg_terminate_backend(pg_backend_pid());");
    // Comes after the broken script and must stay open, which shows that a lost connection stops
    // the run.
    AddScript("610", {}, "INSERT INTO runlog (what) VALUES ('610');");
    OpenForm();
    answers.Then(mrYes).Then(mrClose);
    form->btExecuteDBUpdatesClick();
    // The server rolls back the open transaction when the session ends, so the insert made before
    // the termination is gone.
    EXPECT_EQ(db.count("SELECT * FROM t"), 0);
    EXPECT_FALSE(Done("600"));
    EXPECT_FALSE(Done("610"));
    ASSERT_GE(answers.shown.size(), 2);
    // Index 0 is the opening question, index 1 the report.
    const QString all = answers.shown[1].Text + '\n' + answers.shown[1].ExpandedText;
    EXPECT_TRUE(all.contains("Verbindung verloren: das DBUpdate wurde NICHT eingespielt.")) << ShownTexts().toStdString();
    // The row-id step afterwards reconnects.
    EXPECT_EQ(Log().last(), "DBRID_Execute");
}

TEST_F(DbUpdatesTest, AConnectionLostDuringCommitIsSettledFromTheDoneMark)
{
    // A deferred trigger ends the session inside COMMIT, after the script and its mark.
    db.exec("CREATE FUNCTION t_kill() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$");
    // INITIALLY DEFERRED delays the trigger to the COMMIT, so the script's insert and its done
    // mark both succeed first and the session dies while the commit is under way.
    db.exec("CREATE CONSTRAINT TRIGGER t_kill AFTER INSERT ON t DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
            "EXECUTE FUNCTION t_kill()");
    AddScript("700", {}, "INSERT INTO t VALUES (1);");
    OpenForm();
    TTreeListNode* node = form->TreeDBUpdates->FindNodeByKey("700");
    ASSERT_NE(node, nullptr);
    form->TreeDBUpdates->SetFocusedNode(node);
    // Nothing disabled, so the trigger fires.
    answers.Then(mrIgnore).Then(mrClose);
    // Runs just the focused script. The first queued answer goes to the question about the
    // triggers, the second closes the report.
    form->miExecuteSingleClick();
    EXPECT_EQ(db.count("SELECT * FROM t"), 0);
    // A client that loses its connection inside COMMIT can't tell from the error whether the
    // commit took effect. Script and mark share one transaction, so a missing mark means the
    // insert was lost as well.
    EXPECT_FALSE(Done("700"));
    ASSERT_EQ(answers.shown.size(), 2) << ShownTexts().toStdString();
    const QString all = answers.shown[1].Text + '\n' + answers.shown[1].ExpandedText;
    EXPECT_TRUE(all.contains("Fehler beim Abschluß der Transaktion.")) << all.toStdString();
    EXPECT_TRUE(all.contains("Das DBUpdate wurde NICHT eingespielt.")) << all.toStdString();
}

TEST_F(DbUpdatesTest, VersionDialogAsksByDatabaseAndClientVersion)
{
    const struct
    {
        const char* name;
        const char* dbVersion;
        const char* client;
        const char* minver;
        // The command button pressed in the version dialog, one of the kCmd values.
        int answer;
        bool tick;
        bool runs;
        // Null skips the comparison of the text; the other checks still apply to that case.
        const char* text;
        const char* runNote;
        // Whether the dialog offers the box for raising the database version. That is so when the
        // script fits the client and the database is behind, and an empty database version counts
        // as behind.
        bool box;
        const char* storedVersion;
    } cases[] = {
        {"equal, too new, skip", "26.01.00.00", "26.01.00.00", "26.02.00.00", kCmdSkip, false, false,
         "Version des DBUpdates ist neuer als Datenbank und Client.\nDBUpdate wirklich einspielen?\n\n"
         "DBUpdate:  26.02.00.00\nTavrin:        26.01.00.00\nDatenbank: 26.01.00.00",
         "Obwohl die Update-Version zu neu ist", false, "26.01.00.00"},
        {"database older, run and write", "26.00.00.00", "26.01.00.00", "26.01.00.00", kCmdRun, true, true,
         "Version des DBUpdates ist neuer als die Datenbank.\nDBUpdate wirklich einspielen?\n\n"
         "Datenbank-Version auf 26.01.00.00 setzen?\n(NICHT, wenn Tavrin-Testversion auf Produktiv-Datenbank)\n\n"
         "DBUpdate:  26.01.00.00\nTavrin:        26.01.00.00\nDatenbank: 26.00.00.00",
         "Version passend zum Client,\naber großer als die Datenbank", true, "26.01.00.00"},
        {"database newer than client", "26.03.00.00", "26.01.00.00", "26.02.00.00", kCmdRun, false, true,
         "Version des DBUpdates ist neuer als der Client.\nDBUpdate wirklich einspielen?\n\n"
         "DBUpdate:  26.02.00.00\nTavrin:        26.01.00.00\nDatenbank: 26.03.00.00",
         "Obwohl die Update-Version zu neu ist,\nsowie dieser Client älter als die DB", false, "26.03.00.00"},
        {"empty database version, cancel", "", "26.01.00.00", "26.01.00.00", kCmdCancel, false, false, nullptr,
         "Version passend zum Client,\naber großer als die Datenbank", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM dbupdates; DELETE FROM runlog");
        db.exec(QStringLiteral("UPDATE settings SET s_inha = %1 WHERE s_vari = 'TavrinVersion'").arg(Lit(c.dbVersion)));
        // The version was just written by plain SQL, so a value cached in the previous case has to
        // go before the window opens.
        TDM1::Cache_ClearSettingCache();
        TavrinClientVersion = c.client;
        AddScript("800", {}, "INSERT INTO runlog (what) VALUES ('800');", QStringLiteral("upd_minver = %1").arg(Lit(c.minver)));
        OpenForm();
        form->TreeDBUpdates->SetFocusedNode(form->TreeDBUpdates->FindNodeByKey("800"));
        // Ignore answers the trigger question that comes first in a single run; the next answer,
        // with or without the tick, goes to the version dialog.
        answers.Then(mrIgnore).Then(c.answer, c.tick);
        if (c.tick)
            answers.Then(mrYes);
        form->miExecuteSingleClick();
        // Counted from the end: the version dialog is the last one, or the last but one when a
        // ticked box brings up a further confirmation.
        const TShownDialog& d = answers.shown[answers.shown.size() - (c.tick ? 2 : 1)];
        EXPECT_EQ(d.Kind, TShownDialogKind::Task);
        if (c.text)
            EXPECT_EQ(d.Text, c.text);
        ASSERT_GE(d.Buttons.size(), 3);
        // Collects the notes of the command buttons and leaves plain buttons out. The first note,
        // for cancelling, is empty, and skipping says that it amounts to cancelling when a single
        // script is run.
        QStringList notes;
        for (const TShownButton& b : d.Buttons)
            if (b.Command)
                notes << b.Hint;
        EXPECT_EQ(notes, (QStringList{"", "Überspringen (also Abbrechen, da nur dieses Eine)", c.runNote}));
        EXPECT_EQ(!d.VerificationText.isEmpty(), c.box);
        EXPECT_EQ(Done("800"), c.runs);
        TDM1::Cache_ClearSettingCache();
        EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'TavrinVersion'").toString(), c.storedVersion);
        if (c.tick)
            EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'CustomBuildVersion'").toString(), "00");
        delete form;
        form = nullptr;
        ProcessDeferred();
    }
}

TEST_F(DbUpdatesTest, MarksSetAndClearTheDoneDateAndAWrongAccessCodeIsRefused)
{
    AddScript("900", {}, "INSERT INTO runlog (what) VALUES ('900');");
    AddScript("910", {}, "INSERT INTO runlog (what) VALUES ('910');");
    OpenForm();
    form->TreeDBUpdates->SetFocusedNode(form->TreeDBUpdates->FindNodeByKey("900"));
    answers.Then(mrYes);
    form->miSetDoneClick();
    EXPECT_TRUE(Done("900"));
    EXPECT_EQ(answers.shown.last().Text, "Als eingespielt setzen?");
    // Marking a script as done does not run it, so its insert leaves no trace.
    EXPECT_TRUE(Log().isEmpty());

    UImpExp::ImpExp_SuperAdminAccessCode = [] { return QStringLiteral("12345"); };
    // Failed attempts are counted outside the window, so the count is reset before a wrong code is
    // entered on purpose.
    UImpExp::ImpExpResetAccessCodeFailures();
    RtlDialog::FAskPassword = [](const QString&, const QString&) { return QStringLiteral("54321"); };
    form->TreeDBUpdates->SetFocusedNode(form->TreeDBUpdates->FindNodeByKey("900"));
    // Yes confirms the clearing, OK closes the refusal that follows the wrong code.
    answers.Then(mrYes).Then(mrOk);
    // The refusal aborts the handler before the table is touched, so the mark set above is still
    // there.
    EXPECT_THROW(form->miClearDoneClick(), EAbort);
    EXPECT_TRUE(Done("900"));
    EXPECT_EQ(answers.shown.last().Text, "Zugriff verweigert. (Benutzerrechte)");

    RtlDialog::FAskPassword = [](const QString&, const QString&) { return QStringLiteral("12345"); };
    answers.Then(mrYes);
    form->miClearDoneClick();
    EXPECT_FALSE(Done("900"));

    answers.Then(mrYes);
    // Closes both open scripts at once by marking them, again without running their SQL.
    form->btUpdatesAbschliessenClick();
    EXPECT_TRUE(Done("900"));
    EXPECT_TRUE(Done("910"));
    EXPECT_TRUE(Log().isEmpty());
    // These hooks and the failure count are global and TearDown leaves them alone, so the test
    // resets them itself.
    RtlDialog::FAskPassword = nullptr;
    UImpExp::ImpExp_SuperAdminAccessCode = [] { return QString(); };
    UImpExp::ImpExpResetAccessCodeFailures();
}

TEST_F(DbUpdatesTest, APlainUserCannotRunOrMark)
{
    AddScript("950", {}, "INSERT INTO runlog (what) VALUES ('950');");
    // Done before the window is created, as the button's state is checked right after opening.
    CurrentRights().DoAdmin(false, false);
    CurrentRights().UnloadRights();
    OpenForm();
    EXPECT_FALSE(form->btExecuteDBUpdates->isEnabled());
    // Calling the handler directly bypasses the disabled button, so the refusal has to come from
    // the handler itself. No answer is queued, because it must refuse before asking anything.
    EXPECT_THROW(form->btExecuteDBUpdatesClick(), Exception);
    EXPECT_THROW(form->miSetDoneClick(), Exception);
    EXPECT_THROW(form->miTriggersDisableClick(), Exception);
    EXPECT_FALSE(Done("950"));
    // Not even the row-id statement that precedes a run was executed.
    EXPECT_TRUE(Log().isEmpty());
}
