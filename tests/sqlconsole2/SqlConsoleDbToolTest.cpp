// The external database tool: found from the settings, started with an argument list and
// a private password file that only the child sees; the user's own file stays untouched.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "System/UExecSql.Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

// Tests the hand-over of SQL text to an external database tool, with a shell script in the tool's
// place. fakeTool() writes that script into a temporary directory and enters its path in the
// settings table; the console code then starts it, and the tests read what it recorded. Two things
// must happen in order: the process has to finish before the record is read, and events have to be
// processed before the restored menu item or button is checked. DbToolRestoreMs is static and
// shared with later tests, so TearDown() sets it back after a test has lowered it to 0.
class SqlConsoleDbTool : public SqlConsoleTest
{
protected:
    void TearDown() override
    {
        UExecSql::DbToolRestoreMs = 15000;
        SqlConsoleTest::TearDown();
    }
    QString read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened gives a marker instead of an empty text, so a failed
        // comparison shows whether the file was absent or merely empty.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    // A stand-in tool records its arguments, the password file it was given and its mode,
    // and the export it was asked to open; returns the record's file name.
    QString fakeTool()
    {
        const QString out = dir.filePath(QStringLiteral("out"));
        // The blank in the file name checks that the path is passed on in one piece and not split
        // into program and argument.
        const QString script = dir.filePath(QStringLiteral("fake tool"));
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n"
                               "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '%1'\n"
                               "stat -c %a \"$PGPASSFILE\" >> '%1'\n"
                               "cat \"$PGPASSFILE\" >> '%1'\n"
                               "cat \"$4\" > '%1.sql'\n").arg(out).toUtf8());
        // Linux refuses to execute a file that is still open for writing, so the script is closed
        // before anything can start it.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        // The setting holds one path per line. The first names no existing tool, so the search has
        // to go on to the script in the second.
        db.exec(QStringLiteral("UPDATE settings SET s_inha = '%1' WHERE s_vari = 'TFormSql.DBToolPaths'").arg(QStringLiteral("relative/tool\n") + script));
        // The row was changed by plain SQL, past the settings cache; without this the console
        // could still work with an older list of paths.
        TDM1::Cache_ClearSettingCache();
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(SqlConsoleDbTool, TheToolGetsItsArgumentsAndAPrivateLoginFile)
{
    const QString out = fakeTool();
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QFile own(home + QStringLiteral("/.pgpass"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("mine:5432:*:me:secret\n");
    own.close();
    // Set before the tool starts, because a child process gets its environment at the start.
    qputenv("HOME", home.toUtf8());

    QWidget button;
    UExecSql::DbToolRestoreMs = 0;
    // Blanks at the line end, bare line feeds and surplus empty lines are there to be tidied: the
    // export must read "SELECT 1\r\nFROM x\r\n".
    QProcess* process = UExecSql::OpenInDbTool(QStringLiteral("SELECT 1   \nFROM x\n\n"), false, &button);
    ASSERT_NE(process, nullptr);
    EXPECT_FALSE(button.isEnabled());
    ASSERT_TRUE(process->waitForFinished(30000));
    const QStringList lines = read(out).split(u'\n');
    ASSERT_GE(lines.size(), 6) << read(out).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[-qc]"));
    // The empty last field is the password. It has no place in this argument, where other users
    // could read it in the process list.
    EXPECT_EQ(lines[1], QStringLiteral("[%1]").arg(UExecSql::ConnInfoArgument({dm->FGetHost(), dm->FGetPort(), dm->FGetDB(), dm->FGetUsername(), {}})));
    EXPECT_EQ(lines[2], QStringLiteral("[-f]"));
    // Read and write for the owner alone; libpq ignores a password file that group or others may
    // access.
    EXPECT_EQ(lines[4], QStringLiteral("600"));
    EXPECT_EQ(lines[5], QStringLiteral("%1:%2:*:%3:").arg(dm->FGetHost()).arg(dm->FGetPort()).arg(dm->FGetUsername()));
    EXPECT_EQ(read(out + QStringLiteral(".sql")), QStringLiteral("SELECT 1\r\nFROM x\r\n"));
    // Takes the brackets off the recorded argument: "[/tmp/a]" has 8 characters, of which 6 are
    // kept from position 1.
    const QString exportFile = lines[3].mid(1, lines[3].size() - 2);
    QCoreApplication::processEvents();
    // Objects given to deleteLater() are not freed by processEvents() when no event loop is
    // running, so their delete events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Restore: item enabled, login file gone; the export went with the tool.
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(exportFile)) << exportFile.toStdString();
    EXPECT_EQ(read(home + QStringLiteral("/.pgpass")), QStringLiteral("mine:5432:*:me:secret\n"));
}

TEST_F(SqlConsoleDbTool, LoginTextsAndToolSearch)
{
    // The values carry the characters that need escaping: a colon in host and password, double
    // quotes in the database name, a backslash in the user.
    const UExecSql::TDbToolLogin login{QStringLiteral("db:host"), 5433, QStringLiteral("my \"db\""), QStringLiteral("a\\b"), QStringLiteral("p:w")};
    // In the password file colon and backslash get a backslash in front, since the colon separates
    // the fields. The database field is "*", so the quoted name does not appear.
    EXPECT_EQ(UExecSql::PgPassLine(login), QStringLiteral("db\\:host:5433:*:a\\\\b:p\\:w"));
    // Here the values stand in single quotes: the colon and the double quotes stay as they are,
    // the backslash is doubled, and the password is left out.
    EXPECT_EQ(UExecSql::ConnInfoArgument(login), QStringLiteral("host='db:host' port=5433 dbname='my \"db\"' user='a\\\\b'"));
    try {
        // Nothing here exists, so the search runs through the configured paths, the given
        // directory and then PATH, and the message lists the places in that order.
        UExecSql::FindDbTool({QStringLiteral("/nowhere/tool"), QStringLiteral("rel/tool")}, QStringLiteral("/nopg"), QStringLiteral("zz-no-such-tool"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Das Datenbank-Werkzeug wurde nicht gefunden. Gesucht: /nowhere/tool, rel/tool, "
                                              "/nopg/zz-no-such-tool, zz-no-such-tool (PATH)"));
    }
    EXPECT_EQ(UExecSql::FindDbTool({}, QString(), QStringLiteral("sh")), QStandardPaths::findExecutable(QStringLiteral("sh")));
}

TEST_F(SqlConsoleDbTool, TheConsoleSendsItsTextWithValuesAndOptionallyTheRowIdSteps)
{
    const QString out = fakeTool();
    UExecSql::DbToolRestoreMs = 0;
    form->MemoSql()->SetText(QStringLiteral("SELECT :n AS n"));
    form->SetParamValue(QStringLiteral("n"), QStringLiteral("O'Brien"));
    // Both rounds use the same form, so the second can start only from a menu item that the first
    // has enabled again.
    for (const bool withDbrid : {false, true}) {
        QProcess* process = form->miOpenExternClick(withDbrid);
        EXPECT_FALSE(item("miOpenExtern")->Enabled());
        ASSERT_TRUE(process->waitForFinished(30000));
        const QString sent = read(out + QStringLiteral(".sql"));
        // The line break before the statement is found only if something precedes it. Without the
        // row id steps the statement is the very start of the export, so the search must fail.
        EXPECT_TRUE(sent.contains(QStringLiteral("\r\nSELECT 'O''Brien' AS n\r\n")) == withDbrid) << sent.toStdString();
        if (withDbrid) {
            const QString execute = mainDb().LoadStr(QStringLiteral("SELECT sql_sql FROM systemsqlstatement WHERE sql_name = 'DBRID_Execute'"));
            // endsWith() is true for an empty text, so the stored statement must have content for
            // the next check to prove anything.
            ASSERT_FALSE(execute.trimmed().isEmpty());
            EXPECT_TRUE(sent.endsWith(UExecSql::ExportSqlText(execute))) << sent.toStdString();
        } else {
            EXPECT_EQ(sent, QStringLiteral("SELECT 'O''Brien' AS n\r\n"));
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(item("miOpenExtern")->Enabled());
    }
}
