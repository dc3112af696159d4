/*
 * Turns a keyboard layout text into key definitions and settings, and merges changed keys back
 * into such a text. The text passes through levels: VirtKeyLayoutLines cuts it into "name=value"
 * lines, SplitItems cuts a value into "Name:value" items, and the first item of a name supplies a
 * field. Read refuses damaged input with its line and column. Write checks its keys first and then
 * edits the old text line by line, so lines without a name survive and a key keeps its line where
 * possible. Loading and saving share defaults and range checks, because a save leaves out what a
 * load fills in again.
 */
#include "Komponenten/VirtKeyLayout.h"

#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyStrings.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// A line break inside a value. The match is exact, so "<BR/>" stays plain text.
const QLatin1String kBr("<br/>");
const QLatin1String kComment("@Comment");
const QLatin1String kFont("@Font");
const QLatin1String kShowExtKey("@ShowExtKey");

// Indexed by slot, so the order must match the slots of Strings and NumStrings. These are also the
// item names in the text; with another spelling, strings already saved would no longer be found.
const char* const kSlotNames[cVirtKeySlotCount] = {"None", "Shift", "Ctrl", "CtrlShift", "Alt", "AltShift", "AltGr", "AltGrShift"};

// Settings and keys share the "name=value" form; this test keeps them apart when lines are read,
// dropped or named.
bool IsSystemEntry(const QString& name)
{
    for (const char* entry : cSystemEntry)
        if (name.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The second set of strings uses the same names with a prefix: "Shift" becomes "NumShift".
QString SlotItemName(int slot, bool num)
{
    const QString name = QLatin1String(kSlotNames[slot]);
    return num ? QStringLiteral("Num") + name : name;
}

// Index of the key whose identifier (or stored identifier) equals name, without regard to case.
qsizetype FindEntry(const std::vector<TVirtKeySaveEntry>& keys, const QString& name, bool byStoredId)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        const QString& id = byStoredId ? keys[i].StoredID : keys[i].Def.KeyID;
        if (!id.isEmpty() && id.compare(name, Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    }
    return -1;
}

} // namespace

// Everything up to U+0020 counts as blank, at both ends only. A text of nothing but blanks comes
// back empty, as the second loop stops at begin.
QString VirtKeyLayout::TrimControls(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= ' ')
        --end;
    return s.mid(begin, end - begin);
}

// ---------------------------------------------------------------------------------------

QString VirtKeyLayoutEscape::EncodeEvilChars(const QString& s)
{
    if (std::none_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 32 && c != QLatin1Char('\t'); }))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // CR LF must be taken as a pair: "a", CR, LF, "b" becomes "a<br/>b" and not two marks. A
        // lone CR or LF gives one mark too, so all three forms read back as CR LF.
        if (c == QLatin1Char('\r')) {
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += kBr;
        } else if (c == QLatin1Char('\n')) {
            out += kBr;
        } else if (c.unicode() < 32 && c != QLatin1Char('\t')) {
            // There is no written form for these, so the character is lost: $01 is saved as "#"
            // and stays "#" after loading.
            out += QLatin1Char('#');
        } else {
            out += c;
        }
    }
    return out;
}

QString VirtKeyLayoutEscape::DecodeEvilChars(const QString& s)
{
    if (!s.contains(kBr))
        return s;
    QString out = s;
    return out.replace(kBr, QLatin1String("\r\n"));
}

// ---------------------------------------------------------------------------------------

VirtKeyLayoutLines::VirtKeyLayoutLines(const QString& data)
{
    // CR LF, lone LF and lone CR end a line; a break at the very end opens no new line.
    const qsizetype n = data.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && data.at(end) != QLatin1Char('\r') && data.at(end) != QLatin1Char('\n'))
            ++end;
        // Decoding comes after the split, so a "<br/>" becomes a break within the line and does
        // not end it. Line numbers in errors therefore match the lines of the text.
        m_lines << VirtKeyLayoutEscape::DecodeEvilChars(data.mid(start, end - start));
        // Steps over the LF of a CR LF, which would otherwise count as an empty line of its own. A
        // single empty line between two others is kept and counted.
        if (end < n && data.at(end) == QLatin1Char('\r') && end + 1 < n && data.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
}

