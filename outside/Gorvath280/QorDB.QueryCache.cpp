// The database object's shared look-up queries and its modified-tracking switch.
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"

#include <map>

struct TQorDatabase::TQueryCache {
    std::map<QString, std::unique_ptr<TQorQuery2>> queries;
};

// Callers with the same text share one read-only query and its cursor: a second call moves the
// first caller's position back to the first row. The reference ends with ClearQueryCache.
TQorQuery2& TQorDatabase::GetQueryBySQL(const QString& sql)
{
    if (!m_queryCache)
        m_queryCache = std::make_shared<TQueryCache>();
    std::unique_ptr<TQorQuery2>& slot = m_queryCache->queries[sql];
    if (!slot) {
        auto q = std::make_unique<TQorQuery2>();
        q->SetQorConnection(&m_connection);
        q->SetSQL(sql);
        q->SetReadOnly(true);
        try {
            q->Open(false);
        } catch (...) {
            // The slot reference dies with this erase, so it is not touched again before the
            // rethrow.
            m_queryCache->queries.erase(sql); // a failed text is not kept
            throw;
        }
        slot = std::move(q);
    }
    slot->First();
    return *slot;
}

void TQorDatabase::ClearQueryCache()
{
    if (m_queryCache)
        m_queryCache->queries.clear();
}

// Nested: of two calls only the first sends the statement, and only the second EnableModified
// switches back. The last argument, false, makes the setting outlast the transaction.
void TQorDatabase::DisableModified()
{
    if (m_modifiedOff++ == 0)
        ExecSql(QStringLiteral("SELECT set_config('tavrin.modified_off', 'on', false)"));
}

void TQorDatabase::EnableModified()
{
    if (m_modifiedOff <= 0)
        return;
    if (--m_modifiedOff == 0)
        ExecSql(QStringLiteral("SELECT set_config('tavrin.modified_off', 'off', false)"));
}
