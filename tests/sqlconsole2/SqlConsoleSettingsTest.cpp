// The console keeps each login's tabs, notes, parameter history and options in the
// settings store and in a backup file.
#include "tests/system/SystemFixture.h"

#include "System/UExecSql.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.StrUtils.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using UQorRtl::StrUtils::TavrinTextConcat;

// Tests how the console stores its tabs, notes and options, as rows of the settings table and as a
// JSON backup, and how it reads them back. open() and close() create and delete consoles, run()
// triggers the store that goes with a run, and stored() reads the table directly, past the
// settings cache. A key is the login name followed by a suffix, so stored() follows whichever
// login dm has. Before a new console is to read the table, the tests clear that cache, or it could
// load old values.
class SqlConsoleSettingsTest : public SystemTest
{
protected:
    void TearDown() override
    {
        // The consoles go before the base class's TearDown(). A QPointer is null once its form is
        // gone, and deleting null does nothing.
        for (QPointer<TFormSql>& form : forms)
            delete form.data();
        ProcessDeferred();
        // The replacement handler captures this fixture, so it must be taken out before the
        // fixture is destroyed. If it was never installed, there is nothing to put back.
        if (savedShow)
            EQorException::FQorShowExceptionDialog = *savedShow;
        SystemTest::TearDown();
    }

    TFormSql* open()
    {
        forms << TForm::Create<TFormSql>(nullptr);
        forms.last()->show();
        ProcessDeferred();
        return forms.last();
    }
    void close(TFormSql* form)
    {
        // Taken out of the list first: the delete turns the list's QPointer into null, and the
        // form could no longer be found there.
        forms.removeAll(form);
        delete form;
        ProcessDeferred();
    }
    // The value stored under the login's key; "<none>" when there is no row.
    QString stored(const QString& key)
    {
        const QVariant v = db.scalar(QStringLiteral("SELECT coalesce(s_inha, '<null>') FROM settings WHERE lower(s_vari) = lower('%1')")
                                         .arg(QString(dm->FGetUsername() + key).replace(u'\'', QStringLiteral("''"))));
        return v.isNull() ? QStringLiteral("<none>") : v.toString();
    }
    static TQorSQLMemo* memoAt(TFormSql* form, int index)
    {
        // The first tab uses the form's own memo; later tabs carry theirs as a child of the page.
        return index == 0 ? form->MemoSql() : form->SQLPages()->widget(index)->findChild<TQorSQLMemo*>();
    }
    static void addTab(TFormSql* form, const QString& caption, const QString& text)
    {
        TQorSQLMemo* memo = form->AddPage(false, caption);
        // ASSERT_NE leaves just this helper, which has to return void for that; the calling test
        // goes on.
        ASSERT_NE(memo, nullptr);
        memo->SetText(text);
    }
    void run(TFormSql* form)
    {
        // The store comes before the statement is run, so the rows are written even if the run
        // then ends with EAbort.
        try {
            form->btSelectClick(form->SelectButton());
        } catch (const EAbort&) {
        }
    }
    // Records errors shown in the exception dialog.
    void recordShownErrors()
    {
        // Kept for TearDown(), since the handler is static and would otherwise stay replaced for
        // later tests.
        savedShow = EQorException::FQorShowExceptionDialog;
        EQorException::FQorShowExceptionDialog = [this](const Exception* e, const QString&, const QString&, TQorShowExceptionOptions) {
            shownErrors << (e ? e->Message() : QString());
            return true;
        };
    }

    QList<QPointer<TFormSql>> forms;
    QStringList shownErrors;
    // Empty as long as the handler has not been replaced, which tells that case from a saved
    // handler that is itself empty.
    std::optional<decltype(EQorException::FQorShowExceptionDialog)> savedShow;
};

