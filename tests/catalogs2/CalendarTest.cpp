// The company calendar's core: dates as eight digits, code page 1252, the text exchange
// (export byte for byte, import with its collected failures and year replacement) and the
// copies into another year, which check every date before writing anything.
#include "System/UBDEJahresKal.h"
#include "outside/Gorvath280/TavrinCommon.YMDDate.h"
#include "outside/Kambril280/UFeiertag.h"
#include "platform/core/Exception.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

namespace {

using namespace UBDEJahresKal;

// Tests the calendar functions in two groups: pure conversions of dates, bytes and lines, which
// need no database, and the Calendar fixture, which works on seeded feiertag and ferien tables.
// Incoming data passes from raw bytes through DecodeExchangeBytes to ImportText, which writes
// rows; outgoing data passes from LoadHolidays and LoadSchoolHolidays through ExportLines to text
// or bytes. The copy functions read and write the same tables directly. The fixture tests change
// their seed as they go, so their statements cannot be reordered freely.
TEST(CalendarText, EightDigitDatesAndCodePage1252)
{
    EXPECT_EQ(TavrinCommon::YMDDATE(QDate(2024, 12, 25)), QStringLiteral("20241225"));
    // A year below 1000 is padded to four digits, otherwise the text would lose its fixed width.
    EXPECT_EQ(TavrinCommon::YMDDATE(QDate(987, 1, 2)), QStringLiteral("09870102"));
    EXPECT_EQ(TavrinCommon::EncodeYMDDate(QStringLiteral("20240229")), QDate(2024, 2, 29));
    // Covers letters, seven and nine digits, a blank that makes seven digits look like eight
    // characters, 29 February in a common year, month 13 and year 0, which QDate does not know.
    // The last entry uses full-width digits: they are digits in Unicode but not the ASCII ones the
    // format wants.
    for (const char* bad : {"2024XX01", "2024121", "202412251", " 2024122", "20230229", "20241301", "00000101", "", "２０２４１２２５"}) {
        try {
            TavrinCommon::EncodeYMDDate(QString::fromUtf8(bad));
            // Reached only when the bad text was accepted without an exception.
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(bad))) << e.Message().toStdString();
        }
    }
    // Every byte is one character and comes back; the unassigned bytes stay their number.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = TavrinCommon::AnsiToText(all);
    ASSERT_EQ(text.size(), 256);
    // Going there and back over all 256 values shows that no two bytes share a character.
    EXPECT_EQ(TavrinCommon::TextToAnsi(text), all);
    // 0x80 is the euro sign in code page 1252, where Latin-1 would give a control character. 0x81
    // and 0x9D have no assignment and keep their value, so they survive the way back.
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x81], QChar(0x81));
    EXPECT_EQ(text[0x9D], QChar(0x9D));
    EXPECT_EQ(text[0x9F], QChar(0x178));
    EXPECT_EQ(text[0xFC], QChar(0xFC));
    try {
        TavrinCommon::TextToAnsi(QStringLiteral("Grüße ā"));
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"ā\""))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("U+0101"))) << e.Message().toStdString();
        // The position counts from 1: "Grüße " fills six characters, so the ā is the seventh.
        EXPECT_TRUE(e.Message().contains(QStringLiteral(" 7 "))) << e.Message().toStdString();
    }
    // Exchange files: UTF-8 with or without mark; other bytes as code page 1252.
    const QString gruesse = QStringLiteral("20240101;;Grüße");
    EXPECT_EQ(DecodeExchangeBytes(gruesse.toUtf8()), gruesse);
    // The byte order mark must be gone from the result, or it would stick to the first date.
    EXPECT_EQ(DecodeExchangeBytes("\xEF\xBB\xBF" + gruesse.toUtf8()), gruesse);
    // The bytes FC and DF do not form valid UTF-8 here, which triggers the fallback. The literal
    // is split before the "e" because the hex escape would otherwise take it in as another digit.
    EXPECT_EQ(DecodeExchangeBytes(QByteArray("20240101;;Gr\xFC\xDF" "e")), gruesse);
}

