/*
 * Writes Python source to a temporary file, has a separate interpreter process parse or run it,
 * and keeps the outcome of the latest run in the object. CheckExecute and Execute both create that
 * file through WriteScript and hand an argument list to Run, which blocks until the process ends
 * or its time is up. Run resets the result fields first, so they describe one run at a time.
 * EscapePythonString stands apart and prepares values for insertion into script text.
 */
#include "outside/Fendril280/UTavrinPython.h"

#include "outside/Gorvath280/DM1.h"
#include "rtl/UQorRtl.Exception.h"

#include <QProcess>
#include <QDir>
#include <QTemporaryFile>
#include <memory>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

Hook<bool(QObject*, const QString&, const QString&, QVariant&, bool)> TTavrinPython::_GetValueFromEdit;
Hook<void(TQorQuery2*, QObject*, const QString&, bool, bool)> TTavrinPython::_FillQueryParamsWithFormValues;

// Each character is handled once, so a backslash added for one is not escaped again: the text it's
// becomes 'it\'s', outer quotes included.
QString EscapePythonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7f || ch.category() == QChar::Other_Surrogate
                || ch.unicode() == 0x2028 || ch.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += u'\'';
    return out;
}

namespace {

// Python reads the script from a file of its own, so the text never passes a command line.
std::unique_ptr<QTemporaryFile> WriteScript(const QString& script)
{
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/TavrinPython_XXXXXX.py"));
    if (!file->open())
        throw EQorException(QStringLiteral("TTavrinPython: Skriptdatei kann nicht angelegt werden: ") + file->errorString());
    const QByteArray bytes = script.toUtf8();
    // A short write or failed flush must raise here, otherwise the interpreter would read a
    // truncated script.
    if (file->write(bytes) != bytes.size() || !file->flush())
        throw EQorException(QStringLiteral("TTavrinPython: Skriptdatei kann nicht geschrieben werden: ") + file->errorString());
    // Closing keeps the file on disk; it is deleted when the returned owner is destroyed, so
    // callers hold it until Run returns.
    file->close();
    return file;
}

} // namespace

TTavrinPython::TTavrinPython(QObject* form, QObject* owner)
    : QObject(owner)
    , m_form(form)
{
}

TTavrinPython::~TTavrinPython() = default;

bool TTavrinPython::CheckExecute(const QString& script)
{
    const auto file = WriteScript(script);
    // After -c the file name arrives as sys.argv[1]. A syntax error makes ast.parse raise, Python
    // exits with a nonzero code, and Run returns false.
    return Run({QStringLiteral("-c"),
                QStringLiteral("import ast, sys\n"
                               "with open(sys.argv[1], encoding='utf-8') as f:\n"
                               "    ast.parse(f.read(), sys.argv[1])\n"),
                file->fileName()},
               {});
}

bool TTavrinPython::Execute(const QString& script, const QStringList& arguments)
{
    const auto file = WriteScript(script);
    return Run(QStringList{file->fileName()} + arguments, {});
}

bool TTavrinPython::Run(const QStringList& arguments, const QByteArray& input)
{
    m_output.clear();
    m_stdout.clear();
    m_stderr.clear();
    m_exitCode = -1;
    m_timedOut = false;

    QProcess process;
    // Its own process group, so that a script that started children is ended with them.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(Interpreter, arguments);
    if (!process.waitForStarted()) {
        m_stderr = QStringLiteral("%1 konnte nicht gestartet werden: %2").arg(Interpreter, process.errorString());
        m_output = m_stderr;
        TDM1::LogEvent(QStringLiteral("TTavrinPython: ") + m_stderr);
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // Signals end of input, so a script reading standard input does not wait for the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(TimeLimitMs)) {
        m_timedOut = true;
        const qint64 pid = process.processId();
        // A negative pid addresses the whole process group set up above; process.kill() still
        // reaches the child itself if that group does not exist.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(5000);
    }
    m_stdout = QString::fromUtf8(process.readAllStandardOutput());
    m_stderr = QString::fromUtf8(process.readAllStandardError());
    if (m_timedOut)
        m_stderr += QStringLiteral("\nTTavrinPython: Zeitlimit von %1 ms überschritten, Skript beendet").arg(TimeLimitMs);
    // A crash or timeout yields -1, so neither can pass for success.
    m_exitCode = process.exitStatus() == QProcess::NormalExit && !m_timedOut ? process.exitCode() : -1;
    m_output = m_stdout;
    if (!m_stderr.isEmpty())
        m_output += (m_output.isEmpty() || m_output.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + m_stderr;
    return m_exitCode == 0;
}
