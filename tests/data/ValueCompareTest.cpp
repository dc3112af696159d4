// Stored values compared in place must order exactly as the general comparison does: same
// sign for every pair, nulls (typed or not) first, case handled as asked.
#include "platform/data/ValueCompare.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Comparisons are only held to a sign, not to a size, so results are reduced to -1, 0 or 1 before
// they are compared.
int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(ValueCompareTest, InPlaceComparisonAgreesWithTheGeneralOrderForEveryPair)
{
    // The last argument counts microseconds since midnight: 86399999999 is 23:59:59.999999, the
    // last one of the day.
    auto ts = [](int y, int m, int d, qint64 micros) { return QVariant::fromValue(*TTimestamp::WallClock(y, m, d, micros)); };
    const struct
    {
        TFieldType type;
        bool caseInsensitive;
        // The lists hold plain and typed nulls, repeated values and, for the integer types, a mix
        // of int and qlonglong, so pairs of unlike storage types are compared too.
        QVariantList values;
    } cases[] = {
        {ftInteger, false, {QVariant(), QVariant(QMetaType::fromType<int>()), -7, 0, 3, 3, 2147483647, qlonglong(5)}},
        {ftLargeint, false, {QVariant(), qlonglong(-1), qlonglong(1) << 62, 4, qlonglong(4),
                             QVariant(QMetaType::fromType<qlonglong>())}},
        {ftDate, false, {QVariant(), QDate(2024, 3, 4), QDate(2024, 3, 5), QDate(1, 1, 1), QDate(2024, 3, 4),
                         QVariant(QMetaType::fromType<QDate>())}},
        {ftTimeStamp, false, {QVariant(), ts(2024, 3, 4, 0), ts(2024, 3, 4, 1), ts(1999, 12, 31, 86399999999LL),
                              QVariant::fromValue(TTimestamp::Infinite(true, false)),
                              QVariant::fromValue(TTimestamp::Infinite(false, false)), ts(2024, 3, 4, 0)}},
        {ftString, false, {QVariant(), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"), QString(),
                           QStringLiteral(""), QStringLiteral("ä"), QStringLiteral("ab"), QVariant(QMetaType::fromType<QString>())}},
        {ftString, true, {QVariant(), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("A"),
                          QStringLiteral("Ä"), QStringLiteral("ä"), QStringLiteral("abc")}},
        {ftMemo, false, {QStringLiteral("x"), QStringLiteral("X"), QVariant()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type).toStdString() + (c.caseInsensitive ? " ci" : ""));
        // Both loops run over the full list, so each pair comes in both orders and each value also
        // meets itself.
        for (int i = 0; i < c.values.size(); ++i)
            for (int j = 0; j < c.values.size(); ++j) {
                const QVariant& a = c.values[i];
                const QVariant& b = c.values[j];
                SCOPED_TRACE(testing::Message() << i << " vs " << j);
                const int fast = ValueCompare::Compare(c.type, a, b, c.caseInsensitive);
                EXPECT_EQ(Sign(fast), Sign(ValueCompare::CompareGeneral(c.type, a, b, c.caseInsensitive)));
                // Swapping the operands must flip the sign. For i equal to j this can hold only if
                // the result is 0.
                EXPECT_EQ(Sign(fast), -Sign(ValueCompare::Compare(c.type, b, a, c.caseInsensitive)));
            }
    }
}

TEST(ValueCompareTest, InPlaceComparisonOrdersAsTheFieldTypeSays)
{
    // Hand-written expectations, independent of either path.
    const struct
    {
        TFieldType type;
        bool caseInsensitive;
        // The integer rows catch shortcuts: subtracting -2147483648 from 2147483647 in 32 bits
        // would wrap to -1, and 1 << 40 and 1 << 41 both become 0 when cut to 32 bits.
        QVariant a, b;
        // The sign for a against b. "a" follows "B" by character code, 97 against 66, but precedes
        // it once case is ignored; an empty string follows null.
        int expected;
    } cases[] = {
        {ftInteger, false, QVariant(QMetaType::fromType<int>()), -5, -1}, // a typed null is still null
        {ftInteger, false, -5, 4, -1},
        {ftInteger, false, 2147483647, -2147483647 - 1, 1},
        {ftLargeint, false, qlonglong(1) << 40, qlonglong(1) << 41, -1},
        {ftDate, false, QDate(2024, 12, 31), QDate(2025, 1, 1), -1},
        {ftTimeStamp, false, QVariant::fromValue(TTimestamp::Infinite(false, false)),
         QVariant::fromValue(*TTimestamp::WallClock(1, 1, 1, 0)), -1},
        {ftString, false, QStringLiteral("a"), QStringLiteral("B"), 1},
        {ftString, true, QStringLiteral("a"), QStringLiteral("B"), -1},
        {ftString, true, QStringLiteral("abc"), QStringLiteral("ABC"), 0},
        {ftString, false, QStringLiteral(""), QVariant(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.a.toString() + u" / " + c.b.toString()).toStdString());
        EXPECT_EQ(Sign(ValueCompare::Compare(c.type, c.a, c.b, c.caseInsensitive)), c.expected);
    }
}

} // namespace
