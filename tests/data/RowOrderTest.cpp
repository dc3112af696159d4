// Orders of many rows under single edits: the block list behind every view against a
// plain list, and client-dataset cursors over thousands of rows (enough for many blocks)
// against a model after mixed inserts, deletes, edits, re-sorts and grouping.
#include "platform/data/ClientDataSet.h"
#include "platform/data/RowOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Tests row order on two levels: TRowOrder against a plain vector, then client-dataset cursors
// against maps and vectors kept by the test. Each edit goes to both sides, and full comparisons
// run at intervals, since a walk over thousands of rows after each step would be slow. ExpectSame
// compares by size, copy, iteration, index and iterator arithmetic; its assertions leave only the
// helper, not the calling test. The random generators have fixed seeds, so the edits repeat from
// run to run.
void ExpectSame(const TRowOrder& order, const std::vector<TRowId>& model)
{
    ASSERT_EQ(order.size(), model.size());
    ASSERT_EQ(order.ToVector(), model);
    std::vector<TRowId> walked(order.begin(), order.end());
    ASSERT_EQ(walked, model);
    // Samples positions by index, from the front and from the back. As i stays below the size, the
    // distance from the end is at least 1 and the iterator can be dereferenced.
    for (size_t i = 0; i < model.size(); i += 97) {
        ASSERT_EQ(order[i], model[i]) << "at " << i;
        ASSERT_EQ(*(order.begin() + std::ptrdiff_t(i)), model[i]) << "at " << i;
        ASSERT_EQ(*(order.end() - std::ptrdiff_t(model.size() - i)), model[i]) << "at " << i;
    }
}

TEST(RowOrderTest, EditsMatchAPlainListWhileBlocksSplitAndMerge)
{
    std::mt19937 random(17);
    // Returns 0 to n - 1. n must not be 0, since the remainder would divide by zero.
    auto pick = [&](size_t n) { return size_t(random() % quint32(n)); };
    TRowOrder order;
    std::vector<TRowId> model;
    TRowId next = 0;
    // Phases: grow far past one block, churn, shrink to a few rows, grow again.
    const struct
    {
        int steps;
        // With a share of 9, actions 0 to 8 insert and 9 moves, so 9000 steps give about 8100
        // rows. With a share of 5, half of the steps insert, four in ten erase and one in ten
        // moves.
        int insertShare; // of 10; the rest erase or move
    } phases[] = {{9000, 9}, {6000, 5}, {8800, 1}, {3000, 8}};
    for (const auto& phase : phases)
        for (int step = 0; step < phase.steps; ++step) {
            const size_t n = model.size();
            const size_t action = pick(10);
            // An empty list takes an insert whatever the action, because there is no row to pick.
            if (n == 0 || int(action) < phase.insertShare) {
                // n + 1 choices include the position after the last row.
                const size_t at = pick(n + 1);
                order.insert(at, next);
                // next grows only after both sides have taken it, so ids stay unique and Find has
                // a single right answer.
                model.insert(model.begin() + std::ptrdiff_t(at), next++);
            } else if (action < 9 || n < 2) {
                const size_t at = pick(n);
                order.erase(at);
                model.erase(model.begin() + std::ptrdiff_t(at));
            } else {
                // The target counts positions after the row has been taken out: moving 0 to 2 in
                // a, b, c gives b, c, a. The model erases first and inserts second to match this.
                const size_t from = pick(n), to = pick(n);
                order.move(from, to);
                const TRowId row = model[from];
                model.erase(model.begin() + std::ptrdiff_t(from));
                model.insert(model.begin() + std::ptrdiff_t(to), row);
            }
            if (step % 500 == 0)
                ExpectSame(order, model);
        }
    ExpectSame(order, model);
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(order.Find(model.back()), std::ptrdiff_t(model.size() - 1));
    // next has not been inserted yet, so it has to be reported as not found.
    EXPECT_EQ(order.Find(next), -1);
    // Appending at the end and replacing all.
    for (int i = 0; i < 5000; ++i) {
        order.push_back(next);
        model.push_back(next++);
    }
    ExpectSame(order, model);
    // The reversed list differs from the old content, so leftovers of the previous order would
    // show.
    order = TRowOrder(std::vector<TRowId>(model.rbegin(), model.rend()));
    ExpectSame(order, std::vector<TRowId>(model.rbegin(), model.rend()));
}

