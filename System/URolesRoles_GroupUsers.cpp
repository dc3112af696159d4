/*
 * Manages PostgreSQL logins, groups and memberships: it creates and drops roles, supplies the
 * queries for the user and group lists, and runs the window that moves roles between a member grid
 * and a candidate grid. In that window Open stores the role and fills both grids through Reload; a
 * button or double click then collects the selected rows, passes them to TakeIn or Remove and
 * loads both grids again. Listed group names carry a leading '~', which must come off before a
 * name goes into a statement. TakeIn and Remove check all rows before the first statement, so a
 * refused row leaves the memberships untouched.
 */
#include "System/URolesRoles_GroupUsers.h"
#include "System/UTransaction.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/core/Exception.h"
#include "platform/db/PgError.h"
#include "platform/db/PgPassword.h"

namespace {

const QString kAdmins = QStringLiteral("SYS.Administratoren");
const QString kPersonal = QStringLiteral("SYS.Personaldaten");
const QString kTavrinUser = QStringLiteral("SYS.Tavrin-User");


// The server cuts longer names to 63 bytes (with a notice only): the role would exist
// under another name than the one typed.
void checkNameLength(const QString& name)
{
    // Counts bytes, not characters: 32 umlauts make 64 bytes in UTF-8 and are refused, although
    // the name has only 32 characters.
    if (name.toUtf8().size() > 63)
        throw EQorException(QStringLiteral("Der Name \"%1\" ist länger als 63 Bytes.").arg(name));
}

// pg_roles holds logins and groups alike, so a new login also collides with a group of the same
// name. The comparison is exact, including case.
bool roleExists(TQorDatabase& db, const QString& name)
{
    return db.LoadBool(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :name)"), {name});
}

// The roles of the tenant of this database: "SYS.MANDANT." and the database name.
QString tenantRole(TQorDatabase& db)
{
    // CreateGroup takes an empty result to mean that this database has no tenant role.
    return db.LoadStr(QStringLiteral("SELECT rolname::text FROM pg_roles WHERE rolname = 'SYS.MANDANT.' || current_database()"));
}

// The list of roles a message names.
QString quotedList(const QStringList& names)
{
    QStringList q;
    for (const QString& n : names)
        q << QStringLiteral("\"%1\"").arg(n);
    return q.join(QStringLiteral(", "));
}


} // namespace

