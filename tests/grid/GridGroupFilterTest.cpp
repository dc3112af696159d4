// Grouping of several levels (counts, keys, exact sums, expansion, also from a stored
// layout) and filters that match the user's text literally or are refused as a whole.
#include "platform/core/Timestamp.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridDataController.h"
#include "platform/grid/GridFilterMatch.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

TDecimal Dec(const QString& text)
{
    return *TDecimal::Parse(QStringView(text));
}

// Sixty records: flag i % 2 ("a"/"b"), name i % 3 ("n0".."n2"), sub i % 5, amount "i.05".
// Every (flag, name, sub) holds the two records r and r + 30 (r < 30).
class GridGroupingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("flag"), ftString, 5);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 5);
        cds.FieldDefs().Add(QStringLiteral("sub"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftBCD);
        cds.CreateDataSet();
        for (int i = 0; i < 60; ++i)
            cds.AppendRecord({i, i % 2 ? QStringLiteral("b") : QStringLiteral("a"), QStringLiteral("n%1").arg(i % 3), i % 5,
                              QVariant::fromValue(Dec(QStringLiteral("%1.05").arg(i)))});
        source.SetDataSet(&cds);
    }
    // "level:value=sum/count" of every group in display order.
    static QStringList Groups(const TGridDataController& c)
    {
        QStringList out;
        for (int g = 0; g < c.GroupCount(); ++g)
            out << QStringLiteral("%1:%2=%3/%4")
                       .arg(c.GroupLevel(g))
                       .arg(c.GroupValue(g).toString(), c.GroupSummaryValue(g, 0).value<TDecimal>().ToString(),
                            c.GroupSummaryValue(g, 1).toString());
        return out;
    }
    // The same list worked out from the arithmetic of the records, not from the grid.
    static QStringList Expected(int levels)
    {
        QStringList out;
        for (int f = 0; f < 2; ++f) {
            // flag f holds i = f, f + 2, ..., 30 records; the sum of i is 30 f + 2 (0 + ... + 29),
            // and thirty times 0.05.
            out << QStringLiteral("0:%1=%2.50/30").arg(f ? "b" : "a").arg(30 * f + 870 + 1);
            if (levels < 2)
                continue;
            for (int n = 0; n < 3; ++n) {
                // i = 6k + r with r % 2 == f and r % 3 == n: ten records, sum 10 r + 6 (0 + ... + 9).
                int r = 0;
                while (r % 2 != f || r % 3 != n)
                    ++r;
                out << QStringLiteral("1:n%1=%2.50/10").arg(n).arg(10 * r + 270);
                if (levels < 3)
                    continue;
                for (int s = 0; s < 5; ++s) {
                    int q = 0;
                    while (q % 2 != f || q % 3 != n || q % 5 != s)
                        ++q;
                    out << QStringLiteral("2:%1=%2.10/2").arg(s).arg(2 * q + 30);
                }
            }
        }
        return out;
    }
    TClientDataSet cds;
    TDataSource source;
};

TEST_F(GridGroupingTest, TwoAndThreeLevelsGiveHandComputedKeysCountsAndSums)
{
    for (int levels : {2, 3}) {
        TGridDataController c;
        c.SetDataSource(&source);
        QStringList fields{QStringLiteral("flag"), QStringLiteral("name"), QStringLiteral("sub")};
        fields = fields.mid(0, levels);
        c.SetGrouping(fields);
        c.GroupSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, {}, {}},
                              {QStringLiteral("amount"), TGridSummaryKind::Count, {}, {}}};
        c.SummariesChanged();
        EXPECT_EQ(Groups(c), Expected(levels)) << levels;
        // Each group keeps its own expansion key: all open shows every group and record,
        // closing the first top group hides exactly its subtree.
        c.FullExpand();
        const int groups = levels == 2 ? 2 + 6 : 2 + 6 + 30;
        EXPECT_EQ(c.RowCount(), groups + 60) << levels;
        c.SetExpanded(0, false);
        EXPECT_EQ(c.RowCount(), 2 + (groups - 2) / 2 + 30) << levels; // both top rows, the second's subtree
        c.FullCollapse();
        EXPECT_EQ(c.RowCount(), 2) << levels;
    }
}

TEST_F(GridGroupingTest, AStoredLayoutGroupsByTwoLevels)
{
    TGridBandedView view;
    view.SetDataSource(&source);
    view.CreateAllColumns();
    const QByteArray stored =
        R"({"format":"qor.gridview","version":1,"columns":[)"
        R"({"field":"flag","groupIndex":0},{"field":"name","groupIndex":1},{"field":"amount"}],)"
        R"("groupSummaries":[{"field":"amount","kind":"sum"},{"field":"amount","kind":"count"}]})";
    view.RestoreFromJson(stored);
    EXPECT_EQ(view.DataController().Grouping(), (QStringList{QStringLiteral("flag"), QStringLiteral("name")}));
    EXPECT_EQ(Groups(view.DataController()), Expected(2));
}

