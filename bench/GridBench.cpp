// The grid kit over a client dataset of 1,000,000 rows x 10 columns, offscreen at
// 1600x900: first paint, 1,000 page scrolls, sorting by a text column, grouping by a
// 1,000-value column with the exact SUM of a numeric(12,2) amount per group, the filter
// row's "> 48" on an integer column and "> 50000" on the numeric one; in the same run the
// peers: a plain QTableView over TDataSetModel (first paint, scrolling) and the client
// dataset's own index build, grouped SUM aggregates and filters on the same conditions.
// The memory the grid's orders and groups add is reported as a counter (extraKB).
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace {

// Runs the grid's view and data controller, and their peers, over one generated table held in
// memory. TGeneratedRows computes the cells, TGeneratedDataSet presents them as a dataset, Data()
// loads that into a single client dataset and Source() puts a single data source in front of it.
// The benchmarks share both objects, so one that sets an index, a filter or aggregates on the
// client dataset must take them off again before the next one runs. Painting is measured by
// rendering viewports into an image; sorting, grouping and filtering drive a TGridDataController
// without a view.
constexpr int kRows = 1000000;

// 7919 shares no factor with 1,000, so 1,000 consecutive rows take each key once and each group
// gets 1,000 rows: row 1 has key 919, row 2 has 838. The product exceeds the int range at high
// rows, hence qint64.
int KeyOf(int i) { return int((qint64(i) * 7919) % 1000); }           // 1,000 groups spread over the table
// numeric(12,2): up to 99,999.99 with cents, about half the rows above 50,000.
TDecimal AmountOf(int i)
{
    const qint64 cents = (qint64(i) * 7777) % 10000000;
    // The cents are padded to two digits: row 13 gives 101101 cents and the text 1011.01, which
    // would read 1011.1 without the padding.
    const QString text = QString::number(cents / 100) + u'.' + QStringLiteral("%1").arg(cents % 100, 2, 10, QChar(u'0'));
    return *TDecimal::Parse(QStringView(text));
}

// Computes each cell from its row number on request and stores nothing. The column numbers must
// follow the order of the field definitions in TGeneratedDataSet.
class TGeneratedRows : public IRowSource
{
public:
    int RowCount() const override { return kRows; }
    QVariant Value(int row, int column) const override
    {
        switch (column) {
        case 0: return row;
        // Row 10 gives 1047290 % 1000003, so "Name 47287"; neighbouring rows land far apart, which
        // leaves the sort real work.
        case 1: return QStringLiteral("Name %1").arg((qint64(row) * 104729) % 1000003); // text, mostly distinct
        case 2: return KeyOf(row);
        case 3: return QVariant::fromValue(AmountOf(row));
        case 4: return int(row % 97);
        case 5: return QDate(2020, 1, 1).addDays(row % 2000);
        case 6: return QStringLiteral("C%1").arg(row % 5000);
        case 7: return row % 2 == 0;
        case 8: return qlonglong(row) * 1000003;
        default: return QStringLiteral("note %1").arg(row % 10);
        }
    }
};

class TGeneratedDataSet : public TDataSet
{
protected:
    void InternalOpen() override
    {
        // Without this, opening the dataset a second time would add the ten definitions again.
        FieldDefs().Clear();
        FieldDefs().Add(QStringLiteral("id"), ftInteger);
        FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        FieldDefs().Add(QStringLiteral("grp"), ftInteger);
        FieldDefs().Add(QStringLiteral("amount"), ftBCD, 2); // numeric(12,2)
        FieldDefs().Add(QStringLiteral("qty"), ftInteger);
        FieldDefs().Add(QStringLiteral("day"), ftDate);
        FieldDefs().Add(QStringLiteral("code"), ftString, 10);
        FieldDefs().Add(QStringLiteral("flag"), ftBoolean);
        FieldDefs().Add(QStringLiteral("big"), ftLargeint);
        FieldDefs().Add(QStringLiteral("note"), ftString, 20);
        CreateStore();
        Store().AppendSource(std::make_shared<TGeneratedRows>());
    }
};

// The load runs on the first call, whichever benchmark makes it, and later calls return the same
// object. Call it, or Source(), before a timed loop to keep the load out of the result.
TClientDataSet& Data()
{
    static std::unique_ptr<TClientDataSet> data = [] {
        TGeneratedDataSet source;
        source.Open();
        auto cds = std::make_unique<TClientDataSet>();
        cds->LoadFromDataSet(source);
        return cds;
    }();
    return *data;
}

TDataSource& Source()
{
    static TDataSource source;
    source.SetDataSet(&Data());
    return source;
}

// The second number in statm is the resident size in pages, counted here as 4 KB each. If the file
// cannot be read, the result is 0.
long ResidentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

const QSize kViewSize(1600, 900);

// Paints a widget that need not be shown. Grid and table view both go through here, so the fill
// and the painter weigh on both alike.
void Render(QWidget& viewport, QImage& image)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    viewport.render(&painter);
}

