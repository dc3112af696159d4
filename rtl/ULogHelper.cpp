#include "rtl/ULogHelper.h"

#include "rtl/ULogHelper.Record.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Utils.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <csignal>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

std::atomic<TTavrinLogLevel> TTavrinLog::FCurrentLogLevel{pllWarning};
namespace {

// Built on first use and never destroyed. The writer reaches the settings only through
// these functions, so they exist whenever it runs, also before this file's own start-up.
template<class T>
T& neverDestroyed()
{
    static T* const object = new T();
    return *object;
}
TTavrinLogSink& logSink() { return neverDestroyed<TTavrinLogSink>(); }
std::function<qint64()>& utcClock() { return neverDestroyed<std::function<qint64()>>(); }
std::function<QString()>& pathOverride() { return neverDestroyed<std::function<QString()>>(); }
QString& fallbackPath() { return neverDestroyed<QString>(); }

} // namespace

TTavrinLogSink& TTavrinLog::FLogSink = logSink();
std::function<qint64()>& TTavrinLog::FUtcClock = utcClock();
std::function<QString()>& TTavrinLog::FCSVLogPathOverride = pathOverride();
QString& TTavrinLog::FFallbackLogPath = fallbackPath();

namespace {

constexpr qint64 MicrosPerSecond = 1000000;

alignas(64) std::atomic<qint64> recordCounter{0};
alignas(64) std::atomic<qint64> droppedRecords{0};

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 nowMicros()
{
    if (const std::function<qint64()>& clock = utcClock())
        return clock();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * MicrosPerSecond + now.tv_nsec / 1000;
}

// The message the sink gets: blanks and control characters trimmed, line breaks unified to
// CR LF. (The file's record escapes each line break to one \n by itself.)
QString prepareMessage(const QString& message)
{
    const QStringView trimmed = TavrinLogRecord::trimmedMessage(message);
    QString result = trimmed.size() == message.size() ? message : trimmed.toString();
    if (result.contains(QLatin1Char('\r')) || result.contains(QLatin1Char('\n')))
        UQorRtl::Utils::NormalizeLineBreaksInPlace(result, QStringLiteral("\r\n"));
    return result;
}

// ---- debugger echo ---------------------------------------------------------------------------

// Reading the tracer state costs a file read, so it is refreshed at most once a second,
// and at once in a forked child, which has a tracer state of its own.
constexpr qint64 neverChecked = -1;
std::atomic<qint64> debuggerCheckedAt{neverChecked};
std::atomic<bool> debuggerSeen{false};
[[maybe_unused]] const int debuggerCheckAfterFork =
    ::pthread_atfork(nullptr, nullptr, [] { debuggerCheckedAt = neverChecked; });

bool debuggerAttached()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const qint64 ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    qint64 last = debuggerCheckedAt.load(std::memory_order_relaxed);
    if ((last == neverChecked || ms - last >= 1000) &&
        debuggerCheckedAt.compare_exchange_strong(last, ms, std::memory_order_relaxed))
        debuggerSeen.store(UQorRtl::Utils::IsDebuggerPresent(), std::memory_order_relaxed);
    return debuggerSeen.load(std::memory_order_relaxed);
}

QString localTimeText(qint64 micros, const char* format)
{
    const time_t seconds = time_t(floorDiv(micros, MicrosPerSecond));
    tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return QString::fromLatin1(text);
}

