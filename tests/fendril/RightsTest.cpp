// Rights: users, roles and rules in the tables the administrators edit, against the
// answers of the checks; the rule and role datasets; the current user.
#include "tests/fendril/FendrilFixture.h"

#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"


namespace {

// Roles:  1 Alle Benutzer
//           10 Verkauf
//             11 Verkauf Leitung
// Logins: anna -> 10, bert -> 11 (holds 10 through the tree), carl -> only 1.
const char* const kSetup = R"SQL(
INSERT INTO loginrole (lro_id, lro_parent, lro_bez) VALUES (10, 1, 'Verkauf'), (11, 10, 'Verkauf Leitung');
INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES
    ('anna', 1), ('anna', 10), ('Bert', 1), ('bert', 11), ('carl', 1);
INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_subobject, ru_action, ru_condition, ru_forbidden, ru_isactive) VALUES
    (1, 'Artikel lesen/schreiben', 'TABLE', 'art', NULL, 3, NULL, false, true),
    (2, 'Artikel löschen', 'TABLE', 'art', NULL, 8, NULL, false, true),
    (3, 'Kein Export der Artikel', 'GUI', 'TFormArtikel', 'btExport', 64, NULL, true, true),
    (4, 'Artikelformular', 'GUI', 'TFormArtikel', NULL, 99, NULL, false, true),
    (5, 'Kunden lesen (abgeschaltet)', 'TABLE', 'kunden', NULL, 1, NULL, false, false),
    (6, 'Preise ändern', 'ACTION', 'Preise.Aendern', NULL, 128, NULL, false, true),
    (7, 'Eigene Aufträge', 'DATAROW', 'auftrag', NULL, 3, 'insert_by = :login', false, true),
    (8, 'Ordner', 'FOLDER', NULL, NULL, 128, NULL, false, true);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES
    (10, 1), (11, 2), (1, 3), (10, 4), (1, 5), (11, 6), (10, 7);
CREATE TABLE auftrag (dbrid serial PRIMARY KEY, au_text text, insert_by varchar(64));
INSERT INTO auftrag (dbrid, au_text, insert_by) VALUES (1, 'von anna', 'anna'), (2, 'von bert', 'bert');
INSERT INTO adk (ad_krz, ad_name, ad_vorn) VALUES ('AM', 'Muster', 'Anna');
INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (17, 'AM', 'anna');
)SQL";

// Selects the check method that ask() calls; the four methods take different arguments.
enum class Kind { Table, Gui, Action, DataRow };

// One question to the rights of a login, with the answer that the rows of kSetup lead to. sub
// reaches the check only for Gui and row only for DataRow. For Action the check gets no action, so
// atExecute there shows up only in the failure text.
struct Case {
    const char* login;
    Kind kind;
    const char* object;
    const char* sub;
    // The dbrid of the record in the object's table; -1 means that no record is given.
    qint64 row;
    TIntActionType action;
    bool expected;
    const char* why;
};

// The expected answers are worked out from kSetup and change with it. Example: rule 1 has the
// action mask 3, read (1) plus write (2), and belongs to role 10, so anna may read and write art.
// Delete (8) is only in rule 2, which belongs to role 11, below hers, so she is refused.
const Case kCases[] = {
    {"anna", Kind::Table, "art", "", -1, atRead, true, "held through role 10"},
    {"anna", Kind::Table, "ART", "", -1, atWrite, true, "object compared without case"},
    {"anna", Kind::Table, "art", "", -1, atDelete, false, "delete rule belongs to role 11"},
    {"bert", Kind::Table, "art", "", -1, atDelete, true, "own role 11"},
    {"bert", Kind::Table, "art", "", -1, atRead, true, "inherited from parent role 10"},
    {"carl", Kind::Table, "art", "", -1, atRead, false, "governed table, no rule held"},
    {"carl", Kind::Table, "kunden", "", -1, atRead, true, "only rule is inactive: free"},
    {"carl", Kind::Table, "lager", "", -1, atDelete, true, "no rule at all: free"},
    {"anna", Kind::Gui, "TFormArtikel", "btExport", -1, atExport, false, "forbidden rule wins"},
    {"anna", Kind::Gui, "TFormArtikel", "btExport", -1, atRead, true, "forbidden rule covers export only"},
    {"anna", Kind::Gui, "TFormArtikel", "btSave", -1, atWrite, true, "form rule covers every component"},
    {"anna", Kind::Gui, "TFormArtikel", "btSave", -1, atExport, true, "export allowed outside btExport"},
    {"carl", Kind::Gui, "TFormArtikel", "btSave", -1, atRead, false, "form governed, nothing held"},
    {"bert", Kind::Action, "Preise.Aendern", "", -1, atExecute, true, "action rule of role 11"},
    {"anna", Kind::Action, "preise.aendern", "", -1, atExecute, false, "action rule not held"},
    {"anna", Kind::DataRow, "auftrag", "", 1, atRead, true, "condition holds for own row"},
    {"anna", Kind::DataRow, "auftrag", "", 2, atRead, false, "condition fails for another's row"},
    {"anna", Kind::DataRow, "auftrag", "", -1, atRead, false, "conditional rule needs a row"},
    {"bert", Kind::DataRow, "auftrag", "", 2, atWrite, true, "inherited conditional rule, own row"},
};

} // namespace

