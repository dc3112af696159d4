// Starting programs and documents, waiting for them, capturing their output, web and
// mail addresses and the file helpers.
#include "Komponenten/TavrinUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "rtl/UQorRtl.Dialogs.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/file.h>

using namespace TavrinUtils;

namespace {
const QString kShell = QStringLiteral("/bin/sh");

// Programs the application took over from a caller that stopped waiting for them.
QList<QProcess*> handedOverPrograms()
{
    return qApp->findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
}

// True while a process of the group is alive (one that ended but was not reaped yet does
// not count).
bool groupAlive(qint64 group)
{
    // Each process has a directory in /proc named after its number; entries that are not numbers
    // are skipped below.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process can end between the listing and this call, so a file that cannot be opened is
        // passed over and is no error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Counting starts behind the name: "12 (sh) S 1 12 ..." gives S, 1 and 12, so field 0 is
        // the state and field 2 the group. Z and X mark processes that have already ended.
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z" && fields[0] != "X")
            return true;
    }
    return false;
}

bool waitGroupEnded(qint64 group)
{
    // Processes do not vanish at the moment they are ended, so the group is polled every 5 ms for
    // up to 60 seconds; false means it was still alive then.
    const QDeadlineTimer deadline(60000);
    while (groupAlive(group)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The test never leaves a program behind that holds the test run's output open.
struct GroupKiller
{
    qint64 group;
    // A negative number sends the signal to the whole group, and the destructor also runs when an
    // ASSERT leaves the test early. The group must be greater than 0, because kill with 0 would
    // hit the test's own group.
    ~GroupKiller() { ::kill(-pid_t(group), SIGKILL); }
};

QString runAndCatch(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Exception& e) {
        return e.Message();
    }
    // This text equals none of the expected messages, so a missing exception shows up as a
    // readable difference.
    return QStringLiteral("(no exception)");
}
} // namespace

TEST(Programs, CapturedOutputAndExitCode)
{
    QPlainTextEdit log;
    // Standard output and error output end up in the same log. The octal bytes 303 244 are the
    // UTF-8 form of one umlaut and have to arrive as a single character.
    const int code = TriggerProcessWithPipe(
        kShell, {"-c", "printf 'eins\\nzwei '; printf 'Fehler' >&2; printf ' \\303\\244nde'; exit 3"}, &log, true);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(log.toPlainText(), "eins\nzwei Fehler \u00e4nde");

    // The arguments reach the program as they stand: no shell sees them.
    QPlainTextEdit plain;
    EXPECT_EQ(TriggerProcessWithPipe("/bin/echo", {"a b", "$HOME", "; rm -rf x"}, &plain, true), 0);
    EXPECT_EQ(plain.toPlainText(), "a b $HOME ; rm -rf x\n");
}

TEST(Programs, ProgramThatCannotStartIsReportedAndGivesMinusOne)
{
    QStringList errors;
    RtlDialog::FRaiseError = [&](const QString& msg) { errors.append(msg); return true; };
    QPlainTextEdit log;
    EXPECT_EQ(TriggerProcessWithPipe("/nonexistent/program", {"x"}, &log, true), -1);
    // The hook refers to the local list, so it must be removed before the test ends.
    RtlDialog::FRaiseError = nullptr;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("EXECUTE: \"/nonexistent/program\" can not execute:")) << qPrintable(errors[0]);
}

TEST(Programs, DecoderHoldsBackASplitCharacter)
{
    TOutputDecoder utf8(true);
    // The byte c3 opens a two-byte character and is held back. Together with bc from the next call
    // it gives the first character there, and c3 9f gives the second.
    EXPECT_EQ(utf8.Feed("Gr\xc3"), "Gr");
    EXPECT_EQ(utf8.Feed("\xbc\xc3\x9f"), "\u00fc\u00df");
    EXPECT_EQ(utf8.Feed(""), "");
}

TEST(Programs, ExecuteWithLogWindow)
{
    const TExecResult result = Execute(kShell, {"-c", "echo fertig; exit 2"}, false, false, true);
    // The caller has to delete the log form, which this pointer does at the end of the test.
    std::unique_ptr<QWidget> form(result.LogForm);
    EXPECT_EQ(result.PyExitCode, 2);
    ASSERT_NE(result.LogMemo, nullptr);
    EXPECT_EQ(result.LogMemo->toPlainText(), "fertig\n");
    EXPECT_FALSE(result.LogForm->isVisible());
    EXPECT_EQ(result.LogForm->windowTitle(), kShell + " -c echo fertig; exit 2");
}

