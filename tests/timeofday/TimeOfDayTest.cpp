// Times of day keep every microsecond, 24:00:00 and the offset of a timetz on their way
// from the server through a dataset, the formatter and the editors back to the server,
// in copies, parameters, sorting, searching and filters.
#include "platform/data/ClientDataSet.h"
#include "platform/grid/GridValueText.h"
#include "platform/query/PgQuery.h"
#include "platform/widgets/DateEdit.h"
#include "tests/support/TestDatabase.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Switches the default locale for one scope. saved is built before the constructor body runs, and
// a default-constructed QLocale takes the default of that moment, so it holds the locale from
// before the switch and the destructor can put it back.
struct TLocaleGuard
{
    QLocale saved;
    explicit TLocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleGuard() { QLocale::setDefault(saved); }
};

// Wraps a parsed time in a variant. A text that does not parse is reported as a failure, but the
// test goes on with a default value, because a function with a result cannot use the ASSERT
// macros.
QVariant Tod(const char* text)
{
    const std::optional<TTimeOfDay> t = TTimeOfDay::Parse(std::string_view(text));
    EXPECT_TRUE(t) << text;
    return QVariant::fromValue(t.value_or(TTimeOfDay()));
}

// Opens conn on the database of this one test: server, port and user are shared by the test
// databases, and the name alone picks the right one.
void Connect(TPgConnection& conn, const TestDatabase& db)
{
    TPgConnectParams p;
    p.host = TestDatabase::host();
    p.port = TestDatabase::port();
    p.user = TestDatabase::user();
    p.database = db.name();
    conn.Open(p);
}

TEST(TimeOfDayTest, TextFormsReadAndWriteExactly)
{
    struct TCase
    {
        const char* text;
        qint64 micros;
        std::optional<int> offset;
        const char* written; // nullptr: as given
    };
    // The microseconds count from midnight without regard to the offset: 7:05 is 425 minutes,
    // 25500 seconds, so 25500000000. Offsets are seconds east of UTC, so -03:30 gives -12600.
    // Where written is set, the output differs from the input: hours get two digits, seconds are
    // added and trailing zeros of the fraction go.
    const TCase cases[] = {
        {"00:00:00", 0, std::nullopt, nullptr},
        {"23:59:59.999999", 86399999999, std::nullopt, nullptr},
        {"12:00:00.000001", 43200000001, std::nullopt, nullptr},
        {"24:00:00", 86400000000, std::nullopt, nullptr},
        {"7:05", 25500000000, std::nullopt, "07:05:00"},
        {"08:30:00.250", 30600250000, std::nullopt, "08:30:00.25"},
        {"12:00:00+02", 43200000000, 7200, nullptr},
        {"23:59:59.999999-03:30", 86399999999, -12600, nullptr},
        {"00:00:00+15:59:59", 0, 57599, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TTimeOfDay> t = TTimeOfDay::Parse(std::string_view(c.text));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->MicrosOfDay(), c.micros);
        EXPECT_EQ(t->HasOffset(), c.offset.has_value());
        // A time without an offset reports 0 seconds, the same as +00 would, so HasOffset is
        // checked separately to tell the two apart.
        EXPECT_EQ(t->OffsetSeconds(), c.offset.value_or(0));
        EXPECT_EQ(t->ToStdString(), std::string(c.written ? c.written : c.text));
        EXPECT_EQ(TTimeOfDay::Parse(t->ToStdString()), t);
    }
    // Each text breaks one rule: a microsecond past 24:00:00, an hour, minute or second out of
    // range, a seventh fraction digit, an hour with no minutes, an offset of 16 hours where
    // 15:59:59 still fits, trailing words, and no text.
    for (const char* bad : {"24:00:00.000001", "25:00", "12:60", "12:00:60", "12:00:00.1234567", "12", "12:00:00+16",
                            "12:00 Uhr", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TTimeOfDay::Parse(std::string_view(bad)));
    }
    // QTime holds milliseconds only and no 24:00:00.
    EXPECT_EQ(Tod("23:59:59.999999").value<TTimeOfDay>().ToTime(), QTime(23, 59, 59, 999));
    EXPECT_FALSE(Tod("24:00:00").value<TTimeOfDay>().ToTime().isValid());
}

