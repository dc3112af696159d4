// Records per second into a log file, four sides in one run, each with 1 and 8 threads and
// the same 492-byte line:
//   TavrinLog        TTavrinLog::Warning into the client log file; every record is in the
//                    file (handed to the kernel) when its call returns
//   spdlog_flushed   spdlog's basic_file_sink_mt flushed after every record: the same promise
//   spdlog_buffered  spdlog as configured by default: records wait in a user-space buffer
//                    until it fills, so a crash loses them
//   bare_write       one write() of a finished line per record on an O_APPEND descriptor: no
//                    formatting, no lock, the floor that any writer keeping the promise has
// Every side writes into its own file in one folder on disk (not a memory file system); the
// files are emptied before each benchmark so they all write at the same file sizes.
#include "rtl/ULogHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 RecordLength = 492;

std::unique_ptr<QTemporaryDir> folder;
QString message;
std::shared_ptr<spdlog::logger> bufferedLogger;
std::shared_ptr<spdlog::logger> flushingLogger;
std::string spdlogMessage;
QByteArray bareLine;
int bareFd = -1;

QString path(const char* name)
{
    return folder->filePath(QString::fromLatin1(name));
}

qint64 tavrinRecordLength(const QString& text)
{
    const QString probe = path("probe");
    TTavrinLog::FCSVLogPathOverride = [probe] { return probe; };
    TTavrinLog::Warning(text);
    const qint64 length = QFile(TTavrinLog::GetCSVLogFilename()).size();
    QDir(probe).removeRecursively();
    TTavrinLog::NoticeFolderChanges();
    TTavrinLog::FCSVLogPathOverride = [dir = path("tavrin")] { return dir; };
    return length;
}

std::shared_ptr<spdlog::logger> makeLogger(const char* name, bool flushEveryRecord)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path(name).toStdString(), true);
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%f] [%l] %v");
    if (flushEveryRecord)
        logger->flush_on(spdlog::level::trace);
    return logger;
}

void setUp()
{
    const QByteArray base = qgetenv("QOR_BENCH_FOLDER"); // a disk folder; default: the temporary folder
    folder = base.isEmpty() ? std::make_unique<QTemporaryDir>()
                            : std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(base) + QStringLiteral("/logbench-XXXXXX"));
    // The message of a failed booking, padded so that the whole record is 492 bytes.
    message = QStringLiteral("Beleg 4711 konnte nicht gebucht werden: Lagerplatz \"A-17\" ist gesperrt (Inventur)");
    message += QString(int(RecordLength - tavrinRecordLength(message)), QLatin1Char('.'));
    if (tavrinRecordLength(message) != RecordLength)
        std::fprintf(stderr, "the record is not %lld bytes long\n", RecordLength);
    // spdlog's line: "[2024-11-04T10:20:30.000005] [warning] " + text + "\n".
    const qsizetype prefix = 39;
    spdlogMessage = std::string(size_t(RecordLength - prefix - 1), 'x');
    bufferedLogger = makeLogger("spdlog_buffered.log", false);
    flushingLogger = makeLogger("spdlog_flushed.log", true);
    bareLine = QByteArray(RecordLength - 2, 'x') + "\r\n";
    bareFd = ::open(QFile::encodeName(path("bare.log")).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void tearDown()
{
    ::close(bareFd);
    bufferedLogger.reset();
    flushingLogger.reset();
    folder.reset();
}

// Before each benchmark: every file empty.
void emptyFiles(const benchmark::State& state)
{
    if (state.thread_index() != 0)
        return;
    bufferedLogger->flush();
    for (const char* name : {"spdlog_buffered.log", "spdlog_flushed.log", "bare.log"})
        ::truncate(QFile::encodeName(path(name)).constData(), 0);
    QFile::remove(TTavrinLog::GetCSVLogFilename());
    TTavrinLog::NoticeFolderChanges();
}

void BM_TavrinLog(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TTavrinLog::Warning(message));
    state.SetItemsProcessed(state.iterations());
}

void BM_spdlog_flushed(benchmark::State& state)
{
    for (auto _ : state)
        flushingLogger->warn(spdlogMessage);
    state.SetItemsProcessed(state.iterations());
}

void BM_spdlog_buffered(benchmark::State& state)
{
    for (auto _ : state)
        bufferedLogger->warn(spdlogMessage);
    state.SetItemsProcessed(state.iterations());
}

void BM_bare_write(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(::write(bareFd, bareLine.constData(), size_t(bareLine.size())));
    state.SetItemsProcessed(state.iterations());
}

// Five rounds each; the report gives their median.
#define LOG_BENCHMARK(name)                                                                                     \
    BENCHMARK(name)->Setup(emptyFiles)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
LOG_BENCHMARK(BM_TavrinLog);
LOG_BENCHMARK(BM_spdlog_flushed);
LOG_BENCHMARK(BM_spdlog_buffered);
LOG_BENCHMARK(BM_bare_write);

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
