// The console's text rules: EXPLAIN options by version, what runs, tab captions, the
// error place, the run log with its cap, suggestions' name and pattern, the literal
// conversion and the FROM-clause scanner.
#include "System/UExecSql.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "rtl/UQorRtl.StrUtils.h"

using namespace UExecSql;

// TIMING joins the options at version 90200 and SUMMARY at 100000. Each threshold is tried with
// the number just below it, 90199 and 99999, so a comparison that is off by one fails here.
TEST(SqlConsoleText, ExplainOptionsByServerVersion)
{
    // The expected prefix ends in a blank because the statement follows it directly.
    const QString plain = QStringLiteral("EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON) ");
    const QString timing = QStringLiteral("EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON) ");
    const QString summary = QStringLiteral("EXPLAIN (ANALYZE ON, VERBOSE ON, COSTS ON, BUFFERS ON, TIMING ON, SUMMARY ON) ");
    const struct {
        int version;
        QString prefix;
    } cases[] = {{90199, plain}, {90200, timing}, {99999, timing}, {100000, summary}, {150004, summary}};
    for (const auto& c : cases)
        EXPECT_EQ(ExplainPrefix(c.version), c.prefix) << c.version;
}

TEST(SqlConsoleText, SelectionOfFifteenRunsAlone)
{
    // The limit counts characters after trimming: "SELECT " has 7 and the digits add 7 or 8, so 14
    // still runs the whole text and 15 runs the selection alone.
    EXPECT_TRUE(RunsWholeText(QStringLiteral("SELECT 1234567"))); // 14
    EXPECT_FALSE(RunsWholeText(QStringLiteral("SELECT 12345678"))); // 15
    EXPECT_TRUE(RunsWholeText(QStringLiteral("   SELECT 1234567  \n"))); // trimmed 14
    // No selection has length 0, which is below the limit, so the whole text runs.
    EXPECT_TRUE(RunsWholeText(QString()));
    // The index counts from 0 and the name from 1, so index 1 gives "2". The blanks around the
    // caption, as PadTabCaption adds them, are trimmed off again.
    EXPECT_EQ(MemoName(1, QStringLiteral("   Abfrage   "), false), QStringLiteral("2 \"Abfrage\""));
    EXPECT_EQ(MemoName(1, QStringLiteral("   Abfrage   "), true), QStringLiteral("2 \"Abfrage [selected]\""));
    // Three letters get three blanks on each side, while the caption of 15 characters below comes
    // back unchanged.
    EXPECT_EQ(PadTabCaption(QStringLiteral("abc")), QStringLiteral("   abc   "));
    EXPECT_EQ(PadTabCaption(QStringLiteral("fünfzehn Zeichn")), QStringLiteral("fünfzehn Zeichn"));
}

TEST(SqlConsoleText, ErrorCaretSkipsThePrefix)
{
    // position is 1-based (UTF-16) in the text sent; prefix characters belong to the console.
    const QString text = QStringLiteral("SELECT x");
    // The arguments are the position, the length of the prefix, the start of the selection and the
    // text. The result is a 0-based caret, so position 1 gives 0.
    EXPECT_EQ(ErrorCaret(1, 0, 0, text), 0);
    EXPECT_EQ(ErrorCaret(8, 0, 0, text), 7);
    // 8 - 1 = 7 within the selection, plus its start at 20, gives 27.
    EXPECT_EQ(ErrorCaret(8, 0, 20, text), 27);    // a selection ran: from its start
    // The 16 characters of the prefix are taken off first: 20 - 16 = 3 + 1, and the step from
    // 1-based to 0-based leaves 3 after the full count of 20 - 16 - 1.
    EXPECT_EQ(ErrorCaret(17 + 3, 16, 0, text), 3); // "EXPLAIN ANALYZE " before the text
    EXPECT_EQ(ErrorCaret(5, 16, 0, text), -1);     // inside the prefix: nothing moves
    EXPECT_EQ(ErrorCaret(0, 0, 0, text), -1);      // no position
    // An emoji is two UTF-16 units and one character of the editor.
    const QString emoji = QStringLiteral("SELECT '😀', y");
    // The "y" is at UTF-16 index 13, so 14 is passed in, and the expected caret is 12 because the
    // emoji before it counts once.
    EXPECT_EQ(ErrorCaret(int(emoji.indexOf(u'y')) + 1, 0, 0, emoji), int(emoji.toUcs4().indexOf(U'y')));
}

