// A second process for the log file tests. Its clock stands at 2024-11-04 10:00 UTC, so the
// names of its files are known in advance.
//
//   rtl_log_writer_probe flood <folder> <threads>   logs from that many threads until killed;
//                                                   prints "ready" after its first record
//   rtl_log_writer_probe append <folder>            waits for a line on standard input, then
//                                                   logs one record "after the cut"
//   rtl_log_writer_probe take <file> <out> <stop>   takes the log file away as an uploader
//                                                   does, until the file <stop> exists: renames
//                                                   it, locks it exclusively (granted once the
//                                                   writer has let go of it), copies it to
//                                                   <out>/taken.N and deletes it
#include "rtl/ULogHelper.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void useFolder(const char* folder)
{
    const QString path = QString::fromLocal8Bit(folder);
    TTavrinLog::FCSVLogPathOverride = [path] { return path; };
    TTavrinLog::FUtcClock = [] {
        return QDateTime(QDate(2024, 11, 4), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    };
}

int flood(const char* folder, int threads)
{
    useFolder(folder);
    const QString message(400, QLatin1Char('f'));
    if (!TTavrinLog::Warning(message))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&message] {
            for (;;)
                TTavrinLog::Warning(message);
        });
    for (std::thread& writer : writers)
        writer.join();
    return 0;
}

int append(const char* folder)
{
    useFolder(folder);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    return TTavrinLog::Warning(QStringLiteral("after the cut")) ? 0 : 1;
}

bool copyTo(int from, const std::string& to)
{
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || ::write(out, buffer, size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(out);
    return ok;
}

int take(const char* file, const char* out, const char* stop)
{
    const std::string moved = std::string(file) + ".uploading";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int taken = 0;
    unsigned pause = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    while (::access(stop, F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return 3;
        if (::rename(file, moved.c_str()) == 0) {
            const int fd = ::open(moved.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                return 4;
            if (!copyTo(fd, std::string(out) + "/taken." + std::to_string(++taken)))
                return 5;
            ::unlink(moved.c_str());
            ::close(fd);
        }
        // Between none and a few milliseconds, so renames meet the writer at every step.
        pause = (pause + 7) % 3000;
        ::usleep(pause);
    }
    std::printf("taken %d\n", taken);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "flood") == 0)
        return flood(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "append") == 0)
        return append(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "take") == 0)
        return take(argv[2], argv[3], argv[4]);
    return 2;
}
