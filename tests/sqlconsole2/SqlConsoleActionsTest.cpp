// The console's developer actions: triggers and views, versions, the code-completion
// statement, the marks of the drop-down and the questions when the console closes.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "Komponenten/TavrinUtils.InputQuestion.h"
#include "outside/Fendril280/UUserRights.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QScopeGuard>

// Adds to the base fixture the two global values that these tests replace, and puts them back
// after each test so that no change leaks into the next one.
class SqlConsoleActionsTest : public SqlConsoleTest
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the globals are saved and restored while
        // its environment stands.
        SqlConsoleTest::SetUp();
        savedInput = TavrinUtils::RaiseInputQuestion;
        savedVersion = UQorRtl::Constants::TavrinClientVersion;
    }
    void TearDown() override
    {
        // Runs even when a failed ASSERT has left the test body early, so the replaced question
        // never outlives its test.
        TavrinUtils::RaiseInputQuestion = savedInput;
        UQorRtl::Constants::TavrinClientVersion = savedVersion;
        SqlConsoleTest::TearDown();
    }
    // The next input question is answered with `answer` (OK).
    void answerInput(const QString& answer)
    {
        // The answer is captured by value because the lambda is called long after answerInput has
        // returned. It stays in force until the next answerInput or TearDown.
        TavrinUtils::RaiseInputQuestion = [answer](const QString&, const QString&, QVariant& value, QString&, int, bool, QWidget*,
                                                   const QString&, const QString&) {
            value = answer;
            return true;
        };
    }
    QString setting(const char* name)
    {
        // Reads the table itself, so a test compares what was stored and not what the form shows.
        return db.scalar(QStringLiteral("SELECT s_inha FROM settings WHERE s_vari = '%1'").arg(QString::fromLatin1(name))).toString();
    }
    // Runs a handler as the window's event boundary would: a refusal that showed its
    // dialog ends quietly.
    template <class F>
    void quietly(F&& f)
    {
        try {
            f();
        } catch (const EAbort&) {
        }
    }

    decltype(TavrinUtils::RaiseInputQuestion) savedInput;
    QString savedVersion;
};

TEST_F(SqlConsoleActionsTest, DatabaseVersionIsCheckedAndWrittenWhole)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"12.34.56.78", true},  {"12.34.56.78 abc", true},  {"01.00.00.00 Test 2.0", true}, {"1.2.3.4 abc", false},
        {"12345678901", false}, {"12.34.56.789", false},    {"12.34.56.78abc", false},      {"12.34.56", false},
        {"", false},            {"aa.bb.cc.dd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormSql::ValidDatabaseVersion(QString::fromUtf8(c.text)), c.valid) << c.text;

    // The outer blanks are trimmed before the check. The first 11 characters become TavrinVersion,
    // and the parts are stored separately, with the free text kept in the last one: "78 abc".
    answerInput(QStringLiteral("  12.34.56.78 abc "));
    form->miUpdateDBVersionClick();
    EXPECT_EQ(setting("TavrinVersion"), QStringLiteral("12.34.56.78"));
    EXPECT_EQ(setting("MajorVersion"), QStringLiteral("12"));
    EXPECT_EQ(setting("MinorVersion"), QStringLiteral("34"));
    EXPECT_EQ(setting("PatchVersion"), QStringLiteral("56"));
    EXPECT_EQ(setting("CustomBuildVersion"), QStringLiteral("78 abc"));

    // Both texts are refused before anything is written, so the settings must still hold the
    // values of the good version above.
    for (const char* wrong : {"1.2.3.4 abc", "12345678901"}) {
        answerInput(QString::fromLatin1(wrong));
        // The refusal shows a dialog, so its answer has to be queued before the click.
        answers.Then(mrOk);
        EXPECT_THROW(form->miUpdateDBVersionClick(), EAbort) << wrong;
        // ASSERT, because last() must not be called on an empty list.
        ASSERT_FALSE(answers.shown.isEmpty());
        EXPECT_EQ(answers.shown.last().Text, QStringLiteral("ungültige Version"));
        EXPECT_EQ(setting("TavrinVersion"), QStringLiteral("12.34.56.78")) << wrong;
        EXPECT_EQ(setting("CustomBuildVersion"), QStringLiteral("78 abc")) << wrong;
    }
}