// The server reads every value back as it was written, and orders and equates time and
// timetz values exactly as TTimeOfDay does.
TEST(TimeOfDayTest, ServerAgreesOnTextOrderAndEquality)
{
    TestDatabase db;
    const QStringList times{QStringLiteral("12:00:00.000001"), QStringLiteral("12:00:00"), QStringLiteral("24:00:00"),
                            QStringLiteral("00:00:00"), QStringLiteral("23:59:59.999999"), QStringLiteral("11:59:59.999999")};
    // The first three are all 10:00 UTC with different offsets, so order and equality must treat
    // such a tie as the server does. Local time alone would mislead: 09:59:59.999999-00:00:01 is
    // 10:00:00.999999 UTC and comes after 10:00:00.000001+00, while 00:00:00+15:59:59 falls on the
    // day before in UTC and sorts first.
    const QStringList zoned{QStringLiteral("12:00:00+02"), QStringLiteral("11:00:00+01"), QStringLiteral("10:00:00+00"),
                            QStringLiteral("10:00:00.000001+00"), QStringLiteral("09:59:59.999999-00:00:01"),
                            QStringLiteral("23:00:00-05:30"), QStringLiteral("00:00:00+15:59:59")};
    for (const auto& [type, values] : {std::pair{QStringLiteral("time"), times}, std::pair{QStringLiteral("timetz"), zoned}}) {
        SCOPED_TRACE(type.toStdString());
        // Both rounds share one database, so the table is dropped first and made again with the
        // other type.
        db.exec(QStringLiteral("DROP TABLE IF EXISTS v; CREATE TABLE v (i int, t %1)").arg(type));
        for (int i = 0; i < values.size(); ++i)
            db.exec(QStringLiteral("INSERT INTO v VALUES (%1, '%2')").arg(i).arg(values[i]));
        TPgConnection conn;
        Connect(conn, db);
        TPgQuery q;
        q.SetConnection(&conn);
        // The column shown carries the server's own text of the value, against which the client's
        // formatting is compared. Sorting by i after t fixes the order of rows whose times are
        // equal.
        q.SetSQL(QStringLiteral("SELECT i, t, t::text AS shown FROM v ORDER BY t, i"));
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("t"))->DataType(), ftTime);
        std::vector<TTimeOfDay> read;
        for (q.First(); !q.Eof(); q.Next()) {
            const TTimeOfDay t = q.FieldByName(QStringLiteral("t"))->AsTimeOfDay();
            EXPECT_EQ(t.ToString(), q.FieldByName(QStringLiteral("shown"))->AsString());
            EXPECT_EQ(q.FieldByName(QStringLiteral("t"))->AsString(), q.FieldByName(QStringLiteral("shown"))->AsString());
            read.push_back(t);
        }
        ASSERT_EQ(read.size(), size_t(values.size()));
        EXPECT_TRUE(std::is_sorted(read.begin(), read.end())); // the server's order is ours
        // Compares each value with each, itself included, which makes 36 pairs for time and 49 for
        // timetz. The server decides every pair on the client's own text, so a wrong equality and
        // a wrong difference both show up.
        for (size_t a = 0; a < read.size(); ++a)
            for (size_t b = 0; b < read.size(); ++b) {
                const bool serverEqual = db.scalar(QStringLiteral("SELECT '%1'::%3 = '%2'::%3")
                                                       .arg(read[a].ToString(), read[b].ToString(), type))
                                             .toString()
                                         == QLatin1String("t");
                EXPECT_EQ(read[a] == read[b], serverEqual) << read[a].ToStdString() << " " << read[b].ToStdString();
            }
    }
}

