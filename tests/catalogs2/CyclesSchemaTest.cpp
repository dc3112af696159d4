// Recurring executions in the database: the interval and target lists, the source of a
// cycle as the view resolves it, the first date of a new cycle, the execution of due
// cycles (catching up, lead time, end of period, once) and the manual execution.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Tests the cycle logic where it lives, in SQL functions, a view and table rules, without any
// client class. Most tests insert a row through Cycle, let exeCycles or cycles__execute__manual
// work on it and read the result back. Dates gives that result in days relative to today, so the
// expectations hold on whatever day the test runs. A cycle points to its source by key and row
// number, and the sources are defined in the seed.
class CyclesSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The source table vertrag is created here with one live and one deleted row. The three
        // sources are a usable one, one whose table does not exist and one whose table name
        // contains a quotation mark and SQL.
        db.exec(QStringLiteral(
            "CREATE TABLE vertrag (dbrid serial UNIQUE, v_nr varchar(20), v_bez text, v_deleted boolean);"
            "INSERT INTO vertrag (dbrid, v_nr, v_bez, v_deleted) VALUES (1, 'V-1', 'Wartung', false), (2, 'V-2', 'Alt', true);"
            "INSERT INTO cycle_sources (cs_key, cs_table, cs_keyfield, cs_infofield, cs_deletedfield) VALUES"
            " ('vertrag', 'vertrag', 'v_nr', 'v_bez', 'v_deleted'),"
            " ('kaputt', 'gibtsnicht', 'x', NULL, NULL),"
            " ('boese', 'vertrag\"; DROP TABLE cycles; --', 'v_nr', NULL, NULL);"));
    }
    // A cycle of 'vertrag' 1 with its interval and count; returns its id.
    int Cycle(const QString& interval, int multi, const QString& begin, const QString& end = QStringLiteral("NULL"), int lead = 0)
    {
        // The interval is put in quotation marks, while begin and end go in as they are. That lets
        // callers pass expressions such as current_date + 3 or NULL, but a fixed date must bring
        // its own quotes.
        return db.scalar(QStringLiteral("INSERT INTO cycles (cyc_src_key, cyc_src_dbrid, cyc_interval, cyc_multi, cyc_begin, cyc_end, cyc_float) "
                                        "VALUES ('vertrag', 1, '%1', %2, %3, %4, %5) RETURNING cyc_id")
                             .arg(interval)
                             .arg(multi)
                             .arg(begin, end)
                             .arg(lead))
            .toInt();
    }
    QString Dates(int id)
    {
        // A dash stands for a missing date, because joining with NULL would make the whole text
        // NULL. "-6 1 false" reads: last run six days ago, next one tomorrow, not finished.
        return db.scalar(QStringLiteral("SELECT coalesce((cyc_lasterm - current_date)::text, '-') || ' ' || coalesce((cyc_nexterm - current_date)::text, '-') "
                                        "|| ' ' || cyc_done FROM cycles WHERE cyc_id = %1")
                             .arg(id))
            .toString();
    }
    TestDatabase db;
};

TEST_F(CyclesSchema, IntervalAndTargetLists)
{
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT string_agg(interv || '=' || descr, ',') FROM cycle_intervals('EDWMY')")).toString(),
              QStringLiteral("0 days =einmalig,1 days =Tag(e),7 days =Woche(n),1 mons =Monat(e),1 years =Jahr(e)"));
    // The letters choose the intervals and also their order, and lower case works too: 'ym' gives
    // years before months.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT string_agg(interv, ',') FROM cycle_intervals('ym')")).toString(), QStringLiteral("1 years ,1 mons "));
    EXPECT_EQ(db.count(QStringLiteral("SELECT * FROM cycle_intervals(NULL)")), 0);
    // Every interval text is one the server reads.
    EXPECT_EQ(db.count(QStringLiteral("SELECT interv::interval FROM cycle_intervals('EDWMY')")), 5);
    db.exec(QStringLiteral("INSERT INTO cycle_target_list VALUES ('rech', 'Rechnung'), ('abk', 'Auftragsbestätigung')"));
    // Index 0 is the added entry without a target. The others are numbered alphabetically, not in
    // the order they were inserted.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT string_agg(idx || ':' || coalesce(target, '-') || ':' || descr, ',' ORDER BY idx) FROM cycle_targets()"))
                  .toString(),
              QStringLiteral("0:-:kein Ziel,1:abk:Auftragsbestätigung,2:rech:Rechnung"));
}

