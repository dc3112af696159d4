#pragma once
#include "Brevant280Export.h"
// The keyboard layout text: reading it into a layout description and merging keys and
// settings back into a text.
//
// The text is a list of "name=value" lines. "@Comment", "@Font" and "@ShowExtKey" are
// settings, every other named line is one key whose value is an item list
// ("Item:value;Item:value", items with ';' or '"' enclosed in double quotes). Inside a
// line "<br/>" stands for a line break. Reading checks the whole text before anything
// is built, so a text that cannot be read never leaves a half-built keyboard.
#include "Komponenten/VirtKeyTypes.h"

#include <QStringList>

#include <optional>
#include <vector>

// The line-break escape of layout lines.
namespace VirtKeyLayoutEscape {
BREVANT280_EXPORT QString EncodeEvilChars(const QString& s);
BREVANT280_EXPORT QString DecodeEvilChars(const QString& s);
} // namespace VirtKeyLayoutEscape

// The lines of a layout text, decoded, with access by name (names without regard to case).
class VirtKeyLayoutLines
{
public:
    VirtKeyLayoutLines() = default;
    explicit VirtKeyLayoutLines(const QString& data);

    qsizetype Count() const { return m_lines.size(); }
    const QString& Line(qsizetype index) const { return m_lines.at(index); }
    static QString NameOf(const QString& line);
    static QString ValueOf(const QString& line);

    qsizetype IndexOfName(const QString& name, qsizetype from = 0) const;
    QString Value(const QString& name) const;
    // Replaces the first line of that name, appends one when there is none; an empty
    // value deletes the line instead.
    void SetValue(const QString& name, const QString& value);
    void Replace(qsizetype index, const QString& line) { m_lines[index] = line; }
    void Append(const QString& line) { m_lines << line; }
    void Remove(qsizetype index) { m_lines.removeAt(index); }
    void Move(qsizetype from, qsizetype to) { m_lines.move(from, to); }

    // Every line encoded and ended with CR LF, the whole text trimmed.
    QString ToText() const;

private:
    QStringList m_lines;
};

// An item list; line and column (where the value starts) only serve the error messages.
namespace VirtKeyItemList {
QStringList Split(const QString& value, int line, int column = 1);
QString Join(const QStringList& items);
// The value of the first item with that name (without regard to case), empty when absent.
QString Value(const QStringList& items, const QString& name);
} // namespace VirtKeyItemList

// What a layout text holds, as far as the load options asked for it.
struct TVirtKeyLayoutData
{
    std::optional<QString> Comment;
    std::optional<bool> ShowExtKey;
    struct Font
    {
        QString Name;
        int Size = 9;
        int Small = 7;
        QString File;
        bool operator==(const Font&) const = default;
    };
    std::optional<Font> FontSettings;
    std::vector<TVirtKeyDef> Keys;
};

// The keyboard's settings as a save writes them.
struct TVirtKeySaveSettings
{
    QString Comment;
    bool ShowExtKey = true;
    TVirtKeyLayoutData::Font Font;
};

// A key as a save sees it: its description and the ID under which it was last loaded
// or saved (the save updates it).
struct TVirtKeySaveEntry
{
    TVirtKeyDef Def;
    QString StoredID;
};

namespace VirtKeyLayout {
// The range of key positions and sizes in pixels: wide enough for any screen, small
// enough that no sum of them overflows when the keyboard sizes itself.
inline constexpr int cPosMin = 0;
inline constexpr int cPosMax = 10000;
inline constexpr int cSizeMin = 1;
inline constexpr int cSizeMax = 10000;

// Reads a layout text; throws EVirtKeyLayoutError naming line and column for a quoted
// item without its closing quote, an item without "name:", a key name used twice or not
// usable as a name, a control character in a line it reads, a position or size outside
// the range above and a font size outside -50..50.
BREVANT280_EXPORT TVirtKeyLayoutData Read(const QString& data, TVirtKeyLoadOptions options);

// Merges keys and settings into data (lines the keyboard does not know survive);
// true when the text changed (both compared trimmed). Takes time in proportion to the
// lines and keys. Throws EVirtKeyError, leaving data as it was, for a key that could not
// be read back (a name not usable or used twice, a position or size out of range).
BREVANT280_EXPORT bool Write(QString& data, const TVirtKeySaveSettings& settings, std::vector<TVirtKeySaveEntry>& keys,
           TVirtKeyLoadOptions options);

// Why a text cannot name a key (empty, "=", a control character, a setting's name),
// empty when it can.
BREVANT280_EXPORT QString KeyIdProblem(const QString& keyId);
// Why a key position or size cannot be kept, empty when it can.
QString PosProblem(int value);
QString SizeProblem(int value);

// The item list of one key line.
BREVANT280_EXPORT QString KeyItems(const TVirtKeyDef& key);
// A key from its line's name and item list.
BREVANT280_EXPORT TVirtKeyDef KeyFromItems(const QString& keyId, const QString& value, int line);

// The code the assignment's "None" string names, when the mapping is 0 or less.
int AutoMapping(int mapping, const std::array<QString, cVirtKeySlotCount>& strings);
// True when the mapping follows from the strings alone, so a save leaves it out.
bool IsAutoMapping(int mapping, const std::array<QString, cVirtKeySlotCount>& strings);

// "True"/"False" in any case or a number (0 False); anything else gives the default.
bool ReadBool(const QString& text, bool defaultValue);
// A decimal or "$" hexadecimal integer; anything else gives the default (ok tells which).
int ReadInt(const QString& text, int defaultValue, bool* ok = nullptr);

// Leading and trailing blanks and control characters off (the comment is kept so).
QString TrimControls(const QString& s);
// A layout text without the blank lines before its first and after its last line with
// content, and without the final line break; the lines in between stay exactly as they
// are, so a value ending in a blank keeps it. Saved texts are written and compared so.
QString TrimText(const QString& s);
} // namespace VirtKeyLayout
