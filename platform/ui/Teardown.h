#pragma once
#include "QorPlatformUiExport.h"
// Whether an object is being torn down with the form that holds it. A form marks itself as
// its destructor begins, before Qt frees its children (its datasets among them, maybe before
// its controls); code reached from a dataset closed during that teardown must leave the
// form's controls alone. The form's destroy step (OnDestroy) runs before that mark: controls
// still take and give their values there.
class QObject;

namespace Teardown {

// Marks the object as being torn down.
QORPLATFORMUI_EXPORT void Begin(QObject* object);
// True when the object or one that holds it (its parent chain: panel, frame, form) is
// being torn down.
QORPLATFORMUI_EXPORT bool IsGoingAway(const QObject* object);

} // namespace Teardown
