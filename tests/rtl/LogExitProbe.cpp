// Logs in main and then from the destructor of a global object, which runs after the
// program's own thread-local and function-local objects are gone.
#include "rtl/ULogHelper.h"

#include <QString>

namespace {

struct LogsWhenDestroyed
{
    ~LogsWhenDestroyed()
    {
        for (int i = 0; i < 3; ++i)
            TTavrinLog::Warning(QStringLiteral("from a global's destructor"));
    }
};

LogsWhenDestroyed logsAtExit;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
    return TTavrinLog::Warning(QStringLiteral("in main")) ? 0 : 1;
}
