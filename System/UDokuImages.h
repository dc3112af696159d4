#pragma once
// "Einstellungen DMS": the catalogue tables of the document store (seals, document types,
// archives, keyword categories, document trees). The routines here need no window.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class TQorConnection;

namespace UDokuImages {

// The pseudo record the seal images are attached to.
inline const QString SealTable = QStringLiteral("dokseals");
inline const QString SealRecord = QStringLiteral("0");
inline const QString SealAliasView = QStringLiteral("doku_seals");
// What the seal's before-post writes into pd_doktype.
inline const QString SealMark = QStringLiteral("seal");

inline const QString SealsSqlsSql = QStringLiteral("SELECT *\nFROM doksealsql\nWHERE dss_pd_id = :pd_id\nORDER BY dss_bez");
inline const QString DokTypeSql = QStringLiteral("SELECT *, NOT dt_sync AS QorYellow\nFROM dokutypes\nORDER BY dt_id");
// The six bands of the document-type grid with their columns in order.
struct TDokTypeBand
{
    QString caption;
    QStringList columns;
};
const QList<TDokTypeBand>& DokTypeBands();
inline const QString HideOldHint = QStringLiteral(
    "Wenn true, werden vorherige Versionen sofort Archiviert und ausgeblendet. Ansonsten werden diese bei > 1 Tag "
    "beibehalten und dargestellt.");

// Archives with the document types naming them; red: no type and no document, yellow: no
// type but documents (as the legend says).
QString ArchivSql();
inline const QString ArchivLegend = QStringLiteral(
    " Rot : Archiv nicht verwendet (keinem Doktype zugewiesen und mit keinem Dokument verknüpft)   |   "
    "Gelb : Archiv nicht mehr zugewiesen (aber noch mit Dokumenten verknüpft)");
inline const QString KeywSql = QStringLiteral(
    "SELECT *,\n  rck_gruppe = 'DELETED' AS QorRed,\n  rck_gruppe = 'System' OR rck_mapto IS NOT NULL AS QorYellow\n"
    "FROM recnocommentkategorie\nORDER BY rck_id");
inline const QString TreesSql =
    QStringLiteral("SELECT *\nFROM dokutrees\nORDER BY dtl_tablename IS NOT NULL, dtl_description");
// The nodes of the tree :dtl_id with their parent's node number and the base tree's node of
// the same number beside them.
QString NodesSql();

// The font colour of a node cell of a table tree that differs from the base tree's node of
// the same number: the base tree's values (org_*) red, the tree's own blue. `value` gives
// a column of the node's row; nothing when the cell is not compared or does not differ.
inline constexpr QRgb CompareRed = 0xFFFA0005;  // RGB (250, 0, 5)
inline constexpr QRgb CompareBlue = 0xFF509EFF; // RGB (80, 158, 255)
std::optional<QRgb> NodeCompareColour(const QString& column, const std::function<QVariant(const QString&)>& value);
// Variant comparison as the tree draws it: NULL equals only NULL, numbers by value.
bool SameNodeValue(const QVariant& a, const QVariant& b);

// "%d x %d     %.0n Bytes": width, height and the size with thousands separators.
QString ImageSizeText(int width, int height, qint64 bytes);
// The seal's picture straight from its large object; false (and a null image) without one
// or for bytes that are no picture. No file is written.
bool LoadSealPicture(TQorConnection& connection, int pdId, QImage& image, qint64& bytes);

// Whether saving a seal's image may go on: administrators and seals without password
// always; else the typed answer (a cancelled prompt is empty) must equal the password.
// Compared in time independent of where the texts differ.
bool SealPasswordAccepted(bool admin, const QString& password, const std::optional<QString>& typed);
bool ConstantTimeEquals(const QString& a, const QString& b);

// True when the tree with this table name is the base tree (no table name).
inline bool IsBaseTree(const QVariant& tableName)
{
    return tableName.isNull() || tableName.toString().trimmed().isEmpty();
}

// Copies the nodes of the tree of `sourceTable` (null: the base tree) that the tree
// `targetTreeId` lacks (by dtn_nodeid), parents before children along dtn_parentid, each
// under the target's node of its parent's number; in one transaction. Returns the number
// of nodes added; 0 when the source tree does not exist.
int CopyMissingNodes(TQorConnection& connection, const QVariant& sourceTable, int targetTreeId);

} // namespace UDokuImages
