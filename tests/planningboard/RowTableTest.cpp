// The shared row table and what a grid reads through the per-resource data sources:
// blocks aligned across resources, values of located and empty rows, display texts,
// aggregates that follow edits of the master rows, refused writes and threads.
#include "tests/planningboard/PlanningBoardFixture.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/core/Decimal.h"
#include "platform/core/Timestamp.h"
#include "rtl/UQorRtl.Exception.h"

#include <atomic>
#include <map>
#include <thread>

namespace {

QVariant ValueOf(TPlantafelSubViewDataSource& ds, int row, const QString& field)
{
    return ds.GetValueByFieldname(ds.GetRecordHandle(row), field);
}

// The entity of every grid row of a resource (-1 where the row shows none).
std::vector<int> EntitiesOf(TPlantafelSubViewDataSource& ds)
{
    std::vector<int> out;
    for (int r = 0; r < ds.GetRecordCount(); ++r) {
        // The record id decides, not the entity column: a row without a located record has a Null
        // id. A Null converted with toInt() would give 0, so such rows get -1 explicitly.
        const QVariant id = ds.GetRecordId(ds.GetRecordHandle(r));
        out.push_back(id.isNull() ? -1 : ValueOf(ds, r, "_entityid").toInt());
    }
    return out;
}

// Reading this way also empties the log, so a call can drop old lines before a check, and the next
// count starts afresh.
QStringList TakeLog()
{
    QStringList lines;
    TDM1::GetZ48Events(&lines, true);
    return lines;
}

int CountContaining(const QStringList& lines, const QString& part)
{
    int n = 0;
    for (const QString& l : lines)
        n += l.contains(part) ? 1 : 0;
    return n;
}

} // namespace

// A block is as tall as the largest entity count among the resources plus one, here 2 + 4 + 2 = 8
// rows. Resource 12 has two entities in week 10 and resource 30 none; they are padded with rows
// that show no entity, so a week keeps the same row numbers in every resource.
TEST_F(PlanningBoardTest, BlocksLineUpAcrossResourcesByWeek)
{
    TPlantafelSubViewGroup& group = OpenGroup({7, 12, 30});
    TPlantafelSubViewDataSource& r7 = *group.GetSubViewDataSource(7);
    TPlantafelSubViewDataSource& r12 = *group.GetSubViewDataSource(12);
    TPlantafelSubViewDataSource& r30 = *group.GetSubViewDataSource(30);
    // Leading block: A before the period (1 entity + 1); week 10: resource 7 has B, A, D
    // (3 + 1); week 11: one entity each (1 + 1).
    ASSERT_EQ(r7.GetRecordCount(), 8);
    EXPECT_EQ(r12.GetRecordCount(), 8);
    EXPECT_EQ(r30.GetRecordCount(), 8);
    // Rows 1, 5 and 7 are the extra row that ends each block. 102 stands before 101, so the order
    // inside a block is not the order of the ids.
    EXPECT_EQ(EntitiesOf(r7), (std::vector<int>{101, -1, 102, 101, 104, -1, 103, -1}));
    EXPECT_EQ(EntitiesOf(r12), (std::vector<int>{-1, -1, 101, 103, -1, -1, 101, -1}));
    EXPECT_EQ(EntitiesOf(r30), (std::vector<int>(8, -1)));
    // The week-10 block: 4 rows for every resource, all showing week 10 of 2024.
    for (TPlantafelSubViewDataSource* ds : {&r7, &r12, &r30})
        for (int row = 2; row < 6; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(ValueOf(*ds, row, "_yweek").toInt(), 202410);
            EXPECT_EQ(ValueOf(*ds, row, "_week").toInt(), 10);
        }
    // A row that shows no entity has only its block's keys: text for plain key columns.
    EXPECT_EQ(ValueOf(r30, 2, "_year"), QVariant(QStringLiteral("2024")));
    EXPECT_EQ(ValueOf(r30, 2, "_resourceid"), QVariant(QStringLiteral("30")));
    EXPECT_TRUE(ValueOf(r30, 2, "ti_id").isNull());
    EXPECT_TRUE(r30.GetRecordId(r30.GetRecordHandle(2)).isNull());
    // A located row shows its own values.
    EXPECT_EQ(ValueOf(r7, 2, "_year").toInt(), 2024);
    // Row 0 lies in the leading block, whose year key is 0 although the record starts in February
    // 2024. The true date is still found in ti_date_start.
    EXPECT_EQ(ValueOf(r7, 0, "_year").toInt(), 0);
    EXPECT_EQ(ValueOf(r7, 0, "ti_date_start").toDateTime(), QDateTime(QDate(2024, 2, 20), QTime(8, 0)));
    // Every resource shares the same row handles.
    EXPECT_EQ(r7.GetRecordHandle(3), r30.GetRecordHandle(3));
    EXPECT_THROW(r7.GetRecordHandle(8), EQorPlantafelException);
    // One link for each shared row, not for each resource and row: three resources still give 8.
    EXPECT_EQ(group.LinkCount(), 8);
}

