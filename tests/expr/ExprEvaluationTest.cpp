/*
 * Checks what parsed expressions evaluate to: as row filters, as aggregates over a group and as
 * typed values. The parameterised suites pair an expression with an answer worked out by hand over
 * the four rows of SampleRows(); the text is parsed against Fields() and run through Matches or
 * EvaluateAggregate. Plain tests cover what those rows can't show, such as overflow, NaN, very
 * long or deep expressions and a clock change, partly with single-value rows from RowWith read
 * through Values. Expected row numbers and sums rest on the sample data, so a change to a sample
 * row means working them out again.
 */
#include "ExprTestRecords.h"
#include "platform/expr/ExprError.h"
#include "platform/expr/ExprExpression.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <ctime>
#include <limits>

namespace {
using namespace ExprTest;

// One parameter of the ExprFilter suite. The options come last and default to none set, so a case
// names them only when it tests one.
struct FilterCase
{
    const char* text;
    // Zero-based and ascending, because MatchingRows collects them in that order and the two
    // vectors are compared element by element.
    std::vector<int> rows; // rows of SampleRows() the filter accepts, worked out by hand
    ExprFilterOptions options = {};
};

// GoogleTest finds this overload through the parameter's namespace and prints the expression in
// failure messages; without it the struct would show up as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.text;
}

// Runs the filter over each sample row and keeps the indexes that match. A row whose result is
// NULL is left out just like a false one: NOT (Qty > 3) gives {0}, without row 2, whose quantity
// is NULL.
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
    // The case's filter options go in through the settings at parse time, so the same text can
    // give different rows: 'apf*' matches row 3 as a prefix, but nothing under NoPartialCompare.
    const FilterCase& c = GetParam();
    ExprParseSettings settings;
    settings.filterOptions = c.options;
    ExprExpression filter = ExprExpression::Parse(QString::fromUtf8(c.text), Fields(), settings);
    // GETDATE() reads this clock. Pinning it to noon on 1 April 2024 keeps the expected rows
    // independent of the day the test runs: row 1 is stamped on 15 April, later than the clock, so
    // GETDATE() > Stamp leaves it out.
    filter.SetClock([] { return QDateTime(QDate(2024, 4, 1), QTime(12, 0)); });
    EXPECT_EQ(MatchingRows(filter), c.rows);
}

// Row 2 has a NULL quantity, so it passes only where another operand decides: Qty > 3 OR Active
// accepts it because Active is true. String order is case-sensitive, with capitals first, which is
// why Name < 'B' finds Apfel but not apfelsine. A doubled quote inside a literal stands for one
// quote.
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

// Equality with NULL acts as a null test here, so Qty = NULL finds row 2 instead of nothing. LIKE
// takes % for any run of characters and _ for exactly one: '%e%e' needs two e's with the second at
// the end, which apfelsine has and Birne doesn't. Date strings are accepted in ISO and in German
// day.month.year form, even within one IN list.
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

// Products per row are 4.5, 10, NULL and 5, which separates > 5 from >= 5. Price / (Qty - 3)
// divides by zero in row 0 and gives NULL there, so the row drops out without an error. In Qty-1
// the minus is an operator and not the sign of a literal. SUBSTRING counts from 1: position 6 of
// apfelsine starts 'sine', and a left-out length means the rest of the string.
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

