// Data sources and links: what links hear, DisableControls nesting, master-detail
// links and the item model.
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"

#include <gtest/gtest.h>

namespace {

// Checks how dataset events travel through a data source to its links, how a detail dataset
// follows its master, and how the item model mirrors rows. TCountingLink takes the place of a
// control: it counts what it hears and, when asked by UpdateData, writes its pending text into the
// target field, so data also flows back to the dataset. MakePeople supplies the common records,
// ids 1 to 4 with names n1 to n4. Whether a link is attached before or after that loading decides
// which notifications its counters include.
class TCountingLink : public TDataLink
{
public:
    int active = 0, editing = 0, changed = 0, scrolled = 0, records = 0, updates = 0;
    QString pending; // a control's text, written into the field on UpdateData
    TField* target = nullptr;

protected:
    void ActiveChanged() override { ++active; }
    void EditingChanged() override { ++editing; }
    void DataSetChanged() override { ++changed; }
    void DataSetScrolled(int) override { ++scrolled; }
    void RecordChanged(TField*) override { ++records; }
    void UpdateData() override
    {
        ++updates;
        if (target && !pending.isEmpty())
            target->SetAsString(pending);
    }
};

// Leaves the dataset in browse state on id 1. The returned pointer is the argument itself, so
// ownership stays with the caller.
TDataSet* MakePeople(TDataSet& ds)
{
    ds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("name"), ftString);
    ds.Open();
    for (int i = 1; i <= 4; ++i)
        ds.AppendRecord({i, QStringLiteral("n%1").arg(i)});
    ds.First();
    return &ds;
}

TEST(DataLinkTest, LinkHearsStateScrollAndRecordChanges)
{
    TDataSet ds;
    TDataSource source;
    source.SetDataSet(&ds);
    TCountingLink link;
    // Attached while the dataset is still closed, so that opening it is heard as a change of the
    // active state.
    link.SetDataSource(&source);
    EXPECT_FALSE(link.Active());
    MakePeople(ds);
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(link.active, 1);
    // Loading the records has already notified the link, so these counters restart here; active
    // keeps its 1 from opening.
    link.changed = link.scrolled = link.editing = 0;
    ds.Next();
    EXPECT_EQ(link.scrolled, 1);
    ds.Edit();
    EXPECT_TRUE(link.Editing());
    EXPECT_EQ(link.editing, 1);
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("x"));
    EXPECT_GE(link.records, 1);
    ds.Post();
    EXPECT_FALSE(link.Editing());
    // One call for entering edit state and one for leaving it through Post.
    EXPECT_EQ(link.editing, 2);
    EXPECT_GE(link.updates, 1);
    ds.Close();
    EXPECT_FALSE(link.Active());
    // Opening and closing add up to 2, because this counter was not reset.
    EXPECT_EQ(link.active, 2);
}

TEST(DataLinkTest, PostTakesPendingControlValuesThroughUpdateData)
{
    TDataSet ds;
    TDataSource source;
    source.SetDataSet(&ds);
    MakePeople(ds);
    TCountingLink link;
    link.SetDataSource(&source);
    // The field is looked up after MakePeople, since the dataset gets its fields on opening.
    link.target = ds.FieldByName(QStringLiteral("name"));
    EXPECT_TRUE(link.Edit());
    // The text is held by the link alone until Post asks for it through UpdateData.
    link.pending = QStringLiteral("typed");
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("typed"));
}

TEST(DataLinkTest, NestedDisableControlsNotifiesOnceAtTheEnd)
{
    TDataSet ds;
    TDataSource source;
    source.SetDataSet(&ds);
    MakePeople(ds);
    TCountingLink link;
    link.SetDataSource(&source);
    ds.DisableControls();
    ds.DisableControls();
    ds.Next();
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("y"));
    ds.Post();
    ds.EnableControls();
    // One of the two disable calls is still open, so this move has to stay silent as well.
    ds.Last();
    EXPECT_EQ(link.changed + link.scrolled + link.records + link.editing, 0);
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    // The moves, the edit and the post collapse into a single DataSetChanged, with no separate
    // scroll, record or editing calls.
    EXPECT_EQ(link.changed, 1);
    EXPECT_EQ(link.scrolled + link.records + link.editing, 0);
    ds.EnableControls(); // unbalanced extra call changes nothing
    EXPECT_EQ(link.changed, 1);
}