void debuggerEcho(TQorLogEntryType type, TTavrinLogLevel level, const QString& fncName, const QString& context,
                  const QString& message)
{
    if (!debuggerAttached())
        return;
    const QString typeName = type < std::size(TQorLogEntryTypeNames) ? QLatin1String(TQorLogEntryTypeNames[type])
                                                                     : QString::number(type);
    QString text = QStringLiteral("[%1:%2] %3: %4(%5) %6")
                       .arg(typeName, TTavrinLog::LogLevelToString(level),
                            localTimeText(nowMicros(), "%H%M%S"), context, fncName, message);
    if (text.size() >= 1000) {
        text.truncate(985);
        qsizetype blanks = 0;
        while (blanks < text.size() && text.at(blanks).unicode() <= 0x20)
            ++blanks;
        text.remove(0, blanks);
        text += QString::fromUtf8("\u2026 [[BREAK]]");
    }
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// ---- the log file ----------------------------------------------------------------------------

QString withoutTrailingDelimiter(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The log folder without creating it.
QString logFolder()
{
    if (const std::function<QString()>& override = pathOverride())
        return withoutTrailingDelimiter(override());
    if (TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants()) {
        if (!constants->Path_LOG.isEmpty() && !constants->Path_LocalTemp.isEmpty())
            return withoutTrailingDelimiter(constants->Path_LocalTemp) + QStringLiteral("/tavrin/log");
    }
    return UQorRtl::Utils::ExecutablePath() + QStringLiteral("/Temp/Log");
}

// The user part of the file name; an empty name is read again at most once a second.
QString userPart(qint64 micros)
{
    if (!UQorRtl::Constants::CurrentSession_UConstants())
        return QStringLiteral("-");
    return UQorRtl::Utils::LogPrefixUserForLog(micros);
}

// Local date "YYMMDD" of an instant, remembered with the range of instants it covers.
struct LocalDay
{
    qint64 from = 1;
    qint64 until = 0;
    QString text;

    bool covers(qint64 micros) const { return micros >= from && micros < until; }

    const QString& of(qint64 micros)
    {
        if (covers(micros))
            return text;
        const time_t seconds = time_t(floorDiv(micros, MicrosPerSecond));
        tm local{};
        ::localtime_r(&seconds, &local);
        char buffer[16];
        std::strftime(buffer, sizeof buffer, "%y%m%d", &local);
        text = QString::fromLatin1(buffer);
        tm start = local;
        start.tm_hour = start.tm_min = start.tm_sec = 0;
        start.tm_isdst = -1;
        tm next = start;
        next.tm_mday += 1;
        next.tm_isdst = -1;
        from = qint64(::mktime(&start)) * MicrosPerSecond;
        until = qint64(::mktime(&next)) * MicrosPerSecond;
        if (from > micros || until <= micros) {
            // Odd local time rules: fall back to this one second.
            from = qint64(seconds) * MicrosPerSecond;
            until = from + MicrosPerSecond;
        }
        return text;
    }
};

// The process id, part of every file name: read once, and again in a forked child (the
// fork handlers below reset it).
std::atomic<pid_t> processId{0};
pid_t currentPid()
{
    pid_t pid = processId.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = ::getpid();
        processId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

QString fileName(const QString& folder, const QString& user, const QString& day)
{
    return folder + QLatin1Char('/') + UQorRtl::Utils::ExecutableFileName() + QLatin1Char('.') + user +
           QStringLiteral(".p") + QString::number(currentPid()) + QLatin1Char('.') + day +
           QStringLiteral(".csv.log");
}

// The file name of the last records, rebuilt only when the folder, user or day changed.
class FileNameCache
{
public:
    const QString& pathOf(const QString& folder, const QString& user, qint64 micros)
    {
        const QString& dayText = m_day.of(micros);
        if (m_path.isEmpty() || folder != m_folder || user != m_user || dayText != m_dayText) {
            m_path = fileName(folder, user, dayText);
            m_folder = folder;
            m_user = user;
            m_dayText = dayText;
        }
        return m_path;
    }
    // Whether an instant falls on the day of the last name.
    bool sameDay(qint64 micros) const { return m_day.covers(micros); }
    void clear() { m_path.clear(); }

private:
    LocalDay m_day;
    QString m_folder, m_user, m_dayText, m_path;
};

// logFolder() for the writer: the folder built from the constants is built again only when
// they changed, not for every record.
class LogFolderCache
{
public:
    QString current()
    {
        if (const std::function<QString()>& override = pathOverride())
            return withoutTrailingDelimiter(override());
        TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
        const bool fromConstants =
            constants && !constants->Path_LOG.isEmpty() && !constants->Path_LocalTemp.isEmpty();
        const QString& source = fromConstants ? constants->Path_LocalTemp : QString();
        if (m_folder.isEmpty() || fromConstants != m_fromConstants || source != m_source) {
            m_folder = logFolder();
            m_fromConstants = fromConstants;
            m_source = source;
        }
        return m_folder;
    }

private:
    bool m_fromConstants = false;
    QString m_source, m_folder;
};

// Writes all pieces at the end of the file, continuing after partial writes and interrupts.
// One piece goes with write, several with writev: one system call in the usual case.
// `written` tells how many bytes reached the file, also when the write failed.
bool writeAll(int fd, const iovec* pieces, size_t count, size_t& written)
{
    written = 0;
    size_t first = 0;
    size_t done = 0; // bytes of pieces[first] already in the file
    while (first < count) {
        ssize_t n;
        if (done > 0 || count - first == 1)
            n = ::write(fd, static_cast<const char*>(pieces[first].iov_base) + done, pieces[first].iov_len - done);
        else
            n = ::writev(fd, pieces + first, int(std::min<size_t>(count - first, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // a regular file that takes nothing is as good as full
            return false;
        }
        written += size_t(n);
        size_t rest = done + size_t(n);
        while (first < count && rest >= pieces[first].iov_len) {
            rest -= pieces[first].iov_len;
            ++first;
        }
        done = rest;
    }
    return true;
}

void truncateTo(int fd, off_t size)
{
    while (::ftruncate(fd, size) != 0 && errno == EINTR) {
    }
}

// Appends whole records or nothing: after a failed write (a full disk, a file size limit)
// the part that did reach the file is cut off again, so every line stays one whole record
// and the records can go to another file without leaving a fragment behind. The part is
// the last `written` bytes of the file (appends go to its end, and only this process
// writes it), whatever size the file had before: someone may have emptied it meanwhile.
bool appendWhole(int fd, const iovec* pieces, size_t count)
{
    size_t written = 0;
    if (writeAll(fd, pieces, count, written))
        return true;
    const int error = errno;
    struct stat info{};
    if (written > 0 && ::fstat(fd, &info) == 0 && info.st_size >= off_t(written))
        truncateTo(fd, info.st_size - off_t(written));
    errno = error;
    return false;
}

// The end of the file's last whole line (0 when it has none).
off_t endOfLastLine(int fd, off_t size)
{
    char buffer[4096];
    off_t end = size;
    while (end > 0) {
        const off_t chunk = std::min<off_t>(end, off_t(sizeof buffer));
        const ssize_t n = ::pread(fd, buffer, size_t(chunk), end - chunk);
        if (n != ssize_t(chunk))
            return -1;
        for (off_t i = chunk; i > 0; --i) {
            if (buffer[i - 1] == '\n')
                return end - chunk + i;
        }
        end -= chunk;
    }
    return 0;
}

// True while the open file is the one the name names.
bool namesFile(const char* name, int fd)
{
    struct stat opened{}, named{};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::stat(name, &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Opens the file for appending whole records and takes a shared lock on it (see LogFile).
// A file that was taken away between the open and the lock is let go of again for the one
// its name names now. A file whose last line was cut (its writer was killed inside a write,
// so that record's call never returned) is cut back to its last line end, so the next record
// starts on a line of its own.
int openForAppend(const QString& folder, const QString& path)
{
    QDir().mkpath(folder);
    const QByteArray name = QFile::encodeName(path);
    constexpr int attempts = 100;
    int fd = -1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        // Refused while an uploader holds the file; after many attempts (an uploader that
        // reads the file in place), or on a file system without such locks, the writer goes
        // on unlocked.
        const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        if ((locked && namesFile(name.constData(), fd)) || (!locked && errno != EWOULDBLOCK) ||
            attempt == attempts)
            break;
        ::close(fd);
        fd = -1;
    }
    struct stat info{};
    char last = '\n';
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) != 1)) {
        ::close(fd);
        return -1;
    }
    if (last != '\n') {
        const off_t end = endOfLastLine(fd, info.st_size);
        if (end >= 0)
            truncateTo(fd, end);
    }
    return fd;
}

// Tells the writer that something in the log folder was deleted or renamed, without a
// system call per record: a thread of its own waits on an inotify watch of the folder,
// counts such changes and has the writer look at its file at once (`onChange`), so a moved
// file is let go of even when nobody logs. The writer also compares the count with the one
// it saw last before each write, and asks the file system whether its file still carries
// its name only when the count moved.
class FolderWatch
{
public:
    explicit FolderWatch(void (*onChange)())
        : m_onChange(onChange)
    {
    }

    // Watches folder instead of the previous one; called whenever the writer opens a file,
    // so a folder that was itself moved or deleted and made anew is watched again. False
    // when no watch can be set up; the writer then checks its file before every write.
    bool watch(const QString& folder)
    {
        if (!startThread())
            return false;
        const int wd = ::inotify_add_watch(m_fd.load(), QFile::encodeName(folder).constData(),
                                           IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                               IN_MOVE_SELF | IN_ONLYDIR);
        if (m_wd >= 0 && m_wd != wd)
            ::inotify_rm_watch(m_fd.load(), m_wd);
        m_wd = wd;
        return wd >= 0;
    }

    unsigned changes() const { return m_changes.load(std::memory_order_acquire); }
    void markChanged() { m_changes.fetch_add(1, std::memory_order_acq_rel); }

    // The watching thread and its queue belong to the parent; the child sets up its own.
    void afterForkInChild()
    {
        const int fd = m_fd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
        m_wd = -1;
        markChanged();
    }

private:
    bool startThread()
    {
        if (m_fd.load() >= 0)
            return true;
        const int fd = ::inotify_init1(IN_CLOEXEC);
        if (fd < 0)
            return false;
        // The thread takes no signals: they stay with the program's own threads.
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        pthread_attr_t attributes;
        ::pthread_attr_init(&attributes);
        ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        ::pthread_attr_setstacksize(&attributes, 64 << 10);
        pthread_t thread;
        auto* job = new std::pair<FolderWatch*, int>(this, fd);
        const bool started = ::pthread_create(&thread, &attributes, &FolderWatch::run, job) == 0;
        ::pthread_attr_destroy(&attributes);
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (!started) {
            delete job;
            ::close(fd);
            return false;
        }
        m_fd.store(fd);
        return true;
    }

    static void* run(void* argument)
    {
        const std::unique_ptr<std::pair<FolderWatch*, int>> job(static_cast<std::pair<FolderWatch*, int>*>(argument));
        FolderWatch& self = *job->first;
        const int fd = job->second;
        ::pthread_setname_np(::pthread_self(), "tavrin-log-dir");
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || self.m_fd.load() != fd)
                return nullptr; // closed after a fork: the process that owned it is gone
            // Every event counts (a deletion, a rename, an overflowed queue, the folder
            // itself gone): the writer's own check decides whether its file is affected.
            self.markChanged();
            self.m_onChange();
        }
    }

    void (*m_onChange)();
    std::atomic<int> m_fd{-1};
    int m_wd = -1;
    std::atomic<unsigned> m_changes{0};
};

// The file stays open between records. It is reopened when the computed name changes (a new
// day, another folder or user) and when the file was deleted or moved away behind our back
// (the log window moves or deletes the file after uploading it, and the next record must
// create it anew). Only the thread holding the writing role uses it.
//
// While the file is open the writer holds a shared lock (flock) on it. To take the file
// away, an uploader renames it and then locks it exclusively before reading: the lock is
// granted once the writer has noticed the rename and let go of the file, so every record
// that went into the file before it was let go is in what the uploader reads, and no record
// goes into it after that.
class LogFile
{
public:
    explicit LogFile(void (*onFolderChange)())
        : m_watch(onFolderChange)
    {
    }

    // Appends the records whole, or leaves the file as it was.
    bool append(const QString& folder, const QString& path, const iovec* records, size_t count)
    {
        if (m_fd >= 0 && (m_path != path || !stillNamedAfterChanges()))
            close();
        if (m_fd < 0 && !open(folder, path))
            return false;
        if (!appendWhole(m_fd, records, count)) {
            close();
            return false;
        }
        return true;
    }

    // Lets go of a file that was moved or deleted (the folder watch saw a change).
    void letGoIfMoved()
    {
        if (m_fd >= 0 && !stillNamedAfterChanges())
            close();
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

    void noticeFolderChanges() { m_watch.markChanged(); }

    // The child must not keep the parent's file open: it would hold the parent's lock.
    void afterForkInChild()
    {
        close();
        m_watch.afterForkInChild();
    }

private:
    bool open(const QString& folder, const QString& path)
    {
        QDir().mkpath(folder);
        m_watched = m_watch.watch(folder);
        m_seen = m_watch.changes();
        m_fd = openForAppend(folder, path);
        if (m_fd < 0)
            return false;
        m_path = path;
        return true;
    }

    // False once the open file is no longer the one its name names; asks the file system
    // only after the folder changed (or always, without a watch).
    bool stillNamedAfterChanges()
    {
        const unsigned now = m_watch.changes();
        if (m_watched && now == m_seen)
            return true;
        m_seen = now;
        return namesFile(QFile::encodeName(m_path).constData(), m_fd);
    }

    int m_fd = -1;
    QString m_path;
    FolderWatch m_watch;
    bool m_watched = false;
    unsigned m_seen = 0;
};

bool appendToFallback(const QString& primaryFolder, const QString& name, const iovec* records, size_t count)
{
    QString folder = fallbackPath();
    if (folder.isEmpty()) {
        const QString userTemp = UQorRtl::Utils::UserLocalTempPath();
        if (userTemp.isEmpty())
            return false;
        folder = userTemp + QStringLiteral("tavrin/log");
    }
    folder = withoutTrailingDelimiter(folder);
    if (folder == primaryFolder)
        return false;
    const int fd = openForAppend(folder, folder + QLatin1Char('/') + name);
    if (fd < 0)
        return false;
    const bool written = appendWhole(fd, records, count);
    ::close(fd);
    return written;
}

// Private futex calls: threads waiting for the writer sleep on one word, so one system call
// at the end of a round wakes all of them, and only when one sleeps.
static_assert(sizeof(std::atomic<int>) == sizeof(int), "futex words are plain ints");

void futexWait(std::atomic<int>& word, int expected)
{
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<int>& word, int count)
{
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

qint64 monotonicMicros()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * MicrosPerSecond + now.tv_nsec / 1000;
}

// Appends finished records; lines never interleave (group commit). Every record is pushed
// onto a lock-free stack; the thread that finds no other thread writing becomes the writer
// and appends everything on the stack, grouped by file, one system call per group. A thread
// whose record another thread writes waits until it is written, so no record is only in
// memory when its call returns; it waits awake for a few microseconds (a round is about one
// system call long) and then sleeps until the writer wakes it when it steps down.
// Nothing here is thread-local or destroyed at exit: records may still be written from
// destructors of global objects.
class GroupWriter
{
public:
    // A record on its caller's stack; the caller waits until the writer is done with it.
    struct Pending
    {
        Pending* next = nullptr;
        const char* bytes = nullptr;
        size_t size = 0;
        qint64 micros = 0;
        // Set by the writing thread as its last touch of the record; the owner then frees it.
        std::atomic<int> state{Queued};
    };

    static GroupWriter& instance()
    {
        // Never destroyed: records may still be written from other objects' destructors at exit.
        static GroupWriter* const writer = new GroupWriter;
        return *writer;
    }

    // Returns once the record is in the file (or could be written nowhere: false), so a
    // crash never loses a record whose call returned.
    bool append(Pending& record)
    {
        record.next = m_head.load(std::memory_order_relaxed);
        while (!m_head.compare_exchange_weak(record.next, &record)) {
        }
        for (;;) {
            const int state = record.state.load(std::memory_order_acquire);
            if (state == Written || state == Failed)
                return state == Written;
            if (takeRole()) {
                write(&record);
            } else if (!waitAwake(record)) {
                sleep(record);
            }
        }
    }

    void noticeFolderChanges() { m_file.noticeFolderChanges(); }

private:
    enum : int { Queued, Written, Failed };

    // Rounds a writer goes on with after its own record is written before it steps down.
    static constexpr int RoundsAfterOwnRecord = 8;
    // How long a waiting thread stays awake: a few rounds. Longer only burns processor time
    // that the writing thread may need when the machine is busy.
    static constexpr qint64 AwakeMicros = 20;

    GroupWriter() = default;

    // Sequentially consistent throughout: a writer gives the role up and then looks at the
    // stack, a caller pushes and then looks at the role, so one of them sees the other.
    bool takeRole() { return m_writing.load() == 0 && m_writing.exchange(1) == 0; }

    // Takes the role, sleeping until the writer steps down (which it does at once when it
    // sees someone waiting).
    void takeRoleWaiting()
    {
        m_roleWanted.fetch_add(1);
        while (m_writing.exchange(1) != 0)
            futexWait(m_writing, 1);
        m_roleWanted.fetch_sub(1);
    }

    // Gives the role up; the records still on the stack are then the next writer's.
    void releaseRole()
    {
        m_writing.store(0);
        if (m_roleWanted.load() > 0)
            futexWake(m_writing, INT_MAX);
    }

    // Sleeps until a round ends or the role is free. The writer sets record states and gives
    // the role up before it reads the count of sleepers; a sleeper counts itself before it
    // reads its state and the role: either the writer sees the sleeper and wakes it, or the
    // sleeper sees its record written or the role free and does not sleep.
    void sleep(const Pending& record)
    {
        const int round = m_roundsEnded.load();
        m_sleepers.fetch_add(1);
        if (record.state.load() == Queued && m_writing.load() != 0)
            futexWait(m_roundsEnded, round);
        m_sleepers.fetch_sub(1);
    }

    // One system call wakes every sleeping thread; most of them find their record written.
    // A writer wakes them when it gives the role up, not after every round: a sleeping
    // thread has waited a while already, and waking threads at every round costs the
    // writer a system call and, on a busy machine, the processor it needs for its next round.
    void wakeSleepers()
    {
        if (m_sleepers.load() == 0)
            return;
        m_roundsEnded.fetch_add(1);
        futexWake(m_roundsEnded, INT_MAX);
    }

    // Spins while the record waits and no role is free; false once it is time to sleep.
    bool waitAwake(const Pending& record) const
    {
        const qint64 until = monotonicMicros() + AwakeMicros;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (record.state.load(std::memory_order_acquire) != Queued ||
                    m_writing.load(std::memory_order_relaxed) == 0)
                    return true;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            if (monotonicMicros() >= until)
                return false;
        }
    }

    // Runs as the one writing thread; `own` is the caller's record (none for a fork). Returns
    // having given the role up; records still on the stack are then taken by a waiting
    // thread, which it wakes.
    void write(const Pending* own)
    {
        int roundsAfterOwn = 0;
        for (;;) {
            Pending* const taken = m_head.exchange(nullptr);
            if (!taken) {
                releaseRole();
                wakeSleepers();
                // A record pushed just before the role was given up must not wait for the
                // next log call: take the role back unless another thread already has.
                if (!m_head.load() || !takeRole())
                    return;
                continue;
            }
            writeRound(taken);
            const bool ownDone = !own || own->state.load(std::memory_order_relaxed) >= Written;
            // Steps down after a few rounds, or at once for a fork that waits for the role,
            // so that no caller writes other threads' records for long.
            if (ownDone && (++roundsAfterOwn >= RoundsAfterOwnRecord || m_roleWanted.load() > 0)) {
                releaseRole();
                wakeSleepers();
                return;
            }
        }
    }

    // Appends the taken records (newest first) in arrival order, one system call per file.
    void writeRound(Pending* taken) noexcept
    {
        Pending* oldest = nullptr;
        while (taken) {
            Pending* next = taken->next;
            taken->next = oldest;
            oldest = taken;
            taken = next;
        }
        QString folder, user;
        try {
            folder = m_folder.current();
            user = userPart(oldest->micros);
        } catch (...) {
            folder.clear(); // out of memory: the round fails
        }
        while (oldest) {
            // One group: the records that go to the same file, i.e. of the same local day.
            const QString* path = nullptr;
            try {
                if (!folder.isEmpty())
                    path = &m_names.pathOf(folder, user, oldest->micros);
            } catch (...) {
                path = nullptr;
            }
            Pending* end = oldest->next;
            while (end && m_names.sameDay(end->micros))
                end = end->next;
            const bool written = path && writeGroup(folder, *path, oldest, end);
            while (oldest != end) {
                Pending* const done = oldest;
                oldest = oldest->next;
                // The owner may free the record from the moment it sees the new state.
                done->state.store(written ? Written : Failed);
            }
        }
    }

    // Only the writing thread gets here. Never throws: the writing role must always be given back.
    bool writeGroup(const QString& folder, const QString& path, const Pending* first, const Pending* end) noexcept
    {
        size_t count = 0;
        try {
            m_pieces.clear();
            for (const Pending* p = first; p != end; p = p->next)
                m_pieces.push_back({const_cast<char*>(p->bytes), p->size});
            count = m_pieces.size();
            if (m_file.append(folder, path, m_pieces.data(), count) ||
                appendToFallback(folder, path.mid(folder.size() + 1), m_pieces.data(), count))
                return true;
        } catch (...) {
            count = 0;
            for (const Pending* p = first; p != end; p = p->next)
                ++count;
        }
        droppedRecords.fetch_add(qint64(count), std::memory_order_relaxed);
        return false;
    }

public:
    // A fork takes the writing role for its duration, so the child starts with no writer;
    // records that other threads queued meanwhile are the parent's to write.
    void beforeFork() { takeRoleWaiting(); }
    void afterForkInParent() { write(nullptr); }

    // Called by the folder watch after a change: takes the writing role like a fork does,
    // lets go of a moved or deleted file (and so of its lock), then writes what was queued
    // meanwhile and gives the role back.
    void letGoOfMovedFile()
    {
        takeRoleWaiting();
        m_file.letGoIfMoved();
        write(nullptr);
    }
    void afterForkInChild()
    {
        m_head.store(nullptr); // the parent writes these; the child's copies are left alone
        m_file.afterForkInChild();
        m_names.clear(); // the parent's name carries the parent's process id
        m_sleepers.store(0); // the sleeping threads stayed in the parent
        m_roleWanted.store(0);
        m_writing.store(0);
    }

private:
    alignas(64) std::atomic<Pending*> m_head{nullptr};
    alignas(64) std::atomic<int> m_writing{0}; // a futex word: a fork sleeps on it
    std::atomic<int> m_roleWanted{0};
    alignas(64) std::atomic<int> m_roundsEnded{0}; // a futex word: waiting threads sleep on it
    std::atomic<int> m_sleepers{0};
    // Used only by the thread holding the role.
    alignas(64) LogFile m_file{[] { GroupWriter::instance().letGoOfMovedFile(); }};
    FileNameCache m_names;
    LogFolderCache m_folder;
    std::vector<iovec> m_pieces; // kept between rounds: no allocation per record
};

// Registered while the library loads, before any thread can log or fork: a handler that a
// first log call registered could miss a fork that another thread is making at that moment.
// The writer reads the user name while it holds the writing role, so a fork must take the
// role first and the user-name lock after it: that lock's handlers are registered first.
int registerWriterForkHandlers()
{
    UQorRtl::Utils::HoldUserNameLockAcrossFork();
    return ::pthread_atfork([] { GroupWriter::instance().beforeFork(); },
                            [] { GroupWriter::instance().afterForkInParent(); },
                            [] {
                                processId.store(0, std::memory_order_relaxed);
                                GroupWriter::instance().afterForkInChild();
                            });
}
[[maybe_unused]] const int writerForkHandlers = registerWriterForkHandlers();

qint64 callSink(QObject* sender, TQorLogEntryType type, TTavrinLogLevel level, qint64 parentId,
                const QString& fncName, const QString& context, const QString& message)
{
    try {
        return logSink().Proc(sender, type, level, parentId, fncName, context, message);
    } catch (...) {
        // A failing sink must not take the record with it: it goes to the file instead.
        return -1;
    }
}

bool isDecimalRoundTrip(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && QString::number(value) == text;
}

QString jsonString(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.push_back('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"') {
            out += "\\\"";
        } else if (u == u'\\') {
            out += "\\\\";
        } else if (u < 0x20 || u > 0x7F) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(hex[(u >> shift) & 0xF]);
        } else {
            out.push_back(char(u));
        }
    }
    out.push_back('"');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

