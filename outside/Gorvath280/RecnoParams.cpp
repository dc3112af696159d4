/*
 * Keeps typed values per record id and parameter name as text rows of RecNoKeyword. The getters
 * fetch the text through storedText and convert it to their type, and a missing value gives the
 * caller's default. The setters turn their value into text and hand it to write, which checks the
 * definition and then sends one statement. Reads, writes and Remove all parse the record ids
 * first, so a malformed id raises before any statement on the values is sent.
 */
#include "outside/Gorvath280/RecnoParams.h"

#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "platform/db/PgTypes.h"

namespace {

// The ids as one text[] literal, bound as a parameter (the elements are whole numbers).
QString idArray(const QList<qint64>& ids)
{
    // Digits and a minus sign need no quoting in an array literal: ids 5 and 12 become {5,12}.
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// DISTINCT matters to the inserts in write: an id given twice, as in "5,5", would otherwise
// produce two rows for one record.
const QString kIds = QStringLiteral("SELECT DISTINCT CAST(x AS bigint) AS id FROM unnest(CAST(:ids AS text[])) x");

} // namespace

IRecnoParamLoader TQorDatabase::RecnoParams()
{
    // The loader keeps a reference to this database object and must not outlive it.
    return IRecnoParamLoader(*this);
}

QList<qint64> IRecnoParamLoader::ParseRecIds(const QString& recIds)
{
    // The split keeps empty parts, so "5,,7" or a trailing comma raises in the list overload
    // instead of being skipped.
    return ParseRecIds(recIds.split(u','));
}

QList<qint64> IRecnoParamLoader::ParseRecIds(const QStringList& recIds)
{
    QList<qint64> ids;
    for (const QString& part : recIds) {
        const QString t = part.trimmed();
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        // An empty part, a fraction or a number beyond 64 bits fails the conversion too. Elements
        // are not split again, so a list element "5,6" raises.
        if (!ok)
            throw EConvertError(QStringLiteral("RecnoParams: \"%1\" ist keine gültige Datensatz-Id").arg(part.left(60)));
        ids.append(id);
    }
    // Only an empty list gets here: splitting an empty text still yields one empty part, which has
    // already raised above.
    if (ids.isEmpty())
        throw EConvertError(QStringLiteral("RecnoParams: keine Datensatz-Id"));
    return ids;
}

std::optional<bool> IRecnoParamLoader::ReadBoolean(const QString& text)
{
    // Accepts more spellings than BooleanText writes, English and German, in any case. Other text,
    // blank included, gives nullopt and leaves the decision to the caller.
    const QString t = text.trimmed().toLower();
    for (const char* yes : {"true", "t", "1", "yes", "y", "ja", "j"})
        if (t == QLatin1String(yes))
            return true;
    for (const char* no : {"false", "f", "0", "no", "n", "nein"})
        if (t == QLatin1String(no))
            return false;
    return std::nullopt;
}

void IRecnoParamLoader::badValue(const QString& pname, const QString& text, const char* type)
{
    // Throws in every case, so the getters may use their parsed value right after the check that
    // calls this.
    throw EConvertError(QStringLiteral("RecnoParams: Wert \"%1\" von Parameter \"%2\" ist kein %3")
                            .arg(text.left(60), pname, QLatin1String(type)));
}

void IRecnoParamLoader::CheckDefined(const QString& pname) const
{
    // Only write asks for a definition. Reads and Remove work on whatever rows exist for the name.
    if (pname.trimmed().isEmpty() || !QorDM_Gorvath()->CacheSearch(QStringLiteral("RecNoGroup"), QStringLiteral("reg_pname"), {pname}))
        throw Exception(QStringLiteral("RecnoParams: Parameter \"%1\" ist nicht definiert").arg(pname));
}

// ---------------------------------------------------------------- reads

std::optional<QString> IRecnoParamLoader::storedText(const QString& pname, const QString& recId)
{
    const QList<qint64> ids = ParseRecIds(recId);
    // The list parser does the checking, then exactly one id is demanded: "5" passes, "5,6"
    // raises.
    if (ids.size() != 1)
        throw EConvertError(QStringLiteral("RecnoParams: \"%1\" ist keine gültige Datensatz-Id").arg(recId.left(60)));
    // If several undeleted rows exist for the pair, the one with the highest r_id counts.
    const QVariant v = m_database.LoadVar(QStringLiteral("SELECT r_value FROM RecNoKeyword WHERE r_reg_pname = :pname"
                                                         " AND r_dbrid = :dbrid AND NOT r_deleted ORDER BY r_id DESC LIMIT 1"),
                                          {pname, ids.first()});
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

QString IRecnoParamLoader::GetVarchar(const QString& pname, const QString& recId, const QString& defaultValue)
{
    // Only a missing value is replaced by the default here; an empty stored text is returned as it
    // is, unlike in the typed getters.
    return storedText(pname, recId).value_or(defaultValue);
}

bool IRecnoParamLoader::GetBoolean(const QString& pname, const QString& recId, bool defaultValue)
{
    // Folds a missing value into an empty text, so that the blank test below covers both cases.
    const QString text = storedText(pname, recId).value_or(QString());
    if (text.trimmed().isEmpty())
        return defaultValue;
    const std::optional<bool> b = ReadBoolean(text);
    if (!b)
        badValue(pname, text, "Wahrheitswert");
    return *b;
}

qint64 IRecnoParamLoader::GetInteger(const QString& pname, const QString& recId, qint64 defaultValue)
{
    const QString text = storedText(pname, recId).value_or(QString());
    if (text.trimmed().isEmpty())
        return defaultValue;
    bool ok = false;
    // Nothing is rounded or cut: "12.0" or a number beyond 64 bits raises.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        badValue(pname, text, "ganzzahliger Wert");
    return v;
}

TDecimal IRecnoParamLoader::GetNumeric(const QString& pname, const QString& recId, const TDecimal& defaultValue)
{
    const QString text = storedText(pname, recId).value_or(QString());
    if (text.trimmed().isEmpty())
        return defaultValue;
    const std::optional<TDecimal> v = TDecimal::Parse(QStringView(text));
    if (!v)
        badValue(pname, text, "numerischer Wert");
    return *v;
}

std::optional<TTimestamp> IRecnoParamLoader::GetTimestamp(const QString& pname, const QString& recId,
                                                          std::optional<TTimestamp> defaultValue)
{
    const QString text = storedText(pname, recId).value_or(QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    std::optional<TTimestamp> v = TTimestamp::Parse(QStringView(text), false);
    // A bare date (yyyy-mm-dd) has exactly 10 characters and gets midnight appended before the
    // second attempt.
    if (!v && text.size() == 10) // a date alone
        v = TTimestamp::Parse(QStringView(QString(text + QStringLiteral(" 00:00:00"))), false);
    if (!v)
        badValue(pname, text, "Zeitstempel");
    return v;
}

std::optional<TTimestamp> IRecnoParamLoader::GetDate(const QString& pname, const QString& recId,
                                                     std::optional<TTimestamp> defaultValue)
{
    // The default takes the same path, so its time of day is dropped as well.
    const std::optional<TTimestamp> v = GetTimestamp(pname, recId, defaultValue);
    // An infinite timestamp has no year, month or day to rebuild from and is returned unchanged.
    if (!v || !v->IsFinite())
        return v;
    return TTimestamp::WallClock(v->Year(), v->Month(), v->Day(), 0);
}

// ---------------------------------------------------------------- writes

void IRecnoParamLoader::write(const QString& pname, const QList<qint64>& ids, const QString& value, bool keepExisting)
{
    CheckDefined(pname);
    // PostgreSQL text cannot hold a NUL character, so such a value is refused before the statement
    // runs.
    PgTypes::CheckNoNul(value, QStringLiteral("Wert von Parameter \"%1\"").arg(pname));
    // One statement: every record of the list or none.
    const QString sql = keepExisting
        ? QStringLiteral("WITH ids AS (%1) INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value)"
                         " SELECT CAST(:pname AS varchar), id, CAST(:value AS text) FROM ids"
                         " WHERE NOT EXISTS (SELECT 1 FROM RecNoKeyword k WHERE k.r_reg_pname = :pname"
                         " AND k.r_dbrid = ids.id AND NOT k.r_deleted)")
              .arg(kIds)
        : QStringLiteral("WITH ids AS (%1),"
                         " upd AS (UPDATE RecNoKeyword k SET r_value = CAST(:value AS text), r_stamp = clock_timestamp()"
                         " FROM ids WHERE k.r_reg_pname = :pname AND k.r_dbrid = ids.id AND NOT k.r_deleted"
                         " RETURNING k.r_dbrid)"
                         " INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value)"
                         " SELECT CAST(:pname AS varchar), id, CAST(:value AS text) FROM ids"
                         " WHERE id NOT IN (SELECT r_dbrid FROM upd)")
              .arg(kIds);
    // The values follow the order in which the placeholders first appear, and the plain statement
    // names :value before :pname because its UPDATE comes first. Take ids 5 and 7 where only 5 has
    // a value: with keepExisting, 5 is left alone and 7 is inserted; without it, upd changes 5 and
    // returns it, so the INSERT adds just 7. The INSERT must ask upd for this, as both parts of
    // the statement see the table as it was before.
    m_database.ExecSql(sql, keepExisting ? QVariantList{idArray(ids), pname, value} : QVariantList{idArray(ids), value, pname});
}

void IRecnoParamLoader::SetVarchar(const QString& pname, const QString& recIds, const QString& value, bool keepExisting)
{
    write(pname, ParseRecIds(recIds), value, keepExisting);
}

void IRecnoParamLoader::SetVarchar(const QString& pname, const QStringList& recIds, const QString& value, bool keepExisting)
{
    write(pname, ParseRecIds(recIds), value, keepExisting);
}

void IRecnoParamLoader::SetBoolean(const QString& pname, const QStringList& recIds, bool value, bool keepExisting)
{
    // "True" and "False" are lowered by ReadBoolean before it compares, so both read back.
    write(pname, ParseRecIds(recIds), BooleanText(value), keepExisting);
}

void IRecnoParamLoader::SetInteger(const QString& pname, const QStringList& recIds, qint64 value, bool keepExisting)
{
    write(pname, ParseRecIds(recIds), QString::number(value), keepExisting);
}

void IRecnoParamLoader::SetNumeric(const QString& pname, const QStringList& recIds, const TDecimal& value, bool keepExisting)
{
    write(pname, ParseRecIds(recIds), value.ToString(), keepExisting);
}

void IRecnoParamLoader::SetTimestamp(const QString& pname, const QStringList& recIds, const TTimestamp& value, bool keepExisting)
{
    // An instant is refused before the ids are parsed or anything is written.
    if (value.IsInstant())
        throw EConvertError(QStringLiteral("RecnoParams: Parameter \"%1\" nimmt nur Zeitstempel ohne Zeitzone").arg(pname));
    write(pname, ParseRecIds(recIds), value.ToString(), keepExisting);
}

void IRecnoParamLoader::Remove(const QString& pname, const QString& recIds)
{
    // An empty text still gives one empty part and so raises, rather than deleting nothing.
    Remove(pname, recIds.split(u','));
}

void IRecnoParamLoader::Remove(const QString& pname, const QStringList& recIds)
{
    const QList<qint64> ids = ParseRecIds(recIds);
    // Rows are physically deleted, including those marked r_deleted, since the statement does not
    // test that flag. Ids without a value are passed over silently.
    m_database.ExecSql(QStringLiteral("DELETE FROM RecNoKeyword WHERE r_reg_pname = :pname AND r_dbrid IN (%1)").arg(kIds),
                       {pname, idArray(ids)});
}
