#include "Komponenten/VirtKeyLayout.h"

#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyStrings.h"

#include <QHash>

namespace {

const QLatin1String kBr("<br/>");
const QLatin1String kComment("@Comment");
const QLatin1String kFont("@Font");
const QLatin1String kShowExtKey("@ShowExtKey");

const char* const kSlotNames[cVirtKeySlotCount] = {"None", "Shift", "Ctrl", "CtrlShift", "Alt", "AltShift", "AltGr", "AltGrShift"};

bool IsSystemEntry(const QString& name)
{
    for (const char* entry : cSystemEntry)
        if (name.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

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
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += kBr;
        } else if (c == QLatin1Char('\n')) {
            out += kBr;
        } else if (c.unicode() < 32 && c != QLatin1Char('\t')) {
            out += QLatin1Char('#');
        } else {
            out += c;
        }
    }
    return out;
}

QString VirtKeyLayoutEscape::DecodeEvilChars(const QString& s)
{
    QString out = s;
    return out.replace(kBr, QLatin1String("\r\n"));
}

// ---------------------------------------------------------------------------------------

VirtKeyLayoutLines::VirtKeyLayoutLines(const QString& data)
{
    // CR LF, lone LF and lone CR end a line; a break at the very end opens no new line.
    QString current;
    bool open = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < data.size() && data.at(i + 1) == QLatin1Char('\n'))
                ++i;
            m_lines << VirtKeyLayoutEscape::DecodeEvilChars(current);
            current.clear();
            open = false;
        } else {
            current += c;
            open = true;
        }
    }
    if (open)
        m_lines << VirtKeyLayoutEscape::DecodeEvilChars(current);
}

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

QString VirtKeyLayoutLines::ToText() const
{
    QString text;
    for (const QString& line : m_lines)
        text += VirtKeyLayoutEscape::EncodeEvilChars(line) + QLatin1String("\r\n");
    return VirtKeyLayout::TrimControls(text);
}

// ---------------------------------------------------------------------------------------

QStringList VirtKeyItemList::Split(const QString& value, int line)
{
    QStringList items;
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        QString item;
        if (value.at(i) == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (value.at(i) == QLatin1Char('"')) {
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
                throw EVirtKeyLayoutError(line, QStringLiteral("expected a closing double quote after \"%1").arg(item));
            if (i < n && value.at(i) != QLatin1Char(';'))
                throw EVirtKeyLayoutError(line, QStringLiteral("expected ';' after the quoted item \"%1\"").arg(item));
        } else {
            const qsizetype semi = value.indexOf(QLatin1Char(';'), i);
            const qsizetype end = semi < 0 ? n : semi;
            item = value.mid(i, end - i);
            i = end;
        }
        if (!item.isEmpty() && !item.contains(QLatin1Char(':')))
            throw EVirtKeyLayoutError(line, QStringLiteral("expected \"Name:value\" in the item \"%1\"").arg(item));
        items << item;
        if (i < n) {
            ++i; // the ';'
            if (i == n)
                items << QString(); // a ';' at the very end adds one empty item
        }
    }
    return items;
}

