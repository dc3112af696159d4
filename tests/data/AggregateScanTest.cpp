// Aggregates of one field (and COUNT(*)) are computed for all groups in one scan over the
// view; every other aggregate goes through the expression engine group by group. Both
// must give the same values, so each expression here is checked against the engine
// evaluating the same group's rows.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetExpr.h"
#include "platform/expr/ExprExpression.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The rows of the group around a view position, as the engine reads them.
class TReferenceGroup : public ExprRecordGroup
{
public:
    TReferenceGroup(const TClientDataSet& ds, int first, int last) : m_ds(ds), m_first(first), m_last(last) {}
    qsizetype RecordCount() const override { return m_last - m_first; }
    QVariant FieldValue(qsizetype row, int fieldIndex) const override
    {
        return m_ds.ValueAtPosition(m_first + int(row), *m_ds.Fields()[fieldIndex]);
    }

private:
    const TClientDataSet& m_ds;
    int m_first;
    int m_last;
};

bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    return a == b;
}

class AggregateScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("g1"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("g2"), ftString, 5);
        cds.FieldDefs().Add(QStringLiteral("n"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("big"), ftLargeint);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftFloat);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 10);
        cds.FieldDefs().Add(QStringLiteral("day"), ftDate);
        cds.CreateDataSet();
        for (int i = 0; i < 240; ++i) {
            const auto nullEvery = [i](int k, QVariant v) { return i % k == 0 ? QVariant() : v; };
            QVariant amount = double((i * 37) % 101) / 4 - 7;
            if (i % 29 == 5)
                amount = qQNaN(); // a NaN must not change which value MIN and MAX keep
            cds.AppendRecord({nullEvery(31, i % 4), nullEvery(23, QStringLiteral("k%1").arg(i % 3)),
                              nullEvery(7, (i * 13) % 50 - 20), nullEvery(11, qlonglong(i) * 3000000000LL),
                              nullEvery(5, amount), nullEvery(6, QStringLiteral("x%1").arg(i % 17)),
                              nullEvery(9, QDate(2024, 1, 1).addDays(i % 40))});
        }
        TIndexDef& def = cds.IndexDefs().Add(QStringLiteral("groups"), QStringLiteral("g1;g2"));
        def.DescFields = QStringLiteral("g2");
        def.GroupingLevel = 2;
        cds.SetIndexName(QStringLiteral("groups"));
        cds.SetAggregatesActive(true);
    }

    // Walks every record and compares each aggregate with the engine over the same group.
    void ExpectSameAsEngine()
    {
        const char* const expressions[] = {
            // one scan for all groups
            "Sum(amount)", "Avg(amount)", "Min(amount)", "Max(amount)", "Count(amount)", "Count(*)",
            "Sum(n)", "Avg(n)", "Min(n)", "Max(n)", "Count(n)", "Sum(big)", "Min(big)", "Max(big)",
            "Count(name)",
            // group by group through the engine
            "Min(name)", "Max(day)", "Sum(amount) / Count(*)", "Sum(amount * 2)", "Max(n) - Min(n)"};
        ExprParseSettings settings;
        settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate
                                 | ExprParserOption::DefaultExpression;
        cds.Aggregates().Clear();
        for (int level = 0; level <= 2; ++level)
            for (const char* text : expressions) {
                TAggregate* aggregate = cds.Aggregates().Add();
                aggregate->GroupingLevel = level;
                aggregate->SetExpression(QString::fromLatin1(text));
            }
        int checked = 0;
        for (cds.First(); !cds.Eof(); cds.Next())
            for (int i = 0; i < cds.Aggregates().Count(); ++i) {
                const TAggregate& aggregate = *cds.Aggregates()[i];
                const auto [first, last] = cds.GroupBounds(cds.CurrentPosition(), aggregate.GroupingLevel);
                const ExprExpression engine = ExprExpression::Parse(
                    aggregate.Expression(), DataSetExpr::TFieldResolver(cds), settings);
                const QVariant expected = aggregate.InUse()
                    ? engine.EvaluateAggregate(TReferenceGroup(cds, first, last)) : QVariant();
                const QVariant actual = aggregate.Value();
                ASSERT_TRUE(SameValue(actual, expected))
                    << aggregate.Expression().toStdString() << " level " << aggregate.GroupingLevel << " at "
                    << cds.CurrentPosition() << ": " << actual.toString().toStdString() << " ("
                    << actual.typeName() << ") vs " << expected.toString().toStdString() << " ("
                    << expected.typeName() << ")";
                ++checked;
            }
        EXPECT_EQ(checked, cds.RecordCount() * cds.Aggregates().Count());
    }

    TClientDataSet cds;
};

} // namespace

TEST_F(AggregateScanTest, OneScanGivesWhatTheEngineGives)
{
    ExpectSameAsEngine();
}

TEST_F(AggregateScanTest, ValuesFollowEditsFiltersAndIndexChanges)
{
    ExpectSameAsEngine();
    ASSERT_TRUE(cds.Locate(QStringLiteral("n"), 6));
    cds.Edit();
    cds.FieldByName(QStringLiteral("g1"))->SetAsInteger(2); // moves to another group
    cds.FieldByName(QStringLiteral("amount"))->SetValue(-1000.5);
    cds.Post();
    cds.Last();
    cds.Delete();
    ExpectSameAsEngine();
    cds.SetFilter(QStringLiteral("n > 0"));
    cds.SetFiltered(true);
    ExpectSameAsEngine();
    cds.IndexDefs().Add(QStringLiteral("byName"), QStringLiteral("name")).GroupingLevel = 1;
    cds.SetIndexName(QStringLiteral("byName"));
    ExpectSameAsEngine();
}
