/*
 * Looks up values in name=value lines and converts them. IndexOfName does the matching, GetValues
 * cuts out the text, and the Boolean and integer readers work on that text, so an absent name and
 * an empty value look alike to them.
 */
#include "outside/Gorvath280/TavrinCommon.StringsHelper.h"

qsizetype TStringsHelper::IndexOfName(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        // Comparing the length first rejects most lines cheaply. Names are not trimmed, so "
        // ITEM=0" does not match "ITEM".
        if (eq < 0 || eq != name.size())
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStringsHelper::GetValues(const QStringList& lines, const QString& name)
{
    const qsizetype i = IndexOfName(lines, name);
    // For "ITEM=a=b" and the name "item", mid(5) gives "a=b".
    return i < 0 ? QString() : lines[i].mid(name.size() + 1);
}

bool TStringsHelper::TextToBool(const QString& text, bool defaultValue)
{
    const QString value = text.trimmed().toUpper();
    if (value.isEmpty())
        return defaultValue;
    static const QStringList yes{QStringLiteral("T"), QStringLiteral("TRUE"), QStringLiteral("1"), QStringLiteral("Y"),
                                 QStringLiteral("YES"), QStringLiteral("J"), QStringLiteral("JA")};
    return yes.contains(value);
}

bool TStringsHelper::GetValuesBool(const QStringList& lines, const QString& name, bool defaultValue)
{
    return TextToBool(GetValues(lines, name), defaultValue);
}

int TStringsHelper::GetValuesInt(const QStringList& lines, const QString& name, int defaultValue)
{
    bool ok = false;
    const int value = GetValues(lines, name).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}
