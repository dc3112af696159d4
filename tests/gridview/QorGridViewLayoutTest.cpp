// The grid view's columns as a whole: creating them with or without the stored layout (the
// grid control's loading and the column handler's set-up are called through their hooks),
// the full rebuild, the layout state the grid control reports, and a band hidden when a
// moved column leaves it without a visible column.
#include "Komponenten/Controls/QorGridView.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <gtest/gtest.h>

namespace {

class QorGridViewLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        cds.CreateDataSet();
        cds.AppendRecord({1, QStringLiteral("a")});
        source.SetDataSet(&cds);
        view.SetName(QStringLiteral("tvLayout"));
        view.SetDataSource(&source);
        savedLoad = TQorGridView::GridLayoutLoadHook;
        savedInit = TQorGridView::InitColumnsHook;
        savedAlias = TQorGridView::LoadFieldAliasHook;
        TQorGridView::GridLayoutLoadHook = [this](TQorGridView& v) {
            calls.append(QStringLiteral("load ") + v.objectName());
            return layoutApplied;
        };
        TQorGridView::InitColumnsHook = [this](TQorGridView&) { calls.append(QStringLiteral("init")); };
        TQorGridView::LoadFieldAliasHook = [this](TQorGridView&) { calls.append(QStringLiteral("alias")); };
    }
    void TearDown() override
    {
        TQorGridView::GridLayoutLoadHook = savedLoad;
        TQorGridView::InitColumnsHook = savedInit;
        TQorGridView::LoadFieldAliasHook = savedAlias;
    }
    std::function<bool(TQorGridView&)> savedLoad;
    std::function<void(TQorGridView&)> savedInit;
    std::function<void(TQorGridView&)> savedAlias;
    QStringList calls;
    bool layoutApplied = true;
    TClientDataSet cds;
    TDataSource source;
    TQorGridView view;
};

TEST_F(QorGridViewLayoutTest, CreateAllItemsAndLayoutCallsTheLayoutOrTheAliases)
{
    struct TCase
    {
        bool missingOnly;
        bool loadLayout;
        bool applied;
        bool result;
        int columns;
        QStringList calls;
    } cases[] = {
        {false, false, false, true, 2, {"alias"}},          // a plain dataset: the field aliases
        {true, false, false, true, 2, {"alias"}},           // only missing: no second set
        {true, true, true, true, 2, {"load tvLayout"}},     // the stored layout was applied
        {true, true, false, false, 2, {"load tvLayout"}},   // none stored: false
        {false, true, false, false, 4, {"load tvLayout"}},  // all anew: a second set of columns
    };
    for (const TCase& c : cases) {
        calls.clear();
        layoutApplied = c.applied;
        EXPECT_EQ(view.CreateAllItemsAndLayout(c.missingOnly, c.loadLayout), c.result);
        EXPECT_EQ(view.ColumnCount(), c.columns);
        EXPECT_EQ(calls, c.calls);
    }
    TQorGridView::GridLayoutLoadHook = nullptr; // no grid control: nothing applied
    EXPECT_FALSE(view.CreateAllItemsAndLayout(true, true));

    // The rebuild: the old columns go, one set comes, then the handler sets it up.
    calls.clear();
    TQorGridView::GridLayoutLoadHook = [this](TQorGridView&) {
        calls.append(QStringLiteral("load"));
        return true;
    };
    view.LayoutUpdate();
    EXPECT_EQ(view.ColumnCount(), 2);
    EXPECT_EQ(calls, (QStringList{"load", "init"}));
}

TEST_F(QorGridViewLayoutTest, LayoutStateComparesTheViewWithTheLoadedBytes)
{
    view.CreateAllColumns();
    bool stored = false;
    int asked = 0;
    const auto store = [&] {
        ++asked;
        return stored;
    };
    EXPECT_EQ(view.GridLayoutState(false, store), 0);
    stored = true;
    EXPECT_EQ(view.GridLayoutState(false, store), 3); // in the store, not loaded
    EXPECT_EQ(asked, 2);

    view.SetLoadedGridLayout(QStringLiteral("user"), view.GetLayoutData());
    EXPECT_EQ(view.GridLayoutState(false, store), 1);
    EXPECT_EQ(view.GridLayoutState(true, store), 2);
    EXPECT_EQ(asked, 2); // a loaded layout needs no look into the store
    view.Column(0).Width += 30;
    EXPECT_EQ(view.GridLayoutState(false, store), 3);
    EXPECT_EQ(view.GridLayoutState(false, [] () -> bool { throw Exception(QStringLiteral("store gone")); }), 3);
    view.SetLoadedGridLayout({}, {});
    EXPECT_EQ(view.GridLayoutState(false, [] () -> bool { throw Exception(QStringLiteral("store gone")); }), 4);
}

TEST_F(QorGridViewLayoutTest, AMovedColumnHidesItsBandWhenNoColumnThereIsVisible)
{
    view.CreateAllColumns();
    view.AddBand(QStringLiteral("Second"));
    TGridColumn& id = *view.ColumnByFieldName(QStringLiteral("id"));
    TGridColumn& name = *view.ColumnByFieldName(QStringLiteral("name"));
    name.BandIndex = 1;
    name.Visible = false;
    id.Visible = false;
    view.ItemsChanged();
    ASSERT_TRUE(view.Band(1).Visible);
    view.MoveColumn(view.ColumnIndex(&id), view.ColumnIndex(&name));
    EXPECT_EQ(id.BandIndex, 1);
    EXPECT_FALSE(view.Band(1).Visible);
    id.Visible = true;
    view.MoveColumn(view.ColumnIndex(&id), view.ColumnIndex(&name), true);
    EXPECT_TRUE(view.Band(1).Visible);
}

} // namespace
