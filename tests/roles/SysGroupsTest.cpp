// Members of "SYS.Administratoren" and "SYS.Personaldaten" and their CREATEROLE: these
// change the fixed roles of the cluster, so they run one at a time (a CTest resource lock).
#include "tests/roles/RolesFixture.h"

#include "System/URolesRoles_GroupUsers.h"
#include "outside/Gorvath280/QorDB.h"

using namespace URolesRoles_GroupUsers;

namespace {
const QString kAdmins = QStringLiteral("SYS.Administratoren");
const QString kPersonal = QStringLiteral("SYS.Personaldaten");
} // namespace

TEST_F(RolesTest, CreateRoleFollowsTheTwoGroups)
{
    const QString both = CreateRole(QStringLiteral("beide"), QStringLiteral("LOGIN"));
    const QString one = CreateRole(QStringLiteral("eine"), QStringLiteral("LOGIN"));
    TQorDatabase& qdb = DM1->GetQorDatabase();
    TUserRights& rights = CurrentRights();
    auto createRole = [&](const QString& name) {
        return db.scalar(QStringLiteral("SELECT rolcreaterole FROM pg_roles WHERE rolname = %1").arg(Lit(name))).toString() == "t";
    };

    TakeIn(qdb, rights, kAdmins, {{both, false}, {one, false}});
    EXPECT_TRUE(createRole(both));
    EXPECT_TRUE(createRole(one));
    TakeIn(qdb, rights, kPersonal, {{both, false}});
    EXPECT_TRUE(Member(both, kPersonal));

    // Out of the administrators: "beide" keeps CREATEROLE while in the personnel group.
    EXPECT_EQ(Remove(qdb, kAdmins, {{both, false}, {one, false}}), one);
    EXPECT_FALSE(Member(both, kAdmins));
    EXPECT_TRUE(createRole(both));
    EXPECT_FALSE(createRole(one));
    Remove(qdb, kPersonal, {{both, false}});
    EXPECT_FALSE(createRole(both));
}
