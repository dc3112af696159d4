#pragma once
// Rules of the SQL console's row and BLOB tools, without a window: CSV lines, field-name
// lists and the text views of a BLOB.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace UExecSql {

// One CSV line: comma-separated; a field holding a comma, a quote, CR or LF is quoted
// (quotes doubled). Lines of a copy end in CR LF.
QString CsvLine(const QStringList& fields);
// The header of a copy of several rows: ";" + the field names as a CSV line.
QString CsvHeader(const QStringList& names);

// Field names joined with ", ", a line break after every ten, each line indented by two
// blanks; or one a line ("  a,\r\n  b,\r\n").
QString FieldNamesText(const QStringList& names, bool multiLine);

// A BLOB as text: UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is
// removed and remembered), else Windows-1252 with its five unassigned bytes kept as the
// C1 controls of the same number, so every byte comes back.
struct TBlobText
{
    QString Text;
    bool Utf8 = true;
    bool ByteOrderMark = false;
};
TBlobText BlobToText(const QByteArray& bytes);
// Control characters below 32 as their control pictures (U+2400 + code), DEL as U+2421.
QString BlobBinaryText(const QString& text);
// The bytes of an edited text in the form it was read in; nothing when a character has no
// byte in Windows-1252.
std::optional<QByteArray> TextToBlob(const QString& text, const TBlobText& origin);

} // namespace UExecSql
