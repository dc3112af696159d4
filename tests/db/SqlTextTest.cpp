// The macro and parameter preprocessor, without a server.
#include "platform/db/PgSqlText.h"
#include "platform/core/Exception.h"
#include "platform/db/PgTypes.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// One row of the table below. params holds the names in order of first appearance, in the spelling
// first met, so a name's index plus one is its number in bound.
struct BindCase {
    const char* name;
    QString sql;
    QString bound;
    QStringList params;
};

void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class PgBindParams : public testing::TestWithParam<BindCase> {};

// ParamNames runs on the same text and must give the names BindParams gives: if the two scans
// disagreed, values could go to the wrong numbers.
TEST_P(PgBindParams, RewritesOnlyRealParameters)
{
    const BindCase& c = GetParam();
    const PgSqlText::Bound b = PgSqlText::BindParams(c.sql);
    EXPECT_EQ(b.text, c.bound);
    EXPECT_EQ(b.paramNames, c.params);
    EXPECT_EQ(PgSqlText::ParamNames(c.sql), c.params);
}

// In the first case :a, :B and :A become $1, $2 and $1, since :A repeats a in another case. A
// single colon directly followed by a name starts a parameter, so ::int, := and arr[1:2] stay as
// they are, while in :p::date the :p is replaced. A backslash escapes a quote in E'' strings but
// not in plain ones, which decides where a literal ends and whether the :yes behind it counts.
INSTANTIATE_TEST_SUITE_P(Cases, PgBindParams, testing::Values(
    BindCase{"reused_name_same_number_ignoring_case",
             "SELECT * FROM t WHERE a = :a AND b = :B OR c = :A",
             "SELECT * FROM t WHERE a = $1 AND b = $2 OR c = $1", {"a", "B"}},
    BindCase{"quotes_and_dollar_quotes_skipped",
             "SELECT ':x', \"col:y\", $$ :z $$, $tag$ :w $ $tag$ FROM t WHERE q=:q",
             "SELECT ':x', \"col:y\", $$ :z $$, $tag$ :w $ $tag$ FROM t WHERE q=$1", {"q"}},
    BindCase{"casts_and_assignment_are_no_parameters",
             "SELECT a::int, b :: text, :p::date; x := :v",
             "SELECT a::int, b :: text, $1::date; x := $2", {"p", "v"}},
    BindCase{"line_and_nested_block_comments",
             "SELECT 1 -- :no\n, :yes /* :no /* nested :no */ still :no */, :yes2",
             "SELECT 1 -- :no\n, $1 /* :no /* nested :no */ still :no */, $2", {"yes", "yes2"}},
    BindCase{"escape_string_with_backslash_quote",
             "SELECT E'it\\'s :no', :yes",
             "SELECT E'it\\'s :no', $1", {"yes"}},
    BindCase{"standard_string_backslash_is_plain",
             "SELECT 'a\\', :yes, 'b''c :no'",
             "SELECT 'a\\', $1, 'b''c :no'", {"yes"}},
    BindCase{"identifier_ending_in_e_is_no_escape_string",
             "SELECT name'x\\', :yes",
             "SELECT name'x\\', $1", {"yes"}},
    BindCase{"dollar_inside_identifier_and_positional",
             "SELECT a$b, $1 FROM t WHERE x = :p",
             "SELECT a$b, $1 FROM t WHERE x = $1", {"p"}},
    BindCase{"array_slice_is_no_parameter", "SELECT arr[1:2] FROM t", "SELECT arr[1:2] FROM t", {}},
    BindCase{"unterminated_literal_runs_to_end", "SELECT 'abc :x", "SELECT 'abc :x", {}},
    BindCase{"unterminated_dollar_quote_runs_to_end", "SELECT $f$ :x", "SELECT $f$ :x", {}},
    BindCase{"unicode_escape_string", "SELECT U&'d\\0061t:x', :y", "SELECT U&'d\\0061t:x', $1", {"y"}},
    BindCase{"umlaut_names", "SELECT :Größe, :größe", "SELECT $1, $1", {"Größe"}},
    BindCase{"quoted_identifier_with_doubled_quote",
             "SELECT \"a\"\":b\" FROM t WHERE c = :c",
             "SELECT \"a\"\":b\" FROM t WHERE c = $1", {"c"}}));

