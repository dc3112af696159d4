/*
 * Runs a shell script from the launcher's own folder and shows its progress, output and errors in
 * a small window that can unfold a detail area. The first show starts a short timer, the timer
 * starts the script, and the runner then reports text and the exit code from its own threads.
 * These reports pass through HandToMainThread, because widgets may be touched on the main thread
 * only. FTerminating tells every waiting or late callback that the program is ending, and
 * FAbortable, guarded by its lock, is the handle to stop the running script. Shutdown has to
 * finish before the form goes away, since the runner's threads call into it.
 */
#include "launcher/UFormRurEvuzoSplashScreen.h"

#include "rtl/UQorRTL.RunShellThread.h"
#include "rtl/UQorRtl.Utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString ShortcutScript = QStringLiteral("RurEvuzo_ShortcutScript.sh");
const QString SetupScript = QStringLiteral("RurEvuzo_Setup.sh");
const QString SilentInstallParam = QStringLiteral("SILENT_INSTALL_DEFAULT");
const QString MainProgramName = QStringLiteral("TavrinERP");
const QString ScriptShell = QStringLiteral("/bin/sh");

// Sizes in pixels. The collapsed window is TopHeight + StatusBarHeight + 2 high, so 65 + 19 + 2 =
// 86. The two widths apply as long as the user has not dragged the border.
constexpr int TopHeight = 65;
constexpr int StatusBarHeight = 19;
constexpr int CollapsedWidth = 640;
constexpr int ExpandedWidth = 1200;

// Paints the banner in code, so no picture file has to be installed. The 57 pixels of height match
// the fixed height of the label that shows it.
QPixmap SplashPicture()
{
    QPixmap picture(300, 57);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 300, 0);
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0x2e, 0x75, 0xb6));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 4, 290, 49), 6, 6);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(18);
    font.setBold(true);
    painter.setFont(font);
    // The text box starts 14 pixels in and is 276 wide, so it ends at 290, the right edge of the
    // rounded bar.
    painter.drawText(QRectF(14, 4, 276, 49), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tavrin ERP"));
    return picture;
}

QPlainTextEdit* MakeMemo(QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    // Without wrapping a long script line stays one line on screen and is reached with the scroll
    // bar.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Consolas"));
    // Where Consolas is not installed, the hint makes Qt pick another fixed-width font, so columns
    // in the output still line up.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    memo->setFont(font);
    memo->setBackgroundRole(QPalette::Button);
    QPalette palette = memo->palette();
    // The text area takes the button colour, which marks the memo as something to read and not to
    // type in.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    memo->setPalette(palette);
    return memo;
}