namespace URolesRoles_GroupUsers {

// Takes off one mark only: "~Lager" becomes "Lager", and a name without a mark comes back
// unchanged.
QString StripGroupMark(const QString& name)
{
    return name.startsWith(u'~') ? name.mid(1) : name;
}

// Superadmins, and user administrators who also hold the personnel right, may grant any role.
// Others are refused only names that begin with SYS.Personaldaten, in any case and with or without
// the group mark.
bool GrantAllowed(const TUserRights& rights, const QString& name)
{
    if (rights.GetSuperAdmin() || (rights.GetAdmin_User() && rights.GetPersonaldaten()))
        return true;
    return !StripGroupMark(name).startsWith(kPersonal, Qt::CaseInsensitive);
}

// Finds the text anywhere in the name, so a leading '~' makes no difference and the tenant roles
// of other databases match too.
bool IsTenantRole(const QString& name)
{
    return name.contains(QStringLiteral("SYS.Mandant"), Qt::CaseInsensitive);
}

// Exact comparison with no mark removed, so the caller must pass the bare role name. TakeIn and
// Remove use it to decide whether CREATEROLE has to follow a change of membership.
bool IsCreateRoleGroup(const QString& name)
{
    return name == kAdmins || name == kPersonal;
}

// Returns the bare name of the last role taken in, which the window uses to find the row again, or
// an empty string when there were no rows. The edited role is checked first, then each row;
// refused names are collected so that one message names them all.
QString TakeIn(TQorDatabase& db, const TUserRights& rights, const QString& role, const QList<TMemberRow>& rows)
{
    if (rows.isEmpty())
        return {};
    if (IsTenantRole(role))
        throw EQorException(QStringLiteral("Die Mitglieder der Mandantenrolle \"%1\" werden hier nicht bearbeitet.").arg(role));
    if (!GrantAllowed(rights, role))
        throw EUserRights(QStringLiteral("Keine Berechtigung, Rollen in \"%1\" aufzunehmen.").arg(role));
    QStringList refused;
    for (const TMemberRow& row : rows) {
        const QString name = StripGroupMark(row.RolName);
        if (!GrantAllowed(rights, name) || IsTenantRole(name))
            refused << name;
    }
    if (!refused.isEmpty())
        throw EUserRights(QStringLiteral("Keine Berechtigung für %1; es wurde nichts geändert.").arg(quotedList(refused)));
    QString last;
    SystemTransaction::Run(db, [&] {
        // The direction depends on the row. With role "A" edited, the group row "~B" runs GRANT
        // "B" TO "A", so A becomes a member of B; the login row "c" runs GRANT "A" TO "c". GRANT
        // takes no bound parameters, so the names are put into the text through EscapeName. The
        // trailing "--" part is an SQL comment and must stay at the end of its line.
        for (const TMemberRow& row : rows) {
            const QString name = StripGroupMark(row.RolName);
            if (row.IsGroup)
                db.ExecSql(QStringLiteral("GRANT &group TO &role --RightIsGroup=true"), {},
                           {{QStringLiteral("group"), db.EscapeName(name)}, {QStringLiteral("role"), db.EscapeName(role)}});
            else
                db.ExecSql(QStringLiteral("GRANT &user TO &role --RightIsGroup=false"), {},
                           {{QStringLiteral("user"), db.EscapeName(role)}, {QStringLiteral("role"), db.EscapeName(name)}});
            last = name;
        }
        // Runs after the loop, so the new memberships are already in place when the server
        // function hands out CREATEROLE, and inside the same Run call as the grants.
        if (IsCreateRoleGroup(role))
            db.ExecSql(QStringLiteral("SELECT TSystem.grant__createrole__privileg__to__rolles()"));
    });
    return last;
}

// Mirror of TakeIn, with the same direction for each kind of row: a group row revokes the listed
// group from the edited role, a login row revokes the edited role from the login. Tenant roles
// among the rows stop the whole call before anything is revoked.
QString Remove(TQorDatabase& db, const QString& role, const QList<TMemberRow>& rows)
{
    if (rows.isEmpty())
        return {};
    if (IsTenantRole(role))
        throw EQorException(QStringLiteral("Die Mitglieder der Mandantenrolle \"%1\" werden hier nicht bearbeitet.").arg(role));
    QStringList refused;
    for (const TMemberRow& row : rows) {
        if (IsTenantRole(StripGroupMark(row.RolName)))
            refused << StripGroupMark(row.RolName);
    }
    if (!refused.isEmpty())
        throw EQorException(QStringLiteral("Mandantenrollen werden hier nicht entfernt: %1; es wurde nichts geändert.")
                                .arg(quotedList(refused)));
    QString last;
    SystemTransaction::Run(db, [&] {
        for (const TMemberRow& row : rows) {
            const QString name = StripGroupMark(row.RolName);
            // The revoke must come before the CREATEROLE test below, which asks whether the role
            // is still inside one of the groups and would otherwise still find the old membership.
            // The test also needs rolcanlogin, so group rows never lead to ALTER USER, and
            // superusers are left out.
            if (row.IsGroup)
                db.ExecSql(QStringLiteral("REVOKE &group FROM &role --LeftIsGroup=true"), {},
                           {{QStringLiteral("group"), db.EscapeName(name)}, {QStringLiteral("role"), db.EscapeName(role)}});
            else
                db.ExecSql(QStringLiteral("REVOKE &user FROM &role --LeftIsGroup=false"), {},
                           {{QStringLiteral("user"), db.EscapeName(role)}, {QStringLiteral("role"), db.EscapeName(name)}});
            // A login keeps CREATEROLE while it is still inside one of the two groups.
            if (IsCreateRoleGroup(role)
                && db.LoadBool(QStringLiteral("SELECT r.rolcanlogin AND r.rolcreaterole AND NOT r.rolsuper "
                                              "AND NOT tsystem.role__in__createrole__groups(r.oid) "
                                              "FROM pg_roles r WHERE r.rolname = :name"),
                               {name}))
                db.ExecSql(QStringLiteral("ALTER USER &user WITH NOCREATEROLE"), {},
                           {{QStringLiteral("user"), db.EscapeName(name)}});
            last = name;
        }
    });
    return last;
}

// Lists the members of :rolname, which occurs twice in the text but is set once. The mark is
// removed to find the role in pg_roles, while the marked name is what the grid shows. The left
// joins keep roles that have no person assigned. Where mandant_is is null, groups are listed and
// logins are not; of the tenant roles only the one of this database appears.
QString GroupUsersSql()
{
    return QStringLiteral(
        "SELECT g.rolname, g.rol_inheritfrom, ad_name, ad_vorn, NOT r.rolcanlogin AS isgroup\n"
        "FROM TSystem.roles__user__groups__get__allcolumns(:rolname) g\n"
        "JOIN pg_roles r ON r.rolname = regexp_replace(g.rolname, '^~', '')\n"
        "JOIN TSystem.role__tenant__all() t ON t.role_oid = r.oid\n"
        "LEFT JOIN llv ON ll_db_usename = r.rolname\n"
        "LEFT JOIN adk ON ad_krz = ll_ad_krz\n"
        "WHERE coalesce(t.mandant_is, NOT r.rolcanlogin)\n"
        "  AND (r.rolname NOT LIKE 'SYS.MANDANT.%' OR r.rolname = 'SYS.MANDANT.' || current_database())\n"
        "  AND r.rolname <> :rolname\n"
        "ORDER BY g.rolname");
}

// Lists the roles that can still be taken in: not the role itself, not those already listed for
// it, no tenant roles and no "pg_" roles. The backslash makes the underscore literal, so a role
// "pgadmin" is not hidden. For a group, logins and groups are offered; otherwise %1 adds a
// condition that leaves only groups. The other percent signs are safe from arg(), because no digit
// follows them.
QString GroupNoUsersSql(bool isGroupEditing)
{
    return QStringLiteral(
               "SELECT CASE WHEN NOT o.rolcanlogin THEN '~' ELSE '' END || o.rolname AS rolname, ad_name, ad_vorn,\n"
               "       NOT o.rolcanlogin AS isgroup\n"
               "FROM pg_roles me, pg_roles o --other roles\n"
               "JOIN TSystem.role__tenant__all() t ON t.role_oid = o.oid\n"
               "LEFT JOIN llv ON ll_db_usename = o.rolname\n"
               "LEFT JOIN adk ON ad_krz = ll_ad_krz\n"
               "WHERE me.rolname = CAST(:groname AS varchar) AND o.oid <> me.oid%1\n"
               "  AND o.rolname NOT LIKE 'pg\\_%'\n"
               "  AND o.rolname NOT IN (SELECT regexp_replace(x, '^~', '') FROM TSystem.roles__user__groups__get(CAST(:groname AS varchar)) x)\n"
               "  AND coalesce(t.mandant_is, NOT o.rolcanlogin)\n"
               "  AND o.rolname NOT LIKE 'SYS.MANDANT%'\n"
               "ORDER BY 1")
        .arg(isGroupEditing ? QString() : QStringLiteral(" AND NOT o.rolcanlogin"));
}

} // namespace URolesRoles_GroupUsers