// Integer literals and fields compare and add as 64-bit integers; an integer meets a
// double by exact value (rows: Big = 2^53, 2^53 + 1, NULL, 2^63 - 1).
INSTANTIATE_TEST_SUITE_P(SixtyFourBitIntegers, ExprFilter, ::testing::Values(
    FilterCase{"Big = 9007199254740993", {1}},
    FilterCase{"Big = 9007199254740992", {0}},
    FilterCase{"Big > 9007199254740992", {1, 3}},
    FilterCase{"Big <> 9007199254740992", {1, 3}},
    FilterCase{"Big IN (9007199254740993, 1)", {1}},
    FilterCase{"Big - 1 = 9007199254740992", {1}},
    FilterCase{"Big = 9223372036854775807 OR Big + 1 = 9007199254740994", {1, 3}},
    FilterCase{"Big = '9007199254740993'", {1}},
    FilterCase{"Big = 9007199254740992.0", {0}}, // the double is exactly 2^53
    FilterCase{"Big > 9007199254740992.0", {1, 3}},
    FilterCase{"Big < 1E300", {0, 1, 3}},
    FilterCase{"Big > -1E300", {0, 1, 3}}));

// A minus may start an operand wherever one may stand.
INSTANTIATE_TEST_SUITE_P(UnaryMinus, ExprFilter, ::testing::Values(
    FilterCase{"Qty > 0 AND -1 < Qty", {0, 1, 3}},
    FilterCase{"-Qty = -3", {0}},
    FilterCase{"-(2 + 3) = -5 AND Qty = 3", {0}},
    FilterCase{"2 * -Qty = -6", {0}},
    FilterCase{"2*-Qty=-6", {0}},
    FilterCase{"3 - -2 = Qty + 2", {0}},
    FilterCase{"Qty - -2 = 5", {0}},
    FilterCase{"NOT -Qty < -4", {0}},
    FilterCase{"Qty < 4 OR -Price < -3", {0, 2}},
    FilterCase{"Qty IN (-1, 3, - 5)", {0}},
    FilterCase{"-Qty * -Price = 4.5", {0}},
    FilterCase{"- - Qty = 3", {0}},
    FilterCase{"(-Qty) = -10", {3}},
    FilterCase{"SUBSTRING(Name, -1 + 3, 3) = 'irn'", {1}}));

// Dates and times are wall-clock values: arithmetic rounds once and carries.
INSTANTIATE_TEST_SUITE_P(WallClock, ExprFilter, ::testing::Values(
    FilterCase{"Delivered + 0.99999999999 = '2024-03-02'", {0}},
    FilterCase{"Delivered + 0.5 = '2024-03-01 12:00'", {0}},
    FilterCase{"Stamp + 0.25 > '2024-01-01'", {0, 1, 3}},
    FilterCase{"Stamp - Delivered > 0.35 AND Stamp - Delivered < 0.36", {0}},
    FilterCase{"HOUR(Stamp + 0.99999999999) = 8", {0}},
    FilterCase{"SUBSTRING(Name, 2, 1E30 - 3) = 'irne'", {1}},
    FilterCase{"SUBSTRING(Name, 1E30) = ''", {0, 1, 2, 3}},
    FilterCase{"SUBSTRING(Name, -1E30, 2) = 'Bi'", {1}}));

struct AggregateCase
{
    const char* text;
    // The type matters as well as the value: a double is compared with a tolerance, while other
    // types go through QVariant equality.
    QVariant expected; // worked out by hand over SampleRows()
};

// Shows the expression in failure messages in place of the bytes of the struct.
void PrintTo(const AggregateCase& c, std::ostream* os)
{
    *os << c.text;
}

class ExprAggregate : public ::testing::TestWithParam<AggregateCase>
{
};

TEST_P(ExprAggregate, ComputesTheHandValue)
{
    // The whole of SampleRows() forms one group, so each case yields a single value. The Aggregate
    // option is what lets the parser accept SUM and its relatives.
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

// NULLs are skipped by the functions but counted by COUNT(*): AVG(Qty) is 18 / 3 = 6, while
// SUM(Qty) / COUNT(*) is 18 / 4 = 4.5. SUM(Qty * Price) adds 4.5 + 10 + 5 = 19.5. The Big cases
// need exact 64-bit sums: less 2^53 each, the rows give 0, 1 and 2^63 - 1 - 2^53, together 2^63 -
// 2^53 = 9214364837600034816.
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
    AggregateCase{"COUNT([My Field])", 3LL},
    AggregateCase{"SUM(Qty)", 18LL},
    AggregateCase{"MIN(Big)", 9007199254740992LL},
    AggregateCase{"MAX(Big) - 1", 9223372036854775806LL},
    AggregateCase{"MIN(-Big)", -9223372036854775807LL},
    AggregateCase{"SUM(Big - 9007199254740992)", 9214364837600034816LL}));

