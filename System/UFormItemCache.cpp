/*
 * Turns the age and the blob contents of configuration rows into display text, and lists, queries
 * and removes those rows in the database. LoadTables yields the table records that PageSql turns
 * into a select, and MarkOrDelete then works on single rows by their dbrid. The encoding
 * DecodeBlob reports has to be kept with the text, because EncodeBlob needs it to write the same
 * kind of bytes back. Nothing is remembered between calls.
 */
#include "System/UFormItemCache.h"

#include "outside/Gorvath280/TavrinCommon.YMDDate.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Gorvath280/QorDB.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "platform/db/PgResult.h"

#include <QStringDecoder>

namespace UFormItemCache {

namespace {
constexpr double kDaysPerMonth = 365.25 / 12;
constexpr double kDaysPerYear = 365.25;
} // namespace

// Each unit is computed from the unrounded smaller one, and only the output is rounded: 100
// minutes pass the first limit, become 1.67 hours and show as 2. A time later than now gives a
// negative span and so stays in the minutes branch.
QString AgeText(const QDateTime& modified, const QDateTime& now)
{
    if (!modified.isValid())
        return {};
    const double minutes = double(modified.msecsTo(now)) / 60000.0;
    if (minutes <= 99)
        return TavrinCommon::Format(QStringLiteral("%.0n minutes"), {minutes});
    const double hours = minutes / 60;
    if (hours <= 99)
        return TavrinCommon::Format(QStringLiteral("%.0n houres"), {hours});
    const double days = hours / 24;
    if (days <= 60)
        return TavrinCommon::Format(QStringLiteral("%.0n days"), {days});
    const double months = days / kDaysPerMonth;
    if (months <= 24)
        return TavrinCommon::Format(QStringLiteral("%.0n months"), {months});
    return TavrinCommon::Format(QStringLiteral("%.1n years"), {days / kDaysPerYear});
}

TBlobText DecodeBlob(const QByteArray& bytes)
{
    TBlobText blob;
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
        blob.Encoding = TBlobEncoding::Utf8WithMark;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. The assignment to Text runs the decoding, so hasError() may only be asked
    // after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    blob.Text = utf8.decode(view);
    if (!utf8.hasError())
        return blob;
    blob.Encoding = TBlobEncoding::Ansi;
    // Decodes the full bytes, not the shortened view: if a mark was cut off above, its three bytes
    // become ordinary characters again and EncodeBlob writes them back.
    blob.Text = TavrinCommon::AnsiToText(bytes);
    return blob;
}

QString BinaryText(const TBlobText& blob)
{
    QString text = blob.Text;
    for (QChar& ch : text) {
        // A tab (9) becomes U+2409. The result is for display only, since EncodeBlob would not
        // turn the pictures back.
        if (ch.unicode() < 32)
            ch = QChar(char16_t(0x2400 + ch.unicode()));
        else if (ch.unicode() == 127)
            ch = QChar(char16_t(0x2421));
    }
    return text;
}

QByteArray EncodeBlob(const QString& text, TBlobEncoding encoding)
{
    switch (encoding) {
    case TBlobEncoding::Utf8WithMark: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TBlobEncoding::Ansi: return TavrinCommon::TextToAnsi(text);
    case TBlobEncoding::Utf8: break;
    }
    return text.toUtf8();
}

// ---------------------------------------------------------------- with the database

namespace {

bool HasColumn(TQorDatabase& db, const QString& table, const QString& column)
{
    // An unknown table makes to_regclass NULL, which matches no row, so the answer is false rather
    // than an SQL error.
    return db.LoadBool(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass(quote_ident(:t)) "
                                      "AND attname = :c AND attnum > 0 AND NOT attisdropped)"),
                       {table, column});
}

} // namespace