namespace UAddUser {

// All checks on the input come before the server is asked to create anything. A name of blanks
// only counts as empty.
void CreateLogin(TQorDatabase& db, const QString& name, const QString& password, const QString& confirm)
{
    if (password != confirm)
        throw EQorException(QStringLiteral("Password does not match"));
    if (name.trimmed().isEmpty())
        throw EQorException(QStringLiteral("Bitte einen Benutzernamen angeben."));
    if (password.isEmpty())
        throw EQorException(QStringLiteral("Ein leeres Passwort ist nicht erlaubt."));
    checkNameLength(name);
    if (roleExists(db, name))
        throw EQorException(QStringLiteral("Die Rolle \"%1\" existiert bereits.").arg(name));
    // Only the verifier goes to the server; the statement stays out of the SQL log, and a
    // server error is passed on without it.
    const QString verifier = PgPassword::ScramVerifier(db.Connection(), password, name);
    try {
        SystemTransaction::Run(db, [&] {
            // Both statements go out in one call inside the transaction, the CREATE first because
            // the GRANT needs the role to exist.
            db.ExecSql(QStringLiteral("CREATE USER &username ENCRYPTED PASSWORD &passwd;\n"
                                      "GRANT \"SYS.Tavrin-User\" TO &username"),
                       {}, {{QStringLiteral("username"), db.EscapeName(name)}, {QStringLiteral("passwd"), db.EscapeString(verifier)}},
                       cpNoSQLLog);
        });
    } catch (const EPgConnectionLost&) {
        // Passed on as it is, so callers can still tell a lost connection from a refused
        // statement; the handler below would turn it into a plain EPgError.
        throw;
    } catch (const EPgError& e) {
        // Only these fields are copied into a fresh error. Whatever else the caught one holds,
        // such as the statement with the verifier, stays behind. A field added to TPgErrorInfo
        // does not reach the caller unless it is copied here too.
        TPgErrorInfo info;
        info.message = e.Info().message;
        info.detail = e.Info().detail;
        info.hint = e.Info().hint;
        info.sqlState = e.Info().sqlState;
        info.severity = e.Info().severity;
        throw EPgError(info);
    }
}

} // namespace UAddUser

