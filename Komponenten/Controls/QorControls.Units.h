#pragma once
#include "Brevant280Export.h"
// Class registrations of the control units, made by the package start-up (an explicit
// call, never on library load). Each may be called again; later calls change nothing.

namespace QorColumnHandler {
BREVANT280_EXPORT void RegisterClasses();
}
namespace QorDragDrop {
BREVANT280_EXPORT void RegisterClasses();
}
namespace QorPaintBox {
BREVANT280_EXPORT void RegisterClasses();
}
namespace PanelAssistent {
BREVANT280_EXPORT void RegisterClasses();
}
namespace QorGanttFrame {
BREVANT280_EXPORT void RegisterClasses();
}
namespace dxfConnection {
BREVANT280_EXPORT void RegisterClasses();
}
