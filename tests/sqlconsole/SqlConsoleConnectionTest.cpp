// The console's own connection: statement timeout per mode, the role switch after connect
// (a quote in the name, an unknown role), notices, notifications and error lines below the
// grid, a flood of notices, isolation off, and the data-server report.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "outside/Rendak280/QorDM_Rendak_Client.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QEventLoop>
#include "Komponenten/UBrevantPackage.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <libpq-fe.h>
#include <QScopeGuard>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace {

// Adds two things to the shared console fixture: the component package that must outlive a test's
// forms, and a bounded wait for messages that reach the grid's lines through the event loop rather
// than with the statement's return.
class SqlConsoleConnection : public SqlConsoleTest
{
protected:
    // The shared components' package too: the stored connect dialog is built from its classes.
    void SetUp() override
    {
        // Before the base fixture, and finalized after it in TearDown: what the base sets up and
        // tears down lies wholly inside the package's lifetime.
        UBrevantPackage::PackageInitialize();
        SqlConsoleTest::SetUp();
    }
    void TearDown() override
    {
        SqlConsoleTest::TearDown();
        UBrevantPackage::PackageFinalize();
    }

    // Lets the event loop deliver what the socket holds, until `done` or a bounded number of rounds.
    void pump(const std::function<bool()>& done)
    {
        // 500 rounds of 10 ms give about five seconds. The condition is tested before a round, so
        // one that already holds costs no wait. Running out of rounds is not reported here: the
        // caller has to check the condition's effect afterwards.
        for (int i = 0; i < 500 && !done(); ++i) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
};

TEST_F(SqlConsoleConnection, StatementTimeoutByMode)
{
    // The timeouts are spelled as SHOW prints them: the server turns the value into its largest
    // fitting unit, hence "20min", and "0" means that no limit applies.
    const struct {
        TFormSql::TThreadMode mode;
        const char* timeout;
    } cases[] = {
        {TFormSql::tmNever, "20min"},
        {TFormSql::tmAlways, "0"},
        {TFormSql::tmRealThread, "0"},
    };
    for (const auto& c : cases) {
        // Closed so that the select below has to connect again under the mode just set; a session
        // left from the previous case could still carry that case's timeout.
        form->ExecConnection().Close();
        form->SetThreadMode(c.mode);
        select(QStringLiteral("SHOW statement_timeout"));
        ASSERT_EQ(rows(), 1) << log().toStdString();
        EXPECT_EQ(cell(0, 0).toString(), QString::fromLatin1(c.timeout)) << int(c.mode);
    }
    // The session variables of the main connection came along.
    select(QStringLiteral("SELECT current_setting('tavrin.langc', true)"));
    // Compared with the main connection's value instead of a literal, so the test does not depend
    // on the configured language. The second argument, true, makes an unset variable NULL rather
    // than an error.
    EXPECT_EQ(cell(0, 0).toString(), mainDb().LoadStr(QStringLiteral("SELECT current_setting('tavrin.langc', true)")));
    EXPECT_TRUE(form->ExecConnection().Params().applicationName.endsWith(QStringLiteral("-ExecSQL")));
}

TEST_F(SqlConsoleConnection, RoleSwitchAfterConnect)
{
    // Roles belong to the whole server and outlive a broken run, so a leftover is dropped first.
    // The single quote is legal inside a double-quoted identifier but would end a string literal,
    // which catches a role switch that quotes the name the wrong way.
    mainDb().ExecSql(QStringLiteral("DROP ROLE IF EXISTS \"o'hara\"; CREATE ROLE \"o'hara\""));
    // Set before the test's first statement, because the role is switched while connecting. The
    // second half closes the connection before changing the name for the same reason.
    form->UsernameAfter = QStringLiteral("o'hara");
    select(QStringLiteral("SELECT current_user"));
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("o'hara"));

