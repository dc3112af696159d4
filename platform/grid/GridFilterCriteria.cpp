/*
 * Turns a tree of filter conditions into expression text and into stored JSON and back. GroupText
 * walks the groups and ItemText writes each condition, with a passed-in function choosing between
 * literals and display texts. EncodeGroup and DecodeGroup are the storing pair; values travel with
 * a type tag, and reading throws EGridFilterError on unknown keys, tags and operators instead of
 * skipping them. The methods of the criteria report changes through Changed, which an open update
 * holds back until EndUpdate. The history keeps copies of whole criteria, newest first, and
 * compares them by their root group.
 */
#include "platform/grid/GridFilterCriteria.h"
#include "platform/grid/GridStoreEnvelope.h"

#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <charconv>
#include <cmath>

namespace {

const QString kFormatName = QStringLiteral("qor.gridfilter");

struct TOperatorName
{
    TGridFilterOperator op;
    const char* name;
};

// Used in both directions: OperatorName takes the name for writing, DecodeGroup finds the operator
// by it. The names stand in stored filters, so a changed one makes earlier filters unreadable, and
// an operator without an entry would be written with an empty name that DecodeGroup refuses.
const TOperatorName kOperators[] = {
    {TGridFilterOperator::Equal, "equal"},
    {TGridFilterOperator::NotEqual, "notEqual"},
    {TGridFilterOperator::Less, "less"},
    {TGridFilterOperator::LessEqual, "lessEqual"},
    {TGridFilterOperator::Greater, "greater"},
    {TGridFilterOperator::GreaterEqual, "greaterEqual"},
    {TGridFilterOperator::Like, "like"},
    {TGridFilterOperator::NotLike, "notLike"},
    {TGridFilterOperator::Between, "between"},
    {TGridFilterOperator::NotBetween, "notBetween"},
    {TGridFilterOperator::InList, "inList"},
    {TGridFilterOperator::NotInList, "notInList"},
    {TGridFilterOperator::Contains, "contains"},
    {TGridFilterOperator::NotContains, "notContains"},
    {TGridFilterOperator::BeginsWith, "beginsWith"},
    {TGridFilterOperator::EndsWith, "endsWith"},
    {TGridFilterOperator::IsNull, "isNull"},
    {TGridFilterOperator::IsNotNull, "isNotNull"},
};

const char* BoolName(TGridFilterBoolOperator op)
{
    switch (op) {
    case TGridFilterBoolOperator::And: return "and";
    case TGridFilterBoolOperator::Or: return "or";
    case TGridFilterBoolOperator::NotAnd: return "notAnd";
    case TGridFilterBoolOperator::NotOr: return "notOr";
    }
    return "and";
}

// Writes the shortest digits that read back as the same double, whatever the locale. The words for
// NaN and the infinities are the ones ParseDouble looks for, so both must change together.
QString DoubleText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return QString::fromLatin1(buffer, end - buffer);
}

