// Aggregates keep running states per group, made from the group's rows (typed paths for
// one field and COUNT(*)) and followed through every change; the expression engine
// evaluates the same group's rows from scratch. Both must give the same values, so each
// expression here is checked against the engine.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetExpr.h"
#include "platform/expr/ExprExpression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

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
                amount = qQNaN(); // NaN sorts after every number: MAX of its group is NaN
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

    // Visits every record (in order, or in a shuffled order when a seed is given) and
    // compares each aggregate with the engine over the same group.
    void ExpectSameAsEngine(unsigned shuffleSeed = 0)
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
        if (cds.Aggregates().Count() == 0) // added once: later calls read the values kept since
            for (int level = 0; level <= 2; ++level)
                for (const char* text : expressions) {
                    TAggregate* aggregate = cds.Aggregates().Add();
                    aggregate->GroupingLevel = level;
                    aggregate->SetExpression(QString::fromLatin1(text));
                }
        int checked = 0;
        std::vector<int> visits(size_t(cds.RecordCount()));
        std::iota(visits.begin(), visits.end(), 1);
        if (shuffleSeed)
            std::shuffle(visits.begin(), visits.end(), std::mt19937(shuffleSeed));
        for (const int recNo : visits) {
            cds.SetRecNo(recNo);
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

// Values kept row by row must stay what a fresh computation gives, through inserts, edits
// that move rows between groups or remove a group's extreme, deletes that empty a group,
// and changes made through a clone cursor.
TEST_F(AggregateScanTest, ValuesKeptRowByRowMatchAFreshComputation)
{
    ExpectSameAsEngine(); // builds the running states
    TClientDataSet clone;
    clone.CloneCursor(cds, true);
    quint32 seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(range));
    };
    for (int step = 0; step < 300; ++step) {
        TDataSet& through = step % 3 == 0 ? static_cast<TDataSet&>(clone) : cds;
        const int action = next(10);
        if (action < 3) {
            through.AppendRecord({next(5) == 0 ? QVariant() : QVariant(next(4)), QStringLiteral("k%1").arg(next(3)),
                                  next(50) - 20, qlonglong(next(1000)) * 3000000000LL, double(next(400)) / 4 - 30,
                                  QStringLiteral("x%1").arg(next(17)), QDate(2024, 1, 1).addDays(next(40))});
        } else if (action < 8 && through.RecordCount() > 0) {
            through.SetRecNo(1 + next(through.RecordCount()));
            through.Edit();
            switch (next(5)) {
            case 0: through.FieldByName(QStringLiteral("g1"))->SetValue(next(6) == 0 ? QVariant() : QVariant(next(4))); break;
            case 1: through.FieldByName(QStringLiteral("amount"))->SetValue(next(8) == 0 ? QVariant() : QVariant(1000.25)); break;
            case 2: through.FieldByName(QStringLiteral("n"))->SetValue(next(50) - 60); break;
            case 3: through.FieldByName(QStringLiteral("name"))->SetValue(QStringLiteral("a%1").arg(next(5))); break;
            default: through.FieldByName(QStringLiteral("amount"))->SetValue(qQNaN()); break;
            }
            through.Post();
        } else if (through.RecordCount() > 0) {
            through.SetRecNo(1 + next(through.RecordCount()));
            through.Delete();
        }
        if (step % 100 == 99)
            ExpectSameAsEngine();
    }
    // Emptying a whole group and refilling it.
    cds.SetRange({1}, {1});
    while (!cds.IsEmpty())
        cds.Delete();
    cds.CancelRange();
    cds.AppendRecord({1, QStringLiteral("k1"), 5, qlonglong(7), 2.5, QStringLiteral("new"), QDate(2024, 2, 2)});
    ExpectSameAsEngine();
}

// Groups read in any order (not only walking forwards), while edits empty, move and refill
// groups between the reads: every value is still its own group's.
TEST_F(AggregateScanTest, GroupsReadInAnyOrderBetweenEditsKeepTheirOwnValues)
{
    ExpectSameAsEngine(7);
    quint32 seed = 777;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(range));
    };
    for (int round = 0; round < 6; ++round) {
        // Empties one whole group (its states are dropped), moves rows between groups and
        // adds rows to groups not read yet.
        const int emptied = next(4);
        cds.SetRange({emptied}, {emptied});
        while (!cds.IsEmpty())
            cds.Delete();
        cds.CancelRange();
        for (int step = 0; step < 20 && cds.RecordCount() > 0; ++step) {
            cds.SetRecNo(1 + next(cds.RecordCount()));
            cds.Edit();
            cds.FieldByName(QStringLiteral("g1"))->SetValue(next(6) == 0 ? QVariant() : QVariant(next(5)));
            cds.FieldByName(QStringLiteral("g2"))->SetValue(QStringLiteral("k%1").arg(next(4)));
            cds.Post();
        }
        for (int step = 0; step < 10; ++step)
            cds.AppendRecord({next(7), QStringLiteral("k%1").arg(next(5)), next(50) - 20, qlonglong(next(9)),
                              double(next(400)) / 4 - 30, QStringLiteral("y%1").arg(next(3)), QDate(2024, 3, 1)});
        ExpectSameAsEngine(100u + unsigned(round));
    }
}

