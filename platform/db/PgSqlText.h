#pragma once
#include "QorPlatformDbExport.h"
// The SQL text preprocessor: `&Name` macros and `:name` parameters.
//
// Macros are replaced as plain text first (callers escape what they put in), then the
// expanded text is scanned for parameters, which become $1..$n for the extended protocol
// or are inlined as escaped literals for the simple protocol. Both scans skip string
// literals (incl. E'' strings), quoted identifiers, dollar quotes, comments (block
// comments nest) and `::` casts; `:=` is no parameter. Names compare without regard to
// case: the same name used twice is the same parameter.
//
// Pure text work, no connection needed.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Maps character positions of a rewritten text back to the text it was made from, so an
// error position the server reports can be shown in the caller's own text.
class QORPLATFORMDB_EXPORT TPgSqlPositionMap
{
public:
    // Records that `length` characters were copied unchanged from `source` to `target`.
    void AddCopy(int target, int source, int length);
    // Records that the text at `source` was replaced by other text beginning at `target`.
    void AddReplacement(int target, int source);

    // Position in the source for a 0-based position in the target.
    int SourcePosition(int target) const;

private:
    struct Chunk {
        int target;
        int source;
        int length; // 0 for a replacement
    };
    QList<Chunk> m_chunks;
};

// One scanned stretch of SQL text.
struct TPgSqlPiece {
    enum Kind {
        Code,      // plain SQL text
        Quoted,    // string literal, quoted identifier or dollar-quoted text, with its quotes
        Comment,   // -- or /* */ comment
        Macro,     // &Name; name holds Name
        Param,     // :name; name holds name
        Semicolon, // statement separator
    };
    Kind kind;
    int start;  // position in the scanned text
    int length; // characters in the scanned text
    QString name;
};

namespace PgSqlText {

enum class ScanFor { Macros, Params };

// Splits the text into pieces; only the kind asked for is recognised, the other marker
// stays plain code.
QORPLATFORMDB_EXPORT QList<TPgSqlPiece> Scan(const QString& sql, ScanFor what);

// Macro names in order of first appearance (first spelling kept, duplicates ignoring case removed).
QORPLATFORMDB_EXPORT QStringList MacroNames(const QString& sql);
// Parameter names in order of first appearance, as above.
QORPLATFORMDB_EXPORT QStringList ParamNames(const QString& sql);

// Value of a macro or nothing when the caller has none; a macro without value becomes empty text.
using MacroLookup = std::function<std::optional<QString>(const QString& name)>;

struct Expanded {
    QString text;
    TPgSqlPositionMap positions; // expanded text -> original text
};
QORPLATFORMDB_EXPORT Expanded ExpandMacros(const QString& sql, const MacroLookup& valueOf);

// A text ready for the extended protocol: every :name became $n.
struct Bound {
    QString text;
    QStringList paramNames; // index i holds the name of $(i+1)
    TPgSqlPositionMap positions;
};
QORPLATFORMDB_EXPORT Bound BindParams(const QString& sql);

// A text for the simple protocol: every :name replaced by literalOf(index of its name in
// order of first appearance). literalOf must return an escaped literal.
struct Inlined {
    QString text;
    QStringList paramNames;
    TPgSqlPositionMap positions;
};
QORPLATFORMDB_EXPORT Inlined InlineParams(const QString& sql, const std::function<QString(int index)>& literalOf);

// Replaces secrets in a text meant for a log, a message or a monitor:
//  - the string literal after PASSWORD (role statements), found with the same scanner
//    that finds parameters, so every quoting form the server knows ('', E'', U&'', $$)
//    is masked whole;
//  - the value of password=/pwd=/passwd= items of connection strings;
//  - each of `secrets` where it stands as a token of its own (a secret inside a longer
//    word is not the secret and is left alone).
QORPLATFORMDB_EXPORT QString MaskSecrets(const QString& text, const QStringList& secrets, const QString& mask);

// True when the text holds more than one statement (a separator followed by more than
// blanks and comments).
QORPLATFORMDB_EXPORT bool HasSeveralStatements(const QString& sql);

// A statement that controls the transaction.
struct TPgTransactionControl {
    QString keyword; // upper case, words joined by one blank: "BEGIN", "START TRANSACTION",
                     // "COMMIT", "END", "ROLLBACK", "ABORT", "PREPARE TRANSACTION",
                     // "COMMIT PREPARED", "ROLLBACK PREPARED"
    int start;       // 0-based character position of the statement's first keyword
    int line;        // 1-based line of it
    int column;      // 1-based column of it (characters, not UTF-16 units)
};

// Statements of the text that control the transaction, in order. String literals, quoted
// identifiers, comments, dollar quotes and BEGIN ATOMIC ... END function bodies are skipped
// (the server's own client splits statements the same way: a BEGIN or CASE after a
// statement's first word opens a block that END closes, and separators inside it do not
// count). ROLLBACK TO [SAVEPOINT], SAVEPOINT and RELEASE do not end a transaction and are
// not listed. Linear in the text's length.
QORPLATFORMDB_EXPORT QList<TPgTransactionControl> TransactionControls(const QString& sql);

} // namespace PgSqlText
