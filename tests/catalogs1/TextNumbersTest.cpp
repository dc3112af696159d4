// Text numbers: the next free number, range ends, the remembered automatic number.
#include "CatalogFixture.h"

#include "System/UTranslate.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"

#include <QRegularExpression>

using namespace UTranslate;

namespace {

// Tests how a number for a new text is found and how the last choice is remembered. Searches run
// on numbers in text0, where texts beginning with "TEXT0: " mark the start and end of a range. The
// remembered choice is one string of stamp, mode and number, kept both as a user setting and as a
// last value; loading weighs the two against each other and saving writes both. Tests of that
// choice log in as a plain user first, since the setting is kept under the login's name.
TQorDatabase& Db()
{
    return DM1->GetQorDatabase();
}

} // namespace

class TextNumbers : public CatalogTest
{
};

TEST_F(TextNumbers, TheNextFreeNumberFollowsTheLastOneTwice)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (5000, 'a'), (5001, 'b'), (5003, 'c')");
    // From 5000 on, 5001 is taken and 5002 is a gap. Once that is filled, the search from 5002
    // skips 5003 and gives 5004.
    const TNextNr first = GetNextNr(Db(), 5000);
    EXPECT_EQ(first.NextFreeNr.toInt(), 5002);
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (5002, 'neu')");
    const TNextNr second = GetNextNr(Db(), 5002);
    EXPECT_EQ(second.NextFreeNr.toInt(), 5004);
    // Without a mark behind the start there is no range to leave, so the mark is Null and
    // PassedRangeEnd stays false.
    EXPECT_TRUE(second.NextGroupMark.isNull());
    EXPECT_FALSE(second.PassedRangeEnd());
    // An empty table still proposes the number after the start.
    EXPECT_EQ(GetNextNr(Db(), 900000).NextFreeNr.toInt(), 900001);
}

TEST_F(TextNumbers, ARangeWhoseLastNumberIsUsedIsPassed)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (7000, 'TEXT0: Kalender'), (7001, 'a'), (7002, 'b'), "
            "(7003, 'TEXT0: Kalender ENDE'), (7010, 'TEXT0: Andere')");
    const TNextNr inside = GetNextNr(Db(), 7000);
    // The end mark takes up a number as well: 7001 to 7003 are in use, so 7004 is free. It lies
    // behind the mark at 7003, which is what PassedRangeEnd reports. With 7002 deleted the search
    // stays inside.
    EXPECT_EQ(inside.NextFreeNr.toInt(), 7004);
    EXPECT_EQ(inside.NextGroupMark.toInt(), 7003);
    EXPECT_TRUE(inside.PassedRangeEnd());
    db.exec("DELETE FROM text0 WHERE t_nr = 7002");
    const TNextNr room = GetNextNr(Db(), 7001);
    EXPECT_EQ(room.NextFreeNr.toInt(), 7002);
    EXPECT_FALSE(room.PassedRangeEnd());
}