// With no rows there is nothing to sum, average or compare, so the result is NULL, not 0, and
// SUM(Qty) + 1 passes that NULL on. Both forms of COUNT give 0.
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

// A group that has rows but no usable value behaves like an empty one for SUM. COUNT(*) still
// gives 1, because it counts rows whatever they hold.
TEST(ExprAggregateEdges, GroupWithOnlyNullsSumsToNull)
{
    ExprParseSettings settings;
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;
    const Group nulls({SampleRows()[2]}); // the row whose quantity is NULL
    EXPECT_TRUE(ExprExpression::Parse(QStringLiteral("SUM(Qty)"), Fields(), settings).EvaluateAggregate(nulls).isNull());
    EXPECT_EQ(ExprExpression::Parse(QStringLiteral("COUNT(*)"), Fields(), settings).EvaluateAggregate(nulls), QVariant(1LL));
}

// The scope settled while parsing fixes the entry point: Evaluate wants a record and refuses an
// aggregate, EvaluateAggregate wants a group and refuses a row filter. The wrong pairing throws
// EExprError and doesn't return NULL.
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
    // DefaultExpression admits results that aren't boolean. With default settings, as used for
    // filters, a text like Qty * Price would be refused while parsing.
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::DefaultExpression;
    const std::vector<Row> rows = SampleRows();
    // Parses anew on each call and evaluates against one sample row, so the checks below share no
    // expression state.
    auto value = [&](const char* text, std::size_t row) {
        return ExprExpression::Parse(QString::fromLatin1(text), Fields(), settings).Evaluate(Record(rows[row]));
    };
    EXPECT_DOUBLE_EQ(value("Qty * Price", 1).toDouble(), 10.0);
    EXPECT_TRUE(value("Qty * Price", 2).isNull()); // NULL quantity
    // The fraction turns a date into a date with time: 1 March plus a day and a half is noon on 2
    // March. Taking off a whole day, as in the next check, leaves a plain date, and 2024 being a
    // leap year it is 29 February.
    EXPECT_EQ(value("Delivered + 1.5", 0), QVariant(QDateTime(QDate(2024, 3, 2), QTime(12, 0))));
    EXPECT_EQ(value("Delivered - 1", 0), QVariant(QDate(2024, 2, 29)));
    // Differences are counted in days. Row 1 is stamped 17:05:09 on its delivery day, so 61509 s /
    // 86400 s is about 0.7119.
    EXPECT_NEAR(value("Stamp - Delivered", 1).toDouble(), (17 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_EQ(value("Name + ' & ' + [My Field]", 0), QVariant(S("Apfel & a b")));
    EXPECT_TRUE(value("Price / (Qty - 3)", 0).isNull()); // division by zero
}
} // namespace