std::optional<double> ParseDouble(const QString& text)
{
    if (text == QLatin1String("nan"))
        return std::nan("");
    if (text == QLatin1String("inf"))
        return HUGE_VAL;
    if (text == QLatin1String("-inf"))
        return -HUGE_VAL;
    const QByteArray latin = text.toLatin1();
    double d = 0;
    const auto [end, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
    // The whole text has to be a number: 1.5x stops at the x and yields nothing, as do an empty
    // text and a value outside the range of double.
    if (ec != std::errc() || end != latin.constData() + latin.size() || latin.isEmpty())
        return std::nullopt;
    return d;
}

// The noreturn is relied on: DecodeValue ends in Fail without a return value, and the switch over
// the envelope faults in FromJson has cases without a break.
[[noreturn]] void Fail(const QString& what)
{
    throw EGridFilterError(QStringLiteral("Gespeicherter Rasterfilter kann nicht gelesen werden: %1").arg(what));
}

// The tag in t is what brings the type back, since JSON by itself could not tell a date from a
// string. A type without a tag is refused here, at saving time, and not when the filter is next
// loaded.
QJsonObject EncodeValue(const QVariant& value)
{
    QJsonObject o;
    if (value.isNull()) {
        o[u"t"] = QStringLiteral("null");
        return o;
    }
    if (value.metaType() == QMetaType::fromType<TDecimal>()) {
        o[u"t"] = QStringLiteral("decimal");
        o[u"v"] = value.value<TDecimal>().ToString();
        return o;
    }
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp ts = value.value<TTimestamp>();
        o[u"t"] = ts.IsInstant() ? QStringLiteral("instant") : QStringLiteral("timestamp");
        o[u"v"] = ts.ToString();
        return o;
    }
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>()) {
        o[u"t"] = QStringLiteral("time");
        o[u"v"] = value.value<TTimeOfDay>().ToString();
        return o;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        o[u"t"] = QStringLiteral("bool");
        o[u"v"] = value.toBool();
        return o;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
        o[u"t"] = QStringLiteral("int");
        // Integers go out as text: 9007199254740993 would lose its last digit in a reader that
        // holds JSON numbers as doubles. The integer types share one tag and come back as
        // qlonglong.
        o[u"v"] = QString::number(value.toLongLong());
        return o;
    case QMetaType::Double: case QMetaType::Float:
        o[u"t"] = QStringLiteral("double");
        o[u"v"] = DoubleText(value.toDouble());
        return o;
    case QMetaType::QString:
        o[u"t"] = QStringLiteral("string");
        o[u"v"] = value.toString();
        return o;
    case QMetaType::QDate:
        o[u"t"] = QStringLiteral("date");
        o[u"v"] = value.toDate().toString(Qt::ISODate);
        return o;
    case QMetaType::QTime:
        o[u"t"] = QStringLiteral("time");
        o[u"v"] = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        return o;
    case QMetaType::QDateTime: { // wall clock: the date and time fields, whatever the spec
        const QDateTime dt = value.toDateTime();
        o[u"t"] = QStringLiteral("datetime");
        o[u"v"] = QString(dt.date().toString(Qt::ISODate) + u'T' + dt.time().toString(QStringLiteral("HH:mm:ss.zzz")));
        return o;
    }
    default:
        throw EGridFilterError(QStringLiteral("Ein Filterwert vom Typ %1 kann nicht gespeichert werden").arg(QString::fromLatin1(value.typeName())));
    }
}

QVariant DecodeValue(const QJsonValue& json)
{
    // A missing key arrives as an undefined value and fails here too, so an entry needs its value
    // even when its operator reads the list alone; EncodeGroup then writes the null tag.
    if (!json.isObject())
        Fail(QStringLiteral("ein Wert ist kein Objekt"));
    const QJsonObject o = json.toObject();
    const QString type = o.value(u"t").toString();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key() != u"t" && it.key() != u"v")
            Fail(QStringLiteral("unbekannter Wertschlüssel \"%1\"").arg(it.key()));
    if (type == u"null") {
        if (o.contains(u"v"))
            Fail(QStringLiteral("ein Nullwert mit einem Wert"));
        return {};
    }
    const QJsonValue v = o.value(u"v");
    if (type == u"bool") {
        if (!v.isBool())
            Fail(QStringLiteral("Wahrheitswert"));
        return v.toBool();
    }
    if (!v.isString())
        Fail(QStringLiteral("Wert vom Typ \"%1\"").arg(type));
    const QString text = v.toString();
    if (type == u"string")
        return text;
    if (type == u"int") {
        bool ok = false;
        const qlonglong i = text.toLongLong(&ok);
        if (!ok)
            Fail(QStringLiteral("integer \"%1\"").arg(text));
        return i;
    }
    if (type == u"double") {
        const auto d = ParseDouble(text);
        if (!d)
            Fail(QStringLiteral("number \"%1\"").arg(text));
        return *d;
    }
    if (type == u"decimal") {
        const auto d = TDecimal::Parse(QStringView(text));
        if (!d)
            Fail(QStringLiteral("decimal \"%1\"").arg(text));
        return QVariant::fromValue(*d);
    }
    if (type == u"timestamp" || type == u"instant") {
        const auto ts = TTimestamp::Parse(QStringView(text), type == u"instant");
        if (!ts)
            Fail(QStringLiteral("timestamp \"%1\"").arg(text));
        return QVariant::fromValue(*ts);
    }
    if (type == u"date") {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            Fail(QStringLiteral("date \"%1\"").arg(text));
        return d;
    }
    if (type == u"time") { // "HH:mm:ss.zzz" as written before, or every microsecond
        const std::optional<TTimeOfDay> t = TTimeOfDay::Parse(QStringView(text));
        if (!t)
            Fail(QStringLiteral("time \"%1\"").arg(text));
        return QVariant::fromValue(*t);
    }
    if (type == u"datetime") {
        // Without a T the position is -1, and left and mid both hand over the whole text; the test
        // of tpos below then refuses it, whatever the two parsers made of it.
        const qsizetype tpos = text.indexOf(u'T');
        const QDate d = QDate::fromString(text.left(tpos), Qt::ISODate);
        const QTime t = QTime::fromString(text.mid(tpos + 1), QStringLiteral("HH:mm:ss.zzz"));
        if (tpos < 0 || !d.isValid() || !t.isValid())
            Fail(QStringLiteral("date-time \"%1\"").arg(text));
        return QDateTime(d, t); // local wall clock, as datasets keep it
    }
    Fail(QStringLiteral("unbekannter Werttyp \"%1\"").arg(type));
}

