/*
 * Checks the event log, the masking of secrets, the nested hourglass and the SQL log. Most of this
 * state is static in TDM1 and TSecretFilter and outlives a test, so tests empty or restore what
 * they use. Reading a log with true as the second argument also takes the lines out of it.
 */
#include "GorvathFixture.h"

#include "outside/Gorvath280/GorvathLog.h"

#include <stdexcept>

TEST(GorvathLog, EventLogCollectsUntilTakenAndNeverRaises)
{
    // Drops what earlier tests have logged; otherwise the count of five below wouldn't hold.
    TDM1::GetZ48Events(nullptr, true);
    TDM1::LogEvent("first");
    TDM1::LogEventFmt("TQorDBGrid2.InitLayout(%s.%s): Fehler", {"TFormX", "grid"});
    TDM1::LogEventFmt("bad %d format", {"not a number"}); // must not raise
    TDM1::LogEvent("failed", std::runtime_error("boom"));
    TDM1::UserLog("PT[TPlantafelSubViewDataSource]", "GetValue: unknown", 4);

    QStringList lines;
    TDM1::GetZ48Events(&lines, true);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith("first"));
    EXPECT_TRUE(lines[1].endsWith("TQorDBGrid2.InitLayout(TFormX.grid): Fehler"));
    // A format that doesn't fit its arguments still leaves a line with the argument in it, so the
    // information isn't lost.
    EXPECT_TRUE(lines[2].contains("not a number"));
    EXPECT_TRUE(lines[3].contains("boom"));
    EXPECT_TRUE(lines[4].contains("[PT[TPlantafelSubViewDataSource]] GetValue: unknown"));
    lines.clear();
    TDM1::GetZ48Events(&lines, true);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(GorvathLog, SecretsAreMaskedInEveryForm)
{
    TSecretFilter::AddSecret("s3cr3t-pw");
    // The first case is found because the password was registered. The others were not and have to
    // be recognised by their form, including doubled quotes, escaped quotes and dollar quoting.
    const struct { const char* in; const char* mustNotContain; } cases[] = {
        {"login with s3cr3t-pw failed", "s3cr3t-pw"},
        {"host=db user=x password=hunter2 dbname=y", "hunter2"},
        {"ALTER ROLE anna WITH PASSWORD 'tiger''s'", "tiger"},
        {"CREATE USER bob ENCRYPTED PASSWORD E'pa\\'ss'", "pa\\'ss"},
        {"alter role c password $$dollar$$", "dollar"},
    };
    for (const auto& c : cases) {
        const QString masked = TSecretFilter::Mask(QString::fromUtf8(c.in));
        EXPECT_FALSE(masked.contains(QString::fromUtf8(c.mustNotContain))) << c.in << " -> " << masked.toStdString();
        EXPECT_TRUE(masked.contains(TSecretFilter::MaskText())) << c.in;
    }
    // The list of secrets is shared, so the entry is removed again, after which the text passes
    // unchanged.
    TSecretFilter::RemoveSecret("s3cr3t-pw");
    EXPECT_EQ(TSecretFilter::Mask("s3cr3t-pw"), QStringLiteral("s3cr3t-pw"));
}

TEST(GorvathLog, HourGlassIsNestedAndNeverGoesNegative)
{
    QStringList calls;
    // The function holds a reference to the local list, so it has to be unset before the test
    // ends.
    TDM1::DMSysScreenCursorSwitchToProc = [&](bool on) { calls << (on ? "on" : "off"); };
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    // The depth went 1, 2, 1: just the step from 0 to 1 calls the function.
    EXPECT_EQ(calls, QStringList{"on"});
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    TDM1::ScreenCursorSwitchToHoureGlass(false); // unmatched
    EXPECT_EQ(TDM1::HourGlassDepth(), 0);
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    // Had the unmatched call led to -1, this switch would reach 0 and the last "on" would be
    // missing.
    EXPECT_EQ(calls, (QStringList{"on", "off", "on"}));
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    TDM1::DMSysScreenCursorSwitchToProc = nullptr;
}

TEST_F(GorvathTest, SqlLogAndMonitorNeverShowThePassword)
{
    // The test cluster trusts local logins, so any password is accepted and ignored.
    dm->Disconnect();
    dm->FSetPW("Very$ecret42");
    dm->Connect();
    TDM1::GetSQLLog(nullptr, true, false);
    qdb().ExecSql("SELECT :pw::text", {"Very$ecret42"});
    qdb().ExecSql("SELECT &lit::text", {}, {{"lit", qdb().EscapeString("Very$ecret42")}});
    // This password is unknown to the session and can be recognised just by the statement's form.
    // IF false keeps the server from running the ALTER ROLE, so the role needn't exist.
    qdb().ExecSql("DO $$ BEGIN IF false THEN ALTER ROLE nobody PASSWORD 'other-secret'; END IF; END $$");
    TDM1::Add2SQLMonitor("LocalDB: password=Very$ecret42");
    TDM1::LogEvent("pw is Very$ecret42");

    QStringList all;
    TDM1::GetSQLLog(&all, true, true);
    // Guards against a loop over nothing: three statements ran, so at least three lines are
    // expected.
    ASSERT_GE(all.size(), 3);
    TDM1::GetSQLMonitor(&all, true);
    TDM1::GetZ48Events(&all, true);
    for (const QString& line : all) {
        EXPECT_FALSE(line.contains("Very$ecret42")) << line.toStdString();
        EXPECT_FALSE(line.contains("other-secret")) << line.toStdString();
    }
}

TEST_F(GorvathTest, LostConnectionIsAnErrorNotAHang)
{
    // The pid is read first, as it is needed to end this very server process from outside.
    const int pid = dm->GetConnection().BackendPid();
    db.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    EXPECT_THROW(qdb().LoadInt("SELECT 1"), EPgError);
    EXPECT_FALSE(dm->Connected());
}