namespace {
// A record of its own values, for cases the sample rows do not hold.
class Values final : public ExprRecord
{
public:
    explicit Values(Row row) : m_row(std::move(row)) {}
    // The field index is the column's position in the row, the same number that RowWith takes, so
    // Values and RowWith have to agree with the order of Fields().
    QVariant FieldValue(int fieldIndex) const override { return m_row.at(std::size_t(fieldIndex)); }

private:
    Row m_row;
};

// Builds a row as wide as Columns() in which just one column has a value; the others stay
// default-constructed QVariants and read as NULL. The tests below use 2 for Price, 3 for
// Delivered, 8 for Stamp and 11 for Big, so reordering the columns means adapting those calls.
Row RowWith(int index, QVariant value)
{
    Row row(Columns().size());
    row[std::size_t(index)] = std::move(value);
    return row;
}

// Settings for evaluating an expression to a value of its own type, where the filter default would
// insist on a boolean.
ExprParseSettings DefaultExpression()
{
    ExprParseSettings settings;
    settings.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::DefaultExpression;
    return settings;
}

// Sets the process's time zone for the life of the object (the local-time rules that
// must not reach wall-clock values).
class TimeZoneScope
{
public:
    // Both members are read before the body overwrites TZ. The separate flag is needed because
    // qgetenv returns an empty array for an unset variable as well as for an empty one.
    explicit TimeZoneScope(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Changing the variable alone isn't enough: tzset makes the C library read TZ again.
        tzset();
    }
    // Runs on each way out of the test, a thrown exception included, so later tests see the zone
    // they started with. A variable that was unset before is removed, not set to an empty string.
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};
} // namespace

// Chains of operators on one level must not count as nesting: 40000 operands are accepted here,
// although 20000 nested parentheses are refused in the next test.
TEST(ExprDeepExpressions, LongFlatChainsParseAndEvaluateWithoutRecursion)
{
    const std::vector<Row> rows = SampleRows();
    struct Case
    {
        QString text;
        std::vector<int> rows;
    };
    // Only row 0, with quantity 3, fits the arithmetic chains: 40000 * 3 = 120000, and 3 - 39999 *
    // 3 = -119994. The AND chain cycles through Qty > 0, > 1 and > 2, which the quantities 3, 5
    // and 10 all pass. In the OR chains only the last term can match, so evaluation has to reach
    // the very end.
    QStringList sum, ands, ors;
    for (int i = 0; i < 40000; ++i)
        sum << QStringLiteral("Qty");
    for (int i = 0; i < 30000; ++i)
        ands << QStringLiteral("Qty > %1").arg(i % 3);
    for (int i = 0; i < 30000; ++i)
        ors << QStringLiteral("Name = 'k%1'").arg(i);
    ors << QStringLiteral("Name = 'Birne'");
    const Case cases[] = {
        {sum.join(QStringLiteral(" + ")) + QStringLiteral(" = 120000"), {0}},
        {sum.join(QStringLiteral(" - ")) + QStringLiteral(" = -119994"), {0}},
        {ands.join(QStringLiteral(" AND ")), {0, 1, 3}},
        {ors.join(QStringLiteral(" OR ")), {1}},
        {QStringLiteral("Name = 'a'") + QStringLiteral(" OR Name = 'a'").repeated(30000) + QStringLiteral(" OR Qty = 10"), {3}},
    };
    for (const Case& c : cases) {
        const ExprExpression filter = ExprExpression::Parse(c.text, Fields());
        std::vector<int> matched;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (filter.Matches(Record(rows[i])))
                matched.push_back(int(i));
        EXPECT_EQ(matched, c.rows) << c.text.left(60).toStdString();
    }
}

