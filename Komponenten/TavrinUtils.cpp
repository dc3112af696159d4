/*
 * Starts other programs, waits for them or collects their output, and helps with pauses, file
 * names and web and mail links. DoExecuteAndWait builds a command, logs it, then detaches the
 * program or waits for it: behind a dialog in the main thread, with a time limit elsewhere.
 * Programs it waits for lead their own process group, so ending one reaches the children that stay
 * in the group. Of the two Execute overloads, one detaches and returns the process id, the other
 * streams the output into a log window through TriggerProcessWithPipe.
 */
#include "Komponenten/TavrinUtils.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/MessageDialog.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TavrinUtils {

// Used only for waits outside the main thread. The error text in waitInThread spells out 3
// minutes, so change both together.
int BackgroundWaitLimitMs = 180000;

namespace {

// The text goes in as an argument of "%s", so a percent sign in a command line is not read as a
// placeholder.
void logStart(const QString& text)
{
    UQorRtl::Exception::LogEvent(QStringLiteral("%s"), {text}, nullptr, false);
}

// For logs and messages only: arguments with a space get quotes, but quotes inside them are not
// escaped. Programs are started from the argument list instead.
QString commandLine(const QString& program, const QStringList& arguments)
{
    QStringList parts{program};
    for (const QString& a : arguments)
        parts.append(a.contains(u' ') ? u'"' + a + u'"' : a);
    return parts.join(u' ');
}

// A child process leads its own process group, so it can be ended with all it started.
void startOwnGroup(QProcess& process)
{
    // Runs in the child between fork and exec, so it must be set before start. The group's id then
    // equals the child's process id, which endGroup relies on.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void endGroup(QProcess& process)
{
    // The id is 0 once the process has ended, and kill with 0 would hit the application's own
    // group; hence the check. A negative id addresses the whole group.
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.waitForFinished(5000);
}

// A program that leads its own process group. Whoever drops the object while the program
// still runs ends it with everything it started: a program handed over to the application
// ends with the application, so nothing it started outlives the application unseen.
class TGroupProcess final : public QProcess
{
public:
    TGroupProcess() { startOwnGroup(*this); }
    // Must act before QProcess's own destructor, which would end just the program and leave its
    // children running.
    ~TGroupProcess() override
    {
        if (state() != QProcess::NotRunning)
            endGroup(*this);
    }
};

// -1 stands for a crash or a kill; a normal exit on this platform gives 0 to 255, so the two can't
// be confused.
int exitCodeOf(const QProcess& process)
{
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

[[noreturn]] void raiseFor(const QString& fileName, const QString& text)
{
    throw Exception(QStringLiteral("DoExecuteAndWait: ") + fileName + QStringLiteral("\r\n") + text);
}

// The program runs on after the caller stopped waiting; the application keeps the
// process object until the program ends, or ends the program's group when it ends itself.
void handOver(std::unique_ptr<QProcess> process)
{
    // Qt allows a parent only within the same thread, so this may be called in the main thread
    // only, as waitInMainThread does.
    QProcess* p = process.release();
    p->setParent(qApp);
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
}

// Owns the process while waiting. On abort or shutdown it passes the process to handOver before
// raising, because unwinding would otherwise destroy the object and end the program.
int waitInMainThread(std::unique_ptr<QProcess> process, const QString& fileName)
{
    std::unique_ptr<TForm> dialog(
        MessageDialog::Create(QStringLiteral("Warte auf ") + fileName, mtInformation, mbAbort, mbAbort));
    const QString caption = dialog->windowTitle();
    dialog->Show();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        dialog->setWindowTitle(QStringLiteral("[%1s] ").arg(clock.elapsed() / 1000) + caption);
        EventLoop::ProcessEventsFor(dialog.get());
        // Closing the window counts as an abort just like the button.
        if (dialog->ModalResult() != mrNone || !dialog->isVisible()) {
            handOver(std::move(process));
            raiseFor(fileName, QStringLiteral("Abbruch durch den Benutzer."));
        }
        if (QorApplication::Terminated()) {
            handOver(std::move(process));
            raiseFor(fileName, QStringLiteral("Tavrin wird beendet"));
        }
        // A short slice, so the forms repaint and the dialog answers while we wait.
        if (process->state() == QProcess::NotRunning || process->waitForFinished(100))
            break;
    }
    return exitCodeOf(*process);
}

int waitInThread(QProcess& process, const QString& fileName)
{
    // False has several causes. Still running means the limit has passed, and the group is ended;
    // a crash is not raised but comes back as -1; other errors are raised with Qt's text.
    if (!process.waitForFinished(BackgroundWaitLimitMs)) {
        if (process.state() != QProcess::NotRunning) {
            endGroup(process);
            raiseFor(fileName, QStringLiteral("Gestartete Anwendung reagiert nicht. (innerhalb von 3 Minuten)"));
        }
        if (process.error() != QProcess::Crashed)
            raiseFor(fileName, process.errorString());
    }
    return exitCodeOf(process);
}

} // namespace

// A name with a slash must be an executable file, a bare name must be found in the search path.
// Anything else is opened through xdg-open, and then the parameters are not passed on.
TStartCommand BuildStartCommand(const QString& fileName, const QStringList& parameters, TExecuteOptions options)
{
    TStartCommand cmd;
    const QFileInfo info(fileName);
    const bool hasPath = fileName.contains(u'/');
    const bool isProgram = hasPath ? (info.isFile() && info.isExecutable())
                                   : !QStandardPaths::findExecutable(fileName).isEmpty();
    if (isProgram) {
        cmd.program = fileName;
        cmd.arguments = parameters;
    } else {
        cmd.program = QStringLiteral("xdg-open");
        cmd.arguments = QStringList{fileName};
    }
    // The program moves into the arguments before it is replaced: /opt/tool with -x becomes pkexec
    // /opt/tool -x.
    if (options.testFlag(eoRunAsAdmin)) {
        cmd.arguments.prepend(cmd.program);
        cmd.program = QStringLiteral("pkexec");
    }
    cmd.workingDirectory = hasPath ? info.absolutePath() : QDir::currentPath();
    return cmd;
}

int DoExecuteAndWait(const QString& fileName, const QStringList& parameters, TExecuteOptions startParams)
{
    const TStartCommand cmd = BuildStartCommand(fileName, parameters, startParams);
    logStart(QStringLiteral("EXEC: ") + commandLine(cmd.program, cmd.arguments));
    // Detached programs are not tracked and outlive the application. Both flags return at once,
    // and -1 means that no exit code is known.
    if (startParams & (eoWaitForInputIdle | eoNoWait)) {
        if (!QProcess::startDetached(cmd.program, cmd.arguments, cmd.workingDirectory))
            raiseFor(fileName, QStringLiteral("Die Anwendung konnte nicht gestartet werden."));
        return -1;
    }
    std::unique_ptr<QProcess> process = std::make_unique<TGroupProcess>();
    process->setProgram(cmd.program);
    process->setArguments(cmd.arguments);
    process->setWorkingDirectory(cmd.workingDirectory);
    // The program writes straight to the application's own output, so nothing piles up in buffers
    // that no one reads here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted(-1))
        raiseFor(fileName, process->errorString());
    // The main thread must keep handling events and gets the dialog. Elsewhere the process stays
    // owned here, so an exception destroys it and ends its group.
    if (qApp && QThread::currentThread() == qApp->thread())
        return waitInMainThread(std::move(process), fileName);
    return waitInThread(*process, fileName);
}

void DoExecute(QWidget*, const QString& fileName, const QString& parameter, const QString&, bool doShowError)
{
    TavrinCommon::DoExecute(fileName, parameter, doShowError);
}

void SimpleExecute(const QString& fileName)
{
    logStart(QStringLiteral("EXEC: ") + fileName);
    // fromLocalFile encodes characters such as # and %, which would otherwise be taken as URL
    // syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// Callers append a file name directly, so the result must end with a slash; the fallback adds one,
// while Path_Application is used as it stands.
static QString applicationFolder()
{
    const TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
    QString folder = constants ? constants->Path_Application : QString();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + u'/';
    return folder;
}

qint64 Execute(const QString& fileName, const QStringList& params, bool withExePath)
{
    const QString folder = applicationFolder();
    const QString program = withExePath ? folder + fileName : fileName;
    const QString line = commandLine(program, params);
    logStart(QStringLiteral("EXEC: ") + line);
    qint64 pid = 0;
    QString workDir = folder;
    // Strips trailing slashes but keeps a lone root: "/opt/app//" becomes "/opt/app", "/" stays.
    while (workDir.size() > 1 && workDir.endsWith(u'/'))
        workDir.chop(1);
    if (!QProcess::startDetached(program, params, workDir, &pid))
        throw Exception(QStringLiteral("Error Executing \n") + line);
    return pid;
}

// Blocks until the program ends. The log window is created even when it isn't shown, and it stays
// open afterwards, handed to the caller in the result.
TExecResult Execute(const QString& fileName, const QStringList& params, bool withExePath, bool visible,
                    bool resultIsUTF8)
{
    TExecResult result;
    auto* form = new TForm(QorApplication::MainForm());
    form->resize(750, 250);
    auto* log = new QPlainTextEdit(form);
    log->setObjectName(QStringLiteral("LogMemo"));
    log->setReadOnly(true);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(log);
    // Centres the form on the main window: with its centre at (800, 500) the 750 x 250 form has
    // its own at (374, 124) and moves to (426, 376).
    if (QWidget* main = QorApplication::MainForm())
        form->move(main->geometry().center() - form->rect().center());
    if (visible)
        form->Show();
    result.LogForm = form;
    result.LogMemo = log;
    const QString program = withExePath ? applicationFolder() + fileName : fileName;
    logStart(QStringLiteral("EXEC: ") + program);
    result.PyExitCode = TriggerProcessWithPipe(program, params, log, resultIsUTF8);
    form->setWindowTitle(program + u' ' + params.join(u' '));
    return result;
}

// The decoder keeps state between chunks: if "ä" arrives as C3 and then A4, the first Feed gives
// nothing and the second the whole letter. So each output stream needs its own object.
TOutputDecoder::TOutputDecoder(bool utf8)
    : m_decoder(utf8 ? QStringDecoder::Utf8 : QStringDecoder::System)
{
}

QString TOutputDecoder::Feed(const QByteArray& chunk)
{
    return m_decoder.decode(chunk);
}

// Reads standard output and error as one stream and returns when the program has ended. There is
// no time limit. A null log is allowed; the output is then read and dropped.
int TriggerProcessWithPipe(const QString& program, const QStringList& arguments, QPlainTextEdit* log,
                           bool resultIsUTF8)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    startOwnGroup(process);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        RtlDialog::RaiseError(QStringLiteral("EXECUTE: \"") + program + QStringLiteral("\" can not execute: ")
                              + commandLine(program, arguments) + QStringLiteral("\r\n") + process.errorString());
        return -1;
    }
    TOutputDecoder decoder(resultIsUTF8);
    auto append = [log](const QString& text) {
        if (!log || text.isEmpty())
            return;
        // A separate cursor leaves the user's selection alone, and insertText continues the last
        // line, so a line split over two chunks stays whole.
        QTextCursor cursor(log->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    };
    for (;;) {
        const bool more = process.waitForReadyRead(50);
        append(decoder.Feed(process.readAll()));
        EventLoop::ProcessPaintEvents(false);
        // No data within 50 ms may just be a pause, so the loop ends only when the process has
        // stopped as well.
        if (!more && process.state() == QProcess::NotRunning)
            break;
    }
    append(decoder.Feed(process.readAll()));
    return exitCodeOf(process);
}

// Waits in a nested event loop, so input and timers are still handled and the caller may be
// entered again meanwhile. Quitting the application cuts the wait short.
void Delay(int milliseconds)
{
    if (milliseconds <= 0 || QorApplication::Terminated())
        return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tells whether another holder has an flock on the file at this moment; programs that don't use
// flock go unnoticed. A missing file is free, while one that can't be opened for another reason,
// such as missing rights, counts as in use.
bool IsFileInUse(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and with it the
    // lock taken below.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

QString CreateUnusedFileName(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString ext = suffix.isEmpty() ? QString() : u'.' + suffix;
    const QString stem = fileName.left(fileName.size() - ext.size());
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'~' + QString::number(n) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Opens only web and mail links. Others, such as file: URLs or a bare host name without a scheme,
// are logged and give false.
bool GOTO_WWW(const QString& url)
{
    const QUrl target(url.trimmed());
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https")
                               || scheme == QLatin1String("mailto"))) {
        logStart(QStringLiteral("GOTO_WWW refused: ") + url);
        return false;
    }
    logStart(QStringLiteral("EXEC: ") + target.toString());
    return QDesktopServices::openUrl(target);
}

// Encoding keeps the fields apart: the subject "A & B" becomes A%20%26%20B, where a raw & would
// start a new field. Empty subject and body are left out.
QUrl MailToUrl(const QString& address, const QString& subject, const QString& body)
{
    QByteArray text = "mailto:" + QUrl::toPercentEncoding(address.trimmed(), "@+.");
    QList<QByteArray> query;
    if (!subject.isEmpty())
        query.append("subject=" + QUrl::toPercentEncoding(subject));
    if (!body.isEmpty())
        query.append("body=" + QUrl::toPercentEncoding(body));
    if (!query.isEmpty())
        text += '?' + query.join('&');
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void EMAIL_TO(const QString& address, const QString& subject, const QString& body)
{
    // Passes the encoded form, so the escapes made by MailToUrl are still in place when GOTO_WWW
    // parses the text again.
    GOTO_WWW(QString::fromLatin1(MailToUrl(address, subject, body).toEncoded()));
}

void PHONE_TO(const QString&)
{
}

} // namespace TavrinUtils
