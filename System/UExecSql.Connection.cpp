// The SQL console's own connection ExecConnection: what runs after connecting, the
// connect dialog, server messages below the grid, the keep-alive and two diagnostics.
#include "System/UExecSql.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "outside/Heskel280/UPassW.h"
#include "outside/Heskel280/URuntimeForm.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "outside/Rendak280/QorDM_Rendak_Client.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Exception.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QThread>
#include <QTime>
#include <QTimer>

using namespace UExecSql;

namespace {

QString timeOfDay()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

// With the form as context object Qt drops both connections when the form is destroyed, so the
// lambdas do not run on a dead form.
void TFormSql::wireConnection()
{
    TQorConnection* c = m_execConnection.get();
    connect(c, &TPgConnection::Notice, this, [this](const TPgNotice& notice) { ExecConnectionNotice(notice); });
    connect(c, &TPgConnection::Notification, this,
            [this](const QString& channel, int pid, const QString& payload) { ExecConnectionNotification(channel, pid, payload); });
}

// Prepares a fresh session and has to run after each Connect of this connection. The order is:
// copy the session variables, switch the user, set the time limit. If a step fails, the connection
// is closed and the error passed on, so no half-prepared session stays in use.
void TFormSql::ExecConnectionAfterConnect()
{
    TQorDatabase& database = m_execConnection->GetQorDatabase();
    try {
        // The session variables the main connection sets, so functions see the same client.
        if (DM1 && &DM1->GetConnection() != m_execConnection.get()) {
            // The true as second argument makes current_setting return NULL for a variable that
            // was never set, where it would otherwise raise an error.
            const TPgResult vars = DM1->GetQorDatabase().Select(
                QStringLiteral("SELECT current_setting('tavrin.langc', true), current_setting('tavrin.clientversion', true)"));
            if (vars.RowCount() == 1)
                database.ExecSql(QStringLiteral("SELECT set_config('tavrin.langc', :langc, false), set_config('tavrin.clientversion', :version, false)"),
                                 {vars.Text(0, 0), vars.Text(0, 1)});
        }
        const QString user = UsernameAfter.trimmed();
        if (!user.isEmpty()) {
            TPgValues macros;
            // The name is part of the statement and cannot be a bound parameter in SET, so it goes
            // in as a macro and is escaped first.
            macros.Set(QStringLiteral("username"), database.EscapeString(user));
            database.ExecSql(QStringLiteral("SET SESSION AUTHORIZATION &username"), {}, macros);
        }
        const TThreadMode mode = ThreadMode();
        // True when the thread mode is tmNever, or when it is the default and the general switch
        // QueryInThreads is off.
        const bool limited = mode == tmNever || (mode == tmDefault && !TQorQuery2::QueryInThreads);
        // PostgreSQL counts this in milliseconds: 1200000 is 20 minutes, and 0 lifts the limit.
        database.ExecSql(limited ? QStringLiteral("SET statement_timeout = 1200000") : QStringLiteral("SET statement_timeout = 0"));
    } catch (...) {
        m_execConnection->Disconnect();
        throw;
    }
}

// Collects lines and posts at most one flush at a time. A statement that raises hundreds of
// notices before the event loop runs again thus updates the memo once instead of once per notice.
void TFormSql::appendNotifyLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    m_pendingNotify += lines;
    if (m_notifyFlushPosted)
        return;
    m_notifyFlushPosted = true;
    // A timer of zero fires when control is back in the event loop, so the lines gathered until
    // then go out together.
    QTimer::singleShot(0, this, [this] { flushNotifyLines(); });
}

