// The script runner: python3 as a child process with an argument list.
#include "outside/Fendril280/UTavrinPython.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// True once the process is gone (or ended and not reaped yet).
bool ProcessEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.size() < close + 3 || text.at(close + 2) == 'Z' || text.at(close + 2) == 'X';
}

const QString kAwkward = QStringLiteral("He said \"hi\" and 'bye' \\ $HOME `id`; rm -rf / \n\tÄÖÜ € \x01 end");
}

TEST(TavrinPython, ArgumentsReachTheScriptUnchanged)
{
    TTavrinPython py;
    ASSERT_TRUE(py.Execute("import sys\nsys.stdout.write(sys.argv[1])", {kAwkward})) << py.Output().toStdString();
    EXPECT_EQ(py.StdOut(), kAwkward);
    EXPECT_EQ(py.ExitCode(), 0);
    EXPECT_FALSE(py.TimedOut());
}

TEST(TavrinPython, EscapedStringIsTheSameTextInPython)
{
    TTavrinPython py;
    const QString script = "# -*- coding: utf-8 -*-\nimport sys\nVALUE = " + EscapePythonString(kAwkward)
        + "\nsys.stdout.write(VALUE)\n";
    ASSERT_TRUE(py.Execute(script)) << py.Output().toStdString();
    EXPECT_EQ(py.StdOut(), kAwkward);
    EXPECT_EQ(EscapePythonString("it's"), "'it\\'s'");
    EXPECT_EQ(EscapePythonString(""), "''");
}

TEST(TavrinPython, FailuresAreReportedWithTheirOutput)
{
    TTavrinPython py;
    EXPECT_FALSE(py.Execute("import sys\nprint('teil')\nsys.stderr.write('kaputt')\nsys.exit(3)"));
    EXPECT_EQ(py.ExitCode(), 3);
    EXPECT_EQ(py.Output(), "teil\nkaputt");

    EXPECT_TRUE(py.CheckExecute("x = 1\nprint(x)"));
    EXPECT_FALSE(py.CheckExecute("def f(:\n  pass"));
    EXPECT_TRUE(py.Output().contains("SyntaxError")) << py.Output().toStdString();

    py.Interpreter = "python3-gibt-es-nicht";
    EXPECT_FALSE(py.Execute("print(1)"));
    EXPECT_FALSE(py.Output().isEmpty());
}

TEST(TavrinPython, ScriptBeyondTheTimeLimitIsEndedWithItsChildren)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("child.pid");
    TTavrinPython py;
    // The limit and the group belong to the runner, not to the language: a shell starts in a
    // fraction of the time the interpreter needs on a loaded machine, so the script surely
    // starts its child and writes the child's pid (first thing) well within the limit.
    py.Interpreter = "/bin/sh";
    py.TimeLimitMs = 2000;
    const QString script = "sleep 300 &\n"
                           "echo $! > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n"
                           "printf begonnen\n"
                           "wait\n";
    EXPECT_FALSE(py.Execute(script, {pidFile}));
    EXPECT_TRUE(py.TimedOut());
    EXPECT_EQ(py.ExitCode(), -1);
    EXPECT_EQ(py.StdOut(), "begonnen"); // what it printed before the limit is kept
    EXPECT_TRUE(py.StdErr().contains("Zeitlimit von 2000 ms")) << py.StdErr().toStdString();

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the script did not get to start its child within the limit";
    const qint64 child = file.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    const QDeadlineTimer deadline(60000);
    while (!ProcessEnded(child) && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(ProcessEnded(child)) << "the script's child outlived the limit";
}
