// A post stores its row once or not at all: when any cursor over the rows cannot take the
// new values (its filter raises on them), nothing is stored, every cursor keeps what it
// showed, and the posting cursor keeps its state and the entered values.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/expr/ExprError.h"

#include <QDate>
#include <gtest/gtest.h>
#include <numeric>

namespace {

// A filter that raises on a row whose days are far too many: the date leaves its range.
const QString kFilter = QStringLiteral("due + days > '2024-06-01'");
constexpr int kTypo = 3000000;

enum class Change { Insert, Edit };
enum class FilterOn { Own, Clone };
enum class Step { Post, First, Last, Unfilter };

struct PostCase
{
    const char* name;
    Change change;
    FilterOn filterOn;
    Step step;
};

class PostAllOrNothingTest : public ::testing::TestWithParam<PostCase>
{
protected:
    void SetUp() override
    {
        a.SetName(QStringLiteral("a"));
        a.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        a.FieldDefs().Add(QStringLiteral("due"), ftDate);
        a.FieldDefs().Add(QStringLiteral("days"), ftInteger);
        a.CreateDataSet();
        for (int id = 1; id <= 3; ++id)
            a.AppendRecord({id, QDate(2024, 5, 20 + id), 30});
        // b filters (or a does), c keeps an index with a live aggregate.
        b.CloneCursor(a, true);
        c.CloneCursor(a, true);
        c.SetIndexFieldNames(QStringLiteral("id"));
        c.SetAggregatesActive(true);
        sum = c.Aggregates().Add();
        sum->SetExpression(QStringLiteral("Sum(days)"));
        filtered().SetFilter(kFilter);
        filtered().SetFiltered(true);
        ASSERT_EQ(sum->Value().toLongLong(), 90);
        a.First();
    }

    TClientDataSet& filtered() { return GetParam().filterOn == FilterOn::Own ? a : b; }

    static QList<int> Column(TDataSet& ds, const char* name)
    {
        QList<int> values;
        for (ds.First(); !ds.Eof(); ds.Next())
            values << ds.FieldByName(QString::fromLatin1(name))->AsInteger();
        return values;
    }
    // The rows as stored, through a cursor opened now.
    QList<int> StoredDays()
    {
        TClientDataSet fresh;
        fresh.CloneCursor(a, true);
        return Column(fresh, "days");
    }
    QList<int> StoredIds()
    {
        TClientDataSet fresh;
        fresh.CloneCursor(a, true);
        return Column(fresh, "id");
    }

    void RunStep()
    {
        switch (GetParam().step) {
        case Step::Post: a.Post(); break;
        case Step::First: a.First(); break;
        case Step::Last: a.Last(); break;
        case Step::Unfilter: a.SetFiltered(!a.Filtered()); break;
        }
    }

    void Begin(int days)
    {
        if (GetParam().change == Change::Insert) {
            a.Append();
            a.FieldByName(QStringLiteral("id"))->SetAsInteger(4);
            a.FieldByName(QStringLiteral("due"))->SetValue(QDate(2024, 5, 30));
        } else {
            ASSERT_TRUE(a.Locate(QStringLiteral("id"), 2));
            a.Edit();
        }
        a.FieldByName(QStringLiteral("days"))->SetAsInteger(days);
    }

    // Every cursor shows what is stored, and the aggregate is the stored sum.
    void ExpectAllAgree(const QList<int>& days)
    {
        EXPECT_EQ(StoredDays(), days);
        EXPECT_EQ(Column(b, "days"), days);
        EXPECT_EQ(Column(c, "days"), days);
        c.First();
        EXPECT_EQ(sum->Value().toLongLong(), std::accumulate(days.begin(), days.end(), 0LL));
    }

    TClientDataSet a, b, c;
    TAggregate* sum = nullptr;
};

TEST_P(PostAllOrNothingTest, RefusedPostStoresNothingAndOnePostAfterTheFixStoresOnce)
{
    const PostCase& param = GetParam();
    const bool insert = param.change == Change::Insert;
    const QList<int> before{30, 30, 30};
    Begin(kTypo);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            RunStep();
            FAIL() << "the step stored a row the filter cannot evaluate";
        } catch (const EExprError& e) {
            EXPECT_EQ(e.Kind(), ExprErrorKind::SExprOverflow) << e.Message().toStdString();
        }
        EXPECT_EQ(a.State(), insert ? dsInsert : dsEdit);
        EXPECT_EQ(a.FieldByName(QStringLiteral("days"))->AsInteger(), kTypo);
        EXPECT_EQ(StoredIds(), (QList<int>{1, 2, 3}));
        EXPECT_EQ(StoredDays(), before);
        EXPECT_EQ(Column(b, "days"), before);
        EXPECT_EQ(Column(c, "days"), before);
        c.First();
        EXPECT_EQ(sum->Value().toLongLong(), 90);
    }
    a.FieldByName(QStringLiteral("days"))->SetAsInteger(31);
    RunStep();
    EXPECT_EQ(a.State(), dsBrowse);
    if (param.step == Step::Unfilter)
        a.SetFiltered(!a.Filtered());
    ExpectAllAgree(insert ? QList<int>{30, 30, 30, 31} : QList<int>{30, 31, 30});
    EXPECT_EQ(StoredIds(), insert ? (QList<int>{1, 2, 3, 4}) : (QList<int>{1, 2, 3}));
}

