#pragma once
#include "Vinterra280Export.h"
// The planning board's data source unit.
#include <QDateTime>
#include <QString>

namespace UPlantafel::DataSource {

// "<prefix>_<suffix>_<yyyy_mm_dd_hh_nn_ss_zzz>_<address in hex>": the component name of
// an internal data set or provider; address is that of the variable that will hold it.
VINTERRA280_EXPORT QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address);
VINTERRA280_EXPORT QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address,
                                const QDateTime& now);

} // namespace UPlantafel::DataSource
