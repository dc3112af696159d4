#pragma once
#include "Brevant280Export.h"
// Starting other programs and documents, waiting for them while the forms keep
// painting, capturing a program's output into a log window, opening web and mail
// addresses, a wait that keeps the user interface alive, and two file helpers.
//
// Programs start with a program and an argument list, never through a shell string, and
// run in their own process group.
#include <QFlags>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

class QPlainTextEdit;
class QWidget;

namespace TavrinUtils {

enum TExecuteOption {
    eoWaitForInputIdle = 1, // return as soon as the program started, do not wait for its end
    eoRunAsAdmin = 2,       // start with administrator rights
    eoNoWait = 4,
    eoNoConsole = 8,        // no console window (nothing to do on Linux)
};
Q_DECLARE_FLAGS(TExecuteOptions, TExecuteOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TExecuteOptions)

// What is actually started for a file: a program as it stands, a document through the
// desktop's opener, an administrator start through pkexec.
struct TStartCommand
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
};
BREVANT280_EXPORT TStartCommand BuildStartCommand(const QString& fileName, const QStringList& parameters, TExecuteOptions options);

// How long a background thread waits for a started program before giving up on it (and
// ending its process group). Three minutes; tests shorten it.
extern BREVANT280_EXPORT int BackgroundWaitLimitMs;

// Starts the file and, unless eoNoWait or eoWaitForInputIdle, waits for its end: on the
// main thread with a waiting dialog whose Abort button ends the wait (the program runs
// on), while the other forms only repaint. Returns the exit code, -1 when not waited or
// when the program crashed.
BREVANT280_EXPORT int DoExecuteAndWait(const QString& fileName, const QStringList& parameters, TExecuteOptions startParams);

// Forwards to the database layer's DoExecute; the parent window and the verb have no
// meaning on Linux.
void DoExecute(QWidget* parentWindow, const QString& fileName, const QString& parameter, const QString& operation,
               bool doShowError);

// Opens a file with the desktop's opener, without waiting or error display.
void SimpleExecute(const QString& fileName);

// Starts the program detached (from the application folder with withExePath) and returns
// its process id.
BREVANT280_EXPORT qint64 Execute(const QString& fileName, const QStringList& params, bool withExePath);

struct TExecResult
{
    QWidget* LogForm = nullptr;         // the log window, owned by the main form
    QPlainTextEdit* LogMemo = nullptr;  // its log
    int PyExitCode = -1;
};
// Runs the program with its output captured into a new log window.
BREVANT280_EXPORT TExecResult Execute(const QString& fileName, const QStringList& params, bool withExePath, bool visible,
                    bool resultIsUTF8);

// Runs the program, appends its standard and error output to log as it arrives, and
// returns the exit code (-1 when it could not start or crashed).
BREVANT280_EXPORT int TriggerProcessWithPipe(const QString& program, const QStringList& arguments, QPlainTextEdit* log,
                           bool resultIsUTF8);

// Decodes a child's output chunk by chunk: a character split between chunks is held back
// until the next chunk completes it.
class BREVANT280_EXPORT TOutputDecoder
{
public:
    explicit TOutputDecoder(bool utf8);
    QString Feed(const QByteArray& chunk);

private:
    QStringDecoder m_decoder;
};

// Waits the given time while the application keeps processing its events; ends early
// when the application terminates.
void Delay(int milliseconds);

// True when the file exists and cannot be opened for writing or is locked by another.
BREVANT280_EXPORT bool IsFileInUse(const QString& fileName);
// fileName when free, else name~2.ext, name~3.ext, ... the first that is free.
BREVANT280_EXPORT QString CreateUnusedFileName(const QString& fileName);

// Opens an http, https or mailto address; false (and nothing opened) for any other.
BREVANT280_EXPORT bool GOTO_WWW(const QString& url);
// The mailto address with percent-encoded subject and body.
QUrl MailToUrl(const QString& address, const QString& subject, const QString& body);
BREVANT280_EXPORT void EMAIL_TO(const QString& address, const QString& subject, const QString& body);
void PHONE_TO(const QString& number);

} // namespace TavrinUtils