// Compares the stored forms, so an int 5 equals a long long 5 but not a double 5, and NaN equals
// NaN. A type that cannot be stored falls back to the comparison of QVariant.
bool ValueEquals(const QVariant& a, const QVariant& b)
{
    try {
        return EncodeValue(a) == EncodeValue(b);
    } catch (const EGridFilterError&) {
        return a == b;
    }
}

// Brackets let a name hold blanks: Net Price becomes [Net Price]. A closing bracket inside the
// name would end the reference early, so such a name is refused, as is an empty one.
QString FieldRef(const QString& name)
{
    if (name.isEmpty() || name.contains(u']'))
        throw EGridFilterError(QStringLiteral("Filter auf das Feld \"%1\": der Name kann nicht in einen Filter geschrieben werden").arg(name));
    return u'[' + name + u']';
}

// A quote inside the text is doubled so that it does not end the literal: O'Brien becomes
// 'O''Brien'.
QString Quoted(QString text)
{
    text.replace(u'\'', QLatin1String("''"));
    return u'\'' + text + u'\'';
}

bool HasWildcards(const QString& text)
{
    return text.contains(u'%') || text.contains(u'_');
}

using TLiteralOf = std::function<QString(const QVariant& value, const QString& display)>;

// literal decides how a value looks, which lets the same code serve ExpressionText and FilterText.
// A display text exists for item.Value alone, so the entries of Values are written without one.
QString ItemText(const TGridFilterItem& item, const TLiteralOf& literal)
{
    const QString f = FieldRef(item.FieldName);
    const QString v = literal(item.Value, item.DisplayValue);
    const QString text = item.Value.toString();
    auto list = [&] {
        QStringList parts;
        for (const QVariant& value : item.Values)
            parts.append(literal(value, {}));
        return parts;
    };
    switch (item.Operator) {
    // In SQL logic a comparison with NULL is not true, so a null value becomes an IS NULL test.
    case TGridFilterOperator::Equal:
        return item.Value.isNull() ? QString(f + QLatin1String(" IS NULL")) : QString(f + QLatin1String(" = ") + v);
    // For the value 5 this gives ([Qty] <> 5 OR [Qty] IS NULL); the parentheses hold the OR
    // together when GroupText joins conditions with AND.
    case TGridFilterOperator::NotEqual:
        // A row without a value is not equal to the value either.
        return item.Value.isNull() ? QString(f + QLatin1String(" IS NOT NULL"))
                                   : QString(u'(' + f + QLatin1String(" <> ") + v + QLatin1String(" OR ") + f + QLatin1String(" IS NULL)"));
    case TGridFilterOperator::Less: return f + QLatin1String(" < ") + v;
    case TGridFilterOperator::LessEqual: return f + QLatin1String(" <= ") + v;
    case TGridFilterOperator::Greater: return f + QLatin1String(" > ") + v;
    case TGridFilterOperator::GreaterEqual: return f + QLatin1String(" >= ") + v;
    case TGridFilterOperator::Like: return f + QLatin1String(" LIKE ") + v;
    case TGridFilterOperator::NotLike: return QLatin1String("NOT (") + f + QLatin1String(" LIKE ") + v + u')';
    case TGridFilterOperator::Between:
    case TGridFilterOperator::NotBetween: {
        // Both ends belong to the range: 10 and 20 give ([Qty] >= 10 AND [Qty] <= 20).
        const QStringList bounds = list();
        if (bounds.size() != 2)
            throw EGridFilterError(QStringLiteral("Filter auf das Feld \"%1\": zwischen braucht zwei Werte").arg(item.FieldName));
        const QString range = u'(' + f + QLatin1String(" >= ") + bounds[0] + QLatin1String(" AND ") + f + QLatin1String(" <= ") + bounds[1] + u')';
        return item.Operator == TGridFilterOperator::Between ? range : QLatin1String("NOT ") + range;
    }
    case TGridFilterOperator::InList:
    case TGridFilterOperator::NotInList: {
        const QStringList values = list();
        if (values.isEmpty())
            throw EGridFilterError(QStringLiteral("Filter auf das Feld \"%1\": die Werteliste ist leer").arg(item.FieldName));
        const QString in = f + QLatin1String(" IN (") + values.join(QLatin1String(", ")) + u')';
        return item.Operator == TGridFilterOperator::InList ? in : QLatin1String("NOT (") + in + u')';
    }
    case TGridFilterOperator::Contains:
        return f + QLatin1String(" LIKE ") + Quoted(u'%' + text + u'%');
    case TGridFilterOperator::NotContains:
        return QLatin1String("NOT (") + f + QLatin1String(" LIKE ") + Quoted(u'%' + text + u'%') + u')';
    // The value abc gives LIKE 'abc%', while 50% gives SUBSTRING([Code], 1, 3) = '50%', where a
    // LIKE would take the typed percent sign as a wildcard.
    case TGridFilterOperator::BeginsWith:
        // The language has no LIKE escape: a value with wildcards compares its prefix instead.
        if (HasWildcards(text))
            return QLatin1String("SUBSTRING(") + f + QLatin1String(", 1, ") + QString::number(text.size()) + QLatin1String(") = ") + Quoted(text);
        return f + QLatin1String(" LIKE ") + Quoted(text + u'%');
    case TGridFilterOperator::EndsWith:
        return f + QLatin1String(" LIKE ") + Quoted(u'%' + text);
    case TGridFilterOperator::IsNull: return f + QLatin1String(" IS NULL");
    case TGridFilterOperator::IsNotNull: return f + QLatin1String(" IS NOT NULL");
    }
    return {};
}