// Puts the roles, logins and rules of kSetup into the database before each test. The ids and row
// counts in the tests below refer to those rows, so an added rule or role can shift several
// expected numbers.
class RightsTest : public FendrilTest
{
protected:
    // This override replaces the fixture's own step, so it has to call that first: without it dm
    // would stay null and the current user would not be reset.
    void SetUp() override
    {
        FendrilTest::SetUp();
        db.exec(kSetup);
    }

    // Passes a case to the method for its kind. The caller must have loaded the login's rights
    // into the object beforehand, since the login is not passed on here.
    bool ask(TUserRights& rights, const Case& c)
    {
        switch (c.kind) {
        case Kind::Table: return rights.CanDoTableAction(c.object, c.action);
        case Kind::Gui: return rights.CanDoGUIAction(c.object, c.sub, c.action);
        case Kind::Action: return rights.CanDoActionAction(c.object);
        case Kind::DataRow: return rights.CanDoDataRowAction(c.object, c.row, c.action);
        }
        // Reached only by a value outside the four kinds, as each of those returns above.
        return false;
    }
};

// One TUserRights object serves all the cases, so a right left over from the previous login would
// show up. Example: bert may read art, and carl, who comes right after him, must be refused.
TEST_F(RightsTest, AnswersFollowRolesAndRules)
{
    TUserRights rights;
    for (const Case& c : kCases) {
        rights.LoadRights(c.login);
        // EXPECT lets the remaining cases run after a wrong answer, and the text identifies the
        // case that failed.
        EXPECT_EQ(ask(rights, c), c.expected) << c.login << " " << c.object << "/" << c.sub << " action " << c.action
                                              << ": " << c.why;
    }
}

// Loads the rights of a role instead of a login. Inheritance goes up the tree only: role 11 has
// its own delete rule 2 and reading from rule 1 of its parent 10, while role 10 gets nothing from
// 11.
TEST_F(RightsTest, RightsOfARoleIncludeItsParents)
{
    TUserRights rights;
    rights.LoadRightsByID(11);
    // Loaded by id, the login name is the name of the role.
    EXPECT_EQ(rights.FLoginName(), "Verkauf Leitung");
    EXPECT_TRUE(rights.CanDoTableAction("art", atDelete));
    EXPECT_TRUE(rights.CanDoTableAction("art", atRead));
    rights.LoadRightsByID(10);
    EXPECT_FALSE(rights.CanDoTableAction("art", atDelete));
    // No role has this id, so no rule is held, and art is a governed table: the answer is no.
    rights.LoadRightsByID(-1);
    EXPECT_FALSE(rights.CanDoTableAction("art", atRead));
}

