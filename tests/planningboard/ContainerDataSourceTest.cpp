// The container: opening, entity order, reserved names, close and reopen rules, the
// information rows and a failed open.
#include "tests/planningboard/PlanningBoardFixture.h"

#include "planningboard/UPlantafel.DataSourceTypes.h"

#include <QMutex>
#include <thread>
#include <tuple>
#include <set>
#include <map>

namespace {

// Rows of the master records as (resource, year, week, day, entity, sortyw, sortywd).
struct MasterRow
{
    int res, year, week, day, entity, sortYW, sortYWD;
};

std::vector<MasterRow> MasterRows(TClientDataSet& m)
{
    std::vector<MasterRow> rows;
    for (m.First(); !m.Eof(); m.Next())
        rows.push_back({m.FieldValue("_resourceid").toInt(), m.FieldValue("_year").toInt(),
                        m.FieldValue("_week").toInt(), m.FieldValue("_dayy").toInt(), m.FieldValue("_entityid").toInt(),
                        m.FieldValue("_entityidsortyw").toInt(), m.FieldValue("_entityidsortywd").toInt()});
    return rows;
}

int SortOf(const std::vector<MasterRow>& rows, int res, int week, int entity)
{
    for (const MasterRow& r : rows)
        if (r.res == res && r.week == week && r.entity == entity)
            return r.sortYW;
    return -100;
}

} // namespace

TEST_F(PlanningBoardTest, OpenLoadsThePeriodAndTheOpenRowsBefore)
{
    board->SetResIDSelectSQL({QStringLiteral(" 7, 12 ")});
    board->SetActive(true);
    ASSERT_TRUE(board->Active());
    EXPECT_EQ(board->FldNameResourceID(), "_resourceid");
    EXPECT_EQ(board->FldNameRecordID(), "ti_id");
    TClientDataSet& m = board->MasterData();
    // 6 dated rows + 1 open row of resource 7, 4 rows of resource 12.
    EXPECT_EQ(m.RecordCount(), 11);
    EXPECT_EQ(m.IndexName(), "idx_master");
    // The calendar columns are columns 2 to 4; the open row before the period has 0 there.
    EXPECT_EQ(m.Fields()[1]->FieldName(), "_year");
    EXPECT_EQ(m.Fields()[2]->FieldName(), "_week");
    EXPECT_EQ(m.Fields()[3]->FieldName(), "_dayy");
    m.First();
    EXPECT_EQ(m.FieldValue("_resourceid").toInt(), 7);
    EXPECT_EQ(m.FieldValue("_year").toInt(), 0);
    EXPECT_EQ(m.FieldValue("_yweek").toInt(), 0);
    EXPECT_EQ(m.FieldValue("ti_date_start").toDateTime(), QDateTime(QDate(2024, 2, 20), QTime(8, 0)));
    // A dated row carries ISO year, week, day of year and year-week.
    ASSERT_TRUE(m.Locate("ti_date_start", QDateTime(QDate(2024, 3, 12), QTime(8, 0))));
    EXPECT_EQ(m.FieldValue("_year").toInt(), 2024);
    EXPECT_EQ(m.FieldValue("_week").toInt(), 11);
    EXPECT_EQ(m.FieldValue("_dayy").toInt(), 72);
    EXPECT_EQ(m.FieldValue("_yweek").toInt(), 202411);
    EXPECT_EQ(m.FieldValue("_date").toDate(), QDate(2024, 3, 12));
    // Information rows: one per entity, by a2_id.
    EXPECT_EQ(board->MasterDataEx().IndexName(), "idx_masterex");
    EXPECT_EQ(board->MasterDataEx().RecordCount(), 4);
    EXPECT_GE(board->FieldIndexEx("a2_text"), 0);
    EXPECT_EQ(board->FieldIndexEx("no_such_field"), -1);
}

