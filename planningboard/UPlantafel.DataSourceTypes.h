#pragma once
#include "Vinterra280Export.h"
// What every unit of the planning-board package shares: grouping depths, modes and
// aggregation fields, the field mapping records, the package's exception classes and
// messages, and the range keys (tagged values) that bound the level data sets' ranges.
#include "rtl/UQorRtl.ClassHelper.h"
#include "rtl/UQorRtl.Exception.h"

#include <QList>
#include <QUuid>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>
#include <variant>

struct QMetaObject;

enum TPlantafelGroupingDepth : quint8 {
    ptglNone,
    ptglYearWeek,
    ptglYearWeekDay,
    ptglResourceYearWeek,
    ptglResourceYearWeekEntity,
    ptglResourceYearWeekDay,
    ptglResourceYearWeekDayEntity
};
constexpr int kPlantafelGroupingDepthCount = 7;

enum TPlantafelSubViewMode : quint8 {
    ptsvmCustom,
    ptsvmCalendarWeekGroupedFirstWeekDays,
    ptsvmCalendarWeekGroupedByWeek
};

enum TPlantafelDataSetType : quint8 { ptdstGrouping, ptdstData };

enum TPlantafelAggregationField : quint8 {
    ptfldResource,
    ptfldEntity,
    ptfldYear,
    ptfldWeek,
    ptfldDay,
    ptfldDate,
    ptfldYearAndWeek,
    ptfldEntitySortYW,
    ptfldEntitySortYWD
};
constexpr int kPlantafelAggregationFieldCount = 9;

enum TPlantafelGroupingDepthFld : quint8 { ptgdfDepth, ptgdfCount };

// A set of enumeration values, bit n for ordinal n.
template <typename Enum, typename Bits>
class TPlantafelSet
{
public:
    constexpr TPlantafelSet() = default;
    constexpr TPlantafelSet(std::initializer_list<Enum> values)
    {
        for (Enum v : values)
            m_bits |= Bit(v);
    }
    static constexpr TPlantafelSet FromBits(Bits bits)
    {
        TPlantafelSet s;
        s.m_bits = bits;
        return s;
    }
    constexpr bool Contains(Enum v) const { return (m_bits & Bit(v)) != 0; }
    constexpr void Include(Enum v) { m_bits |= Bit(v); }
    constexpr void Exclude(Enum v) { m_bits &= Bits(~Bit(v)); }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr Bits ToBits() const { return m_bits; }
    constexpr bool operator==(const TPlantafelSet&) const = default;

private:
    static constexpr Bits Bit(Enum v) { return Bits(Bits(1) << int(v)); }
    Bits m_bits = 0;
};

using TPlantafelGroupingDepthSet = TPlantafelSet<TPlantafelGroupingDepth, quint8>;
using TPlantafelDataSetTypeSet = TPlantafelSet<TPlantafelDataSetType, quint8>;
using TPlantafelAggregationFieldSet = TPlantafelSet<TPlantafelAggregationField, quint16>;

using TPlantafelAggregation = QList<TPlantafelAggregationField>;

struct TFieldMappingInfo
{
    QString Name;
    int Index = -1; // the field's position, -1 until looked up
};

using TAggregationFldMapping = std::array<TFieldMappingInfo, kPlantafelAggregationFieldCount>;
using TGrpDepthFldMapping = std::array<std::array<TFieldMappingInfo, 2>, kPlantafelGroupingDepthCount>;
using TEntitySortFldMapping = std::array<TFieldMappingInfo, 3>;

// Every error the package raises itself.
class VINTERRA280_EXPORT EQorPlantafelException : public EQorException
{
    QOR_EXCEPTION(EQorPlantafelException, EQorException)

public:
    // The message is the text of the number ("xtt<number>" when it cannot be produced).
    static EQorPlantafelException CreateTxtNr(int msgTxtNr);
};

// Declared for notices to the user; the package raises none.
class VINTERRA280_EXPORT EQorPlantafelUserNotifyException : public EQorBaseUserNotify
{
    QOR_EXCEPTION(EQorPlantafelUserNotifyException, EQorBaseUserNotify)
};

// Kinds of a range key, numbered as the run-time library's tagged values.
enum TVarRecKind : int {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtString = 4,
    vtPointer = 5,
    vtPChar = 6,
    vtObject = 7,
    vtClass = 8,
    vtWideChar = 9,
    vtPWideChar = 10,
    vtAnsiString = 11,
    vtCurrency = 12,
    vtVariant = 13,
    vtInterface = 14,
    vtWideString = 15,
    vtInt64 = 16,
    vtUnicodeString = 17
};

// A range key: a kind tag and its payload. The payload alternative's index is the kind,
// so the key owns its value (strings, the extended/currency/64-bit buffers, variants)
// and copies deeply. Currency is held as a 64-bit integer scaled by 10000.
class TVarRec
{
public:
    using Payload = std::variant<qint32, bool, char, long double, QByteArray, void*, const char*, QObject*,
        const QMetaObject*, QChar, const QChar*, QByteArray, qint64, QVariant, std::shared_ptr<void>, QString, qint64,
        QString>;

    TVarRec() = default;
    template <int Kind, typename T>
    static TVarRec Of(T value)
    {
        TVarRec key;
        key.payload.emplace<Kind>(std::move(value));
        return key;
    }

