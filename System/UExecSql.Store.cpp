// The SQL console's stored-state and parameter rules (no window, no connection).
#include "System/UExecSql.Store.h"

#include "platform/core/Exception.h"
#include "rtl/UQorRtl.StrUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace UQorRtl::StrUtils;

namespace UExecSql {

// Whole pairs are cut, so names and values stay aligned. With cap 10 and pairs of 3 + 4 and 3 + 5
// encoded characters the total is 15; 14 is too long, the first pair goes, and 8 - 1 = 7 fits. A
// single pair over the cap is dropped too, which gives an empty text.
QString PairsToListText(const TPairList& pairs, int cap)
{
    // Each item's encoded length, then the first pair that lets the rest fit: one pass.
    QStringList items;
    items.reserve(pairs.size() * 2);
    for (const auto& pair : pairs) {
        items << TavrinTextAppend(QString(), pair.first);
        items << TavrinTextAppend(QString(), pair.second);
    }
    qsizetype total = 0;
    for (const QString& item : items)
        total += item.size();
    int first = 0;
    // The stored text loses its leading separator: one character less than the sum.
    while (first < items.size() && total - 1 > cap) {
        total -= items.at(first).size() + items.at(first + 1).size();
        first += 2;
    }
    QString text;
    text.reserve(qMax<qsizetype>(total, 0));
    for (int i = first; i < items.size(); ++i)
        text += items.at(i);
    return text.mid(1);
}

TPairList ListTextToPairs(const QString& text)
{
    TPairList pairs;
    QString rest = text;
    while (!TavrinTextEmpty(rest)) {
        const QString name = TavrinTextFirst(rest);
        rest = TavrinTextFirstRemove(rest);
        const QString value = TavrinTextFirst(rest);
        rest = TavrinTextFirstRemove(rest);
        pairs.append({name, value});
    }
    return pairs;
}

namespace {

// Leaves the escaping to Qt: the text becomes an array of one element and the brackets are cut
// off. For x the compact form is ["x"], five bytes, and the middle three are the quoted string.
QByteArray jsonString(const QString& text)
{
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

void put(QByteArray& out, const QString& key, const QByteArray& value)
{
    // The three mark bytes and the opening brace make 4 bytes, so the first key gets no comma.
    // BackupWrite has to start with exactly these.
    if (out.size() > 4)
        out += ',';
    out += jsonString(key);
    out += ':';
    out += value;
}

} // namespace

QByteArray BackupWrite(const TConsoleState& s)
{
    // Appending by hand keeps the keys in the order of the calls below, whereas a QJsonObject
    // would sort them.
    QByteArray out("\xEF\xBB\xBF{");
    const auto text = [&](const QString& key, const QString& value) { put(out, key, jsonString(value)); };
    const auto number = [&](const QString& key, int value) { put(out, key, QByteArray::number(value)); };
    const auto flag = [&](const QString& key, bool value) { put(out, key, value ? "true" : "false"); };
    text(QStringLiteral("last_sql"), s.Sql);
    text(QStringLiteral("last_sqlnotizen"), s.Notes);
    for (int i = 0; i < s.Tabs.size(); ++i)
        text(QStringLiteral("last_sql%1").arg(i + 1), TavrinTextConcat(s.Tabs.at(i).first.trimmed(), s.Tabs.at(i).second));
    text(QStringLiteral("last_sql%1").arg(s.Tabs.size() + 1), QString());
    number(QStringLiteral("last_sqlpage"), s.Page);
    number(QStringLiteral("last_sql_paramspage"), s.ParamsPage);
    text(QStringLiteral("last_sql_params"), s.Params);
    number(QStringLiteral("last_sql_params_curwidth"), s.ParamsCurWidth);
    number(QStringLiteral("last_sql_params_oldwidth"), s.ParamsOldWidth);
    flag(QStringLiteral("last_sql_savecolumnwidth"), s.SaveColumnWidth);
    text(QStringLiteral("last_sql_columnwidth"), s.ColumnWidth);
    flag(QStringLiteral("last_sql_DoubleClickIsZoom"), s.DoubleClickIsZoom);
    flag(QStringLiteral("last_sql_ZoomWithControl"), s.ZoomWithControl);
    flag(QStringLiteral("last_sql_NoIsolatedConnect"), s.NoIsolatedConnect);
    number(QStringLiteral("last_sql_QueryInThreads"), s.QueryInThreads);
    number(QStringLiteral("last_sql_QueryIsClass"), s.QueryIsClass);
    out += '}';
    return out;
}

TConsoleState BackupRead(const QByteArray& bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // The JSON parser reports bytes other than white space after the closing brace as an error, so
    // trailing zero bytes are removed first.
    while (body.endsWith('\0'))
        body.chop(1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(QStringLiteral("Fehler beim Laden der Datei"));
    const QJsonObject object = document.object();
    // BackupWrite writes this key even when its text is empty, so its presence tells a console
    // backup from other JSON. The input {"a":1} ends here with Item 1.
    if (object.isEmpty() || !object.contains(QStringLiteral("last_sql_columnwidth")))
        throw Exception(QStringLiteral("Fehler beim Laden der Datei (Item %1)").arg(object.size()));
    const auto text = [&](const char* key) { return object.value(QLatin1String(key)).toString(); };
    // The fallback covers a missing key, a value of another type such as "5" in quotes, and a
    // fraction: toInt returns its default for 2.5.
    const auto number = [&](const char* key, int otherwise) {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isDouble() ? value.toInt(otherwise) : otherwise;
    };
    const auto flag = [&](const char* key) { return object.value(QLatin1String(key)).toBool(false); };
    TConsoleState s;
    s.Sql = text("last_sql");
    s.Notes = text("last_sqlnotizen");
    for (int i = 1; i <= kStoredTabs; ++i) {
        const QString entry = object.value(QStringLiteral("last_sql%1").arg(i)).toString();
        if (entry.isEmpty())
            break; // the end mark
        s.Tabs.append({TavrinTextFirst(entry), TavrinTextSecond(entry)});
    }
    // Page numbers, widths and option codes are taken as they stand; TFormSql::applyState brings
    // them into range.
    s.Page = number("last_sqlpage", 0);
    s.ParamsPage = number("last_sql_paramspage", 0);
    s.Params = text("last_sql_params");
    s.ParamsCurWidth = number("last_sql_params_curwidth", kDefaultListWidth);
    s.ParamsOldWidth = number("last_sql_params_oldwidth", kDefaultListWidth);
    s.SaveColumnWidth = flag("last_sql_savecolumnwidth");
    s.ColumnWidth = text("last_sql_columnwidth");
    s.DoubleClickIsZoom = flag("last_sql_DoubleClickIsZoom");
    s.ZoomWithControl = flag("last_sql_ZoomWithControl");
    s.NoIsolatedConnect = flag("last_sql_NoIsolatedConnect");
    s.QueryInThreads = number("last_sql_QueryInThreads", qtcDefault);
    s.QueryIsClass = number("last_sql_QueryIsClass", qccQorQuery2);
    return s;
}

// ---- parameters ----

QString EmptyMarker(const QString& rowName)
{
    return rowName.startsWith(u'&') ? QString() : kNullMarker;
}

// For the row id, the text " <null> " counts as empty but a blank one does not; for the macro
// &where it is the other way round.
bool IsEmptyMarker(const QString& rowName, const QString& value)
{
    return value.trimmed().compare(EmptyMarker(rowName), Qt::CaseInsensitive) == 0;
}

// timestamp_full_string is not in this list, though SysParamValue has a value for it, so the two
// functions do not cover the same names.
bool IsSysParam(const QString& name)
{
    static const QStringList names{QStringLiteral("LANG"), QStringLiteral("LANGC"), QStringLiteral("timestamp"),
                                   QStringLiteral("&timestamp"), QStringLiteral("TavrinClientVersion"),
                                   QStringLiteral("&TavrinClientVersion")};
    return names.contains(name, Qt::CaseInsensitive);
}

// An empty optional means that the name is no system parameter, while an empty Lang or
// ClientVersion is still a value. Callers have to tell the two apart.
std::optional<QString> SysParamValue(const QString& name, const TSysParamSource& source)
{
    const auto is = [&](const char* what) { return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0; };
    if (is("LANG"))
        return source.Lang;
    if (is("LANGC"))
        return QString::number(source.LangNr);
    // Both spellings give the same nine digits, 090507012 for 09:05:07.012, and digits need no
    // escaping in the macro form.
    if (is("timestamp") || is("&timestamp"))
        return source.Now.toString(QStringLiteral("hhmmsszzz"));
    if (is("timestamp_full_string"))
        return source.Now.toString(QStringLiteral("yy.MM.dd-hh:mm:ss.zzz"));
    if (is("TavrinClientVersion"))
        return source.ClientVersion;
    if (is("&TavrinClientVersion")) {
        if (!source.EscapeString)
            throw Exception(QStringLiteral("&TavrinClientVersion: keine Verbindung zum Maskieren"));
        return source.EscapeString(source.ClientVersion);
    }
    return std::nullopt;
}

namespace {

// The CR LF pair comes first in the pattern, so it counts as one break. Placed after the single
// characters it would be split in two and add an empty line.
QStringList linesOf(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

QString rightTrimmed(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

} // namespace

bool IsParamLine(const QString& line)
{
    const QString trimmed = rightTrimmed(line);
    return (trimmed.startsWith(u':') || trimmed.startsWith(u'&')) && trimmed.contains(QStringLiteral(")="));
}

// Because the order is turned round, ParamValuesFromText applied to this result keeps the lowest
// line of the original text when a name appears twice.
QString ParamLinesOf(const QString& text)
{
    const QStringList lines = linesOf(text);
    QString out;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (IsParamLine(lines.at(i)))
            out += rightTrimmed(lines.at(i)) + QStringLiteral("\r\n");
    }
    return out;
}

// In :id(Integer)=5 the first bracket is at 3 and the first equals sign at 12, so the name is id
// and the value 5. Later equals signs stay in the value. A line without an opening bracket, or
// with no name before it, gives nothing.
std::optional<TParamLine> ParseParamLine(const QString& rawLine)
{
    if (!IsParamLine(rawLine))
        return std::nullopt;
    const QString line = rightTrimmed(rawLine);
    const qsizetype bracket = line.indexOf(u'(');
    const qsizetype equals = line.indexOf(u'=');
    if (bracket < 1 || equals < 0)
        return std::nullopt;
    TParamLine result;
    result.Name = line.startsWith(u'&') ? line.left(bracket) : line.mid(1, bracket - 1);
    result.Value = line.mid(equals + 1);
    if (result.Name.isEmpty() || result.Name == QStringLiteral("&"))
        return std::nullopt;
    if (line.contains(QStringLiteral("(Boolean)=")) || line.contains(QStringLiteral("(Boolean,IN)="))) {
        if (result.Value.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            result.Value = QStringLiteral("False");
        else if (result.Value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            result.Value = QStringLiteral("True");
    }
    // A quoted text of a sized type: the quotes go.
    const QString head = line.left(equals + 2);
    // head reaches one character past the equals sign, so the test sees the opening quote. In
    // :n(Varchar[20])='abc' the value has 5 characters and the middle 3 remain. The size check
    // keeps a lone quote from counting as both the opening and the closing one.
    if ((head.endsWith(QStringLiteral("])='")) || head.endsWith(QStringLiteral("],IN)='"))) && result.Value.size() >= 2
        && result.Value.endsWith(u'\''))
        result.Value = result.Value.mid(1, result.Value.size() - 2);
    return result;
}

TPairList ParamValuesFromText(const QString& text)
{
    const QStringList lines = linesOf(text);
    TPairList values;
    QStringList seen;
    for (const QString& line : lines) {
        const std::optional<TParamLine> parsed = ParseParamLine(line);
        if (!parsed || seen.contains(parsed->Name, Qt::CaseInsensitive))
            continue;
        seen << parsed->Name;
        values.append({parsed->Name, parsed->Value});
    }
    return values;
}

// Splitting an empty text would give one empty entry, but an empty history has to give none.
QStringList HistoryValues(const QString& history)
{
    return history.isEmpty() ? QStringList() : history.split(kHistorySeparator);
}

QString HistoryAdd(const QString& history, const QString& value)
{
    if (value.contains(kHistorySeparator))
        return history;
    QStringList values = HistoryValues(history);
    // With a, b, c, d, e stored, adding c gives a, b, d, e, c, while adding f drops a from the
    // front.
    values.removeAll(value);
    values.append(value);
    while (values.size() > kHistoryDepth)
        values.removeFirst();
    return values.join(kHistorySeparator);
}

QStringList ParamPickList(const QDate& today, const QLocale& locale, const QStringList& history)
{
    const auto date = [&](const QDate& d) { return locale.toString(d, QLocale::ShortFormat); };
    const int firstDay = int(locale.firstDayOfWeek());
    // Qt counts Monday as 1 and Sunday as 7, and the + 7 keeps the remainder from going negative.
    // On a Wednesday with weeks from Sunday, (3 - 7 + 7) % 7 goes 3 days back; on a Sunday with
    // weeks from Monday, 13 % 7 goes 6 days back.
    const QDate weekStart = today.addDays(-((today.dayOfWeek() - firstDay + 7) % 7));
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate yearStart(today.year(), 1, 1);
    // The empty entries separate the groups, and because the list contains them, an empty history
    // value is filtered out below. The end of the month is the day before the next month starts,
    // which also fits February in a leap year.
    QStringList fixed{kNullMarker,
                      QStringLiteral("False"),
                      QStringLiteral("True"),
                      QString(),
                      date(yearStart),
                      date(monthStart),
                      date(weekStart),
                      QString(),
                      date(today),
                      QString(),
                      date(weekStart.addDays(6)),
                      date(monthStart.addMonths(1).addDays(-1)),
                      date(QDate(today.year(), 12, 31))};
    QStringList front;
    // Runs backwards because HistoryAdd puts the newest value at the end.
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const QString& value = history.at(i);
        if (!fixed.contains(value) && !front.contains(value))
            front << value;
    }
    if (front.isEmpty())
        return fixed;
    return front + QStringList{QString()} + fixed;
}

} // namespace UExecSql
