// Grid filter criteria: expression text, versioned JSON (round trips and hostile input),
// update brackets and the history.
#include "platform/core/Decimal.h"
#include "platform/core/Timestamp.h"
#include "platform/grid/GridFilterCriteria.h"
#include "platform/grid/GridFindText.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// The filter is built afresh on each call, with a different value kind in nearly every node:
// quoted text, a 64-bit integer, decimal, double, date, null, timestamp, date-time, bool and NaN.
// The round-trip test compares it with its reloaded copy, and the hostile-input test compares
// against new calls, so two calls have to give equal criteria.
TGridFilterCriteria Sample()
{
    TGridFilterCriteria c;
    c.BeginUpdate();
    c.AddItem(QStringLiteral("name"), TGridFilterOperator::Equal, QStringLiteral("O'B"));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Stored as a plain JSON number read
    // through a double it would come back as 9007199254740992.
    c.AddItem(QStringLiteral("qty"), TGridFilterOperator::GreaterEqual, qlonglong(9007199254740993LL));
    TGridFilterGroup& any = c.Root().AddGroup(TGridFilterBoolOperator::NotOr);
    TGridFilterItem between;
    between.FieldName = QStringLiteral("price");
    between.Operator = TGridFilterOperator::Between;
    // The two bounds go into Values, not Value, and have different types, so the type has to be
    // kept per element and not once per item.
    between.Values = {QVariant::fromValue(*TDecimal::Parse(std::string_view("1.50"))), 2.25};
    any.AddItem(between);
    TGridFilterItem in;
    in.FieldName = QStringLiteral("day");
    in.Operator = TGridFilterOperator::InList;
    in.Values = {QDate(2024, 2, 29), QVariant()};
    any.AddItem(in);
    // The fraction goes down to microseconds, finer than the milliseconds of a QDateTime, so a
    // detour through that type would lose the last three digits.
    any.AddItem({QStringLiteral("at"), TGridFilterOperator::Less,
                 QVariant::fromValue(*TTimestamp::Parse(std::string_view("2024-03-31 02:30:00.123456"), false)), {}, {}});
    any.AddItem({QStringLiteral("when"), TGridFilterOperator::Greater, QDateTime(QDate(2024, 3, 31), QTime(2, 30)), {}, {}});
    any.AddItem({QStringLiteral("ok"), TGridFilterOperator::Equal, true, {}, QStringLiteral("Ja")});
    // NaN differs from itself under IEEE rules, so the equality checks on this filter hold only if
    // the criteria's comparison treats two NaN values as the same.
    any.AddItem({QStringLiteral("ratio"), TGridFilterOperator::NotEqual, std::nan(""), {}, {}});
    c.AddItem(QStringLiteral("note"), TGridFilterOperator::Contains, QStringLiteral("50%"));
    c.EndUpdate();
    return c;
}

TEST(GridFilterCriteriaTest, JsonRoundTripGivesEqualCriteria)
{
    const TGridFilterCriteria original = Sample();
    const TGridFilterCriteria back = TGridFilterCriteria::FromJson(original.ToJson());
    EXPECT_TRUE(back == original);
    // Comparing the text as well catches a difference that operator== might ignore.
    EXPECT_EQ(back.ToJson(), original.ToJson());

    TGridFilterCriteria inactive;
    inactive.SetActive(false);
    EXPECT_TRUE(TGridFilterCriteria::FromJson(inactive.ToJson()) == inactive);

    // Equality is not trivially true: one changed digit differs.
    TGridFilterCriteria changed = Sample();
    // Index 1 is the qty item: root nodes count from 0 in the order added, here name, qty, the
    // group, note.
    changed.Root().Remove(1);
    changed.AddItem(QStringLiteral("qty"), TGridFilterOperator::GreaterEqual, qlonglong(9007199254740992LL));
    EXPECT_FALSE(changed == original);
}

TEST(GridFilterCriteriaTest, HostileOrForeignBytesAreRefusedAndLeaveTheCriteriaAsTheyWere)
{
    // Forty groups inside one another, each closed again, so the text is valid JSON and the
    // refusal has to come from the nesting depth.
    QByteArray deep = R"({"format":"qor.gridfilter","version":1,"active":true,"root":)";
    for (int i = 0; i < 40; ++i)
        deep += R"({"op":"and","items":[)";
    for (int i = 0; i < 40; ++i)
        deep += "]}";
    deep += "}";
    QByteArray many = R"({"format":"qor.gridfilter","version":1,"active":true,"root":{"op":"and","items":[)";
    // The comma goes before every item but the first, which keeps the 10001-item list valid JSON;
    // its length is what gets it refused.
    for (int i = 0; i < 10001; ++i)
        many += QByteArray(i ? "," : "") + R"({"field":"a","operator":"isNull","value":{"t":"null"}})";
    many += "]}}";
    // Most cases break one rule each: one byte over the size limit, an unknown operator, version
    // or group word, an unexpected key, a number with a trailing letter, 29 February in a year
    // that is not a leap year, no text, an array in place of the object.
    const QByteArray cases[] = {
        deep,
        many,
        QByteArray(TGridFilterCriteria::kMaxBytes + 1, ' '),
        R"({"format":"qor.gridfilter","version":1,"active":true,"root":{"op":"and","items":[{"field":"a","operator":"drop table","value":{"t":"null"}}]}})",
        R"({"format":"qor.gridfilter","version":2,"active":true,"root":{"op":"and","items":[]}})",
        R"({"format":"qor.gridfilter","version":1,"active":true,"root":{"op":"xor","items":[]}})",
        R"({"format":"qor.gridfilter","version":1,"active":true,"extra":1,"root":{"op":"and","items":[]}})",
        R"({"format":"qor.gridfilter","version":1,"active":true,"root":{"op":"and","items":[{"field":"a","operator":"equal","value":{"t":"int","v":"12x"}}]}})",
        R"({"format":"qor.gridfilter","version":1,"active":true,"root":{"op":"and","items":[{"field":"a","operator":"equal","value":{"t":"date","v":"2023-02-29"}}]}})",
        QByteArray("TPF0\x0bTcxGridFilter\x00\x01", 18), // the original control kit's stream
        "",
        "[]",
    };
    TGridFilterCriteria criteria = Sample();
    int changes = 0;
    // Attached after Sample() has filled the criteria, so the count covers nothing but the refused
    // loads.
    criteria.OnChanged = [&] { ++changes; };
    for (const QByteArray& bytes : cases) {
        EXPECT_THROW(criteria.LoadFromJson(bytes), EGridFilterError) << bytes.left(80).toStdString();
        // Checked inside the loop, so a half-applied load is reported with the case that caused
        // it.
        EXPECT_TRUE(criteria == Sample());
    }
    EXPECT_EQ(changes, 0);
}

