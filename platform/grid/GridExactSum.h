#pragma once
#include "QorPlatformGridExport.h"
// An exact running sum of numbers of any stored kind (integers, doubles, exact decimals).
// Sums of money must match what the server would add up, so nothing is added as a binary
// double: a double counts with its shortest decimal text (0.1 is 0.1), decimals with all
// their digits. The common case (up to 18 digits after the point, 38 digits in all) adds
// in a 128-bit integer; beyond that the sum continues as a TDecimal.
#include "platform/core/Decimal.h"

#include <QVariant>

class QORPLATFORMGRID_EXPORT TGridExactSum
{
public:
    // Adds a value; false (and nothing added) for a null or a value that is no number.
    bool Add(const QVariant& value);
    void AddDecimal(const TDecimal& value);
    void AddInteger(qint64 value);
    void AddDouble(double value);

    qint64 Count() const { return m_count; }
    TDecimal Sum() const;
    // Sum / Count with `scale` digits after the point; nothing without values.
    std::optional<TDecimal> Average(int scale) const;

private:
    void AddScaled(__int128 coefficient, int scale);
    void Spill();

    __int128 m_coefficient = 0;
    int m_scale = 0;
    bool m_spilled = false;   // the running value moved into m_decimal
    TDecimal m_decimal;
    qint64 m_count = 0;
};
