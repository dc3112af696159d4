// Connection settings and login failures.
#include "host/FormMenuRights.h"
#include "host/HostLogin.h"
#include "tests/host/HostFixture.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Covers how connection settings are put together and how a login fails. The settings tests need
// no server: they hand HostLogin::Resolve a parsed command line, an environment and an ini file in
// a temporary folder, so the test controls all three sources. The database tests build on
// HostFixture; they try spoiled logins on a second session and check that the rights dialog reads
// its flags from mainmenu and writes them back.
struct ResolveCase {
    const char* name;
    QStringList args;
    QStringList env;    // NAME=value
    QStringList stored; // key=value below connection/
    QString expected;   // Describe()
};

TEST(HostLoginSettings, CommandLineBeforeEnvironmentBeforeStoredBeforeDefaults)
{
    // The sources carry different values, so the result shows where each part came from: port 6000
    // is stored, 6001 is from the environment, 6002 from the command line. USER supplies the name
    // only where neither PGUSER, a stored user nor -U does.
    const ResolveCase cases[] = {
        {"defaults", {}, {QStringLiteral("USER=anna")}, {}, QStringLiteral("anna@localhost:5432/tavrin")},
        {"stored", {}, {QStringLiteral("USER=anna")},
         {QStringLiteral("host=db1"), QStringLiteral("port=6000"), QStringLiteral("database=erp"), QStringLiteral("user=bert")},
         QStringLiteral("bert@db1:6000/erp")},
        {"environment over stored", {},
         {QStringLiteral("PGHOST=db2"), QStringLiteral("PGPORT=6001"), QStringLiteral("PGDATABASE=env"), QStringLiteral("PGUSER=carl")},
         {QStringLiteral("host=db1"), QStringLiteral("port=6000"), QStringLiteral("database=erp"), QStringLiteral("user=bert")},
         QStringLiteral("carl@db2:6001/env")},
        {"command line over all",
         {QStringLiteral("--host"), QStringLiteral("db3"), QStringLiteral("-p"), QStringLiteral("6002"), QStringLiteral("-d"),
          QStringLiteral("cli"), QStringLiteral("-U"), QStringLiteral("dora")},
         {QStringLiteral("PGHOST=db2"), QStringLiteral("PGUSER=carl")}, {QStringLiteral("host=db1")},
         QStringLiteral("dora@db3:6002/cli")},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps stored values from reaching the next one.
        QTemporaryDir dir;
        QSettings stored(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
        // The first section is the key, and everything after the first equals sign is the value.
        for (const QString& kv : c.stored)
            stored.setValue(QStringLiteral("connection/") + kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        QProcessEnvironment env;
        for (const QString& kv : c.env)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        QCommandLineParser parser;
        HostLogin::AddOptions(parser);
        // parse expects the program name as the first entry. Unlike process, it returns false on a
        // bad option and does not end the test program.
        ASSERT_TRUE(parser.parse(QStringList{QStringLiteral("TavrinERP")} + c.args));
        EXPECT_EQ(HostLogin::Resolve(parser, env, stored).Describe(), c.expected);
    }
}

TEST(HostLoginSettings, BadPortIsRefusedAndStoreKeepsNoPassword)
{
    QTemporaryDir dir;
    QSettings stored(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
    QCommandLineParser parser;
    HostLogin::AddOptions(parser);
    // The parser takes 70000 as plain text; the refusal comes from Resolve, as ports end at 65535.
    ASSERT_TRUE(parser.parse({QStringLiteral("TavrinERP"), QStringLiteral("--port"), QStringLiteral("70000")}));
    EXPECT_THROW(HostLogin::Resolve(parser, QProcessEnvironment(), stored), Exception);

    THostLogin login;
    login.User = QStringLiteral("anna");
    HostLogin::Store(stored, login);
    // Counting the keys catches an additional one whatever its name, which the search for "pass"
    // alone would not.
    EXPECT_EQ(stored.allKeys().size(), 4);
    for (const QString& key : stored.allKeys())
        EXPECT_FALSE(key.contains(QStringLiteral("pass"), Qt::CaseInsensitive)) << qPrintable(key);
}

// The decision rests on the text of the server's message. A missing and a wrong password both lead
// to a prompt; a missing database or a refused connection does not, since a password would not
// help there.
TEST(HostLoginSettings, PasswordIsAskedOnlyWhenTheServerWantsOne)
{
    EXPECT_TRUE(THostSession::NeedsPassword(QStringLiteral("connection failed: fe_sendauth: no password supplied")));
    EXPECT_TRUE(THostSession::NeedsPassword(QStringLiteral("FATAL:  password authentication failed for user \"x\"")));
    EXPECT_FALSE(THostSession::NeedsPassword(QStringLiteral("FATAL:  database \"x\" does not exist")));
    EXPECT_FALSE(THostSession::NeedsPassword(QStringLiteral("Connection refused")));
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class HostLoginDatabase : public HostFixture
{
};

TEST_F(HostLoginDatabase, FailedLoginsRaiseAnErrorNamingTheLoginAndNeverPrompt)
{
    struct Case {
        const char* name;
        // Breaks one field of a login that otherwise works, so each failure has a single cause.
        std::function<void(THostLogin&)> spoil;
    };
    const Case cases[] = {
        {"unknown database", [](THostLogin& l) { l.Database = QStringLiteral("no_such_db_for_host"); }},
        {"closed port", [](THostLogin& l) { l.Port = 1; }},
        {"no user", [](THostLogin& l) { l.User.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THostLogin login = Login();
        c.spoil(login);
        // The fixture's own session is already logged in, so the attempt needs another one.
        THostSession other;
        int prompts = 0;
        try {
            other.Login(login, [&](const THostLogin&, const QString&) {
                ++prompts;
                return QString();
            });
            ADD_FAILURE() << "login succeeded";
        } catch (const Exception& e) {
            // The message must describe the spoiled login, for example with port 1 in the closed
            // port case.
            EXPECT_TRUE(e.Message().contains(login.Describe())) << qPrintable(e.Message());
        }
        EXPECT_EQ(prompts, 0);
    }
}

TEST_F(HostLoginDatabase, RightsFlagsOfAMenuEntryAreReadAndSaved)
{
    AddRow(5, 0, 1, QStringLiteral("Eintrag"));
    // One flag is set and one is not, so the dialog is seen to read both states. Both are then
    // flipped before saving.
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_inheritedrights = true WHERE mm_id = 5"));
    TFormMenuRights dialog(session.DataModule().GetQorDatabase(), 5);
    EXPECT_FALSE(dialog.CheckRights()->isChecked());
    EXPECT_TRUE(dialog.InheritedRights()->isChecked());
    dialog.CheckRights()->setChecked(true);
    dialog.InheritedRights()->setChecked(false);
    dialog.ReadOnly()->setChecked(true);
    dialog.Save();
    // PostgreSQL casts a boolean to the text true or false, so the three flags can be compared as
    // one string: check, inherited, read-only.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT mm_checkrights::text || mm_inheritedrights::text || mm_readonly::text "
                                       "FROM mainmenu WHERE mm_id = 5")).toString(),
              QStringLiteral("truefalsetrue"));
    // No menu row has this number, and the constructor itself must raise the error.
    EXPECT_THROW(TFormMenuRights(session.DataModule().GetQorDatabase(), 4711), Exception);
}

} // namespace