TEST_F(PlanningBoardTest, EntitiesAreNumberedByTheirEarliestRowPerResourceAndWeek)
{
    board->SetResIDSelectSQL({QStringLiteral(" 7, 12 ")});
    board->SetActive(true);
    const auto rows = MasterRows(board->MasterData());
    // Resource 7, week 10: B (Monday) before A (Tuesday) before D (Friday).
    const int b = SortOf(rows, 7, 10, 102), a = SortOf(rows, 7, 10, 101), d = SortOf(rows, 7, 10, 104);
    EXPECT_LT(b, a);
    EXPECT_LT(a, d);
    // Resource 12, week 10: A (Monday) before C (Tuesday).
    EXPECT_LT(SortOf(rows, 12, 10, 101), SortOf(rows, 12, 10, 103));
    // Every row of one entity in one week carries the same number; no row is left at -1.
    for (const MasterRow& r : rows) {
        EXPECT_EQ(r.sortYW, SortOf(rows, r.res, r.week, r.entity));
        EXPECT_GE(r.sortYW, 0);
        EXPECT_GE(r.sortYWD, 0);
    }
    // Per day: the two rows of C on one Tuesday share a number; A's rows on two days differ.
    std::set<int> cTuesday, aDays;
    for (const MasterRow& r : rows) {
        if (r.res == 12 && r.entity == 103)
            cTuesday.insert(r.sortYWD);
        if (r.res == 7 && r.entity == 101 && r.week == 10)
            aDays.insert(r.sortYWD);
    }
    EXPECT_EQ(cTuesday.size(), 1u);
    EXPECT_EQ(aDays.size(), 2u);
}

TEST_F(PlanningBoardTest, EntityNumbersFollowAWalkAlongTheSortingIndexOnManyRows)
{
    // Many rows with equal starts, conflicts and sort indexes across 20 entities (names
    // unique per entity, so the sorting index orders every row but those of one entity).
    Exec("INSERT INTO scheduling.timeline_entity (a2_id, a2_ab_ix, a2_n, a2_text) "
         "SELECT 200 + e, e % 3, 'N' || lpad(e::text, 3, '0'), 'x' FROM generate_series(1, 20) e");
    Exec("INSERT INTO scheduling.resource_timeline (ti_resource_id, ti_a2_id, ti_date_start, ti_hours, ti_done, "
         "ti_conflicted) SELECT CASE WHEN i % 2 = 0 THEN 7 ELSE 12 END, 201 + (i * 7) % 20, "
         "TIMESTAMP '2024-03-04 08:00' + ((i / 3) % 12) * interval '1 day' + (i % 3) * interval '1 hour', 1, false, "
         "i % 4 = 0 FROM generate_series(1, 300) i");
    board->SetResIDSelectSQL({QStringLiteral(" 7, 12 ")});
    board->SetActive(true);
    TClientDataSet& m = board->MasterData();
    struct Row
    {
        int id, res, year, week, day, entity;
        QDateTime start;
        bool conflicted;
        int abIx;
        QString name;
        int sortYW, sortYWD;
    };
    std::vector<Row> rows;
    for (m.First(); !m.Eof(); m.Next())
        rows.push_back({m.FieldValue("ti_id").toInt(), m.FieldValue("_resourceid").toInt(), m.FieldValue("_year").toInt(),
                        m.FieldValue("_week").toInt(), m.FieldValue("_dayy").toInt(), m.FieldValue("_entityid").toInt(),
                        m.FieldValue("ti_date_start").toDateTime(), m.FieldValue("ti_conflicted").toBool(),
                        m.FieldValue("a2_ab_ix").toInt(), m.FieldValue("a2_n").toString(),
                        m.FieldValue("_entityidsortyw").toInt(), m.FieldValue("_entityidsortywd").toInt()});
    ASSERT_GT(rows.size(), 300u);
    // The definition: walk the rows along the sorting index; each (resource, year, week
    // [, day], entity) met for the first time gets the next number.
    for (const bool daily : {false, true}) {
        SCOPED_TRACE(daily ? "daily" : "weekly");
        std::vector<const Row*> walk;
        for (const Row& r : rows)
            walk.push_back(&r);
        std::stable_sort(walk.begin(), walk.end(), [&](const Row* a, const Row* b) {
            return std::tuple(a->res, a->year, a->week, daily ? a->day : 0, a->start, a->conflicted, a->abIx, a->name)
                   < std::tuple(b->res, b->year, b->week, daily ? b->day : 0, b->start, b->conflicted, b->abIx, b->name);
        });
        std::map<std::tuple<int, int, int, int, int>, int> numbers;
        for (const Row* r : walk)
            numbers.try_emplace({r->res, r->year, r->week, daily ? r->day : 0, r->entity}, int(numbers.size()));
        std::set<int> used;
        for (const Row& r : rows) {
            const int expected = numbers.at({r.res, r.year, r.week, daily ? r.day : 0, r.entity});
            EXPECT_EQ(daily ? r.sortYWD : r.sortYW, expected) << "row " << r.id;
            used.insert(expected);
        }
        EXPECT_GT(used.size(), 40u);
    }
}

