/*
 * Holds the parts of the document settings that need no widgets: the SQL texts, the seal picture
 * with its password rule, the band layout of the document types, and the comparing and copying of
 * document trees. Nodes of two trees are matched by dtn_nodeid, because dtn_id is internal to a
 * tree; NodesSql supplies such pairs, NodeCompareColour judges them and CopyMissingNodes fills the
 * gaps. Nothing is remembered between calls, and database work runs on the connection passed in.
 */
#include "System/UDokuImages.h"

#include "outside/Gorvath280/QorDB.h"
#include "rtl/UQorRtl.Exception.h"

#include <QHash>
#include <QLocale>

#include <deque>
#include <vector>

namespace UDokuImages {

// QorRed and QorYellow both require that no document type names the archive, in either column.
// Stored documents then decide: none gives red, at least one gives yellow, so the two are never
// true together. indokutypes lists the ids of the referring types, cut to 1000 characters.
QString ArchivSql()
{
    return QStringLiteral(
        "SELECT a.*,\n"
        "  left((SELECT string_agg(t.dt_id::text, ',' ORDER BY t.dt_id) FROM dokutypes t\n"
        "        WHERE t.dt_da_name = a.da_name OR t.dt_da_name_archive = a.da_name), 1000)::varchar(1000) AS indokutypes,\n"
        "  NOT EXISTS (SELECT 1 FROM dokutypes t WHERE t.dt_da_name = a.da_name OR t.dt_da_name_archive = a.da_name)\n"
        "    AND NOT EXISTS (SELECT 1 FROM picndoku p WHERE p.pd_dmsremotearchiv = a.da_name) AS QorRed,\n"
        "  NOT EXISTS (SELECT 1 FROM dokutypes t WHERE t.dt_da_name = a.da_name OR t.dt_da_name_archive = a.da_name)\n"
        "    AND EXISTS (SELECT 1 FROM picndoku p WHERE p.pd_dmsremotearchiv = a.da_name) AS QorYellow\n"
        "FROM dokuarchiv a\n"
        "ORDER BY a.da_name");
}

// Pairs each node of tree :dtl_id with the node of the same dtn_nodeid in the base tree, the one
// whose dtl_tablename is NULL. LEFT JOIN keeps nodes without parent or counterpart. When the base
// tree itself is loaded, the <> condition leaves the org_ columns NULL. The scalar subselects need
// at most one base tree, or PostgreSQL rejects the statement.
QString NodesSql()
{
    return QStringLiteral(
        "SELECT cur.*,\n"
        "  coalesce(par.dtn_nodeid, NULL) AS parentnodeid,\n"
        "  coalesce(org.dtn_parentid, NULL) AS org_parentid,\n"
        "  coalesce(org.dtn_position, NULL) AS org_position,\n"
        "  coalesce(org.dtn_caption, NULL) AS org_caption,\n"
        "  coalesce(org.dtn_image, NULL) AS org_image,\n"
        "  coalesce(opa.dtn_nodeid, NULL) AS org_parentnodeid,\n"
        "  coalesce(cur.dtn_position, 99999) AS sd_order\n"
        "FROM dokutreenodes cur\n"
        "LEFT JOIN dokutreenodes par ON par.dtn_id = cur.dtn_parentid\n"
        "LEFT JOIN dokutreenodes org ON org.dtn_nodeid = cur.dtn_nodeid AND org.dtn_dtl_id <> cur.dtn_dtl_id\n"
        "  AND org.dtn_dtl_id = (SELECT dtl_id FROM dokutrees WHERE dtl_tablename IS NULL)\n"
        "LEFT JOIN dokutreenodes opa ON opa.dtn_id = org.dtn_parentid\n"
        "  AND opa.dtn_dtl_id = (SELECT dtl_id FROM dokutrees WHERE dtl_tablename IS NULL)\n"
        "WHERE cur.dtn_dtl_id = :dtl_id\n"
        "ORDER BY cur.dtn_position NULLS LAST, cur.dtn_caption");
}

// The byte count is grouped the German way whatever the system locale is, so 640, 480 and 1234567
// give "640 x 480     1.234.567 Bytes".
QString ImageSizeText(int width, int height, qint64 bytes)
{
    return QStringLiteral("%1 x %2     %3 Bytes")
        .arg(width)
        .arg(height)
        .arg(QLocale(QLocale::German, QLocale::Germany).toString(bytes));
}

// False means either no stored data or data Qt cannot decode. In the second case bytes already
// holds the size, so callers must go by the return value.
bool LoadSealPicture(TQorConnection& connection, int pdId, QImage& image, qint64& bytes)
{
    image = QImage();
    bytes = 0;
    const QByteArray data = connection.GetQorDatabase().LoadBytea(
        QStringLiteral("SELECT lo_get(pd_blob) FROM picndoku WHERE pd_id = :id AND pd_blob IS NOT NULL "
                       "AND pd_dokumentfile IS NOT NULL"),
        {pdId});
    if (data.isEmpty())
        return false;
    bytes = data.size();
    return image.loadFromData(data);
}

// Gathers all differences instead of stopping at the first, so the running time does not show
// where the texts part.
bool ConstantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const qsizetype n = std::max(x.size(), y.size());
    // Missing bytes count as 0 in the loop, so the lengths must enter here; otherwise a text and
    // the same text with a trailing zero byte would be equal. For "ab" and "a" this starts with 2
    // ^ 1 = 3.
    unsigned diff = unsigned(x.size() ^ y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? uchar(x[i]) : 0;
        const unsigned char cy = i < y.size() ? uchar(y[i]) : 0;
        diff |= unsigned(cx ^ cy);
    }
    return diff == 0;
}