TEST_F(SqlConsoleActionsTest, ClientVersionTakesElevenCharactersForThisSession)
{
    // Exactly 11 characters are accepted. The second try has 12 and is refused, and unlike the
    // database version no free text is tried here.
    answerInput(QStringLiteral("99.88.77.66"));
    form->miUpdateClientVersionClick();
    // A value read with current_setting belongs to one server session, so it is asked for on the
    // application's own connection and not through db.
    EXPECT_EQ(mainDb().LoadStr(QStringLiteral("SELECT current_setting('tavrin.clientversion')")), QStringLiteral("99.88.77.66"));
    EXPECT_EQ(UQorRtl::Constants::TavrinClientVersion, QStringLiteral("99.88.77.66"));
    EXPECT_EQ(form->InfoValue(QStringLiteral("₪ tavrin.clientversion")), QStringLiteral("99.88.77.66"));

    answerInput(QStringLiteral("99.88.77.665"));
    answers.Then(mrOk);
    EXPECT_THROW(form->miUpdateClientVersionClick(), EAbort);
    // The refused text must not have reached the session, which still has the earlier value.
    EXPECT_EQ(mainDb().LoadStr(QStringLiteral("SELECT current_setting('tavrin.clientversion')")), QStringLiteral("99.88.77.66"));
}

TEST_F(SqlConsoleActionsTest, ViewsAreCreatedEvenWhenTheDropFailsAndErrorsCanBeIgnored)
{
    // The table must exist before the functions, because PostgreSQL checks the body of an SQL
    // function when it is created.
    db.exec(QStringLiteral("CREATE TABLE spy (what text)"));
    db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION tsystem.views__all__drop() RETURNS void LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION 'no views to drop'; END $$"));
    db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION tsystem.views__all__create() RETURNS void LANGUAGE sql AS "
                           "$$ INSERT INTO spy VALUES ('create') $$"));
    // The drop that comes before the create fails here. Its error must neither stop the create nor
    // show a dialog; the row in spy proves that the create ran.
    form->miViewsCreateClick();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM spy WHERE what = 'create'")), 1);
    EXPECT_TRUE(answers.shown.isEmpty());

    // Called by itself, the same failing drop does report its error. After Ignore the click
    // returns without an exception.
    answers.Then(mrIgnore);
    form->miViewsDropClick();
    ASSERT_EQ(answers.shown.size(), 1);
    // The dialog text starts with the name of the handler and carries the server's message, so the
    // failing action can be told from the text.
    EXPECT_TRUE(answers.shown[0].Text.startsWith(QStringLiteral("TFormSql.miViewsDropClick: "))) << answers.shown[0].Text.toStdString();
    EXPECT_TRUE(answers.shown[0].Text.contains(QStringLiteral("no views to drop")));
}

TEST_F(SqlConsoleActionsTest, MarksShowTheStoredStateAtEveryPopup)
{
    // The marks are set by the popup handler, so it has to run before each group of checks.
    form->SelectPopupMenuPopup();
    EXPECT_TRUE(item("miTriggersEnable")->Checked());
    EXPECT_FALSE(item("miTriggersDisable")->Checked());
    EXPECT_FALSE(item("miDBRID")->Checked());
    EXPECT_TRUE(item("miTriggersEnable")->Enabled());

    // Changed by another client: the next popup shows it.
    db.exec(QStringLiteral("UPDATE settings SET s_inha = 'T' WHERE s_vari IN ('triggersdisabled', 'DoCREATEIDFIELD')"));
    form->SelectPopupMenuPopup();
    EXPECT_FALSE(item("miTriggersEnable")->Checked());
    EXPECT_TRUE(item("miTriggersDisable")->Checked());
    EXPECT_TRUE(item("miDBRID")->Checked());

    // The actions switch the real state.
    form->miTriggersEnableClick();
    form->SelectPopupMenuPopup();
    EXPECT_TRUE(item("miTriggersEnable")->Checked());
    // The mark alone could come from the form, so the stored value is checked as well.
    EXPECT_EQ(setting("triggersdisabled"), QStringLiteral("F"));
}

