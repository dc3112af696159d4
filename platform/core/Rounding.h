#pragma once
// Rounding as the system's stored geometry and distances expect it: to the nearest
// integer, halves to the even neighbour (banker's rounding). qRound rounds halves away
// from zero and would place boxes and pick attachment points one pixel off.
#include <QtGlobal>
#include <cmath>

namespace QorMath {

inline qint64 Round(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return qint64(floor) + 1;
    if (diff < 0.5)
        return qint64(floor);
    const qint64 low = qint64(floor);
    return (low % 2 == 0) ? low : low + 1;
}

} // namespace QorMath