// In this mode the first week takes a row for each entity and day, five instead of three, while
// the leading block and week 11 keep their two rows. That is why 101 and 102 appear twice in the
// week-10 block.
TEST_F(PlanningBoardTest, TheFirstWeekExpandsPerEntityAndDay)
{
    TPlantafelSubViewGroup& group = OpenGroup({7, 12}, ptsvmCalendarWeekGroupedFirstWeekDays);
    TPlantafelSubViewDataSource& r7 = *group.GetSubViewDataSource(7);
    // Week 10 per day: resource 7 has B Mon, A Tue, A Wed, B Thu, D Fri (5 + 1 rows).
    ASSERT_EQ(r7.GetRecordCount(), 2 + 6 + 2);
    EXPECT_EQ(EntitiesOf(r7), (std::vector<int>{101, -1, 102, 101, 101, 102, 104, -1, 103, -1}));
    std::vector<int> days;
    // Rows 2 to 6 are the located rows of the block; row 7 shows no entity. Qt counts Monday as 1,
    // so the result proves that the days lead the order, which is why 102 returns after both 101
    // rows.
    for (int row = 2; row < 7; ++row)
        days.push_back(ValueOf(r7, row, "_date").toDate().dayOfWeek());
    EXPECT_EQ(days, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(PlanningBoardTest, ValuesAndDisplayTextsThroughTheGridBindings)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    TPlantafelSubViewDataSource& ds = *board->GetSubViewDataSource(QStringLiteral("G"), 7);
    TestProvider view;
    auto& hours = view.AddField("ti_hours", "0.00");
    auto& number = view.AddField("a2_n", "0.00");
    auto& start = view.AddField("ti_date_start", "yyyy-mm-dd hh:nn");
    auto& plainStart = view.AddField("ti_date_start");
    auto& text = view.AddField("a2_text");
    auto& missing = view.AddField("no_such_column");
    auto& calc = view.AddField("calc");
    calc.FieldKind = TQorGridItemCustomDSFieldKind::Calculated;
    // The callback gets the level's data set standing on the row that was asked for, so B's 3
    // hours give 6.
    calc.OnCalc = [](TQorGridItemCustomDSDataBinding&, TClientDataSet& level) {
        return QVariant(level.FieldByName("ti_hours")->AsFloat() * 2);
    };
    ds.AttachProvider(&view);
    OpenGroup({7});
    ds.LoadRecordHandles();
    ASSERT_EQ(ds.GetRecordCount(), 8);
    // A binding holds two positions, one for each data set that can supply the column. ti_hours is
    // found through FieldIndex, a2_text only through FieldIndexEx. The unknown name has -1 in
    // both, which leads to the Null and the log line checked further down.
    EXPECT_GE(hours.FieldIndex, 0);
    EXPECT_EQ(text.FieldIndex, -1);
    EXPECT_GE(text.FieldIndexEx, 0);
    EXPECT_EQ(missing.FieldIndex, -1);
    EXPECT_EQ(missing.FieldIndexEx, -1);
    ASSERT_EQ(ds.GetItemHandle(0), static_cast<TGridItemDataBinding*>(&hours));

    void* b = ds.GetRecordHandle(2); // B, Monday 10:00, 3 hours
    EXPECT_EQ(ds.GetDisplayText(b, &hours), "3.00");
    EXPECT_EQ(ds.GetDisplayText(b, &number), ""); // a string under a number format
    EXPECT_EQ(ds.GetDisplayText(b, &start), "2024-03-04 10:00");
    EXPECT_EQ(ds.GetDisplayText(b, &text), "Entity B");
    EXPECT_DOUBLE_EQ(ds.GetValue(b, &calc).toDouble(), 6.0);
    EXPECT_FALSE(ds.GetDisplayText(b, &plainStart).isEmpty());
    // The block row beyond the entities shows no hours.
    void* empty = ds.GetRecordHandle(5);
    EXPECT_TRUE(ds.GetValue(empty, &hours).isNull());
    EXPECT_EQ(ds.GetDisplayText(empty, &plainStart), "");
    EXPECT_TRUE(ds.GetValue(b, nullptr).isNull());
    // Display texts by value type.
    struct Case
    {
        // The value's type decides whether the format applies at all. A string or a boolean under
        // a number format gives an empty text, not its raw content, and so does a Null.
        QVariant value;
        const char* format;
        const char* text;
    } cases[] = {
        {QVariant(3), "0.00", "3.00"},
        {QVariant(2.345), "0.00", "2.35"},
        {QVariant(qint64(1234567890123LL)), "#,##0", "1,234,567,890,123"},
        {QVariant(QStringLiteral("abc")), "0.00", ""},
        {QVariant(true), "0.00", ""},
        {QVariant(QDateTime(QDate(2024, 3, 4), QTime(7, 5, 9))), "dd.mm.yyyy hh:nn:ss", "04.03.2024 07:05:09"},
        {QVariant(QDate(2024, 3, 4)), "yyyy-mm-dd", "2024-03-04"},
        {QVariant::fromValue(*TTimestamp::WallClock(2024, 3, 31, qint64(2 * 3600 + 30 * 60) * 1000000)), "dd.mm.yyyy hh:nn",
         "31.03.2024 02:30"},
        {QVariant::fromValue(*TDecimal::Parse(QStringLiteral("2.5"))), "0.00", "2.50"},
        {QVariant(), "0.00", ""},
    };
    // In the date formats mm is the month and nn the minute. The TTimestamp case takes its time of
    // day in microseconds: 9,000 s give 9,000,000,000, too large for 32 bits, hence the qint64. On
    // 31 March 2024 the hour from 02:00 is skipped where Central European summer time applies, yet
    // a wall-clock value must still print 02:30.
    for (const Case& c : cases)
        EXPECT_EQ(TPlantafelSubViewDataSource::GetDisplayTextFromValue(c.value, QString::fromUtf8(c.format)), c.text)
            << c.format;

    // A field neither data set has: Null, logged once per activation.
    TakeLog();
    // Three lookups, two by binding and one by name, on a located and an empty row, may write one
    // line between them.
    EXPECT_TRUE(ds.GetValue(b, &missing).isNull());
    EXPECT_TRUE(ds.GetValue(empty, &missing).isNull());
    EXPECT_TRUE(ds.GetValueByFieldname(b, "no_such_column").isNull());
    const QString line = QStringLiteral("[PT[TPlantafelSubViewDataSource]] GetValue: ItemHandle(field[no_such_column]) unknown");
    EXPECT_EQ(CountContaining(TakeLog(), line), 1);
    // Closing the group clears the memory of what was already logged, so the line comes once more.
    // The first one was taken out of the log above, hence 1 and not 2.
    board->GetGroup(QStringLiteral("G"))->SetActive(false);
    board->GetGroup(QStringLiteral("G"))->SetActive(true);
    ds.LoadRecordHandles();
    ds.GetRecordCount();
    EXPECT_TRUE(ds.GetValue(ds.GetRecordHandle(2), &missing).isNull());
    EXPECT_EQ(CountContaining(TakeLog(), line), 1);
    // The data source belongs to the board and outlives this local view, so the view is taken off
    // before it is destroyed.
    ds.DetachProvider(&view);
}

TEST_F(PlanningBoardTest, WritesThroughTheGridAreRefused)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    TPlantafelSubViewDataSource& ds = *board->GetSubViewDataSource(QStringLiteral("G"), 7);
    TestProvider view;
    auto& hours = view.AddField("ti_hours");
    ds.AttachProvider(&view);
    OpenGroup({7});
    ds.LoadRecordHandles();
    ASSERT_EQ(ds.GetRecordCount(), 8);
    void* b = ds.GetRecordHandle(2);
    const QVariant before = ds.GetValue(b, &hours);
    // The expected text comes from message number 34023 itself. The check for the German word for
    // "write-protected" makes sure that this number yields the right message, since otherwise both
    // sides could agree on a wrong one.
    const QString text = EQorException::CreateTxtNr(34023).Message();
    EXPECT_TRUE(text.contains(QStringLiteral("schreibgeschützt"))) << text.toStdString();
    const std::function<void()> writes[] = {
        [&] { ds.SetValue(b, &hours, 99); }, [&] { ds.AppendRecord(); }, [&] { ds.InsertRecord(b); },
        [&] { ds.DeleteRecord(b); }};
    for (const auto& write : writes) {
        try {
            write();
            // ADD_FAILURE lets the loop go on, where FAIL would leave the test and skip the
            // remaining writes.
            ADD_FAILURE() << "no error";
        } catch (const EQorPlantafelException& e) {
            EXPECT_EQ(e.Message(), text);
        }
    }
    // A refused write must leave no trace: neither in the value, nor in the eight grid rows, nor
    // in the seven master rows.
    EXPECT_EQ(ds.GetValue(b, &hours), before);
    EXPECT_EQ(ds.GetRecordCount(), 8);
    EXPECT_EQ(board->MasterData().RecordCount(), 7);
    ds.DetachProvider(&view);
}

