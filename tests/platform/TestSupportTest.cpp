// The shared test main turns a modal window that no test answers into a failure
// instead of a test program that hangs until CTest kills it.
#include <QDialog>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(TestSupport, UnansweredModalWindowFailsTheTestInsteadOfHanging)
{
    EXPECT_NONFATAL_FAILURE(
        {
            QDialog dialog;
            dialog.setWindowTitle(QStringLiteral("Frage"));
            dialog.exec();
        },
        "unanswered modal window was left open: \"Frage\"");
}