TEST(Programs, WaitOnTheMainThreadReturnsTheExitCode)
{
    EXPECT_EQ(DoExecuteAndWait(kShell, {"-c", "exit 4"}, {}), 4);
    // The shell kills itself ($$ is its own process number). A program ended by a signal has no
    // exit code, so the result is -1.
    EXPECT_EQ(DoExecuteAndWait(kShell, {"-c", "kill -9 $$"}, {}), -1);
    // Without waiting for the end there is no exit code to return, so these two options give -1
    // and not 4.
    EXPECT_EQ(DoExecuteAndWait(kShell, {"-c", "exit 4"}, eoNoWait), -1);
    EXPECT_EQ(DoExecuteAndWait(kShell, {"-c", "exit 4"}, eoWaitForInputIdle), -1);
    // A program that cannot start raises an exception here, unlike TriggerProcessWithPipe, which
    // reports it and returns -1.
    EXPECT_TRUE(runAndCatch([] { DoExecuteAndWait("/nonexistent/program", {}, {}); })
                    .startsWith("DoExecuteAndWait: /nonexistent/program\r\n"));
}

TEST(Programs, WaitEndsWhenTheUserAbortsOrTheApplicationTerminates)
{
    struct Case
    {
        const char* name;
        bool terminated;
        QString message;
    };
    const Case cases[] = {
        {"user aborts", false, "DoExecuteAndWait: " + kShell + "\r\nAbbruch durch den Benutzer."},
        {"application terminates", true, "DoExecuteAndWait: " + kShell + "\r\nTavrin wird beendet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.terminated) {
            // The click arrives as a queued call, which the waiting loop delivers.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (w->isVisible() && w->windowTitle().contains("Information"))
                            if (auto* abort = w->findChild<QPushButton*>("btn3"))
                                abort->click();
                    }
                },
                Qt::QueuedConnection);
        }
        // Programs handed over earlier may still hang below the application, so only those added
        // by this case are looked at.
        const QList<QProcess*> before = handedOverPrograms();
        QorApplication::SetTerminated(c.terminated);
        // The shell starts sleep in the background and waits for it, so the group holds a second
        // process that ending the shell alone would leave running.
        const QString message = runAndCatch([] { DoExecuteAndWait(kShell, {"-c", "sleep 30 & wait"}, {}); });
        // Reset before the checks, since a failing ASSERT leaves the test at once and the flag
        // would stay set.
        QorApplication::SetTerminated(false);
        EXPECT_EQ(message, c.message);

        // The program runs on, handed over to the application, in a group of its own ...
        QList<QProcess*> added;
        for (QProcess* p : handedOverPrograms())
            if (!before.contains(p))
                added.append(p);
        ASSERT_EQ(added.size(), 1);
        const qint64 group = added.first()->processId();
        // The number is 0 if the program is not running; GroupKiller must not be created with
        // that.
        ASSERT_GT(group, 0);
        const GroupKiller cleanUp{group};
        EXPECT_TRUE(groupAlive(group));
        // ... until the application ends (and with it the objects it owns): then the whole
        // group ends, so nothing the program started outlives the application.
        delete added.first();
        EXPECT_TRUE(waitGroupEnded(group));
    }
}

TEST(Programs, BackgroundThreadWaitsUpToItsLimit)
{
    int exitCode = 0;
    QString timedOut;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        exitCode = DoExecuteAndWait(kShell, {"-c", "exit 5"}, {});
        const int saved = BackgroundWaitLimitMs;
        // With a limit of 0 the sleeping program counts as not responding straight away, so the
        // test need not sit out the real limit.
        BackgroundWaitLimitMs = 0;
        timedOut = runAndCatch([] { DoExecuteAndWait(kShell, {"-c", "sleep 30"}, {}); });
        BackgroundWaitLimitMs = saved;
    }));
    thread->start();
    // The thread writes to local variables by reference, so they may be read only after it has
    // ended.
    thread->wait();
    EXPECT_EQ(exitCode, 5);
    EXPECT_EQ(timedOut, "DoExecuteAndWait: " + kShell + "\r\nGestartete Anwendung reagiert nicht. (innerhalb von 3 Minuten)");
}

