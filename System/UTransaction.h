#pragma once
// One action after the other, or nothing, for the module's windows: a failing step leaves the
// tables as they were. Inside a transaction already open the work simply joins it.
#include "outside/Gorvath280/QorDB.h"

namespace SystemTransaction {

template <typename F>
void Run(TQorDatabase& db, F&& work)
{
    if (db.InTransaction()) {
        work();
        return;
    }
    db.BeginTransaction();
    try {
        work();
    } catch (...) {
        try {
            db.Rollback();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    db.Commit();
}

} // namespace SystemTransaction
