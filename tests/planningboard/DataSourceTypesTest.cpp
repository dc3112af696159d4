/*
 * Checks the typed key values of the planning board (limits, conversion, comparison, array
 * copies), the texts of its messages, the bit layout of its field set, generated component names
 * and the lifetime of a shared data set. KeyOfKind prepares an empty key for a test to fill, and
 * RaisedMessage turns an expected exception into a text that can be compared. The tests build
 * their own values, but they share the global text lookup RtlDialog::FMakeText. One test sets it
 * and clears it again, because the messages starting with "xtt" are expected while no lookup is
 * installed.
 */
#include "planningboard/UPlantafel.DataSource.h"
#include "planningboard/UPlantafel.DataSourceTypes.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

namespace {
using namespace UPlantafel::DataSourceTypes;

// Works only for kinds that InitVal accepts; for others, such as vtPointer, the exception leaves
// this helper and fails the test.
TVarRec KeyOfKind(int kind)
{
    TVarRec key;
    TVarRecHelper::InitVal(key, kind);
    return key;
}

// Gives an empty string when the action does not raise, so a comparison with a non-empty text also
// proves that it raised. Exceptions of other types are not caught here and fail the test.
QString RaisedMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EQorPlantafelException& e) {
        return e.Message();
    }
    return {};
}

TEST(RangeKeys, MinAndMaxPerKind)
{
    TVarRec i = KeyOfKind(vtInteger);
    TVarRecHelper::SetMinForRange(i);
    EXPECT_EQ(i.Get<vtInteger>(), std::numeric_limits<qint32>::min());
    TVarRecHelper::SetMaxForRange(i);
    EXPECT_EQ(i.Get<vtInteger>(), std::numeric_limits<qint32>::max());

    // A currency key holds a scaled qint64, so its limits are those of the raw integer, not of a
    // decimal amount.
    for (int kind : {vtInt64, vtCurrency}) {
        TVarRec k = KeyOfKind(kind);
        TVarRecHelper::SetMinForRange(k);
        EXPECT_EQ(kind == vtInt64 ? k.Get<vtInt64>() : k.Get<vtCurrency>(), std::numeric_limits<qint64>::min());
        TVarRecHelper::SetMaxForRange(k);
        EXPECT_EQ(kind == vtInt64 ? k.Get<vtInt64>() : k.Get<vtCurrency>(), std::numeric_limits<qint64>::max());
    }

    // The lower limit has to be lowest(): for floating types min() is the smallest positive normal
    // value, which would shut out zero and negative numbers.
    TVarRec e = KeyOfKind(vtExtended);
    TVarRecHelper::SetMinForRange(e);
    EXPECT_EQ(e.Get<vtExtended>(), std::numeric_limits<long double>::lowest());
    TVarRecHelper::SetMaxForRange(e);
    EXPECT_EQ(e.Get<vtExtended>(), std::numeric_limits<long double>::max());

    // Both limits of a string key are the empty string, so they cannot be told apart by value. The
    // key is filled with "abc" before each call, as otherwise the second check would pass on what
    // the first call left behind.
    TVarRec u = KeyOfKind(vtUnicodeString);
    TVarRecHelper::SetVal(u, QVariant(QStringLiteral("abc")));
    TVarRecHelper::SetMinForRange(u);
    EXPECT_TRUE(u.Get<vtUnicodeString>().isEmpty());
    TVarRecHelper::SetVal(u, QVariant(QStringLiteral("abc")));
    TVarRecHelper::SetMaxForRange(u);
    EXPECT_TRUE(u.Get<vtUnicodeString>().isEmpty());
}

