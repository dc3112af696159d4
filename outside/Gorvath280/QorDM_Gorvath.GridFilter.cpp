// The cached stored grid filters of the system data module.
#include "outside/Gorvath280/QorDM_Gorvath.h"

const QString TQorDM_Gorvath::GridFilterItemType = QStringLiteral("GridFilter");

namespace {

// Global rows before the employee's own within a form and save name: the filter menu and
// the filter tabs rely on that order.
const char* const kGridFilterSql =
    "SELECT il_group, il_item, gridfilter.*\n"
    "FROM gridfilter JOIN itemlist ON il_id = gf_item\n"
    "WHERE il_type = :type AND (gf_minr IS NULL OR gf_minr = :minr::integer)\n"
    "ORDER BY lower(il_group), lower(il_item), gf_minr IS NOT NULL, gf_id";

} // namespace

TItemListQueryShape TQorDM_Gorvath::GridFilterShape()
{
    return {QStringLiteral("qryGridFilter"), kGridFilterSql, QStringLiteral("gridfilter"), QStringLiteral("gf_id"),
            QStringLiteral("gf_item"), GridFilterItemType};
}

TQorQuery2& TQorDM_Gorvath::GridFilter(int miNr)
{
    QMutexLocker guard(&m_lock);
    return m_gridFilter.Get(this, miNr);
}
