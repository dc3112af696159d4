#pragma once
// A fresh database per test and a session data module connected to it.
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>


class GorvathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = ConnectTestSession(db);
    }

    void TearDown() override
    {
        dm.reset();
    }

    TQorDatabase& qdb() { return dm->GetQorDatabase(); }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
};
