/*
 * Helper functions for importing files: they quote text, resolve new names, probe files for locks,
 * confine paths to root folders and keep a log. They share no state; each result depends on the
 * arguments and, for the path, lock and log functions, on the file system at that moment.
 * CombineFilePath does not normalise its result, whereas PathUnderRoots resolves links and ".."
 * before comparing.
 */
#include "System/UDokImport.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace UDokImport {

QString Quote(const QString& text)
{
    // Empty text falls through and becomes a pair of quotes, so it still shows up as a value.
    if (!text.isEmpty() && !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('\t'))
        && !text.contains(QLatin1Char('"')))
        return text;
    QString inner = text;
    // Inner quotes are doubled: a"b becomes "a""b".
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString CombineFilePath(const QString& newName, const QString& oldPath)
{
    // A relative name, with or without folders, is taken from the file's own folder.
    if (QFileInfo(newName).isAbsolute())
        return newName;
    return QFileInfo(oldPath).absolutePath() + QLatin1Char('/') + newName;
}

bool CheckFileAccess(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    // O_NOFOLLOW makes a symbolic link fail here although isFile() follows it; O_NONBLOCK keeps
    // the open from waiting on a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Would a read lock over the whole file conflict with a write lock someone holds?
    struct flock probe = {};
    // The zeroed struct matters: open file description locks require l_pid to be 0, and length 0
    // means up to the end of the file.
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    bool ok = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
    if (ok) {
        // POSIX record locks of other processes show through F_GETLK.
        struct flock posix = {};
        posix.l_type = F_RDLCK;
        posix.l_whence = SEEK_SET;
        ok = ::fcntl(fd, F_GETLK, &posix) == 0 && posix.l_type == F_UNLCK;
    }
    ::close(fd);
    return ok;
}

// Empty roots give false, so a caller that treats unset roots as unrestricted must test that
// first.
bool PathUnderRoots(const QString& path, const QString& roots)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        // Not there yet (a rename target): its folder must exist and lie under a root.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (folder.isEmpty() || info.fileName().isEmpty() || info.fileName() == QLatin1String("..")
            || info.fileName() == QLatin1String("."))
            return false;
        canonical = folder + QLatin1Char('/') + info.fileName();
    }
    for (const QString& root : roots.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString r = QFileInfo(root.trimmed()).canonicalFilePath();
        if (r.isEmpty())
            continue;
        // The closing slash keeps root /data/doc from matching /data/doc2/a.pdf.
        const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
        if (canonical.startsWith(prefix))
            return true;
    }
    return false;
}

// Drops the oldest lines; keepLines must not exceed maxLines. With limits 100 and 80, 101 lines
// lose the first 21.
void TrimLogLines(QStringList& lines, int maxLines, int keepLines)
{
    if (lines.size() > maxLines)
        lines.erase(lines.begin(), lines.begin() + (lines.size() - keepLines));
}

bool AppendLogLine(const QString& logFile, const QString& line)
{
    QFile f(logFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    return f.write(bytes) == bytes.size();
}

} // namespace UDokImport
