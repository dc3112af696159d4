/*
 * Keeps the SQL texts of the database update run in global strings and fills them all from named
 * statements read through one connection. The strings are empty until DBRID_LoadStatements has
 * run, so that call must come before their first use; a later call overwrites them.
 */
#include "outside/Gorvath280/UQorDatabase.h"

#include "outside/Gorvath280/QorDB.h"

namespace UQorDatabase {

QString DBRID_DBUpdateBeforeAll;
QString DBRID_DBUpdateBefore;
QString DBRID_DBUpdateAfter;
QString DBRID_Execute;
QString DBRID_ExecuteQuick;
QString DBRID_AfterCheck_RE;
QString DBRID_AfterRepair;
QString DBRID_AfterCheck_Once_RE;
QString DBRID_AfterRepair_Once;
QString DBRID_SqlNeedsDBRID_RE;
QString DBRID_ViewsExistsCheck;
QString DBUPDATE_SetDoneDate;

void DBRID_LoadStatements(TQorConnection& connection)
{
    if (!connection.Connected())
        connection.Connect();
    TQorDatabase& db = connection.GetQorDatabase();
    // Pairs each stored name with its string. A new statement needs a row here besides its
    // declaration and definition, or its string stays empty.
    const struct { const char* name; QString* target; } statements[] = {
        {"DBRID_DBUpdateBeforeAll", &DBRID_DBUpdateBeforeAll},
        {"DBRID_DBUpdateBefore", &DBRID_DBUpdateBefore},
        {"DBRID_DBUpdateAfter", &DBRID_DBUpdateAfter},
        {"DBRID_Execute", &DBRID_Execute},
        {"DBRID_ExecuteQuick", &DBRID_ExecuteQuick},
        {"DBRID_AfterCheck_RE", &DBRID_AfterCheck_RE},
        {"DBRID_AfterRepair", &DBRID_AfterRepair},
        {"DBRID_AfterCheck_Once_RE", &DBRID_AfterCheck_Once_RE},
        {"DBRID_AfterRepair_Once", &DBRID_AfterRepair_Once},
        {"DBRID_SqlNeedsDBRID_RE", &DBRID_SqlNeedsDBRID_RE},
        {"DBRID_ViewsExistsCheck", &DBRID_ViewsExistsCheck},
        {"DBUPDATE_SetDoneDate", &DBUPDATE_SetDoneDate},
    };
    // The strings are replaced one by one, so an exception on the way leaves the earlier ones new
    // and the later ones as they were.
    for (const auto& s : statements)
        *s.target = db.StandardSQL_Get(QString::fromLatin1(s.name), TStandardSQLOptions(ssoNoCache | ssoNoSysMacros));
}

} // namespace UQorDatabase