// The order is part of the layout: ArrangeDokTypeBands uses the list index as band index and the
// place of a name as its column index. The first entry also takes the columns that no list names.
const QList<TDokTypeBand>& DokTypeBands()
{
    static const QList<TDokTypeBand> bands{
        {QStringLiteral("Dokutype"),
         {"dt_id", "dt_descr", "dt_abteilung", "dt_parentnodeid", "dt_parentnodeid_default", "dt_config", "dt_sync",
          "dt_modified", "dt_display_limit"}},
        {QStringLiteral("Links"), {"dt_linkto", "dt_linkforms", "dt_dokident", "dt_dbridsql", "dt_relateddokkeyword"}},
        {QStringLiteral("Default"), {"dt_forcekeyword", "dt_txtnr", "dt_archive_hideold"}},
        {QStringLiteral("Revision (no sync)"), {"dt_auto_revision", "dt_auto_rev_period"}},
        {QStringLiteral("Archive (no sync)"), {"dt_archive_default", "dt_da_name", "dt_da_name_archive", "dt_write_once"}},
        {QStringLiteral("EDI (no sync)"), {"dt_autoexportpath", "dt_external_dms_dokutype"}},
    };
    return bands;
}

bool SameNodeValue(const QVariant& a, const QVariant& b)
{
    // Null equals only null, so a missing position differs from position 0.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
        }
    };
    // Integers of different width compare by number, so an Int 5 equals a LongLong 5.
    if (numeric(a) && numeric(b))
        return a.toLongLong() == b.toLongLong();
    // Values of different types compare as text: the number 5 equals the string "5".
    return a.typeId() == b.typeId() ? a == b : a.toString() == b.toString();
}

// Base tree columns turn red, the tree's own columns blue. With dtn_position 3 and org_position 5
// the first cell is blue and the second red; with 3 and 3 both stay uncoloured. The caller's
// function supplies the values, so the rule works on a dataset as well as on the model.
std::optional<QRgb> NodeCompareColour(const QString& column, const std::function<QVariant(const QString&)>& value)
{
    struct Rule
    {
        const char* cell;
        const char* left;
        const char* right;
        QRgb colour;
    };
    // The parent ids are internal to each tree: both compare the parents' node numbers.
    static const Rule rules[] = {
        {"org_parentnodeid", "org_parentnodeid", "parentnodeid", CompareRed},
        {"org_position", "org_position", "dtn_position", CompareRed},
        {"org_caption", "org_caption", "dtn_caption", CompareRed},
        {"org_image", "org_image", "dtn_image", CompareRed},
        {"org_parentid", "org_parentnodeid", "parentnodeid", CompareRed},
        {"parentnodeid", "parentnodeid", "org_parentnodeid", CompareBlue},
        {"dtn_position", "dtn_position", "org_position", CompareBlue},
        {"dtn_caption", "dtn_caption", "org_caption", CompareBlue},
        {"dtn_image", "dtn_image", "org_image", CompareBlue},
        {"dtn_parentid", "parentnodeid", "org_parentnodeid", CompareBlue},
    };
    for (const Rule& r : rules) {
        if (column.compare(QLatin1String(r.cell), Qt::CaseInsensitive) != 0)
            continue;
        if (SameNodeValue(value(QLatin1String(r.left)), value(QLatin1String(r.right))))
            return std::nullopt;
        return r.colour;
    }
    return std::nullopt;
}

bool SealPasswordAccepted(bool admin, const QString& password, const std::optional<QString>& typed)
{
    if (admin || password.isEmpty())
        return true;
    // No entry counts as empty text, which cannot match here because an empty password was already
    // let through above.
    return ConstantTimeEquals(typed.value_or(QString()), password);
}