struct MacroCase {
    const char* name;
    QString sql;
    QString expanded;
};

void PrintTo(const MacroCase& c, std::ostream* os) { *os << c.name; }

class PgExpandMacros : public testing::TestWithParam<MacroCase> {};

TEST_P(PgExpandMacros, ReplacesMacrosOutsideQuotesAndComments)
{
    // Knows one macro, in whichever case it is written. For other names it returns nullopt, which
    // the expansion treats as empty text: SELECT 1 &unset becomes SELECT 1 with a trailing blank.
    const auto lookup = [](const QString& name) -> std::optional<QString> {
        if (name.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"my table\"");
        return std::nullopt;
    };
    EXPECT_EQ(PgSqlText::ExpandMacros(GetParam().sql, lookup).text, GetParam().expanded);
}

// An ampersand counts as a macro when a name follows it directly, so the operators &&, & and &<
// pass through. The value goes in as it is, here with its own double quotes.
INSTANTIATE_TEST_SUITE_P(Cases, PgExpandMacros, testing::Values(
    MacroCase{"name_ignoring_case", "SELECT * FROM &Tab, &TAB", "SELECT * FROM \"my table\", \"my table\""},
    MacroCase{"inside_literal_comment_and_identifier_kept",
              "SELECT '&tab', \"&tab\" -- &tab\n/* &tab */", "SELECT '&tab', \"&tab\" -- &tab\n/* &tab */"},
    MacroCase{"without_value_becomes_empty", "SELECT 1 &unset", "SELECT 1 "},
    MacroCase{"and_operators_stay", "SELECT a && b, c & 1, d &< e", "SELECT a && b, c & 1, d &< e"},
    MacroCase{"inside_dollar_quote_kept", "DO $$ &tab $$", "DO $$ &tab $$"}));

TEST(PgSqlText, ParametersAreScannedAfterMacroExpansion)
{
    // A literal put in through a macro is skipped, a real parameter beside it is bound.
    const auto expanded = PgSqlText::ExpandMacros(QStringLiteral("SELECT * FROM t WHERE &cond AND y = :y"),
                                                  [](const QString&) { return QStringLiteral("x = 'a:b'"); });
    // Scanning the expanded text brings the quotes from the macro value into view: the :b within
    // 'a:b' is skipped and :y gets $1.
    const auto bound = PgSqlText::BindParams(expanded.text);
    EXPECT_EQ(bound.text, QStringLiteral("SELECT * FROM t WHERE x = 'a:b' AND y = $1"));
    EXPECT_EQ(bound.paramNames, QStringList{QStringLiteral("y")});
}

TEST(PgSqlText, MacroNamesInFirstAppearanceOnceEach)
{
    EXPECT_EQ(PgSqlText::MacroNames(QStringLiteral("SELECT &b, &a, &B, '&c' FROM &x")),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("x")}));
}

TEST(PgSqlText, InlinedParameterOccurrencesGetTheirLiteral)
{
    const QStringList literals{QStringLiteral("'x'"), QStringLiteral("NULL")};
    // The callback gets the index among distinct names, not the occurrence. The second :a asks for
    // index 0 again; counted by occurrence it would ask for 2, past the end of literals.
    const auto inlined = PgSqlText::InlineParams(QStringLiteral("INSERT INTO t VALUES (:a, :b); SELECT :a, ':b'"),
                                                 [&](int i) { return literals[i]; });
    EXPECT_EQ(inlined.text, QStringLiteral("INSERT INTO t VALUES ('x', NULL); SELECT 'x', ':b'"));
}