// Nested groups are put in parentheses because they may join with another operator: an And group
// of a = 1 and an Or group of b = 2 and c = 3 gives [a] = 1 AND ([b] = 2 OR [c] = 3). A group
// without conditions yields an empty text and is left out by its parent, so neither () nor NOT ()
// is ever written.
QString GroupText(const TGridFilterGroup& group, const TLiteralOf& literal)
{
    QStringList parts;
    for (int i = 0; i < group.Count(); ++i) {
        const auto& node = group.Node(i);
        if (const auto* item = std::get_if<TGridFilterItem>(&node)) {
            parts.append(ItemText(*item, literal));
        } else {
            const QString inner = GroupText(*std::get<std::unique_ptr<TGridFilterGroup>>(node), literal);
            if (!inner.isEmpty())
                parts.append(u'(' + inner + u')');
        }
    }
    if (parts.isEmpty())
        return {};
    const bool isOr = group.BoolOperator == TGridFilterBoolOperator::Or || group.BoolOperator == TGridFilterBoolOperator::NotOr;
    const QString joined = parts.join(isOr ? QLatin1String(" OR ") : QLatin1String(" AND "));
    const bool negated = group.BoolOperator == TGridFilterBoolOperator::NotAnd || group.BoolOperator == TGridFilterBoolOperator::NotOr;
    return negated ? QLatin1String("NOT (") + joined + u')' : joined;
}