TEST_F(PlanningBoardTest, EveryActivationTellsEachViewOnce)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    TPlantafelSubViewDataSource& ds = *board->GetSubViewDataSource(QStringLiteral("G"), 7);
    TestProvider view;
    ds.AttachProvider(&view);
    OpenGroup({7});
    EXPECT_EQ(view.dataChanges, 1);
    EXPECT_EQ(view.fullUpdates, 1);
    EXPECT_EQ(view.depth, 0);
    EXPECT_TRUE(ds.IsMultiThreadingSupported());
    // Closing the board closes its groups too. The attached view hears of it once more, and the
    // row count falls to 0 instead of raising an error.
    board->SetActive(false);
    EXPECT_EQ(view.dataChanges, 2);
    EXPECT_FALSE(ds.IsMultiThreadingSupported());
    EXPECT_EQ(ds.GetRecordCount(), 0);
    ds.DetachProvider(&view);
}

TEST_F(PlanningBoardTest, TheSourceDataSetCoversAllMasterRowsAndLivesWithItsHolder)
{
    TPlantafelSubViewGroup& group = OpenGroup({7, 12});
    std::shared_ptr<IPlantafelCustomDataSourceDataSet> copy = group.GetSubViewDataSource(7)->GetSourceDataSet();
    TClientDataSet* cds = copy->GetDataSet();
    EXPECT_EQ(cds->RecordCount(), board->MasterData().RecordCount());
    EXPECT_EQ(cds->IndexName(), "idx_def_00");
    EXPECT_EQ(static_cast<TPlantafelCustomDataSourceDataSetImpl*>(copy.get())->GetOrigin(), "Board.G.7");
    // The caller holds the only strong reference: once it is released the weak pointer has
    // expired, so the data source keeps none of its own. The raw pointer cds must not be used
    // after the reset.
    std::weak_ptr<IPlantafelCustomDataSourceDataSet> watch = copy;
    copy.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(PlanningBoardTest, AggregatesFollowEveryChangeOfTheMasterRows)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    TPlantafelSubViewGroup& group = *board->GetGroup(QStringLiteral("G"));
    // The order of these calls gives the item numbers used below: 0 week sum, 1 day sum, 2 entity
    // sum, 3 week count.
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldWeek);
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldDay);
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldEntity);
    group.IncludeAggregate(QStringLiteral("Count(ti_id)"), ptfldWeek);
    OpenGroup({7, 12});
    TPlantafelSubViewDataSource& r7 = *group.GetSubViewDataSource(7);
    ASSERT_EQ(r7.GetRecordCount(), 8);
    // Resource 7 has five rows in week 10: 3 + 4 + 2.5 + 1 + 0.75 = 11.25. The first two are B's
    // and make its entity sum of 7.
    EXPECT_DOUBLE_EQ(r7.GetAggregateValue(r7.GetRecordHandle(2), 0, {ptdstData}).toDouble(), 11.25);
    EXPECT_DOUBLE_EQ(r7.GetAggregateValue(r7.GetRecordHandle(2), 2, {ptdstData}).toDouble(), 7.0); // B
    EXPECT_EQ(r7.GetAggregateValue(r7.GetRecordHandle(2), 3, {ptdstData}).toInt(), 5);
    // The block row without an entity has no data aggregate, but the week's calendar one.
    EXPECT_TRUE(r7.GetAggregateValue(r7.GetRecordHandle(5), 0, {ptdstData}).isNull());

    // Every level's aggregate against a sum by hand over the master rows.
    TPlantafelSubViewDataSource& r12 = *group.GetSubViewDataSource(12);
    // Works out each aggregate a second time by plain loops over the master rows and compares it
    // with what the level's cursor reports, for both resources. It relies on no stored sum, so an
    // edit that failed to reach one level shows up with that level's depth.
    auto checkAllLevels = [&](const char* when) {
        SCOPED_TRACE(when);
        TClientDataSet& m = board->MasterData();
        for (int d = ptglResourceYearWeek; d <= ptglResourceYearWeekDayEntity; ++d)
        for (TPlantafelSubViewDataSource* ds : {&r7, &r12}) {
            const TPlantafelGroupingLevelInfo& entry = ds->Data()->FGroupingLevelsInfo[size_t(d)];
            TClientDataSet& cds = *entry.CDS;
            // With only the first key given, the range spans all years, weeks and days of the
            // resource.
            cds.SetRange({ds->ResourceID()}, {ds->ResourceID()});
            int walked = 0;
            for (int i = 0; i < m.RecordCount(); ++i)
                walked += m.RecordValue(i, *m.FieldByName("_resourceid")).toInt() == ds->ResourceID();
            EXPECT_EQ(cds.RecordCount(), walked) << "depth " << d << " resource " << ds->ResourceID();
            // The bound matches the four aggregates included above; another one would go unchecked
            // unless it is raised.
            for (int item = 0; item < 4; ++item) {
                const TPlantafelAggregateMapping& map = group.ActiveAggregatesMapping().Items(item);
                const int a = map.FMapping[size_t(d)];
                // A negative mapping means that the level does not carry this aggregate, such as
                // the entity sum on a level without an entity key.
                if (a < 0)
                    continue;
                // The grouping level is the number of leading index keys that form a group. At
                // level 3 these are resource, year and week, so a master row counts when those
                // three equal the values at the cursor.
                const int level = cds.Aggregates()[a]->GroupingLevel;
                // The check runs on each row, not once per group, so the value must hold wherever
                // the cursor stands in the group.
                for (cds.First(); !cds.Eof(); cds.Next()) {
                    double sum = 0;
                    int count = 0;
                    for (int i = 0; i < m.RecordCount(); ++i) {
                        bool same = true;
                        for (int k = 0; k < level; ++k)
                            same = same && m.RecordValue(i, *m.FieldByName(cds.IndexField(k)->FieldName())) ==
                                               cds.IndexField(k)->Value();
                        if (same) {
                            sum += m.RecordValue(i, *m.FieldByName("ti_hours")).toDouble();
                            ++count;
                        }
                    }
                    const QVariant v = cds.Aggregates()[a]->Value();
                    if (map.Expression.startsWith("Count"))
                        EXPECT_EQ(v.toInt(), count) << "depth " << d << " item " << item;
                    else
                        EXPECT_NEAR(v.toDouble(), sum, 1e-9) << "depth " << d << " item " << item;
                }
            }
        }
    };
    checkAllLevels("after open");
    // A master value changes: A's Tuesday row gets 6 hours instead of 2.5.
    TClientDataSet& m = board->MasterData();
    ASSERT_TRUE(m.Locate("ti_date_start", QDateTime(QDate(2024, 3, 5), QTime(8, 0))));
    m.Edit();
    m.SetFieldValue("ti_hours", 6.0);
    m.Post();
    // 11.25 - 2.5 + 6 = 14.75, read without reopening anything.
    EXPECT_DOUBLE_EQ(r7.GetAggregateValue(r7.GetRecordHandle(2), 0, {ptdstData}).toDouble(), 14.75);
    checkAllLevels("after a value changed");
    // B's Monday row moves to Tuesday.
    ASSERT_TRUE(m.Locate("ti_date_start", QDateTime(QDate(2024, 3, 4), QTime(10, 0))));
    m.Edit();
    // The day key and the date are separate columns and have to move together. The key is part of
    // the level indexes, so this edit carries the row into another day group, while the week sum
    // stays at 14.75.
    m.SetFieldValue("_dayy", m.FieldValue("_dayy").toInt() + 1);
    m.SetFieldValue("_date", QDate(2024, 3, 5));
    m.Post();
    checkAllLevels("after a row moved a day");
    EXPECT_DOUBLE_EQ(r7.GetAggregateValue(r7.GetRecordHandle(2), 0, {ptdstData}).toDouble(), 14.75);
    // The total over the resource's weekly level.
    EXPECT_DOUBLE_EQ(r7.GetAggregateValue(0, ptdstData).toDouble(), 5.0);

    // The resources' levels walk one order each; a row added and one deleted through the
    // master rows reach every level of both.
    for (int d = ptglResourceYearWeek; d <= ptglResourceYearWeekDayEntity; ++d)
        EXPECT_TRUE(r7.Data()->FGroupingLevelsInfo[size_t(d)].CDS->SharesOrderWith(
            *r12.Data()->FGroupingLevelsInfo[size_t(d)].CDS)) << "depth " << d;
    ASSERT_TRUE(m.Locate("ti_date_start", QDateTime(QDate(2024, 3, 5), QTime(8, 0))));
    QVariantList copy;
    // Copies the row just located, in field order, and replaces three values. Locate must come
    // first, since field->Value() reads the current row.
    for (const TField* field : m.Fields())
        copy << (field->FieldName() == "ti_id" ? QVariant(9999)
                 : field->FieldName() == "ti_hours" ? QVariant(1.5)
                 : field->FieldName() == "_resourceid" ? QVariant(12) : field->Value());
    m.AppendRecord(copy);
    checkAllLevels("after a row was added");
    // The earlier move changed only _dayy and _date, so B's row is still found by its Monday
    // start.
    ASSERT_TRUE(m.Locate("ti_date_start", QDateTime(QDate(2024, 3, 4), QTime(10, 0))));
    m.Delete();
    checkAllLevels("after a row was deleted");
}

