// Cursors over one store with equal index and filter share one order: each change is
// placed once and every cursor follows with its own range and current record. Random
// inserts, edits and deletes through different cursors are checked against a model of the
// rows kept by the test: the rows each cursor walks, where its current record stands, and
// the aggregates of every group.
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

// The test's own copy of one row. The id is left out because it is the key of the model map, which
// also means that walking the model goes through the ids in ascending order.
struct TModelRow
{
    int res;
    int day;
    double hours;
};

class SharedOrderTest : public ::testing::Test
{
protected:
    // Rows carry res values 1 to 4, so while the fixture is complete the cursor of resource r sits
    // at perResource[r - 1].
    static constexpr int kResources = 4;

    void SetUp() override
    {
        master.SetName(QStringLiteral("master"));
        master.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        master.FieldDefs().Add(QStringLiteral("res"), ftInteger);
        master.FieldDefs().Add(QStringLiteral("day"), ftInteger);
        master.FieldDefs().Add(QStringLiteral("hours"), ftFloat);
        master.CreateDataSet();
        // The three cycles have lengths 4, 7 and 5, which share no factor, so no combination of
        // res, day and hours comes twice in 60 rows. For example i = 9 gives id 10 with res 2, day
        // 2 and hours 4. Each resource starts with 15 rows.
        for (int i = 0; i < 60; ++i)
            AddRow(1 + i % kResources, i % 7, double(i % 5));
        // One cursor per resource as a planning board keeps them: same index, own range.
        for (int r = 1; r <= kResources; ++r) {
            auto cds = std::make_unique<TClientDataSet>();
            Prepare(*cds, QStringLiteral("res;day;id"));
            // The bounds name only the first index field, so the range takes in all days and ids
            // of the resource. The index has to be set before this, as the bounds are values of
            // its fields.
            cds->SetRange({r}, {r});
            perResource.push_back(std::move(cds));
        }
        Prepare(whole, QStringLiteral("res;day;id"));
        Prepare(filtered, QStringLiteral("res;day;id"));
        // The filter goes on after Prepare has already activated the aggregates, so their values
        // must count only the rows that pass it; Check computes them that way.
        filtered.SetFilter(QStringLiteral("hours > 2"));
        filtered.SetFiltered(true);
        Prepare(byDay, QStringLiteral("day;id"));
    }

    void Prepare(TClientDataSet& cds, const QString& index)
    {
        cds.CloneCursor(master, true);
        cds.SetIndexFieldNames(index);
        // The number of fields is one more than the number of separators. "res;day;id" has 3
        // fields and gets a sum and a count at levels 1 and 2, four aggregates in all; "day;id"
        // gets two at level 1. The last field is left out as a level because it is the unique id,
        // which would make every row its own group.
        const int fields = int(index.count(u';')) + 1;
        for (int level = 1; level < fields; ++level) {
            TAggregate* sum = cds.Aggregates().Add();
            sum->SetExpression(QStringLiteral("Sum(hours)"));
            sum->GroupingLevel = level;
            TAggregate* count = cds.Aggregates().Add();
            count->SetExpression(QStringLiteral("Count(id)"));
            count->GroupingLevel = level;
        }
        cds.SetAggregatesActive(true);
    }

    void AddRow(int res, int day, double hours)
    {
        // The store takes nextId first and only the model line below advances it, so both sides
        // hold the row under the same id.
        master.AppendRecord({nextId, res, day, hours});
        model[nextId++] = {res, day, hours};
    }

    // The ids the model puts in a cursor's view, in order.
    QList<int> Expected(bool onlyRes, int res, bool dayFirst, bool overTwo) const
    {
        std::vector<std::pair<std::tuple<int, int, int>, int>> keyed;
        for (const auto& [id, row] : model) {
            // Written as the negation of the cursor's filter expression, so a row with exactly 2
            // hours is out in both.
            if ((onlyRes && row.res != res) || (overTwo && !(row.hours > 2)))
                continue;
            // Both branches must have the same tuple type, hence the trailing 0 when the day comes
            // first. The id is part of either key, so no two keys are equal and the expected order
            // is unambiguous.
            keyed.push_back({dayFirst ? std::tuple{row.day, id, 0} : std::tuple{row.res, row.day, id}, id});
        }
        std::sort(keyed.begin(), keyed.end());
        QList<int> ids;
        for (const auto& k : keyed)
            ids << k.second;
        return ids;
    }

