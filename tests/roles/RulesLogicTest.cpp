// Roles and rules: the rule editor over the rule-type routines, assignments of rules to
// roles and roles to logins with their refusals, the drag and menu rules, the rights tester
// against the session's own rights, and the repairs of the role tables.
#include "tests/roles/RolesFixture.h"

#include "System/UUserRights_RolesAndRulesForm.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/core/Exception.h"

#include <bit>

using namespace UUserRights_RolesAndRulesForm;

namespace {

// Roles:  1 Alle Benutzer
//           10 Verkauf  (rule 1: table art read/write)
//             11 Verkauf Leitung  (rule 2: table art delete)
const char* const kSetup = R"SQL(
INSERT INTO loginrole (lro_id, lro_parent, lro_bez) VALUES (10, 1, 'Verkauf'), (11, 10, 'Verkauf Leitung');
INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_action) VALUES
    (1, 'Artikel lesen/schreiben', 'TABLE', 'art', 3),
    (2, 'Artikel löschen', 'TABLE', 'art', 8),
    (3, 'Kunden lesen', 'TABLE', 'kunden', 1);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (10, 1), (11, 2);
SELECT setval(pg_get_serial_sequence('rules', 'ru_id'), 100);
)SQL";

} // namespace

// ---------------------------------------------------------------- rule editor

TEST_F(RolesTest, RuleEditorAdaptsToEveryType)
{
    // Casting the counter to the enum visits the types numbered 0 up to and including rtFolder. A
    // type numbered after rtFolder would not be covered, so the upper bound has to move with the
    // enum.
    for (int t = 0; t <= int(rtFolder); ++t) {
        SCOPED_TRACE(t);
        const auto type = TIntRuleType(t);
        const quint8 mask = UUserRights::GetRuleTypeActions(type);
        // The rule's action bits are passed as 0xFF, so each action the type offers must come back
        // checked; a box that is unchecked here would point to a wrong bit position. The empty
        // condition and the two false flags keep the only-own and pick-list logic out of this
        // loop.
        const TRuleEditorState st = AdaptToRuleType(type, 0xFF, QString(), false, false);
        // Mask 128 is a type without actions; every other bit is one action of the list.
        const int expected = mask == UUserRights::NoActionsMask ? 0 : std::popcount(unsigned(mask));
        // The list must hold one entry per set bit: a mask of 9 (binary 1001) gives two actions.
        // NoActionsMask needs its own branch above because 128 also has one bit set, and popcount
        // would then ask for one action where the list has to be empty.
        EXPECT_EQ(int(st.Actions.size()), expected);
        for (const TRuleEditorAction& a : st.Actions) {
            // Action is a bit position, not a mask, so action 3 belongs to bit value 8. Together
            // with the count above this proves that the list matches the mask exactly, provided no
            // action appears twice.
            EXPECT_TRUE(mask & (1u << a.Action));
            EXPECT_TRUE(a.Checked);
            EXPECT_EQ(a.Caption, UUserRights::GetRuleTypeDisplayName(type, TIntActionType(a.Action)));
        }
        EXPECT_EQ(st.TypeName, UUserRights::GetRuleTypeDisplayName(type));
        // The state is a number with three outcomes for the editor: 0 disables the edit, 1 enables
        // it with the "optional: " prefix, and another value enables it without the prefix. The
        // same holds for the subobject.
        EXPECT_EQ(st.ObjectEnabled, UUserRights::GetRuleTypeObjectState(type) != 0);
        EXPECT_EQ(st.SubobjectEnabled, UUserRights::GetRuleTypeSubobjectState(type) != 0);
        EXPECT_EQ(st.ObjectCaption.startsWith(QStringLiteral("optional: ")), UUserRights::GetRuleTypeObjectState(type) == 1);
        EXPECT_EQ(st.SubobjectCaption.startsWith(QStringLiteral("optional: ")),
                  UUserRights::GetRuleTypeSubobjectState(type) == 1);
        // A folder rule has no rights of its own to set, so the four groups below are switched off
        // together for it and on for the other types.
        const bool folder = type == rtFolder;
        EXPECT_EQ(st.ActionsEnabled, !folder);
        EXPECT_EQ(st.ForbiddenEnabled, !folder);
        EXPECT_EQ(st.OnlyOwnEnabled, !folder);
        EXPECT_EQ(st.ConditionEnabled, !folder);
        // Both flags that can open the pick list were passed as false. Their combinations are
        // tried in the next test.
        EXPECT_FALSE(st.PickEnabled);
    }
    EXPECT_TRUE(AdaptToRuleType(rtAction, 0xFF, {}, false, false).Actions.empty());
    // Edit names per type; the look-up of an edit is found by them.
    EXPECT_EQ(AdaptToRuleType(rtField, 0, {}, false, false).SubobjectEditName, "ru_subobject_field");
    // A stamp rule needs a different name for each of its two edits, and a type without a special
    // edit gives an empty name, as the folder and table lines show.
    EXPECT_EQ(AdaptToRuleType(rtDMSStamp, 0, {}, false, false).ObjectEditName, "ru_object_doktype");
    EXPECT_EQ(AdaptToRuleType(rtDMSStamp, 0, {}, false, false).SubobjectEditName, "ru_subobject_dokseal");
    EXPECT_EQ(AdaptToRuleType(rtFolder, 0, {}, false, false).ObjectEditName, "");
    EXPECT_EQ(AdaptToRuleType(rtTable, 0, {}, false, false).SubobjectEditName, "");
    // Checked actions follow the rule's bits.
    const TRuleEditorState table = AdaptToRuleType(rtTable, 0x09, {}, false, false);
    // 0x09 is binary 1001, so bits 0 and 3 are set: only the actions 0 and 3 may be checked, and
    // the rest of the table's actions stay in the list unchecked.
    for (const TRuleEditorAction& a : table.Actions)
        EXPECT_EQ(a.Checked, a.Action == 0 || a.Action == 3) << a.Action;
}