TEST(SqlConsoleText, RunLogPatternAndCap)
{
    const QString ok = LogEntry(QStringLiteral("10:11:12"), 1234.4, QStringLiteral("1 \"SQL\""), {}, {});
    // The number is formatted with the same default locale as the entry, so the test holds
    // whatever thousands separator the machine uses. 1234.4 is cut to whole milliseconds.
    EXPECT_EQ(ok, QStringLiteral("########## 10:11:12 ##### %1 msec ##### 1 \"SQL\" %2\n")
                      .arg(QLocale().toString(qint64(1234)), QString(50, u'#')));
    const QString failed = LogEntry(QStringLiteral("10:11:12"), 5, QStringLiteral("1 \"SQL\""), QStringLiteral("EPgError"),
                                    QStringLiteral("kaputt\n\n\n\nnoch mehr"));
    // Four line breaks in the message become two, which keeps one blank line between the
    // paragraphs.
    EXPECT_TRUE(failed.contains(QStringLiteral("\n##### EPgError#####\nkaputt\n\nnoch mehr\n")));
    EXPECT_FALSE(failed.contains(QStringLiteral("\n\n\n"))); // blank runs collapse

    // Newest first; never more than the cap.
    QString log;
    // InsertLogEntry returns the new log, so the result has to be assigned back for the entries to
    // build up.
    for (int i = 0; i < 120; ++i)
        log = InsertLogEntry(log, LogEntry(QStringLiteral("t%1").arg(i), i, QStringLiteral("m"), QStringLiteral("E"), QStringLiteral("x")));
    const QStringList lines = log.split(u'\n');
    EXPECT_LE(lines.size(), kLastErrorLines);
    // The lower bound proves that the loop really filled the log. Without it, a log that lost far
    // too much would also pass the check above.
    EXPECT_GE(lines.size(), kLastErrorLines - 5);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("########## t119 ")));
}

TEST(SqlConsoleText, SuggestionNameAndPattern)
{
    // The identifier at the server's position (code points), schema left off.
    const QString sql = QStringLiteral("SELECT 'ä😀', public.foo_bar(1)");
    const int at = int(sql.indexOf(u'p')) + 1; // 1-based position of "public"
    // The message names no function here, so the name can only come from the text at the position.
    EXPECT_EQ(MissingFunctionName(sql, at, QStringLiteral("Funktion existiert nicht")), QStringLiteral("foo_bar"));
    // Position 8 is the opening quote. The quotes go, but the capital F stays, since quoted
    // identifiers keep their case.
    EXPECT_EQ(MissingFunctionName(QStringLiteral("SELECT \"Fo_o\"(1)"), 8, {}), QStringLiteral("Fo_o"));
    // Without a usable position: the English message names it.
    EXPECT_EQ(MissingFunctionName({}, 0, QStringLiteral("function s.abc(integer) does not exist")), QStringLiteral("abc"));
    // Position 10 is the "+", which is no identifier, and the message speaks of an operator, so
    // there is no name to suggest.
    EXPECT_EQ(MissingFunctionName(QStringLiteral("SELECT 1 + 'x'"), 10, QStringLiteral("operator does not exist")), QString());
    // "_" and "%" are wildcards in LIKE, and the backslash is its escape character, so all three
    // get a backslash to match only themselves.
    EXPECT_EQ(EscapeLike(QStringLiteral("f_o%\\")), QStringLiteral("f\\_o\\%\\\\"));
}

TEST(SqlConsoleText, LiteralConversionBothWays)
{
    // No argument gives the direction; ConvertLiteral tells from the lines whether they are plain
    // SQL or a literal already. The empty first and last lines are there to be dropped.
    const QStringList sql = {QString(), QStringLiteral("SELECT 'a'  "), QStringLiteral("FROM t"), QStringLiteral("WHERE x"), QString()};
    const QStringList literal = ConvertLiteral(sql);
    // Quotes are doubled, and trailing blanks shrink to the single one before the closing quote.
    // The last line gets neither that blank nor "#10".
    EXPECT_EQ(literal, (QStringList{QStringLiteral("    'SELECT ''a'' '#10"), QStringLiteral("  + 'FROM t '#10"),
                                    QStringLiteral("  + 'WHERE x'")}));
    // Back: the first line trimmed on the left; "+", ";" and "#10" markers go.
    QStringList back = literal;
    back.last() += u';';
    // The blank added before each closing quote goes too, so the result is the original without
    // its outer empty lines and trailing blanks.
    EXPECT_EQ(ConvertLiteral(back), (QStringList{QStringLiteral("SELECT 'a'"), QStringLiteral("FROM t"), QStringLiteral("WHERE x")}));
    // Two markers in a row leave no extra empty line behind.
    EXPECT_EQ(ConvertLiteral({QStringLiteral("    'x'#10#10")}), QStringList{QStringLiteral("x")});
    EXPECT_EQ(ConvertLiteral({QStringLiteral("one line")}), QStringList{QStringLiteral("    'one line'")});
    EXPECT_TRUE(ConvertLiteral({QStringLiteral("  "), QString()}).isEmpty());
}

