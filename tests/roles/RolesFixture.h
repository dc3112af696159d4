#pragma once
// A session on a fresh test database with the dialog routines and a scripted answerer, and
// the database roles of one test: every role a test creates begins with Prefix() (the
// database's name), the tenant role of the database is "SYS.MANDANT." and that name, and
// all of them are dropped again after the test (the cluster is shared by the whole run).
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

// The texts of the windows, as the demo brings them.
inline void LoadRoleTexts(TestDatabase& db)
{
    QFile file(QStringLiteral(QOR_SOURCE_DIR "/db/demo/240_role_texts.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    db.exec(QString::fromUtf8(file.readAll()));
}

class RolesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        TavrinUtils::InitializeDialogs();
        LoadRoleTexts(db);
    }

    void TearDown() override
    {
        TavrinUtils::FinalizeDialogs();
        other.reset();
        dm.reset();
        ResetCurrentUser();
        DropTestRoles();
        EXPECT_TRUE(answers.ScriptDone());
    }

    QString Prefix() const { return db.name() + u'_'; }
    QString Tenant() const { return QStringLiteral("SYS.MANDANT.") + db.name(); }
    // A quoted identifier for the test's own SQL (names made by the test only).
    static QString Q(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

    // Roles of this test: the prefix and the name, or the tenant role and anything after it.
    // A role of this test: the prefix and the name; `options` as in CREATE ROLE.
    QString CreateRole(const QString& name, const QString& options = {})
    {
        const QString full = Prefix() + name;
        db.exec(QStringLiteral("CREATE ROLE %1 %2").arg(Q(full), options));
        return full;
    }
    void CreateTenant() { db.exec(QStringLiteral("CREATE ROLE %1").arg(Q(Tenant()))); }

    // A second session logged in as `login` (the test cluster trusts loopback); DM1 then
    // points at it until it is reset.
    TDM1& ConnectAs(const QString& login)
    {
        dm.reset();
        ResetCurrentUser();
        other = std::make_unique<TDM1>();
        other->FSetHost(TestDatabase::host());
        other->FSetPort(TestDatabase::port());
        other->FSetDB(db.name());
        other->FSetUsername(login);
        other->Connect();
        return *other;
    }

    bool Member(const QString& member, const QString& group)
    {
        return db.count(QStringLiteral("SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                                       "JOIN pg_roles u ON u.oid = m.member WHERE r.rolname = %1 AND u.rolname = %2")
                            .arg(Lit(group), Lit(member)))
            == 1;
    }
    static QString Lit(const QString& v) { return u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\''; }

    void DropTestRoles()
    {
        QStringList names;
        const int n = db.count(QStringLiteral("SELECT 1 FROM pg_roles WHERE starts_with(rolname, %1) OR starts_with(rolname, %2)")
                                   .arg(Lit(Prefix()), Lit(Tenant())));
        if (n == 0)
            return;
        // Names come from the catalog; each is quoted for the statement.
        db.exec(QStringLiteral("DO $$ DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles "
                               "WHERE starts_with(rolname, %1) OR starts_with(rolname, %2) LOOP "
                               "EXECUTE format('DROP ROLE %I', r); END LOOP; END $$")
                    .arg(Lit(Prefix()), Lit(Tenant())));
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TDM1> other;
    ScriptedAnswerer answers;
};