TEST_F(SqlConsoleSettingsTest, TabsAreStoredBeforeARunAndAfterATabChangeAndComeBack)
{
    TFormSql* form = open();
    form->MemoSql()->SetText(QStringLiteral("SELECT 1 AS a"));
    addTab(form, QStringLiteral("zwei"), QStringLiteral("SELECT 2"));
    addTab(form, QStringLiteral("drei"), QStringLiteral("SELECT 3"));
    form->NotesMemo()->setPlainText(QStringLiteral("meine Notizen"));
    // Back to the first tab, whose statement the run takes; its index is also what last_sqlpage
    // must hold.
    form->SQLPages()->setCurrentIndex(0);
    run(form);
    EXPECT_EQ(stored("last_sql"), QStringLiteral("SELECT 1 AS a"));
    EXPECT_EQ(stored("last_sqlnotizen"), QStringLiteral("meine Notizen"));
    // Rows of later tabs hold caption and text joined together, while last_sql holds the bare text
    // of the first tab.
    EXPECT_EQ(stored("last_sql1"), TavrinTextConcat(QStringLiteral("zwei"), QStringLiteral("SELECT 2")));
    EXPECT_EQ(stored("last_sql2"), TavrinTextConcat(QStringLiteral("drei"), QStringLiteral("SELECT 3")));
    EXPECT_EQ(stored("last_sql3"), QString()); // the end mark
    EXPECT_EQ(stored("last_sqlpage"), QStringLiteral("0"));
    EXPECT_EQ(stored("~last_sql_QueryInThreads"), QStringLiteral("0"));

    // Removing the second tab: the third moves up and is written again, the end mark moves.
    form->SQLPages()->setCurrentIndex(1);
    // The answer to the confirmation has to be queued before the click that asks for it.
    answers.Then(mrYes);
    form->miRemovePageClick();
    EXPECT_EQ(stored("last_sql1"), TavrinTextConcat(QStringLiteral("drei"), QStringLiteral("SELECT 3")));
    EXPECT_EQ(stored("last_sql2"), QString());
    EXPECT_EQ(stored("last_sqlpage"), QStringLiteral("1"));

    close(form);
    TDM1::Cache_ClearSettingCache();
    form = open();
    ASSERT_EQ(form->SQLPages()->count(), 2);
    EXPECT_EQ(form->MemoSql()->Text(), QStringLiteral("SELECT 1 AS a"));
    EXPECT_EQ(form->SQLPages()->tabText(1).trimmed(), QStringLiteral("drei"));
    EXPECT_EQ(memoAt(form, 1)->Text(), QStringLiteral("SELECT 3"));
    EXPECT_EQ(form->NotesMemo()->toPlainText(), QStringLiteral("meine Notizen"));
    EXPECT_EQ(form->SQLPages()->currentIndex(), 1);
}

TEST_F(SqlConsoleSettingsTest, OnlyChangedTabsAreWrittenAgain)
{
    TFormSql* form = open();
    addTab(form, QStringLiteral("a"), QStringLiteral("SELECT 'a'"));
    addTab(form, QStringLiteral("b"), QStringLiteral("SELECT 'b'"));
    run(form);
    // Rows changed behind the console's back stay as they are unless the tab changed.
    db.exec(QStringLiteral("UPDATE settings SET s_inha = 'elsewhere' WHERE lower(s_vari) IN (lower('%1last_sql1'), lower('%1last_sql2'))")
                .arg(dm->FGetUsername()));
    // The rows were changed by plain SQL, so the cache would still hold the old texts.
    TDM1::Cache_ClearSettingCache();
    memoAt(form, 2)->SetText(QStringLiteral("SELECT 'b2'"));
    run(form);
    // Tab 1 has not changed since this console last wrote it, so its row is skipped, although the
    // table now says something else. Tab 2 was edited and replaces "elsewhere".
    EXPECT_EQ(stored("last_sql1"), QStringLiteral("elsewhere"));
    EXPECT_EQ(stored("last_sql2"), TavrinTextConcat(QStringLiteral("b"), QStringLiteral("SELECT 'b2'")));
    // The form as sender (the reset when it goes) writes everything.
    form->btSelectClick(form);
    EXPECT_EQ(stored("last_sql1"), TavrinTextConcat(QStringLiteral("a"), QStringLiteral("SELECT 'a'")));
}

TEST_F(SqlConsoleSettingsTest, AStoreBeforeTheLoadIsRefusedAndWritesNothing)
{
    // With the old rows gone, a count of 0 at the end proves that the refused store wrote nothing.
    db.exec(QStringLiteral("DELETE FROM settings WHERE s_vari ILIKE '%last_sql%'"));
    std::unique_ptr<TFormSql> form(new TFormSql(nullptr)); // not created: nothing loaded
    form->MemoSql()->SetText(QStringLiteral("SELECT 'new'"));
    answers.Then(mrOk);
    form->EinstellungenSpeichernSQL(true);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text,
              QStringLiteral("TFormSql.EinstellungenSpeichernSQL: Daten wurden noch nicht geladen, aber sollen jetzt gespeichert werden.\r\n"
                             "\r\nDas Speichern wird jetzt sicherheitshalber abgebrochen, damit keine alten Daten überschrieben werden."));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM settings WHERE s_vari ILIKE '%last_sql%'")), 0);
    EXPECT_FALSE(form->SettingsLoaded());
}