// The third argument of the table check decides how a refusal arrives: false as the return value,
// or an EUserRights exception. carl has only role 1 with rules 3 and 5, and neither gives him art.
TEST_F(RightsTest, RefusalRaisesOnlyWhenAsked)
{
    TUserRights rights;
    rights.LoadRights("carl");
    EXPECT_FALSE(rights.CanDoTableAction("art", atRead, false));
    EXPECT_THROW(rights.CanDoTableAction("art", atRead, true), EUserRights);
    EXPECT_THROW(rights.DoAcceesError(), EUserRights);
    // No rule names lager, so the action is allowed and the request to raise has no effect.
    EXPECT_NO_THROW(rights.CanDoTableAction("lager", atRead, true));
    // An action no rule governs: the caller decides.
    EXPECT_TRUE(rights.CanDoActionAction("Unbekannt", false, true));
    // Only the last argument differs from the call above, and the answer follows it.
    EXPECT_FALSE(rights.CanDoActionAction("Unbekannt", false, false));

    // Unloading is not the same as having no rules: lager was free while carl's rights were loaded
    // and is refused afterwards.
    rights.UnloadRights();
    EXPECT_FALSE(rights.Loaded());
    EXPECT_FALSE(rights.CanDoTableAction("art", atRead));
    EXPECT_FALSE(rights.CanDoTableAction("lager", atRead)); // unloaded rights allow nothing
}

// Changes roles and rules through TUserRoles and asks again. Each change made after the first load
// is followed by another LoadRights before the next question, so the answers come from freshly
// loaded rights.
TEST_F(RightsTest, ChangesThroughTheRoleDatasetChangeTheAnswers)
{
    TUserRoles roles;
    // Role 11 brings carl rule 2, the permission to delete in art.
    roles.AddRole(11, "carl");
    TUserRights rights;
    rights.LoadRights("carl");
    EXPECT_TRUE(rights.CanDoTableAction("art", atDelete));

    // carl keeps role 11, but no role of his gives delete any longer. The table does not become
    // free through this; it stays governed.
    roles.RemoveRule(11, 2);
    rights.LoadRights("carl");
    EXPECT_FALSE(rights.CanDoTableAction("art", atDelete));
    roles.AddRule(11, 2);
    roles.AddRule(11, 2); // twice is once
    // The repeated AddRule neither fails nor adds a second row.
    EXPECT_EQ(db.count("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 11 AND rp_ru_id = 2"), 1);

    // The login was added as "carl" and is found as "CARL". Rule 2 is back on role 11 by now, so
    // the refusal below can only come from the lost role.
    roles.RemoveRole(11, "CARL");
    rights.LoadRights("carl");
    EXPECT_FALSE(rights.CanDoTableAction("art", atDelete));
    // carl does hold role 1 from the setup, yet taking it away is refused with an exception.
    EXPECT_THROW(roles.RemoveRole(1, "carl"), EUserRights);
}

// ebene is the distance from a role assigned directly, and the shortest way counts: role 1 would
// be at 2 through 11 and 10, but is at 0 because it is also assigned itself. That assignment is
// stored for 'Bert', so the three rows also depend on comparing logins without case.
TEST_F(RightsTest, RolesOfALoginWithTheirLevels)
{
    TUserRoles roles;
    roles.SearchByLogin("bert", true, false);
    ASSERT_EQ(roles.RecordCount(), 3);
    // The values are read from the current record, so a failed search must end the test; otherwise
    // they would come from another role.
    ASSERT_TRUE(roles.Locate("lro_id", 11));
    EXPECT_EQ(roles.AsInteger("ebene"), 0);
    ASSERT_TRUE(roles.Locate("lro_id", 10));
    EXPECT_EQ(roles.AsInteger("ebene"), 1); // through role 11
    ASSERT_TRUE(roles.Locate("lro_id", 1));
    EXPECT_EQ(roles.AsInteger("ebene"), 0); // also assigned directly
    EXPECT_EQ(roles.AsString("parentbez"), "");

    // With the second argument false, only the roles assigned directly remain: 11 and 1. Role 10,
    // held through the tree, drops out.
    roles.SearchByLogin("bert", false, false);
    EXPECT_EQ(roles.RecordCount(), 2);

    // The current role's one-argument forms.
    roles.SearchAll(true);
    // Makes role 10 the current record. The one-argument AddRule below takes its role from there,
    // which is why the new row must hold the pair 10 and 6.
    ASSERT_TRUE(roles.Locate("lro_id", 10));
    EXPECT_EQ(roles.AsString("parentbez"), "Alle Benutzer");
    roles.AddRule(6);
    EXPECT_EQ(db.count("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 10 AND rp_ru_id = 6"), 1);
}

