// Opening SQL in the external database tool: found from the settings, $PG or PATH, started
// with an argument list (no shell), logged in through a private temporary password file
// that only the child sees (PGPASSFILE); the user's own password file is never touched.
#include "System/UExecSql.Tools.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/Exception.h"
#include "platform/ui/Menus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace UExecSql {

// Milliseconds after a start at which the password file is deleted and the menu entry is enabled
// again. This is the time the tool has to read PGPASSFILE, so a much smaller value can make its
// login fail.
int DbToolRestoreMs = 15000;

namespace {

// Escapes the two characters that have a meaning in a password file line. The backslash goes
// first; the other way round, the backslashes added before colons would be doubled. Example: a:b\c
// becomes a\:b\\c.
QString passField(const QString& value)
{
    return QString(value).replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
}

// Plain values go in bare, others in single quotes with backslash and quote escaped. An empty
// value fails the pattern because of its +, so it becomes '' and the next key is not read as its
// value. Example: my db becomes 'my db'.
QString connValue(const QString& value)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.\\-]+$"));
    if (plain.match(value).hasMatch())
        return value;
    return u'\'' + QString(value).replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\'';
}

void setEnabled(QObject* target, bool on)
{
    if (auto* item = qobject_cast<TMenuItem*>(target))
        item->SetEnabled(on);
    else if (auto* widget = qobject_cast<QWidget*>(target))
        widget->setEnabled(on);
}

// A private file in the temporary folder, readable by its owner only; kept until removed.
QString privateFile(const QString& pattern, const QByteArray& content)
{
    QTemporaryFile file(QDir::tempPath() + u'/' + pattern);
    file.setAutoRemove(false);
    if (!file.open())
        throw Exception(QStringLiteral("Temporäre Datei kann nicht angelegt werden: %1").arg(file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(content) != content.size() || !file.flush()) {
        file.remove();
        throw Exception(QStringLiteral("Temporäre Datei kann nicht geschrieben werden: %1").arg(file.errorString()));
    }
    return file.fileName();
}

} // namespace

// The fields stand in the order host, port, database, user, password. The database is *, so the
// login holds for whichever database the tool opens on that server: db1, 5432 and eva give
// db1:5432:*:eva: followed by the password.
QString PgPassLine(const TDbToolLogin& login)
{
    return passField(login.Host) + u':' + QString::number(login.Port) + QStringLiteral(":*:") + passField(login.User) + u':'
        + passField(login.Password);
}

// Leaves the password out, because arguments show up in process listings. The arg call with
// several strings replaces its markers in one pass, so a %1 inside a value is not expanded again.
QString ConnInfoArgument(const TDbToolLogin& login)
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
        .arg(connValue(login.Host), QString::number(login.Port), connValue(login.Database), connValue(login.User));
}

// Tries the candidates in order, then name inside pgDir, then name on PATH; the first executable
// file wins. A relative candidate is listed in searched for the error text but not accepted.
QString FindDbTool(const QStringList& candidates, const QString& pgDir, const QString& name)
{
    QStringList searched;
    for (const QString& raw : candidates) {
        const QString path = raw.trimmed();
        if (path.isEmpty())
            continue;
        searched << path;
        const QFileInfo info(path);
        if (info.isAbsolute() && info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    if (!pgDir.trimmed().isEmpty() && !name.isEmpty()) {
        const QFileInfo info(QDir(pgDir.trimmed()).filePath(name));
        searched << info.filePath();
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    if (!name.isEmpty() && !name.contains(u'/')) {
        searched << name + QStringLiteral(" (PATH)");
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    throw Exception(QStringLiteral("Das Datenbank-Werkzeug wurde nicht gefunden. Gesucht: %1").arg(searched.join(QStringLiteral(", "))));
}

// Strips white space at line ends, drops blank lines at the end and joins with CRLF. Two blank
// lines after "select 1  " leave "select 1" and one line break; empty text becomes a single line
// break.
QString ExportSqlText(const QString& sql)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = sql.split(breaks);
    for (QString& line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QProcess* OpenInDbTool(const QString& text, bool isFile, QObject* menuForDisable)
{
    if (!DM1)
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank"));
    const QStringList candidates = TavrinCommon::GetSetting(QStringLiteral("TFormSql.DBToolPaths")).split(QRegularExpression(QStringLiteral("[\r\n]+")));
    QString name = TavrinCommon::GetSetting(QStringLiteral("TFormSql.DBToolName")).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("pgadmin4");
    const QString tool = FindDbTool(candidates, qEnvironmentVariable("PG"), name);

    // Checked before the password file is written, so this failure leaves nothing to remove.
    if (isFile && !QFileInfo(text).isFile())
        throw Exception(QStringLiteral("Die Datei \"%1\" gibt es nicht").arg(text));
    TDbToolLogin login{DM1->FGetHost(), DM1->FGetPort(), DM1->FGetDB(), DM1->FGetUsername(), DM1->FGetPW()};
    const QString passFile = privateFile(QStringLiteral("tavrin_pgpass_XXXXXX"), (PgPassLine(login) + u'\n').toUtf8());
    QString exportFile;
    try {
        exportFile = isFile ? text : privateFile(QStringLiteral("TFormSql_Export_XXXXXX.sql"), ExportSqlText(text).toUtf8());
    } catch (...) {
        // The timer that deletes the password file is only started further down, so a failed
        // export has to remove it here.
        QFile::remove(passFile);
        throw;
    }

    // The process has no parent and deletes itself through the handlers below, so a caller must
    // not delete it or use the pointer after its end.
    auto* process = new QProcess();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSFILE"), passFile);
    process->setProcessEnvironment(env);
    process->setProgram(tool);
    process->setArguments({QStringLiteral("-qc"), ConnInfoArgument(login), QStringLiteral("-f"), exportFile});
    // Its own process group, so ending it ends what it starts.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    const bool ownExport = !isFile;
    QObject::connect(process, &QProcess::finished, process, [process, exportFile, ownExport] {
        if (ownExport)
            QFile::remove(exportFile);
        process->deleteLater();
    });
    // A tool that fails to start gives no finished signal, so this handler does the same cleaning
    // up. Other errors are left to finished.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, exportFile, ownExport](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (ownExport)
            QFile::remove(exportFile);
        process->deleteLater();
    });
    setEnabled(menuForDisable, false);
    QPointer<QObject> guard(menuForDisable);
    // Runs on the application and not on the process, so the password file goes and the menu comes
    // back even if the tool has already ended. guard turns null when the menu object is destroyed
    // first.
    QTimer::singleShot(DbToolRestoreMs, qApp, [passFile, guard] {
        QFile::remove(passFile);
        if (guard)
            setEnabled(guard, true);
    });
    process->start();
    return process;
}

} // namespace UExecSql
