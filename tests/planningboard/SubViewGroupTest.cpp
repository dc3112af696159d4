// Levels, the calendar data set, aggregates, the shared row table and the values a grid
// reads through a sub-view data source.
#include "tests/planningboard/PlanningBoardFixture.h"

#include "platform/expr/ExprError.h"

#include <QDate>
#include <map>

namespace {

// Returns the entry itself, not a copy. Its CDS is the cursor the data source works with, so
// moving it or setting a range here is seen there as well.
const TPlantafelGroupingLevelInfo& Level(TPlantafelSubViewDataSource& ds, TPlantafelGroupingDepth d)
{
    return ds.Data()->FGroupingLevelsInfo[d];
}

// Gives name@level, such as count_ti_id01@1, so that one joined string checks the names, the
// grouping levels and their order.
QStringList AggregateNames(TClientDataSet& cds)
{
    QStringList names;
    for (int i = 0; i < cds.Aggregates().Count(); ++i)
        names.append(QStringLiteral("%1@%2").arg(cds.Aggregates()[i]->AggregateName).arg(cds.Aggregates()[i]->GroupingLevel));
    return names;
}

// The calendar rows as (year, week, day, depth of the week level).
struct CalRow
{
    int year, week, day;
    QVariant depth;
    // Kept as a QVariant because the leading row has no date.
    QVariant date;
};

std::vector<CalRow> CalendarRows(TClientDataSet& g)
{
    std::vector<CalRow> rows;
    for (g.First(); !g.Eof(); g.Next())
        rows.push_back({g.FieldValue("_year").toInt(), g.FieldValue("_week").toInt(), g.FieldValue("_dayy").toInt(),
                        g.FieldValue("ptglYearWeek_d"), g.FieldValue("_date")});
    return rows;
}

} // namespace

TEST_F(PlanningBoardTest, TheSevenLevelsFollowTheLevelTable)
{
    TPlantafelSubViewGroup& group = OpenGroup({7, 12});
    TPlantafelSubViewDataSource& ds = *group.GetSubViewDataSource(7);
    ASSERT_TRUE(ds.Active());
    struct Expect
    {
        TPlantafelGroupingDepth depth;
        const char* index;
        const char* fields;
        // Compared with GrpStateLvl. Except for ptglNone, it equals the number of key fields in
        // the level's index.
        int groupingLevel;
        // Equals the number of count aggregates on the level, which is also its deepest grouping:
        // 2 for year and week, 5 once resource, day and entity are added.
        int grpLvlStateIdx;
        TPlantafelGroupingDepth levelGrouping;
        const char* counts;
    } table[] = {
        {ptglNone, "idx_def_00", "_resourceid;ti_id", 1, 1, ptglNone, "count_ti_id01@1"},
        {ptglYearWeek, "idx_def_01", "_year;_week;_dayy", 3, 2, ptglYearWeek, "count__dayy01@1,count__dayy02@2"},
        {ptglYearWeekDay, "idx_def_02", "_year;_week;_dayy", 3, 3, ptglYearWeekDay,
         "count__dayy01@1,count__dayy02@2,count__dayy03@3"},
        {ptglResourceYearWeek, "idx_def_03", "_resourceid;_year;_week;_dayy", 4, 3, ptglResourceYearWeek,
         "count_ti_id01@1,count_ti_id02@2,count_ti_id03@3"},
        {ptglResourceYearWeekEntity, "idx_def_04", "_resourceid;_year;_week;_entityidsortyw;_dayy", 5, 4, ptglYearWeek,
         "count_ti_id01@1,count_ti_id02@2,count_ti_id03@3,count_ti_id04@4"},
        {ptglResourceYearWeekDay, "idx_def_05", "_resourceid;_year;_week;_dayy", 4, 4, ptglYearWeekDay,
         "count_ti_id01@1,count_ti_id02@2,count_ti_id03@3,count_ti_id04@4"},
        {ptglResourceYearWeekDayEntity, "idx_def_06", "_resourceid;_year;_week;_dayy;_entityidsortywd", 5, 5,
         ptglYearWeekDay, "count_ti_id01@1,count_ti_id02@2,count_ti_id03@3,count_ti_id04@4,count_ti_id05@5"},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.index);
        const TPlantafelGroupingLevelInfo& entry = Level(ds, e.depth);
        TClientDataSet& cds = *entry.CDS;
        EXPECT_EQ(entry.Level, e.depth);
        EXPECT_EQ(cds.IndexName(), e.index);
        ASSERT_EQ(cds.IndexDefs().Count(), 1);
        EXPECT_EQ(cds.IndexDefs()[0].Fields, e.fields);
        EXPECT_EQ(entry.GrpStateLvl, e.groupingLevel);
        EXPECT_EQ(entry.GrpLvlStateIdx, e.grpLvlStateIdx);
        EXPECT_EQ(entry.LevelGrouping, e.levelGrouping);
        EXPECT_EQ(AggregateNames(cds).join(u','), e.counts);
        EXPECT_TRUE(cds.AggregatesActive());
        // Ranges: one key per key field, the resource's id first.
        EXPECT_EQ(entry.ActiveRange.size(), entry.Aggregation.size());
        // This holds for the calendar levels too, although their index has no resource key.
        EXPECT_EQ(entry.ActiveRange[0].Get<vtInteger>(), 7);
        EXPECT_EQ(entry.RecIdentFldIdx, -1);
    }
    // Levels are cursors over the shared rows, not copies.
    EXPECT_EQ(Level(ds, ptglResourceYearWeek).CDS->StorePtr(), board->MasterData().StorePtr());
    // The calendar levels stand on the group's own calendar rows, the resource levels on the
    // master rows. An equal store pointer means that an edit there needs no copying to reach the
    // level.
    EXPECT_EQ(Level(ds, ptglYearWeek).CDS->StorePtr(), group.Grouping()->StorePtr());
    EXPECT_EQ(Level(ds, ptglResourceYearWeekEntity).Sorting,
              (TPlantafelAggregation{ptfldResource, ptfldYear, ptfldWeek, ptfldEntitySortYW, ptfldDay}));
}