// Lists the rules of a role with or without those of its parents, then edits the action mask of
// one rule through the dataset.
TEST_F(RightsTest, RulesOfARoleCarryTheHoldingRoleAndEditActions)
{
    TRules rules;
    // With true, the rules of the parent roles are included: 2 + 3 + 2 = 7. Rule 5 is inactive and
    // is listed all the same.
    rules.SearchByRole(11, true);
    // Rules of 11 (2, 6), of 10 (1, 4, 7) and of 1 (3, 5).
    EXPECT_EQ(rules.RecordCount(), 7);
    ASSERT_TRUE(rules.Locate("ru_id", 4));
    // lro_id names the role that holds the rule, here 10, and not role 11 that was searched for.
    EXPECT_EQ(rules.AsInteger("lro_id"), 10);
    EXPECT_EQ(rules.AsString("ru_typeDisplayName"), "Oberflächenregel");
    // The mask of rule 4 is 99 = 1 + 2 + 32 + 64, one bit for each of the four names.
    EXPECT_EQ(rules.AsString("ru_actionDisplayName"), "Lesen, Schreiben, Drucken, Exportieren");

    rules.SearchByRole(11, false);
    EXPECT_EQ(rules.RecordCount(), 2);

    rules.SearchAll();
    EXPECT_EQ(rules.RecordCount(), 8);
    ASSERT_TRUE(rules.Locate("ru_id", 1));
    EXPECT_THROW(rules.SetActiveAction(atDelete, true), Exception); // not in edit state
    rules.Edit();
    // Each call changes one bit and leaves the others alone. Rule 1 starts with 3; setting delete
    // gives 3 + 8 = 11, and clearing read gives 11 - 1 = 10, which is 0x0A. Post then brings the
    // value into the table.
    rules.SetActiveAction(atDelete, true);
    rules.SetActiveAction(atRead, false);
    rules.Post();
    EXPECT_EQ(db.scalar("SELECT ru_action FROM rules WHERE ru_id = 1").toInt(), 0x0A);
    // Still on rule 1 after Post, the dataset gives the same mask that was read from the table.
    EXPECT_EQ(rules.GetActiveActions(), 0x0A);
}

TEST_F(RightsTest, RuleTypeRoutines)
{
    QStringList names;
    UUserRights::GetAllRuleTypeNames(names);
    // ASSERT, because the loop reads names[0] to names[8] and a shorter list would be read past
    // its end.
    ASSERT_EQ(names.size(), 9);
    // Runs over the ordinals of the rule types. Each type must survive the way to its database
    // string and back, in lower case too, and the list of names must be in ordinal order.
    for (int t = 0; t <= 8; ++t) {
        const auto type = TIntRuleType(t);
        EXPECT_EQ(UUserRights::DBStringToRuleType(UUserRights::RuleTypeToDBString(type)), type);
        EXPECT_EQ(UUserRights::DBStringToRuleType(UUserRights::RuleTypeToDBString(type).toLower()), type);
        EXPECT_EQ(names[t], UUserRights::GetRuleTypeDisplayName(type));
    }
    // An unknown string raises an error instead of turning into some default type.
    EXPECT_THROW(UUserRights::DBStringToRuleType("NIX"), EConvertError);
    // A folder rule offers the single action 128 and uses no object, just as rule 8 in the setup
    // has ru_action 128 and a NULL ru_object.
    EXPECT_EQ(UUserRights::GetRuleTypeActions(rtFolder), 128);
    EXPECT_EQ(UUserRights::GetRuleTypeObjectState(rtFolder), 0);
    EXPECT_EQ(UUserRights::GetRuleTypeActions(rtGUI), 0x63); // R W P E
    EXPECT_EQ(UUserRights::GetRuleTypeSubobjectState(rtField), 2);
    EXPECT_FALSE(UUserRights::GetOnlyOnceCondition(rtDataRow).isEmpty());
}

