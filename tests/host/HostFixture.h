/*
 * Gives a derived test a logged-in THostSession and a way to fill the mainmenu table. The module
 * folder is set through a static function, so TearDown clears it again for the next test. A
 * derived class that overrides SetUp has to call this one before it uses the session.
 */
#pragma once
// A host session logged in to a fresh test database, with the test module's folder as
// the module folder.
#include "host/HostSession.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

class HostFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetModuleFolder(QStringLiteral(HOST_MODULE_DIR));
        session.Login(Login());
    }
    void TearDown() override { TavrinCommon::SetModuleFolder({}); }

    THostLogin Login() const
    {
        THostLogin login;
        login.Host = TestDatabase::host();
        login.Port = TestDatabase::port();
        login.Database = db.name();
        login.User = TestDatabase::user();
        return login;
    }

    // Inserts a menu row; an empty library/proc stays NULL.
    void AddRow(int id, int parent, int posi, const QString& text, const QString& action = QStringLiteral("NULL"),
                const QString& library = {}, const QString& proc = {}, const QString& config = {})
    {
        // Quotes are doubled, so a'b becomes 'a''b'.
        auto lit = [](const QString& s) {
            return s.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        };
        // action goes in as raw SQL, so a number or NULL stays unquoted. Parent 0 becomes NULL, a
        // top-level entry.
        db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_parent, mm_posi, mm_text, mm_action, mm_library, mm_proc, "
                               "mm_config) VALUES (%1, %2, %3, %4, %5, %6, %7, %8)")
                    .arg(id)
                    .arg(parent == 0 ? QStringLiteral("NULL") : QString::number(parent))
                    .arg(posi)
                    .arg(lit(text), action, lit(library), lit(proc), lit(config)));
    }

    // Declared first, so it outlives the session connected to it.
    TestDatabase db;
    THostSession session;
};