TEST_F(CyclesSchema, ViewResolvesTheSourceOfEveryKind)
{
    const struct
    {
        const char* key;
        int dbrid;
        const char* expected; // key_field|key_value|key_info|deleted, NULL as "-"
    } cases[] = {
        {"vertrag", 1, "v_nr|V-1|Wartung|f"},
        {"vertrag", 2, "v_nr|V-2|Alt|t"},
        {"vertrag", 3, "v_nr|-|-|-"},    // the row is gone
        {"kaputt", 1, "x|-|-|-"},        // the table is gone
        {"boese", 1, "v_nr|-|-|-"},      // a name is a name, never SQL
        {"unbekannt", 1, "-|-|-|-"},
    };
    for (const auto& c : cases) {
        // The cycle is accepted even when its key or source row is unknown; such a reference shows
        // only in the view.
        db.exec(QStringLiteral("INSERT INTO cycles (cyc_src_key, cyc_src_dbrid) VALUES ('%1', %2)").arg(QLatin1String(c.key)).arg(c.dbrid));
        // The view must return a row in each case. key_field comes from the source definition and
        // so survives a missing row or table; only an unknown key leaves it empty.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT concat_ws('|', coalesce(key_field, '-'), coalesce(key_value, '-'), coalesce(key_info, '-'), "
                                           "coalesce(deleted::text, '-')) FROM cycles_info WHERE cyc_src_key = '%1' AND cyc_src_dbrid = %2")
                                .arg(QLatin1String(c.key))
                                .arg(c.dbrid))
                      .toString()
                      .replace(QStringLiteral("true"), QStringLiteral("t"))
                      .replace(QStringLiteral("false"), QStringLiteral("f")),
                  QLatin1String(c.expected))
            << c.key << c.dbrid;
    }
    // All inserted cycles are still there, so the table name with SQL in it was not executed when
    // the view looked up the source.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM cycles")), int(std::size(cases)));
}

TEST_F(CyclesSchema, NewCyclesAndTheBothOrNeitherRule)
{
    // Defaults of a new row; no interval: no date.
    db.exec(QStringLiteral("INSERT INTO cycles (cyc_src_key, cyc_src_dbrid) VALUES ('vertrag', 1)"));
    // Works without a condition because this is still the only row in the table.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT cyc_active || ' ' || cyc_done || ' ' || cyc_float || ' ' || coalesce(cyc_nexterm::text, '-') FROM cycles"))
                  .toString(),
              QStringLiteral("true false 14 -"));
    // The first date: the start of the period, today without one.
    EXPECT_EQ(Dates(Cycle(QStringLiteral("1 mons "), 1, QStringLiteral("current_date + 3"))), QStringLiteral("- 3 false"));
    EXPECT_EQ(Dates(Cycle(QStringLiteral("1 mons "), 1, QStringLiteral("NULL"))), QStringLiteral("- 0 false"));
    // Refused are an interval without a count, a count without an interval, a text that is no
    // interval and a count of 0, which would never move the date forward.
    for (const char* bad : {"INSERT INTO cycles (cyc_src_key, cyc_src_dbrid, cyc_interval) VALUES ('vertrag', 1, '1 mons ')",
                            "INSERT INTO cycles (cyc_src_key, cyc_src_dbrid, cyc_multi) VALUES ('vertrag', 1, 2)",
                            "INSERT INTO cycles (cyc_src_key, cyc_src_dbrid, cyc_interval, cyc_multi) VALUES ('vertrag', 1, 'jeden Montag', 1)",
                            "INSERT INTO cycles (cyc_src_key, cyc_src_dbrid, cyc_interval, cyc_multi) VALUES ('vertrag', 1, '1 mons ', 0)"})
        EXPECT_ANY_THROW(db.exec(QString::fromLatin1(bad))) << bad;
}

