/*
 * Unpacks the values of one sort column into a typed array, so that comparing two rows mostly
 * avoids QVariant conversions. Prepare picks the representation and sizes the arrays, Set fills
 * one position, and Compare orders two filled positions. The text order must be chosen before
 * Prepare, because it decides whether collation keys get room; the direction matters only in
 * Compare.
 */
#include "platform/data/SortKeyColumn.h"

#include "platform/data/ValueCompare.h"
#include "platform/expr/ExprValues.h"

#include <QDateTime>

void TSortKeyColumn::Prepare(TFieldType fieldType, size_t count)
{
    type = fieldType;
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: case ftBoolean:
    case ftDate: case ftDateTime:
        kind = Integer;
        integers.resize(count);
        break;
    case ftFloat: case ftCurrency:
        kind = Real;
        reals.resize(count);
        break;
    default: // exact numerics, times and timestamps compare by ValueCompare (every digit, microseconds)
        kind = ValueCompare::IsText(type) ? Text : Other;
        if (kind == Text) {
            texts.resize(count);
            // Compare takes the collated path when this array is not empty.
            if (textOrder == TextOrder::Collated)
                collationKeys.resize(count);
        }
        else
            others.resize(count);
    }
    nulls.resize(count);
}

void TSortKeyColumn::Set(size_t i, const QVariant& value)
{
    // For a null the typed entry is left as it is; Compare looks at the null flags first and does
    // not read it.
    nulls[i] = value.isNull();
    if (nulls[i])
        return;
    switch (kind) {
    case Integer:
        switch (value.typeId()) { // the stored types, read without conversion
        case QMetaType::Int: integers[i] = *static_cast<const int*>(value.constData()); return;
        case QMetaType::LongLong: integers[i] = *static_cast<const qlonglong*>(value.constData()); return;
        default: break;
        }
        switch (type) {
        case ftBoolean: integers[i] = value.toBool(); break;
        case ftDate: integers[i] = value.toDate().toJulianDay(); break;
        case ftDateTime: { // wall clock, whatever the time spec
            const QDateTime dt = value.toDateTime();
            // Days become milliseconds so that one integer orders date and time together. Julian
            // day 2440588 at 06:00 gives 2440588 * 86400000 + 21600000.
            integers[i] = dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
            break;
        }
        default: integers[i] = value.toLongLong();
        }
        break;
    case Real:
        reals[i] = value.typeId() == QMetaType::Double ? *static_cast<const double*>(value.constData())
                                                        : value.toDouble();
        break;
    case Text:
        switch (textOrder) {
        case TextOrder::Folded: texts[i] = value.toString().toCaseFolded(); break;
        case TextOrder::Collated:
            // The folded text is kept beside its key because Compare needs it to break ties.
            texts[i] = value.toString().toCaseFolded();
            collationKeys[i] = ValueCompare::CollationKey(texts[i], true);
            break;
        default: texts[i] = value.toString();
        }
        break;
    case Other: others[i] = value; break;
    }
}

int TSortKeyColumn::Compare(size_t a, size_t b) const
{
    int c;
    if (nulls[a] || nulls[b]) {
        // Nulls sort before values and equal each other. The sign is flipped at the end, so in
        // descending order they come last.
        c = nulls[a] == nulls[b] ? 0 : (nulls[a] ? -1 : 1);
    } else {
        switch (kind) {
        case Integer: c = integers[a] < integers[b] ? -1 : (integers[a] > integers[b] ? 1 : 0); break;
        case Real: c = ExprValues::CompareReals(reals[a], reals[b]); break; // NaN last
        case Text:
            if (!collationKeys.empty()) {
                // Different texts can share a collation key; the folded texts then settle the
                // order, and texts differing only in case remain equal.
                c = collationKeys[a]->compare(*collationKeys[b]);
                if (c == 0)
                    c = QString::compare(texts[a], texts[b]);
                c = c < 0 ? -1 : (c > 0 ? 1 : 0);
                break;
            }
            // Folded texts take the case-sensitive comparison because Set has already removed the
            // case, while CaseInsensitive ignores case anew at each comparison.
            c = QString::compare(texts[a], texts[b],
                                 textOrder == TextOrder::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            break;
        // Any text order except CaseSensitive asks ValueCompare for a comparison with the last
        // argument true.
        default: c = ValueCompare::Compare(type, others[a], others[b], textOrder != TextOrder::CaseSensitive);
        }
    }
    return descending ? -c : c;
}
