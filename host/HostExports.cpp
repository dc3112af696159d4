// Routines the host program exports for the modules, looked up by name in the running
// program: they take plain arguments and let no exception out.
#include "host/FormMenuRights.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"

#include <QtGlobal>

// Edits the rights flags of the main-menu entry `mmId` (called by the main-menu editor).
extern "C" Q_DECL_EXPORT void EditMenuBerech(int mmId)
{
    EventBoundary::Run([mmId] {
        if (!DM1)
            throw Exception(QStringLiteral("Keine Datenbankverbindung"));
        TFormMenuRights::Execute(DM1->GetQorDatabase(), mmId, QorApplication::MainForm());
    });
}
