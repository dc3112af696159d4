#pragma once
// "Einstellungen DMS": the catalogue tables of the document store (seals, document types,
// archives, keyword categories, document trees). The routines here need no window.
#include <QImage>
#include <QString>
#include <QVariant>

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