TEST(PgSqlText, SeveralStatementsOnlyWhenCodeFollowsASeparator)
{
    // Blanks and comments after a separator are not code. A lone literal is, so the last case is
    // true although 'x' is no valid statement.
    const struct {
        const char* sql;
        bool several;
    } cases[] = {
        {"SELECT 1", false},
        {"SELECT 1;", false},
        {"SELECT 1; -- done\n  /* really */ ", false},
        {"SELECT ';' , \";\"", false},
        {"DO $$ BEGIN PERFORM 1; END $$", false},
        {"SELECT 1; SELECT 2", true},
        {"SELECT 1;SELECT 2;", true},
        {"SELECT 1 /* ; */ ; 'x'", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgSqlText::HasSeveralStatements(QString::fromUtf8(c.sql)), c.several) << c.sql;
}

TEST(PgSqlText, TransactionControlIsFoundOnlyAtStatementLevel)
{
    struct Case {
        const char* sql;
        const char* found; // keywords with line:column, blank separated
    };
    // In the second case begin; and its blank take 7 characters and the update with its blank 20,
    // so commit starts at column 28. Lines and columns count from 1, and the optional word WORK is
    // left out of the keyword.
    const Case cases[] = {
        {"COMMIT;", "COMMIT@1:1"},
        {"begin; update t set a = 1; commit;", "BEGIN@1:1 COMMIT@1:28"},
        {"start transaction;\n  end", "START TRANSACTION@1:1 END@2:3"},
        {"abort; prepare transaction 'x'; commit prepared 'x'; rollback prepared 'y'",
         "ABORT@1:1 PREPARE TRANSACTION@1:8 COMMIT PREPARED@1:33 ROLLBACK PREPARED@1:54"},
        {"BEGIN WORK; ROLLBACK WORK", "BEGIN@1:1 ROLLBACK@1:13"},
        // Savepoints keep the transaction open.
        {"savepoint s; rollback to s; rollback work to savepoint s; release s", ""},
        // Prepared statements are not transaction control.
        {"prepare p as select 1; execute p", ""},
        // Literals, quoted names, comments and dollar quotes.
        {"SELECT 'COMMIT;'; SELECT \"commit\"; -- COMMIT;\n/* begin; */ SELECT 1", ""},
        {"DO $$ BEGIN COMMIT; END $$; SELECT $t$ROLLBACK;$t$", ""},
        {"SELECT E'\\';COMMIT;'", ""},
        // A function body in BEGIN ATOMIC ... END, with a CASE ... END inside it.
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n  SELECT CASE WHEN true THEN 1 END;\n  SELECT 2;\nEND;\nCOMMIT;",
         "COMMIT@6:1"},
        {"CREATE PROCEDURE p() BEGIN ATOMIC INSERT INTO t VALUES (1); END; ROLLBACK",
         "ROLLBACK@1:66"},
        // A word that merely starts like a keyword, and keywords later in a statement.
        {"COMMITTED; select begin_date from t; update t set x = 'a' where end_at > 0", ""},
        // Columns count characters: the umlaut and the emoji are one each.
        {"SELECT '\xc3\xa4\xf0\x9f\x98\x80'; COMMIT", "COMMIT@1:14"},
        {"", ""},
        {";;\n;", ""},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        QStringList got;
        // start counts QString's UTF-16 units from 0, unlike column. In the emoji case COMMIT is
        // at column 14, yet its index is also 14 rather than 13, because the emoji takes two
        // units.
        for (const PgSqlText::TPgTransactionControl& t : PgSqlText::TransactionControls(sql)) {
            got << QStringLiteral("%1@%2:%3").arg(t.keyword).arg(t.line).arg(t.column);
            // The position is where the keyword's first word stands.
            EXPECT_TRUE(sql.mid(t.start).startsWith(t.keyword.section(u' ', 0, 0), Qt::CaseInsensitive)) << c.sql;
        }
        EXPECT_EQ(got.join(u' '), QString::fromUtf8(c.found)) << c.sql;
    }
}