void TFormSql::flushNotifyLines()
{
    // Reset before the widgets are touched, so a line that arrives from now on posts a flush of
    // its own.
    m_notifyFlushPosted = false;
    if (m_pendingNotify.isEmpty())
        return;
    // Takes the lines out and leaves the member empty in one step; new lines collect there for the
    // next flush and none is shown twice.
    const QStringList lines = std::exchange(m_pendingNotify, {});
    m_meNotify->show();
    m_meNotify->appendPlainText(lines.join(u'\n'));
    // Appending adds at the end; this puts the cursor back to the top of the memo.
    m_meNotify->moveCursor(QTextCursor::Start);
    m_lbNotifyCount->setText(QStringLiteral("%1x Notify").arg(m_meNotify->blockCount()));
    m_lbNotifyCount->show();
}

// Turns a server notice into one entry: time, marks, code, hint, detail and then the message, with
// empty fields left out. A unique violation with a detail reads "14:05:09.042 NOTICE KEY-VIOLATION
// Code=23505 Detail=..." followed by the message.
void TFormSql::ExecConnectionNotice(const TPgNotice& notice)
{
    // Qt widgets may be touched only from their own thread, and m_pendingNotify has no lock, so a
    // call from another thread is dropped. The two handlers below do the same.
    if (QThread::currentThread() != thread())
        return;
    QString line = timeOfDay() + QStringLiteral(" NOTICE");
    if (notice.severity == QLatin1String("FATAL"))
        line += QStringLiteral(" FATAL");
    // 23505 is PostgreSQL's code for a unique violation.
    if (notice.sqlState == QLatin1String("23505"))
        line += QStringLiteral(" KEY-VIOLATION");
    if (!notice.sqlState.isEmpty())
        line += QStringLiteral(" Code=") + notice.sqlState;
    if (!notice.hint.isEmpty())
        line += QStringLiteral(" Hint=") + notice.hint;
    if (!notice.detail.isEmpty())
        line += QStringLiteral(" Detail=") + notice.detail;
    line += u' ' + notice.message;
    appendNotifyLines({line});
}

void TFormSql::ExecConnectionNotification(const QString& channel, int pid, const QString& payload)
{
    if (QThread::currentThread() != thread())
        return;
    // Channel and payload go in with one arg call, so a "%4" inside the channel name is not taken
    // for the place of the payload.
    appendNotifyLines({QStringLiteral("%1 NOTIFY FROM PID %2 TO %3 : %4").arg(timeOfDay()).arg(pid).arg(channel, payload)});
}

void TFormSql::ExecConnectionError(const QString& line)
{
    if (QThread::currentThread() != thread())
        return;
    appendNotifyLines({timeOfDay() + u' ' + line});
}

void TFormSql::NotifyTimerTimer()
{
    // A run holds the connection; the keep-alive waits for the next tick.
    if (m_running || !m_execConnection->Connected())
        return;
    try {
        // Only the round trip counts; the result is not used. An error is swallowed, because a
        // message on each tick would disturb the user, and the next tick tries again if the
        // connection is still up.
        m_execConnection->GetQorDatabase().ExecSql(QStringLiteral("SELECT 1"), {}, {}, cpNoSQLLog);
    } catch (...) {
    }
}

