/*
 * Checks which expressions the parser accepts, which error kind it reports for the others, and
 * what a successful parse says about type, scope, fields and constants. The table-driven suites
 * send each text through ParseError, which reduces a parse to the name of its error kind or an
 * empty string. The later tests look into the exception or the parsed expression itself, such as
 * the position, the offending text and the root node. Parser options decide much of the outcome,
 * so the same text can be valid under one set and an error under another.
 */
#include "ExprTestRecords.h"
#include "platform/expr/ExprError.h"
#include "platform/expr/ExprExpression.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
using ExprTest::Fields;
using ExprTest::Record;
using ExprTest::SampleRows;

// Enough for row filters: arithmetic is allowed, while aggregate functions and results that aren't
// boolean are refused. Without ExtendedSyntax even Qty + 1 > 3 fails, with SExprNoArith.
constexpr ExprParserOptions kFilter = ExprParserOption::ExtendedSyntax;
// Turns the rule round: an expression must now contain an aggregate, and a plain field such as Qty
// is refused with SExprNotAgg.
constexpr ExprParserOptions kAggregate = ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate;

struct ParseCase
{
    const char* text;
    ExprParserOptions options;
    // Held as the kind's name, which is what KindName() returns, so a mismatch prints two readable
    // words.
    const char* error; // expected error kind, or nullptr for success
};

// Lets GoogleTest name the failing expression in its output.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.text;
}

// Turns a parse into a comparable string: the kind's name on failure, an empty string on success.
// Only EExprError is caught; another exception type would escape and fail the test.
QString ParseError(const QString& text, ExprParserOptions options)
{
    ExprParseSettings settings;
    settings.parserOptions = options;
    try {
        ExprExpression::Parse(text, Fields(), settings);
    } catch (const EExprError& e) {
        return e.KindName();
    }
    return {};
}

class ExprParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ExprParse, AcceptsOrRejectsWithTheExpectedKind)
{
    const ParseCase& c = GetParam();
    // An expected nullptr becomes an empty string, the value ParseError gives for accepted text,
    // so one comparison serves both outcomes.
    EXPECT_EQ(ParseError(QString::fromUtf8(c.text), c.options), c.error ? QString::fromLatin1(c.error) : QString());
}

// Keywords and function names may be in either case, several blanks may part IS, NOT and NULL, and
// a comment may stand between tokens. A boolean field such as Active is a whole filter by itself.
// Margin may be used here, although the aggregate cases below refuse it.
INSTANTIATE_TEST_SUITE_P(Grammar, ExprParse, ::testing::Values(
    ParseCase{"Qty > 3", kFilter, nullptr},
    ParseCase{"[My Field] = 'a b'", kFilter, nullptr},
    ParseCase{"Name = 'O''Neil'", kFilter, nullptr},
    ParseCase{"/* Kommentar */ Qty = 3", kFilter, nullptr},
    ParseCase{"Qty = /* drei */ 3", kFilter, nullptr},
    ParseCase{"Name LIKE 'Ap%' and not Active", kFilter, nullptr},
    ParseCase{"Qty in (3, 5) or Delivered is null", kFilter, nullptr},
    ParseCase{"Delivered IS  NOT   NULL", kFilter, nullptr},
    ParseCase{"Qty = NULL", kFilter, nullptr},
    ParseCase{"Picture IS NULL", kFilter, nullptr},
    ParseCase{"Picture <> NULL", kFilter, nullptr},
    ParseCase{"Note LIKE '%rund%'", kFilter, nullptr},
    ParseCase{"Active", kFilter, nullptr},
    ParseCase{"Margin > 0", kFilter, nullptr},
    ParseCase{"2+1 = Qty", kFilter, nullptr},
    ParseCase{"Qty-1 = 2", kFilter, nullptr},
    ParseCase{"Qty > -1.5E2", kFilter, nullptr},
    ParseCase{"Delivered > '2024-01-01'", kFilter, nullptr},
    ParseCase{"Delivered - 1 > '2024-01-01'", kFilter, nullptr},
    ParseCase{"'2024-03-01' + 1 > Delivered", kFilter, nullptr},
    ParseCase{"Stamp - Delivered > 0.5", kFilter, nullptr},
    ParseCase{"Title + Name = 'x'", kFilter, nullptr},
    ParseCase{"GETDATE() > Stamp", kFilter, nullptr},
    ParseCase{"TRIM([My Field], 'x') = UPPER(Name)", kFilter, nullptr}));