    static int Id(TDataSet& ds) { return ds.FieldByName(QStringLiteral("id"))->AsInteger(); }

    // Walks the cursor, comparing rows and every aggregate with the model; puts it back
    // on the record it stood on.
    void Check(TClientDataSet& cds, const QString& what, bool onlyRes, int res, bool dayFirst, bool overTwo)
    {
        SCOPED_TRACE(what.toStdString());
        // The walk moves the cursor to its end, and the random test relies on positions surviving
        // a check, so the place is remembered here. A failed assertion leaves only this method,
        // without the way back, and CheckAll goes on to the next cursor.
        const TBookmark here = cds.GetBookmark();
        QList<int> ids;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const int id = Id(cds);
            ids << id;
            // An id the model no longer has makes at() throw, so a deleted row that still shows up
            // in a cursor fails the test.
            const TModelRow& row = model.at(id);
            for (int a = 0; a < cds.Aggregates().Count(); ++a) {
                const TAggregate* agg = cds.Aggregates()[a];
                double sum = 0;
                int count = 0;
                // The group is summed from scratch over the whole model, without looking at
                // onlyRes: a resource cursor's groups all lie within its own res, so its range
                // cuts none of them.
                for (const auto& [otherId, other] : model) {
                    if (overTwo && !(other.hours > 2))
                        continue;
                    // With the day first there is only level 1, so the level need not be asked.
                    // Otherwise level 1 compares res alone and level 2 compares res and day.
                    const bool same = dayFirst ? other.day == row.day
                                               : (other.res == row.res && (agg->GroupingLevel < 2 || other.day == row.day));
                    if (same) {
                        sum += other.hours;
                        ++count;
                    }
                }
                // Prepare adds only Sum and Count expressions, so the first letter tells them
                // apart.
                const double expected = agg->Expression().startsWith(u'S') ? sum : double(count);
                // All hours in these tests are multiples of 0.5, which a double holds exactly, so
                // the order of adding and subtracting cannot cause rounding differences.
                ASSERT_DOUBLE_EQ(agg->Value().toDouble(), expected) << agg->Expression().toStdString() << " level "
                                                                    << agg->GroupingLevel << " at id " << id;
            }
        }
        ASSERT_EQ(ids, Expected(onlyRes, res, dayFirst, overTwo));
        if (cds.BookmarkValid(here))
            cds.GotoBookmark(here);
    }

    void CheckAll()
    {
        for (int r = 1; r <= kResources; ++r)
            Check(*perResource[size_t(r - 1)], QStringLiteral("resource %1").arg(r), true, r, false, false);
        Check(whole, QStringLiteral("whole"), false, 0, false, false);
        Check(filtered, QStringLiteral("filtered"), false, 0, false, true);
        Check(byDay, QStringLiteral("by day"), false, 0, true, false);
    }

    TClientDataSet master;
    std::vector<std::unique_ptr<TClientDataSet>> perResource;
    TClientDataSet whole, filtered, byDay;
    std::map<int, TModelRow> model;
    int nextId = 1;
};

TEST_F(SharedOrderTest, CursorsWithEqualIndexAndFilterShareOneOrder)
{
    // These differ from whole only in their range, which must not keep them from sharing.
    for (const auto& cds : perResource)
        EXPECT_TRUE(cds->SharesOrderWith(whole));
    EXPECT_FALSE(filtered.SharesOrderWith(whole));
    EXPECT_FALSE(byDay.SharesOrderWith(whole));
    EXPECT_FALSE(master.SharesOrderWith(whole)); // no index
    // A cursor leaving the index gets its own order; coming back it shares again.
    whole.SetIndexFieldNames(QStringLiteral("day;id"));
    EXPECT_TRUE(whole.SharesOrderWith(byDay));
    EXPECT_FALSE(whole.SharesOrderWith(*perResource[0]));
    whole.SetIndexFieldNames(QStringLiteral("res;day;id"));
    EXPECT_TRUE(whole.SharesOrderWith(*perResource[0]));
    CheckAll();
}

