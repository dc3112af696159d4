// Tree lists over 100,000 rows bound through key and parent: building the hierarchy and
// the first paint, next to a QTreeView over a QStandardItemModel filled with the same
// hierarchy in the same run; hiding empty columns over 50,000 nodes x 20 columns; a search
// that finds the last of 100,000 nodes.
#include "Komponenten/Controls/QorTreeList.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

// Ids run from 1 to this number, which leaves 0 free to stand for "no parent" in ParentOf and in
// the model benchmark's second pass.
constexpr int kRows = 100000;

// Parent of row i: every node has up to 10 children (a wide, 5-level tree).
int ParentOf(int i) { return i / 10; }

// The first caller fills the dataset and it is not deleted, so the benchmarks on these rows share
// it. main calls this before it starts the benchmarks, which keeps the time of the fill out of
// their results.
TClientDataSet& Rows()
{
    static TClientDataSet* cds = [] {
        auto* c = new TClientDataSet();
        c->FieldDefs().Add("id", ftInteger);
        c->FieldDefs().Add("parent", ftInteger);
        c->FieldDefs().Add("name", ftString, 40);
        c->CreateDataSet();
        c->DisableControls();
        // Integer division gives the parent: row 7 gets 7 / 10 = 0 and so a null parent, row 57
        // gets 5, row 100000 gets 10000. A parent's id is smaller than its child's, so the parent
        // is appended earlier.
        for (int i = 1; i <= kRows; ++i)
            c->AppendRecord({i, ParentOf(i) == 0 ? QVariant() : QVariant(ParentOf(i)), QStringLiteral("Knoten %1").arg(i)});
        c->EnableControls();
        c->First();
        return c;
    }();
    return *cds;
}

// One timer, restarted between the phases, splits each iteration into building, painting and
// freeing. The benchmark's own time covers the whole loop body, so the phases are reported as
// counters.
void BM_TreeList_BuildAndFirstPaint(benchmark::State& state)
{
    TClientDataSet& cds = Rows();
    double build = 0, paint = 0, free = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Declared before the tree so that it outlives it, even if an exception ends the iteration
        // early.
        TDataSource src;
        src.SetDataSet(&cds);
        auto tree = std::make_unique<TTreeList>();
        tree->resize(800, 600);
        tree->CreateColumn("name");
        tree->CreateColumn("id");
        tree->SetKeyField("id");
        tree->SetParentField("parent");
        tree->SetDataSource(&src);
        build += t.nsecsElapsed() / 1e6;
        t.restart();
        QImage image(tree->size(), QImage::Format_ARGB32);
        tree->render(&image);
        paint += t.nsecsElapsed() / 1e6;
        // This call lies between a timer reading and the next restart, so its cost is in none of
        // the three counters.
        benchmark::DoNotOptimize(tree->AbsoluteCount());
        t.restart();
        tree.reset();
        free += t.nsecsElapsed() / 1e6;
    }
    state.counters["rows"] = kRows;
    // The sums become means per iteration: 600 ms over three iterations is reported as 200.
    state.counters["build_ms"] = build / state.iterations();
    state.counters["paint_ms"] = paint / state.iterations();
    state.counters["free_ms"] = free / state.iterations();
}

