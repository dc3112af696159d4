/*
 * Translates between what a user picks or types for one column and the conditions held in the
 * filter criteria. ValueList collects a drop-down's entries from the records, SetValues and
 * SetBlanks turn a choice into a condition, and CheckedValues reads it back. The filter row runs
 * through ParseFilterRowText and ValueFromText on the way in, and through FilterRowText and
 * TextFromValue on the way out, so a change to one direction has to be matched in the other. The
 * setters remove the column's old condition before adding a new one. State lives in the criteria
 * passed in, not here.
 */
#include "platform/grid/GridColumnFilter.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"
#include "platform/grid/GridDataController.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Being noreturn matters to the callers: ValueFromText uses the parsed value right after the
// check, and its boolean case ends in this call without a break.
[[noreturn]] void NotAValue(const TField& field, const QString& text)
{
    throw EGridFilterError(QStringLiteral("\"%1\" ist kein Wert der Spalte \"%2\" (%3)")
                               .arg(text, field.FieldName(), FieldTypeName(field.DataType())));
}

bool IsWholeNumber(TFieldType type)
{
    return type == ftSmallint || type == ftWord || type == ftInteger || type == ftAutoInc || type == ftLargeint;
}

// A number typed in the locale's form (with its group separators where they belong) or in
// the plain form with a point; a text both could read ("1.500" under German) is read the
// locale's way, as its user would mean it.
QString PlainNumberText(const QString& text, const QLocale& locale)
{
    // The double only tests whether the locale accepts the text; its value is dropped, so a
    // decimal keeps digits a double could not hold. Under German "1.234,5" loses the group point
    // and becomes "1234.5", while "1.5" is refused by the locale and passes through unchanged.
    bool ok = false;
    locale.toDouble(text, &ok);
    if (!ok)
        return text;
    QString plain = text;
    plain.remove(locale.groupSeparator());
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    return plain;
}

QString ShortestDouble(double d)
{
    // Without a precision argument to_chars writes the fewest digits that read back as the same
    // double, so 0.1 gives "0.1". It ignores the locale and uses a point, which TextFromValue then
    // replaces.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return QString::fromLatin1(buffer, end - buffer);
}

