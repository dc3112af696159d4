#pragma once
#include "QorPlatformCoreExport.h"
// A date as PostgreSQL writes it (DateStyle ISO): at least four year digits, more after
// 9999, and " BC" behind years before 1. Fields show it, parameters and literals send it,
// and the server reads it back as the same date.
#include <QDate>
#include <QString>

namespace DateText {
QORPLATFORMCORE_EXPORT QString ServerForm(const QDate& date);
}