// Nothing is split here: one iteration's time holds building, painting and, at the end of the
// body, the freeing of view and model. It compares with the sum of the tree list's three phases.
void BM_QStandardItemModel_BuildAndFirstPaint(benchmark::State& state)
{
    TClientDataSet& cds = Rows();
    const TField* id = cds.FieldByName("id");
    const TField* parent = cds.FieldByName("parent");
    const TField* name = cds.FieldByName("name");
    for (auto _ : state) {
        QStandardItemModel model;
        model.setColumnCount(2);
        QHash<int, QStandardItem*> byId;
        byId.reserve(kRows);
        std::vector<std::pair<QList<QStandardItem*>, int>> pending;
        pending.reserve(kRows);
        const int n = cds.RecordCount();
        for (int i = 0; i < n; ++i) {
            const int key = cds.RecordValue(i, *id).toInt();
            const QVariant p = cds.RecordValue(i, *parent);
            QList<QStandardItem*> row{new QStandardItem(cds.RecordValue(i, *name).toString()), new QStandardItem(QString::number(key))};
            byId.insert(key, row.first());
            pending.emplace_back(row, p.isNull() ? 0 : p.toInt());
        }
        // Items are attached in a second pass, when all of them are in the hash, so the order of
        // the rows does not matter. Row 57 goes under item 5; a parent of 0, or one missing from
        // the hash, puts the row at the root. appendRow gives the items to the model, which
        // deletes them.
        for (auto& [row, p] : pending) {
            QStandardItem* parentItem = p ? byId.value(p) : nullptr;
            (parentItem ? parentItem : model.invisibleRootItem())->appendRow(row);
        }
        QTreeView view;
        view.resize(800, 600);
        view.setUniformRowHeights(true);
        view.setModel(&model);
        QImage image(view.size(), QImage::Format_ARGB32);
        view.render(&image);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = kRows;
}

void BM_ColumnHideIfNoValue_50kx20(benchmark::State& state)
{
    static TClientDataSet* cds = [] {
        auto* c = new TClientDataSet();
        c->FieldDefs().Add("id", ftInteger);
        c->FieldDefs().Add("parent", ftInteger);
        for (int f = 0; f < 20; ++f)
            c->FieldDefs().Add(QStringLiteral("f%1").arg(f), ftString, 10);
        c->CreateDataSet();
        c->DisableControls();
        // The odd fields hold " - " in all rows and the even ones hold "x" in row 50000 alone, so
        // no column can be settled early.
        for (int i = 1; i <= 50000; ++i) {
            QVariantList row{i, ParentOf(i) == 0 ? QVariant() : QVariant(ParentOf(i))};
            for (int f = 0; f < 20; ++f)
                row << (i == 50000 && f % 2 == 0 ? QVariant(QStringLiteral("x")) : QVariant(QStringLiteral(" - "))); // found only at the end
            c->AppendRecord(row);
        }
        c->EnableControls();
        return c;
    }();
    TDataSource src;
    src.SetDataSet(cds);
    TQorDBTreeView2 tree;
    for (int f = 0; f < 20; ++f)
        tree.CreateColumn(QStringLiteral("f%1").arg(f));
    tree.SetKeyField("id");
    tree.SetParentField("parent");
    tree.SetDataSource(&src);
    for (auto _ : state) {
        int shown = 0;
        for (int c = 0; c < tree.ColumnCount(); ++c)
            shown += tree.Column_Hide_IfNoValue(tree.Column(c), QStringLiteral("-"));
        // The ten even columns, f0 to f18, have a value. The tree is kept between iterations, so
        // later rounds must count the same ten on columns already handled.
        if (shown != 10)
            state.SkipWithError("wrong result");
    }
}

void BM_SearchFindsLastOf100k(benchmark::State& state)
{
    TClientDataSet& cds = Rows();
    TDataSource src;
    src.SetDataSet(&cds);
    TQorDBTreeView2 tree;
    tree.CreateColumn("name");
    tree.CreateColumn("id");
    tree.SetKeyField("id");
    tree.SetParentField("parent");
    tree.SetDataSource(&src);
    // The key is asked of the tree because tree order is not id order: row 100000 lies under
    // 10000, 1000, 100, 10 and 1, and so below the first root.
    const QString last = QStringLiteral("Knoten %1").arg(tree.LastNode()->Key().toInt());
    for (auto _ : state) {
        QObject* hit = tree.FindNextData(last, false, true, false, false, tree.FirstNode());
        if (hit != tree.LastNode())
            state.SkipWithError("not found");
    }
}

} // namespace

BENCHMARK(BM_TreeList_BuildAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QStandardItemModel_BuildAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColumnHideIfNoValue_50kx20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchFindsLastOf100k)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this must come first;
    // the benchmarks then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The first large allocation after filling the dataset pays for the heap growing; give
    // both sides a warm heap so that neither is charged for running first.
    {
        TDataSource src;
        src.SetDataSet(&Rows());
        QStandardItemModel warm;
        for (int i = 0; i < kRows; ++i)
            warm.appendRow({new QStandardItem(QString::number(i)), new QStandardItem(QString::number(i))});
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
