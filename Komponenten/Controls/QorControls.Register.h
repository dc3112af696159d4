#pragma once
#include "Brevant280Export.h"
// Registration of the visual controls: the component palette as data (for the IDE
// stand-in) and the class registry entries that form text creates the controls through;
// the start-up and shutdown of the control unit's shared state.
#include <QList>
#include <QString>

namespace QorControls {

// One entry of the component palette.
struct TPaletteEntry
{
    QString Page;      // "Tavrin-Controls", "Tavrin-Zusätzlich", "Qor_System", "QZ Components"
    QString ClassName;
    int Order = 0;     // position on its page, from 0
    bool Icon = true;  // false: registered without palette icon
    QString Unit;      // the unit that registers it
};

// The whole palette of the visual controls, page by page in registration order.
BREVANT280_EXPORT QList<TPaletteEntry> PaletteEntries();
// The further classes registered for streaming only.
BREVANT280_EXPORT QStringList StreamingClasses();

// Registers the basic controls with the class registry (created with their owner as
// owner and, for controls, as parent) and marks them streamable; Unregister takes them out.
BREVANT280_EXPORT void Register();
BREVANT280_EXPORT void Unregister();

// Start-up of the control unit: the timer factory hook, the shared label font; shutdown
// clears the hook, frees the font and resets the skin name.
BREVANT280_EXPORT void InitializeUnit();
BREVANT280_EXPORT void FinalizeUnit();

} // namespace QorControls
