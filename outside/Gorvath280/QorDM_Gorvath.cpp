/*
 * Serves system tables, component options and keyboard shortcuts to the rest of the program
 * through one shared object. Table look-ups go through load, which reads a whole table once and
 * then answers from memory, while component options are queried from the database on each call.
 * Writing an option drops the cached component_options table, so later cache look-ups see the
 * change. The cached data is guarded by m_lock, which is not recursive: a method holding it must
 * not call another that takes it. Shortcuts have their own loaded flag and are not dropped by
 * RefreshCache or CacheUpdate.
 */
#include "outside/Gorvath280/QorDM_Gorvath.h"

#include "outside/Gorvath280/DM1.h"

#include <QMutexLocker>
#include <QPointer>

namespace {

// Raises instead of returning when DM1 is not set, so callers can use the reference without a
// check.
TQorDatabase& Database()
{
    if (!DM1)
        throw Exception(QStringLiteral("Keine Datenbankverbindung (DM1 fehlt)"));
    return DM1->GetQorDatabase();
}

// NULL equals only NULL; other values are compared as text, so a number 5 in the cache matches a
// wanted "5".
bool SameValue(const QVariant& cached, const QVariant& wanted)
{
    if (cached.isNull() || wanted.isNull())
        return cached.isNull() && wanted.isNull();
    return cached.toString().compare(wanted.toString(), Qt::CaseInsensitive) == 0;
}

// Blank entries are dropped and the rest trimmed and lower-cased to fit the cache's keys: "Il_ID;
// ;gl_item" gives "il_id" and "gl_item".
QStringList SplitNames(const QString& list)
{
    QStringList names;
    for (const QString& n : list.split(u';', Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            names << n.trimmed().toLower();
    return names;
}

// Zero or a negative number becomes NULL, which is how a row for everybody is stored in co_minr.
QVariant MiNr(int miNr)
{
    return miNr > 0 ? QVariant(miNr) : QVariant();
}

// Bound as il_type in the statements below, so that only item list entries of this type are
// touched.
const QString kCompOption = QStringLiteral("CompOption");

} // namespace

TQorDM_Gorvath* QorDM_Gorvath()
{
    // The QPointer turns null when the object is destroyed with its parent, and the next call then
    // creates a new one.
    static QPointer<TQorDM_Gorvath> instance;
    if (!instance)
        instance = new TQorDM_Gorvath(DM1);
    return instance;
}

TQorDM_Gorvath::TQorDM_Gorvath(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("QorDM_Gorvath"));
}

TQorDM_Gorvath::~TQorDM_Gorvath() = default;

// The caller must hold m_lock and keep holding it while it uses the returned reference, because an
// insert or removal in m_tables can invalidate it.
TQorDM_Gorvath::Table& TQorDM_Gorvath::load(const QString& table)
{
    const QString key = table.trimmed().toLower();
    if (auto it = m_tables.find(key); it != m_tables.end())
        return *it;
    TQorDatabase& db = Database();
    // A table name cannot be a bound parameter, so it goes in as a macro and has to be escaped
    // first.
    const TPgResult r = db.Select(QStringLiteral("SELECT * FROM &table"), {}, {{QStringLiteral("table"), db.EscapeName(key)}});
    Table t;
    for (int c = 0; c < r.ColumnCount(); ++c)
        t.columns << r.ColumnName(c).toLower();
    t.rows.reserve(r.RowCount());
    for (int i = 0; i < r.RowCount(); ++i) {
        QVariantList row;
        row.reserve(r.ColumnCount());
        for (int c = 0; c < r.ColumnCount(); ++c)
            row << r.Value(i, c);
        t.rows.push_back(std::move(row));
    }
    // Inserted only after the read is complete, so a failing Select leaves no half-filled entry
    // behind. The new table has no current row.
    return *m_tables.insert(key, std::move(t));
}

// Scans the rows in order and makes the first full match the current row for CacheGet. Wrong field
// names or counts raise before the current row is changed.
bool TQorDM_Gorvath::CacheSearch(const QString& table, const QString& fields, const QVariantList& values)
{
    QMutexLocker guard(&m_lock);
    Table& t = load(table);
    const QStringList names = SplitNames(fields);
    if (names.size() != values.size())
        throw Exception(QStringLiteral("CacheSearch(%1): %2 Felder, aber %3 Werte").arg(table).arg(names.size()).arg(values.size()));
    QList<int> positions;
    for (const QString& n : names) {
        const int pos = t.columns.indexOf(n);
        if (pos < 0)
            throw Exception(QStringLiteral("CacheSearch(%1): Feld \"%2\" nicht gefunden").arg(table, n));
        positions << pos;
    }
    for (int i = 0; i < int(t.rows.size()); ++i) {
        bool match = true;
        for (int k = 0; k < positions.size() && match; ++k)
            match = SameValue(t.rows[i][positions[k]], values[k]);
        if (match) {
            t.current = i;
            return true;
        }
    }
    // A miss clears the current row, so CacheGet returns null rather than a value from an earlier
    // search.
    t.current = -1;
    return false;
}

QVariant TQorDM_Gorvath::CacheGet(const QString& table, const QString& field)
{
    QMutexLocker guard(&m_lock);
    Table& t = load(table);
    const int pos = t.columns.indexOf(field.trimmed().toLower());
    if (pos < 0)
        throw Exception(QStringLiteral("CacheGet(%1): Feld \"%2\" nicht gefunden").arg(table, field));
    // No current row is a normal case, for instance after a miss or after the table was dropped
    // and read again; an unknown field raises even then.
    if (t.current < 0 || t.current >= int(t.rows.size()))
        return {};
    return t.rows[t.current][pos];
}

QList<QVariantHash> TQorDM_Gorvath::CacheRows(const QString& table, const QString& field, const QVariant& value)
{
    QMutexLocker guard(&m_lock);
    Table& t = load(table);
    const int pos = t.columns.indexOf(field.trimmed().toLower());
    if (pos < 0)
        throw Exception(QStringLiteral("CacheRows(%1): Feld \"%2\" nicht gefunden").arg(table, field));
    QList<QVariantHash> rows;
    for (const QVariantList& row : t.rows) {
        if (!SameValue(row[pos], value))
            continue;
        QVariantHash h;
        for (int c = 0; c < t.columns.size(); ++c)
            h.insert(t.columns[c], row[c]);
        rows.append(h);
    }
    return rows;
}

// Takes no lock itself, since both calls lock m_lock. It moves the table's current row as a side
// effect.
QVariant TQorDM_Gorvath::CacheLookup(const QString& table, const QString& fields, const QVariantList& values,
                                     const QString& resultField)
{
    if (!CacheSearch(table, fields, values))
        return {};
    return CacheGet(table, resultField);
}

void TQorDM_Gorvath::RefreshCache(const QString& tables)
{
    QMutexLocker guard(&m_lock);
    // The names come back in lower case, as the keys of m_tables are, so the spelling used by the
    // caller does not matter.
    for (const QString& t : SplitNames(tables)) {
        m_tables.remove(t);
        if (t == u"gridlayout")
            m_gridLayout.Drop();
        if (t == u"gridfilter")
            m_gridFilter.Drop();
    }
}

void TQorDM_Gorvath::CacheUpdate()
{
    QMutexLocker guard(&m_lock);
    m_tables.clear();
    m_gridLayout.Drop();
    m_gridFilter.Drop();
}

// With miNr 7 and fallbackToAll both the row of 7 and the NULL row can match; false sorts before
// true, so the row of 7 comes first and LIMIT 1 keeps it.
QString TQorDM_Gorvath::GetCompOption(const QString& group, const QString& item, const QString& name,
                                      const QString& defaultValue, int miNr, bool fallbackToAll)
{
    // The user's row first, then (when asked) the row for everybody.
    const TPgResult r = Database().Select(QStringLiteral(
        "SELECT co_value FROM component_options JOIN itemlist ON il_id = co_item "
        "WHERE il_type = :type AND il_group = :group AND coalesce(il_item, '') = coalesce(:item, '') "
        "AND lower(co_name) = lower(:name) "
        "AND (co_minr IS NOT DISTINCT FROM :minr::integer OR (:fallback::boolean AND co_minr IS NULL)) "
        "ORDER BY co_minr IS NULL LIMIT 1"),
        {kCompOption, group, item, name, MiNr(miNr), fallbackToAll});
    // A stored NULL value also gives the default, even if it is the user's row and a row for
    // everybody exists.
    if (r.RowCount() == 0 || r.IsNull(0, 0))
        return defaultValue;
    return r.Text(0, 0);
}

bool TQorDM_Gorvath::GetCompOptionB(const QString& group, const QString& item, const QString& name,
                                    bool defaultValue, int miNr, bool fallbackToAll)
{
    // The empty default makes a missing option recognisable below. Any other text than T, TRUE or
    // 1 counts as false, not as the default.
    const QString v = GetCompOption(group, item, name, QString(), miNr, fallbackToAll).trimmed().toUpper();
    if (v.isEmpty())
        return defaultValue;
    return v == QLatin1String("T") || v == QLatin1String("TRUE") || v == QLatin1String("1");
}

void TQorDM_Gorvath::SetCompOption(const QString& group, const QString& item, const QString& name,
                                   const QString& value, int miNr)
{
    // One statement inserts or overwrites. The conflict target maps a NULL co_minr to -1, because
    // NULLs would otherwise count as distinct and rows for everybody would pile up.
    Database().ExecSql(QStringLiteral(
        "INSERT INTO component_options (co_item, co_name, co_value, co_minr) "
        "VALUES (itemlist_getitem(:type, :group, :item), :name, :value, :minr::integer) "
        "ON CONFLICT (co_item, lower(co_name), coalesce(co_minr, -1)) "
        "DO UPDATE SET co_value = EXCLUDED.co_value, modified_date = currenttime(), modified_by = current_user"),
        {kCompOption, group, item, name, value, MiNr(miNr)});
    // Reached only when the write succeeded, as ExecSql raises on errors here.
    RefreshCache(QStringLiteral("component_options"));
}

void TQorDM_Gorvath::SetCompOption(const QString& group, const QString& item, const QString& name, bool value, int miNr)
{
    SetCompOption(group, item, name, value ? QStringLiteral("T") : QStringLiteral("F"), miNr);
}

// Removes only the row of exactly this employee number; with 0 that is the row for everybody, and
// users' own rows stay.
void TQorDM_Gorvath::DeleteCompOption(const QString& group, const QString& item, const QString& name, int miNr)
{
    Database().ExecSql(QStringLiteral(
        "DELETE FROM component_options USING itemlist WHERE il_id = co_item "
        "AND il_type = :type AND il_group = :group AND coalesce(il_item, '') = coalesce(:item, '') "
        "AND lower(co_name) = lower(:name) AND co_minr IS NOT DISTINCT FROM :minr::integer"),
        {kCompOption, group, item, name, MiNr(miNr)});
    RefreshCache(QStringLiteral("component_options"));
}

QStringList TQorDM_Gorvath::FindCompOptions(const QString& group, const QString& item, int miNr)
{
    const TPgResult r = Database().Select(QStringLiteral(
        "SELECT co_name FROM component_options JOIN itemlist ON il_id = co_item "
        "WHERE il_type = :type AND il_group = :group AND coalesce(il_item, '') = coalesce(:item, '') "
        "AND co_minr IS NOT DISTINCT FROM :minr::integer ORDER BY co_name"),
        {kCompOption, group, item, MiNr(miNr)});
    QStringList names;
    for (int i = 0; i < r.RowCount(); ++i)
        names << r.Text(i, 0);
    return names;
}

QString TQorDM_Gorvath::ShortcutCustomer;

// The first call loads all shortcuts under the lock. A changed ShortcutCustomer takes effect only
// after RefreshShortcuts.
QString TQorDM_Gorvath::ShortcutText(int keyCode, int keyState, bool* found)
{
    QMutexLocker guard(&m_lock);
    if (!m_shortcutsLoaded) {
        TQorDatabase& db = Database();
        // Rows for this customer sort after those for all, so they overwrite them below.
        const TPgResult r = db.Select(QStringLiteral(
            "SELECT kbsc_keycode, kbsc_keystate, kbsc_keyvalue FROM keyboard_shortcuts"
            " WHERE NOT kbsc_deleted AND (coalesce(kbsc_kunde, '') = '' OR upper(kbsc_kunde) = upper(:kunde))"
            " ORDER BY (coalesce(kbsc_kunde, '') <> '')"), {ShortcutCustomer});
        m_shortcuts.clear();
        // Code and state share one key: code 65 with state 4 gives 65 * 256 + 4 = 16644. The mask
        // keeps other state bits out of the code's part.
        for (int i = 0; i < r.RowCount(); ++i)
            m_shortcuts.insert((quint32(r.Value(i, 0).toInt()) << 8) | quint32(r.Value(i, 1).toInt() & 7),
                               r.Value(i, 2).toString());
        // Set last, so a failed read is tried again on the next call, while an empty table is not
        // read again.
        m_shortcutsLoaded = true;
    }
    const auto it = m_shortcuts.constFind((quint32(keyCode) << 8) | quint32(keyState & 7));
    // The flag tells a missing shortcut from one whose text is empty; callers may pass null for
    // it.
    if (found)
        *found = it != m_shortcuts.constEnd();
    return it != m_shortcuts.constEnd() ? *it : QString();
}

void TQorDM_Gorvath::RefreshShortcuts()
{
    QMutexLocker guard(&m_lock);
    m_shortcuts.clear();
    m_shortcutsLoaded = false;
}
