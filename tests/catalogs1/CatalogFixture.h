#pragma once
// The catalogue tests: the system module's fixture, plus a plain login (a member of the
// users' group only) to work as.
#include "tests/system/SystemFixture.h"

class CatalogTest : public SystemTest
{
protected:
    void TearDown() override
    {
        SystemTest::TearDown();
        for (const QString& role : m_roles)
            db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }

    // A login of the users' group, named after the test database.
    QString MakeUser(const QString& suffix = QStringLiteral("user"))
    {
        const QString role = db.name() + u'_' + suffix;
        db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"SYS.Tavrin-User\"").arg(role));
        m_roles << role;
        return role;
    }

    // Logs the session in again as `user`.
    void LoginAs(const QString& user)
    {
        dm.reset();
        ResetCurrentUser();
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(user);
        dm->Connect();
    }

private:
    QStringList m_roles;
};
