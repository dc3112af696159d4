/*
 * Turns a dataset's column values into typed results and back, and builds and looks up the fields
 * and field definitions involved. A TField holds no value of its own: reads go through Value() to
 * the dataset, and writes go through SetValue(), which converts to the field's type first. The
 * typed readers map NULL to zero, false or an empty value and raise through RaiseConvert when a
 * conversion fails, whereas AsString puts in a substitute. A field must belong to a dataset before
 * its value is read or written, and Create returns one that does not yet.
 */
#include "platform/data/Field.h"

#include "platform/core/DateText.h"
#include "platform/data/DataSet.h"
#include "platform/data/ValueCompare.h"

#include <charconv>
#include <cmath>

namespace {

// A double as the server writes float8: the shortest text that reads back as the same
// value, in fixed notation for exponents from -4 to 14 and in scientific notation
// otherwise; NaN, Infinity and -0 spelt as the server spells them.
QString floatText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Both zeros compare equal to 0, so only the sign bit tells -0 from 0.
    if (d == 0)
        return std::signbit(d) ? QStringLiteral("-0") : QStringLiteral("0");
    char buffer[64];
    // The scientific form comes first because its exponent decides the notation. 123456.5 gives
    // "1.234565e+05", exponent 5, and is written again as "123456.5"; 1e15 has exponent 15 and
    // stays "1e+15".
    const auto sci = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    const char* e = std::find(buffer, sci.ptr, 'e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus sign, so a '+' after the 'e' is stepped over
    // while a '-' is left to be parsed.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), sci.ptr, exponent);
    if (exponent < -4 || exponent >= 15)
        return QString::fromLatin1(buffer, sci.ptr - buffer);
    // This overwrites the scientific text, which is no longer needed once the exponent is known.
    // to_chars writes no terminating zero, hence the explicit lengths.
    const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    return QString::fromLatin1(buffer, fixed.ptr - buffer);
}

} // namespace

// The returned reference lets the caller fill in the rest, such as Precision, which starts at 0.
// It points into the vector, so a later Add may invalidate it. Names are not checked for
// duplicates; IndexOf finds the first.
TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    m_defs.push_back({name, type, size, required, 0});
    return m_defs.back();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The pointer refers to the vector's own element and must not be kept across Add or Clear.
const TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_defs[size_t(i)];
}

// The order is that of the definitions, so an index here matches the same index in a TRecordValues
// row.
QList<TFieldType> TFieldDefs::Types() const
{
    QList<TFieldType> types;
    for (const auto& def : m_defs)
        types.append(def.DataType);
    return types;
}

TField::TField(TFieldType type, const QString& fieldName, int size)
    : m_fieldName(fieldName)
    , m_dataType(type)
    , m_size(size)
{
}

TField::~TField() = default;

int TField::Index() const
{
    return m_dataSet ? m_dataSet->Fields().IndexOf(this) : -1;
}

QVariant TField::Value() const
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Feld '%1' gehört zu keiner Datenmenge").arg(m_fieldName));
    return m_dataSet->GetFieldValue(*this);
}

// A failed conversion raises before SetFieldValue is called, so the dataset is not touched by it.
void TField::SetValue(const QVariant& value)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Feld '%1' gehört zu keiner Datenmenge").arg(m_fieldName));
    m_dataSet->SetFieldValue(*this, ValueCompare::Convert(m_dataType, value));
}

QVariant TField::OldValue() const
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Feld '%1' gehört zu keiner Datenmenge").arg(m_fieldName));
    return m_dataSet->GetOldFieldValue(*this);
}

// Reads the value again for the message, so it needs an attached field. The three-argument arg()
// replaces all markers in one pass, so a value that itself contains "%2" is shown as it is. Being
// noreturn, it lets callers use their converted result right after the check.
void TField::RaiseConvert(const QString& target) const
{
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert vom Typ %2 (Feld '%3')")
                            .arg(Value().toString(), target, m_fieldName));
}

