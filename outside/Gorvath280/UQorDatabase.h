#pragma once
#include "Gorvath280Export.h"
// The row-id and done-date statements of the database update run. Each is the text of the
// named statement of the same name (several statements, one per line, where the run needs
// that); a name that is not stored reads as empty, and the run then skips that step.
#include <QString>

class TQorConnection;

namespace UQorDatabase {

extern GORVATH280_EXPORT QString DBRID_DBUpdateBeforeAll;
extern GORVATH280_EXPORT QString DBRID_DBUpdateBefore;
extern GORVATH280_EXPORT QString DBRID_DBUpdateAfter;
extern GORVATH280_EXPORT QString DBRID_Execute;
extern GORVATH280_EXPORT QString DBRID_ExecuteQuick;
extern GORVATH280_EXPORT QString DBRID_AfterCheck_RE;
extern GORVATH280_EXPORT QString DBRID_AfterRepair;
extern GORVATH280_EXPORT QString DBRID_AfterCheck_Once_RE;
extern GORVATH280_EXPORT QString DBRID_AfterRepair_Once;
extern GORVATH280_EXPORT QString DBRID_SqlNeedsDBRID_RE;
extern GORVATH280_EXPORT QString DBRID_ViewsExistsCheck;
extern GORVATH280_EXPORT QString DBUPDATE_SetDoneDate;

// Connects the connection when needed and reads every statement above through it
// (always from the table, never from a cache).
GORVATH280_EXPORT void DBRID_LoadStatements(TQorConnection& connection);

} // namespace UQorDatabase