TEST(RangeKeys, UnhandledKindsRaiseNamingTheKind)
{
    TVarRec key = TVarRec::Of<vtInteger>(7);
    EXPECT_EQ(RaisedMessage([&] { TVarRecHelper::InitVal(key, vtPointer); }), QStringLiteral("xtt34022 vtPointer"));
    // A refused InitVal leaves the key with its earlier kind.
    EXPECT_EQ(key.VType(), int(vtInteger));
    // A number without a kind name is reported as "VType: " and the number.
    EXPECT_EQ(RaisedMessage([&] { TVarRecHelper::InitVal(key, 42); }), QStringLiteral("xtt34022 VType: 42"));

    TVarRec flag = TVarRec::Of<vtBoolean>(true);
    EXPECT_EQ(RaisedMessage([&] { TVarRecHelper::SetMinForRange(flag); }), QStringLiteral("xtt34022 vtBoolean"));
    EXPECT_EQ(RaisedMessage([&] { TVarRecHelper::SetVal(flag, QVariant(1)); }), QStringLiteral("xtt34022 vtBoolean"));
    // The kind of the key is checked here too: a boolean key raises even though the single source
    // value has the same kind.
    EXPECT_EQ(RaisedMessage([&] { TVarRecHelper::SetVal(flag, TConstArray{flag}); }),
              QStringLiteral("xtt34022 vtBoolean"));
    EXPECT_TRUE(flag.Get<vtBoolean>()); // unchanged

    const TVarRec p = TVarRec::Of<vtPointer>(static_cast<void*>(&key));
    // Comparing a record with itself still raises, so there is no shortcut for identical arguments
    // ahead of the kind check.
    EXPECT_EQ(RaisedMessage([&] { TVarRecHelper::EqualVarRec(p, p); }), QStringLiteral("xtt34022 vtPointer"));
    // The flag is needed because the check inside the handler would not run at all if nothing were
    // raised. Catching the base class shows that general handlers see this exception too.
    bool raised = false;
    try {
        TVarRecHelper::InitVal(key, vtObject);
    } catch (const EQorException& e) {
        raised = true;
        EXPECT_TRUE(e.InheritsFrom(QStringLiteral("EQorPlantafelException")));
    }
    EXPECT_TRUE(raised) << "InitVal(vtObject) did not raise";
}

TEST(RangeKeys, SetValConvertsTheFieldValueToTheKeysKind)
{
    TVarRec i = KeyOfKind(vtInteger);
    TVarRecHelper::SetVal(i, QVariant(QStringLiteral("42")));
    EXPECT_EQ(i.Get<vtInteger>(), 42);
    // Currency keeps four decimals in an integer: 12.3456 * 10000 = 123456.
    TVarRec c = KeyOfKind(vtCurrency);
    TVarRecHelper::SetVal(c, QVariant(12.3456));
    EXPECT_EQ(c.Get<vtCurrency>(), 123456);
    TVarRec a = KeyOfKind(vtAnsiString);
    TVarRecHelper::SetVal(a, QVariant(17));
    EXPECT_EQ(a.Get<vtAnsiString>(), QByteArray("17"));
    // 5000000000 is above the 32-bit maximum of 2147483647, so a conversion by way of a 32-bit
    // integer would change it.
    TVarRec big = KeyOfKind(vtInt64);
    TVarRecHelper::SetVal(big, QVariant(Q_INT64_C(5000000000)));
    EXPECT_EQ(big.Get<vtInt64>(), Q_INT64_C(5000000000));
}

TEST(RangeKeys, SetValFromValuesCopiesOnlyOneValueOfTheSameKind)
{
    TVarRec key = TVarRec::Of<vtInteger>(1);
    TVarRecHelper::SetVal(key, TConstArray{TVarRec::Of<vtInteger>(5)});
    EXPECT_EQ(key.Get<vtInteger>(), 5);
    // A value of another kind is ignored without an exception, and the key keeps its 5; nothing is
    // converted in this overload.
    TVarRecHelper::SetVal(key, TConstArray{TVarRec::Of<vtInt64>(qint64(9))});
    EXPECT_EQ(key.Get<vtInteger>(), 5);
    // With two values nothing is copied, not even the first, which would have made the key 6.
    TVarRecHelper::SetVal(key, TConstArray{TVarRec::Of<vtInteger>(6), TVarRec::Of<vtInteger>(7)});
    EXPECT_EQ(key.Get<vtInteger>(), 5);
    EXPECT_EQ(key.VType(), int(vtInteger));
}

TEST(RangeKeys, EqualityComparesKindThenValue)
{
    // The same number in two integer kinds is not equal, as the kinds already differ. The two
    // string kinds below behave alike.
    EXPECT_FALSE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtInteger>(3), TVarRec::Of<vtInt64>(qint64(3))));
    EXPECT_TRUE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtInteger>(3), TVarRec::Of<vtInteger>(3)));
    EXPECT_FALSE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtInteger>(3), TVarRec::Of<vtInteger>(4)));
    EXPECT_TRUE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtUnicodeString>(QStringLiteral("a")),
                                           TVarRec::Of<vtUnicodeString>(QStringLiteral("a"))));
    EXPECT_FALSE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtWideString>(QStringLiteral("a")),
                                            TVarRec::Of<vtUnicodeString>(QStringLiteral("a"))));
    // Two invalid variants do not count as equal, though two variants holding 2 do.
    EXPECT_FALSE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtVariant>(QVariant()), TVarRec::Of<vtVariant>(QVariant())));
    EXPECT_TRUE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtVariant>(QVariant(2)), TVarRec::Of<vtVariant>(QVariant(2))));
    // Two separate arrays have different addresses, so equality here shows that the characters are
    // compared and not the pointers.
    const char first[] = "abc";
    const char second[] = "abc";
    EXPECT_TRUE(TVarRecHelper::EqualVarRec(TVarRec::Of<vtPChar>(static_cast<const char*>(first)),
                                           TVarRec::Of<vtPChar>(static_cast<const char*>(second))));
}