// Conditions and nested groups share the items array and are told apart on reading by the op key,
// which a condition must therefore never carry. Empty groups are stored as well, although
// GroupText leaves them out.
QJsonObject EncodeGroup(const TGridFilterGroup& group)
{
    QJsonArray items;
    for (int i = 0; i < group.Count(); ++i) {
        const auto& node = group.Node(i);
        if (const auto* item = std::get_if<TGridFilterItem>(&node)) {
            QJsonObject o;
            o[u"field"] = item->FieldName;
            o[u"operator"] = GridFilterValues::OperatorName(item->Operator);
            o[u"value"] = EncodeValue(item->Value);
            if (!item->Values.isEmpty()) {
                QJsonArray values;
                for (const QVariant& v : item->Values)
                    values.append(EncodeValue(v));
                o[u"values"] = values;
            }
            if (!item->DisplayValue.isEmpty())
                o[u"display"] = item->DisplayValue;
            items.append(o);
        } else {
            items.append(EncodeGroup(*std::get<std::unique_ptr<TGridFilterGroup>>(node)));
        }
    }
    QJsonObject o;
    o[u"op"] = QString::fromLatin1(BoolName(group.BoolOperator));
    o[u"items"] = items;
    return o;
}

// One counter goes by reference through the whole recursion, so kMaxItems bounds conditions,
// nested groups and list values of the entire tree together, not those of a single group.
struct TDecodeBudget
{
    int items = 0;
};

// Fills the group in place and throws on the first mismatch, which can leave it half filled;
// FromJson therefore decodes into an object of its own. The root counts as depth 1, and the depth
// is tested before anything is read, which bounds the recursion.
void DecodeGroup(const QJsonObject& o, TGridFilterGroup& group, int depth, TDecodeBudget& budget)
{
    if (depth > TGridFilterCriteria::kMaxDepth)
        Fail(QStringLiteral("Gruppen tiefer als %1 verschachtelt").arg(TGridFilterCriteria::kMaxDepth));
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key() != u"op" && it.key() != u"items")
            Fail(QStringLiteral("unbekannter Gruppenschlüssel \"%1\"").arg(it.key()));
    const QString op = o.value(u"op").toString();
    bool known = false;
    for (TGridFilterBoolOperator b : {TGridFilterBoolOperator::And, TGridFilterBoolOperator::Or,
                                      TGridFilterBoolOperator::NotAnd, TGridFilterBoolOperator::NotOr})
        if (op == QLatin1String(BoolName(b))) {
            group.BoolOperator = b;
            known = true;
        }
    if (!known)
        Fail(QStringLiteral("unbekannter Gruppenoperator \"%1\"").arg(op));
    if (!o.value(u"items").isArray())
        Fail(QStringLiteral("eine Gruppe ohne Einträge"));
    for (const QJsonValue& entry : o.value(u"items").toArray()) {
        if (++budget.items > TGridFilterCriteria::kMaxItems)
            Fail(QStringLiteral("mehr als %1 Bedingungen").arg(TGridFilterCriteria::kMaxItems));
        if (!entry.isObject())
            Fail(QStringLiteral("ein Eintrag ist kein Objekt"));
        const QJsonObject e = entry.toObject();
        // The op key alone makes an entry a group, so one with both op and field fails in the
        // nested call as a group with an unknown key. The And passed to AddGroup is a placeholder
        // that the nested call replaces with the stored operator.
        if (e.contains(u"op")) {
            DecodeGroup(e, group.AddGroup(TGridFilterBoolOperator::And), depth + 1, budget);
            continue;
        }
        for (auto it = e.begin(); it != e.end(); ++it)
            if (it.key() != u"field" && it.key() != u"operator" && it.key() != u"value" && it.key() != u"values"
                && it.key() != u"display")
                Fail(QStringLiteral("unbekannter Eintragsschlüssel \"%1\"").arg(it.key()));
        TGridFilterItem item;
        if (!e.value(u"field").isString() || e.value(u"field").toString().isEmpty())
            Fail(QStringLiteral("ein Eintrag ohne Feld"));
        item.FieldName = e.value(u"field").toString();
        const QString opName = e.value(u"operator").toString();
        bool opKnown = false;
        for (const TOperatorName& entryOp : kOperators)
            if (opName == QLatin1String(entryOp.name)) {
                item.Operator = entryOp.op;
                opKnown = true;
            }
        if (!opKnown)
            Fail(QStringLiteral("unbekannter Operator \"%1\"").arg(opName));
        item.Value = DecodeValue(e.value(u"value"));
        if (e.contains(u"values")) {
            if (!e.value(u"values").isArray())
                Fail(QStringLiteral("die Werte sind keine Liste"));
            for (const QJsonValue& v : e.value(u"values").toArray()) {
                if (++budget.items > TGridFilterCriteria::kMaxItems)
                    Fail(QStringLiteral("mehr als %1 Werte").arg(TGridFilterCriteria::kMaxItems));
                item.Values.append(DecodeValue(v));
            }
        }
        if (e.contains(u"display")) {
            if (!e.value(u"display").isString())
                Fail(QStringLiteral("Anzeigetext"));
            item.DisplayValue = e.value(u"display").toString();
        }
        group.AddItem(std::move(item));
    }
}

} // namespace