TEST(GridFilterCriteriaTest, ExpressionTextQuotesValuesAndNamesTheFields)
{
    TGridFilterCriteria c;
    c.AddItem(QStringLiteral("name"), TGridFilterOperator::Equal, QStringLiteral("O'B"));
    c.AddItem(QStringLiteral("qty"), TGridFilterOperator::NotEqual, 1.5);
    c.AddItem(QStringLiteral("gone"), TGridFilterOperator::Equal, QVariant());
    c.AddItem(QStringLiteral("code"), TGridFilterOperator::BeginsWith, QStringLiteral("A_1"));
    // A quote inside a text is doubled. In SQL a comparison with null is unknown, so "not equal"
    // adds an IS NULL branch to keep blank records, and "equal null" turns into IS NULL.
    // BeginsWith compares the first 3 characters, the length of "A_1", so the underscore is no
    // LIKE wildcard.
    EXPECT_EQ(c.ExpressionText(), QStringLiteral("[name] = 'O''B' AND ([qty] <> 1.5 OR [qty] IS NULL) AND [gone] IS NULL"
                                                 " AND SUBSTRING([code], 1, 3) = 'A_1'"));
    TGridFilterCriteria bad;
    // A "]" would end the bracketed name early. Adding the item is accepted; the refusal comes
    // when the text is asked for.
    bad.AddItem(QStringLiteral("a]b"), TGridFilterOperator::Equal, 1);
    EXPECT_THROW(bad.ExpressionText(), EGridFilterError);
}

TEST(GridFilterCriteriaTest, UpdateBracketsRaiseOneChangeAndTheHistoryKeepsTenDistinct)
{
    TGridFilterCriteria c;
    int changes = 0;
    c.OnChanged = [&] { ++changes; };
    c.BeginUpdate();
    c.AddItem(QStringLiteral("a"), TGridFilterOperator::Equal, 1);
    c.AddItem(QStringLiteral("b"), TGridFilterOperator::Equal, 2);
    EXPECT_EQ(changes, 0);
    c.EndUpdate();
    EXPECT_EQ(changes, 1);

    TGridFilterHistory history;
    for (int i = 0; i < 12; ++i) {
        TGridFilterCriteria item;
        item.AddItem(QStringLiteral("a"), TGridFilterOperator::Equal, i);
        history.Add(item);
    }
    TGridFilterCriteria again;
    again.AddItem(QStringLiteral("a"), TGridFilterOperator::Equal, 5);
    // After values 0 to 11 the history holds 11 down to 2. Adding 5 again moves it to the front
    // and gives 5, 11, 10, 9, 8, 7, 6, 4, 3, 2. Were it stored twice, 2 would drop out and the
    // last entry would be 3.
    history.Add(again);
    ASSERT_EQ(history.Count(), TGridFilterHistory::kCapacity);
    EXPECT_TRUE(history.Item(0) == again);
    EXPECT_EQ(std::get<TGridFilterItem>(history.Item(1).Root().Node(0)).Value.toInt(), 11);
    EXPECT_EQ(std::get<TGridFilterItem>(history.Item(9).Root().Node(0)).Value.toInt(), 2);
}

TEST(GridFindTextTest, ParsesTheExtendedSyntax)
{
    // Inside quotes a doubled quote stands for one, so the last part reads as x "y" for the field
    // col. The search text is lower-cased: -Gamma gives "gamma".
    const TGridFindText find(QStringLiteral("  alpha +\"two words\" -Gamma col:\"x \"\"y\"\"\" "));
    const QList<TGridFindCondition> expected = {
        {TGridFindCondition::Optional, {}, QStringLiteral("alpha")},
        {TGridFindCondition::Required, {}, QStringLiteral("two words")},
        {TGridFindCondition::Excluded, {}, QStringLiteral("gamma")},
        {TGridFindCondition::Optional, QStringLiteral("col"), QStringLiteral("x \"y\"")},
    };
    EXPECT_EQ(find.Conditions(), expected);
    // With false as second argument the signs and the space lose their meaning and the whole input
    // is one condition.
    const TGridFindText plain(QStringLiteral("+a -b"), false);
    ASSERT_EQ(plain.Conditions().size(), 1);
    EXPECT_EQ(plain.Conditions()[0].Text, QStringLiteral("+a -b"));
}

} // namespace