// Asks for login data and then connects in one of two ways: with the main connection's settings,
// or with its own server and user. Cancelling the dialog leaves the present connection open. An
// Exception on the way is shown, and the settings fall back to those of the main connection.
void TFormSql::miConnectToDBClick()
{
    btSelectClick(nullptr);
    TQorConnection& c = *m_execConnection;
    c.UpdateDBAndLogin();
    // No password is put into the dialog: the typed one is used.
    const QStringList start = {
        QStringLiteral("CAPTION=") + TavrinCommon::makeText(5065, QStringLiteral("SQL-Abfragen")),
        QStringLiteral("edHost=") + c.Server,
        QStringLiteral("edPort=") + QString::number(c.Port),
        QStringLiteral("edDatabase=") + c.Database,
        QStringLiteral("edUsername=") + c.Username,
        QStringLiteral("edPassword="),
        QStringLiteral("VisibleControls=edUsernameAfterConnect,lbUsernameAfterConnect,lbUsernameAfterConnect2,cbReset"),
    };
    const TRTFResult result = URuntimeForm::ExecuteRTF(10010, start);
    if (!result.Ok())
        return;
    TQorConnection& main = DM1->GetConnection();
    try {
        // The old session has to end before server, user or flags change, since they take effect
        // only with a new Connect.
        c.Close();
        // A field left blank means the value of the main connection; other input is trimmed.
        const auto orMain = [](const QString& value, const QString& mainValue) {
            return value.trimmed().isEmpty() ? mainValue : value.trimmed();
        };
        const QString server = orMain(result.Value(QStringLiteral("edHost")), main.Server);
        bool portOk = false;
        int port = result.Value(QStringLiteral("edPort")).trimmed().toInt(&portOk);
        // Text that is no number, an empty field, zero and negative values all give the port of
        // the main connection.
        if (!portOk || port <= 0)
            port = main.Port;
        const QString database = orMain(result.Value(QStringLiteral("edDatabase")), main.Database);
        const QString user = orMain(result.Value(QStringLiteral("edUsername")), main.Username);
        // Not trimmed, unlike the other fields, as blanks can belong to a password.
        QString password = result.Value(QStringLiteral("edPassword"));
        // Must be set before ExecConnectionAfterConnect, which switches to this user after the
        // login.
        UsernameAfter = result.Value(QStringLiteral("edUsernameAfterConnect")).trimmed();
        const QString resetText = result.Value(QStringLiteral("cbReset")).trimmed().toLower();
        const bool reset = resetText == QLatin1String("true") || resetText == QLatin1String("1");
        // An empty password counts as the main login's when compared.
        const bool sameAsMain = server == main.Server && port == main.Port && database == main.Database && user == main.Username
            && (password.isEmpty() || password == main.Password()) && UsernameAfter.isEmpty();
        if (sameAsMain || reset) {
            c.AssignFromMain = true;
            c.AssignWithLogin = true;
            c.Connect();
            ExecConnectionAfterConnect();
            TopLabel()->SetCaption(MenuItem(QStringLiteral("miIsolatedConnect"))->Checked() ? m_title
                                                                                          : m_title + QStringLiteral("  -  on MainConnection"));
            return;
        }
        // Both flags go off before the typed values are set and stay off for this login; the
        // branch above and the error path below switch them on again.
        c.AssignFromMain = false;
        c.AssignWithLogin = false;
        c.Server = server;
        c.Port = port;
        c.Database = database;
        c.Username = user;
        // Empty: libpq's password file; asked only when the server wants one.
        c.SetPassword(password);
        try {
            c.Connect();
        } catch (const EPgError& e) {
            // Asks only if no password was typed and the error text speaks of a password. A wrong
            // typed password or an unreachable server goes straight to the outer handler.
            if (!password.isEmpty() || !e.Message().contains(QLatin1String("password"), Qt::CaseInsensitive))
                throw;
            bool ok = false;
            password = UPassW::AskPassword(TavrinCommon::makeText(5065, QStringLiteral("SQL-Abfragen")),
                                           QStringLiteral("%1@%2:%3/%4").arg(user, server).arg(port).arg(database), &ok);
            // Cancelling rethrows the server's first error, so the user still learns why the login
            // failed.
            if (!ok)
                throw;
            c.SetPassword(password);
            // The second and last try: if it fails too, the outer handler shows the error and no
            // further question follows.
            c.Connect();
        }
        ExecConnectionAfterConnect();
        // Set only now, after login and preparation have both succeeded, so a failed attempt does
        // not tick the item.
        MenuItem(QStringLiteral("miIsolatedConnect"))->SetChecked(true);
        miQueryIsTQorQuery2Click(nullptr);
        TopLabel()->SetCaption(m_title + QStringLiteral("  -  %1 @ %2:%3 as %4").arg(c.Database, c.Server).arg(c.Port).arg(c.Username));
    } catch (const Exception& e) {
        UQorRtl::Exception::QorShowExceptionDialog(&e);
        // After a failure the flags point to the main connection again and the connection is
        // closed, so a session that got only partly through is not used further.
        c.AssignFromMain = true;
        c.AssignWithLogin = true;
        c.Close();
    }
}

