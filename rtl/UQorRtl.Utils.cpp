#include "rtl/UQorRtl.Utils.h"

#include "rtl/UQorRtl.Constants.h"
#include "rtl/ULogHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UQorRtl::Utils {

namespace {

// These names are needed by log calls from destructors of global objects, so they are
// built on first use and never destroyed.
const QString& executableFilePath()
{
    static const QString* const path = [] {
        QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        // The kernel marks an executable replaced while running.
        const QLatin1String deleted(" (deleted)");
        if (target.endsWith(deleted))
            target.chop(deleted.size());
        return new QString(target);
    }();
    return *path;
}

// Guards LogPrefixUser of the constants singleton and the time of the last failed read.
// A plain mutex has a trivial destructor on Linux, so it stays usable at exit.
std::mutex userNameLock;
qint64 userNameTriedAt = 0;
bool userNameTried = false;
[[maybe_unused]] const bool userNameLockAcrossForkAtLoad = (UQorRtl::Utils::HoldUserNameLockAcrossFork(), true);

QString loginNameFromSystem()
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return {};
}

// Creates dir (mode 0700) when missing and accepts it only when this user owns it and
// neither group nor others may write it.
bool ensurePrivateFolder(const QString& dir)
{
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info{};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return ::chmod(native.constData(), 0700) == 0;
    return true;
}

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return {};
}

} // namespace

TUserNameLookup FUserNameLookup = nullptr;

QString ExecutableFileName()
{
    static const QString* const name = new QString(QFileInfo(executableFilePath()).fileName());
    return *name;
}

QString ExecutablePath()
{
    static const QString* const path = new QString(QFileInfo(executableFilePath()).absolutePath());
    return *path;
}

bool IsIDEProgramName(const QString& fileName)
{
    return fileName.compare(QLatin1String("bds"), Qt::CaseInsensitive) == 0;
}

bool IsIDEProcess()
{
    static const bool ide = IsIDEProgramName(ExecutableFileName());
    return ide;
}

void DoLoadLog(const QString& stage, const QString& moduleFileName)
{
    TTavrinLog::WriteLogAlways(nullptr, pltDebugging, pllInfo, -1, QStringLiteral("DoLoadLog"), moduleFileName,
                               stage + u' ' + moduleFileName);
}

bool IsDebuggerPresent()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // /proc files report size 0: read to the end rather than by size.
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("\nTracerPid:");
    if (at < 0)
        return false;
    const qsizetype end = text.indexOf('\n', at + 1);
    return text.mid(at + 11, end < 0 ? -1 : end - at - 11).trimmed().toLongLong() != 0;
}

bool IsMainProgramName(const QString& fileName)
{
    for (const char* name : {"TavrinERP", "TavrinERPOne", "TavrinSQL"}) {
        if (fileName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsMainProgram()
{
    static const bool main = IsMainProgramName(ExecutableFileName());
    return main;
}

void InitLogPrefixUser()
{
    TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
    if (!constants)
        return;
    const QString name = FUserNameLookup ? FUserNameLookup() : loginNameFromSystem();
    const std::lock_guard guard(userNameLock);
    constants->LogPrefixUser = name;
}

void HoldUserNameLockAcrossFork()
{
    // Every log record takes the lock for a moment: a fork must not happen while another
    // thread holds it, or the child (which logs too) would wait for it forever.
    static const int registered = ::pthread_atfork([] { userNameLock.lock(); }, [] { userNameLock.unlock(); },
                                                   [] { userNameLock.unlock(); });
    (void)registered;
}

QString LogPrefixUserForLog(qint64 nowMicros)
{
    TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
    if (!constants)
        return {};
    // The look-up runs under the lock, so threads writing the first records at the same
    // time wait for its result instead of going on with an empty name.
    const std::lock_guard guard(userNameLock);
    if (!constants->LogPrefixUser.isEmpty())
        return constants->LogPrefixUser;
    // A user without a name (no passwd entry) would otherwise cost a full look-up, dozens
    // of file opens, for every record.
    if (userNameTried && nowMicros >= userNameTriedAt && nowMicros - userNameTriedAt < 1000000)
        return {};
    userNameTried = true;
    userNameTriedAt = nowMicros;
    constants->LogPrefixUser = FUserNameLookup ? FUserNameLookup() : loginNameFromSystem();
    return constants->LogPrefixUser;
}

QString UserLocalTempPath()
{
    QString base = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (!QDir::isAbsolutePath(base)) {
        const QString home = homeFolder();
        base = home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
    }
    if (!base.isEmpty() && QDir().mkpath(base)) {
        const QString dir = QDir::cleanPath(base + QStringLiteral("/tavrin"));
        if (ensurePrivateFolder(dir))
            return dir + QLatin1Char('/');
    }
    const QString shared = QStringLiteral("/tmp/tavrin-%1").arg(::geteuid());
    if (ensurePrivateFolder(shared))
        return shared + QLatin1Char('/');
    return {};
}

void NormalizeLineBreaksInPlace(QString& text, const QString& lineBreak)
{
    const QString crlf = QStringLiteral("\r\n");
    const QChar cr = QLatin1Char('\r');
    const QChar lf = QLatin1Char('\n');
    if (lineBreak.size() == 1) {
        const QChar lb = lineBreak.at(0);
        text.replace(crlf, lineBreak);
        if (lb == lf)
            text.replace(cr, lb);
        else
            text.replace(lf, lb);
        return;
    }
    text.replace(crlf, QString(lf));
    text.replace(cr, lf);
    text.replace(lf, lineBreak);
}

QString NormalizeLineBreaks(const QString& text, const QString& lineBreak)
{
    QString result = text;
    NormalizeLineBreaksInPlace(result, lineBreak);
    return result;
}

QString MacheStellig(const QString& text, int length, QChar fill)
{
    return text.size() >= length ? text : text + QString(length - text.size(), fill);
}

} // namespace UQorRtl::Utils
