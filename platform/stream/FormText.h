#pragma once
#include "QorPlatformStreamExport.h"
// The text form of stored components, as a syntax tree: `object Name: TClass` blocks
// (also `inherited` and `inline`) with property lines `Name.Sub = value` and nested blocks,
// closed by `end`. Values: integers, floats, strings ('...' with '' for a quote, #nnn for a
// character code, + joining pieces), identifiers, sets [a, b], lists ( ... ), collections
// < item ... end > and binary data {hex}.
//
// Stored texts come from the database and are written once for every user, so the parser
// is strict and bounded: every limit below is checked before memory is spent, nesting is
// limited before the stack is, and an error names line and column with a short excerpt.
// Parse(Write(tree)) gives the tree back unchanged.
#include "platform/core/Exception.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class QORPLATFORMSTREAM_EXPORT EFormTextError : public Exception
{
    QOR_EXCEPTION(EFormTextError, Exception)
public:
    EFormTextError(const QString& message, int line, int column)
        : Exception(message), m_line(line), m_column(column)
    {
    }
    int Line() const { return m_line; }
    int Column() const { return m_column; }

private:
    int m_line = 0;
    int m_column = 0;
};

namespace FormText {

// Limits of one text. They are far above what a real form or page needs and low enough
// that a hostile text cannot exhaust memory or the stack.
inline constexpr qsizetype MaxTextChars = 16 * 1024 * 1024;
inline constexpr int MaxDepth = 64;              // nested objects, lists and collections together
inline constexpr int MaxObjects = 100000;        // object blocks and collection items
inline constexpr qsizetype MaxValueSize = 4 * 1024 * 1024; // characters of a string, bytes of binary data

struct TPropertyNode;

struct QORPLATFORMSTREAM_EXPORT TCollectionItemNode
{
    std::vector<TPropertyNode> properties;
    bool operator==(const TCollectionItemNode& other) const;
};

struct QORPLATFORMSTREAM_EXPORT TValue
{
    enum Kind { Integer, Float, String, Ident, Set, List, Collection, Binary };

    Kind kind = Integer;
    qint64 integer = 0;
    double number = 0;          // Float; NaN and the infinities are written as NAN, INF, -INF
    QString text;               // String, Ident (an identifier may be dotted: Owner.Name)
    QStringList names;          // Set
    std::vector<TValue> items;  // List
    std::vector<TCollectionItemNode> collection;
    QByteArray bytes;           // Binary

    static TValue OfInteger(qint64 v);
    static TValue OfFloat(double v);
    static TValue OfString(const QString& v);
    static TValue OfIdent(const QString& v);
    static TValue OfSet(const QStringList& v);
    static TValue OfBinary(const QByteArray& v);

    bool operator==(const TValue& other) const;
    bool operator!=(const TValue& other) const { return !(*this == other); }
};

struct QORPLATFORMSTREAM_EXPORT TPropertyNode
{
    QString name; // dotted path: Font.Name
    TValue value;
    int line = 0; // where it was read; not compared
    bool operator==(const TPropertyNode& other) const { return name == other.name && value == other.value; }
};

struct QORPLATFORMSTREAM_EXPORT TObjectNode
{
    enum Kind { Object, Inherited, Inline };

    Kind kind = Object;
    QString name;      // may be empty
    QString className;
    int index = -1;    // the optional [n] after the class name; -1 when absent
    std::vector<TPropertyNode> properties;
    std::vector<TObjectNode> children;
    int line = 0;      // where it was read; not compared

    bool operator==(const TObjectNode& other) const;
};

// Parses one root block; raises EFormTextError ("line L, column C: ...") on any fault.
QORPLATFORMSTREAM_EXPORT TObjectNode Parse(const QString& text);

// Writes the tree in the original layout (two blanks per level, long strings and binary
// data split over lines).
QORPLATFORMSTREAM_EXPORT QString Write(const TObjectNode& root);
// One value as it stands right of '=', at the given indent.
QORPLATFORMSTREAM_EXPORT QString WriteValue(const TValue& value, int indent = 0);

} // namespace FormText
