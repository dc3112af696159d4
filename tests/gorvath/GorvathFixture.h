#pragma once
// A fresh database per test and a session data module connected to it.
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class GorvathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(TestDatabase::user());
        dm->Connect();
    }

    void TearDown() override
    {
        dm.reset();
    }

    TQorDatabase& qdb() { return dm->GetQorDatabase(); }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
};