    // An unknown role: a clear error, no connection left behind, nothing ran.
    form->ExecConnection().Close();
    form->UsernameAfter = QStringLiteral("keine_solche_rolle");
    // Queued ahead of the call: the error dialog opens and is answered inside select(), so there
    // is no later moment to answer it.
    answers.Then(mrOk);
    select(QStringLiteral("SELECT current_user"));
    ASSERT_FALSE(answers.shown.isEmpty());
    EXPECT_TRUE(answers.shown.last().Text.contains(QStringLiteral("Keine Verbindung zur Database")));
    EXPECT_TRUE(answers.shown.last().Text.contains(QStringLiteral("keine_solche_rolle")));
    // A session whose role switch failed must not stay open, or the next statement would run with
    // the rights of the login instead of the requested role.
    EXPECT_FALSE(form->ExecConnection().Connected());
    EXPECT_EQ(rows(), 0);
    // An empty name means no switch, so the next select connects and stays the login user. No
    // Close() is needed, as the failed attempt left nothing open.
    form->UsernameAfter.clear();
    select(QStringLiteral("SELECT current_user"));
    EXPECT_EQ(cell(0, 0).toString(), dm->FGetUsername());
    mainDb().ExecSql(QStringLiteral("DROP ROLE \"o'hara\""));
}

TEST_F(SqlConsoleConnection, NoticesNotificationsAndErrors)
{
    exec(QStringLiteral("DO $$BEGIN RAISE NOTICE 'hallo welt'; END$$"));
    // The line can arrive after exec() has returned, so wait for its text before checking the
    // rest.
    pump([&] { return notices().contains(QStringLiteral("hallo welt")); });
    EXPECT_TRUE(notices().contains(QStringLiteral(" NOTICE"))) << notices().toStdString();
    EXPECT_TRUE(notices().contains(QStringLiteral("hallo welt")));
    EXPECT_EQ(form->NotifyCountLabel()->text(), QStringLiteral("1x Notify"));

    // A new run clears the lines.
    exec(QStringLiteral("LISTEN konsole_test"));
    // Checked before the NOTIFY is sent; LISTEN itself yields no line, so anything found here
    // would be left from the run before.
    EXPECT_TRUE(notices().isEmpty());
    mainDb().ExecSql(QStringLiteral("NOTIFY konsole_test, 'nachricht'"));
    // The line names the sender's backend. Here that is the main connection, not the console that
    // listens.
    const int mainPid = dm->GetConnection().BackendPid();
    pump([&] { return notices().contains(QStringLiteral("NOTIFY")); });
    EXPECT_TRUE(notices().contains(QStringLiteral(" NOTIFY FROM PID %1 TO konsole_test : nachricht").arg(mainPid))) << notices().toStdString();
    EXPECT_EQ(form->NotifyCountLabel()->text(), QStringLiteral("1x Notify"));

    // TAVRIN_TEXT sends both to the user's channel.
    exec(QStringLiteral("LISTEN \"%1\"").arg(dm->FGetUsername().toLower()));
    // The console is sender and listener at once: PostgreSQL delivers a notification to the
    // sending session too, if it listens on the channel.
    exec(QStringLiteral("SELECT TAVRIN_TEXT('TEST')"));
    // Waiting for the NOTIFY covers the NOTICE as well: a notice is sent while the statement runs,
    // a notification after its transaction has committed.
    pump([&] { return notices().contains(QStringLiteral("NOTIFY")); });
    EXPECT_TRUE(notices().contains(QStringLiteral("\"Text=TEST\""))) << notices().toStdString();
    EXPECT_TRUE(notices().contains(QStringLiteral("NOTICE")));

    // Errors of a run get their line too.
    select(QStringLiteral("SELECT nosuchcol"));
    pump([&] { return notices().contains(QStringLiteral("ERROR")); });
    // 42703 is the SQLSTATE for an undefined column; the line carries the code in front of the
    // message.
    EXPECT_TRUE(notices().contains(QStringLiteral(" ERROR 42703: "))) << notices().toStdString();
}