TEST_F(RolesTest, RuleEditorPickListAndOnlyOwnCondition)
{
    // The table spells out a plain OR: the pick list opens for a newly inserted rule or for a
    // super user, and stays closed only when neither applies.
    struct Case {
        bool inserted, super, pick;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases)
        EXPECT_EQ(AdaptToRuleType(rtTable, 0, {}, c.inserted, c.super).PickEnabled, c.pick);

    // A data row rule has a fixed condition text that stands for "only own". If it were empty, the
    // comparisons below would pass or fail for the wrong reason, hence the assertion that stops
    // the test.
    const QString own = UUserRights::GetOnlyOnceCondition(rtDataRow);
    ASSERT_FALSE(own.isEmpty());
    // The condition is padded with blanks on both sides to show that surrounding white space does
    // not count when the text is compared. While the box is checked the condition edit is locked,
    // so the text and the box cannot drift apart.
    const TRuleEditorState checked = AdaptToRuleType(rtDataRow, 0, QStringLiteral("  ") + own + u' ', false, false);
    EXPECT_TRUE(checked.OnlyOwnChecked);
    EXPECT_FALSE(checked.ConditionEnabled);
    const TRuleEditorState other = AdaptToRuleType(rtDataRow, 0, QStringLiteral("au_text = 'x'"), false, false);
    EXPECT_FALSE(other.OnlyOwnChecked);
    EXPECT_TRUE(other.ConditionEnabled);
    // A type without an only-own condition never checks the box, not even for an empty one.
    EXPECT_FALSE(AdaptToRuleType(rtTable, 0, QString(), false, false).OnlyOwnChecked);

    // Checking sets the only-own condition; unchecking empties it; another condition stays.
    EXPECT_EQ(OnlyOwnTarget(rtDataRow, QStringLiteral("a = 1"), true), own);
    // Unchecking clears the text only if it is the only-own condition itself. A condition typed by
    // hand, like "a = 1" in the next line, is not lost when the box is cleared.
    EXPECT_EQ(OnlyOwnTarget(rtDataRow, own, false), "");
    EXPECT_EQ(OnlyOwnTarget(rtDataRow, QStringLiteral("a = 1"), false), "a = 1");
}

TEST_F(RolesTest, NewRuleIsARootOrASibling)
{
    // The first argument says that there is no rule yet. It outranks the other two: parent 5 and
    // type GUI are ignored, and the result is a root rule of type TABLE.
    const TNewRule empty = NewRuleFor(true, 5, QStringLiteral("GUI"));
    EXPECT_TRUE(empty.Parent.isNull());
    EXPECT_EQ(empty.TypeDBString, "TABLE");
    // Without a parent value the new rule is a root as well, and the type passed in is again
    // replaced by TABLE.
    const TNewRule root = NewRuleFor(false, QVariant(), QStringLiteral("GUI"));
    EXPECT_TRUE(root.Parent.isNull());
    EXPECT_EQ(root.TypeDBString, "TABLE");
    // With a parent, the new rule takes both values from the focused one: the same parent 5, which
    // makes it a sibling, and the same type. The type comes back in capitals, "gui" as "GUI".
    const TNewRule child = NewRuleFor(false, 5, QStringLiteral("gui"));
    EXPECT_EQ(child.Parent.toInt(), 5);
    EXPECT_EQ(child.TypeDBString, "GUI");
}

TEST_F(RolesTest, RequiredObjectStopsThePostAndWritesNothing)
{
    // The setup inserts rules with fixed ids and then moves the sequence of ru_id to 100. Without
    // that step the rule posted further down could draw an id that the setup has already used.
    db.exec(QString::fromUtf8(kSetup));
    const int before = db.count(QStringLiteral("SELECT 1 FROM rules"));
    TRules rules;
    rules.SearchAll();
    auto* query = rules.FGetQuerySql();
    // The handler already in place is copied before it is replaced and is called first by the new
    // one. Assigning the new handler without this copy would drop the administrator check from the
    // post.
    const auto adminCheck = query->BeforePost;
    query->BeforePost = [&](TDataSet& ds) {
        adminCheck(ds);
        // The three values are read when the post runs, not when the handler is set, so the check
        // sees what the user has entered by then.
        CheckRequiredObjects(RuleTypeOf(rules.AsVariant(QStringLiteral("ru_type"))), rules.AsString(QStringLiteral("ru_object")),
                             rules.AsString(QStringLiteral("ru_subobject")));
    };
    rules.Append();
    rules.SetValue(QStringLiteral("ru_bez"), QStringLiteral("Feld ohne Feld"));
    rules.SetValue(QStringLiteral("ru_type"), QStringLiteral("FIELD"));
    rules.SetValue(QStringLiteral("ru_object"), QStringLiteral("art"));
    // The refusal shows a message box. Its answer has to be queued before the call that opens the
    // box, since the box appears inside Post().
    answers.Then(mrOk);
    EXPECT_THROW(rules.Post(), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    // The message names the missing part by its caption for this type: the object "art" is filled
    // in, and for a field rule the empty subobject is called "Feld".
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Bitte \"Feld\" angeben."));
    EXPECT_TRUE(rules.FInEdit()); // the rule stays in edit state
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rules")), before);

    // The record is still the one that was refused. Filling in the missing value and posting again
    // is enough; no second Append() is needed.
    rules.SetValue(QStringLiteral("ru_subobject"), QStringLiteral("preis"));
    rules.Post();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rules WHERE ru_type = 'FIELD' AND ru_subobject = 'preis'")), 1);
    // A type with an optional object posts without one.
    EXPECT_NO_THROW(CheckRequiredObjects(rtDMSStamp, {}, {}));
    EXPECT_NO_THROW(CheckRequiredObjects(rtFolder, {}, {}));
}

// ---------------------------------------------------------------- assignments