TEST(CalendarText, LinesAreReadAsTheFormatSays)
{
    const struct
    {
        const char* line;
        // 0 keeps the year written in the line; another value replaces it.
        int year;
        bool school;
        // A plain holiday has no last day, so last stays empty in those cases and is not compared.
        QDate first, last;
        bool vacation;
        const char* name;
    } cases[] = {
        {"20240501;;Maifeiertag", 0, false, QDate(2024, 5, 1), {}, false, "Maifeiertag"},
        {" 20241227 ; u ; Betriebsurlaub ", 0, false, QDate(2024, 12, 27), {}, true, "Betriebsurlaub"},
        {"20240501;;Name; mit; Semikolon", 0, false, QDate(2024, 5, 1), {}, false, "Name; mit; Semikolon"},
        {"20230501;U;Brücke", 2025, false, QDate(2025, 5, 1), {}, true, "Brücke"},
        {"20240722;20240901;Sommerferien", 0, true, QDate(2024, 7, 22), QDate(2024, 9, 1), false, "Sommerferien"},
        // across the turn of the year the period keeps its length
        {"20231223;20240106;X", 2025, true, QDate(2025, 12, 23), QDate(2026, 1, 6), false, "X"},
    };
    for (const auto& c : cases) {
        // The middle field decides the kind: empty for a holiday, U in either case for vacation, a
        // date for a school holiday. Semicolons after the second belong to the name. With 2025,
        // 20231223 to 20240106 moves by two years at both ends, to 2026-01-06; setting both years
        // to 2025 would put the end before the start.
        const TExchangeEntry e = ParseLine(QString::fromUtf8(c.line), c.year);
        EXPECT_EQ(e.School, c.school) << c.line;
        if (c.school) {
            EXPECT_EQ(e.SchoolHoliday.First, c.first) << c.line;
            EXPECT_EQ(e.SchoolHoliday.Last, c.last) << c.line;
            EXPECT_EQ(e.SchoolHoliday.Name, QString::fromUtf8(c.name)) << c.line;
        } else {
            EXPECT_EQ(e.Holiday.Date, c.first) << c.line;
            EXPECT_EQ(e.Holiday.Vacation, c.vacation) << c.line;
            EXPECT_EQ(e.Holiday.Name, QString::fromUtf8(c.name)) << c.line;
        }
    }
    // These must be refused: a missing date, letters in it, missing separators, a leap day moved
    // into 2025, a period running backwards and an end date of seven digits. Only the first
    // element names std::pair; it fixes the type for the others.
    for (const auto& [line, year] : {std::pair{";U;", 0}, {"2024XX01;;A", 0}, {"20240501 Maifeiertag", 0}, {"20240501;Mai", 0},
                                     {"20240229;;Schalttag", 2025}, {"20240106;20231223;rückwärts", 0}, {"20240101;2024011;X", 0}})
        EXPECT_THROW(ParseLine(QString::fromUtf8(line), year), EConvertError) << line;
}

class Calendar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The session is connected before the seed is written; the tests reach the same database
        // through db and through Db().
        dm = ConnectTestSession(db);
        // Two holidays share 2024-01-01 to show the sorting, one lies in 2026 outside the tested
        // periods, and the first school holiday crosses the turn of the year.
        db.exec(QStringLiteral(
            "INSERT INTO feiertag (ft_date, ft_bez, ft_urlaub) VALUES ('2024-12-25', '1. Weihnachtstag', false),"
            " ('2024-12-27', 'Betriebsurlaub', true), ('2024-01-01', 'Zweiter', false), ('2024-01-01', 'erster', false),"
            " ('2026-01-01', 'außerhalb', false);"
            "INSERT INTO ferien (fte_anf, fte_end, fte_bez) VALUES ('2024-12-23', '2025-01-06', 'Weihnachtsferien'),"
            " ('2023-07-01', '2023-08-10', 'vorher');"));
    }
    TQorDatabase& Db() { return dm->GetQorDatabase(); }
    TestDatabase db;
    // Declared after db and so destroyed before it, which ends the session while its database
    // object still exists.
    std::unique_ptr<TDM1> dm;
};