TEST(PgSqlText, ServerPositionLeadsBackToCallersText)
{
    const QString sql = QStringLiteral("SELECT &cols FROM t WHERE bad = :p AND :p > 0");
    const auto expanded = PgSqlText::ExpandMacros(sql, [](const QString&) { return QStringLiteral("a, b, c"); });
    const auto bound = PgSqlText::BindParams(expanded.text);
    // Undoes the two rewrites in reverse: from the sent text to the expanded one, then to the
    // caller's. The macro grew from 5 to 7 characters, so bad stands at 28 in the sent text and at
    // 26 in sql; :p and $1 are equally long and shift nothing.
    const auto back = [&](qsizetype sentPos) {
        return expanded.positions.SourcePosition(bound.positions.SourcePosition(int(sentPos)));
    };
    EXPECT_EQ(back(bound.text.indexOf(QLatin1String("bad"))), sql.indexOf(QLatin1String("bad")));
    EXPECT_EQ(back(bound.text.indexOf(QLatin1String("> 0"))), sql.indexOf(QLatin1String("> 0")));
    // Inside a replaced macro the position is the macro's own.
    EXPECT_EQ(back(bound.text.indexOf(QLatin1String("b,"))), sql.indexOf(u'&'));
}

TEST(PgTypesTest, LiteralsAreQuotedOrNull)
{
    // A local quoting rule, so the test needs no connection: it doubles apostrophes and puts the
    // text in quotes.
    const auto quote = [](const QString& s) -> QString { return u'\'' + QString(s).replace(u'\'', QLatin1String("''")) + u'\''; };
    EXPECT_EQ(PgTypes::ToLiteral(QVariant(), quote), QStringLiteral("NULL"));
    EXPECT_EQ(PgTypes::ToLiteral(QVariant(QString::fromUtf8("O'Brien")), quote), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(PgTypes::ToLiteral(QVariant(42), quote), QStringLiteral("'42'"));
    EXPECT_EQ(PgTypes::ToLiteral(QVariant(true), quote), QStringLiteral("'t'"));
    EXPECT_EQ(PgTypes::ToLiteral(QVariant(QDate(2024, 2, 29)), quote), QStringLiteral("'2024-02-29'"));
    // The byte array needs its length because it starts with a zero byte. In hex the apostrophe is
    // plain 27 and needs no doubling.
    EXPECT_EQ(PgTypes::ToLiteral(QVariant(QByteArray("\x00'\xff", 3)), quote), QStringLiteral("'\\x0027ff'::bytea"));
    EXPECT_EQ(PgTypes::ToLiteral(QVariant(QDate()), quote), QStringLiteral("NULL"));
}

TEST(PgTypesTest, ServerTextFormsParse)
{
    EXPECT_EQ(PgTypes::ParseDate("2024-02-29", 10), QDate(2024, 2, 29));
    // QDate has no infinite value, so PostgreSQL's infinity comes out as an invalid date.
    EXPECT_FALSE(PgTypes::ParseDate("infinity", 8).isValid());
    const QVariant wall = PgTypes::FromText(PgTypes::Timestamp, "2024-02-29 13:14:15.25", 22);
    EXPECT_EQ(wall.value<TTimestamp>().ToDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 250)));
    // The offset is subtracted to reach UTC: 13:14:15 minus 5:30 is 07:44:15.
    const QVariant tz = PgTypes::FromText(PgTypes::TimestampTz, "2024-02-29 13:14:15+05:30", 25);
    EXPECT_EQ(tz.value<TTimestamp>().ToDateTime().toUTC(), QDateTime(QDate(2024, 2, 29), QTime(7, 44, 15), Qt::UTC));
    // The expected literal is split before A because A is a hex digit: written together, it would
    // be read as part of the escape for the byte ff.
    EXPECT_EQ(PgTypes::DecodeBytea("\\x00ff41", 8), QByteArray("\x00\xff" "A", 3));
    EXPECT_EQ(PgTypes::FromText(PgTypes::Int8, "-9000000000", 11), QVariant(qlonglong(-9000000000LL)));
    EXPECT_EQ(PgTypes::FromText(PgTypes::Numeric, "12.50", 5).value<TDecimal>().ToString(), QStringLiteral("12.50"));
}

} // namespace