TEST(RowOrderTest, PartitionPointFindsTheBoundAPlainListHas)
{
    // Sorted values with runs of equals, built by single inserts, searched in sub-ranges.
    std::mt19937 random(5);
    TRowOrder order;
    std::vector<TRowId> model;
    for (int i = 0; i < 7000; ++i) {
        // 7000 draws from 900 values give about eight equal entries each. Here the ids serve as
        // plain sortable numbers, not as unique rows.
        const TRowId v = TRowId(random() % 900);
        // The position after the equal values keeps the model sorted, as the partition search
        // requires.
        const size_t at = size_t(std::upper_bound(model.begin(), model.end(), v) - model.begin());
        order.insert(at, v);
        model.insert(model.begin() + std::ptrdiff_t(at), v);
    }
    for (int probe = 0; probe < 3000; ++probe) {
        // Probe values go up to 949 while stored ones end at 899, so the bound can also be the end
        // of the range.
        const TRowId v = TRowId(random() % 1000) - 50;
        // Both bounds may equal the size, and they may coincide, which covers empty ranges.
        size_t lo = random() % (model.size() + 1), hi = random() % (model.size() + 1);
        if (lo > hi)
            std::swap(lo, hi);
        if (probe % 3 == 0) {
            lo = 0;
            hi = model.size();
        }
        auto less = [&](TRowId x) { return x < v; };
        // The expected result is a position in the whole list, not an offset from lo.
        const size_t expected = size_t(std::partition_point(model.begin() + std::ptrdiff_t(lo),
                                                            model.begin() + std::ptrdiff_t(hi), less)
                                       - model.begin());
        ASSERT_EQ(order.PartitionPoint(lo, hi, less), expected) << "value " << v << " in [" << lo << ", " << hi << ")";
        // The same search through the standard algorithm tests the iterators' distance and jump
        // arithmetic.
        const auto it = std::partition_point(order.begin() + std::ptrdiff_t(lo), order.begin() + std::ptrdiff_t(hi), less);
        ASSERT_EQ(size_t(it - order.begin()), expected);
    }
}

// A master cursor in arrival order (inserts go before its current row), a cursor sorted by
// resource and day with sums per resource and per day, and a cursor sorted by day alone.
class LargeOrderTest : public ::testing::Test
{
protected:
    // The expected content of one record; its id is the key in rows.
    struct TRow
    {
        int res;
        int day;
        double hours;
    };

    void SetUp() override
    {
        master.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        master.FieldDefs().Add(QStringLiteral("res"), ftInteger);
        master.FieldDefs().Add(QStringLiteral("day"), ftInteger);
        master.FieldDefs().Add(QStringLiteral("hours"), ftFloat);
        master.CreateDataSet();
        // Hours are multiples of 0.25, which binary floating point holds exactly, so sums do not
        // depend on the order of adding.
        for (int i = 0; i < 6000; ++i)
            Append(1 + int(random() % 7), int(random() % 30), double(random() % 8) / 4);
        byKey.CloneCursor(master, true);
        // The id at the end makes each key unique, so there is exactly one correct order to
        // compare with.
        byKey.SetIndexFieldNames(QStringLiteral("res;day;id"));
        // Level 1 groups by res and level 2 by res and day, the leading index fields. They become
        // Aggregates()[0] and [1], as Check reads them.
        for (int level : {1, 2}) {
            TAggregate* sum = byKey.Aggregates().Add();
            sum->SetExpression(QStringLiteral("Sum(hours)"));
            sum->GroupingLevel = level;
        }
        byKey.SetAggregatesActive(true);
        byDay.CloneCursor(master, true);
        byDay.SetIndexFieldNames(QStringLiteral("day;id"));
    }