// The locale's short form with a four-digit year: a two-digit year would be read into the
// 1900s, a silent century off for anything typed today.
QString WithFullYear(QString format)
{
    // The check keeps a format that already has "yyyy" from being doubled to eight letters;
    // "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QDate ParseDate(const QString& text, const QLocale& locale)
{
    // ISO comes first because TextFromValue writes dates that way, so its output reads back the
    // same under every locale. If no form fits, the result is an invalid date that the caller must
    // test.
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = locale.toDate(text, WithFullYear(locale.dateFormat(QLocale::ShortFormat)));
    if (!date.isValid())
        date = locale.toDate(text, QLocale::LongFormat);
    return date;
}

// Tries the exact timestamp form, then the locale's date and time forms, then a bare date. The
// exact form has to lead, because QDateTime resolves only milliseconds and would drop finer
// digits.
std::optional<TTimestamp> ParseWallClock(const QString& text, const QLocale& locale)
{
    if (auto ts = TTimestamp::Parse(QStringView(text), false))
        return ts;
    for (const QString& format : QStringList{WithFullYear(locale.dateTimeFormat(QLocale::ShortFormat)),
                                  WithFullYear(locale.dateFormat(QLocale::ShortFormat)) + QStringLiteral(" HH:mm:ss"),
                                  locale.dateTimeFormat(QLocale::LongFormat)}) {
        const QDateTime dt = locale.toDateTime(text, format);
        // The time of day is passed on in microseconds: half past midnight is 1,800,000 ms and
        // becomes 1,800,000,000. The qint64 cast comes before the multiplication because that
        // product does not fit an int.
        if (dt.isValid())
            return TTimestamp::WallClock(dt.date().year(), dt.date().month(), dt.date().day(),
                                         qint64(dt.time().msecsSinceStartOfDay()) * 1000);
    }
    const QDate date = ParseDate(text, locale);
    if (date.isValid())
        return TTimestamp::FromDate(date);
    return std::nullopt;
}

std::optional<bool> ParseBool(const QString& text)
{
    // Both German and English words are accepted whatever the interface locale. "true" and "false"
    // must stay in the lists, since TextFromValue writes them.
    const QString t = text.trimmed().toLower();
    static const QStringList yes = {QStringLiteral("true"), QStringLiteral("1"), QStringLiteral("ja"), QStringLiteral("yes"),
                                    QStringLiteral("wahr")};
    static const QStringList no = {QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("nein"), QStringLiteral("no"),
                                   QStringLiteral("falsch")};
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    return std::nullopt;
}

// Finds the single condition that alone describes the column. Nested groups are not searched, so
// null can also mean that the column is filtered in a way too complex to show. The pointer refers
// into the criteria and must not be used after they change.
const TGridFilterItem* TopLevelItem(const TGridFilterCriteria& criteria, const QString& fieldName)
{
    const TGridFilterItem* found = nullptr;
    const TGridFilterGroup& root = criteria.Root();
    // Under any other operator a condition on the column does not restrict the rows by itself, so
    // showing it as the column's filter would mislead.
    if (root.BoolOperator != TGridFilterBoolOperator::And)
        return nullptr;
    for (int i = 0; i < root.Count(); ++i)
        if (const auto* item = std::get_if<TGridFilterItem>(&root.Node(i)))
            if (item->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) {
                if (found)
                    return nullptr; // two conditions on the column: not one the row or a drop-down shows
                found = item;
            }
    return found;
}

// Searches nested groups as well and ignores how they are combined, so it can return true where
// TopLevelItem returns null.
bool GroupNames(const TGridFilterGroup& group, const QString& fieldName)
{
    for (int i = 0; i < group.Count(); ++i) {
        if (const auto* item = std::get_if<TGridFilterItem>(&group.Node(i))) {
            if (item->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
                return true;
        } else if (GroupNames(*std::get<std::unique_ptr<TGridFilterGroup>>(group.Node(i)), fieldName)) {
            return true;
        }
    }
    return false;
}

// One table serves both directions: ParseFilterRowText searches it by text, FilterRowText by
// operator.
struct TRowOperator
{
    const char* text;
    TGridFilterOperator op;
};

// Longest first, so that "<=" is not read as "<" followed by "=".
const TRowOperator kRowOperators[] = {
    {"<>", TGridFilterOperator::NotEqual}, {"<=", TGridFilterOperator::LessEqual}, {">=", TGridFilterOperator::GreaterEqual},
    {"<", TGridFilterOperator::Less},      {">", TGridFilterOperator::Greater},    {"=", TGridFilterOperator::Equal},
};

bool HasWildcard(const QString& text)
{
    return text.contains(u'%') || text.contains(u'_');
}

bool StartsWithOperator(const QString& text)
{
    // One character is enough, as every entry of kRowOperators begins with one of these three.
    return text.startsWith(u'<') || text.startsWith(u'>') || text.startsWith(u'=');
}

} // namespace

namespace GridColumnFilter {

// Collects distinct values in record order, keeping the first spelling met, and sorts them
// afterwards. A truncated list therefore holds the first maxValues distinct values found, not the
// smallest ones. An unknown column raises, while a controller without a data set gives an empty
// list.
TGridFilterValueList ValueList(const TGridDataController& controller, const QString& fieldName, int maxValues)
{
    TGridFilterValueList list;
    const TField* field = controller.Field(fieldName);
    if (!field)
        throw EGridError(QStringLiteral("Das Raster hat keine Spalte \"%1\" zum Filtern").arg(fieldName));
    const TDataSet* ds = controller.DataSet();
    if (!ds)
        return list;
    const TFieldType type = field->DataType();
    QSet<QString> seen;
    std::vector<QVariant> values;
    const int n = ds->RecordCount();
    for (int i = 0; i < n; ++i) {
        const QVariant value = ds->RecordValue(i, *field);
        if (value.isNull()) {
            list.HasBlanks = true;
            continue;
        }
        if (list.Truncated)
            continue; // still looking for blanks
        // The filter compares texts without regard to case: so does the list, or checking
        // "Alpha" would also let "alpha" pass behind the user's back.
        const QString key = ValueCompare::HashKey(type, value, true);
        if (seen.contains(key))
            continue;
        // Reached only by a value not yet in the list, so exactly maxValues distinct values do not
        // count as truncated. With a limit of 3, the records A, B, A, C leave the flag unset and a
        // following D sets it.
        if (int(values.size()) >= maxValues) {
            list.Truncated = true;
            continue;
        }
        seen.insert(key);
        values.push_back(value);
    }
    std::sort(values.begin(), values.end(),
              [type](const QVariant& a, const QVariant& b) { return ValueCompare::DisplayCompare(type, a, b, true) < 0; });
    // Display texts are made only now, for the values that were kept, not for every record.
    list.Values.reserve(qsizetype(values.size()));
    for (const QVariant& value : values)
        list.Values.append({value, controller.DisplayText(*field, value)});
    return list;
}

// Replaces the column's condition with the checked values. An empty list just removes it and
// leaves the active state as it was.
void SetValues(TGridFilterCriteria& criteria, const QString& fieldName, const QList<TGridFilterValue>& values)
{
    criteria.BeginUpdate();
    criteria.Root().RemoveField(fieldName);
    if (!values.isEmpty()) {
        TGridFilterItem item;
        item.FieldName = fieldName;
        // A single value is stored as Equal rather than as a list of one, because FilterRowText
        // can show Equal but gives an empty text for InList.
        if (values.size() == 1) {
            item.Operator = TGridFilterOperator::Equal;
            item.Value = values.front().Value;
            item.DisplayValue = values.front().DisplayText;
        } else {
            item.Operator = TGridFilterOperator::InList;
            QStringList texts;
            for (const TGridFilterValue& v : values) {
                item.Values.append(v.Value);
                texts.append(v.DisplayText);
            }
            item.DisplayValue = texts.join(QStringLiteral(", "));
        }
        criteria.Root().AddItem(std::move(item));
        criteria.SetActive(true);
    }
    criteria.Changed();
    criteria.EndUpdate();
}

void SetBlanks(TGridFilterCriteria& criteria, const QString& fieldName, bool blanks)
{
    criteria.BeginUpdate();
    criteria.Root().RemoveField(fieldName);
    criteria.AddItem(fieldName, blanks ? TGridFilterOperator::IsNull : TGridFilterOperator::IsNotNull, QVariant());
    criteria.EndUpdate();
}

void Clear(TGridFilterCriteria& criteria, const QString& fieldName)
{
    // Without a condition on the column nothing is touched, so no change is announced for a filter
    // that stays the same.
    if (!IsFiltered(criteria, fieldName))
        return;
    criteria.Root().RemoveField(fieldName);
    criteria.Changed();
}

// Returns the values a drop-down should show as checked. An empty result does not mean the column
// is unfiltered, as a range or a blanks condition also ends here; IsFiltered tells the two apart.
QList<QVariant> CheckedValues(const TGridFilterCriteria& criteria, const QString& fieldName)
{
    const TGridFilterItem* item = TopLevelItem(criteria, fieldName);
    if (!item)
        return {};
    if (item->Operator == TGridFilterOperator::Equal && !item->Value.isNull())
        return {item->Value};
    if (item->Operator == TGridFilterOperator::InList)
        return item->Values;
    return {};
}

bool IsFiltered(const TGridFilterCriteria& criteria, const QString& fieldName)
{
    return GroupNames(criteria.Root(), fieldName);
}

// Reads typed text as a value of the field's type, raising EGridFilterError when it does not fit.
// Numbers are tried in the locale's form before the plain one, so "1.500" under German is 1500 for
// whole numbers, decimals and floats alike.
QVariant ValueFromText(const TField& field, const QString& text, const QLocale& locale)
{
    const TFieldType type = field.DataType();
    // Text fields take the input untrimmed and even empty, since spaces may be part of the value.
    if (ValueCompare::IsText(type))
        return text;
    const QString t = text.trimmed();
    if (t.isEmpty())
        NotAValue(field, text);
    try {
        if (IsWholeNumber(type)) {
            bool ok = false;
            qlonglong v = locale.toLongLong(t, &ok);
            if (!ok)
                v = QLocale::c().toLongLong(t, &ok);
            if (!ok)
                NotAValue(field, text);
            return ValueCompare::Convert(type, v);
        }
        if (ValueCompare::IsDecimal(type)) {
            const std::optional<TDecimal> d = TDecimal::Parse(QStringView(PlainNumberText(t, locale)));
            if (!d || d->IsNaN())
                NotAValue(field, text);
            return ValueCompare::Convert(type, QVariant::fromValue(*d));
        }
        switch (type) {
        case ftFloat: case ftCurrency: {
            bool ok = false;
            double v = locale.toDouble(t, &ok);
            if (!ok)
                v = QLocale::c().toDouble(t, &ok);
            // A successful reading can still yield infinity or NaN, which is kept out of the
            // filter.
            if (!ok || !std::isfinite(v))
                NotAValue(field, text);
            return ValueCompare::Convert(type, v);
        }
        case ftBoolean:
            if (const std::optional<bool> b = ParseBool(t))
                return *b;
            NotAValue(field, text);
        case ftDate: {
            const QDate d = ParseDate(t, locale);
            if (!d.isValid())
                NotAValue(field, text);
            return d;
        }
        case ftTime: {
            // Every microsecond and an offset first (also with a decimal comma), then the
            // locale's forms.
            if (std::optional<TTimeOfDay> exact = ValueCompare::ToTimeOfDay(QString(t).replace(u',', u'.')))
                return QVariant::fromValue(*exact);
            // QTime carries milliseconds at most, so the locale's forms are only a fallback for
            // text the exact reading refused.
            QTime tm = locale.toTime(t, QLocale::ShortFormat);
            if (!tm.isValid())
                tm = locale.toTime(t, QLocale::LongFormat);
            // The result of FromTime is dereferenced without a check below, so an invalid time
            // must not get past this point.
            if (!tm.isValid())
                NotAValue(field, text);
            return QVariant::fromValue(*TTimeOfDay::FromTime(tm));
        }
        case ftDateTime: case ftTimeStamp: {
            const std::optional<TTimestamp> ts = ParseWallClock(t, locale);
            if (!ts)
                NotAValue(field, text);
            return ValueCompare::Convert(type, QVariant::fromValue(*ts));
        }
        default: return text;
        }
    } catch (const EGridFilterError&) {
        // Errors raised by NotAValue inside the block already name the text and the column, so
        // they pass through before the general handler can wrap them again.
        throw;
    } catch (const Exception&) {
        NotAValue(field, text); // out of the type's range
    }
}

// Writes a value in a form meant for ValueFromText to read again, without group separators. Apart
// from text and whole-number fields, the branch follows the type stored in the variant, not the
// field's type.
QString TextFromValue(const TField& field, const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    const TFieldType type = field.DataType();
    if (ValueCompare::IsText(type))
        return value.toString();
    if (IsWholeNumber(type))
        return QString::number(value.toLongLong());
    if (value.metaType() == QMetaType::fromType<TDecimal>()) {
        QString s = value.value<TDecimal>().ToString();
        // The decimal point must be the locale's: 1.500 written with a point would be read back
        // under German as 1500, whereas "1,500" stays one and a half.
        return s.replace(u'.', locale.decimalPoint());
    }
    if (value.metaType() == QMetaType::fromType<TTimestamp>())
        return value.value<TTimestamp>().ToString();
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return value.value<TTimeOfDay>().ToString();
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float:
        return ShortestDouble(value.toDouble()).replace(u'.', locale.decimalPoint());
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Goes through TTimestamp so that both timestamp representations give the same text; the
        // ISO form is used only if no wall-clock value results.
        if (const auto ts = TTimestamp::WallClock(dt.date().year(), dt.date().month(), dt.date().day(),
                                                  qint64(dt.time().msecsSinceStartOfDay()) * 1000))
            return ts->ToString();
        return dt.toString(Qt::ISODateWithMs);
    }
    default: return value.toString();
    }
}