TEST_F(RightsTest, LoginInfoAndCurrentUser)
{
    int minr = -1;
    QString krz;
    QString name;
    // The login is found without regard to case. Its llv row gives the number 17 and the short
    // name AM, and the adk row for AM gives first name and surname, joined to "Anna Muster".
    EXPECT_TRUE(TUser::GetDBLoginInfo("ANNA", minr, krz, name));
    EXPECT_EQ(minr, 17);
    EXPECT_EQ(krz, "AM");
    EXPECT_EQ(name, "Anna Muster");
    EXPECT_FALSE(TUser::GetDBLoginInfo("niemand", minr, krz, name));
    // An unknown login sets the number back to 0, so the 17 of the previous call does not remain.
    EXPECT_EQ(minr, 0);

    // The setup has no llv row for the login the test itself uses. It is entered before
    // CurrentUser() is first called in this test.
    db.exec(QString("INSERT INTO llv (ll_minr, ll_db_usename) VALUES (42, '%1')").arg(TestDatabase::user()));
    EXPECT_EQ(CurrentUser().GetMitNr(), 42);
    EXPECT_EQ(CurrentUser().GetLoginName(), TestDatabase::user());
    // The expected value is asked of the server, so the test holds for a superuser and for an
    // ordinary login alike.
    const bool super = db.scalar("SELECT rolsuper FROM pg_roles WHERE rolname = current_user").toString() == QLatin1String("t");
    EXPECT_EQ(CurrentRights().GetSuperAdmin(), super);
    EXPECT_EQ(&CurrentRights(), &CurrentRights()); // shared
}

// The second argument of DoAdmin chooses between false and an exception on refusal. Neither
// attempt by carl may leave the administrator mode switched on.
TEST_F(RightsTest, AdministratorModeNeedsAnAdminUser)
{
    TUserRights carl;
    carl.LoadRights("carl");
    EXPECT_FALSE(carl.GetAdmin_User());
    EXPECT_FALSE(carl.DoAdmin(true, false));
    EXPECT_THROW(carl.DoAdmin(true, true), EUserRights);
    EXPECT_FALSE(carl.GetIsAdmin());
    EXPECT_FALSE(carl.AdminCheck(false));
    EXPECT_THROW(carl.SuperAdminCheck(true), EUserRights);

    // The test login is the cluster's superuser: the session may switch to administrator mode.
    TUserRights& current = CurrentRights();
    // The rest needs a superuser. The checks for carl have already run by this point, so only the
    // switching is skipped.
    if (!current.GetSuperAdmin())
        GTEST_SKIP() << "test login is no superuser";
    // Filled by the handler through a reference, so it is declared before the listener and
    // outlives it.
    QList<bool> told;
    TQorCompEventListener listener;
    listener.SetEvent(&QorDM_Gorvath()->OnIsAdmin);
    listener.OnEvent = [&told](QObject*, TQorEventFlags flags) {
        // Either of the two flags means on. An event must report on or off, not both and not
        // neither.
        const bool on = flags & (TQorDM_Gorvath::IsAdminOn | TQorDM_Gorvath::IsAdminOn2);
        EXPECT_NE(on, bool(flags & TQorDM_Gorvath::IsAdminOff));
        told << on;
    };
    EXPECT_TRUE(current.DoAdmin(true, true));
    EXPECT_TRUE(current.GetIsAdmin());
    // The switch must also reach the session data module, and UndoAdmin must take it back there.
    EXPECT_TRUE(DM1->FIsAdmin);
    current.UndoAdmin();
    EXPECT_FALSE(DM1->FIsAdmin);
    // One event for each switch, in this order; a repeated or missing one would change the list.
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

TEST_F(RightsTest, DefaultRolesFunctionsOfTheSchema)
{
    db.exec("SELECT CreateDefaultUserRoles('dora')");
    db.exec("SELECT CreateDefaultUserRoles('dora')"); // repeatable
    // The login gets a role of its own with its name, not shared and placed below role 1, and the
    // second call makes no duplicate.
    EXPECT_EQ(db.count("SELECT 1 FROM loginrole WHERE lro_bez = 'dora' AND NOT lro_shared AND lro_parent = 1"), 1);
    EXPECT_EQ(db.count("SELECT 1 FROM userroles WHERE uro_db_usename = 'dora'"), 2);
    // GetRolesByRoleID walks down the tree: 10 and 11, matched by one row of anna and one of bert.
    // Walking up to role 1 would also count the rows of everyone who has that role.
    EXPECT_EQ(db.count("SELECT 1 FROM userroles WHERE uro_lro_id IN (SELECT _lro_id FROM GetRolesByRoleID(10))"), 2);
    EXPECT_EQ(db.scalar("SELECT nameAufloesen('anna')").toString(), "Anna Muster");
    // A name that belongs to no login comes back unchanged.
    EXPECT_EQ(db.scalar("SELECT nameAufloesen('xy')").toString(), "xy");
}

TEST_F(RightsTest, SlowConditionCountsAsNotMetWithinTheTimeLimitAndIsLogged)
{
    // Without a limit this condition would hold the check for half a minute and then hold.
    db.exec("UPDATE rules SET ru_condition = 'pg_sleep(30) IS NOT NULL AND insert_by = :login' WHERE ru_id = 7");
    // The limit is static and so shared by all tests in the process; the old value is kept to be
    // put back.
    const int before = TUserRights::ConditionTimeoutMs;
    TUserRights::ConditionTimeoutMs = 50;
    QStringList events;
    TDM1::GetZ48Events(&events, true);

    TUserRights rights;
    rights.LoadRights("anna");
    // Row 1 belongs to anna, so only the time limit can make this answer false.
    const bool slow = rights.CanDoDataRowAction("auftrag", 1, atRead);
    // Put back before the expectations, so that the last check of this test runs under the usual
    // limit.
    TUserRights::ConditionTimeoutMs = before;

    EXPECT_FALSE(slow);
    TDM1::GetZ48Events(&events, true);
    // One and the same entry must name both the rule and the time limit, so that an administrator
    // can find the slow condition.
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(),
                            [](const QString& e) { return e.contains("Regel 7") && e.contains("Zeitlimit"); }))
        << events.join('\n').toStdString();
    // The session goes on as before: the next check runs normally.
    db.exec("UPDATE rules SET ru_condition = 'insert_by = :login' WHERE ru_id = 7");
    // Loaded again because the rule was changed in the table after the last load.
    rights.LoadRights("anna");
    EXPECT_TRUE(rights.CanDoDataRowAction("auftrag", 1, atRead));
}

