#pragma once
// A test database with a small resource timeline and a planning-board container over it.
//
// Resources 7, 12 and 30; entities A (101), B (102), C (103), D (104); the period is weeks
// 10 and 11 of 2024 (Monday 4 March to Sunday 17 March). Resource 7 has A on Tuesday and
// Wednesday, B on Monday and Thursday and D on Friday of week 10, C in week 11, and an open
// row of A before the period; resource 12 has A on Monday and C (twice) on Tuesday of week
// 10 and A in week 11; resource 30 has no rows.
#include "planningboard/UPlantafel.DataSource.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A grid view's side of provider mode: its columns and the changes it was told about.
class TestProvider : public TGridCustomDataProvider
{
public:
    std::vector<std::unique_ptr<TQorGridItemCustomDSDataBinding>> items;
    int fullUpdates = 0;
    int dataChanges = 0;
    int depth = 0;

    TQorGridItemCustomDSDataBinding& AddField(const QString& name, const QString& displayFormat = {})
    {
        auto b = std::make_unique<TQorGridItemCustomDSDataBinding>();
        b->FieldName = name;
        b->DisplayFormat = displayFormat;
        items.push_back(std::move(b));
        return *items.back();
    }
    TQorGridItemCustomDSDataBinding& AddAggregate(const QString& expression, TPlantafelAggregationField level)
    {
        auto b = std::make_unique<TQorGridItemCustomDSDataBinding>();
        b->FieldKind = TQorGridItemCustomDSFieldKind::Aggregate;
        b->AggExpression = expression;
        b->AggGroupingLevel = level;
        items.push_back(std::move(b));
        return *items.back();
    }
    int ItemCount() const override { return int(items.size()); }
    TGridItemDataBinding* ItemBinding(int index) const override { return items[size_t(index)].get(); }
    void BeginFullUpdate() override
    {
        ++depth;
        ++fullUpdates;
    }
    void EndFullUpdate() override { --depth; }
    void DataChanged(TGridDataChange change, int, int) override
    {
        if (change == TGridDataChange::Data)
            ++dataChanges;
    }
};

class PlanningBoardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = ConnectTestSession(db);
        Exec("INSERT INTO scheduling.timeline_entity (a2_id, a2_ab_ix, a2_n, a2_text) VALUES "
             "(101, 1, 'A', 'Entity A'), (102, 1, 'B', 'Entity B'), (103, 2, 'C', 'Entity C'), (104, 3, 'D', 'Entity D')");
        Exec("INSERT INTO scheduling.resource_timeline (ti_resource_id, ti_a2_id, ti_date_start, ti_hours, ti_done) VALUES "
             "(7, 101, '2024-02-20 08:00', 5.00, false),"  // open, before the period: leading block
             "(7, 102, '2024-02-21 08:00', 9.00, true),"   // done before the period: not shown
             "(7, 101, '2024-03-05 08:00', 2.50, false),"
             "(7, 101, '2024-03-06 09:00', 1.00, false),"
             "(7, 102, '2024-03-04 10:00', 3.00, false),"
             "(7, 102, '2024-03-07 07:30', 4.00, false),"
             "(7, 104, '2024-03-08 12:00', 0.75, false),"
             "(7, 103, '2024-03-12 08:00', 1.50, false),"
             "(12, 101, '2024-03-04 08:00', 1.00, false),"
             "(12, 103, '2024-03-05 08:00', 2.00, false),"
             "(12, 103, '2024-03-05 13:00', 0.50, false),"
             "(12, 101, '2024-03-13 08:00', 2.00, false),"
             "(30, 101, '2024-04-01 08:00', 8.00, false)"); // after the period
        board = std::make_unique<TPlantafelContainerDataSource>();
        board->SetName(QStringLiteral("Board"));
        board->SetStartDate(QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
        board->SetEndDate(QDateTime(QDate(2024, 3, 17), QTime(0, 0)));
    }

    void TearDown() override
    {
        board.reset();
        dm.reset();
    }

    void Exec(const char* sql) { dm->GetQorDatabase().ExecSql(QString::fromUtf8(sql)); }

    // A group over the given resources in the given mode, open.
    TPlantafelSubViewGroup& OpenGroup(const QList<int>& resources,
                                      TPlantafelSubViewMode mode = ptsvmCalendarWeekGroupedByWeek,
                                      const QString& name = QStringLiteral("G"))
    {
        for (int r : resources)
            board->AddSubViewDataSource(name, r);
        TPlantafelSubViewGroup& group = *board->GetGroup(name);
        group.SetMode(mode);
        board->SetResIDSelectSQLFromUsedResources();
        board->SetActive(true);
        group.SetActive(true);
        return group;
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TPlantafelContainerDataSource> board;
};