TEST_F(SqlConsoleSettingsTest, ABlankTabComesBackBlankAndTheTabsAfterIt)
{
    TFormSql* form = open();
    addTab(form, QStringLiteral("a"), QStringLiteral("SELECT 1"));
    // The row of this tab still carries the caption "leer" and so differs from the empty row that
    // marks the end. Taken for the end, it would cut off tab c when loading.
    addTab(form, QStringLiteral("leer"), QStringLiteral("   "));
    addTab(form, QStringLiteral("c"), QStringLiteral("SELECT 3"));
    run(form);
    close(form);
    TDM1::Cache_ClearSettingCache();
    form = open();
    // The first tab and the three added ones.
    ASSERT_EQ(form->SQLPages()->count(), 4);
    EXPECT_EQ(form->SQLPages()->tabText(2).trimmed(), QStringLiteral("leer"));
    EXPECT_EQ(memoAt(form, 2)->Text(), QStringLiteral("   "));
    EXPECT_EQ(memoAt(form, 3)->Text(), QStringLiteral("SELECT 3"));
}

TEST_F(SqlConsoleSettingsTest, TwoConsolesWriteEverythingAndTheLastStoreWins)
{
    TFormSql* first = open();
    first->MemoSql()->SetText(QStringLiteral("SELECT 'first'"));
    addTab(first, QStringLiteral("tab"), QStringLiteral("SELECT 1"));
    run(first);
    // Opened while the first console is still there; it loads the two tabs that the first has just
    // stored.
    TFormSql* second = open();
    ASSERT_EQ(second->SQLPages()->count(), 2);
    memoAt(second, 1)->SetText(QStringLiteral("SELECT 'second'"));
    run(second);
    EXPECT_EQ(stored("last_sql1"), TavrinTextConcat(QStringLiteral("tab"), QStringLiteral("SELECT 'second'")));
    // The first console changed nothing since its last store, yet it writes all it has.
    run(first);
    EXPECT_EQ(stored("last_sql1"), TavrinTextConcat(QStringLiteral("tab"), QStringLiteral("SELECT 1")));
    EXPECT_EQ(stored("last_sql"), QStringLiteral("SELECT 'first'"));
}

TEST_F(SqlConsoleSettingsTest, BackupFileRoundTripAndForcesTheNextStoreToWriteAll)
{
    recordShownErrors();
    TFormSql* form = open();
    form->MemoSql()->SetText(QStringLiteral("SELECT 'backup'"));
    addTab(form, QStringLiteral("tab"), QStringLiteral("SELECT 'ä€'"));
    // A mode other than the default, so that its return shows that the file carries options as
    // well as texts.
    form->SetThreadMode(TFormSql::tmRealThread);
    const QString path = store.filePath(QStringLiteral("ExecSqlBackup.json"));
    form->EinstellungenSpeichernJSON(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // The file starts with the three bytes of the UTF-8 byte-order mark, directly followed by the
    // JSON object.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF{"));
    // The file holds the user's statements, so neither group nor others may read or write it. The
    // mask keeps those four flags, and none of them may be set.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // The store holds something else by now.
    run(form);
    form->MemoSql()->SetText(QStringLiteral("SELECT 'changed'"));
    form->SetThreadMode(TFormSql::tmDefault);
    form->SQLPages()->setCurrentIndex(0);
    run(form);
    EXPECT_EQ(stored("last_sql"), QStringLiteral("SELECT 'changed'"));
    // Marks the row of tab 1, so that it can be seen later whether the store after the load really
    // wrote it.
    db.exec(QStringLiteral("UPDATE settings SET s_inha = 'old' WHERE lower(s_vari) = lower('%1last_sql1')").arg(dm->FGetUsername()));
    TDM1::Cache_ClearSettingCache();

    form->EinstellungenLadenJSON(path);
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'|').toStdString();
    EXPECT_EQ(form->MemoSql()->Text(), QStringLiteral("SELECT 'backup'"));
    EXPECT_EQ(form->ThreadMode(), TFormSql::tmRealThread);
    // Still two tabs: loading replaces the open ones and does not add to them.
    ASSERT_EQ(form->SQLPages()->count(), 2);
    EXPECT_EQ(memoAt(form, 1)->Text(), QStringLiteral("SELECT 'ä€'"));
    // Loaded tabs count as stored, but the store after a backup load writes them all.
    form->SQLPages()->setCurrentIndex(0);
    form->SetThreadMode(TFormSql::tmDefault); // the run itself stays in the foreground
    run(form);
    EXPECT_EQ(stored("last_sql1"), TavrinTextConcat(QStringLiteral("tab"), QStringLiteral("SELECT 'ä€'")));
    EXPECT_EQ(stored("last_sql"), QStringLiteral("SELECT 'backup'"));

    // Without the byte-order mark the file reads the same.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Skips the three bytes of the mark and writes the rest unchanged.
    file.write(bytes.mid(3));
    file.close();
    // Without another text here the memo would already hold the expected one, and a load that did
    // nothing would pass.
    form->MemoSql()->SetText(QStringLiteral("x"));
    form->EinstellungenLadenJSON(path);
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'|').toStdString();
    EXPECT_EQ(form->MemoSql()->Text(), QStringLiteral("SELECT 'backup'"));
}

