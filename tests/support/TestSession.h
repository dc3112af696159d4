#pragma once
// A session data module logged in to a test database, for tests of the packages that
// stand on the database layer. Header only: it is used by tests that link Gorvath280.
#include "outside/Gorvath280/DM1.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/TestDatabase.h"

#include <QString>
#include <memory>

inline std::unique_ptr<TDM1> ConnectTestSession(const TestDatabase& db)
{
    auto dm = std::make_unique<TDM1>();
    dm->FSetHost(TestDatabase::host());
    dm->FSetPort(TestDatabase::port());
    dm->FSetDB(db.name());
    dm->FSetUsername(TestDatabase::user());
    dm->Connect();
    return dm;
}