// MIN and MAX over values that are not multiples of a quarter, through edits and deletes
// that take away a group's unique extreme again and again (the first one rebuilds the
// group, the later ones find the next extreme in the values kept in order since), each
// time compared with a fresh computation.
TEST_F(AggregateScanTest, MinAndMaxFollowTheRemovalOfTheUniqueExtreme)
{
    ExpectSameAsEngine(); // builds the running states
    int k = 0;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        TField* amount = cds.FieldByName(QStringLiteral("amount"));
        if (amount->IsNull())
            continue;
        cds.Edit();
        amount->SetValue(0.1 * ++k + 1.0 / 3); // distinct, none exact in binary
        cds.Post();
    }
    ExpectSameAsEngine();
    TAggregate* max = nullptr;
    TAggregate* min = nullptr;
    for (int i = 0; i < cds.Aggregates().Count(); ++i) {
        TAggregate* aggregate = cds.Aggregates()[i];
        if (aggregate->GroupingLevel == 2 && aggregate->Expression() == QStringLiteral("Max(amount)"))
            max = aggregate;
        if (aggregate->GroupingLevel == 2 && aggregate->Expression() == QStringLiteral("Min(amount)"))
            min = aggregate;
    }
    ASSERT_TRUE(max && min);
    for (int round = 0; round < 6; ++round) {
        TAggregate* extreme = round % 2 == 0 ? max : min;
        QList<double> extremes; // one per group, each held by one row
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const QVariant value = extreme->Value();
            if (!value.isNull() && !extremes.contains(value.toDouble()))
                extremes << value.toDouble();
        }
        ASSERT_FALSE(extremes.isEmpty());
        for (double value : extremes) {
            ASSERT_TRUE(cds.Locate(QStringLiteral("amount"), value)) << value;
            if (round == 4) {
                cds.Delete();
                continue;
            }
            cds.Edit();
            // Past the other end: the removed maximum becomes the group's new minimum.
            cds.FieldByName(QStringLiteral("amount"))->SetValue(round % 2 == 0 ? value - 1000.1 : value + 1000.3);
            cds.Post();
        }
        ExpectSameAsEngine();
    }
}

// The same in one large group, whose values are kept in order after the first rescan:
// every removal of the unique maximum or minimum (by an edit past the other end, or a
// delete) gives what a fresh computation over the rows gives.
TEST(AggregateLargeGroupTest, MinAndMaxOfALargeGroupFollowTheRemovalOfTheUniqueExtreme)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("amount"), ftFloat);
    cds.CreateDataSet();
    const int rows = 5000;
    for (int i = 0; i < rows; ++i)
        cds.AppendRecord({i, i % 97 == 0 ? QVariant() : QVariant(0.1 * ((i * 7919) % rows) + 1.0 / 3)});
    TAggregate* max = cds.Aggregates().Add();
    max->SetExpression(QStringLiteral("Max(amount)"));
    TAggregate* min = cds.Aggregates().Add();
    min->SetExpression(QStringLiteral("Min(amount)"));
    cds.SetAggregatesActive(true);
    ExprParseSettings settings;
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;
    auto fresh = [&](const char* text) {
        return ExprExpression::Parse(QString::fromLatin1(text), DataSetExpr::TFieldResolver(cds), settings)
            .EvaluateAggregate(TReferenceGroup(cds, 0, cds.RecordCount()));
    };
    cds.First();
    ASSERT_TRUE(SameValue(max->Value(), fresh("Max(amount)")));
    for (int step = 0; step < 40; ++step) {
        const bool lowerMax = step % 2 == 0;
        const double extreme = (lowerMax ? max : min)->Value().toDouble();
        ASSERT_TRUE(cds.Locate(QStringLiteral("amount"), extreme)) << extreme;
        if (step % 5 == 4) {
            cds.Delete();
        } else {
            cds.Edit();
            cds.FieldByName(QStringLiteral("amount"))->SetValue(lowerMax ? extreme - 1000.1 : extreme + 1000.3);
            cds.Post();
        }
        cds.First();
        EXPECT_TRUE(SameValue(max->Value(), fresh("Max(amount)"))) << step;
        EXPECT_TRUE(SameValue(min->Value(), fresh("Min(amount)"))) << step;
    }
}
