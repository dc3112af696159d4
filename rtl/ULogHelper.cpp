#include "rtl/ULogHelper.h"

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
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <csignal>
#include <sys/inotify.h>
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

std::atomic<qint64> recordCounter{0};
std::atomic<qint64> droppedRecords{0};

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

// ---- text helpers --------------------------------------------------------------------------

void appendDigits(std::string& out, qint64 value, int width)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        out.push_back(digits[--n]);
}

void appendInteger(std::string& out, qint64 value)
{
    if (value < 0) {
        out.push_back('-');
        // Negate as unsigned so the smallest value survives.
        const quint64 magnitude = 0 - quint64(value);
        std::string digits = std::to_string(magnitude);
        out += digits;
        return;
    }
    appendDigits(out, value, 1);
}

void appendHex4(std::string& out, unsigned value)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(hex[(value >> shift) & 0xF]);
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Appends a field value as a quoted JSON string in UTF-8. The framing characters 0x01 and
// 0x02 become "[$01]"/"[$02]", line breaks (CR LF, CR, LF) become \n, and every other control
// character is escaped, so no value can break a record's line or its JSON.
void appendEscaped(std::string& out, const QString& text)
{
    out.push_back('"');
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c >= 0x20 && c < 0x80) {
            if (c == u'\\')
                out += "\\\\";
            else if (c == u'"')
                out += "\\\"";
            else
                out.push_back(char(c));
            continue;
        }
        switch (c) {
        // NUL is valid JSON as \u0000, but the log table is text and PostgreSQL refuses it there.
        case 0x00: out += "[$00]"; break;
        case 0x01: out += "[$01]"; break;
        case 0x02: out += "[$02]"; break;
        case u'\r':
            if (p < end && *p == u'\n')
                ++p;
            out += "\\n";
            break;
        case u'\n': out += "\\n"; break;
        case u'\f': out += "\\f"; break;
        case u'\b': out += "\\b"; break;
        case u'\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                appendHex4(out, c);
            } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
                appendUtf8(out, QChar::surrogateToUcs4(c, *p++));
            } else if (QChar::isSurrogate(c)) {
                appendUtf8(out, 0xFFFD);
            } else {
                appendUtf8(out, c);
            }
        }
    }
    out.push_back('"');
}

// "yyyy-mm-ddThh:nn:ss.zzzzzz" in UTC. One integer count of microseconds is split, so the
// seconds and the fraction always belong to the same instant.
void appendTimestamp(std::string& out, qint64 micros)
{
    const qint64 seconds = floorDiv(micros, MicrosPerSecond);
    const qint64 fraction = micros - seconds * MicrosPerSecond;
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    appendDigits(out, year, 4);
    out.push_back('-');
    appendDigits(out, month, 2);
    out.push_back('-');
    appendDigits(out, day, 2);
    out.push_back('T');
    appendDigits(out, secondOfDay / 3600, 2);
    out.push_back(':');
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out.push_back(':');
    appendDigits(out, secondOfDay % 60, 2);
    out.push_back('.');
    appendDigits(out, fraction, 6);
}

bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

// Trims blanks and control characters and unifies line breaks to CR LF.
QString prepareMessage(const QString& message)
{
    qsizetype first = 0;
    qsizetype last = message.size();
    while (first < last && isTrimmed(message.at(first)))
        ++first;
    while (last > first && isTrimmed(message.at(last - 1)))
        --last;
    QString result = (first == 0 && last == message.size()) ? message : message.mid(first, last - first);
    if (result.contains(QLatin1Char('\r')) || result.contains(QLatin1Char('\n')))
        UQorRtl::Utils::NormalizeLineBreaksInPlace(result, QStringLiteral("\r\n"));
    return result;
}

// The member name; a value outside the enumeration is written as its number.
template<size_t N>
void appendName(std::string& out, const char* const (&names)[N], unsigned value)
{
    if (value < N)
        out += names[value];
    else
        appendDigits(out, value, 1);
}

