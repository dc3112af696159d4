// The shared test main turns a modal window that no test answers into a failure
// instead of a test program that hangs until CTest kills it.
#include "tests/support/ModalWatch.h"

#include <QDialog>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Keeps the grace period short for one test and puts the normal one back after it.
class ShortModalGrace
{
public:
    explicit ShortModalGrace(int graceMs)
        : m_saved(QorTestSupport::UnansweredModalGraceMs())
    {
        QorTestSupport::SetUnansweredModalGraceMs(graceMs);
    }
    ~ShortModalGrace() { QorTestSupport::SetUnansweredModalGraceMs(m_saved); }

private:
    int m_saved;
};

} // namespace

TEST(TestSupport, UnansweredModalWindowFailsTheTestInsteadOfHanging)
{
    const ShortModalGrace grace(100);
    EXPECT_NONFATAL_FAILURE(
        {
            QDialog dialog;
            dialog.setWindowTitle(QStringLiteral("Frage"));
            dialog.exec();
        },
        "unanswered modal window was left open: \"Frage\"");
}