TEST_F(Calendar, ExportBothVariantsByteForByte)
{
    const QDate from(2024, 1, 1), to(2025, 12, 31);
    const QList<THoliday> holidays = LoadHolidays(Db(), from, to);
    // Takes no period and so also brings the 2023 row; ExportLines drops it by the from and to it
    // is given.
    const QList<TSchoolHoliday> school = LoadSchoolHolidays(Db());
    // Sorted without case: "erster" before "Zweiter".
    EXPECT_EQ(ExportFileBytes(ExportLines(holidays, false, school, from, to)),
              QByteArray("20240101;;erster\r\n20240101;;Zweiter\r\n20241223;20250106;Weihnachtsferien\r\n20241225;;1. Weihnachtstag\r\n"));
    EXPECT_EQ(ExportText(ExportLines(holidays, true, school, from, to)),
              QStringLiteral("20240101;;erster\r\n20240101;;Zweiter\r\n20241223;20250106;Weihnachtsferien\r\n"
                             "20241225;;1. Weihnachtstag\r\n20241227;U;Betriebsurlaub\r\n"));
}

TEST_F(Calendar, SchoolHolidaysCarryTheirGroupingColumns)
{
    // The dates are built from the server's current year, so the expectation does not age.
    db.exec(QStringLiteral("INSERT INTO ferien (fte_anf, fte_end, fte_bez) VALUES (make_date(extract(year FROM current_date)::integer, 3, 1), "
                           "make_date(extract(year FROM current_date)::integer, 3, 9), 'heuer')"));
    const QString thisYear = QString::number(QDate::currentDate().year());
    // Past years first, marked with a minus, in the statement's own order.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT string_agg(year_old || ':' || old || ':' || year, ',') FROM (%1) q").arg(FerienSql())).toString(),
              QStringLiteral("-2023:true:2023,-2024:true:2024, %1:false:%1").arg(thisYear));
}

// The holiday dataset: a period or a year, the grouping columns, and a row it posts
// lands in feiertag and is read back with its computed columns.
TEST_F(Calendar, HolidayDatasetLoadsPeriodsAndPostsRows)
{
    TFeiertag ft;
    ft.Search(QDate(2024, 1, 1), QDate(2025, 12, 31));
    // The four seeded rows of 2024; the one in 2026 is outside the period.
    EXPECT_EQ(ft.RecordCount(), 4);
    EXPECT_EQ(ft.AsString(QStringLiteral("yearmonth_text")), QStringLiteral("2024 Januar"));
    EXPECT_EQ(ft.ParamByName(QStringLiteral("date_end")).Value().toDate(), QDate(2025, 12, 31));
    // Replaces the earlier period instead of narrowing it, otherwise nothing would be found.
    ft.SearchYear(2026);
    ASSERT_EQ(ft.RecordCount(), 1);
    EXPECT_EQ(ft.AsString(QStringLiteral("ft_bez")), QStringLiteral("außerhalb"));

    ft.Insert();
    ft.SetValue(QStringLiteral("ft_date"), QDate(2026, 5, 1));
    ft.SetValue(QStringLiteral("ft_bez"), QStringLiteral("Maifeiertag"));
    ft.SetValue(QStringLiteral("ft_urlaub"), false);
    ft.Post();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM feiertag WHERE ft_date = '2026-05-01' AND ft_bez = 'Maifeiertag'")), 1);
    // The test never set this column, so its value shows that the posted row was read again.
    EXPECT_EQ(ft.AsString(QStringLiteral("month_text")), QStringLiteral("Mai"));
    // Year times 100 plus month: 2026 * 100 + 5.
    EXPECT_EQ(ft.AsInteger(QStringLiteral("yearmonth")), 202605);
}