// Database -> dataset -> display and editors -> parse -> post -> database, in German and
// in the C locale; the value also goes out as a bound parameter.
TEST(TimeOfDayTest, RoundTripThroughDisplayEditorsAndPost)
{
    // The display text can differ from the stored one: 08:15:30.5 is shown as 08:15:30.500,
    // whereas the server writes a single digit.
    struct TCase
    {
        const char* type;
        const char* stored;
        const char* display;
    };
    const TCase cases[] = {
        {"time", "00:00:00", "00:00:00"},
        {"time", "23:59:59.999999", "23:59:59.999999"},
        {"time", "12:00:00.000001", "12:00:00.000001"},
        {"time", "08:15:30.5", "08:15:30.500"},
        {"time", "24:00:00", "24:00:00"},
        {"timetz", "23:59:59.999999+02", "23:59:59.999999+02"},
        {"timetz", "12:00:00.000001-05:30", "12:00:00.000001-05:30"},
    };
    for (const char* localeName : {"de_DE", "C"}) {
        // The default locale is switched as well, because TDateEdit is called below without a
        // locale argument.
        TLocaleGuard guard{QLocale(QString::fromLatin1(localeName))};
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(localeName) + " " + c.type + " " + c.stored);
            TestDatabase db;
            db.exec(QStringLiteral("CREATE TABLE t (dbrid serial PRIMARY KEY, orig %1, copy %1)").arg(QLatin1String(c.type)));
            db.exec(QStringLiteral("INSERT INTO t (orig) VALUES ('%1')").arg(QLatin1String(c.stored)));
            // The server's own text is the yardstick for the rest of the round.
            const QString serverText = db.scalar(QStringLiteral("SELECT orig::text FROM t")).toString();
            TPgConnection conn;
            Connect(conn, db);
            TPgQuery q;
            q.SetConnection(&conn);
            q.SetSQL(QStringLiteral("SELECT dbrid, orig, copy FROM t"));
            // The updating table is named before the query opens; the edit further down is posted
            // to it.
            q.SetUpdatingTable(QStringLiteral("t"));
            q.Open();
            TField* orig = q.FieldByName(QStringLiteral("orig"));
            const QVariant value = orig->Value();
            // A QTime here would already have lost the microseconds and 24:00:00, and the
            // comparisons below would then prove nothing, so the round stops.
            ASSERT_EQ(value.metaType(), QMetaType::fromType<TTimeOfDay>());
            EXPECT_EQ(orig->AsString(), serverText);

            // The grid's formatter: every fraction shown, the editor's text reads back.
            const QString shown =
                GridValueText::Display(value, ftTime, TGridNumberFormatSettings::FromLocale(QLocale()), QLocale());
            EXPECT_EQ(shown, QLatin1String(c.display));
            const QString editText = GridValueText::EditText(value, ftTime, QLocale());
            const std::optional<QVariant> parsed = GridValueText::Parse(editText, ftTime, QLocale());
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->metaType(), value.metaType());
            EXPECT_EQ(*parsed, value);
            // A typed decimal comma reads as the point.
            if (editText.contains(u'.')) {
                // Whole seconds such as 24:00:00 have no point to replace and skip this step.
                EXPECT_EQ(GridValueText::Parse(QString(editText).replace(u'.', u','), ftTime, QLocale()), value);
            }

            // The time editor of forms and cells: the exact value in its text, read back.
            for (const bool seconds : {false, true}) {
                // The value has to survive with seconds switched off too: 23:59:59.999999 must not
                // be cut to 23:59 in the text.
                const QString text = TDateEdit::FormatValue(value, TDateEdit::dkTime, seconds);
                bool ok = false;
                EXPECT_EQ(TDateEdit::ParseText(text, TDateEdit::dkTime, ok), value) << text.toStdString();
                EXPECT_TRUE(ok);
            }

            q.Edit();
            // Stores the value that came back from the editor's text, not the one read from the
            // server, so the post completes the whole round trip.
            q.FieldByName(QStringLiteral("copy"))->SetValue(*parsed);
            q.Post();
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT copy::text FROM t")).toString(), serverText);
            // The text comparison above proves the same digits and offset; this one lets the
            // server confirm that both columns are equal as values.
            EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM t WHERE copy = orig")), 1);

            // As a bound parameter and as an inlined literal of a multi-statement text.
            TPgQuery param;
            param.SetConnection(&conn);
            // The parameter name is followed directly by a cast, so :v has to be told apart from
            // the two colons after it. The outer cast makes the server return its own text.
            param.SetSQL(QStringLiteral("SELECT (:v::%1)::text AS back").arg(QLatin1String(c.type)));
            param.ParamByName(QStringLiteral("v")).SetValue(value);
            param.Open();
            EXPECT_EQ(param.FieldByName(QStringLiteral("back"))->AsString(), serverText);
        }
    }
}

