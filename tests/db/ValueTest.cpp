// Values through the data layer against the real server: what the server keeps comes
// back unchanged, and what the caller is told matches what the server kept.
#include "platform/query/PgQuery.h"
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <ctime>

namespace {

// Fixture for reading and writing values without streaming. The tests write through conn and query
// and mostly check through db or a cast to text on the server, so a mistake made alike in writing
// and reading does not cancel itself out. The members are destroyed in reverse order, the query
// before its connection and the connection before the database.
class PgValueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TPgConnectParams p;
        p.host = TestDatabase::host();
        p.port = TestDatabase::port();
        p.user = TestDatabase::user();
        p.database = db.name();
        conn.Open(p);
        query.SetConnection(&conn);
    }

    // First column of the first row as the server's own text. The callers cast to ::text in the
    // SQL, which leaves the formatting to the server.
    QString text(const QString& sql, const QVariantList& values = {}) { return conn.ExecuteRaw(sql, values).Text(0, 0); }

    TestDatabase db;
    TPgConnection conn;
    TPgQuery query;
};

// Sets the client's time zone for one scope; Qt and the C library read TZ afresh.
class ClientTimeZone
{
public:
    // Changes the environment of the whole process, not of one object. Local times built or
    // converted while it lives use this zone, so it has to exist before such values are made.
    explicit ClientTimeZone(const char* zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it worked out earlier, and tzset makes it read the changed
        // variable. The destructor calls it again for the same reason.
        tzset();
    }
    ~ClientTimeZone()
    {
        // qgetenv gives an empty array both for a missing and for an empty TZ, so both end up
        // unset.
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

// The value is compared as text in both directions, so it must be spelled as the server prints it
// for that type: 1.50 keeps its last zero under numeric(12,2), and 12300 is already a multiple of
// 100, as the scale of -2 demands.
const struct NumericCase {
    const char* type;
    const char* value;
} kNumerics[] = {
    {"numeric", "0.3"},
    {"numeric", "0.1"},
    {"numeric(38,10)", "12345678901234567890.1234567891"},
    {"numeric(38,10)", "-99999999999999999999.9999999999"},
    {"numeric(5,-2)", "12300"},
    {"numeric", "NaN"},
    {"numeric(12,2)", "1.50"},
    {"numeric", "0.000000000000000000000000000001"},
};

TEST_F(PgValueTest, NumericsRoundTripExactlyAsParametersAndThroughFields)
{
    // Column a has no precision or scale and so takes each case unrounded. The kind column is the
    // key by which a row is found again.
    db.exec(QStringLiteral("CREATE TABLE zahl (dbrid serial PRIMARY KEY, kind text, a numeric, b numeric(38,10))"));
    for (const NumericCase& c : kNumerics) {
        const QString type = QLatin1String(c.type);
        const QString value = QLatin1String(c.value);
        // Bound parameter, read back as the server's text and as our value.
        const std::optional<TDecimal> d = TDecimal::Parse(QStringView(value));
        // Must stop the test here, since d is dereferenced in the lines below.
        ASSERT_TRUE(d) << c.value;
        EXPECT_EQ(text(QStringLiteral("SELECT $1::%1::text").arg(type), {QVariant::fromValue(*d)}), value) << c.type;
        const TPgResult r = conn.ExecuteRaw(QStringLiteral("SELECT '%1'::%2").arg(value, type));
        // The other direction: the server's literal becomes a TDecimal, whose text must show the
        // same digits, trailing zeros included.
        EXPECT_EQ(r.Value(0, 0).value<TDecimal>().ToString(), value) << c.type;
        // Inlined into a text of several statements.
        const TPgResult inlined = conn.Execute(QStringLiteral("SELECT 1; SELECT :v::%1::text").arg(type), {{QStringLiteral("v"), QVariant::fromValue(*d)}});
        // Execute hands back the result of the last statement, so this is the value of :v and not
        // the 1 selected before it.
        EXPECT_EQ(inlined.Text(0, 0), value) << c.type;

        // Through a field: read as stored, written back unchanged.
        query.SetSQL(QStringLiteral("SELECT '%1'::%2 AS v").arg(value, type));
        query.Open();
        EXPECT_EQ(query.FieldByName(QStringLiteral("v"))->AsString(), value) << c.type;
        EXPECT_EQ(query.FieldByName(QStringLiteral("v"))->AsDecimal(), *d) << c.type;
        // Copied out as a QVariant before the query is closed and given other SQL, as the field
        // belongs to the result being closed.
        const QVariant read = query.FieldByName(QStringLiteral("v"))->Value();
        query.Close();
        query.SetSQL(QStringLiteral("SELECT dbrid, kind, a FROM zahl"));
        query.Open();
        query.Append();
        // Type and value together make the key, for example "numeric(12,2) 1.50", so the lookup
        // below finds one row.
        query.FieldByName(QStringLiteral("kind"))->SetAsString(type + u' ' + value);
        query.FieldByName(QStringLiteral("a"))->SetValue(read);
        query.Post();
        // Read after Post, when the field must still show the value unchanged.
        EXPECT_EQ(query.FieldByName(QStringLiteral("a"))->AsString(), value) << c.type;
        query.Close();
        EXPECT_EQ(text(QStringLiteral("SELECT a::text FROM zahl WHERE kind = $1"), {QVariant(type + u' ' + value)}), value) << c.type;
    }
    // Doubles as callers hand them in: the shortest exact text, not the binary expansion.
    EXPECT_EQ(text(QStringLiteral("SELECT $1::numeric::text"), {0.1}), QStringLiteral("0.1"));
    // Lists b as well, which the loop above left out, so both columns can be written through
    // fields.
    query.SetSQL(QStringLiteral("SELECT dbrid, kind, a, b FROM zahl"));
    query.Open();
    query.Append();
    query.FieldByName(QStringLiteral("kind"))->SetAsString(QStringLiteral("float"));
    // The double nearest to 0.3 is slightly below it. The column must get 0.3 and not the long
    // expansion.
    query.FieldByName(QStringLiteral("a"))->SetAsFloat(0.3);
    // 30 significant digits, far more than the 15 to 17 a double can carry, so the text must not
    // pass through a double on its way.
    query.FieldByName(QStringLiteral("b"))->SetAsString(QStringLiteral("12345678901234567890.1234567891"));
    query.Post();
    EXPECT_EQ(text(QStringLiteral("SELECT a::text || ' ' || b::text FROM zahl WHERE kind = 'float'")),
              QStringLiteral("0.3 12345678901234567890.1234567891"));
}

// The value is written as the server prints it in a session at UTC, hence the +00 on the
// timestamptz cases. The why text serves both as the kind of the row and as the message of a
// failed check.
const struct TimestampCase {
    const char* type;
    const char* value;
    const char* why;
} kTimestamps[] = {
    {"timestamp", "2024-03-31 02:30:00", "in the gap of summer time in Europe"},
    {"timestamp", "2024-11-03 01:30:00", "twice on the clock in New York"},
    {"timestamp", "2024-01-01 12:00:00.123456", "microseconds"},
    {"timestamp", "0044-03-15 12:00:00 BC", "before Christ"},
    {"timestamp", "10000-01-01 00:00:00", "year after 9999"},
    {"timestamp", "infinity", "infinity"},
    {"timestamp", "-infinity", "minus infinity"},
    {"timestamptz", "2024-03-31 01:30:00.000001+00", "instant with microseconds"},
    {"timestamptz", "0044-03-15 12:00:00+00 BC", "instant before Christ"},
    {"timestamptz", "12000-06-01 00:00:00+00", "instant after 9999"},
    {"timestamptz", "infinity", "instant infinity"},
};

TEST_F(PgValueTest, TimestampsRoundTripUnderEveryClientZone)
{
    // The server prints a timestamptz in the zone of the session, so without this the expected +00
    // texts would depend on its configuration.
    conn.ExecuteRaw(QStringLiteral("SET TimeZone = 'UTC'"));
    // w and i hold the originals, w2 and i2 the copies written back by the client.
    db.exec(QStringLiteral("CREATE TABLE zeit (dbrid serial PRIMARY KEY, kind text, w timestamp, i timestamptz,"
                           " w2 timestamp, i2 timestamptz)"));
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        ClientTimeZone tz(zone);
        // Emptied for each zone, so the rows match kTimestamps one to one again.
        db.exec(QStringLiteral("DELETE FROM zeit"));
        for (const TimestampCase& c : kTimestamps) {
            // Each case fills the column of its type and leaves the other null.
            const QString column = QLatin1String(c.type) == QLatin1String("timestamp") ? QStringLiteral("w") : QStringLiteral("i");
            // The texts are put between quotes as they are, so why and value must not contain a
            // quote themselves.
            db.exec(QStringLiteral("INSERT INTO zeit (kind, %1) VALUES ('%2', '%3')").arg(column, QLatin1String(c.why), QLatin1String(c.value)));
        }
        // dbrid rises with each insert, so this order is the order of kTimestamps, and the loop
        // below can step through rows and cases together.
        query.SetSQL(QStringLiteral("SELECT dbrid, kind, w, i, w2, i2 FROM zeit ORDER BY dbrid"));
        query.Open();
        // Stops the test on a different count, as rows and cases would no longer belong together.
        ASSERT_EQ(query.RecordCount(), int(std::size(kTimestamps)));
        for (const TimestampCase& c : kTimestamps) {
            const bool wall = QLatin1String(c.type) == QLatin1String("timestamp");
            TField* source = query.FieldByName(wall ? QStringLiteral("w") : QStringLiteral("i"));
            EXPECT_EQ(source->AsString(), QLatin1String(c.value)) << zone << ": " << c.why;
            // Written back through a field, compared on the server.
            query.Edit();
            // Passes the value itself and not its text, so this tests what Value holds, including
            // infinity and years a calendar type may not reach.
            query.FieldByName(wall ? QStringLiteral("w2") : QStringLiteral("i2"))->SetValue(source->Value());
            query.Post();
            query.Next();
        }
        query.Close();
        // IS DISTINCT FROM treats two nulls as equal, so the unused pair of columns does not
        // count, and a copy that stayed null does. With <> such a row would give null and go
        // unnoticed.
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM zeit WHERE w IS DISTINCT FROM w2 OR i IS DISTINCT FROM i2")), 0) << zone;
    }
    // A bound parameter of either meaning, read back as the server's text.
    const TTimestamp gap = *TTimestamp::WallClock(2024, 3, 31, qint64(2.5 * 3600) * 1000000);
    // 2.5 * 3600 is 9000 seconds, or 9000000000 microseconds after midnight, which is 02:30. The
    // cast to qint64 comes before the last multiplication because the product does not fit into 32
    // bits.
    EXPECT_EQ(text(QStringLiteral("SELECT $1::timestamp::text"), {QVariant::fromValue(gap)}), QStringLiteral("2024-03-31 02:30:00"));
    {
        // The zone must be set before the QDateTime below is built, as that is a local time.
        ClientTimeZone tz("Europe/Berlin");
        // A local time the zone skips is still the wall clock the caller wrote.
        EXPECT_EQ(text(QStringLiteral("SELECT $1::timestamp::text"), {QDateTime(QDate(2024, 3, 31), QTime(2, 30))}),
                  QStringLiteral("2024-03-31 02:30:00"));
    }
}

// A local QDateTime written into either kind of column, with the server's session at UTC:
// a timestamp keeps the wall clock, a timestamptz the instant the caller meant; a local
// time the zone skips cannot go into a timestamptz and is refused, naming the column.
TEST_F(PgValueTest, LocalTimesLandAtTheirInstantInTimestamptzAndAsWallClockInTimestamp)
{
    // With the session at UTC, a local time sent without its offset would land wrong by the
    // client's distance from UTC instead of matching by chance.
    conn.ExecuteRaw(QStringLiteral("SET TimeZone = 'UTC'"));
    // The server column is filled for the "now" values, as the clock to compare against.
    db.exec(QStringLiteral("CREATE TABLE ort (dbrid serial PRIMARY KEY, kind text, w timestamp, i timestamptz, server timestamptz)"));
    const struct {
        const char* zone;
        QDate gapDay; // a day whose 02:30 the zone skips
    } zones[] = {{"Europe/Berlin", QDate(2024, 3, 31)}, {"America/New_York", QDate(2024, 3, 10)}};
    for (const auto& z : zones) {
        // Set before the table of values below, whose QDateTimes are local times and take their
        // instant from this zone.
        ClientTimeZone tz(z.zone);
        const struct {
            const char* name;
            QDateTime value; // invalid: the current time
            // True for the time that does not exist in the zone. It has a wall clock but no
            // instant, so the two kinds of column treat it differently.
            bool skipped;
            QString wallClock; // as a timestamp column shows it
        } values[] = {
            {"summer", QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime), false, QStringLiteral("2024-07-01 12:00:00")},
            {"winter", QDateTime(QDate(2024, 1, 15), QTime(12, 0, 0, 250), Qt::LocalTime), false, QStringLiteral("2024-01-15 12:00:00.25")},
            {"now", QDateTime(), false, {}},
            {"skipped hour", QDateTime(z.gapDay, QTime(2, 30), Qt::LocalTime), true,
             z.gapDay.toString(Qt::ISODate) + QStringLiteral(" 02:30:00")},
        };
        for (const auto& v : values) {
            for (const char* column : {"w", "i"}) {
                const bool instant = QLatin1String(column) == QLatin1String("i");
                // Zone, name and column make the key of the row, such as "Europe/Berlin summer w",
                // so later queries find exactly the row of this pass.
                const QString kind = QStringLiteral("%1 %2 %3").arg(QLatin1String(z.zone), QLatin1String(v.name), QLatin1String(column));
                SCOPED_TRACE(kind.toStdString());
                // Asks for the date and not for isValid(), because a skipped local time may count
                // as invalid and still carries its date. With isValid() it could be taken for the
                // "now" case.
                const bool now = !v.value.date().isValid();
                if (now) {
                    // As a bound parameter, beside the server's own clock.
                    conn.Execute(QStringLiteral("INSERT INTO ort (kind, %1, server) VALUES (:k, :v, now())").arg(QLatin1String(column)),
                                 {{QStringLiteral("k"), kind}, {QStringLiteral("v"), QDateTime::currentDateTime()}});
                    // Up to a minute may lie between the two clocks, while a zone mistake would
                    // show as hours. For the timestamp column the server's instant is first turned
                    // into the wall clock of the client's zone.
                    const QString drift = instant
                        ? QStringLiteral("SELECT abs(extract(epoch FROM i - server)) < 60 FROM ort WHERE kind = '%1'").arg(kind)
                        : QStringLiteral("SELECT abs(extract(epoch FROM w - (server AT TIME ZONE '%1'))) < 60 FROM ort WHERE kind = '%2'")
                              .arg(QLatin1String(z.zone), kind);
                    EXPECT_EQ(db.scalar(drift).toString(), QStringLiteral("t"));
                    continue;
                }
                // Through a field of the dataset.
                query.SetSQL(QStringLiteral("SELECT dbrid, kind, w, i FROM ort"));
                query.Open();
                query.Append();
                query.FieldByName(QStringLiteral("kind"))->SetAsString(kind);
                query.FieldByName(QLatin1String(column))->SetAsDateTime(v.value);
                // The timestamp column takes the skipped time as the wall clock 02:30 and goes on
                // to the normal path; for the timestamptz there is no instant to store.
                if (v.skipped && instant) {
                    try {
                        // The refusal is expected here and not when the field is set.
                        query.Post();
                        ADD_FAILURE() << "a skipped local time was stored";
                    } catch (const EConvertError& e) {
                        EXPECT_TRUE(e.Message().contains(QStringLiteral("Spalte i"))) << e.Message().toStdString();
                    }
                    // The appended row is still pending after the failed Post and has to be given
                    // up before the query closes.
                    query.Cancel();
                    query.Close();
                    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM ort WHERE kind = '%1'").arg(kind)), 0);
                    continue;
                }
                query.Post();
                query.Close();
                if (instant) {
                    // Seconds since 1970 times 1000, the unit of toMSecsSinceEpoch. Noon on
                    // 2024-07-01 in Berlin is 10:00 UTC, so i must hold 1719828000000. Comparing
                    // numbers keeps the zone of the printing session out of it.
                    EXPECT_EQ(db.scalar(QStringLiteral("SELECT (extract(epoch FROM i) * 1000)::bigint FROM ort WHERE kind = '%1'").arg(kind))
                                  .toLongLong(),
                              v.value.toMSecsSinceEpoch());
                } else {
                    // The server drops trailing zeros of the fraction, so the 250 milliseconds of
                    // the winter value show as .25.
                    EXPECT_EQ(db.scalar(QStringLiteral("SELECT w::text FROM ort WHERE kind = '%1'").arg(kind)).toString(), v.wallClock);
                }
                // The same value as a bound parameter.
                if (!v.skipped) {
                    const QString type = instant ? QStringLiteral("timestamptz") : QStringLiteral("timestamp");
                    const QString sent = text(QStringLiteral("SELECT $1::%1::text").arg(type), {v.value});
                    const QString stored = db.scalar(QStringLiteral("SELECT %1::text FROM ort WHERE kind = '%2'").arg(QLatin1String(column), kind)).toString();
                    // The field and the bound parameter are two ways into the server and must
                    // agree on the meaning of the same QDateTime.
                    EXPECT_EQ(sent, stored);
                }
            }
        }
    }
}