TEST_F(Calendar, ImportCollectsBadLinesAndGoesOn)
{
    // Empties both tables so that the counts below come from the import alone.
    db.exec(QStringLiteral("DELETE FROM feiertag; DELETE FROM ferien"));
    const QString tooLong = QStringLiteral("20240601;;") + QString(120, u'x'); // the server refuses the name
    // Mixes CR LF with a bare LF and adds an empty line and one of blanks. Those two count neither
    // as imported nor as failed.
    const QString text = QStringLiteral(";U;\r\n2024XX01;;A\r\n\r\n20240501;;Maifeiertag\n") + tooLong + QStringLiteral("\r\n  \r\n");
    const TImportResult r = ImportText(Db(), text);
    EXPECT_EQ(r.Imported, 1);
    // Failed lines are kept unchanged and in file order. The overlong name is a valid line that
    // fails only in the database, and the row imported before it must remain.
    EXPECT_EQ(r.FailedLines, (QStringList{QStringLiteral(";U;"), QStringLiteral("2024XX01;;A"), tooLong}));
    EXPECT_FALSE(r.FirstError.isEmpty());
    // The first error comes on top, then an empty line, then each failed line in quotation marks.
    EXPECT_EQ(r.ErrorText(), r.FirstError + QStringLiteral("\r\n\r\n\";U;\"\r\n\"2024XX01;;A\"\r\n\"") + tooLong + QStringLiteral("\"\r\n"));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM feiertag")), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ft_date || '|' || ft_bez || '|' || ft_urlaub FROM feiertag")).toString(),
              QStringLiteral("2024-05-01|Maifeiertag|false"));

    // Year replaced; a period across the turn of the year keeps its length; a code page
    // 1252 file reads.
    const TImportResult r2 = ImportText(Db(), DecodeExchangeBytes(QByteArray("20231223;20240106;X\r\n20230501;U;Gr\xFC\xDF" "e\r\n")), 2025);
    EXPECT_EQ(r2.Imported, 2) << r2.ErrorText().toStdString();
    // Without failures the text is empty, so it can serve as the test for success.
    EXPECT_TRUE(r2.ErrorText().isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT fte_anf || '..' || fte_end FROM ferien WHERE fte_bez = 'X'")).toString(),
              QStringLiteral("2025-12-23..2026-01-06"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ft_date || '|' || ft_urlaub FROM feiertag WHERE ft_bez = 'Grüße'")).toString(),
              QStringLiteral("2025-05-01|true"));
}

TEST_F(Calendar, CopiesCheckEveryDateFirstAndWriteAllOrNothing)
{
    // The 8.25 shows that ft_stu is copied along; the leap day has no counterpart in 2025 and must
    // stop the copy.
    db.exec(QStringLiteral("UPDATE feiertag SET ft_stu = 8.25 WHERE ft_bez = 'erster';"
                           "INSERT INTO feiertag (ft_date, ft_bez) VALUES ('2024-02-29', 'Schalttag')"));
    try {
        CopyPreviousYear(Db(), 2025);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Schalttag"))) << e.Message().toStdString();
    }
    // The other 2024 rows have valid dates in 2025, yet none may have been written.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM feiertag WHERE ft_date >= '2025-01-01' AND ft_date < '2026-01-01'")), 0);
    db.exec(QStringLiteral("DELETE FROM feiertag WHERE ft_bez = 'Schalttag'"));
    EXPECT_EQ(CopyPreviousYear(Db(), 2025), 4);
    // The "C" collation compares by code, so the upper-case Z comes before the lower-case e
    // whatever the server's locale. The dash stands for a missing ft_stu, since joining with NULL
    // would make the whole text NULL.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT string_agg(ft_date || ' ' || ft_bez || ' ' || coalesce(ft_stu::text, '-') || ' ' || ft_urlaub, ', ' "
                                       "ORDER BY ft_date, ft_bez COLLATE \"C\") FROM feiertag WHERE ft_date BETWEEN '2025-01-01' AND '2025-12-31'"))
                  .toString(),
              QStringLiteral("2025-01-01 Zweiter - false, 2025-01-01 erster 8.25 false, 2025-12-25 1. Weihnachtstag - false, "
                             "2025-12-27 Betriebsurlaub - true"));

    // School holidays: the chosen rows into a year; a 29 February among them stops all.
    db.exec(QStringLiteral("INSERT INTO ferien (fte_id, fte_anf, fte_end, fte_bez) VALUES (90, '2024-02-29', '2024-03-08', 'Winter')"));
    const int xmas = db.scalar(QStringLiteral("SELECT fte_id FROM ferien WHERE fte_bez = 'Weihnachtsferien'")).toInt();
    const int before = db.count(QStringLiteral("SELECT 1 FROM ferien"));
    // The valid row stands first in the list. An unchanged count therefore shows that it was not
    // written before the leap day was found.
    EXPECT_THROW(CopySchoolHolidays(Db(), {xmas, 90}, 2025), EConvertError);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM ferien")), before);
    EXPECT_EQ(CopySchoolHolidays(Db(), {xmas}, 2025), 1);
    // The target year applies to the start; the end falls in the year after it, as in the
    // original. The condition on fte_anf tells the copy from its source, which has the same name.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT fte_anf || '..' || fte_end FROM ferien WHERE fte_bez = 'Weihnachtsferien' AND fte_anf > '2025-01-01'"))
                  .toString(),
              QStringLiteral("2025-12-23..2026-01-06"));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM ferien")), before + 1);
}

} // namespace