TEST_F(SqlConsoleConnection, NotificationTestListensAndSends)
{
    // A filled tab asks first; "neuer Tab" puts the test code into a new tab.
    form->MemoSql()->SetText(QStringLiteral("SELECT 1"));
    // mrNo is the "neuer Tab" answer: the text of the first tab must survive, which the MemoSql
    // check below confirms, while AktivesMemo is by then the new tab's editor.
    answers.Then(mrNo);
    form->miCheckNotificationClick();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown.first().Text, QStringLiteral("SQL löschen und mit TestCode überschreiben?"));
    EXPECT_EQ(form->SQLPages()->count(), 2);
    EXPECT_EQ(form->SQLPages()->tabText(1).trimmed(), QStringLiteral("NotifyTest"));
    EXPECT_EQ(form->MemoSql()->Text(), QStringLiteral("SELECT 1"));
    EXPECT_TRUE(form->AktivesMemo()->Text().contains(QStringLiteral("SELECT TAVRIN_TEXT('TEST');")));
    // No run is started here: the menu click itself has already executed the test code, so the
    // notification just has to arrive.
    pump([&] { return notices().contains(QStringLiteral("NOTIFY")); });
    EXPECT_TRUE(notices().contains(QStringLiteral("NOTIFY FROM PID %1 TO %2 : \"Action=Message\";\"Type=Custom\";\"Text=TEST\"")
                                       .arg(execPid())
                                       .arg(dm->FGetUsername().toLower())))
        << notices().toStdString();
    EXPECT_TRUE(form->NotifyTimer()->isActive());
    // On the tab named NotifyTest it runs again without asking.
    form->miCheckNotificationClick();
    // Still the one dialog from the first click. No second answer was queued either.
    EXPECT_EQ(answers.shown.size(), 1);
    // The keep-alive on an idle connection lets pending notifications in.
    mainDb().ExecSql(QStringLiteral("NOTIFY \"_allusers_\", 'alle'"));
    // Calls the timer's handler directly instead of waiting for its interval.
    form->NotifyTimerTimer();
    pump([&] { return notices().contains(QStringLiteral(": alle")); });
    EXPECT_TRUE(notices().contains(QStringLiteral("TO _allusers_ : alle"))) << notices().toStdString();
}

TEST_F(SqlConsoleConnection, TenThousandNotices)
{
    exec(QStringLiteral("DO $$BEGIN FOR i IN 1..10000 LOOP RAISE NOTICE 'n%', i; END LOOP; END$$"));
    pump([&] { return form->NotifyMemo()->blockCount() >= 10000; });
    // The wait above ends at 10000 or more; the exact count then shows that no line was lost,
    // split in two or followed by an empty block.
    EXPECT_EQ(form->NotifyMemo()->blockCount(), 10000);
    EXPECT_EQ(form->NotifyCountLabel()->text(), QStringLiteral("10000x Notify"));
    EXPECT_TRUE(notices().contains(QStringLiteral(" n10000")));
}

TEST_F(SqlConsoleConnection, IsolationOffRunsOnTheMainConnection)
{
    // The click toggles the item, so the check after it also proves that isolation was on by
    // default.
    item("miIsolatedConnect")->Click();
    EXPECT_FALSE(item("miIsolatedConnect")->Checked());
    select(QStringLiteral("SELECT pg_backend_pid()"));
    // Equal backend pids prove that both share one session. The two checks below add that the
    // result is not streamed there and that the console's own connection was not opened on the
    // side.
    EXPECT_EQ(cell(0, 0).toInt(), dm->GetConnection().BackendPid());
    EXPECT_FALSE(form->LocalQuery()->Streaming());
    EXPECT_FALSE(form->ExecConnection().Connected());
}