qint64 TTavrinLog::WriteLogAlways(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel,
                                  qint64 AParentID, const QString& AFncName, const QString& AContext,
                                  const QString& AMessage)
{
    debuggerEcho(ALogType, ALogLevel, AFncName, AContext, AMessage);
    const TTavrinLogSink& sink = logSink();
    if (sink.Mode == 1 && sink.Proc) {
        qint64 sinkId = -1;
        try {
            sinkId = callSink(ASender, ALogType, ALogLevel, AParentID, AFncName, AContext, prepareMessage(AMessage));
        } catch (...) {
            // Out of memory while preparing the message: the file may still take the record.
        }
        if (sinkId != -1)
            return sinkId;
    }
    const qint64 id = recordCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    const qint64 micros = nowMicros();
    try {
        // append() returns only once the record is written, so the text can live on this stack.
        const TavrinLogRecord::Text text({id, micros, ALogType, ALogLevel, AParentID, AFncName, AContext,
                                          TavrinLogRecord::trimmedMessage(AMessage)});
        GroupWriter::Pending record;
        record.bytes = text.data();
        record.size = text.size();
        record.micros = micros;
        if (GroupWriter::instance().append(record))
            return id;
    } catch (...) {
        // Out of memory while building a long record: it is lost, the caller goes on.
        droppedRecords.fetch_add(1, std::memory_order_relaxed);
    }
    return -1;
}

