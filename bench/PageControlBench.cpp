// Scrolling a dataset whose page shows 50 data-bound edits, with and without the tab
// sheet's data link that recomputes the page's filled state (tab colour and image) on
// every scroll:
// - ScrollEditsWithSheetLink: 10,000 records scrolled one by one; the page is a
//   TQorTabSheet of a TQorPageControl2 whose data link was registered by
//   RegisterDataChangeEvent.
// - ScrollEditsPlainPage (peer): the same 50 edits on a plain page, no link.
// - ScrollNoControls (floor): the same scroll with no control bound at all.
// - SheetLinkCheckOnly: the link's state check alone, the part the link adds per scroll
//   (on a loaded machine the two scrolls differ by less than their noise).
// The difference of the first two is what the sheet's link adds per scroll.
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "platform/data/ClientDataSet.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 10000;
constexpr int kEdits = 50;

struct TScrollData
{
    TScrollData()
    {
        for (int f = 0; f < 5; ++f)
            cds.FieldDefs().Add(QStringLiteral("f%1").arg(f), ftString, 20);
        cds.CreateDataSet();
        for (int r = 0; r < kRecords; ++r)
            cds.AppendRecord({QStringLiteral("a%1").arg(r), r % 3 ? QStringLiteral("b") : QString(), QStringLiteral("c"),
                              QString(), QStringLiteral("e%1").arg(r % 7)});
        cds.First();
        source.setObjectName(QStringLiteral("dsScroll"));
        source.SetDataSet(&cds);
    }
    void AddEdits(QWidget* page)
    {
        for (int i = 0; i < kEdits; ++i) {
            auto* e = new TQorDBEdit(page);
            e->setObjectName(QStringLiteral("ed%1").arg(i));
            // Blank fields first, so the filled-state test walks most edits.
            e->SetDataField(QStringLiteral("f%1").arg(i < 40 ? 3 : i % 5));
            e->SetDataSource(&source);
        }
    }
    TClientDataSet cds;
    TDataSource source;
};

void Scroll(benchmark::State& state, TScrollData& d)
{
    qint64 scrolls = 0;
    for (auto _ : state) {
        for (d.cds.First(); !d.cds.Eof(); d.cds.Next())
            ++scrolls;
    }
    // Seconds per scroll shown in microseconds.
    state.counters["per_scroll_us"] = benchmark::Counter(double(scrolls) / 1e6,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ScrollEditsWithSheetLink(benchmark::State& state)
{
    TScrollData d;
    QWidget window;
    auto* pc = new TQorPageControl2(&window);
    auto* sheet = new TQorTabSheet(pc);
    sheet->setObjectName(QStringLiteral("tsScroll"));
    d.AddEdits(sheet);
    pc->RegisterDataChangeEvent();
    if (sheet->NavLinks.Count() != 1)
        state.SkipWithError("no data link registered");
    Scroll(state, d);
}
BENCHMARK(ScrollEditsWithSheetLink)->Unit(benchmark::kMillisecond);

// What the link adds to one scroll, measured alone: its state check over the same sheet
// (the walk over the 50 edits and the tab repaint request), one check per iteration.
void SheetLinkCheckOnly(benchmark::State& state)
{
    TScrollData d;
    QWidget window;
    auto* pc = new TQorPageControl2(&window);
    auto* sheet = new TQorTabSheet(pc);
    sheet->setObjectName(QStringLiteral("tsScroll"));
    d.AddEdits(sheet);
    pc->RegisterDataChangeEvent();
    if (sheet->NavLinks.Count() != 1) {
        state.SkipWithError("no data link registered");
        return;
    }
    TQorTabSheetDataLink* link = sheet->NavLinks[0];
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Alternate filled and blank records, as a scroll does.
        if (i++ % 2)
            d.cds.Next();
        else
            d.cds.Prior();
        state.ResumeTiming();
        link->CheckState(QString());
    }
}
BENCHMARK(SheetLinkCheckOnly)->Unit(benchmark::kMicrosecond);

void ScrollEditsPlainPage(benchmark::State& state)
{
    TScrollData d;
    QWidget window;
    auto* page = new QWidget(&window);
    d.AddEdits(page);
    Scroll(state, d);
}
BENCHMARK(ScrollEditsPlainPage)->Unit(benchmark::kMillisecond);

void ScrollNoControls(benchmark::State& state)
{
    TScrollData d;
    Scroll(state, d);
}
BENCHMARK(ScrollNoControls)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
