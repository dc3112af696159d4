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
class QMetaObject;
namespace QorStreamRules { // what the package's classes write and the old names they read
BREVANT280_EXPORT void RegisterClasses();
// The explicit bounds a stored control of that class writes and reads besides its bounds.
BREVANT280_EXPORT void AddExplicitBounds(const QMetaObject* meta);
}
namespace QorPageNavigator {
BREVANT280_EXPORT void RegisterClasses();
}
namespace QorTileControl {
BREVANT280_EXPORT void RegisterClasses();
}
