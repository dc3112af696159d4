// The keyboard-layout editor: scrolling through 2,000 shortcuts with the keys of a
// 100-key keyboard marked at every step ("Alles anzeigen" on and one state), next to the
// same scroll with marking off; loading a 150-key layout into the editor (keys built,
// options read) next to reading the same text without building any key.
#include "Komponenten/VirtKeyLayout.h"
#include "Komponenten/VirtKeyboard.h"
#include "System/UEditKeyboard.Core.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// Builds one line per key, joined by CRLF, with 20 keys to a row on a 44-unit pitch. Key 27 reads
// K27=None:b;Shift:B;AltGr:@;PosX:308;PosY:44.
QString Layout(int keys)
{
    QStringList lines;
    for (int i = 0; i < keys; ++i)
        lines << QStringLiteral("K%1=None:%2;Shift:%3;AltGr:@;PosX:%4;PosY:%5")
                     .arg(i)
                     .arg(QChar(u'a' + i % 26))
                     .arg(QChar(u'A' + i % 26))
                     .arg((i % 20) * 44)
                     .arg((i / 20) * 44);
    return lines.join(QStringLiteral("\r\n"));
}

// Key codes run from 8 to 247 and states from 0 to 7. Because 240 is a multiple of 8, row i + 240
// repeats row i exactly, so 2,000 rows hold 240 different pairs and a key code always comes with
// the same state.
std::unique_ptr<TDataSet> ShortCuts(int rows)
{
    auto ds = std::make_unique<TDataSet>();
    ds->FieldDefs().Add(QStringLiteral("kbsc_keycode"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("kbsc_keystate"), ftInteger);
    ds->Open();
    for (int i = 0; i < rows; ++i)
        ds->AppendRecord({8 + i % 240, i % 8});
    ds->First();
    return ds;
}

// Wraps from the last row to the first, so the loop can run for any number of iterations and
// always stands on a record.
void Step(TDataSet& ds)
{
    ds.Next();
    if (ds.Eof())
        ds.First();
}

void ScrollWithMarking(benchmark::State& state)
{
    TVirtKeyboard keyboard;
    keyboard.LoadKeyboardLayout(QStringLiteral("QWERTZ"), Layout(100), {});
    auto ds = ShortCuts(2000);
    const bool showAll = state.range(0) != 0;
    UEditKeyboard::TShortCutMarks marks;
    for (auto _ : state) {
        Step(*ds);
        // The order matters: the cursor moves first, then the marks are rebuilt from the dataset,
        // then the keys are marked for the state of the record now current.
        marks.Rebuild(*ds);
        UEditKeyboard::MarkShortCutKeys(keyboard, marks, showAll, ds->FieldByName(QStringLiteral("kbsc_keystate"))->AsInteger());
    }
}

// Uses the same setup and reads the same field, so the difference to ScrollWithMarking is the cost
// of rebuilding and marking. DoNotOptimize keeps the otherwise unused read alive.
void PeerScrollWithoutMarking(benchmark::State& state)
{
    TVirtKeyboard keyboard;
    keyboard.LoadKeyboardLayout(QStringLiteral("QWERTZ"), Layout(100), {});
    auto ds = ShortCuts(2000);
    for (auto _ : state) {
        Step(*ds);
        benchmark::DoNotOptimize(ds->FieldByName(QStringLiteral("kbsc_keystate"))->AsInteger());
    }
}

// The same editor is loaded again and again, so from the second pass on each load replaces a
// layout already in place.
void LoadIntoEditor(benchmark::State& state)
{
    TVirtKeyboard keyboard;
    UEditKeyboard::TKeyLayoutEditor editor(&keyboard);
    const QString text = Layout(150);
    for (auto _ : state)
        benchmark::DoNotOptimize(editor.LoadKeyLayout(QStringLiteral("Gross"), text));
}

void PeerReadWithoutKeys(benchmark::State& state)
{
    const QString text = Layout(150);
    for (auto _ : state)
        benchmark::DoNotOptimize(VirtKeyLayout::Read(text, kloFontSettings | kloComment | kloShowExtKey_TrueIfNotExists));
}

} // namespace

// Argument 1 is the run with everything shown, 0 the run for a single state.
BENCHMARK(ScrollWithMarking)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerScrollWithoutMarking)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadIntoEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerReadWithoutKeys)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept; the default must be in place before QApplication is
    // constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