TEST_F(RolesTest, RuleAssignmentsOnTheRelationPage)
{
    db.exec(QString::fromUtf8(kSetup));
    TUserRoles catalog;
    catalog.SearchAll(true);
    // AssignRuleToRole() and RemoveRuleFromHolder() get no role id. They work on the row the
    // catalog stands on, so this Locate() decides that role 11 is the target.
    ASSERT_TRUE(catalog.Locate(QStringLiteral("lro_id"), 11));
    TRules active;
    // The flag brings in inherited rules: role 11 holds rule 2 itself and gets rule 1 from its
    // parent role 10, which makes the two rows checked next.
    active.SearchByRole(11, true);
    ASSERT_EQ(active.RecordCount(), 2);

    // Rule 1 comes from role 10: assigning it to 11 writes nothing.
    EXPECT_FALSE(AssignRuleToRole(catalog, active, 1));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 11")), 1);
    // A new rule is written once; a repeat changes nothing.
    EXPECT_TRUE(AssignRuleToRole(catalog, active, 3));
    // The return value tells whether something was written. It is true for the first assignment of
    // rule 3 and false for this repeat, although both ask for the same end state.
    EXPECT_FALSE(AssignRuleToRole(catalog, active, 3));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 11 AND rp_ru_id = 3")), 1);
    // The list of active rules is brought up to date by the assignment: it has grown from 2 to 3
    // rows and stands on the rule just added, so the caller need not search again.
    EXPECT_EQ(active.RecordCount(), 3);
    EXPECT_EQ(active.AsInteger(QStringLiteral("ru_id")), 3);

    // Removing the inherited rule takes it from its holder, role 10.
    EXPECT_TRUE(RemoveRuleFromHolder(catalog, active, 1));
    // The catalog still stands on role 11, yet the row deleted belongs to role 10. Taking away an
    // inherited rule therefore also takes it from the other roles below its holder.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = 10 AND rp_ru_id = 1")), 0);
    EXPECT_EQ(active.RecordCount(), 2);
    // Once the rule is gone no holder can be found, so a second removal reports false instead of
    // raising an error.
    EXPECT_FALSE(RemoveRuleFromHolder(catalog, active, 1));
}

TEST_F(RolesTest, RolesOfALoginKeepRoleOneAndTheOwnRole)
{
    db.exec(QString::fromUtf8(kSetup));
    // CreateRole() returns the name the login really has on the server. The rest of the test uses
    // that name, not the short one passed in.
    const QString login = CreateRole(QStringLiteral("anna"), QStringLiteral("LOGIN"));
    db.exec(QStringLiteral("SELECT CreateDefaultUserRoles(%1)").arg(Lit(login)));
    // The own role is recognised by its name, which equals the login's. Its id is given by the
    // server, so it has to be read back before it can be used.
    const int own = db.scalar(QStringLiteral("SELECT lro_id FROM loginrole WHERE lro_bez = %1").arg(Lit(login))).toInt();

    TUserRoles loginRoles;
    loginRoles.SearchByLogin(login, true, false);
    EXPECT_TRUE(AssignRoleToLogin(loginRoles, login, 11));
    // After an assignment the list stands on the role that was added, as the rule list does on the
    // rule page.
    EXPECT_EQ(loginRoles.AsInteger(QStringLiteral("lro_id")), 11);
    // Role 10 now comes through role 11: nothing to write.
    EXPECT_FALSE(AssignRoleToLogin(loginRoles, login, 10));
    // The three rows are role 1, the own role and role 11. Role 10 is not among them, because role
    // 11 already inherits from it.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles WHERE uro_db_usename = %1").arg(Lit(login))), 3);

    // The count is taken before the refusals and compared twice, after the application's attempts
    // and after the direct SQL, so that a refusal which still writes would be noticed.
    const int rows = db.count(QStringLiteral("SELECT 1 FROM userroles"));
    answers.Then(mrOk).Then(mrOk);
    // The role name is passed in capitals while the login is not, so the own role must be
    // recognised without regard to case.
    EXPECT_THROW(TakeRoleFromLogin(loginRoles, login, own, login.toUpper()), EAbort);
    EXPECT_THROW(TakeRoleFromLogin(loginRoles, login, 1, QStringLiteral("Alle Benutzer")), EAbort);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Die eigene Rolle kann dem Benutzer nicht entzogen werden."));
    EXPECT_EQ(answers.shown[1].Text, QStringLiteral("Die Rolle \"Alle Benutzer\" kann keinem Benutzer entzogen werden."));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles")), rows);

    // The server refuses the same, whichever way it is tried.
    EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM userroles WHERE uro_db_usename = %1 AND uro_lro_id = 1").arg(Lit(login))),
                 std::runtime_error);
    EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM loginrole WHERE lro_id = %1").arg(own)), std::runtime_error);
    // An UPDATE that turns the row of role 1 into one of role 11 would have the same effect as
    // deleting it, so the server has to refuse this way too.
    EXPECT_THROW(db.exec(QStringLiteral("UPDATE userroles SET uro_lro_id = 11 WHERE uro_db_usename = %1 AND uro_lro_id = 1")
                             .arg(Lit(login))),
                 std::runtime_error);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles")), rows);
    // A name that is no login (any more) may lose them.
    db.exec(QStringLiteral("INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('kein_login', 1)"));
    // The name was never created as a login on the server, so the protection of role 1 does not
    // apply and leftover rows can be cleared.
    EXPECT_NO_THROW(db.exec(QStringLiteral("DELETE FROM userroles WHERE uro_db_usename = 'kein_login'")));

    // A shared role goes.
    TakeRoleFromLogin(loginRoles, login, 11, QStringLiteral("Verkauf Leitung"));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles WHERE uro_db_usename = %1 AND uro_lro_id = 11").arg(Lit(login))), 0);
}