TEST_F(CyclesSchema, DueCyclesExecuteOncePerMissedDateWithinLeadTimeAndPeriod)
{
    // Weekly from day -20 gives -20, -13 and -6, three runs with the next on day 1. A lead time of
    // 14 adds days 1 and 8 and stops before 15. Every two weeks leaves -20 and -6. With the end at
    // -10 the run on -6 is dropped, no next date remains and the cycle is done. An inactive cycle
    // keeps its overdue date.
    const struct
    {
        const char* what;
        const char* interval;
        int multi;
        const char* begin;
        const char* end;
        int lead;
        bool active;
        int executions;
        const char* dates; // last and next date relative to today, done
    } cases[] = {
        {"weekly, three dates behind", "7 days ", 1, "current_date - 20", "NULL", 0, true, 3, "-6 1 false"},
        {"weekly with a lead time of 14 days", "7 days ", 1, "current_date - 20", "NULL", 14, true, 5, "8 15 false"},
        {"every two weeks", "7 days ", 2, "current_date - 20", "NULL", 0, true, 2, "-6 8 false"},
        {"period ends before the third date", "7 days ", 1, "current_date - 20", "current_date - 10", 0, true, 2, "-13 - true"},
        {"once", "0 days ", 1, "current_date - 1", "NULL", 0, true, 1, "-1 - true"},
        {"not yet due", "1 mons ", 1, "current_date + 5", "NULL", 0, true, 0, "- 5 false"},
        {"inactive", "7 days ", 1, "current_date - 20", "NULL", 0, false, 0, "- -20 false"},
    };
    for (const auto& c : cases) {
        // exeCycles works through the whole table, so a row left from the previous case would
        // distort the count.
        db.exec(QStringLiteral("DELETE FROM cycles"));
        const int id = Cycle(QLatin1String(c.interval), c.multi, QLatin1String(c.begin), QLatin1String(c.end), c.lead);
        // Cycle has no parameter for the active state, so it is set afterwards and before the
        // first run.
        db.exec(QStringLiteral("UPDATE cycles SET cyc_active = %1 WHERE cyc_id = %2").arg(c.active ? "true" : "false").arg(id));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT exeCycles()")).toInt(), c.executions) << c.what;
        EXPECT_EQ(Dates(id), QLatin1String(c.dates)) << c.what;
        // The first call has already caught up on all missed dates, so a second one on the same
        // day finds nothing due.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT exeCycles()")).toInt(), 0) << c.what; // nothing twice
    }
    // Only has to run without an error; no result is compared.
    db.exec(QStringLiteral("SELECT autoVertrag()"));
}

TEST_F(CyclesSchema, ManualExecutionMovesTheDatesOrSaysWhyNot)
{
    // Every two months within 2030, with fixed dates, since the manual execution is given its date
    // and does not depend on today.
    const int id = Cycle(QStringLiteral("1 mons "), 2, QStringLiteral("'2030-01-15'"), QStringLiteral("'2030-12-31'"));
    db.exec(QStringLiteral("SELECT cycles__execute__manual(1, 'vertrag', NULL, '2030-02-01 10:30')"));
    // The time of day is dropped, and the next date counts from the actual execution: 1 February
    // plus two months is 1 April, not a date derived from the planned 15 January.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT cyc_lasterm || ' ' || cyc_nexterm || ' ' || cyc_done FROM cycles WHERE cyc_id = %1").arg(id)).toString(),
              QStringLiteral("2030-02-01 2030-04-01 false"));
    // Past the end: executed, no next date, done.
    db.exec(QStringLiteral("SELECT cycles__execute__manual(1, 'vertrag', 'abk', '2030-12-01')"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT cyc_lasterm || ' ' || coalesce(cyc_nexterm::text, '-') || ' ' || cyc_done FROM cycles WHERE cyc_id = %1").arg(id))
                  .toString(),
              QStringLiteral("2030-12-01 - true"));
    for (const char* bad : {"SELECT cycles__execute__manual(1, 'vertrag', NULL, '2031-01-01')",  // outside the period
                            "SELECT cycles__execute__manual(1, 'vertrag', NULL, '2029-12-31')",
                            "SELECT cycles__execute__manual(99, 'vertrag', NULL, '2030-06-01')", // no such cycle
                            "SELECT cycles__execute__manual(1, 'vertrag', NULL, NULL)"})
        EXPECT_ANY_THROW(db.exec(QString::fromLatin1(bad))) << bad;
    // The refused calls have left the last execution date untouched.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT cyc_lasterm FROM cycles WHERE cyc_id = %1").arg(id)).toString(), QStringLiteral("2030-12-01"));
}

} // namespace
