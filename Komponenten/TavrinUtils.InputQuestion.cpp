/*
 * Holds the one program-wide instance of the input prompt hook.
 */
#include "Komponenten/TavrinUtils.InputQuestion.h"

namespace TavrinUtils {

Hook<TFunctionRaiseInputQuestion> RaiseInputQuestion;

} // namespace TavrinUtils
