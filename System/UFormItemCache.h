#pragma once
// Item-cache maintenance: the age of a configuration row as text, and binary cell contents
// shown as text (read-only with control characters made visible, or editable and written
// back in the encoding they were read in).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TQorDatabase;

namespace UFormItemCache {

// Empty for an invalid (NULL) time; else the span up to now, fractional, limits inclusive:
// up to 99 minutes "n minutes", up to 99 hours "n houres", up to 60 days "n days", up to
// 24 months "n months", else "n.n years" (numbers in the UI locale).
QString AgeText(const QDateTime& modified, const QDateTime& now);

// How a blob's bytes were read as text.
enum class TBlobEncoding { Utf8, Utf8WithMark, Ansi };

struct TBlobText
{
    QString Text;
    TBlobEncoding Encoding = TBlobEncoding::Utf8;
};

// UTF-8 (a leading byte-order mark removed and remembered); bytes that are no UTF-8 are
// read in code page 1252.
TBlobText DecodeBlob(const QByteArray& bytes);
// The text with every character below 32 shown as its control picture (U+2400 + code)
// and 127 as U+2421.
QString BinaryText(const TBlobText& blob);
// The text encoded as it was read (the mark restored). Code page 1252 text with a
// character the code page lacks raises EConvertError naming it; nothing is returned.
QByteArray EncodeBlob(const QString& text, TBlobEncoding encoding);

// --- with the database

// A table of configuration rows as the kinds name it (one entry per table; a table shared
// by several kinds shows il_type).
struct TItemCacheTable
{
    QString Table;
    QString ItemField;
    QString DeletedField;
    bool Shared = false;
};
// The kind tables in the order of the kinds, each with the fields of its first kind; a
// table or column that is not in the catalogue gets no entry and a line in logLines.
QList<TItemCacheTable> LoadTables(TQorDatabase& db, QStringList* logLines = nullptr);
// The statement of a table's page (names quoted by the database layer).
QString PageSql(TQorDatabase& db, const TItemCacheTable& table);

// Marks the row deleted instead of deleting it when it has a mark that is not yet set
// (gf_deleted while gf_sync is true, hi_deleted), else deletes it. True: marked. A row that
// is not there raises the critical error "dbrid n wurde nicht gefunden.".
bool MarkOrDelete(TQorDatabase& db, const QString& table, qint64 dbrid);
// Each row in turn; a vanished one stops with its critical error, rows before stay done.
void MarkOrDeleteRows(TQorDatabase& db, const QString& table, const QList<qint64>& dbrids);

} // namespace UFormItemCache
