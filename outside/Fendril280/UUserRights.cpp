/*
 * Decides whether a login may act on a table, field, record, form, document, stamp, report or
 * named action, and edits the rules and roles behind those decisions. TUserRights loads all active
 * rules as a catalog plus those held through roles; its CanDo methods pass their arguments to
 * Evaluate, which queries the database for rules with a condition. CurrentUser and CurrentRights
 * share one lazily loaded pair tied to the present connection. TRules and TUserRoles list and
 * change the stored rules and roles, asking CurrentRights for administrator status before a
 * change. Rights must be loaded first, since an unloaded object refuses.
 */
#include "outside/Fendril280/UUserRights.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/db/PgSqlText.h"

#include <QPointer>
#include <QRegularExpression>
#include <array>

namespace {

// Fixed properties of one rule type. In actions, bit n belongs to the action with value n and to
// entry n of kActionNames: 0x03 for FIELD means bit 0 (Lesen) and bit 1 (Schreiben).
struct RuleTypeInfo {
    const char* dbString;
    const char* displayName;
    quint8 actions;
    const char* objectName;
    const char* subobjectName;
    int objectState;
    int subobjectState;
    const char* conditionVars;
    const char* onlyOwnCondition;
};

// One row per TIntRuleType, in enumeration order.
const std::array<RuleTypeInfo, 9> kRuleTypes = {{
    {"TABLE", "Tabellenregel", 0x6F, "Tabelle", "", 2, 0, ":login, :minr", ""},
    {"FIELD", "Feldregel", 0x03, "Tabelle", "Feld", 2, 2, ":login, :minr", ""},
    {"DATAROW", "Datensatzregel", 0x0B, "Tabelle", "dbrid", 2, 1,
     ":login, :minr und die Spalten der Tabelle", "insert_by = :login"},
    {"GUI", "Oberflächenregel", 0x63, "Formular", "Komponente", 2, 1, ":login, :minr", ""},
    {"DMSFILE", "Dateiregel", 0x7F, "Dokumenttyp", "Dokument-ID", 2, 1,
     ":login, :minr und die Spalten von picndoku", "insert_by = :login"},
    {"DMSSTAMP", "Stempelregel", 0x0C, "Dokumenttyp", "Stempel", 1, 1,
     ":login, :minr und die Spalten von picndoku", "insert_by = :login"},
    {"REPORT", "Reportregel", 0x2F, "Report-ID", "", 2, 0, ":login, :minr", ""},
    {"ACTION", "Actionregel", UUserRights::NoActionsMask, "Action", "", 2, 0, ":login, :minr", ""},
    {"FOLDER", "Ordner", UUserRights::NoActionsMask, "", "", 0, 0, "", ""},
}};

// Indexed by the numeric value of TIntActionType, so the order must match both that enumeration
// and the bits stored in ru_action.
const std::array<const char*, 8> kActionNames = {
    "Lesen", "Schreiben", "Anfügen", "Löschen", "Kommentieren", "Drucken", "Exportieren", "Ausführen"};

// Gate for lookups by enumeration value. The value is used directly as an index, so one outside
// the table raises EConvertError instead of reading past the array.
const RuleTypeInfo& info(TIntRuleType type)
{
    const int i = int(type);
    if (i < 0 || i >= int(kRuleTypes.size()))
        throw EConvertError(QStringLiteral("Unbekannter Regeltyp %1").arg(i));
    return kRuleTypes[size_t(i)];
}

// True for types whose rules carry no choice of actions. Evaluate then ignores a rule's action
// bits, and SelectPart shows an empty action list.
bool masksNothing(quint8 mask)
{
    return mask == 0 || mask == UUserRights::NoActionsMask;
}

// The connection is fetched anew for each use and not stored, so a changed DM1 takes effect at
// once; without one the caller gets an exception.
TQorDatabase& session()
{
    if (!DM1)
        throw EDatabaseError(QStringLiteral("Benutzerrechte: keine Datenbankverbindung"));
    return DM1->GetQorDatabase();
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------- rule-type routines

namespace UUserRights {

void GetAllRuleTypeNames(QStringList& names)
{
    names.clear();
    for (const RuleTypeInfo& t : kRuleTypes)
        names << QString::fromUtf8(t.displayName);
}

QString GetRuleTypeDisplayName(TIntRuleType type)
{
    return QString::fromUtf8(info(type).displayName);
}

QString GetRuleTypeDisplayName(TIntRuleType type, TIntActionType action)
{
    const int a = int(action);
    if (a < 0 || a >= int(kActionNames.size()))
        throw EConvertError(QStringLiteral("Unbekannte Aktion %1").arg(a));
    if (type == rtAction && action == atExecute)
        return QStringLiteral("Ausführen");
    return QString::fromUtf8(kActionNames[size_t(a)]);
}

quint8 GetRuleTypeActions(TIntRuleType type)
{
    return info(type).actions;
}

QString GetRuleTypeObjectName(TIntRuleType type)
{
    return QString::fromUtf8(info(type).objectName);
}

QString GetRuleTypeSubobjectName(TIntRuleType type)
{
    return QString::fromUtf8(info(type).subobjectName);
}

int GetRuleTypeObjectState(TIntRuleType type)
{
    return info(type).objectState;
}

int GetRuleTypeSubobjectState(TIntRuleType type)
{
    return info(type).subobjectState;
}

QString GetRuleTypeConditionVars(TIntRuleType type)
{
    return QString::fromUtf8(info(type).conditionVars);
}

QString GetOnlyOnceCondition(TIntRuleType type)
{
    return QString::fromUtf8(info(type).onlyOwnCondition);
}

QString RuleTypeToDBString(TIntRuleType type)
{
    return QString::fromLatin1(info(type).dbString);
}

// The position of the matching row is the enumeration value, which is why kRuleTypes must keep its
// order. Case and outer blanks are ignored: " field " matches row 1 and gives rtField. Unknown
// text raises EConvertError, which ReadRules catches for each row.
TIntRuleType DBStringToRuleType(const QString& text)
{
    const QString wanted = text.trimmed();
    for (size_t i = 0; i < kRuleTypes.size(); ++i)
        if (sameText(wanted, QString::fromLatin1(kRuleTypes[i].dbString)))
            return TIntRuleType(i);
    throw EConvertError(QStringLiteral("Unbekannter Regeltyp \"%1\"").arg(text));
}

} // namespace UUserRights

// ---------------------------------------------------------------- TUser

TUser::TUser(QObject* owner)
    : QObject(owner)
{
}

void TUser::Load()
{
    // In PostgreSQL session_user stays the login that connected, even after SET ROLE, so the
    // identity does not shift with a temporary role.
    m_login = session().LoadStr(QStringLiteral("SELECT session_user::text"));
    m_mitNr = 0;
    m_kurzname.clear();
    m_name.clear();
    // The result is not needed: for a login without an entry the number stays 0 and both names
    // stay empty.
    GetDBLoginInfo(m_login, m_mitNr, m_kurzname, m_name);
}

// The outputs are cleared before anything else, so after false they hold 0 and empty texts and not
// a previous login's data. Blank logins return without a query.
bool TUser::GetDBLoginInfo(const QString& login, int& mitNr, QString& kurzname, QString& name)
{
    mitNr = 0;
    kurzname.clear();
    name.clear();
    if (login.trimmed().isEmpty())
        return false;
    // If a login has several entries, the ordering makes the lowest ll_minr win, so repeated calls
    // give the same person.
    const TPgResult r = session().Select(
        QStringLiteral("SELECT ll_minr, ll_ad_krz, nameAufloesen(ll_db_usename)::text FROM llv "
                       "WHERE lower(ll_db_usename) = lower(:login) ORDER BY ll_minr LIMIT 1"),
        {login.trimmed()});
    if (r.RowCount() == 0)
        return false;
    mitNr = r.Value(0, 0).toInt();
    kurzname = r.Text(0, 1);
    name = r.Text(0, 2);
    return true;
}

// ---------------------------------------------------------------- TUserRights

TUserRights::TUserRights(QObject* owner)
    : QObject(owner)
{
}

// Turns rows into rules by column position. The query must therefore deliver the seven columns of
// kRuleColumns in exactly that order.
std::vector<TUserRights::Rule> TUserRights::ReadRules(const QString& sql, const QVariantList& params)
{
    const TPgResult r = session().Select(sql, params);
    std::vector<Rule> rules;
    rules.reserve(size_t(r.RowCount()));
    for (int i = 0; i < r.RowCount(); ++i) {
        Rule rule;
        rule.id = r.Value(i, 0).toInt();
        // One row with an unknown type must not keep all other rights from loading, so it is
        // logged and left out.
        try {
            rule.type = UUserRights::DBStringToRuleType(r.Text(i, 1));
        } catch (const EConvertError& e) {
            TDM1::LogEvent(QStringLiteral("TUserRights: Regel %1 übergangen").arg(rule.id), e);
            continue;
        }
        rule.object = r.Text(i, 2).trimmed();
        rule.subobject = r.Text(i, 3).trimmed();
        rule.actions = quint8(r.Value(i, 4).toInt());
        rule.condition = r.Text(i, 5).trimmed();
        rule.forbidden = r.Value(i, 6).toBool();
        rules.push_back(std::move(rule));
    }
    return rules;
}

namespace {
// Shared by the catalog and both held-rule queries, so ReadRules can rely on one column order.
// DISTINCT collapses a rule that reaches the login through several roles into one row.
const char* const kRuleColumns =
    "SELECT DISTINCT ru_id, ru_type, ru_object, ru_subobject, ru_action, ru_condition, ru_forbidden FROM rules ";
}

// Reads active rules no matter who holds them. Evaluate needs this to tell an object without rules
// from one whose rules this login does not hold.
void TUserRights::LoadCatalog()
{
    m_catalog = ReadRules(QString::fromLatin1(kRuleColumns) + QStringLiteral("WHERE ru_isactive"), {});
}

// Sets three independent flags from one row of pg_roles. pg_has_role raises an error for an
// unknown role name, hence the EXISTS test beside it. The recursive part climbs from role to role
// and records the path, so a role already visited is not entered again.
void TUserRights::LoadAdminFlags(const QString& login)
{
    const TPgResult r = session().Select(
        QStringLiteral("SELECT rolsuper, rolsuper OR (EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'SYS.Administratoren') "
                       "AND pg_has_role(oid, 'SYS.Administratoren', 'MEMBER')), "
                       // Membership itself, not the superuser's implied one.
                       "EXISTS (WITH RECURSIVE up(g, path) AS (SELECT m.roleid, ARRAY[pg_roles.oid, m.roleid] "
                       "FROM pg_auth_members m WHERE m.member = pg_roles.oid UNION ALL SELECT m.roleid, u.path || m.roleid "
                       "FROM up u JOIN pg_auth_members m ON m.member = u.g WHERE NOT m.roleid = ANY (u.path)) "
                       "SELECT 1 FROM up JOIN pg_roles t ON t.oid = up.g WHERE t.rolname = 'SYS.Personaldaten') "
                       "FROM pg_roles WHERE lower(rolname) = lower(:login) LIMIT 1"),
        {login});
    // A login without a row in pg_roles ends up with all three flags false.
    m_superAdmin = r.RowCount() > 0 && r.Value(0, 0).toBool();
    m_adminUser = r.RowCount() > 0 && r.Value(0, 1).toBool();
    m_personaldaten = r.RowCount() > 0 && r.Value(0, 2).toBool();
}

// Replaces whatever was loaded with the rules of one login, including those its roles pass on
// through GetRolesByLogin.
void TUserRights::LoadRights(const QString& login)
{
    UnloadRights();
    m_login = login.trimmed();
    LoadCatalog();
    m_held = ReadRules(QString::fromLatin1(kRuleColumns)
                           + QStringLiteral("JOIN rolepermissions ON rp_ru_id = ru_id "
                                            "JOIN GetRolesByLogin(:login) g ON g._lro_id = rp_lro_id WHERE ru_isactive"),
                       {m_login});
    LoadAdminFlags(m_login);
    QString krz;
    QString name;
    TUser::GetDBLoginInfo(m_login, m_mitNr, krz, name);
    // Set last on purpose: if a query above throws, the object stays unloaded and Evaluate refuses
    // everything instead of judging by half the rules.
    m_loaded = true;
}

// Loads the rights of a role as if it were a login, for the role and the tree GetRoleTreeByRoleID
// returns. The administrator flags stay false and the number stays 0 after UnloadRights, so the
// answers rest on the rules alone. In conditions, :login then stands for the role's name.
void TUserRights::LoadRightsByID(int roleId)
{
    UnloadRights();
    m_login = session().LoadStr(QStringLiteral("SELECT lro_bez FROM loginrole WHERE lro_id = :id"), {roleId});
    LoadCatalog();
    m_held = ReadRules(QString::fromLatin1(kRuleColumns)
                           + QStringLiteral("JOIN rolepermissions ON rp_ru_id = ru_id "
                                            "JOIN GetRoleTreeByRoleID(:id) g ON g._lro_id = rp_lro_id WHERE ru_isactive"),
                       {roleId});
    m_loaded = true;
}

// Both load methods start here, so nothing from the previous login can mix with the next one's
// rules.
void TUserRights::UnloadRights()
{
    m_loaded = false;
    m_login.clear();
    m_mitNr = 0;
    m_adminUser = false;
    m_superAdmin = false;
    m_personaldaten = false;
    m_held.clear();
    m_catalog.clear();
}

namespace {
// Declared ahead because the definition needs the session record further down.
bool IsCurrentRights(const TUserRights* rights);
}

// Switches administrator mode. Turning it on requires an administrator login; turning it off
// succeeds for anyone. A refusal leaves the mode as it was.
bool TUserRights::DoAdmin(bool on, bool raiseError)
{
    if (on && !m_adminUser) {
        if (raiseError)
            DoAcceesError();
        return false;
    }
    const bool changed = m_isAdmin != on;
    m_isAdmin = on;
    // Only the rights object of the running session may change the application-wide flag; one
    // loaded to inspect another login keeps the change to itself. The flag is written on each
    // successful call, whereas OnIsAdmin fires only when this object's mode really changed.
    if (IsCurrentRights(this) && DM1) {
        DM1->FIsAdmin = on;
        if (changed)
            QorDM_Gorvath()->OnIsAdmin.Call(nullptr, on ? TQorDM_Gorvath::IsAdminOn : TQorDM_Gorvath::IsAdminOff);
    }
    return true;
}

bool TUserRights::AdminCheck(bool raiseError) const
{
    return Answer(m_isAdmin || m_adminUser, raiseError);
}

bool TUserRights::SuperAdminCheck(bool raiseError) const
{
    return Answer(m_superAdmin, raiseError);
}

void TUserRights::DoAcceesError() const
{
    throw EUserRights(TavrinCommon::makeText(17180, QStringLiteral("Zugriff verweigert. (Benutzerrechte)")));
}

// Common exit of the checks: with raiseError a refusal becomes an EUserRights exception, without
// it a plain false. Permission is returned the same way in both cases.
bool TUserRights::Answer(bool allowed, bool raiseError) const
{
    if (!allowed && raiseError)
        DoAcceesError();
    return allowed;
}

// Tells whether a rule applies to the given record, by asking the server if the record exists and
// satisfies the rule's condition. A rule without a condition applies at once, with no query.
bool TUserRights::ConditionHolds(const Rule& rule, const Record& record) const
{
    if (rule.condition.isEmpty())
        return true;
    // A condition is a statement about a record. Questions asked without one, such as those for
    // tables or forms, therefore never meet a conditional rule.
    if (record.table.isEmpty() || record.key < 0)
        return false;
    TQorDatabase& db = session();
    TQorConnection& c = db.Connection();
    // The condition is administrator-written SQL over the record. :login and :minr are
    // written in as literals where they stand as parameters (never inside the condition's
    // own string literals or comments). It runs read-only on every path, so it gives the
    // same answer inside and outside a caller's transaction and can change nothing, not
    // even a sequence: in a read-only transaction of its own that is rolled back, or
    // inside the caller's transaction under a savepoint that is made read-only for the
    // condition's duration and rolled back afterwards.
    const QString condition = PgSqlText::InlineParams(rule.condition, [&](int index) {
                                  const QString name = PgSqlText::ParamNames(rule.condition).value(index);
                                  if (name.compare(QLatin1String("login"), Qt::CaseInsensitive) == 0)
                                      return db.EscapeString(m_login);
                                  if (name.compare(QLatin1String("minr"), Qt::CaseInsensitive) == 0)
                                      return QString::number(m_mitNr);
                                  return QString(u':' + name); // unknown: left for the server to refuse
                              }).text;
    // The condition is inserted by the last arg() call because it may itself contain percent
    // signs, as in LIKE '%3'; an earlier insertion would let later calls replace them. Its
    // parentheses keep an OR inside the condition from bypassing the key comparison. For key 7 the
    // filter reads: key field = 7 AND (condition).
    const QString sql = QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 = %3 AND (%4))")
                            .arg(db.EscapeName(record.table), db.EscapeName(record.keyField))
                            .arg(record.key)
                            .arg(condition);
    TPgConnectionLock guard(c);
    // Remembered before the first statement, because BEGIN changes the state and the cleanup must
    // match what was opened here.
    const bool own = !c.InTransaction();
    bool holds = false;
    try {
        if (own) {
            c.ExecuteRaw(QStringLiteral("BEGIN TRANSACTION READ ONLY"));
        } else {
            c.ExecuteRaw(QStringLiteral("SAVEPOINT fendril_rule"));
            c.ExecuteRaw(QStringLiteral("SET LOCAL transaction_read_only = on"));
        }
        // Errors of the condition are caught inside, so that the rollback below still runs.
        // PostgreSQL rejects further statements in a failed transaction, and without the rollback
        // the caller's own work could not go on.
        try {
            // A slow condition must not block the check: past the limit the rule is not met.
            c.ExecuteRaw(QStringLiteral("SET LOCAL statement_timeout = %1").arg(std::max(1, ConditionTimeoutMs)));
            holds = c.ExecuteRaw(sql).Value(0, 0).toBool();
        } catch (const Exception& e) {
            // 57014 is PostgreSQL's code for a cancelled statement, which is what an exceeded
            // statement_timeout reports. It only selects the log text; other errors also make the
            // condition count as not met.
            const auto* pg = dynamic_cast<const EPgError*>(&e);
            TDM1::LogEvent(pg && pg->ErrorCode() == QLatin1String("57014")
                               ? QStringLiteral("TUserRights: Bedingung der Regel %1 überschreitet das Zeitlimit von %2 ms, "
                                                "die Regel gilt als nicht erfüllt")
                                     .arg(rule.id)
                                     .arg(ConditionTimeoutMs)
                               : QStringLiteral("TUserRights: Bedingung der Regel %1 nicht auswertbar").arg(rule.id),
                           e);
            holds = false;
        }
        if (own) {
            c.ExecuteRaw(QStringLiteral("ROLLBACK"));
        } else {
            // Rolling back to the savepoint also ends the read-only setting.
            c.ExecuteRaw(QStringLiteral("ROLLBACK TO SAVEPOINT fendril_rule"));
            c.ExecuteRaw(QStringLiteral("RELEASE SAVEPOINT fendril_rule"));
        }
    } catch (const EPgError& e) {
        // Reached when opening or rolling back the transaction or savepoint fails. The rule then
        // counts as not met, even if the condition had returned true.
        TDM1::LogEvent(QStringLiteral("TUserRights: Bedingung der Regel %1").arg(rule.id), e);
        return false;
    }
    return holds;
}

// Read for each condition, so a new value applies from the next check on.
int TUserRights::ConditionTimeoutMs = 5000;

// The decision behind all CanDo methods. A superuser passes at once. Otherwise the catalog settles
// whether the object is under rules at all, and then the held rules decide. An empty object or
// subobject in a rule stands for every one.
bool TUserRights::Evaluate(TIntRuleType type, const QString& object, const QString& subobject,
                           TIntActionType action, const Record& record, bool allowIfFree)
{
    // Without loaded rights nobody may do anything.
    if (!m_loaded)
        return false;
    if (m_superAdmin)
        return true;
    // For types without selectable actions matches skips the bit test. Otherwise action value 1
    // tests bit 1: a rule with actions 3 matches, one with actions 1 does not.
    const quint8 typeMask = UUserRights::GetRuleTypeActions(type);
    const auto matches = [&](const Rule& r) {
        if (r.type != type)
            return false;
        if (!r.object.isEmpty() && !sameText(r.object, object.trimmed()))
            return false;
        if (!r.subobject.isEmpty() && !sameText(r.subobject, subobject.trimmed()))
            return false;
        return masksNothing(typeMask) || (r.actions & (1u << unsigned(action))) != 0;
    };
    // Leaves out the action bits and the condition. A catalog rule that names only Lesen for a
    // table thus brings the whole table under rules, and Schreiben then needs a held rule of its
    // own.
    const auto governs = [&](const Rule& r) {
        return r.type == type && (r.object.isEmpty() || sameText(r.object, object.trimmed()))
            && (r.subobject.isEmpty() || sameText(r.subobject, subobject.trimmed()));
    };
    // No active rule covers the object, so the caller's default applies. One TABLE rule with an
    // empty object is enough to end this for every table.
    if (std::none_of(m_catalog.begin(), m_catalog.end(), governs))
        return allowIfFree;
    bool allowed = false;
    // The order of the rules does not matter, since a forbidding rule ends the loop and permission
    // is given only after all were seen. Holding a grant for all tables and a prohibition for one,
    // the login is refused on that one and admitted elsewhere. The cheap match runs before the
    // condition, which costs a query.
    for (const Rule& r : m_held) {
        if (!matches(r) || !ConditionHolds(r, record))
            continue;
        if (r.forbidden)
            return false;
        allowed = true;
    }
    return allowed;
}

// As in the other checks that pass true to Evaluate, a table that no active rule covers is open to
// any login whose rights are loaded.
bool TUserRights::CanDoTableAction(const QString& table, TIntActionType action, bool raiseError)
{
    return Answer(Evaluate(rtTable, table, {}, action, {}, true), raiseError);
}

bool TUserRights::CanDoFieldAction(const QString& table, const QString& field, TIntActionType action, bool raiseError)
{
    return Answer(Evaluate(rtField, table, field, action, {}, true), raiseError);
}

bool TUserRights::CanDoDataRowAction(const QString& table, qint64 dbrid, TIntActionType action, bool raiseError)
{
    // A negative dbrid asks about rows in general: without a record, conditional rules do not
    // apply, and the empty subobject matches only rules that name no row. With 42 the subobject is
    // "42" and conditions are tested on that row. Zero counts as a real key here.
    const Record record{dbrid >= 0 ? table.trimmed() : QString(), QStringLiteral("dbrid"), dbrid};
    return Answer(Evaluate(rtDataRow, table, dbrid >= 0 ? QString::number(dbrid) : QString(), action, record, true),
                  raiseError);
}

bool TUserRights::CanDoGUIAction(const QString& form, const QString& component, TIntActionType action, bool raiseError)
{
    return Answer(Evaluate(rtGUI, form, component, action, {}, true), raiseError);
}

bool TUserRights::CanDoDMSFileAction(const QString& dokType, qint64 dokId, TIntActionType action, bool raiseError)
{
    // Here a real document starts at 1; for 0 or less the question concerns the document type
    // alone, so conditions and rules for single documents do not apply.
    const Record record{dokId > 0 ? QStringLiteral("picndoku") : QString(), QStringLiteral("pd_id"), dokId};
    return Answer(Evaluate(rtDMSFile, dokType, dokId > 0 ? QString::number(dokId) : QString(), action, record, true),
                  raiseError);
}

bool TUserRights::CanDoDMSStampAction(const QString& dokType, const QString& seal, const QString& login, qint64 dokId,
                                      TIntActionType action, bool raiseError)
{
    // The stamp is asked for the rights object's login; another login is not this object's to answer.
    if (!login.trimmed().isEmpty() && !m_login.isEmpty() && !sameText(login.trimmed(), m_login))
        return Answer(false, raiseError);
    // The seal goes in as the subobject, while the document serves only as the record for
    // conditions.
    const Record record{dokId > 0 ? QStringLiteral("picndoku") : QString(), QStringLiteral("pd_id"), dokId};
    return Answer(Evaluate(rtDMSStamp, dokType, seal, action, record, true), raiseError);
}

bool TUserRights::CanDoReportAction(qint64 reportId, TIntActionType action, bool raiseError)
{
    // Rules store the object as text, so the number is compared in its decimal form.
    return Answer(Evaluate(rtReport, QString::number(reportId), {}, action, {}, true), raiseError);
}

// This check lets the caller choose the answer for an action without rules. The type has no
// selectable actions, so atExecute is passed only to fill the parameter.
bool TUserRights::CanDoActionAction(const QString& actionName, bool raiseError, bool allowIfNoRule)
{
    return Answer(Evaluate(rtAction, actionName, {}, atExecute, {}, allowIfNoRule), raiseError);
}

// ---------------------------------------------------------------- current user and rights

namespace {

// The cached pair together with the key it was loaded for: dm, db and user identify the
// connection, user_ and rights are the objects owned here.
struct CurrentSession {
    const TDM1* dm = nullptr;
    QString db;
    QString user;
    std::unique_ptr<TUser> user_;
    std::unique_ptr<TUserRights> rights;
};

CurrentSession& current()
{
    static CurrentSession s;
    return s;
}

// Reloads the pair when the data module, database or user name differs from the stored key. With
// no DM1 the comparison fails each time and yields a fresh, unloaded pair, which refuses every
// CanDo check.
void ensureCurrent()
{
    CurrentSession& s = current();
    const bool same = s.user_ && s.dm == DM1 && DM1 && s.db == DM1->FGetDB() && s.user == DM1->FGetUsername();
    if (same)
        return;
    // Both objects are completed before the cache is touched. If loading throws, the old pair and
    // its key remain, and the next call tries again.
    auto user = std::make_unique<TUser>();
    auto rights = std::make_unique<TUserRights>();
    if (DM1 && DM1->Connected()) {
        user->Load();
        rights->LoadRights(user->GetLoginName());
    }
    s.dm = DM1;
    s.db = DM1 ? DM1->FGetDB() : QString();
    s.user = DM1 ? DM1->FGetUsername() : QString();
    s.user_ = std::move(user);
    s.rights = std::move(rights);
}

// Reads the cache without ensureCurrent, so that asking does not itself trigger a reload and
// replace the object being asked about.
bool IsCurrentRights(const TUserRights* rights)
{
    return rights && current().rights.get() == rights;
}

} // namespace

TUser& CurrentUser()
{
    ensureCurrent();
    return *current().user_;
}

// The reference belongs to the cache and ends with the next reload or ResetCurrentUser, so callers
// should fetch it each time instead of keeping it.
TUserRights& CurrentRights()
{
    ensureCurrent();
    return *current().rights;
}

// Dropping the objects is enough to force a reload on the next access; the stored database and
// user names may stay. References handed out earlier become invalid.
void ResetCurrentUser()
{
    CurrentSession& s = current();
    s.user_.reset();
    s.rights.reset();
    s.dm = nullptr;
}

// ---------------------------------------------------------------- TRules

TRules::TRules(QObject* owner)
    : TQorClass2(owner)
{
    FSetSqlTable(QStringLiteral("rules"));
    _FieldAliasViewTableName = QStringLiteral("rules");
    // Catalog changes are for administrators (the server refuses them to others as well).
    m_query->BeforePost = [](TDataSet&) { CurrentRights().AdminCheck(true); };
    m_query->BeforeDelete = [](TDataSet&) { CurrentRights().AdminCheck(true); };
}

// Builds one CASE over the rule types for each of the two display columns. For FIELD the action
// branch tests ru_action & 1 and ru_action & 2, so a value of 3 shows "Lesen, Schreiben". Names
// are placed between single quotes unchanged, so the tables above must not contain an apostrophe.
QString TRules::SelectPart() const
{
    // Display names of type and actions are computed by the server from the routines above,
    // so that grids can sort and filter by them.
    QString typeCase = QStringLiteral("CASE upper(rules.ru_type)");
    QString actionCase = QStringLiteral("CASE upper(rules.ru_type)");
    for (size_t t = 0; t < kRuleTypes.size(); ++t) {
        const TIntRuleType type = TIntRuleType(t);
        const QString db = QString::fromLatin1(kRuleTypes[t].dbString);
        typeCase += QStringLiteral(" WHEN '%1' THEN '%2'").arg(db, UUserRights::GetRuleTypeDisplayName(type));
        QStringList parts;
        const quint8 mask = kRuleTypes[t].actions;
        if (!masksNothing(mask))
            for (int a = 0; a < 8; ++a)
                if (mask & (1u << a))
                    parts << QStringLiteral("CASE WHEN rules.ru_action & %1 <> 0 THEN '%2' END")
                                 .arg(1u << a)
                                 .arg(UUserRights::GetRuleTypeDisplayName(type, TIntActionType(a)));
        // concat_ws skips NULL, which the inner CASE gives for an unset bit, so no stray commas
        // appear. Types without actions get an empty text instead.
        actionCase += QStringLiteral(" WHEN '%1' THEN %2")
                          .arg(db, parts.isEmpty() ? QStringLiteral("''") : QStringLiteral("concat_ws(', ', ") + parts.join(QStringLiteral(", ")) + u')');
    }
    typeCase += QStringLiteral(" END");
    actionCase += QStringLiteral(" END");
    // The cast cuts off longer text silently. The longest list, the seven names of DMSFILE, takes
    // 70 characters.
    return QStringLiteral("rules.*, p.ru_bez AS parentbez, (%1)::varchar(50) AS ru_typeDisplayName, (%2)::varchar(200) AS ru_actionDisplayName")
        .arg(typeCase, actionCase);
}

void TRules::SearchAll()
{
    BuildSQLImmediatly(SelectPart(), QStringLiteral("rules LEFT JOIN rules p ON p.ru_id = rules.ru_parent"), QString(),
                       QStringLiteral("rules.ru_bez, rules.ru_id"));
    OpenTable(false);
}

void TRules::SearchByRole(int roleId, bool withParentRoles)
{
    // Both variants deliver _lro_id and _ebene, so the query below need not know which is in use.
    // For the single role the level is fixed at 0.
    const QString roles = withParentRoles ? QStringLiteral("GetRoleTreeByRoleID(:lro_id)")
                                          : QStringLiteral("(SELECT CAST(:lro_id AS integer) AS _lro_id, 0 AS _ebene)");
    // One row per rule: the nearest role that holds it.
    BuildSQLImmediatly(
        QStringLiteral("*"),
        QStringLiteral("(SELECT DISTINCT ON (rules.ru_id) %1, g._lro_id AS lro_id "
                       "FROM rules LEFT JOIN rules p ON p.ru_id = rules.ru_parent "
                       "JOIN rolepermissions ON rp_ru_id = rules.ru_id JOIN %2 g ON g._lro_id = rp_lro_id "
                       "ORDER BY rules.ru_id, g._ebene) held")
            .arg(SelectPart(), roles),
        QString(), QStringLiteral("ru_bez, ru_id"));
    // The rows come from a subquery; writes still go to the rule table by its dbrid.
    ParamByName(QStringLiteral("lro_id")).SetValue(roleId);
    OpenTable(false);
}

quint8 TRules::GetActiveActions() const
{
    return quint8(FieldByName(QStringLiteral("ru_action"))->AsInteger());
}

// Changes one bit and leaves the others alone: from 3, switching on the action with value 2 gives
// 7, and switching off value 0 gives 2. The change stays in the edited record until it is posted.
void TRules::SetActiveAction(TIntActionType action, bool on)
{
    if (!FInEdit())
        throw EDatabaseError(QStringLiteral("TRules.SetActiveAction: die Regel ist nicht im Bearbeitungsmodus"));
    quint8 mask = GetActiveActions();
    const quint8 bit = quint8(1u << unsigned(action));
    mask = on ? quint8(mask | bit) : quint8(mask & ~bit);
    FieldByName(QStringLiteral("ru_action"))->SetValue(int(mask));
}

// ---------------------------------------------------------------- TUserRoles

TUserRoles::TUserRoles(QObject* owner)
    : TQorClass2(owner)
{
    FSetSqlTable(QStringLiteral("loginrole"));
    _FieldAliasViewTableName = QStringLiteral("loginrole");
    // Catalog changes are for administrators (the server refuses them to others as well).
    m_query->BeforePost = [](TDataSet&) { CurrentRights().AdminCheck(true); };
    m_query->BeforeDelete = [](TDataSet&) { CurrentRights().AdminCheck(true); };
}

// Without withOwnRoles only roles marked lro_shared are listed. The NULL column ebene gives the
// result the same columns as SearchByLogin.
void TUserRoles::SearchAll(bool withOwnRoles)
{
    BuildSQLImmediatly(QStringLiteral("loginrole.*, p.lro_bez AS parentbez, NULL::integer AS ebene"),
                       QStringLiteral("loginrole LEFT JOIN loginrole p ON p.lro_id = loginrole.lro_parent"),
                       withOwnRoles ? QString() : QStringLiteral("loginrole.lro_shared"),
                       QStringLiteral("loginrole.lro_shared DESC, loginrole.lro_bez"));
    OpenTable(false);
}

void TUserRoles::SearchByLogin(const QString& login, bool withParentRoles, bool onlyShared)
{
    // As in TRules::SearchByRole, both sources share their column names. The direct variant lists
    // only assignments stored in userroles and compares the login without regard to case.
    const QString roles = withParentRoles
        ? QStringLiteral("GetRolesByLogin(:login)")
        : QStringLiteral("(SELECT uro_lro_id AS _lro_id, 0 AS _ebene FROM userroles WHERE lower(uro_db_usename) = lower(:login))");
    BuildSQLImmediatly(QStringLiteral("loginrole.*, p.lro_bez AS parentbez, g._ebene AS ebene"),
                       QStringLiteral("loginrole LEFT JOIN loginrole p ON p.lro_id = loginrole.lro_parent JOIN %1 g ON g._lro_id = loginrole.lro_id").arg(roles),
                       onlyShared ? QStringLiteral("loginrole.lro_shared") : QString(),
                       QStringLiteral("g._ebene DESC, loginrole.lro_bez"));
    ParamByName(QStringLiteral("login")).SetValue(login.trimmed());
    OpenTable(false);
}

// Guards the one-argument AddRule and RemoveRule: with no current row they raise an error instead
// of changing some other role.
int TUserRoles::CurrentRoleId() const
{
    if (IsEmpty(true))
        throw EDatabaseError(QStringLiteral("TUserRoles: keine Rolle ausgewählt"));
    return AsInteger(QStringLiteral("lro_id"));
}

// Writes straight to rolepermissions and so bypasses the BeforePost handler, which is why the
// administrator check is repeated here. Adding a rule the role already has changes nothing. Rights
// already loaded keep their old rules until they are loaded again.
void TUserRoles::AddRule(int roleId, int ruleId)
{
    CurrentRights().AdminCheck(true);
    session().ExecSql(QStringLiteral("INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (:role, :rule) "
                                     "ON CONFLICT (rp_lro_id, rp_ru_id) DO NOTHING"),
                      {roleId, ruleId});
}

void TUserRoles::RemoveRule(int roleId, int ruleId)
{
    CurrentRights().AdminCheck(true);
    session().ExecSql(QStringLiteral("DELETE FROM rolepermissions WHERE rp_lro_id = :role AND rp_ru_id = :rule"),
                      {roleId, ruleId});
}

void TUserRoles::AddRule(int ruleId)
{
    AddRule(CurrentRoleId(), ruleId);
}

void TUserRoles::RemoveRule(int ruleId)
{
    RemoveRule(CurrentRoleId(), ruleId);
}

// The conflict target uses the lower-case login, so assigning a role to "KASSE" when "kasse"
// already has it adds no second row.
void TUserRoles::AddRole(int roleId, const QString& login)
{
    CurrentRights().AdminCheck(true);
    if (login.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("TUserRoles.AddRole: kein Login angegeben"));
    session().ExecSql(QStringLiteral("INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES (:login, :role) "
                                     "ON CONFLICT (lower(uro_db_usename), uro_lro_id) DO NOTHING"),
                      {login.trimmed(), roleId});
}

// Needs administrator status like AddRole, and matches the login regardless of case, so an
// assignment stored in another spelling is removed too.
void TUserRoles::RemoveRole(int roleId, const QString& login)
{
    CurrentRights().AdminCheck(true);
    // Role 1 belongs to every login.
    if (roleId == 1)
        throw EUserRights(QStringLiteral("Die Rolle 1 kann keinem Benutzer entzogen werden."));
    session().ExecSql(QStringLiteral("DELETE FROM userroles WHERE lower(uro_db_usename) = lower(:login) AND uro_lro_id = :role"),
                      {login.trimmed(), roleId});
}