// Input nested too deeply has to end in an EExprError with a position and not in an exhausted
// stack. Parentheses, function calls, repeated minus signs and IN lists are each tried, since all
// four can nest without bound.
TEST(ExprDeepExpressions, NestingBeyondTheLimitIsAClearError)
{
    auto nested = [](int depth, const QString& open, const QString& inner, const QString& close) -> QString {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    const int limit = ExprLimits::kMaxNesting;
    struct Case
    {
        QString text;
        bool accepted;
    };
    // The last two cases pin the exact boundary: limit - 1 pairs of parentheses are accepted and
    // one pair more is refused.
    const Case cases[] = {
        {nested(20000, QStringLiteral("("), QStringLiteral("Qty > 1"), QStringLiteral(")")), false},
        {nested(20000, QStringLiteral("UPPER("), QStringLiteral("Name"), QStringLiteral(")")) + QStringLiteral(" = 'A'"), false},
        {QStringLiteral("- ").repeated(20000) + QStringLiteral("Qty = 3"), false},
        {nested(20000, QStringLiteral("Qty IN ("), QStringLiteral("1"), QStringLiteral(")")), false},
        {nested(limit - 1, QStringLiteral("("), QStringLiteral("Qty > 1"), QStringLiteral(")")), true},
        {nested(limit, QStringLiteral("("), QStringLiteral("Qty > 1"), QStringLiteral(")")), false},
    };
    for (const Case& c : cases) {
        const std::string label = c.text.left(40).toStdString();
        if (c.accepted) {
            const ExprExpression filter = ExprExpression::Parse(c.text, Fields());
            EXPECT_TRUE(filter.Matches(Record(SampleRows()[1]))) << label;
            continue;
        }
        // A try block in place of EXPECT_THROW, because the kind, message and position of the
        // exception are checked too.
        try {
            ExprExpression::Parse(c.text, Fields());
            ADD_FAILURE() << "accepted: " << label;
        } catch (const EExprError& e) {
            EXPECT_EQ(e.Kind(), ExprErrorKind::SExprTooDeep) << label;
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Ausdruck zu tief verschachtelt"))) << e.what();
            EXPECT_GT(e.Position(), 0) << label;
        }
    }
}

// Dates, doubles and 64-bit integers must each report a result they can't hold and neither wrap
// round nor turn into infinity.
TEST(ExprNumbers, OutOfRangeResultsAreOverflowErrors)
{
    struct Case
    {
        const char* text;
        Row row;
    };
    // Each row puts its operand close to the edge. Doubling 4611686018427387904 = 2^62 gives 2^63,
    // one more than the largest 64-bit integer; the smallest one, -2^63, has no positive
    // counterpart to negate to; 10 * 1E308 exceeds the largest double; and 3000000 days after 2024
    // fall in about the year 10237.
    const Case cases[] = {
        {"Delivered - 1E308 > 0.5", RowWith(3, QDate(2024, 1, 1))},
        {"Stamp + 1E20 > Stamp", RowWith(8, QDateTime(QDate(2024, 1, 1), QTime(1, 0)))},
        {"Delivered + 3000000 > Delivered", RowWith(3, QDate(2024, 1, 1))},
        {"Price * 1E308 > 0", RowWith(2, 10.0)},
        {"1e308 * 10 > Price", RowWith(2, 1.0)},
        {"Price - 1e308 - 1e308 < 0", RowWith(2, -1e308)},
        {"Big + 1 > 0", RowWith(11, 9223372036854775807LL)},
        {"Big * 2 > 0", RowWith(11, 4611686018427387904LL)},
        {"Big - 2 < 0", RowWith(11, -9223372036854775807LL)},
        {"-Big > 0", RowWith(11, qlonglong(std::numeric_limits<qint64>::min()))},
    };
    for (const Case& c : cases) {
        // Parsing stands outside the try, so an error at this stage would fail the test. The
        // overflow has to come from Matches, even for 1e308 * 10, which is made of constants
        // alone.
        const ExprExpression filter = ExprExpression::Parse(QString::fromLatin1(c.text), Fields());
        try {
            filter.Matches(Values(c.row));
            ADD_FAILURE() << "no error: " << c.text;
        } catch (const EExprError& e) {
            EXPECT_EQ(e.Kind(), ExprErrorKind::SExprOverflow) << c.text << ": " << e.what();
            EXPECT_GT(e.Position(), 0) << c.text;
        }
    }
    // In range, the same operations give values.
    EXPECT_TRUE(ExprExpression::Parse(QStringLiteral("Big + 1 > 0"), Fields()).Matches(Values(RowWith(11, 9223372036854775806LL))));
    // The largest operand that still doubles: 2 * (2^62 - 1) = 2^63 - 2.
    EXPECT_EQ(ExprExpression::Parse(QStringLiteral("Big * 2"), Fields(), DefaultExpression())
                  .Evaluate(Values(RowWith(11, 4611686018427387903LL))),
              QVariant(9223372036854775806LL));
}

// Unlike IEEE comparison, where each ordered test with NaN is false, the expressions give NaN a
// fixed place: equal to itself and greater than all other numbers. That keeps comparisons, MIN and
// MAX consistent with one another.
TEST(ExprNumbers, NaNIsOrderedAfterEveryNumber)
{
    const QVariant nan = qQNaN();
    struct Case
    {
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"Price > 1E300", true}, {"Price = Price", true},   {"Price < 0", false},
        {"Price >= 0", true},    {"Price IN (1, 2)", false}, {"Price <> 5", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExprExpression::Parse(QString::fromLatin1(c.text), Fields()).Matches(Values(RowWith(2, nan))), c.matches)
            << c.text;

    ExprParseSettings aggregate;
    aggregate.parserOptions = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;
    const Group group({RowWith(2, 5.0), RowWith(2, nan), RowWith(2, -1.0)});
    // NaN never equals itself in C++, so the result can only be recognised through std::isnan. MAX
    // takes the NaN because it sorts last, while MIN still finds -1.
    EXPECT_TRUE(std::isnan(ExprExpression::Parse(QStringLiteral("MAX(Price)"), Fields(), aggregate).EvaluateAggregate(group).toDouble()));
    EXPECT_EQ(ExprExpression::Parse(QStringLiteral("MIN(Price)"), Fields(), aggregate).EvaluateAggregate(group), QVariant(-1.0));
}

// Adding and subtracting must work on the calendar date and clock time as written. In a zone where
// 02:30 is skipped that night, a calculation through local time would move the result or the
// difference.
TEST(ExprWallClock, SummerTimeGapIsAnOrdinaryTime)
{
    const TimeZoneScope berlin("Europe/Berlin"); // 2024-03-31 02:00-03:00 does not exist there
    const ExprParseSettings settings = DefaultExpression();
    auto value = [&](const char* text, Row row) {
        return ExprExpression::Parse(QString::fromLatin1(text), Fields(), settings).Evaluate(Values(std::move(row)));
    };
    // Half a day after 14:30 on 30 March is 02:30 on 31 March, right inside the gap.
    const Row evening = RowWith(8, QDateTime(QDate(2024, 3, 30), QTime(14, 30)));
    const QDateTime inGap = value("Stamp + 0.5", evening).toDateTime();
    // Date and time are checked apart, so the comparison itself doesn't go through QDateTime's own
    // time zone handling.
    EXPECT_EQ(inGap.date(), QDate(2024, 3, 31));
    EXPECT_EQ(inGap.time(), QTime(2, 30));
    EXPECT_EQ(value("HOUR(Stamp + 0.5)", evening), QVariant(2));
    EXPECT_EQ(value("Stamp + 0.5 = '2024-03-31 02:30'", evening), QVariant(true));
    EXPECT_EQ(value("'2024-03-31 02:30' - Stamp", evening), QVariant(0.5));
    // 0.1 of a day is 2 h 24 min, so the left side is 02:24, also inside the gap and six minutes
    // before the literal.
    EXPECT_EQ(value("Delivered + 0.1 < '2024-03-31 02:30'", RowWith(3, QDate(2024, 3, 31))), QVariant(true));
    // Rounding happens once: just short of a day is the next midnight, not the same day.
    const QDateTime carried = value("'2024-01-01' + 0.99999999999", Row(Columns().size())).toDateTime();
    // The sum falls short of midnight by 1e-11 day, less than a microsecond. Rounded to
    // milliseconds it is midnight, and the date has to carry with it; rounding the time alone
    // would leave 1 January at 00:00.
    EXPECT_EQ(carried.date(), QDate(2024, 1, 2));
    EXPECT_EQ(carried.time(), QTime(0, 0));
}