// Cuts at the first "=", so a value may contain more of them: "A=None:=" has the name "A" and the
// value "None:=". Blanks are not trimmed and belong to the name. A line without "=", or with
// nothing before it, has no name.
QString VirtKeyLayoutLines::NameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString VirtKeyLayoutLines::ValueOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

qsizetype VirtKeyLayoutLines::IndexOfName(const QString& name, qsizetype from) const
{
    for (qsizetype i = from; i < m_lines.size(); ++i) {
        const QString lineName = NameOf(m_lines.at(i));
        if (!lineName.isEmpty() && lineName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString VirtKeyLayoutLines::Value(const QString& name) const
{
    const qsizetype i = IndexOfName(name);
    return i < 0 ? QString() : ValueOf(m_lines.at(i));
}

// An empty value removes the line, so a setting with nothing to say leaves no trace. Only the
// first line of that name is touched; Write drops duplicates before it calls this.
void VirtKeyLayoutLines::SetValue(const QString& name, const QString& value)
{
    const qsizetype i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            m_lines.removeAt(i);
    } else if (i >= 0) {
        m_lines[i] = name + QLatin1Char('=') + value;
    } else {
        m_lines << name + QLatin1Char('=') + value;
    }
}

// Each line is encoded on its own and the separators are added outside, so breaks within a line
// become "<br/>" and only those between lines stay real ones.
QString VirtKeyLayoutLines::ToText() const
{
    QString text;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            text += QLatin1String("\r\n");
        text += VirtKeyLayoutEscape::EncodeEvilChars(m_lines.at(i));
    }
    return VirtKeyLayout::TrimText(text);
}

QString VirtKeyLayout::TrimText(const QString& s)
{
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype first = 0;
    while (first < s.size() && s.at(first).unicode() <= ' ')
        ++first;
    if (first == s.size())
        return {};
    // A character above U+0020 exists from here on, so the search from the end needs no lower
    // bound.
    qsizetype last = s.size() - 1;
    while (s.at(last).unicode() <= ' ')
        --last;
    // Whole lines only: back to the start of the first line with content, on to the end
    // of the last one.
    qsizetype begin = first;
    // Blanks can belong to a name or a value, so only whole blank lines are cut off. A blank line
    // followed by "  A=1 " and more blank lines gives "  A=1 ", with its own blanks intact.
    while (begin > 0 && !isBreak(s.at(begin - 1)))
        --begin;
    qsizetype end = last + 1;
    while (end < s.size() && !isBreak(s.at(end)))
        ++end;
    return s.mid(begin, end - begin);
}

// ---------------------------------------------------------------------------------------

namespace {

// One entry of an item list, without its outer quotes. The column lets a later check of the value
// point at the item.
struct TItem
{
    QString Text;
    int Column; // where the item starts in its line
};

// Splits an item list; a quoted item runs to its closing quote.
std::vector<TItem> SplitItems(const QString& value, int line, int column)
{
    // column is where value starts in its line, counted from 1. For the line A=None:a;"Shift:;" it
    // is 3, and the result is None:a at column 3 and Shift:; at column 10.
    std::vector<TItem> items;
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        const int itemColumn = column + int(i);
        QString item;
        if (value.at(i) == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (value.at(i) == QLatin1Char('"')) {
                    // A doubled quote stands for one quote and does not close the item: "None:"""
                    // is read as None:" here.
                    if (i + 1 < n && value.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                item += value.at(i++);
            }
            if (!closed)
                throw EVirtKeyLayoutError(line, itemColumn,
                                          QStringLiteral("expected a closing double quote after \"%1")
                                              .arg(VirtKeyErrorText::Excerpt(item)));
            if (i < n && value.at(i) != QLatin1Char(';'))
                throw EVirtKeyLayoutError(line, column + int(i),
                                          QStringLiteral("expected ';' after the quoted item \"%1\"")
                                              .arg(VirtKeyErrorText::Excerpt(item)));
        } else {
            // Quotes have a meaning only at the start of an item; further in they are ordinary
            // characters, and the next ";" ends the item.
            const qsizetype semi = value.indexOf(QLatin1Char(';'), i);
            const qsizetype end = semi < 0 ? n : semi;
            item = value.mid(i, end - i);
            i = end;
        }
        // Empty items pass: "a:1;;b:2" gives three items, the middle one empty. FindItem never
        // matches them, as they have no colon.
        if (!item.isEmpty() && !item.contains(QLatin1Char(':')))
            throw EVirtKeyLayoutError(line, itemColumn,
                                      QStringLiteral("expected \"Name:value\" in the item \"%1\"").arg(VirtKeyErrorText::Excerpt(item)));
        items.push_back({item, itemColumn});
        if (i < n) {
            ++i; // the ';'
            if (i == n)
                items.push_back({QString(), column + int(i)}); // a ';' at the very end adds one empty item
        }
    }
    return items;
}

// The first item of that name (without regard to case), or nullptr.
const TItem* FindItem(const std::vector<TItem>& items, QLatin1String name)
{
    for (const TItem& item : items) {
        const qsizetype colon = item.Text.indexOf(QLatin1Char(':'));
        if (colon >= 0 && QStringView(item.Text).left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    }
    return nullptr;
}

// Cuts at the first colon, so "None::" yields ":". A missing item gives the same empty text as an
// item without a value, and callers treat both as not set.
QString ItemValue(const TItem* item)
{
    return item ? item->Text.mid(item->Text.indexOf(QLatin1Char(':')) + 1) : QString();
}

// Lines may hold line breaks only as "<br/>" (decoded to CR LF) and no other control
// character but TAB: a save could not write anything else back unchanged.
void CheckPrintable(const QString& line, int lineNo)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if (c >= 32 || c == '\t')
            continue;
        // Lines were split at real breaks before decoding, so a CR LF found here comes from
        // "<br/>". Both characters are skipped together.
        if (c == '\r' && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        const QString hex = QStringLiteral("%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
        throw EVirtKeyLayoutError(lineNo, int(i) + 1,
                                  QStringLiteral("the control character $%1; expected printable text (line breaks as <br/>)").arg(hex));
    }
}

} // namespace

// Passes on the errors of SplitItems, so an unclosed quote or an item without a colon throws.
// Empty items stay in the list.
QStringList VirtKeyItemList::Split(const QString& value, int line, int column)
{
    QStringList items;
    for (const TItem& item : SplitItems(value, line, column))
        items << item.Text;
    return items;
}

// Counterpart of Split. Only an item holding ";" or a quote is quoted, with its quotes doubled.
// Unquoted, "Shift:;" would read back as "Shift:" and an empty item.
QString VirtKeyItemList::Join(const QStringList& items)
{
    QString joined;
    for (const QString& item : items) {
        if (!joined.isEmpty())
            joined += QLatin1Char(';');
        if (item.contains(QLatin1Char(';')) || item.contains(QLatin1Char('"'))) {
            QString quoted = item;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            joined += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            joined += item;
        }
    }
    return joined;
}

QString VirtKeyItemList::Value(const QStringList& items, const QString& name)
{
    for (const QString& item : items) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon >= 0 && item.left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(colon + 1);
    }
    return {};
}

// ---------------------------------------------------------------------------------------

bool VirtKeyLayout::ReadBool(const QString& text, bool defaultValue)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Numbers count too: "-1" is true, "0" and "0.0" are false. Anything else, the empty text
    // included, gives the default.
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? number != 0 : defaultValue;
}