// Each operand has to fit a value for the whole group. SUM(Qty) + 1 works since a constant is the
// same for all rows, but SUM(Qty) + Price mixes a group value with a row value, and SUM(SUM(Qty))
// has no rows left to add up. Margin is refused inside an aggregate even when another one, like
// COUNT(*), is fine.
INSTANTIATE_TEST_SUITE_P(Aggregates, ExprParse, ::testing::Values(
    ParseCase{"SUM(Qty)", kAggregate, nullptr},
    ParseCase{"count(*)", kAggregate, nullptr},
    ParseCase{"SUM(Qty) + 1", kAggregate, nullptr},
    ParseCase{"SUM(Qty * Price) / COUNT(*)", kAggregate, nullptr},
    ParseCase{"MAX([My Field])", kAggregate, nullptr},
    ParseCase{"Qty", kAggregate, "SExprNotAgg"},
    ParseCase{"1 + 2", kAggregate, "SExprNotAgg"},
    ParseCase{"SUM(Qty) + Price", kAggregate, "SExprBadScope"},
    ParseCase{"SUM(SUM(Qty))", kAggregate, "SExprBadScope"},
    ParseCase{"SUM(Margin)", kAggregate, "SExprNoAggOnCalcs"},
    ParseCase{"COUNT(*) + SUM(Margin)", kAggregate, "SExprNoAggOnCalcs"},
    ParseCase{"SUM(Missing)", kAggregate, "SFieldNotFound"},
    ParseCase{"SUM(Name)", kAggregate, "SExprTypeMis"},
    ParseCase{"SUM(Qty)", kFilter, "SExprNoAggFilter"}));

// Some cases differ by one detail. In 'it'' the doubled quote is an escaped quote, so the string
// never ends. NOTNULL is a single word and not NOT NULL. Qty = 'abc' is SExprBadConst because a
// literal fails to convert to the field's type, whereas Qty = Name is SExprTypeMis because two
// fields don't go together. 1e999 is too large for a double and already fails as a literal.
INSTANTIATE_TEST_SUITE_P(Errors, ExprParse, ::testing::Values(
    ParseCase{"", kFilter, "SExprNothing"},
    ParseCase{"Qty > 3 Price", kFilter, "SExprTermination"},
    ParseCase{"Qty", kFilter, "SExprIncorrect"},
    ParseCase{"Name = 'abc", kFilter, "SExprStringError"},
    ParseCase{"Name = 'it''", kFilter, "SExprStringError"},
    ParseCase{"[My Field = 'a'", kFilter, "SExprNameError"},
    ParseCase{"Qty # 3", kFilter, "SExprInvalidChar"},
    ParseCase{"Qty = \"3\"", kFilter, "SExprInvalidChar"},
    ParseCase{"/* offen Qty = 3", kFilter, "SExprInvalidChar"},
    ParseCase{"/* a * b */ Qty = 3", kFilter, "SExprInvalidChar"},
    ParseCase{"Qty IS 3", kFilter, "SInvalidKeywordUse"},
    ParseCase{"Qty IS NOTNULL", kFilter, "SInvalidKeywordUse"},
    ParseCase{"Qty IN 3", kFilter, "SExprNoLParen"},
    ParseCase{"Qty IN ()", kFilter, "SExprEmptyInList"},
    ParseCase{"Qty IN (3 5)", kFilter, "SExprNoRParenOrComma"},
    ParseCase{"UPPER(Name = 'A'", kFilter, "SExprNoRParenOrComma"},
    ParseCase{"(Qty > 3", kFilter, "SExprNoRParen"},
    ParseCase{"Qty >", kFilter, "SExprExpected"},
    ParseCase{"Qty > )", kFilter, "SExprExpected"},
    ParseCase{"Qty + 1 > 3", ExprParserOptions(), "SExprNoArith"},
    ParseCase{"Name + 1 > 3", kFilter, "SExprTypeMis"},
    ParseCase{"Active + 1 > 3", kFilter, "SExprTypeMis"},
    ParseCase{"Picture = 'x'", kFilter, "SExprTypeMis"},
    ParseCase{"Qty = Name", kFilter, "SExprTypeMis"},
    ParseCase{"UPPER() = 'A'", kFilter, "SExprTypeMis"},
    ParseCase{"YEAR(Qty) = 1", kFilter, "SExprTypeMis"},
    ParseCase{"Qty > NULL", kFilter, "SExprBadNullTest"},
    ParseCase{"Qty = 'abc'", kFilter, "SExprBadConst"},
    ParseCase{"Delivered = 'gestern'", kFilter, "SExprBadConst"},
    ParseCase{"1e999 > Qty", kFilter, "SExprRangeError"},
    ParseCase{"Qty AND Active", kFilter, "SExprNotBoolean"},
    ParseCase{"Missing = 1", kFilter, "SFieldNotFound"}));