// Adds the source nodes whose dtn_nodeid the target lacks and returns how many were inserted.
// Nodes already in the target are not changed. An unknown source tree gives 0.
int CopyMissingNodes(TQorConnection& connection, const QVariant& sourceTable, int targetTreeId)
{
    TQorDatabase& d = connection.GetQorDatabase();
    const QVariant table = IsBaseTree(sourceTable) ? QVariant() : QVariant(sourceTable.toString());
    // The base tree needs its own statement, since "= NULL" is never true in SQL.
    const TPgResult tree = d.Select(
        table.isNull() ? QStringLiteral("SELECT dtl_id FROM dokutrees WHERE dtl_tablename IS NULL")
                       : QStringLiteral("SELECT dtl_id FROM dokutrees WHERE dtl_tablename = :t"),
        table.isNull() ? QVariantList{} : QVariantList{table});
    if (tree.RowCount() == 0)
        return 0;
    const int sourceId = tree.Value(0, 0).toInt();

    struct Node
    {
        int id, nodeId;
        QVariant parentId, position, caption, image;
    };
    // Joins a transaction the caller has open and then leaves commit and rollback to the caller;
    // btCopyTreeClick relies on this.
    const bool own = !connection.InTransaction();
    if (own)
        connection.BeginTransaction();
    int added = 0;
    try {
        const TPgResult src = d.Select(
            QStringLiteral("SELECT dtn_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image "
                           "FROM dokutreenodes WHERE dtn_dtl_id = :id ORDER BY dtn_position NULLS LAST, dtn_caption, dtn_id"),
            {sourceId});
        std::vector<Node> nodes;
        QHash<int, size_t> byId;
        QHash<int, std::vector<size_t>> children; // parent dtn_id -> nodes
        std::vector<size_t> roots;
        for (int i = 0; i < src.RowCount(); ++i) {
            nodes.push_back({src.Value(i, 0).toInt(), src.Value(i, 1).toInt(), src.Value(i, 2), src.Value(i, 3),
                             src.Value(i, 4), src.Value(i, 5)});
            // Indexes rather than pointers, because the vector moves its elements as it grows.
            byId.insert(nodes.back().id, nodes.size() - 1);
        }
        // A parent id that is not found in this tree makes the node a root, so it is still copied.
        for (size_t i = 0; i < nodes.size(); ++i) {
            const QVariant& p = nodes[i].parentId;
            if (!p.isNull() && byId.contains(p.toInt()))
                children[p.toInt()].push_back(i);
            else
                roots.push_back(i);
        }
        // Target: node number -> dtn_id.
        QHash<int, int> target;
        const TPgResult tgt = d.Select(QStringLiteral("SELECT dtn_nodeid, dtn_id FROM dokutreenodes WHERE dtn_dtl_id = :id"),
                                       {targetTreeId});
        for (int i = 0; i < tgt.RowCount(); ++i)
            target.insert(tgt.Value(i, 0).toInt(), tgt.Value(i, 1).toInt());

        // Parents first along dtn_parentid; nodes in a parent loop come last, without parent.
        std::vector<char> seen(nodes.size(), 0);
        std::vector<size_t> order;
        std::deque<size_t> queue(roots.begin(), roots.end());
        // Breadth first. The seen test ends loops: if A and B are each other's parent, A queues B,
        // B queues A, and the second A is skipped.
        const auto drain = [&] {
            while (!queue.empty()) {
                const size_t i = queue.front();
                queue.pop_front();
                if (seen[i])
                    continue;
                seen[i] = 1;
                order.push_back(i);
                for (size_t c : children.value(nodes[i].id))
                    queue.push_back(c);
            }
        };
        drain();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!seen[i]) {
                queue.push_back(i);
                drain();
            }

        for (size_t i : order) {
            const Node& n = nodes[i];
            if (target.contains(n.nodeId))
                continue;
            // Translates the parent by way of the node number. If the source parent has dtn_id 40
            // and dtn_nodeid 7, and the target holds node 7 as dtn_id 310, then 310 is written.
            QVariant parent;
            if (!n.parentId.isNull() && byId.contains(n.parentId.toInt())) {
                const int parentNodeId = nodes[byId.value(n.parentId.toInt())].nodeId;
                if (target.contains(parentNodeId))
                    parent = target.value(parentNodeId);
            }
            const int newId = d.LoadInt(
                QStringLiteral("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
                               "VALUES (:tree, :node, :parent::integer, :pos::integer, :caption::varchar, :image::integer) "
                               "RETURNING dtn_id"),
                {targetTreeId, n.nodeId, parent, n.position, n.caption, n.image});
            // Children later in the order find their new parent here, and a node number that
            // occurs twice in the source is inserted once.
            target.insert(n.nodeId, newId);
            ++added;
        }
        if (own)
            connection.Commit();
    } catch (...) {
        if (own && connection.InTransaction()) {
            try {
                connection.Rollback();
            } catch (const Exception&) {
                // The first error says more.
            }
        }
        throw;
    }
    return added;
}

} // namespace UDokuImages
