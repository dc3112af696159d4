// The Gantt frame, its order tree and the paint box, each next to a Qt peer doing the same
// work: a QGraphicsScene with the same bars and link lines, a QTreeView over a
// QStandardItemModel with the same rows. Offscreen; run in Release (the figures of a
// debug build say nothing about either side).
#include "Komponenten/Controls/QorGanttFrame.h"
#include "Komponenten/Controls/QorPaintBox.h"

#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

// The size of a large plant's planning board: 100,000 tasks, every second one linked.
constexpr int Tasks = 100000;
constexpr int Links = 50000;
constexpr int ResourcesCount = 200;
constexpr double Base = 45350; // March 2024
const QSize ViewSize(1200, 800);

// Starts step by half a day and repeat every 60 tasks, so they lie between Base and Base + 29.5:
// task 3 starts at Base + 1.5, task 61 at Base + 0.5.
double StartOf(int i)
{
    return Base + (i % 60) * 0.5;
}

void FillGantt(TGanttFrame& g)
{
    g.Data_Update_Begin();
    for (int i = 0; i < Tasks; ++i)
        g.Task_Add(QString::number(i), QStringLiteral("Task %1").arg(i), StartOf(i), StartOf(i) + 1.5, clDefault);
    // Link i joins tasks 2i and 2i + 1, the last one 99998 and 99999. Links may be at most half of
    // Tasks, or the ids would run past those added above.
    for (int i = 0; i < Links; ++i)
        g.Task_Connection_Add(QString::number(2 * i), QString::number(2 * i + 1));
    for (int i = 0; i < Tasks; ++i)
        g.Task_Resource_Set(QString::number(i), QStringLiteral("R%1").arg(i % ResourcesCount));
    g.Data_Update_End();
}

void FillScene(QGraphicsScene& scene)
{
    for (int i = 0; i < Tasks; ++i) {
        // A day is 40 units wide, so the 60-unit bar stands for the same 1.5 days as in FillGantt;
        // task 3 gets x = 60 and its bar begins at 260.
        const double x = (StartOf(i) - Base) * 40;
        scene.addRect(QRectF(200 + x, 20 + i * 20 + 4, 60, 12), QPen(Qt::NoPen), QBrush(Qt::blue));
        scene.addSimpleText(QStringLiteral("Task %1").arg(i))->setPos(2, 20 + i * 20);
    }
    for (int i = 0; i < Links; ++i) {
        // The middle of row 2i: for i = 1 it is 70, and the link ends at 90, the middle of the
        // next row.
        const double y = 20 + 2 * i * 20 + 10;
        scene.addLine(QLineF(260, y, 266, y));
        scene.addLine(QLineF(266, y, 266, y + 20));
        scene.addLine(QLineF(266, y + 20, 300, y + 20));
    }
}

void BM_GanttAdd(benchmark::State& state)
{
    for (auto _ : state) {
        TGanttFrame g;
        FillGantt(g);
        benchmark::DoNotOptimize(g.TaskCount());
    }
}
BENCHMARK(BM_GanttAdd)->Unit(benchmark::kMillisecond);

void BM_PeerSceneAdd(benchmark::State& state)
{
    for (auto _ : state) {
        QGraphicsScene scene;
        FillScene(scene);
        // items() builds a list of the whole scene (350,000 items), and that cost is part of the
        // measured time.
        benchmark::DoNotOptimize(scene.items().size());
    }
}
BENCHMARK(BM_PeerSceneAdd)->Unit(benchmark::kMillisecond);

void BM_GanttPaint(benchmark::State& state)
{
    TGanttFrame g;
    g.resize(ViewSize);
    // The frame is never shown, so its layout is activated by hand to give the child widgets their
    // geometry before anything is painted.
    g.layout()->activate();
    FillGantt(g);
    g.SetStartDate(Base);
    QImage image(ViewSize, QImage::Format_RGB32);
    const bool scroll = state.range(0) != 0;
    for (auto _ : state) {
        if (!scroll) {
            g.render(&image);
            continue;
        }
        for (int i = 0; i < 100; ++i) {
            g.Gantt()->verticalScrollBar()->setValue(i * 37);
            g.Gantt()->viewport()->render(&image);
        }
    }
}
BENCHMARK(BM_GanttPaint)->Arg(0)->Arg(1)->ArgNames({"scroll100"})->Unit(benchmark::kMillisecond);