// Callers can learn the result type and scope from the parsed expression, before there is a row to
// evaluate.
TEST(ExprParseResult, TypesAndScopesFollowTheRules)
{
    struct Case
    {
        const char* text;
        ExprParserOptions options;
        ExprType type;
        ExprScope scope;
    };
    const ExprParserOptions defaults = kFilter | ExprParserOption::DefaultExpression;
    // Sums and products of integers stay LargeInt, while division, AVG or one Float operand gives
    // Float. One wide operand makes the whole concatenation wide. Adding to a date gives DateTime,
    // taking 1 from a date field keeps Date, and a date written as a string literal yields
    // DateTime. GETDATE() has constant scope because it reads no field.
    const Case cases[] = {
        {"SUM(Qty)", kAggregate, ExprType::LargeInt, ExprScope::Aggregate}, // integers sum exactly
        {"SUM(Price)", kAggregate, ExprType::Float, ExprScope::Aggregate},
        {"AVG(Qty)", kAggregate, ExprType::Float, ExprScope::Aggregate},
        {"COUNT(Name)", kAggregate, ExprType::Integer, ExprScope::Aggregate},
        {"MAX(Delivered)", kAggregate, ExprType::Date, ExprScope::Aggregate},
        {"Qty * 2", defaults, ExprType::LargeInt, ExprScope::Field}, // integer arithmetic stays exact
        {"Qty * 2.0", defaults, ExprType::Float, ExprScope::Field},
        {"Qty / 2", defaults, ExprType::Float, ExprScope::Field},
        {"-Qty", defaults, ExprType::LargeInt, ExprScope::Field},
        {"-Price", defaults, ExprType::Float, ExprScope::Field},
        {"Delivered + 1", defaults, ExprType::DateTime, ExprScope::Field},
        {"Delivered - 1", defaults, ExprType::Date, ExprScope::Field},
        {"Stamp - Delivered", defaults, ExprType::Float, ExprScope::Field},
        {"Name + 'x'", defaults, ExprType::String, ExprScope::Field},
        {"Title + 'x'", defaults, ExprType::WideString, ExprScope::Field},
        {"Title + Qty", defaults, ExprType::WideString, ExprScope::Field},
        {"UPPER(Title)", defaults, ExprType::WideString, ExprScope::Field},
        {"GETDATE()", defaults, ExprType::DateTime, ExprScope::Constant},
        {"YEAR('2024-05-01')", defaults, ExprType::Integer, ExprScope::Constant},
        {"'2024-03-01' - 1", defaults, ExprType::DateTime, ExprScope::Constant},
    };
    for (const Case& c : cases) {
        ExprParseSettings settings;
        settings.parserOptions = c.options;
        const ExprExpression e = ExprExpression::Parse(QString::fromLatin1(c.text), Fields(), settings);
        EXPECT_EQ(e.ResultType(), c.type) << c.text;
        EXPECT_EQ(e.Scope(), c.scope) << c.text;
    }
}