namespace UUserManage {

// "IS NOT false" keeps logins whose tenant is unknown (null) as well as those of this tenant; only
// logins known to belong elsewhere drop out. The member list is stricter and hides logins with
// null. The left joins keep logins without a person or without any roles.
QString UsersSql()
{
    return QStringLiteral(
               "SELECT pg_roles.oid AS dbrid, pg_user.*, pg_roles.rolsuper, pg_roles.rolinherit, pg_roles.rolcreaterole,\n"
               "       pg_roles.rolcreatedb, pg_roles.rolcanlogin, ll_minr, ad_vorn, ad_name,\n"
               "       t.mandant_is AS role_sys_mandant_is, rir.roles_in_roles\n"
               "FROM pg_user JOIN pg_roles ON usesysid = pg_roles.oid\n"
               "JOIN TSystem.role__tenant__all() t ON t.role_oid = pg_roles.oid\n"
               "LEFT JOIN TSystem.roles__in__roles__all() rir ON rir.role_oid = pg_roles.oid\n"
               "LEFT JOIN llv ON ll_db_usename = usename\n"
               "LEFT JOIN adk ON ad_krz = ll_ad_krz\n"
               "WHERE usesysid > 104 AND t.mandant_is IS NOT false\n"
               "ORDER BY ll_db_login, usename");
}

// Returns false only when the user declines; a refusal by the server, for instance because the
// role still owns objects, arrives as an exception. The tenant check comes before the question,
// and an unknown tenant (null) counts as foreign here, although UsersSql still lists such a login.
bool DropLogin(TQorDatabase& db, const QString& name)
{
    if (!db.LoadBool(QStringLiteral("SELECT coalesce(role_sys_mandant_is(:name), false)"), {name}))
        throw EQorException(QStringLiteral("Der Benutzer \"%1\" gehört nicht zu diesem Mandanten.").arg(name));
    if (!TavrinUtils::RaiseDelete(name))
        return false;
    db.ExecSql(QStringLiteral("DROP USER &name"), {}, {{QStringLiteral("name"), db.EscapeName(name)}});
    return true;
}

} // namespace UUserManage