TEST_F(SqlConsoleActionsTest, CodeCompletionUnchangedChangedAndMissing)
{
    const auto saved = RtlDialog::FEditSql2;
    // The hook is global and the lambda below refers to locals of this test, so it must be put
    // back on any way out, also after an exception.
    const auto restore = qScopeGuard([&] { RtlDialog::FEditSql2 = saved; });
    QString edited;
    // A null edited returns the text as it came, like an editor closed without changes. The lambda
    // captures by reference, so assigning edited later changes the next answer.
    RtlDialog::FEditSql2 = [&](const QString&, const QString& text, bool, const QString&) { return edited.isNull() ? text : edited; };
    const QString before = db.scalar(QStringLiteral("SELECT sql_sql FROM systemsqlstatement WHERE sql_name = 'System.EditSQL.CodeCompletion'")).toString();

    form->miEditCodeCompletionClick(); // unchanged: nothing written
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sql_sql FROM systemsqlstatement WHERE sql_name = 'System.EditSQL.CodeCompletion'")).toString(), before);
    // The words are not filled either when the text is unchanged.
    EXPECT_TRUE(form->CodeCompletionWords.isEmpty());

    edited = QStringLiteral("SELECT FROM meinefunktion");
    form->miEditCodeCompletionClick();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sql_sql FROM systemsqlstatement WHERE sql_name = 'System.EditSQL.CodeCompletion'")).toString(), edited);
    EXPECT_EQ(form->CodeCompletionWords, edited);

    // A row marked as deleted counts as missing: the click throws, and the words keep the last
    // text that was saved.
    db.exec(QStringLiteral("UPDATE systemsqlstatement SET sql_deleted = true WHERE sql_name = 'System.EditSQL.CodeCompletion'"));
    edited = QStringLiteral("SELECT other");
    EXPECT_THROW(form->miEditCodeCompletionClick(), Exception);
    EXPECT_EQ(form->CodeCompletionWords, QStringLiteral("SELECT FROM meinefunktion"));
}

TEST_F(SqlConsoleActionsTest, ClosingAsksAboutThePendingSteps)
{
    // No pending step: no question.
    form->close();
    // Closing leaves work in the queue, which has to run before the dialogs are checked.
    ProcessDeferred();
    EXPECT_TRUE(answers.shown.isEmpty());

    // The first form has been closed, so the second half needs a new one.
    form = TForm::Create<TFormSql>(nullptr);
    form->show();
    db.exec(QStringLiteral("UPDATE settings SET s_inha = 'T' WHERE s_vari IN ('triggersdisabled', 'DoCREATEIDFIELD')"));
    // The answers are used in the order of the questions: No leaves DBRID undone, Yes switches the
    // triggers on again, which the "F" below confirms.
    answers.Then(mrNo).Then(mrYes);
    form->close();
    ProcessDeferred();
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("DBRID wurde nicht ausgeführt.\nJetzt ausführen?"));
    EXPECT_EQ(answers.shown[1].Text, QStringLiteral("Alle Trigger sind deaktiviert.\nJetzt aktivieren?"));
    EXPECT_EQ(setting("triggersdisabled"), QStringLiteral("F"));
}

TEST_F(SqlConsoleActionsTest, APlainUserIsRefusedAndNothingChanges)
{
    // Roles belong to the whole PostgreSQL server and not to one database, so the name is built
    // from that of the test database to keep it distinct.
    const QString role = db.name() + QStringLiteral("_plain");
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"SYS.Tavrin-User\"").arg(role));
    // The form goes before the data module, and the current user is reset before the new login, so
    // that the rights are those of the plain role.
    delete form.data();
    dm.reset();
    ResetCurrentUser();
    dm = std::make_unique<TDM1>();
    // Host, port, database and user have to be set before Connect, which uses them.
    dm->FSetHost(TestDatabase::host());
    dm->FSetPort(TestDatabase::port());
    dm->FSetDB(db.name());
    dm->FSetUsername(role);
    dm->Connect();
    // If this role had admin rights, the refusals below would prove nothing, so the test stops
    // here.
    ASSERT_FALSE(CurrentRights().GetAdmin_User());
    form = TForm::Create<TFormSql>(nullptr);
    form->SelectPopupMenuPopup();
    for (const char* name : {"miTriggersEnable", "miTriggersDisable", "miViewsCreate", "miViewsDrop", "miDBRID"})
        EXPECT_FALSE(item(name)->Enabled()) << name;
    // The handlers are called directly, past the disabled menu items, so they must refuse by
    // themselves.
    EXPECT_THROW(form->miTriggersDisableClick(), Exception);
    EXPECT_THROW(form->miViewsDropClick(), Exception);
    // A valid version is supplied, so the refusal can only come from the missing rights and not
    // from the format check.
    answerInput(QStringLiteral("12.34.56.78"));
    EXPECT_THROW(form->miUpdateDBVersionClick(), Exception);
    // The state is read through db, the test's own connection, and shows that none of the three
    // refused actions left a trace.
    EXPECT_EQ(setting("triggersdisabled"), QStringLiteral("F"));
    EXPECT_NE(setting("TavrinVersion"), QStringLiteral("12.34.56.78"));
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT tsystem.views__all__exist()")).toString() == QStringLiteral("t"));
}
