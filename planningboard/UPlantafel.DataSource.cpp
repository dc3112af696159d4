#include "planningboard/UPlantafel.DataSource.h"

namespace UPlantafel::DataSource {

QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address)
{
    return MakeUniqueComponentName(prefix, suffix, address, QDateTime::currentDateTime());
}

QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address,
                                const QDateTime& now)
{
    // Pointers print as upper-case hexadecimal, zero-padded to the pointer's width.
    const QString hex = QStringLiteral("%1")
                            .arg(quintptr(address), int(sizeof(void*) * 2), 16, QLatin1Char('0'))
                            .toUpper();
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix, suffix, now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz")), hex);
}

} // namespace UPlantafel::DataSource