// Links detail.person to master.id. Person 1 has items a and c, 2 has b, 3 has d and 4 has none,
// which provides the case of a master without details.
class MasterDetailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakePeople(master);
        masterSource.SetDataSet(&master);
        detail.FieldDefs().Add(QStringLiteral("person"), ftInteger);
        detail.FieldDefs().Add(QStringLiteral("item"), ftString);
        detail.Open();
        // Naming std::pair in the first element gives the type that the other braced elements
        // take.
        for (auto [person, item] : {std::pair{1, "a"}, {2, "b"}, {1, "c"}, {3, "d"}})
            detail.AppendRecord({person, QString::fromLatin1(item)});
        detail.SetMasterFields(QStringLiteral("id"));
        detail.SetDetailFields(QStringLiteral("person"));
        detail.SetMasterSource(&masterSource);
    }
    // Walks the detail rows visible for the current master key, which moves the detail cursor to
    // its end.
    QStringList Items()
    {
        QStringList items;
        for (detail.First(); !detail.Eof(); detail.Next())
            items << detail.FieldByName(QStringLiteral("item"))->AsString();
        return items;
    }
    TDataSet master, detail;
    TDataSource masterSource;
};

TEST_F(MasterDetailTest, DetailFollowsTheMastersRecord)
{
    EXPECT_EQ(Items(), (QStringList{"a", "c"}));
    master.Next();
    EXPECT_EQ(Items(), QStringList{QStringLiteral("b")});
    master.Last();
    EXPECT_TRUE(Items().isEmpty());
    // Asserted, because the items below say nothing about id 3 if the record was not found.
    ASSERT_TRUE(master.Locate(QStringLiteral("id"), 3));
    EXPECT_EQ(Items(), QStringList{QStringLiteral("d")});
}

TEST_F(MasterDetailTest, NewDetailRecordTakesTheMasterKey)
{
    master.Last();
    detail.Append();
    // The link fills in the key: the master stands on id 4, so the new row starts with person 4.
    EXPECT_EQ(detail.FieldByName(QStringLiteral("person"))->AsInteger(), 4);
    detail.FieldByName(QStringLiteral("item"))->SetAsString(QStringLiteral("e"));
    detail.Post();
    EXPECT_EQ(Items(), QStringList{QStringLiteral("e")});
    master.First();
    // The new row belongs to person 4 and must not show up under person 1.
    EXPECT_EQ(Items(), (QStringList{"a", "c"}));
}

TEST_F(MasterDetailTest, DetailWaitsWhileMasterControlsAreDisabled)
{
    master.DisableControls();
    master.Next();
    // The master is already on id 2, but the detail has not been told and still shows the rows of
    // id 1.
    EXPECT_EQ(Items(), (QStringList{"a", "c"}));
    master.EnableControls();
    EXPECT_EQ(Items(), QStringList{QStringLiteral("b")});
}

TEST_F(MasterDetailTest, EmptyOrClosedMasterLeavesNoDetailRows)
{
    master.Close();
    EXPECT_EQ(detail.RecordCount(), 0);
    detail.SetMasterSource(nullptr);
    // Closing the master only hid the rows; without a master source the four stored rows are
    // visible again.
    EXPECT_EQ(detail.RecordCount(), 4);
}

TEST_F(MasterDetailTest, DestroyedMasterSourceReleasesTheDetail)
{
    {
        TDataSource shortLived;
        shortLived.SetDataSet(&master);
        detail.SetMasterSource(&shortLived);
        EXPECT_EQ(detail.MasterSource(), &shortLived);
    }
    // The source was destroyed at the end of the inner scope, so the detail must have dropped its
    // pointer by itself.
    EXPECT_EQ(detail.MasterSource(), nullptr);
    detail.Refresh();
    EXPECT_EQ(detail.RecordCount(), 4);
}

TEST(DataSetModelTest, ModelShowsRowsAndFollowsChanges)
{
    TDataSet ds;
    TDataSource source;
    source.SetDataSet(&ds);
    TDataSetModel model;
    model.SetDataSource(&source);
    EXPECT_EQ(model.rowCount(), 0);
    MakePeople(ds);
    ds.FieldByName(QStringLiteral("id"))->SetDisplayLabel(QStringLiteral("Nr."));
    ds.Refresh();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nr."));
    // Model rows and columns count from 0, so index (2, 1) is the name of the third record.
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("n3"));

    int changedRow = -1;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { changedRow = from.row(); });
    // RecNo counts from 1, so record 2 is model row 1, the row expected in dataChanged.
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("edited"));
    EXPECT_EQ(changedRow, 1);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("edited")); // the edit buffer shows
    ds.Post();
    ds.First();
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    // Deleting the first record moves the edited one from row 1 up to row 0.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("edited"));
    ds.FieldByName(QStringLiteral("id"))->SetVisible(false);
    ds.Refresh();
    EXPECT_EQ(model.columnCount(), 1);
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