// A cycle in the role tree: the trigger refuses it, and a cycle that got past the trigger
// (triggers off, as a restore may run) still gives answers instead of an endless walk.
TEST_F(RightsTest, RoleCycleIsRefusedAndCannotHangTheWalk)
{
    // Role 11 is already below 10, so this update would close the circle; the insert below is the
    // shortest cycle, a role that is its own parent.
    EXPECT_ANY_THROW(db.exec("UPDATE loginrole SET lro_parent = 11 WHERE lro_id = 10"));
    EXPECT_ANY_THROW(db.exec("INSERT INTO loginrole (lro_id, lro_parent, lro_bez) VALUES (12, 12, 'selbst')"));
    EXPECT_EQ(db.scalar("SELECT lro_parent FROM loginrole WHERE lro_id = 10").toInt(), 1);

    // PostgreSQL does not fire ordinary triggers while this setting is replica. It is reset in the
    // same call, so that later statements on the connection have their triggers again.
    db.exec("SET session_replication_role = replica; UPDATE loginrole SET lro_parent = 11 WHERE lro_id = 10; "
            "RESET session_replication_role");
    // Without the cycle in place, the walks below would prove nothing.
    ASSERT_EQ(db.scalar("SELECT lro_parent FROM loginrole WHERE lro_id = 10").toInt(), 11);
    // A bound for the walk, so that a regression fails here instead of hanging the run.
    DM1->GetQorDatabase().ExecSql("SET statement_timeout = 20000");

    // Roles 10 and 11 are now each other's parent, and neither leads to role 1 any more. bert
    // therefore has role 1 only through his direct assignment, which makes three rows.
    const struct {
        const char* sql;
        int rows;
    } walks[] = {
        {"SELECT * FROM GetRolesByRoleID(10)", 2},     // 10 and 11, each once
        {"SELECT * FROM GetRoleTreeByRoleID(11)", 2},  // 11 and 10
        {"SELECT * FROM GetRolesByLogin('bert')", 3},  // 11, 10 and the directly assigned 1
    };
    for (const auto& w : walks)
        EXPECT_EQ(db.count(w.sql), w.rows) << w.sql;

    // Both rules must still be found in the cycle: delete through rule 2 of role 11 and read
    // through rule 1 of role 10.
    TUserRights rights;
    rights.LoadRights("bert");
    EXPECT_TRUE(rights.CanDoTableAction("art", atDelete));
    EXPECT_TRUE(rights.CanDoTableAction("art", atRead));
}