// Splits an optional leading operator from the value and builds the condition. Blank text gives
// nullopt, which ApplyFilterRowText treats as removing the column's condition; input that cannot
// be read raises.
std::optional<TGridFilterItem> ParseFilterRowText(const TField& field, const QString& text, const QLocale& locale)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const bool isText = ValueCompare::IsText(field.DataType());
    TGridFilterItem item;
    item.FieldName = field.FieldName();
    QString rest = text;
    bool explicitOperator = false;
    for (const TRowOperator& candidate : kRowOperators) {
        const QLatin1StringView op(candidate.text);
        if (text.trimmed().startsWith(op)) {
            item.Operator = candidate.op;
            // With an operator the spaces around the value go, so "<= 5" gives LessEqual and "5".
            // Without one, rest keeps the text exactly as typed.
            rest = text.trimmed().mid(op.size()).trimmed();
            explicitOperator = true;
            break;
        }
    }
    // A lone "=" asks for blanks and a lone "<>" for non-blanks; the ordering operators have no
    // meaning without a value and raise.
    if (explicitOperator && rest.isEmpty()) {
        if (item.Operator == TGridFilterOperator::Equal || item.Operator == TGridFilterOperator::NotEqual) {
            item.Operator = item.Operator == TGridFilterOperator::Equal ? TGridFilterOperator::IsNull
                                                                         : TGridFilterOperator::IsNotNull;
            return item;
        }
        NotAValue(field, text);
    }
    // For a text column "Al" becomes BeginsWith and "A%" or "A_" becomes Like; for other types a
    // bare "5" means Equal. Wildcards count only here, so "=A%" compares with the literal text.
    if (!explicitOperator)
        item.Operator = !isText ? TGridFilterOperator::Equal
                                : (HasWildcard(rest) ? TGridFilterOperator::Like : TGridFilterOperator::BeginsWith);
    item.Value = ValueFromText(field, rest, locale);
    item.DisplayValue = rest;
    return item;
}