// The bit set is an output argument that Parse fills only when FieldDependencies is set. A bit's
// number is the field's index, as in FieldIndexes().
TEST(ExprParseResult, DependencyBitsMarkTheFieldsRead)
{
    ExprParseSettings settings;
    settings.parserOptions = kAggregate | ExprParserOption::FieldDependencies;

    // COUNT(*) counts rows and reads no field, so not one bit may be set.
    QBitArray none(11);
    ExprExpression::Parse(QStringLiteral("COUNT(*)"), Fields(), settings, &none);
    EXPECT_EQ(none.count(true), 0);

    QBitArray bracketed(11);
    ExprExpression::Parse(QStringLiteral("MAX([My Field])"), Fields(), settings, &bracketed);
    EXPECT_EQ(bracketed.count(true), 1);
    // My Field is the field with index 6; the brackets belong to the syntax and don't affect the
    // lookup.
    EXPECT_TRUE(bracketed.testBit(6));

    QBitArray product(2); // too small: grows to hold the price field
    const ExprExpression e =
        ExprExpression::Parse(QStringLiteral("SUM(Qty * Price) + SUM(Qty)"), Fields(), settings, &product);
    // The set grows only as far as needed: the highest field read is Price at index 2, so three
    // bits are enough. A set that is already large enough, like the 11-bit ones above, keeps its
    // size.
    EXPECT_EQ(product.size(), 3);
    EXPECT_TRUE(product.testBit(1));
    EXPECT_TRUE(product.testBit(2));
    // Qty is read in both sums but listed once. The extra parentheses keep the preprocessor from
    // splitting the macro argument at the comma inside the braces.
    EXPECT_EQ(e.FieldIndexes(), (QList<int>{1, 2}));

    settings.parserOptions = kAggregate; // without the option the caller's set stays untouched
    QBitArray untouched(11);
    ExprExpression::Parse(QStringLiteral("SUM(Qty)"), Fields(), settings, &untouched);
    EXPECT_EQ(untouched.count(true), 0);
}

// The detail holds the bare name of the field at fault, and the message has to contain it, so a
// user can see which of several fields was refused.
TEST(ExprParseResult, ErrorCarriesKindAndDetail)
{
    ExprParseSettings settings;
    settings.parserOptions = kAggregate;
    try {
        ExprExpression::Parse(QStringLiteral("SUM(Margin)"), Fields(), settings);
        // FAIL returns from the test at once, so a parse that wrongly succeeds is reported here
        // and the checks in the handler don't run.
        FAIL() << "no error";
    } catch (const EExprError& e) {
        EXPECT_EQ(e.Kind(), ExprErrorKind::SExprNoAggOnCalcs);
        EXPECT_EQ(e.Detail(), QStringLiteral("Margin"));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Margin")));
        EXPECT_TRUE(e.InheritsFrom(QStringLiteral("Exception")));
    }
}