// Puts a test script for LISTEN and NOTIFY into the active tab or a new one and runs it. It asks
// first if the tab holds other text; a blank tab or one already named NotifyTest is overwritten
// without a question.
void TFormSql::miCheckNotificationClick()
{
    TQorSQLMemo* memo = AktivesMemo();
    const int index = m_sqlPages->currentIndex();
    if (memo && !memo->Text().trimmed().isEmpty() && m_sqlPages->tabText(index).trimmed() != QLatin1String("NotifyTest")) {
        const int answer = TavrinUtils::RaiseQuestionBtn(QStringLiteral("SQL löschen und mit TestCode überschreiben?"),
                                                         QStringLiteral("No=neuer Tab|OK|Cancel"), mbOK, mtConfirmation);
        // Cancel leaves everything as it is, No continues in a new tab, and OK falls through and
        // overwrites the active one.
        if (answer == mrCancel)
            return;
        if (answer == mrNo) {
            if (m_sqlPages->count() >= kMaxTabs)
                TavrinUtils::RaiseCriticalError(QStringLiteral("Tabs sind voll"));
            memo = AddPage(false, QStringLiteral("NotifyTest"));
            if (!memo)
                return;
        }
    }
    if (!memo)
        return;
    QString user = DM1 ? DM1->FGetUsername().toLower() : QString();
    // In quotes the name is a valid channel whatever characters it holds, and quotes inside it are
    // doubled: a"b becomes "a""b". It is in lower case to match the lower(current_user) that the
    // sample statements send to, since quoted names keep their case.
    const QString quotedUser = u'"' + user.replace(u'"', QStringLiteral("\"\"")) + u'"';
    const QStringList lines = {
        QStringLiteral("-- Diese Connection auf Notifications hören lassen (SQL-Ausführen hat seine eigene Connection)"),
        QStringLiteral("LISTEN ") + quotedUser + QStringLiteral(";  -- lowercase CurrentUser"),
        QStringLiteral("LISTEN \"_allusers_\";"),
        QString(),
        QStringLiteral("-- Hinweis: Raise Notice in der von Tavrin_Text benutzen Funktion aufrufen."),
        QStringLiteral("--SELECT pg_notify(lower(current_user), '\"Action=Message\";\"Type=Custom\";\"Text=TEST\"');"),
        QStringLiteral("SELECT TAVRIN_TEXT('TEST');"),
        QString(),
        QStringLiteral("-- Hinweis: Raise Notice direkt aufrufen."),
        QStringLiteral("--DO $$BEGIN  RAISE NOTICE 'Test';  END$$;"),
        QString(),
        QString(),
        QStringLiteral("-- Weitere Testfunktionen in \"Tavrin-Menü > Einstellungen > System > Angemeldete Benutzer\"."),
        QStringLiteral("-- Dieses Fenster an sich ist bereits ein Test. Die Liste im zweiten Tab wird über Notifications gefüllt."),
        QStringLiteral("--DM1.Notify.SendText('Das ist ein Notify-Test über DM1.Notify.SendText', DM1.Username);"),
        QStringLiteral("--SELECT TAVRIN_TEXT('Das ist ein Notify-Test über SELECT TAVRIN_TEXT', current_user);"),
        QStringLiteral("--SELECT pg_notify(lower(current_user), '\"Action=Message\";\"Type=Custom\";\"Text=Das ist ein Notify-Test\"');"),
        QString(),
    };
    memo->SetText(lines.join(QStringLiteral("\r\n")));
    memo->SetSelection(0, 0);
    // Passing m_btExec acts like a press of that button, so the script has to be in the memo
    // before this call.
    btSelectClick(m_btExec);
    // The timer drives NotifyTimerTimer and is needed only while the console listens on a
    // connection of its own.
    if (MenuItem(QStringLiteral("miIsolatedConnect"))->Checked())
        m_notifyTimer->start();
    else
        m_notifyTimer->stop();
}

