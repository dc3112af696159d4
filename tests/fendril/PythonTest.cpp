// The script runner: python3 as a child process with an argument list.
#include "outside/Fendril280/UTavrinPython.h"

#include <gtest/gtest.h>

namespace {
const QString kAwkward = QStringLiteral("He said \"hi\" and 'bye' \\ $HOME `id`; rm -rf / \n\tÄÖÜ € \x01 end");
}

TEST(TavrinPython, ArgumentsReachTheScriptUnchanged)
{
    TTavrinPython py;
    ASSERT_TRUE(py.Execute("import sys\nsys.stdout.write(sys.argv[1])", {kAwkward})) << py.Output().toStdString();
    EXPECT_EQ(py.StdOut(), kAwkward);
    EXPECT_EQ(py.ExitCode(), 0);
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