QString VirtKeyItemList::Join(const QStringList& items)
{
    QStringList parts;
    for (const QString& item : items) {
        if (item.contains(QLatin1Char(';')) || item.contains(QLatin1Char('"'))) {
            QString quoted = item;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(';'));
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
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? number != 0 : defaultValue;
}

int VirtKeyLayout::ReadInt(const QString& text, int defaultValue)
{
    bool ok = false;
    const int value = text.startsWith(QLatin1Char('$')) ? text.mid(1).toInt(&ok, 16) : text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

int VirtKeyLayout::AutoMapping(int mapping, const std::array<QString, cVirtKeySlotCount>& strings)
{
    return mapping > 0 ? mapping : VirtKeyStrRules::GetMappingFromKeyStr(strings[vksNone]);
}

bool VirtKeyLayout::IsAutoMapping(int mapping, const std::array<QString, cVirtKeySlotCount>& strings)
{
    const int named = VirtKeyStrRules::GetMappingFromKeyStr(strings[vksNone]);
    return named >= 1 && !VirtKeyStrRules::HasKeyCode(strings[vksShift]) && (mapping <= 0 || mapping == named);
}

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
    if (key.Width != 40)
        add(QStringLiteral("Width"), QString::number(key.Width));
    if (key.Height != 40)
        add(QStringLiteral("Height"), QString::number(key.Height));
    if (items.isEmpty())
        items << QStringLiteral("PosX:0"); // keeps the line's value, so the line survives
    return VirtKeyItemList::Join(items);
}

TVirtKeyDef VirtKeyLayout::KeyFromItems(const QString& keyId, const QString& value, int line)
{
    const QStringList items = VirtKeyItemList::Split(value, line);
    auto item = [&items](const QString& name) { return VirtKeyItemList::Value(items, name); };
    TVirtKeyDef key;
    key.KeyID = keyId;
    for (int slot = 0; slot < cVirtKeySlotCount; ++slot) {
        key.Strings[slot] = item(SlotItemName(slot, false));
        key.NumStrings[slot] = item(SlotItemName(slot, true));
    }
    key.Mapping = ReadInt(item(QStringLiteral("Mapping")), 0);
    if (key.Mapping <= 0)
        key.Mapping = VirtKeyStrRules::GetMappingFromKeyStr(key.Strings[vksNone]);
    key.NumMapping = ReadInt(item(QStringLiteral("NumMapping")), 0);
    if (key.NumMapping <= 0)
        key.NumMapping = VirtKeyStrRules::GetMappingFromKeyStr(key.NumStrings[vksNone]);
    key.PosX = ReadInt(item(QStringLiteral("PosX")), 0);
    key.PosY = ReadInt(item(QStringLiteral("PosY")), 0);
    key.Width = ReadInt(item(QStringLiteral("Width")), 40);
    key.Height = ReadInt(item(QStringLiteral("Height")), 40);
    return key;
}

TVirtKeyLayoutData VirtKeyLayout::Read(const QString& data, TVirtKeyLoadOptions options)
{
    const VirtKeyLayoutLines lines(data);
    TVirtKeyLayoutData layout;

    if (options & kloComment)
        layout.Comment = lines.Value(kComment);

    const QString showExt = lines.Value(kShowExtKey);
    const bool trueIfMissing = options.testFlag(kloShowExtKey_TrueIfNotExists);
    if ((options.testFlag(kloShowExtKey) && !showExt.isEmpty()) || trueIfMissing)
        layout.ShowExtKey = ReadBool(showExt, trueIfMissing);

    if (options & kloFontSettings) {
        const int lineNo = int(lines.IndexOfName(kFont)) + 1;
        const QStringList items = VirtKeyItemList::Split(lines.Value(kFont), lineNo);
        TVirtKeyLayoutData::Font font;
        font.Name = VirtKeyItemList::Value(items, QStringLiteral("Name"));
        font.File = VirtKeyItemList::Value(items, QStringLiteral("File"));
        const auto size = [&](const char* item, int defaultSize) {
            const int value = ReadInt(VirtKeyItemList::Value(items, QLatin1String(item)), 0);
            if (value == 0)
                return defaultSize;
            if (value < -50 || value > 50)
                throw EVirtKeyLayoutError(lineNo, QStringLiteral("font item \"%1\" is %2; expected a value between -50 and 50")
                                                      .arg(QLatin1String(item))
                                                      .arg(value));
            return value;
        };
        font.Size = size("Size", 9);
        font.Small = size("Small", 7);
        layout.FontSettings = font;
    }

    QHash<QString, int> seen; // key name (folded) -> line number
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const QString name = VirtKeyLayoutLines::NameOf(lines.Line(i));
        if (name.isEmpty() || IsSystemEntry(name))
            continue;
        const int lineNo = int(i) + 1;
        const QString folded = name.toCaseFolded();
        if (const auto it = seen.constFind(folded); it != seen.cend())
            throw EVirtKeyLayoutError(lineNo, QStringLiteral("the key \"%1\" is already defined in line %2; expected a key name used only once")
                                                  .arg(name)
                                                  .arg(*it));
        seen.insert(folded, lineNo);
        layout.Keys.push_back(KeyFromItems(name, VirtKeyLayoutLines::ValueOf(lines.Line(i)), lineNo));
    }
    return layout;
}

bool VirtKeyLayout::Write(QString& data, const TVirtKeySaveSettings& settings, std::vector<TVirtKeySaveEntry>& keys,
                          TVirtKeyLoadOptions options)
{
    VirtKeyLayoutLines lines(data);

    // Lines of keys that no longer exist, repeated names and names that now belong to a
    // different key than the one last saved under them go.
    for (qsizetype i = lines.Count() - 1; i >= 0; --i) {
        const QString name = VirtKeyLayoutLines::NameOf(lines.Line(i));
        if (name.isEmpty() || IsSystemEntry(name))
            continue;
        const qsizetype byId = FindEntry(keys, name, false);
        const qsizetype byStored = FindEntry(keys, name, true);
        const bool repeated = lines.IndexOfName(name) < i;
        const bool unknown = byId < 0 && byStored < 0;
        const bool contested = byId >= 0 && byStored >= 0 && byId != byStored;
        if (unknown || repeated || contested)
            lines.Remove(i);
    }

    if (options & kloComment)
        lines.SetValue(kComment, TrimControls(settings.Comment));
    if (options & kloShowExtKey)
        lines.SetValue(kShowExtKey, settings.ShowExtKey ? QStringLiteral("True") : QStringLiteral("False"));
    if (options & kloRemoveShowExtKey)
        lines.SetValue(kShowExtKey, QString());
    if (options & kloFontSettings) {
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

    qsizetype top = 0;
    for (const char* entry : cSystemEntry) {
        const qsizetype at = lines.IndexOfName(QLatin1String(entry));
        if (at >= 0)
            lines.Move(at, top++);
    }

    // A line written for one key is never taken over by a later key of the same save:
    // keys that swapped names would otherwise overwrite each other's line.
    QList<qsizetype> written;
    const auto findFree = [&](const QString& name) {
        for (qsizetype at = lines.IndexOfName(name); at >= 0; at = lines.IndexOfName(name, at + 1))
            if (!written.contains(at))
                return at;
        return qsizetype(-1);
    };
    for (TVirtKeySaveEntry& key : keys) {
        const QString& id = key.Def.KeyID;
        const QString line = id + QLatin1Char('=') + KeyItems(key.Def);
        const bool renamed = !key.StoredID.isEmpty() && key.StoredID != id;
        qsizetype at = findFree(renamed ? key.StoredID : id);
        if (at < 0 && renamed)
            at = findFree(id);
        if (at >= 0) {
            lines.Replace(at, line);
        } else {
            at = lines.Count();
            lines.Append(line);
        }
        written << at;
        key.StoredID = id;
    }

    const QString text = lines.ToText();
    const bool changed = text != TrimControls(data);
    data = text;
    return changed;
}
