/*
 * Supplies the window's statement for the type list and a plain text test that finds upper-case
 * WHERE, ORDER or GROUP in a query.
 */
#include "System/UStandardF2.h"

namespace UStandardF2 {

QString DrsTypeStatement()
{
    return QStringLiteral("SELECT drs_type FROM (SELECT NULL::varchar AS drs_type UNION SELECT DISTINCT drs_type FROM datarowstate) x\n"
                          " ORDER BY drs_type NULLS FIRST");
}

bool QueryHasClauses(const QString& query)
{
    return query.contains(QLatin1String("WHERE")) || query.contains(QLatin1String("ORDER"))
        || query.contains(QLatin1String("GROUP"));
}

} // namespace UStandardF2
