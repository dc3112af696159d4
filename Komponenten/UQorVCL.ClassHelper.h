#pragma once
#include "Brevant280Export.h"
// Helpers for window controls.
#include <QPoint>
#include <QString>

class QObject;
class QWidget;

namespace TWinControlHelper {

// The component reached by following the dotted path from self: each part ("Self" parts
// skipped, letter case ignored) is looked up among the owned components of the current
// one, then among its child widgets by name; nullptr as soon as a part is missing and
// for an empty path.
BREVANT280_EXPORT QObject* FindComponentPath(QObject* self, const QString& namePath);

// The mouse position in self's client coordinates.
QPoint GetMouseCursorClientPosFromMessage(const QWidget* self);

// The parent widget, or nullptr for nullptr.
BREVANT280_EXPORT QWidget* SecureParent(const QWidget* self);

} // namespace TWinControlHelper