void ApplyFilterRowText(TGridFilterCriteria& criteria, const TField& field, const QString& text, const QLocale& locale)
{
    const std::optional<TGridFilterItem> item = ParseFilterRowText(field, text, locale); // raises before any change
    criteria.BeginUpdate();
    // Removal also runs when there is no new item, which is how emptying the filter row clears the
    // column.
    criteria.Root().RemoveField(field.FieldName());
    if (item) {
        criteria.Root().AddItem(*item);
        criteria.SetActive(true);
    }
    criteria.Changed();
    criteria.EndUpdate();
}

// Rebuilds the text the user could have typed for the column's condition. It gives an empty text
// where the condition has no filter row form or where typing the value again would be read
// differently.
QString FilterRowText(const TGridFilterCriteria& criteria, const TField& field, const QLocale& locale)
{
    const TGridFilterItem* item = TopLevelItem(criteria, field.FieldName());
    if (!item)
        return {};
    const bool isText = ValueCompare::IsText(field.DataType());
    const QString value = TextFromValue(field, item->Value, locale);
    switch (item->Operator) {
    case TGridFilterOperator::IsNull: return QStringLiteral("=");
    case TGridFilterOperator::IsNotNull: return QStringLiteral("<>");
    case TGridFilterOperator::Like:
        // Without a wildcard the same text would come back as BeginsWith, and with a leading "<",
        // ">" or "=" as a comparison.
        return isText && HasWildcard(value) && !StartsWithOperator(value) && value.trimmed() == value ? value : QString();
    case TGridFilterOperator::BeginsWith:
        // The mirror case of Like: a prefix such as "50%" would be read back as a pattern, so it
        // is not shown.
        return isText && !HasWildcard(value) && !StartsWithOperator(value) && !value.trimmed().isEmpty() && value.trimmed() == value
                   ? value
                   : QString();
    case TGridFilterOperator::Equal:
        // Non-text columns show Equal as the bare value, because that is how a value without an
        // operator is read. Text needs the "=", or it would turn into BeginsWith.
        if (!isText)
            return value;
        [[fallthrough]];
    default:
        // Outer spaces would be trimmed on reading, and an empty value would leave a lone "=" that
        // means blanks, so neither is shown. Operators missing from the table, such as InList,
        // fall through to the empty text.
        for (const TRowOperator& candidate : kRowOperators)
            if (candidate.op == item->Operator)
                return value.trimmed() == value && !value.isEmpty() ? QLatin1StringView(candidate.text) + value : QString();
        return {};
    }
}

} // namespace GridColumnFilter