TEST(SqlConsoleText, FromClauseScanner)
{
    // A result is "#" with the tables and their aliases, or "%" when none is found. AS is dropped,
    // and quoted names keep their quotes. A subselect gives its inner table but not its own alias,
    // and a WITH name is left out in favour of the table inside it. FROM within extract or
    // substring, in comments, literals or dollar quotes does not count, nor does a function such
    // as generate_series. Of an UPDATE, only the FROM table is listed, not the target.
    const struct {
        const char* sql;
        const char* tables;
    } cases[] = {
        {"SELECT * FROM artikel", "#artikel"},
        {"select a.x FROM public.artikel a JOIN lager l ON l.id = a.id", "#public.artikel a lager l"},
        {"SELECT * FROM \"Mixed Case\" AS m, t2", "#\"Mixed Case\" m t2"},
        {"SELECT * FROM (SELECT * FROM inner_t) sub LEFT OUTER JOIN x ON true", "#inner_t x"},
        {"WITH c AS (SELECT * FROM base) SELECT * FROM c JOIN other o USING (id)", "#base other o"},
        {"SELECT extract(year FROM now()), substring('FROM x' FROM 2) FROM t", "#t"},
        {"SELECT * FROM generate_series(1, 3) g", "%"},
        {"SELECT 1", "%"},
        {"-- FROM kommentar\nSELECT 'FROM literal', $$ FROM dollar $$", "%"},
        {"FROM FROM FROM ((( ,,,", "%"},
        {"", "%"},
        {"UPDATE t SET x = 1 FROM u WHERE u.id = t.id", "#u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadedSqlTables(QString::fromUtf8(c.sql)), QString::fromUtf8(c.tables)) << c.sql;
}

TEST(SqlConsoleText, ListTextRoundTrips)
{
    using namespace UQorRtl::StrUtils;
    // The items are chosen to collide with the list format: an empty one, line breaks, backslashes
    // and the separator itself. Each must come back unchanged.
    const QString items[] = {QStringLiteral("SQL"), QString(), QStringLiteral("SELECT 'a\\b'\r\nFROM t; -- \"x\""),
                             QString(kListSeparator) + QStringLiteral("\\s") + QString(kListSeparator), QStringLiteral("\\"),
                             QStringLiteral("ä😀")};
    QString list;
    EXPECT_TRUE(TavrinTextEmpty(list));
    for (const QString& item : items)
        list = TavrinTextAppend(list, item);
    EXPECT_FALSE(TavrinTextEmpty(list));
    // Read back in order, also with the leading separator dropped as the settings store it.
    for (const QString& stored : {list, list.mid(1)}) {
        QString rest = stored;
        for (const QString& item : items) {
            // The second item is empty, so a list that still holds an empty item must not pass for
            // an empty list. ASSERT stops before reading from a list that has run out.
            ASSERT_FALSE(TavrinTextEmpty(rest));
            EXPECT_EQ(TavrinTextFirst(rest), item);
            rest = TavrinTextFirstRemove(rest);
        }
        EXPECT_TRUE(TavrinTextEmpty(rest));
    }
    const QString pair = TavrinTextConcat(QStringLiteral("name"), QStringLiteral("wert\nzwei"));
    EXPECT_EQ(TavrinTextFirst(pair), QStringLiteral("name"));
    EXPECT_EQ(TavrinTextSecond(pair), QStringLiteral("wert\nzwei"));
    // With the leading separator dropped and a third item appended, the second item is still found
    // and ends before "drei".
    EXPECT_EQ(TavrinTextSecond(TavrinTextAppend(pair.mid(1), QStringLiteral("drei"))), QStringLiteral("wert\nzwei"));
    // Tab, line break and separator each become "_", while an ordinary blank and the umlaut stay.
    EXPECT_EQ(TavrinTextEscape(QStringLiteral("a\tb\nc") + QString(kListSeparator) + QStringLiteral("d ä"), QStringLiteral("_")),
              QStringLiteral("a_b_c_d ä"));
}

TEST(SqlConsoleText, UnicodeLetterVariants)
{
    using namespace UQorRtl::StrUtils;
    // Letters and digits move by their offset in the bold blocks: "b" is 1 after U+1D41A and "9"
    // is 9 after U+1D7CE. The umlaut, blank and hyphen have no bold form and stay.
    EXPECT_EQ(UnicodeFormat(QStringLiteral("Ab9 ä-"), ufBold), QString::fromUcs4(U"\U0001D400\U0001D41B\U0001D7D7 ä-"));
    // Unicode leaves the place of the italic small h empty and uses the Planck constant U+210E, so
    // plain offset arithmetic would give an unassigned character.
    EXPECT_EQ(UnicodeFormat(QStringLiteral("Zh"), ufItalic), QString::fromUcs4(U"\U0001D44D\u210E"));
    // There are no italic digits in Unicode, so "1" stays as it is.
    EXPECT_EQ(UnicodeFormat(QStringLiteral("Field: 1"), ufItalic).right(3), QStringLiteral(": 1"));
    EXPECT_EQ(UnicodeFormat(QStringLiteral("x"), ufNone), QStringLiteral("x"));
}