TEST(RangeKeys, CloneAndCopyRanges)
{
    const TConstArray source{TVarRec::Of<vtInteger>(1), TVarRec::Of<vtInteger>(2), TVarRec::Of<vtInteger>(3)};
    TConstArray clone{TVarRec::Of<vtUnicodeString>(QStringLiteral("old"))};
    // The count limits the copy to the first two values, and the old content of the target is
    // replaced, not extended.
    TVarRecHelper::CloneRange(source, 2, clone);
    ASSERT_EQ(clone.size(), 2);
    EXPECT_EQ(clone[1].Get<vtInteger>(), 2);
    // A count beyond the source is cut to its length: 10 asked for, 3 copied.
    TVarRecHelper::CloneRange(source, 10, clone);
    EXPECT_EQ(clone.size(), 3);

    TConstArray destination{TVarRec::Of<vtInteger>(7), TVarRec::Of<vtInteger>(8), TVarRec::Of<vtInteger>(9),
                            TVarRec::Of<vtInteger>(10)};
    // Values are overwritten from index 0 and the rest stays: {7, 8, 9, 10} with {1, 2} copied in
    // becomes {1, 2, 9, 10}.
    TVarRecHelper::CopyFromRange(TConstArray{TVarRec::Of<vtInteger>(1), TVarRec::Of<vtInteger>(2)}, false, destination);
    ASSERT_EQ(destination.size(), 4);
    EXPECT_EQ(destination[0].Get<vtInteger>(), 1);
    EXPECT_EQ(destination[1].Get<vtInteger>(), 2);
    EXPECT_EQ(destination[2].Get<vtInteger>(), 9);
    EXPECT_EQ(destination[3].Get<vtInteger>(), 10);

    TConstArray shorter{TVarRec::Of<vtInteger>(0)};
    TVarRecHelper::CopyFromRange(source, false, shorter);
    ASSERT_EQ(shorter.size(), 3); // grows rather than writing past its end
    EXPECT_EQ(shorter[2].Get<vtInteger>(), 3);

    TVarRecHelper::FinalizeVarRecArray(shorter);
    EXPECT_TRUE(shorter.isEmpty());
}

TEST(PlantafelMessages, FormsOfTheTextNumberMessages)
{
    EXPECT_EQ(UnsupportedModeMessage(ptsvmCustom), QStringLiteral("xtt34024 ptsvmCustom"));
    // The depth and duplicate-group messages start with the bare number, while the others in this
    // test carry the "xtt" prefix.
    EXPECT_EQ(UnsupportedDepthMessage(EnumName(ptglResourceYearWeekDayEntity)),
              QStringLiteral("34025 ptglResourceYearWeekDayEntity"));
    EXPECT_EQ(DuplicateGroupMessage(QStringLiteral("Maschinen")), QStringLiteral("34026 Maschinen"));
    EXPECT_EQ(ReservedMacroMessage(QStringLiteral("_ResourceIDSelect"), QStringLiteral("TPlantafelContainerDataSource")),
              QStringLiteral("xtt34027 (_ResourceIDSelect, TPlantafelContainerDataSource)"));
    EXPECT_EQ(ReservedParamMessage(QStringLiteral("_AssumedNow"), QStringLiteral("TX")),
              QStringLiteral("xtt34028 (_AssumedNow, TX)"));
    EXPECT_EQ(VarRecKindName(vtUnicodeString), QStringLiteral("vtUnicodeString"));
    EXPECT_EQ(VarRecKindName(18), QStringLiteral("VType: 18"));
}