TEST_F(SqlConsoleConnection, ConnectDialogOtherLoginFallbacksAndReset)
{

    mainDb().ExecSql(QStringLiteral("DROP ROLE IF EXISTS konsole_user; CREATE ROLE konsole_user LOGIN"));
    // Runs the connect dialog once: the hook fills it while it is open, then the queued mrOk
    // closes it. Edits not listed keep what the dialog put into them, so a caller names just the
    // fields it changes.
    const auto fill = [&](const QList<QPair<QString, QString>>& edits, bool reset) {
        answers.whileShown = [=](const TShownDialog& d) {
            if (!d.Dialog)
                return;
            for (const auto& e : edits)
                d.Dialog->findChild<QLineEdit*>(e.first)->setText(e.second);
            d.Dialog->findChild<QCheckBox*>(QStringLiteral("cbReset"))->setChecked(reset);
        };
        answers.Then(mrOk);
        form->miConnectToDBClick();
        answers.whileShown = nullptr;
    };

    // The dialog shows the connection's login but never a password.
    QString shownHost, shownPassword = QStringLiteral("?");
    // The password variable starts as "?", so finding it empty afterwards proves that the hook ran
    // and read an empty field.
    answers.whileShown = [&](const TShownDialog& d) {
        shownHost = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edHost"))->text();
        shownPassword = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->text();
    };
    answers.Then(mrCancel);
    form->miConnectToDBClick();
    answers.whileShown = nullptr;
    EXPECT_EQ(shownHost, dm->FGetHost());
    EXPECT_TRUE(shownPassword.isEmpty());

    // Another login: the console's connection alone switches, the header names it.
    fill({{QStringLiteral("edUsername"), QStringLiteral("konsole_user")}}, false);
    EXPECT_TRUE(form->ExecConnection().Connected());
    // AssignFromMain tells a login of the console's own (false) from one that follows the main
    // connection (true).
    EXPECT_FALSE(form->ExecConnection().AssignFromMain);
    EXPECT_TRUE(form->TopLabel()->Caption().endsWith(QStringLiteral(" as konsole_user"))) << form->TopLabel()->Caption().toStdString();
    select(QStringLiteral("SELECT current_user"));
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("konsole_user"));
    EXPECT_EQ(dm->GetQorDatabase().LoadStr(QStringLiteral("SELECT current_user")), dm->FGetUsername());

    // Every value left empty falls back to the main login's (an empty password counts as its).
    fill({{QStringLiteral("edHost"), QString()}, {QStringLiteral("edPort"), QString()}, {QStringLiteral("edDatabase"), QString()},
          {QStringLiteral("edUsername"), QString()}},
         false);
    // Emptied fields lead back to following the main login, not to a separate login that happens
    // to have equal values.
    EXPECT_TRUE(form->ExecConnection().AssignFromMain);
    select(QStringLiteral("SELECT current_user"));
    EXPECT_EQ(cell(0, 0).toString(), dm->FGetUsername());

    // The reset box brings the main login back whatever was typed.
    fill({{QStringLiteral("edUsername"), QStringLiteral("konsole_user")}}, false);
    select(QStringLiteral("SELECT current_user"));
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("konsole_user"));
    // The same user name as in the step before, which did switch the login; the difference in
    // outcome comes from the reset box alone.
    fill({{QStringLiteral("edUsername"), QStringLiteral("konsole_user")}}, true);
    select(QStringLiteral("SELECT current_user"));
    EXPECT_EQ(cell(0, 0).toString(), dm->FGetUsername());
    form->ExecConnection().Close();
    mainDb().ExecSql(QStringLiteral("DROP ROLE konsole_user"));
}

