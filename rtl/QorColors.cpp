/*
 * Holds a fixed table of named colours and searches it in both directions. Both lookups go through
 * Entries, whose list is built on the first call and then shared.
 */
#include "rtl/QorColors.h"

namespace QorColors {

const QList<TQorColorEntry>& Entries()
{
    static const QList<TQorColorEntry> entries = {
        {"QorRed", 0x8080FF},
        {"QorDarkRed", 0x0000C0},
        {"QorBrown", 0x4080C0},
        {"QorOrange", 0x80C0FF},
        {"QorDarkOrange", 0x0080FF},
        {"QorYellow", 0x80FFFF},
        {"QorGreen", 0x80FF80},
        {"QorBlue", 0xFFC080},
        {"QorLightBlue", 0xFFE8C8},
        {"QorMidBlue", 0xF0B060},
        {"QorDarkBlue", 0xA04000},
        {"QorGray", 0xC8C8C8},
        {"QorInfoBk", QorInfoBk},
        {"QorInfoBkGreen", 0xC8F0C8},
        {"QorStyleRed", 0x6060E0},
    };
    return entries;
}

std::optional<qint32> FindValue(const QString& name)
{
    // Names are compared whole, so "qorred" finds 0x8080FF while "Red" finds nothing.
    for (const TQorColorEntry& e : Entries())
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.value;
    return std::nullopt;
}

// Needs an exact value: 0x0000C0 gives "QorDarkRed", a neighbouring shade an empty string.
QString FindName(qint32 value)
{
    for (const TQorColorEntry& e : Entries())
        if (e.value == value)
            return QString::fromLatin1(e.name);
    return {};
}

} // namespace QorColors