// ---------------------------------------------------------------- first paint

void BM_Grid_FirstPaint(benchmark::State& state)
{
    Data();
    QImage image(kViewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new view in each pass, so creating and destroying it and making its columns are timed
        // along with the paint.
        TGridBandedView view;
        view.resize(kViewSize);
        view.SetDataSource(&Source());
        view.CreateAllColumns();
        Render(*view.viewport(), image);
    }
}

void BM_TableView_FirstPaint(benchmark::State& state)
{
    Data();
    QImage image(kViewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Declared before the view, so that it is destroyed after it.
        TDataSetModel model;
        model.SetDataSource(&Source());
        QTableView view;
        view.resize(kViewSize);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed); // no per-row measuring
        view.setModel(&model);
        Render(*view.viewport(), image);
    }
}

// ---------------------------------------------------------------- scrolling

void BM_Grid_PageScrolls(benchmark::State& state)
{
    TGridBandedView view;
    view.resize(kViewSize);
    view.SetDataSource(&Source());
    view.CreateAllColumns();
    QImage image(kViewSize, QImage::Format_ARGB32_Premultiplied);
    // One paint before the loop keeps the first layout out of the scrolling time.
    Render(*view.viewport(), image);
    for (auto _ : state) {
        QScrollBar* bar = view.verticalScrollBar();
        for (int i = 1; i <= 1000; ++i) {
            // Starts at page 1, as the top is already painted. One pass makes 1,000 scrolls, so a
            // result of 2,000 ms means 2 ms a page.
            bar->setValue(i * bar->pageStep());
            Render(*view.viewport(), image);
        }
        bar->setValue(0);
    }
}

void BM_TableView_PageScrolls(benchmark::State& state)
{
    TDataSetModel model;
    model.SetDataSource(&Source());
    QTableView view;
    view.resize(kViewSize);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.setModel(&model);
    QImage image(kViewSize, QImage::Format_ARGB32_Premultiplied);
    Render(*view.viewport(), image);
    for (auto _ : state) {
        QScrollBar* bar = view.verticalScrollBar();
        for (int i = 1; i <= 1000; ++i) {
            bar->setValue(i * bar->pageStep());
            Render(*view.viewport(), image);
        }
        bar->setValue(0);
    }
}

// ---------------------------------------------------------------- sorting

void BM_Grid_SortByText(benchmark::State& state)
{
    TGridDataController controller;
    controller.SetDataSource(&Source());
    // Brings the controller up to date before the memory baseline is taken, so the first load
    // counts neither in the time nor in extraKB.
    controller.Refresh();
    const long before = ResidentKb();
    for (auto _ : state) {
        controller.SetSorting({{QStringLiteral("name"), false}});
        controller.Refresh();
        state.PauseTiming();
        // Untimed return to the unsorted state, so each pass has the whole sort to do.
        controller.SetSorting({});
        controller.Refresh();
        state.ResumeTiming();
    }
    // The loop leaves the controller unsorted; sorting once more lets the memory reading include
    // the order.
    controller.SetSorting({{QStringLiteral("name"), false}});
    controller.Refresh();
    state.counters["rows"] = controller.RowCount();
    state.counters["extraKB"] = double(ResidentKb() - before);
}

void BM_ClientDataSet_IndexByText(benchmark::State& state)
{
    TClientDataSet& cds = Data();
    for (auto _ : state) {
        cds.SetIndexFieldNames(QStringLiteral("name"));
        state.PauseTiming();
        // Takes the index off untimed, so the next pass has to build it again and the shared
        // dataset is left without it.
        cds.SetIndexFieldNames(QString());
        state.ResumeTiming();
    }
}

// ---------------------------------------------------------------- grouping with sums