TEST_F(RolesTest, RulesOfTheUserPageOnlyForTheOwnRole)
{
    db.exec(QString::fromUtf8(kSetup));
    const QString login = CreateRole(QStringLiteral("bert"), QStringLiteral("LOGIN"));
    // QString::arg() replaces both places marked %1 with the same quoted login. Afterwards the
    // login holds role 1, its own role and the shared role 10.
    db.exec(QStringLiteral("SELECT CreateDefaultUserRoles(%1); INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES (%1, 10)")
                .arg(Lit(login)));
    const int own = db.scalar(QStringLiteral("SELECT lro_id FROM loginrole WHERE lro_bez = %1").arg(Lit(login))).toInt();
    TUserRoles loginRoles;
    loginRoles.SearchByLogin(login, true, false);
    TRules userRules;

    // A shared role focused: nothing is written.
    ASSERT_TRUE(loginRoles.Locate(QStringLiteral("lro_id"), 10));
    // The rule list has to show the role that is focused in the role list. The two are loaded
    // separately here, so the id is given to both.
    userRules.SearchByRole(10, true);
    EXPECT_FALSE(AssignRuleToOwnRole(loginRoles, userRules, login, 3));
    // Rule 1 really is held by role 10, so there would be something to delete. The refusal comes
    // from the role being shared, not from a missing row.
    EXPECT_FALSE(RemoveRuleFromOwnRole(loginRoles, userRules, login, 1));
    // These are the two rows of the setup; neither call has added or removed one. Writing to role
    // 10 from a single user's page would change the rights of each login that holds it.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions")), 2);

    // The own role: added once, removed again.
    ASSERT_TRUE(loginRoles.Locate(QStringLiteral("lro_id"), own));
    userRules.SearchByRole(own, true);
    EXPECT_TRUE(AssignRuleToOwnRole(loginRoles, userRules, login, 3));
    // The repeat finds the rule in the list already and writes nothing, which the count of one row
    // in the next line confirms.
    EXPECT_FALSE(AssignRuleToOwnRole(loginRoles, userRules, login, 3));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = %1").arg(own)), 1);
    EXPECT_TRUE(RemoveRuleFromOwnRole(loginRoles, userRules, login, 3));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions WHERE rp_lro_id = %1").arg(own)), 0);
    // Another login's name is not the own role.
    EXPECT_FALSE(AssignRuleToOwnRole(loginRoles, userRules, QStringLiteral("jemand"), 3));
}

TEST_F(RolesTest, PermissionTablesAreWrittenByAdministratorsOnly)
{
    db.exec(QString::fromUtf8(kSetup));
    // The two logins differ in their server group. Membership in "SYS.Administratoren" is what
    // lets the second one write at the end of the test.
    const QString plain = CreateRole(QStringLiteral("plain"), QStringLiteral("LOGIN IN ROLE \"SYS.Tavrin-User\""));
    const QString admin = CreateRole(QStringLiteral("adm"), QStringLiteral("LOGIN IN ROLE \"SYS.Administratoren\""));
    // This changes the session the application works in. The db helper keeps its own connection,
    // so its counts further down show what is really stored and do not depend on the login's
    // rights.
    ConnectAs(plain);
    TUserRoles roles;
    EXPECT_THROW(roles.AddRule(10, 3), EUserRights);
    EXPECT_THROW(roles.AddRole(10, plain), EUserRights);
    EXPECT_THROW(roles.RemoveRule(10, 1), EUserRights);
    TRules rules;
    rules.SearchAll();
    ASSERT_TRUE(rules.Locate(QStringLiteral("ru_id"), 3));
    // A plain login can open the rule for editing and change the value; the refusal comes at
    // Post(). A check that sat only in the form's buttons would not stop this path.
    rules.Edit();
    rules.SetValue(QStringLiteral("ru_bez"), QStringLiteral("geändert"));
    EXPECT_THROW(rules.Post(), EUserRights);
    // The refused Post() leaves the change pending in the dataset. Cancel() discards it before the
    // test goes on.
    rules.Cancel();
    // The server says the same to a login that goes round the application.
    EXPECT_THROW(DM1->GetQorDatabase().ExecSql(QStringLiteral("INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (10, 3)")),
                 EPgError);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions")), 2);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rules WHERE ru_bez = 'geändert'")), 0);

    ConnectAs(admin);
    TUserRoles adminRoles;
    // This is the same call that was refused for the plain login. It now goes through and raises
    // the count from 2 to 3.
    adminRoles.AddRule(10, 3);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM rolepermissions")), 3);
}

// ---------------------------------------------------------------- drag and menu

TEST_F(RolesTest, DropsAcceptedOnlyBetweenPartners)
{
    struct Case {
        const char* source;
        const char* target;
        // The id of the dragged rule or role. The cases set the limit between 0 and -1: with 0 the
        // drop onto the user's grid is accepted, with -1 nothing is being dragged and it is
        // refused.
        int dragged;
        // The verdict that exists before the function is asked. The function can turn true into
        // false but not the reverse, as the cases with false show.
        bool proposed;
        bool accepted;
    } cases[] = {
        {kTreeRuleStructur, kTreeRuleStructur, -1, true, true},
        {kTreeLRolesStructur, kTreeLRolesStructur, -1, true, true},
        {kTreeRuleStructur, kTreeRuleStructur, -1, false, false},
        {kTreeRulesActive, kTreeRulesActive, 3, true, false},
        {kTreeRulesActive, kTreeRulesSelection, 3, true, true},
        {kTreeRulesSelection, kTreeRulesActive, 3, true, true},
        {kTreeLoginRoles, kTreeLRolesCatalog, 3, true, true},
        {kTreeLRolesCatalog, kTreeLoginRoles, 3, true, true},
        {kGridUserRules, kTreeRulesCatalog, 3, true, true},
        {kTreeRulesCatalog, kGridUserRules, 0, true, true},
        {kTreeRulesCatalog, kGridUserRules, -1, true, false},
        {kTreeRulesSelection, kTreeLoginRoles, 3, true, false},
        {kTreeRulesCatalog, kTreeRulesActive, 3, true, false},
        {kTreeLRolesSelection, kTreeRulesActive, 3, true, false},
        {kTreeRulesSelection, kTreeRulesActive, 3, false, false},
    };
    // Two kinds of drop pass. A structure tree accepts drops onto itself, even with the id -1,
    // because rows are moved within it. Other lists accept only their partner: active with
    // selection, login roles with the role catalog, the user's rules with the rule catalog. A drop
    // of an active rule onto its own list is refused, as is one between lists of different pairs.
    for (const Case& c : cases)
        EXPECT_EQ(AcceptDrop(QString::fromLatin1(c.source), QString::fromLatin1(c.target), c.dragged, c.proposed), c.accepted)
            << c.source << " -> " << c.target;
}

