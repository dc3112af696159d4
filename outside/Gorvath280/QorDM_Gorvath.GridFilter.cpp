// The cached stored grid filters of the system data module.
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"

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

void TQorDM_Gorvath::DropGridFilter()
{
    // Called with m_lock held; a pending change is given up, as a reload would lose it anyway.
    if (m_gridFilter && m_gridFilter->Active()) {
        if (m_gridFilter->State() == dsEdit || m_gridFilter->State() == dsInsert)
            m_gridFilter->Cancel();
        m_gridFilter->Close();
    }
    m_gridFilterStale = true;
}

TQorQuery2& TQorDM_Gorvath::GridFilter(int miNr)
{
    QMutexLocker guard(&m_lock);
    if (!DM1)
        throw Exception(QStringLiteral("Keine Datenbankverbindung (DM1 fehlt)"));
    if (!m_gridFilter) {
        auto* q = new TQorQuery2(this);
        q->setObjectName(QStringLiteral("qryGridFilter"));
        q->SetQorConnection(&DM1->GetConnection());
        q->SetSQL(QString::fromLatin1(kGridFilterSql));
        q->SetUpdatingTable(QStringLiteral("gridfilter"));
        q->SetKeyFields(QStringLiteral("gf_id"));
        // The item-list row of a new filter is found (or made) by the database from the
        // form and save name the caller filled in; gf_id comes back from the insert.
        q->BeforePost = [q](TDataSet&) {
            if (q->State() != dsInsert)
                return;
            TQorDatabase& db = q->QorConnection()->GetQorDatabase();
            const QVariant group = q->FieldValue(QStringLiteral("il_group"));
            if (group.isNull() || group.toString().isEmpty())
                throw Exception(QStringLiteral("gridfilter: il_group fehlt"));
            q->SetFieldValue(QStringLiteral("gf_item"),
                             db.LoadInt(QStringLiteral("SELECT itemlist_getitem(:type, :group, :item)"),
                                        {GridFilterItemType, group.toString(), q->FieldValue(QStringLiteral("il_item"))}));
        };
        m_gridFilter = q;
    }
    const int owner = miNr > 0 ? miNr : 0;
    if (m_gridFilterStale || !m_gridFilter->Active() || owner != m_gridFilterMiNr) {
        if (m_gridFilter->Active())
            m_gridFilter->Close();
        m_gridFilter->ParamByName(QStringLiteral("type")).SetValue(GridFilterItemType);
        m_gridFilter->ParamByName(QStringLiteral("minr")).SetValue(owner > 0 ? QVariant(owner) : QVariant());
        m_gridFilter->Open(false);
        m_gridFilterMiNr = owner;
        m_gridFilterStale = false;
    }
    return *m_gridFilter;
}
