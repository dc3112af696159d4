/*
 * Writes the year without its sign and marks it behind the day: 15 March of year -44 gives
 * "0044-03-15 BC".
 */
#include "platform/core/DateText.h"

#include <cstdlib>

QString DateText::ServerForm(const QDate& date)
{
    const int year = date.year(); // QDate has no year 0: -1 is 1 BC
    return QStringLiteral("%1-%2-%3%4")
        .arg(std::abs(year), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(year < 0 ? QStringLiteral(" BC") : QString());
}