TEST_F(PlanningBoardTest, GroupStatesAndAggregateListsOfARow)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    TPlantafelSubViewGroup& group = *board->GetGroup(QStringLiteral("G"));
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldWeek);
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldDay);
    OpenGroup({7});
    TPlantafelSubViewDataSource& r7 = *group.GetSubViewDataSource(7);
    ASSERT_EQ(r7.GetRecordCount(), 8);
    // B's group of the week: first row of week 10 of resource 7.
    EXPECT_TRUE(r7.GetGroupState(r7.GetRecordHandle(2), ptfldWeek, {ptdstData}).testFlag(gbFirst));
    // Rows 2, 3 and 4 show B, A and D in the week's order, so the group begins at row 2, ends at
    // row 4 and row 3 lies inside it.
    EXPECT_FALSE(r7.GetGroupState(r7.GetRecordHandle(3), ptfldWeek, {ptdstData}).testFlag(gbFirst));
    EXPECT_TRUE(r7.GetGroupState(r7.GetRecordHandle(4), ptfldWeek, {ptdstData}).testFlag(gbLast));
    // Not located: the ptglNone level answers nothing.
    EXPECT_EQ(r7.GetGroupState(r7.GetRecordHandle(5), ptfldWeek, {ptdstData}), TGroupPosInds());

    // FieldNo counts from 1, the list of wanted fields from 0.
    const int entityPos = board->MasterData().FieldByName("_entityid")->FieldNo() - 1;
    // Reused for all calls: sizes of 1, 5 and 1 show that a call replaces the content and does not
    // append.
    TPlantafelAggregateValueLst list;
    // The row's own level: its block (the week) walked by week: one entry.
    r7.GetAggregateValueLst(r7.GetRecordHandle(3), 0, {ptglResourceYearWeekEntity}, {entityPos}, list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Value.toInt(), 10);
    EXPECT_DOUBLE_EQ(list[0].Aggregate.toDouble(), 11.25);
    ASSERT_EQ(list[0].Flds.size(), 1);
    // The group is represented by its first row, so the entity is B's 102 although the call came
    // from row 3, which shows A.
    EXPECT_EQ(list[0].Flds[0].toInt(), 102);
    // By day, in the level's order (entity, then day): B Mon, B Thu, A Tue, A Wed, D Fri.
    r7.GetAggregateValueLst(r7.GetRecordHandle(3), 1, {ptglResourceYearWeekEntity}, {entityPos}, list);
    ASSERT_EQ(list.size(), 5);
    std::vector<double> sums;
    std::vector<int> entities;
    for (const auto& e : list) {
        sums.push_back(e.Aggregate.toDouble());
        entities.push_back(e.Flds.value(0).toInt());
    }
    // The five sums add up to the week's 11.25.
    EXPECT_EQ(sums, (std::vector<double>{3, 4, 2.5, 1, 0.75}));
    EXPECT_EQ(entities, (std::vector<int>{102, 102, 101, 101, 104}));
    // Another allowed level: the week's rows of the weekly level, mapped from the row's keys.
    r7.GetAggregateValueLst(r7.GetRecordHandle(5), 0, {ptglResourceYearWeek}, {}, list);
    ASSERT_EQ(list.size(), 1);
    // Row 5 shows no entity, so there is no record to start from, but the keys of its block are
    // enough to find the week. No extra fields are asked for.
    EXPECT_DOUBLE_EQ(list[0].Aggregate.toDouble(), 11.25);
}