namespace {

// Secrets in log and error texts: the literal after PASSWORD in every quoting form,
// password= items, and known secrets only where they stand as tokens of their own.
TEST(PgSqlTextMask, SecretsAreMaskedWholeAndNothingElse)
{
    const QString mask = QStringLiteral("########");
    // The mask replaces the whole literal along with its prefix and quoting form, so E'', U&'' and
    // $x$ come out as plain quotes. A dollar-quoted DO body is searched as well. The word PASSWORD
    // inside a literal is no keyword, so the literal after it stays.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ALTER ROLE a PASSWORD 'tiger''s'", "ALTER ROLE a PASSWORD '########'"},
        {"ALTER ROLE a PASSWORD E'pa\\'ss tail'", "ALTER ROLE a PASSWORD '########'"},
        {"ALTER ROLE a PASSWORD U&'d\\0061t''a tail'", "ALTER ROLE a PASSWORD '########'"},
        {"CREATE USER b ENCRYPTED password /* c */ $x$dollar$x$", "CREATE USER b ENCRYPTED password /* c */ '########'"},
        {"DO $$ BEGIN ALTER ROLE c PASSWORD 'inner'; END $$", "DO $$ BEGIN ALTER ROLE c PASSWORD '########'; END $$"},
        {"SELECT 'PASSWORD' || 'kein Geheimnis'", "SELECT 'PASSWORD' || 'kein Geheimnis'"},
        {"host=db password=hunter2 dbname=y", "host=db password=######## dbname=y"},
        {"selection of select, select.x", "selection of ########, ########.x"},
    };
    // The known secret here is the word select. It is masked in select.x but not within selection,
    // and the match minds case: the upper-case SELECT of an earlier case stays.
    for (const auto& c : cases)
        EXPECT_EQ(PgSqlText::MaskSecrets(QString::fromUtf8(c.in), {QStringLiteral("select")}, mask), QString::fromUtf8(c.out))
            << c.in;
}

TEST(DecimalValue, ParseWriteRoundTripAndExactArithmetic)
{
    // The round trip keeps the scale, so 1.50 does not shrink to 1.5, and it holds more digits
    // than a 64-bit integer or a double can.
    for (const char* text : {"0", "0.3", "-0.000001", "1.50", "12345678901234567890.1234567891", "NaN", "Infinity",
                             "-Infinity", "99999999999999999999999999999999999999"}) {
        const std::optional<TDecimal> d = TDecimal::Parse(std::string_view(text));
        ASSERT_TRUE(d) << text;
        EXPECT_EQ(d->ToStdString(), text);
    }
    for (const char* bad : {"", "-", "1..2", "1e", "abc", "1e999999999", "1 2"})
        EXPECT_FALSE(TDecimal::Parse(std::string_view(bad))) << bad;
    // Dereferences the optional unchecked, so pass it text that Parse accepts.
    const auto dec = [](const char* t) { return *TDecimal::Parse(std::string_view(t)); };
    EXPECT_EQ(dec("1.5e3").ToStdString(), "1500");
    EXPECT_EQ(dec("25e-3").ToStdString(), "0.025");
    // A default TDecimal is zero. Ten steps of 0.1 give exactly 1.0, where doubles would end just
    // below 1; the sum keeps one decimal.
    TDecimal sum;
    for (int i = 0; i < 10; ++i)
        sum += dec("0.1");
    EXPECT_EQ(sum.ToStdString(), "1.0");
    EXPECT_EQ((dec("12345678901234567890.5") - dec("0.75")).ToStdString(), "12345678901234567889.75");
    EXPECT_EQ((dec("-1.5") * dec("2.25")).ToStdString(), "-3.375");
    // The second argument is the number of decimals: 0.666... rounds to 0.6667, and in the next
    // line -0.125 rounds to -0.13, so halves go away from zero.
    EXPECT_EQ(dec("2").Divide(dec("3"), 4).ToStdString(), "0.6667");
    EXPECT_EQ(dec("-1").Divide(dec("8"), 2).ToStdString(), "-0.13");
    // The double nearest to 0.1 is not exactly 0.1; FromDouble gives the short decimal, not the
    // full binary expansion.
    EXPECT_EQ(TDecimal::FromDouble(0.1).ToStdString(), "0.1");
    EXPECT_EQ(TDecimal::FromDouble(0.3).ToDouble(), 0.3);
    EXPECT_EQ(dec("1.5"), dec("1.50"));
    EXPECT_LT(dec("-Infinity"), dec("-99999"));
    // NaN sorts above Infinity and equals itself, as in PostgreSQL's numeric and unlike a C++
    // double. Sorting thus has a definite place for it.
    EXPECT_LT(dec("Infinity"), TDecimal::NaN());
    EXPECT_EQ(TDecimal::NaN(), TDecimal::NaN());
    EXPECT_EQ(dec("9223372036854775807").ToInt64(), std::optional<qint64>(INT64_MAX));
    // One above INT64_MAX yields no value instead of wrapping, and 1.5 yields none instead of
    // being cut.
    EXPECT_FALSE(dec("9223372036854775808").ToInt64());
    EXPECT_FALSE(dec("1.5").ToInt64());
    EXPECT_THROW(dec("1").Divide(TDecimal(), 2), Exception);
}