namespace UGroupManage {

// The lateral part works out group_is_mandant once, so that both the column list and the WHERE can
// use it. With a tenant role in place, a group "Lager" whose mandant_is is null gets false and is
// left out; without a tenant role for this database it gets true and is listed. SYS. and MM.
// groups always get true, but tenant roles of other databases are removed by the name condition. A
// tenant role sets both colour flags, because its name also matches 'SYS.%'.
QString GroupsSql()
{
    return QStringLiteral(
               "SELECT pg_roles.oid AS dbrid, groname, rolsuper, rolinherit, rolcreaterole, rolcreatedb, rolcanlogin,\n"
               "       groname LIKE 'SYS.MANDANT%' AS groname_qorred,\n"
               "       groname LIKE 'SYS.%' OR groname LIKE 'MM.%' AS groname_qoryellow,\n"
               "       rir.roles_in_roles,\n"
               "       m.group_is_mandant\n"
               "FROM pg_group JOIN pg_roles ON grosysid = pg_roles.oid\n"
               "JOIN TSystem.role__tenant__all() t ON t.role_oid = pg_roles.oid\n"
               "LEFT JOIN TSystem.roles__in__roles__all() rir ON rir.role_oid = pg_roles.oid\n"
               "CROSS JOIN LATERAL (SELECT groname LIKE 'SYS.%' OR groname LIKE 'MM.%'\n"
               "       OR NOT EXISTS (SELECT 1 FROM pg_roles x WHERE x.rolname = 'SYS.MANDANT.' || current_database())\n"
               "       OR coalesce(t.mandant_is, false) AS group_is_mandant) m\n"
               "WHERE (groname NOT LIKE 'pg\\_%')\n"
               "  AND (groname NOT LIKE 'SYS.MANDANT%' OR groname = 'SYS.MANDANT.' || current_database())\n"
               "  AND m.group_is_mandant IS NOT false\n"
               "ORDER BY groname");
}

// An empty name ends the call quietly, unlike CreateLogin, which raises. ADMIN makes the
// administrators group a member of the new role with the right to grant it on. If this database
// has a tenant role, the new group becomes a member of it within the same transaction.
void CreateGroup(TQorDatabase& db, const QString& name)
{
    if (name.isEmpty())
        return;
    checkNameLength(name);
    if (roleExists(db, name))
        throw EQorException(QStringLiteral("Die Rolle \"%1\" existiert bereits.").arg(name));
    const QString tenant = tenantRole(db);
    SystemTransaction::Run(db, [&] {
        db.ExecSql(QStringLiteral("CREATE ROLE &name ADMIN &admins"), {},
                   {{QStringLiteral("name"), db.EscapeName(name)}, {QStringLiteral("admins"), db.EscapeName(kAdmins)}});
        if (!tenant.isEmpty())
            db.ExecSql(QStringLiteral("GRANT &tenant TO &name"), {},
                       {{QStringLiteral("tenant"), db.EscapeName(tenant)}, {QStringLiteral("name"), db.EscapeName(name)}});
    });
}

// System roles are refused before the question is asked. The prefixes are compared with case, so
// "sys.x" is not treated as a system role. False means that the user declined.
bool DropGroup(TQorDatabase& db, const QString& name)
{
    if (name.startsWith(QStringLiteral("SYS.")) || name.startsWith(QStringLiteral("MM.")))
        throw EQorException(QStringLiteral("Die Systemrolle \"%1\" kann hier nicht gelöscht werden.").arg(name));
    if (!TavrinUtils::RaiseDelete(name))
        return false;
    db.ExecSql(QStringLiteral("DROP ROLE &name"), {}, {{QStringLiteral("name"), db.EscapeName(name)}});
    return true;
}

} // namespace UGroupManage

// ---------------------------------------------------------------- membership editor

#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "System/UGroupManage.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/EventBoundary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Both grids are read-only lists with check boxes. Multi-select has to be on because ChosenRows
// reads the selection, not the focused row. The view belongs to its Qt parent.
TQorGridView* makeMemberGrid(QWidget* parent, const QString& name, TServSQL2* source, int bandText)
{
    auto* view = new TQorGridView(parent);
    view->SetName(name);
    view->Options().CheckBoxSelection = true;
    view->Options().Editing = false;
    view->Options().ShowFooter = true;
    view->OptionsChanged();
    view->DataController().SetMultiSelect(true);
    view->SetDataSource(source);
    view->AddBand(TavrinCommon::makeText(bandText, QStringLiteral("*")));
    // The footer counts the roles listed.
    TGridSummaryItem count;
    count.FieldName = QStringLiteral("rolname");
    count.Kind = TGridSummaryKind::Count;
    view->DataController().FooterSummaries() << count;
    view->DataController().SummariesChanged();
    return view;
}