// "$41" is read as hexadecimal and gives 65, "41" gives 41. ok tells a real value from text that
// is unreadable or too large for an int, which the returned default alone cannot show.
int VirtKeyLayout::ReadInt(const QString& text, int defaultValue, bool* ok)
{
    bool read = false;
    const int value = text.startsWith(QLatin1Char('$')) ? text.mid(1).toInt(&read, 16) : text.toInt(&read, 10);
    if (ok)
        *ok = read;
    return read ? value : defaultValue;
}

// A mapping of 0 or less means that none is set; the None string then decides.
int VirtKeyLayout::AutoMapping(int mapping, const std::array<QString, cVirtKeySlotCount>& strings)
{
    return mapping > 0 ? mapping : VirtKeyStrRules::GetMappingFromKeyStr(strings[vksNone]);
}

// Tells whether the mapping follows from the strings alone, so that KeyItems can leave it out. If
// the None string names code 65, the mappings 0 and 65 are automatic and 66 is not. A Shift string
// with a key code rules it out, even when the numbers agree.
bool VirtKeyLayout::IsAutoMapping(int mapping, const std::array<QString, cVirtKeySlotCount>& strings)
{
    const int named = VirtKeyStrRules::GetMappingFromKeyStr(strings[vksNone]);
    return named >= 1 && !VirtKeyStrRules::HasKeyCode(strings[vksShift]) && (mapping <= 0 || mapping == named);
}