    int VType() const { return int(payload.index()); }
    template <int Kind>
    const auto& Get() const
    {
        return std::get<Kind>(payload);
    }

    Payload payload{std::in_place_index<vtInteger>, 0};
};

using TConstArray = QList<TVarRec>;

// The range-key operations, beside the inherited safe class tests. Handled kinds: integer,
// extended, ANSI string, currency, wide string, 64-bit integer and Unicode string; other
// kinds raise EQorPlantafelException with message 34022 and leave the key unchanged
// (InitVal leaves an integer key).
class VINTERRA280_EXPORT TVarRecHelper : public TObjectHelper
{
public:
    using TConstArray = ::TConstArray;

    static void InitVal(TVarRec& key, int kind);
    // Stores a field's value, converted to the key's kind.
    static void SetVal(TVarRec& key, const QVariant& fieldValue);
    // Copies the single value when its kind equals the key's; otherwise nothing changes.
    static void SetVal(TVarRec& key, const TConstArray& values);
    static void SetMinForRange(TVarRec& key);
    static void SetMaxForRange(TVarRec& key);
    static bool EqualVarRec(const TVarRec& a, const TVarRec& b);
    // Releases the value; the key keeps its kind with an empty payload.
    static void FinalizeVarRec(TVarRec& key);
    static void FinalizeVarRecArray(TConstArray& keys);
    static void CloneRange(const TConstArray& source, int length, TConstArray& destination);
    // Overwrites the destination's keys from position 0 with copies of the source's keys;
    // positions beyond the source keep their values. The flag is accepted and not used.
    static void CopyFromRange(const TConstArray& source, bool flag, TConstArray& destination);
};

class TClientDataSet;

// A private cursor on a sub-view data source's data, handed out by reference count
// (std::shared_ptr); the data set lives as long as the last reference.
class IPlantafelCustomDataSourceDataSet
{
public:
    static constexpr QUuid IID{0xDCB22414, 0x4802, 0x4CDB, 0xB2, 0x82, 0x53, 0x23, 0xCD, 0x5F, 0xD5, 0x95};

    virtual ~IPlantafelCustomDataSourceDataSet() = default;
    virtual TClientDataSet* GetDataSet() const = 0;
};

class VINTERRA280_EXPORT TPlantafelCustomDataSourceDataSetImpl : public IPlantafelCustomDataSourceDataSet
{
public:
    // Keeps the origin's full name (empty for none) and takes the data set over.
    TPlantafelCustomDataSourceDataSetImpl(const QObject* origin, std::unique_ptr<TClientDataSet> dataSet);
    // The same with the origin's full name given as text (for origins that are no components).
    TPlantafelCustomDataSourceDataSetImpl(QString originName, std::unique_ptr<TClientDataSet> dataSet);
    // Closes and frees the data set.
    ~TPlantafelCustomDataSourceDataSetImpl() override;

    virtual QString GetOrigin() const { return FOrigin; }
    TClientDataSet* GetDataSet() const override { return FDataSet.get(); }

private:
    QString FOrigin;
    std::unique_ptr<TClientDataSet> FDataSet;
};

namespace UPlantafel::DataSourceTypes {

// Text numbers of the package's messages.
enum : int {
    TxtNrRangeKeyKind = 34022,
    TxtNrReadOnly = 34023,
    TxtNrUnsupportedMode = 34024,
    TxtNrUnsupportedDepth = 34025,
    TxtNrDuplicateGroup = 34026,
    TxtNrReservedMacro = 34027,
    TxtNrReservedParam = 34028,
    TxtNrPrivateLayoutWithoutUser = 17553
};
inline constexpr char16_t DefaultTextPrivateLayoutWithoutUser[] =
    u"Benutzer ohne Login können keine privaten Filter/Layouts anlegen.";

VINTERRA280_EXPORT QString EnumName(TPlantafelGroupingDepth value);
VINTERRA280_EXPORT QString EnumName(TPlantafelSubViewMode value);
VINTERRA280_EXPORT QString EnumName(TPlantafelDataSetType value);
VINTERRA280_EXPORT QString EnumName(TPlantafelAggregationField value);
VINTERRA280_EXPORT QString EnumName(TPlantafelGroupingDepthFld value);
// "vtInteger" ... "vtUnicodeString"; "VType: <n>" for any other number.
VINTERRA280_EXPORT QString VarRecKindName(int kind);

QString RangeKeyKindMessage(int kind); // "xtt34022 <kind name>"
VINTERRA280_EXPORT QString UnsupportedModeMessage(TPlantafelSubViewMode mode); // "xtt34024 <mode>"
VINTERRA280_EXPORT QString UnsupportedDepthMessage(const QString& depthOrModeName); // "34025 <name>"
VINTERRA280_EXPORT QString DuplicateGroupMessage(const QString& groupName); // "34026 <name>"
VINTERRA280_EXPORT QString ReservedMacroMessage(const QString& macroName, const QString& className); // "xtt34027 (<name>, <class>)"
VINTERRA280_EXPORT QString ReservedParamMessage(const QString& paramName, const QString& className); // "xtt34028 (<name>, <class>)"

} // namespace UPlantafel::DataSourceTypes