void buildRecord(std::string& out, qint64 id, qint64 micros, TQorLogEntryType type, TTavrinLogLevel level,
                 qint64 parentId, const QString& fncName, const QString& context, const QString& message)
{
    out.clear();
    appendInteger(out, id);
    out += "\x02\x01{\"dbl_id\":";
    appendInteger(out, id);
    out += ",\"dbl_ts_tx\":\"";
    const size_t stampAt = out.size();
    appendTimestamp(out, micros);
    const size_t stampLength = out.size() - stampAt;
    out += "\",\"dbl_ts_stmt\":\"";
    out.append(out, stampAt, stampLength);
    out += "\",\"dbl_type\":\"";
    appendName(out, TQorLogEntryTypeNames, type);
    out += "\",\"dbl_level\":\"";
    appendName(out, TTavrinLogLevelNames, level);
    out += "\",\"dbl_source\":\"";
    out += TQorLogSourceNames[plsClient];
    out += "\",\"dbl_conn_suser\":\"?\",\"dbl_conn_cuser\":\"?\",\"dbl_conn_ip\":\"0.0.0.0\",\"dbl_conn_pid\":0,"
           "\"dbl_conn_application\":";
    appendEscaped(out, QStringLiteral("TAVRIN ERP"));
    out += ",\"dbl_txid\":null,\"dbl_txid_snapshot\":null,\"dbl_parent_id\":";
    appendInteger(out, parentId);
    out += ",\"dbl_func_name\":";
    appendEscaped(out, fncName);
    out += ",\"dbl_ctx\":";
    appendEscaped(out, context);
    out += ",\"dbl_msg\":";
    appendEscaped(out, message);
    out += "}\x01\r\n";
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

    const QString& of(qint64 micros)
    {
        if (micros >= from && micros < until)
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

// The process id, read once and again in a forked child; part of every file name.
pid_t currentPid()
{
    static std::atomic<pid_t> pid = [] {
        ::pthread_atfork(nullptr, nullptr, [] { pid.store(::getpid(), std::memory_order_relaxed); });
        return ::getpid();
    }();
    return pid.load(std::memory_order_relaxed);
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
    void clear() { m_path.clear(); }

private:
    LocalDay m_day;
    QString m_folder, m_user, m_dayText, m_path;
};

size_t byteCount(const std::vector<iovec>& pieces)
{
    size_t total = 0;
    for (const iovec& piece : pieces)
        total += piece.iov_len;
    return total;
}

// Writes all pieces, continuing after partial writes and interrupts (which shorten `pieces`).
bool writeAll(int fd, std::vector<iovec>& pieces)
{
    size_t first = 0;
    while (first < pieces.size()) {
        const int count = int(std::min<size_t>(pieces.size() - first, IOV_MAX));
        ssize_t written = ::writev(fd, pieces.data() + first, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        while (first < pieces.size() && size_t(written) >= pieces[first].iov_len) {
            written -= ssize_t(pieces[first].iov_len);
            ++first;
        }
        if (written > 0) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + written;
            pieces[first].iov_len -= size_t(written);
        }
    }
    return true;
}

// Appends whole records or nothing: after a failed write (a full disk, a file size limit)
// the part that did reach the file is cut off again, so every line stays one whole record
// and the records can go to another file without leaving a fragment behind.
// `size` is the file's size before the write; `pieces` is restored from `copy`.
bool appendWhole(int fd, off_t size, std::vector<iovec>& pieces, const std::vector<iovec>& copy)
{
    if (writeAll(fd, pieces))
        return true;
    const int error = errno;
    while (::ftruncate(fd, size) != 0 && errno == EINTR) {
    }
    pieces = copy;
    errno = error;
    return false;
}

int openForAppend(const QString& folder, const QString& path, off_t& size)
{
    QDir().mkpath(folder);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct stat info{};
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

// Tells the writer that something in the log folder was deleted or renamed, without a
// system call per record: a thread of its own waits on an inotify watch of the folder and
// counts such changes. The writer compares the count with the one it saw last and asks the
// file system whether its file still carries its name only when the count moved.
class FolderWatch
{
public:
    // Watches folder instead of the previous one; called whenever the writer opens a file,
    // so a folder that was itself moved or deleted and made anew is watched again. False
    // when no watch can be set up; the writer then checks its file after every write.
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
            // Every event counts (a deletion, a rename, an overflowed queue, the folder
            // itself gone): the writer's own check decides whether its file is affected.
            if (n > 0)
                self.markChanged();
            else
                return nullptr; // closed after a fork: the process that owned it is gone
        }
    }

    std::atomic<int> m_fd{-1};
    int m_wd = -1;
    std::atomic<unsigned> m_changes{0};
};

// The file stays open between records. It is reopened when the computed name changes (a new
// day, another folder or user) and when the file was deleted or moved away behind our back
// (the log window moves or deletes the file after uploading it, and the next record must
// create it anew). Only the writing thread uses it.
class LogFile
{
public:
    // `records` may be shortened by partial writes; it is restored for a second attempt.
    bool append(const QString& folder, const QString& path, std::vector<iovec>& records)
    {
        if (m_fd >= 0 && (m_path != path || (folderChanged() && !stillNamed())))
            close();
        if (m_fd < 0 && !open(folder, path))
            return false;
        m_copy = records;
        const off_t before = m_size;
        if (!appendWhole(m_fd, before, records, m_copy)) {
            close();
            return false;
        }
        m_size = before + off_t(byteCount(m_copy));
        if ((m_watched && !folderChanged()) || stillNamed())
            return true;
        // The file was deleted or moved away while the records went in: take them out of
        // it again (unless someone else wrote after them) and put them where the name
        // points now, so every record is in exactly one file.
        struct stat info{};
        if (::fstat(m_fd, &info) == 0 && info.st_size == m_size)
            ::ftruncate(m_fd, before);
        records = m_copy;
        close();
        if (!open(folder, path))
            return false;
        if (!appendWhole(m_fd, m_size, records, m_copy)) {
            close();
            return false;
        }
        m_size += off_t(byteCount(m_copy));
        return true;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

    void noticeFolderChanges() { m_watch.markChanged(); }
    void afterForkInChild() { m_watch.afterForkInChild(); }

private:
    bool open(const QString& folder, const QString& path)
    {
        QDir().mkpath(folder);
        m_watched = m_watch.watch(folder);
        m_seen = m_watch.changes();
        m_fd = openForAppend(folder, path, m_size);
        if (m_fd < 0)
            return false;
        m_path = path;
        return true;
    }

    bool folderChanged()
    {
        const unsigned now = m_watch.changes();
        if (now == m_seen)
            return false;
        m_seen = now;
        return true;
    }

    // True while the open file is still the one the path names.
    bool stillNamed() const
    {
        struct stat opened{}, named{};
        return ::fstat(m_fd, &opened) == 0 && opened.st_nlink > 0 &&
               ::stat(QFile::encodeName(m_path).constData(), &named) == 0 && named.st_dev == opened.st_dev &&
               named.st_ino == opened.st_ino;
    }

    int m_fd = -1;
    off_t m_size = 0;
    QString m_path;
    FolderWatch m_watch;
    bool m_watched = false;
    unsigned m_seen = 0;
    std::vector<iovec> m_copy; // kept between calls: no allocation per record
};

bool appendToFallback(const QString& primaryFolder, const QString& name, std::vector<iovec>& records)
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
    off_t size = 0;
    const int fd = openForAppend(folder, folder + QLatin1Char('/') + name, size);
    if (fd < 0)
        return false;
    const std::vector<iovec> copy = records;
    const bool written = appendWhole(fd, size, records, copy);
    ::close(fd);
    return written;
}

// Appends finished records; lines never interleave. Every record is pushed onto a lock-free
// stack; the thread that finds no other thread writing becomes the writer and appends
// everything on the stack, grouped by file, one system call per group. So eight threads pay
// one write where eight would be needed, and no thread sleeps on a lock. A record pushed
// while another thread writes reaches the file in that thread's next round; the thread that
// pushed it waits for that round, so no record is only in memory when its call returns.
// Nothing here is thread-local or destroyed at exit: records may still be written from
// destructors of global objects.
class GroupWriter
{
public:
    struct Pending
    {
        Pending* next = nullptr;
        std::string bytes;
        QString folder;
        QString user;
        qint64 micros = 0;
        QString path; // set by the writing thread
        // Set by the writing thread as its last touch of the record; the owner then frees it.
        std::atomic<int> state{Queued};
    };
    enum : int { Queued, Written, Failed };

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
        const size_t size = record.bytes.size();
        waitForRoom();
        m_queuedBytes += size;
        record.next = m_head.load();
        while (!m_head.compare_exchange_weak(record.next, &record)) {
        }
        // Whoever writes appends the records of all waiting threads in one call.
        for (;;) {
            const unsigned round = m_rounds.load();
            const int state = record.state.load();
            if (state != Queued)
                return state == Written;
            if (!m_writing.exchange(true)) {
                drain();
                continue;
            }
            m_rounds.wait(round);
        }
    }

    void noticeFolderChanges() { m_file.noticeFolderChanges(); }

private:
    static constexpr size_t MaxQueuedBytes = 256 << 10;

    // Keeps the queue bounded: while it is full, pushing threads sleep until the writing
    // thread finishes a round, which also leaves it the processor time to catch up.
    void waitForRoom()
    {
        for (;;) {
            const unsigned round = m_rounds.load();
            if (m_queuedBytes.load() <= MaxQueuedBytes || !m_writing.load())
                return;
            m_rounds.wait(round);
        }
    }

    void roundDone()
    {
        m_rounds.fetch_add(1);
        m_rounds.notify_all();
    }

    GroupWriter()
    {
        ::pthread_atfork([] { instance().beforeFork(); }, [] { instance().afterForkInParent(); },
                         [] { instance().afterForkInChild(); });
    }

    // Runs as the one writing thread until the stack is empty and no record can be left behind.
    void drain()
    {
        for (;;) {
            Pending* taken = m_head.exchange(nullptr);
            if (!taken) {
                m_writing.store(false);
                roundDone();
                // A record pushed just before the writer stepped down must not wait for the
                // next log call: take the role back unless another thread already has.
                if (!m_head.load() || m_writing.exchange(true))
                    return;
                continue;
            }
            // The stack holds the newest first: turn it round to append in arrival order.
            Pending* oldest = nullptr;
            while (taken) {
                Pending* next = taken->next;
                taken->next = oldest;
                oldest = taken;
                taken = next;
            }
            for (Pending* p = oldest; p; p = p->next) {
                try {
                    p->path = m_names.pathOf(p->folder, p->user, p->micros);
                } catch (...) {
                    p->path.clear(); // out of memory: the group of this record fails
                }
            }
            while (oldest) {
                // One group: the records that go to the same file.
                Pending* end = oldest->next;
                while (end && end->path == oldest->path)
                    end = end->next;
                const bool written = writeGroup(oldest, end);
                while (oldest != end) {
                    Pending* const done = oldest;
                    oldest = oldest->next;
                    m_queuedBytes -= done->bytes.size();
                    done->state.store(written ? Written : Failed); // its owner may free it from now on
                }
            }
            roundDone();
        }
    }

    // Only the writing thread gets here. Never throws: the writing role must always be given back.
    bool writeGroup(const Pending* first, const Pending* end) noexcept
    {
        qint64 records = 0;
        try {
            std::vector<iovec>& pieces = m_pieces;
            pieces.clear();
            for (const Pending* p = first; p != end; p = p->next) {
                pieces.push_back({const_cast<char*>(p->bytes.data()), p->bytes.size()});
                ++records;
            }
            if (!first->path.isEmpty() &&
                (m_file.append(first->folder, first->path, pieces) ||
                 appendToFallback(first->folder, first->path.mid(first->folder.size() + 1), pieces)))
                return true;
        } catch (...) {
            records = 0;
            for (const Pending* p = first; p != end; p = p->next)
                ++records;
        }
        droppedRecords.fetch_add(records, std::memory_order_relaxed);
        return false;
    }

    // A fork takes the writing role for its duration, so the child starts with no writer;
    // records that other threads queued meanwhile are the parent's to write.
    void beforeFork()
    {
        while (m_writing.exchange(true)) {
            const unsigned round = m_rounds.load();
            if (m_writing.load())
                m_rounds.wait(round);
        }
    }
    void afterForkInParent() { drain(); }
    void afterForkInChild()
    {
        m_head.store(nullptr); // the parent writes these; the child's copies are left alone
        m_queuedBytes.store(0);
        m_file.afterForkInChild();
        m_names.clear(); // the parent's name carries the parent's process id
        m_writing.store(false);
    }

    std::atomic<Pending*> m_head{nullptr};
    std::atomic<bool> m_writing{false};
    std::atomic<size_t> m_queuedBytes{0};
    std::atomic<unsigned> m_rounds{0};
    LogFile m_file;              // used by the writing thread only
    FileNameCache m_names;       // likewise
    std::vector<iovec> m_pieces; // likewise; kept between rounds
};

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
    std::string out;
    out.push_back('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"')
            out += "\\\"";
        else if (u == u'\\')
            out += "\\\\";
        else if (u < 0x20 || u > 0x7F)
            appendHex4(out, u);
        else
            out.push_back(char(u));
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
    const QString message = prepareMessage(AMessage);
    const TTavrinLogSink& sink = logSink();
    if (sink.Mode == 1 && sink.Proc) {
        const qint64 sinkId = callSink(ASender, ALogType, ALogLevel, AParentID, AFncName, AContext, message);
        if (sinkId != -1)
            return sinkId;
    }
    const qint64 id = recordCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    const qint64 micros = nowMicros();
    try {
        // append() returns only once the record is written, so it can live on this stack.
        GroupWriter::Pending record;
        record.bytes.reserve(512 + size_t(message.size()) * 3);
        buildRecord(record.bytes, id, micros, ALogType, ALogLevel, AParentID, AFncName, AContext, message);
        record.folder = logFolder();
        record.user = userPart(micros);
        record.micros = micros;
        if (GroupWriter::instance().append(record))
            return id;
    } catch (...) {
        // Out of memory while building a name: the record is lost, the caller goes on.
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