TEST_F(SqlConsoleSettingsTest, ABrokenBackupLoadsTheStoreAndNamesTheFault)
{
    recordShownErrors();
    TFormSql* form = open();
    form->MemoSql()->SetText(QStringLiteral("SELECT 'stored'"));
    addTab(form, QStringLiteral("gespeichert"), QStringLiteral("SELECT 2"));
    run(form);
    // The first file is valid JSON that stops after two entries, so the message can give an item
    // number; the second cannot be parsed at all and gets the message without one.
    const struct
    {
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF{\"last_sql\":\"foreign\",\"last_sql1\":\"\"}"), "Fehler beim Laden der Datei (Item 2)"},
        {QByteArray("\xEF\xBB\xBFnot json"), "Fehler beim Laden der Datei"},
    };
    for (const auto& c : cases) {
        const QString path = store.filePath(QStringLiteral("broken.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        // Neither this text nor "foreign" from the file may remain: after a failed load the memo
        // must show what the settings table holds.
        form->MemoSql()->SetText(QStringLiteral("unsaved"));
        shownErrors.clear();
        form->EinstellungenLadenJSON(path);
        EXPECT_EQ(shownErrors, QStringList{QString::fromUtf8(c.error)});
        EXPECT_EQ(form->MemoSql()->Text(), QStringLiteral("SELECT 'stored'")) << c.error;
        ASSERT_EQ(form->SQLPages()->count(), 2) << c.error;
        EXPECT_EQ(memoAt(form, 1)->Text(), QStringLiteral("SELECT 2"));
    }
}

TEST_F(SqlConsoleSettingsTest, ALoginReadsAndWritesOnlyItsOwnConsoleKeys)
{
    // PostgreSQL roles belong to the whole server and not to one database, so the name of the test
    // database keeps them apart from those of other test databases.
    const QString alice = db.name() + QStringLiteral("_alice");
    const QString bob = db.name() + QStringLiteral("_bob");
    for (const QString& role : {alice, bob})
        db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"SYS.Tavrin-User\"").arg(role));
    const auto login = [&](const QString& role) {
        // The old connection and the remembered user go before the new module is made, so that
        // nothing of the previous login is carried over.
        dm.reset();
        ResetCurrentUser();
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(role);
        dm->Connect();
    };
    login(alice);
    TFormSql* form = open();
    form->MemoSql()->SetText(QStringLiteral("SELECT 'geheim'"));
    run(form);
    // Closed while alice is still logged in, because the next login replaces the data module.
    close(form);
    EXPECT_EQ(stored("last_sql"), QStringLiteral("SELECT 'geheim'"));

    login(bob);
    TQorDatabase& asBob = dm->GetQorDatabase();
    // For bob reading alice's rows is no error, they just do not appear. Writing them must fail,
    // both through the settings function and with a direct UPDATE.
    EXPECT_EQ(asBob.LoadStr(QStringLiteral("SELECT count(*) FROM settings WHERE s_vari ILIKE :p"), {QVariant(QString(alice + QStringLiteral("%")))}), QStringLiteral("0"));
    EXPECT_THROW(asBob.ExecSql(QStringLiteral("SELECT tsystem.settings__set(:n, 'x')"), {QVariant(QString(alice + QStringLiteral("last_sql")))}), Exception);
    EXPECT_THROW(asBob.ExecSql(QStringLiteral("UPDATE settings SET s_inha = 'x' WHERE s_vari ILIKE :p"), {QVariant(QString(alice + QStringLiteral("%")))}), Exception);
    // Other settings stay readable, and bob's own console works.
    EXPECT_EQ(asBob.LoadStr(QStringLiteral("SELECT s_inha FROM settings WHERE s_vari = 'TFormSql.DBToolName'")), QStringLiteral("pgadmin4"));
    form = open();
    form->MemoSql()->SetText(QStringLiteral("SELECT 'bob'"));
    run(form);
    close(form);
    EXPECT_EQ(stored("last_sql"), QStringLiteral("SELECT 'bob'"));
    // Read through the test's own connection, which still sees alice's row, to show that bob's
    // store has left it alone.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT s_inha FROM settings WHERE lower(s_vari) = lower('%1last_sql')").arg(alice)).toString(),
              QStringLiteral("SELECT 'geheim'"));
}