TEST(ExprParseResult, DecimalCommaKeepsListCommas)
{
    ExprParseSettings settings;
    // With a decimal comma the same character has two jobs. In (1,5, 2) the comma between two
    // digits belongs to the number, and the one followed by a blank separates the list, giving 1.5
    // and 2.
    settings.decimalSeparator = u',';
    const ExprExpression e = ExprExpression::Parse(QStringLiteral("Price IN (1,5, 2)"), Fields(), settings);
    // The tested operand is args[0] and the list items follow it. ASSERT stops the test if the
    // count is wrong, because the next lines index into args.
    ASSERT_EQ(e.Root()->args.size(), 3u); // Price, 1.5, 2
    EXPECT_DOUBLE_EQ(e.Root()->args[1]->value.toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(e.Root()->args[2]->value.toDouble(), 2.0);
}

// An error must point at the spot that helps the reader: the single token for a syntax error, the
// whole operation for a type error.
TEST(ExprParseResult, ErrorsNameTheirPositionAndText)
{
    struct Case
    {
        const char* text;
        ExprParserOptions options;
        ExprErrorKind kind;
        // When the text ends too early, this is one past the last character: "Qty >" has five
        // characters, so the missing operand is reported at 6, with no offending text.
        qsizetype position; // 1-based
        const char* offending;
    };
    // In "Qty > 3 AND Name > Qty" the first comparison and the AND take up 12 characters, so the
    // mismatch starts at 13 and covers only Name > Qty. Qty IS 3 is reported at the keyword, and a
    // missing comma in a list at the item that follows.
    const Case cases[] = {
        {"Qty # 3", kFilter, ExprErrorKind::SExprInvalidChar, 5, "#"},
        {"Name + 1 > 3", kFilter, ExprErrorKind::SExprTypeMis, 1, "Name + 1"},
        {"Qty > 3 AND Name > Qty", kFilter, ExprErrorKind::SExprTypeMis, 13, "Name > Qty"},
        {"Qty > 3 Price", kFilter, ExprErrorKind::SExprTermination, 9, "Price"},
        {"Qty = 1 OR Missing = 1", kFilter, ExprErrorKind::SFieldNotFound, 12, "Missing"},
        {"Qty = 'abc'", kFilter, ExprErrorKind::SExprBadConst, 7, "'abc'"},
        {"Name = 'abc", kFilter, ExprErrorKind::SExprStringError, 8, "'abc"},
        {"[My Field = 'a'", kFilter, ExprErrorKind::SExprNameError, 1, "[My Field = 'a'"},
        {"Qty IS 3", kFilter, ExprErrorKind::SInvalidKeywordUse, 5, "IS"},
        {"Qty >", kFilter, ExprErrorKind::SExprExpected, 6, ""},
        {"Qty > )", kFilter, ExprErrorKind::SExprExpected, 7, ")"},
        {"(Qty > 3", kFilter, ExprErrorKind::SExprNoRParen, 9, ""},
        {"Qty IN (3 5)", kFilter, ExprErrorKind::SExprNoRParenOrComma, 11, "5"},
        {"Qty + 1 > 3", ExprParserOptions(), ExprErrorKind::SExprNoArith, 5, "+"},
        {"Qty > NULL", kFilter, ExprErrorKind::SExprBadNullTest, 1, "Qty > NULL"},
        {"Qty AND Active", kFilter, ExprErrorKind::SExprNotBoolean, 1, "Qty"},
        {"-Name = 'x'", kFilter, ExprErrorKind::SExprTypeMis, 1, "-Name"},
        {"UPPER(Qty) = 'A'", kFilter, ExprErrorKind::SExprTypeMis, 1, "UPPER(Qty)"},
        {"Qty", kFilter, ExprErrorKind::SExprIncorrect, 1, "Qty"},
        {"SUM(Qty) + Price", kAggregate, ExprErrorKind::SExprBadScope, 1, "SUM(Qty) + Price"},
        {"Qty + 1", kAggregate, ExprErrorKind::SExprNotAgg, 1, "Qty + 1"},
        {"SUM(Margin)", kAggregate, ExprErrorKind::SExprNoAggOnCalcs, 5, "Margin"},
    };
    for (const Case& c : cases) {
        ExprParseSettings settings;
        settings.parserOptions = c.options;
        try {
            ExprExpression::Parse(QString::fromLatin1(c.text), Fields(), settings);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EExprError& e) {
            // The error text is streamed into each check, so a wrong position can be understood
            // from the test output alone.
            EXPECT_EQ(e.Kind(), c.kind) << c.text << ": " << e.what();
            EXPECT_EQ(e.Position(), c.position) << c.text << ": " << e.what();
            EXPECT_EQ(e.Offending(), QString::fromLatin1(c.offending)) << c.text;
            // Position and offending text must also appear in the German message, not just in the
            // accessors.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("an Position %1").arg(c.position))) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.offending))) << e.what();
        }
    }
}

// Where an error points: positions count characters (a character outside the BMP is one),
// the offending text is the whole operation from its first character, parentheses
// included, and the kind does not depend on the order of the operands. Errors found while
// evaluating (the overflows) point the same way.
TEST(ExprParseResult, ErrorPositionsCountCharactersAndNameWholeOperations)
{
    struct Case
    {
        const char* text; // UTF-8
        ExprParserOptions options;
        ExprErrorKind kind;
        // A character outside the BMP takes two UTF-16 units in a QString but counts once here, so
        // an index into the string can't be reported as it is.
        qsizetype position; // 1-based, in characters
        const char* offending;
    };
    const ExprParserOptions kValue = kFilter | ExprParserOption::DefaultExpression;
    // In the first case, two such characters stand before the error: 8 characters up to the
    // opening quote, 2 in the string, 14 more up to the last blank, so the final sign is number
    // 25. Counted in UTF-16 units it would be 27. The first two overflow cases both reach -2^63 in
    // the parentheses and then change its sign, which has no 64-bit result.
    const Case cases[] = {
        {"Name = '\xF0\x9F\x98\x80\xF0\x9F\x98\x80' AND Qty = 1 \xC2\xA7", kFilter,
         ExprErrorKind::SExprTermination, 25, "\xC2\xA7"},
        {"Name = '\xF0\x9F\x98\x80' AND Nix = 1", kFilter, ExprErrorKind::SFieldNotFound, 16, "Nix"},
        {"[\xF0\x9F\x98\x80\xF0\x9F\x98\x80] = 1", kFilter, ExprErrorKind::SFieldNotFound, 1,
         "[\xF0\x9F\x98\x80\xF0\x9F\x98\x80]"},
        {"'\xF0\x9F\x98\x80' = Name #", kFilter, ExprErrorKind::SExprInvalidChar, 12, "#"},
        {"-(-9223372036854775807 - 1)", kValue, ExprErrorKind::SExprOverflow, 1, "-(-9223372036854775807 - 1)"},
        {"(-9223372036854775807 - 1) * -1", kValue, ExprErrorKind::SExprOverflow, 1,
         "(-9223372036854775807 - 1) * -1"},
        {"'\xF0\x9F\x98\x80' <> Name AND (Big + 9223372036854775807) > 0", kFilter, ExprErrorKind::SExprOverflow,
         17, "(Big + 9223372036854775807)"},
        {"(Qty) + Name > 3", kFilter, ExprErrorKind::SExprTypeMis, 1, "(Qty) + Name"},
        {"'x' + SUM(Qty)", kAggregate, ExprErrorKind::SExprTypeMis, 1, "'x' + SUM(Qty)"},
        {"SUM(Qty) + 'x'", kAggregate, ExprErrorKind::SExprTypeMis, 1, "SUM(Qty) + 'x'"},
        {"'x' + Qty > 3", kFilter, ExprErrorKind::SExprTypeMis, 1, "'x' + Qty"},
        {"Qty + 'x' > 3", kFilter, ExprErrorKind::SExprTypeMis, 1, "Qty + 'x'"},
        {"NOT NOT Qty", kFilter, ExprErrorKind::SExprNotBoolean, 9, "Qty"},
    };
    for (const Case& c : cases) {
        // The texts contain multi-byte UTF-8, so fromLatin1, enough for the ASCII tables above,
        // would turn each byte into a character and shift the positions.
        const QString text = QString::fromUtf8(c.text);
        ExprParseSettings settings;
        settings.parserOptions = c.options;
        try {
            // Parsing and evaluating share one try block: most cases fail in the first step, but
            // an overflow that depends on a field's value can only show up in the second.
            const ExprExpression e = ExprExpression::Parse(text, Fields(), settings);
            // Sample row 0 has Big = 2^53, so the sum overflows.
            (void)e.Evaluate(Record(SampleRows().front()));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EExprError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.text << ": " << e.what();
            EXPECT_EQ(e.Position(), c.position) << c.text << ": " << e.what();
            EXPECT_EQ(e.Offending(), QString::fromUtf8(c.offending)) << c.text;
            EXPECT_TRUE(e.Message().contains(QStringLiteral("an Position %1").arg(c.position))) << e.what();
        }
    }
}

// Two NOTs cancel out, and NULL stays NULL through both. NOT binds less tightly than a comparison,
// so NOT NOT Qty = 3 negates the result of Qty = 3, which is true in row 0.
TEST(ExprParseResult, NotNotIsTheOperandAsInPostgreSQL)
{
    ExprParseSettings settings;
    settings.parserOptions = kFilter | ExprParserOption::DefaultExpression;
    const struct
    {
        const char* text;
        QVariant expected;
    } cases[] = {
        {"NOT NOT True", true},
        {"NOT NOT False", false},
        {"NOT NOT NOT True", false},
        {"NOT NOT NULL", QVariant()},
        {"NOT NOT Qty = 3", true},
        {"NOT (NOT Active)", true},
    };
    for (const auto& c : cases) {
        const QVariant value = ExprExpression::Parse(QString::fromLatin1(c.text), Fields(), settings)
                                   .Evaluate(Record(SampleRows().front()));
        // Nullness is compared first because toBool() turns a NULL into false; without this check
        // a NULL result would pass where false is expected.
        EXPECT_EQ(value.isNull(), c.expected.isNull()) << c.text;
        if (!c.expected.isNull())
            EXPECT_EQ(value.toBool(), c.expected.toBool()) << c.text;
    }
}

// A minus in front of a literal becomes part of the constant while parsing. That is the only way
// to write -9223372036854775808, since its digits without the sign exceed the largest 64-bit
// integer by one.
TEST(ExprParseResult, IntegerLiteralsAreExactAndMinusIsFolded)
{
    ExprParseSettings settings;
    settings.parserOptions = kFilter | ExprParserOption::DefaultExpression;
    struct Case
    {
        const char* text;
        QVariant value;
    };
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so it shows that integer literals
    // don't pass through floating point. An integer too long for 64 bits becomes a double and
    // isn't an error.
    const Case cases[] = {
        {"9007199254740993", QVariant(9007199254740993LL)},
        {"-9223372036854775808", QVariant(qlonglong(std::numeric_limits<qint64>::min()))},
        {"- 9223372036854775807", QVariant(-9223372036854775807LL)},
        {"-(3)", QVariant(-3LL)},
        {"1.5", QVariant(1.5)},
        {"-2.5E1", QVariant(-25.0)},
        {"99999999999999999999", QVariant(1e20)}, // beyond 64 bits: floating point
    };
    for (const Case& c : cases) {
        const ExprExpression e = ExprExpression::Parse(QString::fromLatin1(c.text), Fields(), settings);
        // The root must be the constant itself, not a minus node above a constant. ASSERT ends the
        // test otherwise, as the value of another kind of node wouldn't be the literal under test.
        ASSERT_EQ(e.Root()->kind, ExprNodeKind::Constant) << c.text;
        EXPECT_EQ(e.Root()->value, c.value) << c.text;
    }
}
} // namespace
