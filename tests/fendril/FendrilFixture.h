#pragma once
// A fresh database per test and a session data module connected to it.
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class FendrilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(TestDatabase::user());
        dm->Connect();
    }

    void TearDown() override
    {
        ResetCurrentUser();
        dm.reset();
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
};