QList<TItemCacheTable> LoadTables(TQorDatabase& db, QStringList* logLines)
{
    // DISTINCT ON keeps the lowest dbrid per table, while the window count still sees all its
    // kinds. Kinds 1:A, 2:B, 3:A give A (shared), then B.
    const TPgResult r = db.Select(QStringLiteral(
        "SELECT it_table, it_itemfield, it_deletedfield, shared FROM ("
        " SELECT DISTINCT ON (it_table) it_table, it_itemfield, it_deletedfield, dbrid,"
        " count(*) OVER (PARTITION BY it_table) > 1 AS shared"
        " FROM itemtypes WHERE it_table IS NOT NULL ORDER BY it_table, dbrid) k ORDER BY dbrid"));
    QList<TItemCacheTable> tables;
    for (int i = 0; i < r.RowCount(); ++i) {
        TItemCacheTable t{r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3) == QLatin1String("t")};
        const bool known = db.LoadBool(QStringLiteral("SELECT to_regclass(quote_ident(:t)) IS NOT NULL"), {t.Table})
                           && !t.ItemField.isEmpty() && HasColumn(db, t.Table, t.ItemField)
                           && (t.DeletedField.isEmpty() || HasColumn(db, t.Table, t.DeletedField));
        if (!known) {
            if (logLines)
                *logLines << QStringLiteral("Item-Cache: die Tabelle \"%1\" (Feld \"%2\") gibt es nicht; keine Seite").arg(t.Table, t.ItemField);
            continue;
        }
        tables << t;
    }
    return tables;
}

QString PageSql(TQorDatabase& db, const TItemCacheTable& table)
{
    QString sql = QStringLiteral("SELECT coalesce(x.modified_date, x.insert_date::TIMESTAMP) AS age, il_id, il_type, il_group, il_item, x.*, ");
    if (table.Table.compare(QLatin1String("helpindex"), Qt::CaseInsensitive) == 0)
        sql += QStringLiteral("(il_type = 'HelpIndex') AS isIndexValue, ");
    sql += (table.DeletedField.isEmpty() ? QStringLiteral("false") : db.EscapeName(table.DeletedField)) + QStringLiteral(" AS il_deleted\n");
    sql += QStringLiteral("FROM ") + db.EscapeName(table.Table) + QStringLiteral(" AS x\n");
    sql += QStringLiteral("JOIN itemlist ON il_id = ") + db.EscapeName(table.ItemField) + u'\n';
    // Positions 7 and 8 are the second and third column of x, as five columns precede x.*. A new
    // column must therefore go after x.*, as isIndexValue does.
    sql += QStringLiteral("ORDER BY il_group, il_item NULLS FIRST, il_type, 7 NULLS FIRST, 8 NULLS FIRST");
    return sql;
}

bool MarkOrDelete(TQorDatabase& db, const QString& table, qint64 dbrid)
{
    const QString name = db.EscapeName(table);
    const TPgResult row = db.Select(QStringLiteral("SELECT 1 FROM &t WHERE dbrid = :id"), {dbrid}, {{QStringLiteral("t"), name}});
    if (row.RowCount() == 0)
        TavrinUtils::RaiseCriticalError(QStringLiteral("dbrid %1 wurde nicht gefunden.").arg(dbrid));
    // The mark column: gf_deleted of a synchronised grid filter, hi_deleted.
    QString mark;
    if (HasColumn(db, table, QStringLiteral("gf_deleted"))) {
        if (db.LoadBool(QStringLiteral("SELECT coalesce(gf_sync, false) FROM &t WHERE dbrid = :id"), {dbrid}, {{QStringLiteral("t"), name}}))
            mark = QStringLiteral("gf_deleted");
    } else if (HasColumn(db, table, QStringLiteral("hi_deleted"))) {
        mark = QStringLiteral("hi_deleted");
    }
    // A row already marked falls through to the DELETE, so a second call on a marked row removes
    // it for good.
    if (!mark.isEmpty()
        && !db.LoadBool(QStringLiteral("SELECT coalesce(&m, false) FROM &t WHERE dbrid = :id"), {dbrid},
                        {{QStringLiteral("t"), name}, {QStringLiteral("m"), db.EscapeName(mark)}})) {
        db.ExecSql(QStringLiteral("UPDATE &t SET &m = true WHERE dbrid = :id"), {dbrid}, {{QStringLiteral("t"), name}, {QStringLiteral("m"), db.EscapeName(mark)}});
        return true;
    }
    if (db.ExecSql(QStringLiteral("DELETE FROM &t WHERE dbrid = :id"), {dbrid}, {{QStringLiteral("t"), name}}) != 1)
        TavrinUtils::RaiseCriticalError(QStringLiteral("dbrid %1 wurde nicht gefunden.").arg(dbrid));
    return false;
}

void MarkOrDeleteRows(TQorDatabase& db, const QString& table, const QList<qint64>& dbrids)
{
    // A dbrid listed twice is processed twice: marked and then deleted, or deleted and then
    // reported as not found.
    for (qint64 id : dbrids)
        MarkOrDelete(db, table, id);
}

} // namespace UFormItemCache
