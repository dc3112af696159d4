#pragma once
// Rules of the SQL console's row and BLOB tools, without a window: CSV lines, field-name
// lists and the text views of a BLOB.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QObject;
class QProcess;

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

// ---- the external database tool ----
struct TDbToolLogin
{
    QString Host;
    int Port = 5432;
    QString Database;
    QString User;
    QString Password;
};
// The password-file line "host:port:*:user:password" (":" and "\" escaped).
QString PgPassLine(const TDbToolLogin& login);
// The connection argument: libpq key=value pairs, values quoted where needed.
QString ConnInfoArgument(const TDbToolLogin& login);
// The tool: the first existing absolute path of `candidates`, else `pgDir`/`name`, else
// `name` on PATH; an error naming what was searched when none exists.
QString FindDbTool(const QStringList& candidates, const QString& pgDir, const QString& name);
// The export text: CR LF line breaks, trailing white space gone, one final CR LF.
QString ExportSqlText(const QString& sql);
// Milliseconds until the password file goes and the starting item is enabled again.
extern int DbToolRestoreMs;
// Opens the text (or the SQL file `text` names) in the database tool, logged in as the
// main login through a private password file handed to the child alone. Returns the
// started process (owned by Qt; gone after the tool ends).
QProcess* OpenInDbTool(const QString& text, bool isFile, QObject* menuForDisable);

} // namespace UExecSql