void BM_PeerScenePaint(benchmark::State& state)
{
    QGraphicsScene scene;
    FillScene(scene);
    QGraphicsView view(&scene);
    view.resize(ViewSize);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QImage image(ViewSize, QImage::Format_RGB32);
    const bool scroll = state.range(0) != 0;
    for (auto _ : state) {
        if (!scroll) {
            static_cast<QWidget&>(view).render(&image); // the view's own render() draws the scene only
            continue;
        }
        for (int i = 0; i < 100; ++i) {
            // This scroll bar counts pixels, so 37 rows of 20 units make a step of 740.
            view.verticalScrollBar()->setValue(i * 37 * 20);
            view.viewport()->render(&image);
        }
    }
}
BENCHMARK(BM_PeerScenePaint)->Arg(0)->Arg(1)->ArgNames({"scroll100"})->Unit(benchmark::kMillisecond);

// Tree mode: 1,000 positions and 4,000 operations added flat in reverse date order.
void BM_GanttTreeEndUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that reset() below can destroy the frame while the clock is stopped;
        // a local object would be destroyed after ResumeTiming.
        auto g = std::make_unique<TGanttFrame>();
        g->BeginUpdate(true);
        // Counting down adds children before their parents: position 1000 names 100 as its parent
        // long before 100 is added. Positions up to 100 pass 0 instead of a parent.
        for (int p = 1000; p >= 1; --p) {
            g->Task_Add__abk(p > 100 ? p / 10 : 0, p, QStringLiteral("AP%1").arg(p), QString(), QStringLiteral("Pos"),
                             Base + p, Base + p + 1, clDefault);
            for (int o = 4; o >= 1; --o)
                g->Task_AddInto__ab2__by__abk(p, p, o * 10, QString(), QStringLiteral("AG"), QStringLiteral("KS%1").arg(o),
                                              QString(), QStringLiteral("r"), false, Base + p + o * 0.1,
                                              Base + p + o * 0.1 + 0.05, clDefault);
        }
        state.ResumeTiming();
        g->EndUpdate(atmOrphanedIgnore);
        benchmark::DoNotOptimize(g->TaskCount());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GanttTreeEndUpdate)->Unit(benchmark::kMillisecond);

void BM_PeerTreeViewSorted(benchmark::State& state)
{
    for (auto _ : state) {
        QStandardItemModel model;
        QHash<int, QStandardItem*> positions;
        // Counting up matters here: position 101 looks up its parent 10, which must already be in
        // the hash or the row would land at the root.
        for (int p = 1; p <= 1000; ++p) {
            auto* item = new QStandardItem(QStringLiteral("AP%1").arg(p));
            positions.insert(p, item);
            QStandardItem* parent = p > 100 ? positions.value(p / 10) : nullptr;
            (parent ? parent : model.invisibleRootItem())->appendRow(item);
            for (int o = 4; o >= 1; --o)
                item->appendRow(new QStandardItem(QStringLiteral("AG %1").arg(o * 10)));
        }
        // Sorts every level by its text, so AP10 comes before AP2.
        model.sort(0);
        QTreeView view;
        view.setModel(&model);
        view.expandAll();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_PeerTreeViewSorted)->Unit(benchmark::kMillisecond);

void BM_PaintBoxCreateClear(benchmark::State& state)
{
    TQorPaintBox pb;
    pb.SetBoxWidth(12.5);
    pb.SetBoxHeight(20);
    for (auto _ : state) {
        for (int i = 0; i < 5000; ++i)
            pb.CreateBox(i % 100, i / 100, 2, 1);
        // Empties the box again, so each iteration creates its 5,000 boxes from the same starting
        // state.
        pb.ClearPB();
    }
}
BENCHMARK(BM_PaintBoxCreateClear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin when it is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