// Values whose text is easy to get wrong: shown as the server shows them, sent back as the
// same value, and copied through a field unchanged.
TEST_F(PgValueTest, EdgeValuesShowAsTheServerDoesAndRoundTrip)
{
    // Each value is spelled as the server prints it, which also pins down when a float8 changes to
    // an exponent: 0.0001 and 123456789012345 are written out, 1.5e-05 and 1e+15 are not. 1e-320
    // lies below the smallest normal double.
    const struct {
        const char* type;
        const char* value;
    } cases[] = {
        {"date", "10000-01-01"}, {"date", "4713-11-24 BC"}, {"date", "0001-01-01 BC"}, {"date", "2024-02-29"},
        {"float8", "-0"},        {"float8", "NaN"},         {"float8", "Infinity"},      {"float8", "-Infinity"},
        {"float8", "1e-320"},    {"float8", "0.1"},         {"float8", "1e+20"},         {"float8", "0.0001"},
        {"float8", "1.5e-05"},   {"float8", "123456789012345"}, {"float8", "1e+15"},     {"float8", "-2.5"},
    };
    db.exec(QStringLiteral("CREATE TABLE rand (dbrid serial PRIMARY KEY, kind text, d date, f float8)"));
    for (const auto& c : cases) {
        const QString type = QLatin1String(c.type);
        const QString value = QLatin1String(c.value);
        const QString column = type == QLatin1String("date") ? QStringLiteral("d") : QStringLiteral("f");
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        query.SetSQL(QStringLiteral("SELECT '%1'::%2 AS v").arg(value, type));
        query.Open();
        TField* field = query.FieldByName(QStringLiteral("v"));
        EXPECT_EQ(field->AsString(), value);
        // Taken before the edit, so the later steps send what was read from the server and not
        // what was parsed from text.
        const QVariant read = field->Value();
        // The text typed back gives the same value (NaN equals itself here, -0 keeps its sign).
        query.Edit();
        // Goes from value to text and back to a value, so the check below fails if formatting and
        // parsing disagree.
        field->SetAsString(field->AsString());
        EXPECT_EQ(field->AsString(), value);
        // Given up and not posted: the query selects a bare literal, so there is no table to write
        // to.
        query.Cancel();
        query.Close();
        // As a bound parameter.
        EXPECT_EQ(text(QStringLiteral("SELECT $1::%1::text").arg(type), {read}), value);
        // Copied into a table through a field.
        query.SetSQL(QStringLiteral("SELECT dbrid, kind, d, f FROM rand"));
        query.Open();
        query.Append();
        query.FieldByName(QStringLiteral("kind"))->SetAsString(value);
        query.FieldByName(column)->SetValue(read);
        query.Post();
        query.Close();
        // The row is found by the value alone, so a value must not appear twice in the list, not
        // even under different types.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT %1::text FROM rand WHERE kind = '%2'").arg(column, value)).toString(), value);
    }
}