TEST_F(PlanningBoardTest, CalendarRowsAndDepthValues)
{
    struct Case
    {
        const char* name;
        QDate start, end;
        TPlantafelSubViewMode mode;
        // One leading row plus one for each day of the period: 4 to 17 March gives 1 + 14 = 15, 7
        // to 17 March gives 1 + 11 = 12.
        int rows;
        // Depth of the week level on the first row of each week, in order (leading block first).
        std::vector<int> weekDepths;
    } cases[] = {
        {"one day", QDate(2024, 3, 5), QDate(2024, 3, 5), ptsvmCalendarWeekGroupedFirstWeekDays, 2, {4, 6}},
        {"two weeks per day first", QDate(2024, 3, 4), QDate(2024, 3, 17), ptsvmCalendarWeekGroupedFirstWeekDays, 15,
         {4, 6, 4}},
        {"two weeks by week", QDate(2024, 3, 4), QDate(2024, 3, 17), ptsvmCalendarWeekGroupedByWeek, 15, {4, 4, 4}},
        {"Thursday start per day first", QDate(2024, 3, 7), QDate(2024, 3, 17), ptsvmCalendarWeekGroupedFirstWeekDays,
         12, {4, 6, 4}},
        {"Thursday start by week", QDate(2024, 3, 7), QDate(2024, 3, 17), ptsvmCalendarWeekGroupedByWeek, 12, {4, 4, 4}},
    };
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->SetStartDate(QDateTime(c.start, QTime(0, 0)));
        board->SetEndDate(QDateTime(c.end, QTime(0, 0)));
        board->SetActive(true);
        // CreateGroupings fills a data set owned by the caller, so the calendar can be checked
        // without opening a group.
        TClientDataSet cal;
        board->CreateGroupings(c.mode, cal);
        EXPECT_EQ(cal.IndexName(), "Idx_GrpInfo_Primary");
        EXPECT_EQ(AggregateNames(cal).join(u','),
                  "Agg_GrpInfo_DefaultGrouping1@1,Agg_GrpInfo_DefaultGrouping2@2,Agg_GrpInfo_DefaultGrouping3@3");
        const auto rows = CalendarRows(cal);
        ASSERT_EQ(int(rows.size()), c.rows);
        EXPECT_EQ(rows[0].year, 0);
        EXPECT_EQ(rows[0].week, 0);
        EXPECT_EQ(rows[0].day, 0);
        std::vector<int> depths;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The leading row has year and week 0, so the first real day already counts as the
            // start of a new week. A week's depth stands on its first row alone; the later days
            // must read as 0, and toInt() gives that for a stored 0 and for a Null alike.
            const bool firstOfWeek = i == 0 || rows[i].week != rows[i - 1].week || rows[i].year != rows[i - 1].year;
            if (firstOfWeek)
                depths.push_back(rows[i].depth.toInt());
            else
                EXPECT_EQ(rows[i].depth.toInt(), 0) << "row " << i;
        }
        EXPECT_EQ(depths, c.weekDepths);
        if (c.rows > 1)
            EXPECT_EQ(rows[1].date.toDate(), c.start);
        // Closed again so that the next case sets its dates on a closed board.
        board->SetActive(false);
    }
}