// A chunk becomes one memo line; the line break it ends with would add an empty line.
QString AsLine(QString text)
{
    // One line break at most is removed: "abc\r\n" becomes "abc", while "abc\n\n" keeps one break
    // and so still shows the empty line the script printed. The order matters, as the carriage
    // return is at the end only after the line feed is gone.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------

bool TRurEvuzoStart::SilentInstall() const
{
    // The whole argument must match, apart from case and surrounding blanks: "
    // silent_install_default " counts, "SILENT_INSTALL_DEFAULT=1" does not. The argument is not
    // removed, so the script receives it too.
    for (const QByteArray& argument : Arguments)
        if (argument.trimmed().compare(SilentInstallParam.toLatin1(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Takes the command line arguments as given and reads the other settings from the environment,
// each of which may be unset.
TRurEvuzoStart TRurEvuzoStart::FromEnvironment(QByteArrayList arguments)
{
    TRurEvuzoStart start;
    start.Arguments = std::move(arguments);
    bool ok = false;
    const int timeout = qEnvironmentVariableIntValue("TAVRIN_RUREVUZO_TIMEOUT_MS", &ok);
    // A value that is unset, not a number, zero or negative gives the default: "5000" means 5000
    // ms, while "0", "-1" and "5s" all lead to RurEvuzoTimeout.
    start.TimeoutMs = ok && timeout > 0 ? timeout : RurEvuzoTimeout;
    // Normalised here, so that AskExit can compare with plain "yes": " YES " arrives there as
    // "yes".
    start.ExitAnswer = qEnvironmentVariable("TAVRIN_RUREVUZO_EXIT_ANSWER").trimmed().toLower();
    start.StatusFile = qEnvironmentVariable("TAVRIN_RUREVUZO_STATUS_FILE");
    return start;
}

// ---------------------------------------------------------------------------------------

TFormRurEvuzoSplashScreen::TFormRurEvuzoSplashScreen(TRurEvuzoStart start, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FStart(std::move(start))
{
    setObjectName(QStringLiteral("FormRurEvuzoSplashScreen"));
    setWindowTitle(QStringLiteral("Tavrin RurEvuzo"));
    BuildForm();
    // Covers an end of the program that does not come through TerminateApplication. Once the main
    // loop is over nobody would answer a callback that waits for it, so callbacks must see the
    // flag.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { FTerminating.store(true); });
}

TFormRurEvuzoSplashScreen::~TFormRurEvuzoSplashScreen()
{
    Shutdown();
}

// Stacks three parts: the top panel and the status bar with fixed heights, and between them the
// detail panel, which takes the remaining height. The timers are only set up here; FormShow starts
// them.
void TFormRurEvuzoSplashScreen::BuildForm()
{
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    Pnl_Top = new QWidget(this);
    Pnl_Top->setFixedHeight(TopHeight);
    auto* topLayout = new QHBoxLayout(Pnl_Top);
    topLayout->setContentsMargins(8, 6, 10, 2);
    Img_Splash = new QLabel(Pnl_Top);
    Img_Splash->setPixmap(SplashPicture());
    Img_Splash->setFixedHeight(57);
    topLayout->addWidget(Img_Splash, 0, Qt::AlignTop);
    topLayout->addStretch(1);

    Pnl_Progress = new QWidget(Pnl_Top);
    Pnl_Progress->setFixedSize(209, 35);
    auto* progressLayout = new QVBoxLayout(Pnl_Progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(0);
    L_Progress = new QLabel(QStringLiteral("Updatinng local Tavrin, please wait ..."), Pnl_Progress);
    L_Progress->setWordWrap(true);
    Progress = new QProgressBar(Pnl_Progress);
    Progress->setFixedHeight(8);
    Progress->setRange(0, 0); // marquee
    Progress->setTextVisible(false);
    progressLayout->addWidget(L_Progress, 1);
    progressLayout->addWidget(Progress);
    topLayout->addWidget(Pnl_Progress, 0, Qt::AlignTop);
    topLayout->addSpacing(43);

    Btn_Detail = new QPushButton(QStringLiteral("Detail"), Pnl_Top);
    Btn_Detail->setFixedSize(42, 25);
    topLayout->addWidget(Btn_Detail, 0, Qt::AlignTop);
    topLayout->setAlignment(Pnl_Progress, Qt::AlignTop);
    formLayout->addWidget(Pnl_Top);

    Pnl_Detail = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(Pnl_Detail);
    detailLayout->setContentsMargins(0, 0, 0, 5);
    Spl = new QSplitter(Qt::Vertical, Pnl_Detail);
    Spl->setHandleWidth(6);
    GrpBx_Out = new QGroupBox(QStringLiteral("Output"), Spl);
    M_Out = MakeMemo(GrpBx_Out);
    (new QVBoxLayout(GrpBx_Out))->addWidget(M_Out);
    GrpBx_Err = new QGroupBox(QStringLiteral("Errors"), Spl);
    M_Err = MakeMemo(GrpBx_Err);
    (new QVBoxLayout(GrpBx_Err))->addWidget(M_Err);
    Spl->addWidget(GrpBx_Out);
    Spl->addWidget(GrpBx_Err);
    // Extra height goes to the output box; the error box keeps its size until the user moves the
    // splitter.
    Spl->setStretchFactor(0, 1);
    Spl->setSizes({ 220, 105 });
    detailLayout->addWidget(Spl, 1);
    Btn_Exit = new QPushButton(QStringLiteral("Exit"), Pnl_Detail);
    Btn_Exit->setFixedHeight(25);
    detailLayout->addWidget(Btn_Exit);
    Pnl_Detail->hide();
    formLayout->addWidget(Pnl_Detail, 1);

    StBar = new QWidget(this);
    StBar->setFixedHeight(StatusBarHeight);
    auto* statusLayout = new QHBoxLayout(StBar);
    statusLayout->setContentsMargins(2, 0, 2, 0);
    StBar_Panel0 = new QLabel(QStringLiteral("no error reported"), StBar);
    StBar_Panel0->setFixedWidth(300);
    StBar_Panel1 = new QLabel(StBar);
    StBar_Panel1->setMinimumWidth(50);
    statusLayout->addWidget(StBar_Panel0);
    statusLayout->addWidget(StBar_Panel1, 1);
    formLayout->addWidget(StBar);

    Timer_Start = new QTimer(this);
    Timer_Start->setSingleShot(true);
    // The short delay lets the window appear and paint itself before the script is started.
    Timer_Start->setInterval(100);
    Timer_Check = new QTimer(this);
    Timer_Check->setInterval(1000);

    connect(Btn_Detail, &QPushButton::clicked, this, &TFormRurEvuzoSplashScreen::Btn_DetailClick);
    connect(Btn_Exit, &QPushButton::clicked, this, &TFormRurEvuzoSplashScreen::Btn_ExitClick);
    connect(Timer_Start, &QTimer::timeout, this, &TFormRurEvuzoSplashScreen::Timer_StartTimer);
    connect(Timer_Check, &QTimer::timeout, this, &TFormRurEvuzoSplashScreen::Timer_CheckTimer);
    resize(CollapsedWidth, TopHeight + StatusBarHeight + 2);
}

void TFormRurEvuzoSplashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and must not count as the form being opened.
    if (!event->spontaneous())
        FormShow();
}

void TFormRurEvuzoSplashScreen::FormShow()
{
    // The script may be started once only, so a second show of the same form does nothing here.
    if (FTag != 0)
        return;
    FTag = 1;
    FCollapsed_Width = 0;
    // Forced, because the detail panel is already hidden and ShowDetail could otherwise return
    // before it has set the collapsed size and centred the window.
    ShowDetail(false, true);
    Timer_Start->start();
    Timer_Check->start();
    WriteStatus(QStringLiteral("starting"));
}

void TFormRurEvuzoSplashScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While the user drags the border the form stops choosing its own width.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        FCollapsed_Width = StBar->width();
}

// Closing the window acts like the Exit button; the main function also uses it when a signal asks
// the launcher to end. TerminateApplication sets FTerminating before it quits, so a close that
// arrives during the ending does not run Btn_ExitClick again.
void TFormRurEvuzoSplashScreen::closeEvent(QCloseEvent* event)
{
    if (!FTerminating.load())
        Btn_ExitClick();
    event->accept();
}

void TFormRurEvuzoSplashScreen::Timer_StartTimer()
{
    FTag = 1;
    Timer_Start->stop();
    const bool silent = FStart.SilentInstall();
    // The setup script runs when the silent install argument was given, the shortcut script in all
    // other cases.
    const QString script = QDir(LauncherFolder()).filePath(silent ? SetupScript : ShortcutScript);
    if (silent)
        L_Progress->setText(QStringLiteral("Running ") + SilentInstallParam);
    FStartTS = QDateTime::currentDateTime();
    // From here on Timer_CheckTimer measures the time since FStartTS; before that its ticks are
    // ignored.
    FRunStarted = true;

    if (!QFileInfo(script).isFile()) {
        // Never fall back to running anything else: the missing script is the error.
        const QString error = QStringLiteral("Script not found: ") + script;
        WriteLog(this, pltDebugging, pllError, -1, QStringLiteral("Timer_StartTimer"), objectName(), error);
        AddStdErr(error);
        // A run that could not start ends the same way as a finished one, so the window, the
        // status file and a silent install's question are handled in one place.
        DoneOnMainThread(TRunShellThread::NoExitCode);
        return;
    }
    WriteStatus(QStringLiteral("running"));
    try {
        // The shell gets the script's path first and then the launcher's arguments as unchanged
        // bytes. The form passes itself as the receiver of the callbacks, and FWatcher is kept so
        // that Shutdown can wait for the run.
        FWatcher = UQorRTL::RunShellThread::RunShellWatched(
            ScriptShell, TRawArguments(QByteArrayList { QFile::encodeName(script) } + FStart.Arguments),
            FStart.TimeoutMs, this);
    } catch (...) {
        // No exception may leave a timer event; the run counts as failed.
        const std::unique_ptr<Exception> error = Exception::FromCurrent();
        AddStdErr(error ? error->Message() : QStringLiteral("Script not started"));
        DoneOnMainThread(TRunShellThread::NoExitCode);
    }
}

// Opens the detail area once when the run takes as long as the limit; it does not stop the script
// itself. Whole seconds are compared, so a limit of 2500 ms counts as 2 seconds.
void TFormRurEvuzoSplashScreen::Timer_CheckTimer()
{
    if (!FRunStarted || FLimitReached || FDone)
        return;
    if (FStartTS.secsTo(QDateTime::currentDateTime()) >= FStart.TimeoutMs / 1000) {
        FLimitReached = true;
        ShowDetail(true);
        // The state is still "running", but the file is written again because the detail area is
        // now visible.
        WriteStatus(QStringLiteral("running"));
    }
}

void TFormRurEvuzoSplashScreen::Btn_DetailClick()
{
    ShowDetail(!Pnl_Detail->isVisible());
}

void TFormRurEvuzoSplashScreen::Btn_ExitClick()
{
    // Comes before the abort, so that callbacks the abort may set off already find the program
    // ending and drop their work.
    TerminateApplication();
    std::shared_ptr<IQorAbortable> abortable;
    {
        QMutexLocker lock(&FAbortableLock);
        // The handle is taken out under the lock but used after it is released. Calling Abort with
        // the lock held could block a runner thread that is in SetAbortable at that moment.
        abortable.swap(FAbortable);
    }
    try {
        if (abortable)
            abortable->Abort();
        // Two short rounds of event handling release runner threads that are waiting in
        // HandToMainThread for the main thread.
        for (int i = 0; i < 2; ++i) {
            QThread::msleep(1);
            QCoreApplication::processEvents();
        }
    } catch (...) {
        // Ending the program goes on.
    }
}

void TFormRurEvuzoSplashScreen::TerminateApplication()
{
    // The flag is set first. The quit call only asks the main loop to end; the waiting for the
    // script's threads is done later in Shutdown.
    FTerminating.store(true);
    QCoreApplication::quit();
}

// Stops the script and returns only when the watcher thread has ended. The main function calls it
// after the event loop, and the destructor calls it again for the case that nobody did.
void TFormRurEvuzoSplashScreen::Shutdown()
{
    FTerminating.store(true);
    std::shared_ptr<IQorAbortable> abortable;
    {
        QMutexLocker lock(&FAbortableLock);
        abortable.swap(FAbortable);
    }
    if (abortable)
        abortable->Abort();
    // The threads call this form; it must outlive them. A run that was just starting hands
    // over its abort object only now: it is aborted as well.
    if (FWatcher) {
        // Waits in steps of 50 ms instead of once without limit, because a runner thread may
        // itself be waiting for the main thread; each pass gives it a chance to go on.
        while (FWatcher && !FWatcher->wait(50)) {
            {
                QMutexLocker lock(&FAbortableLock);
                abortable.swap(FAbortable);
            }
            if (abortable)
                abortable->Abort();
            // Emptied so that the swap in the next pass does not put this object back into
            // FAbortable.
            abortable.reset();
            // Delivers queued calls only, no timers or user input. With FTerminating set the
            // handed-over work is skipped, but its delivery is what wakes the blocked thread.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
        // The watcher frees itself once ended: deliver its pending end and deletion now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // The event loop is over by now in a normal end, so the deferred deletion has to be
        // delivered by hand. The pointer is tested again because the calls just delivered may have
        // removed the watcher.
        if (FWatcher)
            QCoreApplication::sendPostedEvents(FWatcher.data(), QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------------------------------
// Callbacks from the runner's threads.

void TFormRurEvuzoSplashScreen::HandToMainThread(const std::function<void()>& work)
{
    // While the program ends, text and results are dropped, so the calling thread does not block
    // on a main loop that is stopping.
    if (IsTerminated())
        return;
    // A blocking queued call to the thread it is made from would wait for itself for ever, so the
    // work runs directly.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The call blocks until the work is done. That keeps the reference to `work` valid and keeps
    // the chunks sent by one thread in their order.
    QMetaObject::invokeMethod(
        this,
        [this, &work] {
            // Tested a second time, as the ending may have begun between the queuing of the call
            // and its delivery.
            if (FTerminating.load())
                return;
            try {
                work();
            } catch (...) {
                // No exception may leave a call handed to the main loop.
            }
        },
        Qt::BlockingQueuedConnection);
}

void TFormRurEvuzoSplashScreen::OnConsoleStdOut(QObject*, const QString& AText)
{
    HandToMainThread([this, AText] { AddStdOut(AText); });
}

void TFormRurEvuzoSplashScreen::OnConsoleStdErr(QObject*, const QString& AText)
{
    HandToMainThread([this, AText] { AddStdErr(AText); });
}

bool TFormRurEvuzoSplashScreen::IsTerminated()
{
    return FTerminating.load() || QCoreApplication::closingDown();
}

// The lock is needed because the main thread takes the handle out in Btn_ExitClick, Shutdown and
// DoneOnMainThread.
void TFormRurEvuzoSplashScreen::SetAbortable(QObject*, std::shared_ptr<IQorAbortable> AAbortable)
{
    QMutexLocker lock(&FAbortableLock);
    FAbortable = std::move(AAbortable);
}

void TFormRurEvuzoSplashScreen::OnDone(QObject*, quint32 AExitCode, const QString&)
{
    HandToMainThread([this, AExitCode] { DoneOnMainThread(AExitCode); });
}

qint64 TFormRurEvuzoSplashScreen::WriteLog(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel,
    qint64 AParentID, const QString& AFncName, const QString& AContext, const QString& AMessage)
{
    try {
        return TTavrinLog::WriteLog(ASender, ALogType, ALogLevel, AParentID, AFncName, AContext, AMessage);
    } catch (...) {
        return -1; // a log that cannot be written must not stop the launcher
    }
}

// ---------------------------------------------------------------------------------------

void TFormRurEvuzoSplashScreen::AddStdOut(const QString& text)
{
    M_Out->appendPlainText(AsLine(text));
    // A blank chunk still goes into the memo but does not wipe the last readable text from the
    // status bar.
    if (!text.trimmed().isEmpty())
        StBar_Panel1->setText(text.trimmed());
}

// An error opens the detail area by itself. The text goes into both memos, so the output memo
// shows errors in place among the normal lines.
void TFormRurEvuzoSplashScreen::AddStdErr(const QString& text)
{
    ShowDetail(true);
    M_Out->appendPlainText(AsLine(text));
    M_Err->appendPlainText(AsLine(text));
    if (!text.trimmed().isEmpty()) {
        StBar_Panel0->setFixedWidth(500);
        StBar_Panel0->setText(text.trimmed());
    }
}

// Ends the run in one of three ways. A silent install asks whether to exit; a non-zero exit code
// keeps the window open with the details shown; with exit code 0 the launcher ends if the main
// program is running and otherwise stays open.
void TFormRurEvuzoSplashScreen::DoneOnMainThread(quint32 exitCode)
{
    {
        QMutexLocker lock(&FAbortableLock);
        // The script is over, so a later Exit or Shutdown must find nothing to abort.
        FAbortable.reset();
    }
    // Set before any status is written, since WriteStatus leaves the exit code empty until then;
    // it also silences Timer_CheckTimer.
    FDone = true;
    FLastExitCode = exitCode;
    M_Out->appendPlainText(QStringLiteral("<EXIT>"));
    Pnl_Progress->hide();
    // Paints the finished state at once, because the question or the search through the processes
    // follows on this same thread.
    repaint();

    if (FStart.SilentInstall()) {
        // Asked before the status is written, so that the file with "done" already holds the
        // question and the answer.
        if (AskExit()) {
            WriteStatus(QStringLiteral("done"));
            TerminateApplication();
        } else {
            ShowDetail(true);
            WriteStatus(QStringLiteral("done"));
        }
        return;
    }
    if (exitCode != 0) {
        ShowDetail(true);
        WriteStatus(QStringLiteral("done"));
        return;
    }
    const bool mainRunning = IsMainProgramRunning();
    WriteStatus(QStringLiteral("done"));
    if (mainRunning)
        TerminateApplication();
}

// A preset answer replaces the message box, so a run can finish without a user. Any preset text
// other than "yes", such as "y", counts as no.
bool TFormRurEvuzoSplashScreen::AskExit()
{
    FQuestion = QStringLiteral("Installation executed. Exit?");
    bool yes;
    if (!FStart.ExitAnswer.isEmpty())
        yes = FStart.ExitAnswer == QLatin1String("yes");
    else
        yes = QMessageBox::information(this, windowTitle(), FQuestion, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    FAnswer = yes ? QStringLiteral("yes") : QStringLiteral("no");
    return yes;
}

void TFormRurEvuzoSplashScreen::ShowDetail(bool show, bool force)
{
    // Nothing to do when the panel is already in the wanted state; this also keeps each further
    // error line from moving the window back to the centre.
    if (!force && Pnl_Detail->isVisible() == show && FTag != 0 && isVisible())
        return;
    if (show) {
        // The collapsed form has a fixed height, so the limits must be lifted before resizing or
        // the window could not grow.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        Pnl_Detail->show();
        // QRect::bottom() is the last row inside the button, hence the + 1 to reach its lower
        // edge.
        const int height = Btn_Detail->geometry().bottom() + 1 + StatusBarHeight + FCollapsed_Height + 2;
        resize(FCollapsed_Width == 0 ? ExpandedWidth : width(), height);
    } else {
        // The height has to be read before the panel is hidden, as the next unfolding computes the
        // window height from it.
        if (Pnl_Detail->isVisible())
            FCollapsed_Height = Pnl_Detail->height();
        Pnl_Detail->hide();
        const int height = TopHeight + StatusBarHeight + 2;
        // Equal minimum and maximum fix the height at 86 pixels, while the width stays free.
        setMinimumHeight(height);
        setMaximumHeight(height);
        resize(FCollapsed_Width == 0 ? CollapsedWidth : width(), height);
    }
    if (layout())
        layout()->activate();
    CenterOnScreen();
    repaint();
}

void TFormRurEvuzoSplashScreen::CenterOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Adding the screen's left and top keeps the form on its own monitor. On a 1920 x 1080 screen
    // at 0, 0 the collapsed form of 640 x 86 goes to 640, 497.
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// ---------------------------------------------------------------------------------------

QString TFormRurEvuzoSplashScreen::LauncherFolder()
{
    return UQorRtl::Utils::ExecutablePath();
}

QString TFormRurEvuzoSplashScreen::MainProgramPath()
{
    // The main program lies two folders above the launcher: from /a/b/c the result is
    // /a/TavrinERP.
    return QDir::cleanPath(QDir(LauncherFolder()).filePath(QStringLiteral("../../") + MainProgramName));
}

bool TFormRurEvuzoSplashScreen::IsMainProgramRunning()
{
    const QFileInfo expected(MainProgramPath());
    // A link or a second name of the same folder leads to the same canonical path. Only the
    // installation's own main program counts, never a program of the same name elsewhere.
    const QString wanted = expected.exists() ? expected.canonicalFilePath() : QDir::cleanPath(expected.absoluteFilePath());
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        processes.next();
        bool numeric = false;
        // Under /proc the folders of processes are named by their number; everything else there is
        // passed over.
        processes.fileName().toLongLong(&numeric);
        if (!numeric)
            continue;
        // Unreadable entries (other users' processes, ended ones) count as not running.
        const QString target = QFileInfo(processes.filePath() + QStringLiteral("/exe")).symLinkTarget();
        if (target.isEmpty())
            continue;
        // The plain comparison comes first; the canonical path then catches a target reached
        // through links. It is empty for a file that no longer exists and so cannot match.
        if (QDir::cleanPath(target) == wanted || QFileInfo(target).canonicalFilePath() == wanted)
            return true;
    }
    return false;
}

// Writes a snapshot of the form as name=value lines, when a status file was asked for. The state
// is "starting", "running" or "done".
void TFormRurEvuzoSplashScreen::WriteStatus(const QString& state)
{
    if (FStart.StatusFile.isEmpty())
        return;
    // Splitting gives at least one element even for an empty memo, so a last line exists.
    // DoneOnMainThread appends <EXIT>, so a status written right after that shows it as the last
    // line.
    const QStringList lines = M_Out->toPlainText().split(QLatin1Char('\n'));
    QString text;
    text += QStringLiteral("state=") + state + QLatin1Char('\n');
    text += QStringLiteral("exit_code=") + (FDone ? QString::number(FLastExitCode) : QString()) + QLatin1Char('\n');
    text += QStringLiteral("form_visible=") + QString::number(isVisible() ? 1 : 0) + QLatin1Char('\n');
    text += QStringLiteral("detail_visible=") + QString::number(Pnl_Detail->isVisible() ? 1 : 0) + QLatin1Char('\n');
    text += QStringLiteral("progress_visible=") + QString::number(Pnl_Progress->isVisible() ? 1 : 0) + QLatin1Char('\n');
    text += QStringLiteral("last_output_line=") + lines.value(lines.size() - 1) + QLatin1Char('\n');
    text += QStringLiteral("status_error=") + StBar_Panel0->text() + QLatin1Char('\n');
    text += QStringLiteral("question=") + FQuestion + QLatin1Char('\n');
    text += QStringLiteral("answer=") + FAnswer + QLatin1Char('\n');
    // QSaveFile replaces the target only on commit, so a reader polling the file sees the old or
    // the new content but no half-written one. If it cannot be opened, the launcher goes on
    // without it.
    QSaveFile file(FStart.StatusFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}