    // Adds the record to the master and to both models, which must stay in step.
    void Append(int res, int day, double hours)
    {
        master.AppendRecord({nextId, res, day, hours});
        rows[nextId] = {res, day, hours};
        arrival.push_back(nextId++);
    }

    static int Id(TDataSet& ds) { return ds.FieldByName(QStringLiteral("id"))->AsInteger(); }
    // Leaves the cursor at its end, so callers have to position it again before using a current
    // row.
    static QList<int> Walk(TDataSet& ds)
    {
        QList<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids << Id(ds);
        return ids;
    }
    // Tuples compare from left to right. For the day order the id fills the second and third
    // place, so the id can be taken from the third in both cases.
    QList<int> Sorted(bool dayOnly) const
    {
        std::vector<std::tuple<int, int, int>> keys;
        for (const auto& [id, row] : rows)
            keys.emplace_back(dayOnly ? row.day : row.res, dayOnly ? id : row.day, id);
        std::sort(keys.begin(), keys.end());
        QList<int> ids;
        for (const auto& k : keys)
            ids << std::get<2>(k);
        return ids;
    }

    void Check(const char* when)
    {
        SCOPED_TRACE(when);
        ASSERT_EQ(Walk(master), QList<int>(arrival.begin(), arrival.end()));
        ASSERT_EQ(Walk(byKey), Sorted(false));
        ASSERT_EQ(Walk(byDay), Sorted(true));
        // A cursor of its own (the filter keeps it from sharing) sorts from scratch.
        TClientDataSet fresh;
        fresh.CloneCursor(master, true);
        fresh.SetIndexFieldNames(QStringLiteral("res;day;id"));
        // Ids start at 1, so this filter hides no row.
        fresh.SetFilter(QStringLiteral("id > 0"));
        fresh.SetFiltered(true);
        // A shared order would compare byKey with itself and prove nothing.
        ASSERT_FALSE(fresh.SharesOrderWith(byKey));
        ASSERT_EQ(Walk(fresh), Sorted(false));
        // The sums of every resource and of a few days within it, by range and group.
        for (int res = 1; res <= 7; ++res) {
            std::map<int, double> perDay;
            double total = 0;
            for (const auto& [id, row] : rows)
                if (row.res == res) {
                    perDay[row.day] += row.hours;
                    total += row.hours;
                }
            // Both ends are included, so the range holds exactly the rows of this resource.
            byKey.SetRange({res}, {res});
            if (perDay.empty()) {
                EXPECT_TRUE(byKey.IsEmpty());
                continue;
            }
            byKey.First();
            EXPECT_DOUBLE_EQ(byKey.Aggregates()[0]->Value().toDouble(), total) << "resource " << res;
            for (const auto& [day, sum] : perDay) {
                // Limits the lookups to days 0, 7, 14, 21 and 28.
                if (day % 7 != 0)
                    continue;
                // Moves to a row of the group, because the level 2 sum and the bounds below are
                // taken at the current position.
                ASSERT_TRUE(byKey.FindKey({res, day}));
                EXPECT_DOUBLE_EQ(byKey.Aggregates()[1]->Value().toDouble(), sum) << "resource " << res << " day " << day;
                // The end is exclusive: a group at positions 10 to 12 gives 10 and 13, a count of
                // 3.
                const auto [first, last] = byKey.GroupBounds(byKey.CurrentPosition(), 2);
                int count = 0;
                for (const auto& [id, row] : rows)
                    count += row.res == res && row.day == day;
                EXPECT_EQ(last - first, count) << "resource " << res << " day " << day;
            }
        }
        // Without this, byKey would stay limited to resource 7, and later walks and record counts
        // would miss the rest.
        byKey.CancelRange();
    }