namespace GridFilterValues {

QString OperatorName(TGridFilterOperator op)
{
    for (const TOperatorName& entry : kOperators)
        if (entry.op == op)
            return QString::fromLatin1(entry.name);
    return {};
}

// Writes a value as the filter expression needs it: numbers and truth values bare, dates, times
// and texts in quotes. Unlike EncodeValue it adds no type tag, so a date and a text with the same
// characters give the same literal.
QString Literal(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString();
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        // The shown date and clock to the microsecond, as the engine compares timestamp
        // fields; a detour through QDateTime would cut the value to milliseconds.
        const TTimestamp ts = value.value<TTimestamp>();
        if (!ts.IsFinite())
            return Quoted(ts.ToString());
        return Quoted(ts.ToDate().toString(Qt::ISODate) + u' ' + TTimeOfDay::FromMicros(ts.MicrosOfDay())->ToString());
    }
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return Quoted(value.value<TTimeOfDay>().ToString());
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
        return QString::number(value.toLongLong());
    case QMetaType::Double: case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN and the infinities can be stored but have no literal, so such a filter saves and
        // loads while its expression text throws.
        if (!std::isfinite(d))
            throw EGridFilterError(QStringLiteral("Die Zahl %1 kann nicht in einem Filter verwendet werden").arg(DoubleText(d)));
        return DoubleText(d);
    }
    case QMetaType::QDate: return Quoted(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime: return Quoted(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return Quoted(dt.date().toString(Qt::ISODate) + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss.zzz")));
    }
    default: return Quoted(value.toString());
    }
}

} // namespace GridFilterValues

// The display text counts as well, so two conditions with the same value but different shown names
// differ. Field names are compared with case, unlike in RemoveField, and Values by position.
bool TGridFilterItem::operator==(const TGridFilterItem& other) const
{
    if (FieldName != other.FieldName || Operator != other.Operator || DisplayValue != other.DisplayValue
        || !ValueEquals(Value, other.Value) || Values.size() != other.Values.size())
        return false;
    for (qsizetype i = 0; i < Values.size(); ++i)
        if (!ValueEquals(Values[i], other.Values[i]))
            return false;
    return true;
}

// The nodes own nested groups through unique_ptr, which cannot be copied, so copying goes through
// the deep copy of the assignment.
TGridFilterGroup::TGridFilterGroup(const TGridFilterGroup& other) : BoolOperator(other.BoolOperator)
{
    *this = other;
}

TGridFilterGroup& TGridFilterGroup::operator=(const TGridFilterGroup& other)
{
    if (this == &other)
        return *this;
    BoolOperator = other.BoolOperator;
    // The copies are finished before m_nodes is replaced. This lets a nested group be assigned to
    // its own parent: other lives inside m_nodes and must last until its nodes are read.
    std::vector<TNode> nodes;
    nodes.reserve(other.m_nodes.size());
    for (const TNode& node : other.m_nodes) {
        if (const auto* item = std::get_if<TGridFilterItem>(&node))
            nodes.emplace_back(*item);
        else
            nodes.emplace_back(std::make_unique<TGridFilterGroup>(*std::get<std::unique_ptr<TGridFilterGroup>>(node)));
    }
    m_nodes = std::move(nodes);
    return *this;
}

// The reference points into the vector, so adding or removing a node can invalidate it. The one
// from AddGroup points to a separately allocated group and holds until that group is removed.
TGridFilterItem& TGridFilterGroup::AddItem(TGridFilterItem item)
{
    m_nodes.emplace_back(std::move(item));
    return std::get<TGridFilterItem>(m_nodes.back());
}

