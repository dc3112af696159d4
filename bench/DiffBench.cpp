// Line differences of two 100,000-line texts with 1 % and 10 % of the lines changed: the
// compare engine (reading both files, splitting, hashing, comparing, building the records)
// next to GNU diff on the same two files, in the same run.
#include "outside/Ozrin280/Diff.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

namespace {

// Times the TDiff engine against the external diff program on the same pair of generated text
// files. The benchmark argument is the percentage of changed lines; Files() turns it into a left
// and a right file in a shared temporary directory and caches the paths, so both benchmarks of one
// percentage read identical input. Generation happens before the timed loop, while reading and
// splitting the files is part of the engine's measured time.
constexpr int kLines = 100000;

struct TFiles
{
    QString left, right;
};

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// Source-like lines; every changed line replaced, removed or joined by a new one.
const TFiles& Files(int percent)
{
    static std::map<int, TFiles> made;
    auto it = made.find(percent);
    if (it != made.end())
        return it->second;
    // The seed is fixed per percentage, so repeated runs compare the same texts.
    std::mt19937 rng(4711 + percent);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> kind(0, 2);
    QByteArray left, right;
    for (int i = 0; i < kLines; ++i) {
        const QByteArray line = "    value_" + QByteArray::number(i % 997) + " := compute(" + QByteArray::number(i) + ", 'x');\n";
        left += line;
        // pick yields 0 to 99, so with percent 1 only the value 0 changes a line, about 1,000 of
        // the 100,000.
        if (pick(rng) < percent) {
            switch (kind(rng)) {
            case 0:
                right += "    changed(" + QByteArray::number(i) + ");\n";
                break;
            case 1:
                break;
            default:
                right += line + "    inserted(" + QByteArray::number(i) + ");\n";
                break;
            }
        } else {
            right += line;
        }
    }
    TFiles f{Dir().filePath(QStringLiteral("left%1.txt").arg(percent)), Dir().filePath(QStringLiteral("right%1.txt").arg(percent))};
    for (const auto& [path, data] : {std::pair{f.left, left}, std::pair{f.right, right}}) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    return made.emplace(percent, f).first->second;
}

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(file.readAll());
    // Without this, split would add an empty last line: "a\nb\n" would give three entries instead
    // of two.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

void GnuDiff(benchmark::State& state)
{
    const TFiles& f = Files(int(state.range(0)));
    for (auto _ : state) {
        QProcess diff;
        diff.setStandardOutputFile(QProcess::nullDevice());
        diff.start(QStringLiteral("diff"), {f.left, f.right});
        // diff exits with 1 when the files differ, which is expected here; 2 and above mean
        // trouble.
        if (!diff.waitForFinished(-1) || diff.exitCode() > 1) {
            state.SkipWithError("diff failed");
            return;
        }
    }
}

void EngineDiff(benchmark::State& state)
{
    const TFiles& f = Files(int(state.range(0)));
    for (auto _ : state) {
        const QStringList left = ReadLines(f.left);
        const QStringList right = ReadLines(f.right);
        TDiff diff;
        diff.Execute(left, right, false, false);
        benchmark::DoNotOptimize(diff.CompareCount());
        state.counters["modifies"] = diff.DiffStats().modifies;
    }
}

} // namespace

// Real time is needed because diff works in a child process, whose CPU time is not charged to this
// one.
BENCHMARK(GnuDiff)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(EngineDiff)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
