#pragma once
#include "Fendril280Export.h"
// The script runner: runs a Python script with the `python3` interpreter as a child process
// (program and argument list, never a shell command line) and keeps what it printed.
#include "platform/core/Hook.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TQorQuery2;

// A Python string literal for the text, quotes included: the text survives any character
// (quotes, backslashes, line breaks, control characters) when the literal is put into a script.
FENDRIL280_EXPORT QString EscapePythonString(const QString& text);

class FENDRIL280_EXPORT TTavrinPython : public QObject
{
    Q_OBJECT

public:
    // `form`: the form whose values scripts may ask for (through the hooks below).
    explicit TTavrinPython(QObject* form = nullptr, QObject* owner = nullptr);
    ~TTavrinPython() override;

    QObject* Form() const { return m_form; }

    // The interpreter (a program name looked up in PATH, or a full path).
    QString Interpreter = QStringLiteral("python3");
    // Longest run in milliseconds before the script is ended (with its child processes).
    int TimeLimitMs = 120000;

    // Checks the script's syntax without running it; the error is in Output() when false.
    bool CheckExecute(const QString& script);
    // Runs the script with the arguments (sys.argv[1:]); true when it ended with exit code 0.
    bool Execute(const QString& script, const QStringList& arguments = {});

    // What the last run printed: standard output followed by its error output.
    QString Output() const { return m_output; }
    QString StdOut() const { return m_stdout; }
    QString StdErr() const { return m_stderr; }
    int ExitCode() const { return m_exitCode; }
    bool TimedOut() const { return m_timedOut; }

    // Filled by the form foundation: a value of a form's edit (FrameOrForm, EditName,
    // SubName, Value, IncludeParamsIfEmpty) and the parameters of a query from a form.
    static Hook<bool(QObject* frameOrForm, const QString& editName, const QString& subName, QVariant& value,
                              bool includeParamsIfEmpty)>
        _GetValueFromEdit;
    static Hook<void(TQorQuery2* query, QObject* component, const QString& debugInfo, bool addPercent,
                              bool overrideValues)>
        _FillQueryParamsWithFormValues;

private:
    bool Run(const QStringList& arguments, const QByteArray& input);

    QObject* m_form;
    QString m_output;
    QString m_stdout;
    QString m_stderr;
    int m_exitCode = -1;
    bool m_timedOut = false;
};