// A double-click on a grid's rows clicks its button when that is enabled and visible.
class TClickOnDblClick : public QObject
{
public:
    // Owned by the form through its parent. The button must live as long as the filter, which
    // holds here because both belong to the same form.
    TClickOnDblClick(QObject* parent, QPushButton* button)
        : QObject(parent)
        , m_button(button)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        // Going through click() makes a double click take the same path as the button, and a
        // button that is disabled or hidden, as for tenant roles, blocks it too. Exceptions must
        // not pass through Qt's event handling, hence EventBoundary::Run.
        EventBoundary::Run([this] {
            if (m_button->isEnabled() && m_button->isVisible())
                m_button->click();
        });
        return true;
    }

private:
    QPushButton* m_button;
};

// Without a focused row this gives a null value, which UpdateButtons reads as "nothing chosen".
QVariant focusedValue(TQorGridView* view, const QString& field)
{
    const int row = view->FocusedRow();
    return row < 0 ? QVariant() : view->DataController().Value(row, field);
}

} // namespace

// Only builds the window; nothing is loaded until Open. The member query is fixed and set here,
// while the candidate query depends on whether a group is edited and is set in Open.
TFormRolesRoles::TFormRolesRoles(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Gruppe hat Mitglieder"));
    ServSqlGroupUsers = new TServSQL2(this);
    ServSqlGroupUsers->setObjectName(QStringLiteral("ServSqlGroupUsers"));
    ServSqlGroupUsers->SetSql(URolesRoles_GroupUsers::GroupUsersSql());
    ServSqlGroupNoUsers = new TServSQL2(this);
    ServSqlGroupNoUsers->setObjectName(QStringLiteral("ServSqlGroupNoUsers"));

    auto* split = new QSplitter(ClientArea());
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    GridUsers = makeMemberGrid(left, QStringLiteral("GridUsers"), ServSqlGroupUsers, 5154);
    leftLayout->addWidget(GridUsers);
    BtDelGrant = new QPushButton(TavrinCommon::makeText(3961, QStringLiteral("Entfernen")), left);
    BtDelGrant->setObjectName(QStringLiteral("BtDelGrant"));
    BtDelGrant->setToolTip(TavrinCommon::makeText(17922, QStringLiteral("*")));
    leftLayout->addWidget(BtDelGrant);
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    GridNoUsers = makeMemberGrid(right, QStringLiteral("GridNoUsers"), ServSqlGroupNoUsers, 6042);
    rightLayout->addWidget(GridNoUsers);
    BtGrant = new QPushButton(TavrinCommon::makeText(3959, QStringLiteral("Aufnehmen")), right);
    BtGrant->setObjectName(QStringLiteral("BtGrant"));
    BtGrant->setToolTip(TavrinCommon::makeText(17921, QStringLiteral("*")));
    rightLayout->addWidget(BtGrant);
    ClientLayout()->addWidget(split);
    pHinweis = new QLabel(ClientArea());
    pHinweis->setObjectName(QStringLiteral("pHinweis"));
    pHinweis->setTextFormat(Qt::PlainText);
    pHinweis->setStyleSheet(QStringLiteral("color: red"));
    ClientLayout()->addWidget(pHinweis);

    ConnectGuarded(BtGrant, &QPushButton::clicked, this, [this] { BtGrantClick(); });
    GridUsers->viewport()->installEventFilter(new TClickOnDblClick(this, BtDelGrant));
    GridNoUsers->viewport()->installEventFilter(new TClickOnDblClick(this, BtGrant));
    ConnectGuarded(BtDelGrant, &QPushButton::clicked, this, [this] { BtDelGrantClick(); });
    GridUsers->OnFocusedRecordChanged = [this](TGridBandedView&) { EventBoundary::Run([this] { UpdateButtons(); }); };
    GridNoUsers->OnFocusedRecordChanged = [this](TGridBandedView&) { EventBoundary::Run([this] { UpdateButtons(); }); };
    // Administrators and application users stand out.
    GridUsers->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& cell, bool&) {
        // Matches part of the name, so "~SYS.Administratoren" is coloured as well as the bare
        // name. Only the brush changes; the grid still draws the text itself.
        const QString name = GridUsers->DataController().Value(cell.Row, QStringLiteral("rolname")).toString();
        if (name.contains(QStringLiteral("Administrator"), Qt::CaseInsensitive)
            || name.contains(QStringLiteral("Tavrin-User"), Qt::CaseInsensitive))
            cell.BrushColor = QColor(247, 182, 166);
    };
}