TEST(Programs, StartCommandForProgramsDocumentsAndAdministrator)
{
    const TStartCommand program = BuildStartCommand(kShell, {"-c", "true"}, {});
    EXPECT_EQ(program.program, kShell);
    EXPECT_EQ(program.arguments, (QStringList{"-c", "true"}));
    // The working directory is the folder of the program, so /bin/sh gives /bin.
    EXPECT_EQ(program.workingDirectory, "/bin");

    const TStartCommand admin = BuildStartCommand(kShell, {"-c", "true"}, eoRunAsAdmin);
    EXPECT_EQ(admin.program, "pkexec");
    // pkexec becomes the program to start, and the real program moves to the front of its
    // arguments.
    EXPECT_EQ(admin.arguments, (QStringList{kShell, "-c", "true"}));

    QTemporaryDir dir;
    const QString document = dir.filePath("bericht.pdf");
    // Opening for writing creates the empty file, and the temporary QFile closes it again at once.
    QFile(document).open(QIODevice::WriteOnly);
    const TStartCommand doc = BuildStartCommand(document, {}, {});
    EXPECT_EQ(doc.program, "xdg-open");
    EXPECT_EQ(doc.arguments, QStringList{document});
}

TEST(Programs, UnusedFileNameAndFileInUse)
{
    QTemporaryDir dir;
    const QString report = dir.filePath("report.pdf");
    EXPECT_EQ(CreateUnusedFileName(report), report);
    QFile(report).open(QIODevice::WriteOnly);
    QFile(dir.filePath("report~2.pdf")).open(QIODevice::WriteOnly);
    // Both report.pdf and report~2.pdf exist now, so the count that begins at 2 goes on to 3. The
    // number stands before the extension, or at the end if there is none.
    EXPECT_EQ(CreateUnusedFileName(report), dir.filePath("report~3.pdf"));
    QFile(dir.filePath("noext")).open(QIODevice::WriteOnly);
    EXPECT_EQ(CreateUnusedFileName(dir.filePath("noext")), dir.filePath("noext~2"));

    EXPECT_FALSE(IsFileInUse(dir.filePath("missing.txt")));
    EXPECT_FALSE(IsFileInUse(report));
    QFile holder(report);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    // A flock lock belongs to the opened file, not to the process, so a second opening within this
    // same test meets the conflict. The holder has to stay open until the check is done.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(IsFileInUse(report));
}

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // setUrlHandler calls this method by its name, so it has to stay a slot called "open" that
    // takes a QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

TEST(Programs, OnlyWebAndMailAddressesOpen)
{
    UrlCatcher catcher;
    // The file and ftp schemes are caught too, so an address let through by mistake is counted in
    // the list and does not open on the desktop.
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    EXPECT_TRUE(GOTO_WWW("https://example.org/a?b=c"));
    EXPECT_FALSE(GOTO_WWW("file:///etc/passwd"));
    EXPECT_FALSE(GOTO_WWW("ftp://example.org"));
    EXPECT_FALSE(GOTO_WWW("javascript:alert(1)"));
    EMAIL_TO("info@example.org", "Angebot & Preise", "Zeile 1\nZeile 2?x=1");
    EMAIL_TO("info@example.org", "", "nur Text");

    // One web address and two mails; the refused addresses must not have added anything.
    ASSERT_EQ(catcher.opened.size(), 3);
    EXPECT_EQ(catcher.opened[0].toString(), "https://example.org/a?b=c");
    // Characters with a meaning in an address are encoded: & becomes %26, the line break %0A, ?
    // %3F and = %3D. Left as they are, the & would split the subject into two parameters.
    EXPECT_EQ(catcher.opened[1].toEncoded(),
              "mailto:info@example.org?subject=Angebot%20%26%20Preise&body=Zeile%201%0AZeile%202%3Fx%3D1");
    // An empty subject leaves its parameter out completely, so the body follows directly after the
    // question mark.
    EXPECT_EQ(catcher.opened[2].toEncoded(), "mailto:info@example.org?body=nur%20Text");
    // The handlers point to the local catcher and must be gone before it is destroyed.
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
        QDesktopServices::unsetUrlHandler(scheme);
}

#include "ProgramsTest.moc"
