#pragma once

#include "host/HostLogin.h"
#include "tests/support/TestDatabase.h"

// The host's login to a database of the test cluster, as the cluster's user.
inline THostLogin TestDatabaseLogin(const QString& database)
{
    THostLogin login;
    login.Host = TestDatabase::host();
    login.Port = TestDatabase::port();
    login.Database = database;
    login.User = TestDatabase::user();
    return login;
}
