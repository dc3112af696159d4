#include "System/DBLogUpload.h"

#include "platform/core/Exception.h"
#include "platform/db/PgConnection.h"
#include "rtl/ULogHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString uploadSuffix = QStringLiteral(".upload");
const QByteArray recordEnd = QByteArrayLiteral("\x01\r\n");

// "<program>.<user>.p": the start of every log file name of this program and user.
QString ownPrefix()
{
    QStringList parts = QFileInfo(TTavrinLog::GetCSVLogFilename()).fileName().split(QLatin1Char('.'));
    // <program>.<user>.p<pid>.<date>.csv.log: the user part may hold dots, so cut from the end.
    if (parts.size() < 5)
        return {};
    parts.erase(parts.end() - 4, parts.end());
    return parts.join(QLatin1Char('.')) + QStringLiteral(".p");
}

bool isPlainFile(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString uniqueUploadName(const QString& path)
{
    static std::atomic<unsigned> counter{0};
    return path + QLatin1Char('.') + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') +
           QString::number(::getpid()) + QLatin1Char('-') + QString::number(counter.fetch_add(1)) + uploadSuffix;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString systemError(const QString& what, const QString& path)
{
    return what + QStringLiteral(" \"") + path + QStringLiteral("\": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Reads up to `size` bytes (fewer only at the end of the file).
QByteArray readSome(int fd, qint64 size, const QString& path)
{
    QByteArray buffer(size, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, buffer.data() + filled, size_t(size - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Exception(systemError(QStringLiteral("Cannot read"), path));
        }
        if (got == 0)
            break;
        filled += got;
    }
    buffer.truncate(filled);
    return buffer;
}

qint64 importSlice(TPgConnection& connection, const QByteArray& slice)
{
    const TPgResult result =
        connection.ExecuteRaw(QStringLiteral("SELECT tlog.dblog__logfile__client_import($1::bytea)"), {QVariant(slice)});
    return result.Value(0, 0).toLongLong();
}

} // namespace

namespace DBLogUpload {

QStringList PendingUploadFiles()
{
    const QString folder = TTavrinLog::GetCSVLogPath();
    const QString prefix = ownPrefix();
    QStringList result;
    if (prefix.isEmpty())
        return result;
    QList<QPair<qint64, QString>> found;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(uploadSuffix))
            continue;
        // "<log file>.<msecs>-<pid>-<n>.upload": oldest first.
        const QStringList parts = name.chopped(uploadSuffix.size()).split(QLatin1Char('.'));
        const QStringList stamp = parts.last().split(QLatin1Char('-'));
        found.append({stamp.first().toLongLong(), folder + QLatin1Char('/') + name});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : found)
        result << entry.second;
    return result;
}

qint64 ImportUploadFile(TPgConnection& connection, const QString& path, qint64 sliceBytes)
{
    if (sliceBytes < 1)
        sliceBytes = DefaultSliceBytes;
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw Exception(systemError(QStringLiteral("Cannot open"), path));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Exception(QStringLiteral("Not a regular file: \"%1\"").arg(path));
    // Granted once the writer has let go of the renamed file: nothing is appended afterwards.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw Exception(systemError(QStringLiteral("Cannot lock"), path));
    }

    qint64 records = 0;
    connection.BeginTransaction();
    try {
        QByteArray pending;
        for (;;) {
            const QByteArray chunk = readSome(fd.get(), sliceBytes, path);
            pending += chunk;
            const bool atEnd = chunk.size() < sliceBytes;
            if (atEnd) {
                // A last line without its end (a writer that died mid-record) goes too: the
                // server keeps what it cannot parse as a whole line.
                if (!pending.isEmpty())
                    records += importSlice(connection, pending);
                break;
            }
            const qsizetype cut = pending.lastIndexOf(recordEnd);
            if (cut < 0)
                continue; // one record longer than a slice: read on until it ends
            const qsizetype end = cut + recordEnd.size();
            records += importSlice(connection, pending.left(end));
            pending.remove(0, end);
        }
        connection.Commit();
    } catch (...) {
        if (connection.InTransaction()) {
            try {
                connection.Rollback();
            } catch (...) {
                // The connection is gone; the server has rolled back anyway.
            }
        }
        throw;
    }
    // Deleted only after the commit; a failure here leaves the file, whose records are in
    // the table already, so say so loudly.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw Exception(systemError(QStringLiteral("Imported, but cannot delete"), path));
    return records;
}

TClientLogUploadResult UploadClientLogs(TPgConnection& connection, qint64 sliceBytes)
{
    TClientLogUploadResult result;
    const QString folder = TTavrinLog::GetCSVLogPath();
    bool renamed = false;
    for (const QString& line : TTavrinLog::GetCSVLogFilenameLst()) {
        const QString path = folder + QLatin1Char('/') + line.section(QLatin1Char('='), 1);
        if (!isPlainFile(path))
            continue;
        const QString target = uniqueUploadName(path);
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
            result.Errors << systemError(QStringLiteral("Cannot rename"), path);
        else
            renamed = true;
    }
    // Our own writer starts its next record in a new file at once.
    if (renamed)
        TTavrinLog::NoticeFolderChanges();

    for (const QString& path : PendingUploadFiles()) {
        if (!isPlainFile(path)) {
            result.Errors << QStringLiteral("Not a regular file: \"%1\"").arg(path);
            continue;
        }
        try {
            result.Records += ImportUploadFile(connection, path, sliceBytes);
            ++result.Files;
        } catch (const Exception& e) {
            result.Errors << e.Message();
        } catch (const std::exception& e) {
            result.Errors << QString::fromLocal8Bit(e.what());
        }
    }
    return result;
}

} // namespace DBLogUpload