TGridFilterGroup& TGridFilterGroup::AddGroup(TGridFilterBoolOperator op)
{
    auto group = std::make_unique<TGridFilterGroup>();
    group->BoolOperator = op;
    m_nodes.emplace_back(std::move(group));
    return *std::get<std::unique_ptr<TGridFilterGroup>>(m_nodes.back());
}

// The index must lie between 0 and Count() - 1, as erase does not check it.
void TGridFilterGroup::Remove(int i)
{
    m_nodes.erase(m_nodes.begin() + i);
}

// Goes backwards so that an erase does not shift nodes still to be visited. The name is matched
// without case and at any depth, and a group left without nodes goes too, even one that was empty
// before. Nothing here calls Changed.
void TGridFilterGroup::RemoveField(const QString& fieldName)
{
    for (size_t i = m_nodes.size(); i-- > 0;) {
        if (const auto* item = std::get_if<TGridFilterItem>(&m_nodes[i])) {
            if (item->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
                m_nodes.erase(m_nodes.begin() + qsizetype(i));
        } else {
            auto& group = *std::get<std::unique_ptr<TGridFilterGroup>>(m_nodes[i]);
            group.RemoveField(fieldName);
            if (group.IsEmpty())
                m_nodes.erase(m_nodes.begin() + qsizetype(i));
        }
    }
}

// Nodes are compared by position, so a AND b differs from b AND a although both select the same
// rows.
bool TGridFilterGroup::operator==(const TGridFilterGroup& other) const
{
    if (BoolOperator != other.BoolOperator || m_nodes.size() != other.m_nodes.size())
        return false;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const auto* a = std::get_if<TGridFilterItem>(&m_nodes[i]);
        const auto* b = std::get_if<TGridFilterItem>(&other.m_nodes[i]);
        if (bool(a) != bool(b))
            return false;
        if (a ? !(*a == *b)
              : !(*std::get<std::unique_ptr<TGridFilterGroup>>(m_nodes[i])
                  == *std::get<std::unique_ptr<TGridFilterGroup>>(other.m_nodes[i])))
            return false;
    }
    return true;
}

// The listener and the update counter are not taken over: this object keeps its own and reports
// the new content to its own listener. Assigning it to itself reports nothing.
TGridFilterCriteria& TGridFilterCriteria::operator=(const TGridFilterCriteria& other)
{
    if (this != &other) {
        m_root = other.m_root;
        m_active = other.m_active;
        Changed();
    }
    return *this;
}

void TGridFilterCriteria::SetActive(bool on)
{
    if (m_active == on)
        return;
    m_active = on;
    Changed();
}

// A call without an open update is ignored, so the counter cannot go below 0. At 2, the first call
// lowers it to 1 silently; the second reaches 0 and reports once, however many changes were held
// back, or not at all if there were none.
void TGridFilterCriteria::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0 && m_changedPending)
        Changed();
}

void TGridFilterCriteria::Changed()
{
    if (m_updateCount > 0) {
        m_changedPending = true;
        return;
    }
    // Reset before the callback runs: if the listener opens an update and changes something, the
    // mark it sets must not be wiped afterwards.
    m_changedPending = false;
    if (OnChanged)
        OnChanged();
}

// The active flag stays as it is; only the conditions and the root operator go back to the start.
void TGridFilterCriteria::Clear()
{
    m_root.Clear();
    m_root.BoolOperator = TGridFilterBoolOperator::And;
    Changed();
}

TGridFilterItem& TGridFilterCriteria::AddItem(const QString& fieldName, TGridFilterOperator op, const QVariant& value,
                                              const QString& displayValue)
{
    TGridFilterItem item;
    item.FieldName = fieldName;
    item.Operator = op;
    item.Value = value;
    item.DisplayValue = displayValue;
    TGridFilterItem& added = m_root.AddItem(std::move(item));
    // Set directly and not through SetActive, so that a new condition on an inactive filter
    // reports one change instead of two. Later edits through the returned reference report nothing
    // by themselves, and a listener that adds or removes root nodes during Changed can invalidate
    // it.
    m_active = true;
    Changed();
    return added;
}

QString TGridFilterCriteria::ExpressionText() const
{
    return GroupText(m_root, [](const QVariant& value, const QString&) { return GridFilterValues::Literal(value); });
}

QString GridFilterValues::ItemExpression(const TGridFilterItem& item)
{
    return ItemText(item, [](const QVariant& value, const QString&) { return GridFilterValues::Literal(value); });
}

