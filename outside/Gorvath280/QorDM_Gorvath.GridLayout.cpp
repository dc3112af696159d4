// The cached stored layouts of the system data module.
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"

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

void TQorDM_Gorvath::DropGridLayout()
{
    // Called with m_lock held; a pending change is given up, as a reload would lose it anyway.
    if (m_gridLayout && m_gridLayout->Active()) {
        if (m_gridLayout->State() == dsEdit || m_gridLayout->State() == dsInsert)
            m_gridLayout->Cancel();
        m_gridLayout->Close();
    }
    m_gridLayoutStale = true;
}

TQorQuery2& TQorDM_Gorvath::GridLayout(int miNr)
{
    QMutexLocker guard(&m_lock);
    if (!DM1)
        throw Exception(QStringLiteral("Keine Datenbankverbindung (DM1 fehlt)"));
    if (!m_gridLayout) {
        auto* q = new TQorQuery2(this);
        q->setObjectName(QStringLiteral("qryGridLayout"));
        q->SetQorConnection(&DM1->GetConnection());
        q->SetSQL(QString::fromLatin1(kGridLayoutSql));
        q->SetUpdatingTable(QStringLiteral("gridlayout"));
        q->SetKeyFields(QStringLiteral("gl_id"));
        // The item-list row of a new layout is found (or made) by the database from the
        // form and save name the caller filled in.
        q->BeforePost = [q](TDataSet&) {
            if (q->State() != dsInsert)
                return;
            TQorDatabase& db = q->QorConnection()->GetQorDatabase();
            const QVariant group = q->FieldValue(QStringLiteral("il_group"));
            if (group.isNull() || group.toString().isEmpty())
                throw Exception(QStringLiteral("gridlayout: il_group fehlt"));
            q->SetFieldValue(QStringLiteral("gl_item"),
                             db.LoadInt(QStringLiteral("SELECT itemlist_getitem(:type, :group, :item)"),
                                        {GridLayoutItemType, group.toString(), q->FieldValue(QStringLiteral("il_item"))}));
        };
        m_gridLayout = q;
    }
    const int owner = miNr > 0 ? miNr : 0;
    if (m_gridLayoutStale || !m_gridLayout->Active() || owner != m_gridLayoutMiNr) {
        if (m_gridLayout->Active())
            m_gridLayout->Close();
        m_gridLayout->ParamByName(QStringLiteral("type")).SetValue(GridLayoutItemType);
        m_gridLayout->ParamByName(QStringLiteral("minr")).SetValue(owner > 0 ? QVariant(owner) : QVariant());
        m_gridLayout->Open(false);
        m_gridLayoutMiNr = owner;
        m_gridLayoutStale = false;
    }
    return *m_gridLayout;
}
