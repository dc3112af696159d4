// Records per second of TTavrinLog::Warning into the client log file, next to spdlog's
// basic_file_sink_mt writing lines of the same length, with 1 and 8 threads.
//
// spdlog runs twice: as configured by default (its file stays in a user-space buffer until
// the buffer fills) and flushed after every record, which is what the client log file
// guarantees (each record reaches the kernel before Warning returns, so a crash loses nothing).
// The client log file also notices being deleted or moved away (a watch on its folder, no
// system call per record), which spdlog does not.
#include "rtl/ULogHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> folder;
QString message;
std::shared_ptr<spdlog::logger> bufferedLogger;
std::shared_ptr<spdlog::logger> flushingLogger;
std::string spdlogMessage;

qint64 recordLength()
{
    const QString probe = folder->filePath(QStringLiteral("probe"));
    TTavrinLog::FCSVLogPathOverride = [probe] { return probe; };
    TTavrinLog::Warning(message);
    const qint64 length = QFile(TTavrinLog::GetCSVLogFilename()).size();
    QDir(probe).removeRecursively();
    TTavrinLog::FCSVLogPathOverride = [dir = folder->path()] { return dir; };
    return length;
}

std::shared_ptr<spdlog::logger> makeLogger(const char* name, bool flushEveryRecord)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
        folder->filePath(QString::fromLatin1(name) + QStringLiteral(".log")).toStdString(), true);
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%f] [%l] %v");
    if (flushEveryRecord)
        logger->flush_on(spdlog::level::trace);
    return logger;
}

void setUp()
{
    folder = std::make_unique<QTemporaryDir>();
    message = QStringLiteral("Beleg 4711 konnte nicht gebucht werden: Lagerplatz \"A-17\" ist gesperrt (Inventur)");
    const qint64 length = recordLength();
    // spdlog's line: "[2024-11-04T10:20:30.000005] [warning] " + message + "\n".
    const qsizetype prefix = 39;
    spdlogMessage = std::string(size_t(length - prefix - 1), 'x');
    bufferedLogger = makeLogger("spdlog_buffered", false);
    flushingLogger = makeLogger("spdlog_flushed", true);
}

void tearDown()
{
    bufferedLogger.reset();
    flushingLogger.reset();
    folder.reset();
}

void BM_TavrinLog_Warning(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TTavrinLog::Warning(message));
    state.SetItemsProcessed(state.iterations());
}

void BM_spdlog_basic_file_sink_mt(benchmark::State& state)
{
    for (auto _ : state)
        bufferedLogger->warn(spdlogMessage);
    state.SetItemsProcessed(state.iterations());
}

void BM_spdlog_basic_file_sink_mt_flush_each(benchmark::State& state)
{
    for (auto _ : state)
        flushingLogger->warn(spdlogMessage);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TavrinLog_Warning)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_spdlog_basic_file_sink_mt)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_spdlog_basic_file_sink_mt_flush_each)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDown();
    return 0;
}