TEST_F(RolesTest, TreeMenuItemsAndMisuse)
{
    // The grid is a flat list, so there is nothing to expand. Adding is off until the second
    // argument is true, while removing is the default item in either case.
    const TTreeMenuState grid = TreeMenuStateFor(QString::fromLatin1(kGridUserRules), false, false);
    EXPECT_FALSE(grid.ExpandEnabled);
    EXPECT_FALSE(grid.AddEnabled);
    EXPECT_TRUE(grid.RemoveDefault);
    EXPECT_TRUE(TreeMenuStateFor(QString::fromLatin1(kGridUserRules), true, false).AddEnabled);
    const TTreeMenuState catalog = TreeMenuStateFor(QString::fromLatin1(kTreeRulesSelection), false, false);
    // In a list of available entries adding is the default. The conditions are joined in one
    // expectation, so a failure does not say which of them was wrong.
    EXPECT_TRUE(catalog.AddDefault && catalog.AddVisible && catalog.AddEnabled && catalog.RemoveVisible);
    const TTreeMenuState active = TreeMenuStateFor(QString::fromLatin1(kTreeRulesActive), false, false);
    EXPECT_FALSE(active.AddVisible);
    // Adding is hidden in the list of active rules but remains enabled: visibility and enabling
    // are separate properties, and a test of one does not cover the other.
    EXPECT_TRUE(active.AddEnabled && active.RemoveDefault && active.RemoveVisible);
    const TTreeMenuState structure = TreeMenuStateFor(QString::fromLatin1(kTreeRuleStructur), false, true);
    EXPECT_TRUE(structure.MoveToRootEnabled);
    EXPECT_FALSE(structure.AddEnabled || structure.RemoveEnabled || structure.AddVisible || structure.RemoveVisible);
    EXPECT_FALSE(TreeMenuStateFor(QString::fromLatin1(kTreeRuleStructur), false, false).MoveToRootEnabled);
    // The third argument has an effect only together with a structure tree. In the list of active
    // rules it is ignored.
    EXPECT_FALSE(TreeMenuStateFor(QString::fromLatin1(kTreeRulesActive), false, true).MoveToRootEnabled);

    // The target is the list on the other side of the pair: adding from the active rules leads to
    // the selection, and removing from the role catalog leads to the login's roles.
    EXPECT_EQ(AddTargetFor(QString::fromLatin1(kTreeRulesActive)), kTreeRulesSelection);
    EXPECT_EQ(AddTargetFor(QString::fromLatin1(kGridUserRules)), kTreeRulesCatalog);
    EXPECT_EQ(RemoveTargetFor(QString::fromLatin1(kTreeLRolesCatalog)), kTreeLoginRoles);
    EXPECT_EQ(RemoveTargetFor(QString::fromLatin1(kTreeRulesCatalog)), kGridUserRules);
    // Three refusals follow, each with its own message box, so three answers are queued in
    // advance.
    answers.Then(mrOk).Then(mrOk).Then(mrOk);
    EXPECT_THROW(AddTargetFor(QString::fromLatin1(kTreeRuleStructur)), EAbort);
    EXPECT_THROW(RemoveTargetFor(QString::fromLatin1(kTreeLRolesSelection)), EAbort);
    EXPECT_THROW(CheckMoveToRootTarget(QString::fromLatin1(kTreeRulesActive)), EAbort);
    ASSERT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(answers.shown[0].Text, "kein Ereignis für TFormRolesAndRules.moTreeMenuAddClick hinterlegt");
    EXPECT_EQ(answers.shown[1].Text, "kein Ereignis für TFormRolesAndRules.moTreeMenuRemoveClick hinterlegt");
    EXPECT_EQ(answers.shown[2].Text, "kein Ereignis für TFormRolesAndRules.moTreeMenuMoveToRootClick hinterlegt");
}

// ---------------------------------------------------------------- rights tester

namespace {

// Logins: tina holds role 10 (inherits nothing above 1), tom holds 11 (inherits 10), ute
// holds only 1, sam is a superuser.
const char* const kTesterRules = R"SQL(
INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_subobject, ru_action, ru_condition, ru_forbidden, ru_isactive) VALUES
    (4, 'Kein Export', 'GUI', 'TFormArtikel', 'btExport', 64, NULL, true, true),
    (5, 'Artikelformular', 'GUI', 'TFormArtikel', NULL, 99, NULL, false, true),
    (6, 'Lager (aus)', 'TABLE', 'lager', NULL, 1, NULL, false, false),
    (7, 'Eigene Aufträge', 'DATAROW', 'auftrag', NULL, 11, 'insert_by = :login', false, true),
    (8, 'Preise', 'ACTION', 'Preise.Aendern', NULL, 128, NULL, false, true),
    (9, 'Preisfeld', 'FIELD', 'art', 'preis', 1, NULL, false, true),
    (12, 'Report 5', 'REPORT', '5', NULL, 1, NULL, false, true),
    (13, 'Rechnungen', 'DMSFILE', 'RE', NULL, 1, NULL, false, true);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (1, 4), (10, 5), (11, 7), (11, 8), (10, 9), (11, 12), (10, 13);
CREATE TABLE auftrag (dbrid serial PRIMARY KEY, insert_by varchar(64));
)SQL";

struct TesterCase {
    TTesterInput input;
    const char* why;
};

} // namespace