TEST_F(TextNumbers, TheStoredValueThatWinsGivesModeAndNumber)
{
    const QString user = MakeUser();
    LoginAs(user);
    struct Case {
        const char* setting;    // the user's setting A (nullptr: none)
        const char* remembered; // the remembered value B (nullptr: none)
        int mode;
        const char* nr;
    };
    // A value reads stamp|mode|number and the later stamp wins: 240101101010 beats 231201101010
    // whichever store holds it. A setting without "|" is taken whole as the number, with mode 0. A
    // mode that is no number or out of range becomes 0 but keeps the number 5200. With the second
    // "|" missing, "231201101010|1" gives 1 for both mode and number.
    const Case cases[] = {
        {"231201101010|2|17000", "240101101010|1|18000", 1, "18000"}, // B later
        {"240101101010|2|17000", "231201101010|1|18000", 2, "17000"}, // A later
        {"231201101010|2|17000", "18000", 2, "17000"},                 // B without "|": A
        {"5100", "240101101010|1|18000", 0, "5100"},                   // A without "|": A, whole
        {nullptr, nullptr, 0, ""},                                     // nothing stored
        {"231201101010|x|5200", nullptr, 0, "5200"},                   // mode no number
        {"231201101010|7|5200", nullptr, 0, "5200"},                   // mode out of the box
        {"231201101010|1", nullptr, 1, "1"},                           // second "|" missing
    };
    for (const Case& c : cases) {
        db.exec(QStringLiteral("DELETE FROM settings WHERE s_vari ILIKE 'Text0_AutoTextNr~%'"));
        // The row was deleted past the settings cache, which could still answer with the value of
        // the case before.
        TDM1::Cache_ClearSettingCache();
        if (c.setting)
            TavrinCommon::SetSetting(UserSettingName(user), QString::fromLatin1(c.setting));
        // Stores an empty value when the case has none, so nothing is left over from the previous
        // round.
        TavrinCommon::SaveLastVal(QString::fromLatin1(kAutoTextNr), c.remembered ? QString::fromLatin1(c.remembered) : QString(), true);
        const TAutoTextNr r = LoadAutoTextNr();
        EXPECT_EQ(r.Mode(), c.mode) << c.setting << " / " << (c.remembered ? c.remembered : "-");
        EXPECT_EQ(r.Nr, QString::fromLatin1(c.nr)) << c.setting << " / " << (c.remembered ? c.remembered : "-");
    }
}

TEST_F(TextNumbers, TheSyncLoginsSettingIsNotLoaded)
{
    const QString user = MakeUser();
    LoginAs(user);
    TavrinCommon::SetSetting(UserSettingName(user), QStringLiteral("231201101010|1|6000"));
    // With the last value empty, the number can come from the setting alone.
    TavrinCommon::SaveLastVal(QString::fromLatin1(kAutoTextNr), QString(), true);
    EXPECT_EQ(LoadAutoTextNr().Nr, QStringLiteral("6000"));
    // From here the login is the one used for synchronising, and the same stored setting no longer
    // gives a number.
    DM1->Syncro_SyncDB().Username = user;
    EXPECT_EQ(LoadAutoTextNr().Nr, QString());
    // Saving reads the setting all the same, so an unchanged value is still not written.
    EXPECT_EQ(ReadUserSetting(false), QStringLiteral("231201101010|1|6000"));
}

TEST_F(TextNumbers, AnUnchangedSaveWritesNothingAndAChangedOneBothStores)
{
    const QString user = MakeUser();
    LoginAs(user);
    TavrinCommon::SetSetting(UserSettingName(user), QStringLiteral("200101000000|1|5000"));
    TavrinCommon::SaveLastVal(QString::fromLatin1(kAutoTextNr), QStringLiteral("200101000000|1|5000"), true);
    // The modification date is read along with the content, so writing the same text again would
    // show if it moved the date. The coalesce keeps a Null date from emptying the whole result.
    const QString before = db.scalar(QStringLiteral("SELECT s_inha || coalesce(modified_date::text, '') FROM settings WHERE s_vari = '%1'")
                                         .arg(UserSettingName(user)))
                               .toString();
    // The blanks around 5000 are no change: mode and number match what is stored, so nothing is
    // written and the old stamp stays.
    EXPECT_FALSE(SaveAutoTextNr(1, QStringLiteral(" 5000 ")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT s_inha || coalesce(modified_date::text, '') FROM settings WHERE s_vari = '%1'")
                            .arg(UserSettingName(user)))
                  .toString(),
              before);
    EXPECT_EQ(TavrinCommon::LoadLastVal(QString::fromLatin1(kAutoTextNr)), QStringLiteral("200101000000|1|5000"));

    EXPECT_TRUE(SaveAutoTextNr(2, QStringLiteral("5001")));
    const QString stored = db.scalar(QStringLiteral("SELECT s_inha FROM settings WHERE s_vari = '%1'").arg(UserSettingName(user))).toString();
    // The stamp follows the database clock. Only the date part is compared, since the time moves
    // on between the two calls.
    const QString dbStamp = db.scalar("SELECT to_char(currenttime(), 'YYMMDD')").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{12}\\|2\\|5001$")).match(stored).hasMatch()) << stored.toStdString();
    EXPECT_TRUE(stored.startsWith(dbStamp)) << stored.toStdString();
    // Both stores receive the same string including its stamp, so neither is later than the other
    // when loaded again.
    EXPECT_EQ(TavrinCommon::LoadLastVal(QString::fromLatin1(kAutoTextNr)), stored);
}

