/*
 * Gives the two RTF hooks the single definition behind their extern declarations.
 */
#include "outside/Fendril280/Classutils.h"

namespace Classutils {

Hook<QString(const QString&, const QString&)> FunctionRTFAppend;
Hook<QString(const QString&)> FunctionRTFFromString;

} // namespace Classutils