// Each login is judged twice. First the administrator's session loads the login's rights into a
// separate object and keeps the colours; then the login connects itself and is asked the same
// questions directly. Any difference means that the tester would show an administrator something
// else than the user experiences.
TEST_F(RolesTest, TesterPanelsEqualTheLoginsOwnAnswers)
{
    db.exec(QString::fromUtf8(kSetup));
    // These rows assign rules to roles 10 and 11, which the setup above creates, so the two
    // scripts have to run in this order.
    db.exec(QString::fromUtf8(kTesterRules));
    const QString tina = CreateRole(QStringLiteral("tina"), QStringLiteral("LOGIN IN ROLE \"SYS.Tavrin-User\""));
    const QString tom = CreateRole(QStringLiteral("tom"), QStringLiteral("LOGIN IN ROLE \"SYS.Tavrin-User\""));
    const QString ute = CreateRole(QStringLiteral("ute"), QStringLiteral("LOGIN IN ROLE \"SYS.Tavrin-User\""));
    const QString sam = CreateRole(QStringLiteral("sam"), QStringLiteral("LOGIN SUPERUSER"));
    db.exec(QStringLiteral("INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES (%1, 1), (%1, 10), (%2, 1), (%2, 11), (%3, 1)")
                .arg(Lit(tina), Lit(tom), Lit(ute)));
    // Rule 7 allows rows where insert_by equals the login. Row 1 meets this for tom and row 2 for
    // none of the four, which gives one case on each side of the condition.
    db.exec(QStringLiteral("INSERT INTO auftrag (dbrid, insert_by) VALUES (1, %1), (2, 'fremd')").arg(Lit(tom)));
    // Only tina gets an address entry linked to her login. For the other logins the tester must
    // return an empty name, not an error.
    db.exec(QStringLiteral("INSERT INTO adk (ad_krz, ad_name, ad_vorn) VALUES ('TT', 'Tester', 'Tina'); "
                           "INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (41, 'TT', %1)")
                .arg(Lit(tina)));

    // Starts from an empty input and sets only the named fields, so each case shows just what
    // matters for it.
    auto input = [](auto fill) {
        TTesterInput in;
        fill(in);
        return in;
    };
    // The spot checks at the end address these entries by position, for example inputs[3] and
    // inputs[4] for the two orders. New cases belong at the end of the list.
    const QList<TTesterInput> inputs = {
        input([](TTesterInput& i) { i.FormName = "TFormArtikel"; i.ComponentName = "btExport"; }),
        input([](TTesterInput& i) { i.TableName = "art"; i.FieldName = "preis"; }),
        input([](TTesterInput& i) { i.TableName = "lager"; }),
        input([](TTesterInput& i) { i.TableName = "auftrag"; i.Dbrid = "1"; }),
        input([](TTesterInput& i) { i.TableName = "auftrag"; i.Dbrid = "2"; }),
        input([](TTesterInput& i) { i.ActionName = "Preise.Aendern"; }),
        input([](TTesterInput& i) { i.ReportID = "5"; }),
        input([](TTesterInput& i) { i.DokType = "RE"; i.DokID = "x"; i.DokSeal = "Geprüft"; }),
    };

    for (const QString& login : {tina, tom, ute, sam}) {
        SCOPED_TRACE(login.toStdString());
        // The tester's answers, computed in the administrator's session.
        dm = ConnectTestSession(db);
        // The rights of the current user are kept between calls. They have to be dropped after the
        // change of session, or the check of the login name further down would still see the user
        // of the round before.
        ResetCurrentUser();
        TUserRights tested;
        const QString name = LoadTesterLogin(tested, login);
        EXPECT_EQ(name, login == tina ? QStringLiteral("Tina Tester") : QString());
        // The results are stored per input, each an array indexed by section, because the
        // comparison runs only after the session has been changed to the login.
        QList<std::array<TTesterSectionResult, kTesterSections>> shown;
        for (const TTesterInput& in : inputs)
            shown << EvaluateTester(tested, in);
        // The session of the administrator stays as it was.
        EXPECT_EQ(CurrentRights().FLoginName(), TestDatabase::user());

        // The login's own session answers the same.
        ConnectAs(login);
        TUserRights& own = CurrentRights();
        // If the connection had not changed, the administrator's answers would be compared with
        // themselves or fail without a clear reason, so the test stops here.
        ASSERT_EQ(own.FLoginName(), login);
        for (int i = 0; i < inputs.size(); ++i) {
            const TTesterInput& in = inputs[i];
            const auto expect = [](bool allowed) { return allowed ? kPanelGreen : kPanelRed; };
            const auto& r = shown[i];
            // Panels holds the action numbers of the section, so the same number selects the
            // colour and, after the cast, the action to ask for. A section that was not evaluated
            // has to be grey whatever the login's rights are. The loops below follow the same
            // pattern.
            for (int a : r[tsGUI].Panels)
                EXPECT_EQ(r[tsGUI].ColourOf(a), !r[tsGUI].Evaluated ? kPanelGrey
                                                   : expect(own.CanDoGUIAction(in.FormName, in.ComponentName, TIntActionType(a))));
            for (int a : r[tsTable].Panels)
                EXPECT_EQ(r[tsTable].ColourOf(a),
                          !r[tsTable].Evaluated ? kPanelGrey : expect(own.CanDoTableAction(in.TableName, TIntActionType(a))));
            for (int a : r[tsField].Panels)
                EXPECT_EQ(r[tsField].ColourOf(a), !r[tsField].Evaluated
                                                      ? kPanelGrey
                                                      : expect(own.CanDoFieldAction(in.TableName, in.FieldName, TIntActionType(a))));
            // The row id goes through NumericInput(), as text typed into the tester does. An input
            // with a table but no row id is therefore asked about row -1.
            for (int a : r[tsDataRow].Panels)
                EXPECT_EQ(r[tsDataRow].ColourOf(a),
                          !r[tsDataRow].Evaluated ? kPanelGrey
                                                  : expect(own.CanDoDataRowAction(in.TableName, NumericInput(in.Dbrid), TIntActionType(a))));
            // Actions have a single panel instead of one per action type, so there is no loop
            // here.
            EXPECT_EQ(r[tsAction].ColourOf(kPanelN),
                      !r[tsAction].Evaluated ? kPanelGrey : expect(own.CanDoActionAction(in.ActionName, false, false)));
            for (int a : r[tsReport].Panels)
                EXPECT_EQ(r[tsReport].ColourOf(a),
                          !r[tsReport].Evaluated ? kPanelGrey : expect(own.CanDoReportAction(NumericInput(in.ReportID), TIntActionType(a))));
            for (int a : r[tsDMSFile].Panels)
                EXPECT_EQ(r[tsDMSFile].ColourOf(a),
                          !r[tsDMSFile].Evaluated ? kPanelGrey
                                                  : expect(own.CanDoDMSFileAction(in.DokType, NumericInput(in.DokID), TIntActionType(a))));
            for (int a : r[tsDMSStamp].Panels)
                EXPECT_EQ(r[tsDMSStamp].ColourOf(a),
                          !r[tsDMSStamp].Evaluated
                              ? kPanelGrey
                              : expect(own.CanDoDMSStampAction(in.DokType, in.DokSeal, login, NumericInput(in.DokID), TIntActionType(a))));
        }
        // The login's session ends and its rights are dropped, so the next round starts without
        // anything left over from this login.
        other.reset();
        ResetCurrentUser();
    }
    dm = ConnectTestSession(db);

    // Spot checks that the cases differ where they should.
    TUserRights r;
    // The same object is loaded for one login after the other. Each load has to replace the rights
    // of the login before it, or ute would still hold what tom was given.
    LoadTesterLogin(r, tom);
    auto res = EvaluateTester(r, inputs[3]);
    EXPECT_EQ(res[tsDataRow].ColourOf(atRead), kPanelGreen); // his own order
    res = EvaluateTester(r, inputs[4]);
    EXPECT_EQ(res[tsDataRow].ColourOf(atRead), kPanelRed); // condition not met
    // Rule 5 allows 99 = 64 + 32 + 2 + 1 on the whole form, and rule 4 forbids 64 on the button.
    // Tom gets both by inheritance, rule 5 from role 10 and rule 4 from role 1. The ban holds
    // although the permission sits on a role nearer to him, and the other bits stay allowed.
    res = EvaluateTester(r, inputs[0]);
    EXPECT_EQ(res[tsGUI].ColourOf(atExport), kPanelRed); // forbidden wins
    EXPECT_EQ(res[tsGUI].ColourOf(atRead), kPanelGreen);
    EXPECT_EQ(res[tsTable].ColourOf(atRead), kPanelGrey); // no table typed
    LoadTesterLogin(r, ute);
    EXPECT_EQ(EvaluateTester(r, inputs[2])[tsTable].ColourOf(atRead), kPanelGreen); // inactive rule: free
    // The contrast to the line above: for this action an active rule exists, held by role 11. Ute
    // holds only role 1, so a protected object without a permission is refused.
    EXPECT_EQ(EvaluateTester(r, inputs[5])[tsAction].ColourOf(kPanelN), kPanelRed);
    LoadTesterLogin(r, sam);
    // Sam has no row in userroles at all. The green panel comes from being a superuser, not from a
    // role.
    EXPECT_EQ(EvaluateTester(r, inputs[5])[tsAction].ColourOf(kPanelN), kPanelGreen);
}

