// Saving a keyboard layout: the keys merged into the text they were loaded from (the
// editor's save) and written into an empty text, for 1,000 and 4,000 keys, next to Qt's
// JSON writer serialising the same keys with the same items.
#include "Komponenten/VirtKeyLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Keys sit 25 to a row on a 40-unit pitch. Key 30 gets the letters e and E, mapping 69, PosX 200
// and PosY 40. The modulo on PosY takes effect from key 6250 on, beyond the 4,000 used here.
std::vector<TVirtKeySaveEntry> MakeKeys(int count)
{
    std::vector<TVirtKeySaveEntry> keys;
    for (int i = 0; i < count; ++i) {
        TVirtKeyDef key;
        key.KeyID = QStringLiteral("Key%1").arg(i);
        key.Strings[vksNone] = QString(QChar(u'a' + i % 26));
        key.Strings[vksShift] = QString(QChar(u'A' + i % 26));
        key.Strings[vksAltGr] = QStringLiteral("$40::@");
        key.Mapping = 65 + i % 26;
        key.PosX = (i % 25) * 40;
        key.PosY = (i / 25) * 40 % 10000;
        // The key's own ID is also given as the stored one, which marks it as already present in
        // the text under that name.
        keys.push_back({key, key.KeyID});
    }
    return keys;
}

void SaveIntoItsOwnText(benchmark::State& state)
{
    auto keys = MakeKeys(int(state.range(0)));
    QString text;
    // The untimed first write produces the text that the timed writes then merge into.
    VirtKeyLayout::Write(text, {}, keys, kloComment | kloFontSettings);
    for (auto _ : state) {
        // Each pass starts from the same text, as Write changes its argument. QString shares its
        // data, so the real copy is made when the text is first modified, within the measured
        // time.
        QString data = text;
        benchmark::DoNotOptimize(VirtKeyLayout::Write(data, {}, keys, kloComment | kloFontSettings));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SaveIntoAnEmptyText(benchmark::State& state)
{
    auto keys = MakeKeys(int(state.range(0)));
    // Without a stored ID the entries no longer refer to an earlier line, which fits the empty
    // text each pass begins with.
    for (auto& key : keys)
        key.StoredID.clear();
    for (auto _ : state) {
        QString data;
        benchmark::DoNotOptimize(VirtKeyLayout::Write(data, {}, keys, kloComment | kloFontSettings));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PeerQtJsonWriter(benchmark::State& state)
{
    const auto keys = MakeKeys(int(state.range(0)));
    for (auto _ : state) {
        // A new array per pass keeps the output from growing. Building the objects is timed
        // together with the serialising.
        QJsonArray array;
        for (const auto& entry : keys) {
            const TVirtKeyDef& key = entry.Def;
            array.append(QJsonObject{{QStringLiteral("Id"), key.KeyID},
                                     {QStringLiteral("Mapping"), key.Mapping},
                                     {QStringLiteral("None"), key.Strings[vksNone]},
                                     {QStringLiteral("Shift"), key.Strings[vksShift]},
                                     {QStringLiteral("AltGr"), key.Strings[vksAltGr]},
                                     {QStringLiteral("PosX"), key.PosX},
                                     {QStringLiteral("PosY"), key.PosY}});
        }
        benchmark::DoNotOptimize(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    // Reports keys per second, so the runs with 1,000 and 4,000 keys compare directly; a falling
    // rate shows cost that grows faster than the key count.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(SaveIntoItsOwnText)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveIntoAnEmptyText)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerQtJsonWriter)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
