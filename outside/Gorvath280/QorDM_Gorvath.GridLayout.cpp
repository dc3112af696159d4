// The cached stored layouts of the system data module.
#include "outside/Gorvath280/QorDM_Gorvath.h"

const QString TQorDM_Gorvath::GridLayoutItemType = QStringLiteral("GridLayout");

namespace {

// Rows for everybody before the employee's own within a form and name, so that a walk
// over the rows meets the global layout first.
const char* const kGridLayoutSql =
    "SELECT il_group, il_item, gridlayout.*\n"
    "FROM gridlayout JOIN itemlist ON il_id = gl_item\n"
    "WHERE il_type = :type AND (gl_minr IS NULL OR gl_minr = :minr::integer)\n"
    "ORDER BY lower(il_group), lower(il_item), gl_minr IS NOT NULL, gl_detailview NULLS FIRST, gl_id";

} // namespace

TItemListQueryShape TQorDM_Gorvath::GridLayoutShape()
{
    return {QStringLiteral("qryGridLayout"), kGridLayoutSql, QStringLiteral("gridlayout"), QStringLiteral("gl_id"),
            QStringLiteral("gl_item"), GridLayoutItemType};
}

TQorQuery2& TQorDM_Gorvath::GridLayout(int miNr)
{
    QMutexLocker guard(&m_lock);
    return m_gridLayout.Get(this, miNr);
}