TEST_F(TextNumbers, TheStampFallsBackToTheLocalClock)
{
    // Renaming the function makes the query for the server's time fail. It gets its name back
    // before the checks.
    db.exec("ALTER FUNCTION currenttime() RENAME TO currenttime_gone");
    const QString stamp = AutoTextNrStamp(&Db());
    db.exec("ALTER FUNCTION currenttime_gone() RENAME TO currenttime");
    EXPECT_EQ(stamp.left(6), QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd")));
    EXPECT_EQ(stamp.size(), 12);
}

TEST_F(TextNumbers, DuplicatesIgnoreCaseAndBlanksButNotTheOwnRow)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (100, 'Kunde'), (101, 'Lieferant')");
    // Blanks at the ends and case are ignored, so this equals text 100. Asked for number 100
    // itself, the same text is no duplicate.
    EXPECT_TRUE(DuplicateText(Db(), 102, QStringLiteral("  kUNDE ")));
    EXPECT_FALSE(DuplicateText(Db(), 100, QStringLiteral("Kunde")));
    EXPECT_FALSE(DuplicateText(Db(), 102, QStringLiteral("Kunde_")));
    // a quote or a percent sign in the text is a value, not SQL
    EXPECT_FALSE(DuplicateText(Db(), 102, QStringLiteral("%' OR true --")));
}

TEST_F(TextNumbers, RangeDoubleClickTargets)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (800, 'TEXT0: A'), (803, 'x'), (805, 'y'), (810, 'TEXT0: A ENDE'), "
            "(900, 'TEXT0: B'), (920, 'TEXT0: B ENDE')");
    // 804 is not in use, so the search goes down to 803; below 800 there is nothing and the answer
    // is 0.
    EXPECT_EQ(LastNrAtOrBelow(Db(), 804), 803);
    EXPECT_EQ(LastNrAtOrBelow(Db(), 799), 0);
    // The arguments are start mark, first number, last number and end mark. Within 801 to 809 the
    // highest number in use is 805, and that is the target.
    EXPECT_EQ(RangeTargetNr(Db(), 800, 801, 809, 810), 805);
    // an empty range goes to its start mark
    EXPECT_EQ(RangeTargetNr(Db(), 900, 901, 919, 920), 900);
    // without a start mark, its first text, else the end mark
    EXPECT_EQ(RangeTargetNr(Db(), QVariant(), 950, 960, 970), 970);
}