TEST_F(SharedOrderTest, EveryCursorFollowsInsertsEditsAndDeletesThroughAnyCursor)
{
    // The fixed seed and the plain modulo make each run repeat the same steps, so a failing step
    // number can be reproduced. pick(n) gives 0 to n - 1 and must not be called with 0.
    std::mt19937 random(4711);
    auto pick = [&](int n) { return int(random() % quint32(n)); };
    CheckAll(); // builds the aggregate states, which from now on follow the changes
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // Each resource cursor stands on some row; a row the change leaves in its range
        // must stay current there.
        std::vector<int> current(kResources, -1);
        for (int r = 0; r < kResources; ++r) {
            TClientDataSet& cds = *perResource[size_t(r)];
            if (cds.RecordCount() > 0) {
                // Record numbers start at 1, so this picks from 1 to RecordCount.
                cds.SetRecNo(1 + pick(cds.RecordCount()));
                current[size_t(r)] = Id(cds);
            }
        }
        // Six outcomes: 0 to 3 are the resource cursors, 4 is master and 5 is byDay. The cursors
        // whole and filtered make no change themselves and only have to follow.
        const int through = pick(kResources + 2);
        TClientDataSet& actor = through < kResources ? *perResource[size_t(through)] : (through == kResources ? master : byDay);
        const int action = pick(10);
        int touched = -1;
        // Of ten values, 0 to 2 insert, 3 to 7 edit and 8 to 9 delete. An empty actor always
        // inserts, which is why the other branches can pick a record without checking the count.
        if (action < 3 || actor.RecordCount() == 0) {
            touched = nextId;
            // The resource is drawn independently of the actor, so a resource cursor may append a
            // row that lies outside its own range.
            const int res = 1 + pick(kResources), day = pick(7);
            const double hours = double(pick(9)) / 2;
            actor.AppendRecord({nextId, res, day, hours});
            model[nextId++] = {res, day, hours};
        } else if (action < 8) {
            actor.SetRecNo(1 + pick(actor.RecordCount()));
            touched = Id(actor);
            TModelRow& row = model.at(touched);
            actor.Edit();
            // Hours leave the row's place in the indexes alone but can move it across the filter
            // limit and change sums; a new day moves it within its resource and in byDay; a new
            // res takes it from one cursor's range to another's. The draw may also repeat the old
            // value.
            switch (pick(3)) {
            case 0: row.hours = double(pick(9)) / 2; actor.FieldByName(QStringLiteral("hours"))->SetAsFloat(row.hours); break;
            case 1: row.day = pick(7); actor.FieldByName(QStringLiteral("day"))->SetAsInteger(row.day); break;
            default: row.res = 1 + pick(kResources); actor.FieldByName(QStringLiteral("res"))->SetAsInteger(row.res); break;
            }
            actor.Post();
        } else {
            actor.SetRecNo(1 + pick(actor.RecordCount()));
            touched = Id(actor);
            actor.Delete();
            model.erase(touched);
        }
        for (int r = 0; r < kResources; ++r) {
            TClientDataSet& cds = *perResource[size_t(r)];
            // Left out are the actor, whose position its own operation moves, cursors that had no
            // row, and cursors that stood on the changed row, which may have been deleted or have
            // left the range.
            if (&cds == &actor || current[size_t(r)] < 0 || current[size_t(r)] == touched)
                continue;
            ASSERT_FALSE(cds.Eof() && cds.Bof());
            EXPECT_EQ(Id(cds), current[size_t(r)]) << "resource " << r + 1 << " lost its record";
        }
        // A full check compares every row and aggregate with the whole model, so it runs after the
        // first ten steps and then after every twentieth.
        if (step % 20 == 19 || step < 10)
            CheckAll();
    }
    CheckAll();
}

TEST_F(SharedOrderTest, ACursorClosingLeavesTheOthersOrderWorking)
{
    (void)perResource[0]->Aggregates()[0]->Value(); // states built through the first cursor
    perResource[0]->Close();
    perResource.erase(perResource.begin()); // and gone with its aggregates
    whole.First();
    whole.Edit();
    // The first row of whole is id 1 with res 1 and day 0. Moving it to day 6 puts it ahead of ids
    // 21 and 49, so the shared order really has to change after the cursor is gone.
    model.at(Id(whole)).day = 6;
    whole.FieldByName(QStringLiteral("day"))->SetAsInteger(6);
    whole.Post();
    AddRow(2, 3, 4.5);
    // Resource 1's cursor was erased from the front, so resource r now sits at index r - 2.
    for (int r = 2; r <= kResources; ++r)
        Check(*perResource[size_t(r - 2)], QStringLiteral("resource %1").arg(r), true, r, false, false);
    Check(whole, QStringLiteral("whole"), false, 0, false, false);
}

} // namespace