TEST(TimestampValue, ServerFormsParseAndWriteBack)
{
    // instant tells Parse whether to read a point in time, normally with an offset, or a wall time
    // without one. The offset is kept for writing back, down to seconds as in +00:53:28. Clocks in
    // Central Europe skipped 02:30 on 2024-03-31, but a wall time has no zone and must not be
    // moved.
    const struct {
        const char* text;
        bool instant;
    } cases[] = {
        {"2024-03-31 02:30:00", false},      {"2024-01-01 12:00:00.123456", false}, {"0044-03-15 12:00:00 BC", false},
        {"10000-01-01 00:00:00", false},     {"infinity", false},                   {"-infinity", true},
        {"2024-03-31 01:30:00.5+02", true},  {"1890-01-01 00:00:00+00:53:28", true}, {"0001-01-01 00:00:00+00 BC", true},
    };
    for (const auto& c : cases) {
        const std::optional<TTimestamp> t = TTimestamp::Parse(std::string_view(c.text), c.instant);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->ToStdString(), c.text);
    }
    for (const char* bad : {"2024-02-30 00:00:00", "2024-01-01 24:00:00", "0000-01-01 00:00:00 BC", "2024-1-1", "x"})
        EXPECT_FALSE(TTimestamp::Parse(std::string_view(bad), false)) << bad;
    const TTimestamp a = *TTimestamp::Parse(std::string_view("2024-03-31 03:30:00+02"), true);
    const TTimestamp b = *TTimestamp::Parse(std::string_view("2024-03-31 01:30:00+00"), true);
    EXPECT_EQ(a, b); // the same instant shown at two offsets
    // Qt's calendar has no year zero and numbers 44 BC as -44.
    EXPECT_EQ(TTimestamp::Parse(std::string_view("0044-03-15 00:00:00 BC"), false)->ToDate(), QDate(-44, 3, 15));
}

} // namespace

namespace {

TEST(TimestampValue, ReadsAsTheSystemsDayNumber)
{
    const QVariant v = QVariant::fromValue(*TTimestamp::Parse(std::string_view("1900-01-01 12:00:00"), false));
    EXPECT_DOUBLE_EQ(v.toDouble(), 2.5);
    EXPECT_EQ(v.toDate(), QDate(1900, 1, 1));
}

} // namespace
