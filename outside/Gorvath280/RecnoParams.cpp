#include "outside/Gorvath280/RecnoParams.h"

#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"

IRecnoParamLoader TQorDatabase::RecnoParams()
{
    return IRecnoParamLoader(*this);
}

QList<qint64> IRecnoParamLoader::ParseRecIds(const QString& recIds)
{
    QList<qint64> ids;
    for (const QString& part : recIds.split(u',')) {
        const QString t = part.trimmed();
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("RecnoParams: \"%1\" ist keine gültige Datensatz-Id").arg(recIds));
        ids.append(id);
    }
    return ids;
}

void IRecnoParamLoader::CheckDefined(const QString& pname) const
{
    if (pname.trimmed().isEmpty() || !QorDM_Gorvath()->CacheSearch(QStringLiteral("RecNoGroup"), QStringLiteral("reg_pname"), {pname}))
        throw Exception(QStringLiteral("RecnoParams: Parameter \"%1\" ist nicht definiert").arg(pname));
}

QString IRecnoParamLoader::GetVarchar(const QString& pname, const QString& recId, const QString& defaultValue)
{
    const QList<qint64> ids = ParseRecIds(recId);
    if (ids.size() != 1)
        throw EConvertError(QStringLiteral("RecnoParams: \"%1\" ist keine gültige Datensatz-Id").arg(recId));
    const QVariant v = m_database.LoadVar(QStringLiteral("SELECT r_value FROM RecNoKeyword WHERE r_reg_pname = :pname"
                                                         " AND r_dbrid = :dbrid AND NOT r_deleted ORDER BY r_id DESC LIMIT 1"),
                                          {pname, ids.first()});
    return v.isNull() ? defaultValue : v.toString();
}

void IRecnoParamLoader::SetVarchar(const QString& pname, const QString& recIds, const QString& value, bool keepExisting)
{
    const QList<qint64> ids = ParseRecIds(recIds);
    CheckDefined(pname);
    const QString update = keepExisting
        ? QStringLiteral("SELECT 1 FROM RecNoKeyword WHERE r_reg_pname = :pname AND r_dbrid = CAST(:dbrid AS bigint) AND NOT r_deleted")
        : QStringLiteral("UPDATE RecNoKeyword SET r_value = CAST(:value AS text), r_stamp = clock_timestamp()"
                         " WHERE r_reg_pname = :pname AND r_dbrid = CAST(:dbrid AS bigint) AND NOT r_deleted RETURNING 1");
    const QString sql = QStringLiteral("WITH found AS (%1) INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value)"
                                       " SELECT CAST(:pname AS varchar), CAST(:dbrid AS bigint), CAST(:value AS text)"
                                       " WHERE NOT EXISTS (SELECT 1 FROM found)")
                            .arg(update);
    const bool own = !m_database.InTransaction();
    if (own)
        m_database.BeginTransaction();
    try {
        for (qint64 id : ids)
            m_database.ExecSql(sql, keepExisting ? QVariantList{pname, id, value} : QVariantList{value, pname, id});
        if (own)
            m_database.Commit();
    } catch (...) {
        if (own)
            m_database.Rollback();
        throw;
    }
}

void IRecnoParamLoader::Remove(const QString& pname, const QString& recIds)
{
    const QList<qint64> ids = ParseRecIds(recIds);
    m_database.ExecSql(QStringLiteral("DELETE FROM RecNoKeyword WHERE r_reg_pname = :pname AND r_dbrid = ANY(CAST(:ids AS bigint[]))"),
                       {pname, QStringLiteral("{%1}").arg([&] {
                            QStringList t;
                            for (qint64 id : ids)
                                t << QString::number(id);
                            return t.join(u',');
                        }())});
}