TEST_F(PlanningBoardTest, ReservedNamesRaiseBeforeAnythingOpens)
{
    struct Case
    {
        const char* macro;
        const char* param;
        const char* expected;
    } cases[] = {
        {"_resourceidselect=1", nullptr, "xtt34027 (_resourceidselect, TPlantafelContainerDataSource)"},
        {"_AGGREGATEANDGROUPINGFIELDS_pre=x", nullptr,
         "xtt34027 (_AGGREGATEANDGROUPINGFIELDS_pre, TPlantafelContainerDataSource)"},
        {nullptr, "_ENDDATETIME", "xtt34028 (_ENDDATETIME, TPlantafelContainerDataSource)"},
        {nullptr, "_assumednow", "xtt34028 (_assumednow, TPlantafelContainerDataSource)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
        board->SetAdditionalMacros({});
        board->SetAdditionalParams(TPlantafelParams());
        if (c.macro)
            board->AdditionalMacros().Add(QString::fromUtf8(c.macro));
        if (c.param)
            board->AdditionalParams().Add(QString::fromUtf8(c.param), QStringLiteral("2024-01-01"));
        try {
            board->SetActive(true);
            ADD_FAILURE() << "no error";
        } catch (const EQorPlantafelException& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.expected));
        }
        EXPECT_FALSE(board->Active());
        EXPECT_FALSE(board->MasterData().Active());
    }
}

TEST_F(PlanningBoardTest, AdditionalMacrosAndParamsReachTheStatementOnlyWhenItHasThem)
{
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    // Names the statement does not have are ignored.
    board->AdditionalMacros().Add(QStringLiteral("NotInTheStatement=1/0"));
    board->AdditionalParams().Add(QStringLiteral("not_a_param"), 5);
    board->SetActive(true);
    EXPECT_EQ(board->MasterData().RecordCount(), 7);
}

TEST_F(PlanningBoardTest, ResourceListFromTheUsedResources)
{
    board->AddGroup(QStringLiteral("one"));
    board->AddGroup(QStringLiteral("two"));
    board->SetResIDSelectSQLFromUsedResources();
    EXPECT_EQ(board->ResIDSelectSQL().Lines(), QStringList{QStringLiteral(" -1 ")});
    board->AddSubViewDataSource(QStringLiteral("one"), 7);
    board->AddSubViewDataSource(QStringLiteral("one"), 12);
    board->AddSubViewDataSource(QStringLiteral("two"), 7);
    board->SetResIDSelectSQLFromUsedResources();
    EXPECT_EQ(board->ResIDSelectSQL().Lines(), QStringList{QStringLiteral(" 7, 12, 7 ")});
    // The list opens: duplicates are harmless in the statement.
    board->SetActive(true);
    EXPECT_EQ(board->MasterData().RecordCount(), 11);
}

TEST_F(PlanningBoardTest, CloseAndReopenRules)
{
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    board->SetActive(true);
    ASSERT_EQ(board->MasterData().RecordCount(), 7);
    Exec("INSERT INTO scheduling.resource_timeline (ti_resource_id, ti_a2_id, ti_date_start) "
         "VALUES (7, 101, '2024-03-15 08:00')");
    // An equal date does not reopen: the new row is not there.
    board->SetStartDate(board->StartDate());
    EXPECT_TRUE(board->Active());
    EXPECT_EQ(board->MasterData().RecordCount(), 7);
    // Another date reopens and stays active.
    board->SetEndDate(QDateTime(QDate(2024, 3, 16), QTime(0, 0)));
    EXPECT_TRUE(board->Active());
    EXPECT_EQ(board->MasterData().RecordCount(), 8);
    // The resource select text reopens too; an equal text does nothing.
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    EXPECT_TRUE(board->Active());
    board->SetResIDSelectSQL({QStringLiteral(" 7, 12 ")});
    EXPECT_TRUE(board->Active());
    EXPECT_EQ(board->MasterData().RecordCount(), 12);
    // Macros and params close and stay closed.
    board->AdditionalMacros().Add(QStringLiteral("X=1"));
    EXPECT_FALSE(board->Active());
    board->SetActive(true);
    board->AdditionalParams().Add(QStringLiteral("p"), 1);
    EXPECT_FALSE(board->Active());
    board->SetActive(true);
    // Changing a parameter's value does not notify.
    board->AdditionalParams()[0].Value = 2;
    EXPECT_TRUE(board->Active());
    // A duplicate group name is refused with its name.
    board->AddGroup(QStringLiteral("G"));
    try {
        board->AddGroup(QStringLiteral("G"));
        ADD_FAILURE() << "no error";
    } catch (const EQorPlantafelException& e) {
        EXPECT_EQ(e.Message(), "34026 G");
    }
    EXPECT_EQ(board->GetGroupCount(), 1);
    EXPECT_TRUE(board->Active());
}

