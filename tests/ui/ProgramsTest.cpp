// Starting programs and documents, waiting for them, capturing their output, web and
// mail addresses and the file helpers.
#include "Komponenten/TavrinUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "rtl/UQorRtl.Dialogs.h"
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/file.h>

using namespace TavrinUtils;

namespace {
const QString kShell = QStringLiteral("/bin/sh");

QString runAndCatch(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(no exception)");
}
} // namespace

TEST(Programs, CapturedOutputAndExitCode)
{
    QPlainTextEdit log;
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
    RtlDialog::FRaiseError = nullptr;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("EXECUTE: \"/nonexistent/program\" can not execute:")) << qPrintable(errors[0]);
}

TEST(Programs, DecoderHoldsBackASplitCharacter)
{
    TOutputDecoder utf8(true);
    EXPECT_EQ(utf8.Feed("Gr\xc3"), "Gr");
    EXPECT_EQ(utf8.Feed("\xbc\xc3\x9f"), "\u00fc\u00df");
    EXPECT_EQ(utf8.Feed(""), "");
}

TEST(Programs, ExecuteWithLogWindow)
{
    const TExecResult result = Execute(kShell, {"-c", "echo fertig; exit 2"}, false, false, true);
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
    EXPECT_EQ(DoExecuteAndWait(kShell, {"-c", "kill -9 $$"}, {}), -1);
    EXPECT_EQ(DoExecuteAndWait(kShell, {"-c", "exit 4"}, eoNoWait), -1);
    EXPECT_EQ(DoExecuteAndWait(kShell, {"-c", "exit 4"}, eoWaitForInputIdle), -1);
    EXPECT_TRUE(runAndCatch([] { DoExecuteAndWait("/nonexistent/program", {}, {}); })
                    .startsWith("DoExecuteAndWait: /nonexistent/program\r\n"));
}

TEST(Programs, WaitEndsWhenTheUserAbortsOrTheApplicationTerminates)
{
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
    EXPECT_EQ(runAndCatch([] { DoExecuteAndWait(kShell, {"-c", "sleep 30"}, {}); }),
              "DoExecuteAndWait: " + kShell + "\r\nAbbruch durch den Benutzer.");

    QorApplication::SetTerminated(true);
    const QString terminated = runAndCatch([] { DoExecuteAndWait(kShell, {"-c", "sleep 30"}, {}); });
    QorApplication::SetTerminated(false);
    EXPECT_EQ(terminated, "DoExecuteAndWait: " + kShell + "\r\nTavrin wird beendet");
}

TEST(Programs, BackgroundThreadWaitsUpToItsLimit)
{
    int exitCode = 0;
    QString timedOut;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        exitCode = DoExecuteAndWait(kShell, {"-c", "exit 5"}, {});
        const int saved = BackgroundWaitLimitMs;
        BackgroundWaitLimitMs = 0;
        timedOut = runAndCatch([] { DoExecuteAndWait(kShell, {"-c", "sleep 30"}, {}); });
        BackgroundWaitLimitMs = saved;
    }));
    thread->start();
    thread->wait();
    EXPECT_EQ(exitCode, 5);
    EXPECT_EQ(timedOut, "DoExecuteAndWait: " + kShell + "\r\nGestartete Anwendung reagiert nicht. (innerhalb von 3 Minuten)");
}

TEST(Programs, StartCommandForProgramsDocumentsAndAdministrator)
{
    const TStartCommand program = BuildStartCommand(kShell, {"-c", "true"}, {});
    EXPECT_EQ(program.program, kShell);
    EXPECT_EQ(program.arguments, (QStringList{"-c", "true"}));
    EXPECT_EQ(program.workingDirectory, "/bin");

    const TStartCommand admin = BuildStartCommand(kShell, {"-c", "true"}, eoRunAsAdmin);
    EXPECT_EQ(admin.program, "pkexec");
    EXPECT_EQ(admin.arguments, (QStringList{kShell, "-c", "true"}));

    QTemporaryDir dir;
    const QString document = dir.filePath("bericht.pdf");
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
    EXPECT_EQ(CreateUnusedFileName(report), dir.filePath("report~3.pdf"));
    QFile(dir.filePath("noext")).open(QIODevice::WriteOnly);
    EXPECT_EQ(CreateUnusedFileName(dir.filePath("noext")), dir.filePath("noext~2"));

    EXPECT_FALSE(IsFileInUse(dir.filePath("missing.txt")));
    EXPECT_FALSE(IsFileInUse(report));
    QFile holder(report);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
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
    void open(const QUrl& url) { opened.append(url); }
};

TEST(Programs, OnlyWebAndMailAddressesOpen)
{
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    EXPECT_TRUE(GOTO_WWW("https://example.org/a?b=c"));
    EXPECT_FALSE(GOTO_WWW("file:///etc/passwd"));
    EXPECT_FALSE(GOTO_WWW("ftp://example.org"));
    EXPECT_FALSE(GOTO_WWW("javascript:alert(1)"));
    EMAIL_TO("info@example.org", "Angebot & Preise", "Zeile 1\nZeile 2?x=1");
    EMAIL_TO("info@example.org", "", "nur Text");

    ASSERT_EQ(catcher.opened.size(), 3);
    EXPECT_EQ(catcher.opened[0].toString(), "https://example.org/a?b=c");
    EXPECT_EQ(catcher.opened[1].toEncoded(),
              "mailto:info@example.org?subject=Angebot%20%26%20Preise&body=Zeile%201%0AZeile%202%3Fx%3D1");
    EXPECT_EQ(catcher.opened[2].toEncoded(), "mailto:info@example.org?body=nur%20Text");
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
        QDesktopServices::unsetUrlHandler(scheme);
}

#include "ProgramsTest.moc"