qint64 TTavrinLog::WriteLog(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel,
                            qint64 AParentID, const QString& AFncName, const QString& AContext,
                            const QString& AMessage)
{
    if (ALogLevel <= FCurrentLogLevel.load(std::memory_order_relaxed) || ALogLevel == pllAlways ||
        UQorRtl::Utils::IsIDEProcess())
        return WriteLogAlways(ASender, ALogType, ALogLevel, AParentID, AFncName, AContext, AMessage);
    debuggerEcho(ALogType, ALogLevel, AFncName, AContext, AMessage);
    return -1;
}

bool TTavrinLog::LogMessage(TTavrinLogLevel logLevel, const QString& logMessage)
{
    return WriteLog(nullptr, pltDebugging, logLevel, -1, QString(), QString(), logMessage) != -1;
}

bool TTavrinLog::FatalError(const QString& logMessage)
{
    return LogMessage(pllFatalError, logMessage);
}

bool TTavrinLog::Error(const QString& logMessage)
{
    return LogMessage(pllError, logMessage);
}

bool TTavrinLog::Warning(const QString& logMessage)
{
    return LogMessage(pllWarning, logMessage);
}

bool TTavrinLog::Info(const QString& logMessage)
{
    return LogMessage(pllInfo, logMessage);
}

bool TTavrinLog::Debug(const QString& logMessage)
{
    return LogMessage(pllDebug, logMessage);
}