// NULL and an empty text both come back as an empty string; callers that must tell them apart need
// IsNull().
QString TField::AsString() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    switch (m_dataType) {
    case ftBCD: case ftFMTBCD:
        // A value that cannot be read as a decimal shows as NaN instead of raising; the time and
        // timestamp cases fall back to a default-constructed value in the same way.
        return ValueCompare::ToDecimal(value).value_or(TDecimal::NaN()).ToString();
    case ftFloat: case ftCurrency:
        return floatText(value.toDouble());
    case ftBoolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftDate:
        return DateText::ServerForm(value.toDate());
    case ftTime: // exact, to the microsecond, 24:00:00 and offsets included
        return ValueCompare::ToTimeOfDay(value).value_or(TTimeOfDay()).ToString();
    case ftTimeStamp: // exact, to the microsecond, BC and infinities included
        return ValueCompare::ToTimestamp(value).value_or(TTimestamp()).ToString();
    case ftDateTime: {
        const QDateTime dt = value.toDateTime();
        // Milliseconds appear only when they are not zero: a quarter second past 12:30 ends in
        // "12:30:00.250", the full minute in "12:30:00".
        return dt.time().msec() != 0 ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                     : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case ftBlob: case ftBytes: case ftVarBytes:
        // Bytes that are not valid UTF-8 are replaced in the text, so binary content has to be
        // read with AsBytes, which returns the array unchanged.
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

void TField::SetAsString(const QString& text)
{
    // An empty text means NULL for every type but text, as in a cleared edit control.
    if (text.isEmpty() && !ValueCompare::IsText(m_dataType))
        SetValue(QVariant());
    else
        SetValue(text);
}

// NULL reads as 0, the same as a stored 0. Float and decimal fields override this method to round
// explicitly.
int TField::AsInteger() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    QVariant converted;
    if (!ValueCompare::TryConvert(ftInteger, value, converted))
        RaiseConvert(QStringLiteral("Ganzzahl"));
    return converted.toInt();
}

qint64 TField::AsLargeInt() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    QVariant converted;
    if (!ValueCompare::TryConvert(ftLargeint, value, converted))
        RaiseConvert(QStringLiteral("Ganzzahl"));
    return converted.toLongLong();
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0.0;
    QVariant converted;
    if (!ValueCompare::TryConvert(ftFloat, value, converted))
        RaiseConvert(QStringLiteral("Gleitkommazahl"));
    return converted.toDouble();
}

// Uses ToTimestamp directly instead of going through AsDateTime, whose QDateTime would cut the
// value to milliseconds.
TTimestamp TField::AsTimestamp() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    const std::optional<TTimestamp> t = ValueCompare::ToTimestamp(value);
    if (!t)
        RaiseConvert(QStringLiteral("Zeitstempel"));
    return *t;
}

TTimeOfDay TField::AsTimeOfDay() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    const std::optional<TTimeOfDay> t = ValueCompare::ToTimeOfDay(value);
    if (!t)
        RaiseConvert(QStringLiteral("Uhrzeit"));
    return *t;
}

TDecimal TField::AsDecimal() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    const std::optional<TDecimal> d = ValueCompare::ToDecimal(value);
    if (!d)
        RaiseConvert(QStringLiteral("Dezimalzahl"));
    return *d;
}

bool TField::AsBoolean() const
{
    const QVariant value = Value();
    if (value.isNull())
        return false;
    QVariant converted;
    if (!ValueCompare::TryConvert(ftBoolean, value, converted))
        RaiseConvert(QStringLiteral("Wahrheitswert"));
    return converted.toBool();
}

QDateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    QVariant converted;
    if (!ValueCompare::TryConvert(ftDateTime, value, converted))
        RaiseConvert(QStringLiteral("Datum und Uhrzeit"));
    return converted.toDateTime();
}