// The candidate query must be set before Reload, which fills its parameter, and the columns are
// created once both queries are open. Person names are shown only when a group is edited, the
// source of inheritance only when it is a login.
void TFormRolesRoles::Open(const QString& role, bool isGroup)
{
    _Role = role;
    isGroupEditing = isGroup;
    ServSqlGroupNoUsers->SetSql(URolesRoles_GroupUsers::GroupNoUsersSql(isGroup));
    Reload();
    GridUsers->CreateAllColumns();
    GridNoUsers->CreateAllColumns();
    for (TQorGridView* view : {GridUsers, GridNoUsers}) {
        for (const char* field : {"ad_name", "ad_vorn"})
            if (TGridColumn* c = view->ColumnByFieldName(QString::fromLatin1(field)))
                c->Visible = isGroup;
        // Hidden from the user but still needed: ChosenRows reads it to tell groups from logins.
        if (TGridColumn* c = view->ColumnByFieldName(QStringLiteral("isgroup")))
            c->Visible = false;
        view->ItemsChanged();
    }
    if (TGridColumn* c = GridUsers->ColumnByFieldName(QStringLiteral("rol_inheritfrom"))) {
        c->Visible = !isGroup;
        GridUsers->ItemsChanged();
    }
    const int header = isGroup ? 6248 : 6247;
    TopLabel()->SetTextNr(header);
    setWindowTitle(TavrinCommon::makeText(header, QStringLiteral("*")) + QStringLiteral(": ") + role);
    BtGrant->setEnabled(URolesRoles_GroupUsers::GrantAllowed(CurrentRights(), role));
    // Hiding the buttons is what locks tenant roles here, because the double click and both click
    // handlers test isVisible. UpdateButtons returns at once for such a role.
    if (URolesRoles_GroupUsers::IsTenantRole(role)) {
        BtGrant->setVisible(false);
        BtDelGrant->setVisible(false);
    }
    UpdateButtons();
}

// Both queries are closed before they get the role and are opened again. The parameter is called
// rolname in one and groname in the other, as in the two SQL texts. After a change both must be
// read, since a role moves from one list to the other.
void TFormRolesRoles::Reload()
{
    ServSqlGroupUsers->Close();
    ServSqlGroupUsers->ParamByName(QStringLiteral("rolname")).SetValue(_Role);
    ServSqlGroupUsers->OpenTable();
    ServSqlGroupNoUsers->Close();
    ServSqlGroupNoUsers->ParamByName(QStringLiteral("groname")).SetValue(_Role);
    ServSqlGroupNoUsers->OpenTable();
}

// Runs whenever the focus moves in either grid. With no candidate focused, the edited role itself
// decides about the grant button. This looks only at the focused row; TakeIn checks the edited
// role and all selected rows again.
void TFormRolesRoles::UpdateButtons()
{
    if (URolesRoles_GroupUsers::IsTenantRole(_Role))
        return;
    const QVariant right = focusedValue(GridNoUsers, QStringLiteral("rolname"));
    BtGrant->setEnabled(URolesRoles_GroupUsers::GrantAllowed(CurrentRights(), right.isNull() ? _Role : right.toString()));
    const QVariant left = focusedValue(GridUsers, QStringLiteral("rolname"));
    BtDelGrant->setEnabled(!left.isNull() && !URolesRoles_GroupUsers::IsTenantRole(left.toString()));
}