TEST_P(PostAllOrNothingTest, CancelAfterARefusedPostRestoresEverything)
{
    Begin(kTypo);
    EXPECT_THROW(RunStep(), EExprError);
    a.Cancel();
    EXPECT_EQ(a.State(), dsBrowse);
    ExpectAllAgree({30, 30, 30});
    EXPECT_EQ(Column(a, "id"), (QList<int>{1, 2, 3}));
}

const PostCase kPostCases[] = {
    {"InsertOwnFilterPost", Change::Insert, FilterOn::Own, Step::Post},
    {"InsertOwnFilterFirst", Change::Insert, FilterOn::Own, Step::First},
    {"InsertOwnFilterUnfilter", Change::Insert, FilterOn::Own, Step::Unfilter},
    {"InsertCloneFilterPost", Change::Insert, FilterOn::Clone, Step::Post},
    {"InsertCloneFilterLast", Change::Insert, FilterOn::Clone, Step::Last},
    {"EditOwnFilterPost", Change::Edit, FilterOn::Own, Step::Post},
    {"EditOwnFilterFirst", Change::Edit, FilterOn::Own, Step::First},
    {"EditOwnFilterUnfilter", Change::Edit, FilterOn::Own, Step::Unfilter},
    {"EditCloneFilterPost", Change::Edit, FilterOn::Clone, Step::Post},
    {"EditCloneFilterFirst", Change::Edit, FilterOn::Clone, Step::First},
};

INSTANTIATE_TEST_SUITE_P(Cases, PostAllOrNothingTest, ::testing::ValuesIn(kPostCases),
                         [](const ::testing::TestParamInfo<PostCase>& info) { return std::string(info.param.name); });

// A cursor whose filter raises on a row written through another one refuses the write
// for all; the writer, an indexed clone and a fresh cursor go on agreeing.
TEST(PostReachesEveryCursorOrNone, CloneFilterRefusingAnAppendLeavesEveryCursorInStep)
{
    TClientDataSet a, b, c;
    a.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    a.FieldDefs().Add(QStringLiteral("n"), ftInteger);
    a.CreateDataSet();
    a.AppendRecord({1, 1});
    a.AppendRecord({2, 2});
    b.CloneCursor(a, true);
    b.SetFilter(QStringLiteral("'2024-01-01' + n > '2000-01-01'"));
    b.SetFiltered(true);
    c.CloneCursor(a, true);
    c.SetIndexFieldNames(QStringLiteral("id"));
    auto ids = [](TDataSet& ds) {
        QList<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids << ds.FieldByName(QStringLiteral("id"))->AsInteger();
        return ids;
    };
    EXPECT_THROW(a.AppendRecord({3, kTypo}), EExprError); // the date overflows in b's filter
    EXPECT_EQ(a.State(), dsInsert);
    a.Cancel();
    EXPECT_EQ(ids(a), (QList<int>{1, 2}));
    EXPECT_EQ(ids(b), (QList<int>{1, 2}));
    EXPECT_EQ(ids(c), (QList<int>{1, 2}));
    a.AppendRecord({3, 8});
    TClientDataSet fresh;
    fresh.CloneCursor(a, true);
    EXPECT_EQ(ids(fresh), (QList<int>{1, 2, 3}));
    EXPECT_EQ(ids(a), (QList<int>{1, 2, 3}));
    EXPECT_EQ(ids(b), (QList<int>{1, 2, 3}));
    EXPECT_EQ(ids(c), (QList<int>{1, 2, 3}));
    // A delete evaluates no filter and reaches all.
    ASSERT_TRUE(c.Locate(QStringLiteral("id"), 2));
    c.Delete();
    EXPECT_EQ(ids(a), (QList<int>{1, 3}));
    EXPECT_EQ(ids(b), (QList<int>{1, 3}));
}

// A cursor's data link that raises while its cursor follows another cursor's change does
// not stop the others from hearing of it; that cursor reports at its own next move, in
// step again.
class TRaisingLink : public TDataLink
{
public:
    bool raise = false;

protected:
    void DataSetChanged() override
    {
        if (raise)
            throw EDatabaseError(QStringLiteral("the view could not follow"));
    }
};

TEST(PostReachesEveryCursorOrNone, RaisingLinkOfOneCursorReportsAtItsNextMove)
{
    TClientDataSet a, b, c;
    a.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    a.CreateDataSet();
    a.AppendRecord({1});
    b.CloneCursor(a, true);
    c.CloneCursor(a, true);
    c.SetIndexFieldNames(QStringLiteral("id"));
    TDataSource source;
    source.SetDataSet(&b);
    TRaisingLink link;
    link.SetDataSource(&source);
    link.raise = true;
    a.AppendRecord({2}); // b's link raises while b follows: a's post is done all the same
    EXPECT_EQ(a.State(), dsBrowse);
    EXPECT_EQ(a.RecordCount(), 2);
    EXPECT_EQ(c.RecordCount(), 2);
    link.raise = false;
    EXPECT_THROW(b.First(), EDatabaseError);
    b.First();
    EXPECT_EQ(b.RecordCount(), 2);
    EXPECT_EQ(b.FieldByName(QStringLiteral("id"))->AsInteger(), 1);
    b.Last();
    EXPECT_EQ(b.FieldByName(QStringLiteral("id"))->AsInteger(), 2);
}

} // namespace