// Rule conditions are evaluated read-only on every path: a condition that tries to write
// (a table through a function, a sequence) is refused, gives the same answer inside and
// outside the caller's transaction, and leaves nothing behind.
TEST_F(RightsTest, WritingConditionChangesNothingInsideOrOutsideATransaction)
{
    // Both conditions would be true if they could run, so a yes would show that the write went
    // through. The sequence has a rule of its own because a rollback undoes an inserted row but
    // not a nextval.
    db.exec(R"SQL(
CREATE TABLE spur (id serial, notiz text);
CREATE SEQUENCE zaehler;
CREATE FUNCTION schreibt() RETURNS boolean LANGUAGE sql AS $$ INSERT INTO spur (notiz) VALUES ('geschrieben'); SELECT true $$;
INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_action, ru_condition, ru_forbidden, ru_isactive) VALUES
    (20, 'Schreibende Bedingung', 'DATAROW', 'lieferung', 3, 'schreibt()', false, true),
    (21, 'Zählende Bedingung', 'DATAROW', 'lieferung', 3, 'nextval(''zaehler'') > 0', false, true);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (10, 20), (10, 21);
CREATE TABLE lieferung (dbrid serial PRIMARY KEY, insert_by varchar(64));
INSERT INTO lieferung (dbrid, insert_by) VALUES (1, 'anna');
)SQL");
    TQorDatabase& session = DM1->GetQorDatabase();
    TUserRights rights;
    rights.LoadRights("anna");

    const bool outside = rights.CanDoDataRowAction("lieferung", 1, atRead);
    // A failed statement normally leaves a PostgreSQL transaction unusable until it is rolled
    // back. The insert after the check shows that the refused conditions do not do this to the
    // caller.
    session.Connection().BeginTransaction();
    const bool inside = rights.CanDoDataRowAction("lieferung", 1, atRead);
    // The caller's transaction goes on unharmed and may still write.
    EXPECT_NO_THROW(session.ExecSql("INSERT INTO spur (notiz) VALUES ('vom Aufrufer')"));
    session.Connection().Commit();

    EXPECT_FALSE(outside);
    EXPECT_EQ(inside, outside);
    // A write by the condition would add 'geschrieben' to this list.
    EXPECT_EQ(db.scalar("SELECT string_agg(notiz, ',') FROM spur").toString(), "vom Aufrufer");
    // is_called turns true with the first nextval, so no matching row means that the sequence was
    // not advanced.
    EXPECT_EQ(db.count("SELECT 1 FROM zaehler WHERE is_called"), 0);
}

// :login and :minr are written in as literals only where they stand as parameters; a
// login holding a quote stays data, and ":login" inside the condition's own string
// literal stays text.
TEST_F(RightsTest, LoginInAConditionStaysDataAndLiteralsStayText)
{
    // The condition holds :login three times: as a parameter, inside a string literal and inside a
    // comment. Doubled quotes stand for one, so the login is stored as o'neil and the literal as
    // ':login'.
    db.exec(R"SQL(
INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('o''neil', 10);
INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_action, ru_condition, ru_forbidden, ru_isactive) VALUES
    (30, 'Eigene Notizen', 'DATAROW', 'notiz', 3, 'insert_by = :login AND text <> '':login'' /* :login */', false, true);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (10, 30);
CREATE TABLE notiz (dbrid serial PRIMARY KEY, text text, insert_by varchar(64));
INSERT INTO notiz (dbrid, text, insert_by) VALUES
    (1, 'eigene', 'o''neil'), (2, 'fremde', 'anna'), (3, ':login', 'o''neil'), (4, 'x', 'o''neil'' OR true --');
)SQL");
    TUserRights rights;
    rights.LoadRights("o'neil");
    // Row 3 decides the question of the literal: its text is ':login', so the unchanged literal
    // makes the condition false. Had the login been put in there, the texts would differ and the
    // row would be allowed.
    const struct {
        qint64 row;
        bool expected;
        const char* why;
    } cases[] = {
        {1, true, "own row: the quote in the login compares as data"},
        {2, false, "another login's row"},
        {3, false, "':login' in the condition's literal stayed text"},
        {4, false, "a stored value that looks like SQL is only a value"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rights.CanDoDataRowAction("notiz", c.row, atRead), c.expected) << c.why;
}