// Texts with the characters a LIKE pattern would read as wildcards.
class GridLiteralFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("text"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("qty"), ftInteger);
        cds.CreateDataSet();
        for (const QString& t : kTexts)
            cds.AppendRecord({int(cds.RecordCount()), t, int(cds.RecordCount())});
        cds.AppendRecord({int(cds.RecordCount()), QVariant(), 0});
        for (int i = 0; i < 40; ++i)
            cds.AppendRecord({int(cds.RecordCount()), QStringLiteral("N%1").arg(i), i});
        source.SetDataSet(&cds);
        controller.SetDataSource(&source);
    }
    QList<int> Kept()
    {
        QList<int> ids;
        for (int p = 0; p < controller.FilteredRecordCount(); ++p)
            ids << controller.RecordValue(controller.FilteredRecordIndex(p), QStringLiteral("id")).toInt();
        return ids;
    }
    const QStringList kTexts{QStringLiteral("a_b"), QStringLiteral("50%"), QStringLiteral("x_1"), QStringLiteral("A%B"),
                             QStringLiteral("axb"), QStringLiteral("C:\\tmp"), QStringLiteral("O'Brien"), QStringLiteral("_"),
                             QStringLiteral("%"), QStringLiteral("n_1"), QStringLiteral("a%bc")};
    TClientDataSet cds;
    TDataSource source;
    TGridDataController controller;
};

TEST_F(GridLiteralFilterTest, TextOperatorsMatchTheValueLiterallyEverywhereItComesFrom)
{
    const TGridFilterOperator ops[] = {TGridFilterOperator::Contains, TGridFilterOperator::NotContains,
                                       TGridFilterOperator::BeginsWith, TGridFilterOperator::EndsWith};
    const QString values[] = {QStringLiteral("_"), QStringLiteral("%"), QStringLiteral("_1"), QStringLiteral("a%b"),
                              QStringLiteral("\\"), QStringLiteral("'")};
    for (TGridFilterOperator op : ops)
        for (const QString& value : values) {
            // What a plain literal search keeps (case blind; a record without text never passes).
            QList<int> expected;
            for (int r = 0; r < cds.RecordCount(); ++r) {
                const QVariant v = cds.RecordValue(r, *cds.FindField(QStringLiteral("text")));
                if (v.isNull())
                    continue;
                const QString t = v.toString();
                const bool hit = op == TGridFilterOperator::BeginsWith ? t.startsWith(value, Qt::CaseInsensitive)
                               : op == TGridFilterOperator::EndsWith   ? t.endsWith(value, Qt::CaseInsensitive)
                                                                       : t.contains(value, Qt::CaseInsensitive);
                if (hit != (op == TGridFilterOperator::NotContains))
                    expected << r;
            }
            const std::string what = GridFilterValues::OperatorName(op).toStdString() + " " + value.toStdString();
            controller.Filter().Clear();
            controller.Filter().AddItem(QStringLiteral("text"), op, value);
            EXPECT_EQ(Kept(), expected) << what;
            EXPECT_TRUE(controller.FilterError().isEmpty()) << what;
            // The same criteria stored and read back, and taken from the history.
            const QByteArray stored = controller.Filter().ToJson();
            controller.Filter().Clear();
            controller.Filter().LoadFromJson(stored);
            EXPECT_EQ(Kept(), expected) << what << " (stored)";
            controller.Filter().Clear();
            controller.Filter() = controller.FilterHistory().Item(0);
            EXPECT_EQ(Kept(), expected) << what << " (history)";
        }
    // Spot checks of the table's reference: none of the forty "N.." texts holds "_", and
    // "_1" ends only the texts that end so.
    controller.Filter().Clear();
    controller.Filter().AddItem(QStringLiteral("text"), TGridFilterOperator::Contains, QStringLiteral("_"));
    EXPECT_EQ(Kept(), (QList<int>{0, 2, 7, 9}));
    controller.Filter().Clear();
    controller.Filter().AddItem(QStringLiteral("text"), TGridFilterOperator::EndsWith, QStringLiteral("_1"));
    EXPECT_EQ(Kept(), (QList<int>{2, 9}));
}