// Returns why a name is refused, or an empty text when it is usable. Loading and saving both ask
// here, which holds keys to the same rules in both directions.
QString VirtKeyLayout::KeyIdProblem(const QString& keyId)
{
    if (keyId.isEmpty())
        return QStringLiteral("a key name must not be empty");
    // A line is cut at its first "=", so the rest of such a name would end up in the value.
    if (keyId.contains(QLatin1Char('=')))
        return QStringLiteral("a key name must not contain \"=\"");
    if (keyId.contains(kBr)) // reads back as a line break
        return QStringLiteral("a key name must not contain \"<br/>\"");
    for (const QChar c : keyId)
        if (c.unicode() < 32 && c != QLatin1Char('\t'))
            return QStringLiteral("a key name must not contain the control character $%1")
                .arg(QStringLiteral("%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper());
    // Read passes over lines with these names when it collects keys, so a key saved under one
    // would be missing after the next load.
    if (IsSystemEntry(keyId))
        return QStringLiteral("\"%1\" names a setting, not a key").arg(keyId);
    return {};
}

// An empty result means that the value fits; both bounds belong to the range.
QString VirtKeyLayout::PosProblem(int value)
{
    if (value >= cPosMin && value <= cPosMax)
        return {};
    return QStringLiteral("%1 is outside %2..%3").arg(value).arg(cPosMin).arg(cPosMax);
}

QString VirtKeyLayout::SizeProblem(int value)
{
    if (value >= cSizeMin && value <= cSizeMax)
        return {};
    return QStringLiteral("%1 is outside %2..%3").arg(value).arg(cSizeMin).arg(cSizeMax);
}

// Writes only what a load would not fill in by itself. A key without mappings, with the None
// string "a", at 80, 0 and 40 by 40 in size, gives "None:a;PosX:80".
QString VirtKeyLayout::KeyItems(const TVirtKeyDef& key)
{
    QStringList items;
    auto add = [&items](const QString& name, const QString& value) {
        if (!value.isEmpty())
            items << name + QLatin1Char(':') + value;
    };
    if (key.Mapping > 0 && !IsAutoMapping(key.Mapping, key.Strings))
        add(QStringLiteral("Mapping"), QString::number(key.Mapping));
    for (int slot = 0; slot < cVirtKeySlotCount; ++slot)
        add(SlotItemName(slot, false), key.Strings[slot]);
    if (key.NumMapping > 0 && !IsAutoMapping(key.NumMapping, key.NumStrings))
        add(QStringLiteral("NumMapping"), QString::number(key.NumMapping));
    for (int slot = 0; slot < cVirtKeySlotCount; ++slot)
        add(SlotItemName(slot, true), key.NumStrings[slot]);
    if (key.PosX != 0)
        add(QStringLiteral("PosX"), QString::number(key.PosX));
    if (key.PosY != 0)
        add(QStringLiteral("PosY"), QString::number(key.PosY));
    // 40 must stay equal to the default in KeyFromItemList, or keys saved without the item would
    // change their size on loading.
    if (key.Width != 40)
        add(QStringLiteral("Width"), QString::number(key.Width));
    if (key.Height != 40)
        add(QStringLiteral("Height"), QString::number(key.Height));
    if (items.isEmpty())
        items << QStringLiteral("PosX:0"); // keeps the line's value, so the line survives
    return VirtKeyItemList::Join(items);
}

namespace {

// Fields look up their items by name, so the order of items does not matter. Items with unknown
// names are ignored and disappear when the key is next saved.
TVirtKeyDef KeyFromItemList(const QString& keyId, const std::vector<TItem>& items, int line)
{
    auto item = [&items](const char* name) { return ItemValue(FindItem(items, QLatin1String(name))); };
    TVirtKeyDef key;
    key.KeyID = keyId;
    for (int slot = 0; slot < cVirtKeySlotCount; ++slot) {
        key.Strings[slot] = ItemValue(FindItem(items, QLatin1String(kSlotNames[slot])));
        // The temporary name lives until the lookup is done, and the result is a string of its
        // own, so nothing points into the temporary afterwards.
        key.NumStrings[slot] = item(QByteArray("Num").append(kSlotNames[slot]).constData());
    }
    key.Mapping = VirtKeyLayout::ReadInt(item("Mapping"), 0);
    // Missing, unreadable and non-positive mappings are all derived from the None string. This is
    // what allows KeyItems to omit an automatic mapping.
    if (key.Mapping <= 0)
        key.Mapping = VirtKeyStrRules::GetMappingFromKeyStr(key.Strings[vksNone]);
    key.NumMapping = VirtKeyLayout::ReadInt(item("NumMapping"), 0);
    if (key.NumMapping <= 0)
        key.NumMapping = VirtKeyStrRules::GetMappingFromKeyStr(key.NumStrings[vksNone]);

    // Geometry outside its range would make a key invisible or overflow the panel's size.
    const auto geometry = [&](const char* name, int defaultValue, QString (*problem)(int)) {
        const TItem* found = FindItem(items, QLatin1String(name));
        // A present value that is no whole number is a damaged layout, not a default.
        const QString text = ItemValue(found);
        int value = defaultValue;
        // "Width:" without a value counts as missing and takes the default, while "Width:4x" and
        // "Width:40.5" are refused.
        if (!text.isEmpty()) {
            bool whole = false;
            value = VirtKeyLayout::ReadInt(text, 0, &whole);
            if (!whole)
                throw EVirtKeyLayoutError(line, found->Column,
                                          QStringLiteral("key \"%1\", item \"%2\": \"%3\" is not a whole number; "
                                                         "expected a whole number in range")
                                              .arg(VirtKeyErrorText::Excerpt(keyId), QLatin1String(name),
                                                   VirtKeyErrorText::Excerpt(text)));
        }
        // Runs for defaults as well; without an item there is no place to point to, so the column
        // is then 1.
        if (const QString why = problem(value); !why.isEmpty())
            throw EVirtKeyLayoutError(line, found ? found->Column : 1,
                                      QStringLiteral("key \"%1\", item \"%2\": %3; expected a value in that range")
                                          .arg(VirtKeyErrorText::Excerpt(keyId), QLatin1String(name), why));
        return value;
    };
    key.PosX = geometry("PosX", 0, &VirtKeyLayout::PosProblem);
    key.PosY = geometry("PosY", 0, &VirtKeyLayout::PosProblem);
    key.Width = geometry("Width", 40, &VirtKeyLayout::SizeProblem);
    key.Height = geometry("Height", 40, &VirtKeyLayout::SizeProblem);
    return key;
}

} // namespace

// The value starts behind the name and its "=". For the key name "F1" that is column 4.
TVirtKeyDef VirtKeyLayout::KeyFromItems(const QString& keyId, const QString& value, int line)
{
    return KeyFromItemList(keyId, SplitItems(value, line, int(keyId.size()) + 2), line);
}

// Fills in only the settings that options ask for; the others keep the initial values of
// TVirtKeyLayoutData. Keys are read whatever the options are. The first fault throws, so a caller
// never receives a half-read layout.
TVirtKeyLayoutData VirtKeyLayout::Read(const QString& data, TVirtKeyLoadOptions options)
{
    const VirtKeyLayoutLines lines(data);
    TVirtKeyLayoutData layout;

    // The first line of a setting counts; a save removes later ones.
    const auto setting = [&lines](QLatin1String name) -> std::pair<QString, int> {
        const qsizetype at = lines.IndexOfName(name);
        if (at < 0)
            return {QString(), 0};
        // Runs only for a setting that is asked for. The loop over the keys skips settings before
        // its own check, so a control character in an unrequested one does not stop the load.
        CheckPrintable(lines.Line(at), int(at) + 1);
        return {VirtKeyLayoutLines::ValueOf(lines.Line(at)), int(at) + 1};
    };

    if (options & kloComment) // kept trimmed, as a save writes it
        layout.Comment = TrimControls(setting(kComment).first);

    const bool trueIfMissing = options.testFlag(kloShowExtKey_TrueIfNotExists);
    if (options.testFlag(kloShowExtKey) || trueIfMissing) {
        const QString showExt = setting(kShowExtKey).first;
        // With kloShowExtKey alone a missing line leaves the initial value as it is; with
        // kloShowExtKey_TrueIfNotExists it gives true. A value that cannot be read, such as
        // "maybe", becomes false in the first case and true in the second.
        if (!showExt.isEmpty() || trueIfMissing)
            layout.ShowExtKey = ReadBool(showExt, trueIfMissing);
    }

    if (options & kloFontSettings) {
        // A missing line arrives as empty text with line number 0 and splits into no items, so the
        // font gets no name and the default sizes.
        const std::pair<QString, int> fontLine = setting(kFont);
        const int lineNo = fontLine.second;
        const std::vector<TItem> items = SplitItems(fontLine.first, lineNo, int(kFont.size()) + 2);
        TVirtKeyLayoutData::Font font;
        font.Name = ItemValue(FindItem(items, QLatin1String("Name")));
        font.File = ItemValue(FindItem(items, QLatin1String("File")));
        const auto size = [&](const char* name, int defaultSize) {
            const TItem* item = FindItem(items, QLatin1String(name));
            const int value = ReadInt(ItemValue(item), 0);
            // Covers a missing item, unreadable text and a written 0. Past this point item cannot
            // be null, since without an item the value is 0; the error below relies on that.
            if (value == 0)
                return defaultSize;
            if (value < -50 || value > 50)
                throw EVirtKeyLayoutError(lineNo, item->Column,
                                          QStringLiteral("font item \"%1\" is %2; expected a value between -50 and 50")
                                              .arg(QLatin1String(name))
                                              .arg(value));
            return value;
        };
        // Write omits exactly the sizes 9 and 7, so these defaults and the comparisons there must
        // change together.
        font.Size = size("Size", 9);
        font.Small = size("Small", 7);
        layout.FontSettings = font;
    }

    QHash<QString, int> seen; // key name (folded) -> line number
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const QString& line = lines.Line(i);
        const QString name = VirtKeyLayoutLines::NameOf(line);
        // Blank lines and free text have no name and are no fault.
        if (name.isEmpty() || IsSystemEntry(name))
            continue;
        const int lineNo = int(i) + 1;
        CheckPrintable(line, lineNo);
        if (const QString why = KeyIdProblem(name); !why.isEmpty())
            throw EVirtKeyLayoutError(lineNo, 1, why);
        const QString folded = name.toCaseFolded();
        if (const auto it = seen.constFind(folded); it != seen.cend())
            throw EVirtKeyLayoutError(lineNo, 1,
                                      QStringLiteral("the key \"%1\" is already defined in line %2; expected a key name used only once")
                                          .arg(VirtKeyErrorText::Excerpt(name))
                                          .arg(*it));
        seen.insert(folded, lineNo);
        layout.Keys.push_back(KeyFromItems(name, VirtKeyLayoutLines::ValueOf(line), lineNo));
    }
    return layout;
}

namespace {

// A key that a save could not write so that it reads back: refused before anything is written.
void CheckSavable(const std::vector<TVirtKeySaveEntry>& keys)
{
    QSet<QString> ids;
    ids.reserve(qsizetype(keys.size()));
    for (const TVirtKeySaveEntry& entry : keys) {
        const TVirtKeyDef& key = entry.Def;
        const QString name = VirtKeyErrorText::Excerpt(key.KeyID);
        if (const QString why = VirtKeyLayout::KeyIdProblem(key.KeyID); !why.isEmpty())
            throw EVirtKeyError(QStringLiteral("The key \"%1\" cannot be saved: %2").arg(name, why));
        // Names that differ only in case clash here, as Read would refuse the saved text for them.
        const QString folded = key.KeyID.toCaseFolded();
        if (ids.contains(folded))
            throw EVirtKeyError(QStringLiteral("The key \"%1\" cannot be saved: its name is used twice").arg(name));
        ids.insert(folded);
        // The same range checks as on loading, so no geometry is written that KeyFromItemList
        // would reject.
        const std::pair<const char*, QString> geometry[] = {{"PosX", VirtKeyLayout::PosProblem(key.PosX)},
                                                            {"PosY", VirtKeyLayout::PosProblem(key.PosY)},
                                                            {"Width", VirtKeyLayout::SizeProblem(key.Width)},
                                                            {"Height", VirtKeyLayout::SizeProblem(key.Height)}};
        for (const auto& [item, why] : geometry)
            if (!why.isEmpty())
                throw EVirtKeyError(QStringLiteral("The key \"%1\" cannot be saved: %2 %3").arg(name, QLatin1String(item), why));
    }
}

} // namespace

// Merges keys and settings into data and returns whether the text changed. The order of steps
// matters: check the keys, drop stale lines, set the settings, move them to the top, and only then
// index the lines and write the keys. Until the end the work is done on a copy, so refused keys
// leave data as it was.
bool VirtKeyLayout::Write(QString& data, const TVirtKeySaveSettings& settings, std::vector<TVirtKeySaveEntry>& keys,
                          TVirtKeyLoadOptions options)
{
    CheckSavable(keys);
    const VirtKeyLayoutLines input(data);

    // Keys by identifier and by stored identifier (folded; the first key of a name).
    QHash<QString, qsizetype> byId;
    QHash<QString, qsizetype> byStored;
    byId.reserve(qsizetype(keys.size()));
    byStored.reserve(qsizetype(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        // CheckSavable has ruled out equal names, so this overwrites no entry. Stored identifiers
        // are not checked there, hence the test that keeps the first key.
        byId.insert(keys[i].Def.KeyID.toCaseFolded(), qsizetype(i));
        if (!keys[i].StoredID.isEmpty() && !byStored.contains(keys[i].StoredID.toCaseFolded()))
            byStored.insert(keys[i].StoredID.toCaseFolded(), qsizetype(i));
    }

    // Only the first line of a name stays, as reading takes the first one: later lines of
    // a setting would otherwise come into force once the first is removed. Lines of keys
    // that no longer exist and names that now belong to a different key than the one
    // last saved under them go too.
    VirtKeyLayoutLines lines;
    QSet<QString> seen;
    seen.reserve(input.Count());
    for (qsizetype i = 0; i < input.Count(); ++i) {
        const QString& line = input.Line(i);
        const QString name = VirtKeyLayoutLines::NameOf(line);
        // Lines without a name are kept even when they repeat, as no key or setting can own them.
        if (name.isEmpty()) {
            lines.Append(line);
            continue;
        }
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        if (!IsSystemEntry(name)) {
            const auto id = byId.constFind(folded);
            const auto stored = byStored.constFind(folded);
            const bool unknown = id == byId.cend() && stored == byStored.cend();
            // Example of a contested line: one key was renamed from A to B and another from B to
            // C. Line B then belongs to the first key by name and to the second by stored name,
            // and is dropped. The first key takes over line A; the second is appended unless a
            // line C exists.
            const bool contested = id != byId.cend() && stored != byStored.cend() && *id != *stored;
            if (unknown || contested)
                continue;
        }
        lines.Append(line);
    }

    if (options & kloComment)
        lines.SetValue(kComment, TrimControls(settings.Comment));
    if (options & kloShowExtKey)
        lines.SetValue(kShowExtKey, settings.ShowExtKey ? QStringLiteral("True") : QStringLiteral("False"));
    // Comes after the step that writes the setting, so removal wins when both options are set.
    if (options & kloRemoveShowExtKey)
        lines.SetValue(kShowExtKey, QString());
    if (options & kloFontSettings) {
        // Lists only what differs from the defaults. If nothing does, the joined text is empty and
        // SetValue removes the font line.
        QStringList items;
        if (!settings.Font.Name.isEmpty())
            items << QStringLiteral("Name:") + settings.Font.Name;
        if (settings.Font.Size != 9)
            items << QStringLiteral("Size:") + QString::number(settings.Font.Size);
        if (settings.Font.Small != 7)
            items << QStringLiteral("Small:") + QString::number(settings.Font.Small);
        if (!settings.Font.File.isEmpty())
            items << QStringLiteral("File:") + settings.Font.File;
        lines.SetValue(kFont, VirtKeyItemList::Join(items));
    }

    // Settings go to the top in the order of cSystemEntry; a missing one takes no place, as top
    // advances only on a move. This must precede the index built below, because Move shifts line
    // positions.
    qsizetype top = 0;
    for (const char* entry : cSystemEntry) {
        const qsizetype at = lines.IndexOfName(QLatin1String(entry));
        if (at >= 0)
            lines.Move(at, top++);
    }

    // Every name is on one line now. A line written for one key is never taken over by a
    // later key of the same save: keys that swapped names would otherwise overwrite each
    // other's line.
    QHash<QString, qsizetype> lineOf;
    lineOf.reserve(lines.Count());
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const QString name = VirtKeyLayoutLines::NameOf(lines.Line(i));
        if (!name.isEmpty())
            lineOf.insert(name.toCaseFolded(), i);
    }
    // Runs parallel to lines. From here on lines are only replaced or appended, so the positions
    // in lineOf stay valid.
    std::vector<bool> written(size_t(lines.Count()), false);
    const auto findFree = [&](const QString& name) {
        // If two keys carry the same StoredID, the first one takes the line. The second gets -1
        // here, then tries its own name and is otherwise appended.
        const auto it = lineOf.constFind(name.toCaseFolded());
        return it != lineOf.cend() && !written[size_t(*it)] ? *it : qsizetype(-1);
    };
    for (TVirtKeySaveEntry& key : keys) {
        const QString& id = key.Def.KeyID;
        const QString line = id + QLatin1Char('=') + KeyItems(key.Def);
        // Looking under the old name first keeps a renamed key in its place. The comparison is
        // exact, so a mere change of case counts as a rename, but the folded lookup still finds
        // the same line.
        const bool renamed = !key.StoredID.isEmpty() && key.StoredID != id;
        qsizetype at = findFree(renamed ? key.StoredID : id);
        if (at < 0 && renamed)
            at = findFree(id);
        if (at >= 0) {
            lines.Replace(at, line);
            written[size_t(at)] = true;
        } else {
            lines.Append(line);
            // Keeps written as long as lines. lineOf does not learn of the appended line, so no
            // later key can find it.
            written.push_back(true);
        }
        // Lets the next save find this line even if the key is renamed in the meantime.
        key.StoredID = id;
    }

    const QString text = lines.ToText();
    // The old text is trimmed the same way, so blank lines at its ends do not count as a change,
    // yet data receives the new text in either case. Line breaks do count: a text with lone LF
    // between its lines is reported as changed, because ToText writes CR LF.
    const bool changed = text != TrimText(data);
    data = text;
    return changed;
}