bool TTavrinLog::DebugVerbose(const QString& logMessage)
{
    return LogMessage(pllDebugVerbose, logMessage);
}

bool TTavrinLog::LogSqlMessage(TTavrinLogLevel, const QString&, QObject*)
{
    return false;
}

void TTavrinLog::Statistics(QObject* Sender, const QString& Source, const QString& ID, const QString& Name,
                            const QString& Caption, const QString& Owner)
{
    if (!logSink().Proc)
        return;
    QString json = QStringLiteral("{\"ID\":") + jsonString(ID) + QStringLiteral(",\"Name\":") + jsonString(Name) +
                   QStringLiteral(",\"Caption\":") + jsonString(Caption);
    if (!Owner.isEmpty())
        json += QStringLiteral(",\"Owner\":") + jsonString(Owner);
    json += QLatin1Char('}');
    callSink(Sender, pltStatistics, pllAlways, 0, QStringLiteral("TTavrinLog.Statistics"), Source, json);
}

QString TTavrinLog::LogLevelToString(TTavrinLogLevel level)
{
    if (level >= std::size(TTavrinLogLevelNames))
        return QString::number(level);
    return QLatin1String(TTavrinLogLevelNames[level]);
}

TTavrinLogLevel TTavrinLog::StringToLogLevel(const QString& level)
{
    for (size_t i = 0; i < std::size(TTavrinLogLevelNames); ++i) {
        if (level.compare(QLatin1String(TTavrinLogLevelNames[i]), Qt::CaseInsensitive) == 0)
            return TTavrinLogLevel(i);
    }
    return TTavrinLogLevel(255);
}