TEST_F(PlanningBoardTest, TwoThreadsAskingOneGroupGetTheSameAnswersAsOne)
{
    board->AddSubViewDataSource(QStringLiteral("G"), 7);
    board->AddSubViewDataSource(QStringLiteral("G"), 12);
    TPlantafelSubViewGroup& group = *board->GetGroup(QStringLiteral("G"));
    group.IncludeAggregate(QStringLiteral("Sum(ti_hours)"), ptfldWeek);
    TestProvider v7, v12;
    for (TestProvider* v : {&v7, &v12}) {
        v->AddField("ti_hours", "0.00");
        v->AddField("a2_text");
        v->AddField("_yweek");
        v->AddAggregate("Sum(ti_hours)", ptfldWeek);
    }
    TPlantafelSubViewDataSource& r7 = *group.GetSubViewDataSource(7);
    TPlantafelSubViewDataSource& r12 = *group.GetSubViewDataSource(12);
    r7.AttachProvider(&v7);
    r12.AttachProvider(&v12);
    OpenGroup({7, 12});
    r7.LoadRecordHandles();
    r12.LoadRecordHandles();
    group.SetIsProfilingActive(true);
    const int rows = r7.GetRecordCount();
    ASSERT_EQ(rows, 8);
    auto answers = [&](TPlantafelSubViewDataSource& ds, TestProvider& v) {
        QStringList out;
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < v.ItemCount(); ++i)
                out.append(ds.GetDisplayText(ds.GetRecordHandle(r), v.ItemBinding(i)));
        return out;
    };
    // The expected texts are gathered on one thread before the workers start and are only read
    // from then on.
    const QStringList want7 = answers(r7, v7);
    const QStringList want12 = answers(r12, v12);
    // Makes sure that the comparison covers a real aggregate and not just empty texts.
    EXPECT_TRUE(want7.contains("11.25"));
    std::atomic<int> wrong{0};
    auto worker = [&](bool startWith7) {
        for (int n = 0; n < 10000; ++n) {
            // For even n the first thread asks resource 7 and the second resource 12; for odd n
            // they swap. Both threads thus keep switching between the two sources of the one
            // group.
            const bool use7 = ((n % 2) == 0) == startWith7;
            TPlantafelSubViewDataSource& ds = use7 ? r7 : r12;
            TestProvider& v = use7 ? v7 : v12;
            const QStringList& want = use7 ? want7 : want12;
            // The texts were stored row by row, so row r and item i are at r * ItemCount() + i.
            // For n = 13 and 8 rows that is row 5, item 1.
            const int r = n % rows;
            const int i = (n / rows) % v.ItemCount();
            if (ds.GetDisplayText(ds.GetRecordHandle(r), v.ItemBinding(i)) != want[r * v.ItemCount() + i])
                ++wrong;
        }
    };
    std::thread a(worker, true), b(worker, false);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(group.StopWatchCount(), 1);
    EXPECT_GT(group.StopWatch(), 0);
    r7.DetachProvider(&v7);
    r12.DetachProvider(&v12);
}