    std::mt19937 random{99};
    TClientDataSet master, byKey, byDay;
    std::map<int, TRow> rows;
    std::vector<int> arrival; // the model of the natural order
    int nextId = 1;
};

TEST_F(LargeOrderTest, OrdersStayExactUnderMixedInsertsDeletesEditsAndResorts)
{
    auto pick = [&](int n) { return int(random() % quint32(n)); };
    Check("loaded");
    for (int step = 0; step < 2400; ++step) {
        const int action = pick(10);
        if (action < 3) { // insert before some row of the arrival order (or at its end)
            const int at = pick(int(arrival.size()) + 1);
            if (at < int(arrival.size())) {
                // RecNo counts from 1, the arrival vector from 0.
                master.SetRecNo(at + 1);
                ASSERT_EQ(Id(master), arrival[size_t(at)]);
                // Insert puts the record before the current row, which the model repeats by
                // inserting at the same position.
                master.Insert();
            } else {
                master.Append();
            }
            const TRow row{1 + pick(7), pick(30), double(pick(8)) / 4};
            master.FieldByName(QStringLiteral("id"))->SetAsInteger(nextId);
            master.FieldByName(QStringLiteral("res"))->SetAsInteger(row.res);
            master.FieldByName(QStringLiteral("day"))->SetAsInteger(row.day);
            master.FieldByName(QStringLiteral("hours"))->SetAsFloat(row.hours);
            master.Post();
            rows[nextId] = row;
            arrival.insert(arrival.begin() + at, nextId++);
        } else if (action < 6) { // delete, through either cursor
            TClientDataSet& actor = action == 3 ? byDay : master;
            // RecNo counts in the actor's own order. The count cannot reach 0, as 2400 steps
            // delete at most 2400 of the 6000 loaded rows.
            actor.SetRecNo(1 + pick(actor.RecordCount()));
            // Read before Delete, after which the cursor no longer stands on this record.
            const int id = Id(actor);
            actor.Delete();
            rows.erase(id);
            // Searched by id, because a position in byDay says nothing about the arrival order.
            arrival.erase(std::find(arrival.begin(), arrival.end(), id));
        } else { // an edit that moves the row in the sorted orders
            TClientDataSet& actor = action == 6 ? byKey : master;
            actor.SetRecNo(1 + pick(actor.RecordCount()));
            // A reference, so the assignments below update the model along with the record. The
            // arrival list stays as it is, since an edit does not move a row in the natural order.
            TRow& row = rows.at(Id(actor));
            actor.Edit();
            // Actions 6 and 8 also change the resource; 7 and 9 change just day and hours.
            if (action % 2 == 0) {
                row.res = 1 + pick(7);
                actor.FieldByName(QStringLiteral("res"))->SetAsInteger(row.res);
            }
            row.day = pick(30);
            row.hours = double(pick(8)) / 4;
            actor.FieldByName(QStringLiteral("day"))->SetAsInteger(row.day);
            actor.FieldByName(QStringLiteral("hours"))->SetAsFloat(row.hours);
            actor.Post();
        }
        if (step == 800) { // a re-sort in between: the order is built anew and followed on
            byDay.SetIndexFieldNames(QStringLiteral("res;day;id"));
            byDay.SetIndexFieldNames(QStringLiteral("day;id"));
        }
        // Runs at steps 599, 1199, 1799 and 2399, so the last check covers the final state and the
        // second follows the re-sort at step 800.
        if (step % 600 == 599)
            Check("after a batch of edits");
        // A failed assertion in Check returns only from Check, so the loop has to stop here.
        if (HasFatalFailure())
            return;
    }
    // Inserts and deletes are equally likely, which keeps the count near 6000 and the orders large
    // throughout.
    EXPECT_GT(rows.size(), 5000u);
}

} // namespace
