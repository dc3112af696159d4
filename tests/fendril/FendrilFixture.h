#pragma once
// A fresh database per test and a session data module connected to it.
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>


class FendrilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = ConnectTestSession(db);
    }

    void TearDown() override
    {
        ResetCurrentUser();
        dm.reset();
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
};
