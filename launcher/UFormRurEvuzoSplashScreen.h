#pragma once
// The launcher's splash form: runs the start-up script that lies next to the program,
// shows its output, and ends the launcher once the main program is running.
#include "rtl/UQorInterfaces.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class TRunShellWatchedThread;

// How the launcher was started, and the settings tests may inject.
struct TRurEvuzoStart
{
    // The program's own arguments, passed on to the script unchanged (as bytes: they need
    // not be valid text).
    QByteArrayList Arguments;
    // The script's run limit in milliseconds.
    int TimeoutMs = 120000;
    // Test seam: answers the exit question without showing it ("yes"/"no"); empty shows it.
    QString ExitAnswer;
    // Test seam: file that receives the form's state after every step; empty writes none.
    QString StatusFile;

    bool SilentInstall() const;
    static TRurEvuzoStart FromEnvironment(QByteArrayList arguments);
};

// The script's run limit.
inline constexpr int RurEvuzoTimeout = 120000;

class TFormRurEvuzoSplashScreen final : public QWidget, public IQorRunThreadCallback
{
    Q_OBJECT

public:
    explicit TFormRurEvuzoSplashScreen(TRurEvuzoStart start, QWidget* parent = nullptr);
    ~TFormRurEvuzoSplashScreen() override;

    // Stops callbacks, aborts a running script and waits for its threads; call before the
    // form is freed.
    void Shutdown();

    // Folder of the launcher's executable; the scripts lie there.
    static QString LauncherFolder();
    // The main program two folders above the launcher's folder.
    static QString MainProgramPath();
    // True when a process runs the main program (compared by canonical path; by file name
    // when the main program is not found where expected).
    static bool IsMainProgramRunning();

    // IQorRunThreadCallback, called from worker threads.
    void OnConsoleStdOut(QObject* Sender, const QString& AText) override;
    void OnConsoleStdErr(QObject* Sender, const QString& AText) override;
    bool IsTerminated() override;
    void SetAbortable(QObject* Sender, std::shared_ptr<IQorAbortable> AAbortable) override;
    void OnDone(QObject* Sender, quint32 AExitCode, const QString& AOutput) override;
    qint64 WriteLog(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel, qint64 AParentID,
        const QString& AFncName, const QString& AContext, const QString& AMessage) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Closing the window (the form offers no close button) ends the program like Exit.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void FormShow();
    void Timer_StartTimer();
    void Timer_CheckTimer();
    void Btn_DetailClick();
    void Btn_ExitClick();
    void AddStdOut(const QString& text);
    void AddStdErr(const QString& text);
    void DoneOnMainThread(quint32 exitCode);
    void ShowDetail(bool show, bool force = false);
    void CenterOnScreen();
    void TerminateApplication();
    bool AskExit();
    // Runs work on the main thread and waits for it, unless the application is terminating.
    void HandToMainThread(const std::function<void()>& work);
    void WriteStatus(const QString& state);

    TRurEvuzoStart FStart;
    QDateTime FStartTS;
    mutable QMutex FAbortableLock;
    std::shared_ptr<IQorAbortable> FAbortable;
    int FCollapsed_Height = 357;
    int FCollapsed_Width = 0;
    int FTag = 0;
    bool FRunStarted = false;
    bool FLimitReached = false;
    std::atomic<bool> FTerminating { false };
    QPointer<TRunShellWatchedThread> FWatcher;
    quint32 FLastExitCode = 0;
    bool FDone = false;
    QString FQuestion;
    QString FAnswer;

    QWidget* Pnl_Top = nullptr;
    QLabel* Img_Splash = nullptr;
    QPushButton* Btn_Detail = nullptr;
    QWidget* Pnl_Progress = nullptr;
    QLabel* L_Progress = nullptr;
    QProgressBar* Progress = nullptr;
    QWidget* Pnl_Detail = nullptr;
    QSplitter* Spl = nullptr;
    QGroupBox* GrpBx_Out = nullptr;
    QPlainTextEdit* M_Out = nullptr;
    QGroupBox* GrpBx_Err = nullptr;
    QPlainTextEdit* M_Err = nullptr;
    QPushButton* Btn_Exit = nullptr;
    QWidget* StBar = nullptr;
    QLabel* StBar_Panel0 = nullptr;
    QLabel* StBar_Panel1 = nullptr;
    QTimer* Timer_Start = nullptr;
    QTimer* Timer_Check = nullptr;
};