TEST_F(PgValueTest, DateTheClientCannotHoldIsRefusedNamingTheColumn)
{
    // The statement itself succeeds, as the server knows an infinite date. The refusal is due when
    // that column is read, and the other two columns of the same row must stay readable.
    const TPgResult r = conn.ExecuteRaw(QStringLiteral("SELECT 'infinity'::date AS liefertermin, '0044-03-15 BC'::date AS alt, '10000-01-01'::date AS fern"));
    try {
        r.Value(0, 0);
        ADD_FAILURE() << "infinity read as a date";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("liefertermin"))) << e.Message().toStdString();
    }
    // QDate has no year 0 and counts 1 BC as -1, so 44 BC is -44. The last check sends the same
    // date the other way.
    EXPECT_EQ(r.Value(0, 1).toDate(), QDate(-44, 3, 15));
    EXPECT_EQ(r.Value(0, 2).toDate(), QDate(10000, 1, 1));
    EXPECT_EQ(text(QStringLiteral("SELECT $1::date::text"), {QDate(-44, 3, 15)}), QStringLiteral("0044-03-15 BC"));
}

// A row the client cannot read back after the server wrote it: the write is undone and
// raised, so nothing is reported failed that the server kept.
TEST_F(PgValueTest, PostWhoseReturnedRowCannotBeReadLeavesTheTableUnchanged)
{
    // The trigger changes the row before it is stored: a note of 'kaputt' turns tag into infinity.
    // The server accepts that write, and the trouble starts when the client reads the returned
    // row. The row 'heil' is there for the update below.
    db.exec(QStringLiteral(
        "CREATE TABLE termin (dbrid serial PRIMARY KEY, note text, tag date);"
        "CREATE FUNCTION kaputt() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN IF NEW.note = 'kaputt' THEN NEW.tag := 'infinity'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER termin_kaputt BEFORE INSERT OR UPDATE ON termin FOR EACH ROW EXECUTE FUNCTION kaputt();"
        "INSERT INTO termin (note, tag) VALUES ('heil', '2024-01-01')"));
    query.SetSQL(QStringLiteral("SELECT dbrid, note, tag FROM termin ORDER BY dbrid"));
    // Runs once with each Post on its own and once inside the caller's transaction. There the
    // failed write must be undone alone: the second Post and the Commit need the transaction to be
    // still usable.
    for (const bool inTransaction : {false, true}) {
        query.Open();
        if (inTransaction)
            conn.BeginTransaction();
        query.Append();
        query.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("kaputt"));
        EXPECT_THROW(query.Post(), EConvertError);
        // Ends the failed append, so that First and Edit can move on to the existing row.
        query.Cancel();
        query.First();
        query.Edit();
        query.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("kaputt"));
        // The same failure on the way of an update, where the row to be restored already existed.
        EXPECT_THROW(query.Post(), EConvertError);
        query.Cancel();
        if (inTransaction)
            conn.Commit();
        query.Close();
        // One row shows that the insert was undone; the note checked next shows the same for the
        // update.
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM termin")), 1) << inTransaction;
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT note FROM termin")).toString(), QStringLiteral("heil")) << inTransaction;
    }
}

