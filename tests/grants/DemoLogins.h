#pragma once
// The demo's two kinds of login on a test database: the restricted `tavrin_user` (as the demo
// command creates it) and an administrator that is a member of the administrators' role
// without being a superuser, then the demo data. Returns the administrator's login name.
#include "tests/support/DemoData.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

inline QString CreateDemoLogins(TestDatabase& db)
{
    db.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE tavrin_user LOGIN IN ROLE \"SYS.Tavrin-User\"; "
                           "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$"));
    const QString admin =
        db.name().toLower().remove(QRegularExpression(QStringLiteral("[^a-z0-9_]"))) + QStringLiteral("_adm");
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"SYS.Administratoren\"").arg(admin));
    LoadDemoData(db);
    return admin;
}
