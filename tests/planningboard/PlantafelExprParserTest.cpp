/*
 * Checks which aggregate texts the planning board's expression parser accepts, what it raises for
 * the others and which fields it marks as read. A resolver with a fixed field table answers the
 * parser's name lookups, and the fixture passes that resolver, the options and a bit array to a
 * new parser. The tests then look at the exception, the bits or the parser's nodes.
 */
#include "planningboard/UPantafel.ExprParser.h"
#include "platform/expr/ExprError.h"

#include <gtest/gtest.h>

namespace {
// A level data set's fields as the parser sees them: 0 "ti_id", 1 "_resourceid",
// 2 "ti_duration", 3 "Planned Hours", 4 "ti_label", 5 "calc_load" (calculated).
class LevelFields final : public ExprFieldResolver
{
public:
    // The position in this table is the field index the parser reports and marks, so reordering
    // the entries breaks the bit checks below: "Planned Hours" is bit 3. An unknown name gives an
    // empty optional, not an exception.
    std::optional<ExprFieldInfo> FindField(const QString& name) const override
    {
        static const struct
        {
            const char* name;
            ExprType type;
            bool calculated;
        } fields[] = {{"ti_id", ExprType::Integer, false},      {"_resourceid", ExprType::Integer, false},
                      {"ti_duration", ExprType::Float, false},  {"Planned Hours", ExprType::Float, false},
                      {"ti_label", ExprType::String, false},    {"calc_load", ExprType::Float, true}};
        for (int i = 0; i < int(std::size(fields)); ++i)
            if (name.compare(QLatin1String(fields[i].name), Qt::CaseInsensitive) == 0)
                return ExprFieldInfo{i, fields[i].type, 0, fields[i].calculated};
        return std::nullopt;
    }
};

// The options the planning board passes when it checks a user aggregate.
const ExprParserOptions kBoardOptions =
    ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate | ExprParserOption::FieldDependencies;

class PlantafelExprParser : public ::testing::Test
{
protected:
    void Parse(const char* text)
    {
        TPlantafelExprParser parser(fields, QString::fromUtf8(text), {}, kBoardOptions, QString(), &read, true);
    }

    // Gives the kind name of an engine error, or an empty string when the text parses. Other
    // exception types pass through.
    QString ErrorKind(const char* text)
    {
        try {
            Parse(text);
        } catch (const EExprError& e) {
            return e.KindName();
        }
        return {};
    }

    LevelFields fields;
    // Needs one bit for each field of LevelFields.
    QBitArray read{6};
};

TEST_F(PlantafelExprParser, MissingFieldRaisesItsOwnClassNamingTheField)
{
    try {
        Parse("SUM(ti_missing)");
        FAIL() << "no error";
    } catch (const EPlantafelExprException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ti_missing")));
        EXPECT_EQ(e.ClassName(), QStringLiteral("EPlantafelExprException"));
        EXPECT_FALSE(e.InheritsFrom(QStringLiteral("EExprError")));
    }
}

// Each text breaks one rule: no aggregate, a plain field beside one, a calculated field, a string
// summed, a parenthesis left open.
TEST_F(PlantafelExprParser, OtherProblemsRaiseTheEngineErrorByKind)
{
    EXPECT_EQ(ErrorKind("ti_duration"), QStringLiteral("SExprNotAgg"));
    EXPECT_EQ(ErrorKind("SUM(ti_duration) + ti_id"), QStringLiteral("SExprBadScope"));
    EXPECT_EQ(ErrorKind("SUM(calc_load)"), QStringLiteral("SExprNoAggOnCalcs"));
    EXPECT_EQ(ErrorKind("SUM(ti_label)"), QStringLiteral("SExprTypeMis"));
    EXPECT_EQ(ErrorKind("SUM(ti_duration"), QStringLiteral("SExprNoRParenOrComma"));
    EXPECT_THROW(Parse("SUM(ti_duration) + ti_id"), EExprError);
}

TEST_F(PlantafelExprParser, CountStarReadsNoField)
{
    Parse("COUNT(*)");
    EXPECT_EQ(read.count(true), 0);
}

TEST_F(PlantafelExprParser, BracketedNameWithBlankIsFoundAndMarked)
{
    Parse("SUM([Planned Hours]) / COUNT(*)");
    EXPECT_EQ(read.count(true), 1);
    EXPECT_TRUE(read.testBit(3));
}

TEST_F(PlantafelExprParser, EmptyTextParsesNothing)
{
    EXPECT_NO_THROW(Parse(""));
    EXPECT_EQ(read.count(true), 0);
}

TEST_F(PlantafelExprParser, SetExprParamsReplacesTheTree)
{
    TPlantafelExprParser parser(fields, QStringLiteral("SUM(ti_duration)"), {}, kBoardOptions, QString(), &read);
    EXPECT_EQ(parser.Filter().Nodes().FieldIndexes(), (QList<int>{2}));
    // No bit array is passed here, yet bit 1 gets set: the parser keeps the pointer given to its
    // constructor, so the array must outlive it.
    parser.SetExprParams(QStringLiteral("MAX(_resourceid)"), {}, kBoardOptions, QString());
    EXPECT_EQ(parser.Filter().Nodes().FieldIndexes(), (QList<int>{1}));
    EXPECT_TRUE(read.testBit(1));
    EXPECT_TRUE(read.testBit(2)); // bits accumulate in the caller's set
}
} // namespace
