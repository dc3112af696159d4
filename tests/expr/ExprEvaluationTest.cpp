#include "ExprTestRecords.h"
#include "platform/expr/ExprError.h"
#include "platform/expr/ExprExpression.h"

#include <gtest/gtest.h>

namespace {
using namespace ExprTest;

struct FilterCase
{
    const char* text;
    std::vector<int> rows; // rows of SampleRows() the filter accepts, worked out by hand
    ExprFilterOptions options = {};
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.text;
}

std::vector<int> MatchingRows(const ExprExpression& filter)
{
    const std::vector<Row> rows = SampleRows();
    std::vector<int> result;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (filter.Matches(Record(rows[i])))
            result.push_back(int(i));
    return result;
}

class ExprFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(ExprFilter, AcceptsExactlyTheExpectedRows)
{
    const FilterCase& c = GetParam();
    ExprParseSettings settings;
    settings.filterOptions = c.options;
    ExprExpression filter = ExprExpression::Parse(QString::fromUtf8(c.text), Fields(), settings);
    filter.SetClock([] { return QDateTime(QDate(2024, 4, 1), QTime(12, 0)); });
    EXPECT_EQ(MatchingRows(filter), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Comparisons, ExprFilter, ::testing::Values(
    FilterCase{"Qty > 3", {1, 3}},
    FilterCase{"Qty <= 3", {0}},
    FilterCase{"NOT (Qty > 3)", {0}},
    FilterCase{"Qty <> 3", {1, 3}},
    FilterCase{"Qty > 3 OR Active", {0, 1, 2, 3}},
    FilterCase{"Qty > 3 AND NOT Active", {1}},
    FilterCase{"Qty > 3 AND Active", {}},
    FilterCase{"Active = True", {0, 2}},
    FilterCase{"Active <> false", {0, 2}},
    FilterCase{"Name = 'O''Neil'", {2}},
    FilterCase{"[My Field] = 'a b'", {0}},
    FilterCase{"Title = 'Äpfel'", {0}},
    FilterCase{"Name = 'apf*'", {3}},
    FilterCase{"Name = 'Apf*'", {0}},
    FilterCase{"Name = 'apf*'", {}, ExprFilterOption::NoPartialCompare},
    FilterCase{"Name = 'APFEL'", {0}, ExprFilterOption::CaseInsensitive},
    FilterCase{"Name < 'B'", {0}}));

INSTANTIATE_TEST_SUITE_P(Predicates, ExprFilter, ::testing::Values(
    FilterCase{"Name LIKE 'Apfel%'", {0}},
    FilterCase{"Name LIKE 'apfel%'", {0, 3}, ExprFilterOption::CaseInsensitive},
    FilterCase{"Name LIKE '_irne'", {1}},
    FilterCase{"Name LIKE '%e%e'", {3}},
    FilterCase{"Note LIKE '%rund'", {0}},
    FilterCase{"Note LIKE '%100%'", {3}},
    FilterCase{"Qty IN (3, 10)", {0, 3}},
    FilterCase{"Name IN ('Birne', 'Kiwi')", {1}},
    FilterCase{"Delivered IN ('2024-03-01', '15.04.2024')", {0, 1}},
    FilterCase{"Delivered IS NULL", {2}},
    FilterCase{"Delivered IS NOT NULL", {0, 1, 3}},
    FilterCase{"Qty = NULL", {2}},
    FilterCase{"Qty <> NULL", {0, 1, 3}},
    FilterCase{"Picture = NULL", {1, 2, 3}},
    FilterCase{"/* nur grosse Mengen */ Qty >= 5", {1, 3}}));

INSTANTIATE_TEST_SUITE_P(ArithmeticAndFunctions, ExprFilter, ::testing::Values(
    FilterCase{"Qty * Price > 5", {1}},
    FilterCase{"Qty * Price >= 5", {1, 3}},
    FilterCase{"Price / (Qty - 3) > 0", {1, 3}},
    FilterCase{"2+1 = Qty", {0}},
    FilterCase{"Qty-1 = 2", {0}},
    FilterCase{"Name + '!' = 'Birne!'", {1}},
    FilterCase{"Delivered >= '2024-01-01'", {0, 1}},
    FilterCase{"Delivered >= '01.04.2024'", {1}},
    FilterCase{"Delivered + 1 = '2024-03-02'", {0}},
    FilterCase{"Delivered - 1 = '2024-02-29'", {0}},
    FilterCase{"Stamp - Delivered > 0.5", {1, 3}},
    FilterCase{"YEAR(Delivered) = 2023", {3}},
    FilterCase{"MONTH(Stamp) = 4 AND HOUR(Stamp) = 17 AND MINUTE(Stamp) = 5 AND SECOND(Stamp) = 9", {1}},
    FilterCase{"DAY(Delivered) = 31", {3}},
    FilterCase{"DATE(Stamp) = '2024-04-15'", {1}},
    FilterCase{"TIME(Stamp) > '12:00'", {1, 3}},
    FilterCase{"GETDATE() > Stamp", {0, 3}},
    FilterCase{"UPPER(Name) = 'APFEL'", {0}},
    FilterCase{"LOWER(Name) LIKE 'apfel%'", {0, 3}},
    FilterCase{"SUBSTRING(Name, 2, 3) = 'irn'", {1}},
    FilterCase{"SUBSTRING(Name, 6) = 'sine'", {3}},
    FilterCase{"TRIM([My Field]) = 'pad'", {3}},
    FilterCase{"TRIMLEFT([My Field]) = 'pad  '", {3}},
    FilterCase{"TRIMRIGHT(Name, 'e') = 'Birn'", {1}}));

struct AggregateCase
{
    const char* text;
    QVariant expected; // worked out by hand over SampleRows()
};

void PrintTo(const AggregateCase& c, std::ostream* os)
{
    *os << c.text;
}

class ExprAggregate : public ::testing::TestWithParam<AggregateCase>
{
};

TEST_P(ExprAggregate, ComputesTheHandValue)
{
    const AggregateCase& c = GetParam();
    ExprParseSettings settings;
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;
    const ExprExpression e = ExprExpression::Parse(QString::fromUtf8(c.text), Fields(), settings);
    const QVariant value = e.EvaluateAggregate(Group(SampleRows()));
    if (c.expected.typeId() == QMetaType::Double)
        EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble());
    else
        EXPECT_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(OverFourRows, ExprAggregate, ::testing::Values(
    AggregateCase{"SUM(Qty)", 18.0},
    AggregateCase{"AVG(Qty)", 6.0},
    AggregateCase{"AVG(Price)", 2.0},
    AggregateCase{"MIN(Price)", 0.5},
    AggregateCase{"MAX(Delivered)", QDate(2024, 4, 15)},
    AggregateCase{"MIN(Name)", S("Apfel")},
    AggregateCase{"MAX(Name)", S("apfelsine")},
    AggregateCase{"COUNT(Qty)", 3LL},
    AggregateCase{"COUNT(Delivered)", 3LL},
    AggregateCase{"COUNT(*)", 4LL},
    AggregateCase{"SUM(Qty * Price)", 19.5},
    AggregateCase{"SUM(Qty) + 1", 19.0},
    AggregateCase{"SUM(Qty) / COUNT(*)", 4.5},
    AggregateCase{"SUM(Price) - MAX(Price)", 4.0},
    AggregateCase{"COUNT([My Field])", 3LL}));

TEST(ExprAggregateEdges, EmptyGroupGivesNullExceptCounts)
{
    ExprParseSettings settings;
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;
    const Group empty({});
    for (const char* text : {"SUM(Qty)", "AVG(Price)", "MIN(Name)", "MAX(Delivered)", "SUM(Qty) + 1"})
        EXPECT_TRUE(ExprExpression::Parse(QString::fromLatin1(text), Fields(), settings).EvaluateAggregate(empty).isNull())
            << text;
    EXPECT_EQ(ExprExpression::Parse(QStringLiteral("COUNT(*)"), Fields(), settings).EvaluateAggregate(empty), QVariant(0LL));
    EXPECT_EQ(ExprExpression::Parse(QStringLiteral("COUNT(Qty)"), Fields(), settings).EvaluateAggregate(empty),
              QVariant(0LL));
}

TEST(ExprAggregateEdges, GroupWithOnlyNullsSumsToNull)
{
    ExprParseSettings settings;
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;
    const Group nulls({SampleRows()[2]}); // the row whose quantity is NULL
    EXPECT_TRUE(ExprExpression::Parse(QStringLiteral("SUM(Qty)"), Fields(), settings).EvaluateAggregate(nulls).isNull());
    EXPECT_EQ(ExprExpression::Parse(QStringLiteral("COUNT(*)"), Fields(), settings).EvaluateAggregate(nulls), QVariant(1LL));
}

TEST(ExprEvaluationUse, ScopeDecidesHowAnExpressionIsEvaluated)
{
    ExprParseSettings aggregate;
    aggregate.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;
    const ExprExpression sum = ExprExpression::Parse(QStringLiteral("SUM(Qty)"), Fields(), aggregate);
    const Row row = SampleRows()[0];
    EXPECT_THROW(sum.Evaluate(Record(row)), EExprError);

    const ExprExpression filter = ExprExpression::Parse(QStringLiteral("Qty > 1"), Fields());
    EXPECT_THROW(filter.EvaluateAggregate(Group(SampleRows())), EExprError);
}

TEST(ExprEvaluationUse, DefaultExpressionYieldsTypedValues)
{
    ExprParseSettings settings;
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::DefaultExpression;
    const std::vector<Row> rows = SampleRows();
    auto value = [&](const char* text, std::size_t row) {
        return ExprExpression::Parse(QString::fromLatin1(text), Fields(), settings).Evaluate(Record(rows[row]));
    };
    EXPECT_DOUBLE_EQ(value("Qty * Price", 1).toDouble(), 10.0);
    EXPECT_TRUE(value("Qty * Price", 2).isNull()); // NULL quantity
    EXPECT_EQ(value("Delivered + 1.5", 0), QVariant(QDateTime(QDate(2024, 3, 2), QTime(12, 0))));
    EXPECT_EQ(value("Delivered - 1", 0), QVariant(QDate(2024, 2, 29)));
    EXPECT_NEAR(value("Stamp - Delivered", 1).toDouble(), (17 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_EQ(value("Name + ' & ' + [My Field]", 0), QVariant(S("Apfel & a b")));
    EXPECT_TRUE(value("Price / (Qty - 3)", 0).isNull()); // division by zero
}
} // namespace