TEST_F(GridLiteralFilterTest, AnExplicitLikeStaysAPatternAndGroupsFollowThreeValuedLogic)
{
    controller.Filter().AddItem(QStringLiteral("text"), TGridFilterOperator::Like, QStringLiteral("N_"));
    EXPECT_EQ(Kept().size(), 10); // N0 .. N9
    controller.Filter().Clear();
    // NOT (text contains "b" OR qty > 100): a record without text is unknown in the inner
    // group, so it stays out of the negation too.
    TGridFilterGroup& none = controller.Filter().Root().AddGroup(TGridFilterBoolOperator::NotOr);
    none.AddItem({QStringLiteral("text"), TGridFilterOperator::Contains, QStringLiteral("b"), {}, {}});
    none.AddItem({QStringLiteral("qty"), TGridFilterOperator::Greater, 30, {}, {}});
    controller.Filter().Changed();
    const QList<int> kept = Kept();
    EXPECT_FALSE(kept.contains(11)) << "the record without text";
    EXPECT_FALSE(kept.contains(0)) << "a_b";
    EXPECT_TRUE(kept.contains(1)) << "50%";
    // The eleven texts less the five with a "b", and N0 .. N30.
    EXPECT_EQ(kept.size(), 6 + 31);
}

TEST_F(GridLiteralFilterTest, AValueOfTheWrongTypeIsRefusedAndTheFilterInForceStays)
{
    controller.Filter().AddItem(QStringLiteral("qty"), TGridFilterOperator::Less, 5);
    const QList<int> before = Kept();
    ASSERT_EQ(before.size(), 5 + 1 + 5); // qty 0..4 among the texts, the record without text, N0..N4
    struct Case
    {
        const char* field;
        TGridFilterOperator op;
        QVariant value;
        const char* named;
    };
    const Case cases[] = {
        {"qty", TGridFilterOperator::Greater, QStringLiteral("viele"), "viele"},
        {"qty", TGridFilterOperator::Equal, QDate(2024, 1, 1), "2024-01-01"},
        {"qty", TGridFilterOperator::Contains, QStringLiteral("4"), "4"},
        {"nope", TGridFilterOperator::Equal, 1, "nope"},
    };
    for (const Case& c : cases) {
        try {
            controller.Filter().AddItem(QString::fromLatin1(c.field), c.op, c.value);
            ADD_FAILURE() << c.named << " was applied";
        } catch (const EGridFilterError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.field))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.named))) << e.Message().toStdString();
        }
        EXPECT_EQ(controller.Filter().Root().Count(), 1) << c.named;
        EXPECT_EQ(Kept(), before) << c.named;
        EXPECT_TRUE(controller.FilterError().isEmpty()) << c.named;
    }
}

} // namespace

// Wall-clock timestamps one microsecond apart, a second apart, and on the night the clocks
// go forward: a filter on one of them keeps exactly the records it names.
TEST(GridTimestampFilterTest, ConditionsCompareToTheMicrosecond)
{
    auto at = [](const char* text) { return QVariant::fromValue(*TTimestamp::Parse(std::string_view(text), false)); };
    const char* const stamps[] = {"2024-03-31 02:30:00.123456", "2024-03-31 02:30:00.123457",
                                  "2024-03-31 02:30:01.123456", "2024-06-01 00:00:00"};
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("at"), ftTimeStamp);
    cds.CreateDataSet();
    for (int i = 0; i < 4; ++i)
        cds.AppendRecord({i, at(stamps[i])});
    TDataSource source;
    source.SetDataSet(&cds);
    TGridDataController controller;
    controller.SetDataSource(&source);
    struct Case
    {
        TGridFilterOperator op;
        const char* value;
        QList<int> kept;
    };
    const Case cases[] = {
        {TGridFilterOperator::Equal, "2024-03-31 02:30:00.123456", {0}},
        {TGridFilterOperator::Equal, "2024-03-31 02:30:00.123457", {1}},
        {TGridFilterOperator::Greater, "2024-03-31 02:30:00.123456", {1, 2, 3}},
        {TGridFilterOperator::LessEqual, "2024-03-31 02:30:00.123457", {0, 1}},
        {TGridFilterOperator::NotEqual, "2024-03-31 02:30:01.123456", {0, 1, 3}},
    };
    for (const Case& c : cases) {
        controller.Filter().Clear();
        controller.Filter().AddItem(QStringLiteral("at"), c.op, at(c.value));
        ASSERT_TRUE(controller.FilterError().isEmpty()) << c.value;
        QList<int> kept;
        for (int p = 0; p < controller.FilteredRecordCount(); ++p)
            kept << controller.RecordValue(controller.FilteredRecordIndex(p), QStringLiteral("id")).toInt();
        EXPECT_EQ(kept, c.kept) << GridFilterValues::OperatorName(c.op).toStdString() << ' ' << c.value;
    }
}