// A login that needs a password: left empty in the dialog (and no password file), the
// password prompt asks for it and the typed one logs in; a cancelled prompt or a wrong typed
// password is the server's error, and the console's connection goes back to the main login.
TEST_F(SqlConsoleConnection, PasswordPromptForAnEmptyPassword)
{
    const QString role = QStringLiteral("konsole_pw");
    // The quote, blank, non-ASCII sign and @ % _ would each expose a place that builds SQL or a
    // connection string without proper quoting or encoding.
    const QString secret = QStringLiteral("Ge'h31m €@%_");
    mainDb().ExecSql(QStringLiteral("DROP ROLE IF EXISTS konsole_pw; CREATE ROLE konsole_pw LOGIN PASSWORD %1")
                         .arg(mainDb().EscapeString(secret)));
    // Only this login must give a password; the line goes again after the test.
    const QString hbaFile = mainDb().LoadStr(QStringLiteral("SHOW hba_file"));
    // Opened as a local file, so the server must run on this machine and the test must be allowed
    // to read and write its configuration.
    QFile hba(hbaFile);
    ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
    const QByteArray original = hba.readAll();
    hba.close();
    // The file is closed before the reload, so the server finds the complete text; without
    // pg_reload_conf() it would keep using the old rules.
    const auto writeHba = [&](const QByteArray& text) {
        QFile out(hbaFile);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(text);
        out.close();
        mainDb().LoadStr(QStringLiteral("SELECT pg_reload_conf()::text"));
    };
    const QByteArray passFile = qgetenv("PGPASSFILE");
    // The temporary directory object is gone at the end of this statement and its directory with
    // it, so the path names nothing. A password file of the developer can thus not answer in place
    // of the prompt.
    qputenv("PGPASSFILE", QTemporaryDir().path().toUtf8() + "/none");
    // Set up before the server's file is changed, so a failing ASSERT, which returns from the
    // test, still puts back the rules, the environment and the role.
    const auto restore = qScopeGuard([&] {
        writeHba(original);
        if (passFile.isEmpty())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", passFile);
        form->ExecConnection().Close();
        mainDb().ExecSql(QStringLiteral("DROP ROLE IF EXISTS konsole_pw"));
    });
    // PostgreSQL takes the first matching line, so the new one goes in front; the original lines
    // follow and keep other logins working as before.
    writeHba(QStringLiteral("host all \"%1\" 127.0.0.1/32 scram-sha-256\n").arg(role).toUtf8() + original);
    // The server reads the file on its own time: wait (bounded) until a password is asked for.
    const QString info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 connect_timeout=5")
                             .arg(dm->FGetHost()).arg(dm->GetConnection().Port).arg(dm->GetConnection().Database, role);
    bool asks = false;
    // Up to 100 tries with 50 ms between them. Connecting without a password succeeds as long as
    // the old rules hold, so the first refusal shows that the new line is in force.
    for (int i = 0; i < 100 && !asks; ++i) {
        PGconn* c = PQconnectdb(info.toUtf8().constData());
        asks = PQstatus(c) != CONNECTION_OK;
        // Needed after a failed attempt too: libpq hands out an object that must be freed either
        // way.
        PQfinish(c);
        if (!asks)
            QThread::msleep(50);
    }
    ASSERT_TRUE(asks) << "the server did not take the password line";

    struct Case {
        const char* name;
        QString typed;      // into the connect dialog
        int promptAnswer;   // 0: no prompt expected
        QString prompted;   // typed into the prompt
        bool connects;
    };
    // An empty dialog password leads to the prompt (first three), a typed one goes straight to the
    // server (last two).
    const Case cases[] = {
        {"prompt answered", QString(), mrOk, secret, true},
        {"prompt cancelled", QString(), mrCancel, QString(), false},
        {"prompt answered wrongly", QString(), mrOk, QStringLiteral("falsch"), false},
        {"typed in the dialog", secret, 0, QString(), true},
        {"typed wrongly", QStringLiteral("falsch"), 0, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->ExecConnection().Close();
        answers.shown.clear();
        errors.clear();
        QStringList dialogs;
        // Runs for both dialogs and tells them apart by their edits: edPassword is in both,
        // edUsername just in the connect dialog, so that one is tested first.
        answers.whileShown = [&](const TShownDialog& d) {
            if (!d.Dialog)
                return;
            auto* user = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edUsername"));
            auto* password = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
            if (user) { // the connect dialog
                dialogs << QStringLiteral("connect");
                user->setText(role);
                password->setText(c.typed);
                d.Dialog->findChild<QCheckBox*>(QStringLiteral("cbReset"))->setChecked(false);
            } else if (password) {
                dialogs << QStringLiteral("prompt:") + d.Text;
                password->setText(c.prompted);
            }
        };
        answers.Then(mrOk);
        // Answers are used up in order, the connect dialog's first. One queued for a prompt that
        // does not come would remain and fail ScriptDone().
        if (c.promptAnswer)
            answers.Then(c.promptAnswer);
        const auto saved = EQorException::FQorShowExceptionDialog;
        QStringList shownErrors;
        // Collects the errors that would otherwise open a dialog. The replacement refers to a
        // local list of this round, so the saved handler must be back before the round ends.
        EQorException::FQorShowExceptionDialog = [&](const Exception* e, const QString&, const QString&, TQorShowExceptionOptions) {
            shownErrors << (e ? e->Message() : QString());
            return true;
        };
        form->miConnectToDBClick();
        EQorException::FQorShowExceptionDialog = saved;
        answers.whileShown = nullptr;
        ASSERT_TRUE(answers.ScriptDone());
        ASSERT_GE(dialogs.size(), 1);
        EXPECT_EQ(dialogs.size(), c.promptAnswer ? 2 : 1) << dialogs.join(u'|').toStdString();
        if (c.promptAnswer && dialogs.size() > 1) {
            EXPECT_TRUE(dialogs[1].contains(role + u'@')) << dialogs[1].toStdString();
        }
        // The secret is nowhere in what the answerer saw.
        for (const TShownDialog& d : answers.shown)
            EXPECT_FALSE(d.Text.contains(secret));
        if (c.connects) {
            EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'\n').toStdString();
            select(QStringLiteral("SELECT current_user"));
            EXPECT_EQ(cell(0, 0).toString(), role);
        } else {
            ASSERT_EQ(shownErrors.size(), 1);
            EXPECT_TRUE(shownErrors.first().contains(QStringLiteral("password"))) << shownErrors.first().toStdString();
            // A failed login does not leave the console stuck on it: the select below works again
            // without another visit to the dialog.
            EXPECT_TRUE(form->ExecConnection().AssignFromMain);
            select(QStringLiteral("SELECT current_user"));
            EXPECT_EQ(cell(0, 0).toString(), dm->FGetUsername());
        }
    }
}

