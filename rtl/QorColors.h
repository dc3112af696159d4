#pragma once
#include "QorRtlExport.h"
// The system's own colour names ("QorRed", "QorInfoBk", ...): marker columns and stored
// colour texts use them in place of numbers. Values are blue-green-red integers.
#include <QString>
#include <QList>
#include <optional>

namespace QorColors {

struct TQorColorEntry {
    const char* name;
    qint32 value;
};

// The 15 entries in their fixed order.
QORRTL_EXPORT const QList<TQorColorEntry>& Entries();
// The value of a name (letter case ignored), or nothing.
QORRTL_EXPORT std::optional<qint32> FindValue(const QString& name);
// The name of a value, or an empty string.
QORRTL_EXPORT QString FindName(qint32 value);

// The info-background colour: a row marked with it keeps the window text colour.
inline constexpr qint32 QorInfoBk = 0x7CC7FC;

} // namespace QorColors