// Values not stored as a byte array are given as the UTF-8 bytes of AsString, so a boolean true
// yields the four bytes of "True".
QByteArray TField::AsBytes() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return AsString().toUtf8();
}

int TFloatField::AsInteger() const
{
    const double d = AsFloat();
    // The limits are tested before rounding because lround returns a long, which has only 32 bits
    // on some platforms. The unrounded value counts: 2147483647.4 raises.
    if (d > 2147483647.0 || d < -2147483648.0)
        RaiseConvert(QStringLiteral("Ganzzahl"));
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return int(std::lround(d));
}

qint64 TFloatField::AsLargeInt() const
{
    return qint64(std::llround(AsFloat()));
}

int TBCDField::AsInteger() const
{
    // NULL becomes 0 without a conversion. The limits below apply to the rounded value, unlike in
    // TFloatField, and an empty result is caught before it is dereferenced.
    const std::optional<qint64> v = IsNull() ? qint64(0) : AsDecimal().Rounded(0).ToInt64();
    if (!v || *v > 2147483647LL || *v < -2147483648LL)
        RaiseConvert(QStringLiteral("Ganzzahl"));
    return int(*v);
}

// The path through TDecimal matters for large keys: a double cannot hold 9007199254740993 and
// would yield 9007199254740992.
qint64 TBCDField::AsLargeInt() const
{
    const std::optional<qint64> v = IsNull() ? qint64(0) : AsDecimal().Rounded(0).ToInt64();
    if (!v)
        RaiseConvert(QStringLiteral("Ganzzahl"));
    return *v;
}

// The size reaches only the string classes; a GUID field sets its own 38 and the others keep 0. An
// ftUnknown column becomes a variant field and reports ftVariant as its type.
std::unique_ptr<TField> TField::Create(TFieldType type, const QString& name, int size)
{
    switch (type) {
    case ftString: case ftFixedChar: return std::make_unique<TStringField>(name, size, type);
    case ftWideString: return std::make_unique<TWideStringField>(name, size);
    case ftGuid: return std::make_unique<TGuidField>(name);
    case ftSmallint: case ftWord: return std::make_unique<TSmallintField>(name);
    case ftInteger: return std::make_unique<TIntegerField>(name);
    case ftAutoInc: return std::make_unique<TAutoIncField>(name);
    case ftLargeint: return std::make_unique<TLargeintField>(name);
    case ftFloat: return std::make_unique<TFloatField>(name);
    case ftCurrency: return std::make_unique<TCurrencyField>(name);
    case ftBCD: return std::make_unique<TBCDField>(name);
    case ftFMTBCD: return std::make_unique<TFMTBCDField>(name);
    case ftBoolean: return std::make_unique<TBooleanField>(name);
    case ftDate: return std::make_unique<TDateField>(name);
    case ftTime: return std::make_unique<TTimeField>(name);
    case ftDateTime: return std::make_unique<TDateTimeField>(name);
    case ftTimeStamp: return std::make_unique<TSQLTimeStampField>(name);
    case ftMemo: return std::make_unique<TMemoField>(name);
    case ftWideMemo: return std::make_unique<TWideMemoField>(name);
    case ftBlob: return std::make_unique<TBlobField>(name);
    case ftBytes: case ftVarBytes: return std::make_unique<TBytesField>(name, type);
    case ftVariant: case ftUnknown: return std::make_unique<TVariantField>(name);
    }
    // Reached only by a value outside the enumeration. With no default label in the switch,
    // compilers can warn when a new field type has no case.
    return std::make_unique<TVariantField>(name);
}

// Ignores case and returns the first match in field order, or null when no name matches, so
// callers must test the result.
TField* TFields::FindField(const QString& name) const
{
    for (TField* field : m_fields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

// Compares addresses, not names, so two fields of the same name keep separate positions.
// TField::Index() relies on this.
int TFields::IndexOf(const TField* field) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return int(i);
    return -1;
}
