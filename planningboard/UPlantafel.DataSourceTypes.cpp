/*
 * Turns the planning board's enumeration values and message numbers into text, works on range
 * keys, and holds a client data set together with the name of its origin. A key's kind is the
 * index of its variant alternative, so InitVal chooses the kind first, and SetVal, SetMinForRange
 * and SetMaxForRange then replace only the value within that kind. Releasing and initialising both
 * go through EmptyOfKind. A kind that an operation does not support ends in RaiseKind, whose text
 * is built by RangeKeyKindMessage from VarRecKindName. The functions share no changing state, only
 * constant name tables.
 */
#include "planningboard/UPlantafel.DataSourceTypes.h"

#include "platform/data/ClientDataSet.h"
#include "platform/ui/Component.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace UPlantafel::DataSourceTypes;

namespace {
// Looks the ordinal up in a table whose length the compiler supplies, so each table must list its
// names in the order of the enumeration. An ordinal outside the table gives its number as text: 9
// in a table of seven names gives "9".
template <std::size_t N>
QString NameAt(const char* const (&names)[N], int ordinal)
{
    return ordinal >= 0 && std::size_t(ordinal) < N ? QString::fromLatin1(names[ordinal]) : QString::number(ordinal);
}

// The kinds listed here are the ones InitVal and the array form of SetVal accept. The switches in
// the other SetVal, SetMinForRange and SetMaxForRange carry the same list, so a new kind has to be
// added in all of them.
bool IsHandledKind(int kind)
{
    switch (kind) {
    case vtInteger: case vtExtended: case vtAnsiString: case vtCurrency: case vtWideString: case vtInt64:
    case vtUnicodeString:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void RaiseKind(int kind)
{
    throw EQorPlantafelException(RangeKeyKindMessage(kind));
}

void RequireHandled(const TVarRec& key)
{
    if (!IsHandledKind(key.VType()))
        RaiseKind(key.VType());
}

// A key of the kind with its empty value.
TVarRec EmptyOfKind(int kind)
{
    // A new key starts as integer 0, which is also what an unknown kind gets back. The
    // alternatives are chosen by index and not by type, because several kinds share a payload
    // type: currency and 64-bit integer are both qint64, wide and Unicode string are both QString.
    TVarRec key;
    switch (kind) {
    case vtInteger: key.payload.emplace<vtInteger>(0); break;
    case vtBoolean: key.payload.emplace<vtBoolean>(false); break;
    case vtChar: key.payload.emplace<vtChar>('\0'); break;
    case vtExtended: key.payload.emplace<vtExtended>(0.0L); break;
    case vtString: key.payload.emplace<vtString>(); break;
    case vtPointer: key.payload.emplace<vtPointer>(nullptr); break;
    case vtPChar: key.payload.emplace<vtPChar>(nullptr); break;
    case vtObject: key.payload.emplace<vtObject>(nullptr); break;
    case vtClass: key.payload.emplace<vtClass>(nullptr); break;
    case vtWideChar: key.payload.emplace<vtWideChar>(); break;
    case vtPWideChar: key.payload.emplace<vtPWideChar>(nullptr); break;
    case vtAnsiString: key.payload.emplace<vtAnsiString>(); break;
    case vtCurrency: key.payload.emplace<vtCurrency>(0); break;
    case vtVariant: key.payload.emplace<vtVariant>(); break;
    case vtInterface: key.payload.emplace<vtInterface>(); break;
    case vtWideString: key.payload.emplace<vtWideString>(); break;
    case vtInt64: key.payload.emplace<vtInt64>(0); break;
    case vtUnicodeString: key.payload.emplace<vtUnicodeString>(); break;
    default: break;
    }
    return key;
}
} // namespace

EQorPlantafelException EQorPlantafelException::CreateTxtNr(int msgTxtNr)
{
    // The base class builds the message from the number; only its text is taken over, so that
    // callers can catch the package's own exception type.
    return EQorPlantafelException(EQorException::CreateTxtNr(msgTxtNr).Message());
}

// Only the origin's name is kept and not its pointer, so the origin may be destroyed before this
// object.
TPlantafelCustomDataSourceDataSetImpl::TPlantafelCustomDataSourceDataSetImpl(const QObject* origin,
                                                                             std::unique_ptr<TClientDataSet> dataSet)
    : FOrigin(origin ? Components::FullName(origin) : QString())
    , FDataSet(std::move(dataSet))
{
}

TPlantafelCustomDataSourceDataSetImpl::TPlantafelCustomDataSourceDataSetImpl(QString originName,
                                                                             std::unique_ptr<TClientDataSet> dataSet)
    : FOrigin(std::move(originName))
    , FDataSet(std::move(dataSet))
{
}

TPlantafelCustomDataSourceDataSetImpl::~TPlantafelCustomDataSourceDataSetImpl()
{
    // A null data set is allowed; there is nothing to close then.
    if (!FDataSet)
        return;
    try {
        FDataSet->Close();
    } catch (...) {
        // A close handler's error cannot leave a destructor; the data set is freed anyway.
    }
}

void TVarRecHelper::InitVal(TVarRec& key, int kind)
{
    FinalizeVarRec(key);
    // The key is made a valid integer key before the exception leaves, so a caller that catches it
    // does not go on with the old kind.
    if (!IsHandledKind(kind)) {
        key = EmptyOfKind(vtInteger);
        RaiseKind(kind);
    }
    key = EmptyOfKind(kind);
}

// The key's present kind decides the conversion, so InitVal has to run first. A field value that
// does not convert, such as a null one, gives zero or empty text by QVariant's rules.
void TVarRecHelper::SetVal(TVarRec& key, const QVariant& fieldValue)
{
    switch (key.VType()) {
    case vtInteger: key.payload.emplace<vtInteger>(fieldValue.toInt()); break;
    case vtExtended: key.payload.emplace<vtExtended>(static_cast<long double>(fieldValue.toDouble())); break;
    case vtAnsiString: key.payload.emplace<vtAnsiString>(fieldValue.toString().toUtf8()); break;
    // Currency is stored in ten-thousandths and rounded to the nearest one: a field value of 12.34
    // becomes 123400.
    case vtCurrency: key.payload.emplace<vtCurrency>(std::llround(fieldValue.toDouble() * 10000.0)); break;
    case vtWideString: key.payload.emplace<vtWideString>(fieldValue.toString()); break;
    case vtInt64: key.payload.emplace<vtInt64>(fieldValue.toLongLong()); break;
    case vtUnicodeString: key.payload.emplace<vtUnicodeString>(fieldValue.toString()); break;
    default: RaiseKind(key.VType());
    }
}

void TVarRecHelper::SetVal(TVarRec& key, const TConstArray& values)
{
    // The kind is checked even when the array would change nothing, so an unsupported key raises
    // here for an empty array too.
    RequireHandled(key);
    if (values.size() == 1 && values.front().VType() == key.VType())
        key = values.front();
}

// Keeps the kind and sets the lower bound of a range; for an integer key that is -2147483648. The
// string kinds get the empty text, which sorts before every other text.
void TVarRecHelper::SetMinForRange(TVarRec& key)
{
    switch (key.VType()) {
    case vtInteger: key.payload.emplace<vtInteger>(std::numeric_limits<qint32>::min()); break;
    // lowest() is needed here, as min() of a floating type is its smallest positive number and
    // would shut out zero and all negative values.
    case vtExtended: key.payload.emplace<vtExtended>(std::numeric_limits<long double>::lowest()); break;
    case vtCurrency: key.payload.emplace<vtCurrency>(std::numeric_limits<qint64>::min()); break;
    case vtInt64: key.payload.emplace<vtInt64>(std::numeric_limits<qint64>::min()); break;
    case vtAnsiString: key.payload.emplace<vtAnsiString>(); break;
    case vtWideString: key.payload.emplace<vtWideString>(); break;
    case vtUnicodeString: key.payload.emplace<vtUnicodeString>(); break;
    default: RaiseKind(key.VType());
    }
}

void TVarRecHelper::SetMaxForRange(TVarRec& key)
{
    switch (key.VType()) {
    case vtInteger: key.payload.emplace<vtInteger>(std::numeric_limits<qint32>::max()); break;
    case vtExtended: key.payload.emplace<vtExtended>(std::numeric_limits<long double>::max()); break;
    case vtCurrency: key.payload.emplace<vtCurrency>(std::numeric_limits<qint64>::max()); break;
    case vtInt64: key.payload.emplace<vtInt64>(std::numeric_limits<qint64>::max()); break;
    // Strings have no largest value; the range code treats the empty text as open.
    case vtAnsiString: key.payload.emplace<vtAnsiString>(); break;
    case vtWideString: key.payload.emplace<vtWideString>(); break;
    case vtUnicodeString: key.payload.emplace<vtUnicodeString>(); break;
    default: RaiseKind(key.VType());
    }
}

// Keys of different kinds are unequal without any conversion, so integer 5 does not equal 64-bit
// integer 5. This test comes first, and an unsupported kind therefore raises only when both keys
// have it. More kinds are compared here than the range operations handle, among them boolean,
// character and variant.
bool TVarRecHelper::EqualVarRec(const TVarRec& a, const TVarRec& b)
{
    if (a.VType() != b.VType())
        return false;
    switch (a.VType()) {
    case vtInteger: return a.Get<vtInteger>() == b.Get<vtInteger>();
    case vtBoolean: return a.Get<vtBoolean>() == b.Get<vtBoolean>();
    case vtChar: return a.Get<vtChar>() == b.Get<vtChar>();
    case vtExtended: return a.Get<vtExtended>() == b.Get<vtExtended>();
    case vtCurrency: return a.Get<vtCurrency>() == b.Get<vtCurrency>();
    case vtInt64: return a.Get<vtInt64>() == b.Get<vtInt64>();
    case vtString: return a.Get<vtString>() == b.Get<vtString>();
    case vtAnsiString: return a.Get<vtAnsiString>() == b.Get<vtAnsiString>();
    case vtWideString: return a.Get<vtWideString>() == b.Get<vtWideString>();
    case vtUnicodeString: return a.Get<vtUnicodeString>() == b.Get<vtUnicodeString>();
    case vtPChar: {
        // Two character pointers are equal when both are null or their texts are equal.
        const char* x = a.Get<vtPChar>();
        const char* y = b.Get<vtPChar>();
        return x == y || (x && y && std::strcmp(x, y) == 0);
    }
    case vtVariant: {
        const QVariant& x = a.Get<vtVariant>();
        const QVariant& y = b.Get<vtVariant>();
        // An invalid variant equals nothing, not even another invalid one.
        return x.isValid() && y.isValid() && x == y;
    }
    default: RaiseKind(a.VType());
    }
}

void TVarRecHelper::FinalizeVarRec(TVarRec& key)
{
    // Assigning an empty key of the same kind destroys the old payload and keeps the tag, so the
    // key can be filled again by SetVal without InitVal.
    key = EmptyOfKind(key.VType());
}

void TVarRecHelper::FinalizeVarRecArray(TConstArray& keys)
{
    for (TVarRec& key : keys)
        FinalizeVarRec(key);
    keys.clear();
}

// Replaces the destination with the first keys of the source. The two must be different lists,
// because the destination is emptied before the source is read.
void TVarRecHelper::CloneRange(const TConstArray& source, int length, TConstArray& destination)
{
    FinalizeVarRecArray(destination);
    // The length is forced into the source's range: with three keys, a length of 5 copies three
    // and a length of -1 copies none.
    const qsizetype count = std::clamp<qsizetype>(length, 0, source.size());
    destination = source.mid(0, count);
}

void TVarRecHelper::CopyFromRange(const TConstArray& source, bool /*flag*/, TConstArray& destination)
{
    // A destination shorter than the source grows instead of being written past its end.
    if (destination.size() < source.size())
        destination.resize(source.size());
    for (qsizetype i = 0; i < source.size(); ++i)
        destination[i] = source[i];
}

namespace UPlantafel::DataSourceTypes {

QString EnumName(TPlantafelGroupingDepth value)
{
    static const char* const names[] = {"ptglNone", "ptglYearWeek", "ptglYearWeekDay", "ptglResourceYearWeek",
        "ptglResourceYearWeekEntity", "ptglResourceYearWeekDay", "ptglResourceYearWeekDayEntity"};
    return NameAt(names, value);
}

QString EnumName(TPlantafelSubViewMode value)
{
    static const char* const names[] = {"ptsvmCustom", "ptsvmCalendarWeekGroupedFirstWeekDays",
        "ptsvmCalendarWeekGroupedByWeek"};
    return NameAt(names, value);
}

QString EnumName(TPlantafelDataSetType value)
{
    static const char* const names[] = {"ptdstGrouping", "ptdstData"};
    return NameAt(names, value);
}

QString EnumName(TPlantafelAggregationField value)
{
    // These texts also go into stored grid layouts and are compared with them on loading, so
    // renaming one makes layouts that contain it unreadable.
    static const char* const names[] = {"ptfldResource", "ptfldEntity", "ptfldYear", "ptfldWeek", "ptfldDay",
        "ptfldDate", "ptfldYearAndWeek", "ptfldEntitySortYW", "ptfldEntitySortYWD"};
    return NameAt(names, value);
}

QString EnumName(TPlantafelGroupingDepthFld value)
{
    static const char* const names[] = {"ptgdfDepth", "ptgdfCount"};
    return NameAt(names, value);
}

QString VarRecKindName(int kind)
{
    // The position in the table is the kind number of TVarRecKind, so the order must stay as it
    // is. Kind 12 gives "vtCurrency", and kind 18, one past the end, gives "VType: 18".
    static const char* const names[] = {"vtInteger", "vtBoolean", "vtChar", "vtExtended", "vtString", "vtPointer",
        "vtPChar", "vtObject", "vtClass", "vtWideChar", "vtPWideChar", "vtAnsiString", "vtCurrency", "vtVariant",
        "vtInterface", "vtWideString", "vtInt64", "vtUnicodeString"};
    if (kind >= 0 && kind < int(std::size(names)))
        return QString::fromLatin1(names[kind]);
    return QStringLiteral("VType: ") + QString::number(kind);
}

QString RangeKeyKindMessage(int kind)
{
    return QStringLiteral("xtt34022 ") + VarRecKindName(kind);
}

QString UnsupportedModeMessage(TPlantafelSubViewMode mode)
{
    return QStringLiteral("xtt34024 ") + EnumName(mode);
}

// 34025 and 34026 carry no "xtt" prefix, so these messages show the plain number.
QString UnsupportedDepthMessage(const QString& depthOrModeName)
{
    return QStringLiteral("34025 ") + depthOrModeName;
}

QString DuplicateGroupMessage(const QString& groupName)
{
    return QStringLiteral("34026 ") + groupName;
}

QString ReservedMacroMessage(const QString& macroName, const QString& className)
{
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the macro name
    // is kept as text and not replaced by the class name.
    return QStringLiteral("xtt34027 (%1, %2)").arg(macroName, className);
}

QString ReservedParamMessage(const QString& paramName, const QString& className)
{
    return QStringLiteral("xtt34028 (%1, %2)").arg(paramName, className);
}

} // namespace UPlantafel::DataSourceTypes
