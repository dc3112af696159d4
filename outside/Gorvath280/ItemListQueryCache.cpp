/*
 * Builds the query on the first Get and then reuses it, reading again only when it was dropped, is
 * closed or the employee changes. Drop keeps the query object and just closes it and marks it
 * stale. Get needs DM1, as the query runs on the main connection.
 */
#include "outside/Gorvath280/ItemListQueryCache.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"

void TItemListQueryCache::Drop()
{
    if (m_query && m_query->Active()) {
        if (m_query->State() == dsEdit || m_query->State() == dsInsert)
            m_query->Cancel();
        m_query->Close();
    }
    m_stale = true;
}

TQorQuery2& TItemListQueryCache::Get(QObject* owner, int miNr)
{
    if (!DM1)
        throw Exception(QStringLiteral("Keine Datenbankverbindung (DM1 fehlt)"));
    if (!m_query) {
        auto* q = new TQorQuery2(owner);
        q->setObjectName(m_shape.objectName);
        q->SetQorConnection(&DM1->GetConnection());
        q->SetSQL(QString::fromLatin1(m_shape.sql));
        q->SetUpdatingTable(m_shape.table);
        q->SetKeyFields(m_shape.keyField);
        // Only an inserted row gets its item-list id here; an edited row keeps the one it has. The
        // shape's texts are captured by copy, so the handler does not refer back to the cache.
        q->BeforePost = [q, table = m_shape.table, itemField = m_shape.itemField, itemType = m_shape.itemType](TDataSet&) {
            if (q->State() != dsInsert)
                return;
            TQorDatabase& db = q->QorConnection()->GetQorDatabase();
            const QVariant group = q->FieldValue(QStringLiteral("il_group"));
            if (group.isNull() || group.toString().isEmpty())
                throw Exception(table + QStringLiteral(": il_group fehlt"));
            q->SetFieldValue(itemField, db.LoadInt(QStringLiteral("SELECT itemlist_getitem(:type, :group, :item)"),
                                                   {itemType, group.toString(), q->FieldValue(QStringLiteral("il_item"))}));
        };
        m_query = q;
    }
    // Get(-1) after Get(0) does not read again, as both become 0, which is bound as NULL.
    const int employee = miNr > 0 ? miNr : 0;
    if (m_stale || !m_query->Active() || employee != m_miNr) {
        if (m_query->Active())
            m_query->Close();
        m_query->ParamByName(QStringLiteral("type")).SetValue(m_shape.itemType);
        m_query->ParamByName(QStringLiteral("minr")).SetValue(employee > 0 ? QVariant(employee) : QVariant());
        m_query->Open(false);
        // Noted only after Open has returned, so a failed read does not count as done.
        m_miNr = employee;
        m_stale = false;
    }
    return *m_query;
}