// Copies names and kinds out of the grid, so the list stays valid when Reload replaces the rows.
// The names still carry the '~'; TakeIn and Remove take it off.
QList<URolesRoles_GroupUsers::TMemberRow> TFormRolesRoles::ChosenRows(TQorGridView* view) const
{
    QList<URolesRoles_GroupUsers::TMemberRow> rows;
    const TGridDataController& c = view->DataController();
    for (int i = 0; i < c.SelectedRowCount(); ++i) {
        const int row = c.SelectedRow(i);
        rows.append({c.Value(row, QStringLiteral("rolname")).toString(), c.Value(row, QStringLiteral("isgroup")).toBool()});
    }
    return rows;
}

// If TakeIn raises, neither the reload nor the restart notice is reached, and the selection stays
// for another try.
void TFormRolesRoles::BtGrantClick()
{
    if (!BtGrant->isEnabled() || !BtGrant->isVisible() || ServSqlGroupNoUsers->IsEmpty())
        return;
    const auto rows = ChosenRows(GridNoUsers);
    if (rows.isEmpty())
        return;
    const QString last = URolesRoles_GroupUsers::TakeIn(DM1->GetQorDatabase(), CurrentRights(), _Role, rows);
    Reload();
    // TakeIn returns the name without its mark, but the list shows groups with '~'. So the bare
    // name is looked for first, then the marked one: "Lager", then "~Lager".
    if (!ServSqlGroupUsers->Locate(QStringLiteral("rolname"), last))
        ServSqlGroupUsers->Locate(QStringLiteral("rolname"), QString(u'~' + last));
    pHinweis->setText(TavrinCommon::makeText(26251, QStringLiteral("Änderungen werden nach Tavrin-Neustart aktiv")));
}

// Counterpart of BtGrantClick: it takes the rows from the member grid and afterwards looks for the
// removed role among the candidates, again first without and then with the mark.
void TFormRolesRoles::BtDelGrantClick()
{
    if (!BtDelGrant->isEnabled() || !BtDelGrant->isVisible() || ServSqlGroupUsers->IsEmpty())
        return;
    const auto rows = ChosenRows(GridUsers);
    if (rows.isEmpty())
        return;
    const QString last = URolesRoles_GroupUsers::Remove(DM1->GetQorDatabase(), _Role, rows);
    Reload();
    if (!ServSqlGroupNoUsers->Locate(QStringLiteral("rolname"), last))
        ServSqlGroupNoUsers->Locate(QStringLiteral("rolname"), QString(u'~' + last));
    pHinweis->setText(TavrinCommon::makeText(26251, QStringLiteral("Änderungen werden nach Tavrin-Neustart aktiv")));
}

namespace URolesRoles_GroupUsers {

// The form has no owner, so if Open fails, for example on a database error, it must be deleted
// here before the exception goes on. It is shown only once it is filled.
TFormRolesRoles* EditRole(const QString& role, bool isGroup)
{
    auto* form = TForm::Create<TFormRolesRoles>(nullptr);
    try {
        form->Open(role, isGroup);
    } catch (...) {
        delete form;
        throw;
    }
    form->Show();
    return form;
}

} // namespace URolesRoles_GroupUsers

namespace {
// GROUPS: the group list, or with any parameter line the editor of the role `groname`.
const LExportsHalvek::TEntryRegistration groupsEntry("GROUPS", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    // EditRole has already shown its window, so this branch returns it without call.Show. The role
    // is always opened as a group here.
    if (!call.Params().isEmpty())
        return URolesRoles_GroupUsers::EditRole(call.Value(QStringLiteral("groname")), true);
    // The list is loaded before it is shown, and the form belongs to the owner named by the call.
    auto* form = TForm::Create<TFormGroups>(call.Owner());
    form->Load();
    call.Show(form);
    return form;
});
} // namespace