// Names the operators for which ItemText puts the plain text of the value into the pattern and
// ignores the literal function; the two have to be kept in step.
bool GridFilterValues::IsLiteralTextOperator(TGridFilterOperator op)
{
    return op == TGridFilterOperator::Contains || op == TGridFilterOperator::NotContains
        || op == TGridFilterOperator::BeginsWith || op == TGridFilterOperator::EndsWith;
}

// With Value 7 and display text Berlin this reads [City] = 'Berlin', where ExpressionText gives
// [City] = 7. It is the form for showing, as the stored field holds the 7.
QString TGridFilterCriteria::FilterText() const
{
    return GroupText(m_root, [](const QVariant& value, const QString& display) {
        return display.isEmpty() ? GridFilterValues::Literal(value) : Quoted(display);
    });
}

QByteArray TGridFilterCriteria::ToJson() const
{
    QJsonObject o;
    o[u"active"] = m_active;
    o[u"root"] = EncodeGroup(m_root);
    return GridStoreEnvelope::Write(o, {kFormatName, kFormatVersion, kMaxBytes});
}

TGridFilterCriteria TGridFilterCriteria::FromJson(const QByteArray& bytes)
{
    const QJsonObject o = GridStoreEnvelope::Read(bytes, {kFormatName, kFormatVersion, kMaxBytes},
                                                  [](GridStoreEnvelope::TFault fault, const QString& detail) {
        switch (fault) {
        case GridStoreEnvelope::TFault::TooLarge:
            Fail(QStringLiteral("%1 Bytes, mehr als %2").arg(detail).arg(kMaxBytes));
        case GridStoreEnvelope::TFault::NotOurs:
            Fail(detail.isEmpty() ? QStringLiteral("kein Filter dieses Programms")
                                  : QStringLiteral("kein Filter dieses Programms (%1)").arg(detail));
        case GridStoreEnvelope::TFault::Version:
            Fail(QStringLiteral("Formatversion %1 ist unbekannt").arg(detail));
        }
    });
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key() != u"format" && it.key() != u"version" && it.key() != u"active" && it.key() != u"root")
            Fail(QStringLiteral("unbekannter Schlüssel \"%1\"").arg(it.key()));
    if (!o.value(u"active").isBool() || !o.value(u"root").isObject())
        Fail(QStringLiteral("Aktiv-Kennzeichen oder Wurzelgruppe fehlt"));
    TGridFilterCriteria criteria;
    criteria.m_active = o.value(u"active").toBool();
    TDecodeBudget budget;
    DecodeGroup(o.value(u"root").toObject(), criteria.m_root, 1, budget);
    return criteria;
}

void TGridFilterCriteria::LoadFromJson(const QByteArray& bytes)
{
    // Everything that can throw on bad input happens on a separate object, so a failed load leaves
    // the current filter untouched and reports nothing. Only root and active flag are then taken
    // over, so the listener stays connected.
    TGridFilterCriteria loaded = FromJson(bytes);
    m_root = std::move(loaded.m_root);
    m_active = loaded.m_active;
    Changed();
}

void TGridFilterHistory::Add(const TGridFilterCriteria& criteria)
{
    if (criteria.IsEmpty() || m_capacity <= 0)
        return;
    // An equal filter moves to the front instead of appearing twice. Only the root group is
    // compared, so the same conditions with another active flag replace the older entry. As each
    // call clears its duplicate first, one hit is enough.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Root() == criteria.Root()) {
            m_items.erase(m_items.begin() + qsizetype(i));
            break;
        }
    m_items.insert(m_items.begin(), criteria);
    // An entry must not call the listener of the filter it was copied from.
    m_items.front().OnChanged = nullptr;
    if (m_items.size() > size_t(m_capacity))
        m_items.resize(size_t(m_capacity));
}

void TGridFilterHistory::SetCapacity(int capacity)
{
    // Clamped before the cast, because a negative number would become a huge size_t and lift the
    // limit. Capacity 0 empties the list and makes Add ignore new filters; otherwise resize drops
    // the oldest entries at the end.
    m_capacity = qMax(0, capacity);
    if (m_items.size() > size_t(m_capacity))
        m_items.resize(size_t(m_capacity));
}
