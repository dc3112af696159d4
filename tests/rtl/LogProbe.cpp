// Writes one warning into the log folder given as the only argument.
#include "rtl/ULogHelper.h"

#include <QString>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TTavrinLog::FCSVLogPathOverride = [folder] { return folder; };
    return TTavrinLog::Warning(QStringLiteral("probe")) ? 0 : 1;
}