// A copy of the rows (into a client dataset, and field by field into another table)
// keeps every microsecond.
TEST(TimeOfDayTest, CopiesKeepMicroseconds)
{
    TestDatabase db;
    db.exec(QStringLiteral("CREATE TABLE src (dbrid serial PRIMARY KEY, t time, tz timetz);"
                           "CREATE TABLE dst (dbrid serial PRIMARY KEY, t time, tz timetz);"
                           "INSERT INTO src (t, tz) VALUES ('23:59:59.999999', '23:59:59.999999+01'),"
                           " ('12:00:00.000001', '00:00:00.000001-08'), ('24:00:00', NULL)"));
    TPgConnection conn;
    Connect(conn, db);
    TPgQuery src;
    src.SetConnection(&conn);
    src.SetSQL(QStringLiteral("SELECT t, tz FROM src ORDER BY dbrid"));
    src.Open();

    TClientDataSet copy;
    // From here on the values come from the client dataset, so the loss of a microsecond in either
    // copy would reach dst.
    copy.LoadFromDataSet(src);
    TPgQuery dst;
    dst.SetConnection(&conn);
    dst.SetSQL(QStringLiteral("SELECT dbrid, t, tz FROM dst"));
    dst.SetUpdatingTable(QStringLiteral("dst"));
    dst.Open();
    for (copy.First(); !copy.Eof(); copy.Next()) {
        // dbrid is left to the serial column. Rows are appended in the order of src, so both
        // tables number them 1 to 3 and the join on dbrid below pairs the right ones.
        dst.Append();
        dst.FieldByName(QStringLiteral("t"))->SetValue(copy.FieldByName(QStringLiteral("t"))->Value());
        dst.FieldByName(QStringLiteral("tz"))->SetValue(copy.FieldByName(QStringLiteral("tz"))->Value());
        dst.Post();
    }
    // concat_ws leaves out NULL arguments, which is why the third row reads 24:00:00 without a
    // slash.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT string_agg(concat_ws('/', t, tz), ' ' ORDER BY dbrid) FROM dst")).toString(),
              QStringLiteral("23:59:59.999999/23:59:59.999999+01 12:00:00.000001/00:00:00.000001-08 24:00:00"));
    // The third row has a NULL tz on both sides. A plain = would yield NULL there and the count
    // would be 2.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM src JOIN dst USING (dbrid)"
                                      " WHERE src.t = dst.t AND src.tz IS NOT DISTINCT FROM dst.tz")),
              3);
}

// Sorting, key search and filters tell values a microsecond apart.
TEST(TimeOfDayTest, SortLocateAndFilterToTheMicrosecond)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("t"), ftTime);
    cds.CreateDataSet();
    // Two pairs differ by one microsecond: ids 1 and 3, and ids 0 and 4. Compared in milliseconds
    // each pair would tie and could come out in insertion order.
    const char* values[] = {"23:59:59.999999", "12:00:00.000001", "24:00:00", "12:00:00", "23:59:59.999998"};
    for (int i = 0; i < 5; ++i) {
        cds.Append();
        cds.FieldByName(QStringLiteral("id"))->SetAsInteger(i);
        cds.FieldByName(QStringLiteral("t"))->SetAsString(QString::fromLatin1(values[i]));
        cds.Post();
    }
    // Walks the rows in the current index and filter and returns their ids. It leaves the cursor
    // at the end, so the Locate calls after it must find rows that lie before the cursor.
    auto ids = [&cds] {
        QList<int> out;
        for (cds.First(); !cds.Eof(); cds.Next())
            out.append(cds.FieldByName(QStringLiteral("id"))->AsInteger());
        return out;
    };
    cds.SetIndexFieldNames(QStringLiteral("t"));
    EXPECT_EQ(ids(), (QList<int>{3, 1, 4, 0, 2}));

    // The key may be a text or a time value: the text finds id 1, the variant below finds id 4. A
    // key one microsecond off finds no row instead of the nearest one.
    EXPECT_TRUE(cds.Locate(QStringLiteral("t"), QStringLiteral("12:00:00.000001")));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 1);
    EXPECT_TRUE(cds.Locate(QStringLiteral("t"), Tod("23:59:59.999998")));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("id"))->AsInteger(), 4);
    EXPECT_FALSE(cds.Locate(QStringLiteral("t"), QStringLiteral("12:00:00.000002")));

    // The comparison is strict, so id 4, which equals the bound, drops out and ids 0 and 2 remain
    // in index order. Later filter texts take effect while filtering stays on.
    cds.SetFilter(QStringLiteral("t > '23:59:59.999998'"));
    cds.SetFiltered(true);
    EXPECT_EQ(ids(), (QList<int>{0, 2}));
    cds.SetFilter(QStringLiteral("t = '12:00:00.000001'"));
    EXPECT_EQ(ids(), (QList<int>{1}));
    cds.SetFilter(QStringLiteral("t < '12:00:00.000001'"));
    EXPECT_EQ(ids(), (QList<int>{3}));
}

} // namespace