TEST_F(RolesTest, TesterSectionsAndRoleIds)
{
    db.exec(QString::fromUtf8(kSetup));
    TUserRights r;
    EXPECT_EQ(LoadTesterRoleID(r, QStringLiteral("11")), "Verkauf Leitung");
    // Role 11 itself holds only rule 2 with the value 8. Reading comes from rule 1 with the value
    // 3 = 2 + 1 on role 10, so this also proves that loading by role id follows the parents.
    EXPECT_TRUE(EvaluateTester(r, [] { TTesterInput i; i.TableName = "art"; return i; }())[tsTable].ColourOf(atRead) == kPanelGreen);
    // Not a number: role -1, which holds nothing.
    EXPECT_EQ(LoadTesterRoleID(r, QStringLiteral("abc")), "");
    // Loading counts as done even though no such role exists. The tester then shows red for "art",
    // which has rules that role -1 does not hold, instead of staying without an answer.
    EXPECT_TRUE(r.Loaded());
    EXPECT_EQ(EvaluateTester(r, [] { TTesterInput i; i.TableName = "art"; return i; }())[tsTable].ColourOf(atRead), kPanelRed);
    EXPECT_EQ(NumericInput(QStringLiteral("abc")), -1);
    EXPECT_EQ(NumericInput(QString()), -1);
    // The value is above the 32-bit limit of 2147483647, so the conversion has to be done in 64
    // bits.
    EXPECT_EQ(NumericInput(QStringLiteral("9000000000")), 9000000000LL);

    struct Case {
        TTesterInput in;
        // The complete list for the input: a section that is missing here must stay grey, which
        // the loop checks too.
        QList<TTesterSection> evaluated;
    };
    auto in = [](auto fill) {
        TTesterInput i;
        fill(i);
        return i;
    };
    // A table name switches on the table and the data row; a field name counts only together with
    // a table, and a row id alone does nothing. A document type switches on both document
    // sections, a seal alone only the stamp, and a document id alone neither. The report id "x" is
    // no number but still switches its section on.
    const Case cases[] = {
        {in([](TTesterInput& i) { i.FieldName = "f"; i.Dbrid = "3"; }), {}},
        {in([](TTesterInput& i) { i.TableName = "t"; }), {tsTable, tsDataRow}},
        {in([](TTesterInput& i) { i.TableName = "t"; i.FieldName = "f"; }), {tsTable, tsField, tsDataRow}},
        {in([](TTesterInput& i) { i.DokID = "4"; }), {}},
        {in([](TTesterInput& i) { i.DokSeal = "S"; }), {tsDMSStamp}},
        {in([](TTesterInput& i) { i.DokType = "RE"; }), {tsDMSFile, tsDMSStamp}},
        {in([](TTesterInput& i) { i.FormName = "F"; i.ReportID = "x"; i.ActionName = "A"; }), {tsGUI, tsAction, tsReport}},
    };
    for (const Case& c : cases) {
        const auto res = EvaluateTester(r, c.in);
        for (int s = 0; s < kTesterSections; ++s) {
            const bool on = c.evaluated.contains(TTesterSection(s));
            EXPECT_EQ(res[size_t(s)].Evaluated, on) << s;
            // The comparison works in both directions: an evaluated section may have no grey
            // panel, and one that was not evaluated may have no other colour. Whether a panel is
            // red or green does not matter here.
            for (int a : res[size_t(s)].Panels)
                EXPECT_EQ(res[size_t(s)].ColourOf(a) == kPanelGrey, !on) << s << " " << a;
        }
    }
    // Even an empty input returns the panels of each section, so the form can lay them out before
    // anything is typed. The numbers are action numbers and need not be consecutive: the table has
    // no 4.
    const auto res = EvaluateTester(r, {});
    EXPECT_EQ(res[tsTable].Panels, (QList<int>{0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(res[tsDMSStamp].Panels, (QList<int>{2, 3}));
    EXPECT_EQ(res[tsAction].Panels, (QList<int>{kPanelN}));
    EXPECT_EQ(res[tsGUI].Caption, "Oberflächenregel");
}

// ---------------------------------------------------------------- repairs

TEST_F(RolesTest, SyncUserRolesAsksAndKeepsServiceLogins)
{
    // This login exists on the server but gets no entry in llv below. It stands for a login that
    // belongs to no person and whose own role must survive the sync.
    const QString svc = CreateRole(QStringLiteral("svc"), QStringLiteral("LOGIN"));
    const QString a = Prefix() + QStringLiteral("a");
    const QString b = Prefix() + QStringLiteral("b");
    const QString c = Prefix() + QStringLiteral("c");
    // Name a is in llv in capitals and has a role in its original spelling, b is only in llv, and
    // c has a role but neither an llv entry nor a login. lro_shared = false marks the roles as own
    // roles.
    db.exec(QStringLiteral("INSERT INTO llv (ll_minr, ll_db_usename) VALUES (1, %1), (2, %2);"
                           "INSERT INTO loginrole (lro_bez, lro_shared) VALUES (%3, false), (%4, false), (%5, false);")
                .arg(Lit(a.toUpper()), Lit(b), Lit(a), Lit(c), Lit(svc)));
    TQorDatabase& qdb = DM1->GetQorDatabase();
    // Computing the plan writes nothing. It pairs a with its role in spite of the different case,
    // leaves out the service login, and so comes to one role to create and one to delete.
    const TSyncPlan plan = SyncUserRolesPlan(qdb);
    EXPECT_EQ(plan.Create, QStringList{b});
    EXPECT_EQ(plan.Delete, QStringList{c});

    const QString own = QStringLiteral("SELECT string_agg(lro_bez, ',' ORDER BY lro_bez) FROM loginrole WHERE NOT lro_shared");
    // With the answer No the function returns false after asking, and the own roles stay as they
    // were, including the one planned for deletion.
    answers.Then(mrNo);
    EXPECT_FALSE(SyncUserRoles(qdb));
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains(QStringLiteral("1 eigene Benutzerrollen werden angelegt und 1 gelöscht")))
        << answers.shown[0].Text.toStdString();
    EXPECT_EQ(db.scalar(own).toString(), QStringList({a, c, svc}).join(u','));

    answers.Then(mrYes);
    EXPECT_TRUE(SyncUserRoles(qdb));
    EXPECT_EQ(db.scalar(own).toString(), QStringList({a, b, svc}).join(u','));
    // And the default roles: every own role is held by its login with role 1.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles WHERE lower(uro_db_usename) = lower(%1)").arg(Lit(b))), 2);
    // The service login has no llv entry and still receives role 1, because the default roles
    // depend on the login and its own role.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles WHERE uro_db_usename = %1 AND uro_lro_id = 1").arg(Lit(svc))), 1);
}

TEST_F(RolesTest, DefaultRolesAndDatabaseRolesRepairs)
{
    const QString login = CreateRole(QStringLiteral("gina"), QStringLiteral("LOGIN"));
    const QString group = CreateRole(QStringLiteral("grp"));
    // Q() quotes the names as identifiers for GRANT, Lit() as text values for the INSERT. The
    // login already holds role 1, so the repair has to add only the own role without doubling the
    // existing row.
    db.exec(QStringLiteral("GRANT %1 TO %2; INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES (%3, 1)")
                .arg(Q(group), Q(login), Lit(login)));
    TQorDatabase& qdb = DM1->GetQorDatabase();
    RepairDefaultUserRoles(qdb);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM loginrole WHERE NOT lro_shared AND lro_bez = %1").arg(Lit(login))), 1);
    RepairDefaultUserRoles(qdb); // twice is once
    // Two rows, role 1 from the setup and the own role from the first run. The second run has
    // added none.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles WHERE uro_db_usename = %1").arg(Lit(login))), 2);

    RepairDatabaseRoles(qdb, QString()); // nothing without a login
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM loginrole WHERE lro_isdbgroup")), 0);
    // The login's membership in the server group is carried over to the application's tables: a
    // role with the group's name, marked by lro_isdbgroup, is created and assigned to the login.
    RepairDatabaseRoles(qdb, login);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM userroles JOIN loginrole ON lro_id = uro_lro_id "
                                      "WHERE lro_isdbgroup AND lro_bez = %1 AND uro_db_usename = %2")
                           .arg(Lit(group), Lit(login))),
              1);

    answers.Then(mrOk);
    ShowRepairOk();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "OK");
    EXPECT_EQ(answers.shown[0].Caption, "TAVRIN ERP");
}