TEST_F(TextNumbers, TheShortListShowsStateAliasesAndMarkers)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (600, 'TEXT0: R', '2024-01-01'), (601, 'Preis', '2024-03-01'), "
            "(602, '*DELETED*', '2024-01-01'), (603, 'neu', '2024-01-01')");
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_textno) VALUES ('b_preis', 601), ('a_preis', 601)");
    // The doubled backslash reaches the database as \n inside an E string, which makes three lines
    // of it.
    db.exec("SELECT tsystem.settings__set('TFormSyncro.ServerState.text0', E'600=2024-01-01 00:00:00\\n601=2024-02-01 00:00:00\\n*603=2024-01-01')");
    const QString sql = Db().StandardSQL_Get(QStringLiteral("System.Text0.Short"), ssoErrorIfEmpty);
    const TPgResult r = Db().Select(sql + QString(), {QString::fromLatin1(kDeleted)});
    QStringList rows;
    for (int i = 0; i < r.RowCount(); ++i) {
        // Other rows of the list are passed over; only the four numbers inserted here are
        // compared.
        if (r.Value(i, r.ColumnIndex("t_nr")).toInt() < 600 || r.Value(i, r.ColumnIndex("t_nr")).toInt() > 603)
            continue;
        rows << QStringLiteral("%1:%2:%3:%4:%5")
                    .arg(r.Value(i, r.ColumnIndex("t_nr")).toString(), r.Text(i, r.ColumnIndex("sync_state")),
                         r.Text(i, r.ColumnIndex("fa_fieldname_string_agg")), r.Text(i, r.ColumnIndex("qorgray")),
                         r.Text(i, r.ColumnIndex("t_nr_qorbold")));
    }
    // 600 has equal times and is bold as a range mark. 601 is newer here, and its two aliases are
    // joined in sorted order and in capitals. 602 is marked as deleted and absent from the server,
    // so it is settled and grey. 603 is starred on the server and therefore counts as missing
    // there.
    EXPECT_EQ(rows, QStringList({"600:0::f:t", "601:1:A_PREIS, B_PREIS:f:f", "602:0::t:f", "603:2::f:f"}));
}

TEST_F(TextNumbers, AnUnreadableServerStateIsAClearError)
{
    db.exec("SELECT tsystem.settings__set('TFormSyncro.ServerState.text0', E'600=gestern')");
    const QString sql = Db().StandardSQL_Get(QStringLiteral("System.Text0.Short"), ssoErrorIfEmpty);
    // Caught by hand because the message matters: it has to name the setting that holds the bad
    // time, not just report a failed conversion.
    try {
        Db().Select(sql, {QString::fromLatin1(kDeleted)});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("TFormSyncro.ServerState.text0"))) << e.what();
    }
}

TEST_F(TextNumbers, UsersLastNumbersAreListedAndWrittenOnlyAsOneself)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (3000, 'TEXT0: Lager'), (3050, 'TEXT0: Lager ENDE')");
    const QString user = MakeUser();
    const QString other = MakeUser(QStringLiteral("other"));
    // Written straight into the table, as the plain user who logs in next may not store a setting
    // for somebody else.
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('Text0_AutoTextNr~%1', '240101000000|2|3010')").arg(other));
    LoginAs(user);
    const QString list = Db().StandardSQL_Get(QStringLiteral("System.Text0.LastNrs"), ssoErrorIfEmpty);
    const TPgResult r = Db().Select(list);
    // The user has no number stored yet, so the other login's row is the only one.
    ASSERT_EQ(r.RowCount(), 1);
    EXPECT_EQ(r.Text(0, r.ColumnIndex("UserName")), other);
    EXPECT_EQ(r.Text(0, r.ColumnIndex("Nummernbereich")), QStringLiteral("Lager"));
    // The last number 3010 and the end mark 3050 leave 3011 to 3049, that is 39 numbers.
    EXPECT_EQ(r.Text(0, r.ColumnIndex("Free")), QStringLiteral("39"));

    const QString write = Db().StandardSQL_Get(QStringLiteral("System.Text0.LastNrs.InsertOrUpdate"), ssoErrorIfEmpty);
    Db().ExecSql(write, {user, 1, QStringLiteral("3011")});
    // The stamp in front depends on the time of the test, so only mode and number are compared.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT s_inha FROM settings WHERE s_vari = 'Text0_AutoTextNr~%1'").arg(user)).toString().endsWith("|1|3011"));
    // another user's number is an administrator's to change
    EXPECT_THROW(Db().ExecSql(write, {other, 1, QStringLiteral("1")}), std::exception);
    const QString del = Db().StandardSQL_Get(QStringLiteral("System.Text0.LastNrs.Delete"), ssoErrorIfEmpty);
    // Deleting follows the same rule as writing; the count below shows that the other login's row
    // is still there.
    EXPECT_THROW(Db().ExecSql(del, {other}), std::exception);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM settings WHERE s_vari = 'Text0_AutoTextNr~%1'").arg(other)), 1);
}
