/*
 * Reads INI-style text into a list of sections and writes such a list back. Parse() leaves spaces
 * around names and values in place; the lookups trim the stored name and ignore letter case when
 * comparing. Order and duplicates are kept, blank lines and comments are not.
 */
#include "platform/ui/IniText.h"

QString TIniSection::Value(const QString& name) const
{
    // The first match wins. A missing name and an empty value look the same here; Has() tells them
    // apart.
    for (const auto& line : Lines)
        if (line.first.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.second;
    return {};
}

bool TIniSection::Has(const QString& name) const
{
    for (const auto& line : Lines)
        if (line.first.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace IniText {

QList<TIniSection> Parse(const QString& text, qsizetype maxLength)
{
    if (text.size() > maxLength)
        throw EIniTextError(QStringLiteral("INI-Text zu lang (%1 Zeichen, höchstens %2)").arg(text.size()).arg(maxLength));
    QList<TIniSection> sections;
    QString normalized = text;
    // The pair goes first, otherwise each \r\n would become two line breaks.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');
    for (const QString& raw : lines) {
        const QString trimmed = raw.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            sections.append(TIniSection{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        // Lines before the first section header are dropped.
        if (sections.isEmpty())
            continue;
        // Only the first = splits: "a=b=c" gives name "a" and value "b=c". A line without =
        // becomes a name with an empty value, which Write() puts out with a trailing =.
        const qsizetype eq = raw.indexOf(u'=');
        if (eq < 0)
            sections.last().Lines.append({raw, QString()});
        else
            sections.last().Lines.append({raw.left(eq), raw.mid(eq + 1)});
    }
    return sections;
}

QString Write(const QList<TIniSection>& sections)
{
    QString out;
    for (const TIniSection& section : sections) {
        out += u'[' + section.Name + QLatin1String("]\n");
        for (const auto& line : section.Lines)
            out += line.first + u'=' + line.second + u'\n';
    }
    return out;
}

} // namespace IniText