class FakeClientMethods : public TDataClientMethods
{
public:
    QString ServiceName() override { return QStringLiteral("TavrinDataServer"); }
    QString HelpPort() override { return {}; }
};

// Pairs the fake service answers with the plain TDCFunctionMethods, whose DBServer call fails with
// "kein Datenserver"; the report thus has both good values and a problem to show.
class FakeRendak : public TQorDM_Rendak_Client
{
public:
    FakeRendak()
        : TQorDM_Rendak_Client(std::make_unique<FakeClientMethods>(), std::make_unique<TDCFunctionMethods>())
    {
        Port = 211;
        ServerName = QStringLiteral("appsrv");
    }
};

TEST_F(SqlConsoleConnection, DataServerReport)
{
    SetQorDM_Rendak_Client(std::make_unique<FakeRendak>());
    answers.Then(mrOk);
    form->miCheckAppServerClick();
    // Taken out again before the first ASSERT, which could leave the test early and let later
    // tests find the fake client.
    SetQorDM_Rendak_Client(nullptr);
    ASSERT_EQ(answers.shown.size(), 1);
    const QString text = answers.shown.first().Text;
    EXPECT_FALSE(text.contains(u' ')); // every blank is a no-break space
    // Works on a copy with normal blanks, so the expected texts below can be written as they read.
    const QString plain = QString(text).replace(QChar(0x00A0), u' ');
    EXPECT_TRUE(plain.startsWith(QStringLiteral("[[ Application Server - Information ]]")));
    EXPECT_TRUE(plain.contains(QStringLiteral("ServiceName:")) && plain.contains(QStringLiteral("TavrinDataServer")));
    // The fake's empty HelpPort is what the report shows as "inaktiv".
    EXPECT_TRUE(plain.contains(QStringLiteral("HelpPort:")) && plain.contains(QStringLiteral("inaktiv")));
    EXPECT_TRUE(plain.contains(QStringLiteral("211 appsrv")));
    EXPECT_TRUE(plain.contains(QStringLiteral("[[ ERROR ]]")));
    // The failing call ends up in an error section of its own, while the values gathered from the
    // other calls are still reported.
    EXPECT_TRUE(plain.contains(QStringLiteral("Es ist mindestens ein Problem aufgetreten:\nTDCFunctionMethods.DBServer: kein Datenserver")))
        << plain.toStdString();
}

} // namespace