TEST(PlantafelMessages, TextNumberExceptionUsesTheTextLookup)
{
    EXPECT_EQ(EQorPlantafelException::CreateTxtNr(TxtNrReadOnly).Message(), QStringLiteral("xtt34023"));
    // The lookup is global, so it is cleared right after the exception is built. The text is still
    // there afterwards, which shows that it is fetched on creation and not when Message() is
    // called.
    RtlDialog::FMakeText = [](int nr) { return QStringLiteral("Text %1").arg(nr); };
    const EQorPlantafelException e = EQorPlantafelException::CreateTxtNr(TxtNrReadOnly);
    RtlDialog::FMakeText = nullptr;
    EXPECT_EQ(e.Message(), QStringLiteral("Text 34023"));
    EXPECT_EQ(e.ClassName(), QStringLiteral("EQorPlantafelException"));
}

TEST(PlantafelSets, BitNForOrdinalN)
{
    TPlantafelAggregationFieldSet fields{ptfldResource, ptfldEntitySortYWD};
    // 0x0101 has bits 0 and 8 set, one for each of the two members.
    EXPECT_EQ(fields.ToBits(), quint16(0x0101));
    EXPECT_TRUE(fields.Contains(ptfldEntitySortYWD));
    fields.Exclude(ptfldResource);
    EXPECT_FALSE(fields.Contains(ptfldResource));
    // Two bytes have room for ordinals 0 to 15; a field with a higher ordinal would need a wider
    // set.
    EXPECT_EQ(sizeof(TPlantafelAggregationFieldSet), 2u);
}

TEST(UniqueComponentName, PrefixSuffixTimeAndAddress)
{
    int holder = 0;
    const QString name = UPlantafel::DataSource::MakeUniqueComponentName(
        QStringLiteral("CDS"), EnumName(ptglNone), &holder, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 12)));
    // The address is written in upper-case hex, padded with zeros to the full pointer width, which
    // is 16 digits for 8-byte pointers.
    const QString hex = QString::number(quintptr(&holder), 16).toUpper().rightJustified(int(sizeof(void*) * 2), u'0');
    EXPECT_EQ(name, QStringLiteral("CDS_ptglNone_2024_03_05_07_08_09_012_") + hex);

    // Without a time argument the result cannot be foreseen, so only its shape is matched. The
    // empty middle part still gets its separator, hence the two underscores after the prefix.
    const QString now = UPlantafel::DataSource::MakeUniqueComponentName(QStringLiteral("CDSMasterRecords"), QString(), &holder);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^CDSMasterRecords__\\d{4}(_\\d{2}){5}_\\d{3}_[0-9A-F]+$"))
                    .match(now)
                    .hasMatch())
        << now.toStdString();
}
} // namespace

#include "platform/data/ClientDataSet.h"
#include "platform/ui/Component.h"

#include <QPointer>

namespace {
// The wrapper takes over the data set, and shared pointers to the wrapper decide how long both
// live.
TEST(PlantafelSourceDataSet, OwnsTheDataSetUntilTheLastReferenceGoes)
{
    QObject form;
    form.setObjectName(QStringLiteral("FormPlantafel"));
    TComponent* source = new TComponent(&form);
    source->SetName(QStringLiteral("SubViewSource"));

    auto dataSet = std::make_unique<TClientDataSet>();
    dataSet->FieldDefs().Add(QStringLiteral("ti_id"), ftInteger);
    dataSet->CreateDataSet();
    int closes = 0;
    // The handler refers to the local counter, so the data set must be gone before this test
    // function ends.
    dataSet->AfterClose = [&closes](TDataSet&) { ++closes; };
    // Taken before the move below, which leaves dataSet empty. A QPointer turns null when its
    // object is destroyed, so it can be asked safely afterwards.
    const QPointer<TClientDataSet> watch(dataSet.get());

    std::shared_ptr<IPlantafelCustomDataSourceDataSet> first =
        std::make_shared<TPlantafelCustomDataSourceDataSetImpl>(source, std::move(dataSet));
    EXPECT_EQ(first->GetDataSet(), watch.data());
    // The origin joins the form's object name and the component's name with a dot.
    EXPECT_EQ(static_cast<TPlantafelCustomDataSourceDataSetImpl&>(*first).GetOrigin(),
              QStringLiteral("FormPlantafel.SubViewSource"));

    std::shared_ptr<IPlantafelCustomDataSourceDataSet> second = first;
    first.reset();
    EXPECT_FALSE(watch.isNull());
    EXPECT_EQ(closes, 0);
    // Dropping the last reference destroys the data set, which was still open, and its close event
    // fires exactly once.
    second.reset();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(closes, 1);
}
} // namespace