void BM_Grid_GroupWithSum(benchmark::State& state)
{
    TGridDataController controller;
    controller.SetDataSource(&Source());
    controller.GroupSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}}};
    controller.Refresh();
    const long before = ResidentKb();
    int groups = 0;
    for (auto _ : state) {
        controller.SetGrouping({QStringLiteral("grp")});
        groups = controller.GroupCount();
        // Reading each sum inside the timed part also covers work that may be put off until a
        // value is asked for.
        for (int g = 0; g < groups; ++g)
            benchmark::DoNotOptimize(controller.GroupSummaryValue(g, 0));
        state.PauseTiming();
        controller.SetGrouping({});
        controller.Refresh();
        state.ResumeTiming();
    }
    state.counters["groups"] = groups;
    state.counters["extraKB"] = double(ResidentKb() - before);
}

void BM_ClientDataSet_GroupWithSum(benchmark::State& state)
{
    TClientDataSet& cds = Data();
    int groups = 0;
    for (auto _ : state) {
        cds.Aggregates().Clear();
        TAggregate* sum = cds.Aggregates().Add();
        // Level 1 groups by the first index field, so the sums depend on the index on grp set
        // below.
        sum->GroupingLevel = 1;
        sum->SetExpression(QStringLiteral("Sum(amount)"));
        cds.SetAggregatesActive(true);
        cds.SetIndexFieldNames(QStringLiteral("grp"));
        groups = 0;
        for (cds.First(); !cds.Eof(); ++groups) {
            benchmark::DoNotOptimize(sum->Value());
            const auto [first, last] = cds.GroupBounds(cds.CurrentPosition(), 1);
            // last lies one past the group: from the first of 1,000 rows this moves by 1,000.
            // After the last group the move runs into Eof and ends the loop.
            cds.MoveBy(last - cds.CurrentPosition()); // the next group's first row
        }
        state.PauseTiming();
        cds.SetAggregatesActive(false);
        cds.Aggregates().Clear();
        cds.SetIndexFieldNames(QString());
        state.ResumeTiming();
    }
    state.counters["groups"] = groups;
}

// ---------------------------------------------------------------- filtering

// The filter row's condition on one column, and the client dataset's filter on the same.
void GridFilter(benchmark::State& state, const QString& field, const QVariant& value)
{
    TGridDataController controller;
    controller.SetDataSource(&Source());
    controller.Refresh();
    int rows = 0;
    for (auto _ : state) {
        // The count is read in the timed part, so the time covers applying the condition and not
        // just storing it.
        controller.Filter().AddItem(field, TGridFilterOperator::Greater, value);
        rows = controller.RowCount();
        state.PauseTiming();
        controller.Filter().Clear();
        controller.Refresh();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void ClientDataSetFilter(benchmark::State& state, const QString& condition)
{
    TClientDataSet& cds = Data();
    cds.SetFilter(condition);
    int rows = 0;
    for (auto _ : state) {
        cds.SetFiltered(true);
        rows = cds.RecordCount();
        state.PauseTiming();
        cds.SetFiltered(false);
        state.ResumeTiming();
    }
    // Data() is shared, so the condition must not stay behind for later benchmarks.
    cds.SetFilter(QString());
    state.counters["rows"] = rows;
}

// qty runs from 0 to 96, so 48 of its 97 values pass: 10,309 full cycles give 494,832 rows, and
// the 27 rows left over hold 0 to 26 and add none. Grid and client dataset should report this same
// count.
void BM_Grid_FilterIntegerAbove48(benchmark::State& state) { GridFilter(state, QStringLiteral("qty"), 48); }
void BM_ClientDataSet_FilterIntegerAbove48(benchmark::State& state) { ClientDataSetFilter(state, QStringLiteral("qty > 48")); }
void BM_Grid_FilterNumericAbove50000(benchmark::State& state) { GridFilter(state, QStringLiteral("amount"), 50000); }
void BM_ClientDataSet_FilterNumericAbove50000(benchmark::State& state) { ClientDataSetFilter(state, QStringLiteral("amount > 50000")); }

} // namespace

BENCHMARK(BM_Grid_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TableView_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Grid_PageScrolls)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TableView_PageScrolls)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Grid_SortByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_IndexByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Grid_GroupWithSum)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_GroupWithSum)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Grid_FilterIntegerAbove48)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_FilterIntegerAbove48)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Grid_FilterNumericAbove50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientDataSet_FilterNumericAbove50000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is built, so this must come first; the run
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