// An end before the start is not an error. No day row is added, and the leading row stays with
// year 0, no date and no resource. Its depth is 4 although the mode is the one that gives a first
// week 6.
TEST_F(PlanningBoardTest, AnEndBeforeTheStartLeavesOnlyTheLeadingRow)
{
    board->SetResIDSelectSQL({QStringLiteral(" 7 ")});
    board->SetStartDate(QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
    board->SetEndDate(QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
    board->SetActive(true);
    TClientDataSet cal;
    board->CreateGroupings(ptsvmCalendarWeekGroupedFirstWeekDays, cal);
    const auto rows = CalendarRows(cal);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].year, 0);
    EXPECT_EQ(rows[0].depth.toInt(), 4);
    EXPECT_TRUE(rows[0].date.isNull());
    EXPECT_TRUE(cal.FieldValue("_resourceid").isNull());
}

TEST_F(PlanningBoardTest, UserAggregatesGoWhereTheirFieldsAndKeyAre)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    TPlantafelSubViewGroup& group = *board->GetGroup(QStringLiteral("G"));
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldWeek);
    group.IncludeAggregate(QStringLiteral("SUM(ti_hours)"), ptfldWeek); // the same, once
    group.IncludeAggregate(QStringLiteral("sum(ti_hours)"), ptfldEntity);
    group.IncludeAggregate(QStringLiteral("Count(_dayy)"), ptfldWeek);
    // Sum and SUM with the same key count as one, since the comparison ignores case. The sum by
    // entity differs in its key and is kept, hence 3 of 4.
    ASSERT_EQ(group.IncludedAggregates().Count(), 3);
    OpenGroup({7});
    TPlantafelSubViewDataSource& ds = *group.GetSubViewDataSource(7);
    // The items keep the order of inclusion. FMapping holds, for each depth, the position of the
    // aggregate in that level's data set, or -1 where the level has none.
    const TPlantafelAggregatesMapping& m = group.ActiveAggregatesMapping();
    ASSERT_EQ(m.Count(), 3);
    const TPlantafelAggregateMapping& week = m.Items(0);
    const TPlantafelAggregateMapping& entity = m.Items(1);
    const TPlantafelAggregateMapping& days = m.Items(2);
    // The week sum: on the four resource levels (key position 3), not on the calendar levels
    // (no planning columns) nor on ptglNone (no week in its index).
    EXPECT_EQ(week.FMapping[ptglNone], -1);
    EXPECT_EQ(week.FMapping[ptglYearWeek], -1);
    EXPECT_EQ(week.FMapping[ptglYearWeekDay], -1);
    for (TPlantafelGroupingDepth d : {ptglResourceYearWeek, ptglResourceYearWeekEntity, ptglResourceYearWeekDay,
                                      ptglResourceYearWeekDayEntity}) {
        SCOPED_TRACE(int(d));
        ASSERT_GE(week.FMapping[d], 0);
        const TAggregate* a = Level(ds, d).CDS->Aggregates()[week.FMapping[d]];
        // The name is built from the text as first included, the key and the key's position in the
        // index. Resource, year and week put the week at 3, which is also the grouping level.
        EXPECT_EQ(a->AggregateName, "Sum(ti_hours) [ptfldWeek(3)]");
        EXPECT_EQ(a->GroupingLevel, 3);
    }
    // The entity sum: at the entity sort key, position 4 on the weekly entity level.
    ASSERT_GE(entity.FMapping[ptglResourceYearWeekEntity], 0);
    EXPECT_EQ(Level(ds, ptglResourceYearWeekEntity).CDS->Aggregates()[entity.FMapping[ptglResourceYearWeekEntity]]->AggregateName,
              "sum(ti_hours) [ptfldEntity(4)]");
    // This level is indexed by resource, year, week and day, so it has no entity key to group by.
    EXPECT_EQ(entity.FMapping[ptglResourceYearWeekDay], -1);
    // A count of a calendar column exists on the calendar levels too; its dependency is the day.
    EXPECT_GE(days.FMapping[ptglYearWeek], 0);
    // Dependent fields are the key columns read inside the expression. The count reads the day;
    // ti_hours is no key, so the week sum depends on none.
    EXPECT_TRUE(days.FDependentFlds.Contains(ptfldDay));
    EXPECT_TRUE(week.FDependentFlds.IsEmpty());
}