// Gathers facts about the application server one by one and shows them as an aligned text. A call
// that fails costs only its own row, not the whole report.
void TFormSql::miCheckAppServerClick()
{
    const QString errorMark = QStringLiteral("[[ ERROR ]]");
    QString problem;
    // Runs one query and returns the error mark instead of throwing. Only the first error text is
    // kept for the end of the report, so a server that is down does not repeat the same message
    // for each row.
    const auto ask = [&](const std::function<QString()>& call) {
        try {
            return call();
        } catch (const std::exception& e) {
            if (problem.isEmpty())
                problem = QString::fromUtf8(e.what());
            return errorMark;
        }
    };
    TQorDM_Rendak_Client& client = QorDM_Rendak_Client();
    const QString dbServer = ask([&] { return client.FunctionMethods().DBServer(); });
    const QString serviceName = ask([&] { return client.ClientMethods().ServiceName(); });
    const QString servicePath = ask([&] { return client.ClientMethods().ServicePath(); });
    const QString platform = ask([&] { return client.ClientMethods().ServerPlatform(); });
    const QString time = ask([&] { return QLocale().toString(client.ClientMethods().ServerTime(), QLocale::ShortFormat); });
    const QString computer = ask([&] { return client.ClientMethods().ServerComputerName(); });
    const QString ips = ask([&] { return client.ClientMethods().ServerIPs(); });
    QString helpPort = ask([&] { return client.ClientMethods().HelpPort(); });
    // Only an empty answer means inactive; after a failed call the text is the error mark and
    // stays visible.
    if (helpPort.isEmpty())
        helpPort = QStringLiteral("inaktiv");
    const QString options = ask([&] { return client.FunctionMethods().ActiveOptions(); });

    // Pads the label to 44 characters so that the values start in one column. The stated return
    // type turns the joined text into a QString before the lambda ends.
    const auto row = [](const QString& label, const QString& value) -> QString { return label.leftJustified(44, u' ') + value; };
    QStringList optionLines = options.split(u'\n');
    // Safe on an empty answer too, because split returns at least one element. The first option
    // goes beside the label and the others below it, indented by the same 44 characters: "A\nB"
    // puts B right under A.
    QString optionText = optionLines.takeFirst();
    for (const QString& l : optionLines)
        optionText += u'\n' + QString(44, u' ') + l;
    QStringList lines = {
        QStringLiteral("[[ Application Server - Information ]]"),
        QString(),
        row(QStringLiteral("Port des Servers:"), QStringLiteral("%1 %2").arg(client.Port).arg(client.ServerName)),
        row(QStringLiteral("Datenbankverbindung:"), dbServer),
        QString(),
        row(QStringLiteral("ServiceName:"), serviceName),
        row(QStringLiteral("ServicePath:"), servicePath),
        QString(),
        row(QStringLiteral("ServerPlatform:"), platform),
        row(QStringLiteral("ServerTime:"), time),
        row(QStringLiteral("ServerComputerName:"), computer),
        row(QStringLiteral("ServerIPs:"), ips),
        QString(),
        row(QStringLiteral("HelpPort:"), helpPort),
        QString(),
        row(QStringLiteral("ActiveOptions (ON/off): "), optionText),
    };
    QString report = lines.join(u'\n');
    if (!problem.isEmpty())
        report += QStringLiteral("\nEs ist mindestens ein Problem aufgetreten:\n") + problem;
    // Runs of ordinary spaces could be merged or wrapped in the message box; no-break spaces keep
    // the columns. This comes last so that it covers the padding, the option lines and the error
    // text alike.
    report.replace(u' ', QChar(0x00A0));
    TavrinUtils::RaiseInformation(report);
}