// Text the server cannot store (a NUL character, half a surrogate pair that UTF-8 has no
// form for) is refused by every way into the server before anything is sent.
TEST_F(PgValueTest, NulOrHalfASurrogatePairIsRefusedBeforeAnythingIsSent)
{
    db.exec(QStringLiteral("CREATE TABLE notiz (dbrid serial PRIMARY KEY, t text)"));
    // The lambdas below capture this by reference, so assigning a new text in the loop feeds it to
    // each path without building the table again.
    QString nul;
    const struct {
        const char* path;
        std::function<void()> action;
    } paths[] = {
        {"bound parameter", [&] { conn.Execute(QStringLiteral("INSERT INTO notiz (t) VALUES (:t)"), {{QStringLiteral("t"), nul}}); }},
        {"inlined parameter", [&] { conn.Execute(QStringLiteral("INSERT INTO notiz (t) VALUES ('x'); INSERT INTO notiz (t) VALUES (:t)"), {{QStringLiteral("t"), nul}}); }},
        {"raw parameter", [&] { conn.ExecuteRaw(QStringLiteral("INSERT INTO notiz (t) VALUES ($1)"), {nul}); }},
        {"macro", [&] { conn.Execute(QStringLiteral("INSERT INTO notiz (t) VALUES (&m)"), {}, {{QStringLiteral("m"), QVariant(u'\'' + nul + u'\'')}}); }},
        {"escaped literal", [&] { conn.EscapeString(nul); }},
        {"sql text", [&] { conn.Execute(QStringLiteral("INSERT INTO notiz (t) VALUES ('") + nul + QStringLiteral("')")); }},
        {"field", [&] {
             query.SetSQL(QStringLiteral("SELECT dbrid, t FROM notiz"));
             query.Open();
             query.Append();
             query.FieldByName(QStringLiteral("t"))->SetAsString(nul);
             try {
                 query.Post();
             } catch (...) {
                 // Gives up the pending row and closes, so the next text can set the SQL and open
                 // again. The exception is then passed on for EXPECT_THROW to see.
                 query.Cancel();
                 query.Close();
                 throw;
             }
         }},
    };
    // A NUL in the middle, a high surrogate followed by a letter, a low surrogate at the end, and
    // a pair in the wrong order. 0xD83D followed by 0xDE00 would be the valid character U+1F600.
    const QString bad[] = {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"),
                           QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("cd"),
                           QStringLiteral("ab") + QChar(0xDE00), QString(QChar(0xDE00)) + QChar(0xD83D)};
    for (const QString& text : bad) {
        nul = text;
        for (const auto& p : paths) {
            // Prints the length, since the text itself holds characters that do not print.
            EXPECT_THROW(p.action(), EConvertError) << p.path << " " << text.size();
            // Also catches a partly sent text: the inlined path starts with an INSERT of 'x' that
            // is valid by itself and would leave a row.
            EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM notiz")), 0) << p.path;
        }
    }
    // A whole pair is a character like any other.
    conn.Execute(QStringLiteral("INSERT INTO notiz (t) VALUES (:t)"), {{QStringLiteral("t"), QStringLiteral("a\U0001F600b")}});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT t FROM notiz")).toString(), QStringLiteral("a\U0001F600b"));
}

