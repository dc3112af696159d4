#pragma once
#include "Brevant280Export.h"
// The input prompt: asks for one value. Declared here and filled by the host program;
// callers call it directly and must handle it being empty.
#include "platform/core/Hook.h"

#include <QString>
#include <QVariant>

class QWidget;

namespace TavrinUtils {

// (title, message, value in and out, label text of the edit in and out, 0 hides the label,
// numbers only, popup parent, alternative class name, number-circle name): true when
// confirmed, with the new value in `value`.
using TFunctionRaiseInputQuestion =
    bool(const QString& title, const QString& msg, QVariant& value, QString& editBezeichnung, int lbBezeichnung0Hides,
         bool numeric, QWidget* popupParent, const QString& alternativeClassName, const QString& numCircleNameForNewNum);
extern BREVANT280_EXPORT Hook<TFunctionRaiseInputQuestion> RaiseInputQuestion;

} // namespace TavrinUtils