TEST_F(PlanningBoardTest, NextOpenWithoutExKeepsTheInformationRows)
{
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    board->SetActive(true);
    TClientDataSet& ex = board->MasterDataEx();
    auto textOf = [&](int id) {
        EXPECT_TRUE(ex.FindKey({id}));
        return ex.FieldValue("a2_text").toString();
    };
    EXPECT_EQ(textOf(101), "Entity A");
    Exec("UPDATE scheduling.timeline_entity SET a2_text = 'changed' WHERE a2_id = 101");
    board->SetNextOpenWithoutEx(true);
    board->SetEndDate(QDateTime(QDate(2024, 3, 16), QTime(0, 0)));
    ASSERT_TRUE(board->Active());
    EXPECT_FALSE(board->NextOpenWithoutEx());
    EXPECT_EQ(textOf(101), "Entity A");
    EXPECT_GE(board->FieldIndexEx("a2_text"), 0);
    // The next open reads them again.
    board->SetEndDate(QDateTime(QDate(2024, 3, 17), QTime(0, 0)));
    EXPECT_EQ(textOf(101), "changed");
}

TEST_F(PlanningBoardTest, PartialInformationRefreshUpdatesMatchingRowsAndRestoresItsParameter)
{
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    board->SetActive(true);
    TClientDataSet& ex = board->MasterDataEx();
    const int before = ex.RecordCount();
    Exec("UPDATE scheduling.timeline_entity SET a2_text = 'new A' WHERE a2_id = 101");
    // A parameter the statement does not have: nothing happens.
    board->RefreshMasterRecordsEx(QStringLiteral("nope"), 1);
    ASSERT_TRUE(ex.FindKey({101}));
    EXPECT_EQ(ex.FieldValue("a2_text").toString(), "Entity A");
    // With an end one day into the period only rows of entities planned by then come back;
    // they are updated, nothing is added or removed.
    board->RefreshMasterRecordsEx(QStringLiteral("_EndDateTime"), QStringLiteral("2024-03-05 00:00:00"));
    EXPECT_EQ(ex.RecordCount(), before);
    ASSERT_TRUE(ex.FindKey({101}));
    EXPECT_EQ(ex.FieldValue("a2_text").toString(), "new A");
    // The parameter has its value back: a full refresh sees the whole period again.
    Exec("UPDATE scheduling.timeline_entity SET a2_text = 'new C' WHERE a2_id = 103");
    board->RefreshMasterRecordsEx();
    ASSERT_TRUE(ex.FindKey({103}));
    EXPECT_EQ(ex.FieldValue("a2_text").toString(), "new C");
}

TEST_F(PlanningBoardTest, ACoreResultWithoutARequiredColumnLeavesTheBoardClosedAndTheLockFree)
{
    Exec("UPDATE systemsqlstatement SET sql_sql = replace(sql_sql, 'a2_ab_ix, a2_n, ti_a2_id', 'a2_ab_ix, ti_a2_id') "
         "WHERE sql_name = 'PT.TPlantafelContainerDataSource_Core'");
    dm->GetQorDatabase().StandardSQL_ClearCache();
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    try {
        board->SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("a2_n")) << e.Message().toStdString();
    }
    EXPECT_FALSE(board->Active());
    EXPECT_FALSE(board->MasterData().Active());
    bool free = false;
    std::thread([&] {
        free = board->FLockEx().tryLock();
        if (free)
            board->FLockEx().unlock();
    }).join();
    EXPECT_TRUE(free);
}

TEST_F(PlanningBoardTest, AStatementWithoutItsPeriodParameterFails)
{
    Exec("UPDATE systemsqlstatement SET sql_sql = replace(sql_sql, ':_AssumedNow', '''2024-03-04''') "
         "WHERE sql_name = 'PT.TPlantafelContainerDataSource_Core'");
    dm->GetQorDatabase().StandardSQL_ClearCache();
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    try {
        board->SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("_AssumedNow")) << e.Message().toStdString();
    }
    EXPECT_FALSE(board->Active());
}