TEST_F(PgValueTest, CommitRaisesUnlessItCommitted)
{
    db.exec(QStringLiteral("CREATE TABLE buchung (n int)"));
    // The caller's own SQL ended the transaction: the work is gone, and Commit says so.
    conn.BeginTransaction();
    conn.Execute(QStringLiteral("INSERT INTO buchung VALUES (1)"));
    // Sent as ordinary SQL, so the transaction ends without a call to Rollback or Commit of the
    // connection class.
    conn.Execute(QStringLiteral("ROLLBACK"));
    // PostgreSQL answers a COMMIT outside a transaction with a warning and not an error, so Commit
    // cannot rely on the server to raise this.
    EXPECT_THROW(conn.Commit(), EPgError);
    // No transaction at all.
    EXPECT_THROW(conn.Commit(), EPgError);
    // A real one.
    conn.BeginTransaction();
    conn.Execute(QStringLiteral("INSERT INTO buchung VALUES (2)"));
    EXPECT_NO_THROW(conn.Commit());
    // The 1 went with the ROLLBACK, so the 2 of the real transaction stands alone.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT string_agg(n::text, ',') FROM buchung")).toString(), QStringLiteral("2"));
}

TEST_F(PgValueTest, ErrorPositionCountsCharactersAsTheCallerDoes)
{
    const struct {
        QString sql;
        // The unknown column name at which the server must stop; its place in sql is the expected
        // position.
        QString marker;
    } cases[] = {
        {QStringLiteral("SELECT 'abc', nichtda"), QStringLiteral("nichtda")},
        {QStringLiteral("SELECT '\U0001F600\U0001F600', nichtda"), QStringLiteral("nichtda")},
        {QStringLiteral("SELECT '\U0001F600' /* \U0001F4A9 */, :p::int, nichtda"), QStringLiteral("nichtda")},
    };
    for (const auto& c : cases) {
        try {
            // p is passed for each text, although the last one alone uses it, so a parameter
            // without a placeholder must be accepted.
            conn.Execute(c.sql, {{QStringLiteral("p"), 1}});
            ADD_FAILURE() << "no error";
        } catch (const EPgError& e) {
            // indexOf counts UTF-16 units from 0 and Position from 1. The server counts an emoji
            // as one character, QString as two units: in the second text nichtda is character 14
            // for the server but unit 16 for the caller. In the third the place must also hold
            // with a :p before it, whatever form the parameter is sent in.
            EXPECT_EQ(e.Position(), c.sql.indexOf(c.marker) + 1) << c.sql.toStdString();
        }
    }
}

} // namespace