TEST_F(PlanningBoardTest, AnAggregateParserErrorOtherThanAMissingFieldPassesOut)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    TPlantafelSubViewGroup& group = *board->GetGroup(QStringLiteral("G"));
    // Mixes an aggregate with a plain field, which the parser rejects. IncludeAggregate takes the
    // text without an error, because the parsing happens when the board opens.
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours) + ti_hours"), ptfldWeek);
    board->SetResIDSelectSQLFromUsedResources();
    // The groups open with the board: the error passes out of the board's open, which
    // leaves the board closed rather than half built.
    EXPECT_THROW(board->SetActive(true), EExprError);
    EXPECT_FALSE(board->Active());
    EXPECT_FALSE(group.Active());
    EXPECT_FALSE(group.GetSubViewDataSource(7)->Active());
    EXPECT_EQ(group.GetSubViewDataSource(7)->GetRecordCount(), 0);
}

// Setting the mode the group already has leaves it open, while a different valid mode is taken
// over and closes it, so a caller has to activate the group again before reading rows.
TEST_F(PlanningBoardTest, SetModeRefusesCustomAndKeepsAnEqualMode)
{
    TPlantafelSubViewGroup& group = OpenGroup({7});
    ASSERT_TRUE(group.Active());
    group.SetMode(ptsvmCalendarWeekGroupedByWeek);
    EXPECT_TRUE(group.Active());
    try {
        group.SetMode(ptsvmCustom);
        ADD_FAILURE() << "no error";
    } catch (const EQorPlantafelException& e) {
        EXPECT_EQ(e.Message(), "xtt34024 ptsvmCustom");
    }
    // The refused call changed neither the mode nor the open state.
    EXPECT_EQ(group.Mode(), ptsvmCalendarWeekGroupedByWeek);
    EXPECT_TRUE(group.Active());
    group.SetMode(ptsvmCalendarWeekGroupedFirstWeekDays);
    EXPECT_FALSE(group.Active());
    EXPECT_EQ(group.Mode(), ptsvmCalendarWeekGroupedFirstWeekDays);
    // The seven depths run from 0 to 6, so 7 is the first value outside.
    EXPECT_THROW(TPlantafelSubViewGroup::DepthIsGroupingOnly(TPlantafelGroupingDepth(7)), EQorPlantafelException);
}

TEST_F(PlanningBoardTest, ACloneOfTheLevelsCountsAndLocatesLikeTheOriginal)
{
    TPlantafelSubViewGroup& group = OpenGroup({7});
    TPlantafelSubViewDataSource& ds = *group.GetSubViewDataSource(7);
    // The copy gets cursors of its own over the same stored rows: the CDS pointers differ, the
    // store pointers are equal. A range or a move on the copy therefore leaves the original where
    // it was.
    std::unique_ptr<TPlantafelDataContainer> copy = ds.Data()->Clone();
    for (int d = 0; d < kPlantafelGroupingDepthCount; ++d) {
        SCOPED_TRACE(d);
        const TPlantafelGroupingLevelInfo& a = ds.Data()->FGroupingLevelsInfo[size_t(d)];
        const TPlantafelGroupingLevelInfo& b = copy->FGroupingLevelsInfo[size_t(d)];
        EXPECT_EQ(b.Level, a.Level);
        EXPECT_EQ(b.Aggregation, a.Aggregation);
        EXPECT_EQ(b.GrpLvlStateIdx, a.GrpLvlStateIdx);
        EXPECT_EQ(b.GrpStateLvl, a.GrpStateLvl);
        EXPECT_EQ(b.RecIdentFldIdx, a.RecIdentFldIdx);
        ASSERT_TRUE(b.CDS);
        EXPECT_NE(b.CDS, a.CDS);
        EXPECT_EQ(b.CDS->StorePtr(), a.CDS->StorePtr());
        EXPECT_EQ(b.CDS->IndexName(), a.CDS->IndexName());
        EXPECT_EQ(b.CDS->Aggregates().Count(), a.CDS->Aggregates().Count());
        EXPECT_EQ(b.ActiveRange[0].Get<vtInteger>(), 7);
    }
    // The weekly entity level of the copy finds resource 7's three entities of week 10.
    TClientDataSet& cds = *copy->FGroupingLevelsInfo[ptglResourceYearWeekEntity].CDS;
    cds.SetRange({7, 2024, 10}, {7, 2024, 10});
    int groups = 0;
    for (cds.First(); !cds.Eof(); cds.Next())
        groups += cds.GetGroupState(4).testFlag(gbFirst) ? 1 : 0;
    EXPECT_EQ(groups, 3);
    EXPECT_EQ(cds.Aggregates()[2]->AggregateName, "count_ti_id03");
    // Position 2 is the count at grouping level 3, resource, year and week, so it gives all five
    // rows and not those of the last entity.
    EXPECT_EQ(cds.Aggregates()[2]->Value().toInt(), 5); // the week's rows
}