QString TTavrinLog::GetCSVLogPath()
{
    userPart(nowMicros()); // reads the user name when it is still empty
    const QString folder = logFolder();
    QDir().mkpath(folder);
    return folder;
}

QString TTavrinLog::GetCSVLogFilename()
{
    LocalDay day;
    const qint64 micros = nowMicros();
    return fileName(GetCSVLogPath(), userPart(micros), day.of(micros));
}

QStringList TTavrinLog::GetCSVLogFilenameLst()
{
    const QString folder = GetCSVLogPath();
    const QString prefix =
        UQorRtl::Utils::ExecutableFileName() + QLatin1Char('.') + userPart(nowMicros()) + QStringLiteral(".p");
    const QString suffix = QStringLiteral(".csv.log");
    QStringList result;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size() + 2)
            continue;
        // Fields are counted from the end: <...>.p<pid>.<date>.csv.log
        const QStringList parts = name.chopped(suffix.size()).split(QLatin1Char('.'));
        if (parts.size() < 2)
            continue;
        const QString& date = parts.at(parts.size() - 1);
        const QString& processField = parts.at(parts.size() - 2);
        const qsizetype processAt = name.size() - suffix.size() - date.size() - 1 - processField.size();
        if (processAt < prefix.size() - 1 || !processField.startsWith(QLatin1Char('p')))
            continue;
        const QString pid = processField.mid(1);
        if (isDecimalRoundTrip(pid) && isDecimalRoundTrip(date))
            result << pid + QLatin1Char('=') + name;
    }
    return result;
}

void TTavrinLog::DeleteCSVLogFiles()
{
    const QString folder = GetCSVLogPath();
    for (const QString& line : GetCSVLogFilenameLst())
        QFile::remove(folder + QLatin1Char('/') + line.section(QLatin1Char('='), 1));
}

void TTavrinLog::NoticeFolderChanges()
{
    GroupWriter::instance().noticeFolderChanges();
}

qint64 TTavrinLog::DroppedRecords()
{
    return droppedRecords.load(std::memory_order_relaxed);
}
